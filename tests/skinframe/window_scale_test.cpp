// A skinned window on a scaled desktop: the skin's sizes are 96-dpi pixels, so the window, its
// limits, caption, size box, layout and fonts all grow with the desktop's scale, and follow a
// change of scale while the window is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/display/backend.h"
#include "platform/display/capture.h"
#include "window_skin_fixture.h"

namespace {

using wndtest::ClientRect;
using wndtest::CreateLikeStartUp;
using wndtest::Pump;
using wndtest::SkinWnd;
using wndtest::WindowRect;

constexpr const wchar_t* kLayout =
    L"<Window size=\"200,100\" mininfo=\"160,80\" caption=\"0,0,0,24\" sizebox=\"4,4,4,4\">"
    L"<Font name=\"DejaVu Sans\" size=\"14\" default=\"true\" />"
    L"<HorizontalLayout inset=\"4,4,4,4\" childpadding=\"2\">"
    L"<Button name=\"first\" width=\"50\" padding=\"1,2,0,0\" />"
    L"<Button name=\"second\" width=\"30\" />"
    L"<Control name=\"picture\" width=\"20\" bkcolor=\"#FFFFFFFF\""
    L" bkimage=\"file='../builder/swatch.png' dest='2,2,6,6'\" />"
    L"</HorizontalLayout></Window>";

// An 8x8 picture: its left half #2080E0, its right half magenta.
bool Near(COLORREF seen, COLORREF wanted) {
    return std::abs(GetRValue(seen) - GetRValue(wanted)) <= 24 &&
           std::abs(GetGValue(seen) - GetGValue(wanted)) <= 24 &&
           std::abs(GetBValue(seen) - GetBValue(wanted)) <= 24;
}

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Where a test installs a screen of another scale, the screen the tests run on comes back
// afterwards. Installed screens live as long as the process, held where the leak checker sees
// them.
class WindowScaleTest : public ::testing::Test {
  protected:
    void SetUp() override { FirstScreen(); }
    void TearDown() override {
        Pump();
        while (wndtest::TakeQuit() != -1) {
        }
        display::Install(FirstScreen());
    }
    static display::Backend* FirstScreen() {
        static display::Backend* const first = &display::Current();
        return first;
    }
    wndtest::WindowFixtureFolder folder_;
};

TEST_F(WindowScaleTest, SizesOfTheSkinAreDevicePixelsTimesTheScale) {
    struct Case {
        double scale;
        UINT dpi;
        const char* client;
        const char* first;   // inset 4 + padding (1,2), 50 wide
        const char* second;  // after the first and a child padding of 2
        LONG minWidth;
        LONG caption;
    };
    const Case cases[] = {
        {1.0, 96, "0,0,200,100", "5,6,55,96", "57,4,87,96", 160, 24},
        {1.5, 144, "0,0,300,150", "8,9,83,144", "86,6,131,144", 240, 36},
        {2.0, 192, "0,0,400,200", "10,12,110,192", "114,8,174,192", 320, 48},
        {2.25, 216, "0,0,450,225", "11,14,124,216", "129,9,197,216", 360, 54},
    };
    int plainFontHeight = 0;
    static display::Backend* screens[std::size(cases)] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        if (screens[i] == nullptr) screens[i] = display::CreateHeadless(1920, 1080, c.scale);
        display::Install(screens[i]);

        SkinWnd wnd(kLayout);
        HWND hwnd = CreateLikeStartUp(wnd);
        ASSERT_NE(hwnd, nullptr);
        Pump();
        CPaintManagerUI& pm = wnd.GetPaintManager();
        EXPECT_EQ(pm.GetWindowDpi(), c.dpi);
        EXPECT_EQ(Show(ClientRect(hwnd)), c.client);
        EXPECT_EQ(Show(wnd.Find(L"first")->GetPos()), c.first);
        EXPECT_EQ(Show(wnd.Find(L"second")->GetPos()), c.second);
        EXPECT_EQ(pm.GetMinInfo().cx, c.minWidth);
        EXPECT_EQ(pm.GetCaptionRect().bottom, c.caption);

        // The caption band and the size box are hit where the scaled skin puts them (right of
        // the buttons, which are never caption).
        const RECT rc = WindowRect(hwnd);
        const LONG clear = rc.left + pm.ToDevicePixels(190);
        EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(clear, rc.top + c.caption - 1)),
                  HTCAPTION);
        EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(clear, rc.top + c.caption + 1)),
                  HTCLIENT);
        EXPECT_EQ(
            ::SendMessageW(hwnd, WM_NCHITTEST, 0,
                           MAKELPARAM(rc.left + pm.ToDevicePixels(4) - 1, rc.top + c.caption)),
            HTLEFT);

        // An image's place in the control is skin pixels too, and the image fills it.
        Pump();
        ::UpdateWindow(hwnd);
        display::Capture cap;
        ASSERT_TRUE(display::CaptureWindow(hwnd, &cap, true));
        const RECT picture = wnd.Find(L"picture")->GetPos();
        const int row = picture.top + pm.ToDevicePixels(4);
        EXPECT_TRUE(
            Near(cap.ColorAt(picture.left + pm.ToDevicePixels(3), row), RGB(0x20, 0x80, 0xE0)));
        EXPECT_TRUE(Near(cap.ColorAt(picture.left + pm.ToDevicePixels(5), row), RGB(255, 0, 255)));
        EXPECT_EQ(cap.ColorAt(picture.left + pm.ToDevicePixels(6) + 1, row), RGB(255, 255, 255));

        // Text: the same 14-pixel font, made for the device's pixels.
        const int fontHeight = pm.GetDefaultFontInfo()->tm.tmHeight;
        if (c.dpi == 96) plainFontHeight = fontHeight;
        EXPECT_NEAR(fontHeight, plainFontHeight * c.scale, 1.5);
        ::DestroyWindow(hwnd);
    }
}

TEST_F(WindowScaleTest, AChangeOfScaleRescalesTheOpenWindowAndPutsItWhereSuggested) {
    SkinWnd wnd(kLayout);
    HWND hwnd = CreateLikeStartUp(wnd);
    ASSERT_NE(hwnd, nullptr);
    Pump();
    CPaintManagerUI& pm = wnd.GetPaintManager();
    ASSERT_EQ(pm.GetWindowDpi(), 96u);
    const int plainFontHeight = pm.GetDefaultFontInfo()->tm.tmHeight;
    const RECT before = WindowRect(hwnd);

    RECT suggested = {before.left, before.top, before.left + 400, before.top + 200};
    EXPECT_EQ(::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(192, 192),
                             reinterpret_cast<LPARAM>(&suggested)),
              0);
    Pump();
    EXPECT_EQ(Show(WindowRect(hwnd)), Show(suggested));
    EXPECT_EQ(pm.GetWindowDpi(), 192u);
    EXPECT_EQ(Show(wnd.Find(L"first")->GetPos()), "10,12,110,192");
    EXPECT_NEAR(pm.GetDefaultFontInfo()->tm.tmHeight, plainFontHeight * 2, 1.5);

    // And back: nothing is lost in the round trip.
    suggested = before;
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    Pump();
    EXPECT_EQ(Show(WindowRect(hwnd)), Show(before));
    EXPECT_EQ(Show(wnd.Find(L"first")->GetPos()), "5,6,55,96");
    EXPECT_EQ(pm.GetDefaultFontInfo()->tm.tmHeight, plainFontHeight);

    // A scale outside the desktop's range is held to it.
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(1000, 1000), 0);
    EXPECT_EQ(pm.GetWindowDpi(), 384u);
    ::DestroyWindow(hwnd);
}

}  // namespace
