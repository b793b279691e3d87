// The host window's message table, message by message: what reaches the page, with which
// arguments, and what the window keeps from it.
#include "web_view_fixture.h"

namespace wvtest {
namespace {

using Lines = std::vector<std::wstring>;

// Each test starts with the shared layout's page open, the host focused and the records emptied,
// so any records are caused by the test's own messages.
class WebViewMessageTest : public WebViewWindowTest {
  protected:
    void SetUp() override {
        WebViewWindowTest::SetUp();
        OpenWithPage(kSharedLayout);
        ASSERT_FALSE(HasFatalFailure());
        ::SetFocus(host);
        Pump();
        Records().clear();
    }

    // Packs a page point, turned into screen coordinates, as an lParam for WM_MOUSEWHEEL and
    // WM_CONTEXTMENU, which carry their positions in screen coordinates.
    LPARAM ScreenLParam(int x, int y) const {
        const POINT pt = ScreenPoint(x, y);
        return MAKELPARAM(pt.x, pt.y);
    }
};

struct MessageCase {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // Empty means the message must reach the page with no record at all.
    Lines page;  // what the page reports
};

TEST_F(WebViewMessageTest, EachMessageReachesThePageWithTranslatedArguments) {
    // Bit 30 of a key message's lParam is the previous key state, set on auto-repeat and reported
    // as "repeat"; bit 24 marks an extended key; the low 1 is the repeat count.
    const LPARAM kRepeat = 1 << 30;
    const LPARAM kExtended = 1 << 24;
    // System keys (bit 29, the Alt context) and input-method messages must record nothing; mouse
    // buttons become 1 for left and 6 for middle plus right, MK_XBUTTON1 adds nothing, negative
    // coordinates pass through, and a context menu at (-1, -1), the keyboard form, reports 0 0 on
    // BODY.
    const MessageCase cases[] = {
        {"key down", WM_KEYDOWN, 'A', 1, {L"keydown 65"}},
        {"held key", WM_KEYDOWN, 'A', kRepeat | 1, {L"keydown 65 repeat"}},
        {"extended key", WM_KEYDOWN, VK_RIGHT, kExtended | 1, {L"keydown 39"}},
        {"character", WM_CHAR, 'a', 1, {L"keypress 97"}},
        {"repeated character", WM_CHAR, 'a', kRepeat | 1, {L"keypress 97 repeat"}},
        {"key up", WM_KEYUP, 'A', kRepeat | (1 << 31) | 1, {L"keyup 65"}},
        {"system key down", WM_SYSKEYDOWN, 'A', 1 << 29, {}},
        {"system key up", WM_SYSKEYUP, 'A', 1 << 29, {}},
        {"system character", WM_SYSCHAR, 'a', 1 << 29, {}},
        {"input-method character", WM_IME_CHAR, 'a', 1, {}},
        {"input-method composition", WM_IME_COMPOSITION, 'a', 0, {}},
        {"move with control and left",
         WM_MOUSEMOVE,
         MK_CONTROL | MK_LBUTTON | MK_XBUTTON1,
         MAKELPARAM(12, 34),
         {L"mousemove 12 34 1 ctrl"}},
        {"move with shift, middle and right",
         WM_MOUSEMOVE,
         MK_SHIFT | MK_MBUTTON | MK_RBUTTON,
         MAKELPARAM(13, 34),
         {L"mousemove 13 34 6 shift"}},
        {"move beyond the top-left corner",
         WM_MOUSEMOVE,
         0,
         MAKELPARAM(-7, -9),
         {L"mousemove -7 -9 0"}},
        {"wheel at a screen point",
         WM_MOUSEWHEEL,
         MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-120)),
         ScreenLParam(40, 30),
         {L"wheel 40 30 100"}},
        {"context menu at a screen point",
         WM_CONTEXTMENU,
         0,
         ScreenLParam(40, 30),
         {L"contextmenu 40 30 box"}},
        {"context menu from the keyboard",
         WM_CONTEXTMENU,
         0,
         MAKELPARAM(-1, -1),
         {L"contextmenu 0 0 BODY"}},
        {"focus lost", WM_KILLFOCUS, 0, 0, {L"blur"}},
        {"focus back", WM_SETFOCUS, 0, 0, {L"focus"}},
    };
    // Records are cleared per case, so each expectation holds only that message's records.
    for (const MessageCase& c : cases) {
        Records().clear();
        ::SendMessageW(host, c.msg, c.wParam, c.lParam);
        EXPECT_EQ(Records(), c.page) << c.what;
    }
}

TEST_F(WebViewMessageTest, OnlyTimerOneTicksThePage) {
    web->RunJS(L"setTimeout(function () { record('timer'); }, 0);");
    // Both timer messages return 0, but only timer id 1 runs the page's pending timeout; id 7
    // leaves it queued.
    EXPECT_EQ(::SendMessageW(host, WM_TIMER, 7, 0), 0);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(::SendMessageW(host, WM_TIMER, 1, 0), 0);
    EXPECT_EQ(Records(), (Lines{L"timer"}));
}

TEST_F(WebViewMessageTest, EverySizeMessageResizesTicksAndRepaintsEverything) {
    const LPARAM size = MAKELPARAM(web->GetWidth(), web->GetHeight());
    const std::wstring expected =
        L"resize " + std::to_wstring(web->GetWidth()) + L" " + std::to_wstring(web->GetHeight());
    // Two rounds at an unchanged size show that every WM_SIZE, not only a real change, resizes the
    // page and invalidates it.
    for (int round = 0; round < 2; ++round) {
        Pump();
        ::ValidateRect(host, nullptr);
        Records().clear();
        ::SendMessageW(host, WM_SIZE, SIZE_RESTORED, size);
        EXPECT_EQ(Records(), (Lines{expected})) << "round " << round;
        RECT update = {0, 0, 0, 0};
        ::GetUpdateRect(host, &update, FALSE);
        EXPECT_TRUE(SameRect(update, RECT{0, 0, web->GetWidth(), web->GetHeight()}))
            << Describe(update);
    }
}

TEST_F(WebViewMessageTest, MessagesOutsideTheTableGetTheDefaultProcessing) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ::SendMessageW(host, WM_SETCURSOR, reinterpret_cast<WPARAM>(host),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // Default processing of WM_SETCURSOR over the client sets the class cursor, so the wait cursor
    // set above must give way to the arrow.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    // The class has no background brush: erasing does nothing.
    const HDC hdc = ::GetDC(host);
    EXPECT_EQ(::SendMessageW(host, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0), 0);
    ::ReleaseDC(host, hdc);
    // The default processing of a close request destroys the window.
    ::SendMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(host));
}

TEST_F(WebViewMessageTest, InputMethodWindowsOpenBelowTheCaretInTheMainWindowsContext) {
    // The field's caret: 20 pixels high at (100, 40) of the page, 1 pixel wide.
    ::SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 50));
    ::SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(150, 50));
    // The click puts the caret in the field, so the input-method windows are placed from its
    // rectangle.
    EXPECT_EQ(::SendMessageW(host, WM_IME_STARTCOMPOSITION, 0, 0), 0);

    // The forms are read from the main window's input context, not from the host's.
    const HIMC himc = ::ImmGetContext(hwnd);
    COMPOSITIONFORM composition = {};
    CANDIDATEFORM candidate = {};
    ASSERT_TRUE(::ImmGetCompositionWindow(himc, &composition));
    ASSERT_TRUE(::ImmGetCandidateWindow(himc, 0, &candidate));
    ::ImmReleaseContext(hwnd, himc);
    // The caret rectangle; the composition and candidate windows start at its bottom-left (100,
    // 60), and the candidate window keeps clear of it through CFS_EXCLUDE.
    const RECT area = {100, 40, 101, 60};
    EXPECT_EQ(composition.dwStyle, CFS_POINT);
    EXPECT_EQ(composition.ptCurrentPos.x, 100);
    EXPECT_EQ(composition.ptCurrentPos.y, 60);
    EXPECT_TRUE(SameRect(composition.rcArea, area)) << Describe(composition.rcArea);
    EXPECT_EQ(candidate.dwIndex, 0u);
    EXPECT_EQ(candidate.dwStyle, CFS_EXCLUDE);
    EXPECT_EQ(candidate.ptCurrentPos.x, 100);
    EXPECT_EQ(candidate.ptCurrentPos.y, 60);
    EXPECT_TRUE(SameRect(candidate.rcArea, area)) << Describe(candidate.rcArea);

    // Nothing went to the host window's own context.
    const HIMC own = ::ImmGetContext(host);
    EXPECT_FALSE(::ImmGetCompositionWindow(own, &composition));
    ::ImmReleaseContext(host, own);
}

}  // namespace
}  // namespace wvtest
