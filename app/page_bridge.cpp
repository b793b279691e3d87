/*
 * Binds native functions for the page script and builds the script text the native side runs in
 * the page. Drag points from the page pass through DragStep, which scales them and turns
 * consecutive points into WM_WND_MOVE offsets. That uses g_ptDragLast, which NCHitEnd resets; the
 * other functions send or post messages to the main window.
 */
#include "app/page_bridge.h"

#include <cstdio>

#include "app/run_state.h"
#include "platform/win_gdi.h"
#include "platform/win_kernel.h"
#include "report/tool_log_event.h"
#include "webengine/web_engine.h"

POINT g_ptDragLast = {0, 0};

namespace {

jsValue NCHitTest(jsExecState es) {
    DragStep(jsToInt(es, jsArg(es, 0)), jsToInt(es, jsArg(es, 1)));
    return jsTrue();
}

jsValue NCHitEnd(jsExecState) {
    g_ptDragLast = {0, 0};
    return jsTrue();
}

jsValue StartCheck(jsExecState) {
    ReportToolLog("2", "2", "");
    g_nRunResult.store(kRunStarted);
    // The run is marked started before WM_START_CHECK is sent, and the send returns only after the
    // main window has handled it.
    SendMessageW(g_hMainWnd, WM_START_CHECK, 0, 0);
    return jsTrue();
}

jsValue CloseWnd(jsExecState) {
    SendMessageA(g_hMainWnd, WM_CLOSE, 0, 0);
    return jsTrue();
}

jsValue FeedBack(jsExecState es) {
    int page = jsToInt(es, jsArg(es, 0));
    PostMessageA(g_hMainWnd, WM_FEED_BACK, static_cast<WPARAM>(page), 0);
    return jsTrue();
}

// Puts the last repair's backup back; the outcome comes like a run's end.
jsValue UndoRepair(jsExecState) {
    SendMessageW(g_hMainWnd, WM_UNDO_REPAIR, 0, 0);
    return jsTrue();
}

// The page may report a status; the tool has no use for it.
jsValue StatusFeed(jsExecState es) {
    jsToInt(es, jsArg(es, 0));
    return jsTrue();
}

void RemoveAll(std::wstring& text, wchar_t c) {
    // After an erase the search resumes at the same index, which now holds the next character, so
    // two adjacent line feeds are both removed.
    for (size_t at = text.find(c); at != std::wstring::npos; at = text.find(c, at))
        text.erase(at, 1);
}

}  // namespace

void BindPageFunctions() {
    jsBindFunction("NCHitTest", &NCHitTest, 2);
    jsBindFunction("NCHitEnd", &NCHitEnd, 0);
    jsBindFunction("startCheck", &StartCheck, 0);
    jsBindFunction("CloseWnd", &CloseWnd, 0);
    jsBindFunction("FeedBack", &FeedBack, 1);
    jsBindFunction("StatusFeed", &StatusFeed, 1);
    jsBindFunction("undoRepair", &UndoRepair, 0);
}

void DragStep(int x, int y) {
    // The page's points are CSS pixels; the window moves in device pixels.
    const UINT windowDpi = GetDpiForWindow(g_hMainWnd);
    const int dpi = static_cast<int>(windowDpi != 0 ? windowDpi : USER_DEFAULT_SCREEN_DPI);
    // At 144 dpi a page x of 100 becomes MulDiv(100, 144, 96) = 150 device pixels; a window dpi of
    // 0 falls back to 96, leaving points unscaled.
    POINT pt = {MulDiv(x, dpi, USER_DEFAULT_SCREEN_DPI), MulDiv(y, dpi, USER_DEFAULT_SCREEN_DPI)};
    ClientToScreen(g_hMainWnd, &pt);
    // (0, 0) means no recorded point, so this step only records where the drag starts.
    if (g_ptDragLast.x == 0 && g_ptDragLast.y == 0) {
        g_ptDragLast = pt;
        return;
    }
    const int dx = pt.x - g_ptDragLast.x;
    const int dy = pt.y - g_ptDragLast.y;
    char line[260];
    std::snprintf(line, sizeof line, "offset_x: %d offset_y : %d \n", dx, dy);
    OutputDebugStringA(line);
    PostMessageA(g_hMainWnd, WM_WND_MOVE, static_cast<WPARAM>(static_cast<intptr_t>(dx)),
                 static_cast<LPARAM>(dy));
    g_ptDragLast = pt;
}

std::wstring BuildPageCallScript(const std::wstring& function, std::wstring json) {
    RemoveAll(json, L'\n');
    RemoveAll(json, L'\r');
    // For RenderMain and {"a":1} followed by a line feed, this gives RenderMain({"a":1});.
    return function + L"(" + json + L");";
}

std::wstring BuildNotifyFinishScript(int code) {
    wchar_t script[13000] = {};
    wsprintfW(script, L"%s(%d);", kNotifyFinishFunction, code);
    return script;
}
