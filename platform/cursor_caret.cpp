// Cursors, icons and the caret.
#include <atomic>
#include <cstdint>

#include "platform/display/backend.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace {

// The caret is kept per thread. hidden counts hides: a new caret starts at 1, so it stays hidden
// until ShowCaret is called.
struct Caret {
    HWND hwnd = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{};
    int hidden = 1;
};
thread_local Caret t_caret;

// Only counted; the display is never told.
std::atomic<int> g_cursorCount{0};
// Guarded by the tree lock.
HCURSOR g_cursorShape = nullptr;

}  // namespace

using namespace user;

// ---- cursors and icons
// ----------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    // Only the system's own cursors exist; their handles are fixed values.
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    // Only the system cursor ids are accepted. Id 32512 (0x7F00) becomes the handle 0x7F007F00.
    if (id < 32512 || id > 32651) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7F000000u + id));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    // Any integer id is accepted, but only with a null instance. Icons use a different base than
    // cursors, so the same id gives a different handle.
    if (instance || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7E000000u + id));
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
    // Only system cursors load this way; files, other types and module resources all fail.
    if (type == IMAGE_CURSOR && !instance && !(flags & LR_LOADFROMFILE)) {
        return LoadCursorW(nullptr, name);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// The handles are fixed values with nothing behind them to free.
BOOL DestroyIcon(HICON) {
    return TRUE;
}

BOOL DestroyCursor(HCURSOR) {
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        TreeGuard g(TreeLock());
        old = g_cursorShape;
        g_cursorShape = cursor;
    }
    // The backend is told after the tree lock is released, and only when the shape actually
    // changed.
    if (old != cursor) display::Current().CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    TreeGuard g(TreeLock());
    return g_cursorShape;
}

int ShowCursor(BOOL show) {
    return show ? ++g_cursorCount : --g_cursorCount;
}

// ---- caret
// ----------------------------------------------------------------------------------------

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    // A new caret replaces any earlier caret of this thread.
    if (!IsOwnedByCurrentThread(hwnd)) return FALSE;
    t_caret = Caret{};
    t_caret.hwnd = hwnd;
    // A width or height of zero falls back to the border metric.
    t_caret.width = width ? width : GetSystemMetrics(SM_CXBORDER);
    t_caret.height = height ? height : GetSystemMetrics(SM_CYBORDER);
    return TRUE;
}

BOOL DestroyCaret() {
    if (!t_caret.hwnd) return FALSE;
    t_caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    // A null hwnd matches this thread's caret.
    if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
    // The count never drops below zero: after creation (1), Show gives 0 (shown); a second Show
    // stays 0; one Hide hides it again.
    if (t_caret.hidden > 0) t_caret.hidden--;
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
    t_caret.hidden++;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!t_caret.hwnd) return FALSE;
    t_caret.pos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    // Works without a caret. After DestroyCaret it reports (0,0).
    if (!point) return FALSE;
    *point = t_caret.pos;
    return TRUE;
}
