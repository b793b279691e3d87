/*
 * Maps the window system's mouse key-state and keystroke bits onto the view's WV_ flags;
 * CurrentMouseFlags rebuilds the key-state bits from the keyboard state and reuses the mouse
 * mapping.
 */
#include "webview/view_input_flags.h"

#include "platform/win_user.h"
#include "webengine/web_engine.h"

unsigned int TranslateMouseFlags(WPARAM keyState) {
    unsigned int flags = 0;
    if (keyState & MK_CONTROL) flags |= WV_CONTROL;
    if (keyState & MK_SHIFT) flags |= WV_SHIFT;
    if (keyState & MK_LBUTTON) flags |= WV_LBUTTON;
    if (keyState & MK_MBUTTON) flags |= WV_MBUTTON;
    if (keyState & MK_RBUTTON) flags |= WV_RBUTTON;
    return flags;
}

unsigned int TranslateKeyFlags(LPARAM keystroke) {
    // Bits 16 to 31 of the keystroke: 0x4000 here is bit 30, 0x0100 bit 24.
    const WORD high = HIWORD(static_cast<DWORD>(keystroke));
    unsigned int flags = 0;
    if (high & 0x4000) flags |= WV_REPEAT;
    if (high & 0x0100) flags |= WV_EXTENDED;
    return flags;
}

unsigned int CurrentMouseFlags() {
    // The high bit of GetKeyState is set while the key is held.
    const auto held = [](int vk) { return (::GetKeyState(vk) & 0x8000) != 0; };
    WPARAM keyState = 0;
    if (held(VK_CONTROL)) keyState |= MK_CONTROL;
    if (held(VK_SHIFT)) keyState |= MK_SHIFT;
    if (held(VK_LBUTTON)) keyState |= MK_LBUTTON;
    if (held(VK_MBUTTON)) keyState |= MK_MBUTTON;
    if (held(VK_RBUTTON)) keyState |= MK_RBUTTON;
    return TranslateMouseFlags(keyState);
}
