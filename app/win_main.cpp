#include "app/win_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/elevation.h"
#include "app/hosts_fixer.h"
#include "app/main_wnd.h"
#include "platform/display/backend.h"
#include "report/tool_log_sender.h"
#include "skinframe/paint_manager.h"
#include "webengine/web_engine.h"

namespace {

// How long, in all, the last reports may take to reach the server once the window has gone.
constexpr std::chrono::milliseconds kReportDrainBudget{3000};
// The longest the reports wait for the window's first frame before they go out anyway.
constexpr std::chrono::milliseconds kReportHoldAtStart{2000};

// The headless screen is for the tool's own tests, which ask for it by name. Anywhere else it
// would mean a window nobody can see, waiting for ever for a click.
bool HasScreenForTheUser() {
    if (std::strcmp(display::Current().Name(), "headless") != 0) return true;
    const char* asked = std::getenv("IEFIX_DISPLAY");
    return asked != nullptr && std::strcmp(asked, "headless") == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    if (!HasScreenForTheUser()) {
        std::fprintf(stderr,
                     "%s: no X display to show the window on (DISPLAY is not set or cannot be "
                     "reached); nothing was changed\n",
                     IEFIX_EXECUTABLE_NAME);
        return 1;
    }
    // Without administrator rights the tool asks for them first; refused, it runs without
    // them and its page says the repair needs them.
    int elevatedExitCode = 0;
    if (RunElevatedCopy(elevatedExitCode) == ElevationOutcome::kElevatedRunEnded)
        return elevatedExitCode;
    return RunTool(hInstance, &OleInitialize, RepairOptions());
}

int RunTool(HINSTANCE instance, HRESULT (*initializeOle)(LPVOID), const RepairOptions& repair) {
    // A hosts rewrite cut off in the middle (the tool killed, the machine stopped) is put right
    // before anything else, since the next repair may be far off.
    HostsFixer::Instance().RestoreInterruptedRewriteAt(repair.hostsPath);
    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin").GetData());
    if (FAILED(initializeOle(nullptr))) return 0;
    wvInit();
    // The window draws its first frame before the reports load what sending them takes; it says
    // when (see MainWnd::InitWindow).
    ToolLogSender::Instance().HoldDeliveries(kReportHoldAtStart);

    int exitCode = 0;
    {
        MainWnd window(repair);
        // The framework takes the caption away again while it builds the skin.
        if (window.Create(nullptr, L"Mavri", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) ==
            nullptr) {
            exitCode = 1;
        } else {
            window.CenterWindow();
            SetWindowTextW(window.GetHWND(), kMainWindowTitle);
            try {
                CPaintManagerUI::MessageLoop();
            } catch (...) {
                // Whatever went wrong inside the loop, the tool still shuts down in order.
            }
            // A hosts rewrite under way is never cut off; the worker's pause is not waited for.
            RepairTask::Instance().FinishRewritesForShutdown();
            // The reports of the run get a bounded time to go out; the rest is kept offline.
            ToolLogSender::Instance().Drain(kReportDrainBudget);
        }
        wvShutdown();
        OleUninitialize();
    }
    // The page's window is closed by a message posted as its control goes with the main window;
    // delivered here, it takes the page with it before the process ends instead of leaving it.
    MSG msg;
    for (int left = 1000; left > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); --left) {
        DispatchMessageW(&msg);
    }
    return exitCode;
}
