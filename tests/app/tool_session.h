// The tool run from a test, the way a user runs it: its real skin and page, its main window on
// the headless display, a loopback tool-log server and, when asked, a stand-in host window of
// class "ZorvikToolsMainWnd" on a thread of its own. The test's steps run on the user-interface
// thread from a timer inside the tool's message loop, one after the other: a step returns
// false to be called again on the next tick and true when it is done.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../report/upload_server.h"
#include "app/main_wnd.h"
#include "app/run_state.h"
#include "app/win_main.h"
#include "child_result.h"
#include "platform/display/capture.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "report/tool_log_uploader.h"
#include "support/input_inject.h"
#include "support/proxy_env.h"

// The page's colours and places (client coordinates of the 600x400 window).
constexpr COLORREF kPageBlue = RGB(0x1f, 0x6f, 0xd6);
constexpr COLORREF kPageGreen = RGB(0x2b, 0xa8, 0x4a);
constexpr COLORREF kPageGreenFocused = RGB(0x23, 0x90, 0x3e);
constexpr COLORREF kPageFailedRing = RGB(0xfd, 0xea, 0xea);
constexpr POINT kRepairButton = {300, 299};
constexpr POINT kAgainLink = {300, 342};
constexpr POINT kUndoLink = {400, 342};
constexpr POINT kCloseButton = {578, 20};
constexpr POINT kFeedbackLink = {556, 380};
constexpr int kBarY = 222;

// The host application's window: records the WM_TOOL_RESULT values it receives.
class StandInHostWindow {
  public:
    StandInHostWindow() {
        std::promise<HWND> created;
        thread_ = std::thread([this, &created] { Loop(created); });
        hwnd_ = created.get_future().get();
    }
    ~StandInHostWindow() {
        PostMessageW(hwnd_, kStop, 0, 0);
        thread_.join();
    }
    std::vector<WPARAM> Results() {
        std::lock_guard<std::mutex> hold(lock_);
        return results_;
    }

  private:
    static constexpr UINT kStop = WM_USER + 900;
    static inline StandInHostWindow* current_ = nullptr;

    void Loop(std::promise<HWND>& created) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &StandInHostWindow::Proc;
        wc.lpszClassName = kToolsHostClassName;
        RegisterClassW(&wc);
        current_ = this;
        HWND hwnd = CreateWindowExW(0, kToolsHostClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
        created.set_value(hwnd);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kStop) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        if (message == WM_TOOL_RESULT) {
            std::lock_guard<std::mutex> hold(current_->lock_);
            current_->results_.push_back(wParam);
            return 1;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::thread thread_;
    HWND hwnd_ = nullptr;
    std::mutex lock_;
    std::vector<WPARAM> results_;
};

using Step = std::function<bool()>;

class ToolSession {
  public:
    ToolSession() { ToolLogUploader::Instance().SetServerBaseUrl(server_.BaseUrl().c_str()); }

    // Runs the tool until its loop ends, the steps running inside it; returns RunTool's result.
    // Steps still waiting after `limit` fail the test and the window is closed.
    int Run(std::vector<Step> steps, const RepairOptions& repair = {},
            std::chrono::seconds limit = std::chrono::seconds(30)) {
        steps_ = std::move(steps);
        deadline_ = std::chrono::steady_clock::now() + limit;
        current_ = this;
        UINT_PTR timer = SetTimer(nullptr, 0, 20, &ToolSession::Tick);
        int result = RunTool(GetModuleHandleW(nullptr), &OleInitialize, repair);
        KillTimer(nullptr, timer);
        EXPECT_EQ(next_, steps_.size()) << "steps left when the loop ended";
        return result;
    }

    // State and data of each event the server received, in order.
    std::vector<std::pair<std::string, std::string>> Events() const {
        std::vector<std::pair<std::string, std::string>> events;
        for (const ReceivedForm& form : server_.Forms())
            events.emplace_back(form.Value("state"), form.Value("data"));
        return events;
    }

    // The remarks of each event the server received, in order.
    std::vector<std::string> Remarks() const {
        std::vector<std::string> remarks;
        for (const ReceivedForm& form : server_.Forms()) remarks.push_back(form.Value("remarks"));
        return remarks;
    }

    // --- Helpers for steps (user-interface thread) ---

    static COLORREF Pixel(int x, int y) {
        display::Capture shot;
        if (!display::CaptureWindow(g_hMainWnd, &shot, true))
            return static_cast<COLORREF>(CLR_INVALID);
        return shot.ColorAt(x, y);
    }
    static POINT ToScreen(POINT client) {
        ClientToScreen(g_hMainWnd, &client);
        return client;
    }
    static void Click(POINT client) {
        POINT at = ToScreen(client);
        inject::Click(at.x, at.y);
    }
    // The page is loaded and drawn in a visible window.
    static bool PageShown() {
        return g_hMainWnd != nullptr && IsWindowVisible(g_hMainWnd) &&
               Pixel(300, 20) == kPageBlue && Pixel(230, kRepairButton.y) == kPageBlue;
    }
    static bool ProgressAt80() {
        return Pixel(390, kBarY) == kPageBlue && Pixel(410, kBarY) != kPageBlue;
    }
    static bool Finished() {
        COLORREF button = Pixel(230, kRepairButton.y);
        return Pixel(480, kBarY) == kPageGreen &&
               (button == kPageGreen || button == kPageGreenFocused);
    }
    // Finished, with no undo offered any more: the state after an undo.
    static bool UndoneShown() {
        if (!Finished()) return false;
        display::Capture shot;
        if (!display::CaptureWindow(g_hMainWnd, &shot, true)) return false;
        for (int x = kUndoLink.x - 25; x <= kUndoLink.x + 25; ++x) {
            if (shot.ColorAt(x, kUndoLink.y) != RGB(255, 255, 255)) return false;
        }
        return true;
    }
    // The page's failed state: the badge's ring in its own colour.
    static bool FailedShown() { return Pixel(70, 134) == kPageFailedRing; }
    // Writes the main window to $IEFIX_CAPTURE_DIR/<name>.png when that is set.
    static void Screenshot(const std::string& name) {
        const char* dir = getenv("IEFIX_CAPTURE_DIR");
        if (dir == nullptr || *dir == '\0') return;
        display::Capture shot;
        if (display::CaptureWindow(g_hMainWnd, &shot, false))
            display::WritePng(shot, std::string(dir) + "/" + name + ".png");
    }

  private:
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        ToolSession* self = current_;
        if (self->next_ < self->steps_.size()) {
            if (self->steps_[self->next_]()) ++self->next_;
        }
        if (self->next_ < self->steps_.size() &&
            std::chrono::steady_clock::now() > self->deadline_ && !self->timedOut_) {
            self->timedOut_ = true;
            ADD_FAILURE() << "step " << self->next_ << " still waiting";
            PostMessageW(g_hMainWnd, WM_CLOSE, 0, 0);
        }
    }

    static inline ToolSession* current_ = nullptr;
    ProxyEnvironment proxies_;  // no proxy between the tool and the server
    ToolLogServer server_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};
