// The rewrite lock between processes: a holder costs a bounded wait, and the INI writer reports
// a lock it could not have with its own error code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/kernel/file_rewrite.h"
#include "platform/win_kernel.h"
#include "platform/win_profile.h"
#include "support/temp_dir.h"

namespace {

constexpr DWORD kErrorLockViolation = 33;

// A child process that holds the rewrite lock of `file` until the object goes.
class LockHolder {
  public:
    explicit LockHolder(const std::string& file) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            FileRewriteLock lock(file);
            char byte = lock.Held() && lock.ExcludesOtherProcesses() ? '1' : '0';
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        held_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == '1';
        close(ready[0]);
    }
    ~LockHolder() { LetGo(); }
    bool held() const { return held_; }
    void LetGo() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FileRewriteLockAcrossProcesses, AHolderCostsAtMostTheWaitThenTheLockIsHadAgain) {
    if (geteuid() != 0 && std::getenv("XDG_RUNTIME_DIR") == nullptr)
        GTEST_SKIP() << "no runtime folder for the lock file";
    TempDir dir;
    const std::string ini = dir.File("LogIni.ini");
    LockHolder holder(ini);
    ASSERT_TRUE(holder.held());

    auto start = std::chrono::steady_clock::now();
    {
        FileRewriteLock lock(ini, std::chrono::milliseconds(300));
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    EXPECT_GE(SecondsSince(start), 0.3);
    EXPECT_LT(SecondsSince(start), 3.0);

    // The INI writer gives up after the rewrite's own wait, with an error that says why.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WritePrivateProfileSectionA("sec", "a=1\0", ini.c_str()));
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_LT(SecondsSince(start), 2.0 * std::chrono::duration<double>(kRewriteLockWait).count());
    EXPECT_EQ(TempDir::Names(dir.path()).size(), 0u) << "nothing was written";

    holder.LetGo();
    FileRewriteLock lock(ini, std::chrono::milliseconds(300));
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(lock.ExcludesOtherProcesses());
}

}  // namespace
