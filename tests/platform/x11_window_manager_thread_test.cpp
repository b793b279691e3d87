// What a window manager does with the window system's windows and hears from them: minimising
// from either side, owned windows, and who has the keyboard. The test's own connection plays
// the window manager, the way the ICCCM and EWMH describe one.
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

// The test's connection plays the window manager: it sets WM_STATE and maps windows, and reads the
// client messages the program sends to the root.
class X11WindowManagerTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        msgrec::RegisterClass(L"IEFixWmWnd");
        msgrec::RegisterClass(L"IEFixWmOwned");
        // Requests addressed to the window manager arrive on the root.
        XSelectInput(peer_, root_, SubstructureNotifyMask);
        // Synced so that the selection is in effect before the program sends anything.
        XSync(peer_, False);
    }

    Atom A(const char* name) { return XInternAtom(peer_, name, False); }

    // What a window manager does as it iconifies or shows a client.
    void SetWmState(::Window xid, long state) {
        // Per ICCCM, WM_STATE is the state followed by an icon window, here 0 for none.
        long data[2] = {state, 0};
        XChangeProperty(peer_, xid, A("WM_STATE"), A("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data), 2);
        // Iconic means unmapped and normal means mapped, which is how the program can tell the two
        // apart.
        if (state == IconicState) {
            XUnmapWindow(peer_, xid);
        } else {
            XMapWindow(peer_, xid);
        }
        XFlush(peer_);
    }

    // The next client message of the given type sent to the root, within the pump's time.
    std::optional<XClientMessageEvent> RootRequest(const char* type) {
        std::optional<XClientMessageEvent> got;
        Atom want = A(type);
        msgrec::PumpUntil([&] {
            XEvent ev;
            // XCheckTypedEvent does not block. All queued client messages are drained on each try,
            // and only the last one of the wanted type is kept.
            while (XCheckTypedEvent(peer_, ClientMessage, &ev)) {
                if (ev.xclient.message_type == want) got = ev.xclient;
            }
            return got.has_value();
        });
        return got;
    }

    bool SawSysCommand(HWND h, WPARAM cmd) {
        for (const auto& r : msgrec::Log::Get().Of(h, {WM_SYSCOMMAND})) {
            // The low four bits of a system command's wParam are masked off before comparing.
            if ((r.wParam & 0xFFF0) == cmd) return true;
        }
        return false;
    }

    bool SawSize(HWND h, WPARAM kind) {
        for (const auto& r : msgrec::Log::Get().Of(h, {WM_SIZE})) {
            if (r.wParam == kind) return true;
        }
        return false;
    }

    XWindowAttributes Attributes(::Window xid) {
        // Zero-initialised, so a failed query gives zeros rather than garbage.
        XWindowAttributes a{};
        XGetWindowAttributes(peer_, xid, &a);
        return a;
    }
};

TEST_F(X11WindowManagerTest, MinimisingByTheWindowManagerReachesTheWindowAsASystemCommand) {
    HWND h = Make(L"IEFixWmWnd", WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 0, 120, 80, 300, 200);
    ::Window xid = FindXWindow("IEFixWmWnd");
    ASSERT_TRUE(WaitViewable(xid));

    msgrec::Log::Get().Clear();
    SetWmState(xid, IconicState);
    ASSERT_TRUE(msgrec::PumpUntil([&] { return IsIconic(h) != FALSE; }));
    EXPECT_TRUE(SawSysCommand(h, SC_MINIMIZE));
    EXPECT_TRUE(SawSize(h, SIZE_MINIMIZED));
    msgrec::Pump();
    // After its own minimise, the program must neither map the window again nor move it off
    // screen.
    EXPECT_EQ(Attributes(xid).map_state, IsUnmapped) << "left as the window manager put it";
    EXPECT_EQ(Attributes(xid).x, 120) << "not moved to the window system's parking place";

    msgrec::Log::Get().Clear();
    SetWmState(xid, NormalState);
    ASSERT_TRUE(msgrec::PumpUntil([&] { return IsIconic(h) == FALSE; }));
    EXPECT_TRUE(SawSysCommand(h, SC_RESTORE));
    EXPECT_TRUE(SawSize(h, SIZE_RESTORED));
    RECT rc;
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.left, 120);
    EXPECT_EQ(rc.right - rc.left, 300);
    GetClientRect(h, &rc);
    // A WS_POPUP window has no frame, so the client height equals the window's height of 200.
    EXPECT_EQ(rc.bottom, 200);

    // A window that keeps itself shown is shown again.
    msgrec::SetHandler(h, [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // Returning 0 swallows SC_MINIMIZE, so the window refuses to minimise and is expected to
        // map itself again.
        if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_MINIMIZE) return 0;
        return std::nullopt;
    });
    SetWmState(xid, IconicState);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return Attributes(xid).map_state == IsViewable; }));
    EXPECT_FALSE(IsIconic(h));
}

TEST_F(X11WindowManagerTest, MinimisingByTheProgramAsksTheWindowManagerToIconify) {
    HWND h = Make(L"IEFixWmWnd", WS_POPUP | WS_VISIBLE, 0, 60, 50, 240, 160);
    ::Window xid = FindXWindow("IEFixWmWnd");
    ASSERT_TRUE(WaitViewable(xid));

    ShowWindow(h, SW_MINIMIZE);
    // Per ICCCM, a client asks for iconification with a WM_CHANGE_STATE message whose first value
    // is IconicState.
    auto ask = RootRequest("WM_CHANGE_STATE");
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(ask->window, xid);
    EXPECT_EQ(ask->data.l[0], IconicState);
    XWindowAttributes a = Attributes(xid);
    // The program asks and does not unmap or move the X window itself.
    EXPECT_EQ(a.x, 60) << "the X window keeps its place and size";
    EXPECT_EQ(a.width, 240);

    // The window manager does it; the window system, already minimised, hears nothing more.
    msgrec::Log::Get().Clear();
    SetWmState(xid, IconicState);
    msgrec::Pump();
    // The sleep and the second pump give any late notice time to arrive before checking that none
    // came.
    usleep(100 * 1000);
    msgrec::Pump();
    EXPECT_TRUE(IsIconic(h));
    EXPECT_FALSE(SawSysCommand(h, SC_RESTORE));
    EXPECT_FALSE(SawSysCommand(h, SC_MINIMIZE));

    // Restored by the program: mapped again where it was.
    ShowWindow(h, SW_RESTORE);
    ASSERT_TRUE(WaitViewable(xid));
    a = Attributes(xid);
    EXPECT_EQ(a.x, 60);
    EXPECT_EQ(a.width, 240);
    EXPECT_EQ(a.height, 160);
}

TEST_F(X11WindowManagerTest, OwnedWindowsAreTransientDialogsOfTheirOwner) {
    HWND owner = Make(L"IEFixWmWnd", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200);
    ::Window ownerXid = FindXWindow("IEFixWmWnd");
    ASSERT_NE(ownerXid, 0u);
    // Passing owner as the parent of a WS_POPUP window makes it owned rather than a child.
    HWND owned = CreateWindowExW(0, L"IEFixWmOwned", L"", WS_POPUP | WS_VISIBLE, 40, 40, 100, 80,
                                 owner, nullptr, nullptr, nullptr);
    // Added by hand so that TearDown destroys it like the windows made by Make.
    made_.push_back(owned);
    ::Window ownedXid = FindXWindow("IEFixWmOwned");
    ASSERT_NE(ownedXid, 0u);

    auto typeOf = [&](::Window xid) {
        Atom type = 0, got;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // Reads only the first atom: a length of 1 counts 32-bit units.
        if (XGetWindowProperty(peer_, xid, A("_NET_WM_WINDOW_TYPE"), 0, 1, False, XA_ATOM, &got,
                               &format, &count, &after, &data) == Success &&
            data && count == 1) {
            type = *reinterpret_cast<Atom*>(data);
        }
        if (data) XFree(data);
        return type;
    };
    ::Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(peer_, ownedXid, &transientFor));
    EXPECT_EQ(transientFor, ownerXid);
    EXPECT_EQ(typeOf(ownedXid), A("_NET_WM_WINDOW_TYPE_DIALOG"));
    // An unowned window carries no transient-for hint and is typed as a normal window.
    EXPECT_FALSE(XGetTransientForHint(peer_, ownerXid, &transientFor));
    EXPECT_EQ(typeOf(ownerXid), A("_NET_WM_WINDOW_TYPE_NORMAL"));
}

TEST_F(X11WindowManagerTest, ActivatingAShownWindowTakesTheKeyboardBack) {
    HWND h = Make(L"IEFixWmWnd", WS_POPUP | WS_VISIBLE, 0, 50, 50, 200, 150);
    ::Window xid = FindXWindow("IEFixWmWnd");
    ASSERT_TRUE(WaitViewable(xid));
    ::Window other = XCreateSimpleWindow(peer_, root_, 600, 400, 50, 50, 0, 0, 0);
    XMapWindow(peer_, other);
    XSync(peer_, False);
    auto focusGoesTo = [&](::Window to) {
        XSetInputFocus(peer_, to, RevertToParent, CurrentTime);
        XFlush(peer_);
    };
    auto xFocus = [&] {
        ::Window f = 0;
        int revert;
        XGetInputFocus(peer_, &f, &revert);
        return f;
    };

    // No window manager: the program sets the focus itself.
    focusGoesTo(other);
    ASSERT_TRUE(msgrec::PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    SetForegroundWindow(h);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return xFocus() == xid; }));
    EXPECT_EQ(GetActiveWindow(), h);

    // A window manager that offers activation is asked instead, and decides.
    Atom offered[] = {A("_NET_ACTIVE_WINDOW"), A("_NET_WM_STATE")};
    // Advertising _NET_ACTIVE_WINDOW is what makes the program ask instead of setting the focus.
    XChangeProperty(peer_, root_, A("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered), 2);
    focusGoesTo(other);
    ASSERT_TRUE(msgrec::PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    SetForegroundWindow(h);
    auto ask = RootRequest("_NET_ACTIVE_WINDOW");
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(ask->window, xid);
    // In EWMH, source indication 1 means an application made the request.
    EXPECT_EQ(ask->data.l[0], 1) << "asked by an application";
    // Nobody answers the request, so the focus stays where the peer put it.
    EXPECT_EQ(xFocus(), other) << "the window manager has not answered yet";
    XDeleteProperty(peer_, root_, A("_NET_SUPPORTED"));
    XDestroyWindow(peer_, other);
    XSync(peer_, False);
}

}  // namespace
