#include "app/hosts_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/kernel/file_rewrite.h"
#include "sys/state_folder.h"

namespace {

constexpr char kStampPattern[] = "-YYYYMMDD-HHMMSS";
constexpr size_t kStampLength = sizeof(kStampPattern) - 1;
constexpr int kMostPerSecond = 10;  // the plain name and "-1" to "-9"

std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "<hosts name>.<executable>", what every backup name of ours starts with.
std::string BackupPrefix(const std::string& hostsFile) {
    return NameOf(hostsFile) + "." IEFIX_EXECUTABLE_NAME;
}

bool AllDigits(const std::string& text, size_t from, size_t count) {
    if (from + count > text.size()) return false;
    return std::all_of(text.begin() + static_cast<long>(from),
                       text.begin() + static_cast<long>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "<prefix>-YYYYMMDD-HHMMSS", optionally followed by "-1" to "-9".
bool IsBackupName(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t at = prefix.size();
    if (name.size() != at + kStampLength && name.size() != at + kStampLength + 2) return false;
    if (name[at] != '-' || !AllDigits(name, at + 1, 8) || name[at + 9] != '-' ||
        !AllDigits(name, at + 10, 6)) {
        return false;
    }
    if (name.size() == at + kStampLength) return true;
    return name[at + kStampLength] == '-' && name[at + kStampLength + 1] >= '1' &&
           name[at + kStampLength + 1] <= '9';
}

void RemoveKeepingErrno(const std::string& path) {
    int error = errno;
    unlink(path.c_str());
    errno = error;
}

// A new, synced file in `folder` holding `content` with `original`'s owner and mode, under a
// temporary name that `temp` receives.
bool WriteTemporaryCopy(const std::string& folder, const std::string& prefix, int original,
                        const std::string& content, std::string& temp) {
    struct stat st;
    if (fstat(original, &st) != 0) return false;
    temp = InFolder(folder, "." + prefix + "-backup-XXXXXX");
    UniqueFd out(mkostemp(temp.data(), O_CLOEXEC));
    if (!out) return false;
    bool written = WriteAllAt(out.get(), content) &&
                   (fchown(out.get(), st.st_uid, st.st_gid) == 0) &&
                   fchmod(out.get(), st.st_mode & 07777) == 0 && fsync(out.get()) == 0;
    if (!out.Close() || !written) {
        RemoveKeepingErrno(temp);
        return false;
    }
    return true;
}

// Gives `source` the first free dated name of `when` in `folder`, as a second name (`link`) or
// instead of its own; never over an existing file, ours or not. The name, or "" with errno set.
std::string TakeDatedName(const std::string& hostsFile, const std::string& folder, std::time_t when,
                          const std::string& source, bool link) {
    const std::string dated = InFolder(folder, BackupName(hostsFile, when));
    for (int n = 0; n < kMostPerSecond; ++n) {
        std::string backup = n == 0 ? dated : dated + "-" + std::to_string(n);
        const int taken =
            link ? linkat(AT_FDCWD, source.c_str(), AT_FDCWD, backup.c_str(), 0)
                 : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE);
        if (taken == 0) return backup;
        if (errno != EEXIST) return {};
    }
    return {};
}

void RemoveOldBackups(const std::string& hostsFile) {
    std::vector<std::string> backups = ListBackups(hostsFile);
    if (backups.size() <= kBackupsKept) return;
    for (size_t i = 0; i + kBackupsKept < backups.size(); ++i) unlink(backups[i].c_str());
}

}  // namespace

bool BackupFolderFor(const std::string& hostsFile, std::string& folder) {
    folder = FolderOf(hostsFile);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    // A folder that takes no new file (read-only, or a hosts file mounted into a container):
    // the backups go to the tool's own state folder, which no other user can write.
    const int error = errno;
    folder = ToolStateFolder();
    if (folder.empty()) errno = error;
    return !folder.empty();
}

std::string BackupName(const std::string& hostsFile, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[kStampLength + 1];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    return BackupPrefix(hostsFile) + stamp;
}

std::string KeepBackup(const std::string& hostsFile, int fd, const std::string& content,
                       std::time_t now) {
    std::string folder;
    if (!BackupFolderFor(hostsFile, folder)) return {};
    // The old file itself under a dated name costs nothing, and the rewrite puts a new file in
    // its place. A file mounted on the name cannot be linked: it gets a copy.
    std::string backup = TakeDatedName(hostsFile, folder, now, hostsFile, true);
    if (backup.empty() && errno != EEXIST) {
        std::string temp;
        if (!WriteTemporaryCopy(folder, BackupPrefix(hostsFile), fd, content, temp)) return {};
        backup = TakeDatedName(hostsFile, folder, now, temp, false);
        if (backup.empty()) RemoveKeepingErrno(temp);
    }
    if (backup.empty()) return {};
    // The folder is synced by the rewrite that follows, which puts its own file there.
    RemoveOldBackups(hostsFile);
    return backup;
}

std::vector<std::string> ListBackups(const std::string& hostsFile) {
    std::vector<std::string> names;
    std::string folder;
    if (!BackupFolderFor(hostsFile, folder)) return names;
    const std::string prefix = BackupPrefix(hostsFile);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (IsBackupName(entry->d_name, prefix) &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    // The stamp sorts by time; within one second the plain name comes before "-1" to "-9".
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = InFolder(folder, name);
    return names;
}

bool ReadBackup(const std::string& backup, std::string& content) {
    UniqueFd in(open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return ReadFileContent(in.get(), content);
}
