// Drives the UTF-8 conversions both ways and holds them against iconv, which they replaced: the
// same characters, the same replacements one per bad byte or unit, the same failures. Where
// iconv lets values above U+10FFFF through (it knows the retired five- and six-byte forms), only
// the conversions' own rules are checked: nothing but Unicode scalar values comes out, lengths
// agree with the text written, a buffer one unit short fails, and valid text round-trips.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_kernel.h"

namespace {

// Aborting turns a broken rule into a crash, which the fuzzing engine keeps with its input.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "utf-8 conversion: %s\n", what);
    std::abort();
}

// True for U+0000 through U+10FFFF minus the surrogate block: 0xDBFF and 0x110000 are out, 0xE000
// is in.
bool IsScalarValue(uint32_t cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// iconv over the whole input; a unit it refuses becomes `replacement` (one unit skipped), or ends
// the conversion with false when `strict`.
bool IconvAll(const char* to, const char* from, const char* in, size_t inBytes, size_t unit,
              const std::string& replacement, bool strict, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) Fail("iconv_open");
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inBytes;
    bool ok = true;
    // Output passes through a 256-byte chunk that is appended after every call, so a long result
    // takes several passes.
    while (inLeft > 0) {
        char chunk[256];
        char* outPtr = chunk;
        size_t outLeft = sizeof(chunk);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(chunk, static_cast<size_t>(outPtr - chunk));
        // A call that returned normally has consumed all the input, and E2BIG only means the chunk
        // filled up; any other failure is a refused sequence at inPtr.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (strict) {
            ok = false;
            break;
        }
        out += replacement;
        // Never skip more than is left: an incomplete sequence at the end can hold fewer bytes
        // than one unit.
        const size_t skip = inLeft < unit ? inLeft : unit;
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

// Converts once to learn the length and once into size + 1 units filled with 0x7777; capacity is
// passed as size, so the last unit must survive as a guard.
void CheckDecode(const char* bytes, int size, DWORD flags) {
    const int length = MultiByteToWideChar(CP_UTF8, flags, bytes, size, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(size) + 1, L'\x7777');
    const int written = MultiByteToWideChar(CP_UTF8, flags, bytes, size, wide.data(), size);
    if (length != written) Fail("decode: length query and conversion differ");
    if (length > size) Fail("decode: more characters than bytes");
    if (wide[static_cast<size_t>(size)] != L'\x7777') Fail("decode: wrote past the buffer");
    for (int i = 0; i < written; ++i) {
        if (!IsScalarValue(static_cast<uint32_t>(wide[static_cast<size_t>(i)]))) {
            Fail("decode: not a scalar value");
        }
    }
    // With written at 1 the short capacity would be 0, which asks for the length instead, so only
    // results of two or more units are cut short.
    if (written > 1 &&
        (MultiByteToWideChar(CP_UTF8, flags, bytes, size, wide.data(), written - 1) != 0 ||
         GetLastError() != ERROR_INSUFFICIENT_BUFFER)) {
        Fail("decode: a short buffer did not fail");
    }

    // U+FFFD goes to iconv as the raw bytes of one wchar_t, and unit 1 skips one byte per refusal,
    // giving one replacement per bad byte.
    const wchar_t replacement = 0xFFFD;
    std::string reference;
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    const bool referenceOk =
        IconvAll("WCHAR_T", "UTF-8", bytes, static_cast<size_t>(size), 1,
                 std::string(reinterpret_cast<const char*>(&replacement), sizeof(wchar_t)), strict,
                 reference);
    std::vector<wchar_t> expected(reference.size() / sizeof(wchar_t));
    if (!expected.empty()) {
        std::memcpy(expected.data(), reference.data(), expected.size() * sizeof(wchar_t));
    }
    bool comparable = true;
    for (wchar_t c : expected) comparable = comparable && IsScalarValue(static_cast<uint32_t>(c));
    if (comparable) {
        // In strict mode iconv stopping at a bad sequence means the conversion must have returned
        // 0; what iconv wrote before stopping is ignored.
        if (!referenceOk) {
            if (written != 0) Fail("decode: iconv refused what the conversion took");
        } else if (written != static_cast<int>(expected.size()) ||
                   !std::equal(expected.begin(), expected.end(), wide.begin())) {
            Fail("decode: differs from iconv");
        }
    }

    // Valid text comes back byte for byte.
    if (strict && written > 0) {
        // Four bytes per unit is the most UTF-8 needs for a scalar value, e.g. 3 units get 12
        // bytes; a failed encode returns 0, whose empty prefix cannot equal the nonempty input.
        std::string again(static_cast<size_t>(written) * 4, '\0');
        const int back = WideCharToMultiByte(CP_UTF8, 0, wide.data(), written, again.data(),
                                             static_cast<int>(again.size()), nullptr, nullptr);
        if (again.substr(0, static_cast<size_t>(back)) !=
            std::string(bytes, static_cast<size_t>(size))) {
            Fail("decode: valid text does not round-trip");
        }
    }
}

// Each whole group of four input bytes becomes one unit and 1 to 3 trailing bytes are dropped;
// without anyValue, 0x00110041 becomes 0x41, and surrogates can still appear.
void CheckEncode(const uint8_t* data, size_t size, bool anyValue) {
    std::vector<wchar_t> wide(size / 4);
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t raw;
        std::memcpy(&raw, data + i * 4, 4);
        wide[i] = static_cast<wchar_t>(anyValue ? raw : raw % 0x110000);
    }
    if (wide.empty()) return;
    const int units = static_cast<int>(wide.size());
    BOOL replaced = FALSE;
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    // Four bytes per unit plus a 0x77 guard byte beyond the capacity passed: 3 units give 13 bytes
    // and capacity 12.
    std::string narrow(wide.size() * 4 + 1, '\x77');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, narrow.data(),
                            static_cast<int>(narrow.size() - 1), nullptr, &replaced);
    if (length != written) Fail("encode: length query and conversion differ");
    if (narrow.back() != '\x77') Fail("encode: wrote past the buffer");
    if (written > 1 && WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, narrow.data(),
                                           written - 1, nullptr, nullptr) != 0) {
        Fail("encode: a short buffer did not fail");
    }
    narrow.resize(static_cast<size_t>(written));
    // What comes out is always valid UTF-8.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), written, nullptr, 0) <=
        0) {
        Fail("encode: produced invalid UTF-8");
    }

    // Units from 0x110000 up to 0x7FFFFFFF are kept out of the comparison; units above that stay
    // comparable.
    bool comparable = true;
    for (wchar_t c : wide) {
        const auto cp = static_cast<uint32_t>(c);
        comparable = comparable && (cp <= 0x10FFFF || cp > 0x7FFFFFFF);
    }
    if (!comparable) return;
    std::string reference;
    // Each refused wchar_t becomes one '?' and iconv skips one whole unit, so the reference
    // replaces per unit as the conversion does.
    IconvAll("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(wide.data()),
             wide.size() * sizeof(wchar_t), sizeof(wchar_t), "?", false, reference);
    if (reference != narrow) Fail("encode: differs from iconv");
    // A strict pass over the same units succeeds exactly when nothing needed replacing, so it must
    // disagree with the replaced flag.
    std::string strict;
    const bool clean = IconvAll("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(wide.data()),
                                wide.size() * sizeof(wchar_t), sizeof(wchar_t), "?", true, strict);
    if (clean == (replaced != FALSE)) Fail("encode: replacement reported wrongly");
}

}  // namespace

// Inputs over 64 KiB are skipped, which keeps the size within int for the conversion calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    // Only bit 0 of the mode byte is read: when set, the encoder gets each 32-bit value unreduced.
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    // The same bytes are decoded leniently, then strictly, then read as units for encoding.
    CheckDecode(bytes, static_cast<int>(size), 0);
    CheckDecode(bytes, static_cast<int>(size), MB_ERR_INVALID_CHARS);
    CheckEncode(data, size, (mode & 1) != 0);
    return 0;
}
