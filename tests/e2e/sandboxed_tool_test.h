// The fixture of whole-program tests: a private desktop (desktop_sandbox.h) and a driver for the
// tool started on it, whose screenshots and logs go under the test's own name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/desktop_sandbox.h"
#include "e2e/tool_driver.h"

class SandboxedToolTest : public ::testing::Test {
  protected:
    // Moves the test into private namespaces and sets up the desktop. Skips the test where the
    // machine allows no namespaces.
    void EnterSandbox(const SandboxOptions& options = {}) {
        std::string why;
        if (!DesktopSandbox::EnterPrivateNamespaces(&why)) {
            GTEST_SKIP() << "whole-program tests skipped: " << why
                         << " (they need root or CAP_SYS_ADMIN; CI allows it)";
        }
        sandbox_ = std::make_unique<DesktopSandbox>(options);
        ASSERT_EQ(sandbox_->problem(), "");
    }

    // A driver for the tool on the sandbox's desktop; with `waitForPage`, the tool is started
    // and its page awaited.
    void StartDriver(bool waitForPage = true) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        driver_ = std::make_unique<ToolDriver>(
            *sandbox_, std::string(IEFIX_E2E_ARTIFACTS) + "/" + test->name());
        if (waitForPage) {
            ASSERT_TRUE(driver_->Start()) << driver_->failure();
        }
    }

    // Both, for a test that arranges nothing in between.
    void Enter(const SandboxOptions& options = {}) {
        EnterSandbox(options);
        if (Ready()) StartDriver();
    }

    bool Ready() const { return !HasFatalFailure() && !IsSkipped(); }

    std::unique_ptr<DesktopSandbox> sandbox_;
    std::unique_ptr<ToolDriver> driver_;
};
