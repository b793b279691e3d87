// The clipboard: one text, kept here; the display backend shares it with the desktop.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/display/backend.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

// The clipboard's state. openBy holds the id of the thread that has the clipboard open, so only
// that thread may empty, set or read it. text is the global memory block the clipboard holds;
// Replace frees it when other text takes its place.
struct Clipboard {
    std::mutex lock;
    DWORD openBy = 0;  // thread id; 0 while closed
    HGLOBAL text = nullptr;
};

// Created on first use and never deleted, so it stays usable for the rest of the process.
Clipboard& State() {
    static auto* c = new Clipboard;
    return *c;
}

// The zero check keeps a closed clipboard from matching any caller.
bool OpenedByCaller(const Clipboard& c) {
    return c.openBy != 0 && c.openBy == GetCurrentThreadId();
}

// Setting the same handle again leaves it alone rather than freeing the memory still being stored.
void Replace(Clipboard& c, HGLOBAL text) {
    if (c.text != nullptr && c.text != text) GlobalFree(c.text);
    c.text = text;
}

// Measures the UTF-8 length first, then converts into a buffer of that size. No units, or a failed
// measurement, gives empty text.
std::string Utf8Of(const wchar_t* wide, size_t units) {
    if (units == 0) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr,
                                    nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), out.data(), bytes, nullptr,
                        nullptr);
    return out;
}

// A zero-terminated wide copy in global memory; null for no memory.
HGLOBAL WideCopyOf(const std::string& utf8) {
    int units = utf8.empty() ? 0
                             : MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                   static_cast<int>(utf8.size()), nullptr, 0);
    // A failed measurement counts as empty text. One extra unit is allocated and the block is
    // zero-filled, so the copy is always terminated: "hi" takes 2 units, so (2+1)*2 = 6 bytes.
    units = std::max(units, 0);
    HGLOBAL memory = GlobalAlloc(GMEM_ZEROINIT, (static_cast<size_t>(units) + 1) * sizeof(WCHAR));
    // Empty text still returns a block, holding only the terminator.
    if (memory == nullptr || units == 0) return memory;
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        static_cast<LPWSTR>(memory), units);
    return memory;
}

}  // namespace

BOOL OpenClipboard(HWND) {
    Clipboard& c = State();
    std::lock_guard<std::mutex> l(c.lock);
    // The thread that already holds it may open it again; any other thread is refused.
    if (c.openBy != 0 && c.openBy != GetCurrentThreadId()) return FALSE;
    c.openBy = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = State();
    std::lock_guard<std::mutex> l(c.lock);
    if (!OpenedByCaller(c)) return FALSE;
    c.openBy = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = State();
    {
        std::lock_guard<std::mutex> l(c.lock);
        if (!OpenedByCaller(c)) return FALSE;
        Replace(c, nullptr);
    }
    // The backend is called after the lock is released, because backends must not be called while
    // the window system holds its own locks.
    display::Current().ClipboardTextChanged(std::string());
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
    if (format != CF_UNICODETEXT || memory == nullptr) return nullptr;
    // The text ends at its terminator or at the end of its memory, whichever comes first.
    const auto* wide = static_cast<const wchar_t*>(memory);
    // A 10-byte block holds 5 units. If it has no terminator, all 5 units are taken.
    const size_t capacity = GlobalSize(memory) / sizeof(wchar_t);
    const size_t units = static_cast<size_t>(std::find(wide, wide + capacity, L'\0') - wide);
    std::string utf8 = Utf8Of(wide, units);
    Clipboard& c = State();
    {
        std::lock_guard<std::mutex> l(c.lock);
        // When the caller has not opened the clipboard, the memory is not taken and stays the
        // caller's.
        if (!OpenedByCaller(c)) return nullptr;
        // From here the clipboard owns the memory and frees it when it is replaced or emptied.
        Replace(c, memory);
    }
    display::Current().ClipboardTextChanged(utf8);
    return memory;
}

HANDLE GetClipboardData(UINT format) {
    if (format != CF_UNICODETEXT) return nullptr;
    std::string desktop;
    // The desktop is asked before locking. Text another program set replaces the stored copy; if
    // the copy cannot be allocated, the old text stays.
    const bool fromDesktop = display::Current().DesktopClipboardText(desktop);
    Clipboard& c = State();
    std::lock_guard<std::mutex> l(c.lock);
    if (!OpenedByCaller(c)) return nullptr;
    if (fromDesktop) {
        if (HGLOBAL copy = WideCopyOf(desktop)) Replace(c, copy);
    }
    return c.text;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_UNICODETEXT) return FALSE;
    std::string desktop;
    // Reports text the desktop holds, even when this program has not opened the clipboard.
    if (display::Current().DesktopClipboardText(desktop)) return TRUE;
    Clipboard& c = State();
    std::lock_guard<std::mutex> l(c.lock);
    return c.text != nullptr ? TRUE : FALSE;
}
