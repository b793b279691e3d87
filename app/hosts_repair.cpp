/*
 * Repairs a hosts file by handing HostsFixer a callback that keeps a dated backup and then
 * supplies the rewritten text. Undo hands it a callback that puts the backup text back only while
 * the file still matches what the repair left. Both paths turn the fixer's result and errno into a
 * RepairFailure, then read the file back before recording or clearing the state Undo relies on.
 */
#include "app/hosts_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "app/hosts_backup.h"
#include "app/hosts_fixer.h"
#include "platform/kernel/file_rewrite.h"
#include "platform/kernel/private_files.h"

namespace {

// What a finished rewrite left in the file, read back through its name as a resolver does.
bool ReadBack(const std::string& path, std::string& content) {
    char resolved[PATH_MAX];
    // The name is resolved first, so a symbolic link is followed to the file it points at; an
    // unresolvable name counts as not read.
    if (realpath(path.c_str(), resolved) == nullptr) return false;
    UniqueFd in(OpenRegularFile(resolved, O_RDONLY));
    return in && ReadFileContent(in.get(), content);
}

bool SameFile(const std::string& path, int fd) {
    struct stat a, b;
    // Same device and inode, so a hard link under another name counts as the file itself.
    return stat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

RepairFailure FailureOf(HostsFixResult result, int error) {
    // Both success results give kNone, a lock not obtained gives kFileBusy, and any other result
    // is classified by the errno saved after the edit.
    switch (result) {
        case HostsFixResult::kReplaced:
        case HostsFixResult::kRewrittenInPlace:
            return RepairFailure::kNone;
        case HostsFixResult::kLockNotHad:
            return RepairFailure::kFileBusy;
        default:
            return FailureFromError(error);
    }
}

}  // namespace

RepairFailure HostsRepair::Repair(const std::string& hostsPath) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::string backup;
    // Whether the backup is the hosts file itself under a second name: right after the file is
    // replaced, wrong after a rewrite in place, which changes both.
    bool linked = false;
    RepairFailure backupFailure = RepairFailure::kNone;
    // The callback declines the edit by returning no text, after recording why in backupFailure.
    HostsFixResult result = HostsFixer::Instance().EditHostsAt(
        hostsPath, [&](const std::string& file, int fd, const std::string& present) {
            std::string folder;
            if (!BackupFolderFor(file, folder)) {
                backupFailure = RepairFailure::kNoBackup;
                return std::optional<std::string>();
            }
            backup = KeepBackup(file, fd, present, std::time(nullptr));
            if (backup.empty()) {
                backupFailure = FailureFromError(errno);
                return std::optional<std::string>();
            }
            linked = SameFile(backup, fd);
            return std::optional<std::string>(HostsFixer::RewriteText(present));
        });
    // Saved at once, before later calls can overwrite errno.
    const int error = errno;
    // A declined edit is reported with the reason the callback recorded.
    if (result == HostsFixResult::kDeclined) return backupFailure;
    RepairFailure failure = FailureOf(result, error);
    if (failure != RepairFailure::kNone) {
        // The file is as it was: the backup of this attempt would only push an older one out.
        if (!backup.empty()) unlink(backup.c_str());
        return failure;
    }
    if (linked && result == HostsFixResult::kRewrittenInPlace) {
        // The repair took effect, but its backup now holds the new content: no undo.
        unlink(backup.c_str());
        backup.clear();
    }
    std::string written;
    // Success is judged from the file as read back, not from the result: content that does not map
    // the host to loopback gives kNotInEffect, and nothing is recorded for Undo.
    if (!ReadBack(hostsPath, written) || !HostsFixer::MapsHostToLoopback(written))
        return RepairFailure::kNotInEffect;
    m_hostsPath = hostsPath;
    m_backup = backup;
    m_written = written;
    return RepairFailure::kNone;
}

RepairFailure HostsRepair::Undo() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_backup.empty()) return RepairFailure::kNothingToUndo;
    std::string old;
    if (!ReadBackup(m_backup, old)) return FailureFromError(errno);

    bool changed = false;
    HostsFixResult result = HostsFixer::Instance().EditHostsAt(
        m_hostsPath, [&](const std::string&, int, const std::string& present) {
            // The undo goes ahead only if the file is exactly what Repair read back; any other
            // content declines it, reported below as kChangedSince.
            changed = present != m_written;
            return changed ? std::optional<std::string>() : std::optional<std::string>(old);
        });
    const int error = errno;
    if (result == HostsFixResult::kDeclined)
        return changed ? RepairFailure::kChangedSince : RepairFailure::kWriteFailed;
    RepairFailure failure = FailureOf(result, error);
    if (failure != RepairFailure::kNone) return failure;
    std::string now;
    if (!ReadBack(m_hostsPath, now) || now != old) return RepairFailure::kNotInEffect;
    // Clearing the backup name makes a second Undo return kNothingToUndo; the backup file itself
    // is left where it is.
    m_backup.clear();
    m_written.clear();
    return RepairFailure::kNone;
}

bool HostsRepair::LacksRights(const std::string& hostsPath) {
    // AT_EACCESS checks with the effective IDs. Only a permission error counts as lacking rights,
    // so a missing file gives false here and fails later in Repair.
    if (faccessat(AT_FDCWD, hostsPath.c_str(), W_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EPERM;
}
