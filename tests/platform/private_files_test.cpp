// Which folders count as private to the tool, and which files it opens in them: the attacker is
// the user "nobody", owner of a folder or of a file planted in one.
#include "platform/kernel/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/temp_dir.h"

namespace {

constexpr uid_t kNobody = 65534;

class PrivateFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
        // TempDir lies in /tmp, a shared folder with the sticky bit: ours below it are private.
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    }

    std::string Folder(const std::string& name, mode_t mode, uid_t owner) {
        const std::string folder = dir_.File(name);
        EXPECT_EQ(mkdir(folder.c_str(), mode), 0);
        EXPECT_EQ(chmod(folder.c_str(), mode), 0);
        EXPECT_EQ(chown(folder.c_str(), owner, owner), 0);
        return folder;
    }

    TempDir dir_;
};

TEST_F(PrivateFolders, OnlyFoldersNoOtherUserCanChangeArePrivate) {
    const std::string nobodys = Folder("nobodys", 0755, kNobody);
    struct Case {
        std::string folder;
        bool isPrivate;
    } const cases[] = {
        {Folder("ours", 0700, 0), true},
        {Folder("ours-readable", 0755, 0), true},
        {Folder("group-writable", 0775, 0), false},
        {Folder("shared-sticky", 01777, 0), false},  // anyone may add files to it
        {nobodys, false},
        {nobodys + "/../ours", true},  // resolved first
    };
    ASSERT_EQ(mkdir((nobodys + "/inside").c_str(), 0700), 0);
    EXPECT_EQ(ResolvePrivateFolder(nobodys + "/inside"), "") << "below a folder of nobody's";
    for (const Case& c : cases) {
        const std::string resolved = ResolvePrivateFolder(c.folder);
        EXPECT_EQ(!resolved.empty(), c.isPrivate) << c.folder;
        if (!resolved.empty()) {
            EXPECT_EQ(resolved.back(), '/');
        }
    }
    ASSERT_EQ(symlink(nobodys.c_str(), dir_.File("link-to-nobodys").c_str()), 0);
    EXPECT_EQ(ResolvePrivateFolder(dir_.File("link-to-nobodys")), "");
}

TEST_F(PrivateFolders, MakingOneTakesBackAFolderOfOursAndRefusesAnothersFolder) {
    const std::string made = MakePrivateFolder(dir_.File("state/of/tool/"));
    ASSERT_EQ(made, dir_.File("state/of/tool/"));
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    Folder("loose", 0777, 0);
    EXPECT_EQ(MakePrivateFolder(dir_.File("loose")), dir_.File("loose/"));
    ASSERT_EQ(stat(dir_.File("loose").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    Folder("taken", 0700, kNobody);  // made by another user before us
    EXPECT_EQ(MakePrivateFolder(dir_.File("taken")), "");
}

// Every kind of planted file is refused at once: nothing blocks, nothing is followed.
TEST(OpenRegularFile, RefusesAtOnceWhatIsNotARegularFile) {
    TempDir dir;
    TempDir::Write(dir.File("regular"), "content\n");
    ASSERT_EQ(symlink(dir.File("regular").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("link-to-zero").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        int flags;
        int error;  // 0: opened
    } const cases[] = {
        {dir.File("regular"), O_RDWR, 0},
        {dir.File("new"), O_RDWR | O_CREAT | O_EXCL, 0},
        {dir.File("regular"), O_RDWR | O_CREAT | O_EXCL, EEXIST},
        {dir.File("link"), O_RDONLY, ELOOP},
        {dir.File("link-to-zero"), O_RDWR, ELOOP},
        {dir.File("fifo"), O_RDONLY, EINVAL},
        {dir.File("fifo"), O_RDWR, EINVAL},
        {"/dev/zero", O_RDONLY, EINVAL},
        {dir.File("folder"), O_RDONLY, EINVAL},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        errno = 0;
        int fd = OpenRegularFile(c.path, c.flags);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.path;
        if (c.error == 0) {
            EXPECT_GE(fd, 0) << c.path << ": " << std::strerror(errno);
            // The descriptor blocks again as an ordinary one would.
            if (fd >= 0) {
                EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            }
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
        }
        if (fd >= 0) close(fd);
    }
}

}  // namespace
