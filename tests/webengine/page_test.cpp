// Loading pages and what they look like.
#include <sys/stat.h>

#include <string>

#include "view_fixture.h"

namespace {

// Reference colours that Pixel results are compared with exactly, so box edges must be drawn as
// solid fills with no blending.
const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};

// Dark means the channel sum is below 384. Black text (sum 0) counts, but pure red (sum 255) and
// pure blue also count, so InkIn only gives sensible results on a white ground.
bool IsDark(const Rgb& c) {
    return c.r + c.g + c.b < 3 * 128;
}

class PageTest : public ViewTest {
  protected:
    // Dark pixels inside a box: their count and the rows they span.
    struct Ink {
        // Counts every dark pixel in the scanned area. Zero means the four bounds below still hold
        // their start values.
        int count = 0;
        // Top and left start far above any coordinate, and bottom and right start at -1. The first
        // dark pixel then sets all four through min and max, and an empty area leaves an inverted
        // box.
        int top = 1 << 30;
        int bottom = -1;
        int left = 1 << 30;
        int right = -1;
    };
    // Scans the w by h area whose top left is (x, y), row by row. The far edges are excluded, so
    // InkIn(0, 50, 200, 50) covers rows 50 to 99 only.
    Ink InkIn(int x, int y, int w, int h) {
        Ink ink;
        for (int yy = y; yy < y + h; ++yy) {
            for (int xx = x; xx < x + w; ++xx) {
                if (!IsDark(Pixel(xx, yy))) continue;
                ++ink.count;
                ink.top = std::min(ink.top, yy);
                ink.bottom = std::max(ink.bottom, yy);
                ink.left = std::min(ink.left, xx);
                ink.right = std::max(ink.right, xx);
            }
        }
        return ink;
    }
};

TEST_F(PageTest, BoxesLandWhereStyleSheetsPutThem) {
    OpenHtml(R"H(<html><head><style>
        body { margin: 0; }
        #a { position: absolute; left: 10px; top: 10px; width: 50px; height: 30px; background: #ff0000; }
        .b { margin: 60px 0 0 100px; width: 40px; height: 20px; background-color: rgb(0,0,255); }
        </style></head><body><div id="a"></div><div class="b"></div></body></html>)H");
    // With body margin 0, #a covers x 10..59 and y 10..39, and .b's margins place it at x 100..139
    // and y 60..79. Each pair of probes checks the last pixel inside a box and the first one
    // outside it.
    EXPECT_EQ(Pixel(10, 10), kRed);
    EXPECT_EQ(Pixel(59, 39), kRed);
    EXPECT_EQ(Pixel(60, 40), kWhite);
    EXPECT_EQ(Pixel(100, 60), kBlue);
    EXPECT_EQ(Pixel(139, 79), kBlue);
    EXPECT_EQ(Pixel(140, 80), kWhite);
    // Only one update may follow the load, and its size must match the whole 400 by 200 view.
    ASSERT_EQ(buffer.updates.size(), 1u);
    EXPECT_EQ(buffer.updates[0].w, 400) << "the first frame reports the whole view";
    EXPECT_EQ(buffer.updates[0].h, 200);
}

TEST_F(PageTest, LatinAndChineseTextIsDrawn) {
    OpenHtml(R"H(<html><body style="margin:0; font-size: 40px">
        <div style="height:50px">Hello</div>
        <div style="height:50px">你好世界</div>
        <div style="height:50px"><span>一</span></div></body></html>)H");
    // The three 50px-high divs stack at y 0, 50 and 100, so each band holds exactly one line of
    // 40px text.
    Ink latin = InkIn(0, 0, 200, 50);
    Ink cjk = InkIn(0, 50, 200, 50);
    EXPECT_GT(latin.count, 100);
    EXPECT_GT(cjk.count, 100);
    // Four glyphs at 40px must spread over more than 120px. Fewer glyphs, or a single fallback
    // box, would not.
    EXPECT_GT(cjk.right - cjk.left, 120) << "four full-width characters";
    // "一" is a single horizontal stroke: wide and flat. A missing-glyph box would be as tall
    // as the line.
    Ink one = InkIn(0, 100, 100, 50);
    // ASSERT rather than EXPECT, because with no ink the bounds keep their start values and the
    // span checks below would mean nothing.
    ASSERT_GT(one.count, 20);
    EXPECT_GT(one.right - one.left, 25);
    EXPECT_LT(one.bottom - one.top, 8);
}

TEST_F(PageTest, ChineseTextWrapsWithoutSpaces) {
    OpenHtml(R"H(<html><body style="margin:0; font-size: 20px">
        <div style="width: 100px">这是一段没有空格的很长的中文文字</div></body></html>)H");
    // The first band takes rows 0..21 of 20px text. Its ink must end by x 100, which shows the
    // line wrapped at the div's width instead of running past it.
    Ink firstLine = InkIn(0, 0, 400, 22);
    Ink below = InkIn(0, 24, 400, 60);
    EXPECT_LE(firstLine.right, 100);
    EXPECT_GT(below.count, 50) << "the rest continues on the next lines";
}

TEST_F(PageTest, LinkedStyleSheetsScriptsAndImagesLoadRelativeToThePage) {
    // A 4x4 PNG of pure red, written by hand, and a style sheet (importing another beside it) and
    // a script in sub-folders.
    Open(Fixture("linked/page.html"));
    EXPECT_EQ(Pixel(5, 5), kBlue) << "style sheet from a sub-folder";
    EXPECT_EQ(Pixel(2, 42), kRed) << "image relative to the page";
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Pixel(5, 48), (Rgb{0, 255, 0})) << "sheet imported by the linked sheet, by a string";
    EXPECT_EQ(Eval(L"document.title"), L"linked script ran");
}

TEST_F(PageTest, MissingPageShowsAnErrorPageAndKeepsWorking) {
    std::wstring url;
    // The handler takes captureless lambdas, which cannot reach locals. The URL therefore comes
    // back through a function-static pointer, set before the handler is installed.
    static std::wstring* seen;
    seen = &url;
    // The first callback is null. Only the URL callback is set, and here it records the address of
    // the page that could not be read.
    wvClientHandler handler{nullptr, [](const wvClientHandler*, const wchar_t* u) { *seen = u; }};
    view->setClientHandler(&handler);
    std::string missing = dir.File("no-such-page.html");
    Open(std::wstring(missing.begin(), missing.end()));
    // Even for a missing file, the URL must be reported, something must be drawn, and script must
    // still run afterwards.
    EXPECT_NE(url.find(L"no-such-page.html"), std::wstring::npos);
    EXPECT_GT(InkIn(0, 0, 400, 200).count, 0) << "an explanation is shown";
    EXPECT_EQ(Eval(L"6*7"), L"42");
}

TEST_F(PageTest, UrlAndTitleAreReported) {
    struct Seen {
        std::wstring url, title;
        int titles = 0;
    };
    // Static for the same reason as in the previous test. It is reset on entry because a static
    // keeps its values between runs in one process.
    static Seen seen;
    seen = {};
    wvClientHandler handler{[](const wvClientHandler*, const wchar_t* t) {
                                seen.title = t;
                                ++seen.titles;
                            },
                            [](const wvClientHandler*, const wchar_t* u) { seen.url = u; }};
    view->setClientHandler(&handler);
    // The title has spaces at both ends and a run of spaces inside; the reported title must have
    // them trimmed and collapsed.
    OpenHtml("<html><head><title> Repair   tool </title></head><body></body></html>");
    EXPECT_EQ(seen.url.rfind(L"file:///", 0), 0u);
    EXPECT_NE(seen.url.find(L"page.html"), std::wstring::npos);
    EXPECT_EQ(seen.title, L"Repair tool");
    view->runJS(L"document.title = '完成'");
    EXPECT_EQ(seen.title, L"完成");
    view->runJS(L"document.title = '完成'");
    // One report comes from the load and one from the first assignment. The identical second
    // assignment must not raise the count to 3.
    EXPECT_EQ(seen.titles, 2) << "an unchanged title is not reported again";
}

TEST_F(PageTest, BackslashRelativePathsFindTheFile) {
    mkdir(dir.File("sub").c_str(), 0700);
    TempDir::Write(dir.File("sub/page.html"), "<html><body><p id=x>here</p></body></html>");
    // The file is written with a forward slash but opened through a path with a backslash
    // separator, so the view has to accept either.
    std::string path = dir.File("sub\\page.html");
    Open(std::wstring(path.begin(), path.end()));
    EXPECT_EQ(Eval(L"document.getElementById('x').textContent"), L"here");
}

TEST_F(PageTest, UnsupportedFeaturesAreIgnored) {
    OpenHtml(R"H(<html><head><style>
        #g { display: grid; grid-template-columns: 1fr 1fr; background: linear-gradient(red, blue);
             transform: rotate(45deg); filter: blur(2px); }
        @supports (display: grid) { #g { color: red; } }
        </style></head><body style="margin:0">
        <div id="g"><canvas width=50 height=50></canvas><video src="x.mp4"></video><svg><circle r=5/></svg></div>
        <script>let a = () => 1; class K {}</script>
        <script>document.write('<p>no</p>'); fetch('http://example.invalid/');</script>
        <script type="module">import x from './x.js';</script>
        <script type="text/template"><p>not script</p></script>
        <div id="after" style="width:30px;height:30px;background:#0000ff"></div>
        <script>document.getElementById('after').setAttribute('data-ok', 'yes');</script>
        </body></html>)H");
    // The script after all the unsupported markup must still run. No p element may exist:
    // document.write's paragraph must not enter the tree, and the p inside the text/template
    // script is script text, not markup.
    EXPECT_EQ(Eval(L"document.getElementById('after').getAttribute('data-ok')"), L"yes");
    EXPECT_EQ(Eval(L"document.getElementsByTagName('p').length"), L"0");
}

TEST_F(PageTest, HostileMarkupIsBounded) {
    std::string deep;
    // 5000 nested divs before the text 'deep'.
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "deep";
    std::string wide(200000, 'x');
    OpenHtml("<html><body>" + deep + "<p title=\"" + wide + "\">" + wide +
             "</p>\xff\xfe\x00 bad bytes" +
             "<table><tr><td><table><tr><td>t</td></tr></table></td></tr></table></body></html>");
    // The 200000-character attribute must be kept at full length, and the deeply nested text must
    // still be in the body.
    EXPECT_EQ(Eval(L"document.getElementsByTagName('p')[0].title.length"), L"200000");
    EXPECT_EQ(Eval(L"document.body.textContent.indexOf('deep') >= 0"), L"true");
}

}  // namespace
