// The US English keyboard layout: scan codes, extended keys and the characters keys type.
#include "platform/keyboard_layout.h"

namespace user {

// The right-hand Ctrl and Alt count as extended while the left and side-neutral codes do not;
// together with ScanOf this tells apart keys that share a scan code.
bool IsExtendedKey(WORD vk) {
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_SNAPSHOT:
            return true;
        default:
            return false;
    }
}

// Letters are looked up by their position in keyboard row order, with letterScans running in
// parallel: 'Q' is at index 0 and gives 0x10, 'A' at index 10 gives 0x1E. Keys not listed get 0.
WORD ScanOf(WORD vk) {
    static const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static const BYTE letterScans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                       0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                       0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (int i = 0; letters[i]; ++i) {
        if (vk == static_cast<WORD>(letters[i])) return letterScans[i];
    }
    // '1' to '9' are consecutive from 0x02, so '9' gives 0x0A; '0' comes after them and is handled
    // in the switch.
    if (vk >= '1' && vk <= '9') return static_cast<WORD>(0x02 + (vk - '1'));
    // F1 to F10 are consecutive from 0x3B; F11 and F12 are not, so they have their own cases.
    if (vk >= VK_F1 && vk <= VK_F10) return static_cast<WORD>(0x3B + (vk - VK_F1));
    switch (vk) {
        case '0':
            return 0x0B;
        case VK_ESCAPE:
            return 0x01;
        case VK_OEM_MINUS:
            return 0x0C;
        case VK_OEM_PLUS:
            return 0x0D;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_OEM_4:
            return 0x1A;
        case VK_OEM_6:
            return 0x1B;
        case VK_RETURN:
            return 0x1C;
        case VK_CONTROL:
        case VK_LCONTROL:
        // The right Ctrl shares the left one's code and differs only by the extended flag, while
        // the right Shift has a code of its own.
        case VK_RCONTROL:
            return 0x1D;
        case VK_OEM_1:
            return 0x27;
        case VK_OEM_7:
            return 0x28;
        case VK_OEM_3:
            return 0x29;
        case VK_SHIFT:
        case VK_LSHIFT:
            return 0x2A;
        case VK_OEM_5:
            return 0x2B;
        case VK_OEM_COMMA:
            return 0x33;
        case VK_OEM_PERIOD:
            return 0x34;
        case VK_OEM_2:
            return 0x35;
        case VK_RSHIFT:
            return 0x36;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        case VK_CAPITAL:
            return 0x3A;
        case VK_F11:
            return 0x57;
        case VK_F12:
            return 0x58;
        // The navigation keys return the same codes as the keypad keys at those places;
        // IsExtendedKey lists them so that the flag separates the two.
        case VK_HOME:
            return 0x47;
        case VK_UP:
            return 0x48;
        case VK_PRIOR:
            return 0x49;
        case VK_LEFT:
            return 0x4B;
        case VK_RIGHT:
            return 0x4D;
        case VK_END:
            return 0x4F;
        case VK_DOWN:
            return 0x50;
        case VK_NEXT:
            return 0x51;
        case VK_INSERT:
            return 0x52;
        case VK_DELETE:
            return 0x53;
        case VK_LWIN:
            return 0x5B;
        case VK_RWIN:
            return 0x5C;
        case VK_APPS:
            return 0x5D;
        default:
            return 0;
    }
}

// Maps left and right Shift, Ctrl and Alt to the side-neutral code; every other key is returned
// unchanged.
WORD GenericKey(WORD vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

// keyState needs 256 entries: the high bit marks a key as down and the low bit of VK_CAPITAL marks
// Caps Lock as on.
wchar_t CharOf(WORD vk, const BYTE* s) {
    bool shift = s[VK_SHIFT] & 0x80;
    bool caps = s[VK_CAPITAL] & 1;
    bool ctrl = s[VK_CONTROL] & 0x80;
    bool alt = s[VK_MENU] & 0x80;
    // Ctrl without Alt types control characters only: Ctrl+A gives 1 and Ctrl+[ gives 27, while
    // Ctrl with a digit gives 0. Ctrl together with Alt falls through to the plain characters.
    if (ctrl && !alt) {
        if (vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(vk - 'A' + 1);
        switch (vk) {
            case VK_OEM_4:
                return 27;
            case VK_OEM_5:
                return 28;
            case VK_OEM_6:
                return 29;
            case VK_RETURN:
                return 10;
            case VK_BACK:
                return 127;
            case VK_SPACE:
                return L' ';
            default:
                return 0;
        }
    }
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: either alone gives 'A', and both together give
        // 'a'.
        return static_cast<wchar_t>((shift != caps) ? vk : vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9') {
        static const wchar_t shifted[] = L")!@#$%^&*(";
        // Caps Lock has no effect on digits: Shift+2 gives shifted[2], '@'.
        return shift ? shifted[vk - '0'] : static_cast<wchar_t>(vk);
    }
    // Keypad digits ignore Shift and the Num Lock state.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<wchar_t>(L'0' + (vk - VK_NUMPAD0));
    struct Pair {
        WORD vk;
        wchar_t plain, shifted;
    };
    static const Pair pairs[] = {
        {VK_SPACE, L' ', L' '},
        {VK_RETURN, L'\r', L'\r'},
        {VK_BACK, 8, 8},
        {VK_TAB, 9, 9},
        {VK_ESCAPE, 27, 27},
        {VK_OEM_1, L';', L':'},
        {VK_OEM_PLUS, L'=', L'+'},
        {VK_OEM_COMMA, L',', L'<'},
        {VK_OEM_MINUS, L'-', L'_'},
        {VK_OEM_PERIOD, L'.', L'>'},
        {VK_OEM_2, L'/', L'?'},
        {VK_OEM_3, L'`', L'~'},
        {VK_OEM_4, L'[', L'{'},
        {VK_OEM_5, L'\\', L'|'},
        {VK_OEM_6, L']', L'}'},
        {VK_OEM_7, L'\'', L'"'},
        {VK_MULTIPLY, L'*', L'*'},
        {VK_ADD, L'+', L'+'},
        {VK_SUBTRACT, L'-', L'-'},
        {VK_DECIMAL, L'.', L'.'},
        {VK_DIVIDE, L'/', L'/'},
    };
    for (const auto& p : pairs) {
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    }
    return 0;
}

}  // namespace user
