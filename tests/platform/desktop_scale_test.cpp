// The desktop's scale, from the three places a desktop keeps it, and how the window system
// offers it: dots per inch of windows and the system, and metrics at a given scale.
#include "platform/display/desktop_scale.h"

#include <gtest/gtest.h>

#include "platform/display/backend.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "support/message_recorder.h"

namespace {

// Xft.dpi over 96 gives the scale, e.g. 144 gives 1.5; a malformed value, or one out of range like
// 960, passes to GDK_SCALE, and a GDK_SCALE of 0, negative, 5 or not a plain number passes to the
// screen's size.
TEST(DesktopScaleTest, XftDpiThenGdkScaleThenThePhysicalSize) {
    struct Case {
        const char* name;
        const char* resources;
        const char* gdkScale;
        int widthPixels;
        int widthMillimetres;
        double scale;
    };
    // From the physical size, 2560 pixels over 344 mm give 2.0 and 3840 over 344 give 3.0, while
    // 1920 over 527 stays 1.0 and very high density stops at 4.0; without millimetres the scale is
    // 1.0.
    const Case cases[] = {
        {"Xft.dpi 192", "Xft.dpi:\t192\n", nullptr, 0, 0, 2.0},
        {"Xft.dpi 144 among others", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", nullptr,
         0, 0, 1.5},
        {"fractional dpi", "Xft.dpi: 120.0", nullptr, 0, 0, 1.25},
        {"Xft.dpi wins over GDK_SCALE", "Xft.dpi:\t96\n", "2", 3840, 344, 1.0},
        {"no Xft.dpi: GDK_SCALE", "Xcursor.size:\t24\n", "2", 0, 0, 2.0},
        {"malformed Xft.dpi gives way", "Xft.dpi:\tbig\n", "1.5", 0, 0, 1.5},
        {"Xft.dpi out of range gives way", "Xft.dpi:\t960\n", "3", 0, 0, 3.0},
        {"a neighbouring resource is not Xft.dpi", "Xft.dpix:\t192\n", nullptr, 0, 0, 1.0},
        {"GDK_SCALE 0 gives way", nullptr, "0", 3840, 344, 3.0},
        {"GDK_SCALE negative gives way", nullptr, "-2", 0, 0, 1.0},
        {"GDK_SCALE 5 gives way", nullptr, "5", 0, 0, 1.0},
        {"GDK_SCALE with junk gives way", nullptr, "2x", 0, 0, 1.0},
        {"dense laptop screen", nullptr, nullptr, 2560, 344, 2.0},
        {"ordinary monitor", nullptr, nullptr, 1920, 527, 1.0},
        {"sparse screen stays at 1", nullptr, nullptr, 1024, 600, 1.0},
        {"huge density is capped", nullptr, nullptr, 16000, 60, 4.0},
        {"no physical size", nullptr, nullptr, 1920, 0, 1.0},
        {"nothing at all", nullptr, nullptr, 0, 0, 1.0},
    };
    // SCOPED_TRACE names the row in every failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            display::DesktopScale(c.resources, c.gdkScale, c.widthPixels, c.widthMillimetres),
            c.scale);
    }
}

TEST(DesktopScaleTest, WindowsAndMetricsFollowTheScaleOfTheScreen) {
    // Kept for the life of the process, as installed backends are.
    static display::Backend* doubled = display::CreateHeadless(1920, 1080, 2.0);
    // A headless screen at twice the scale: 96 dpi doubled is 192, and the 32-pixel icon metric
    // doubles to 64.
    display::Install(doubled);
    msgrec::RegisterClass(L"IEFixScaleWnd");
    HWND h = CreateWindowExW(0, L"IEFixScaleWnd", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetDpiForWindow(h), 192u);
    EXPECT_EQ(GetDpiForSystem(), 192u);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 64) << "lengths grow with the scale";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "the screen's own size does not";
    EXPECT_EQ(GetSystemMetrics(SM_CMOUSEBUTTONS), 3) << "nor do counts";
    DestroyWindow(h);
    EXPECT_EQ(GetDpiForWindow(h), 0u) << "no window, no scale";

    // Asked for another scale, as a window on another screen would.
    struct Case {
        int index;
        UINT dpi;
        int value;
    };
    // At 96 the icon is 32 and at 144 it is 48, while the screen width keeps 1920 at any dpi; a
    // dpi of 0 gives 0.
    const Case cases[] = {
        {SM_CXICON, 96, 32},    {SM_CXICON, 144, 48},    {SM_CYCAPTION, 192, 46},
        {SM_CXFRAME, 144, 6},   {SM_CXSCREEN, 96, 1920}, {SM_MOUSEPRESENT, 192, 1},
        {SM_CXSMICON, 120, 20}, {SM_CXICON, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "metric " << c.index << " at " << c.dpi);
        EXPECT_EQ(GetSystemMetricsForDpi(c.index, c.dpi), c.value);
    }
    // Another headless backend replaces the doubled one, so later tests do not run on it.
    static display::Backend* plain = display::CreateHeadless();
    display::Install(plain);
}

}  // namespace
