/*
 * Starts another program with our environment merged with the test's entries and, optionally, a
 * pipe on its stdout, then lets the test read lines, reap it and stop it. The constructor builds
 * every argv and envp pointer before forking, so the child only changes user, redirects
 * descriptors and execs. Wait, WaitFor and Stop share exited_ and status_, and the destructor
 * kills whatever has not been reaped.
 */
#include "support/spawned_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

std::string NameOf(const std::string& entry) {
    // Keeps the '=', so "PATH" never matches "PATHEXT"; an entry without '=' gives npos+1, which
    // wraps to 0, an empty name.
    return entry.substr(0, entry.find('=') + 1);
}

}  // namespace

SpawnedProcess::SpawnedProcess(const Options& options) {
    std::vector<std::string> args = options.argv;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& o : options.env) replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    // Replacements go after the inherited entries: options.env {"PATH=/x"} drops our PATH entry
    // but keeps PATHEXT.
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // With no program, pid_ stays -1 and started() reports false.
    if (args.empty()) return;
    int out[2] = {-1, -1};
    if (options.captureStdout && pipe2(out, O_CLOEXEC) != 0) return;
    int devNull = options.discardStderr ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    // Opened while still privileged: a program run as "nobody" may lie in a build tree that
    // user cannot reach (a checkout under /root).
    int program = open(argv[0], O_PATH | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to execve.
        if (options.asNobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(120);
        }
        // Goes with the test, even when the test dies without cleaning up.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Copies made by dup2 do not carry O_CLOEXEC, so stdout and stderr survive the exec while
        // the original pipe and /dev/null descriptors close.
        if (out[1] >= 0) dup2(out[1], 1);
        if (devNull >= 0) dup2(devNull, 2);
        if (program >= 0) fexecve(program, argv.data(), envp.data());
        // A script cannot run from a descriptor closed at exec; its path still can.
        execve(argv[0], argv.data(), envp.data());
        _exit(121);
    }
    if (program >= 0) close(program);
    // Closing our write end lets ReadLine see end of file once the child exits.
    if (out[1] >= 0) close(out[1]);
    if (devNull >= 0) close(devNull);
    out_ = out[0];
}

SpawnedProcess::~SpawnedProcess() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

std::optional<std::string> SpawnedProcess::ReadLine(int timeoutMs) {
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // The timeout counts per wait, so a line arriving over several reads can take longer in
        // total; text after the last line feed is never returned.
        if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        char buffer[512];
        ssize_t n = read(out_, buffer, sizeof(buffer));
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

int SpawnedProcess::Wait() {
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

std::optional<int> SpawnedProcess::WaitFor(int timeoutMs) {
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SpawnedProcess::Stop() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    // A -1 from WaitFor counts as ended here; only a timeout leads to SIGKILL.
    if (!WaitFor(5000)) {
        kill(pid_, SIGKILL);
        Wait();
    }
}
