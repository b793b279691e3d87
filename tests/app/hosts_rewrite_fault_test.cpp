// The hosts rewrite under faults: processes killed at random moments of a rewrite, in place or
// by replacement, and many processes rewriting one file at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/hosts_fixer.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs under the sanitizers are several times slower; a quarter of the kills still spreads
// over every moment of a rewrite.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKillsDivisor = 4;
#else
constexpr int kKillsDivisor = 1;
#endif

// About 1 MB of hosts lines, some naming the settings host, some indented, so that the rewrite
// changes bytes all through the file and takes long enough to be interrupted.
std::string LargeHostsText() {
    std::string text;
    char line[96];
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        if (i % 50 == 0) {
            std::snprintf(line, sizeof(line), "  127.0.0.%d %s\n", i % 250, kSettingsHost);
        } else {
            std::snprintf(line, sizeof(line), "%s10.%d.%d.%d host%d.example\n",
                          i % 3 == 0 ? "    " : "", i / 65536 % 256, i / 256 % 256, i % 256, i);
        }
        text += line;
    }
    return text;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// When a rewrite in a child process should be killed: a time after its start, or a time after
// the watched file's first bytes changed (the moment a rewrite in place begins its write).
struct KillMoment {
    Clock::duration after;
    bool fromFirstChange;
};

std::string FirstBytes(int fd) {
    char bytes[64];
    ssize_t got = pread(fd, bytes, sizeof(bytes), 0);
    return std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0);
}

struct RewriteRun {
    Clock::duration whole;        // from the start until the child was gone
    Clock::duration afterChange;  // from the first change of the watched file until then
};

// Starts one rewrite of `hosts` in a child process and, when given a moment, kills it then
// (the child may have finished by then).
RewriteRun RunRewrite(const std::function<void()>& rewrite, const std::string& watched,
                      std::optional<KillMoment> kill) {
    int watchedFd = open(watched.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string before = FirstBytes(watchedFd);
    Clock::time_point start = Clock::now();
    Clock::time_point changed{};
    pid_t child = fork();
    if (child == 0) {
        rewrite();
        _exit(0);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        close(watchedFd);
        return {};
    }
    int status = 0;
    bool gone = false;
    while (!gone && changed == Clock::time_point{} && (!kill || kill->fromFirstChange)) {
        gone = waitpid(child, &status, WNOHANG) == child;
        if (FirstBytes(watchedFd) != before) changed = Clock::now();
    }
    if (!gone && kill) {
        std::this_thread::sleep_until((kill->fromFirstChange ? changed : start) + kill->after);
        ::kill(child, SIGKILL);
    }
    if (!gone) WaitForChild(child);
    close(watchedFd);
    Clock::time_point end = Clock::now();
    return {end - start, changed == Clock::time_point{} ? Clock::duration{} : end - changed};
}

// Kills rewrites (`rewrite` run in a child process) at random moments, each on the same original
// content, and after each kill lets `afterKill` look at what is left. The moments are spread over
// the time one whole rewrite takes; with `alsoDuringWrite`, every other one is spread over the time
// from the first change to `writeTo` to the end, which for a rewrite in place is the few
// milliseconds of its write that a kill would otherwise rarely hit. `writeTo` is the file that
// holds the content (the hosts file or the file mounted on it).
template <typename AfterKill>
void KillRewrites(int kills, const std::function<void()>& rewrite, const std::string& writeTo,
                  const std::string& original, bool alsoDuringWrite, AfterKill afterKill) {
    TempDir::Write(writeTo, original);
    RewriteRun whole = RunRewrite(rewrite, writeTo, std::nullopt);
    afterKill();
    std::random_device device;
    unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<Clock::rep> fromStart(0, whole.whole.count());
    std::uniform_int_distribution<Clock::rep> fromChange(0, whole.afterChange.count());
    for (int i = 0; i < kills; ++i) {
        TempDir::Write(writeTo, original);
        bool duringWrite = alsoDuringWrite && i % 2 == 1;
        Clock::duration after(duringWrite ? fromChange(random) : fromStart(random));
        RunRewrite(rewrite, writeTo, KillMoment{after, duringWrite});
        afterKill();
    }
}

const std::string& Original() {
    static const std::string text = LargeHostsText();
    return text;
}

// True when `folder` holds exactly `names`; prints what it holds otherwise (for use in a
// child process, where a failed expectation would not reach the test).
bool HoldsOnly(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> found = TempDir::Names(folder);
    if (found == names) return true;
    std::printf("%s holds:", folder.c_str());
    for (const auto& name : found) std::printf(" %s", name.c_str());
    std::printf("\n");
    return false;
}

// Runs `body` in a private mount namespace where each of `folders` is a fresh file system in
// memory, private to us as the tool's folders are: quick to write (no test waits for a disk),
// and gone when the body ends. Returns body's result, kNoMountNamespace, or 200 when the set-up
// failed.
int InMemoryFolders(const std::vector<std::string>& folders, const std::function<int()>& body) {
    return RunInMountNamespace([&] {
        for (const std::string& folder : folders) {
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) return 200;
        }
        int result = body();
        std::fflush(stdout);
        return result;
    });
}

TEST(HostsRewriteUnderKill, LeavesOldOrNewContentAndTheNextRunLeavesNoTemporary) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    const std::string rewritten = HostsFixer::RewriteText(Original());
    int status = InMemoryFolders({dir.path()}, [&] {
        int old = 0, replaced = 0, damaged = 0;
        size_t mostEntries = 0;
        KillRewrites(
            80 / kKillsDivisor, [&] { HostsFixer::Instance().FixHostsAt(hosts); }, hosts,
            Original(), false,
            [&] {
                const std::string now = TempDir::Read(hosts);
                now == Original() ? ++old : now == rewritten ? ++replaced : ++damaged;
                mostEntries = std::max(mostEntries, TempDir::Names(dir.path()).size());
            });
        std::printf("after kills: %d old, %d new, %d damaged; at most %zu names in the folder\n",
                    old, replaced, damaged, mostEntries);
        if (damaged > 0) return 1;
        // A rewrite that holds the lock clears what killed rewrites left.
        if (HostsFixer::Instance().FixHostsAt(hosts) != HostsFixResult::kReplaced) return 2;
        return HoldsOnly(dir.path(), {"hosts"}) ? 0 : 3;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0) << "1: damaged files; 2: the next run failed; 3: files left behind";
}

// A container's hosts file is mounted on the name and can only be rewritten in place; with a
// read-only root, its folder takes no new file either and the old content is kept in the
// state folder meanwhile. A kill part way through must leave something that the next run, or
// the next start of the tool, puts right.
class HostsInPlaceUnderKill : public ::testing::TestWithParam<bool> {
  protected:
    // Runs `body` with the folders in memory (a rewrite is quick there, so kills land inside
    // its writes more often) and the source file mounted on the hosts name; the folder of the
    // name is read-only when `readOnlyFolder`. Returns body's result.
    int InNamespace(bool readOnlyFolder, const std::function<int()>& body) {
        int status = InMemoryFolders({dir_.path(), source_.path(), state_.path()}, [&] {
            TempDir::Write(hosts_, "underneath\n");
            TempDir::Write(mounted_, "");
            if (readOnlyFolder && !BindMount(dir_.path(), dir_.path(), true)) return 200;
            if (!BindMount(mounted_, hosts_, false)) return 200;
            return body();
        });
        if (status == kNoMountNamespace) skipped_ = true;
        EXPECT_NE(status, 200) << "mount setup failed";
        return status;
    }

    // The folders hold only what the test put there.
    bool OnlyOriginalNames() {
        return HoldsOnly(dir_.path(), {"hosts"}) && HoldsOnly(source_.path(), {"mounted"}) &&
               HoldsOnly(state_.path(), {});
    }

    TempDir dir_;     // holds the name "hosts"
    TempDir source_;  // holds the file mounted on it
    TempDir state_;   // the tool's state folder
    std::string hosts_ = dir_.File("hosts");
    std::string mounted_ = source_.File("mounted");
    bool skipped_ = false;
};

TEST_P(HostsInPlaceUnderKill, TheNextRunOrStartFindsOldOrNewContent) {
    const bool readOnlyFolder = GetParam();
    const std::string once = HostsFixer::RewriteText(Original());
    const std::string twice = HostsFixer::RewriteText(once);
    int status = InNamespace(readOnlyFolder, [&] {
        HostsFixer& fixer = HostsFixer::Instance();
        int old = 0, replaced = 0, damaged = 0, kill = 0;
        KillRewrites(
            (readOnlyFolder ? 60 : 120) / kKillsDivisor,
            [&] { fixer.FixHostsAt(hosts_, state_.path()); }, mounted_, Original(), true,
            [&] {
                // Every other time the next start of the tool comes first: it puts back the
                // old content, and the next run finds it.
                if (++kill % 2 == 0 && !fixer.RestoreInterruptedRewriteAt(hosts_, state_.path()))
                    ++damaged;
                fixer.FixHostsAt(hosts_, state_.path());
                const std::string now = TempDir::Read(mounted_);
                now == once ? ++old : now == twice ? ++replaced : ++damaged;
            });
        std::printf("after kills and a later run: %d from old, %d from new, %d damaged\n", old,
                    replaced, damaged);
        return damaged > 0 ? 1 : OnlyOriginalNames() ? 0 : 2;
    });
    if (skipped_) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0) << "1: damaged files after the next run; 2: files left behind";
}

INSTANTIATE_TEST_SUITE_P(Folders, HostsInPlaceUnderKill, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ReadOnlyFolder" : "WritableFolder");
});

// Where no copy of the old content can be kept, a file that can only be rewritten in place is
// not rewritten at all.
TEST_F(HostsInPlaceUnderKill, WithoutRoomForACopyTheFileIsLeftAsItWas) {
    int status = InNamespace(true, [&] {
        TempDir::Write(mounted_, "127.0.0.1 localhost\n");
        if (!BindMount(state_.path(), state_.path(), true)) return 200;
        HostsFixResult result = HostsFixer::Instance().FixHostsAt(hosts_, state_.path());
        if (result != HostsFixResult::kWriteFailed) return 1;
        return TempDir::Read(mounted_) == "127.0.0.1 localhost\n" && OnlyOriginalNames() ? 0 : 2;
    });
    if (skipped_) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0);
}

// Eight processes rewrite one file twenty times each: every rewrite waits its turn, none gives
// up, and the file shows all 160 of them.
TEST(HostsConcurrentRewrites, EveryRewriteOfEightProcessesIsApplied) {
    constexpr int kProcesses = 8;
    constexpr int kRewritesEach = 20;
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    std::string original;
    for (int i = 0; i < 2000; ++i) original += "10.0." + std::to_string(i) + " name.example\n";
    std::string expected = original;
    for (int i = 0; i < kProcesses * kRewritesEach; ++i)
        expected = HostsFixer::RewriteText(expected);

    // On a disk: the syncs keep each rewrite long enough for all eight to queue.
    int status = [&] {
        TempDir::Write(hosts, original);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            pid_t child = fork();
            if (child == 0) {
                int failed = 0;
                for (int i = 0; i < kRewritesEach; ++i) {
                    if (HostsFixer::Instance().FixHostsAt(hosts) != HostsFixResult::kReplaced)
                        ++failed;
                }
                _exit(failed);
            }
            if (child < 0) return 200;
            children.push_back(child);
        }
        int failed = 0;
        for (pid_t child : children) {
            int status = WaitForChild(child);
            failed += WIFEXITED(status) ? WEXITSTATUS(status) : kRewritesEach;
        }
        std::printf("%d of %d rewrites not applied\n", failed, kProcesses * kRewritesEach);
        if (failed > 0) return 1;
        if (TempDir::Read(hosts) != expected) return 2;
        return HoldsOnly(dir.path(), {"hosts"}) ? 0 : 3;
    }();
    EXPECT_EQ(status, 0) << "1: rewrites not applied; 2: the file misses some; 3: files left";
}

}  // namespace
