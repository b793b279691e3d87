/*
 * Starts a private Xvfb child with posix_spawnp and hands it a pipe's write end as descriptor 3,
 * so the server can report the display number it chose. The constructor reads that number within
 * 15 seconds, then records either the pid and display name or a reason. The destructor sends
 * SIGTERM and moves to SIGKILL if the server is still there after 5 seconds. Kill ends the server
 * at once and removes the socket and lock files it leaves behind. Reap polls waitpid without
 * blocking, so every stop path has a time limit.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// posix_spawnp is given this process's own environment, so the server inherits it unchanged.
extern char** environ;

namespace {

// Waits for the child to end, up to timeoutMs; true when it has been reaped.
bool Reap(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as gone and the
        // caller does not wait out the deadline.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Polling every 5 ms means a 5000 ms limit makes roughly a thousand waitpid calls at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
    // -displayfd: the server takes a free display number and writes it to the descriptor
    // once it accepts connections.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        reason_ = "cannot make a pipe";
        return;
    }
    constexpr int kChildFd = 3;
    // For example, 1280 by 800 gives "1280x800x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(kChildFd),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    // The pointers point into args, so args must outlive the posix_spawnp call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end is never 3 itself (fd 0-2 are open), so dup2 clears close-on-exec on it.
    int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, kChildFd);
    // The server's stdout and stderr go to /dev/null, so its log does not mix with test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int err = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(writeEnd);
    // Both write copies are closed here, so a server that exits without writing makes read return
    // 0 and ends the wait early.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        // posix_spawnp reports ENOENT when no "Xvfb" is found on PATH.
        reason_ = err == ENOENT ? "Xvfb is not installed (tools/bootstrap installs it)"
                                : std::string("cannot start Xvfb: ") + std::strerror(err);
        return;
    }

    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        // The time left is recomputed on each pass, so several partial reads share one 15-second
        // budget; a poll timeout or error ends the loop.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        // Reading stops at a newline or at more than 8 bytes, so output without a newline cannot
        // grow the number without limit.
        if (number.find('\n') != std::string::npos || number.size() > 8) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    // Trailing line endings are trimmed, so "99\n" becomes display ":99". An empty or non-digit
    // result fails, and the child is killed and reaped here so no zombie is left.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        kill(pid, SIGKILL);
        Reap(pid, 5000);
        reason_ = "Xvfb did not report its display";
        return;
    }
    // pid_ is set only on success, so available() is false and the destructor does nothing after
    // any failure.
    pid_ = pid;
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    // This check also covers an object on which Kill has already run, since Kill sets pid_ to -1.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!Reap(pid_, 5000)) {
        kill(pid_, SIGKILL);
        Reap(pid_, 5000);
    }
}

void Xvfb::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Reap(pid_, 5000);
    pid_ = -1;
    // What the server would have removed itself on a normal end.
    const std::string number = display_.substr(1);
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    unlink(("/tmp/.X" + number + "-lock").c_str());
}
