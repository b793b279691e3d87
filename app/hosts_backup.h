// Dated copies of the hosts file, one kept beside it (or in the tool's state folder) before each
// repair so that the repair can be undone: "hosts.IEHomeFix-YYYYMMDD-HHMMSS" (local time; "-1" to
// "-9" added when a copy of that second exists), with the file's owner and mode. Only the newest
// five of ours stay; no other file of the folder is ever removed.
#pragma once

#include <ctime>
#include <string>
#include <vector>

constexpr size_t kBackupsKept = 5;

// The folder where backups of `hostsFile` go: the file's own folder, or the tool's state folder
// when that one takes no new file. False, with errno set, when neither can be had.
bool BackupFolderFor(const std::string& hostsFile, std::string& folder);

// "<name of hostsFile>.<executable>-YYYYMMDD-HHMMSS" for the local time `when`.
std::string BackupName(const std::string& hostsFile, std::time_t when);

// Keeps the present hosts file (open as `fd`, holding `content`) as a new dated backup with its
// owner and mode, then removes our oldest beyond the newest kBackupsKept. The backup is the old
// file itself under a second name where it can be (a rewrite replaces the file with a new one),
// else a complete, synced copy. Returns its path, or "" with errno set when none was kept.
std::string KeepBackup(const std::string& hostsFile, int fd, const std::string& content,
                       std::time_t now);

// Our backups of `hostsFile`, oldest first.
std::vector<std::string> ListBackups(const std::string& hostsFile);

// Reads a backup that KeepBackup made, refusing anything but a regular file. False on failure
// (errno set).
bool ReadBackup(const std::string& backup, std::string& content);
