// The values and window messages the shell's pieces share: the main window's handle, how the
// run went, and the custom messages that reach the main window from the page and the worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win_user.h"

// Custom messages of the main window. WM_USER + 104 and + 105 are unused. None of them is taken
// from another process (WM_CALL_PAGE carries pointers into the sender's memory; the others are
// the page's and the worker's own).
constexpr UINT WM_WND_MOVE = WM_USER + 101;      // wParam, lParam: signed x and y offsets
constexpr UINT WM_START_CHECK = WM_USER + 102;   // starts a repair run
constexpr UINT WM_CALL_PAGE = WM_USER + 103;     // wParam: page function name, lParam: JSON text
constexpr UINT WM_FEED_BACK = WM_USER + 106;     // wParam: feedback page number
constexpr UINT WM_CHECK_FINISH = WM_USER + 107;  // wParam: how the run or undo ended (below)
constexpr UINT WM_UNDO_REPAIR = WM_USER + 108;   // puts the last repair's backup back

// NotifyFinish's argument, the wParam of WM_CHECK_FINISH: how a run or an undo ended. On every
// value but kFinishRepaired the last RenderMain record of it carries the reason.
constexpr int kFinishRepaired = 0;
constexpr int kFinishRepairFailed = 1;
constexpr int kFinishUndone = 2;
constexpr int kFinishUndoFailed = 3;

// Set once by the main window before any worker exists; null until then, and a message sent
// to a null window goes nowhere.
extern HWND g_hMainWnd;

// Run result codes kept in g_nRunResult.
constexpr int32_t kRunNotStarted = 1;
constexpr int32_t kRunStarted = 2;
constexpr int32_t kRunFinished = 5;

// Written by the page bridge (started) and the worker (finished), read when the window closes;
// atomic because the worker writes while the user-interface thread may read.
extern std::atomic<int32_t> g_nRunResult;
// 1 once a run has finished with the host on loopback; cleared when that repair is undone.
extern std::atomic<int32_t> g_bRepairDone;
// The RepairFailure of the last finished run, for the closing event's remarks.
extern std::atomic<int32_t> g_nRepairFailure;
