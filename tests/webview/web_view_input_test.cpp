// Input injected on the headless display reaches the page's script handlers through the host
// window, with the page's coordinates and the held buttons and keys.
#include "support/input_inject.h"
#include "web_view_fixture.h"

namespace wvtest {
namespace {

using Lines = std::vector<std::wstring>;

class WebViewInputTest : public WebViewWindowTest {
  protected:
    // The page open in the shared layout (so that page and window coordinates differ), its
    // focus taken away so that the first click gives it back.
    void SetUp() override {
        WebViewWindowTest::SetUp();
        OpenWithPage(kSharedLayout);
        ASSERT_FALSE(HasFatalFailure());
        ::SetFocus(hwnd);
        Pump();
        Records().clear();
    }

    void MoveTo(int x, int y) {
        const POINT pt = ScreenPoint(x, y);
        inject::MoveTo(pt.x, pt.y);
        Pump();
    }
    void Buttons(DWORD flags) {
        inject::Buttons(flags);
        Pump();
    }
    void Key(WORD vk, bool up) {
        inject::Key(vk, up);
        Pump();
    }
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        Buttons(MOUSEEVENTF_LEFTDOWN);
        Buttons(MOUSEEVENTF_LEFTUP);
    }
};

TEST_F(WebViewInputTest, ClickInAnUnfocusedPageGivesFocusFirstThenTheButtonEvents) {
    ClickAt(30, 25);
    EXPECT_EQ(RecordsWithoutMoves(),
              (Lines{L"focus", L"mousedown 30 25 1", L"mouseup 30 25 0", L"click 30 25 0"}));
    EXPECT_EQ(::GetFocus(), host);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(WebViewInputTest, TwoQuickClicksMakeADoubleClickWithoutSystemDoubleClickMessages) {
    EXPECT_EQ(::GetClassLongPtrW(host, GCL_STYLE), 0u);
    ClickAt(30, 25);
    ClickAt(30, 25);
    EXPECT_EQ(RecordsStartingWith(L"dblclick"), (Lines{L"dblclick 30 25 0"}));
    EXPECT_EQ(RecordsStartingWith(L"mousedown").size(), 2u);
}

TEST_F(WebViewInputTest, DragThatLeavesTheWindowKeepsReachingThePage) {
    MoveTo(30, 25);
    Buttons(MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(::GetCapture(), host);
    // Above and to the left of the page, outside the main window altogether.
    const RECT main = ScreenRectOf(hwnd);
    const POINT origin = ScreenPoint(0, 0);
    const int outsideX = main.left - 30 - origin.x;
    const int outsideY = main.top - 20 - origin.y;
    MoveTo(outsideX, outsideY);
    Buttons(MOUSEEVENTF_LEFTUP);

    const std::wstring where = std::to_wstring(outsideX) + L" " + std::to_wstring(outsideY);
    ASSERT_LT(outsideX, 0);
    EXPECT_EQ(RecordsStartingWith(L"mousemove").back(), L"mousemove " + where + L" 1");
    EXPECT_EQ(RecordsStartingWith(L"mouseup"), (Lines{L"mouseup " + where + L" 0"}));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(WebViewInputTest, HeldButtonsAndKeysComeWithTheMouseEvents) {
    MoveTo(30, 25);
    Key(VK_CONTROL, false);
    Key(VK_SHIFT, false);
    Buttons(MOUSEEVENTF_RIGHTDOWN);
    MoveTo(31, 25);
    Buttons(MOUSEEVENTF_MIDDLEDOWN);
    MoveTo(32, 25);
    Buttons(MOUSEEVENTF_MIDDLEUP);
    Buttons(MOUSEEVENTF_RIGHTUP);
    Key(VK_SHIFT, true);
    Key(VK_CONTROL, true);
    EXPECT_EQ(RecordsStartingWith(L"mousemove 3"),
              (Lines{L"mousemove 30 25 0", L"mousemove 31 25 2 ctrl shift",
                     L"mousemove 32 25 6 ctrl shift"}));
}

TEST_F(WebViewInputTest, WheelArrivesInPageCoordinatesAndWhatThePageDeclinesGoesToTheParent) {
    ClickAt(50, 60);
    Records().clear();
    wnd->seen.clear();
    inject::Wheel(-120);
    Pump();
    EXPECT_EQ(Records(), (Lines{L"wheel 50 60 100"}));
    // The page cannot scroll and did not cancel it: the system passes it up.
    EXPECT_TRUE(wnd->Saw(WM_MOUSEWHEEL));

    web->RunJS(L"window.cancelWheel = true;");
    wnd->seen.clear();
    Key(VK_CONTROL, false);
    inject::Wheel(240);
    Pump();
    Key(VK_CONTROL, true);
    EXPECT_EQ(RecordsStartingWith(L"wheel").back(), L"wheel 50 60 -200 ctrl");
    EXPECT_FALSE(wnd->Saw(WM_MOUSEWHEEL));
}

TEST_F(WebViewInputTest, KeysReachTheFocusedFieldAndOnlyAHeldKeyRepeats) {
    ClickAt(150, 50);
    Records().clear();
    Key('A', false);
    Key('A', false);
    Key('A', true);
    // A release always follows a press, so it is never a repeat.
    EXPECT_EQ(Records(), (Lines{L"keydown 65", L"keypress 97", L"keydown 65 repeat",
                                L"keypress 97 repeat", L"keyup 65"}));
}

TEST_F(WebViewInputTest, ContextMenuFromTheMouseAndFromTheKeyboard) {
    // The release the page does not cancel becomes the system's context-menu request.
    MoveTo(30, 25);
    Key(VK_SHIFT, false);
    Buttons(MOUSEEVENTF_RIGHTDOWN);
    Buttons(MOUSEEVENTF_RIGHTUP);
    Key(VK_SHIFT, true);
    EXPECT_EQ(RecordsStartingWith(L"contextmenu"), (Lines{L"contextmenu 30 25 box shift"}));

    // The menu key: no place on the screen, so the menu belongs to the focused field.
    ClickAt(150, 50);
    Records().clear();
    Key(VK_APPS, false);
    Key(VK_APPS, true);
    EXPECT_EQ(RecordsStartingWith(L"contextmenu"), (Lines{L"contextmenu 0 0 field"}));

    // A page that cancels the key keeps it from the system: no menu request follows.
    web->RunJS(L"window.cancelKeys = true;");
    Records().clear();
    Key(VK_APPS, false);
    Key(VK_APPS, true);
    EXPECT_TRUE(RecordsStartingWith(L"contextmenu").empty());
}

TEST_F(WebViewInputTest, PointerLeavingThePageEndsItsHover) {
    MoveTo(30, 25);
    Records().clear();
    // Onto the skin's own control left of the page.
    MoveTo(-30, 25);
    EXPECT_EQ(RecordsStartingWith(L"mouseout").size(), 1u);
}

}  // namespace
}  // namespace wvtest
