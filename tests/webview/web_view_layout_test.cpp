// The page in the window: where it lies, what reaches the screen, visibility and resizing.
#include "support/input_inject.h"
#include "web_view_fixture.h"

namespace wvtest {
namespace {

// The colours the probe page is expected to show for its background, its box and its bottom-right
// corner; the edge checks compare against kPage to tell the page from the skin around it.
constexpr COLORREF kPage = RGB(255, 0, 255);
constexpr COLORREF kBox = RGB(0, 0, 255);
constexpr COLORREF kCorner = RGB(0, 255, 0);

// One parameter of the suite: name labels the test instance and the kept capture, and layout is
// the skin markup handed to Open or OpenWithPage.
struct LayoutCase {
    const char* name;
    const wchar_t* layout;
};

// gtest prints a parameter through this overload, so failure output shows the case's name rather
// than the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class WebViewLayoutTest : public WebViewWindowTest,
                          public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WebViewLayoutTest, PageFillsExactlyTheControlsRectangle) {
    OpenWithPage(GetParam().layout);
    ASSERT_FALSE(HasFatalFailure());
    const RECT pos = web->GetPos();
    EXPECT_TRUE(SameRect(RectInParent(host), pos))
        << Describe(RectInParent(host)) << " vs " << Describe(pos);

    const display::Capture cap = CaptureClient();
    Keep(cap, std::string("layout_") + GetParam().name);
    // Inside along every edge: the page; just outside: whatever the skin draws there.
    EXPECT_EQ(cap.ColorAt(pos.left, pos.top + 5), kPage);
    EXPECT_EQ(cap.ColorAt(pos.left + 5, pos.bottom - 1), kPage);
    // The corner colour at the last pixel inside pos shows that the page's right and bottom edges
    // sit exactly on the control's, not cut short or shifted.
    EXPECT_EQ(cap.ColorAt(pos.right - 1, pos.bottom - 1), kCorner);
    EXPECT_EQ(cap.ColorAt(pos.left + 20, pos.top + 20), kBox);
    // Each outside check runs only where a pixel exists past that edge; with pos.left at 0 the
    // pixel at -1 would lie outside the capture.
    if (pos.left > 0) {
        EXPECT_NE(cap.ColorAt(pos.left - 1, pos.top + 5), kPage);
    }
    if (pos.top > 0) {
        EXPECT_NE(cap.ColorAt(pos.left + 5, pos.top - 1), kPage);
    }
    // right and bottom are exclusive, so pos.right itself is the first column past the page; it is
    // checked only while it is still inside the capture.
    if (pos.right < cap.width) {
        EXPECT_NE(cap.ColorAt(pos.right, pos.top + 5), kPage);
    }
    if (pos.bottom < cap.height) {
        EXPECT_NE(cap.ColorAt(pos.left + 5, pos.bottom), kPage);
    }
}

TEST_P(WebViewLayoutTest, HostWindowWaitsForTheFirstLayoutPass) {
    Open(GetParam().layout);
    ASSERT_FALSE(HasFatalFailure());
    // Created during the build, before any layout: at the control's empty rectangle.
    ASSERT_NE(host, nullptr);
    const RECT before = RectInParent(host);
    // The host is already visible but zero-sized, so it shows nothing until Pump runs the first
    // layout pass and moves it onto the control's rectangle.
    EXPECT_EQ(before.right - before.left, 0);
    EXPECT_EQ(before.bottom - before.top, 0);
    EXPECT_TRUE(::IsWindowVisible(host));

    Pump();
    const RECT pos = web->GetPos();
    EXPECT_GT(pos.right - pos.left, 0);
    EXPECT_TRUE(SameRect(RectInParent(host), pos))
        << Describe(RectInParent(host)) << " vs " << Describe(pos);
}

TEST_P(WebViewLayoutTest, InjectedClickAndKeyReachThePageInItsOwnCoordinates) {
    OpenWithPage(GetParam().layout);
    ASSERT_FALSE(HasFatalFailure());
    ::SetFocus(host);
    Pump();
    // Cleared after focusing, so the focus records do not enter the expected list.
    Records().clear();
    // The click goes in at screen level through the whole window stack, yet the page must record
    // it at 150 50, its own coordinates, whatever offset the skin gives the control.
    const POINT field = ScreenPoint(150, 50);
    inject::Click(field.x, field.y);
    Pump();
    inject::Press('A');
    Pump();
    // Moves are dropped because the injected cursor travel makes a varying number of them; the
    // number after the coordinates is the buttons held, 1 while the left is down, and 'A' arrives
    // as key code 65 and character 97.
    EXPECT_EQ(
        RecordsWithoutMoves(),
        (std::vector<std::wstring>{L"mousedown 150 50 1", L"mouseup 150 50 0", L"click 150 50 0",
                                   L"keydown 65", L"keypress 97", L"keyup 65"}));
}

// Every TEST_P above runs once for each layout, named main_wnd and shared by the lambda.
INSTANTIATE_TEST_SUITE_P(Layouts, WebViewLayoutTest,
                         ::testing::Values(LayoutCase{"main_wnd", kMainLayout},
                                           LayoutCase{"shared", kSharedLayout}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebViewWindowTest, HidingTheControlHidesThePage) {
    OpenWithPage(kSharedLayout);
    ASSERT_FALSE(HasFatalFailure());
    const RECT pos = web->GetPos();

    web->SetVisible(false);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(host));
    EXPECT_NE(CaptureClient().ColorAt(pos.left + 5, pos.top + 5), kPage);

    web->SetVisible(true);
    // Showing gets one tick only before the page must be back on screen at the same point.
    PumpOneTick();
    EXPECT_TRUE(::IsWindowVisible(host));
    EXPECT_EQ(CaptureClient().ColorAt(pos.left + 5, pos.top + 5), kPage);
}

TEST_F(WebViewWindowTest, PageStaysHiddenWhileEitherTheControlOrItsParentIsHidden) {
    OpenWithPage(kSharedLayout);
    ASSERT_FALSE(HasFatalFailure());
    CControlUI* row = web->GetParent();
    ASSERT_NE(row, nullptr);

    // Nothing is pumped between these steps, so the host's visibility must follow each SetVisible
    // call at once.
    row->SetVisible(false);
    EXPECT_FALSE(::IsWindowVisible(host));
    // Shown by itself while the parent stays hidden: still hidden.
    web->SetVisible(false);
    web->SetVisible(true);
    EXPECT_FALSE(::IsWindowVisible(host));
    // Hidden by itself while the parent comes back: still hidden.
    web->SetVisible(false);
    row->SetVisible(true);
    EXPECT_FALSE(::IsWindowVisible(host));
    web->SetVisible(true);
    EXPECT_TRUE(::IsWindowVisible(host));
}

TEST_F(WebViewWindowTest, ResizedWindowResizesTheViewAndLaysOutThePageAgain) {
    OpenWithPage(kMainLayout);
    ASSERT_FALSE(HasFatalFailure());
    ::SetWindowPos(hwnd, nullptr, 0, 0, 720, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpOneTick();

    EXPECT_TRUE(SameRect(RectInParent(host), RECT{0, 0, 720, 480})) << Describe(RectInParent(host));
    EXPECT_EQ(RecordsStartingWith(L"resize").back(), L"resize 720 480");
    const display::Capture cap = CaptureClient();
    Keep(cap, "resized");
    // (719, 479) is the last pixel of a 720x480 client; finding the corner colour there shows the
    // page was laid out again at the new size.
    EXPECT_EQ(cap.ColorAt(719, 479), kCorner);
    EXPECT_EQ(cap.ColorAt(600, 400), kPage);
}

TEST_F(WebViewWindowTest, ScriptChangeReachesTheScreenWithinOneTickAndOnlyWhereItChanged) {
    OpenWithPage(kSharedLayout);
    ASSERT_FALSE(HasFatalFailure());
    // Paint the whole page black behind the view's back: whatever is repainted turns back.
    const HDC hdc = ::GetDC(host);
    const RECT client = {0, 0, web->GetWidth(), web->GetHeight()};
    const HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    ::FillRect(hdc, &client, black);
    ::DeleteObject(black);
    ::ReleaseDC(host, hdc);

    web->RunJS(L"document.getElementById('box').style.background = '#ffff00';");
    PumpOneTick();

    const RECT pos = web->GetPos();
    const display::Capture cap = CaptureClient();
    Keep(cap, "partial_repaint");
    // The box covers (20, 20) to (59, 49) inclusive; it must be yellow while the pixels just
    // outside it and a distant point stay black, proving only the changed area was repainted.
    EXPECT_EQ(cap.ColorAt(pos.left + 20, pos.top + 20), RGB(255, 255, 0));
    EXPECT_EQ(cap.ColorAt(pos.left + 59, pos.top + 49), RGB(255, 255, 0));
    EXPECT_EQ(cap.ColorAt(pos.left + 19, pos.top + 20), RGB(0, 0, 0));
    EXPECT_EQ(cap.ColorAt(pos.left + 60, pos.top + 50), RGB(0, 0, 0));
    EXPECT_EQ(cap.ColorAt(pos.left + 200, pos.top + 200), RGB(0, 0, 0));
}

}  // namespace
}  // namespace wvtest
