/*
 * Storage and starting values for the main window's handle and the run's shared outcome flags.
 */
#include "app/run_state.h"

HWND g_hMainWnd = nullptr;
std::atomic<int32_t> g_nRunResult{kRunNotStarted};
std::atomic<int32_t> g_bRepairDone{0};
std::atomic<int32_t> g_nRepairFailure{0};
