// The event thread: what the X server reports becomes input through SendInput, window moves
// made by the desktop, activation, repaints of exposed parts and closing. It never waits on a
// window's owner: work for a window runs on its owner thread when that thread next looks at
// its messages. Like every Xlib call of the backend, its own are made under mutex_ and only
// while the connection is alive: once Xlib has reported the server gone, a further call on the
// connection may never return.
#include <X11/Xatom.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/display/x11_backend.h"
#include "platform/display/x11_keys.h"
#include "platform/keyboard_layout.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace display {
namespace {

// Longest text one key press may type (an input method may commit a phrase at once).
constexpr size_t kMaxKeyTextBytes = 4096;

void Inject(INPUT& in) {
    SendInput(1, &in, sizeof(in));
}

void InjectKey(WORD vk, bool extended, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    Inject(in);
}

// Characters typed without a key of their own, one UTF-16 unit at a time.
void InjectText(const std::wstring& text) {
    for (wchar_t ch : text) {
        WORD units[2];
        int n = 1;
        auto cp = static_cast<uint32_t>(ch);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units[0] = static_cast<WORD>(0xD800 + (cp >> 10));
            units[1] = static_cast<WORD>(0xDC00 + (cp & 0x3FF));
            n = 2;
        } else {
            units[0] = static_cast<WORD>(cp);
        }
        for (int i = 0; i < n; ++i) {
            for (bool up : {false, true}) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wScan = units[i];
                in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
                Inject(in);
            }
        }
    }
}

// A pointer position as the absolute coordinates SendInput takes, rounded up so that its
// scaling back lands on the same pixel.
LONG Absolute(int pos, LONG origin, LONG extent) {
    if (extent <= 0) return 0;
    long long v = static_cast<long long>(pos - origin) * 65536;
    return static_cast<LONG>(std::clamp<long long>((v + extent - 1) / extent, 0, 65535));
}

std::wstring WideOfUtf8(const char* text, int bytes) {
    if (bytes <= 0) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, bytes, out.data(), n);
    return out;
}

}  // namespace

void X11Backend::OnIoErrorExit(Display*, void* self) {
    // Called by Xlib inside whatever call found the connection broken; Xlib is not to be used
    // from here. The event thread does the rest.
    auto* backend = static_cast<X11Backend*>(self);
    backend->lost_ = true;
    backend->KickEventThread();
}

// True once the server has closed the connection. Seen on the socket itself, so that Xlib
// does not have to find out: its handling of a lost connection leaves the connection's lock in
// a state where the next call on it may wait for ever.
bool X11Backend::ConnectionClosed() const {
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    char c;
    ssize_t n = recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void X11Backend::EventLoop() {
    pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (!stopping_) {
        char drain[64];
        while (read(wakePipe_[0], drain, sizeof(drain)) > 0) {
        }
        if (!lost_ && ConnectionClosed()) lost_ = true;
        XEvent ev;
        while (!stopping_ && NextEvent(&ev)) HandleEvent(ev);
        if (lost_) {
            ServerLost();
            return;
        }
        if (stopping_) return;
        // The time-out is a safeguard: events read by another thread's request wake us anyway.
        poll(fds, 2, 250);
    }
}

bool X11Backend::NextEvent(XEvent* ev) {
    std::lock_guard<std::mutex> l(mutex_);
    for (;;) {
        if (lost_ || XPending(dpy_) <= 0 || lost_) return false;
        XNextEvent(dpy_, ev);
        if (!XFilterEvent(ev, None)) return true;  // else the input method took it
    }
}

void X11Backend::ServerLost() {
    std::vector<HWND> closable;
    {
        std::lock_guard<std::mutex> l(mutex_);
        for (auto& [hwnd, t] : windows_) {
            if (t.closable) closable.push_back(hwnd);
        }
    }
    ReleaseHeldKeys();
    // As if the user closed every window: the program ends the way it always does.
    for (HWND hwnd : closable) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void X11Backend::ReleaseHeldKeys() {
    for (int code = 0; code < 256; ++code) {
        WORD vk = heldKeys_[code];
        if (!vk) continue;
        heldKeys_[code] = 0;
        InjectKey(vk, heldExtended_[code], true);
    }
}

void X11Backend::HandleEvent(XEvent& ev) {
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (TopWindow* t = FindByXidLocked(ev.xany.window)) hwnd = t->hwnd;
        if (ev.type == Expose && hwnd) {
            const XExposeEvent& e = ev.xexpose;
            PutLocked(*FindLocked(hwnd), RECT{e.x, e.y, e.x + e.width, e.y + e.height});
            return;
        }
    }
    if (ev.xany.window == root_) {
        if (ev.type == ConfigureNotify ||
            (ev.type == PropertyNotify && ev.xproperty.atom == atoms_.netWorkarea)) {
            RefreshScreenSize();
        }
        if (ev.type == PropertyNotify && ev.xproperty.atom == XA_RESOURCE_MANAGER) RefreshScale();
        return;
    }
    if (ev.type == MappingNotify) {
        std::lock_guard<std::mutex> l(mutex_);
        if (!lost_) XRefreshKeyboardMapping(&ev.xmapping);
        return;
    }
    if (ev.xany.window == icWindow_ &&
        (ev.type == SelectionRequest || ev.type == SelectionClear || ev.type == SelectionNotify)) {
        HandleClipboardEvent(ev);
        return;
    }
    if (!hwnd) return;
    RECT screen = ScreenRect();
    switch (ev.type) {
        case ConfigureNotify:
            HandleConfigure(ev.xconfigure);
            break;
        case MapNotify:
            SetViewable(hwnd, true);
            // A window the program activated gets the keyboard once the server shows it. Asked
            // on the owner thread, after the showing (and activating) call has returned there;
            // the backend outlives every window, so it is still there while hwnd is.
            user::RunOnOwnerLater(hwnd, [this, hwnd] {
                if (IsWindow(hwnd) && GetForegroundWindow() == hwnd) WindowActivated(hwnd);
                return LRESULT{0};
            });
            break;
        case UnmapNotify:
            SetViewable(hwnd, false);
            break;
        case PropertyNotify:
            if (ev.xproperty.atom == atoms_.wmState) HandleWindowState(hwnd, ev.xproperty.window);
            break;
        case ClientMessage:
            if (ev.xclient.message_type == atoms_.wmProtocols && ev.xclient.format == 32 &&
                static_cast<Atom>(ev.xclient.data.l[0]) == atoms_.wmDeleteWindow) {
                PostMessageW(hwnd, WM_CLOSE, 0, 0);
            }
            break;
        case MotionNotify:
        case EnterNotify:
        case LeaveNotify:
        case ButtonPress:
        case ButtonRelease: {
            int x = ev.type == MotionNotify                              ? ev.xmotion.x_root
                    : (ev.type == EnterNotify || ev.type == LeaveNotify) ? ev.xcrossing.x_root
                                                                         : ev.xbutton.x_root;
            int y = ev.type == MotionNotify                              ? ev.xmotion.y_root
                    : (ev.type == EnterNotify || ev.type == LeaveNotify) ? ev.xcrossing.y_root
                                                                         : ev.xbutton.y_root;
            // Crossings caused by grabs are not moves of the pointer.
            if ((ev.type == EnterNotify || ev.type == LeaveNotify) &&
                ev.xcrossing.mode != NotifyNormal) {
                break;
            }
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            in.mi.dx = Absolute(x, screen.left, screen.right - screen.left);
            in.mi.dy = Absolute(y, screen.top, screen.bottom - screen.top);
            if (ev.type == ButtonPress || ev.type == ButtonRelease) {
                bool down = ev.type == ButtonPress;
                switch (ev.xbutton.button) {
                    case Button1:
                        in.mi.dwFlags |= down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
                        break;
                    case Button2:
                        in.mi.dwFlags |= down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
                        break;
                    case Button3:
                        in.mi.dwFlags |= down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
                        break;
                    case Button4:  // the wheel turns in presses; their releases say nothing
                    case Button5:
                        if (down) {
                            in.mi.dwFlags |= MOUSEEVENTF_WHEEL;
                            in.mi.mouseData = static_cast<DWORD>(
                                ev.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
                        }
                        break;
                    case 6:  // tilted left, right
                    case 7:
                        if (down) {
                            in.mi.dwFlags |= MOUSEEVENTF_HWHEEL;
                            in.mi.mouseData = static_cast<DWORD>(
                                ev.xbutton.button == 7 ? WHEEL_DELTA : -WHEEL_DELTA);
                        }
                        break;
                    case 8:  // back, forward
                    case 9:
                        in.mi.dwFlags |= down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
                        in.mi.mouseData = ev.xbutton.button == 8 ? 1 : 2;
                        break;
                    default:
                        break;
                }
            }
            Inject(in);
            break;
        }
        case KeyPress:
        case KeyRelease:
            HandleKey(ev.xkey);
            break;
        case FocusIn:
            if (ev.xfocus.mode == NotifyGrab || ev.xfocus.detail == NotifyPointer) break;
            {
                std::lock_guard<std::mutex> l(mutex_);
                focused_ = ev.xfocus.window;
                if (ic_ && !lost_) {
                    XSetICValues(ic_, XNFocusWindow, ev.xfocus.window, nullptr);
                    XSetICFocus(ic_);
                }
                // Text copied in another program is fetched as the user comes back to paste it.
                RequestDesktopClipboardLocked();
            }
            user::RunOnOwnerLater(hwnd, [hwnd] {
                if (GetForegroundWindow() != hwnd) SetForegroundWindow(hwnd);
                return LRESULT{0};
            });
            break;
        case FocusOut: {
            // A window manager's passing keyboard grab (switching windows) is not a loss.
            if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
                ev.xfocus.detail == NotifyInferior || ev.xfocus.detail == NotifyPointer) {
                break;
            }
            ReleaseHeldKeys();
            // Focus moving to another window of ours activates that one instead.
            XEvent next;
            bool focusMoves = false;
            {
                std::lock_guard<std::mutex> l(mutex_);
                if (lost_) break;
                if (focused_ == ev.xfocus.window) focused_ = 0;
                if (ic_) XUnsetICFocus(ic_);
                focusMoves = XCheckTypedEvent(dpy_, FocusIn, &next);
            }
            if (focusMoves) {
                HandleEvent(next);
                break;
            }
            user::RunOnOwnerLater(hwnd, [hwnd] {
                if (GetActiveWindow() == hwnd) user::ActivateWindow(nullptr, WA_INACTIVE, false);
                return LRESULT{0};
            });
            break;
        }
        default:
            break;
    }
}

void X11Backend::SetViewable(HWND hwnd, bool viewable) {
    std::lock_guard<std::mutex> l(mutex_);
    if (TopWindow* t = FindLocked(hwnd)) t->viewable = viewable;
}

void X11Backend::HandleWindowState(HWND hwnd, ::Window xid) {
    // WM_STATE is the window manager's: the window is shown (normal) or an icon (iconic).
    bool iconic;
    {
        std::lock_guard<std::mutex> l(mutex_);
        TopWindow* t = FindLocked(hwnd);
        if (!t || lost_) return;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        long state = WithdrawnState;
        if (XGetWindowProperty(dpy_, xid, atoms_.wmState, 0, 2, False, atoms_.wmState, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count >= 1) {
            state = reinterpret_cast<const long*>(data)[0];
        }
        if (data) XFree(data);
        if (state != IconicState && state != NormalState) return;
        iconic = state == IconicState;
        t->iconic = iconic;
        if (iconic == t->minimized) return;  // the window manager did what the program asked
    }
    // The window manager minimised or restored it: the window hears it as the command the
    // system menu gives, and may refuse; then the window manager is told the window's state.
    user::RunOnOwnerLater(hwnd, [hwnd, iconic] {
        if (!IsWindow(hwnd) || (IsIconic(hwnd) != FALSE) == iconic) return LRESULT{0};
        SendMessageW(hwnd, WM_SYSCOMMAND, iconic ? SC_MINIMIZE : SC_RESTORE, 0);
        if ((IsIconic(hwnd) != FALSE) != iconic) {
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return LRESULT{0};
    });
}

void X11Backend::HandleConfigure(const XConfigureEvent& ev) {
    // Coordinates are the parent's: the root's unless a window manager has framed the window,
    // and then its synthetic notices carry root coordinates.
    int x = ev.x, y = ev.y;
    HWND hwnd = nullptr;
    RECT now;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (lost_) return;
        ::Window child;
        if (!ev.send_event &&
            !XTranslateCoordinates(dpy_, ev.window, root_, 0, 0, &x, &y, &child)) {
            return;
        }
        now = RECT{x, y, x + ev.width, y + ev.height};
        TopWindow* t = FindByXidLocked(ev.window);
        if (!t) return;
        t->known = now;
        if (t->minimized) return;  // the window system keeps a minimised window elsewhere
        // Our own requests come back in order; an answer to one of them is no news.
        auto echo = std::find_if(t->echoes.begin(), t->echoes.end(), [&](const RECT& r) {
            return r.left == now.left && r.top == now.top && r.right == now.right &&
                   r.bottom == now.bottom;
        });
        if (echo != t->echoes.end()) {
            t->echoes.erase(t->echoes.begin(), echo + 1);
            return;
        }
        if (!t->echoes.empty() && ev.send_event) return;  // the frame's view of a pending move
        t->echoes.clear();
        if (EqualRect(&t->requested, &now)) return;
        t->requested = now;
        hwnd = t->hwnd;
    }
    // The window manager moved or sized it: the window system follows.
    user::RunOnOwnerLater(hwnd, [hwnd, now] {
        SetWindowPos(hwnd, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return LRESULT{0};
    });
}

void X11Backend::HandleKey(XKeyEvent& ev) {
    const unsigned code = ev.keycode & 0xFF;
    if (ev.type == KeyRelease) {
        if (WORD vk = heldKeys_[code]) {
            heldKeys_[code] = 0;
            InjectKey(vk, heldExtended_[code], true);
        }
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (lost_) return;
    // The text the key types, through the input method where there is one.
    std::vector<char> text(256);
    KeySym sym = NoSymbol;
    int bytes = 0;
    bool utf8 = ic_ != nullptr;
    if (ic_) {
        Status status = 0;
        bytes =
            Xutf8LookupString(ic_, &ev, text.data(), static_cast<int>(text.size()), &sym, &status);
        if (status == XBufferOverflow && static_cast<size_t>(bytes) <= kMaxKeyTextBytes) {
            text.resize(static_cast<size_t>(bytes));
            bytes = Xutf8LookupString(ic_, &ev, text.data(), static_cast<int>(text.size()), &sym,
                                      &status);
        }
        if (status == XBufferOverflow || status == XLookupNone || status == XLookupKeySym) {
            bytes = 0;
        }
        if (status == XLookupChars) sym = NoSymbol;
    } else {
        bytes = XLookupString(&ev, text.data(), static_cast<int>(text.size()), &sym, nullptr);
    }
    bytes = std::clamp(bytes, 0, static_cast<int>(text.size()));
    std::wstring typed;
    if (utf8) {
        typed = WideOfUtf8(text.data(), bytes);
    } else {
        for (int i = 0; i < bytes; ++i)
            typed += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }

    // The key itself: the symbol on its first level (a letter key is that letter whatever the
    // modifiers), except on the keypad, where Num Lock decides between digit and movement.
    KeySym base = XLookupKeysym(&ev, 0);
    lock.unlock();
    KeySym keySym = (sym != NoSymbol && IsKeypadKey(sym)) || base == NoSymbol ? sym : base;
    VirtualKey key = VirtualKeyOfSymbol(keySym);

    if (key.vk) {
        // The key goes as its virtual key when that gives the same text as the input method
        // (TranslateMessage makes it from the key); otherwise the input method's text is what was
        // typed.
        BYTE state[256] = {};
        if (ev.state & ShiftMask) state[VK_SHIFT] = 0x80;
        if (ev.state & ControlMask) state[VK_CONTROL] = 0x80;
        if (ev.state & Mod1Mask) state[VK_MENU] = 0x80;
        if (ev.state & LockMask) state[VK_CAPITAL] = 1;
        wchar_t own = user::CharOf(key.vk, state);
        bool control = typed.size() == 1 && (typed[0] < 0x20 || typed[0] == 0x7F);
        bool agrees = typed.empty() || control || (typed.size() == 1 && own && own == typed[0]);
        if (agrees) {
            heldKeys_[code] = key.vk;
            heldExtended_[code] = key.extended;
            InjectKey(key.vk, key.extended, false);
            return;
        }
    }
    InjectText(typed);
}

}  // namespace display
