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

extern char** environ;

namespace {

constexpr const char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";
constexpr size_t kMaxGroups = 65536;
constexpr size_t kMaxUserRecord = 1 << 20;

// A user id from the environment: decimal digits only, no sign, not root, within range.
bool ParseUserId(const char* text, unsigned& out) {
    if (text == nullptr || *text == '\0' || strlen(text) > 10) return false;
    unsigned long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value == 0 || value >= 0xFFFFFFFFull) return false;
    out = static_cast<unsigned>(value);
    return true;
}

void AddFromEnvironment(std::vector<std::string>& env, const char* name) {
    const char* value = getenv(name);
    if (value != nullptr) env.push_back(std::string(name) + "=" + value);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool LookUpUser(unsigned uid, std::string& name, unsigned& gid, std::string& home) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
    for (; size <= kMaxUserRecord; size *= 2) {
        std::vector<char> buffer(size);
        struct passwd record;
        struct passwd* found = nullptr;
        int error = getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) continue;
        if (error != 0 || found == nullptr) return false;
        name = record.pw_name;
        gid = record.pw_gid;
        home = record.pw_dir;
        return true;
    }
    return false;
}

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

LaunchIdentity OwnIdentity() {
    LaunchIdentity identity;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        identity.environment.emplace_back(*entry);
    return identity;
}

// Writes all of `value` (an errno) to the pipe; used between fork and exec only.
void ReportFailure(int fd, int value) {
    ssize_t ignored = write(fd, &value, sizeof value);
    (void)ignored;
}

}  // namespace

LaunchIdentity DesktopLaunchIdentity() {
    if (geteuid() != 0) return OwnIdentity();
    unsigned uid = 0;
    if (!ParseUserId(getenv("SUDO_UID"), uid) && !ParseUserId(getenv("PKEXEC_UID"), uid))
        return OwnIdentity();

    LaunchIdentity identity;
    std::string name;
    if (!LookUpUser(uid, name, identity.gid, identity.home)) return OwnIdentity();
    unsigned sudoGid = 0;
    if (ParseUserId(getenv("SUDO_GID"), sudoGid)) identity.gid = sudoGid;
    identity.switchUser = true;
    identity.uid = uid;
    identity.groups = GroupsOf(name, identity.gid);

    std::vector<std::string>& env = identity.environment;
    env.push_back("HOME=" + identity.home);
    env.push_back("USER=" + name);
    env.push_back("LOGNAME=" + name);
    const char* path = getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr && *path != '\0' ? path : kDefaultPath));
    for (const char* kept : {"DISPLAY", "WAYLAND_DISPLAY", "LANG", "LC_ALL"})
        AddFromEnvironment(env, kept);

    const char* xauthority = getenv("XAUTHORITY");
    if (xauthority != nullptr) {
        env.push_back(std::string("XAUTHORITY=") + xauthority);
    } else if (Exists(identity.home + "/.Xauthority")) {
        env.push_back("XAUTHORITY=" + identity.home + "/.Xauthority");
    }
    // The session's runtime folder is the user's own, whatever the elevated environment says.
    const std::string runtime = "/run/user/" + std::to_string(uid);
    if (IsFolder(runtime)) env.push_back("XDG_RUNTIME_DIR=" + runtime);
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus != nullptr) {
        env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    } else if (Exists(runtime + "/bus")) {
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    }
    return identity;
}

std::string FindProgramInPath(const std::string& program, const std::string& searchPath) {
    if (program.empty() || program.find('/') != std::string::npos) return {};
    size_t start = 0;
    for (;;) {
        size_t colon = searchPath.find(':', start);
        std::string folder = searchPath.substr(start, colon - start);
        // An empty entry would mean the current folder: never for a program started as root.
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = folder + "/" + program;
            struct stat st;
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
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
