// Arbitrary bytes as a page for the engine's fuzz targets. Script is kept from running (an
// endless loop in page script would hang the engine, which has no time limit for it): every
// "script" and every "on" before a letter is spelt differently, so no script element, inline
// handler or javascript: link is left.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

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

}  // namespace fuzz_page
