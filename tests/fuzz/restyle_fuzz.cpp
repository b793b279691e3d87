// Loads arbitrary bytes as a page, changes the class or the style attribute of some of its
// elements as a page's script would, and requires the frame drawn then to be exactly the frame
// drawn when the whole page is built, laid out and painted afresh: elements restyled in place
// must not be seen to be.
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

// A few elements, from the picked one on, take a class another element of the page has (or one
// of a few common names), or an inline style of a few kinds. Few enough that each change is
// tracked on its own.
std::wstring ChangeScript(int pick, int round) {
    return L"(function(){var all=document.getElementsByTagName('*'), names=['on', 'off', ''];"
           L"for (var i=0; i<all.length; i++) {"
           L"  var c=String(all[i].getAttribute('class') || '').split(' ');"
           L"  for (var j=0; j<c.length && names.length<24; j++) if (c[j]) names.push(c[j]); }"
           L"var styles=['color:#c00', 'display:none', '', 'font-size:20px;padding:3px',"
           L"  'background:#0a0;border:2px solid', 'margin-top:30px', 'width:40%'];"
           L"var n=0;"
           L"for (var i=" +
           std::to_wstring(pick) + L"; i<all.length && n<6; i+=5, n++) {" + L"  if ((i + " +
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int width = 1 + data[0] % 200 * 4;
    int height = 1 + data[1] % 150 * 4;
    int pick = data[2] % 5;
    std::wstring path =
        fuzz_page::WritePage(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    static const bool once = (wvInit(), true);
    (void)once;
    wvWebView* view = wvCreateWebView();
    view->resize(width, height);
    view->loadFile(path.c_str());
    view->tick();
    for (int round = 0; round < 2; ++round) {
        view->runJS(ChangeScript(pick, round).c_str());
        view->tick();
        std::string changed = Pixels(view);
        // A change of another attribute builds, lays out and paints the whole page afresh.
        view->runJS((L"document.documentElement.setAttribute('data-fuzz-round', 'r" +
                     std::to_wstring(round) + L"')")
                        .c_str());
        view->tick();
        if (Pixels(view) != changed) {
            std::fprintf(stderr, "a class or style change drew other pixels than the whole page\n");
            std::abort();
        }
    }
    wvDestroyWebView(view);
    return 0;
}
