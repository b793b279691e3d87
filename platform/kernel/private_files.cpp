// Private folders and regular-file opens for the files the tool writes as root.
#include "platform/kernel/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Folders owned by root count as well as the effective user's own, so system folders such as /
// pass.
bool OwnedByUs(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == geteuid();
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// "/", "/a", "/a/b" for "/a/b" (or "/a/b/").
std::vector<std::string> FoldersDownTo(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> steps{"/"};
    // Cuts the path at each slash after the first: "/a/b" gives "/a", then, with slash at npos,
    // the whole "/a/b". The size and repeat checks keep "/" from being added twice.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string step = folder.substr(0, slash);
        if (step.size() > 1 && step != steps.back()) steps.push_back(step);
        if (slash == std::string::npos) break;
    }
    return steps;
}

}  // namespace

std::string ResolvePrivateFolder(const std::string& folder) {
    const std::string real = folder.empty() ? std::string() : RealPath(folder);
    if (real.empty() || real.front() != '/') return {};
    const std::vector<std::string> steps = FoldersDownTo(real);
    // Walks every folder from / down with lstat, so a folder swapped for a link after realpath ran
    // fails the S_ISDIR test.
    for (size_t i = 0; i < steps.size(); ++i) {
        struct stat st;
        if (lstat(steps[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUs(st)) return {};
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool last = i + 1 == steps.size();
        // A folder others can write to passes only above the target and only with the sticky bit:
        // /tmp (mode 1777) above /tmp/x passes, but /tmp itself as the target does not.
        if (othersWrite && (last || (st.st_mode & S_ISVTX) == 0)) return {};
    }
    return real.back() == '/' ? real : real + "/";
}

std::string MakePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return {};
    const std::vector<std::string> steps = FoldersDownTo(folder);
    for (const std::string& step : steps) {
        // EEXIST is accepted for folders already there; whether the chain is private is checked
        // afterwards.
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    struct stat st;
    // Unlike ResolvePrivateFolder, root's ownership is not enough for the last folder here.
    if (lstat(steps.back().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && chmod(steps.back().c_str(), 0700) != 0) return {};
    // The folders above are still checked: making the last folder 0700 does not make a shared
    // parent private.
    return ResolvePrivateFolder(folder);
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
    // Looked at before the open, so that no device is ever opened (an open alone can act).
    struct stat before;
    const bool exists = lstat(path.c_str(), &before) == 0;
    if (exists && S_ISLNK(before.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (exists && !S_ISREG(before.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat st;
    // Matching device and inode shows that the file opened is the one lstat saw, not one put in
    // its place between the two calls; a file just created must still be regular.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (exists && (st.st_dev != before.st_dev || st.st_ino != before.st_ino))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK was only for the open; clearing it lets later reads and writes wait as usual.
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        // close can change errno, so the fcntl error is kept and restored for the caller.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
