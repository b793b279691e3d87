// The elevated tool among processes it must not trust: a host application that never answers,
// another process handing it a page call with made-up pointers, and no desktop user to start a
// browser as. Each runs the whole program in the private namespaces of desktop_sandbox.h.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e/sandboxed_tool_test.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

using ElevatedTool = SandboxedToolTest;

TEST_F(ElevatedTool, AHostThatNeverAnswersCostsTheCloseAFewSecondsAtMost) {
    SandboxOptions options;
    options.hostHangs = true;
    Enter(options);
    if (!Ready()) return;
    // CloseWithoutRun allows the tool 20 seconds to end; the host would hold it for ever.
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=0");
}

TEST_F(ElevatedTool, APageCallFromAnotherProcessIsRefusedAndTheToolCarriesOn) {
    Enter();
    if (!Ready()) return;
    // This test process joins the tool's display session, as any root process on it could.
    setenv("DISPLAY", sandbox_->display().c_str(), 1);
    unsetenv("IEFIX_DISPLAY");
    HWND tool = FindWindowW(L"MainWnd", nullptr);
    ASSERT_NE(tool, nullptr);
    constexpr UINT kCallPage = WM_USER + 103;  // wParam and lParam are texts of the sender's
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(tool, kCallPage, 0x1000, 0x2000, SMTO_ABORTIFHUNG, 5000, &result),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
}

TEST_F(ElevatedTool, WithoutADesktopUserTheFeedbackAddressIsShownNotOpenedAsRoot) {
    SandboxOptions options;
    options.desktopUserKnown = false;
    Enter(options);
    if (!Ready()) return;
    ScreenRect footer = driver_->Place();
    footer.y += tool_page::kHeight - 40;
    footer.width = 400;  // the note, not the link (which underlines under the pointer)
    footer.height = 40;
    const Screenshot before = driver_->screen().Capture();
    driver_->ClickPage(tool_page::kFeedbackLink);
    int changed = 0;
    for (int i = 0; i < 100 && changed < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        changed = Screenshot::Differences(before, driver_->screen().Capture(), footer);
    }
    EXPECT_GE(changed, 200) << "the footer shows the address";
    EXPECT_EQ(sandbox_->OpenerRecord(), "") << "no opener ran, as root or anyone";
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
}

}  // namespace
