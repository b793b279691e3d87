// A view drawn at a device scale: the page is laid out in CSS pixels and drawn with scale device
// pixels to each, and everything the view takes or gives (size, pointer, caret, changed areas)
// is in device pixels.
#include <cmath>
#include <string>

#include "support/temp_dir.h"
#include "view_fixture.h"
#include "webengine/media_resolution.h"

namespace {

// A red box, a field, a vector image whose blue half starts in the middle of one of its CSS
// pixels' worth of device pixels only when the image was enlarged as a bitmap, and a marker
// whose colour says which resolution queries hold.
constexpr const char* kPage =
    "<!DOCTYPE html><html><head><style>"
    "body { margin: 0 }"
    "#box { position: absolute; left: 10px; top: 20px; width: 30px; height: 10px;"
    "       background: #ff0000 }"
    "#vector { position: absolute; left: 50px; top: 0 }"
    "#field { position: absolute; left: 100px; top: 60px; width: 80px; height: 20px }"
    "#marker { position: absolute; left: 0; top: 40px; width: 8px; height: 8px;"
    "          background: #808080 }"
    "@media (min-resolution: 144dpi) { #marker { background: #00ff00 } }"
    "@media (min-resolution: 2dppx) { #marker { background: #0000ff } }"
    "</style></head><body>"
    "<div id=box onclick='window.clicks = (window.clicks || 0) + 1'></div>"
    "<img id=vector src=half.svg>"
    "<input id=field>"
    "<div id=marker></div>"
    "</body></html>";

constexpr const char* kHalfBlueSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
    "<rect x='5' width='15' height='20' fill='#0000ff'/></svg>";

class DeviceScaleTest : public ViewTest {
  protected:
    double Number(const wchar_t* script) { return std::stod(Eval(script)); }
};

TEST_F(DeviceScaleTest, ThePageIsLaidOutInCssPixelsAndDrawnInDevicePixels) {
    struct Case {
        double scale;
        Rgb marker;
    };
    const Rgb gray{128, 128, 128}, green{0, 255, 0}, blue{0, 0, 255}, red{255, 0, 0};
    const Rgb white{255, 255, 255};
    const Case cases[] = {{1.0, gray}, {1.5, green}, {2.0, blue}, {3.0, blue}};
    TempDir::Write(dir.File("half.svg"), kHalfBlueSvg);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const double s = c.scale;
        auto at = [s](double css) { return static_cast<int>(std::floor(css * s)); };
        view->setDeviceScale(s);
        OpenHtml(kPage, at(200), at(100));

        EXPECT_EQ(Eval(L"innerWidth + 'x' + innerHeight"), L"200x100");
        EXPECT_DOUBLE_EQ(Number(L"devicePixelRatio"), s);

        // The box covers [10, 40) x [20, 30) CSS pixels, so scale times that in the bitmap.
        EXPECT_EQ(Pixel(at(10), at(20)), red);
        EXPECT_EQ(Pixel(at(40) - 1, at(30) - 1), red);
        EXPECT_EQ(Pixel(at(40) + 1, at(25)), white);
        EXPECT_EQ(Pixel(at(25), at(30) + 1), white);
        EXPECT_EQ(Pixel(at(4), at(44)), c.marker) << "resolution queries";

        // Vector images are drawn for the device: at whole scales the edge of the blue half is
        // one clean step, where an enlarged bitmap would smear it over a pixel or two.
        if (s == std::floor(s)) {
            EXPECT_EQ(Pixel(at(55) - 1, at(10)), white);
            EXPECT_EQ(Pixel(at(55), at(10)), blue);
        }

        // Pointer points are device pixels.
        Click(at(38), at(28));
        Click(at(42), at(28));
        EXPECT_EQ(Eval(L"String(window.clicks)"), L"1");

        // So is the caret of the field clicked into, and the area a change repaints.
        view->focus();
        Click(at(110), at(70));
        const wvRect caret = view->getCaret();
        EXPECT_GE(caret.x, at(100));
        EXPECT_LT(caret.x, at(112));
        EXPECT_GE(caret.y, at(60));
        EXPECT_LE(caret.y + caret.h, at(80));
        EXPECT_GE(caret.h, at(10));
        view->unfocus();

        buffer.updates.clear();
        view->runJS(L"document.getElementById('box').style.background = '#00ff00'");
        view->tick();
        EXPECT_EQ(Pixel(at(39), at(29)), green);
        EXPECT_TRUE(buffer.covers(at(39), at(29))) << "the changed area is reported where it is";
    }
}

TEST_F(DeviceScaleTest, ScalesOutsideOneToFourAreHeldToThem) {
    const struct {
        double asked;
        double given;
    } cases[] = {{0.5, 1}, {0, 1}, {-2, 1}, {NAN, 1}, {4, 4}, {9, 4}, {1.25, 1.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked);
        view->setDeviceScale(c.asked);
        OpenHtml("<p>x</p>", 400, 200);
        EXPECT_DOUBLE_EQ(Number(L"devicePixelRatio"), c.given);
        EXPECT_EQ(Eval(L"String(innerWidth)"),
                  std::to_wstring(static_cast<int>(std::ceil(400 / c.given - 1e-9))));
    }
}

TEST(MediaQueryForLayoutTest, ResolutionsAreHandedOverInDpcmAndTheRestStays) {
    const struct {
        const char* query;
        const char* handedOver;
    } cases[] = {
        {"@media (min-resolution: 2dppx)", "@media (min-resolution: 75.7874dpcm)"},
        {"@media screen and (resolution:1.5x)", "@media screen and (resolution: 56.8898dpcm)"},
        {"@media (-webkit-min-device-pixel-ratio: 2), (min-resolution: 192dpi)",
         "@media (min-resolution: 75.7874dpcm), (min-resolution: 75.7874dpcm)"},
        {"@media (MAX-Device-Pixel-Ratio: 1.25)", "@media (max-resolution: 47.4409dpcm)"},
        {"@media (min-width: 2px) and (max-resolution: 2dpcm)",
         "@media (min-width: 2px) and (max-resolution: 2dpcm)"},
        {"@media (min-resolution: 2em)", "@media (min-resolution: 2em)"},
        {"@media (min-resolution: -2dppx)", "@media (min-resolution: -2dppx)"},
        {"@media (-webkit-device-pixel-ratio: 2dppx)",
         "@media (-webkit-device-pixel-ratio: 2dppx)"},
        {"@media (resolution: 2dppx", "@media (resolution: 2dppx"},
        {"@media print", "@media print"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webengine::MediaQueryForLayout(c.query), c.handedOver) << c.query;
    }
}

}  // namespace
