// Closing from the desktop, and the X server going away under a running message loop.
#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

class X11CloseTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Closing ends the program, as the tool's main window does.
        msgrec::RegisterClass(L"IEFixX11Main",
                              [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (m == WM_CLOSE) {
                                      DestroyWindow(h);
                                      return 0;
                                  }
                                  if (m == WM_DESTROY) PostQuitMessage(7);
                                  return std::nullopt;
                              });
        main_ = Make(L"IEFixX11Main", WS_POPUP | WS_VISIBLE, 0, 100, 100, 200, 100);
        xid_ = FindXWindow("IEFixX11Main");
        ASSERT_TRUE(WaitViewable(xid_));
    }

    // The message loop as the program runs it; a watchdog timer ends it if nothing else does.
    int RunLoop(bool* timedOut) {
        *timedOut = false;
        // A timer with no window delivers its WM_TIMER with a null hwnd and the returned id in
        // wParam, which is how the loop below tells its own watchdog from any other timer.
        UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, nullptr);
        MSG m;
        BOOL r;
        // GetMessageW returns 0 on WM_QUIT and -1 on error, so only positive results are
        // dispatched.
        while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
            if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == watchdog) {
                *timedOut = true;
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        KillTimer(nullptr, watchdog);
        // On WM_QUIT, m.wParam holds the PostQuitMessage code (7 from this class). A watchdog
        // break leaves r positive and an error leaves r at -1, and both return -1, so 7 can only
        // come from a real quit.
        return r == 0 ? static_cast<int>(m.wParam) : -1;
    }

    HWND main_ = nullptr;
    ::Window xid_ = 0;
};

// The event is the one a window manager sends when the user closes a window: WM_PROTOCOLS carrying
// WM_DELETE_WINDOW.
TEST_F(X11CloseTest, DesktopCloseBecomesWmClose) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xid_;
    ev.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, XSendEvent delivers the event to the client that created the
    // window, which is the program's own connection.
    XSendEvent(peer_, xid_, False, NoEventMask, &ev);
    XFlush(peer_);
    bool timedOut;
    EXPECT_EQ(RunLoop(&timedOut), 7);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(msgrec::Log::Get().Count(main_, WM_CLOSE), 1u);
    EXPECT_FALSE(IsWindow(main_));
    // The destroy reaches the server on the program's connection, so the peer polls until the X
    // window is gone from the root's children.
    EXPECT_TRUE(msgrec::PumpUntil([&] { return FindXWindowNow("IEFixX11Main") == 0; }));
}

TEST_F(X11CloseTest, ServerGoingAwayClosesTheProgramsWindowsAndTheLoopEnds) {
    msgrec::RegisterClass(L"IEFixX11Other");
    HWND other = Make(L"IEFixX11Other", WS_POPUP | WS_VISIBLE, 0, 400, 100, 100, 100);
    HWND tip = Make(TOOLTIPS_CLASSW, WS_POPUP, 0, 0, 0, 10, 10);
    ASSERT_TRUE(tip);
    msgrec::Pump();
    msgrec::Log::Get().Clear();

    // The program's connection loses its server while windows are still open.
    server_->Kill();
    bool timedOut;
    EXPECT_EQ(RunLoop(&timedOut), 7);
    EXPECT_FALSE(timedOut) << "the loop went on as if nothing happened";
    // Each top-level window the program shows on the desktop gets exactly one WM_CLOSE.
    EXPECT_EQ(msgrec::Log::Get().Count(main_, WM_CLOSE), 1u);
    EXPECT_EQ(msgrec::Log::Get().Count(other, WM_CLOSE), 1u);
    // The tooltip was created without WS_VISIBLE and has no closing from the desktop, so it must
    // outlive the others.
    EXPECT_TRUE(IsWindow(tip)) << "tooltips are not closed from the desktop";

    // The window system carries on without a screen: nothing here may fail or wait.
    HWND late = Make(L"IEFixX11Other", WS_POPUP | WS_VISIBLE, 0, 0, 0, 50, 50, L"late");
    ASSERT_TRUE(late);
    SetWindowTextW(late, L"later");
    SetWindowPos(late, nullptr, 10, 10, 60, 60, SWP_NOZORDER);
    InvalidateRect(late, nullptr, TRUE);
    UpdateWindow(late);
    SetCapture(late);
    ReleaseCapture();
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(DestroyWindow(late));
}

}  // namespace
