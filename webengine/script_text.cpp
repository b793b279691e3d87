// Text between duktape and the page: duktape's CESU-8 strings as proper UTF-8 and back.
#include <cstring>

#include "webengine/script_host.h"
#include "webengine/script_host_internal.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// Duktape keeps characters beyond U+FFFF as surrogate pairs, each written as three bytes
// (CESU-8). Page text is proper UTF-8, so pairs are joined and lone halves replaced.
std::string CesuToUtf8(const char* text, size_t len) {
    std::string out;
    out.reserve(len);
    size_t pos = 0;
    std::string_view view(text, len);
    char32_t pendingHigh = 0;
    while (pos < len) {
        unsigned char c = static_cast<unsigned char>(view[pos]);
        char32_t cp;
        if (c == 0xED && pos + 2 < len) {
            // A surrogate half: decode it by hand, NextCodePoint refuses them.
            unsigned char c1 = static_cast<unsigned char>(view[pos + 1]);
            unsigned char c2 = static_cast<unsigned char>(view[pos + 2]);
            if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
                cp = ((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
                pos += 3;
            } else {
                cp = NextCodePoint(view, pos);
            }
        } else if (c == 0) {
            cp = ' ';
            ++pos;
        } else {
            cp = NextCodePoint(view, pos);
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pendingHigh != 0) AppendUtf8(out, 0xFFFD);
            pendingHigh = cp;
            continue;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (pendingHigh != 0) {
                AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
                pendingHigh = 0;
            } else {
                AppendUtf8(out, 0xFFFD);
            }
            continue;
        }
        if (pendingHigh != 0) {
            AppendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        }
        AppendUtf8(out, cp);
    }
    if (pendingHigh != 0) AppendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace

std::string ScriptString(duk_context* ctx, duk_idx_t index) {
    duk_size_t len = 0;
    const char* text = duk_safe_to_lstring(ctx, index, &len);
    return CesuToUtf8(text, len);
}

void PushScriptString(duk_context* ctx, const std::string& text) {
    duk_push_lstring(ctx, text.data(), text.size());
}

}  // namespace webengine
