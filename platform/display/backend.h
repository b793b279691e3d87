// The display behind the window system. One backend is chosen at start-up: headless (a virtual
// screen whose pixels stay in memory) or X11. The window system tells the backend what
// top-level windows do and which pixels changed; a backend that has real input (X11) feeds it
// into the window system through SendInput, the same path tests use, so both route alike.
//
// The window system calls a backend from any thread that owns windows, never while holding its
// own locks. A backend with input of its own delivers it from a thread of its own: SendInput
// wakes the thread the input goes to, so a message loop waiting in GetMessageW wakes on it.
//
// Choice at start-up (the first call of Current(), unless a backend was installed before):
// - IEFIX_DISPLAY=headless in the environment: headless, whatever else is set. The test suites
//   are registered with it (cmake/iefix.cmake), so every test runs on the headless screen even
//   from a shell with a desktop; tests of the X11 backend create it for their own private X
//   server with CreateX11. A test that starts the program on an X server must remove the
//   variable from the program's environment.
// - otherwise DISPLAY set and not empty: X11 on that display; if the server cannot be reached
//   a line on stderr says so and the run goes on headless.
// - otherwise headless.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/win_user.h"

namespace display {

class Backend {
  public:
    virtual ~Backend() = default;

    virtual const char* Name() const = 0;
    // The screen in pixels and the part of it windows may use (maximised windows fill it).
    virtual RECT ScreenRect() const = 0;
    virtual RECT WorkArea() const = 0;
    // Device pixels per pixel of a 96-dpi screen (1..4). When it changes, every top-level
    // window hears WM_DPICHANGED.
    virtual double Scale() const { return 1.0; }

    // Life of a top-level window. windowRect is in screen coordinates; while the window is
    // minimised it is the window system's parking place, not where the window is shown.
    virtual void WindowCreated(HWND hwnd) = 0;
    virtual void WindowChanged(HWND hwnd, const RECT& windowRect, bool visible, bool minimized) = 0;
    virtual void WindowTitleChanged(HWND hwnd, const std::wstring& title) = 0;
    virtual void WindowDestroyed(HWND hwnd) = 0;

    // Pixels of a top-level window changed. backing: the window's ARGB32 backing store (window
    // size, premultiplied); dirty: the changed part in window coordinates. perPixelAlpha is set
    // for layered windows whose alpha channel is their shape; constantAlpha scales the whole.
    virtual void Present(HWND hwnd, cairo_surface_t* backing, const RECT& dirty, bool perPixelAlpha,
                         BYTE constantAlpha) = 0;

    // The window region of a top-level window changed: its shape, in window coordinates
    // (null: the whole rectangle).
    virtual void WindowRegionChanged(HWND hwnd, const cairo_region_t* region) = 0;

    // A top-level window became the active one; a desktop gives it the keyboard.
    virtual void WindowActivated(HWND) {}

    // The pointer was moved by the program (SetCursorPos) or its shape changed.
    virtual void CursorMoved(POINT screen) = 0;
    virtual void CursorChanged(HCURSOR cursor) = 0;
    // A window took the mouse capture (null: released). While a window holds it, pointer input
    // outside the program's windows still comes to the program.
    virtual void CaptureChanged(HWND capture) = 0;

    // The clipboard, as UTF-8 text. The window system keeps what the program put there (so a
    // backend without a desktop, headless, needs nothing more). A backend with a desktop offers
    // the program's text to other programs, and answers with text another program put there
    // since: true and the text, or false when the program's own text stands. Neither waits on
    // another program.
    virtual void ClipboardTextChanged(const std::string&) {}
    virtual bool DesktopClipboardText(std::string&) { return false; }

    // Where the desktop's accessibility bus listens, as the desktop announces it to every program
    // on the screen (X11: the root window's AT_SPI_BUS); empty when it announces none.
    virtual std::string AccessibilityBusAddress() { return {}; }
};

// The backend in use; chosen on first use (headless unless another is installed).
Backend& Current();
// Installs a backend before any window exists (X11 start-up, tests). Takes ownership.
void Install(Backend* backend);

// The headless virtual screen: 1920x1080, work area the same, at the given scale.
Backend* CreateHeadless(int width = 1920, int height = 1080, double scale = 1.0);

// The X11 display named displayName (":1"; empty: DISPLAY). Null when the server cannot be
// reached or offers no 24- or 32-bit true-colour visual. sharedMemory: present through MIT-SHM
// when the server has it (false: plain image transfer, as with a remote server).
//
// Every top-level window becomes an X window without window-manager decorations (the window
// system draws its own frame), titled in UTF-8, WM_CLASS = (executable name, window class
// name), _NET_WM_PID set; an owned window is transient for its owner's and typed as a dialog.
// Minimising iconifies the X window and activating a shown window asks for the keyboard
// (through the window manager when it offers _NET_ACTIVE_WINDOW); the window manager's own
// minimising and restoring reach the window as WM_SYSCOMMAND. Closing it from the desktop
// posts WM_CLOSE. When the server goes
// away every window that could be closed from the desktop gets WM_CLOSE, as if the user had
// closed it, and the backend carries on without a screen; an X error never ends the process.
// Deleting the backend (tests) closes the connection; its windows must be gone by then.
Backend* CreateX11(const std::string& displayName, bool sharedMemory = true);

}  // namespace display
