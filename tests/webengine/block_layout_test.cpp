// Where blocks stand, against where headless Chromium puts them on the same small page (800 px
// wide; the expected tops were read from Chromium's getBoundingClientRect()).
#include <cstring>
#include <string>
#include <vector>

#include "view_fixture.h"

namespace {

// This opening gives a standards-mode page; kOlderPage has no doctype and so gets the older page
// mode. Check appends the body and "</html>" to either.
constexpr const char* kStandards = "<!DOCTYPE html><html><head><meta charset=utf-8></head>";
constexpr const char* kOlderPage = "<html><head><meta charset=utf-8></head>";

struct Placed {
    const char* id;
    int top;
    // The default lets a case give only id and top, for example {"h", 21}.
    int height = -1;  // not compared when negative
};

struct LayoutCase {
    const char* name;
    const char* doctype;
    const char* body;
    std::vector<Placed> expected;
};

class BlockLayoutTest : public ViewTest {
  protected:
    // Builds a script such as document.getElementById('a').getBoundingClientRect().top. The copy
    // widens one char at a time, which holds for ASCII ids and names. std::stod throws if the
    // result is not a number, and that fails the test.
    double Measure(const std::string& id, const char* what) {
        std::wstring script = L"document.getElementById('" + std::wstring(id.begin(), id.end()) +
                              L"').getBoundingClientRect()." +
                              std::wstring(what, what + std::strlen(what));
        return std::stod(Eval(script.c_str()));
    }
    void Check(const std::vector<LayoutCase>& cases) {
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case loads a fresh page at 800 by 600, so no layout carries over from the case
            // before.
            OpenHtml(std::string(c.doctype) + c.body + "</html>", 800, 600);
            for (const Placed& p : c.expected) {
                // Chromium places blocks at fractions of a pixel (0.67em of 32 px); one pixel
                // of rounding is allowed.
                EXPECT_NEAR(Measure(p.id, "top"), p.top, 1) << p.id;
                if (p.height >= 0) {
                    EXPECT_NEAR(Measure(p.id, "height"), p.height, 1) << p.id;
                }
            }
        }
    }
};

TEST_F(BlockLayoutTest, MarginsCollapseThroughParentsAndEmptyBlocks) {
    // The h1's 21.44 px top margin collapses with the body's 8 px through a and b, so all three
    // tops are 21. p then stands at 21.44 + 38 + 21.44 ≈ 81, where its own 16 px margin collapses
    // into the h1's bottom margin. For the empty block, 16, 30, 30 and 16 collapse to 30: p1 ends
    // at 35, so e (height 0) and p2 both stand at 65. With 1 px padding, b's p stays inside: q =
    // 51 + 1 + 16 = 68 and b's height is 1 + 16 + 19 + 16 + 1 = 53.
    Check({
        {"first child's margin leaves through two parents",
         kStandards,
         "<body><div id=a><div id=b><h1 id=h>Title</h1></div></div><p id=p>after</p></body>",
         {{"a", 21, 38}, {"b", 21, 38}, {"h", 21}, {"p", 81}}},
        {"a list's margin leaves its div",
         kStandards,
         "<body><div id=a><ul id=u><li id=l>item</li></ul></div><p id=p>after</p></body>",
         {{"a", 16, 19}, {"l", 16}, {"p", 51}}},
        {"an empty block's margins collapse with its neighbours'",
         kStandards,
         "<body><p id=p1>one</p><div id=e style='margin:30px 0'></div><p id=p2>two</p></body>",
         {{"p1", 16}, {"e", 65, 0}, {"p2", 65}}},
        {"padding keeps a child's margin inside",
         kStandards,
         "<body><div id=a style='background:#eee'><p>in grey</p></div><div id=b "
         "style='padding:1px;background:#ddd'><p id=q>padded</p></div><p id=z>end</p></body>",
         {{"a", 16, 19}, {"b", 51, 53}, {"q", 68}, {"z", 120}}},
        {"last children's bottom margins leave their parents, the largest wins",
         kStandards,
         "<body><div id=a style='margin-bottom:10px'><div style='margin-bottom:40px'><p "
         "style='margin-bottom:25px'>x</p></div></div><p id=q style='margin-top:5px'>y</p></body>",
         {{"a", 16, 19}, {"q", 75}}},
        {"a negative margin takes off the positive one; a cell keeps its content's margins",
         kStandards,
         "<body><h2 id=h>Head</h2><div id=a style='margin-top:-10px'><p>neg</p></div><table "
         "id=t><tr><td id=c><p id=cp>in cell</p></td></tr></table></body>",
         {{"h", 20}, {"a", 58}, {"t", 93, 57}, {"cp", 112}}},
        {"empty named anchors, as documentation tools write them, take no line",
         kStandards,
         "<body><div id=book><a name=x></a><div id=tp><h1 id=h>Title</h1><p id=p1>one</p><div "
         "id=ln><p id=e></p><a name=y> </a><p id=p2>two</p></div></div></div></body>",
         {{"book", 21}, {"h", 21}, {"p1", 81}, {"ln", 116, 19}, {"p2", 116}}},
    });
}

TEST_F(BlockLayoutTest, ALineBreakWithNothingBeforeItOnItsLineKeepsAnEmptyLine) {
    // A leading break keeps an empty line, so d is two lines of 19 (38). "x<br><br>y" and
    // "<br><br>two" each make three lines (57). "a<br>b" makes two.
    Check({
        {"leading, doubled and only breaks",
         kStandards,
         "<body><div id=d><br>text</div><p id=p>x<br><br>y</p><div id=e><br><br>two</div>"
         "<div id=f>a<br>b</div></body>",
         {{"d", 8, 38}, {"p", 62, 57}, {"e", 135, 57}, {"f", 192, 38}}},
    });
}

TEST_F(BlockLayoutTest, PagesWithoutADoctypeDropDefaultMarginsAtTheirEdges) {
    // Without a doctype, p loses its top margin at the body's top (8, not 16). In the cell, cp
    // stands 1 px below c at 46 with no margin, and c's 56 is 19 + 16 + 19 plus 2 px of padding:
    // the margin between the paragraphs stays while both ends drop. ap's own 20 px margin is kept.
    // With a doctype the h1 is back at 21.
    Check({
        {"top of the body and both ends of a cell",
         kOlderPage,
         "<body><p id=p>quirks</p><table id=t><tr><td id=c><p id=cp>cell p</p><p id=cq>cell "
         "q</p></td></tr></table></body>",
         {{"p", 8}, {"t", 43}, {"c", 45, 56}, {"cp", 46}, {"cq", 81}}},
        {"also when it comes through a div; a page's own margin stays",
         kOlderPage,
         "<body><div id=d><h1 id=h>quirk head</h1></div><table><tr><td id=c><div><p "
         "id=cp>x</p></div></td></tr></table><table><tr><td id=c2><p id=ap "
         "style='margin-top:20px'>a</p></td></tr></table></body>",
         {{"d", 8, 38}, {"c", 69, 21}, {"cp", 70}, {"ap", 115}}},
        {"a script before the first block does not count",
         kOlderPage,
         "<body><script>1</script><h1 id=h>after script</h1></body>",
         {{"h", 8}}},
        {"tables take the medium font, not that of the text around them",
         kOlderPage,
         "<body><font size=5><table><tr><td id=c>big?</td></tr></table></font><h1 "
         "id=h>after</h1></body>",
         {{"c", 10, 21}, {"h", 54}}},
        {"the same page with a doctype keeps them",
         kStandards,
         "<body><h1 id=h>head</h1><div id=d><p id=p>p</p></div></body>",
         {{"h", 21}, {"d", 81}}},
    });
}

TEST_F(BlockLayoutTest, OldDoctypesAskForTheOlderPageModeAsInBrowsers) {
    const char* kPage = "<body><h2 id=h>Title</h2><p id=p>text</p></body>";
    // In each case the older mode puts h at 8 instead of 20; p follows 48 px lower either way (56
    // against 68).
    Check({
        {"HTML 4.0 Transitional, even with a system identifier",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\"><html>",
         kPage,
         {{"h", 8}, {"p", 56}}},
        {"HTML 4.01 Transitional without a system identifier",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html>",
         kPage,
         {{"h", 8}, {"p", 56}}},
        {"HTML 2.0",
         "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\"><html>",
         kPage,
         {{"h", 8}, {"p", 56}}},
        {"HTML 4.01 Transitional with a system identifier keeps the margins",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
         "\"http://www.w3.org/TR/html4/loose.dtd\"><html>",
         kPage,
         {{"h", 20}, {"p", 68}}},
        {"XHTML 1.0 Transitional keeps them",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html>",
         kPage,
         {{"h", 20}, {"p", 68}}},
    });
}

TEST_F(BlockLayoutTest, AStickyHeaderStandsInTheFlowOfAPageNotScrolled) {
    // h is 35 high, 16 px of padding (1rem) over a 19 px line. n starts at 35, so top:-1px does
    // not move the header out of the flow on a page that is not scrolled.
    Check({
        {"what follows it starts below it",
         kStandards,
         "<style>.h{position:sticky;top:-1px;padding-top:1rem}</style><body "
         "style='margin:0'><div id=c><div class=h id=h>header</div><div id=n>next</div></div>"
         "</body>",
         {{"c", 0, 54}, {"h", 0, 35}, {"n", 35, 19}}},
    });
}

TEST_F(BlockLayoutTest, LineHeightsInPercentOrEmAreInheritedAsLengths) {
    // The body's 80% of 16 is 12.8 px and 126% of that is 16.128 px. That length is inherited as
    // it is, so the h1's line stays 16 high despite its larger font, and p's two lines are 32. The
    // 2em on a 10 px div gives q 20 px, not 40. The 150% over 12.8 px gives r 19.2, shown as 19.
    Check({
        {"a body font of 80%/126% gives a heading lines of the body's height",
         kStandards,
         "<body style='font: 80%/126% sans-serif'><h1 id=h>Title</h1><p id=p>one<br>two</p><div "
         "style='font-size:10px;line-height:2em'><p id=q style='font-size:20px'>x</p></div><div "
         "style='line-height:150%'><h2 id=r>head</h2></div></body>",
         {{"h", 17, 16}, {"p", 50, 32}, {"q", 102, 20}, {"r", 142, 19}}},
    });
}

// litehtml keeps font sizes in whole pixels; a fractional size is drawn at the nearest one, so
// text runs about as long as a browser's (Chromium's widths of the same line).
TEST_F(BlockLayoutTest, FractionalFontSizesComeNearTheBrowsersTextWidth) {
    OpenHtml(std::string(kStandards) +
                 "<style>span{display:inline-block}</style><body><div><span id=a "
                 "style='font-size:80%'>Redistribution and use in source and binary "
                 "forms</span></div><div><span id=b style='font-size:12.8px'>Redistribution and "
                 "use in source and binary forms</span></div><div><span id=c "
                 "style='font:117% sans-serif'>Redistribution and use in source and binary "
                 "forms</span></div></body></html>",
             800, 600);
    const std::pair<const char*, double> kChromiumWidths[] = {
        {"a", 319.5}, {"b", 319.5}, {"c", 467.0}};
    for (const auto& [id, width] : kChromiumWidths) {
        // The allowed error is 2.5% of Chromium's width, about 8 px for 319.5. a's 80% of 16 is
        // 12.8 px, the same size as b, so both expect the same width.
        EXPECT_NEAR(Measure(id, "width"), width, width * 0.025) << id;
    }
}

// A rule inside a rule (as highlighting sheets are written now) styles its own elements; before,
// its declarations were read as the outer rule's, padding every element of the page.
TEST_F(BlockLayoutTest, RulesNestedInRulesApplyToTheirOwnElements) {
    OpenHtml(std::string(kStandards) +
                 "<style>:not(.dark) { pre code.x { display: block; padding: 1em; } code.x { "
                 "padding: 3px 5px; } } .card { margin-left: 10px; & .t { margin-left: 30px; } "
                 ".u, &.v { margin-left: 50px } }</style><body><div id=a>plain</div><div "
                 "class=card id=c><div class=t id=t>t</div><div class=u id=u>u</div></div><div "
                 "class='card v' id=v>v</div><pre><code id=x class=x>code</code></pre></body>"
                 "</html>",
             800, 600);
    struct Box {
        const char* id;
        int left, top, height;
    };
    // As Chromium places them.
    const Box kChromium[] = {{"a", 8, 8, 19},   {"c", 18, 27, 38}, {"t", 48, 27, 19},
                             {"u", 68, 46, 19}, {"v", 58, 65, 19}, {"x", 8, 97, 41}};
    // a at 8 with its usual height shows no nested declaration leaked onto it. c is 8 + 10 = 18
    // and t adds 30 to reach 48. u matches ".card .u" at 50 (68). v matches "&.v", where 50
    // follows card's 10 and wins (8 + 50 = 58).
    for (const Box& box : kChromium) {
        EXPECT_NEAR(Measure(box.id, "left"), box.left, 1) << box.id;
        EXPECT_NEAR(Measure(box.id, "top"), box.top, 1) << box.id;
        EXPECT_NEAR(Measure(box.id, "height"), box.height, 1) << box.id;
    }
}

// An image that cannot be shown, with alt text, is drawn as the broken-image picture and the text
// at the text's size, whatever width and height its attributes or the page's rules give it.
TEST_F(BlockLayoutTest, AMissingImageWithAltTextTakesTheSizeOfItsText) {
    OpenHtml(std::string(kStandards) +
                 "<style>img#logo{width:396px;height:69px}</style><body><p><img id=logo "
                 "src=missing.png alt='Underscore.js'></p><p id=p2>next</p><p><img id=i2 "
                 "src=missing.png alt=Sized width=100 height=50></p><p><img id=i3 "
                 "src=missing.png alt=Styled style='width:120px;height:60px'></p><p "
                 "id=p5>end</p></body></html>",
             800, 600);
    struct Box {
        const char* id;
        int top, height;
        double width;
    };
    // As Chromium draws them.
    const Box kChromium[] = {{"logo", 16, 19, 125.3},
                             {"p2", 51, 19, 784},
                             {"i2", 86, 19, 59},
                             {"i3", 121, 19, 66.3},
                             {"p5", 156, 19, 784}};
    // Every box is one 19 px line high, and the widths follow the alt text, not the 396, 100 or
    // 120 px that rules and attributes ask for. Widths may differ from Chromium's by 3 px.
    for (const Box& box : kChromium) {
        EXPECT_NEAR(Measure(box.id, "top"), box.top, 1) << box.id;
        EXPECT_NEAR(Measure(box.id, "height"), box.height, 1) << box.id;
        EXPECT_NEAR(Measure(box.id, "width"), box.width, 3) << box.id;
    }
}

}  // namespace
