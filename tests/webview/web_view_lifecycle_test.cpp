// How the control, its host window and the view end, in every order they can.
#include "web_view_fixture.h"

namespace wvtest {
namespace {

using Lines = std::vector<std::wstring>;

// The queued WM_CLOSE of a window, left in the queue; its wParam, or -1 when there is none.
long long QueuedClose(HWND hwnd) {
    MSG msg = {};
    if (!::PeekMessageW(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return -1;
    return static_cast<long long>(msg.wParam);
}

TEST_F(WebViewWindowTest, ControlGoneAfterTheLoopLeavesWindowAndViewAndOnlyPostsTheClose) {
    OpenWithPage(kMainLayout);
    ASSERT_FALSE(HasFatalFailure());
    // The program's end: the loop has stopped, the engine is shut down, then the window object
    // (and with it the control tree) goes while its native window stays.
    web->RunJS(L"setTimeout(function () { record('still running'); }, 0);");
    wvShutdown();
    delete wnd;
    wnd = nullptr;
    web = nullptr;

    ASSERT_TRUE(::IsWindow(host));
    EXPECT_EQ(QueuedClose(host), 1);
    // The view was left alone: it still runs the page when its timer comes.
    ::SendMessageW(host, WM_TIMER, 1, 0);
    EXPECT_EQ(Records(), (Lines{L"still running"}));
    // Without its owner the window places no input-method windows.
    ::SendMessageW(host, WM_IME_STARTCOMPOSITION, 0, 0);
    COMPOSITIONFORM composition = {};
    const HIMC himc = ::ImmGetContext(hwnd);
    EXPECT_FALSE(::ImmGetCompositionWindow(himc, &composition));
    ::ImmReleaseContext(hwnd, himc);

    // Handled after all, the close takes the window and its view with it.
    wvInit();
    Pump();
    EXPECT_FALSE(::IsWindow(host));
}

TEST_F(WebViewWindowTest, WindowGoneFirstLeavesTheControlInert) {
    OpenWithPage(kSharedLayout);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(web->RunJS(L"1 + 1"), L"2");

    ::DestroyWindow(host);
    EXPECT_EQ(web->RunJS(L"1 + 1"), L"");
    web->LoadFile(ProbePage().c_str());
    web->SetPos(RECT{0, 0, 50, 50});
    web->SetVisible(false);
    web->SetVisible(true);
    PumpOneTick();
    EXPECT_EQ(::GetWindow(hwnd, GW_CHILD), nullptr);
    EXPECT_TRUE(Records().empty());

    // The control going now has no window to close.
    delete wnd;
    wnd = nullptr;
    EXPECT_EQ(QueuedClose(nullptr), -1);
}

TEST_F(WebViewWindowTest, ViewThatCannotBeMadeLeavesNoWindowAndInertOperations) {
    wvShutdown();  // an engine that is not initialised makes no views
    Open(kMainLayout);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(host, nullptr);
    web->LoadFile(ProbePage().c_str());
    wvClientHandler handler = {nullptr, nullptr};
    web->SetClientHandler(&handler);
    EXPECT_EQ(web->RunJS(L"1 + 1"), L"");
    PumpOneTick();
    EXPECT_EQ(::GetWindow(hwnd, GW_CHILD), nullptr);
    wvInit();  // balanced by the fixture's shutdown
}

// Closes the host window from inside the page's own script.
HWND g_closing = nullptr;
jsValue CloseHost(jsExecState) {
    ::DestroyWindow(g_closing);
    return jsUndefined();
}

TEST_F(WebViewWindowTest, PageThatClosesItsWindowFromItsOwnHandlers) {
    static const bool bound = [] {
        jsBindFunction("closeHost", &CloseHost, 0);
        return true;
    }();
    (void)bound;
    const struct {
        const char* what;
        UINT msg;  // 0: the script runs through the control
        WPARAM wParam;
        const wchar_t* script;
    } cases[] = {
        // The page takes the press (after focus and capture were given to the window).
        {"button press", WM_LBUTTONDOWN, MK_LBUTTON,
         L"document.addEventListener('mousedown', function () { closeHost(); });"},
        // The page declines the key, which then goes on to the default processing.
        {"key", WM_KEYDOWN, 'A',
         L"document.addEventListener('keydown', function () { closeHost(); });"},
        {"script of the control", 0, 0, L"closeHost(); 'after'"},
    };
    for (const auto& c : cases) {
        OpenWithPage(kMainLayout);
        ASSERT_FALSE(HasFatalFailure());
        g_closing = host;
        if (c.msg != 0) {
            web->RunJS(c.script);
            ::SendMessageW(host, c.msg, c.wParam, MAKELPARAM(30, 25));
        } else {
            EXPECT_EQ(web->RunJS(c.script), L"") << c.what;
        }
        EXPECT_FALSE(::IsWindow(host)) << c.what;
        EXPECT_EQ(web->RunJS(L"1 + 1"), L"") << c.what;
        ::DestroyWindow(hwnd);
        delete wnd;
        wnd = nullptr;
    }
}

}  // namespace
}  // namespace wvtest
