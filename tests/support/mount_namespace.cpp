/*
 * Runs a test body in a forked child that has its own mount namespace, and provides bind and
 * overlay helpers meant to be called inside that body, so their mounts end with the child.
 */
#include "support/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int RunInMountNamespace(const std::function<int()>& body) {
    pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(255);
        // Recursive private propagation keeps the child's later mounts from spreading back through
        // mounts shared with the parent.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(255);
        // The exit status holds eight bits, so a body returning 255, or -1 which masks to 255,
        // reads as kNoMountNamespace.
        _exit(body() & 0xff);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -2;
    }
    if (!WIFEXITED(status)) return -2;
    int code = WEXITSTATUS(status);
    return code == 255 ? kNoMountNamespace : code;
}

bool BindMount(const std::string& source, const std::string& target, bool readOnly) {
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    if (!readOnly) return true;
    // A bind mount ignores MS_RDONLY when first made, so read-only needs a second remount of the
    // bind.
    return mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool OverlayFolder(const std::string& folder, const std::string& scratch) {
    const std::string upper = scratch + "/upper", work = scratch + "/work";
    if (mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0700) != 0) return false;
    const std::string options = "lowerdir=" + folder + ",upperdir=" + upper + ",workdir=" + work;
    return mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) == 0;
}
