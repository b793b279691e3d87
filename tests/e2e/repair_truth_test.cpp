// The whole program on a real X server telling the truth about the repair: a backup beside the
// hosts file before each change, a failure shown as a failure with its reason (and the host
// told 0), the undo from the page, and the rights asked for through pkexec.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "e2e/sandboxed_tool_test.h"
#include "support/mount_namespace.h"

namespace {

// Path of the hosts file as fixed at build time; the tests read, replace, remove and mount over it
// in place once the sandbox's namespaces are entered.
constexpr char kHostsFile[] = IEFIX_HOSTS_FILE;
// The line a finished repair must leave in the file, found by substring search, so its place in
// the file does not matter.
constexpr char kLoopbackLine[] = "127.0.0.1 " IEFIX_SETTINGS_HOST;
// Upper bound for every wait on the page or the file; a state not reached within it counts as
// never shown.
constexpr auto kRunTime = std::chrono::seconds(30);
// Waiting for this colour between runs keeps a badge still green from the previous run from
// passing for the next run's end.
constexpr uint32_t kRunningBadgeColour = 0xfdf1e3;

// A directory reads as "", so the not-regular case can compare before and after; a missing file
// also gives "" because the failed stream yields no characters.
std::string Read(const std::string& path) {
    if (std::filesystem::is_directory(path)) return "";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The mode is set explicitly after the write because a newly created file's mode would otherwise
// depend on the umask; it is reset on every call, including for a file that already existed.
void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

// Our dated backups beside the hosts file, oldest first.
std::vector<std::string> Backups() {
    namespace fs = std::filesystem;
    // For a hosts file named hosts this is "hosts." followed by the executable name and "-", so
    // other files in the folder never match.
    const std::string prefix =
        fs::path(kHostsFile).filename().string() + "." IEFIX_EXECUTABLE_NAME "-";
    std::vector<std::string> found;
    // Only the hosts file's own folder is scanned, and not recursively.
    for (const auto& entry : fs::directory_iterator(fs::path(kHostsFile).parent_path())) {
        // rfind with position 0 only looks at the start, so this is a starts-with test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    }
    // Sorting by path gives oldest first only because the part after the prefix sorts by time; the
    // first test pairs backups with earlier contents by this order.
    std::sort(found.begin(), found.end());
    return found;
}

// Adds an arrange step between building the sandbox and starting the tool, plus helpers that click
// page spots and read the badge colour and the received events.
class RepairTruth : public SandboxedToolTest {
  protected:
    // Enters the sandbox; `arrange` then prepares the desktop before the tool starts.
    void Enter(const SandboxOptions& options = {}, const std::function<bool()>& arrange = {},
               bool waitForWindow = true) {
        EnterSandbox(options);
        // A skip or fatal failure in EnterSandbox leaves driver_ null, so every caller checks
        // Ready() again before using driver_.
        if (!Ready()) return;
        // Runs after the sandbox exists and before the tool starts, so the tool starts against the
        // arranged files.
        if (arrange) {
            ASSERT_TRUE(arrange()) << "could not arrange the desktop";
        }
        // With waitForWindow false only the driver is made; the test then starts the tool itself.
        StartDriver(waitForWindow);
    }

    // False means the done colour never appeared within kRunTime, which also covers a run that
    // failed instead.
    bool Repair() {
        driver_->ClickPage(tool_page::kRepairButton);
        return driver_->WaitForPagePixel(tool_page::kBadge, tool_page::kDoneBadgeColour, kRunTime);
    }
    // A run that succeeds instead makes this wait time out and return false.
    bool RepairFails() {
        driver_->ClickPage(tool_page::kRepairButton);
        return driver_->WaitForPagePixel(tool_page::kBadge, tool_page::kFailedBadgeColour,
                                         kRunTime);
    }
    void Close() {
        driver_->ClickPage(tool_page::kCloseButton);
        // Non-fatal, so a wrong exit code still lets the event and file checks that follow run.
        EXPECT_EQ(driver_->WaitForExit(), 0);
    }
    // State, data and remarks of every event received.
    std::vector<std::string> Events() {
        // Empty fields are kept: state 6, data 5, remarks no-rights gives "6/5/no-rights", and
        // state 0 alone gives "0//". Assumes the sandbox runs a tool-log server.
        std::vector<std::string> events;
        for (const ReceivedForm& form : sandbox_->toolLog()->Forms())
            events.push_back(form.Value("state") + "/" + form.Value("data") + "/" +
                             form.Value("remarks"));
        return events;
    }
};

TEST_F(RepairTruth, EveryRepairKeepsABackupWithOwnerAndModeAndTheNewestFiveStay) {
    // 0604 differs from the 0644 default, so the backup's mode shows it was copied from the file
    // rather than created fresh.
    Enter({}, [] { return chmod(kHostsFile, 0604) == 0; });
    if (!Ready()) return;
    // contents[i] is the hosts file as it was just before run i.
    std::vector<std::string> contents;
    // Six runs against a limit of five backups: the last check finds the first run's backup
    // dropped.
    for (int run = 0; run < 6; ++run) {
        contents.push_back(sandbox_->HostsNow());
        // The second run on starts from 再次修复 under the finish button; the badge turns to
        // the run's colour before it can turn green again.
        driver_->ClickPage(run > 0 ? tool_page::Spot{300, 342} : tool_page::kRepairButton);
        // Each run must pass through the running colour first, so the green check below belongs to
        // this run.
        ASSERT_TRUE(driver_->WaitForPagePixel(tool_page::kBadge, kRunningBadgeColour, kRunTime))
            << "run " << run;
        ASSERT_TRUE(
            driver_->WaitForPagePixel(tool_page::kBadge, tool_page::kDoneBadgeColour, kRunTime))
            << "run " << run;
        // The page turns green only once the file maps the host.
        EXPECT_NE(sandbox_->HostsNow().find(kLoopbackLine), std::string::npos);
        // After the first run there is exactly one backup, holding the file as the sandbox
        // recorded it before the test, owned by root with the arranged mode.
        if (run == 0) {
            ASSERT_EQ(Backups().size(), 1u);
            EXPECT_EQ(Read(Backups()[0]), sandbox_->hostsBefore());
            struct stat st;
            ASSERT_EQ(stat(Backups()[0].c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            // The mask drops the file-type bits and keeps the permission, setuid, setgid and
            // sticky bits.
            EXPECT_EQ(st.st_mode & 07777, 0604u);
        }
    }
    std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 5u);
    // backups[0] must equal contents[1] through backups[4] equal contents[5]; the backup of
    // contents[0] is gone.
    for (size_t i = 0; i < backups.size(); ++i) EXPECT_EQ(Read(backups[i]), contents[i + 1]);
    driver_->ClickPage(tool_page::kRepairButton);  // the finish button
    EXPECT_EQ(driver_->WaitForExit(), 0);
    // A finished repair is told to the host as 1.
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=1");
}

TEST_F(RepairTruth, AsAnOrdinaryUserTheRepairFailsAndSaysWhy) {
    SandboxOptions options;
    // Runs the tool unprivileged and, through the environment, without asking for rights, so the
    // write itself fails.
    options.toolAsNobody = true;
    options.toolEnvironment = {"IEFIX_NO_ELEVATION=1"};
    Enter(options);
    if (!Ready()) return;
    ASSERT_TRUE(RepairFails()) << "the page never showed the failure";
    Close();
    // The failed run still ends with state 6 and data 5; only the remarks carry the reason.
    EXPECT_EQ(Events(), (std::vector<std::string>{"0//", "2/2/", "6/5/no-rights"}));
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=0");
    // The failure leaves the file as it was and makes no backup.
    EXPECT_EQ(sandbox_->HostsNow(), sandbox_->hostsBefore());
    EXPECT_TRUE(Backups().empty());
}

// One way to make the repair fail: a name for the trace, an arrange step returning false when it
// could not be set up, and the remarks expected in the last event.
struct Cause {
    const char* name;
    std::function<bool()> arrange;
    const char* remarks;
};

TEST_F(RepairTruth, EachCauseOfAFailedRepairGivesItsReason) {
    const Cause causes[] = {
        {"read-only file", [] { return BindMount(kHostsFile, kHostsFile, true); }, "read-only"},
        // Without a hosts file the tool-log host has no address: its events are kept in
        // LogIni.ini instead.
        {"not a regular file",
         [] { return unlink(kHostsFile) == 0 && mkdir(kHostsFile, 0755) == 0; }, "not-regular"},
        {"full disk",
         [] {
             // The file fills a small file system of its own, mounted on the name.
             const std::string full = "/tmp/full";
             // The result is ignored because the folder may already exist; only the mount's
             // failure counts.
             mkdir(full.c_str(), 0755);
             if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
             // Every byte of it taken, so that the longer content finds no room.
             const std::string last = "\n127.0.0.1 localhost\n";
             // 65536 − 21 '#' characters plus the 21-byte last line make exactly 65536 bytes,
             // filling the 64 KiB file system.
             Write(full + "/hosts", std::string(64 * 1024 - last.size(), '#') + last);
             // Mounted writable, unlike the read-only case, so the write fails for lack of room
             // alone.
             return BindMount(full + "/hosts", kHostsFile, false);
         },
         "disk-full"},
    };
    // Each cause gets its own sandbox and tool, torn down at the end of the iteration.
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        std::string before;
        Enter({}, [&] {
            if (!cause.arrange()) return false;
            // Read after the cause is arranged, so the comparison below is against the arranged
            // file, not the original.
            before = Read(kHostsFile);
            return true;
        });
        // Returning here ends the whole test and skips any causes still left.
        if (!Ready()) return;
        EXPECT_TRUE(RepairFails()) << "the page never showed the failure";
        Close();
        // No forms means the events went to LogIni.ini, as for the not-regular case; there only
        // the remarks are checked.
        if (sandbox_->toolLog()->Forms().empty()) {
            EXPECT_NE(sandbox_->LogIniText().find(std::string("remarks=") + cause.remarks),
                      std::string::npos)
                << sandbox_->LogIniText();
        } else {
            EXPECT_EQ(Events(), (std::vector<std::string>{"0//", "2/2/",
                                                          std::string("6/5/") + cause.remarks}));
        }
        EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=0");
        // For the directory case both reads give "", so this holds when the directory is left in
        // place.
        EXPECT_EQ(Read(kHostsFile), before);
        EXPECT_TRUE(Backups().empty());
        // The driver goes first because it holds a reference to the sandbox.
        driver_.reset();
        sandbox_.reset();
    }
}

TEST_F(RepairTruth, UndoPutsTheFileBackByteForByteAndTheHostHearsZero) {
    Enter();
    if (!Ready()) return;
    ASSERT_TRUE(Repair());
    driver_->ClickPage(tool_page::kUndoLink);
    auto deadline = std::chrono::steady_clock::now() + kRunTime;
    // Polls every 50 ms until the file matches the pre-test content or kRunTime passes.
    while (sandbox_->HostsNow() != sandbox_->hostsBefore() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(sandbox_->HostsNow(), sandbox_->hostsBefore());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Close();
    // The run finished, but its repair is no longer in effect.
    EXPECT_EQ(Events(), (std::vector<std::string>{"0//", "2/2/", "6/5/"}));
    // With the repair undone, the host is told 0 even though the run finished.
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=0");
}

TEST_F(RepairTruth, UndoRefusesOnceTheFileChangedSince) {
    Enter();
    if (!Ready()) return;
    ASSERT_TRUE(Repair());
    // An appended line makes the file differ from what the repair wrote.
    const std::string changed = sandbox_->HostsNow() + "\n10.0.0.1 intranet.example\n";
    Write(kHostsFile, changed);
    driver_->ClickPage(tool_page::kUndoLink);
    EXPECT_TRUE(
        driver_->WaitForPagePixel(tool_page::kBadge, tool_page::kFailedBadgeColour, kRunTime));
    EXPECT_EQ(sandbox_->HostsNow(), changed);
    Close();
    // The refused undo adds an event with state 5 and empty data and remarks after the run's own.
    EXPECT_EQ(Events(), (std::vector<std::string>{"0//", "2/2/", "6/5/", "5//"}));
    // The repair stays in effect, so the host is told 1.
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=1");
}

// A stand-in pkexec on the desktop's PATH that records how it was started and ends with
// `code`, and the tool's polkit action installed for the sandbox's copy of the tool.
bool InstallStandInPkexec(const DesktopSandbox& sandbox, int code) {
    // Expected to end in a slash, since file names are appended directly.
    const std::string folder = sandbox.standInFolder();
    // The script writes each argument on its own line to pkexec-argv and its whole environment to
    // pkexec-env, then exits with `code`.
    Write(folder + "pkexec",
          "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + folder + "pkexec-argv\nenv > " + folder +
              "pkexec-env\nexit " + std::to_string(code) + "\n",
          0755);
    const std::string actions = IEFIX_POLKIT_ACTIONS_DIR;
    // An empty tmpfs over the actions folder leaves only the policy written below in it.
    if (mount("tmpfs", actions.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
    // The policy's exec.path annotation names the sandbox's copy of the tool.
    Write(actions + "/example.zorvik.iehomefix.policy",
          "<policyconfig><action id=\"example.zorvik.iehomefix.run\"><annotate "
          "key=\"org.freedesktop.policykit.exec.path\">" +
              sandbox.toolFolder() + IEFIX_EXECUTABLE_NAME +
              "</annotate></action></policyconfig>\n");
    return true;
}

TEST_F(RepairTruth, AnOrdinaryUserIsAskedForRightsThroughPkexecOnce) {
    if (!std::filesystem::is_directory(IEFIX_POLKIT_ACTIONS_DIR))
        GTEST_SKIP() << "no polkit actions folder to stand in for";
    SandboxOptions options;
    options.toolAsNobody = true;
    options.toolEnvironment = {"XAUTHORITY=/tmp/xauth-of-the-user"};
    // The driver is made without starting the tool, so the pkexec script and the XAUTHORITY file
    // are in place before the tool starts below.
    Enter(options, {}, false);
    if (!Ready()) return;
    ASSERT_TRUE(InstallStandInPkexec(*sandbox_, 0));
    // The file only needs to exist; the check is that its path is passed through.
    Write("/tmp/xauth-of-the-user", "");
    auto tool = sandbox_->StartTool();
    // 20000 ms; no value means the tool was still running.
    auto code = tool->WaitFor(20000);
    ASSERT_TRUE(code.has_value()) << "the tool waited on after the elevated copy ended";
    EXPECT_EQ(*code, 0);
    const std::string folder = sandbox_->standInFolder();
    // Exactly one line: the tool's path, with no other arguments.
    EXPECT_EQ(Read(folder + "pkexec-argv"), sandbox_->toolFolder() + IEFIX_EXECUTABLE_NAME "\n");
    const std::string env = Read(folder + "pkexec-env");
    EXPECT_NE(env.find("DISPLAY=" + sandbox_->display() + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("XAUTHORITY=/tmp/xauth-of-the-user\n"), std::string::npos) << env;
    // The elevation went to pkexec, so the unprivileged process sent no events of its own.
    EXPECT_TRUE(sandbox_->toolLog()->Forms().empty()) << "the unelevated copy reported nothing";
}

TEST_F(RepairTruth, RefusedRightsLeaveTheToolRunningAndSayingTheRepairNeedsThem) {
    if (!std::filesystem::is_directory(IEFIX_POLKIT_ACTIONS_DIR))
        GTEST_SKIP() << "no polkit actions folder to stand in for";
    SandboxOptions options;
    options.toolAsNobody = true;
    Enter(options, {}, false);
    if (!Ready()) return;
    ASSERT_TRUE(InstallStandInPkexec(*sandbox_, 126));  // the password dialog dismissed
    // With pkexec ending in 126 the tool must go on and draw its page.
    ASSERT_TRUE(driver_->Start()) << driver_->failure();
    EXPECT_FALSE(Read(sandbox_->standInFolder() + "pkexec-argv").empty());
    // Before any click the summary reads in the notice's colour.
    ScreenRect place = driver_->Place();
    Screenshot shot = driver_->screen().Capture();
    int notice = 0;
    for (int y = place.y + 130; y < place.y + 165; ++y) {
        for (int x = place.x + 190; x < place.x + 560; ++x) {
            uint32_t c = shot.At(x, y);
            notice += ((c >> 16) & 0xff) > 0xa0 && ((c >> 8) & 0xff) < 0x70 && (c & 0xff) < 0x40;
        }
    }
    EXPECT_GT(notice, 50) << "no notice that the repair needs administrator rights";
    ASSERT_TRUE(RepairFails());
    Close();
    // The run under refused rights ends like the one with elevation disabled.
    EXPECT_EQ(Events(), (std::vector<std::string>{"0//", "2/2/", "6/5/no-rights"}));
}

}  // namespace
