// The X11 display: one X window per top-level window, presented from the window's backing
// store, with the server's input fed back through SendInput. Private to platform/display.
//
// Threads: the window system calls in from the threads that own windows; one event thread of
// ours reads the connection. `mutex_` guards the window table, the images and every Xlib call
// on the connection, each made only while `lost_` is false (after Xlib has reported the server
// gone, another call on the connection may wait for ever). It is never held while calling into
// the window system (SendInput, posting, running work on a window's owner), since the window
// system calls this backend without holding its own locks and may do so at any time.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/backend.h"

namespace display {

// True if the server reported an error for a request of dpy numbered serial or later.
bool X11ErrorSince(Display* dpy, unsigned long serial);

class X11Backend : public Backend {
  public:
    // Connects; false (with the reason in *error) when the display cannot be used.
    bool Open(const std::string& displayName, bool sharedMemory, std::string* error);
    ~X11Backend() override;

    const char* Name() const override { return "x11"; }
    RECT ScreenRect() const override;
    RECT WorkArea() const override;
    double Scale() const override;

    void WindowCreated(HWND hwnd) override;
    void WindowChanged(HWND hwnd, const RECT& windowRect, bool visible, bool minimized) override;
    void WindowActivated(HWND hwnd) override;
    void WindowTitleChanged(HWND hwnd, const std::wstring& title) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowRegionChanged(HWND hwnd, const cairo_region_t* region) override;
    void Present(HWND hwnd, cairo_surface_t* backing, const RECT& dirty, bool perPixelAlpha,
                 BYTE constantAlpha) override;
    void CursorMoved(POINT screen) override;
    void CursorChanged(HCURSOR cursor) override;
    void CaptureChanged(HWND capture) override;
    void ClipboardTextChanged(const std::string& text) override;
    bool DesktopClipboardText(std::string& text) override;
    std::string AccessibilityBusAddress() override;

  private:
    // What the server shows of a window: a copy of its backing store as last presented, in an
    // image the server can read (shared memory or a plain buffer).
    struct Image {
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
        bool shared = false;
        int width = 0;
        int height = 0;
    };

    struct TopWindow {
        HWND hwnd = nullptr;
        ::Window xid = 0;
        bool closable = true;  // the desktop may close it (not a tooltip)
        bool wantMapped = false;
        bool minimized = false;   // the window system has it minimised
        bool iconic = false;      // the window manager shows it as an icon (WM_STATE)
        bool viewable = false;    // mapped, as the server last said
        RECT requested{};         // where the window system has it (screen)
        RECT known{};             // where the server last said it is
        std::deque<RECT> echoes;  // configure requests whose notification is still to come
        Image image;
    };

    struct Atoms {
        Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, motifHints, netWmPid, netWorkarea,
            netWmWindowType, typeTooltip, typeNormal, typeDialog, wmState, netActiveWindow,
            netSupported;
    };

    // Window side (x11_backend.cpp).
    TopWindow* FindLocked(HWND hwnd);
    TopWindow* FindByXidLocked(::Window xid);
    void ApplyGeometryLocked(TopWindow& t, const RECT& r);
    void MapLocked(TopWindow& t, bool iconic);
    void TakeKeyboardLocked(TopWindow& t);
    bool WindowManagerOffersLocked(Atom feature);
    ::Cursor CursorFor(HCURSOR cursor);
    void RefreshScreenSize();
    double ReadScaleLocked();
    void RefreshScale();
    void KickEventThread();
    void FlushLocked();

    // Images (x11_present.cpp).
    bool EnsureImageLocked(TopWindow& t, int width, int height);
    void ReleaseImageLocked(Image& img);
    void PutLocked(TopWindow& t, const RECT& area);

    // Events (x11_events.cpp).
    void EventLoop();
    bool ConnectionClosed() const;
    bool NextEvent(XEvent* ev);
    void HandleEvent(XEvent& ev);
    void HandleKey(XKeyEvent& ev);
    void HandleConfigure(const XConfigureEvent& ev);
    void HandleWindowState(HWND hwnd, ::Window xid);
    void SetViewable(HWND hwnd, bool viewable);
    void ReleaseHeldKeys();
    void ServerLost();
    static void OnIoErrorExit(Display* dpy, void* self);

    // Clipboard (x11_clipboard.cpp).
    void InternClipboardAtomsLocked();
    void RequestDesktopClipboardLocked();
    void HandleClipboardEvent(XEvent& ev);

    Display* dpy_ = nullptr;
    int screen_ = 0;
    ::Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Colormap colormap_ = 0;
    bool argb_ = false;  // windows carry alpha (32-bit visual)
    bool shmAvailable_ = false;
    int shapeEvent_ = 0;
    bool shapeAvailable_ = false;
    Atoms atoms_{};
    std::string programName_;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    unsigned long icEventMask_ = 0;  // events the input method wants to see
    ::Window icWindow_ = 0;          // the input method's client; also the GC's drawable
    GC gc_ = nullptr;

    // The clipboard: the program's text (offered while icWindow_ owns CLIPBOARD) and the text
    // last fetched from another program, which stands until the program sets its own.
    Atom clipboardAtom_ = None;
    Atom targetsAtom_ = None;
    Atom transferAtom_ = None;
    std::string clipboardText_;
    std::string desktopText_;
    bool hasDesktopText_ = false;

    mutable std::mutex mutex_;
    std::map<HWND, TopWindow> windows_;
    std::map<unsigned long, ::Cursor> cursors_;  // by HCURSOR value
    ::Cursor currentCursor_ = 0;
    HWND grabbing_ = nullptr;
    ::Window focused_ = 0;  // our window that has the keyboard, as the server last said
    RECT screenRect_{};
    RECT work_{};
    double scale_ = 1.0;
    std::string gdkScale_;  // GDK_SCALE as the program started with it
    bool hasGdkScale_ = false;

    // Event thread only: keys sent down as virtual keys, by X key code, so releases match.
    WORD heldKeys_[256] = {};
    bool heldExtended_[256] = {};

    std::atomic<bool> lost_{false};
    std::atomic<bool> stopping_{false};
    int wakePipe_[2] = {-1, -1};
    std::thread events_;
};

}  // namespace display
