// Loads arbitrary bytes as a page and drives it: parse, style, layout and paint, a click, keys
// and timer ticks, at a size taken from the input. Script is kept from running (an endless loop
// in page script would hang the engine, which has no time limit for it): every "script" and
// every "on" before a letter is spelt differently, so no script element, inline handler or
// javascript: link is left.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "webengine/web_engine.h"

namespace {

void Neutralize(std::string& page) {
    std::string lower = page;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i + 2 < lower.size(); ++i) {
        if (lower.compare(i, 6, "script") == 0) page[i + 5] = '_';
        if (lower[i] == 'o' && lower[i + 1] == 'n' &&
            std::isalpha(static_cast<unsigned char>(lower[i + 2]))) {
            page[i + 1] = '_';
        }
    }
}

const std::string& PagePath() {
    static const std::string path = [] {
        char dir[] = "/tmp/page-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        return std::string(dir) + "/page.html";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int width = 1 + data[0] % 200 * 4;
    int height = 1 + data[1] % 150 * 4;
    std::string page(reinterpret_cast<const char*>(data) + 2, size - 2);
    Neutralize(page);
    {
        std::ofstream out(PagePath(), std::ios::binary | std::ios::trunc);
        out << page;
    }
    static const bool once = (wvInit(), true);
    (void)once;
    wvWebView* view = wvCreateWebView();
    view->resize(width, height);
    std::wstring path(PagePath().begin(), PagePath().end());
    view->loadFile(path.c_str());
    view->tick();
    int x = width / 2, y = height / 3;
    view->mouseEvent(0x0200, x, y, 0);
    view->mouseEvent(0x0201, x, y, WV_LBUTTON);
    view->mouseEvent(0x0202, x, y, 0);
    view->focus();
    view->keyDown(0x09, 0, false);  // Tab
    view->keyDown(0x0D, 0, false);  // Enter
    view->keyPress('a', 0, false);
    view->keyDown(0x22, 0, false);  // Page Down
    view->mouseWheel(x, y, -120, 0);
    for (int i = 0; i < 3; ++i) view->tick();
    view->getCaret();
    wvDestroyWebView(view);
    return 0;
}
