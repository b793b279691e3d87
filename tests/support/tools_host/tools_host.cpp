// The stand-in for the tools application that launches the repair tool: it owns a window of the
// class the tool looks for when it closes, and prints each WM_TOOL_RESULT that reaches it, so
// whole-program tests and the demonstration can see how the run ended.
//
//   tools_host [--once | --hang]
//
// Prints "ready" once its window exists, then "WM_TOOL_RESULT wParam=<n>" for each result (one
// line each, flushed at once). Ends on WM_CLOSE, or after the first result with --once. With
// --hang it is a host that has stopped answering: it prints the result and never returns.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/main_wnd.h"
#include "platform/ipc.h"
#include "platform/win_user.h"

namespace {

bool g_endAfterFirstResult = false;
bool g_hangOnResult = false;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TOOL_RESULT:
            std::printf("WM_TOOL_RESULT wParam=%llu\n", static_cast<unsigned long long>(wParam));
            std::fflush(stdout);
            if (g_endAfterFirstResult) PostQuitMessage(0);
            while (g_hangOnResult) pause();
            return 1;
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            g_endAfterFirstResult = true;
        } else if (std::strcmp(argv[i], "--hang") == 0) {
            g_hangOnResult = true;
        } else {
            std::fprintf(stderr, "usage: tools_host [--once | --hang]\n");
            return 2;
        }
    }
    // The result comes from the tool, another process.
    ipc::AcceptFromOtherProcesses(WM_TOOL_RESULT);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kToolsHostClassName;
    if (!RegisterClassExW(&wc)) return 1;
    // Never shown: the tool finds hidden windows too, and screenshots stay the tool's own.
    HWND hwnd = CreateWindowExW(0, kToolsHostClassName, L"Zorvik Tools", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}
