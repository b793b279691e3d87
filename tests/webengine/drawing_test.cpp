// Ordinary pages drawn the way a browser draws them, and pages that must not freeze the view.
#include <algorithm>
#include <cmath>
#include <string>

#include "support/temp_dir.h"
#include "view_fixture.h"

namespace {

// A pixel counts as ink when its channel sum is below 480, so its average channel is darker than
// 160. For example, (200,150,100) sums to 450 and is ink, while white (765) and a light grey of
// 238 per channel (714) are not.
bool IsInk(const Rgb& c) {
    return c.r + c.g + c.b < 3 * 160;
}

class DrawingTest : public ViewTest {
  protected:
    // Counts the ink pixels in the w by h box whose top-left corner is (x,y), adding each bool
    // from IsInk as 0 or 1.
    int InkCount(int x, int y, int w, int h) {
        int count = 0;
        for (int yy = y; yy < y + h; ++yy) {
            for (int xx = x; xx < x + w; ++xx) count += IsInk(Pixel(xx, yy));
        }
        return count;
    }
    // Rows that hold ink, as runs [top, bottom).
    std::vector<std::pair<int, int>> InkRows(int x, int y, int w, int h) {
        // Holds the runs in top-to-bottom order; a run is one or more neighbouring rows that each
        // hold ink in the given columns.
        std::vector<std::pair<int, int>> rows;
        for (int yy = y; yy < y + h; ++yy) {
            bool ink = InkCount(x, yy, w, 1) > 0;
            // A new run starts only when this row has ink and the last run does not end exactly
            // here, which means the row above was blank. For example, ink on rows 3, 4 and 7 gives
            // the runs [3,5) and [7,8).
            if (ink && (rows.empty() || rows.back().second != yy)) rows.push_back({yy, yy + 1});
            // Extends the current run, whether it was just opened or continues from the row above.
            if (ink) rows.back().second = yy + 1;
        }
        return rows;
    }
    // std::stod throws if the script's result does not start with a number, which makes the test
    // fail rather than compare garbage.
    double Number(const wchar_t* script) { return std::stod(Eval(script)); }
    // Each channel is compared on its own, so two colours pass only when all three differ by at
    // most the tolerance.
    static bool Near(const Rgb& a, const Rgb& b, int tolerance = 3) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
};

TEST_F(DrawingTest, LineBreaksAndNormalLineHeightFollowTheFont) {
    OpenHtml(
        "<body style='margin:0'><p id=p style='margin:0;font-size:16px'>A<br>B<br>C</p>"
        "<p id=cjk lang=zh style='margin:0'>A<br>B</p></body>");
    // Only the left 40 px of the top 60 rows are scanned, so the three short lines of the first
    // paragraph are what is counted.
    auto rows = InkRows(0, 0, 40, 60);
    ASSERT_EQ(rows.size(), 3u) << "each <br> starts a new line";
    // A browser's "normal" line height for the default font is about 1.15-1.2 em.
    double height = Number(L"document.getElementById('p').offsetHeight");
    EXPECT_GE(height, 3 * 17);
    EXPECT_LE(height, 3 * 20);
    // The distance between two line tops is one line height. For example, an offsetHeight of 54
    // means 18 px per line, and the gap between the first two lines must be 17 to 19.
    EXPECT_NEAR(rows[1].first - rows[0].first, height / 3, 1.0);
}

// A browser lets the top margins of a list, its first item and the paragraph in it collapse
// into one: the first line starts 16 px down, not 32, on the first frame and every one after.
TEST_F(DrawingTest, MarginsOfNestedFirstChildrenCollapseFromTheFirstFrame) {
    const std::string page =
        "<!DOCTYPE html><body style='margin:0;font-size:16px'><ul><li><p id=p>Total</p></li></ul>"
        "<ol><li><div><p id=q>deep</p></div></li></ol></body>";
    OpenHtml(page);
    // Taken before any resize, so it is the very first layout that is compared later.
    auto firstFrame = InkRows(0, 0, 200, 200);
    EXPECT_EQ(Number(L"document.getElementById('p').getBoundingClientRect().top"), 16);
    // Resizing away and back forces a fresh layout at the same width, which must draw the same
    // rows as the first frame.
    view->resize(401, 200);
    view->resize(400, 200);
    view->tick();
    EXPECT_EQ(InkRows(0, 0, 200, 200), firstFrame);
}

TEST_F(DrawingTest, UnreadableValuesLeaveTheEarlierOneAndNewColourFormsAreRead) {
    struct Case {
        const char* style;
        Rgb colour;
    };
    const Case cases[] = {
        {"background:#0a0; background:linear-gradient(red,blue)", {0, 170, 0}},
        {"background:#0a0; background:var(--x)", {0, 170, 0}},
        {"background-color:#0a0; background-color:nonsense", {0, 170, 0}},
        {"background:hsl(240,100%,50%)", {0, 0, 255}},
        {"background:hsla(0,100%,50%,0.5)", {255, 128, 128}},
        {"background:#0000ff80", {127, 127, 255}},
        {"background:#f00f", {255, 0, 0}},
    };
    // Each case becomes its own 10 px stripe stacked from the top, in the order of the array.
    std::string html = "<body style='margin:0'>";
    for (const Case& c : cases) {
        html += "<div style='height:10px;" + std::string(c.style) + "'></div>";
    }
    OpenHtml(html);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Samples the middle of stripe i, at y = i*10+5; for example, the fifth case is read at y
        // 45. The translucent cases are expected blended over the white page. Half-transparent red
        // gives about (255,128,128), and #0000ff80 (alpha 128 of 255) gives about (127,127,255).
        // In the first three cases the later declaration is dropped, so #0a0, that is (0,170,0),
        // shows.
        Rgb seen = Pixel(5, static_cast<int>(i) * 10 + 5);
        EXPECT_TRUE(Near(seen, cases[i].colour)) << cases[i].style << ": " << seen;
    }
}

TEST_F(DrawingTest, WeightsAndFontRelativeUnitsMatchABrowser) {
    OpenHtml(
        "<body style='margin:0;font-size:16px'>"
        "<div style='height:20px;font-weight:400'>WWWWWW</div>"
        "<div style='height:20px;font-weight:600'>WWWWWW</div>"
        "<div style='height:20px;font-weight:bold'>WWWWWW</div>"
        "<div id=ex style='width:10ex;height:4px'></div>"
        "<div id=ch style='width:10ch;height:4px'></div>"
        "<pre id=mono style='margin:0'>mono</pre></body>");
    // The three text rows start at y 0, 20 and 40, matching the 20 px div heights.
    int regular = InkCount(0, 0, 120, 20);
    int semibold = InkCount(0, 20, 120, 20);
    int bold = InkCount(0, 40, 120, 20);
    // Integer arithmetic: if regular is 400 ink pixels, semibold must exceed 500.
    EXPECT_GT(semibold, regular * 5 / 4) << "600 is drawn bold";
    // The tolerance is a tenth of bold's count; for example, bold at 600 allows semibold from 540
    // to 660.
    EXPECT_NEAR(semibold, bold, bold / 10);
    // DejaVu Sans: x-height about 0.55 em, "0" about 0.64 em wide.
    EXPECT_NEAR(Number(L"document.getElementById('ex').offsetWidth"), 87, 10);
    // At 16 px, 0.55 em times 10 is 88 px for ex, and 0.64 em times 10 is about 102 px for ch,
    // each checked within 10 px.
    EXPECT_NEAR(Number(L"document.getElementById('ch').offsetWidth"), 102, 10);
    // Monospace text is 13 px in a 16 px page, as in browsers.
    EXPECT_NEAR(Number(L"document.getElementById('mono').offsetHeight"), 15, 2);
}

TEST_F(DrawingTest, FormControlsShowTheirText) {
    OpenHtml(
        "<body style='margin:0'>"
        "<div style='height:40px'><input id=go type=submit value=Go></div>"
        "<div style='height:40px'><input id=name value=Hello></div>"
        "<div style='height:40px'><input id=empty></div>"
        "<div style='height:40px'><input id=pw type=password value=abc></div></body>");
    // Each field sits in its own 40 px div, so field n's text band is probed from y = 40n+4.
    EXPECT_GT(InkCount(4, 4, 40, 14), 10) << "the submit button's label";
    EXPECT_LT(Number(L"document.getElementById('go').offsetWidth"), 60) << "sized to its label";
    EXPECT_GT(InkCount(4, 44, 60, 14), 10) << "the field's value";
    // Exactly zero: any ink here would mean text was drawn in a field with no value.
    EXPECT_EQ(InkCount(4, 84, 60, 14), 0) << "an empty field shows no text";
    EXPECT_GT(InkCount(4, 124, 60, 14), 5) << "a password shows bullets";
}

TEST_F(DrawingTest, ImagesOfEveryDesktopFormatAndAltTextForThoseThatFail) {
    // A 1x1 red GIF and a blue SVG square, drawn at 20x20.
    const unsigned char kGif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                  0,   0xff, 0,   0,   0,   0,   0, ',', 0, 0, 0,    0,
                                  1,   0,    1,   0,   0,   2,   2, 'D', 1, 0, ';'};
    // The byte count is passed explicitly so the zero bytes inside the array are written too.
    TempDir::Write(dir.File("red.gif"),
                   std::string(reinterpret_cast<const char*>(kGif), sizeof kGif));
    TempDir::Write(dir.File("blue.svg"),
                   "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                   "<rect width='20' height='20' fill='#0000ff'/></svg>");
    // The content cannot decode as an image, so the page must fall back to the alt text.
    TempDir::Write(dir.File("broken.png"), "\x89PNG not really");
    OpenHtml(
        "<body style='margin:0'><div style='height:30px'><img src=red.gif width=20 height=20>"
        "<img src=blue.svg></div>"
        "<div style='height:30px'><img src=broken.png alt='Logo'></div>"
        "<div style='height:30px'><img src=missing.png alt='Logo'></div>"
        "<div style='height:30px'><img id=icon src=missing.png></div>"
        "<div style='height:30px'><img id=sized src=missing.png width=50 height=25></div></body>");
    // A wider tolerance of 16 is allowed here, since the 1x1 GIF is scaled up to 20x20.
    EXPECT_TRUE(Near(Pixel(10, 10), Rgb{255, 0, 0}, 16)) << Pixel(10, 10);
    // The SVG follows the 20 px wide GIF on the same line, so x 30 falls inside it.
    EXPECT_EQ(Pixel(30, 10), (Rgb{0, 0, 255}));
    // The second div spans rows 30 to 60; the next check covers the third div, rows 60 to 90.
    EXPECT_GT(InkCount(0, 30, 60, 30), 20) << "alt text of an image that cannot be decoded";
    EXPECT_GT(InkCount(0, 60, 60, 30), 20) << "alt text of an image that is not there";
    // Without alt text, the broken-image picture, in a 16 px box or the size the page gives.
    EXPECT_EQ(Number(L"document.getElementById('icon').offsetWidth"), 16);
    EXPECT_EQ(Number(L"document.getElementById('sized').offsetWidth"), 50);
    EXPECT_EQ(Number(L"document.getElementById('sized').offsetHeight"), 25);
    // #icon is in the fourth div, which begins at y 90, and is 16 px square.
    EXPECT_GT(InkCount(0, 90, 16, 16), 10) << "broken-image picture";
}

TEST_F(DrawingTest, PresentationalAttributesOfOlderPagesApply) {
    OpenHtml(
        "<body bgcolor='#ffff00' text='#0000ff' style='margin:0'>"
        "<table border=3 cellpadding=10 cellspacing=0><tr><td>T</td></tr></table>"
        "<hr size=6 noshade color='#ff0000'>"
        "<font color=red>F</font></body>");
    // This point lies away from the table, rule and text, so only the body's bgcolor shows there.
    EXPECT_EQ(Pixel(300, 150), (Rgb{255, 255, 0})) << "body bgcolor";
    // At x 1 the pixel lies within the table's 3 px left border.
    EXPECT_EQ(Pixel(1, 10), (Rgb{128, 128, 128})) << "table border";
    // The text is blue (body text) and the cell's padding puts it 10 px inside the cell's own
    // 1 px border, itself inside the table's 3 px border.
    int textTop = -1;
    // Rows are scanned top down. The outer condition stops the scan after the first row holding a
    // blue pixel; the inner loop still finishes that row, and textTop keeps that row's y.
    for (int y = 0; y < 60 && textTop < 0; ++y) {
        for (int x = 0; x < 60; ++x) {
            Rgb c = Pixel(x, y);
            if (c.b > 150 && c.r < 100 && c.g < 100) textTop = y;
        }
    }
    // 3 px table border plus 1 px cell border plus 10 px padding puts the text at y 14 or lower.
    EXPECT_GE(textTop, 3 + 1 + 10) << "body text colour and cell padding";
}

// Colours and places read from Chromium's drawing of the same pages.
TEST_F(DrawingTest, RulesAndHeadingsOfOlderPagesLookAsInABrowser) {
    OpenHtml(
        "<!DOCTYPE html><body style='margin:0'><div style='height:10px'></div><hr>"
        "<h1 align=center style='margin:0'>Title</h1></body>",
        800, 200);
    // A grey inset line: dark above, light below.
    EXPECT_TRUE(Near(Pixel(50, 18), {154, 154, 154})) << Pixel(50, 18);
    EXPECT_TRUE(Near(Pixel(50, 19), {238, 238, 238})) << Pixel(50, 19);
    // 800 means no ink found yet; the loop stops at the first column with ink in rows 20 to 60,
    // which is the heading's left edge.
    int left = 800;
    for (int x = 0; x < 800 && left == 800; ++x) {
        if (InkCount(x, 20, 1, 40) > 0) left = x;
    }
    // A centred heading starting near x 350 in an 800 px view leaves about 100 px for "Title".
    EXPECT_NEAR(left, 350, 15) << "align=center on a heading";
}

TEST_F(DrawingTest, NestedListsMarkTheirItemsWithDiscCircleSquare) {
    OpenHtml(
        "<!DOCTYPE html><body style='margin:0'><ul><li>a<ul><li>b<ul><li>c</li></ul></li>"
        "</ul></li></ul></body>",
        300, 200);
    // Each marker stands in the 40 px before its item's text, one line below the one before.
    struct Level {
        int left;
        bool filledCentre;
        bool filledCorner;
    };
    // Each nesting level indents by 40 px, so the markers' search windows start at 16, 56 and 96.
    // A disc is filled at the centre only, a circle at neither point, and a square at both its
    // centre and its corner.
    const Level levels[] = {{16, true, false}, {56, false, false}, {96, true, true}};
    auto rows = InkRows(0, 0, 300, 200);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < std::size(levels); ++i) {
        SCOPED_TRACE(i);
        // Each ink row run is one list line, so run i holds level i's marker.
        const int top = rows[i].first;
        const int height = rows[i].second - rows[i].first;
        // The box of the marker's ink.
        int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
        for (int y = top; y < top + height; ++y) {
            for (int x = levels[i].left; x < levels[i].left + 20; ++x) {
                if (!IsInk(Pixel(x, y))) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        ASSERT_GE(x1, x0);
        // The centre of the marker's ink box is ink for a disc or square but not for a hollow
        // circle. The box's top-left corner is ink only for a square.
        EXPECT_EQ(IsInk(Pixel((x0 + x1) / 2, (y0 + y1) / 2)), levels[i].filledCentre);
        EXPECT_EQ(IsInk(Pixel(x0, y0)), levels[i].filledCorner);
    }
}

TEST_F(DrawingTest, BodyColourAttributesLoseToThePagesOwnRules) {
    struct Case {
        const char* style;
        Rgb link;
    };
    // With no style rule, the body's link attribute makes the link red; with a page rule for a,
    // the rule's #00aa00 must win instead.
    const Case cases[] = {
        {"", {255, 0, 0}},
        {"<style>a{color:#00aa00}</style>", {0, 170, 0}},
    };
    for (const Case& c : cases) {
        OpenHtml(std::string("<!DOCTYPE html><html><head>") + c.style +
                 "</head><body link='#ff0000' style='margin:0'><a href='#' "
                 "style='font-size:40px;font-weight:bold;text-decoration:none'>WWW</a></body>");
        // The most saturated pixel of the link's strokes.
        Rgb strongest{255, 255, 255};
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                Rgb p = Pixel(x, y);
                // Keeps the darkest pixel by channel sum, starting from white. For a red link this
                // settles near (255,0,0), whose sum is 255.
                if (p.r + p.g + p.b < strongest.r + strongest.g + strongest.b) strongest = p;
            }
        }
        // A tolerance of 8 allows for edge smoothing even on the strongest stroke pixel.
        EXPECT_TRUE(Near(strongest, c.link, 8)) << c.style << ": " << strongest;
    }
}

TEST_F(DrawingTest, CellsOfTablesLaidOutAsBlocksKeepTheirBackground) {
    // Enough cells five tables deep that the innermost levels are laid out as blocks.
    std::string cells;
    // 400 rows make the innermost table large enough that, five levels deep, it is laid out as
    // blocks.
    for (int i = 0; i < 400; ++i) cells += "<tr><td bgcolor='#ffcc00'>cell</td></tr>";
    std::string page = "<!DOCTYPE html><body style='margin:0'>";
    // Four wrapping tables plus #inner give five levels of nesting.
    for (int i = 0; i < 4; ++i) page += "<table bgcolor='#000080'><tr><td>";
    page += "<table id=inner bgcolor='#000080'>" + cells + "</table>";
    for (int i = 0; i < 4; ++i) page += "</td></tr></table>";
    OpenHtml(page + "</body>");
    // A zero width would mean the inner table was never laid out, so the pixel check below would
    // mean nothing.
    ASSERT_GT(Number(L"document.getElementById('inner').offsetWidth"), 0);
    int x =
        static_cast<int>(Number(L"document.getElementById('inner').getBoundingClientRect().left"));
    int y =
        static_cast<int>(Number(L"document.getElementById('inner').getBoundingClientRect().top"));
    // Four pixels inside the inner table's corner are expected to show the first cell's #ffcc00,
    // that is (255,204,0).
    EXPECT_TRUE(Near(Pixel(x + 4, y + 4), {255, 204, 0}, 8)) << Pixel(x + 4, y + 4);
}

TEST_F(DrawingTest, DeeplyNestedTablesAndUnclosedTagsDoNotFreezeTheView) {
    std::string tables;
    for (int i = 0; i < 20; ++i) tables += "<table><tr><td>";
    tables += "deep";
    for (int i = 0; i < 20; ++i) tables += "</td></tr></table>";
    OpenHtml("<body>" + tables + "</body>");
    EXPECT_GT(InkCount(0, 0, 400, 200), 10) << "the innermost text is still drawn";

    std::string unclosed = "<body>";
    // 1000 repeats of seven unclosed tags leave 7000 elements open at the end.
    for (int i = 0; i < 1000; ++i) unclosed += "<b><i><table><tr><td><ul><li><span>";
    OpenHtml(unclosed + "end</body>");
    // This part has no assertion: it passes if loading and a further frame both return.
    view->tick();
}

TEST_F(DrawingTest, LongDescendantSelectorsDoNotFreezeAndStillMatch) {
    std::string nested;
    for (int i = 0; i < 30; ++i) nested += "<div>";
    nested += "<span>x</span>";
    for (int i = 0; i < 30; ++i) nested += "</div>";
    // "p" followed by 12 " div" parts needs a p ancestor. The page has none, so this rule never
    // matches however long the chain of divs is.
    std::string never = "p";
    for (int i = 0; i < 12; ++i) never += " div";
    OpenHtml("<style>body{margin:0} " + never +
             " { color: red }\n"
             ".box div div div span { display:block; height:10px; background:#00ff00 }\n"
             ".none div div div span { background:#ff0000 }</style>"
             "<div class=box>" +
             nested + "</div>");
    // (2,2) lies in the first span, which only the .box rule makes a green 10 px block; no .none
    // element exists.
    EXPECT_EQ(Pixel(2, 2), (Rgb{0, 255, 0}));
}

}  // namespace
