// Input: injected mouse and keyboard events, their routing to windows, key state, mouse tracking
// and character translation. The keyboard layout lives in keyboard_layout.cpp, cursors and the
// caret in cursor_caret.cpp.
//
// Events wait in one system queue in the order they happened. A thread takes the event at the
// head only when it is the one the event goes to, and routes it while it retrieves messages:
// WM_NCHITTEST, WM_SETCURSOR and WM_MOUSEACTIVATE are sent then, and the capture set while
// handling an earlier event applies to a later one, as on Windows.
#include <algorithm>
#include <cstdlib>

#include "platform/display/backend.h"
#include "platform/keyboard_layout.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace user {
namespace {

// One event waiting in the system queue. SendInput splits one mouse INPUT into a move event
// followed by one event per button or wheel flag.
struct RawInput {
    bool mouse = false;
    DWORD what = 0;  // one MOUSEEVENTF_ flag for mouse events
    POINT pt{};
    int wheel = 0;
    WORD xbutton = 0;
    WORD vk = 0;
    WORD scan = 0;
    wchar_t ch = 0;
    bool up = false;
    bool extended = false;
    bool wasDown = false;  // keyboard: the key was down before this event
    DWORD time = 0;
};

// A TrackMouseEvent request for one window. hoverStart is in NowMs milliseconds, and hoverPt is
// where the hover timer last restarted. An entry with neither leave nor hover set is removed.
struct Track {
    HWND hwnd = nullptr;
    bool leave = false;
    bool hover = false;
    bool nonclient = false;
    DWORD hoverTime = 0;
    uint64_t hoverStart = 0;
    POINT hoverPt{};
};

// The last button press that did not complete a double click. It is reset once a double click is
// reported, so a third press starts a new pair.
struct LastClick {
    HWND hwnd = nullptr;
    UINT button = 0;  // the button-down message
    DWORD time = 0;
    POINT pt{};
};

// All guarded by the tree lock.
struct InputState {
    POINT cursor{0, 0};
    // async is updated as SendInput queues an event. processed is updated only when a thread takes
    // the event or it is dropped. In both, 0x80 means down and bit 0 is the toggle.
    BYTE async[256] = {};
    BYTE processed[256] = {};
    std::deque<RawInput> raw;
    std::vector<Track> tracks;
    // The window the pointer was last routed to, and whether it was in the client area. Hover and
    // leave tracking compare against these.
    HWND mouseWindow = nullptr;
    bool mouseClient = false;
    LastClick lastClick;
};

InputState& St() {
    // Allocated once and never destroyed, so the state stays usable during static destruction at
    // exit.
    static InputState* s = new InputState;
    return *s;
}

// Updates a key-state array for one event; answers whether the key was down before.
bool ApplyKey(BYTE* state, const RawInput& ev) {
    // Mouse events map to their button's virtual key. Moves and wheels change nothing and return
    // false.
    if (ev.mouse) {
        int vk = 0;
        bool down = false;
        switch (ev.what) {
            case MOUSEEVENTF_LEFTDOWN:
                vk = VK_LBUTTON;
                down = true;
                break;
            case MOUSEEVENTF_LEFTUP:
                vk = VK_LBUTTON;
                break;
            case MOUSEEVENTF_RIGHTDOWN:
                vk = VK_RBUTTON;
                down = true;
                break;
            case MOUSEEVENTF_RIGHTUP:
                vk = VK_RBUTTON;
                break;
            case MOUSEEVENTF_MIDDLEDOWN:
                vk = VK_MBUTTON;
                down = true;
                break;
            case MOUSEEVENTF_MIDDLEUP:
                vk = VK_MBUTTON;
                break;
            case MOUSEEVENTF_XDOWN:
                vk = ev.xbutton == 2 ? VK_XBUTTON2 : VK_XBUTTON1;
                down = true;
                break;
            case MOUSEEVENTF_XUP:
                vk = ev.xbutton == 2 ? VK_XBUTTON2 : VK_XBUTTON1;
                break;
            default:
                return false;
        }
        // The toggle bit flips only on an up-to-down change: pressing an already-down button keeps
        // it.
        bool was = state[vk] & 0x80;
        state[vk] = static_cast<BYTE>((down ? 0x80 : 0) |
                                      ((down && !was) ? (state[vk] ^ 1) & 1 : state[vk] & 1));
        return was;
    }
    WORD vk = ev.vk;
    WORD sided = vk;
    // Shift is told apart by scan code 0x36 for the right key. Control and Alt are told apart by
    // the extended flag.
    if (vk == VK_SHIFT) sided = ev.scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    if (vk == VK_CONTROL) sided = ev.extended ? VK_RCONTROL : VK_LCONTROL;
    if (vk == VK_MENU) sided = ev.extended ? VK_RMENU : VK_LMENU;
    WORD generic = GenericKey(sided);
    bool was = state[generic] & 0x80;
    auto set = [&](WORD k, bool down) {
        bool before = state[k] & 0x80;
        BYTE toggle = state[k] & 1;
        if (down && !before) toggle ^= 1;
        state[k] = static_cast<BYTE>((down ? 0x80 : 0) | toggle);
    };
    set(sided, !ev.up);
    // The generic key stays down while either side is down. Press left Shift, press right Shift,
    // release left Shift, and VK_SHIFT is still down.
    if (generic != sided) {
        WORD left = 0, right = 0;
        if (generic == VK_SHIFT) left = VK_LSHIFT, right = VK_RSHIFT;
        if (generic == VK_CONTROL) left = VK_LCONTROL, right = VK_RCONTROL;
        if (generic == VK_MENU) left = VK_LMENU, right = VK_RMENU;
        set(generic, ((state[left] | state[right]) & 0x80) != 0);
    }
    return was;
}

WPARAM MouseKeys(const BYTE* s) {
    WPARAM k = 0;
    if (s[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (s[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (s[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (s[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    if (s[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (s[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
    if (s[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
    return k;
}

bool Live(HWND h) {
    return h && FindLiveLocked(h);
}

// Picks the thread whose queue should take an event. Keys go to the foreground thread only if it
// has a live focus or active window, else to nobody. Wheels go to the foreground thread's focus,
// else to the window under the pointer. Buttons and moves prefer a live capture in the pointed-at
// window's thread, then the foreground thread's capture, then the window under the pointer.
std::shared_ptr<ThreadQueue> OwnerOfLocked(const RawInput& ev) {
    auto fg = ForegroundQueueLocked();
    if (!ev.mouse) {
        if (fg && (Live(fg->focus) || Live(fg->active))) return fg;
        return nullptr;
    }
    Window* under = FindLiveLocked(WindowFromPointLocked(ev.pt, nullptr, {}));
    if (ev.what == MOUSEEVENTF_WHEEL || ev.what == MOUSEEVENTF_HWHEEL) {
        if (fg && Live(fg->focus)) return fg;
        return under ? under->queue : nullptr;
    }
    if (under && Live(under->queue->capture)) return under->queue;
    if (fg && Live(fg->capture)) return fg;
    if (under) return under->queue;
    // Over no window: the foreground thread decides when it gets there, since a capture it
    // sets while handling earlier input may claim the event yet.
    return fg;
}

// The pointer is now over `target` (client area or not): tracked windows it left hear of it.
void MouseOverLocked(HWND target, bool client) {
    InputState& s = St();
    s.mouseWindow = target;
    s.mouseClient = client;
    for (auto it = s.tracks.begin(); it != s.tracks.end();) {
        // A tracked window is left when the pointer is over another window, or moves into the area
        // it is not tracked for. A nonclient track is left on entering the client area, and the
        // other way round.
        bool left = it->hwnd != target || (it->nonclient ? client : !client);
        if (it->leave && left) {
            Window* w = FindLiveLocked(it->hwnd);
            if (w) {
                MSG m{};
                m.hwnd = it->hwnd;
                m.message = it->nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
                m.time = GetTickCount();
                m.pt = s.cursor;
                PostToQueueLocked(*w->queue, m);
            }
            it = s.tracks.erase(it);  // leaving ends all tracking of that window
            continue;
        }
        ++it;
    }
}

// Wakes the thread that owns the head event, unless that is except, which checks the queue itself.
// Events nobody owns are dropped from the head until an owned one, or none, is left.
void NotifyHeadOwnerLocked(ThreadQueue* except) {
    InputState& s = St();
    while (!s.raw.empty()) {
        auto owner = OwnerOfLocked(s.raw.front());
        if (owner) {
            if (owner.get() != except) owner->Signal();
            return;
        }
        // Nobody takes it: the event only changes the state.
        RawInput ev = s.raw.front();
        s.raw.pop_front();
        ApplyKey(s.processed, ev);
        // A dropped mouse event counts as the pointer being over no window, so pending leave
        // reports are posted.
        if (ev.mouse) MouseOverLocked(nullptr, false);
    }
}

UINT ClientMessageOf(DWORD what) {
    switch (what) {
        case MOUSEEVENTF_MOVE:
            return WM_MOUSEMOVE;
        case MOUSEEVENTF_LEFTDOWN:
            return WM_LBUTTONDOWN;
        case MOUSEEVENTF_LEFTUP:
            return WM_LBUTTONUP;
        case MOUSEEVENTF_RIGHTDOWN:
            return WM_RBUTTONDOWN;
        case MOUSEEVENTF_RIGHTUP:
            return WM_RBUTTONUP;
        case MOUSEEVENTF_MIDDLEDOWN:
            return WM_MBUTTONDOWN;
        case MOUSEEVENTF_MIDDLEUP:
            return WM_MBUTTONUP;
        case MOUSEEVENTF_XDOWN:
            return WM_XBUTTONDOWN;
        case MOUSEEVENTF_XUP:
            return WM_XBUTTONUP;
        default:
            return 0;
    }
}

UINT NonClientOf(UINT client) {
    switch (client) {
        case WM_MOUSEMOVE:
            return WM_NCMOUSEMOVE;
        case WM_LBUTTONDOWN:
            return WM_NCLBUTTONDOWN;
        case WM_LBUTTONUP:
            return WM_NCLBUTTONUP;
        case WM_LBUTTONDBLCLK:
            return WM_NCLBUTTONDBLCLK;
        case WM_RBUTTONDOWN:
            return WM_NCRBUTTONDOWN;
        case WM_RBUTTONUP:
            return WM_NCRBUTTONUP;
        case WM_RBUTTONDBLCLK:
            return WM_NCRBUTTONDBLCLK;
        case WM_MBUTTONDOWN:
            return WM_NCMBUTTONDOWN;
        case WM_MBUTTONUP:
            return WM_NCMBUTTONUP;
        case WM_MBUTTONDBLCLK:
            return WM_NCMBUTTONDBLCLK;
        default:
            return 0;
    }
}

bool IsButtonDown(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
           msg == WM_XBUTTONDOWN;
}

// Routes one button or move event for this thread into cookedInput. Hit testing, WM_SETCURSOR and
// WM_MOUSEACTIVATE are sent with the tree lock released, and the window is looked up again after
// each send because a handler may destroy it.
void CookMouse(ThreadQueue& q, const RawInput& ev) {
    const POINT pt = ev.pt;
    HWND target = nullptr;
    LRESULT hit = HTCLIENT;
    bool captured = false;
    {
        TreeGuard g(TreeLock());
        // A live capture takes every event as client-area input, with no hit test and no
        // WM_SETCURSOR.
        if (Live(q.capture)) {
            target = q.capture;
            captured = true;
        }
    }
    if (!captured) {
        std::vector<HWND> skip;
        // Walks down the windows under the point. Each one answering HTTRANSPARENT is skipped and
        // the lookup repeats, until one answers or none of this thread's windows is left.
        for (;;) {
            {
                TreeGuard g(TreeLock());
                target = WindowFromPointLocked(pt, nullptr, skip);
                Window* w = FindLiveLocked(target);
                if (!w || w->queue.get() != &q) target = nullptr;
            }
            if (!target) break;
            hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
            if (hit != HTTRANSPARENT) break;
            skip.push_back(target);
        }
    }
    UINT msg = ClientMessageOf(ev.what);
    bool client = captured || hit == HTCLIENT;
    bool disabledRoot = false;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(target);
        if (!w) {
            MouseOverLocked(nullptr, false);
            return;
        }
        MouseOverLocked(target, client);
        if (msg == WM_MOUSEMOVE) {
            for (auto& t : St().tracks) {
                if (t.hwnd == target && t.hover &&
                    (std::abs(pt.x - t.hoverPt.x) > 2 || std::abs(pt.y - t.hoverPt.y) > 2)) {
                    t.hoverPt = pt;
                    t.hoverStart = NowMs();
                }
            }
        }
        disabledRoot = (RootLocked(w)->style & WS_DISABLED) != 0;
    }
    if (!captured) {
        // A window under a disabled top-level window only gets WM_SETCURSOR with HTERROR. The
        // event itself is not delivered.
        if (disabledRoot) {
            SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                         MAKELPARAM(static_cast<int>(HTERROR), static_cast<int>(msg)));
            return;
        }
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
    }
    if (hit == HTERROR || !IsWindow(target)) return;
    if (IsButtonDown(msg) && !captured) {
        HWND root = GetAncestor(target, GA_ROOT);
        bool inactive, noActivate;
        {
            TreeGuard g(TreeLock());
            inactive = q.active != root;
            Window* r = FindLiveLocked(root);
            noActivate = !r || (r->exStyle & WS_EX_NOACTIVATE);
        }
        // WM_MOUSEACTIVATE is sent only for presses outside the active top-level window. A reply
        // of 0 is treated as MA_ACTIVATE. WS_EX_NOACTIVATE blocks activation, but the eat replies
        // still drop the press.
        if (inactive) {
            LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                      MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
            if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && !noActivate) {
                ActivateWindow(root, WA_CLICKACTIVE, true);
            }
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
        }
        if (!IsWindow(target)) return;
    }
    MSG m{};
    m.hwnd = target;
    m.time = ev.time;
    m.pt = pt;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(target);
        if (!w) return;
        InputState& s = St();
        if (IsButtonDown(msg)) {
            // A second press of the same button, soon and close by, is a double click.
            LastClick& lc = s.lastClick;
            // The time difference is unsigned, so it stays correct across a tick-count wrap. With
            // SM_CXDOUBLECLK at 4, the second press must be within 2 pixels horizontally.
            // Nonclient presses pair without CS_DBLCLKS.
            bool dbl = lc.hwnd == target && lc.button == msg &&
                       ev.time - lc.time <= GetDoubleClickTime() &&
                       std::abs(pt.x - lc.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                       std::abs(pt.y - lc.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
                       (!client || (w->cls->style & CS_DBLCLKS));
            if (dbl) {
                lc = LastClick{};
                msg += 2;  // WM_xBUTTONDOWN + 2 is WM_xBUTTONDBLCLK
            } else {
                lc = LastClick{target, msg, ev.time, pt};
            }
        }
        // Client messages carry client coordinates and the MK_ flags, plus the X button number in
        // the high word. Nonclient messages carry the hit-test code and screen coordinates.
        if (client) {
            POINT o = ClientOriginScreenLocked(w);
            m.message = msg;
            m.wParam = MouseKeys(s.processed);
            if (msg >= WM_XBUTTONDOWN && msg <= WM_XBUTTONDBLCLK) {
                m.wParam |= static_cast<WPARAM>(ev.xbutton) << 16;
            }
            m.lParam = MAKELPARAM(pt.x - o.x, pt.y - o.y);
        } else {
            m.message = NonClientOf(msg);
            if (!m.message) return;  // X buttons outside the client area are not reported
            m.wParam = static_cast<WPARAM>(hit);
            m.lParam = MAKELPARAM(pt.x, pt.y);
        }
    }
    q.cookedInput.push_back(m);
}

void CookWheel(ThreadQueue& q, const RawInput& ev) {
    MSG m{};
    {
        TreeGuard g(TreeLock());
        // The wheel goes to the focus window, or failing that to this thread's window under the
        // pointer. With neither, the event is consumed without a message.
        HWND target = Live(q.focus) ? q.focus : nullptr;
        if (!target) {
            Window* w = FindLiveLocked(WindowFromPointLocked(ev.pt, nullptr, {}));
            if (w && w->queue.get() == &q) target = w->hwnd;
        }
        if (!target) return;
        m.hwnd = target;
        m.message = ev.what == MOUSEEVENTF_HWHEEL ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
        // The low word holds the MK_ key flags and the high word the signed wheel delta. lParam
        // stays in screen coordinates.
        m.wParam = MAKEWPARAM(static_cast<int>(MouseKeys(St().processed)), ev.wheel);
        m.lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
        m.time = ev.time;
        m.pt = ev.pt;
    }
    q.cookedInput.push_back(m);
}

void CookKey(ThreadQueue& q, const RawInput& ev) {
    MSG m{};
    TreeGuard g(TreeLock());
    const BYTE* s = St().processed;
    bool alt = s[VK_MENU] & 0x80;
    bool ctrl = s[VK_CONTROL] & 0x80;
    HWND target = Live(q.focus) ? q.focus : nullptr;
    bool sys = false;
    // Without a focus window, keys go to the active window as system keys.
    if (!target) {
        target = Live(q.active) ? q.active : nullptr;
        sys = true;
    }
    if (!target) return;
    WORD vk = GenericKey(ev.vk);
    if (vk == VK_MENU || vk == VK_F10 || (alt && !ctrl)) sys = true;
    m.hwnd = target;
    m.message = ev.up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    m.wParam = vk;
    // lParam: repeat count 1, scan code in bits 16-23, extended key in bit 24, Alt in bit 29,
    // previous down state in bit 30, release in bit 31.
    DWORD lp = 1u | (static_cast<DWORD>(ev.scan & 0xFF) << 16);
    if (ev.extended) lp |= 1u << 24;
    if (alt) lp |= 1u << 29;
    if (ev.up || ev.wasDown) lp |= 1u << 30;
    if (ev.up) lp |= 1u << 31;
    m.lParam = static_cast<LPARAM>(lp);
    m.time = ev.time;
    m.pt = St().cursor;
    // lPrivate carries the VK_PACKET character through to TranslateMessage.
    m.lPrivate = static_cast<DWORD>(ev.ch);
    g.unlock();
    q.cookedInput.push_back(m);
}

void EndMoveSize(ThreadQueue& q) {
    HWND hwnd = q.moveSize.hwnd;
    // The state is cleared before the calls below, so any input cooked while they run is routed
    // normally rather than driving the move again.
    q.moveSize = MoveSizeState{};
    if (GetCapture() == hwnd) ReleaseCapture();
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void DriveMoveSize(ThreadQueue& q, const RawInput& ev) {
    MoveSizeState s = q.moveSize;
    // Losing the window or the capture ends the operation where it stands, with no restore of the
    // start rectangle.
    if (!IsWindow(s.hwnd) || GetCapture() != s.hwnd) {
        q.moveSize = MoveSizeState{};
        if (IsWindow(s.hwnd)) SendMessageW(s.hwnd, WM_EXITSIZEMOVE, 0, 0);
        return;
    }
    // Each move is applied to the start rectangle using the total offset from the start point, so
    // it does not build on earlier steps.
    RECT r = s.startRect;
    if (ev.mouse && ev.what == MOUSEEVENTF_MOVE) {
        int dx = ev.pt.x - s.start.x, dy = ev.pt.y - s.start.y;
        if ((s.cmd & 0xFFF0) == SC_MOVE) {
            OffsetRect(&r, dx, dy);
            SendMessageW(s.hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
            // Edge 8 (bottom right) moves the right and bottom sides. Edge 4 (top left) moves the
            // left and top sides.
            int edge = static_cast<int>(s.cmd & 0xF);  // WMSZ_LEFT (1) .. WMSZ_BOTTOMRIGHT (8)
            if (edge == 1 || edge == 4 || edge == 7) r.left += dx;
            if (edge == 2 || edge == 5 || edge == 8) r.right += dx;
            if (edge == 3 || edge == 4 || edge == 5) r.top += dy;
            if (edge == 6 || edge == 7 || edge == 8) r.bottom += dy;
            SendMessageW(s.hwnd, WM_SIZING, static_cast<WPARAM>(edge),
                         reinterpret_cast<LPARAM>(&r));
        }
        // WM_MOVING and WM_SIZING receive r by pointer, so a handler's changes to it are what
        // SetWindowPos applies.
        SetWindowPos(s.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (ev.mouse && ev.what == MOUSEEVENTF_LEFTUP) {
        EndMoveSize(q);
    } else if (!ev.mouse && !ev.up && ev.vk == VK_ESCAPE) {
        // Escape puts the window back at its start rectangle. Events other than moves, left
        // release and Escape are consumed without effect.
        SetWindowPos(s.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EndMoveSize(q);
    }
}

// Routes the head event if it is this thread's. False when there is none for this thread.
bool CookOne(ThreadQueue& q) {
    RawInput ev;
    {
        TreeGuard g(TreeLock());
        InputState& s = St();
        for (;;) {
            if (s.raw.empty()) return false;
            auto owner = OwnerOfLocked(s.raw.front());
            if (!owner) {
                NotifyHeadOwnerLocked(&q);  // drops events nobody takes
                continue;
            }
            if (owner.get() != &q) {
                owner->Signal();
                return false;
            }
            ev = s.raw.front();
            s.raw.pop_front();
            // The key state is applied as the event is taken, so GetKeyState matches the input
            // retrieved so far. The earlier state becomes the key message's previous-state bit.
            ev.wasDown = ApplyKey(s.processed, ev);
            break;
        }
    }
    if (q.moveSize.hwnd) {
        DriveMoveSize(q, ev);
    } else if (!ev.mouse) {
        CookKey(q, ev);
    } else if (ev.what == MOUSEEVENTF_WHEEL || ev.what == MOUSEEVENTF_HWHEEL) {
        CookWheel(q, ev);
    } else {
        CookMouse(q, ev);
    }
    // Once this event is routed, the next head's owner is woken if it is another thread.
    TreeGuard g(TreeLock());
    NotifyHeadOwnerLocked(&q);
    return true;
}

void PushRawLocked(const RawInput& ev) {
    St().raw.push_back(ev);
}

}  // namespace

POINT CursorPosLocked() {
    return St().cursor;
}

// Returns the first cooked message that matches the filter. Non-matching ones stay queued, and
// without remove the match stays too. When none matches, one more event is routed and the search
// repeats. This stops as soon as the head event is not this thread's.
bool NextInputMessage(ThreadQueue& q, HWND filter, UINT min, UINT max, bool remove, MSG* out) {
    for (;;) {
        for (auto it = q.cookedInput.begin(); it != q.cookedInput.end(); ++it) {
            if (!MessageMatches(*it, filter, min, max)) continue;
            *out = *it;
            if (remove) q.cookedInput.erase(it);
            return true;
        }
        if (!CookOne(q)) return false;
    }
}

// Posts due hover messages for this thread's tracks and lowers *nextDue to the earliest pending
// deadline. Tracks of destroyed windows are dropped. Hover fires once, and only while the pointer
// is in the tracked area of the window.
void CheckHover(ThreadQueue& q, uint64_t* nextDue) {
    TreeGuard g(TreeLock());
    InputState& s = St();
    if (s.tracks.empty()) return;
    uint64_t now = NowMs();
    for (auto it = s.tracks.begin(); it != s.tracks.end();) {
        Window* w = FindLiveLocked(it->hwnd);
        if (!w) {
            it = s.tracks.erase(it);
            continue;
        }
        if (it->hover && w->queue.get() == &q) {
            uint64_t due = it->hoverStart + it->hoverTime;
            bool over = s.mouseWindow == it->hwnd && s.mouseClient != it->nonclient;
            if (now >= due && over) {
                MSG m{};
                m.hwnd = it->hwnd;
                m.time = GetTickCount();
                m.pt = s.cursor;
                if (it->nonclient) {
                    m.message = WM_NCMOUSEHOVER;
                    m.wParam = static_cast<WPARAM>(HTCLIENT);
                    m.lParam = MAKELPARAM(s.cursor.x, s.cursor.y);
                } else {
                    POINT o = ClientOriginScreenLocked(w);
                    m.message = WM_MOUSEHOVER;
                    m.wParam = MouseKeys(s.processed);
                    m.lParam = MAKELPARAM(s.cursor.x - o.x, s.cursor.y - o.y);
                }
                PostToQueueLocked(q, m);
                it->hover = false;
            } else if (now < due) {
                *nextDue = std::min(*nextDue, due);
            }
        }
        // A track with neither request left is removed, including one whose hover just fired and
        // which had no leave request.
        if (!it->hover && !it->leave) {
            it = s.tracks.erase(it);
            continue;
        }
        ++it;
    }
}

// Like all InputState access, this expects the tree lock to be held by the caller.
void ForgetWindowInput(HWND hwnd) {
    if (!hwnd) return;
    InputState& s = St();
    s.tracks.erase(std::remove_if(s.tracks.begin(), s.tracks.end(),
                                  [&](const Track& t) { return t.hwnd == hwnd; }),
                   s.tracks.end());
    if (s.mouseWindow == hwnd) s.mouseWindow = nullptr;
    if (s.lastClick.hwnd == hwnd) s.lastClick = LastClick{};
}

}  // namespace user

using namespace user;

UINT SendInput(UINT count, LPINPUT inputs, int size) {
    // The size must match INPUT exactly, or nothing is queued.
    if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT screen = display::Current().ScreenRect();
    TreeGuard g(TreeLock());
    InputState& s = St();
    for (UINT i = 0; i < count; ++i) {
        const INPUT& in = inputs[i];
        RawInput ev;
        // Events are queued and the cursor and async state are updated under one lock, so other
        // threads see the whole batch at once.
        ev.time = 0;
        if (in.type == INPUT_MOUSE) {
            const MOUSEINPUT& mi = in.mi;
            ev.mouse = true;
            ev.time = mi.time ? mi.time : GetTickCount();
            if (mi.dwFlags & MOUSEEVENTF_MOVE) {
                POINT p = s.cursor;
                // Absolute coordinates scale 0..65536 to the screen: dx 32768 on a 1920-wide
                // screen gives x 960. The result, like a relative move, is held inside the screen.
                if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                    p.x = static_cast<LONG>(static_cast<long long>(mi.dx) *
                                            (screen.right - screen.left) / 65536) +
                          screen.left;
                    p.y = static_cast<LONG>(static_cast<long long>(mi.dy) *
                                            (screen.bottom - screen.top) / 65536) +
                          screen.top;
                } else {
                    p.x += mi.dx;
                    p.y += mi.dy;
                }
                p.x = std::clamp<LONG>(p.x, screen.left, screen.right - 1);
                p.y = std::clamp<LONG>(p.y, screen.top, screen.bottom - 1);
                s.cursor = p;
                ev.what = MOUSEEVENTF_MOVE;
                ev.pt = p;
                PushRawLocked(ev);
            }
            // Button and wheel events follow the move in this fixed order, whatever order the
            // flags were set in. Each one takes the updated cursor position.
            static const DWORD order[] = {MOUSEEVENTF_LEFTDOWN,   MOUSEEVENTF_LEFTUP,
                                          MOUSEEVENTF_RIGHTDOWN,  MOUSEEVENTF_RIGHTUP,
                                          MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP,
                                          MOUSEEVENTF_XDOWN,      MOUSEEVENTF_XUP,
                                          MOUSEEVENTF_WHEEL,      MOUSEEVENTF_HWHEEL};
            for (DWORD what : order) {
                if (!(mi.dwFlags & what)) continue;
                RawInput b = ev;
                b.what = what;
                b.pt = s.cursor;
                if (what == MOUSEEVENTF_WHEEL || what == MOUSEEVENTF_HWHEEL) {
                    b.wheel = static_cast<int>(static_cast<LONG>(mi.mouseData));
                }
                if (what == MOUSEEVENTF_XDOWN || what == MOUSEEVENTF_XUP) {
                    // mouseData bit 2 picks X button 2; anything else counts as X button 1.
                    b.xbutton = (mi.mouseData & 2) ? 2 : 1;
                }
                ApplyKey(s.async, b);
                PushRawLocked(b);
            }
        } else if (in.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& ki = in.ki;
            ev.time = ki.time ? ki.time : GetTickCount();
            ev.up = (ki.dwFlags & KEYEVENTF_KEYUP) != 0;
            // Unicode input becomes VK_PACKET with the character taken from wScan.
            if (ki.dwFlags & KEYEVENTF_UNICODE) {
                ev.vk = VK_PACKET;
                ev.ch = static_cast<wchar_t>(ki.wScan);
                ev.scan = 0;
            } else {
                ev.vk = ki.wVk;
                // Non-Unicode input with virtual key 0 is skipped. A missing scan code comes from
                // the keyboard layout.
                if (!ev.vk) continue;
                ev.scan = ki.wScan ? ki.wScan : ScanOf(ki.wVk);
                ev.extended = (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) || IsExtendedKey(ki.wVk);
            }
            ApplyKey(s.async, ev);
            PushRawLocked(ev);
        } else {
            continue;
        }
    }
    // No thread is excluded here, so the calling thread is woken too if the head event is its own.
    // The return value counts skipped inputs as sent.
    NotifyHeadOwnerLocked(nullptr);
    return count;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
    if (!tme) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadQueue& q = CurrentQueue();
    TreeGuard g(TreeLock());
    InputState& s = St();
    // A query reports the first live track of this thread's windows, whatever hwndTrack holds, or
    // clears the fields when there is none.
    if (tme->dwFlags & TME_QUERY) {
        for (const auto& t : s.tracks) {
            Window* w = FindLiveLocked(t.hwnd);
            if (!w || w->queue.get() != &q) continue;
            tme->hwndTrack = t.hwnd;
            tme->dwFlags = (t.leave ? TME_LEAVE : 0) | (t.hover ? TME_HOVER : 0) |
                           (t.nonclient ? TME_NONCLIENT : 0);
            tme->dwHoverTime = t.hoverTime;
            return TRUE;
        }
        tme->dwFlags = 0;
        tme->hwndTrack = nullptr;
        tme->dwHoverTime = 0;
        return TRUE;
    }
    Window* w = FindLiveLocked(tme->hwndTrack);
    if (!w || w->queue.get() != &q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool nonclient = (tme->dwFlags & TME_NONCLIENT) != 0;
    auto it = std::find_if(s.tracks.begin(), s.tracks.end(),
                           [&](const Track& t) { return t.hwnd == tme->hwndTrack; });
    // Cancel clears only the named requests and removes the entry once both are gone. Cancelling
    // an untracked window still succeeds.
    if (tme->dwFlags & TME_CANCEL) {
        if (it != s.tracks.end()) {
            if (tme->dwFlags & TME_LEAVE) it->leave = false;
            if (tme->dwFlags & TME_HOVER) it->hover = false;
            if (!it->leave && !it->hover) s.tracks.erase(it);
        }
        return TRUE;
    }
    if (it == s.tracks.end()) {
        s.tracks.push_back(Track{});
        it = s.tracks.end() - 1;
        it->hwnd = tme->hwndTrack;
    }
    // A window has one entry, so a new request sets the client or nonclient area for both hover
    // and leave.
    it->nonclient = nonclient;
    if (tme->dwFlags & TME_HOVER) {
        it->hover = true;
        // HOVER_DEFAULT means 400 ms. The timer starts now from the current cursor position.
        it->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
        it->hoverStart = NowMs();
        it->hoverPt = s.cursor;
    }
    if (tme->dwFlags & TME_LEAVE) {
        it->leave = true;
        bool over = s.mouseWindow == tme->hwndTrack && s.mouseClient != nonclient;
        if (!over) {
            // Not over the window now: the leave report comes at once.
            MouseOverLocked(s.mouseWindow, s.mouseClient);
        }
    }
    // Wakes this thread's queue after the change.
    q.Signal();
    return TRUE;
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
    return TrackMouseEvent(tme);
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    TreeGuard g(TreeLock());
    BYTE b = St().processed[vk];
    // A key that is down gives a negative value (0xFF80 set), and bit 0 is the toggle. Keys
    // outside 0..255 read as 0.
    return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 1));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    TreeGuard g(TreeLock());
    // Reads state as queued rather than as processed, and reports only the down bit.
    return static_cast<SHORT>((St().async[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return FALSE;
    TreeGuard g(TreeLock());
    std::copy(St().processed, St().processed + 256, state);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    TreeGuard g(TreeLock());
    *point = St().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    RECT screen = display::Current().ScreenRect();
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    POINT now;
    GetCursorPos(&now);
    // The target is turned into a relative move from the current position, held inside the screen,
    // so it goes through the same queue and routing as injected input.
    in.mi.dx = std::clamp<LONG>(x, screen.left, screen.right - 1) - now.x;
    in.mi.dy = std::clamp<LONG>(y, screen.top, screen.bottom - 1) - now.y;
    SendInput(1, &in, sizeof(in));
    display::Current().CursorMoved(POINT{x, y});
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
        msg->message != WM_SYSKEYUP) {
        return FALSE;
    }
    // Only key presses can make characters. A release returns TRUE without posting anything.
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
        wchar_t ch;
        if (msg->wParam == VK_PACKET) {
            ch = static_cast<wchar_t>(msg->lPrivate);
        } else {
            TreeGuard g(TreeLock());
            // Other keys are turned into characters from the processed key state, so Shift and
            // other modifiers apply as of the message retrieved.
            ch = CharOf(static_cast<WORD>(msg->wParam), St().processed);
        }
        if (ch) {
            // The character message reuses the key message's lParam, and is WM_SYSCHAR for
            // WM_SYSKEYDOWN.
            PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                         static_cast<WPARAM>(ch), msg->lParam);
        }
    }
    return TRUE;
}
