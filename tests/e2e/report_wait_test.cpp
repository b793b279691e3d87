// The window never waits on the tool-log server: with a server that takes connections and never
// answers, the window comes up in its normal time, the repair button changes the page at once,
// the close button takes the window away at once, and every event of the run ends up received
// or kept beside the executable, in order and once. With a server that answers, all of them are
// received and none kept.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "e2e/desktop_sandbox.h"
#include "e2e/tool_driver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds a loaded two-core machine meets under the sanitizers; the old blocking reports took
// over 15 s at each of these points.
constexpr auto kStartBound = 10s;
constexpr auto kReactionBound = 1s;
// The reports' drain after the loop (a few seconds) and the shutdown.
constexpr auto kExitBound = 10s;

// The states of the events in LogIni.ini, in the order of the file.
std::string StoredStates(const std::string& ini) {
    static const std::regex state("\nstate=(\\d)\n");
    std::string states;
    for (std::sregex_iterator it(ini.begin(), ini.end(), state), end; it != end; ++it) {
        states += (*it)[1].str();
    }
    return states;
}

class ReportsNeverHoldTheWindow : public ::testing::Test {
  protected:
    // A full repair and the close, with the tool-log server answering or silent.
    void RunWithServer(bool answers) {
        std::string why;
        if (!DesktopSandbox::EnterPrivateNamespaces(&why)) {
            GTEST_SKIP() << "whole-program tests skipped: " << why
                         << " (they need root or CAP_SYS_ADMIN; CI allows it)";
        }
        SandboxOptions options;
        options.toolLogServer = answers;
        DesktopSandbox sandbox(options);
        ASSERT_EQ(sandbox.problem(), "");
        std::unique_ptr<SilentServer> silent;
        if (!answers) {
            silent = std::make_unique<SilentServer>(80);
            ASSERT_EQ(silent->port(), 80);
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ToolDriver driver(sandbox, std::string(IEFIX_E2E_ARTIFACTS) + "/" + test->name());
        ASSERT_TRUE(driver.Start()) << driver.failure();
        EXPECT_LT(driver.stages().back().seconds,
                  std::chrono::duration<double>(kStartBound).count())
            << "the page came up late";

        ScreenRect page = driver.Place();
        page.width = tool_page::kWidth;
        page.height = tool_page::kHeight;
        // The progress area, which the page's script fills: the button under the pointer
        // changes on its own when the pointer comes to it.
        const ScreenRect progress{page.x + 60, page.y + 200, 480, 60};
        const Screenshot idle = driver.screen().Capture();
        driver.ClickPage(tool_page::kRepairButton);
        const auto clicked = Clock::now();
        bool changed = false;
        while (!changed && Clock::now() - clicked < kReactionBound) {
            changed = Screenshot::Differences(idle, driver.screen().Capture(), progress) > 200;
        }
        EXPECT_TRUE(changed) << "the page did not change within a second of the click";

        // The run's end on the page, then its finish button, which closes the tool.
        const auto runDeadline = Clock::now() + 30s;
        while (Clock::now() < runDeadline) {
            const Screenshot shot = driver.screen().Capture();
            if ((shot.At(page.x + tool_page::kBadge.x, page.y + tool_page::kBadge.y) & 0xFFFFFF) ==
                tool_page::kDoneBadgeColour)
                break;
            std::this_thread::sleep_for(50ms);
        }
        const unsigned long window = driver.screen().WaitForWindow(tool_page::kWindowTitle, 0ms);
        ASSERT_NE(window, 0u);
        driver.ClickPage(tool_page::kRepairButton);
        const auto closed = Clock::now();
        while (driver.screen().IsMapped(window) && Clock::now() - closed < kReactionBound) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(driver.screen().IsMapped(window)) << "the window stayed after the close";
        EXPECT_EQ(driver.WaitForExit(kExitBound), 0) << "the tool did not end in time";

        std::string received;
        if (sandbox.toolLog() != nullptr) {
            for (const ReceivedForm& form : sandbox.toolLog()->Forms()) {
                received += form.Value("state");
            }
        }
        const std::string stored = StoredStates(sandbox.LogIniText());
        EXPECT_EQ(received + stored, "0265") << "received " << received << ", stored " << stored;
        if (answers) {
            EXPECT_EQ(stored, "");
        } else {
            EXPECT_EQ(received, "");
        }
    }
};

TEST_F(ReportsNeverHoldTheWindow, WithAServerThatNeverAnswers) {
    RunWithServer(false);
}

TEST_F(ReportsNeverHoldTheWindow, WithAServerThatAnswers) {
    RunWithServer(true);
}

}  // namespace
