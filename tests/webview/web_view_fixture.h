// A skinned window on the headless display whose layout holds a web view, a page that reports
// every event it receives through the bound function "record", and the means to drive both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/capture.h"
#include "platform/win_user.h"
#include "skinframe/window_impl_base.h"
#include "support/temp_dir.h"
#include "webengine/web_engine.h"
#include "webview/web_view_ui.h"

namespace wvtest {

// What the page has reported, one line per call of record(text), oldest first.
inline std::vector<std::wstring>& Records() {
    static std::vector<std::wstring> records;
    return records;
}

inline jsValue Record(jsExecState es) {
    const wchar_t* text = jsToStringW(es, jsArg(es, 0));
    Records().push_back(text != nullptr ? text : L"");
    return jsUndefined();
}

// The lines that start with the given text.
inline std::vector<std::wstring> RecordsStartingWith(const std::wstring& prefix) {
    std::vector<std::wstring> out;
    for (const std::wstring& r : Records()) {
        if (r.compare(0, prefix.size(), prefix) == 0) out.push_back(r);
    }
    return out;
}

// The lines without the pointer moves, which come with every other mouse action.
inline std::vector<std::wstring> RecordsWithoutMoves() {
    std::vector<std::wstring> out;
    for (const std::wstring& r : Records()) {
        if (r.compare(0, 9, L"mousemove") != 0 && r.compare(0, 8, L"mouseout") != 0) {
            out.push_back(r);
        }
    }
    return out;
}

inline std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline std::wstring ProbePage() {
    return Widen(std::string(IEFIX_WEBVIEW_FIXTURES) + "probe.html");
}

// The main window of the tests: a layout from a file under the resource path or from markup
// text, and a builder callback that answers "WebView" in any case with a web view.
class HostWnd : public WindowImplBase {
  public:
    explicit HostWnd(CSkinString layout) : layout_(std::move(layout)) {}

    LPCWSTR GetWindowClassName() const override { return L"WebViewTestHost"; }
    CSkinString GetLayoutFile() const override { return layout_; }
    CControlUI* CreateControl(LPCWSTR pstrClass) override {
        if (CSkinString(pstrClass).CompareNoCase(L"WebView") == 0) return new CWebViewUI;
        return nullptr;
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(uMsg);
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    CControlUI* Find(LPCWSTR name) { return m_PaintManager.FindControl(name); }
    bool Saw(UINT uMsg) const { return std::find(seen.begin(), seen.end(), uMsg) != seen.end(); }

    // Every message the main window was given, in order.
    std::vector<UINT> seen;

  private:
    CSkinString layout_;
};

// Handles every queued message the way the program's loop does, until none is left.
inline void Pump() {
    MSG msg = {};
    for (int round = 0; round < 100; ++round) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// Runs the loop for a while, so that timers come due.
inline void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    Pump();
}

// One engine tick, as the window's timer makes it (a little more than its 50 ms period).
inline void PumpOneTick() {
    PumpFor(60);
}

inline RECT ScreenRectOf(HWND hwnd) {
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

// A rectangle of a window's parent client area: the window's own place seen from its parent.
inline RECT RectInParent(HWND hwnd) {
    RECT rc = ScreenRectOf(hwnd);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Describe(const RECT& rc) {
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" +
           std::to_string(rc.right) + "," + std::to_string(rc.bottom) + ")";
}

class WebViewWindowTest : public ::testing::Test {
  protected:
    // The top-left corner of the main window on the screen.
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override {
        wvInit();
        // Bindings hold for every page loaded afterwards; one is enough for the whole run.
        static const bool bound = [] {
            jsBindFunction("record", &Record, 1);
            return true;
        }();
        (void)bound;
        Records().clear();
        CPaintManagerUI::SetResourcePath(L"" IEFIX_SKIN_FOLDER);
    }

    void TearDown() override {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
        delete wnd;
        wnd = nullptr;
        Pump();
        CPaintManagerUI::SetResourcePath(L"");
        wvShutdown();
    }

    // Creates the window the way start-up does and puts it at a known place. The web view is
    // the control named "webWnd"; the host window is the main window's only child.
    void Open(LPCWSTR layout) {
        wnd = new HostWnd(layout);
        hwnd =
            wnd->Create(nullptr, L"IEHomeFix", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        ASSERT_NE(hwnd, nullptr);
        RECT rc = ScreenRectOf(hwnd);
        ::MoveWindow(hwnd, kLeft, kTop, rc.right - rc.left, rc.bottom - rc.top, TRUE);
        web = static_cast<CWebViewUI*>(wnd->Find(L"webWnd"));
        ASSERT_NE(web, nullptr);
        host = ::GetWindow(hwnd, GW_CHILD);
    }

    // Opens the layout, shows the probe page in it and lets the page settle.
    void OpenWithPage(LPCWSTR layout) {
        Open(layout);
        if (HasFatalFailure()) return;
        web->LoadFile(ProbePage().c_str());
        PumpOneTick();
        Records().clear();
    }

    // A point of the web view's client area on the screen.
    POINT ScreenPoint(int x, int y) const {
        POINT pt = {x, y};
        ::ClientToScreen(host, &pt);
        return pt;
    }

    display::Capture CaptureClient() const {
        display::Capture cap;
        EXPECT_TRUE(display::CaptureWindow(hwnd, &cap, true));
        return cap;
    }

    // Keeps a capture where IEFIX_CAPTURE_DIR says, to look at.
    static void Keep(const display::Capture& cap, const std::string& name) {
        const char* dir = std::getenv("IEFIX_CAPTURE_DIR");
        if (dir == nullptr || *dir == '\0') return;
        EXPECT_TRUE(display::WritePng(cap, std::string(dir) + "/" + name + ".png"));
    }

    HostWnd* wnd = nullptr;
    HWND hwnd = nullptr;
    HWND host = nullptr;
    CWebViewUI* web = nullptr;
};

// The application's own layout, and one where the web view shares the window with other
// controls, away from the window's corner.
inline constexpr const wchar_t* kMainLayout = L"main_wnd.xml";
inline constexpr const wchar_t* kSharedLayout =
    L"<Window size=\"500,360\" caption=\"0,0,0,0\" sizebox=\"0,0,0,0\">"
    L"<VerticalLayout bkcolor=\"#FF2040C0\">"
    L"<Label name=\"title\" height=\"40\" bkcolor=\"#FF20C040\"/>"
    L"<HorizontalLayout>"
    L"<Control name=\"left\" width=\"60\" bkcolor=\"#FFC0C020\"/>"
    L"<wEBvIEW name=\"webWnd\"/>"
    L"<Control name=\"right\" width=\"40\" bkcolor=\"#FFC02020\"/>"
    L"</HorizontalLayout>"
    L"<Control name=\"bottom\" height=\"30\" bkcolor=\"#FF808080\"/>"
    L"</VerticalLayout>"
    L"</Window>";

}  // namespace wvtest
