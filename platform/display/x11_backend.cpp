// The X11 display: the connection, and one X window per top-level window of the window system.
#include "platform/display/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/desktop_scale.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace display {
namespace {

// Sizes beyond what a screen shows are not presented (an image is width * height * 4 bytes).
constexpr int kMaxSide = 16384;
constexpr size_t kMaxTitleChars = 4096;
constexpr size_t kMaxEchoes = 64;
// The server's resource database is read up to this many 32-bit units (256 KiB).
constexpr long kMaxResourceUnits = 65536;

// The errors the server reports for requests that failed. An error never ends the process:
// most are harmless races (a window gone before a request about it arrived); the few callers
// that must know whether a request worked ask by serial number.
std::mutex g_errorLock;
Display* g_errorDisplay = nullptr;
unsigned long g_errorSerial = 0;

int RecordError(Display* dpy, XErrorEvent* ev) {
    std::lock_guard<std::mutex> l(g_errorLock);
    g_errorDisplay = dpy;
    g_errorSerial = ev->serial;
    return 0;
}

int QuietIoError(Display*) {
    return 0;  // what follows is up to the display's exit handler
}

bool IsStandardTrueColor(const XVisualInfo& vi) {
    return vi.c_class == TrueColor && vi.red_mask == 0xFF0000 && vi.green_mask == 0xFF00 &&
           vi.blue_mask == 0xFF;
}

std::string ProgramName() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "program";
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string Utf8Of(const std::wstring& text, size_t maxChars) {
    int chars = static_cast<int>(std::min(text.size(), maxChars));
    if (chars == 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), chars, out.data(), bytes, nullptr, nullptr);
    return out;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

bool X11ErrorSince(Display* dpy, unsigned long serial) {
    std::lock_guard<std::mutex> l(g_errorLock);
    return g_errorDisplay == dpy && g_errorSerial >= serial;
}

bool X11Backend::Open(const std::string& displayName, bool sharedMemory, std::string* error) {
    XInitThreads();
    static std::once_flag handlers;
    std::call_once(handlers, [] {
        XSetErrorHandler(RecordError);
        XSetIOErrorHandler(QuietIoError);
    });
    dpy_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!dpy_) {
        *error = "cannot connect to the X server";
        return false;
    }
    XSetIOErrorExitHandler(dpy_, &X11Backend::OnIoErrorExit, this);
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);

    // Windows carry alpha where the server has a 32-bit visual; the pixel layout must be the
    // backing store's (BGRA in memory), which is what every common server offers.
    XVisualInfo vi;
    if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &vi) && IsStandardTrueColor(vi)) {
        argb_ = true;
    } else if (!(XMatchVisualInfo(dpy_, screen_, 24, TrueColor, &vi) && IsStandardTrueColor(vi))) {
        *error = "the X server has no 24- or 32-bit true-colour visual";
        return false;
    }
    visual_ = vi.visual;
    depth_ = vi.depth;
    colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);

    int ignored;
    shmAvailable_ = sharedMemory && XShmQueryExtension(dpy_);
    shapeAvailable_ = XShapeQueryExtension(dpy_, &shapeEvent_, &ignored);

    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_PID",
                           "_NET_WORKAREA",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_TOOLTIP",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "WM_STATE",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTED"};
    Atom got[std::size(names)];
    XInternAtoms(dpy_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, got);
    atoms_ = Atoms{got[0], got[1], got[2], got[3],  got[4],  got[5],  got[6],
                   got[7], got[8], got[9], got[10], got[11], got[12], got[13]};
    programName_ = ProgramName();

    // Held keys repeat as presses without releases in between, as key downs do on Windows.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);

    // The input method composes characters; a window of our own is its client, and the focus
    // window follows the X focus.
    XSetWindowAttributes a{};
    a.colormap = colormap_;
    a.border_pixel = 0;
    icWindow_ = XCreateWindow(dpy_, root_, -1, -1, 1, 1, 0, depth_, InputOutput, visual_,
                              CWColormap | CWBorderPixel, &a);
    gc_ = XCreateGC(dpy_, icWindow_, 0, nullptr);
    InternClipboardAtomsLocked();
    XSetLocaleModifiers("");
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (!im_) {
        XSetLocaleModifiers("@im=none");
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    }
    if (im_) {
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                        icWindow_, XNFocusWindow, icWindow_, nullptr);
        if (ic_) XGetICValues(ic_, XNFilterEvents, &icEventMask_, nullptr);
    }

    XSelectInput(dpy_, root_, StructureNotifyMask | PropertyChangeMask);
    RefreshScreenSize();
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        gdkScale_ = gdk;
        hasGdkScale_ = true;
    }
    {
        std::lock_guard<std::mutex> l(mutex_);
        scale_ = ReadScaleLocked();
    }
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "cannot make the event thread's wake-up pipe";
        return false;
    }
    XFlush(dpy_);
    events_ = std::thread(&X11Backend::EventLoop, this);
    return true;
}

X11Backend::~X11Backend() {
    stopping_ = true;
    KickEventThread();
    if (events_.joinable()) events_.join();
    for (int fd : wakePipe_) {
        if (fd >= 0) close(fd);
    }
    wakePipe_[0] = wakePipe_[1] = -1;
    if (!dpy_) return;
    std::lock_guard<std::mutex> l(mutex_);
    for (auto& [hwnd, t] : windows_) ReleaseImageLocked(t.image);
    if (lost_) {
        // Xlib cannot close a connection whose server is gone (it would wait for ever): only
        // the socket is closed, and the connection's memory stays where it can be found.
        static auto* lostConnections = new std::vector<std::pair<Display*, GC>>;
        close(ConnectionNumber(dpy_));
        lostConnections->emplace_back(dpy_, gc_);
        return;
    }
    if (ic_) XDestroyIC(ic_);
    if (im_) XCloseIM(im_);
    if (gc_) XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
}

void X11Backend::KickEventThread() {
    if (wakePipe_[1] < 0) return;
    char c = 1;
    ssize_t ignored = write(wakePipe_[1], &c, 1);  // a full pipe already wakes it
    (void)ignored;
}

void X11Backend::FlushLocked() {
    // A reply read here may have brought events with it; the event thread only watches the
    // socket, so tell it.
    XFlush(dpy_);
    if (XEventsQueued(dpy_, QueuedAlready) > 0) KickEventThread();
}

void X11Backend::RefreshScreenSize() {
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    // The root's own geometry: it follows a change of screen size, Xlib's cached one does not.
    ::Window ignoredRoot;
    int ignoredX, ignoredY;
    unsigned width, height, ignoredBorder, ignoredDepth;
    if (!XGetGeometry(dpy_, root_, &ignoredRoot, &ignoredX, &ignoredY, &width, &height,
                      &ignoredBorder, &ignoredDepth)) {
        width = static_cast<unsigned>(DisplayWidth(dpy_, screen_));
        height = static_cast<unsigned>(DisplayHeight(dpy_, screen_));
    }
    RECT screen{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // _NET_WORKAREA: x, y, width, height per desktop; the first is the one in use here.
    RECT work = screen;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, atoms_.netWorkarea, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        const long* v = reinterpret_cast<const long*>(data);
        RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
               static_cast<LONG>(v[1] + v[3])};
        if (!IntersectRect(&work, &r, &screen)) work = screen;
    }
    if (data) XFree(data);
    screenRect_ = screen;
    work_ = work;
}

double X11Backend::ReadScaleLocked() {
    // Xft.dpi lives in the resource database on the root window, which xrdb and the desktop's
    // settings daemon rewrite when the user changes the scale.
    std::string resources;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, XA_RESOURCE_MANAGER, 0, kMaxResourceUnits, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        resources.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return DesktopScale(resources.empty() ? nullptr : resources.c_str(),
                        hasGdkScale_ ? gdkScale_.c_str() : nullptr, DisplayWidth(dpy_, screen_),
                        DisplayWidthMM(dpy_, screen_));
}

void X11Backend::RefreshScale() {
    double before, after;
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (lost_) return;
        before = scale_;
        after = ReadScaleLocked();
        if (after == before) return;
        scale_ = after;
        for (auto& [hwnd, t] : windows_) {
            if (t.closable) tops.push_back(hwnd);
        }
    }
    // Each window hears its new scale with a suggested place: the same top-left corner, the
    // size grown or shrunk by the change.
    const UINT dpi = static_cast<UINT>(std::lround(after * USER_DEFAULT_SCREEN_DPI));
    for (HWND hwnd : tops) {
        user::RunOnOwnerLater(hwnd, [hwnd, before, after, dpi] {
            RECT r;
            if (!GetWindowRect(hwnd, &r)) return LRESULT{0};
            RECT suggested{
                r.left, r.top,
                r.left + static_cast<LONG>(std::lround((r.right - r.left) * after / before)),
                r.top + static_cast<LONG>(std::lround((r.bottom - r.top) * after / before))};
            SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            return LRESULT{0};
        });
    }
}

double X11Backend::Scale() const {
    std::lock_guard<std::mutex> l(mutex_);
    return scale_;
}

RECT X11Backend::ScreenRect() const {
    std::lock_guard<std::mutex> l(mutex_);
    return screenRect_;
}

RECT X11Backend::WorkArea() const {
    std::lock_guard<std::mutex> l(mutex_);
    return work_;
}

X11Backend::TopWindow* X11Backend::FindLocked(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

X11Backend::TopWindow* X11Backend::FindByXidLocked(::Window xid) {
    for (auto& [hwnd, t] : windows_) {
        if (t.xid == xid) return &t;
    }
    return nullptr;
}

void X11Backend::WindowCreated(HWND hwnd) {
    RECT r;
    std::wstring className;
    HWND owner = nullptr;
    {
        user::TreeGuard g(user::TreeLock());
        user::Window* w = user::FindLiveLocked(hwnd);
        if (!w) return;
        r = user::WindowRectScreenLocked(w);
        if (w->cls) className = w->cls->name;
        if (w->owner) owner = user::RootLocked(w->owner)->hwnd;
    }
    // Tooltips float above everything, placed by us alone; the desktop neither manages nor
    // closes them.
    bool tooltip = user::FoldCase(className) == user::FoldCase(TOOLTIPS_CLASSW);
    std::string classUtf8 = Utf8Of(className, 256);

    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    XSetWindowAttributes a{};
    a.colormap = colormap_;
    a.border_pixel = 0;
    a.background_pixmap = None;  // the backing store repaints exposed parts; no flash
    a.bit_gravity = NorthWestGravity;
    a.override_redirect = tooltip ? True : False;
    a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                   LeaveWindowMask | FocusChangeMask | PropertyChangeMask |
                   static_cast<long>(icEventMask_);
    int cx = std::clamp<int>(r.right - r.left, 1, kMaxSide);
    int cy = std::clamp<int>(r.bottom - r.top, 1, kMaxSide);
    ::Window xid = XCreateWindow(
        dpy_, root_, std::clamp<int>(r.left, -32768, 32767), std::clamp<int>(r.top, -32768, 32767),
        static_cast<unsigned>(cx), static_cast<unsigned>(cy), 0, depth_, InputOutput, visual_,
        CWColormap | CWBorderPixel | CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask,
        &a);

    // No decorations from the window manager: the window system draws every frame itself.
    long motif[5] = {2 /* decorations field is set */, 0, 0 /* none */, 0, 0};
    XChangeProperty(dpy_, xid, atoms_.motifHints, atoms_.motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    XClassHint hint;
    hint.res_name = programName_.data();
    hint.res_class = classUtf8.data();
    XSetClassHint(dpy_, xid, &hint);
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, xid, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // An owned window stays with its owner: above it, minimised with it, out of the task list.
    TopWindow* ownerWindow = owner ? FindLocked(owner) : nullptr;
    if (ownerWindow && !tooltip) XSetTransientForHint(dpy_, xid, ownerWindow->xid);
    Atom type = tooltip ? atoms_.typeTooltip : ownerWindow ? atoms_.typeDialog : atoms_.typeNormal;
    XChangeProperty(dpy_, xid, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    if (!tooltip) {
        Atom protocols[] = {atoms_.wmDeleteWindow};
        XSetWMProtocols(dpy_, xid, protocols, 1);
    }
    if (currentCursor_) XDefineCursor(dpy_, xid, currentCursor_);

    TopWindow& t = windows_[hwnd];
    t.hwnd = hwnd;
    t.xid = xid;
    t.closable = !tooltip;
    t.requested = r;
    t.known = r;
    FlushLocked();
}

void X11Backend::ApplyGeometryLocked(TopWindow& t, const RECT& r) {
    int cx = r.right - r.left, cy = r.bottom - r.top;
    if (cx <= 0 || cy <= 0) return;  // nothing to show; the window stays unmapped
    RECT sent{std::clamp<LONG>(r.left, -32768, 32767), std::clamp<LONG>(r.top, -32768, 32767), 0,
              0};
    sent.right = sent.left + std::min(cx, kMaxSide);
    sent.bottom = sent.top + std::min(cy, kMaxSide);
    if (SameRect(sent, t.known)) return;
    // The window manager is asked to keep the position the program chose.
    XSizeHints size{};
    size.flags = USPosition | PPosition | USSize | PSize;
    size.x = sent.left;
    size.y = sent.top;
    size.width = sent.right - sent.left;
    size.height = sent.bottom - sent.top;
    XSetWMNormalHints(dpy_, t.xid, &size);
    XMoveResizeWindow(dpy_, t.xid, sent.left, sent.top, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
    t.known = sent;
    t.echoes.push_back(sent);
    if (t.echoes.size() > kMaxEchoes) t.echoes.pop_front();
}

void X11Backend::MapLocked(TopWindow& t, bool iconic) {
    // The state the window manager gives the window as it maps it.
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = iconic ? IconicState : NormalState;
    XSetWMHints(dpy_, t.xid, &wm);
    XMapRaised(dpy_, t.xid);
}

void X11Backend::WindowChanged(HWND hwnd, const RECT& windowRect, bool visible, bool minimized) {
    std::lock_guard<std::mutex> l(mutex_);
    TopWindow* t = FindLocked(hwnd);
    if (!t || lost_) return;
    // A minimised window keeps its place on the server; the window manager shows it as an icon.
    if (!minimized) {
        t->requested = windowRect;
        ApplyGeometryLocked(*t, windowRect);
    }
    t->minimized = minimized;
    bool showable =
        visible &&
        (minimized || (windowRect.right > windowRect.left && windowRect.bottom > windowRect.top));
    if (!showable) {
        // Withdrawn, so that a window manager also forgets an iconified one.
        if (t->wantMapped) XWithdrawWindow(dpy_, t->xid, screen_);
    } else if (!t->wantMapped) {
        MapLocked(*t, minimized);
    } else if (minimized && !t->iconic) {
        XIconifyWindow(dpy_, t->xid, screen_);
    } else if (!minimized && t->iconic) {
        MapLocked(*t, false);  // mapping an iconified window restores it
    }
    t->wantMapped = showable;
    FlushLocked();
}

void X11Backend::WindowTitleChanged(HWND hwnd, const std::wstring& title) {
    std::string utf8 = Utf8Of(title, kMaxTitleChars);
    std::lock_guard<std::mutex> l(mutex_);
    TopWindow* t = FindLocked(hwnd);
    if (!t || lost_) return;
    XChangeProperty(dpy_, t->xid, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    // WM_NAME for older readers, in the encoding the standard allows (Latin-1 or compound text).
    XTextProperty text{};
    char* list[] = {utf8.data()};
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(dpy_, t->xid, &text);
        XFree(text.value);
    }
    FlushLocked();
}

void X11Backend::WindowDestroyed(HWND hwnd) {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    ReleaseImageLocked(it->second.image);
    if (!lost_) {
        if (grabbing_ == hwnd) XUngrabPointer(dpy_, CurrentTime);
        XDestroyWindow(dpy_, it->second.xid);
        FlushLocked();
    }
    if (grabbing_ == hwnd) grabbing_ = nullptr;
    windows_.erase(it);
}

void X11Backend::WindowRegionChanged(HWND hwnd, const cairo_region_t* region) {
    std::lock_guard<std::mutex> l(mutex_);
    TopWindow* t = FindLocked(hwnd);
    if (!t || lost_ || !shapeAvailable_) return;
    if (!region) {
        XShapeCombineMask(dpy_, t->xid, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        int n = cairo_region_num_rectangles(region);
        std::vector<XRectangle> rects;
        rects.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            rects.push_back(
                XRectangle{static_cast<short>(std::clamp(r.x, -32768, 32767)),
                           static_cast<short>(std::clamp(r.y, -32768, 32767)),
                           static_cast<unsigned short>(std::clamp(r.width, 0, 65535)),
                           static_cast<unsigned short>(std::clamp(r.height, 0, 65535))});
        }
        XShapeCombineRectangles(dpy_, t->xid, ShapeBounding, 0, 0, rects.data(), n, ShapeSet,
                                Unsorted);
    }
    FlushLocked();
}

bool X11Backend::WindowManagerOffersLocked(Atom feature) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool offered = false;
    if (XGetWindowProperty(dpy_, root_, atoms_.netSupported, 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        offered = std::find(atoms, atoms + count, feature) != atoms + count;
    }
    if (data) XFree(data);
    return offered;
}

void X11Backend::TakeKeyboardLocked(TopWindow& t) {
    if (!t.viewable || focused_ == t.xid) return;
    if (WindowManagerOffersLocked(atoms_.netActiveWindow)) {
        // The window manager decides, as it does for every program that asks.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = t.xid;
        ev.xclient.message_type = atoms_.netActiveWindow;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // asked by an application
        ev.xclient.data.l[1] = CurrentTime;
        ev.xclient.data.l[2] = static_cast<long>(focused_);
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XRaiseWindow(dpy_, t.xid);
        XSetInputFocus(dpy_, t.xid, RevertToParent, CurrentTime);
    }
    FlushLocked();
}

void X11Backend::WindowActivated(HWND hwnd) {
    std::lock_guard<std::mutex> l(mutex_);
    TopWindow* t = FindLocked(hwnd);
    if (!t || lost_ || !t->closable) return;
    TakeKeyboardLocked(*t);
}

void X11Backend::CursorMoved(POINT screen) {
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, screen.x, screen.y);
    FlushLocked();
}

::Cursor X11Backend::CursorFor(HCURSOR cursor) {
    auto key = reinterpret_cast<unsigned long>(cursor);
    auto it = cursors_.find(key);
    if (it != cursors_.end()) return it->second;
    ::Cursor made;
    if (!cursor) {
        // No cursor: an empty one, so the pointer disappears over our windows.
        char nothing = 0;
        Pixmap blank = XCreateBitmapFromData(dpy_, root_, &nothing, 1, 1);
        XColor black{};
        made = XCreatePixmapCursor(dpy_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(dpy_, blank);
    } else {
        struct Shape {
            LPCWSTR id;
            unsigned int font;
        };
        static const Shape shapes[] = {
            {IDC_IBEAM, XC_xterm},
            {IDC_WAIT, XC_watch},
            {IDC_CROSS, XC_crosshair},
            {IDC_UPARROW, XC_sb_up_arrow},
            {IDC_SIZENWSE, XC_bottom_right_corner},
            {IDC_SIZENESW, XC_bottom_left_corner},
            {IDC_SIZEWE, XC_sb_h_double_arrow},
            {IDC_SIZENS, XC_sb_v_double_arrow},
            {IDC_SIZEALL, XC_fleur},
            {IDC_NO, XC_X_cursor},
            {IDC_HAND, XC_hand2},
            {IDC_APPSTARTING, XC_watch},
            {IDC_HELP, XC_question_arrow},
        };
        unsigned int font = XC_left_ptr;  // the arrow, and every cursor we do not know
        for (const Shape& s : shapes) {
            if (LoadCursorW(nullptr, s.id) == cursor) font = s.font;
        }
        made = XCreateFontCursor(dpy_, font);
    }
    cursors_[key] = made;
    return made;
}

void X11Backend::CursorChanged(HCURSOR cursor) {
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    currentCursor_ = CursorFor(cursor);
    for (auto& [hwnd, t] : windows_) XDefineCursor(dpy_, t.xid, currentCursor_);
    if (grabbing_) {
        XChangeActivePointerGrab(dpy_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 currentCursor_, CurrentTime);
    }
    FlushLocked();
}

void X11Backend::CaptureChanged(HWND capture) {
    HWND root = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    TopWindow* t = root ? FindLocked(root) : nullptr;
    if (t) {
        // Pointer input anywhere on the screen comes to the captured window meanwhile.
        unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask;
        if (XGrabPointer(dpy_, t->xid, False, mask, GrabModeAsync, GrabModeAsync, None,
                         currentCursor_, CurrentTime) == GrabSuccess) {
            grabbing_ = root;
        }
    } else if (grabbing_) {
        XUngrabPointer(dpy_, CurrentTime);
        grabbing_ = nullptr;
    }
    FlushLocked();
}

Backend* CreateX11(const std::string& displayName, bool sharedMemory) {
    auto* backend = new X11Backend;
    std::string error;
    if (!backend->Open(displayName, sharedMemory, &error)) {
        std::fprintf(stderr, "display: %s\n", error.c_str());
        delete backend;
        return nullptr;
    }
    return backend;
}

}  // namespace display
