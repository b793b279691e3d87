// The feedback address and the three ways it is opened, with stand-in desktop programs on PATH
// that record the argument vector they were started with.
#include "app/feedback_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

const std::string kBase = kFeedbackBaseUrl;

TEST(FeedbackAddress, FollowsTheUnderscorePiecesOfTheExecutableName) {
    const std::string mac = "00-1A-2B-3C-4D-5E";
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
    const std::string fixed = kBase + "?pag=1&name=&macid=00-1A-2B-3C-4D-5E";
    const size_t room = kMaxFeedbackAddress - fixed.size();
    const std::string fits(room, 'n');
    EXPECT_EQ(BuildFeedbackAddress(1, "/opt/" + fits, "00-1A-2B-3C-4D-5E").size(),
              kMaxFeedbackAddress);
    EXPECT_EQ(BuildFeedbackAddress(1, "/opt/" + fits + "n", "00-1A-2B-3C-4D-5E"), "");
    EXPECT_EQ(
        BuildFeedbackAddress(1, "/opt/" + std::string(room - 2, 'n') + "&", "00-1A-2B-3C-4D-5E"),
        "")
        << "the escaped form counts";
}

// A folder of stand-in desktop programs put first on PATH for the test's lifetime.
class StandInPrograms {
  public:
    StandInPrograms() {
        chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directory(Bin());
        std::filesystem::create_directory(Records());
        chmod(Bin().c_str(), 0755);
        chmod(Records().c_str(), 0777);
        const char* path = getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", Bin().c_str(), 1);
    }
    ~StandInPrograms() { setenv("PATH", savedPath_.c_str(), 1); }

    // A program that writes its arguments, one a line, then its user id, HOME and folder.
    void AddRecorder(const std::string& name) {
        const std::string record = Records() + name;
        Install(name,
                "#!/bin/sh\n"
                "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                "  printf 'uid=%s\\nhome=%s\\ncwd=%s\\ndisplay=%s\\n' \"$(/usr/bin/id -u)\" "
                "\"$HOME\" \"$(pwd)\" \"$DISPLAY\"; } > '" +
                    record + ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n",
                0755);
    }
    // A program that exists but cannot be started.
    void AddBroken(const std::string& name) { Install(name, "not a program\n", 0755); }

    // The recorded lines of `name`, waiting a bounded while for it to have run.
    std::vector<std::string> Recorded(const std::string& name) const {
        const std::string file = Records() + name;
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Lines(TempDir::Read(file));
    }
    // Whether `name` ran, after giving a started program a moment to show up.
    bool Ran(const std::string& name) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::filesystem::exists(Records() + name);
    }

  private:
    std::string Bin() const { return dir_.File("bin"); }
    std::string Records() const { return dir_.File("records/"); }
    void Install(const std::string& name, const std::string& text, mode_t mode) {
        TempDir::Write(Bin() + "/" + name, text);
        chmod((Bin() + "/" + name).c_str(), mode);
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back(text.substr(start, lf - start));
        return lines;
    }

    TempDir dir_;
    std::string savedPath_;
};

// The first lines a recorder wrote: its arguments.
std::vector<std::string> Arguments(std::vector<std::string> lines) {
    if (lines.size() >= 4) lines.resize(lines.size() - 4);
    return lines;
}

TEST(OpenUrlInBrowser, TriesTheHandlerTheBrowserAndTheOpenerInTurn) {
    // Shell syntax in an address is text to the program: no shell ever reads it.
    const std::string address = "http://feedback.example/client?pag=1&name=$(touch x)'`;\"";
    const std::wstring wide(address.begin(), address.end());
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInPrograms programs;
        for (const auto& name : c.recorders) programs.AddRecorder(name);
        for (const auto& name : c.broken) programs.AddBroken(name);

        OpenUrlInBrowser(wide.c_str());

        for (const auto& name : c.recorders) {
            if (c.expectedProgram != nullptr && name == c.expectedProgram) {
                EXPECT_EQ(Arguments(programs.Recorded(name)), c.expectedArgs);
            } else {
                EXPECT_FALSE(programs.Ran(name)) << name;
            }
        }
    }
}

TEST(OpenUrlInBrowser, NeverHandsOverAnAddressThatReadsAsAnOption) {
    StandInPrograms programs;
    for (const char* name : {"xdg-open", "x-www-browser", "gio"}) programs.AddRecorder(name);
    OpenUrlInBrowser(L"--help");
    OpenUrlInBrowser(L"-http://feedback.example/");
    OpenUrlInBrowser(L"http://feedback.example/\n--version");
    OpenUrlInBrowser(L"");
    for (const char* name : {"xdg-open", "x-www-browser", "gio"})
        EXPECT_FALSE(programs.Ran(name)) << name;
}

TEST(OpenUrlInBrowser, StartsTheBrowserAsTheDesktopUserBehindSudo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    StandInPrograms programs;
    programs.AddRecorder("xdg-open");
    setenv("SUDO_UID", "65534", 1);
    setenv("SUDO_GID", "65534", 1);
    setenv("DISPLAY", ":57", 1);
    OpenUrlInBrowser(L"http://feedback.example/client?pag=1");
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    unsetenv("DISPLAY");

    std::vector<std::string> lines = programs.Recorded("xdg-open");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "http://feedback.example/client?pag=1");
    EXPECT_EQ(lines[1], "uid=65534");
    EXPECT_EQ(lines[2], "home=/nonexistent") << "the user's own home, not root's";
    EXPECT_EQ(lines[3], "cwd=/");
    EXPECT_EQ(lines[4], "display=:57");
}

}  // namespace
