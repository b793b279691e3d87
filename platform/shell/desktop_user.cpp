// The desktop user: whom the elevated tool acts for. Every source is checked for an account and
// for not being root, so a bare root shell, `SUDO_UID=0` or a stale uid never yields root.
#include "platform/shell/desktop_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ipc.h"

namespace {

// logind's per-session records; FindDesktopUser trusts them only when this folder passes
// IsRootOnlyFolder.
constexpr const char kLogindSessions[] = "/run/systemd/sessions";
// Ceiling for the getpwuid_r buffer: starting from 16384 bytes, LookUpAccount tries 16 KiB, 32 KiB
// and so on up to 1 MiB, seven sizes, before giving up.
constexpr size_t kMaxUserRecord = 1 << 20;
constexpr size_t kMaxSessionRecordBytes = 16 * 1024;
// Only the first 256 non-dot entries are read; later ones are skipped, so a crowded folder cannot
// stall the search.
constexpr int kMaxSessionRecords = 256;

// A user id from the environment: decimal digits only, no sign, not root, within range.
bool ParseUserId(const char* text, unsigned& out) {
    // Ten digits at most, so the running value fits in unsigned long long and cannot overflow.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 10) return false;
    unsigned long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    // Zero is root and is refused; "4294967296" passes the length check but is rejected here, so
    // every accepted value fits in unsigned.
    if (value == 0 || value >= 0xFFFFFFFFull) return false;
    out = static_cast<unsigned>(value);
    return true;
}

// The text must parse and name an existing account, so a stale or malformed id yields nothing
// rather than a bare uid.
std::optional<DesktopUser> AccountOfText(const char* uidText) {
    unsigned uid = 0;
    if (!ParseUserId(uidText, uid)) return std::nullopt;
    return LookUpAccount(uid);
}

// A folder only root can change: its records speak for the system.
bool IsRootOnlyFolder(const std::string& path) {
    struct stat st;
    // lstat refuses a symlink standing in for the folder.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A root-owned regular file's first bytes, without following links or blocking on open.
bool ReadRootRecord(const std::string& path, std::string& text) {
    // O_NONBLOCK keeps a FIFO planted in the folder from blocking the open; fstat then checks the
    // very file that was opened.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
    text.clear();
    char chunk[4096];
    // The size test comes before each read, so the text can exceed the limit by up to one chunk.
    while (ok && text.size() < kMaxSessionRecordBytes) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return ok;
}

// The first line beginning with "key=" wins. For "UID=1000\nDISPLAY=:0" and "DISPLAY", the scan
// moves to offset 9 and returns ":0". A missing key and an empty value both give "".
std::string RecordValue(const std::string& record, const std::string& key) {
    size_t at = 0;
    while (at < record.size()) {
        size_t end = record.find('\n', at);
        if (end == std::string::npos) end = record.size();
        if (record.compare(at, key.size() + 1, key + "=") == 0)
            return record.substr(at + key.size() + 1, end - at - key.size() - 1);
        at = end + 1;
    }
    return {};
}

// The user of logind's session on this X display.
std::optional<DesktopUser> SessionUserOfDisplay(const std::string& folder, const char* display) {
    // Both displays go through the same ipc::DesktopSessionName call, so they are compared in one
    // form; an empty result ends the search.
    const std::string wanted = ipc::DesktopSessionName(display, nullptr);
    if (wanted.empty() || !IsRootOnlyFolder(folder)) return std::nullopt;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<DesktopUser> found;
    int seen = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || ++seen > kMaxSessionRecords) continue;
        std::string record;
        if (!ReadRootRecord(folder + "/" + entry->d_name, record)) continue;
        const std::string sessionDisplay = RecordValue(record, "DISPLAY");
        if (ipc::DesktopSessionName(sessionDisplay.c_str(), nullptr) != wanted) continue;
        // A record whose display matches but whose UID is unusable does not stop the scan.
        found = AccountOfText(RecordValue(record, "UID").c_str());
        if (found) break;
    }
    closedir(dir);
    return found;
}

// The owner of the X authority file, the one secret that lets a program on the display.
std::optional<DesktopUser> OwnerOfAuthority(const char* xauthority) {
    struct stat st;
    // Only an absolute path to a regular, non-root-owned file counts; a symlink is refused.
    if (xauthority == nullptr || xauthority[0] != '/' || lstat(xauthority, &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid == 0)
        return std::nullopt;
    return LookUpAccount(st.st_uid);
}

void AddFromEnvironment(std::vector<std::string>& env, const char* name) {
    const char* value = getenv(name);
    // Unset variables are left out; a set but empty one is kept as "NAME=".
    if (value != nullptr) env.push_back(std::string(name) + "=" + value);
}

bool IsFolderOf(const std::string& path, unsigned uid) {
    struct stat st;
    // These three checks all use lstat, so a symlink never passes as the user's folder, socket or
    // file.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool IsSocketOf(const std::string& path, unsigned uid) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == uid;
}

bool IsFileOf(const std::string& path, unsigned uid) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid;
}

}  // namespace

std::optional<DesktopUser> LookUpAccount(unsigned uid) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
    // Only ERANGE moves to a larger buffer; any other error or a missing account ends the search
    // at once.
    for (; size <= kMaxUserRecord; size *= 2) {
        std::vector<char> buffer(size);
        struct passwd record;
        struct passwd* found = nullptr;
        int error = getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) continue;
        if (error != 0 || found == nullptr) return std::nullopt;
        return DesktopUser{uid, record.pw_gid, record.pw_name, record.pw_dir};
    }
    return std::nullopt;
}

// Gathering the inputs apart from the decision lets FindDesktopUser run on any set of sources.
DesktopUserSources OwnDesktopUserSources() {
    DesktopUserSources sources;
    sources.pkexecUid = getenv("PKEXEC_UID");
    sources.sudoUid = getenv("SUDO_UID");
    sources.display = getenv("DISPLAY");
    sources.xauthority = getenv("XAUTHORITY");
    sources.sessionsFolder = kLogindSessions;
    sources.effectiveUid = geteuid();
    return sources;
}

std::optional<DesktopUser> FindDesktopUser(const DesktopUserSources& sources) {
    // The first source that yields an account wins. Under sudo with SUDO_UID=0, ParseUserId
    // refuses it and the search falls through to the logind session and then the authority file.
    if (sources.effectiveUid != 0) return LookUpAccount(sources.effectiveUid);
    if (auto user = AccountOfText(sources.pkexecUid)) return user;
    if (auto user = AccountOfText(sources.sudoUid)) return user;
    if (auto user = SessionUserOfDisplay(sources.sessionsFolder, sources.display)) return user;
    return OwnerOfAuthority(sources.xauthority);
}

std::optional<DesktopUser> FindDesktopUser() {
    return FindDesktopUser(OwnDesktopUserSources());
}

std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user) {
    // Built from scratch: nothing of the elevated environment passes except the variables listed
    // below.
    std::vector<std::string> env;
    env.push_back("HOME=" + user.home);
    env.push_back("USER=" + user.name);
    env.push_back("LOGNAME=" + user.name);
    env.push_back(std::string("PATH=") + kSystemProgramPath);
    for (const char* kept : {"DISPLAY", "WAYLAND_DISPLAY", "LANG", "LC_ALL"})
        AddFromEnvironment(env, kept);

    // The authority file is passed on only when it is the user's own.
    const char* xauthority = getenv("XAUTHORITY");
    // A file owned by root or by another user is not handed on, even when XAUTHORITY names it.
    if (xauthority != nullptr && IsFileOf(xauthority, user.uid)) {
        env.push_back(std::string("XAUTHORITY=") + xauthority);
    } else if (IsFileOf(user.home + "/.Xauthority", user.uid)) {
        env.push_back("XAUTHORITY=" + user.home + "/.Xauthority");
    }
    // The session's runtime folder and bus are the user's own, whatever the elevated
    // environment says.
    const std::string runtime = "/run/user/" + std::to_string(user.uid);
    // XDG_RUNTIME_DIR is set, and the bus address with it, only when the folder exists and is
    // owned by the user.
    if (IsFolderOf(runtime, user.uid)) {
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        if (IsSocketOf(runtime + "/bus", user.uid))
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    }
    return env;
}
