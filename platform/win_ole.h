// Component-object initialisation around a program's run. Nothing here needs setting up: the
// calls keep the per-thread count that the program's start-up and shutdown pair rely on.
#pragma once

#include "platform/win_base.h"

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// S_OK for the first call on a thread, S_FALSE for each further one (already initialised);
// E_INVALIDARG when `reserved` is not null.
HRESULT OleInitialize(LPVOID reserved);
// Undoes one successful OleInitialize of the calling thread; an extra call does nothing.
void OleUninitialize();
