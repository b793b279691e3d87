// The tool as a whole, each case in a process of its own as the tool runs: start-up, the page
// in the main window, the close sequences with their tool-log events and host message, the
// drag, and the start-up failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "app/feedback_page.h"
#include "app/hosts_fixer.h"
#include "app/page_bridge.h"
#include "stand_in_programs.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"
#include "sys/identity.h"
#include "sys/paths_config.h"
#include "tool_session.h"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

class ToolProcess : public ::testing::Test {
  protected:
    // The threadsafe death-test style makes each EXPECT_EXIT start the test program again and run
    // only the chosen statement in the new process. Every tool run therefore begins with fresh
    // globals such as g_hMainWnd and with no windows or threads left over from an earlier case.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The step clicks the client point once and reports true at once, whereas a WaitFor step reports
// false for as long as its condition does not hold.
Step ClickOnce(POINT client) {
    return [client] {
        ToolSession::Click(client);
        return true;
    };
}
// The condition is evaluated afresh on each call, so the step stays unfinished until the tool
// reaches the state that the condition tests.
Step WaitFor(bool (*condition)()) {
    return [condition] { return condition(); };
}
// Sends the same close command that the window's system menu would send, so this closes the tool
// without the page's close button. Because the message is posted, the step returns before the
// window handles it.
Step CloseFromSystemMenu() {
    return [] {
        PostMessageW(g_hMainWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    };
}

// `events` is compared with ToolSession::Events() after the run. `hostResults` is compared with
// what the host window recorded, and only when `withHost` is set.
struct CloseCase {
    const char* what;
    bool withHost;
    std::vector<Step> steps;
    Events events;
    std::vector<WPARAM> hostResults;
};

// The pause is shortened so a case can close while the worker waits in it, and still be quick.
RepairOptions ShortRun(const TempDir& dir) {
    RepairOptions repair;
    // Points the run at a hosts file in the temporary folder, so the file at IEFIX_HOSTS_FILE is
    // not touched.
    repair.hostsPath = dir.File("hosts");
    repair.pauseMs = 1500;
    TempDir::Write(repair.hostsPath, "127.0.0.1 localhost\n");
    return repair;
}

// Runs in the death-test child. The host window is created before the session runs, so it already
// exists when the tool closes and reports to it. The child ends through ExitWithTestResult, and
// the parent accepts only exit code 0.
void RunCloseCase(const CloseCase& c) {
    TempDir dir;
    RepairOptions repair = ShortRun(dir);
    ToolSession session;
    std::optional<StandInHostWindow> host;
    // In the cases without a host, no window is there to record a result, and hostResults stays
    // unchecked.
    if (c.withHost) host.emplace();

    EXPECT_EQ(session.Run(c.steps, repair), 0);
    EXPECT_EQ(session.Events(), c.events);
    if (host) {
        EXPECT_EQ(host->Results(), c.hostResults);
    }
    ExitWithTestResult();
}

TEST_F(ToolProcess, CloseSequencesReportTheRunAndTellTheHost) {
    const Step page = WaitFor(&ToolSession::PageShown);
    const Step at80 = WaitFor(&ToolSession::ProgressAt80);
    const Step finished = WaitFor(&ToolSession::Finished);
    const Step repair = ClickOnce(kRepairButton);
    const Step closeButton = ClickOnce(kCloseButton);
    // A close during a run ends on a "6" event with "2" and has no trailing {"5", ""} event. A
    // close after a finished run has "5" in the "6" event and is followed by {"5", ""}.
    const Events startedAndClosedDuring = {{"0", ""}, {"2", "2"}, {"6", "2"}};
    const Events finishedAndClosed = {{"0", ""}, {"2", "2"}, {"6", "5"}, {"5", ""}};
    // The host gets 1 only when a run has finished before the close, including a second run that
    // is still under way. Closing before any run, or during the first run, gives 0.
    const CloseCase cases[] = {
        {"before any run", true, {page, closeButton}, {{"0", ""}, {"6", "1"}}, {0}},
        {"after a finished run",
         true,
         {page, repair, finished, closeButton},
         finishedAndClosed,
         {1}},
        {"during a run", true, {page, repair, at80, closeButton}, startedAndClosedDuring, {0}},
        {"during a second run after a finished one",
         true,
         {page, repair, finished, ClickOnce(kAgainLink), at80, closeButton},
         {{"0", ""}, {"2", "2"}, {"2", "2"}, {"6", "2"}, {"5", ""}},
         {1}},
        {"before any run, no host, system close",
         false,
         {page, CloseFromSystemMenu()},
         {{"0", ""}, {"6", "1"}},
         {}},
        {"after a finished run, no host",
         false,
         {page, repair, finished, closeButton},
         finishedAndClosed,
         {}},
    };
    // SCOPED_TRACE labels any failure with the case's name. EXPECT_EXIT gives each case a process
    // of its own, because a tool process runs only once.
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(RunCloseCase(c), ::testing::ExitedWithCode(0), "");
    }
}

// The real page and the real hosts file name, in a private mount namespace with a writable
// layer over the hosts file's folder; the run takes its full pause.
void RunWholeRepair() {
    TempDir dir;
    // 0755 gives the temporary folder ordinary folder rights before it is laid over the hosts
    // file's folder.
    chmod(dir.path().c_str(), 0755);
    // The hosts file starts with kSettingsHost already mapped to loopback, so the repair has an
    // existing line to deal with.
    const std::string before =
        "127.0.0.1 localhost\n127.0.0.1 " + std::string(kSettingsHost) + "\n";
    // The lambda's return value becomes `status`. The values 200 and 201 are used only for set-up
    // failures, and PrintFailuresOfChild's value is used for the run itself.
    int status = RunInMountNamespace([&] {
        const std::string etc = std::filesystem::path(IEFIX_HOSTS_FILE).parent_path();
        if (!OverlayFolder(etc, dir.path())) return 200;
        TempDir::Write(IEFIX_HOSTS_FILE, before);
        ToolSession session;
        // Takes a screenshot once, at the moment progress first reads 80, and reports false until
        // then.
        auto at80 = [] {
            if (!ToolSession::ProgressAt80()) return false;
            ToolSession::Screenshot("tool-80");
            return true;
        };
        auto finished = [] {
            if (!ToolSession::Finished()) return false;
            ToolSession::Screenshot("tool-finished");
            // The tip under the bar is drawn in dark text.
            int dark = 0;
            // Counts the pixels whose red channel is below 0x90 in the box x 64–299, y 236–255.
            // That box holds 236 × 20 = 4720 pixels, and more than 100 dark ones are taken as text
            // being present.
            display::Capture shot;
            display::CaptureWindow(g_hMainWnd, &shot, true);
            for (int y = 236; y < 256; ++y) {
                for (int x = 64; x < 300; ++x) dark += GetRValue(shot.ColorAt(x, y)) < 0x90;
            }
            EXPECT_GT(dark, 100) << "no tip under the bar";
            return true;
        };
        // The first step waits for the page, takes the start screenshot and checks the main
        // window's title against kMainWindowTitle.
        std::vector<Step> steps = {[] {
                                       if (!ToolSession::PageShown()) return false;
                                       ToolSession::Screenshot("tool-start");
                                       wchar_t title[64] = {};
                                       GetWindowTextW(g_hMainWnd, title, 64);
                                       EXPECT_STREQ(title, kMainWindowTitle);
                                       return true;
                                   },
                                   ClickOnce(kRepairButton), at80, finished,
                                   ClickOnce(kRepairButton)};
        EXPECT_EQ(session.Run(steps), 0);
        EXPECT_EQ(session.Events(), (Events{{"0", ""}, {"2", "2"}, {"6", "5"}, {"5", ""}}));
        // The existing loopback line is commented out with '#', then a blank line and a fresh
        // loopback line are appended without a final newline.
        EXPECT_EQ(TempDir::Read(IEFIX_HOSTS_FILE), "127.0.0.1 localhost\n#127.0.0.1 " +
                                                       std::string(kSettingsHost) +
                                                       "\n\n127.0.0.1 " + kSettingsHost);
        return PrintFailuresOfChild();
    });
    // Where no mount namespace can be made, the child prints a note and exits with 0, which the
    // parent's EXPECT_EXIT accepts.
    if (status == kNoMountNamespace) {
        std::fprintf(stderr, "no mount namespace\n");
        _exit(0);
    }
    EXPECT_EQ(status, 0);
    ExitWithTestResult();
}

TEST_F(ToolProcess, RepairsThroughThePageAndClosesFromIt) {
    EXPECT_EXIT(RunWholeRepair(), ::testing::ExitedWithCode(0), "");
}

// The system's hosts file under a writable layer, in a namespace of its own per run (a tool
// process runs once): `arrange` prepares it after `before` is written, then the run goes.
void RunOnSystemHostsFile(const std::string& before, const std::function<bool()>& arrange,
                          const std::function<void()>& run) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    int status = RunInMountNamespace([&] {
        const std::string etc = std::filesystem::path(IEFIX_HOSTS_FILE).parent_path();
        if (!OverlayFolder(etc, dir.path())) return 200;
        TempDir::Write(IEFIX_HOSTS_FILE, before);
        // 201 is kept apart from 200, so a failed `arrange` can be told from a failed overlay.
        if (!arrange()) return 201;
        run();
        return PrintFailuresOfChild();
    });
    if (status == kNoMountNamespace) {
        std::fprintf(stderr, "no mount namespace\n");
        _exit(0);
    }
    EXPECT_EQ(status, 0);
    ExitWithTestResult();
}

// The file has CRLF line ends and no final newline, so the checks that compare it later hold only
// if the file is kept byte for byte.
const std::string kHostsBefore = "127.0.0.1 localhost\r\n10.1.1.1 " + std::string(kSettingsHost);

// A 200 ms pause keeps these runs short. hostsPath is left as RepairOptions gives it.
RepairOptions QuickRun() {
    RepairOptions repair;
    repair.pauseMs = 200;
    return repair;
}

// A read-only hosts file: the page shows the failure, the closing event says why, the host
// hears 0 and the file is as it was.
void RunFailedRepair() {
    RunOnSystemHostsFile(
        kHostsBefore, [] { return BindMount(IEFIX_HOSTS_FILE, IEFIX_HOSTS_FILE, true); },
        [] {
            ToolSession session;
            StandInHostWindow host;
            auto failed = [] {
                if (!ToolSession::FailedShown()) return false;
                ToolSession::Screenshot("tool-failed");
                return true;
            };
            EXPECT_EQ(session.Run({WaitFor(&ToolSession::PageShown), ClickOnce(kRepairButton),
                                   failed, ClickOnce(kCloseButton)},
                                  QuickRun()),
                      0);
            EXPECT_EQ(session.Events(), (Events{{"0", ""}, {"2", "2"}, {"6", "5"}}));
            // There is one remark per event. Only the closing event carries a reason.
            EXPECT_EQ(session.Remarks(), (std::vector<std::string>{"", "", "read-only"}));
            EXPECT_EQ(host.Results(), std::vector<WPARAM>{0});
            EXPECT_EQ(TempDir::Read(IEFIX_HOSTS_FILE), kHostsBefore);
        });
}

// Repaired, then undone from the page: the file is back byte for byte and the host hears 0.
void RunRepairThenUndo() {
    RunOnSystemHostsFile(
        kHostsBefore, [] { return true; },
        [] {
            ToolSession session;
            StandInHostWindow host;
            auto undone = [] {
                // Waits for both the page's undone state and the restored bytes, so the screenshot
                // shows the finished undo.
                if (!ToolSession::UndoneShown() || TempDir::Read(IEFIX_HOSTS_FILE) != kHostsBefore)
                    return false;
                ToolSession::Screenshot("tool-undone");
                return true;
            };
            EXPECT_EQ(session.Run({WaitFor(&ToolSession::PageShown), ClickOnce(kRepairButton),
                                   WaitFor(&ToolSession::Finished), ClickOnce(kUndoLink), undone,
                                   ClickOnce(kCloseButton)},
                                  QuickRun()),
                      0);
            // Unlike finishedAndClosed, there is no trailing {"5", ""} event after an undo. The
            // host also hears 0, even though a repair had finished before.
            EXPECT_EQ(session.Events(), (Events{{"0", ""}, {"2", "2"}, {"6", "5"}}));
            EXPECT_EQ(host.Results(), std::vector<WPARAM>{0});
            EXPECT_EQ(TempDir::Read(IEFIX_HOSTS_FILE), kHostsBefore);
        });
}

TEST_F(ToolProcess, AFailedRepairShowsWhyAndAnUndoPutsTheFileBack) {
    EXPECT_EXIT(RunFailedRepair(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunRepairThenUndo(), ::testing::ExitedWithCode(0), "");
}

void RunDrag() {
    ToolSession session;
    RECT start{};
    std::vector<Step> steps = {
        WaitFor(&ToolSession::PageShown),
        [&] {
            GetWindowRect(g_hMainWnd, &start);
            // Client point (200, 20) lies in the title band, where the whole client area answers
            // as caption.
            POINT at = ToolSession::ToScreen({200, 20});
            inject::MoveTo(at.x, at.y);
            inject::Buttons(MOUSEEVENTF_LEFTDOWN);
            // The pointer travels first by (+30, +12) and then to (+55, −20) from the press point.
            // Since each drag step moves the window by the travel since the last point, the window
            // should end at the net offset (55, −20).
            inject::MoveTo(at.x + 30, at.y + 12);
            inject::MoveTo(at.x + 55, at.y - 20);
            inject::Buttons(MOUSEEVENTF_LEFTUP);
            return true;
        },
        [&] {
            RECT now;
            GetWindowRect(g_hMainWnd, &now);
            // The moves arrive as posted messages, so the step reports false until the window has
            // actually left its starting place.
            if (now.left == start.left && now.top == start.top) return false;
            EXPECT_EQ(now.left - start.left, 55);
            EXPECT_EQ(now.top - start.top, -20);
            EXPECT_EQ(now.right - now.left, start.right - start.left);
            // Releasing the button resets g_ptDragLast to (0, 0). A (0, 0) point counts as no
            // point, so the next press starts a new drag.
            EXPECT_EQ(g_ptDragLast.x, 0) << "the release ended the drag";
            EXPECT_EQ(g_ptDragLast.y, 0);
            return true;
        },
        [&] {
            // A drag message of nothing keeps the window where it is; negative ones move it
            // left and up.
            RECT before, after;
            GetWindowRect(g_hMainWnd, &before);
            EXPECT_EQ(SendMessageW(g_hMainWnd, WM_WND_MOVE, 0, 0), 1);
            GetWindowRect(g_hMainWnd, &after);
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
            // The negative x offset travels in the unsigned WPARAM as a wrapped value and is read
            // back as signed. The y offset goes in the signed LPARAM.
            SendMessageW(g_hMainWnd, WM_WND_MOVE, static_cast<WPARAM>(-7), -9);
            GetWindowRect(g_hMainWnd, &after);
            EXPECT_EQ(after.left, before.left - 7);
            EXPECT_EQ(after.top, before.top - 9);

            // The whole client area is caption, its right and bottom edges are not.
            RECT client;
            GetClientRect(g_hMainWnd, &client);
            POINT origin = ToolSession::ToScreen({0, 0});
            const int w = client.right, h = client.bottom;
            // Points inside the client area, including (w−1, h−1), are caption. The first column
            // and row outside each edge, at x = w, y = h or −1, get HTNOWHERE.
            const struct {
                int x, y;
                LRESULT hit;
            } points[] = {{0, 0, HTCAPTION},        {w - 1, h - 1, HTCAPTION}, {w, 10, HTNOWHERE},
                          {10, h, HTNOWHERE},       {-1, 10, HTNOWHERE},       {10, -1, HTNOWHERE},
                          {w / 2, h / 2, HTCAPTION}};
            for (const auto& p : points) {
                // WM_NCHITTEST takes screen coordinates, so each client point is offset by the
                // client origin and packed into the two 16-bit halves.
                EXPECT_EQ(SendMessageW(g_hMainWnd, WM_NCHITTEST, 0,
                                       MAKELPARAM(origin.x + p.x, origin.y + p.y)),
                          p.hit)
                    << p.x << "," << p.y;
            }
            // The unused numbers are not the window's own: they get the default answer.
            EXPECT_EQ(SendMessageW(g_hMainWnd, WM_USER + 104, 0, 0), 0);
            EXPECT_EQ(SendMessageW(g_hMainWnd, WM_USER + 105, 0, 0), 0);
            // Posting the close lets the step return true before the window ends the session.
            PostMessageW(g_hMainWnd, WM_CLOSE, 0, 0);
            return true;
        }};
    EXPECT_EQ(session.Run(steps), 0);
    ExitWithTestResult();
}

TEST_F(ToolProcess, TitleBandDragsTheWindowByThePointersTravel) {
    EXPECT_EXIT(RunDrag(), ::testing::ExitedWithCode(0), "");
}

void RunFeedback() {
    StandInPrograms programs;
    // Records every call to xdg-open, so the test can read the address that the tool tried to
    // open.
    programs.AddRecorder("xdg-open");
    setenv("PKEXEC_UID", "65534", 1);  // root opens it as the desktop user
    ToolSession session;
    std::vector<Step> steps = {WaitFor(&ToolSession::PageShown), ClickOnce(kFeedbackLink), [] {
                                   PostMessageW(g_hMainWnd, WM_CLOSE, 0, 0);
                                   return true;
                               }};
    EXPECT_EQ(session.Run(steps), 0);
    const std::vector<std::string> lines = programs.Recorded("xdg-open");
    // ASSERT stops the case here, so lines[0] is never read from an empty list.
    ASSERT_FALSE(lines.empty());
    char mac[260] = {};
    GetMacAddressText(mac);
    // The expected address is kFeedbackBaseUrl with pag=1, name=app and this machine's MAC text as
    // macid.
    EXPECT_EQ(lines[0], std::string(kFeedbackBaseUrl) + "?pag=1&name=app&macid=" + mac)
        << "the test program's name \"app_tests\" is two pieces: the first is the name";
    ExitWithTestResult();
}

TEST_F(ToolProcess, FeedbackLinkOpensTheFeedbackPageInTheBrowser) {
    // Without root, no mount namespace is available for the recorder, so the case is skipped
    // rather than failed.
    if (geteuid() != 0) GTEST_SKIP() << "the stand-in opener needs a mount namespace (root)";
    EXPECT_EXIT(RunFeedback(), ::testing::ExitedWithCode(0), "");
}

// Has OleInitialize's signature, so RunTool can take it in place of the real function. It always
// returns E_FAIL.
HRESULT FailingOleInitialize(LPVOID) {
    return E_FAIL;
}

void RunWithoutOle() {
    ToolSession session;
    // With OLE failing, RunTool returns 0 before any window is made or any tool-log event is
    // written.
    EXPECT_EQ(RunTool(GetModuleHandleW(nullptr), &FailingOleInitialize, RepairOptions()), 0);
    EXPECT_EQ(g_hMainWnd, nullptr) << "no window";
    EXPECT_TRUE(session.Events().empty()) << "no event";
    ExitWithTestResult();
}

TEST_F(ToolProcess, WithoutOleEndsAtOnceWithNothingShown) {
    // The first call returns S_OK and a second returns S_FALSE. Both are balanced by two
    // OleUninitialize calls, so the parent keeps no OLE state, and only the child sees a real
    // failure.
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE) << "already initialised counts as success";
    OleUninitialize();
    OleUninitialize();
    EXPECT_EXIT(RunWithoutOle(), ::testing::ExitedWithCode(0), "");
}

void RunWithBrokenSkin() {
    // A layout that does not parse, mounted over the skin of the test program (where the tool
    // looks) in a private mount namespace, so nothing else sees it.
    TempDir dir;
    TempDir::Write(dir.File("main_wnd.xml"), "no markup here");
    std::string folder;
    GetExeDirectory(folder);
    int status = RunInMountNamespace([&] {
        // The unparsable layout is bound read-only over the skin file of the test program. Only
        // this namespace sees it, and 200 reports a failed bind.
        if (!BindMount(dir.File("main_wnd.xml"), folder + "skin/main_wnd.xml", true)) return 200;
        ToolSession session;
        // The tool is expected to end the process itself, with code 1 and "Skin" on stderr.
        RunTool(GetModuleHandleW(nullptr), &OleInitialize, RepairOptions());
        return 100;  // not reached: the tool ends the process
    });
    // _exit skips the stdio flush, so buffered output is written out first.
    std::fflush(nullptr);
    // kNoMountNamespace maps to 1. Any other status, such as 100 or 200, is passed through
    // unchanged as the exit code.
    _exit(status == kNoMountNamespace ? 1 : status);
}

TEST_F(ToolProcess, ALayoutThatCannotBeBuiltEndsWithAnErrorBoxAndCode1) {
    // "Skin" is matched as a regular expression against the child's stderr.
    EXPECT_EXIT(RunWithBrokenSkin(), ::testing::ExitedWithCode(1), "Skin");
}

}  // namespace
