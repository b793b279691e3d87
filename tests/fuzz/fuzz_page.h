// Arbitrary bytes as a page for the engine's fuzz targets. Script is kept from running (an
// endless loop in page script would hang the engine, which has no time limit for it): every
// "script" and every "on" before a letter is spelt differently, so no script element, inline
// handler or javascript: link is left.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "webengine/web_engine.h"

namespace fuzz_page {

inline void Neutralize(std::string& page) {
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

// Writes the page, neutralized, to a private file and returns its path as the engine takes it.
inline std::wstring WritePage(std::string page) {
    static const std::string path = [] {
        char dir[] = "/tmp/page-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        return std::string(dir) + "/page.html";
    }();
    Neutralize(page);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
    return std::wstring(path.begin(), path.end());
}

// A view of the page in data after its first header bytes, at a size read from the first two,
// with its first frame drawn. Null when the input is shorter than its header.
struct OpenedPage {
    wvWebView* view = nullptr;
    int width = 0;
    int height = 0;
};
inline OpenedPage OpenPage(const uint8_t* data, size_t size, size_t header) {
    if (header < 2 || size < header) return {};
    OpenedPage page{nullptr, 1 + data[0] % 200 * 4, 1 + data[1] % 150 * 4};
    std::wstring path =
        WritePage(std::string(reinterpret_cast<const char*>(data) + header, size - header));
    static const bool once = (wvInit(), true);
    (void)once;
    page.view = wvCreateWebView();
    page.view->resize(page.width, page.height);
    page.view->loadFile(path.c_str());
    page.view->tick();
    return page;
}

}  // namespace fuzz_page
