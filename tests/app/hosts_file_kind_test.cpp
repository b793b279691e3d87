// A hosts file that is not a regular file (a FIFO, a link to /dev/zero, a device, a folder) is a
// repair that fails at once: nothing waits on it, nothing reads it, nothing is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "app/hosts_fixer.h"
#include "support/temp_dir.h"

namespace {

TEST(HostsFileKinds, OnlyARegularFileIsReadOrRewritten) {
    TempDir dir, state;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("link-to-zero").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    for (const std::string& hosts : {dir.File("fifo"), dir.File("link-to-zero"),
                                     std::string("/dev/null"), dir.File("folder")}) {
        SCOPED_TRACE(hosts);
        // In a child that the alarm ends, so that a hang fails the test instead of the suite.
        const auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            HostsFixer& fixer = HostsFixer::Instance();
            if (!fixer.RestoreInterruptedRewriteAt(hosts, state.path())) _exit(1);
            _exit(fixer.FixHostsAt(hosts, state.path()) == HostsFixResult::kNotOpened ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the start failed; 2: not refused";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_TRUE(TempDir::Names(state.path()).empty());
    EXPECT_EQ(TempDir::Names(dir.path()),
              (std::vector<std::string>{"fifo", "folder", "link-to-zero"}));
}

}  // namespace
