// Text: fonts, metrics, extents and DrawText's flags, checked on the pixels drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/win_gdi.h"
#include "tests/platform/gdi_fixture.h"

using gdi_test::Canvas;
using gdi_test::Opaque;

namespace {

// The background every TextCanvas is filled with. Ink counts the pixels that differ from its
// opaque form.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Follows the LOGFONT sign rule tested below: negative asks for character height, positive for
// cell height. Copying at most LF_FACESIZE-1 characters leaves the zeroed last element as the
// terminator, so a long face name is cut off rather than left unterminated.
HFONT MakeFont(const wchar_t* face, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// A white canvas with black text in the given font, transparent background mode.
class TextCanvas : public Canvas {
  public:
    // Most tests use the default face and the -16 height. topDown picks the bitmap's row order,
    // for the bottom-up test.
    TextCanvas(int w, int h, const wchar_t* face = L"Microsoft YaHei", LONG height = -16,
               bool topDown = true)
        : Canvas(w, h, topDown), font_(MakeFont(face, height)) {
        Fill(kWhite);
        // The dc's previous font is kept so that the destructor can select it again before
        // deleting font_. That way font_ is never deleted while it is still selected.
        old_ = SelectObject(dc(), font_);
        SetBkMode(dc(), TRANSPARENT);
    }
    ~TextCanvas() {
        SelectObject(dc(), old_);
        DeleteObject(font_);
    }
    // The count and bounding box of the pixels that are not opaque white.
    Ink Ink() const { return InkOver(Opaque(kWhite)); }
    // DT_CALCRECT measures into r without drawing. The default rectangle has zero width at
    // (10,10). Flags that need a width, such as DT_WORDBREAK, take it from r.
    RECT Calc(const wchar_t* text, UINT flags, RECT r = {10, 10, 10, 10}) {
        DrawTextW(dc(), text, -1, &r, flags | DT_CALCRECT);
        return r;
    }

  private:
    HFONT font_;
    HGDIOBJ old_;
};

// Both edges are inclusive, so a box equal to outer counts as inside.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

::testing::AssertionResult SamePixels(const Canvas& a, const Canvas& b) {
    // Walks only a's size, so both canvases must match. It stops at the first differing pixel and
    // reports where it is.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.At(x, y) != b.At(x, y))
                return ::testing::AssertionFailure() << "differ at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

TEST(GdiText, InkLiesInsideTheCalculatedRectangleAndFillsMostOfIt) {
    struct Case {
        const wchar_t* text;
        UINT flags;
        LONG width;  // of the rectangle given to DT_CALCRECT
    } cases[] = {
        {L"Repair finished", DT_SINGLELINE, 0},
        {L"修复完成，请重新打开浏览器", DT_SINGLELINE, 0},
        {L"IE 主页修复 tool", DT_SINGLELINE, 0},
        {L"first line\nsecond, longer line", 0, 0},
        {L"正在修复，请稍候。修复完成后请重新打开浏览器。", DT_WORDBREAK, 120},
        {L"words that wrap onto several lines here", DT_WORDBREAK, 90},
        {L"gjpqy ÅÉ", DT_SINGLELINE, 0},
    };
    for (const Case& c : cases) {
        TextCanvas canvas(320, 200);
        // A zero width means no limit. The widths 120 and 90 force the wrapping cases onto several
        // lines.
        RECT calc = canvas.Calc(c.text, c.flags, RECT{10, 10, 10 + c.width, 10});
        EXPECT_EQ(calc.left, 10);
        EXPECT_EQ(calc.top, 10);
        EXPECT_GT(calc.right, calc.left);
        if (c.width > 0) {
            EXPECT_LE(calc.right - calc.left, c.width);
        }
        // The drawing room is the case's width or 300 pixels, by 180 tall. DT_NOCLIP lets any ink
        // outside the measured rectangle show, so that it fails Inside.
        RECT room{10, 10, 10 + (c.width > 0 ? c.width : 300), 190};
        int height = DrawTextW(canvas.dc(), c.text, -1, &room, c.flags | DT_NOCLIP);
        // DrawTextW returns the height drawn, which must equal the measured rectangle's height.
        EXPECT_EQ(height, calc.bottom - calc.top);
        auto ink = canvas.Ink();
        ASSERT_GT(ink.count, 0);
        EXPECT_TRUE(Inside(ink.box, calc))
            << "ink " << ink.box.left << "," << ink.box.top << "-" << ink.box.right << ","
            << ink.box.bottom << " calc " << calc.right << "," << calc.bottom;
        // Tight: the ink reaches close to the calculated edges.
        EXPECT_LE(calc.right - ink.box.right, 4);
        // The left edge may have up to 3 blank pixels. The bottom may be blank for up to half the
        // height, to leave room for descent space: a 22-pixel line may end its ink 11 pixels above
        // calc.bottom.
        EXPECT_LE(ink.box.left - calc.left, 3);
        EXPECT_LE(calc.bottom - ink.box.bottom, (calc.bottom - calc.top) / 2);
    }
}

// For a single line with DT_NOPREFIX, the extent and the DT_CALCRECT rectangle must be the same
// size. A font twice as tall must make both dimensions more than 1.5 times larger.
TEST(GdiText, ExtentsAgreeWithDrawTextAndGrowWithTheFont) {
    TextCanvas canvas(10, 10);
    const wchar_t* text = L"浏览器 Browser";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(wcslen(text)), &size));
    RECT calc = canvas.Calc(text, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(size.cx, calc.right - calc.left);
    EXPECT_EQ(size.cy, calc.bottom - calc.top);

    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    // At a character height of 16, the cell adds internal leading, so tmHeight is at least 16.
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 16);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SIZE empty{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"", 0, &empty));
    EXPECT_EQ(empty.cx, 0);
    // An empty string measures zero wide but still one full line tall.
    EXPECT_EQ(empty.cy, tm.tmHeight);

    HFONT big = MakeFont(L"Microsoft YaHei", -32);
    HGDIOBJ old = SelectObject(canvas.dc(), big);
    SIZE bigSize{};
    GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(wcslen(text)), &bigSize);
    // The 3/2 factor tolerates rounding rather than requiring exact doubling. If size.cx is 100,
    // bigSize.cx must exceed 150.
    EXPECT_GT(bigSize.cx, size.cx * 3 / 2);
    EXPECT_GT(bigSize.cy, size.cy * 3 / 2);
    SelectObject(canvas.dc(), old);
    DeleteObject(big);

    // Bad arguments fail.
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), text, -1, &size));
    // Unlike DrawTextW, the extent call accepts no -1 length, no null text and no null output.
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), nullptr, 3, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), text, 3, nullptr));
}

// A positive height is the cell height, so tmHeight lands within 1 of it. A negative height is the
// character height, so the cell is taller by exactly its internal leading. For example, for 20, a
// tmHeight of 23 needs tmInternalLeading of 3.
TEST(GdiText, HeightSignChoosesCellOrCharacterHeight) {
    TextCanvas canvas(4, 4);
    struct Case {
        const wchar_t* face;
        LONG height;
    } cases[] = {{L"Microsoft YaHei", 20}, {L"Tahoma", 20}, {L"SimSun", 24}, {L"Arial", 13}};
    for (const Case& c : cases) {
        HFONT cell = MakeFont(c.face, c.height), character = MakeFont(c.face, -c.height);
        TEXTMETRICW tmCell{}, tmChar{};
        // The previous font is saved and selected again before both fonts are deleted.
        HGDIOBJ old = SelectObject(canvas.dc(), cell);
        GetTextMetricsW(canvas.dc(), &tmCell);
        SelectObject(canvas.dc(), character);
        GetTextMetricsW(canvas.dc(), &tmChar);
        SelectObject(canvas.dc(), old);
        EXPECT_NEAR(tmCell.tmHeight, c.height, 1) << c.face;
        EXPECT_GT(tmChar.tmHeight, c.height) << c.face;
        EXPECT_EQ(tmChar.tmInternalLeading, tmChar.tmHeight - c.height) << c.face;
        DeleteObject(cell);
        DeleteObject(character);
    }
}

// Every face must give glyphs for the whole mixed text. That includes the Chinese aliases, an
// empty name and an unknown name.
TEST(GdiText, WindowsFaceNamesReachInstalledFontsThatHaveChineseGlyphs) {
    const wchar_t* faces[] = {L"Microsoft YaHei", L"微软雅黑", L"SimSun", L"宋体",
                              L"Tahoma",          L"Arial",    L"",       L"No Such Face"};
    const char* text = "修复完成 Repair 浏览器";
    for (const wchar_t* face : faces) {
        LOGFONTW lf{};
        lf.lfHeight = -14;
        std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        gdi::Font font(lf);
        PangoLayout* layout = gdi::NewLayout(font, text);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "tofu with face index";
        g_object_unref(layout);
    }
    // The count does see a missing glyph.
    LOGFONTW lf{};
    lf.lfHeight = -14;
    gdi::Font font(lf);
    // Guards against the counter being stuck at zero: this code point must yield a missing glyph.
    PangoLayout* layout = gdi::NewLayout(font, "\xF4\x8F\xBF\xBD");  // U+10FFFD
    EXPECT_GT(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);

    // A Chinese name and its English name, and names that differ only in case, reach the same
    // families. Different faces reach different ones. An empty face with FIXED_PITCH equals
    // Courier New.
    EXPECT_EQ(gdi::FamiliesForFace(L"微软雅黑", 0), gdi::FamiliesForFace(L"MICROSOFT YAHEI", 0));
    EXPECT_EQ(gdi::FamiliesForFace(L"宋体", 0), gdi::FamiliesForFace(L"SimSun", 0));
    EXPECT_NE(gdi::FamiliesForFace(L"宋体", 0), gdi::FamiliesForFace(L"微软雅黑", 0));
    EXPECT_EQ(gdi::FamiliesForFace(L"", FIXED_PITCH), gdi::FamiliesForFace(L"Courier New", 0));
}

TEST(GdiText, ChineseTextDrawsDistinctGlyphsNotBoxes) {
    // Each character's ink differs from the others' and from the box of a missing glyph.
    const wchar_t* glyphs[] = {L"国", L"中", L"修", L"\U0010FFFD"};
    std::vector<std::vector<uint32_t>> inks;
    for (const wchar_t* g : glyphs) {
        TextCanvas canvas(32, 32, L"微软雅黑", -24);
        RECT r{0, 0, 32, 32};
        DrawTextW(canvas.dc(), g, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        // More than 20 inked pixels, so a blank canvas or a near-empty one fails.
        ASSERT_GT(canvas.Ink().count, 20);
        // Copies all 32×32 pixels of the canvas, not just the ink.
        inks.emplace_back(canvas.bits(), canvas.bits() + 32 * 32);
    }
    for (size_t i = 0; i < inks.size(); ++i)
        for (size_t j = i + 1; j < inks.size(); ++j) {
            int different = 0;
            for (size_t k = 0; k < inks[i].size(); ++k) different += inks[i][k] != inks[j][k];
            // Every pair, including each character against the missing glyph at index 3, must
            // differ in more than 40 pixels.
            EXPECT_GT(different, 40) << i << " vs " << j;
        }
}

TEST(GdiText, TextDrawnOnAnOpaqueBackgroundStaysOpaque) {
    TextCanvas canvas(200, 40);
    SetTextColor(canvas.dc(), RGB(200, 30, 30));
    RECT r{0, 0, 200, 40};
    DrawTextW(canvas.dc(), L"透明 Alpha", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    ASSERT_GT(canvas.Ink().count, 0);
    // The red text is drawn over the white fill, and no pixel's top byte may drop below 0xFF.
    for (int i = 0; i < 200 * 40; ++i) ASSERT_EQ(canvas.bits()[i] >> 24, 0xFFu) << i;

    // On a transparent bitmap the opaque background mode fills the text's cell.
    Canvas clear(200, 40);
    SelectObject(clear.dc(), GetStockObject(DEFAULT_GUI_FONT));
    SetBkColor(clear.dc(), RGB(0, 0, 255));
    SIZE size{};
    GetTextExtentPoint32W(clear.dc(), L"Cell", 4, &size);
    ASSERT_TRUE(TextOutW(clear.dc(), 5, 6, L"Cell", 4));
    RECT cell{5, 6, 5 + size.cx, 6 + size.cy};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            // The cell is half-open: it spans [5, 5+cx) by [6, 6+cy).
            bool in = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
            ASSERT_EQ(clear.At(x, y) >> 24, in ? 0xFFu : 0u) << x << "," << y;
        }
}

// Edges marked -1 are not checked. The cell's left or top comes from the named edge, or else from
// the right or bottom minus the measured width or height. For example, with w=80 and h=21,
// DT_RIGHT|DT_BOTTOM gives a cell from 140,49 to 220,70.
TEST(GdiText, AlignmentFlagsPlaceTheText) {
    const RECT box{20, 10, 220, 70};
    struct Case {
        UINT flags;
        int wantLeft, wantRight, wantTop, wantBottom;  // -1: not checked
    } cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 20, -1, 10, -1},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, -1, 220, -1, 70},
    };
    for (const Case& c : cases) {
        TextCanvas canvas(240, 80);
        RECT r = box;
        DrawTextW(canvas.dc(), L"Align 对齐", -1, &r, c.flags);
        // Only the size is used. Calc measures at its default origin, not inside box.
        RECT calc = canvas.Calc(L"Align 对齐", c.flags);
        int w = calc.right - calc.left, h = calc.bottom - calc.top;
        auto ink = canvas.Ink();
        ASSERT_GT(ink.count, 0);
        // The text's cell sits against the named edges; its ink lies inside the cell.
        RECT cellBox{c.wantLeft >= 0 ? c.wantLeft : c.wantRight - w,
                     c.wantTop >= 0 ? c.wantTop : c.wantBottom - h, 0, 0};
        cellBox.right = cellBox.left + w;
        cellBox.bottom = cellBox.top + h;
        EXPECT_TRUE(Inside(ink.box, cellBox)) << c.flags;
        // The ink must reach within 4 pixels of the cell's right edge.
        EXPECT_LE(cellBox.right - ink.box.right, 4) << c.flags;
    }

    // Centred both ways: the ink's centre is the box's centre, and the result is the offset from
    // the top to the text's bottom.
    TextCanvas canvas(240, 80);
    RECT r = box;
    UINT centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    int bottom = DrawTextW(canvas.dc(), L"居中 Centre", -1, &r, centred);
    RECT calc = canvas.Calc(L"居中 Centre", centred);
    int h = calc.bottom - calc.top;
    // The box is 60 tall. With h=21 the result is (60-21)/2+21 = 19+21 = 40, using integer
    // division.
    EXPECT_EQ(bottom, (60 - h) / 2 + h);
    auto ink = canvas.Ink();
    // The box's centre is (120, 40).
    EXPECT_NEAR((ink.box.left + ink.box.right) / 2.0, 120, 3);
    EXPECT_NEAR((ink.box.top + ink.box.bottom) / 2.0, 40, 4);
}

TEST(GdiText, WordBreakWrapsAndNoClipDecidesWhetherOverflowShows) {
    const wchar_t* text = L"Please reopen the browser after the repair";
    TextCanvas canvas(400, 200);
    // Without DT_WORDBREAK, the 100-pixel width is ignored and the line runs to the text's length.
    RECT one = canvas.Calc(text, 0, RECT{0, 0, 100, 0});
    RECT wrapped = canvas.Calc(text, DT_WORDBREAK, RECT{0, 0, 100, 0});
    EXPECT_GT(one.right, 100);  // without a break the line is as long as the text
    EXPECT_LE(wrapped.right, 100);
    // The wrapped text must be at least three single lines tall.
    EXPECT_GE(wrapped.bottom, 3 * one.bottom);

    // Clipped to the rectangle unless DT_NOCLIP.
    RECT r{0, 0, 100, 20};
    DrawTextW(canvas.dc(), text, -1, &r, DT_SINGLELINE);
    EXPECT_TRUE(Inside(canvas.Ink().box, RECT{0, 0, 100, 20}));
    // Clears the first drawing so that only the unclipped one is measured.
    canvas.Fill(kWhite);
    DrawTextW(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // Ink past 150 proves the text ran beyond r's right edge at 100.
    EXPECT_GT(canvas.Ink().box.right, 150);
}

TEST(GdiText, EndEllipsisShortensTheLineToFit) {
    const wchar_t* text = L"C:\\Windows\\System32\\drivers\\etc\\hosts 文件已修复";
    TextCanvas canvas(400, 40);
    // Shortened to fit within 150, but by no more than 50 pixels, so the ellipsis leaves most of
    // the width used.
    RECT fits = canvas.Calc(text, DT_SINGLELINE | DT_END_ELLIPSIS, RECT{0, 0, 150, 0});
    EXPECT_LE(fits.right, 150);
    EXPECT_GT(fits.right, 100);
    RECT r{0, 0, 150, 40};
    DrawTextW(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    auto ellipsised = canvas.Ink();
    EXPECT_LE(ellipsised.box.right, 150);

    // Its last pixels differ from the plainly clipped line: the ellipsis is drawn.
    TextCanvas plain(400, 40);
    // The same rectangle without an ellipsis, so the two drawings differ only near the cut.
    DrawTextW(plain.dc(), text, -1, &r, DT_SINGLELINE);
    EXPECT_FALSE(SamePixels(canvas, plain));
    // Measuring against an empty rectangle gives the whole text's size.
    RECT own = canvas.Calc(text, DT_SINGLELINE | DT_END_ELLIPSIS, RECT{0, 0, 0, 0});
    EXPECT_EQ(own.right, canvas.Calc(text, DT_SINGLELINE, RECT{0, 0, 0, 0}).right);
    // A text that fits is left whole.
    RECT whole = canvas.Calc(L"hosts", DT_SINGLELINE | DT_END_ELLIPSIS, RECT{0, 0, 150, 0});
    EXPECT_EQ(whole.right, canvas.Calc(L"hosts", DT_SINGLELINE, RECT{0, 0, 150, 0}).right);
}

TEST(GdiText, PrefixAmpersandsUnderlineOrEscapeUnlessNoPrefix) {
    auto draw = [](const wchar_t* text, UINT flags) {
        auto canvas = std::make_unique<TextCanvas>(120, 30);
        RECT r{2, 2, 120, 30};
        DrawTextW(canvas->dc(), text, -1, &r, DT_SINGLELINE | flags);
        return canvas;
    };
    // "&&" shows a single ampersand, the same as "&" under DT_NOPREFIX.
    EXPECT_TRUE(SamePixels(*draw(L"a&&b", 0), *draw(L"a&b", DT_NOPREFIX)));
    // DT_HIDEPREFIX drops both the ampersand and the underline.
    EXPECT_TRUE(SamePixels(*draw(L"&File", DT_HIDEPREFIX), *draw(L"File", 0)));
    auto underlined = draw(L"&File", 0);
    auto plain = draw(L"File", 0);
    // The underline adds ink and does not end above the plain text's ink.
    EXPECT_GT(underlined->Ink().count, plain->Ink().count);
    EXPECT_GT(underlined->Ink().box.bottom, plain->Ink().box.bottom - 1);
    // Under DT_NOPREFIX, the ampersand itself is drawn.
    EXPECT_FALSE(SamePixels(*draw(L"&File", DT_NOPREFIX), *plain));
    TextCanvas measure(4, 4);
    // Measuring ignores the width of the prefix ampersand.
    EXPECT_EQ(measure.Calc(L"&File", 0).right, measure.Calc(L"File", 0).right);
}

TEST(GdiText, BottomUpBitmapsGetUprightText) {
    TextCanvas topDown(120, 30, L"Tahoma", -16, true);
    TextCanvas bottomUp(120, 30, L"Tahoma", -16, false);
    for (TextCanvas* c : {&topDown, &bottomUp}) {
        RECT r{0, 0, 120, 30};
        DrawTextW(c->dc(), L"Up 上", -1, &r, DT_SINGLELINE | DT_VCENTER);
    }
    EXPECT_GT(topDown.Ink().count, 0);
    // The same text, up to rounding in the antialiasing of mirrored glyph rendering.
    int worst = 0;
    // Compares every byte of every pixel between the two row orders. The largest difference must
    // stay at 8 or below.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            for (int shift : {0, 8, 16, 24}) {
                int a = static_cast<int>((topDown.At(x, y) >> shift) & 0xFF);
                int b = static_cast<int>((bottomUp.At(x, y) >> shift) & 0xFF);
                worst = std::max(worst, std::abs(a - b));
            }
    EXPECT_LE(worst, 8);
}

// Each bad argument returns 0 and draws nothing. That is why the ink count stays 0 after all the
// calls.
TEST(GdiText, BadDrawTextArgumentsFailQuietly) {
    TextCanvas canvas(20, 20);
    RECT r{0, 0, 20, 20};
    EXPECT_EQ(DrawTextW(canvas.dc(), L"x", -1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc(), L"x", -2, &r, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc(), nullptr, 3, &r, 0), 0);
    EXPECT_EQ(DrawTextW(nullptr, L"x", -1, &r, 0), 0);
    EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, L"x", -1));
    EXPECT_EQ(canvas.Ink().count, 0);
    // An explicit count includes the embedded NUL. The text is measured rather than refused.
    EXPECT_GT(DrawTextW(canvas.dc(), L"a\0b", 3, &r, DT_CALCRECT), 0);  // an embedded NUL
    // Only the given count is drawn.
    RECT calc{0, 0, 0, 0}, calcAll{0, 0, 0, 0};
    // A count of 1 measures only "a", so its width equals that of "a" alone.
    DrawTextW(canvas.dc(), L"abc", 1, &calc, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc(), L"a", -1, &calcAll, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, calcAll.right);
}

}  // namespace
