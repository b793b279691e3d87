// A repair as the user gets it: a dated backup beside the hosts file, the file read back, every
// failure with its reason and nothing changed, and the undo that puts the backup back only
// while the file is exactly what the repair wrote.
#include "app/hosts_repair.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/hosts_backup.h"
#include "app/hosts_fixer.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"
#include "sys/state_folder.h"

namespace {

TEST(HostsRepairTest, KeepsADatedBackupWithOwnerAndModeAndUndoesByteForByte) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    const std::string input = "127.0.0.1 localhost\r\n1.2.3.4 " + std::string(kSettingsHost);
    TempDir::Write(hosts, input);
    ASSERT_EQ(chown(hosts.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(hosts.c_str(), 0640), 0);

    HostsRepair repair;
    const time_t before = time(nullptr);
    ASSERT_EQ(repair.Repair(hosts), RepairFailure::kNone);
    EXPECT_TRUE(HostsFixer::MapsHostToLoopback(TempDir::Read(hosts)));

    std::vector<std::string> backups = ListBackups(hosts);
    ASSERT_EQ(backups.size(), 1u);
    // Named after the moment of the repair (the clock may tick over in between).
    const std::string name = backups[0].substr(dir.path().size());
    EXPECT_TRUE(name == BackupName(hosts, before) || name == BackupName(hosts, before + 1)) << name;
    EXPECT_EQ(name.rfind("hosts." IEFIX_EXECUTABLE_NAME "-", 0), 0u) << name;
    EXPECT_EQ(TempDir::Read(backups[0]), input);
    struct stat st;
    ASSERT_EQ(stat(backups[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(repair.Undo(), RepairFailure::kNone);
    EXPECT_EQ(TempDir::Read(hosts), input);
    ASSERT_EQ(stat(hosts.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(repair.Undo(), RepairFailure::kNothingToUndo) << "an undo is not undone twice";
    EXPECT_EQ(TempDir::Read(hosts), input);
}

TEST(HostsRepairTest, UndoRefusesOnceTheFileChangedSince) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    TempDir::Write(hosts, "a\n");
    HostsRepair repair;
    EXPECT_EQ(repair.Undo(), RepairFailure::kNothingToUndo);
    ASSERT_EQ(repair.Repair(hosts), RepairFailure::kNone);

    const std::string edited = TempDir::Read(hosts) + "\n10.0.0.1 intranet";
    TempDir::Write(hosts, edited);
    EXPECT_EQ(repair.Undo(), RepairFailure::kChangedSince);
    EXPECT_EQ(TempDir::Read(hosts), edited);
    EXPECT_EQ(ListBackups(hosts).size(), 1u) << "the backup stays for the user";
}

TEST(HostsRepairTest, SixRepairsKeepTheNewestFiveBackupsAndNoOtherFileIsTouched) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    TempDir::Write(hosts, "a\n");
    // Look-alikes that are not ours, and an old one of ours that is.
    const std::vector<std::string> foreign = {
        "hosts.other-20000101-000000", "hosts." IEFIX_EXECUTABLE_NAME "-2000-01-01",
        "hosts." IEFIX_EXECUTABLE_NAME "-20000101-000000.txt", "hosts.bak"};
    for (const std::string& name : foreign) TempDir::Write(dir.File(name), "keep");
    TempDir::Write(dir.File("hosts." IEFIX_EXECUTABLE_NAME "-20000101-000000"), "oldest");

    HostsRepair repair;
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(TempDir::Read(hosts));
        ASSERT_EQ(repair.Repair(hosts), RepairFailure::kNone) << i;
    }
    // Six in the same second or two: the newest five of seven stay, in order of their names.
    std::vector<std::string> backups = ListBackups(hosts);
    ASSERT_EQ(backups.size(), kBackupsKept);
    for (size_t i = 0; i < backups.size(); ++i)
        EXPECT_EQ(TempDir::Read(backups[i]), contents[i + 1]) << backups[i];
    for (const std::string& name : foreign) EXPECT_EQ(TempDir::Read(dir.File(name)), "keep");

    // The undo goes back one repair: to the content before the sixth.
    ASSERT_EQ(repair.Undo(), RepairFailure::kNone);
    EXPECT_EQ(TempDir::Read(hosts), contents[5]);
}

// A hosts file mounted on its name (as containers give it) is rewritten in place: its backup
// must be a copy of its own, not a second name of the file that the rewrite changes.
TEST(HostsRepairTest, AMountedHostsFileGetsABackupCopyThatUndoPutsBack) {
    TempDir dir, source;
    const std::string hosts = dir.File("hosts");
    const std::string input = "127.0.0.1 localhost\n";
    TempDir::Write(hosts, "underneath\n");
    TempDir::Write(source.File("hosts"), input);
    int status = RunInMountNamespace([&] {
        if (!BindMount(source.File("hosts"), hosts, false)) return 200;
        HostsRepair repair;
        if (repair.Repair(hosts) != RepairFailure::kNone) return 1;
        std::vector<std::string> backups = ListBackups(hosts);
        if (backups.size() != 1 || TempDir::Read(backups[0]) != input) return 2;
        if (repair.Undo() != RepairFailure::kNone || TempDir::Read(hosts) != input) return 3;
        return 0;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0) << "1: the repair failed; 2: the backup is not the old content; 3: the "
                            "undo did not put it back";
}

// Each cause of a failed repair, arranged in a private mount namespace (as root, only mounts
// and file kinds refuse a write): the reason, the file unchanged and no backup left.
struct FailureCase {
    const char* name;
    // Arranges the case; `hosts` is the name the repair is given. False when it cannot.
    std::function<bool(const TempDir& dir, const std::string& hosts)> setup;
    RepairFailure expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class HostsRepairFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HostsRepairFailureTest, GivesItsReasonAndChangesNothing) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    const FailureCase& c = GetParam();
    int status = RunInMountNamespace([&] {
        if (!c.setup(dir, hosts)) return 200;
        struct stat st;
        const bool existed = lstat(hosts.c_str(), &st) == 0;
        const std::string before = existed && S_ISREG(st.st_mode) ? TempDir::Read(hosts) : "";
        HostsRepair repair;
        RepairFailure failure = repair.Repair(hosts);
        if (failure != c.expected) return 100 + static_cast<int>(failure);
        if (existed && S_ISREG(st.st_mode) && TempDir::Read(hosts) != before) return 2;
        if (!ListBackups(hosts).empty()) return 3;
        return 0;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_NE(status, 200) << "setup failed";
    EXPECT_EQ(status, 0) << "100 + n: the repair gave RepairFailure " << status - 100
                         << "; 2: the file changed; 3: a backup was left";
}

bool MountTmpfs(const std::string& folder, const char* options) {
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HostsRepairFailureTest,
    ::testing::Values(FailureCase{"Missing",
                                  [](const TempDir&, const std::string&) { return true; },
                                  RepairFailure::kNotRegularFile},
                      FailureCase{"Folder",
                                  [](const TempDir&, const std::string& hosts) {
                                      return mkdir(hosts.c_str(), 0755) == 0;
                                  },
                                  RepairFailure::kNotRegularFile},
                      FailureCase{"Pipe",
                                  [](const TempDir&, const std::string& hosts) {
                                      return mkfifo(hosts.c_str(), 0644) == 0;
                                  },
                                  RepairFailure::kNotRegularFile},
                      FailureCase{"ReadOnlyFile",
                                  [](const TempDir&, const std::string& hosts) {
                                      TempDir::Write(hosts, "a\n");
                                      return BindMount(hosts, hosts, true);
                                  },
                                  RepairFailure::kReadOnly},
                      FailureCase{"DiskFull",
                                  [](const TempDir& dir, const std::string& hosts) {
                                      // Room for the file and little more: its backup does not fit.
                                      if (!MountTmpfs(dir.path(), "size=16k")) return false;
                                      TempDir::Write(hosts, std::string(10000, 'x') + "\n");
                                      return true;
                                  },
                                  RepairFailure::kDiskFull},
                      FailureCase{"NoRights",
                                  [](const TempDir&, const std::string& hosts) {
                                      TempDir::Write(hosts, "a\n");
                                      return chmod(hosts.c_str(), 0644) == 0 &&
                                             setgid(65534) == 0 && setuid(65534) == 0;
                                  },
                                  RepairFailure::kNoRights}),
    [](const auto& info) { return std::string(info.param.name); });

// A container's hosts file: mounted on its name in a folder that takes no new file. The backup
// goes to the tool's own state folder, and undo still finds it there.
TEST(HostsRepairTest, AFolderThatTakesNoNewFileKeepsTheBackupInTheStateFolder) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    int status = RunInMountNamespace([&] {
        TempDir::Write(hosts, "a\n");
        if (!BindMount(dir.path(), dir.path(), true) || !BindMount(hosts, hosts, false) ||
            mount(nullptr, hosts.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0) {
            return 200;
        }
        HostsRepair repair;
        int result = 0;
        std::vector<std::string> backups;
        if (repair.Repair(hosts) != RepairFailure::kNone) {
            result = 1;
        } else {
            backups = ListBackups(hosts);
            if (backups.size() != 1 || backups[0].rfind(ToolStateFolder(), 0) != 0)
                result = 2;
            else if (repair.Undo() != RepairFailure::kNone || TempDir::Read(hosts) != "a\n")
                result = 3;
        }
        for (const std::string& backup : ListBackups(hosts)) unlink(backup.c_str());
        return result;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_NE(status, 200) << "setup failed";
    EXPECT_EQ(status, 0) << "1: the repair failed; 2: no backup in the state folder; 3: no undo";
}

TEST(HostsRepairTest, LacksRightsOnlyWithoutTheRightToWrite) {
    TempDir dir;
    const std::string hosts = dir.File("hosts");
    TempDir::Write(hosts, "a\n");
    EXPECT_FALSE(HostsRepair::LacksRights(hosts));
    int status = RunInMountNamespace([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 200;
        return HostsRepair::LacksRights(hosts) ? 0 : 1;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0);
}

struct MappingCase {
    const char* text;
    bool maps;
};

TEST(HostsReadBackTest, CountsOnlyAHostThatEndsOnLoopback) {
    const std::string h = kSettingsHost;
    const MappingCase cases[] = {
        {"", false},
        {"127.0.0.1 localhost\n", false},
        {"127.0.0.1 localhost\n127.0.0.1 HOST", true},
        {"127.0.0.1\tother HOST  # note\r\n\n# comment\n   \n", true},
        {"127.0.0.1 HOST\n10.0.0.1 other\n", false},  // not the last effective line
        {"1.2.3.4 HOST\n127.0.0.1 HOST", false},      // the first line wins for resolvers
        {"#1.2.3.4 HOST\n127.0.0.1 HOST", true},      // commented out
        {"127.0.0.1 xHOST.net", false},               // only a whole name counts
        {"127.0.0.1 # HOST", false},                  // in a comment
        {"127.0.0.2 HOST", false},
    };
    for (const MappingCase& c : cases) {
        std::string text = c.text;
        for (size_t at = text.find("HOST"); at != std::string::npos; at = text.find("HOST", at))
            text.replace(at, 4, h);
        EXPECT_EQ(HostsFixer::MapsHostToLoopback(text), c.maps) << c.text;
    }
    // What the rewrite makes of any file maps the host.
    EXPECT_TRUE(HostsFixer::MapsHostToLoopback(HostsFixer::RewriteText("1.2.3.4 " + h + "\n")));
}

}  // namespace
