// The feedback address and the three ways it is opened, with stand-in desktop programs that
// record the argument vector they were started with, and as whom.
#include "app/feedback_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/shell/desktop_user.h"
#include "stand_in_programs.h"
#include "support/temp_dir.h"

namespace {

// The expected addresses share the base the code uses, so only the query is compared.
const std::string kBase = kFeedbackBaseUrl;

TEST(FeedbackAddress, FollowsTheUnderscorePiecesOfTheExecutableName) {
    const std::string mac = "00-1A-2B-3C-4D-5E";
    // Exactly three non-empty pieces give the second as name and the third as runid; any other
    // count gives the first. For example, "Zorvik__IEHomeFix___8812" splits into Zorvik, IEHomeFix
    // and 8812, while "a_b_c_d" has four pieces and gives name=a with no runid. Page and mac are
    // copied as given, even -7 or empty.
    struct Case {
        int page;
        std::string exePath;
        std::string mac;
        std::string query;
    } cases[] = {
        {1, "/opt/tools/IEHomeFix", mac, "?pag=1&name=IEHomeFix&macid=" + mac},
        {1, "/opt/tools/IEHomeFix.exe", mac, "?pag=1&name=IEHomeFix&macid=" + mac},
        {2, "/opt/tools/Zorvik_IEHomeFix", mac, "?pag=2&name=Zorvik&macid=" + mac},
        {3, "/opt/tools/Zorvik_IEHomeFix_8812.exe", mac,
         "?pag=3&name=IEHomeFix&runid=8812&macid=" + mac},
        {3, "/opt/tools/a_b_c_d", mac, "?pag=3&name=a&macid=" + mac},
        {3, "/opt/tools/Zorvik__IEHomeFix___8812", mac,
         "?pag=3&name=IEHomeFix&runid=8812&macid=" + mac},
        {3, "/opt/tools/_Zorvik_IEHomeFix_8812_", mac,
         "?pag=3&name=IEHomeFix&runid=8812&macid=" + mac},
        // Only the file name's last dot is cut; dots and underscores of folders play no part.
        {4, "/opt/my_tools.v2/IEHomeFix.v2.exe", mac, "?pag=4&name=IEHomeFix.v2&macid=" + mac},
        {-7, "/opt/tools/IEHomeFix", mac, "?pag=-7&name=IEHomeFix&macid=" + mac},
        {1, "/opt/tools/IEHomeFix", "", "?pag=1&name=IEHomeFix&macid="},
        // No piece at all: no name rather than text that is not there.
        {1, "/opt/tools/___", mac, "?pag=1&name=&macid=" + mac},
        {1, "/opt/tools/___.exe", mac, "?pag=1&name=&macid=" + mac},
        // A name cannot add keys or end the query.
        {1, "/opt/tools/IE&runid=x#Fix", mac, "?pag=1&name=IE%26runid%3Dx%23Fix&macid=" + mac},
        {1, "/opt/tools/修复", mac, "?pag=1&name=%E4%BF%AE%E5%A4%8D&macid=" + mac},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildFeedbackAddress(c.page, c.exePath, c.mac), kBase + c.query) << c.exePath;
    }
}

TEST(FeedbackAddress, ThatWouldBeTooLongIsNotBuiltRatherThanCut) {
    // This is the query with an empty name, so room is exactly what a name may add.
    const std::string fixed = kBase + "?pag=1&name=&macid=00-1A-2B-3C-4D-5E";
    const size_t room = kMaxFeedbackAddress - fixed.size();
    const std::string fits(room, 'n');
    // The name "n" repeated room times fills the address to the limit exactly.
    EXPECT_EQ(BuildFeedbackAddress(1, "/opt/" + fits, "00-1A-2B-3C-4D-5E").size(),
              kMaxFeedbackAddress);
    EXPECT_EQ(BuildFeedbackAddress(1, "/opt/" + fits + "n", "00-1A-2B-3C-4D-5E"), "");
    // Here room-2 letters plus "&", which escapes to "%26" (three characters), make room+1
    // characters, one over the limit.
    EXPECT_EQ(
        BuildFeedbackAddress(1, "/opt/" + std::string(room - 2, 'n') + "&", "00-1A-2B-3C-4D-5E"),
        "")
        << "the escaped form counts";
}

// The first lines a recorder wrote: its arguments.
std::vector<std::string> Arguments(std::vector<std::string> lines) {
    // A recorder writes its arguments and then five fixed lines (uid, home, cwd, display, path, as
    // read in the test below); only those five are dropped.
    if (lines.size() >= 5) lines.resize(lines.size() - 5);
    return lines;
}

// Root opens addresses as the desktop user; the tests name "nobody".
class OpenUrlInBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programs_.available()) GTEST_SKIP() << "the stand-ins need a mount namespace (root)";
        // Nothing of the shell that started the tests names a desktop user.
        for (const char* name : {"SUDO_UID", "XAUTHORITY", "DISPLAY"}) unsetenv(name);
        // Every test of this fixture starts with PKEXEC_UID naming the desktop user, unless the
        // test clears it.
        setenv("PKEXEC_UID", "65534", 1);
    }
    void TearDown() override {
        // Clears every marker that SetUp or a test may have set, so no test leaves a desktop user
        // behind for the next.
        for (const char* name : {"PKEXEC_UID", "SUDO_UID", "XAUTHORITY", "DISPLAY"}) unsetenv(name);
    }
    StandInPrograms programs_;
};

TEST_F(OpenUrlInBrowser, TriesTheHandlerTheBrowserAndTheOpenerInTurn) {
    // Shell syntax in an address is text to the program: no shell ever reads it.
    const std::string address = "http://feedback.example/client?pag=1&name=$(touch x)'`;\"";
    // A widening byte by byte is enough because the address is all ASCII.
    const std::wstring wide(address.begin(), address.end());
    // The third and fourth cases together show that gio is tried only after a browser program that
    // exists but fails to start; when x-www-browser is absent, the attempts end there.
    struct Case {
        const char* what;
        std::vector<std::string> recorders;
        std::vector<std::string> broken;
        const char* expectedProgram;  // null: nothing runs
        std::vector<std::string> expectedArgs;
    } cases[] = {
        {"the desktop's handler first",
         {"xdg-open", "x-www-browser", "gio"},
         {},
         "xdg-open",
         {address}},
        {"no handler: the browser", {"x-www-browser", "gio"}, {}, "x-www-browser", {address}},
        {"no browser program ends the attempts", {"gio"}, {}, nullptr, {}},
        {"a browser that cannot start: the opener",
         {"gio"},
         {"xdg-open", "x-www-browser"},
         "gio",
         {"open", "--", address}},
        {"nothing that starts", {}, {"xdg-open", "x-www-browser", "gio"}, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set of programs per case, so no recording carries over into the next case.
        StandInPrograms programs;
        for (const auto& name : c.recorders) programs.AddRecorder(name);
        for (const auto& name : c.broken) programs.AddBroken(name);

        // True exactly when some program was expected to run.
        EXPECT_EQ(::OpenUrlInBrowser(wide.c_str()), c.expectedProgram != nullptr);

        // Every recorder other than the expected one must not have run, which shows the attempts
        // stop at the first program that starts.
        for (const auto& name : c.recorders) {
            if (c.expectedProgram != nullptr && name == c.expectedProgram) {
                EXPECT_EQ(Arguments(programs.Recorded(name)), c.expectedArgs);
            } else {
                EXPECT_FALSE(programs.Ran(name)) << name;
            }
        }
    }
}

TEST_F(OpenUrlInBrowser, NeverHandsOverAnAddressThatReadsAsAnOption) {
    for (const char* name : {"xdg-open", "x-www-browser", "gio"}) programs_.AddRecorder(name);
    // Each address starts with "-", is empty, or carries a newline before an option; each one is
    // refused before any program starts.
    for (const wchar_t* address :
         {L"--help", L"-http://feedback.example/", L"http://feedback.example/\n--version", L""})
        EXPECT_FALSE(::OpenUrlInBrowser(address));
    for (const char* name : {"xdg-open", "x-www-browser", "gio"})
        EXPECT_FALSE(programs_.Ran(name)) << name;
}

TEST_F(OpenUrlInBrowser, StartsTheBrowserAsTheDesktopUserWithAFreshEnvironment) {
    programs_.AddRecorder("xdg-open");
    // With PKEXEC_UID cleared, SUDO_UID alone names the desktop user.
    unsetenv("PKEXEC_UID");
    setenv("SUDO_UID", "65534", 1);
    setenv("DISPLAY", ":57", 1);
    // The planted folder comes first, so the recorded path line proves the program got
    // kSystemProgramPath instead.
    setenv("PATH", "/tmp/planted:/usr/bin:/bin", 1);
    EXPECT_TRUE(::OpenUrlInBrowser(L"http://feedback.example/client?pag=1"));
    // PATH is set right after the call, so nothing later in this process looks in the planted
    // folder.
    setenv("PATH", "/usr/bin:/bin", 1);

    std::vector<std::string> lines = programs_.Recorded("xdg-open");
    // One argument line, then the five lines the recorder adds.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "http://feedback.example/client?pag=1");
    EXPECT_EQ(lines[1], "uid=65534");
    EXPECT_EQ(lines[2], "home=/nonexistent") << "the user's own home, not root's";
    EXPECT_EQ(lines[3], "cwd=/");
    EXPECT_EQ(lines[4], "display=:57");
    EXPECT_EQ(lines[5], std::string("path=") + kSystemProgramPath) << "not the caller's PATH";
}

TEST_F(OpenUrlInBrowser, WithoutADesktopUserNothingStartsAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "only root has a desktop user to look for";
    programs_.AddRecorder("xdg-open");
    programs_.AddRecorder("x-www-browser");
    programs_.AddRecorder("gio");
    // A root shell, sudo or pkexec by root, a uid without an account, root's X authority file.
    struct Case {
        const char* what;
        const char* variable;
        std::string value;
    } cases[] = {
        {"no marker at all", "PKEXEC_UID", ""},
        {"sudo by root", "SUDO_UID", "0"},
        {"a uid without an account", "SUDO_UID", "3999999999"},
        {"pkexec by root", "PKEXEC_UID", "0"},
        {"root's authority file", "XAUTHORITY", "/etc/passwd"},
    };
    // Each case sets one marker alone; PKEXEC_UID is cleared first so that only the case's
    // variable speaks. "no marker at all" sets PKEXEC_UID to empty, which must count as no user.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsetenv("PKEXEC_UID");
        setenv(c.variable, c.value.c_str(), 1);
        EXPECT_FALSE(::OpenUrlInBrowser(L"http://feedback.example/client?pag=1"));
        unsetenv(c.variable);
    }
    // Checked after all cases: none of them started any program.
    for (const char* name : {"xdg-open", "x-www-browser", "gio"})
        EXPECT_FALSE(programs_.Ran(name)) << name;
}

}  // namespace
