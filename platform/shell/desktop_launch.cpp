// Desktop programs are started as the user whose session they appear in: browsers refuse to
// run as root, or run without their sandbox.
#include "platform/shell/desktop_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shell/desktop_user.h"

namespace {

constexpr size_t kMaxGroups = 65536;

std::vector<unsigned> GroupsOf(const std::string& name, unsigned gid) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (getgrouplist(name.c_str(), gid, groups.data(), &count) < 0) {
        if (static_cast<size_t>(count) <= groups.size() || static_cast<size_t>(count) > kMaxGroups)
            return {gid};
        groups.resize(static_cast<size_t>(count));
    }
    return std::vector<unsigned>(groups.begin(), groups.begin() + count);
}

// Writes all of `value` (an errno) to the pipe; used between fork and exec only.
void ReportFailure(int fd, int value) {
    ssize_t ignored = write(fd, &value, sizeof value);
    (void)ignored;
}

}  // namespace

std::optional<LaunchIdentity> DesktopLaunchIdentity() {
    std::optional<DesktopUser> user = FindDesktopUser();
    if (!user) return std::nullopt;
    LaunchIdentity identity;
    identity.switchUser = geteuid() == 0;
    identity.uid = user->uid;
    identity.gid = user->gid;
    if (identity.switchUser) identity.groups = GroupsOf(user->name, user->gid);
    identity.home = user->home;
    identity.environment = DesktopUserEnvironment(*user);
    return identity;
}

std::string FindSystemProgram(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos) return {};
    const std::string folders = kSystemProgramPath;
    size_t start = 0;
    for (;;) {
        size_t colon = folders.find(':', start);
        std::string candidate = folders.substr(start, colon - start) + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return {};
        start = colon + 1;
    }
}

int LaunchDetached(const std::string& path, const std::vector<std::string>& argv,
                   const LaunchIdentity& identity) {
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in the child of a threaded process.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : identity.environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::vector<gid_t> groups(identity.groups.begin(), identity.groups.end());
    const char* folder =
        identity.switchUser && !identity.home.empty() ? identity.home.c_str() : "/";

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) return errno;

    pid_t middle = fork();
    if (middle < 0) {
        int error = errno;
        close(status[0]);
        close(status[1]);
        return error;
    }
    if (middle == 0) {
        // The middle process ends at once, so the program is nobody's child to wait for.
        setsid();
        pid_t program = fork();
        if (program < 0) ReportFailure(status[1], errno);
        if (program != 0) _exit(0);

        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2) close(null);
        }
        // Nothing of the tool's (its display connection, sockets, files) reaches the program.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (identity.switchUser) {
            if (setgroups(groups.size(), groups.data()) != 0 || setgid(identity.gid) != 0 ||
                setuid(identity.uid) != 0 || setuid(0) == 0) {
                ReportFailure(status[1], errno == 0 ? EPERM : errno);
                _exit(127);
            }
        }
        if (chdir(folder) != 0 && chdir("/") != 0) {
            ReportFailure(status[1], errno);
            _exit(127);
        }
        execve(path.c_str(), args.data(), env.data());
        ReportFailure(status[1], errno);
        _exit(127);
    }

    close(status[1]);
    int waited;
    do {
        waited = waitpid(middle, nullptr, 0);
    } while (waited < 0 && errno == EINTR);
    // The write end closes on exec (success, nothing read) or when the child gives up.
    int failure = 0;
    ssize_t got;
    do {
        got = read(status[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}
