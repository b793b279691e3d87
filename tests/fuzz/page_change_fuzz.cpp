// Loads arbitrary bytes as a page, changes the text, the class or the style attribute of some of
// its elements as a page's script would, and requires the frame drawn then to be exactly the
// frame drawn when the whole page is built, laid out and painted afresh: changes that are put in
// place must not be seen to be. The first frame must also stay as it is when the page is laid
// out again: layout has settled.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_page.h"
#include "webengine/web_engine.h"
#include "webengine/web_view.h"

namespace {

// Every eighth element that holds only text, from the picked one on, gets one of a few texts:
// short, long enough to wrap, wide characters, white space.
std::wstring TextChangeScript(int pick, int round) {
    return L"(function(){var texts=['x', '12:00:0" + std::to_wstring(round) +
           L"', 'a much longer text that wraps over several lines of its box',"
           L"'\\u4e2d\\u6587 text', 'W', '   '];"
           L"var all=document.getElementsByTagName('*'), n=0;"
           L"for (var i=0; i<all.length; i++) { var c=all[i].childNodes, only=c.length>0;"
           L"  for (var j=0; j<c.length; j++) if (c[j].nodeType!=3) only=false;"
           L"  if (only && n++ % 8 == " +
           std::to_wstring(pick) +
           L")"
           L"    all[i].textContent=texts[(i + " +
           std::to_wstring(round) +
           L") % texts.length];"
           L"}})()";
}

// A few elements, from the picked one on, take a class another element of the page has (or one
// of a few common names), or an inline style of a few kinds. Few enough that each change is
// tracked on its own.
std::wstring RestyleScript(int pick, int round) {
    return L"(function(){var all=document.getElementsByTagName('*'), names=['on', 'off', ''];"
           L"for (var i=0; i<all.length; i++) {"
           L"  var c=String(all[i].getAttribute('class') || '').split(' ');"
           L"  for (var j=0; j<c.length && names.length<24; j++) if (c[j]) names.push(c[j]); }"
           L"var styles=['color:#c00', 'display:none', '', 'font-size:20px;padding:3px',"
           L"  'background:#0a0;border:2px solid', 'margin-top:30px', 'width:40%'];"
           L"var n=0;"
           L"for (var i=" +
           std::to_wstring(pick % 5) + L"; i<all.length && n<6; i+=5, n++) {" + L"  if ((i + " +
           std::to_wstring(round) + L") % 3) all[i].className=names[(i * 7 + " +
           std::to_wstring(round) +
           L") % names.length];"
           L"  else all[i].setAttribute('style', styles[(i + " +
           std::to_wstring(round) +
           L") % styles.length]);"
           L"}})()";
}

std::string Pixels(wvWebView* view) {
    cairo_surface_t* surface = static_cast<webengine::WebView*>(view)->surface();
    if (surface == nullptr) return {};
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface));
    size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                   cairo_image_surface_get_height(surface);
    return data != nullptr ? std::string(data, bytes) : std::string();
}

void Require(bool holds, const char* fault) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", fault);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [view, width, height] = fuzz_page::OpenPage(data, size, 3);
    if (view == nullptr) return 0;
    int pick = data[2] % 8;
    // Per round: its text changes, its restyles, or both.
    int kinds = data[2] >> 3;
    std::string firstFrame = Pixels(view);
    // A resize lays the page out again.
    view->resize(width, height);
    view->tick();
    Require(Pixels(view) == firstFrame, "a page laid out again moved");
    for (int round = 0; round < 2; ++round) {
        int kind = (kinds >> (2 * round)) % 3;
        if (kind != 1) view->runJS(TextChangeScript((pick + round * 3) % 8, round).c_str());
        if (kind != 0) view->runJS(RestyleScript(pick + round, round).c_str());
        view->tick();
        std::string changed = Pixels(view);
        // A change of another kind builds, lays out and paints the whole page afresh.
        view->runJS((L"document.documentElement.setAttribute('data-fuzz-round', 'r" +
                     std::to_wstring(round) + L"')")
                        .c_str());
        view->tick();
        Require(Pixels(view) == changed, "a change drew other pixels than a fresh page");
    }
    wvDestroyWebView(view);
    return 0;
}
