// Arbitrary bytes through the text conversions of the GBK (936) and UTF-8 code pages, with every
// flag and buffer size the callers use: the documented contract must hold for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win_kernel.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    UINT codePage = data[0] & 1 ? 936 : CP_UTF8;
    DWORD flags = data[0] & 2 ? MB_ERR_INVALID_CHARS : 0;
    int room = data[1];
    const char* text = reinterpret_cast<const char*>(data) + 2;
    int bytes = static_cast<int>(size - 2);

    // The length asked for is the length converted; a smaller buffer fails without overrun.
    int needed = MultiByteToWideChar(codePage, flags, text, bytes, nullptr, 0);
    Check(needed >= 0 && needed <= bytes);
    std::vector<wchar_t> wide(static_cast<size_t>(needed) + 1, L'\x7777');
    if (needed > 0) {
        Check(MultiByteToWideChar(codePage, flags, text, bytes, wide.data(), needed) == needed);
        Check(wide[static_cast<size_t>(needed)] == L'\x7777');
    }
    std::vector<wchar_t> small(static_cast<size_t>(room) + 1, L'\x7777');
    int cut = MultiByteToWideChar(codePage, flags, text, bytes, small.data(), room);
    // A zero-sized buffer asks for the length, as a null one does.
    Check(cut == (room == 0 || needed <= room ? needed : 0));
    Check(small[static_cast<size_t>(room)] == L'\x7777');
    if (needed == 0) return 0;

    // And back: whatever was read converts to bytes of that code page.
    int back = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    Check(back >= 0);
    std::vector<char> narrow(static_cast<size_t>(back) + 1, '\x77');
    if (back > 0) {
        Check(WideCharToMultiByte(codePage, 0, wide.data(), needed, narrow.data(), back, nullptr,
                                  nullptr) == back);
    }
    Check(narrow[static_cast<size_t>(back)] == '\x77');
    std::vector<char> narrowSmall(static_cast<size_t>(room) + 1, '\x77');
    WideCharToMultiByte(codePage, 0, wide.data(), needed, narrowSmall.data(), room, nullptr,
                        nullptr);
    Check(narrowSmall[static_cast<size_t>(room)] == '\x77');
    return 0;
}
