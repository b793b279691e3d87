// Which copies of an interrupted in-place rewrite are put back: only ours, in a folder no other
// user can write, recorded for this file, with content that matches its checksum.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/kernel/file_rewrite.h"
#include "support/temp_dir.h"

namespace {

constexpr uid_t kNobody = 65534;

TEST(RecoveryCopies, OnlyAnIntactCopyOfOursForThisFileInAPrivateFolderIsPutBack) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user's";
    TempDir files, state, shared;
    // Only the owner may write the state folder, so a copy placed in it counts as lying in a
    // private folder.
    ASSERT_EQ(chmod(state.path().c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);  // anyone may put a copy here
    const std::string hosts = files.File("hosts");
    // A copy made from the right file and content, then spoiled below, so its length stays the
    // same but its content no longer matches its checksum.
    std::string damaged = RecoveryCopyBytes(hosts, "old\n");
    damaged.back() = '?';
    struct Case {
        const char* kind;
        std::string folder;
        std::string bytes;
        uid_t owner;
        RestoreOutcome outcome;
        // Whether the copy is still on disk afterwards: an intact or damaged copy of ours is
        // removed, while one for another file, of another user or in a shared folder is left where
        // it was.
        bool copyStays;
    } const cases[] = {
        {"intact", state.path(), RecoveryCopyBytes(hosts, "old\n"), 0, RestoreOutcome::kRestored,
         false},
        {"damaged", state.path(), damaged, 0, RestoreOutcome::kNothingToRestore, false},
        {"another file's", state.path(), RecoveryCopyBytes(files.File("other"), "old\n"), 0,
         RestoreOutcome::kNothingToRestore, true},
        {"another user's", state.path(), RecoveryCopyBytes(hosts, "old\n"), kNobody,
         RestoreOutcome::kNothingToRestore, true},
        {"in a shared folder", shared.path(), RecoveryCopyBytes(hosts, "old\n"), 0,
         RestoreOutcome::kNothingToRestore, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts from the rewritten content, so a restore shows up as the file going
        // back to "old\n".
        TempDir::Write(hosts, "new\n");
        const std::string copy = RecoveryCopyPath(hosts, c.folder);
        TempDir::Write(copy, c.bytes);
        // The owner is set after writing, so the "another user's" case has the right bytes and
        // only the owner is wrong.
        ASSERT_EQ(chown(copy.c_str(), c.owner, c.owner), 0);
        EXPECT_EQ(RestoreInterruptedRewrite(hosts, c.folder), c.outcome);
        EXPECT_EQ(TempDir::Read(hosts), c.outcome == RestoreOutcome::kRestored ? "old\n" : "new\n");
        EXPECT_EQ(std::filesystem::exists(copy), c.copyStays);
        // Removing the copy keeps cases apart, since every case uses the same copy path in the
        // same two folders.
        std::filesystem::remove(copy);
    }
}

}  // namespace
