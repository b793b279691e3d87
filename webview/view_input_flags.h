// How the window's key-state and keystroke bits become the view's mouse and key flags.
#pragma once

#include "platform/win_base.h"

// MK_CONTROL, MK_SHIFT and the three button bits of a mouse message's key state; every other
// bit is dropped.
unsigned int TranslateMouseFlags(WPARAM keyState);
// The previous-key-state bit (30) of a key message's second parameter becomes the repeat flag,
// the extended-key bit (24) the extended flag.
unsigned int TranslateKeyFlags(LPARAM keystroke);
// The mouse flags of the keys and buttons held as the current message was made: a context-menu
// request carries a window handle where other mouse messages carry their key state.
unsigned int CurrentMouseFlags();
