// The clipboard: one text, held by one thread at a time, owned by the clipboard once given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

// GMEM_FIXED memory is its own pointer, so the text is copied straight in; once SetClipboardData
// accepts it the clipboard owns it.
HGLOBAL WideMemory(const std::wstring& text, bool terminated = true) {
    size_t units = text.size() + (terminated ? 1 : 0);
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, units * sizeof(wchar_t));
    std::memcpy(memory, text.c_str(), units * sizeof(wchar_t));
    return memory;
}

// Returns a marker rather than an empty string when the clipboard cannot be opened, so that
// failure shows in the comparison.
std::wstring Read() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const auto* wide = static_cast<const wchar_t*>(data);
        // Reading stops at the first zero or at the end of the memory, whichever comes first, so
        // text without a terminator still reads whole.
        text.assign(wide, wcsnlen(wide, GlobalSize(data) / sizeof(wchar_t)));
    }
    CloseClipboard();
    return text;
}

TEST(Clipboard, TextGoesInAndComesBackOut) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    HGLOBAL memory = WideMemory(L"copied 中文");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    HGLOBAL narrow = WideMemory(L"x");
    EXPECT_EQ(SetClipboardData(1, narrow), nullptr) << "only wide text";
    GlobalFree(narrow);  // not taken, still the caller's
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(Read(), L"copied 中文");
    // A second text replaces the first, whose memory the clipboard releases.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // No GlobalFree for either text: the clipboard releases the replaced one and keeps the new
    // one.
    SetClipboardData(CF_UNICODETEXT, WideMemory(L"second"));
    CloseClipboard();
    EXPECT_EQ(Read(), L"second");
}

TEST(Clipboard, CallsNeedItOpenByTheCallingThread) {
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    HGLOBAL memory = WideMemory(L"refused");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    GlobalFree(memory);  // not taken, still the caller's

    ASSERT_TRUE(OpenClipboard(nullptr));
    bool otherOpened = true;
    // While this thread holds the clipboard another thread is refused; after CloseClipboard the
    // second thread can open it.
    std::thread([&] { otherOpened = OpenClipboard(nullptr) != FALSE; }).join();
    EXPECT_FALSE(otherOpened) << "one thread at a time";
    CloseClipboard();
    std::thread([&] {
        otherOpened = OpenClipboard(nullptr) != FALSE;
        CloseClipboard();
    }).join();
    EXPECT_TRUE(otherOpened);
}

TEST(Clipboard, TextWithoutTerminatorEndsWithItsMemory) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Twelve characters with no terminator; the bound Read takes from GlobalSize is what ends
    // them.
    SetClipboardData(CF_UNICODETEXT, WideMemory(L"unterminated", false));
    CloseClipboard();
    EXPECT_EQ(Read(), L"unterminated");
}

}  // namespace
