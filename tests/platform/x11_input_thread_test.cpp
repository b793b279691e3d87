// Input from the X server (a user's, played through XTest) reaching window procedures: buttons,
// wheel, keys with their virtual-key codes and flags, characters, repeat, focus, leaving, and
// the pointer grab while a window holds the capture.
#include <X11/keysym.h>

#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

// The window's client area is its whole rectangle: screen (100, 100), 200x100.
class X11InputTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        msgrec::RegisterClass(L"IEFixX11Input");
        h_ = Make(L"IEFixX11Input", WS_POPUP | WS_VISIBLE, 0, 100, 100, 200, 100);
        xid_ = FindXWindow("IEFixX11Input");
        ASSERT_TRUE(WaitViewable(xid_));
        // The shown window has the keyboard once the server has mapped it.
        ASSERT_TRUE(msgrec::PumpUntil([&] {
            ::Window focus;
            int revert;
            XGetInputFocus(peer_, &focus, &revert);
            return focus == xid_ && GetFocus() == h_;
        }));
        // Clears the activation and focus messages from start-up so that counts in the tests start
        // from zero.
        msgrec::Log::Get().Clear();
    }

    void Pointer(int x, int y) {
        // A screen of -1 means the current screen, and x and y are root coordinates, i.e. screen
        // coordinates.
        XTestFakeMotionEvent(peer_, -1, x, y, CurrentTime);
        // Xlib buffers requests, so without the flush the fake event may not reach the server
        // while the test pumps and waits.
        XFlush(peer_);
    }
    void Button(unsigned button, bool down) {
        XTestFakeButtonEvent(peer_, button, down ? True : False, CurrentTime);
        XFlush(peer_);
    }
    void Key(KeySym sym, bool down) {
        // The keycode comes from the server's current keyboard mapping, so the keysym must be
        // mapped on some key.
        XTestFakeKeyEvent(peer_, XKeysymToKeycode(peer_, sym), down ? True : False, CurrentTime);
        XFlush(peer_);
    }
    void Tap(KeySym sym) {
        Key(sym, true);
        Key(sym, false);
    }
    std::vector<msgrec::Record> Got(std::vector<UINT> which) {
        return msgrec::Log::Get().Of(h_, which);
    }
    // Waits for at least count messages of that kind, not exactly count.
    bool WaitFor(UINT msg, size_t count = 1) {
        return msgrec::PumpUntil([&] { return msgrec::Log::Get().Count(h_, msg) >= count; });
    }

    HWND h_ = nullptr;
    ::Window xid_ = 0;
};

// Buttons 1 and 3 are left and right; buttons 4 and 5 are wheel up and down, each sent as a press
// and a release.
TEST_F(X11InputTest, ButtonsAndWheelArriveAtClientCoordinates) {
    Pointer(150, 130);
    Button(1, true);
    Button(1, false);
    Button(3, true);
    Button(3, false);
    Button(4, true);
    Button(4, false);
    Button(5, true);
    Button(5, false);
    // The second wheel message is the last of the events sent, so once it is in, all earlier ones
    // are too.
    ASSERT_TRUE(WaitFor(WM_MOUSEWHEEL, 2));
    auto got = Got({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL});
    // Four button messages plus two wheel messages; the wheel releases must not add any.
    ASSERT_EQ(got.size(), 6u);
    const UINT order[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].msg, order[i]) << i;
        // Screen (150, 130) minus the window origin (100, 100) gives client (50, 30).
        EXPECT_EQ(got[i].lParam, MAKELPARAM(50, 30)) << i;
    }
    // Button 4 scrolls up for +WHEEL_DELTA and button 5 scrolls down for -WHEEL_DELTA.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[4].wParam), WHEEL_DELTA);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[5].wParam), -WHEEL_DELTA);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 130);
}

TEST_F(X11InputTest, KeysBecomeVirtualKeysWithTheirFlagsAndCharacters) {
    struct Case {
        KeySym sym;
        WPARAM vk;
        bool extended;
        wchar_t ch;  // 0: no WM_CHAR
    };
    const Case cases[] = {
        {XK_a, 'A', false, L'a'},
        {XK_7, '7', false, L'7'},
        {XK_F5, VK_F5, false, 0},
        {XK_Right, VK_RIGHT, true, 0},
        {XK_Delete, VK_DELETE, true, 0},
        {XK_Home, VK_HOME, true, 0},
        {XK_Prior, VK_PRIOR, true, 0},
        {XK_Tab, VK_TAB, false, L'\t'},
        {XK_Return, VK_RETURN, false, L'\r'},
        {XK_Escape, VK_ESCAPE, false, 27},
        {XK_space, VK_SPACE, false, L' '},
        {XK_BackSpace, VK_BACK, false, 8},
        {XK_KP_Enter, VK_RETURN, true, L'\r'},
        {XK_Control_R, VK_CONTROL, true, 0},
        {XK_Shift_L, VK_SHIFT, false, 0},
    };
    for (const Case& c : cases) {
        msgrec::Log::Get().Clear();
        Tap(c.sym);
        // Waiting for the key up is not enough on its own: the pump afterwards collects a WM_CHAR
        // that is posted behind it.
        ASSERT_TRUE(WaitFor(WM_KEYUP)) << XKeysymToString(c.sym);
        msgrec::Pump();
        auto down = Got({WM_KEYDOWN});
        auto up = Got({WM_KEYUP});
        auto chars = Got({WM_CHAR});
        ASSERT_EQ(down.size(), 1u) << XKeysymToString(c.sym);
        EXPECT_EQ(down[0].wParam, c.vk) << XKeysymToString(c.sym);
        // In lParam, bit 24 is the extended-key flag, bit 30 the previous key state, and bit 31
        // the transition (1 on release).
        EXPECT_EQ((down[0].lParam >> 24) & 1, c.extended ? 1 : 0) << XKeysymToString(c.sym);
        EXPECT_EQ((down[0].lParam >> 30) & 1, 0) << "first press is no repeat";
        EXPECT_EQ(up[0].wParam, c.vk) << XKeysymToString(c.sym);
        EXPECT_EQ((up[0].lParam >> 31) & 1, 1);
        ASSERT_EQ(chars.size(), c.ch ? 1u : 0u) << XKeysymToString(c.sym);
        if (c.ch) {
            EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.ch)) << XKeysymToString(c.sym);
        }
    }

    // Shift held: the letter key is still 'A', its character the capital.
    msgrec::Log::Get().Clear();
    Key(XK_Shift_L, true);
    Tap(XK_b);
    Key(XK_Shift_L, false);
    // Two key ups are expected, from b and then from Shift, so the second marks the end of the
    // sequence.
    ASSERT_TRUE(WaitFor(WM_KEYUP, 2));
    msgrec::Pump();
    auto chars = Got({WM_CHAR});
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(L'B'));
}

TEST_F(X11InputTest, HeldKeyRepeatsAsRepeatFlaggedKeyDowns) {
    // The server repeats a held key soon and often, as a user's settings may have it.
    XkbSetAutoRepeatRate(peer_, XkbUseCoreKbd, 50, 20);
    XAutoRepeatOn(peer_);
    Key(XK_x, true);
    // Three key downs means at least two of them are repeats.
    ASSERT_TRUE(WaitFor(WM_KEYDOWN, 3));
    Key(XK_x, false);
    ASSERT_TRUE(WaitFor(WM_KEYUP));
    msgrec::Pump();
    auto down = Got({WM_KEYDOWN});
    ASSERT_GE(down.size(), 3u);
    EXPECT_EQ((down[0].lParam >> 30) & 1, 0);
    for (size_t i = 1; i < down.size(); ++i) EXPECT_EQ((down[i].lParam >> 30) & 1, 1) << i;
    EXPECT_EQ(Got({WM_KEYUP}).size(), 1u) << "no release between the repeats";
    // Each key down, including every repeat, yields one character.
    EXPECT_EQ(Got({WM_CHAR}).size(), down.size());
}

TEST_F(X11InputTest, CharactersWithoutAKeyOfTheirOwnComeThroughTheInputMethod) {
    // Keys of another layout: an accented letter and a Chinese character on spare key codes.
    int minCode, maxCode;
    XDisplayKeycodes(peer_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map =
        XGetKeyboardMapping(peer_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    std::vector<KeyCode> spare;
    // Scans down from the highest keycode for keys with no keysyms at all, so that no key in use
    // is remapped.
    for (int code = maxCode; code >= minCode && spare.size() < 2; --code) {
        bool empty = true;
        // The mapping is flat: keycode code has its perCode keysyms at (code - minCode) * perCode.
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == 0;
        if (empty) spare.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
    ASSERT_EQ(spare.size(), 2u);
    // A Unicode keysym is 0x1000000 plus the code point.
    KeySym eacute = XK_eacute, zhong = 0x1004E2D;  // U+4E2D
    XChangeKeyboardMapping(peer_, spare[0], 1, &eacute, 1);
    XChangeKeyboardMapping(peer_, spare[1], 1, &zhong, 1);
    // Sync, not flush, so the new mapping is in place on the server before the fake presses are
    // handled.
    XSync(peer_, False);
    for (KeyCode code : spare) {
        XTestFakeKeyEvent(peer_, code, True, CurrentTime);
        XTestFakeKeyEvent(peer_, code, False, CurrentTime);
    }
    XFlush(peer_);
    ASSERT_TRUE(WaitFor(WM_CHAR, 2));
    auto chars = Got({WM_CHAR});
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(0xE9));
    EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>(0x4E2D));
    // Keys that have no virtual key of their own are reported as VK_PACKET.
    for (const auto& r : Got({WM_KEYDOWN})) EXPECT_EQ(r.wParam, static_cast<WPARAM>(VK_PACKET));
}

TEST_F(X11InputTest, FocusLeavingAndReturningDeactivatesAndActivates) {
    // Another client's window takes the keyboard.
    ::Window other = XCreateSimpleWindow(peer_, root_, 600, 400, 50, 50, 0, 0, 0);
    XMapWindow(peer_, other);
    XSync(peer_, False);
    XSetInputFocus(peer_, other, RevertToParent, CurrentTime);
    XFlush(peer_);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_GE(msgrec::Log::Get().Count(h_, WM_KILLFOCUS), 1u);

    XSetInputFocus(peer_, xid_, RevertToParent, CurrentTime);
    XFlush(peer_);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return GetActiveWindow() == h_ && GetFocus() == h_; }));
    auto activations = Got({WM_ACTIVATE});
    // One deactivation when the focus left and one activation when it returned, in that order.
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
    XDestroyWindow(peer_, other);
}

TEST_F(X11InputTest, PointerLeavingTheWindowEndsTracking) {
    Pointer(150, 130);
    // Tracking needs the pointer already inside the window, so the test waits until the window has
    // seen it.
    ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, h_, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    // (700, 500) is outside the window's screen rectangle of (100, 100) to (300, 200).
    Pointer(700, 500);
    EXPECT_TRUE(WaitFor(WM_MOUSELEAVE));
}

TEST_F(X11InputTest, CaptureGrabsThePointerUntilReleased) {
    Pointer(150, 130);
    Button(1, true);
    ASSERT_TRUE(WaitFor(WM_LBUTTONDOWN));
    // Captures after the press, so the grab outlasts the button release below.
    SetCapture(h_);
    Button(1, false);
    ASSERT_TRUE(WaitFor(WM_LBUTTONUP));
    // Still captured after the button went up: the pointer belongs to the program, and moves
    // far outside the window still come to it.
    msgrec::Log::Get().Clear();
    Pointer(600, 450);
    ASSERT_TRUE(msgrec::PumpUntil([&] {
        for (const auto& r : Got({WM_MOUSEMOVE})) {
            // Screen (600, 450) minus the origin (100, 100) gives (500, 350), far outside the
            // 200x100 client area, yet it still arrives.
            if (r.lParam == MAKELPARAM(500, 350)) return true;
        }
        return false;
    }));
    ::Window other = XCreateSimpleWindow(peer_, root_, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(peer_, other);
    XSync(peer_, False);
    // A grab from another client fails with AlreadyGrabbed while the program holds the pointer.
    EXPECT_EQ(XGrabPointer(peer_, other, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              AlreadyGrabbed);
    ReleaseCapture();
    // The ungrab reaches the server on the program's connection, so the peer retries until its own
    // grab succeeds.
    EXPECT_TRUE(msgrec::PumpUntil([&] {
        int r = XGrabPointer(peer_, other, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                             None, None, CurrentTime);
        return r == GrabSuccess;
    }));
    // Drops the peer's grab so that it does not carry over into TearDown.
    XUngrabPointer(peer_, CurrentTime);
    XDestroyWindow(peer_, other);
}

}  // namespace
