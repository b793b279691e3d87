// A change of an element's class or style draws exactly what a fresh load of the changed page
// draws; the changes that can be restyled in place are, and the others build the layout anew.
#include <fstream>
#include <iterator>

#include "tests/webengine/changed_page_fixture.h"

namespace {

// Size of the view for every case, and of the fresh load each case is compared with.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Restyled in place; also laid out and painted only where the restyled block stands; or built
// afresh.
enum class Expect { InPlace, PaintedInPlace, Rebuild };

// One case: Page wraps head and body into a document, change runs once as script, and expect
// states what the renderer's counters must show afterwards.
struct RestyleCase {
    const char* name;
    const char* head;  // style and link elements
    const char* body;
    // Script run after the page has settled; it may change several elements at once.
    const wchar_t* change;
    // Checked against the rebuild counter; PaintedInPlace also checks the layout and in-place
    // frame counters.
    Expect expect;
    // Where the pointer rests while the page changes; none when negative.
    int pointerX = -1;
    // Only pointerX is tested for a negative value, so a case that sets a pointer must give both
    // coordinates.
    int pointerY = -1;
};

// Linked and imported by the pages below.
const char kLinkedSheet[] =
    "@import 'imported.css'; .l{color:#080;border:3px solid;background:url(red.png) repeat-y}";
const char kImportedSheet[] = ".l{background:#fe0} .i{font-size:22px}";

// More elements than restyling in place is worth: a rebuild costs about as much.
const std::string kLongBody = [] {
    std::string body;
    // The loop runs from 0 up to half the limit inclusive. A limit of 100 would give 51
    // paragraphs, each with its text, so the page exceeds what in-place restyling takes on.
    for (size_t i = 0; i <= webengine::PageRestyle::kMaxRestyledElementsPerTree / 2; ++i) {
        body += "<p>" + std::to_string(i) + "</p>";
    }
    return body;
}();

// The cases cover restyling that must stay in place: colours, fonts, backgrounds, inline styles,
// generated content, display none, media queries and hovered elements. They also cover changes
// that must rebuild: table cell widths, a block turning inline or into a table part,
// presentational attributes inside the changed element, attribute selectors other than class,
// sheets with a media attribute or an unusual rel, elements added or removed, and long pages. Each
// case's position in this array becomes its shot name, so inserting one renames the shots of all
// that follow.
const RestyleCase kCases[] = {
    // What in-place restyling is for.
    {"a status line turns red", "<style>.ok{color:#080} .bad{color:#c00;background:#fee}</style>",
     "<p id=s class=ok>copying files</p><p>below</p>",
     L"document.getElementById('s').className = 'bad'", Expect::PaintedInPlace},
    {"a word in a sentence restyled",
     "<style>.ok{color:#080} .bad{color:#c00;font-weight:bold}"
     "</style>",
     "<p style='text-align:center'>Result: <span id=r class=ok>passed</span> today</p>",
     L"document.getElementById('r').className = 'bad'", Expect::PaintedInPlace},
    {"a status line changes its class",
     "<style>.ok{color:#080} .bad{color:#c00;font-size:20px}"
     "</style>",
     "<div id=s class=ok>status</div><p>below</p>",
     L"document.getElementById('s').className = 'bad'", Expect::InPlace},
    {"a highlight moves along a list", "<style>li.on{background:#ff0;font-weight:bold}</style>",
     "<ul><li id=a class=on>one</li><li id=b>two</li><li>three</li></ul>",
     L"document.getElementById('a').classList.remove('on');"
     L"document.getElementById('b').classList.add('on')",
     Expect::InPlace},
    {"a class reaches descendants and inheritance",
     "<style>.dark{background:#222;color:#eee} .dark span{border:2px solid #f80}"
     ".dark em{font-size:2em}</style>",
     "<div id=d><p>x <span>y</span> <em>z <b>w</b></em></p></div>",
     L"document.getElementById('d').setAttribute('class', 'dark')", Expect::InPlace},
    {"a class that stops matching",
     "<style>#t.wide{width:250px;padding:10px;border:1px solid} .wide b{color:#c00;font-size:20px}"
     "</style>",
     "<div id=t class='wide x'>text that <b>wraps</b> in a narrow box</div>",
     L"document.getElementById('t').className = 'x'", Expect::InPlace},
    {"the cascade: specificity, sheet order and important",
     "<style>.a{color:red} div{color:blue !important} p.b{color:green}</style>"
     "<style>.b{color:purple;background:#ccc} .c{background:#0ff!important}</style>"
     "<style>.c{background:#f0f}</style>",
     "<div id=x>div</div><p id=y>para</p>",
     L"document.getElementById('x').className = 'a b c';"
     L"document.getElementById('y').className = 'b c'",
     Expect::InPlace},
    {"an inline style set property by property", "<style>#c{color:#00f}</style>",
     "<div id=c>clock</div><p>after</p>",
     L"var s = document.getElementById('c').style; s.color = 'red'; s.fontSize = '24px';"
     L"s.backgroundColor = 'hsl(120, 50%, 80%)'",
     Expect::InPlace},
    {"an inline style removed, beside an important rule",
     "<style>#c{padding:4px} .k{color:#f00 !important}</style>",
     "<div id=c class=k style='color:#00f;margin-left:30px;background:#eee'>clock</div>",
     L"document.getElementById('c').removeAttribute('style')", Expect::InPlace},
    {"a class gives a background image, from a sheet and inline",
     "<style>.pic{background:url(red.png) no-repeat 4px 2px;height:30px}</style>"
     "<link rel=stylesheet href=linked.css>",
     "<div id=a>one</div><div id=b>two</div><div id=c>three</div>",
     L"document.getElementById('a').className = 'pic';"
     L"document.getElementById('b').className = 'l';"
     L"document.getElementById('c').style.background = 'url(red.png) repeat-x'",
     Expect::InPlace},
    {"an inline style with values that cannot be read", "",
     "<div id=c style='background:#0a0'>box</div>",
     L"document.getElementById('c').setAttribute('style',"
     L" 'background:#0a0;background:linear-gradient(red,blue);color:var(--x)')",
     Expect::InPlace},
    {"presentational hints stay with a new style", "",
     "<table border=2 cellpadding=6><tr><td id=c>cell</td><td>two</td></tr></table>",
     L"document.getElementById('c').style.color = '#c00'", Expect::InPlace},
    {"generated content comes and goes",
     "<style>.on::before{content:'> ';color:#c00} .on::after{content:' <'}"
     ".off::after{content:'!'}</style>",
     "<p id=a class=off>one</p><p id=b class=on>two</p>",
     L"document.getElementById('a').className = 'on';"
     L"document.getElementById('b').className = 'off'",
     Expect::InPlace},
    {"text changes together with a class", "<style>.big{font-size:24px}</style>",
     "<div id=c>12:00:00</div><p>after</p>",
     L"var c = document.getElementById('c'); c.textContent = '12:00:01'; c.className = 'big'",
     Expect::InPlace},
    {"a clock ticks while a status line changes class",
     "<style>.ok{color:#080} .bad{color:#c00;font-size:24px;padding-left:20px}</style>",
     "<div id=c>12:00:00</div><div id=s class=ok>status</div>",
     L"document.getElementById('c').textContent = '12:00:01';"
     L"document.getElementById('s').className = 'bad'",
     Expect::InPlace},
    {"a clock that changes class every tick", "<style>.even{color:#00c} .odd{color:#c00}</style>",
     "<div id=c>tick</div>",
     L"for (var n = 1; n <= 5; n++) document.getElementById('c').className ="
     L" n % 2 ? 'odd' : 'even'",
     Expect::InPlace},
    {"a class changes a text transform and the white space",
     "<style>.up{text-transform:"
     "uppercase} .pre{white-space:pre}</style>",
     "<div id=c>some   spaced\n text</div>", L"document.getElementById('c').className = 'up pre'",
     Expect::InPlace},
    {"a class changes the size of a table cell",
     "<style>.wide{width:200px;background:#ddd}</style>",
     "<table><tr><td id=c>one</td><td>two</td></tr><tr><td>3</td><td>4</td></tr></table>",
     L"document.getElementById('c').className = 'wide'", Expect::Rebuild},
    {"boxes that size to their content lose their width",
     "<style>.w{width:200px;height:40px;background:#ccf} .ib{display:inline-block}"
     ".fl{float:left} .ab{position:absolute;top:80px;left:10px}</style>",
     "<span id=a class='ib w'>one</span> x <div id=b class='fl w'>two</div>"
     "<div id=c class='ab w'>three</div><p>after the float</p>",
     L"document.getElementById('a').className = 'ib';"
     L"document.getElementById('b').className = 'fl';"
     L"document.getElementById('c').className = 'ab'",
     Expect::InPlace},
    {"a class gives a margin that collapses through its parents",
     "<style>.m{margin-top:40px}</style>", "<ul><li><p id=a>first</p></li></ul><p>after</p>",
     L"document.getElementById('a').className = 'm'", Expect::InPlace},
    {"a class takes the width off a table cell", "<style>td.hi{width:120px}</style>",
     "<table><tr><td id=a class=hi>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
     L"document.getElementById('a').className = 'x'", Expect::Rebuild},
    {"a row of a table highlighted",
     "<style>tr.on td{background:#ff0;color:#c00} .on b{color:#00c}"
     "td.hi{width:120px}</style>",
     "<table><tr id=a><td>one <b>bold</b></td><td class=hi>two</td></tr>"
     "<tr><td>three</td><td>four</td></tr></table>",
     L"document.getElementById('a').className = 'on'", Expect::InPlace},
    {"a class takes a box out of the flow",
     "<style>.abs{position:absolute;left:100px;top:50px} .fl{float:right;width:80px}</style>",
     "<div id=a>first</div><div id=b>second</div><p>third para of text</p>",
     L"document.getElementById('a').className = 'abs';"
     L"document.getElementById('b').className = 'fl'",
     Expect::InPlace},
    {"presentational attributes inside a restyled element", "<style>.x{color:#00c}</style>",
     "<div id=d><font color=red size=5>font</font><p align=center>middle</p>"
     "<table width=200 bgcolor=#ccc cellspacing=4><tr><td width=120 bgcolor=#fcc align=right "
     "valign=top>cell</td><td>2</td></tr></table><div align=right>right</div></div>",
     L"document.getElementById('d').className = 'x'", Expect::Rebuild},
    {"sheets in the head, linked, imported and in the body, in their order",
     "<style>.l{color:#c00} .b{color:#c00}</style><link rel=stylesheet href=linked.css>",
     "<p id=a>one</p><style>.b{color:#00c}</style><p id=b>two</p>",
     L"document.getElementById('a').className = 'l i';"
     L"document.getElementById('b').className = 'b'",
     Expect::InPlace},
    {"a link that layout may not read as a sheet", "<link rel=' Stylesheet' href=linked.css>",
     "<p id=a>one</p>", L"document.getElementById('a').className = 'l'", Expect::Rebuild},
    {"a sheet for some media only", "<style media=screen>.m{color:#c00}</style>", "<p id=a>one</p>",
     L"document.getElementById('a').className = 'm'", Expect::Rebuild},
    {"a hovered element changes class",
     "<style>.hot:hover{background:#ff0} .cold{color:#00c} .cold:hover{color:#c00}</style>",
     "<p id=a class=hot>hover over me</p>", L"document.getElementById('a').className = 'cold'",
     Expect::InPlace, 20, 12},
    {"a class set before the element is put in the page", "<style>.x{color:#c00}</style>",
     "<p id=a>one</p>",
     L"var p = document.createElement('p'); p.className = 'x'; p.textContent = 'new';"
     L"document.body.appendChild(p)",
     Expect::Rebuild},
    {"a class changed on an element that then leaves", "<style>.x{color:#c00}</style>",
     "<p id=a>one</p><p>two</p>",
     L"var a = document.getElementById('a'); a.className = 'x'; a.parentNode.removeChild(a)",
     Expect::Rebuild},
    {"elements hidden and shown", "<style>.gone{display:none}</style>",
     "<p id=a>one</p><p id=b style='display:none'>two</p>"
     "<p>three <span id=c class=gone>four</span> five</p><ul><li id=d class=gone>six</li>"
     "<li>seven</li></ul><div id=e style='display:none'>eight</div>"
     "<ol><li id=f>nine</li><li>ten</li><li id=g class=gone>eleven</li><li>twelve</li></ol>",
     L"document.getElementById('a').className = 'gone';"
     L"document.getElementById('b').style.display = 'block';"
     L"document.getElementById('c').className = '';"
     L"document.getElementById('d').className = '';"
     L"document.getElementById('e').style.display = '';"
     L"document.getElementById('f').className = 'gone';"
     L"document.getElementById('g').className = ''",
     Expect::InPlace},
    {"a block becomes inline", "<style>.in{display:inline;border:1px solid}</style>",
     "<div id=a>one</div><span>two</span>", L"document.getElementById('a').className = 'in'",
     Expect::Rebuild},
    {"a class turns a box into a table part", "<style>.cell{display:table-cell}</style>",
     "<div id=a>one</div><div>two</div>", L"document.getElementById('a').className = 'cell'",
     Expect::Rebuild},
    {"a table cell hidden", "<style>.gone{display:none}</style>",
     "<table><tr><td id=a>one</td><td>two</td></tr></table>",
     L"document.getElementById('a').className = 'gone'", Expect::Rebuild},
    {"a rule with a sibling step", "<style>.on + p{color:#c00} .on ~ div{background:#ff0}</style>",
     "<p id=a>one</p><p>two</p><div>three</div>", L"document.getElementById('a').className = 'on'",
     Expect::InPlace},
    {"a media query",
     "<style>@media (min-width: 200px){.m{color:#c00;font-size:20px}}"
     "@media (max-width: 200px){.m{color:#00c}}</style>",
     "<p id=a>one</p>", L"document.getElementById('a').className = 'm'", Expect::InPlace},
    {"a class removed where a rule asks whether there is one", "<style>[class]{color:#c00}</style>",
     "<p id=a class=x>one</p>", L"document.getElementById('a').removeAttribute('class')",
     Expect::Rebuild},
    {"an attribute other than class or style", "<style>[data-state=on]{color:#c00}</style>",
     "<p id=a>one</p>", L"document.getElementById('a').setAttribute('data-state', 'on')",
     Expect::Rebuild},
    {"a long selector matched outside layout, its leading part changed",
     "<style>.x div div div p{color:#c00}</style>",
     "<div id=a><div><div><div><p>deep</p></div></div></div></div>",
     L"document.getElementById('a').className = 'x'", Expect::Rebuild},
    {"a long selector matched outside layout, its last step changed",
     "<style>.x div div div p.y{color:#c00} .y{font-size:20px}</style>",
     "<div class=x><div><div><div><p id=a>deep</p></div></div></div></div><p id=b>out</p>",
     L"document.getElementById('a').className = 'y'; document.getElementById('b').className = 'y'",
     Expect::InPlace},
    {"a form control's class", "<style>.hot{color:#c00;background:#ff0;width:100px}</style>",
     "<input id=i type=button value=Go> <button id=b>Push</button>",
     L"document.getElementById('i').className = 'hot';"
     L"document.getElementById('b').className = 'hot'",
     Expect::InPlace},
    {"the body's class, with a table inside",
     "<style>.night{background:#000;color:#fff} .night td{color:#ff0}"
     "</style>",
     "<p>one</p><p>two</p><table><tr><td>1</td><td>2</td></tr></table>",
     L"document.body.className = 'night'", Expect::InPlace},
    {"the body's class sizes the cells of a table inside", "<style>.night td{width:150px}</style>",
     "<p>one</p><table><tr><td>1</td><td>2</td></tr></table>", L"document.body.className = 'night'",
     Expect::Rebuild},
    {"the body's class on a long page", "<style>.night{background:#000;color:#fff}</style>",
     kLongBody.c_str(), L"document.body.className = 'night'", Expect::Rebuild},
};

// Reads the whole file as bytes. If the file cannot be opened, the stream yields nothing and the
// result is empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RestyleTest : public ChangedPageTest {
  protected:
    // The page of a case, on a common style.
    static std::string Page(const char* head, const char* body) {
        // Every case gets the same doctype and body style (4px margin, 14px sans-serif), so only
        // its own head and body differ between cases.
        return std::string(
                   "<!DOCTYPE html><html><head><style>body{margin:4px;font:14px "
                   "sans-serif}</style>") +
               head + "</head><body>" + body + "</body></html>";
    }
    // Rebuild count from the renderer's work counters. The tests compare it before and after a
    // change, never as an absolute value.
    int Rebuilds() { return Work().rebuilds; }
};

TEST_F(RestyleTest, ChangedPageDrawsLikeAFreshLoadOfIt) {
    int index = 0;
    for (const RestyleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Names the shot restyle_0, restyle_1 and so on, in case order.
        std::string shot = "restyle_" + std::to_string(index++);
        // Both sheets and the image are rewritten before every case's page opens, so each load
        // finds them beside page.html.
        TempDir::Write(dir.File("linked.css"), kLinkedSheet);
        TempDir::Write(dir.File("imported.css"), kImportedSheet);
        TempDir::Write(dir.File("red.png"),
                       ReadFile(std::string(WEBENGINE_FIXTURES) + "linked/img/red.png"));
        OpenHtml(Page(c.head, c.body), kWidth, kHeight);
        // The pointer moves before the first tick only when the case gives a position. The same
        // position goes to the fresh load below, so :hover matches the same elements in both.
        if (c.pointerX >= 0) view->mouseEvent(kMouseMove, c.pointerX, c.pointerY, 0);
        // This tick settles the freshly loaded page before the counters are read, so the
        // difference measures only the change.
        view->tick();
        const webengine::PageRenderer::WorkDone before = Work();
        view->runJS(c.change);
        view->tick();
        // A single tick after the change must be enough for the renderer to finish handling it.
        const webengine::PageRenderer::WorkDone after = Work();
        // The rebuild count must stay the same exactly when no rebuild is expected. An InPlace
        // case that rebuilds fails here, and so does a Rebuild case that does not.
        EXPECT_EQ(after.rebuilds == before.rebuilds, c.expect != Expect::Rebuild);
        // Painting in place also requires that no new layout ran and that exactly one more frame
        // was drawn in place.
        if (c.expect == Expect::PaintedInPlace) {
            EXPECT_EQ(after.layouts, before.layouts);
            EXPECT_EQ(after.framesInPlace, before.framesInPlace + 1);
        }
        // Passes the view size and pointer position so the fresh load is drawn under the same
        // conditions as the changed page.
        ExpectLikeFreshLoad(shot, {kWidth, kHeight, c.pointerX, c.pointerY});
    }
}

// A class toggled for as long as the tool runs keeps a bounded layout tree: now and then it is
// built afresh.
TEST_F(RestyleTest, ClassToggledForLongRebuildsNowAndThen) {
    OpenHtml(Page("<style>.on{color:#c00;font-weight:bold}</style>", "<p id=a>blink</p>"), kWidth,
             kHeight);
    // Read after the load, so the page's own first build is not counted.
    int rebuilds = Rebuilds();
    // Sized so that exactly two rebuilds are expected, if each tree takes kMaxRestylesPerTree
    // restyles in place before the next change rebuilds it. With a limit of 10, that is 22
    // toggles, with rebuilds at the 11th and the 22nd.
    constexpr int kToggles = 2 * (webengine::PageRestyle::kMaxRestylesPerTree + 1);
    for (int i = 0; i < kToggles; ++i) {
        // Each toggle gets its own tick, so every change is handled separately rather than merged
        // with the next one.
        view->runJS(L"document.getElementById('a').classList.toggle('on')");
        view->tick();
    }
    EXPECT_EQ(Rebuilds(), rebuilds + 2);
    // After an even number of toggles the class is off again, and the page must still draw like a
    // fresh load.
    ExpectLikeFreshLoad("restyle_toggled", {kWidth, kHeight});
}

// Rules for some widths only, restyled in place, follow the view when it is resized.
TEST_F(RestyleTest, RestyledPageFollowsTheViewportSize) {
    // The two media rules split at 200px. At the opening width of 320 only the min-width rule
    // matches; after the resize to 150 only the max-width rule does.
    OpenHtml(Page("<style>@media (min-width: 200px){.m{color:#c00;font-size:24px}}"
                  "@media (max-width: 199px){.m{color:#00c;padding-left:40px}}</style>",
                  "<p id=a>one</p>"),
             kWidth, kHeight);
    int rebuilds = Rebuilds();
    view->runJS(L"document.getElementById('a').className = 'm'");
    view->tick();
    // The class change must stay in place, so the resize below tests a restyled element rather
    // than a rebuilt one.
    EXPECT_EQ(Rebuilds(), rebuilds);
    view->resize(150, kHeight);
    view->tick();
    // The fresh load is drawn 150 wide, so the restyled element must now carry the max-width
    // rule's colour and padding.
    ExpectLikeFreshLoad("restyle_resized", {150, kHeight});
}

}  // namespace
