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

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
RewriteRun RunRewrite(const std::string& hosts, const std::string& watched,
                      std::optional<KillMoment> kill) {
    int watchedFd = open(watched.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string before = FirstBytes(watchedFd);
    Clock::time_point start = Clock::now();
    Clock::time_point changed{};
    pid_t child = fork();
    if (child == 0) _exit(static_cast<int>(HostsFixer::Instance().FixHostsAt(hosts)));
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

// Kills rewrites of the hosts file at random moments, each on the same original content, and
// after each kill lets `afterKill` look at what is left. The moments are spread over the time
// one whole rewrite takes; with `alsoDuringWrite`, every other one is spread over the time
// from the first change to `writeTo` to the end, which for a rewrite in place is the few
// milliseconds of its write that a kill would otherwise rarely hit. `writeTo` is the file that
// holds the content (the hosts file or the file mounted on it).
template <typename AfterKill>
void KillRewrites(int kills, const std::string& hosts, const std::string& writeTo,
                  const std::string& original, bool alsoDuringWrite, AfterKill afterKill) {
    TempDir::Write(writeTo, original);
    RewriteRun whole = RunRewrite(hosts, writeTo, std::nullopt);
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
        RunRewrite(hosts, writeTo, KillMoment{after, duringWrite});
        afterKill();
    }
}

const std::string& Original() {
    static const std::string text = LargeHostsText();
    return text;
}

TEST(HostsRewriteUnderKill, LeavesOldOrNewContentAndTheNextRunLeavesNoTemporary) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    const std::string rewritten = HostsFixer::RewriteText(Original());
    int old = 0, replaced = 0, damaged = 0;
    size_t mostEntries = 0;
    KillRewrites(40, hosts, hosts, Original(), false, [&] {
        const std::string now = TempDir::Read(hosts);
        now == Original() ? ++old : now == rewritten ? ++replaced : ++damaged;
        mostEntries = std::max(mostEntries, FolderEntries(dir.path()).size());
    });
    std::printf("after kills: %d old, %d new, %d damaged; at most %zu names in the folder\n", old,
                replaced, damaged, mostEntries);
    EXPECT_EQ(damaged, 0);

    // A rewrite that holds the lock clears what killed rewrites left.
    EXPECT_EQ(HostsFixer::Instance().FixHostsAt(hosts), HostsFixResult::kReplaced);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"hosts"});
}

// True when `folder` holds exactly `names`; prints what it holds otherwise (for use in a
// child process, where a failed expectation would not reach the test).
bool HoldsOnly(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> found = FolderEntries(folder);
    if (found == names) return true;
    std::printf("%s holds:", folder.c_str());
    for (const auto& name : found) std::printf(" %s", name.c_str());
    std::printf("\n");
    return false;
}

// A container's hosts file is mounted on the name and can only be rewritten in place. A kill
// part way through that write must leave something the next run can put right.
class HostsInPlaceUnderKill : public ::testing::Test {
  protected:
    // Runs `body` in a private mount namespace where the folder of the name "hosts" and the
    // folder of the file mounted on it are fresh file systems in memory (a rewrite is quick
    // there, so kills land inside its writes more often), with the file mounted on the name.
    // `readOnlyFolder` also makes the folder of the name read-only, as in a container with a
    // read-only root. Returns body's result.
    int InNamespace(bool readOnlyFolder, const std::function<int()>& body) {
        int status = RunInMountNamespace([&] {
            for (const TempDir* dir : {&dir_, &source_}) {
                if (mount("tmpfs", dir->path().c_str(), "tmpfs", 0, "size=64m") != 0) return 200;
            }
            TempDir::Write(hosts_, "underneath\n");
            TempDir::Write(mounted_, "");
            if (readOnlyFolder && !BindMount(dir_.path(), dir_.path(), true)) return 200;
            if (!BindMount(mounted_, hosts_, false)) return 200;
            int result = body();
            std::fflush(stdout);
            return result;
        });
        if (status == kNoMountNamespace) skipped_ = true;
        EXPECT_NE(status, 200) << "mount setup failed";
        return status;
    }

    // Both folders hold only what the test put there.
    bool OnlyOriginalNames() {
        return HoldsOnly(dir_.path(), {"hosts"}) && HoldsOnly(source_.path(), {"mounted"});
    }

    TempDir dir_;     // holds the name "hosts"
    TempDir source_;  // holds the file mounted on it
    std::string hosts_ = dir_.File("hosts");
    std::string mounted_ = source_.File("mounted");
    bool skipped_ = false;
};

TEST_F(HostsInPlaceUnderKill, TheNextRunFindsOldOrNewContent) {
    const std::string once = HostsFixer::RewriteText(Original());
    const std::string twice = HostsFixer::RewriteText(once);
    int status = InNamespace(false, [&] {
        int old = 0, replaced = 0, damaged = 0;
        KillRewrites(120, hosts_, mounted_, Original(), true, [&] {
            // The next run first puts right what the killed one left, then rewrites.
            HostsFixer::Instance().FixHostsAt(hosts_);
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

// Eight processes rewrite one file forty times each: every rewrite waits its turn, none gives
// up, and the file shows all 320 of them.
TEST(HostsConcurrentRewrites, EveryRewriteOfEightProcessesIsApplied) {
    constexpr int kProcesses = 8;
    constexpr int kRewritesEach = 40;
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    std::string original;
    for (int i = 0; i < 2000; ++i) original += "10.0." + std::to_string(i) + " name.example\n";
    TempDir::Write(hosts, original);

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kRewritesEach; ++i) {
                if (HostsFixer::Instance().FixHostsAt(hosts) != HostsFixResult::kReplaced) ++failed;
            }
            _exit(failed);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    int failed = 0;
    for (pid_t child : children) {
        int status = WaitForChild(child);
        ASSERT_TRUE(WIFEXITED(status));
        failed += WEXITSTATUS(status);
    }
    std::printf("%d of %d rewrites not applied\n", failed, kProcesses * kRewritesEach);
    EXPECT_EQ(failed, 0);

    std::string expected = original;
    for (int i = 0; i < kProcesses * kRewritesEach; ++i)
        expected = HostsFixer::RewriteText(expected);
    EXPECT_TRUE(TempDir::Read(hosts) == expected);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"hosts"});
}

}  // namespace
