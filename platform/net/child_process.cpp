/*
 * Runs a piece of work, or a program, in a forked child and brings back what it writes, bounded in
 * bytes and in time. RunProgram builds the argument and environment arrays, then hands RunInChild
 * a function that rewires the standard streams, switches user if asked and calls execve.
 * RunInChild makes a close-on-exec pipe and forks; the child keeps the write end at descriptor 3
 * and runs the work, while the parent closes that end and passes the read end to Collect. Collect
 * reads until end of file, the deadline or the byte limit, then reaps the child, killing it when
 * needed. A failed pipe or fork gives a default ChildResult, whose outcome is NotStarted.
 */
#include "platform/net/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Where a child finds its answer's pipe: the first descriptor after the standard streams.
constexpr int kChildOutputFd = 3;

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast truncates, so 0.4 ms left counts as expired, and 2.7 ms becomes 2 plus 1 = 3. The
    // extra millisecond keeps poll from waking just before the deadline.
    return left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
}

int WaitBlocking(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait. Any other error gives -1, which Collect treats as
    // having no exit status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Waits for a child that has closed its output; one that lingers past the deadline is killed.
int WaitUntil(pid_t pid, Clock::time_point deadline, bool& killed) {
    int status = 0;
    for (;;) {
        // waitpid has no timeout, so it is polled every millisecond. The deadline is the one
        // reading used, so a child that closed its output early gets the rest of the time limit.
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) break;
        usleep(1000);
    }
    kill(pid, SIGKILL);
    killed = true;
    return WaitBlocking(pid);
}

ChildResult Collect(pid_t pid, int readFd, size_t maxBytes, int timeLimitMs) {
    ChildResult result;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool timedOut = false;
    bool overflow = false;
    char chunk[4096];
    for (;;) {
        int left = MillisecondsLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        struct pollfd wait = {readFd, POLLIN, 0};
        int ready = poll(&wait, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            timedOut = true;
            break;
        }
        // Loops back so the time left is computed again; at the deadline it is 0 and the loop ends
        // as a timeout.
        if (ready == 0) continue;
        ssize_t got = read(readFd, chunk, sizeof(chunk));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes means end of file: every copy of the write end has been closed.
        if (got <= 0) break;
        // Output never exceeds maxBytes, so room cannot underflow. With maxBytes 10000 and 8192
        // held, a 4096-byte read leaves room 1808; that much is kept and the read counts as
        // overflow.
        size_t room = maxBytes - result.output.size();
        if (static_cast<size_t>(got) > room) {
            result.output.append(chunk, room);
            overflow = true;
            break;
        }
        result.output.append(chunk, static_cast<size_t>(got));
    }
    close(readFd);

    bool killed = false;
    int status = 0;
    // Reading stopped early and the child may still be writing, so it is killed at once and
    // reaped.
    if (timedOut || overflow) {
        kill(pid, SIGKILL);
        killed = true;
        status = WaitBlocking(pid);
    } else {
        status = WaitUntil(pid, deadline, killed);
    }
    if (overflow) {
        result.outcome = ChildResult::TooMuchOutput;
    } else if (timedOut || killed) {
        result.outcome = ChildResult::TimedOut;
    } else {
        result.outcome = ChildResult::Finished;
        // An exit code is set only for a normal exit; death by a signal leaves -1.
        if (status >= 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int(int outFd)>& work, size_t maxBytes,
                       int timeLimitMs) {
    int fds[2];
    // Close-on-exec keeps both ends out of any program the child execs. The dup2 copy at
    // descriptor 3 does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // The child must not outlive the thread waiting for it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Only the answer's pipe stays: the parent's sockets, pipes and files are none of the
        // work's business.
        int outFd = fds[1];
        if (outFd != kChildOutputFd) {
            outFd = dup2(fds[1], kChildOutputFd);
            if (outFd < 0) _exit(126);
        }
        // Closes every descriptor above 3, the read end and the parent's other descriptors among
        // them.
        close_range(kChildOutputFd + 1, ~0U, 0);
        // With SIGPIPE ignored, a write after the parent has closed its end fails with EPIPE
        // instead of ending the child.
        signal(SIGPIPE, SIG_IGN);
        // _exit skips exit handlers and does not flush stdio buffers copied from the parent.
        _exit(work(outFd));
    }
    // The parent must drop its write end, or read would never see end of file.
    close(fds[1]);
    return Collect(pid, fds[0], maxBytes, timeLimitMs);
}

ChildResult RunProgram(const std::string& path, const std::vector<std::string>& argv,
                       const LaunchIdentity& identity, size_t maxBytes, int timeLimitMs) {
    // An empty argv, an empty path or a path not starting with '/' returns NotStarted without
    // forking.
    if (argv.empty() || path.empty() || path.front() != '/') return {};
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<char*> args;
    // The pointers refer to strings in argv and identity, which stay alive through the call; the
    // child works on its own copy of this memory.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : identity.environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::vector<gid_t> groups(identity.groups.begin(), identity.groups.end());
    return RunInChild(
        [&](int outFd) {
            int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(devNull, 2) < 0)
                return 126;
            // With the standard streams in place, everything from 3 up is closed, the pipe copy
            // and devNull included.
            close_range(3, ~0U, 0);
            // Groups are set first, then the gid, then the uid, because once the uid changes the
            // group calls would fail. If setuid(0) still succeeds afterwards, root could be
            // regained, and the child gives up with 126.
            if (identity.switchUser &&
                (setgroups(groups.size(), groups.data()) != 0 || setgid(identity.gid) != 0 ||
                 setuid(identity.uid) != 0 || setuid(0) == 0))
                return 126;
            // Falls back to / when the home folder cannot be entered.
            if (chdir(identity.switchUser ? identity.home.c_str() : "/") != 0 && chdir("/") != 0)
                return 126;
            // An ignored SIGPIPE would carry through execve, so the program gets the default back.
            signal(SIGPIPE, SIG_DFL);
            execve(path.c_str(), args.data(), env.data());
            // Reached only when execve fails.
            return 127;
        },
        maxBytes, timeLimitMs);
}
