// The web view in a window of a scaled desktop: the page keeps its CSS size and is drawn with
// the skin's scale, input reaches it in CSS pixels, and a change of scale while the window is
// open redraws it at the new one.
#include <iterator>

#include "platform/display/backend.h"
#include "support/input_inject.h"
#include "web_view_fixture.h"

namespace wvtest {
namespace {

constexpr COLORREF kBox = RGB(0, 0, 255);
constexpr COLORREF kCorner = RGB(0, 255, 0);
constexpr COLORREF kPage = RGB(255, 0, 255);

class WebViewScaleTest : public WebViewWindowTest {
  protected:
    // Where a test installs a screen of another scale, the screen the tests run on comes back
    // afterwards. Installed screens live as long as the process, held where the leak checker
    // sees them.
    void SetUp() override {
        FirstScreen();
        WebViewWindowTest::SetUp();
    }
    void TearDown() override {
        WebViewWindowTest::TearDown();
        display::Install(FirstScreen());
    }
    static display::Backend* FirstScreen() {
        static display::Backend* const first = &display::Current();
        return first;
    }

    std::wstring Eval(LPCWSTR script) { return web->RunJS(script).GetData(); }

    // Device pixels of the probe page's places at a scale.
    static int At(double css, double scale) { return static_cast<int>(css * scale); }

    void ClickAt(int x, int y) {
        const POINT pt = ScreenPoint(x, y);
        inject::MoveTo(pt.x, pt.y);
        Pump();
        inject::Buttons(MOUSEEVENTF_LEFTDOWN);
        Pump();
        inject::Buttons(MOUSEEVENTF_LEFTUP);
        Pump();
    }

    // The probe page's box and corner are where the scale puts them, drawn in device pixels.
    void ExpectPageDrawnAt(double scale) {
        const display::Capture cap = CaptureClient();
        Keep(cap, "scaled_" + std::to_string(At(100, scale)));
        EXPECT_EQ(cap.width, At(600, scale));
        EXPECT_EQ(cap.height, At(400, scale));
        EXPECT_EQ(cap.ColorAt(At(20, scale), At(20, scale)), kBox);
        EXPECT_EQ(cap.ColorAt(At(60, scale) - 1, At(50, scale) - 1), kBox);
        EXPECT_EQ(cap.ColorAt(At(60, scale) + 1, At(35, scale)), kPage);
        EXPECT_EQ(cap.ColorAt(At(600, scale) - 1, At(400, scale) - 1), kCorner);
        EXPECT_EQ(cap.ColorAt(At(590, scale) - 2, At(395, scale)), kPage);
    }
};

TEST_F(WebViewScaleTest, OnAScaledDesktopThePageIsDrawnLargerAndClickedInCssPixels) {
    const double scales[] = {1.5, 2.0};
    static display::Backend* screens[std::size(scales)] = {};
    for (size_t i = 0; i < std::size(scales); ++i) {
        const double scale = scales[i];
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        if (screens[i] == nullptr) screens[i] = display::CreateHeadless(1920, 1080, scale);
        display::Install(screens[i]);
        OpenWithPage(kMainLayout);
        ASSERT_FALSE(HasFatalFailure());
        ExpectPageDrawnAt(scale);
        EXPECT_EQ(Eval(L"innerWidth + 'x' + innerHeight + ' ' + devicePixelRatio"),
                  scale == 2.0 ? L"600x400 2" : L"600x400 1.5");
        ClickAt(At(30, scale), At(26, scale));
        EXPECT_EQ(RecordsStartingWith(L"click"), (std::vector<std::wstring>{L"click 30 26 0"}));
        ::DestroyWindow(hwnd);
        delete wnd;
        wnd = nullptr;
        Pump();
        Records().clear();
    }
}

TEST_F(WebViewScaleTest, AChangeOfScaleRedrawsThePageAtTheNewOne) {
    OpenWithPage(kMainLayout);
    ASSERT_FALSE(HasFatalFailure());
    ExpectPageDrawnAt(1.0);

    RECT rc = ScreenRectOf(hwnd);
    RECT suggested = {rc.left, rc.top, rc.left + 1200, rc.top + 800};
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    PumpOneTick();
    ExpectPageDrawnAt(2.0);
    EXPECT_EQ(RecordsStartingWith(L"resize").back(), L"resize 600 400") << "the same CSS size";

    // A scale that leaves the window's size as it was still reaches the page.
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    PumpOneTick();
    const display::Capture cap = CaptureClient();
    EXPECT_EQ(cap.width, 1200);
    EXPECT_EQ(cap.ColorAt(1199, 799), kCorner);
    EXPECT_EQ(cap.ColorAt(1199 - 20, 799), kPage) << "the page at 1x over the whole window";
    EXPECT_EQ(Eval(L"String(innerWidth)"), L"1200");
}

}  // namespace
}  // namespace wvtest
