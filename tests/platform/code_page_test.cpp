/*
 * Pins down the code-page conversions and the module-path lookup through their return counts,
 * their GetLastError codes and what they write. A length of -1 counts the terminator, a
 * destination one unit short fails untouched, and unmappable or invalid input becomes a default
 * character, U+FFFD or a failure, by direction and flags. The UTF-8 rows are checked through both
 * the length query and the real conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win_kernel.h"

namespace {

// With -1 the terminator is counted: "abc" gives 4 units but length 3 gives 3; é is two UTF-8
// bytes plus the terminator, 3, and 中 two GBK bytes plus the terminator, also 3.
TEST(CodePage, LengthQueryIncludesTheTerminatorForMinusOne) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, L"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 3);
}

// "abcd" with its terminator needs 5 units against 3, and L"ab" needs 3 bytes against 2.
TEST(CodePage, TooSmallDestinationFailsWithInsufficientBuffer) {
    wchar_t wide[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char narrow[2];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"ab", -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Code page 1252, a zero source length and a null source each fail; only the last call's error
// code is checked.
TEST(CodePage, BadArgumentsFail) {
    wchar_t wide[4];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, UnmappableCharactersUseTheDefaultCharacter) {
    char narrow[16];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_GBK, 0, L"x\U0001F600y", -1, narrow, sizeof(narrow), nullptr,
                                &usedDefault);
    // x, the default '?', y and the terminator: 4 bytes.
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(narrow, "x?y");
    EXPECT_TRUE(usedDefault);
    n = WideCharToMultiByte(CP_GBK, 0, L"x\U0001F600y", -1, narrow, sizeof(narrow), "*",
                            &usedDefault);
    EXPECT_STREQ(narrow, "x*y");
    // Text that maps fully writes FALSE into the flag, which still held TRUE from the call before.
    WideCharToMultiByte(CP_GBK, 0, L"xy", -1, narrow, sizeof(narrow), nullptr, &usedDefault);
    EXPECT_FALSE(usedDefault);
}

// "a", U+FFFD, "b" and the terminator: 4 units.
TEST(CodePage, InvalidUtf8BecomesReplacementCharacterOrFailsWhenAskedTo) {
    wchar_t wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                  "a\xFF"
                                  "b",
                                  -1, wide, 8),
              4);
    EXPECT_EQ(std::wstring(wide), L"a\uFFFDb");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", -1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

// UTF-8 in, wide out: every byte that starts no well-formed sequence becomes one U+FFFD, so a
// bad byte never takes good ones with it; only Unicode scalar values come out.
TEST(CodePage, Utf8DecodesScalarValuesAndReplacesEveryBadByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    const std::wstring bad2(2, L'\uFFFD'), bad3(3, L'\uFFFD'), bad4(4, L'\uFFFD');
    // In the overlong row C0 AF gives two replacements, E0 80 AF three and F0 80 80 AF four, since
    // none of those bytes begins a well-formed sequence; the five-byte form likewise gives five.
    const Case cases[] = {
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         L"\u00E9\u4E2D\U0001F600"},
        {"edges of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         L"\x7F\u0080\u07FF\u0800\uFFFF\U0010FFFF"},
        {"overlong", "\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF", bad2 + L"|" + bad3 + L"|" + bad4},
        {"surrogate", "\xED\xA0\x80\xED\xBF\xBF", bad3 + bad3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", bad4},
        {"five-byte form", "\xF8\x88\x80\x80\x80", bad4 + L"\uFFFD"},
        {"stray continuation",
         "a\x80\xBF"
         "b",
         L"a" + bad2 + L"b"},
        {"cut before a good byte",
         "\xE4\xB8"
         "a",
         bad2 + L"a"},
        {"cut at the end", "a\xF0\x9F\x98", L"a" + bad3},
        {"never in UTF-8", "\xFE\xFF", bad2},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.bytes.size());
        wchar_t out[32];
        // The length query and the real conversion must both give the row's unit count; 32 units
        // hold every row.
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), n, nullptr, 0),
                  static_cast<int>(c.wide.size()))
            << c.name;
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), n, out, 32),
                  static_cast<int>(c.wide.size()))
            << c.name;
        EXPECT_EQ(std::wstring(out, c.wide.size()), c.wide) << c.name;
        // A row with no U+FFFD is valid and must convert the same under MB_ERR_INVALID_CHARS; any
        // other row must give 0.
        const bool valid = c.wide.find(L'\uFFFD') == std::wstring::npos;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), n, out, 32),
                  valid ? static_cast<int>(c.wide.size()) : 0)
            << c.name;
        if (!valid) {
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.name;
        }
    }
}

TEST(CodePage, Utf8EncodesScalarValuesAndReplacesTheRest) {
    struct Case {
        const char* name;
        std::wstring wide;
        std::string bytes;
        bool replaced;
    };
    // Each lone surrogate and each unit outside Unicode, including -1, becomes one '?' and sets
    // the replaced flag.
    const Case cases[] = {
        {"one to four bytes", L"a\u00E9\u4E2D\U0001F600", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         false},
        {"lone surrogates", L"x\xD800\xDFFFy", "x??y", true},
        {"outside Unicode",
         std::wstring(L"x") + static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(-1) + L"y",
         "x??y", true},
    };
    for (const auto& c : cases) {
        char out[32];
        // Starting the flag at the opposite of the expected value proves the call writes it.
        BOOL replaced = !c.replaced;
        const int n = static_cast<int>(c.wide.size());
        ASSERT_EQ(
            WideCharToMultiByte(CP_UTF8, 0, c.wide.data(), n, out, sizeof(out), nullptr, &replaced),
            static_cast<int>(c.bytes.size()))
            << c.name;
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.name;
        EXPECT_EQ(replaced, c.replaced ? TRUE : FALSE) << c.name;
    }
}

TEST(CodePage, Utf8DestinationsMustHoldTheWholeResult) {
    // Exactly enough room succeeds, one unit less fails; the terminator counts when the length
    // is -1 and not otherwise.
    wchar_t wide[4];
    // a, é and the terminator are 3 units, so a capacity of 3 fits and 2 fails; length 3 leaves
    // the terminator out, so 2 units fit in 2.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3\xA9", -1, wide, 3), 3);
    EXPECT_STREQ(wide, L"a\u00E9");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3\xA9", -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3\xA9", 3, wide, 2), 2);
    char narrow[4];
    // 'a', the two bytes of é and the terminator are 4 bytes; without the terminator, length 2, 3
    // bytes fit in 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a\u00E9", -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "a\xC3\xA9");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a\u00E9", -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a\u00E9", 2, narrow, 3, nullptr, nullptr), 3);
    // A bad byte is reported before a short buffer, as the whole input is looked at first.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "abc\xFF", 4, wide, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // A failed conversion leaves the destination as it was.
    wchar_t kept[2] = {L'k', L'k'};
    // "abc" needs 3 units against 2, and "a\xFF" is refused under the strict flag; neither call
    // touches kept.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, kept, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, kept, 2), 0);
    EXPECT_EQ(std::wstring(kept, 2), L"kk");
    char keptNarrow[2] = {'k', 'k'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, keptNarrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(keptNarrow, 2), "kk");
    // A zero byte inside is a character like any other.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\0b", 3, wide, 4), 3);
    EXPECT_EQ(wide[1], L'\0');
}

// A 4-byte buffer gets the first 3 characters and a terminator, returns 4 and sets
// ERROR_INSUFFICIENT_BUFFER; the length check above 4 makes sure it is really too short.
TEST(ModulePath, ShortBufferIsCutAndReportsInsufficientBuffer) {
    char full[4096];
    DWORD length = GetModuleFileNameA(nullptr, full, sizeof(full));
    ASSERT_GT(length, 4u);
    EXPECT_EQ(full[0], '/');
    char cut[4];
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof(cut)), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(cut), std::string(full, 3));
    wchar_t wide[4096];
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 4096), length);
}

}  // namespace
