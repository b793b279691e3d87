// The program's entry: prepares the skin framework and the web engine, shows the main window,
// runs the message loop until the window closes, then takes everything down again.
#pragma once

#include "app/repair_task.h"
#include "platform/win_ole.h"

// The title the user sees: "IE home page settings damaged, repair tool".
constexpr const wchar_t kMainWindowTitle[] = L"IE主页设置已损坏修复工具";

// Refuses to start (exit code 1, a line on stderr, nothing reported or changed) where no X
// display can show the window: a window on no screen would wait for ever.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// WinMain's work with the pieces a test replaces: how OLE is initialised and how a run
// repairs. Once the loop has ended, the reports of the run get a few seconds in all to reach
// the server; those still unsent then are kept in the offline store. Returns 0 on every path that
// reaches its end, including a failed OLE initialisation (nothing is created then); 1 when the main
// window cannot be created. A layout that cannot be built ends the process with exit code 1 during
// creation.
int RunTool(HINSTANCE instance, HRESULT (*initializeOle)(LPVOID), const RepairOptions& repair);
