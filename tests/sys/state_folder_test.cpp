// Where the tool keeps its files: the preferred folder when no other user can write it, else a
// private state folder of its own (root's under /var/lib, an ordinary user's XDG state folder).
#include "sys/state_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/mount_namespace.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kRootStateFolder[] = "/var/lib/" IEFIX_EXECUTABLE_NAME "/";

bool IsPrivateFolderOf(const std::string& folder, uid_t owner) {
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner &&
           (st.st_mode & 07777) == 0700;
}

class StateFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(usersFolder_.c_str(), 0755), 0);
        ASSERT_EQ(chown(usersFolder_.c_str(), kNobody, kNobody), 0);
    }

    TempDir dir_;
    const std::string usersFolder_ = dir_.File("users/");
};

TEST_F(StateFolder, RootKeepsAPrivatePreferredFolderAndOtherwiseUsesVarLib) {
    EXPECT_EQ(ChooseStateFolder(dir_.path()), dir_.path());
    // /var/lib in memory, so that the machine's stays as it is.
    int status = RunInMountNamespace([&] {
        if (mount("tmpfs", "/var/lib", "tmpfs", 0, "mode=0755") != 0) return 200;
        if (ChooseStateFolder(usersFolder_) != kRootStateFolder) return 1;
        if (!IsPrivateFolderOf(kRootStateFolder, 0)) return 2;
        // One that another user made there before us is never taken.
        if (rmdir(kRootStateFolder) != 0 || mkdir(kRootStateFolder, 0700) != 0 ||
            chown(kRootStateFolder, kNobody, kNobody) != 0) {
            return 200;
        }
        return ChooseStateFolder(usersFolder_).empty() ? 0 : 3;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0) << "1: not /var/lib; 2: not private; 3: another user's folder taken";
}

TEST_F(StateFolder, AnOrdinaryUserGetsTheirXdgStateFolder) {
    const std::string shared = dir_.File("shared/");  // anyone may write there
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    int status = RunUnprivileged([&] {
        setenv("XDG_STATE_HOME", (usersFolder_ + "state").c_str(), 1);
        const std::string expected = usersFolder_ + "state/" IEFIX_EXECUTABLE_NAME "/";
        if (ChooseStateFolder(shared) != expected) return 1;
        return IsPrivateFolderOf(expected, kNobody) ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: not the XDG state folder; 2: not private";
}

}  // namespace
