// Whole-file rewrites: temporaries renamed over the old file, in-place rewrites with a copy of
// the old content kept until they are done, and the folder lock that makes them take turns.
#include "platform/kernel/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/fnv1a.h"
#include "platform/kernel/private_files.h"

namespace {

constexpr char kRewriteKind[] = "rewrite";
constexpr char kRestoreKind[] = "restore";
constexpr size_t kTemporarySuffixLength = 7;  // "-" and the six characters mkostemp picks

// The folder part of `file` ("." for a bare name), without a trailing slash except for "/".
std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ".<name>.<kind>": the recovery copy's own name, and the start of our temporaries' names.
std::string OwnName(const std::string& name, const char* kind) {
    return "." + name + "." + kind;
}

std::string Hex(uint64_t value) {
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(value));
    return hex;
}

// The name of `file`'s recovery copy in a state folder: its name and a digest of its path.
std::string StateCopyName(const std::string& file) {
    return NameOf(file) + "-" + Hex(Fnv1a64(file));
}

// Where a recovery copy of `file` may go, and the name it has there: beside the file under the
// file's own name, in the state folder under the name and a digest of the whole path, so that
// files of the same name in different folders never share one. Only folders that no other user
// can write are places for it: a copy elsewhere could be planted, or taken and put back later.
struct CopyPlace {
    std::string folder;
    std::string name;
};

std::vector<CopyPlace> CopyPlaces(const std::string& file, const std::string& stateFolder) {
    std::vector<CopyPlace> places;
    if (!ResolvePrivateFolder(FolderOf(file)).empty())
        places.push_back({FolderOf(file), NameOf(file)});
    if (!stateFolder.empty() && !ResolvePrivateFolder(stateFolder).empty())
        places.push_back({stateFolder, StateCopyName(file)});
    return places;
}

void SyncFolder(const std::string& folder) {
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) fsync(dir.get());
}

// Creates ".<name>.<kind>-XXXXXX" in `folder`; `path` receives its name.
UniqueFd MakeTemporary(const std::string& folder, const std::string& name, const char* kind,
                       std::string& path) {
    path = InFolder(folder, OwnName(name, kind) + "-XXXXXX");
    return UniqueFd(mkostemp(path.data(), O_CLOEXEC));
}

void RemoveKeepingErrno(const std::string& path) {
    int error = errno;
    unlink(path.c_str());
    errno = error;
}

// The process's file creation mask; the common 022 when it cannot be read.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 022;
}

// Extended attributes carry a file's security label and access lists; the new file gets them
// too. Best effort: a file system without them has nothing to copy.
void CopyExtendedAttributes(int from, int to) {
    ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize <= 0) return;
    std::vector<char> names(static_cast<size_t>(listSize));
    listSize = flistxattr(from, names.data(), names.size());
    if (listSize <= 0) return;
    std::vector<char> value;
    for (size_t at = 0; at < static_cast<size_t>(listSize);) {
        const char* name = names.data() + at;
        at += strnlen(name, static_cast<size_t>(listSize) - at) + 1;
        ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0) continue;
        value.resize(static_cast<size_t>(valueSize));
        valueSize = fgetxattr(from, name, value.data(), value.size());
        if (valueSize < 0) continue;
        fsetxattr(to, name, value.data(), static_cast<size_t>(valueSize), 0);
    }
}

// Folders whose rewrite lock a thread of this process holds, by resolved folder path.
struct HeldFolder {
    std::thread::id owner;
    int depth;
    int fd;                // the locked lock file, or -1 when there is none
    std::string lockFile;  // its path, removed when the lock is let go
};
std::mutex g_heldLock;
std::condition_variable g_heldChanged;
std::map<std::string, HeldFolder> g_held;

std::string ResolvedFolder(const std::string& file) {
    std::string folder = FolderOf(file);
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    return folder;
}

// Removes ".<name>.<kind>-XXXXXX" files from `folder`.
void RemoveTemporaries(const std::string& folder, const std::string& name, const char* kind) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = OwnName(name, kind);
    while (const dirent* entry = readdir(dir)) {
        std::string found = entry->d_name;
        if (found.size() != prefix.size() + kTemporarySuffixLength || found.rfind(prefix, 0) != 0 ||
            found[prefix.size()] != '-') {
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(dir), found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            unlinkat(dirfd(dir), found.c_str(), 0);
        }
    }
    closedir(dir);
}

// Keeps a complete, synced copy of `original` in the first of its places that takes it; the
// copy starts with the file's path and a zero byte, so that it names the file it belongs to.
// `copy` receives the copy's path.
bool KeepRecoveryCopy(const std::string& file, const std::string& original,
                      const std::string& stateFolder, std::string& copy) {
    const std::string content = RecoveryCopyBytes(file, original);
    for (const auto& [folder, name] : CopyPlaces(file, stateFolder)) {
        std::string temp;
        UniqueFd out = MakeTemporary(folder, name, kRestoreKind, temp);
        if (!out) continue;
        bool written = WriteAllAt(out.get(), content) && fsync(out.get()) == 0;
        if (!out.Close() || !written) {
            RemoveKeepingErrno(temp);
            continue;
        }
        copy = InFolder(folder, OwnName(name, kRestoreKind));
        // Never over a copy that another file's interrupted rewrite still needs.
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) != 0) {
            RemoveKeepingErrno(temp);
            continue;
        }
        SyncFolder(folder);
        return true;
    }
    return false;
}

// The folder of the rewrite locks: the tool's own runtime folder, which only its user can open.
// "" when there is none.
std::string RewriteLockFolder() {
    if (geteuid() == 0) return MakePrivateFolder("/run/" IEFIX_EXECUTABLE_NAME "/");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    const std::string userRuntime = ResolvePrivateFolder(runtime);
    if (userRuntime.empty()) return {};
    return MakePrivateFolder(userRuntime + IEFIX_EXECUTABLE_NAME "/");
}

struct LockFileOutcome {
    int fd = -1;  // the locked file, or -1 when there is no lock file to be had
    bool timedOut = false;
};

// Locks the lock file of `folder` within the deadline; `lockFile` receives its path.
LockFileOutcome TakeLockFile(const std::string& folder,
                             std::chrono::steady_clock::time_point deadline,
                             std::string& lockFile) {
    const std::string lockFolder = RewriteLockFolder();
    if (lockFolder.empty()) return {};
    lockFile = lockFolder + Hex(Fnv1a64(folder)) + ".lock";
    for (;;) {
        UniqueFd fd(OpenRegularFile(lockFile, O_RDWR | O_CREAT, 0600));
        if (!fd) return {};
        while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return {};
            if (std::chrono::steady_clock::now() >= deadline) return {-1, true};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The holder before us removes the file as it lets go: only the file still named so
        // is the lock.
        struct stat locked, named;
        if (fstat(fd.get(), &locked) == 0 && stat(lockFile.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            return {fd.Release(), false};
        }
    }
}

}  // namespace

bool WriteAllAt(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

void UniqueFd::Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
}

bool UniqueFd::Close() {
    int fd = std::exchange(m_fd, -1);
    return fd < 0 || close(fd) == 0;
}

FileRewriteLock::FileRewriteLock(const std::string& file, std::chrono::milliseconds wait)
    : m_folder(ResolvedFolder(file)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock<std::mutex> hold(g_heldLock);
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = g_held.find(m_folder); it != g_held.end(); it = g_held.find(m_folder)) {
        if (it->second.owner == self) {
            ++it->second.depth;
            m_held = true;
            m_excludesOtherProcesses = it->second.fd >= 0;
            return;
        }
        if (g_heldChanged.wait_until(hold, deadline) == std::cv_status::timeout &&
            g_held.count(m_folder) != 0) {
            errno = EWOULDBLOCK;
            return;
        }
    }
    g_held[m_folder] = HeldFolder{self, 1, -1, {}};
    hold.unlock();

    // Another process may hold it for a while: wait without keeping other folders waiting.
    int error = errno;
    std::string lockFile;
    LockFileOutcome outcome = TakeLockFile(m_folder, deadline, lockFile);

    hold.lock();
    if (outcome.timedOut) {
        g_held.erase(m_folder);
        g_heldChanged.notify_all();
        errno = EWOULDBLOCK;
        return;
    }
    errno = error;
    HeldFolder& held = g_held[m_folder];
    held.fd = outcome.fd;
    held.lockFile = outcome.fd >= 0 ? lockFile : std::string();
    m_held = true;
    m_excludesOtherProcesses = outcome.fd >= 0;
}

FileRewriteLock::~FileRewriteLock() {
    if (!m_held) return;
    int error = errno;
    std::lock_guard<std::mutex> hold(g_heldLock);
    auto it = g_held.find(m_folder);
    if (it != g_held.end() && --it->second.depth == 0) {
        if (it->second.fd >= 0) {
            // Removed while still locked: a waiter that opened it finds it gone and opens anew.
            unlink(it->second.lockFile.c_str());
            close(it->second.fd);
        }
        g_held.erase(it);
        g_heldChanged.notify_all();
    }
    errno = error;
}

void RemoveStrayTemporaries(const std::string& file, const std::string& stateFolder) {
    RemoveTemporaries(FolderOf(file), NameOf(file), kRewriteKind);
    for (const auto& [folder, name] : CopyPlaces(file, stateFolder))
        RemoveTemporaries(folder, name, kRestoreKind);
}

bool ReadFileContent(int fd, std::string& out) {
    struct stat st;
    out.clear();
    size_t start =
        fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
    out.resize(start < kMaxFileContent + 1 ? start : kMaxFileContent + 1);
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > kMaxFileContent) {
                out.clear();
                errno = EFBIG;
                return false;
            }
            out.resize(std::min(out.size() * 2, kMaxFileContent + 1));
        }
        ssize_t got = pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    out.resize(used);
    return true;
}

bool IsMountedOnName(const std::string& file) {
    struct statx onName, folder;
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_MNT_ID, &onName) != 0 ||
        statx(AT_FDCWD, FolderOf(file).c_str(), 0, STATX_MNT_ID, &folder) != 0) {
        return false;
    }
    if ((onName.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0)
        return onName.stx_mnt_id != folder.stx_mnt_id;
    // Without mount ids, a file on another device than its folder is mounted there.
    return onName.stx_dev_major != folder.stx_dev_major ||
           onName.stx_dev_minor != folder.stx_dev_minor;
}

ReplaceOutcome ReplaceFileContent(const std::string& file, int original, const std::string& bytes) {
    // Checked first: a mounted name would refuse the rename only after a whole copy is written.
    if (original >= 0 && IsMountedOnName(file)) return ReplaceOutcome::kCannotReplace;
    const std::string folder = FolderOf(file);
    std::string temp;
    UniqueFd out = MakeTemporary(folder, NameOf(file), kRewriteKind, temp);
    if (!out) {
        bool noNewFile = errno == EROFS || errno == EACCES || errno == EPERM;
        return noNewFile ? ReplaceOutcome::kCannotReplace : ReplaceOutcome::kFailed;
    }
    mode_t mode = 0666 & ~CurrentUmask();
    if (original >= 0) {
        struct stat old, created;
        if (fstat(original, &old) != 0 || fstat(out.get(), &created) != 0) {
            RemoveKeepingErrno(temp);
            return ReplaceOutcome::kFailed;
        }
        bool owned = (created.st_uid == old.st_uid && created.st_gid == old.st_gid) ||
                     fchown(out.get(), old.st_uid, old.st_gid) == 0;
        if (!owned) {
            // A file that cannot carry the old owner must not take the old one's place.
            out.Reset();
            unlink(temp.c_str());
            return ReplaceOutcome::kCannotReplace;
        }
        CopyExtendedAttributes(original, out.get());
        mode = old.st_mode & 07777;
    }
    bool written =
        WriteAllAt(out.get(), bytes) && fchmod(out.get(), mode) == 0 && fsync(out.get()) == 0;
    if (!out.Close() || !written) {
        RemoveKeepingErrno(temp);
        return ReplaceOutcome::kFailed;
    }
    // A file that did not exist must not replace one that appeared meanwhile.
    unsigned flags = original >= 0 ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), flags) != 0) {
        int error = errno;
        unlink(temp.c_str());
        errno = error;
        if (error == EBUSY || error == EXDEV) return ReplaceOutcome::kCannotReplace;
        return ReplaceOutcome::kFailed;
    }
    SyncFolder(folder);
    return ReplaceOutcome::kReplaced;
}

InPlaceOutcome RewriteInPlace(int fd, const std::string& original, const std::string& bytes) {
    if (bytes.size() > original.size() &&
        fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return InPlaceOutcome::kUnchanged;  // no room: nothing was written
    }
    if (WriteAllAt(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
        fsync(fd) == 0) {
        return InPlaceOutcome::kWritten;
    }
    int error = errno;
    bool restored = WriteAllAt(fd, original) &&
                    ftruncate(fd, static_cast<off_t>(original.size())) == 0 && fsync(fd) == 0;
    errno = error;
    return restored ? InPlaceOutcome::kUnchanged : InPlaceOutcome::kDamaged;
}

InPlaceOutcome RewriteInPlaceRecoverably(const std::string& file, int fd,
                                         const std::string& original, const std::string& bytes,
                                         const std::string& stateFolder) {
    std::string copy;
    if (!KeepRecoveryCopy(file, original, stateFolder, copy)) return InPlaceOutcome::kUnchanged;
    InPlaceOutcome outcome = RewriteInPlace(fd, original, bytes);
    if (outcome != InPlaceOutcome::kDamaged) {
        // The file is whole again, new or old: the copy has done its work.
        unlink(copy.c_str());
        SyncFolder(FolderOf(copy));
    }
    return outcome;
}

RestoreOutcome RestoreInterruptedRewrite(const std::string& file, const std::string& stateFolder) {
    for (const auto& [folder, name] : CopyPlaces(file, stateFolder)) {
        const std::string copyPath = InFolder(folder, OwnName(name, kRestoreKind));
        UniqueFd copy(OpenRegularFile(copyPath, O_RDONLY));
        struct stat st;
        if (!copy || fstat(copy.get(), &st) != 0 || st.st_uid != geteuid()) continue;
        std::string saved;
        if (!ReadFileContent(copy.get(), saved)) return RestoreOutcome::kFailed;
        // "<path>\0<checksum>\0<content>"
        size_t pathEnd = saved.find('\0');
        if (pathEnd == std::string::npos || saved.compare(0, pathEnd, file) != 0) continue;
        size_t sumEnd = saved.find('\0', pathEnd + 1);
        std::string content =
            sumEnd == std::string::npos ? std::string() : saved.substr(sumEnd + 1);
        if (sumEnd == std::string::npos ||
            saved.compare(pathEnd + 1, sumEnd - pathEnd - 1, Hex(Fnv1a64(content))) != 0) {
            // Ours, for this file, but damaged: it can never be put back, and would stand in
            // the way of the next copy.
            unlink(copyPath.c_str());
            SyncFolder(folder);
            continue;
        }

        UniqueFd target(OpenRegularFile(file, O_RDWR));
        std::string current;
        if (!target || !ReadFileContent(target.get(), current) ||
            RewriteInPlace(target.get(), current, content) != InPlaceOutcome::kWritten) {
            return RestoreOutcome::kFailed;
        }
        unlink(copyPath.c_str());
        SyncFolder(folder);
        return RestoreOutcome::kRestored;
    }
    return RestoreOutcome::kNothingToRestore;
}

std::string RecoveryCopyPath(const std::string& file, const std::string& stateFolder) {
    return InFolder(stateFolder, OwnName(StateCopyName(file), kRestoreKind));
}

std::string RecoveryCopyBytes(const std::string& file, const std::string& original) {
    std::string bytes = file;
    bytes += '\0';
    bytes += Hex(Fnv1a64(original));
    bytes += '\0';
    bytes += original;
    return bytes;
}
