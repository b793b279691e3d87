// The whole program on a real X server, driven from outside: a full repair, closing without a
// run, the tool-log server down, no host application, dragging the window, the feedback link.
// Each test runs in private namespaces (see desktop_sandbox.h) and keeps its screenshots under
// the build folder (e2e-artifacts/<test>/).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "e2e/sandboxed_tool_test.h"
#include "support/spawned_process.h"

namespace {

std::vector<std::string> States(const std::vector<ReceivedForm>& forms) {
    std::vector<std::string> states;
    for (const ReceivedForm& form : forms) states.push_back(form.Value("state"));
    return states;
}

class WholeProgram : public SandboxedToolTest {
  protected:
    // Every form the server received carries the token the server computes itself.
    void ExpectSignedForms() {
        for (const ReceivedForm& form : sandbox_->toolLog()->Forms()) {
            EXPECT_EQ(form.Value("token"), ServerSideToken(form)) << form.Value("state");
        }
    }
};

TEST_F(WholeProgram, AFullRepairRewritesTheHostsFileReportsEveryStageAndTellsTheHost) {
    Enter();
    if (!Ready()) return;
    EXPECT_EQ(driver_->title(), tool_page::kWindowTitle);
    EXPECT_EQ(sandbox_->HostsNow(), sandbox_->hostsBefore());
    ASSERT_TRUE(driver_->FullRepair()) << driver_->failure();

    auto forms = sandbox_->toolLog()->Forms();
    EXPECT_EQ(States(forms), (std::vector<std::string>{"0", "2", "6", "5"}));
    if (forms.size() == 4) {
        EXPECT_EQ(forms[2].Value("data"), "5");
        EXPECT_EQ(forms[3].Value("data"), "");
    }
    ExpectSignedForms();
    std::string hosts = sandbox_->HostsNow();
    EXPECT_NE(hosts.find("127.0.0.1 " IEFIX_SETTINGS_HOST), std::string::npos) << hosts;
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=1");

    // The page changed where it matters: the progress came, then the end of the run.
    const Screenshot* before = driver_->Shot("before");
    const Screenshot* during = driver_->Shot("during");
    const Screenshot* after = driver_->Shot("after");
    ASSERT_TRUE(before && during && after);
    ScreenRect page = driver_->Place();
    page.width = tool_page::kWidth;
    page.height = tool_page::kHeight;
    EXPECT_GT(Screenshot::Differences(*before, *during, page), 1000);
    EXPECT_GT(Screenshot::Differences(*during, *after, page), 1000);
    EXPECT_EQ(driver_->screenshotFiles().size(), 3u);
}

TEST_F(WholeProgram, ClosingWithoutARunReportsItAndTellsTheHostZero) {
    Enter();
    if (!Ready()) return;
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
    auto forms = sandbox_->toolLog()->Forms();
    EXPECT_EQ(States(forms), (std::vector<std::string>{"0", "6"}));
    if (forms.size() == 2) {
        EXPECT_EQ(forms[1].Value("data"), "1");
    }
    ExpectSignedForms();
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=0");
    EXPECT_EQ(sandbox_->HostsNow(), sandbox_->hostsBefore());
}

TEST_F(WholeProgram, WithTheToolLogServerDownEveryEventIsKeptBesideTheExecutable) {
    SandboxOptions options;
    options.toolLogServer = false;
    Enter(options);
    if (!Ready()) return;
    ASSERT_TRUE(driver_->FullRepair()) << driver_->failure();
    std::string ini = sandbox_->LogIniText();
    size_t sections = 0;
    for (size_t at = ini.find('['); at != std::string::npos; at = ini.find("\n[", at + 1)) {
        ++sections;
    }
    EXPECT_EQ(sections, 4u) << ini;
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=1");
}

TEST_F(WholeProgram, WithoutTheHostApplicationTheToolStillEndsCleanly) {
    SandboxOptions options;
    options.hostApplication = false;
    Enter(options);
    if (!Ready()) return;
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
    EXPECT_EQ(States(sandbox_->toolLog()->Forms()), (std::vector<std::string>{"0", "6"}));
}

TEST_F(WholeProgram, DraggingTheTitleBandMovesTheWindowByThePointersTravel) {
    Enter();
    if (!Ready()) return;
    ScreenRect start = driver_->Place();
    driver_->DragTitleBand(120, 80);
    ScreenRect end = driver_->Place();
    EXPECT_EQ(end.x - start.x, 120);
    EXPECT_EQ(end.y - start.y, 80);
    EXPECT_EQ(end.width, start.width);
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
}

TEST_F(WholeProgram, TheFeedbackLinkOpensItsAddressThroughTheDesktopsOpener) {
    Enter();
    if (!Ready()) return;
    driver_->ClickPage(tool_page::kFeedbackLink);
    std::string record;
    for (int i = 0; i < 200 && record.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        record = sandbox_->OpenerRecord();
    }
    // One argument: the address with the page number, the tool's name (its file name holds no
    // run id) and the adapter address, empty in the private network.
    EXPECT_EQ(record, IEFIX_FEEDBACK_BASE_URL "?pag=1&name=" IEFIX_EXECUTABLE_NAME "&macid=\n");
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
}

}  // namespace

namespace {

// Without a screen the window would wait for ever for a click nobody can give: the tool says
// so and ends at once, before it reports or changes anything.
TEST(ToolWithoutScreen, EndsAtOnceWithExitCodeOne) {
    for (const char* display : {"DISPLAY=", "DISPLAY=:4242"}) {
        SpawnedProcess tool({{IEFIX_TOOL_PROGRAM}, {display, "IEFIX_DISPLAY="}, false, true, true});
        ASSERT_TRUE(tool.started());
        const std::optional<int> code = tool.WaitFor(20000);
        ASSERT_TRUE(code.has_value()) << display << ": the tool is still running";
        EXPECT_EQ(*code, 1) << display;
    }
}

}  // namespace
