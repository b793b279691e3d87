// The page's script works whatever the script engine's startup cache beside the executable is:
// the build's own, none, damaged or cut short. A cache that is not whole is passed over and the
// engine compiles its code instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/desktop_sandbox.h"
#include "e2e/tool_driver.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 10s;
constexpr auto kCloseBound = 1s;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ScriptStartupCacheBesideTheTool, ThePageWorksWhateverTheCacheIs) {
    const struct {
        const char* what;
        void (*change)(const std::string& cache);
    } rows[] = {
        {"the build's cache", [](const std::string&) {}},
        {"no cache", [](const std::string& cache) { std::filesystem::remove(cache); }},
        {"a damaged cache",
         [](const std::string& cache) {
             std::string bytes = ReadAll(cache);
             for (size_t at = bytes.size() / 3; at < bytes.size(); at += 4096) bytes[at] ^= 0x5a;
             WriteAll(cache, bytes);
         }},
        {"a cache cut short",
         [](const std::string& cache) {
             const std::string bytes = ReadAll(cache);
             WriteAll(cache, bytes.substr(0, bytes.size() / 2));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh namespaces for each desktop, as each test has.
        std::string why;
        if (!DesktopSandbox::EnterPrivateNamespaces(&why)) {
            GTEST_SKIP() << "whole-program tests skipped: " << why
                         << " (they need root or CAP_SYS_ADMIN; CI allows it)";
        }
        DesktopSandbox sandbox;
        ASSERT_EQ(sandbox.problem(), "");
        const std::string cache = sandbox.toolFolder() + "script_engine.cache";
        ASSERT_TRUE(std::filesystem::exists(cache)) << "the build made no cache";
        row.change(cache);

        ToolDriver driver(sandbox, std::string(IEFIX_E2E_ARTIFACTS) + "/script-cache");
        ASSERT_TRUE(driver.Start()) << driver.failure();
        EXPECT_LT(driver.stages().back().seconds,
                  std::chrono::duration<double>(kStartBound).count());
        // The close button's click goes through the page's script to the tool.
        const unsigned long window = driver.screen().WaitForWindow(tool_page::kWindowTitle, 0ms);
        ASSERT_NE(window, 0u);
        driver.ClickPage(tool_page::kCloseButton);
        const auto clicked = std::chrono::steady_clock::now();
        while (driver.screen().IsMapped(window) &&
               std::chrono::steady_clock::now() - clicked < kCloseBound) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(driver.screen().IsMapped(window)) << "the page's close did not work";
        EXPECT_EQ(driver.WaitForExit(), 0);
    }
}

}  // namespace
