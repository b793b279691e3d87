// Code-page conversions. The ANSI code pages stand for UTF-8 on this platform; UTF-8 has a direct
// conversion of its own (skin files and every text crossing go through it), other code pages go
// through iconv.
#include <errno.h>
#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_kernel.h"

namespace {

const char* CharsetOf(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
        case CP_UTF8:
            return "UTF-8";
        case CP_GBK:
            return "GBK";
        default:
            return nullptr;
    }
}

// iconv descriptors are costly to open; each thread keeps the few it has used.
class ConverterCache {
  public:
    ~ConverterCache() {
        for (auto& entry : entries_) iconv_close(entry.second);
    }
    iconv_t Get(const char* to, const char* from) {
        std::string key = std::string(to) + "<" + from;
        for (auto& entry : entries_) {
            if (entry.first == key) {
                iconv(entry.second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
                return entry.second;
            }
        }
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        entries_.emplace_back(std::move(key), cd);
        return cd;
    }

  private:
    std::vector<std::pair<std::string, iconv_t>> entries_;
};

iconv_t Converter(const char* to, const char* from) {
    thread_local ConverterCache cache;
    return cache.Get(to, from);
}

// Converts all of [in, in + inBytes) and appends to out. An input unit iconv cannot take is
// replaced by `replacement` (one unit of `unitBytes` skipped); returns false when replacement
// is not allowed and such a unit occurs.
bool ConvertAll(iconv_t cd, const char* in, size_t inBytes, size_t unitBytes,
                const std::string& replacement, bool allowReplacement, std::string& out) {
    char chunk[1024];
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inBytes;
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof(chunk);
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(chunk, static_cast<size_t>(outPtr - chunk));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (!allowReplacement) return false;
        out += replacement;
        size_t skip = inLeft < unitBytes ? inLeft : unitBytes;
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Wide characters are 32-bit here: one holds any code point, and the ASCII path widens into
// four-byte lanes.
static_assert(sizeof(wchar_t) == 4);

constexpr wchar_t kReplacementChar = 0xFFFD;

bool IsUtf8(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (p < end), with its code point in `cp`; 0 when
// the bytes at p start none: a stray continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, a cut sequence or a byte that never occurs in UTF-8.
size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char lead = p[0];
    const size_t left = static_cast<size_t>(end - p);
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !IsContinuation(p[1])) return 0;
        cp = (char32_t{lead} & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2])) return 0;
        cp = (char32_t{lead} & 0x0F) << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3])) {
            return 0;
        }
        cp = (char32_t{lead} & 0x07) << 18 | char32_t{p[1] & 0x3Fu} << 12 |
             char32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// UTF-8 to wide characters. Every byte that starts no well-formed sequence becomes U+FFFD (or
// fails the whole conversion when `strict`), so a bad byte never swallows the good ones after
// it. Writes at most `room` characters; answers the full length, or -1 after a bad byte when
// strict.
long long Utf8ToWide(const unsigned char* p, const unsigned char* end, bool strict, wchar_t* dst,
                     size_t room) {
    size_t count = 0;
    while (p < end) {
        // ASCII, the bulk of markup, goes through sixteen bytes at a time.
        while (end - p >= 16 && count + 16 <= room) {
#if defined(__SSE2__)
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            auto* out = reinterpret_cast<__m128i*>(dst + count);
            _mm_storeu_si128(out, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, zero));
#else
            uint64_t halves[2];
            std::memcpy(halves, p, sizeof(halves));
            if (((halves[0] | halves[1]) & 0x8080808080808080ull) != 0) break;
            for (size_t i = 0; i < 16; ++i) dst[count + i] = static_cast<wchar_t>(p[i]);
#endif
            count += 16;
            p += 16;
        }
        // A length query (or the end of the room) only counts them.
        if (count >= room) {
            while (end - p >= 8) {
                uint64_t block;
                std::memcpy(&block, p, sizeof(block));
                if ((block & 0x8080808080808080ull) != 0) break;
                count += 8;
                p += 8;
            }
        }
        if (p == end) break;
        if (*p < 0x80) {
            if (count < room) dst[count] = static_cast<wchar_t>(*p);
            ++count;
            ++p;
            continue;
        }
        char32_t cp = 0;
        size_t length = DecodeUtf8(p, end, cp);
        if (length == 0) {
            if (strict) return -1;
            cp = kReplacementChar;
            length = 1;
        }
        if (count < room) dst[count] = static_cast<wchar_t>(cp);
        ++count;
        p += length;
    }
    return static_cast<long long>(count);
}

// Wide characters to UTF-8. A surrogate or a value outside Unicode becomes `replacement` and
// sets `replaced`. Writes at most `room` bytes; answers the full length.
size_t WideToUtf8(const wchar_t* src, const wchar_t* end, char replacement, char* dst, size_t room,
                  bool& replaced) {
    size_t count = 0;
    auto put = [&](unsigned char b) {
        if (count < room) dst[count] = static_cast<char>(b);
        ++count;
    };
    for (; src < end; ++src) {
        const auto cp = static_cast<uint32_t>(*src);
        if (cp < 0x80) {
            put(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<unsigned char>(0xC0 | cp >> 6));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            put(static_cast<unsigned char>(replacement));
            replaced = true;
        } else if (cp < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | cp >> 12));
            put(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            put(static_cast<unsigned char>(0xF0 | cp >> 18));
            put(static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<unsigned char>(replacement));
            replaced = true;
        }
    }
    return count;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH src, int srcBytes, LPWSTR dst,
                        int dstChars) {
    const char* charset = CharsetOf(codePage);
    if (charset == nullptr || src == nullptr || srcBytes == 0 || srcBytes < -1 || dstChars < 0 ||
        (dst == nullptr && dstChars != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t inBytes = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
    if (IsUtf8(codePage)) {
        // A failed conversion leaves the destination as it was. Each byte gives at most one
        // character, so a destination that large takes the result in one pass; otherwise (and
        // when a bad byte must fail the call) the result is measured before it is written.
        const auto* bytes = reinterpret_cast<const unsigned char*>(src);
        const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
        const size_t room = static_cast<size_t>(dstChars);
        long long chars = 0;
        if (room != 0 && !strict && inBytes <= room) {
            chars = Utf8ToWide(bytes, bytes + inBytes, false, dst, room);
        } else {
            chars = Utf8ToWide(bytes, bytes + inBytes, strict, nullptr, 0);
            if (chars < 0) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            if (room == 0) return static_cast<int>(chars);
            if (chars > dstChars) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            Utf8ToWide(bytes, bytes + inBytes, false, dst, room);
        }
        return static_cast<int>(chars);
    }
    iconv_t cd = Converter("WCHAR_T", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t replacementChar = 0xFFFD;
    std::string replacement(reinterpret_cast<const char*>(&replacementChar), sizeof(wchar_t));
    std::string converted;
    if (!ConvertAll(cd, src, inBytes, 1, replacement, (flags & MB_ERR_INVALID_CHARS) == 0,
                    converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    size_t chars = converted.size() / sizeof(wchar_t);
    if (dstChars == 0) return static_cast<int>(chars);
    if (chars > static_cast<size_t>(dstChars)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, converted.data(), chars * sizeof(wchar_t));
    return static_cast<int>(chars);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWCH src, int srcChars, LPSTR dst,
                        int dstBytes, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    const char* charset = CharsetOf(codePage);
    if (charset == nullptr || src == nullptr || srcChars == 0 || srcChars < -1 || dstBytes < 0 ||
        (dst == nullptr && dstBytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t inChars = srcChars == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcChars);
    if (IsUtf8(codePage)) {
        // As above: measured first unless the destination holds four bytes a character.
        bool replaced = false;
        const char replacement = defaultChar ? defaultChar[0] : '?';
        const size_t room = static_cast<size_t>(dstBytes);
        size_t bytes = 0;
        if (room != 0 && inChars <= room / 4) {
            bytes = WideToUtf8(src, src + inChars, replacement, dst, room, replaced);
        } else {
            bytes = WideToUtf8(src, src + inChars, replacement, nullptr, 0, replaced);
            if (bytes <= room) WideToUtf8(src, src + inChars, replacement, dst, room, replaced);
        }
        if (usedDefaultChar != nullptr) *usedDefaultChar = replaced ? TRUE : FALSE;
        if (bytes > static_cast<size_t>(INT_MAX) || (room != 0 && bytes > room)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        return static_cast<int>(bytes);
    }
    iconv_t cd = Converter(charset, "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string replacement = defaultChar != nullptr ? std::string(defaultChar, 1) : "?";
    std::string converted;
    ConvertAll(cd, reinterpret_cast<const char*>(src), inChars * sizeof(wchar_t), sizeof(wchar_t),
               replacement, true, converted);
    if (usedDefaultChar != nullptr) {
        // Recount to learn whether a replacement happened: convert strictly once more.
        std::string strict;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool clean = ConvertAll(cd, reinterpret_cast<const char*>(src), inChars * sizeof(wchar_t),
                                sizeof(wchar_t), replacement, false, strict);
        *usedDefaultChar = clean ? FALSE : TRUE;
    }
    if (dstBytes == 0) return static_cast<int>(converted.size());
    if (converted.size() > static_cast<size_t>(dstBytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}
