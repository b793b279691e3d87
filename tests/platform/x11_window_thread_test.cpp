// X windows of the window system's top-level windows: what the desktop reads from them, their
// shape, and moves made from either side.
#include <unistd.h>

#include <cstring>

#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

std::string Property(Display* dpy, ::Window xid, const char* name, const char* typeName) {
    Atom prop = XInternAtom(dpy, name, False);
    Atom type = XInternAtom(dpy, typeName, False);
    Atom gotType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, xid, prop, 0, 1024, False, type, &gotType, &format, &count, &after,
                           &data) == Success &&
        data && gotType == type && format == 8) {
        // For format 8, count is in bytes, so the text is copied whole and needs no terminator.
        out.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return out;
}

// Reads a 32-bit property of any type, up to 64 items, and returns an empty vector for anything
// else. Xlib hands back format-32 data as an array of long, even where long is 64 bits, which is
// why the buffer is read as long.
std::vector<long> LongProperty(Display* dpy, ::Window xid, const char* name) {
    Atom prop = XInternAtom(dpy, name, False);
    Atom gotType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(dpy, xid, prop, 0, 64, False, AnyPropertyType, &gotType, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const long* v = reinterpret_cast<const long*>(data);
        out.assign(v, v + count);
    }
    if (data) XFree(data);
    return out;
}

class X11WindowTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        // The class is registered only when the base fixture found a usable display. A skipped or
        // failed setup returns before touching the window system.
        if (IsSkipped() || HasFatalFailure()) return;
        msgrec::RegisterClass(L"IEFixX11Wnd");
    }
};

TEST_F(X11WindowTest, CaptionlessWindowAppearsWithTitleClassAndNoDecorations) {
    // The tool's title: Chinese, so only a UTF-8 reader gets it right.
    const wchar_t* title = L"IE\x4E3B\x9875\x4FEE\x590D\x5DE5\x5177";
    HWND h = Make(L"IEFixX11Wnd", WS_POPUP | WS_VISIBLE, 0, 120, 80, 300, 200, title);
    ASSERT_TRUE(h);
    ::Window xid = FindXWindow("IEFixX11Wnd");
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(WaitViewable(xid));

    // The EWMH title must come back as UTF8_STRING text holding the wide title's UTF-8 bytes.
    EXPECT_EQ(Property(peer_, xid, "_NET_WM_NAME", "UTF8_STRING"),
              "IE\xE4\xB8\xBB\xE9\xA1\xB5\xE4\xBF\xAE\xE5\xA4\x8D\xE5\xB7\xA5\xE5\x85\xB7");
    XTextProperty name{};
    ASSERT_TRUE(XGetWMName(peer_, xid, &name));
    char** list = nullptr;
    int count = 0;
    // A negative result is an error. A positive one counts characters that could not be converted,
    // and the string comparison below then catches them.
    ASSERT_GE(Xutf8TextPropertyToTextList(peer_, &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0],
                 "IE\xE4\xB8\xBB\xE9\xA1\xB5\xE4\xBF\xAE\xE5\xA4\x8D\xE5\xB7\xA5\xE5\x85\xB7");
    XFreeStringList(list);
    XFree(name.value);

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(peer_, xid, &hint));
    char exe[4096] = {};
    // readlink writes no terminator. The zeroed buffer and the byte held back keep the path
    // terminated for strrchr.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_STREQ(hint.res_name, std::strrchr(exe, '/') + 1) << "the executable's name";
    EXPECT_STREQ(hint.res_class, "IEFixX11Wnd");
    XFree(hint.res_name);
    XFree(hint.res_class);

    // Motif hints are five longs: flags, functions, decorations, input mode and status. Bit 2 of
    // the flags marks the decorations field as valid, and a zero there asks for no frame or title
    // bar.
    std::vector<long> motif = LongProperty(peer_, xid, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_TRUE(motif[0] & 2) << "decorations field set";
    EXPECT_EQ(motif[2], 0) << "no decorations";
    EXPECT_EQ(LongProperty(peer_, xid, "_NET_WM_PID"), std::vector<long>{getpid()});

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(peer_, xid, &a));
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(a.depth, 32) << "windows carry alpha on a server with an ARGB visual";

    // A new title reaches the server too.
    SetWindowTextW(h, L"second");
    // The new title reaches the server asynchronously, so the property is re-read while messages
    // are pumped until it matches.
    EXPECT_TRUE(msgrec::PumpUntil(
        [&] { return Property(peer_, xid, "_NET_WM_NAME", "UTF8_STRING") == "second"; }));
}

TEST_F(X11WindowTest, WindowRegionShapesTheXWindow) {
    HWND h = Make(L"IEFixX11Wnd", WS_POPUP | WS_VISIBLE, 0, 10, 10, 200, 100);
    ::Window xid = FindXWindow("IEFixX11Wnd");
    ASSERT_TRUE(WaitViewable(xid));
    // Rounded corners, as the skinned window has them.
    ASSERT_TRUE(SetWindowRgn(h, CreateRoundRectRgn(0, 0, 201, 101, 16, 16), TRUE));
    msgrec::Pump();
    // Asks the server for the bounding shape as rectangles and reports whether the point lies in
    // any of them, with half-open edges. The list is freed on every call.
    auto shapeContains = [&](int x, int y) {
        int n = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(peer_, xid, ShapeBounding, &n, &ordering);
        bool in = false;
        for (int i = 0; i < n; ++i) {
            in = in || (x >= rects[i].x && y >= rects[i].y && x < rects[i].x + rects[i].width &&
                        y < rects[i].y + rects[i].height);
        }
        if (rects) XFree(rects);
        return in;
    };
    // Only this check waits, because the shape arrives asynchronously; the later checks assume it
    // is in place. (8,0) lies on the top edge past the 8-pixel rounding, while (199,99) is in the
    // cut bottom-right corner.
    EXPECT_TRUE(msgrec::PumpUntil([&] { return !shapeContains(0, 0); })) << "corner cut off";
    EXPECT_TRUE(shapeContains(100, 50));
    EXPECT_TRUE(shapeContains(8, 0));
    EXPECT_FALSE(shapeContains(199, 99));

    // No region: the whole rectangle again.
    ASSERT_TRUE(SetWindowRgn(h, nullptr, TRUE));
    EXPECT_TRUE(msgrec::PumpUntil([&] { return shapeContains(0, 0) && shapeContains(199, 99); }));
}

TEST_F(X11WindowTest, MovesReachTheServerAndMovesByOthersReachTheWindowSystem) {
    HWND h = Make(L"IEFixX11Wnd", WS_POPUP | WS_VISIBLE, 0, 50, 60, 200, 100);
    ::Window xid = FindXWindow("IEFixX11Wnd");
    ASSERT_TRUE(WaitViewable(xid));
    // Converts the X window's origin to root coordinates and adds its size, giving a RECT with
    // exclusive right and bottom. For example, 300,200 with 250x150 gives {300,200,550,350}.
    auto serverRect = [&] {
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(peer_, xid, root_, 0, 0, &x, &y, &child);
        XWindowAttributes a;
        XGetWindowAttributes(peer_, xid, &a);
        return RECT{x, y, x + a.width, y + a.height};
    };
    auto same = [](RECT a, RECT b) { return EqualRect(&a, &b) != FALSE; };

    // The program moves and sizes it.
    SetWindowPos(h, nullptr, 300, 200, 250, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return same(serverRect(), RECT{300, 200, 550, 350}); }));

    // Someone else (the window manager, the user dragging a frame) moves and sizes it.
    msgrec::Log::Get().Clear();
    XMoveResizeWindow(peer_, xid, 420, 330, 260, 170);
    XFlush(peer_);
    RECT r{};
    EXPECT_TRUE(msgrec::PumpUntil([&] {
        GetWindowRect(h, &r);
        return same(r, RECT{420, 330, 680, 500});
    })) << r.left
        << "," << r.top << " " << r.right << "," << r.bottom;
    EXPECT_GE(msgrec::Log::Get().Count(h, WM_SIZE), 1u);
    // ...and the window system's answer does not move it anywhere else.
    msgrec::Pump();
    EXPECT_TRUE(same(serverRect(), RECT{420, 330, 680, 500}));

    // Hidden and shown again.
    ShowWindow(h, SW_HIDE);
    // Hiding must unmap the X window, and showing must make it viewable again.
    EXPECT_TRUE(msgrec::PumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(peer_, xid, &a) && a.map_state == IsUnmapped;
    }));
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(WaitViewable(xid));
}

TEST_F(X11WindowTest, DraggingTheCaptionBandMovesTheXWindowByThePointersTravel) {
    // The skinned window's title band: the top 30 pixels answer as caption.
    msgrec::RegisterClass(L"IEFixX11Drag", [](HWND h, UINT m, WPARAM w, LPARAM l) {
        std::optional<LRESULT> r;
        if (m == WM_NCHITTEST) {
            LRESULT hit = DefWindowProcW(h, m, w, l);
            RECT rc;
            GetWindowRect(h, &rc);
            if (hit == HTCLIENT && GET_Y_LPARAM(l) < rc.top + 30) hit = HTCAPTION;
            r = hit;
        }
        return r;
    });
    HWND h = Make(L"IEFixX11Drag", WS_POPUP | WS_VISIBLE, 0, 100, 100, 200, 100);
    ::Window xid = FindXWindow("IEFixX11Drag");
    ASSERT_TRUE(WaitViewable(xid));
    // The press at 150,110 falls 10 pixels into a window whose top-left is 100,100, so it lands
    // inside the caption band. The drag is taken as started once the window holds capture.
    XTestFakeMotionEvent(peer_, -1, 150, 110, CurrentTime);
    XTestFakeButtonEvent(peer_, 1, True, CurrentTime);
    XFlush(peer_);
    ASSERT_TRUE(msgrec::PumpUntil([&] { return GetCapture() == h; }));
    // Four steps of 25,20 move the pointer by 100,80 in all, to 250,190, so the window should end
    // at 200,180.
    for (int step = 1; step <= 4; ++step) {
        XTestFakeMotionEvent(peer_, -1, 150 + 25 * step, 110 + 20 * step, CurrentTime);
        XFlush(peer_);
    }
    XTestFakeButtonEvent(peer_, 1, False, CurrentTime);
    XFlush(peer_);
    EXPECT_TRUE(msgrec::PumpUntil([&] {
        XWindowAttributes a;
        XGetWindowAttributes(peer_, xid, &a);
        // The button release must also end the capture.
        return a.x == 200 && a.y == 180 && GetCapture() == nullptr;
    }));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 180);
}

TEST_F(X11WindowTest, DestroyedWindowLeavesTheServer) {
    HWND h = Make(L"IEFixX11Wnd", WS_POPUP | WS_VISIBLE, 0, 10, 10, 100, 100);
    ASSERT_NE(FindXWindow("IEFixX11Wnd"), 0u);
    DestroyWindow(h);
    // The lookup is repeated while pumping until no X window of the class remains.
    EXPECT_TRUE(msgrec::PumpUntil([&] { return FindXWindowNow("IEFixX11Wnd") == 0; }));
}

}  // namespace
