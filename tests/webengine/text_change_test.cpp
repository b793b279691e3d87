// A page changed by script draws exactly what a fresh load of the changed page draws, whether
// the change was put into the layout in place or the page was laid out again.

#include "tests/webengine/changed_page_fixture.h"

namespace {

// Every case opens at this size, and ExpectLikeFreshLoad is given the same size, so the changed
// page and its fresh load are drawn at 320 by 240.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// One scenario: a page body, the script that changes it, and the conditions around the change and
// the comparison. Fields left out keep the defaults below: no pointer, one round, no setup and no
// in-place check.
struct TextChangeCase {
    const char* name;
    // Wrapped between kHead and the closing tags. The ids in it are the ones the change script
    // looks up.
    const char* body;
    // Run once per round. Multi-round cases keep a counter on window so that each round writes
    // different text. For example, in the ticking clock, round 1 gives 'tick ' plus new
    // Array(4).join('ab '), which is three copies of 'ab '.
    const wchar_t* change;
    // Where the pointer rests while the page changes; none when negative.
    int pointerX = -1;
    // Only pointerX is tested for a negative value, so pointerY counts only when pointerX is zero
    // or more.
    int pointerY = -1;
    // How often the change is made, with a frame drawn after each.
    int rounds = 1;
    // Run on the changed page and on the fresh load before the first frame.
    const wchar_t* setup = nullptr;
    // Every change is laid out and painted without doing the whole page.
    bool inPlace = false;
};

// Shared styles that the cases pick up by class or id. #w forces wrapping at 120px, .hot changes
// under the pointer, #b gets generated text before it, and table cells get borders.
const char kHead[] =
    "<!DOCTYPE html><html><head><style>"
    "body{margin:4px;font:14px sans-serif} .big{font-size:28px;color:#c00}"
    ".up{text-transform:uppercase} #w{width:120px} .hot:hover{color:#00f;background:#ff0}"
    "#b::before{content:'T: '} td{border:1px solid #000}"
    "</style></head><body>";

// The early entries are positional and follow TextChangeCase's field order. The later ones use
// designated initializers, so every field they skip keeps its default.
const TextChangeCase kCases[] = {
    {"clock", "<div id=c class=big>00:00:00</div><ul><li>one</li><li>two</li></ul>",
     L"document.getElementById('c').textContent = '12:34:56'", -1, -1, 1, nullptr, true},
    {"a clock that ticks, with a list after it", "<div id=c>tick 0</div><ol><li>a</li></ol>",
     L"window.n = (window.n || 0) + 1;"
     L"document.getElementById('c').textContent = 'tick ' + new Array(n * 4).join('ab ')",
     -1, -1, 3},
    {"text data that wraps and pushes what follows down",
     "<div id=w><span id=s>short</span> tail</div><p>below</p>",
     L"document.getElementById('s').firstChild.data = 'a much longer text that wraps "
     L"over several lines'"},
    {"several elements, markup characters and inherited style",
     "<p id=a class=up>first</p><p id=b2>second</p><p>third &amp; last</p>",
     L"document.getElementById('a').textContent = 'a < b & c > d';"
     L"document.getElementById('b2').textContent = 'x\\u00a0y  z \\u4e2d\\u6587'"},
    {"preformatted text keeps its lines", "<pre id=p>old</pre><p>after</p>",
     L"document.getElementById('p').textContent = '\\nline one\\n  line two'"},
    {"text becomes elements", "<div id=c>plain</div><p>after</p>",
     L"document.getElementById('c').innerHTML = '<b>bold</b> and <i>slanted</i>'"},
    {"text becomes white space", "<p>before</p><div id=c style='border:2px solid #000'>x</div>",
     L"document.getElementById('c').textContent = '   '"},
    {"generated content before the text", "<div id=b>old</div>",
     L"document.getElementById('b').textContent = 'newer text'"},
    {"text in a table cell", "<table><tr><td id=t>1</td><td>2</td></tr></table>",
     L"document.getElementById('t').textContent = 'wider cell'"},
    {"text beside a table, in a custom element",
     "<table><tr><td>1</td><td>2</td></tr></table><my-clock id=o>outside</my-clock>",
     L"document.getElementById('o').textContent = 'changed outside'"},
    {"more changed elements than are tracked one by one",
     "<div id=m><span>0</span> <span>1</span> <span>2</span> <span>3</span> <span>4</span> "
     "<span>5</span> <span>6</span> <span>7</span> <span>8</span> <span>9</span> <span>a</span> "
     "<span>b</span> <span>c</span> <span>d</span> <span>e</span> <span>f</span> <span>g</span> "
     "<span>h</span> <span>i</span> <span>j</span></div>",
     L"var s = document.getElementById('m').getElementsByTagName('span');"
     L"for (var i = 0; i < s.length; i++) s[i].textContent = 'w' + i;"},
    {"text with a NUL character", "<p id=a>one</p><p>two</p>",
     L"document.getElementById('a').textContent = 'on\\u0000e'"},
    {"text and a class changed together", "<p id=a>one</p><p>two</p>",
     L"var a = document.getElementById('a'); a.textContent = 'three'; a.className = 'big'"},
    {"changed element then removed", "<p id=a>one</p><p id=b2>two</p>",
     L"var a = document.getElementById('a'); a.textContent = 'gone';"
     L"a.parentNode.removeChild(a); document.getElementById('b2').textContent = 'kept'"},
    {"text under the pointer", "<p id=h class=hot>hover over me</p><p>after</p>",
     L"document.getElementById('h').textContent = 'still hovered, longer'", 20, 25},
    {"text that leaves the pointer", "<p><span id=h class=hot>hover over me please</span></p>",
     L"document.getElementById('h').textContent = 'hi'", 100, 25},
    {.name = "a status line in a bordered panel on a coloured page",
     .body = "<div style='background:#eef;padding:8px'><div style='border:3px solid #36c;"
             "background:#ffd;padding:6px'><div id=s>ready</div></div></div>",
     .change = L"document.getElementById('s').textContent = 'copying 42 %, please wait'",
     .inPlace = true},
    {.name = "a word inside a centred paragraph",
     .body = "<p style='text-align:center'>Total: <b id=n>3</b> items</p><p>after</p>",
     .change = L"document.getElementById('n').textContent = '1024'",
     .inPlace = true},
    {.name = "a list item with room around it, and its marker",
     .body = "<ol><li style='margin:6px'>one</li><li id=i style='margin:6px'>two</li></ol>",
     .change = L"document.getElementById('i').textContent = 'twenty-two'",
     .inPlace = true},
    {.name = "two lines changed in one go, then again",
     .body = "<p id=a>first</p><p>between</p><p id=b2>second</p>",
     .change = L"window.k = (window.k || 0) + 1;"
               L"document.getElementById('a').textContent = 'first ' + k;"
               L"document.getElementById('b2').textContent = 'second ' + k * 7;",
     .rounds = 3,
     .inPlace = true},
    {.name = "a page scrolled down",
     .body = "<div style='height:300px;background:#eee'></div><p id=c>far down</p><p>x</p>",
     .change = L"document.getElementById('c').textContent = 'further down'",
     .setup = L"window.scrollTo(0, 100)",
     .inPlace = true},
    {.name = "a positioned box over the changed line",
     .body = "<div id=c>under the box</div><div style='position:absolute;left:20px;top:10px;"
             "width:40px;height:10px;background:#0a0'></div>",
     .change = L"document.getElementById('c').textContent = 'still under the box'"},
    {.name = "a float beside the changed line",
     .body = "<div style='float:right;width:60px;height:50px;background:#fc0'></div>"
             "<div id=c>beside the float</div>",
     .change = L"document.getElementById('c').textContent = 'still beside the float, longer'"},
    {.name = "a fixed header over the page",
     .body = "<div style='position:fixed;top:0;left:0;right:0;height:20px;background:#333'>"
             "</div><div id=c style='margin-top:10px'>below the header</div>",
     .change = L"document.getElementById('c').textContent = 'still below the header'"},
    {.name = "text that no longer fits on its line",
     .body = "<div id=c style='white-space:nowrap;width:80px'>short</div><p>after</p>",
     .change = L"document.getElementById('c').textContent = 'a line far wider than its box'"},
};

using TextChangeTest = ChangedPageTest;

// For each case: load the page, apply setup and pointer, draw a baseline frame, and note the
// renderer's work counters. Then apply the change for each round with a frame after it, check the
// counters for in-place cases, and compare the pixels with a fresh load of the changed page.
TEST_F(TextChangeTest, ChangedPageDrawsLikeAFreshLoadOfIt) {
    // The index names each case's shot text_change_0, text_change_1 and so on, in array order.
    // Reordering kCases therefore renames the shots.
    int index = 0;
    for (const TextChangeCase& c : kCases) {
        // Attaches the case name to every failure raised in this iteration, since all cases share
        // one test.
        SCOPED_TRACE(c.name);
        std::string shot = "text_change_" + std::to_string(index++);
        OpenHtml(std::string(kHead) + c.body + "</body></html>", kWidth, kHeight);
        // Setup and the pointer move come before the first tick, so scrolling and hover are
        // already part of the baseline frame rather than of the change.
        if (c.setup != nullptr) view->runJS(c.setup);
        if (c.pointerX >= 0) view->mouseEvent(kMouseMove, c.pointerX, c.pointerY, 0);
        // The counters are read only after this frame, so the initial load's own rebuild and
        // layout are not counted against the change.
        view->tick();
        const webengine::PageRenderer::WorkDone before = Work();
        // Each round runs the script and then draws a frame. A case with rounds = 3 therefore
        // draws three frames after the baseline.
        for (int round = 0; round < c.rounds; ++round) {
            view->runJS(c.change);
            view->tick();
        }
        // Only in-place cases check the counters. They must show no rebuild and no layout beyond
        // the baseline, and exactly one in-place frame per round; the two-line case, for example,
        // must add 3. The other cases may lay the page out again, and only the pixel comparison
        // judges them.
        if (c.inPlace) {
            const webengine::PageRenderer::WorkDone after = Work();
            EXPECT_EQ(after.rebuilds, before.rebuilds);
            EXPECT_EQ(after.layouts, before.layouts);
            EXPECT_EQ(after.framesInPlace - before.framesInPlace, c.rounds);
        }
        // Setup and pointer position are passed along so the fresh load is drawn in the same
        // scroll and hover state as the changed page.
        ExpectLikeFreshLoad(shot, {kWidth, kHeight, c.pointerX, c.pointerY, c.setup});
    }
}

}  // namespace
