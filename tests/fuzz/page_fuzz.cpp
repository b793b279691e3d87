// Loads arbitrary bytes as a page and drives it: parse, style, layout and paint, a click, keys
// and timer ticks, at a size taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_page.h"
#include "webengine/web_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [view, width, height] = fuzz_page::OpenPage(data, size, 2);
    if (view == nullptr) return 0;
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
