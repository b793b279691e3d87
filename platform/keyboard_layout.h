// The keyboard layout the input system assumes (US English): scan codes, extended keys, the
// side-neutral codes messages report and the characters keys type.
#pragma once

#include "platform/win_user.h"

namespace user {

// Keys whose scan code carries the extended-key flag.
bool IsExtendedKey(WORD vk);
// The scan code of a virtual key; 0 for keys without one.
WORD ScanOf(WORD vk);
// The key a message reports: the side-neutral code for Shift, Ctrl and Alt.
WORD GenericKey(WORD vk);
// The character a key types with the given key state (256 entries); 0 when it types none.
wchar_t CharOf(WORD vk, const BYTE* keyState);

}  // namespace user
