// The executable's entry: the program is its WinMain.
#include "app/win_main.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

int main() {
    char noCommandLine[] = "";
    return WinMain(GetModuleHandleW(nullptr), nullptr, noCommandLine, SW_SHOWDEFAULT);
}
