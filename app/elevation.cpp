#include "app/elevation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/file_rewrite.h"

extern char** environ;

namespace {

// pkexec's exit codes when it ran nothing: not authorised or failed, and dialog dismissed.
constexpr int kPkexecFailed = 127;
constexpr int kPkexecDismissed = 126;
constexpr size_t kMostPolicyBytes = 64 * 1024;

bool ElevationTurnedOff() {
    const char* off = std::getenv("IEFIX_NO_ELEVATION");
    return off != nullptr && off[0] != '\0';
}

std::string ExecutablePath() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<size_t>(length));
}

// Whether the tool's polkit action names this very executable; without it pkexec would fall
// back to its generic action, which drops the display.
bool ActionInstalledFor(const std::string& executable) {
    UniqueFd in(open(IEFIX_POLKIT_POLICY_FILE, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > kMostPolicyBytes) {
        return false;
    }
    std::string policy;
    if (!ReadFileContent(in.get(), policy)) return false;
    return policy.find("\"org.freedesktop.policykit.exec.path\">" + executable + "<") !=
           std::string::npos;
}

// Our environment, with the X authority named where root will look for it: an unset
// XAUTHORITY means the file in the user's home, which is not root's.
std::vector<std::string> EnvironmentForPkexec() {
    std::vector<std::string> env;
    bool hasAuthority = false;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string setting = *entry;
        if (setting.rfind("XAUTHORITY=", 0) == 0) {
            if (setting.size() == 11) continue;  // empty: as good as unset
            hasAuthority = true;
        }
        env.push_back(setting);
    }
    const char* home = std::getenv("HOME");
    if (!hasAuthority && home != nullptr && home[0] == '/') {
        const std::string authority = std::string(home) + "/.Xauthority";
        if (access(authority.c_str(), R_OK) == 0) env.push_back("XAUTHORITY=" + authority);
    }
    return env;
}

}  // namespace

ElevationOutcome RunElevatedCopy(int& exitCode) {
    if (geteuid() == 0 || ElevationTurnedOff()) return ElevationOutcome::kNotTried;
    const std::string executable = ExecutablePath();
    if (executable.empty() || !ActionInstalledFor(executable)) return ElevationOutcome::kNotTried;

    std::vector<std::string> env = EnvironmentForPkexec();
    std::vector<char*> envp;
    for (std::string& setting : env) envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = "pkexec";
    std::string target = executable;
    char* argv[] = {program.data(), target.data(), nullptr};

    pid_t child = -1;
    if (posix_spawnp(&child, "pkexec", nullptr, nullptr, argv, envp.data()) != 0)
        return ElevationOutcome::kRefused;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return ElevationOutcome::kRefused;
    }
    if (WIFSIGNALED(status)) {
        exitCode = 128 + WTERMSIG(status);
        return ElevationOutcome::kElevatedRunEnded;
    }
    const int code = WEXITSTATUS(status);
    if (code == kPkexecFailed || code == kPkexecDismissed) return ElevationOutcome::kRefused;
    exitCode = code;
    return ElevationOutcome::kElevatedRunEnded;
}
