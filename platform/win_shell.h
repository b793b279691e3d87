// The shell: opening a document or an address with the desktop's handler, and starting the
// Windows programs the tool names through their desktop counterparts.
#pragma once

#include "platform/win_base.h"

// Failure values of ShellExecuteW; anything above 32 is success.
constexpr INT_PTR SE_ERR_FNF = 2;           // the program or file was not found
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;  // it could not be started (rights)
constexpr INT_PTR SE_ERR_OOM = 8;           // no process could be made
constexpr INT_PTR SE_ERR_NOASSOC = 31;      // nothing here opens this request
constexpr INT_PTR kShellExecuteSucceeded = 42;

// Starts what `file` names, with the verb "open" (or none), and returns at once; the result is a
// value cast to a handle, greater than 32 on success. Only these requests are understood:
// - an address or document: opened with the desktop's handler (xdg-open);
// - "iexplore.exe" with the address as parameters: the desktop's default browser
//   (x-www-browser);
// - "rundll32.exe" with "url.dll,FileProtocolHandler <address>": the desktop's generic opener
//   (gio open).
// Any other program ending in ".exe" is not found (2); a missing handler for an address is
// SE_ERR_NOASSOC, a missing browser or opener program is 2. An address that is empty, starts
// with "-" or holds control characters is refused (SE_ERR_NOASSOC): it would be read as an
// option or is not an address. Programs get an argument vector, never a shell. When the process
// runs as root on behalf of a desktop user (sudo, pkexec), the program runs as that user with
// the essentials of the user's session environment. `owner`, `directory` and `showCommand` play
// no part here.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT showCommand);
