// The skinned window base: creation from a layout, the fatal layout failure, the message chain,
// hit-testing, the maximised client area, size limits, the window region, system commands, the
// keyboard filter, default clicks and virtual windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_gdi.h"
#include "window_skin_fixture.h"

namespace {

using wndtest::ClientRect;
using wndtest::CreateLikeStartUp;
using wndtest::Pump;
using wndtest::SkinWnd;
using wndtest::WindowRect;

constexpr UINT WM_TEST_CUSTOM = WM_USER + 9;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

RECT ClientOnScreen(HWND hwnd) {
    RECT rc = ClientRect(hwnd);
    POINT lt = {rc.left, rc.top};
    POINT rb = {rc.right, rc.bottom};
    ::ClientToScreen(hwnd, &lt);
    ::ClientToScreen(hwnd, &rb);
    return {lt.x, lt.y, rb.x, rb.y};
}

class WindowImplBaseTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Pump();
        while (wndtest::TakeQuit() != -1) {
        }
    }
    wndtest::WindowFixtureFolder folder_;
};

// Creation must run the init hook exactly once, and by then the root control must already be the
// one the paint manager keeps afterwards, so the layout is attached before CreateLikeStartUp
// returns.
TEST_F(WindowImplBaseTest, CreationStripsTheCaptionAndAttachesTheLayoutBeforeCreateReturns) {
    SkinWnd wnd(L"hit_test.xml");
    // A null handle means creation failed; the assertion ends the test there, before any use of
    // the window.
    HWND hwnd = CreateLikeStartUp(wnd);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(wnd.inits, 1);
    ASSERT_NE(wnd.rootAtInit, nullptr);
    EXPECT_EQ(wnd.rootAtInit, wnd.GetPaintManager().GetRoot());
    EXPECT_NE(wnd.Find(L"button"), nullptr);

    // The window style, as the system holds it, is compared bit by bit with what the object
    // reports through GetStyle.
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN), WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_NE(style & WS_VISIBLE, 0u);
    // GetStyle must equal the system style with only WS_CAPTION cleared, so no other bit differs
    // between the two.
    EXPECT_EQ(static_cast<DWORD>(wnd.GetStyle()), style & ~WS_CAPTION);
    // The class style is exactly CS_DBLCLKS, with no other class bits set.
    EXPECT_EQ(::GetClassLongPtrW(hwnd, GCL_STYLE), static_cast<ULONG_PTR>(CS_DBLCLKS));

    // Placed at the origin with the layout's size, and all of it is client area.
    EXPECT_PRED2(SameRect, WindowRect(hwnd), (RECT{0, 0, 300, 200})) << Show(WindowRect(hwnd));
    // The client area on screen equals the window rectangle, so no non-client frame is left around
    // the 300 x 200 layout.
    EXPECT_PRED2(SameRect, ClientOnScreen(hwnd), (RECT{0, 0, 300, 200}));
}

// Each case runs in a child process; the threadsafe style re-runs the test binary for the child,
// and the child must exit with code 1 after printing the expected error text.
TEST(WindowImplBaseDeathTest, ALayoutThatCannotBeBuiltShowsTheErrorBoxAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        LPCWSTR layout;
    };
    // Four different failures: a file that is not there, markup that does not close, a window with
    // no control, and an empty layout name. Every one of them must end the same way.
    const Case cases[] = {
        {"missing file", L"no_such_layout.xml"},
        {"malformed markup", L"<Window><VerticalLayout></Window>"},
        {"no control in it", L"<Window size=\"10,10\" />"},
        {"no layout named", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the window are made inside the child, because this test has no fixture of
        // its own.
        EXPECT_EXIT(
            {
                wndtest::WindowFixtureFolder folder;
                SkinWnd wnd(c.layout);
                CreateLikeStartUp(wnd);
            },
            ::testing::ExitedWithCode(1), "MessageBox: Skin: 加载资源文件失败");
    }
}

// claim: whether the custom handler sets its flag; offered: whether the handler saw the message at
// all; expected: what SendMessageW returns.
struct CustomCase {
    const char* name;
    UINT msg;
    bool claim;
    bool offered;
    LRESULT expected;
};

// WM_SIZE is answered by a table handler that passes the message on, so the custom handler still
// sees it. WM_NCPAINT is answered by a table handler with 0 and never reaches the custom handler.
// WM_ERASEBKGND is answered 1 by the paint manager when nobody claims it.
TEST_F(WindowImplBaseTest, TheCustomHandlerSeesItsFlagFalseAndOnlyAClaimStopsTheChain) {
    const CustomCase cases[] = {
        {"unclaimed: the default procedure answers", WM_TEST_CUSTOM, false, true, 0},
        {"claimed: its result is the answer", WM_TEST_CUSTOM, true, true, 77},
        {"unclaimed: the paint manager answers", WM_ERASEBKGND, false, true, 1},
        {"a table handler that passes on", WM_SIZE, false, true, 0},
        {"a table handler that answers", WM_NCPAINT, false, false, 0},
    };
    for (const CustomCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinWnd wnd(L"hit_test.xml");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        // Creation already sends messages through the chain, so the record is cleared to judge
        // only the message sent below.
        wnd.custom.clear();
        // The handler captures the case by reference. That is sound because the window, and the
        // handler with it, are destroyed at the end of the same iteration.
        wnd.customHandler = [&](UINT, WPARAM, LPARAM, BOOL& bHandled) -> LRESULT {
            if (c.claim) {
                bHandled = TRUE;
                return 77;
            }
            return 55;  // a value without the flag counts for nothing
        };
        EXPECT_EQ(::SendMessageW(hwnd, c.msg, 0, 0), c.expected);
        EXPECT_EQ(wnd.CustomSaw(c.msg), c.offered);
        for (const wndtest::SeenMessage& m : wnd.custom) EXPECT_EQ(m.lParam, FALSE);
    }
}

// The point is given in client coordinates and turned into screen coordinates before WM_NCHITTEST
// is sent.
struct HitCase {
    const char* name;
    POINT client;
    LRESULT expected;
};

// The table pins the edges of the size box. At 4 a point is still in the left and top boxes. At y
// 195 a point is client, while 196 is in the bottom box. At x 295 a point is top, while 296 is
// top-right. Labels and plain controls in the band count as caption. Buttons, options, text and
// sliders count as client.
TEST_F(WindowImplBaseTest, HitTestingFindsTheSizeBoxAndTheCaptionBandOverDraggableControls) {
    // 300 x 200, size box 5 on each side, caption band 40 high; in the band from the left:
    // Label, Button, Option, Text, Slider, Control (40 wide each), then nothing.
    const HitCase normal[] = {
        {"top-left corner", {4, 4}, HTTOPLEFT},
        {"top edge", {5, 0}, HTTOP},
        {"top edge over the caption band", {20, 3}, HTTOP},
        {"top edge at its right end", {295, 2}, HTTOP},
        {"top-right corner", {296, 2}, HTTOPRIGHT},
        {"bottom-left corner", {2, 196}, HTBOTTOMLEFT},
        {"bottom edge", {150, 199}, HTBOTTOM},
        {"bottom-right corner", {299, 199}, HTBOTTOMRIGHT},
        {"just above the bottom edge", {150, 195}, HTCLIENT},
        {"left edge", {2, 100}, HTLEFT},
        {"right edge", {298, 100}, HTRIGHT},
        {"band over a LabelUI", {20, 20}, HTCAPTION},
        {"band over a ButtonUI", {60, 20}, HTCLIENT},
        {"band over an OptionUI", {100, 20}, HTCLIENT},
        {"band over a TextUI", {140, 20}, HTCLIENT},
        {"band over a SliderUI", {180, 20}, HTCLIENT},
        {"band over a ControlUI", {220, 20}, HTCAPTION},
        {"band where no control is found", {270, 20}, HTCLIENT},
        {"last row of the band", {20, 39}, HTCAPTION},
        {"below the band", {20, 40}, HTCLIENT},
    };
    // Maximised to the 1920 x 1080 work area: no border codes anywhere.
    const HitCase maximised[] = {
        {"top-left corner", {1, 1}, HTCAPTION},
        {"left edge in the body", {1, 500}, HTCLIENT},
        {"bottom-right corner", {1919, 1079}, HTCLIENT},
        {"top-right corner", {1919, 1}, HTCLIENT},
        {"band over a ButtonUI", {60, 20}, HTCLIENT},
        {"band over a LabelUI", {30, 3}, HTCAPTION},
    };
    SkinWnd wnd(L"hit_test.xml");
    HWND hwnd = CreateLikeStartUp(wnd);
    ASSERT_NE(hwnd, nullptr);
    // Away from the origin, so screen and client coordinates differ.
    ::SetWindowPos(hwnd, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    // The point is turned into screen coordinates and packed with MAKELPARAM, because WM_NCHITTEST
    // takes screen coordinates.
    auto check = [&](const HitCase& c) {
        SCOPED_TRACE(c.name);
        POINT screen = c.client;
        ::ClientToScreen(hwnd, &screen);
        EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)),
                  c.expected);
    };
    for (const HitCase& c : normal) check(c);

    ::ShowWindow(hwnd, SW_MAXIMIZE);
    Pump();
    ASSERT_TRUE(::IsZoomed(hwnd));
    for (const HitCase& c : maximised) check(c);
}

// A right edge of 0 marks the whole screen, with no work area installed.
struct WorkAreaCase {
    const char* name;
    RECT work;  // {0,0,0,0}: the whole screen
};

TEST_F(WindowImplBaseTest, AMaximisedWindowIsAllClientAreaAndFillsTheWorkArea) {
    const WorkAreaCase cases[] = {
        {"whole screen", {0, 0, 0, 0}},
        {"panel along the top", {0, 40, 1920, 1080}},
        {"panel along the left", {120, 0, 1920, 1080}},
        {"panels on every side", {50, 30, 1800, 1000}},
    };
    for (const WorkAreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The work area is declared before the inner block. The window is therefore destroyed and
        // the queue pumped before the work area is put back.
        std::optional<wndtest::ScopedWorkArea> area;
        if (c.work.right != 0) area.emplace(c.work);
        // The expected maximised rectangle is the installed work area or, when none is installed,
        // the whole 1920 x 1080 screen.
        const RECT work = c.work.right != 0 ? c.work : RECT{0, 0, 1920, 1080};
        {
            SkinWnd wnd(L"sample.xml");
            HWND hwnd = CreateLikeStartUp(wnd);
            ASSERT_NE(hwnd, nullptr);
            // Centring moves the normal rectangle away from the work area's corner, so a restore
            // that reused the maximised place would be caught.
            wnd.CenterWindow();
            const RECT normal = WindowRect(hwnd);

            // WM_SYSCOMMAND is sent, not posted, so the window is already zoomed when the next
            // line checks it.
            wnd.SendMessageW(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            ASSERT_TRUE(::IsZoomed(hwnd));
            EXPECT_PRED2(SameRect, WindowRect(hwnd), work) << Show(WindowRect(hwnd));
            // The client area equals the work area while maximised: the whole window stays client
            // area.
            EXPECT_PRED2(SameRect, ClientOnScreen(hwnd), work) << Show(ClientOnScreen(hwnd));

            // Restoring must bring back the centred rectangle exactly, with the client area still
            // filling the window.
            wnd.SendMessageW(WM_SYSCOMMAND, SC_RESTORE, 0);
            EXPECT_FALSE(::IsZoomed(hwnd));
            EXPECT_PRED2(SameRect, WindowRect(hwnd), normal);
            EXPECT_PRED2(SameRect, ClientOnScreen(hwnd), normal);
        }
        // Pumping after the window is gone and before the work area is put back keeps that
        // window's last messages inside this case.
        Pump();
    }
}

TEST_F(WindowImplBaseTest, ResizeClientGivesTheSkinnedWindowExactlyThatSize) {
    // The window keeps its sizing style, so a frame worked out from the style alone would be
    // added around a client area that fills the whole window.
    struct Case {
        const char* name;
        int cx;
        int cy;
        SIZE size;
    };
    // -1 keeps that dimension. For example, 450,-1 on the 300 x 200 layout gives 450 x 200, and
    // -1,-1 leaves 300 x 200.
    const Case cases[] = {
        {"both", 600, 400, {600, 400}},
        {"width only", 450, -1, {450, 200}},
        {"keep both", -1, -1, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinWnd wnd(L"hit_test.xml");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        // The thick frame is asserted first, because the size check below only means something
        // while the sizing style is present.
        ASSERT_NE(::GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME, 0);
        wnd.ResizeClient(c.cx, c.cy);
        EXPECT_PRED2(SameRect, WindowRect(hwnd), (RECT{0, 0, c.size.cx, c.size.cy}))
            << Show(WindowRect(hwnd));
        // The client area on screen must equal the window rectangle after the resize.
        EXPECT_PRED2(SameRect, ClientOnScreen(hwnd), WindowRect(hwnd));
    }
    Pump();
}

// A work area of all zeros means none is installed, as in the maximised test.
struct MinMaxCase {
    const char* name;
    LPCWSTR layout;
    RECT work;
    POINT maxPosition;
    POINT maxTrack;
    POINT minTrack;
};

TEST_F(WindowImplBaseTest, SizeLimitsComeFromTheWorkAreaAndTheLayout) {
    const MinMaxCase cases[] = {
        {"the layout's minimum, the work area as maximum",
         L"<Window size=\"300,200\" mininfo=\"240,160\"><Control /></Window>",
         {0, 0, 0, 0},
         {0, 0},
         {1920, 1080},
         {240, 160}},
        {"the layout's maximum overrides the work area",
         L"<Window size=\"300,200\" mininfo=\"240,160\" maxinfo=\"800,600\"><Control /></Window>",
         {0, 0, 0, 0},
         {0, 0},
         {800, 600},
         {240, 160}},
        {"a work area beside a panel",
         L"<Window size=\"300,200\"><Control /></Window>",
         {0, 40, 1920, 1080},
         {0, 40},
         {1920, 1040},
         {0, 0}},
    };
    for (const MinMaxCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<wndtest::ScopedWorkArea> area;
        if (c.work.right != 0) area.emplace(c.work);
        SkinWnd wnd(c.layout);
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        // The info structure starts zeroed, with ptMaxSize set to 111,222, to show that the
        // handler leaves that field alone.
        MINMAXINFO info = {};
        info.ptMaxSize = {111, 222};
        ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        // The maximised position is the work area's top-left corner, for example 0,40 beside a
        // panel along the top.
        EXPECT_EQ(info.ptMaxPosition.x, c.maxPosition.x);
        EXPECT_EQ(info.ptMaxPosition.y, c.maxPosition.y);
        // The maximum tracking size is the work area, 1920 x (1080 − 40) = 1040 in the panel case,
        // unless the layout's maxinfo (800 x 600) replaces it.
        EXPECT_EQ(info.ptMaxTrackSize.x, c.maxTrack.x);
        EXPECT_EQ(info.ptMaxTrackSize.y, c.maxTrack.y);
        // Without mininfo in the layout, the minimum tracking size is 0,0.
        EXPECT_EQ(info.ptMinTrackSize.x, c.minTrack.x);
        EXPECT_EQ(info.ptMinTrackSize.y, c.minTrack.y);
        EXPECT_EQ(info.ptMaxSize.x, 111);  // left as proposed
        EXPECT_EQ(info.ptMaxSize.y, 222);

        // Sizing keeps within the limits.
        ::SetWindowPos(hwnd, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
        RECT rc = WindowRect(hwnd);
        // A 10 x 10 request is raised to the minimum: max(10, 240) = 240. With no minimum it stays
        // 10.
        EXPECT_EQ(rc.right - rc.left, std::max<LONG>(10, c.minTrack.x));
        EXPECT_EQ(rc.bottom - rc.top, std::max<LONG>(10, c.minTrack.y));
        ::SetWindowPos(hwnd, nullptr, 0, 0, 5000, 5000, SWP_NOMOVE | SWP_NOZORDER);
        rc = WindowRect(hwnd);
        // A 5000 x 5000 request is cut to the maximum tracking size, either 1920 x 1080 or 800 x
        // 600.
        EXPECT_EQ(rc.right - rc.left, c.maxTrack.x);
        EXPECT_EQ(rc.bottom - rc.top, c.maxTrack.y);
    }
}

// When the window is not minimised, the handler answers WM_NCACTIVATE itself with !wParam:
// deactivation gives TRUE and activation gives FALSE. When it is minimised, the message goes on
// down the chain.
TEST_F(WindowImplBaseTest, NcActivateAnswersWithoutPaintingUnlessMinimised) {
    struct Case {
        const char* name;
        bool minimised;
        WPARAM active;
        LRESULT expected;
    };
    const Case cases[] = {
        {"deactivation", false, 0, TRUE},
        {"activation", false, 1, FALSE},
        {"minimised: the default answers", true, 1, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinWnd wnd(L"hit_test.xml");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        if (c.minimised) ::ShowWindow(hwnd, SW_MINIMIZE);
        wnd.custom.clear();
        EXPECT_EQ(::SendMessageW(hwnd, WM_NCACTIVATE, c.active, 0), c.expected);
        // The custom handler sees WM_NCACTIVATE only in the minimised case, so in the other cases
        // the answer ends the chain.
        EXPECT_EQ(wnd.CustomSaw(WM_NCACTIVATE), c.minimised);
    }
}

TEST_F(WindowImplBaseTest, EverySizeChangeGivesTheWindowARegionOfItsSize) {
    struct Case {
        const char* name;
        LPCWSTR corner;  // the roundcorner attribute, or empty
        bool rounded;
    };
    const Case cases[] = {
        {"rounded corners", L" roundcorner=\"24,24\"", true},
        {"square corners", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is built with or without the roundcorner attribute. It is otherwise
        // identical, 300 x 200 with a single control.
        SkinWnd wnd(CSkinString(L"<Window size=\"300,200\"") + c.corner + L"><Control /></Window>");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        // One empty region is reused, and GetWindowRgn copies the window's current region into it
        // on each call.
        HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
        // Each probe also checks that the window has a region at all.
        auto inside = [&](int x, int y) {
            EXPECT_NE(::GetWindowRgn(hwnd, rgn), ERROR);
            return ::PtInRegion(rgn, x, y) != FALSE;
        };
        EXPECT_TRUE(inside(150, 100));
        EXPECT_TRUE(inside(299, 100));
        // With 24,24 rounding, the corner pixels 0,0 and 299,199 fall outside the region. With
        // square corners they are inside.
        EXPECT_EQ(inside(0, 0), !c.rounded);
        EXPECT_EQ(inside(299, 199), !c.rounded);
        // y 260 lies beyond the height of 200, so it is outside in both cases.
        EXPECT_FALSE(inside(150, 260));

        ::SetWindowPos(hwnd, nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_TRUE(inside(499, 175));
        EXPECT_TRUE(inside(250, 349));
        EXPECT_EQ(inside(499, 349), !c.rounded);
        // The point 298,198 sat near the old rounded corner and is inside now, so nothing of the
        // old region remains.
        EXPECT_TRUE(inside(298, 198));  // the old corner is inside now

        // Minimising leaves the region alone.
        ::ShowWindow(hwnd, SW_MINIMIZE);
        EXPECT_TRUE(inside(499, 175));
        ::DeleteObject(rgn);
    }
}

// act is a plain function pointer, which works because the lambdas capture nothing. synchronous
// means the close is recorded before act returns. code is the WPARAM the close is recorded with.
struct CloseCase {
    const char* name;
    void (*act)(SkinWnd& wnd);
    bool synchronous;
    WPARAM code;
};

TEST_F(WindowImplBaseTest, AltF4AndTheCloseCommandCloseAtOnceTheCloseButtonByAPostedMessage) {
    const CloseCase cases[] = {
        {"the close command", [](SkinWnd& w) { w.SendMessageW(WM_SYSCOMMAND, SC_CLOSE, 0); }, true,
         0},
        {"Alt+F4",
         [](SkinWnd&) {
             wndtest::Key(VK_MENU);
             wndtest::Key(VK_F4);
             wndtest::Key(VK_F4, true);
             wndtest::Key(VK_MENU, true);
             // The keys come out of the queue; closing happens while they are handled.
         },
         false, 0},
        {"a click on closebtn",
         [](SkinWnd& w) { w.GetPaintManager().SendNotify(w.Find(L"closebtn"), SKIN_NOTIFY_CLICK); },
         false, 1},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinWnd wnd(L"sample.xml");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        ::SetForegroundWindow(hwnd);
        ::SetFocus(hwnd);
        Pump();
        // The record of closes is cleared after creation and pumping, so only closes caused by act
        // are counted.
        wnd.closes.clear();
        c.act(wnd);
        EXPECT_EQ(!wnd.closes.empty(), c.synchronous);
        Pump();
        // Exactly one close is recorded, with the case's code.
        EXPECT_EQ(wnd.closes, std::vector<WPARAM>{c.code});
        // Nobody refused: the default closing destroyed the window.
        EXPECT_FALSE(::IsWindow(hwnd));
        // The object forgets its handle once the window is destroyed.
        EXPECT_EQ(wnd.GetHWND(), nullptr);
    }
}

struct SwapCase {
    const char* name;
    bool withRestoreButton;
    std::vector<WPARAM> commands;
    bool zoomed;
    bool maxVisible;
    bool restoreVisible;
};

// With a restorebtn present, maximising hides maxbtn and shows restorebtn, and restoring swaps
// them back. Minimise, then restore from a maximised window returns it to the maximised state, so
// the buttons stay swapped. Without a restorebtn, maxbtn stays visible.
TEST_F(WindowImplBaseTest, MaximiseAndRestoreSwapTheTwoButtons) {
    const SwapCase cases[] = {
        {"maximise", true, {SC_MAXIMIZE}, true, false, true},
        {"maximise, restore", true, {SC_MAXIMIZE, SC_RESTORE}, false, true, false},
        {"minimise: no change of the maximised state", true, {SC_MINIMIZE}, false, true, false},
        {"maximise, minimise, restore",
         true,
         {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE},
         true,
         false,
         true},
        {"without restorebtn neither is touched", false, {SC_MAXIMIZE}, true, true, false},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // restorebtn starts hidden, so the starting state is maxbtn shown and restorebtn hidden.
        CSkinString layout =
            L"<Window size=\"300,200\"><HorizontalLayout><Button name=\"maxbtn\" />";
        if (c.withRestoreButton) layout += L"<Button name=\"restorebtn\" visible=\"false\" />";
        layout += L"<Button name=\"other\" /></HorizontalLayout></Window>";
        SkinWnd wnd(layout);
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        // Commands are sent, not posted, so every one of them is done before the checks below.
        for (WPARAM command : c.commands) wnd.SendMessageW(WM_SYSCOMMAND, command, 0);
        EXPECT_EQ(::IsZoomed(hwnd) != FALSE, c.zoomed);
        EXPECT_EQ(wnd.Find(L"maxbtn")->IsVisible(), c.maxVisible);
        if (c.withRestoreButton) {
            EXPECT_EQ(wnd.Find(L"restorebtn")->IsVisible(), c.restoreVisible);
        }
        // Only a restore goes on down the chain after the default processing.
        for (WPARAM command : c.commands) {
            // CustomSaw also matches the WPARAM, so only SC_RESTORE commands may appear in the
            // custom record.
            EXPECT_EQ(wnd.CustomSaw(WM_SYSCOMMAND, command), command == SC_RESTORE);
        }
    }
}

struct ClickCase {
    const char* name;
    LPCWSTR sender;  // null: a notification without a sender
    bool startMaximised;
    bool iconic;
    bool zoomed;
};

TEST_F(WindowImplBaseTest, ClicksOnTheWindowButtonsMinimiseMaximiseAndRestore) {
    const ClickCase cases[] = {
        {"minbtn", L"minbtn", false, true, false},
        {"maxbtn", L"maxbtn", false, false, true},
        {"restorebtn", L"restorebtn", true, false, false},
        {"another control", L"title", true, false, true},
        {"no sender", nullptr, true, false, true},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinWnd wnd(L"sample.xml");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        if (c.startMaximised) wnd.SendMessageW(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        // With no name given the sender stays null, which sends a notification without a sender.
        CControlUI* sender = c.sender ? wnd.Find(c.sender) : nullptr;
        // A name that finds no control stops the case, rather than passing null by mistake.
        if (c.sender) {
            ASSERT_NE(sender, nullptr);
        }
        // From the maximised start, a click on title or one without a sender must change nothing:
        // the window stays zoomed.
        wnd.GetPaintManager().SendNotify(sender, SKIN_NOTIFY_CLICK);
        EXPECT_EQ(::IsIconic(hwnd) != FALSE, c.iconic);
        EXPECT_EQ(::IsZoomed(hwnd) != FALSE, c.zoomed);
        // The derived class's OnClick is the one the map calls.
        EXPECT_EQ(wnd.clicks, std::vector<std::wstring>{c.sender ? c.sender : L"-"});
        Pump();
        // None of these clicks leads to a close, even after pumping.
        EXPECT_TRUE(wnd.closes.empty());
    }
}

TEST_F(WindowImplBaseTest, ReturnAndEscapeAreOfferedToTheDefaultKeyHandlerAndGoOn) {
    struct Case {
        const char* name;
        WORD vk;
        bool offered;
    };
    const Case cases[] = {
        {"Return", VK_RETURN, true},
        {"Escape", VK_ESCAPE, true},
        {"a letter", 'A', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The KeyProbe control records the keys it receives. It exists only if the window's
        // CreateControl built it.
        SkinWnd wnd(L"<Window size=\"200,100\"><KeyProbe name=\"probe\" /></Window>");
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        auto* probe = dynamic_cast<wndtest::KeyProbe*>(wnd.Find(L"probe"));
        ASSERT_NE(probe, nullptr);  // made by the window's CreateControl
        ::SetForegroundWindow(hwnd);
        ::SetFocus(hwnd);
        // The probe gets the paint manager's focus, so a key that is not claimed reaches it.
        wnd.GetPaintManager().SetFocus(probe);
        Pump();
        wndtest::Key(c.vk);
        wndtest::Key(c.vk, true);
        Pump();
        // Only Return and Escape are offered to the default key handler, each once, on its
        // key-down.
        EXPECT_EQ(wnd.defaultKeys, c.offered ? std::vector<WPARAM>{c.vk} : std::vector<WPARAM>{});
        // The filter never claims the key: the focused control still gets it.
        EXPECT_EQ(probe->keys, std::vector<WORD>{c.vk});
    }

    // A second window checks the filter's return values directly, without going through the
    // message queue.
    SkinWnd wnd(L"<Window size=\"200,100\"><Control /></Window>");
    ASSERT_NE(CreateLikeStartUp(wnd), nullptr);
    BOOL handled = FALSE;
    // On WM_KEYDOWN, Escape answers TRUE and Return answers FALSE. WM_KEYUP answers 0. In none of
    // the three is the flag set.
    EXPECT_EQ(wnd.MessageHandler(WM_KEYDOWN, VK_ESCAPE, 0, handled), TRUE);
    EXPECT_EQ(wnd.MessageHandler(WM_KEYDOWN, VK_RETURN, 0, handled), FALSE);
    EXPECT_EQ(wnd.MessageHandler(WM_KEYUP, VK_ESCAPE, 0, handled), 0);
    EXPECT_EQ(handled, FALSE);
}

TEST_F(WindowImplBaseTest, ANotificationForAVirtualWindowGoesThereWhenOneIsRegistered) {
    // SubPump has its own map, chained to CNotifyPump's map. Its click entry has an empty name, so
    // it matches a click from any sender.
    struct SubPump : CNotifyPump {
        static const SKIN_MSGMAP* GetThisMessageMap() {
            static const SKIN_MSGMAP_ENTRY entries[] = {
                SkinNotifyEntry<&SubPump::OnClick>(SKIN_NOTIFY_CLICK, L""),
                SkinEndEntry(),
            };
            static const SKIN_MSGMAP map = {&CNotifyPump::GetThisMessageMap, entries};
            return &map;
        }
        const SKIN_MSGMAP* GetMessageMap() const override { return GetThisMessageMap(); }
        void OnClick(TNotifyUI&) { ++clicks; }
        int clicks = 0;
    };
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        SkinWnd wnd(L"<Window size=\"200,100\"><Button name=\"b\" virtualwnd=\"sub\" /></Window>");
        ASSERT_NE(CreateLikeStartUp(wnd), nullptr);
        // UsedVirtualWnd(true) is called in both runs, so whether "sub" is registered is the only
        // thing that differs.
        wnd.GetPaintManager().UsedVirtualWnd(true);
        SubPump sub;
        if (registered) {
            // "sub" is the name the button gives in its virtualwnd attribute.
            ASSERT_TRUE(wnd.AddVirtualWnd(L"sub", &sub));
        }
        wnd.GetPaintManager().SendNotify(wnd.Find(L"b"), SKIN_NOTIFY_CLICK);
        EXPECT_EQ(sub.clicks, registered ? 1 : 0);
        // Without a registration, the click falls to the window's own OnClick instead.
        EXPECT_EQ(wnd.clicks.size(), registered ? 0u : 1u);
    }
}

TEST_F(WindowImplBaseTest, TheFinalMessageUnregistersAndAnObjectGoneFirstLeavesItsWindow) {
    SkinWnd wnd(L"sample.xml");
    HWND hwnd = CreateLikeStartUp(wnd);
    ASSERT_NE(hwnd, nullptr);
    // Destroying the window through the system must clear the handle and take the object out of
    // the paint manager's notifier and pre-message filter lists. That is why both removals below
    // find nothing.
    ASSERT_TRUE(::DestroyWindow(hwnd));
    EXPECT_EQ(wnd.GetHWND(), nullptr);
    EXPECT_FALSE(wnd.GetPaintManager().RemoveNotifier(&wnd));
    EXPECT_FALSE(wnd.GetPaintManager().RemovePreMessageFilter(&wnd));

    // The main window's object goes at exit while its window stays.
    struct Leaving : SkinWnd {
        Leaving() : SkinWnd(L"sample.xml") {}
        ~Leaving() override { DetachFromWindow(); }
    };
    auto leaving = std::make_unique<Leaving>();
    hwnd = CreateLikeStartUp(*leaving);
    ASSERT_NE(hwnd, nullptr);
    leaving.reset();
    ASSERT_TRUE(::IsWindow(hwnd));
    // After detaching, the window's user data is 0.
    EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    ::InvalidateRect(hwnd, nullptr, TRUE);
    Pump();  // painted by the default procedure now
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(::DestroyWindow(hwnd));
}

}  // namespace
