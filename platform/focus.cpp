// Keyboard focus, activation and mouse capture; each belongs to the thread that owns the window.
#include <vector>

#include "platform/display/backend.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace user {
namespace {

// The top-level window most recently activated by any thread. It can name a destroyed window, so
// every reader passes it through FindLiveLocked first.
HWND g_foreground = nullptr;  // guarded by the tree lock

// Takes the tree lock itself, so callers must not hold it. It is false when either handle no
// longer finds a window.
bool FocusInside(HWND ancestor, HWND focus) {
    TreeGuard g(TreeLock());
    Window* a = FindLocked(ancestor);
    Window* f = FindLocked(focus);
    return a && f && IsDescendantLocked(a, f);
}

// Every top-level window of the thread hears that activation entered (wParam 1) or left (0) it;
// lParam names the thread on the other side, 0 when there is none.
void SendActivateApp(ThreadQueue& q, bool entering, DWORD otherThread) {
    // Handles are collected under the lock and sent to after it is released, so the window
    // procedures run without the tree lock held.
    std::vector<HWND> tops;
    {
        TreeGuard g(TreeLock());
        for (Window* t : TopLevelsLocked()) {
            if (t->queue.get() == &q && !t->dead) tops.push_back(t->hwnd);
        }
    }
    for (HWND t : tops) {
        SendMessageW(t, WM_ACTIVATEAPP, entering ? TRUE : FALSE, static_cast<LPARAM>(otherThread));
    }
}

// Moves the focus without activating anything; the caller has checked the window.
HWND ChangeFocus(ThreadQueue& q, HWND hwnd) {
    HWND old;
    {
        // A request for the window that already has the focus sends nothing and returns it
        // unchanged.
        TreeGuard g(TreeLock());
        old = q.focus;
        if (old == hwnd) return old;
    }
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        // The WM_KILLFOCUS handler may have destroyed the new window. In that case the focus is
        // left as it stands and the old one is still returned.
        TreeGuard g(TreeLock());
        if (hwnd && !FindLiveLocked(hwnd)) return old;
        q.focus = hwnd;
    }
    if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

}  // namespace

// The caller holds the tree lock. The result is null when no live window is foreground.
std::shared_ptr<ThreadQueue> ForegroundQueueLocked() {
    Window* f = FindLiveLocked(g_foreground);
    return f ? f->queue : nullptr;
}

// Activation always lands on the root of the given window, and only windows of the calling thread
// qualify. Messages go in a fixed order: the old window is deactivated first, then WM_ACTIVATEAPP,
// then the new window is activated. For example, with old null and X activated, the thread hears
// it is entering, with the other thread's id in lParam. Going from Y to null, it hears it is
// leaving, with lParam 0.
void ActivateWindow(HWND hwnd, WORD how, bool) {
    ThreadQueue& q = CurrentQueue();
    HWND old;
    DWORD previousForegroundThread = 0;
    {
        TreeGuard g(TreeLock());
        if (hwnd) {
            Window* w = FindLiveLocked(hwnd);
            if (!w || w->queue.get() != &q) return;
            hwnd = RootLocked(w)->hwnd;
        }
        // The previous foreground owner counts only when it belongs to another thread; otherwise
        // the id stays 0.
        if (Window* f = FindLiveLocked(g_foreground); f && f->queue.get() != &q) {
            previousForegroundThread = f->thread;
        }
        old = q.active;
        if (!FindLiveLocked(old)) old = nullptr;
        if (old != hwnd) {
            q.active = hwnd;
            // Deactivating clears the foreground only when it was this thread's old window, never
            // another thread's.
            if (!hwnd && g_foreground == old) g_foreground = nullptr;
        }
        if (hwnd) g_foreground = hwnd;
    }
    // Active here is not enough: the desktop's keyboard goes with it, and another program may
    // have taken that since.
    if (hwnd) display::Current().WindowActivated(hwnd);
    if (old == hwnd) return;
    if (old) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                     reinterpret_cast<LPARAM>(hwnd));
    }
    // Activation enters the thread with its first active window and leaves it with the last.
    if (!old || !hwnd) SendActivateApp(q, hwnd != nullptr, hwnd ? previousForegroundThread : 0);
    if (hwnd) {
        SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0),
                     reinterpret_cast<LPARAM>(old));
    }
    // The focus never stays in a window that is no longer active.
    HWND focus;
    {
        TreeGuard g(TreeLock());
        focus = q.focus;
    }
    // FocusInside(old, …) checks whether the focus sits in the window that just lost activation.
    if (focus && old && FocusInside(old, focus)) ChangeFocus(q, nullptr);
}

// Only windows of the calling thread are handled. A child passes the focus to its parent when the
// parent shares the thread. A top-level window passes activation on only if it was the active one.
void WindowHidden(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    HWND focus, parent = nullptr, next = nullptr;
    bool wasActive = false;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLocked(hwnd);
        if (!w || w->queue.get() != &q) return;
        focus = q.focus;
        if (w->parent) {
            parent = w->parent->queue.get() == &q ? w->parent->hwnd : nullptr;
        } else if (q.active == hwnd) {
            wasActive = true;
            // Hand activation to the owner, else to the next visible window of this thread.
            if (w->owner && (w->owner->style & WS_VISIBLE) && w->owner->queue.get() == &q &&
                !w->owner->destroying) {
                next = w->owner->hwnd;
            } else {
                for (Window* t : TopLevelsLocked()) {
                    if (t != w && t->queue.get() == &q && (t->style & WS_VISIBLE) &&
                        !(t->style & WS_DISABLED) && !t->destroying && !(t->style & WS_MINIMIZE)) {
                        next = t->hwnd;
                        break;
                    }
                }
            }
        }
    }
    // A child whose parent lives in another thread leaves the focus where it is.
    if (parent && focus && FocusInside(hwnd, focus)) {
        SetFocus(parent);
    } else if (wasActive) {
        // When no candidate was found, next is null and the thread gives up activation altogether.
        ActivateWindow(next, WA_ACTIVE, true);
    }
}

// Each piece of state is read again under the lock after any step that sends messages, because
// handlers may change the focus, activation or capture in between.
void WindowGoingAway(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    HWND capture;
    bool visible;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLocked(hwnd);
        if (!w) return;
        capture = q.capture;
        visible = (w->style & WS_VISIBLE) != 0;
    }
    // Capture held by the window or one of its descendants is dropped before the window goes.
    if (capture && FocusInside(hwnd, capture)) ReleaseCapture();
    if (visible) {
        // SWP_NOACTIVATE keeps the hide from activating anything itself; WindowHidden below picks
        // the successor.
        SetWindowPosInternal(
            hwnd, nullptr, 0, 0, 0, 0,
            SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND focus;
    bool active;
    {
        TreeGuard g(TreeLock());
        focus = q.focus;
        active = q.active == hwnd;
    }
    if ((focus && FocusInside(hwnd, focus)) || active) WindowHidden(hwnd);
    // Still holding them (no other window could take them over): let go.
    {
        TreeGuard g(TreeLock());
        focus = q.focus;
        active = q.active == hwnd;
    }
    if (focus && FocusInside(hwnd, focus)) ChangeFocus(q, nullptr);
    if (active) ActivateWindow(nullptr, WA_INACTIVE, false);
}

}  // namespace user

using namespace user;

HWND SetFocus(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    // A null handle just clears the focus and returns the window that had it.
    if (!hwnd) return ChangeFocus(q, nullptr);
    HWND root;
    bool activate;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return nullptr;
        if (w->queue.get() != &q) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        root = RootLocked(w)->hwnd;
        activate = q.active != root;
    }
    HWND before;
    {
        TreeGuard g(TreeLock());
        before = q.focus;
    }
    if (activate) ActivateWindow(root, WA_ACTIVE, false);
    HWND old = ChangeFocus(q, hwnd);
    // When activation ran first, it may already have moved the focus. The window focused before
    // that is what the caller gets.
    return activate ? before : old;
}

HWND GetFocus() {
    ThreadQueue& q = CurrentQueue();
    TreeGuard g(TreeLock());
    return FindLiveLocked(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    HWND old;
    {
        TreeGuard g(TreeLock());
        old = FindLiveLocked(q.active) ? q.active : nullptr;
        if (hwnd) {
            Window* w = FindLiveLocked(hwnd);
            if (!w || w->queue.get() != &q) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
    }
    // A null handle deactivates the thread's active window.
    ActivateWindow(hwnd, WA_ACTIVE, true);
    return old;
}

HWND GetActiveWindow() {
    ThreadQueue& q = CurrentQueue();
    TreeGuard g(TreeLock());
    return FindLiveLocked(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // ActivateWindow works on the calling thread's queue, so it has to run on the thread that owns
    // hwnd. The TRUE returned below says only that the window existed.
    RunOnOwner(hwnd, [hwnd] {
        ActivateWindow(hwnd, WA_ACTIVE, true);
        return LRESULT{0};
    });
    return TRUE;
}

HWND GetForegroundWindow() {
    TreeGuard g(TreeLock());
    return FindLiveLocked(g_foreground) ? g_foreground : nullptr;
}

HWND SetCapture(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    HWND old;
    {
        TreeGuard g(TreeLock());
        old = FindLiveLocked(q.capture) ? q.capture : nullptr;
        if (hwnd) {
            Window* w = FindLiveLocked(hwnd);
            if (!w || w->queue.get() != &q) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        // A null handle clears the capture here as well, with the same notifications as a real
        // change.
        q.capture = hwnd;
    }
    // The backend hears of the change before WM_CAPTURECHANGED reaches the window that lost it.
    // Setting the same window again sends nothing.
    if (old != hwnd) display::Current().CaptureChanged(hwnd);
    if (old && old != hwnd) {
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

// This always succeeds. Notifications go out only if a live window held the capture.
BOOL ReleaseCapture() {
    ThreadQueue& q = CurrentQueue();
    HWND old;
    {
        TreeGuard g(TreeLock());
        old = FindLiveLocked(q.capture) ? q.capture : nullptr;
        q.capture = nullptr;
    }
    if (old) display::Current().CaptureChanged(nullptr);
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    ThreadQueue& q = CurrentQueue();
    TreeGuard g(TreeLock());
    return FindLiveLocked(q.capture) ? q.capture : nullptr;
}
