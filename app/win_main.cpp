#include "app/win_main.h"

#include "app/main_wnd.h"
#include "skinframe/paint_manager.h"
#include "webengine/web_engine.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    return RunTool(hInstance, &OleInitialize, RepairOptions());
}

int RunTool(HINSTANCE instance, HRESULT (*initializeOle)(LPVOID), const RepairOptions& repair) {
    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin").GetData());
    if (FAILED(initializeOle(nullptr))) return 0;
    wvInit();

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
        }
        wvShutdown();
        OleUninitialize();
    }
    return exitCode;
}
