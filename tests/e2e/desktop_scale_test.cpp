// The whole program on desktops of 1x, 1.5x and 2x, the scale given as the desktop's settings
// give it: Xft.dpi in the X server's resource database (what xrdb writes). At each scale the
// window is its 96-dpi size times the scale, looks like the 1x window (only sharper), and the
// page's buttons and title band answer where the scaled page shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e/sandboxed_tool_test.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Where the intro's heading and summary are, in 96-dpi pixels from the window's corner.
constexpr ScreenRect kIntroText{110, 95, 470, 90};

double Luminance(uint32_t argb) {
    return 0.299 * ((argb >> 16) & 0xFF) + 0.587 * ((argb >> 8) & 0xFF) + 0.114 * (argb & 0xFF);
}

// A picture cut out of a screenshot, its pixels as luminance.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> light;
    double At(int x, int y) const { return light[static_cast<size_t>(y) * width + x]; }
};

Picture Cut(const Screenshot& shot, const ScreenRect& area) {
    Picture p{area.width, area.height, {}};
    p.light.reserve(static_cast<size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x)
            p.light.push_back(Luminance(shot.At(area.x + x, area.y + y)));
    }
    return p;
}

// The 1x picture enlarged by the scale with bilinear filtering: what a window that draws at 1x
// and lets the desktop enlarge it would show.
Picture Enlarged(const Picture& small, double scale) {
    Picture p{static_cast<int>(small.width * scale), static_cast<int>(small.height * scale), {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, small.width - 1.001);
            const double sy = std::clamp((y + 0.5) / scale - 0.5, 0.0, small.height - 1.001);
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const double fx = sx - x0, fy = sy - y0;
            p.light.push_back((small.At(x0, y0) * (1 - fx) + small.At(x0 + 1, y0) * fx) * (1 - fy) +
                              (small.At(x0, y0 + 1) * (1 - fx) + small.At(x0 + 1, y0 + 1) * fx) *
                                  fy);
        }
    }
    return p;
}

// The picture brought down to 1x by averaging each scale x scale block.
Picture Reduced(const Picture& large, double scale, int width, int height) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            int count = 0;
            for (int yy = static_cast<int>(y * scale); yy < static_cast<int>((y + 1) * scale);
                 ++yy) {
                for (int xx = static_cast<int>(x * scale); xx < static_cast<int>((x + 1) * scale);
                     ++xx) {
                    sum += large.At(std::min(xx, large.width - 1), std::min(yy, large.height - 1));
                    ++count;
                }
            }
            p.light.push_back(count > 0 ? sum / count : 0);
        }
    }
    return p;
}

// How wide the edges of dark text on a light ground are, in pixels: the pixels between a
// quarter and three quarters of the way from ground to ink, per crossing of the midpoint, along
// every row.
double EdgeWidth(const Picture& p) {
    constexpr double kGround = 235, kInk = 90;
    const double low = kInk + (kGround - kInk) / 4, high = kGround - (kGround - kInk) / 4;
    const double middle = (kGround + kInk) / 2;
    int ramp = 0, crossings = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double v = p.At(x, y);
            if (v > low && v < high) ++ramp;
            if (x > 0 && (p.At(x - 1, y) < middle) != (v < middle)) ++crossings;
        }
    }
    return crossings > 0 ? static_cast<double>(ramp) / crossings : 0;
}

Screenshot WindowOnly(const Screenshot& shot, const ScreenRect& place) {
    Screenshot window;
    window.width = place.width;
    window.height = place.height;
    for (int y = 0; y < place.height; ++y) {
        for (int x = 0; x < place.width; ++x)
            window.pixels.push_back(shot.At(place.x + x, place.y + y));
    }
    return window;
}

double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.light.size() && i < b.light.size(); ++i) {
        sum += std::abs(a.light[i] - b.light[i]);
    }
    return a.light.empty() ? 0 : sum / static_cast<double>(a.light.size());
}

class ScaledDesktop : public SandboxedToolTest {
  protected:
    // Puts Xft.dpi in the server's resource database, as xrdb does, before the tool starts.
    bool SetDesktopDpi(int dpi) {
        Display* display = XOpenDisplay(sandbox_->display().c_str());
        if (display == nullptr) return false;
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(display, False);
        XCloseDisplay(display);
        return true;
    }

    ScreenRect Scaled(const ScreenRect& r, double scale) {
        return {static_cast<int>(r.x * scale), static_cast<int>(r.y * scale),
                static_cast<int>(r.width * scale), static_cast<int>(r.height * scale)};
    }

    void ClickAt(tool_page::Spot spot, double scale) {
        const ScreenRect place = driver_->Place();
        driver_->screen().Click(place.x + static_cast<int>(spot.x * scale),
                                place.y + static_cast<int>(spot.y * scale));
    }

    bool WaitForPixel(tool_page::Spot spot, double scale, uint32_t colour) {
        return driver_->WaitForPagePixel(
            {static_cast<int>(spot.x * scale), static_cast<int>(spot.y * scale)}, colour,
            std::chrono::seconds(20));
    }
};

TEST_F(ScaledDesktop, TheWindowGrowsWithTheScaleLooksTheSameOnlySharperAndAnswersWhereItShows) {
    // Room for the 2x window and the drag, as on a laptop's 2x screen.
    SandboxOptions options;
    options.screenWidth = 2560;
    options.screenHeight = 1600;
    EnterSandbox(options);
    if (!Ready()) return;
    const std::string artifacts = std::string(IEFIX_E2E_ARTIFACTS) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Picture plainText;
    Picture plainPage;
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(testing::Message() << "Xft.dpi " << dpi);
        const double scale = dpi / 96.0;
        ASSERT_TRUE(SetDesktopDpi(dpi)) << "cannot reach " << sandbox_->display();
        StartDriver();
        if (!Ready()) return;

        // The window: its 96-dpi size times the scale.
        const ScreenRect place = driver_->Place();
        EXPECT_EQ(place.width, static_cast<int>(tool_page::kWidth * scale));
        EXPECT_EQ(place.height, static_cast<int>(tool_page::kHeight * scale));

        // The pointer off the window, where the last run's finish click left it over the button.
        driver_->screen().Drag(0, 0, 1, 1, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        // The page looks like the 1x one brought to this size, and its text is drawn for the
        // device: edges as narrow as at 1x, where the 1x page enlarged has them wider.
        const Screenshot shot = driver_->screen().Capture();
        WindowOnly(shot, place).WritePng(artifacts + "/window-" + std::to_string(dpi) + "dpi.png");
        const ScreenRect window{place.x, place.y, place.width, place.height};
        const Picture page = Cut(shot, window);
        ScreenRect text = Scaled(kIntroText, scale);
        text.x += place.x;
        text.y += place.y;
        const Picture intro = Cut(shot, text);
        if (dpi == 96) {
            plainText = intro;
            plainPage = page;
            EXPECT_GT(EdgeWidth(intro), 0) << "the intro has text to measure";
        } else {
            const Picture reduced = Reduced(page, scale, plainPage.width, plainPage.height);
            EXPECT_LT(MeanDifference(reduced, plainPage), 12) << "the same page, only larger";
            const double sharp = EdgeWidth(intro);
            const double blurred = EdgeWidth(Enlarged(plainText, scale));
            std::printf(
                "%d dpi: text edges %.2f px (1x: %.2f, 1x enlarged: %.2f), %.1f mean "
                "difference from the 1x page\n",
                dpi, sharp, EdgeWidth(plainText), blurred, MeanDifference(reduced, plainPage));
            EXPECT_GT(sharp, 0);
            EXPECT_LT(sharp, blurred * 0.8) << "text drawn for the device, not enlarged";
            EXPECT_LT(sharp, EdgeWidth(plainText) * 1.5) << "edges as narrow as at 1x";
        }

        // The title band moves the window by the pointer's own travel; the page sees whole CSS
        // pixels, so at a fractional scale the window may end a device pixel off.
        driver_->DragTitleBand(90, 40);
        const ScreenRect moved = driver_->Place();
        const int slack = scale == std::floor(scale) ? 0 : 1;
        EXPECT_NEAR(moved.x - place.x, 90, slack);
        EXPECT_NEAR(moved.y - place.y, 40, slack);

        // The repair button where the scaled page shows it starts the repair; the finish
        // button in its place ends the tool.
        ClickAt(tool_page::kRepairButton, scale);
        EXPECT_TRUE(WaitForPixel(tool_page::kBadge, scale, tool_page::kDoneBadgeColour))
            << "the repair never finished on the page";
        ClickAt(tool_page::kRepairButton, scale);
        EXPECT_EQ(driver_->WaitForExit(), 0);
        driver_.reset();
    }
}

TEST_F(ScaledDesktop, AChangeOfScaleWhileTheToolRunsRedrawsItAtTheNewOne) {
    SandboxOptions options;
    options.screenWidth = 2560;
    options.screenHeight = 1600;
    EnterSandbox(options);
    if (!Ready()) return;
    ASSERT_TRUE(SetDesktopDpi(96));
    StartDriver();
    if (!Ready()) return;
    const ScreenRect before = driver_->Place();
    ASSERT_EQ(before.width, tool_page::kWidth);
    const Picture plainText = Cut(
        driver_->screen().Capture(),
        {before.x + kIntroText.x, before.y + kIntroText.y, kIntroText.width, kIntroText.height});

    // The desktop's settings turn to 2x: the window grows from its corner and the page is drawn
    // for the new scale, as it is when the tool starts at 2x.
    ASSERT_TRUE(SetDesktopDpi(192));
    ScreenRect after = driver_->Place();
    for (int i = 0; i < 100 && after.width != 2 * tool_page::kWidth; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = driver_->Place();
    }
    EXPECT_EQ(after.width, 2 * tool_page::kWidth);
    EXPECT_EQ(after.height, 2 * tool_page::kHeight);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    ASSERT_TRUE(WaitForPixel(tool_page::kTitleBand, 2.0, tool_page::kTitleBandColour));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ScreenRect text = Scaled(kIntroText, 2.0);
    const Picture intro = Cut(driver_->screen().Capture(),
                              {after.x + text.x, after.y + text.y, text.width, text.height});
    EXPECT_LT(EdgeWidth(intro), EdgeWidth(Enlarged(plainText, 2.0)) * 0.8);

    // The close button answers where the page now shows it.
    ClickAt(tool_page::kCloseButton, 2.0);
    EXPECT_EQ(driver_->WaitForExit(), 0);
}

}  // namespace
