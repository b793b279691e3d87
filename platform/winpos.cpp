// Placement: positions, sizes, Z order, show states, non-client frames, hit-testing, coordinates.
#include <algorithm>

#include "platform/display/backend.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace user {

namespace {

// Minimised windows are placed with their top-left at this coordinate on both axes, with the
// minimised size from the system metrics.
constexpr int kMinimizedOffset = -32000;

// A window with no region counts its whole rectangle. The region is held relative to the window's
// top-left, so the screen point is shifted first: for a window at (100,50), the point (110,60) is
// tested as (10,10).
bool RegionContains(Window* w, POINT screen) {
    if (!w->regionRects) return true;
    RECT wr = WindowRectScreenLocked(w);
    return cairo_region_contains_point(w->regionRects, screen.x - wr.left, screen.y - wr.top);
}

// A point must lie in the bounding rectangle, right and bottom edges excluded, and also in the
// region if there is one.
bool Contains(Window* w, POINT screen) {
    RECT r = WindowRectScreenLocked(w);
    return PtInRect(&r, screen) && RegionContains(w, screen);
}

bool Skipped(Window* w, const std::vector<HWND>& skip) {
    return std::find(skip.begin(), skip.end(), w->hwnd) != skip.end();
}

// The sibling list runs from top to bottom of the Z order: HWND_BOTTOM appends, and hit-testing
// takes the first match. The window is taken out of its parent's children, or out of the
// top-levels, and then put back in. Only top-levels have the topmost band, which sits at the front
// of the list.
void ZOrderLocked(Window* w, HWND after) {
    auto& list = w->parent ? w->parent->children : TopLevelsLocked();
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    // The topmost bit is changed before the position is chosen, so HWND_TOPMOST lands at the very
    // front and HWND_NOTOPMOST lands just behind the topmost band.
    if (after == HWND_TOPMOST && !w->parent) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST && !w->parent) w->exStyle &= ~WS_EX_TOPMOST;
    auto firstNonTopmost = [&] {
        auto it = list.begin();
        if (!w->parent) {
            while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
        }
        return it;
    };
    if (after == HWND_BOTTOM) {
        list.push_back(w);
        return;
    }
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // A topmost top-level, or any child, goes to the list head. A plain top-level goes just
        // below the last topmost window.
        auto pos = (w->exStyle & WS_EX_TOPMOST) || w->parent ? list.begin() : firstNonTopmost();
        list.insert(pos, w);
        return;
    }
    // An `after` that is dead, or not a sibling, puts the window on top. Otherwise the window goes
    // directly below `after`.
    Window* a = FindLiveLocked(after);
    auto it = a ? std::find(list.begin(), list.end(), a) : list.end();
    if (it == list.end()) {
        list.insert(list.begin(), w);
    } else {
        list.insert(it + 1, w);
    }
}

// Rectangle for a maximised window.
RECT MaximizedRect(HWND hwnd) {
    // A child fills its parent's client area, with its frame pushed outside. With a parent client
    // of 400x300 and frame {4,27,4,4}, the result is {-4,-27,404,304} in parent client
    // coordinates.
    Window* w;
    RECT parentClient{};
    DWORD style, ex;
    {
        TreeGuard g(TreeLock());
        w = FindLiveLocked(hwnd);
        if (!w) return RECT{};
        style = w->style;
        ex = w->exStyle;
        if (w->parent) parentClient = w->parent->rcClient;
        // This moves the parent client rectangle to the origin, leaving only its size. For a
        // top-level it stays all zero and is not used.
        OffsetRect(&parentClient, -parentClient.left, -parentClient.top);
        if (w->parent) {
            RECT f;
            FrameSizes(style, ex, &f);
            return RECT{-f.left, -f.top, parentClient.right + f.right,
                        parentClient.bottom + f.bottom};
        }
    }
    // The tree lock is released before this point, so the window procedure handling
    // WM_GETMINMAXINFO runs without it and may change the defaults.
    MINMAXINFO mmi{};
    DefaultMinMaxInfo(hwnd, &mmi);
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The maximised size is capped by the largest tracking size the handler allows.
    int cx = std::min(mmi.ptMaxSize.x, mmi.ptMaxTrackSize.x);
    int cy = std::min(mmi.ptMaxSize.y, mmi.ptMaxTrackSize.y);
    return RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + cx,
                mmi.ptMaxPosition.y + cy};
}

// State is read under the lock and then acted on without it, because messages are sent. The return
// value is whether the window was visible before the call, except on a bad command or a dead
// handle.
BOOL ShowWindowInternal(HWND hwnd, int cmd) {
    bool wasVisible, minimized, maximized, child;
    RECT normal;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        child = w->parent != nullptr;
        normal = w->rcNormal;
    }
    // Hiding sends WM_SHOWWINDOW before the frame disappears. WindowHidden then runs with the
    // window already invisible.
    if (cmd == SW_HIDE) {
        if (!wasVisible) return FALSE;
        SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPosInternal(
            hwnd, nullptr, 0, 0, 0, 0,
            SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        WindowHidden(hwnd);
        return TRUE;
    }
    enum class Target { Keep, Minimize, Maximize, Restore } target = Target::Keep;
    // Top-levels activate by default and children never do. Every minimise command except
    // SW_SHOWMINIMIZED turns activation off.
    bool activate = !child;
    switch (cmd) {
        case SW_SHOWMINIMIZED:
            target = Target::Minimize;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            target = Target::Minimize;
            activate = false;
            break;
        case SW_SHOWMAXIMIZED:
            target = Target::Maximize;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            if (minimized || maximized) target = Target::Restore;
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            activate = false;
            break;
        case SW_SHOW:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // A request for the state the window is already in only shows it, with no move.
    if (target == Target::Minimize && minimized) target = Target::Keep;
    if (target == Target::Maximize && maximized) target = Target::Keep;
    // Restoring a window that was maximised when it was minimised maximises it again. The flag is
    // saved at the point of minimising, below.
    if (target == Target::Restore && minimized) {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (w && w->restoreToMaximized) target = Target::Maximize;
    }

    // WM_SHOWWINDOW is sent only for a window that is becoming visible.
    if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    RECT rc{};
    UINT flags = SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE);
    if (target == Target::Keep) {
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    } else {
        {
            TreeGuard g(TreeLock());
            Window* w = FindLiveLocked(hwnd);
            // If the window died between locks, the previous visibility is still returned.
            if (!w) return wasVisible;
            // The normal rectangle is saved only when leaving the normal state, so that minimise
            // followed by maximise keeps the first normal size.
            if (!minimized && !maximized) w->rcNormal = w->rcWindow;
            if (target == Target::Minimize) w->restoreToMaximized = maximized;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            if (target == Target::Minimize) w->style |= WS_MINIMIZE;
            if (target == Target::Maximize) w->style |= WS_MAXIMIZE;
            normal = w->rcNormal;
        }
        switch (target) {
            case Target::Minimize: {
                int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
                rc = RECT{kMinimizedOffset, kMinimizedOffset, kMinimizedOffset + cx,
                          kMinimizedOffset + cy};
                break;
            }
            case Target::Maximize:
                rc = MaximizedRect(hwnd);
                break;
            default:
                rc = normal;
                break;
        }
        // kSwpStateChanged forces a WM_NCCALCSIZE and reports the client as both moved and
        // resized, even when the numbers match.
        flags |= SWP_FRAMECHANGED | kSwpStateChanged;
    }
    // The Z order changes only for a top-level that is being activated.
    if (!activate || child) flags |= SWP_NOZORDER;
    SetWindowPosInternal(hwnd, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                         flags);
    if (target == Target::Minimize && !activate) {
        // A window minimised without activation hands activation on.
        ThreadQueue& q = CurrentQueue();
        bool active;
        {
            TreeGuard g(TreeLock());
            active = q.active == hwnd;
        }
        // WindowHidden is called only if the minimised window currently holds activation, so that
        // activation goes elsewhere.
        if (active) WindowHidden(hwnd);
    }
    return wasVisible ? TRUE : FALSE;
}

}  // namespace

// One border width is used on all four sides, taken from the heaviest frame style present, with
// extra edges added on top. WS_CAPTION holds both the border and dialog-frame bits, so a captioned
// window without a thick frame gets the dialog-frame width. Its caption height is added to the top
// only, and tool windows use the small caption.
void FrameSizes(DWORD style, DWORD exStyle, RECT* frame) {
    int b = 0;
    if (style & WS_THICKFRAME) {
        b = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        b = GetSystemMetrics(SM_CXDLGFRAME);
    } else if (style & WS_BORDER) {
        b = GetSystemMetrics(SM_CXBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
    *frame = RECT{b, b, b, b};
    if ((style & WS_CAPTION) == WS_CAPTION) {
        frame->top +=
            GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    }
}

// This is true for sizable windows, or for windows that are neither popups nor children.
bool WantsMinMaxInfo(DWORD style) {
    return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
}

// For a dead handle the style stays zero, so the frame is zero and the window fills the work area
// exactly.
void DefaultMinMaxInfo(HWND hwnd, MINMAXINFO* mmi) {
    DWORD style = 0, ex = 0;
    {
        TreeGuard g(TreeLock());
        if (Window* w = FindLiveLocked(hwnd)) {
            style = w->style;
            ex = w->exStyle;
        }
    }
    RECT work = display::Current().WorkArea();
    RECT f;
    FrameSizes(style & ~WS_CAPTION, ex, &f);  // the caption stays on screen
    *mmi = MINMAXINFO{};
    // With the caption left out, only the border sits off screen. For a work area {0,0,1920,1040}
    // and a border of 8, the position is (-8,-8) and the size is 1936x1056.
    mmi->ptMaxPosition = POINT{work.left - f.left, work.top - f.top};
    mmi->ptMaxSize =
        POINT{work.right - work.left + f.left + f.right, work.bottom - work.top + f.top + f.bottom};
    // A minimum tracking size is set only for sizable or captioned windows. Others keep zero.
    if ((style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION) {
        mmi->ptMinTrackSize =
            POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    }
    mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
}

// `pt` is in screen coordinates. The tests run in order: outside, then minimised (the caption
// everywhere), then client, then resize edges, then caption and its buttons, and whatever is left
// is border.
LRESULT DefaultHitTest(HWND hwnd, POINT pt) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    if (!w) return HTNOWHERE;
    RECT wr = WindowRectScreenLocked(w);
    if (!PtInRect(&wr, pt) || !RegionContains(w, pt)) return HTNOWHERE;
    if (w->style & WS_MINIMIZE) return HTCAPTION;
    RECT cr = ClientRectScreenLocked(w);
    if (PtInRect(&cr, pt)) return HTCLIENT;
    RECT f;
    FrameSizes(w->style, w->exStyle, &f);
    // `border` is the full side width, client and static edges included.
    int border = f.left;
    // Each edge has 16-pixel corner zones at its ends. For window {100,100,500,400} with border 8,
    // the point (105,110) misses the top strip because 110 >= 108. It then hits the left strip
    // with 110 < 116, giving HTTOPLEFT. A maximised window cannot be resized.
    if ((w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE)) {
        const int corner = 16;
        if (pt.y < wr.top + border) {
            if (pt.x < wr.left + corner) return HTTOPLEFT;
            if (pt.x >= wr.right - corner) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y >= wr.bottom - border) {
            if (pt.x < wr.left + corner) return HTBOTTOMLEFT;
            if (pt.x >= wr.right - corner) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < wr.left + border) {
            if (pt.y < wr.top + corner) return HTTOPLEFT;
            if (pt.y >= wr.bottom - corner) return HTBOTTOMLEFT;
            return HTLEFT;
        }
        if (pt.x >= wr.right - border) {
            if (pt.y < wr.top + corner) return HTTOPRIGHT;
            if (pt.y >= wr.bottom - corner) return HTBOTTOMRIGHT;
            return HTRIGHT;
        }
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        // The caption band runs from below the top border down to the top frame height.
        int top = wr.top + border;
        int bottom = wr.top + f.top;
        if (pt.y >= top && pt.y < bottom) {
            int right = wr.right - border;
            int button = GetSystemMetrics(SM_CXSIZE);
            // Buttons are counted from the right, each SM_CXSIZE wide. Close comes first, then
            // maximise, then minimise. Either box style reports both of those two slots, and
            // without a system menu there are no buttons at all.
            if (w->style & WS_SYSMENU) {
                if (pt.x >= right - button) return HTCLOSE;
                right -= button;
                if (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                    if (pt.x >= right - button) return HTMAXBUTTON;
                    right -= button;
                    if (pt.x >= right - button) return HTMINBUTTON;
                }
            }
            return HTCAPTION;
        }
    }
    return HTBORDER;
}

// Top-levels are scanned front to back. The first visible, non-skipped one that contains the point
// is the answer, unless its client area leads to a child. The search then descends through the
// first enabled, visible child under the point at each level. A disabled child is passed over, so
// the point goes to its parent.
HWND WindowFromPointLocked(POINT pt, ThreadQueue*, const std::vector<HWND>& skip) {
    for (Window* top : TopLevelsLocked()) {
        if (top->dead || top->destroying || !(top->style & WS_VISIBLE)) continue;
        if (Skipped(top, skip) || !Contains(top, pt)) continue;
        Window* cur = top;
        for (;;) {
            RECT cr = ClientRectScreenLocked(cur);
            // A point on a window's frame stops the descent at that window.
            if (!PtInRect(&cr, pt)) break;
            Window* next = nullptr;
            for (Window* c : cur->children) {
                if (c->dead || c->destroying || !(c->style & WS_VISIBLE)) continue;
                if ((c->style & WS_DISABLED) || Skipped(c, skip) || !Contains(c, pt)) continue;
                next = c;
                break;
            }
            if (!next) break;
            cur = next;
        }
        return cur->hwnd;
    }
    return nullptr;
}

void SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    // wp.flags keeps only the low 16 bits. kSwpStateChanged is always read from `flags`, so
    // WM_WINDOWPOSCHANGING cannot clear it.
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags & 0xFFFF};
    RECT oldWindow, oldClient;
    bool wasVisible;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return;
        oldWindow = w->rcWindow;
        oldClient = w->rcClient;
        wasVisible = (w->style & WS_VISIBLE) != 0;
    }
    if (wp.flags & SWP_NOMOVE) {
        wp.x = oldWindow.left;
        wp.y = oldWindow.top;
    }
    if (wp.flags & SWP_NOSIZE) {
        wp.cx = oldWindow.right - oldWindow.left;
        wp.cy = oldWindow.bottom - oldWindow.top;
    }
    // A show on a visible window, or a hide on a hidden one, is dropped. This stops it from
    // causing a repaint or a second activation.
    if (wasVisible) wp.flags &= ~SWP_SHOWWINDOW;
    if (!wasVisible) wp.flags &= ~SWP_HIDEWINDOW;
    if (!(wp.flags & SWP_NOSENDCHANGING)) {
        SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    }
    // The handler may set negative sizes, and these become zero.
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    RECT newWindow{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // The new size is compared with the old window after the handler's edits.
    bool sized =
        wp.cx != oldWindow.right - oldWindow.left || wp.cy != oldWindow.bottom - oldWindow.top;
    bool minimized;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return;
        minimized = (w->style & WS_MINIMIZE) != 0;
    }
    RECT newClient;
    // A minimised window gets an empty client rectangle at its top-left.
    if (minimized) {
        newClient = RECT{newWindow.left, newWindow.top, newWindow.left, newWindow.top};
    } else if ((sized || (wp.flags & SWP_FRAMECHANGED) || (flags & kSwpStateChanged))) {
        NCCALCSIZE_PARAMS p{};
        p.rgrc[0] = newWindow;
        p.rgrc[1] = oldWindow;
        p.rgrc[2] = oldClient;
        p.lppos = &wp;
        SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        newClient = p.rgrc[0];
    } else {
        newClient = oldClient;
        OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
        if (sized) {
            newClient.right =
                std::max(newClient.left, newClient.right + (newWindow.right - oldWindow.right) -
                                             (newWindow.left - oldWindow.left));
            newClient.bottom =
                std::max(newClient.top, newClient.bottom + (newWindow.bottom - oldWindow.bottom) -
                                            (newWindow.top - oldWindow.top));
        }
    }
    bool topLevel = false;
    bool visibleNow = false;
    bool minimizedNow = false;
    RECT screenRect{};
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return;
        topLevel = !w->parent;
        bool redraw = !(wp.flags & SWP_NOREDRAW);
        bool showing = (wp.flags & SWP_SHOWWINDOW) != 0;
        bool hiding = (wp.flags & SWP_HIDEWINDOW) != 0;
        bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
        // Uncovered parts of the parent need painting again.
        if (w->parent && IsVisibleLocked(w) && (hiding || moved || sized) && redraw) {
            RECT old = oldWindow;
            cairo_rectangle_int_t r{old.left, old.top, old.right - old.left, old.bottom - old.top};
            cairo_region_t* reg = cairo_region_create_rectangle(&r);
            InvalidateLocked(w->parent, reg, true, true);
            cairo_region_destroy(reg);
        }
        w->rcWindow = newWindow;
        w->rcClient = newClient;
        // The Z order changes after the rectangles are stored, so the window is put in place in
        // its sibling list with its new geometry.
        if (!(wp.flags & SWP_NOZORDER)) ZOrderLocked(w, wp.hwndInsertAfter);
        if (showing) w->style |= WS_VISIBLE;
        if (hiding) w->style &= ~WS_VISIBLE;
        if (topLevel) EnsureBackingLocked(w);
        // A top-level with its own backing that only moves or changes Z order is not repainted. A
        // child repaints on any change.
        if (IsVisibleLocked(w) && redraw &&
            (showing || sized || moved || (wp.flags & SWP_FRAMECHANGED) ||
             (flags & kSwpStateChanged) || !(wp.flags & SWP_NOZORDER))) {
            // Children share the top-level backing store: whatever moves repaints.
            if (!topLevel || showing || sized || (wp.flags & SWP_FRAMECHANGED) ||
                (flags & kSwpStateChanged)) {
                InvalidateLocked(w, nullptr, true, true);
                w->ncPaintNeeded = true;
            }
        }
        visibleNow = (w->style & WS_VISIBLE) != 0;
        minimizedNow = (w->style & WS_MINIMIZE) != 0;
        screenRect = WindowRectScreenLocked(w);
        if (hiding) ForgetWindowInput(nullptr);
    }
    // The display backend is told of the new screen rectangle after the lock is released.
    if (topLevel) display::Current().WindowChanged(hwnd, screenRect, visibleNow, minimizedNow);
    // Activation follows only for a visible top-level whose flags allow it.
    if (topLevel && visibleNow && !(wp.flags & SWP_NOACTIVATE)) {
        ActivateWindow(hwnd, WA_ACTIVE, true);
    }
    // The client flags are worked out from the final client rectangles. A state change always
    // leaves both flags clear, so the window treats its client as resized and moved.
    if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
        newClient.bottom - newClient.top == oldClient.bottom - oldClient.top &&
        !(flags & kSwpStateChanged)) {
        wp.flags |= SWP_NOCLIENTSIZE;
    }
    if (newClient.left == oldClient.left && newClient.top == oldClient.top &&
        !(flags & kSwpStateChanged)) {
        wp.flags |= SWP_NOCLIENTMOVE;
    }
    // WM_WINDOWPOSCHANGED reports the rectangle that was applied, with sizes already clamped.
    wp.x = newWindow.left;
    wp.y = newWindow.top;
    wp.cx = newWindow.right - newWindow.left;
    wp.cy = newWindow.bottom - newWindow.top;
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

}  // namespace user

using namespace user;

// ---- placement ----------------------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // The desktop can never be placed.
    if (!IsWindow(hwnd) || hwnd == DesktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Bits above the low 16, and the two client flags, are removed, so the client flags are set
    // only by SetWindowPosInternal.
    flags &= 0xFFFF & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
    // The work runs on the window's owning thread. TRUE is returned whatever the internal call
    // did.
    RunOnOwner(hwnd, [=] {
        SetWindowPosInternal(hwnd, insertAfter, x, y, cx, cy, flags);
        return LRESULT{1};
    });
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // A repaint of FALSE maps to SWP_NOREDRAW, and MoveWindow never changes the Z order or
    // activation.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
    // Without SWP_NOACTIVATE, a visible top-level is also activated.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    if (!IsWindow(hwnd) || hwnd == DesktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is the previous visibility, reported from the owning thread.
    return static_cast<BOOL>(
        RunOnOwner(hwnd, [=] { return static_cast<LRESULT>(ShowWindowInternal(hwnd, cmdShow)); }));
}

BOOL IsIconic(HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

BOOL IsWindowVisible(HWND hwnd) {
    // The desktop always counts as visible.
    if (hwnd == DesktopHandle()) return TRUE;
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    return w && IsVisibleLocked(w);
}

// GetWindowRect and GetClientRect: the desktop is the whole screen either way; a window answers
// `of` its record.
template <typename RectOf>
static BOOL WindowGeometry(HWND hwnd, LPRECT rect, RectOf of) {
    // A null output fails before the handle is looked at.
    if (!rect) return FALSE;
    if (hwnd == DesktopHandle()) {
        *rect = display::Current().ScreenRect();
        return TRUE;
    }
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return FALSE;
    *rect = of(w);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    return WindowGeometry(hwnd, rect, [](Window* w) { return WindowRectScreenLocked(w); });
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    // Only the size is given; the origin is always (0,0).
    return WindowGeometry(hwnd, rect, [](Window* w) {
        return RECT{0, 0, w->rcClient.right - w->rcClient.left,
                    w->rcClient.bottom - w->rcClient.top};
    });
}

// A null handle and the desktop both mean screen coordinates, with origin (0,0).
static bool ClientOrigin(HWND hwnd, POINT* origin) {
    if (!hwnd || hwnd == DesktopHandle()) {
        *origin = POINT{0, 0};
        return true;
    }
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    if (!w) return false;
    *origin = ClientOriginScreenLocked(w);
    return true;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    POINT o;
    // A null handle is rejected here even though ClientOrigin accepts it. The desktop maps points
    // unchanged.
    if (!point || !ClientOrigin(hwnd, &o) || !hwnd) return FALSE;
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    POINT o;
    if (!point || !ClientOrigin(hwnd, &o) || !hwnd) return FALSE;
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Each point moves by the difference of the two client origins. With `from` at (100,50) and `to`
// at (10,20), each point gains (90,30) and the return packs 90 in the low word and 30 in the high
// word. Negative offsets keep only 16 bits per word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a, b;
    if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELPARAM(dx, dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    RECT f;
    FrameSizes(style, exStyle, &f);
    rect->left -= f.left;
    // The menu height is added above, on top of the frame. For client {0,0,200,100} with frame
    // {4,27,4,4} and no menu, the result is {-4,-27,204,104}.
    rect->top -= f.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

HWND WindowFromPoint(POINT point) {
    TreeGuard g(TreeLock());
    // No windows are skipped.
    return WindowFromPointLocked(point, nullptr, {});
}

// `point` is in the parent's client coordinates, and children are matched on rcWindow in those
// same coordinates. Visibility is ignored and the first child in the list wins. A point outside
// the client gives null, and a point on no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    TreeGuard g(TreeLock());
    Window* p = FindLiveLocked(parent);
    if (!p) return nullptr;
    RECT client{0, 0, p->rcClient.right - p->rcClient.left, p->rcClient.bottom - p->rcClient.top};
    if (!PtInRect(&client, point)) return nullptr;
    for (Window* c : p->children) {
        if (PtInRect(&c->rcWindow, point)) return c->hwnd;
    }
    return parent;
}

// ---- rectangles ---------------------------------------------------------------------------------

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    // A null rectangle counts as empty, and so does a rectangle with zero or negative width or
    // height.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    // The right and bottom edges are outside the rectangle.
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // If there is no overlap, the output is zeroed and FALSE is returned.
    if (IsRectEmpty(&r)) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty input is ignored rather than stretching the union toward its coordinates.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = RECT{};
        return FALSE;
    }
    if (ea) {
        *dst = *b;
    } else if (eb) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        // Only a cut that leaves a rectangle shrinks it.
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    if (IsRectEmpty(&r)) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Negative amounts shrink the rectangle, by the same amount on each side.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}
