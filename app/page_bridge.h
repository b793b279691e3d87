// The page script interface: the native functions the page calls, and the script texts with
// which the native side calls the page's RenderMain and NotifyFinish.
#pragma once

#include <string>

#include "platform/win_user.h"

// The last point of a drag in screen coordinates; (0, 0) while no drag point is recorded.
// Used on the user-interface thread only.
extern POINT g_ptDragLast;

constexpr const wchar_t kNotifyFinishFunction[] = L"NotifyFinish";

// Registers NCHitTest (2 arguments), NCHitEnd (0), startCheck (0), CloseWnd (0), FeedBack (1),
// StatusFeed (1) and undoRepair (0), in that order, for the pages loaded afterwards.
void BindPageFunctions();

// One step of a drag to the main window's client point (x, y): the first step after NCHitEnd
// records the point, each later one posts WM_WND_MOVE with the travel since the last point.
void DragStep(int x, int y);

// `function`(`json`); with every line feed and carriage return of the JSON text removed.
std::wstring BuildPageCallScript(const std::wstring& function, std::wstring json);
// "NotifyFinish(<code>);", the code one of the kFinish values.
std::wstring BuildNotifyFinishScript(int code);
