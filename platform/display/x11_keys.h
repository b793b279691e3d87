// Keys of the X keyboard as the window system knows them: X key symbols to virtual-key codes.
#pragma once

#include "platform/win_user.h"

namespace display {

struct VirtualKey {
    WORD vk = 0;            // 0: the symbol has no key of its own (it only types characters)
    bool extended = false;  // the separate navigation block, right-hand Ctrl and Alt, keypad Enter
};

// The virtual key of an X key symbol (a KeySym value).
VirtualKey VirtualKeyOfSymbol(unsigned long keysym);

}  // namespace display
