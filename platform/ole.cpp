// OLE initialisation: a per-thread count, so that S_FALSE tells a caller the thread was ready.
#include "platform/win_ole.h"

namespace {

thread_local int t_oleInitCount = 0;

}  // namespace

HRESULT OleInitialize(LPVOID reserved) {
    if (reserved != nullptr) return E_INVALIDARG;
    return t_oleInitCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    if (t_oleInitCount > 0) --t_oleInitCount;
}
