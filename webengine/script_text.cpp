// Text between the script engine and the page: the engine's UTF-16 strings as proper UTF-8 and
// back. Lone surrogate halves and malformed bytes become U+FFFD.
#include <js/Conversions.h>
#include <js/String.h>

#include <string>

#include "webengine/script_host_internal.h"
#include "webengine/text_util.h"

namespace webengine {

// A value that is not already a string is converted with JS::ToString. A failed conversion or copy
// clears the pending exception and gives an empty string.
std::string ScriptString(JSContext* cx, JS::HandleValue v) {
    JS::RootedString str(cx, v.isString() ? v.toString() : JS::ToString(cx, v));
    if (str == nullptr) {
        JS_ClearPendingException(cx);
        return {};
    }
    size_t length = JS_GetStringLength(str);
    std::u16string units(length, u'\0');
    if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(units.data(), length), str)) {
        JS_ClearPendingException(cx);
        return {};
    }
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t cp = units[i];
        // A high half followed by a low half joins into one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        } else if (cp == 0) {
            cp = ' ';
        }
        AppendUtf8(out, cp);
    }
    return out;
}

JSString* NewScriptString(JSContext* cx, const std::string& utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    std::string_view view(utf8);
    size_t pos = 0;
    while (pos < view.size()) {
        char32_t cp = NextCodePoint(view, pos);
        // Code points above U+FFFF split back into a pair: 0x1F600 - 0x10000 = 0xF600 gives D800 +
        // 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    // The engine copies the units into a new string; the result is null when it cannot make one.
    return JS_NewUCStringCopyN(cx, units.data(), units.size());
}

}  // namespace webengine
