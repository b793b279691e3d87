// Whole-file rewrites that a kill, a crash or a full disk at any moment cannot leave half done,
// and the lock that lets threads and processes take turns at them. The hosts repair and the INI
// writes both go through here.
//
// A rewrite makes its new content in a temporary file beside the old one and renames it over
// the old one. Where the name cannot be replaced (a file mounted on it, a folder that takes no
// new file), the file is rewritten in place instead. Temporaries of ours are named
// ".<name>.rewrite-XXXXXX" and ".<name>.restore-XXXXXX"; a complete copy of the old content
// kept during a rewrite in place is ".<name>.restore" beside the file, or
// ".<name>-<digest of its path>.restore" in a state folder. Copies are kept in and taken from
// private folders only (see private_files.h), and a copy is put back only when the path it
// records is the file's and its content matches the checksum it records.
#pragma once

#include <chrono>
#include <string>
#include <utility>

// Owns a file descriptor and closes it when it goes.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_fd, -1));
        return *this;
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void Reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes now and says whether the close succeeded (it may report a late write failure).
    bool Close();

  private:
    int m_fd;
};

// How long a rewrite waits for the lock of its file before it gives up.
constexpr std::chrono::milliseconds kRewriteLockWait{5000};

// The rewrite lock of a file's folder, so that every thread and process rewriting a file of that
// folder through this lock waits its turn. Between processes it is a lock file in a runtime
// folder of the tool's user that no other user can open (for root "/run/<executable name>/",
// else under XDG_RUNTIME_DIR), so that no other user can take it or make us wait. The thread
// holding it may take it again. The wait is bounded: a lock not had within `wait` is not held
// (errno EWOULDBLOCK), and the caller must give up its rewrite.
class FileRewriteLock {
  public:
    explicit FileRewriteLock(const std::string& file,
                             std::chrono::milliseconds wait = kRewriteLockWait);
    ~FileRewriteLock();
    FileRewriteLock(const FileRewriteLock&) = delete;
    FileRewriteLock& operator=(const FileRewriteLock&) = delete;

    // False when another thread or process kept the lock for the whole wait.
    bool Held() const { return m_held; }
    // False when there is no private runtime folder for the lock file (an ordinary user without
    // XDG_RUNTIME_DIR) or its file system has no locks: then only the threads of this process
    // wait for each other.
    bool ExcludesOtherProcesses() const { return m_excludesOtherProcesses; }

  private:
    std::string m_folder;
    bool m_held = false;
    bool m_excludesOtherProcesses = false;
};

// Removes the temporaries that rewrites of `file` left behind when their process died (beside
// the file and, when given, in `stateFolder`). Only a holder of the file's lock that excludes
// other processes may call it: no living rewrite has a temporary then.
void RemoveStrayTemporaries(const std::string& file, const std::string& stateFolder = {});

// Reads the whole of the open file from its start. False on a read error, or (EFBIG) when it
// holds more than kMaxFileContent bytes: a file that never ends is never read to its end.
constexpr size_t kMaxFileContent = size_t{256} << 20;
bool ReadFileContent(int fd, std::string& out);

// Writes all of `bytes` at the start of the open file. False on a write error; a device that
// takes nothing more counts as full (ENOSPC).
bool WriteAllAt(int fd, const std::string& bytes);

// Whether a file system is mounted on the name `file` itself (containers bind-mount the hosts
// file), so that the name cannot be replaced and the file can only be rewritten in place.
bool IsMountedOnName(const std::string& file);

enum class ReplaceOutcome {
    kReplaced,       // `file` now names a new, synced file holding the bytes
    kCannotReplace,  // the name cannot be replaced here; the file is untouched
    kFailed,         // writing failed (errno says why); the file is untouched
};

// Writes `bytes` to a temporary beside `file` and renames it over `file`, then syncs the
// folder. With `original` (an open descriptor of the present file, or -1 for a file that does
// not exist yet) the new file gets the old one's owner, mode and extended attributes; a new
// file gets mode 0666 less the umask. kCannotReplace when the folder takes no new file, the
// new file cannot get the old owner, or a file is mounted on the name.
ReplaceOutcome ReplaceFileContent(const std::string& file, int original, const std::string& bytes);

enum class InPlaceOutcome {
    kWritten,    // the file holds `bytes`, synced
    kUnchanged,  // nothing could be written, or the old content is back: the file is as it was
    kDamaged,    // the write failed and the old content could not be put back
};

// Overwrites the open file (read-write) with `bytes` and cuts it to their length. The space is
// reserved first, so that a full disk usually fails before any byte changes; a write that fails
// anyway puts `original` back.
InPlaceOutcome RewriteInPlace(int fd, const std::string& original, const std::string& bytes);

// RewriteInPlace made safe against a kill or a crash part way: a complete, synced copy of
// `original` is kept beside `file` (in `stateFolder` when the file's folder takes no new file)
// until the new content is complete and synced. If the process dies in between, the next
// RestoreInterruptedRewrite puts the copy back. When no copy can be kept the file is left as
// it was (kUnchanged). Call with the file's lock held.
InPlaceOutcome RewriteInPlaceRecoverably(const std::string& file, int fd,
                                         const std::string& original, const std::string& bytes,
                                         const std::string& stateFolder);

enum class RestoreOutcome {
    kNothingToRestore,
    kRestored,  // the copy of an interrupted rewrite is back in the file and the copy is gone
    kFailed,    // a copy exists but could not be put back; it is kept for a later attempt
};

// Puts back the old content of `file` from the copy an interrupted RewriteInPlaceRecoverably
// kept, beside the file or in `stateFolder`. Copies in a folder that another user can write, or
// that another user made, or that belong to another file, are left alone; a copy of this file
// whose content no longer matches its checksum is removed. Call with the file's lock held.
RestoreOutcome RestoreInterruptedRewrite(const std::string& file, const std::string& stateFolder);

// The copy of `original` that a rewrite in place of `file` keeps in the state folder
// `stateFolder`: where it goes and what it holds (the file's path, a checksum, the content).
std::string RecoveryCopyPath(const std::string& file, const std::string& stateFolder);
std::string RecoveryCopyBytes(const std::string& file, const std::string& original);
