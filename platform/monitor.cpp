// Monitors, system metrics, system parameters and colours of the display in use.
#include <cmath>

#include "platform/display/backend.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace {

// One monitor: the backend's screen.
HMONITOR const kPrimary = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));

// Right and bottom are exclusive, so the rectangle {0,0,1,1} is 1 wide and 1 high.
int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// Any rectangle that meets the backend's screen maps to the one monitor handle. A rectangle
// outside it also gets that handle unless the caller passed MONITOR_DEFAULTTONULL, so the nearest
// and primary defaults act the same. With screen {0,0,1920,1080} and rectangle {3000,0,3010,10},
// MONITOR_DEFAULTTONEAREST gives kPrimary and MONITOR_DEFAULTTONULL gives null.
HMONITOR ForRect(const RECT& r, DWORD flags) {
    RECT screen = display::Current().ScreenRect();
    RECT i;
    if (IntersectRect(&i, &screen, &r) || flags != MONITOR_DEFAULTTONULL) return kPrimary;
    return nullptr;
}

}  // namespace

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (!rect) return nullptr;
    RECT r = *rect;
    // An empty rectangle intersects nothing, so one such as {10,10,10,10} is widened to the single
    // pixel at its top-left corner. Without this, a zero-size rectangle lying on the screen would
    // count as off it.
    if (IsRectEmpty(&r)) r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    return ForRect(r, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // The point becomes a one-pixel rectangle so it goes through the same intersection test as
    // rectangles.
    RECT r{point.x, point.y, point.x + 1, point.y + 1};
    return ForRect(r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    // A handle that GetWindowRect rejects follows the same default rule as an off-screen
    // rectangle.
    if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : kPrimary;
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    // Only the handle the MonitorFrom functions return is accepted. The handle is checked before
    // the structure, so a foreign handle reports ERROR_INVALID_MONITOR_HANDLE even when info is
    // also bad.
    if (monitor != kPrimary) {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    // Only the MONITORINFO fields are filled, so a larger structure passes this check but its
    // extra fields are left as they were.
    if (!info || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = display::Current().ScreenRect();
    info->rcWork = display::Current().WorkArea();
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

int GetSystemMetricsForDpi(int index, UINT dpi) {
    if (dpi == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT screen = display::Current().ScreenRect();
    RECT work = display::Current().WorkArea();
    // Lengths of the user interface grow with the scale; the screen's own sizes, counts and
    // switches do not.
    auto px = [dpi](int length) {
        // Rounds to the nearest pixel, using a 64-bit product. At 144 dpi a length of 17 gives
        // (17*144+48)/96 = 2496/96 = 26.
        return static_cast<int>((static_cast<long long>(length) * dpi + 48) / 96);
    };
    // These three are kept in variables because the maximised and track sizes reuse them.
    const int frame = px(4), padded = px(4), caption = px(23);
    switch (index) {
        case SM_CXSCREEN:
        // With a single screen, the virtual screen is that screen.
        case SM_CXVIRTUALSCREEN:
            return Width(screen);
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return Height(screen);
        case SM_XVIRTUALSCREEN:
            return screen.left;
        case SM_YVIRTUALSCREEN:
            return screen.top;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return px(17);
        case SM_CYCAPTION:
        case SM_CYSMCAPTION:
            return caption;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return px(1);
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return px(3);
        case SM_CXFRAME:
        case SM_CYFRAME:
            return frame;
        case SM_CXPADDEDBORDER:
            return padded;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return px(2);
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return px(32);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return px(16);
        case SM_CYMENU:
            return px(20);
        case SM_CXFULLSCREEN:
            return Width(work);
        case SM_CYFULLSCREEN:
            // The work area less one caption: a work area 1040 high at 96 dpi gives 1040-23 =
            // 1017.
            return Height(work) - caption;
        case SM_CYKANJIWINDOW:
            return 0;
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
        case SM_CMONITORS:
        case SM_SAMEDISPLAYFORMAT:
            return 1;
        case SM_DEBUG:
        case SM_SWAPBUTTON:
        case SM_REMOTESESSION:
            return 0;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return px(136);
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return px(39);
        case SM_CXSIZE:
            return px(36);
        case SM_CYSIZE:
            return px(22);
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return px(4);
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return px(75);
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_CXMINIMIZED:
            return px(160);
        case SM_CYMINIMIZED:
            return px(28);
        case SM_CXMAXTRACK:
            // The screen plus frame and padded border on both sides, plus 12. At 96 dpi on a
            // screen 1920 wide this is 1920+2*(4+4)+12 = 1948.
            return Width(screen) + 2 * (frame + padded) + 12;
        case SM_CYMAXTRACK:
            return Height(screen) + 2 * (frame + padded) + 12;
        case SM_CXMAXIMIZED:
            // Overhangs the work area by the frame and padded border on each side: a work area
            // 1920 wide at 96 dpi gives 1936.
            return Width(work) + 2 * (frame + padded);
        case SM_CYMAXIMIZED:
            return Height(work) + 2 * (frame + padded);
        // An unknown index returns 0 without setting an error.
        default:
            return 0;
    }
}

int GetSystemMetrics(int index) {
    return GetSystemMetricsForDpi(index, GetDpiForSystem());
}

UINT GetDpiForSystem() {
    // Scale is a factor of the default 96 dpi: 1.25 gives lround(120.0) = 120.
    return static_cast<UINT>(std::lround(display::Current().Scale() * USER_DEFAULT_SCREEN_DPI));
}

UINT GetDpiForWindow(HWND hwnd) {
    // One screen, one scale: every window has the system's.
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return GetDpiForSystem();
}

// Only the four getters below are handled, and the two unnamed arguments are ignored. Param must
// point at a RECT for SPI_GETWORKAREA and at a UINT for the others. Any other action, a setter
// included, fails with ERROR_INVALID_PARAMETER. A null param fails first, whatever the action.
BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT) {
    if (!param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (action) {
        case SPI_GETWORKAREA:
            *static_cast<RECT*>(param) = display::Current().WorkArea();
            return TRUE;
        case SPI_GETMOUSEHOVERWIDTH:
        case SPI_GETMOUSEHOVERHEIGHT:
            *static_cast<UINT*>(param) = 4;
            return TRUE;
        case SPI_GETMOUSEHOVERTIME:
            *static_cast<UINT*>(param) = 400;
            return TRUE;
        case SPI_GETWHEELSCROLLLINES:
            *static_cast<UINT*>(param) = 3;
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

DWORD GetSysColor(int index) {
    // A fixed palette, the same on any display. An unknown index returns 0, the same value as
    // black from RGB(0,0,0).
    switch (index) {
        case COLOR_SCROLLBAR:
            return RGB(200, 200, 200);
        case COLOR_BACKGROUND:
            return RGB(0, 0, 0);
        case COLOR_ACTIVECAPTION:
            return RGB(153, 180, 209);
        case COLOR_INACTIVECAPTION:
            return RGB(191, 205, 219);
        case COLOR_MENU:
            return RGB(240, 240, 240);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWFRAME:
            return RGB(100, 100, 100);
        case COLOR_MENUTEXT:
        case COLOR_WINDOWTEXT:
        case COLOR_CAPTIONTEXT:
        case COLOR_BTNTEXT:
        case COLOR_INFOTEXT:
            return RGB(0, 0, 0);
        case COLOR_ACTIVEBORDER:
            return RGB(180, 180, 180);
        case COLOR_INACTIVEBORDER:
            return RGB(244, 247, 252);
        case COLOR_APPWORKSPACE:
            return RGB(171, 171, 171);
        case COLOR_HIGHLIGHT:
        case COLOR_HOTLIGHT:
        case COLOR_MENUHILIGHT:
            return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_BTNFACE:
        case COLOR_MENUBAR:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_INACTIVECAPTIONTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW:
            return RGB(105, 105, 105);
        case COLOR_3DLIGHT:
            return RGB(227, 227, 227);
        case COLOR_INFOBK:
            return RGB(255, 255, 225);
        case COLOR_GRADIENTACTIVECAPTION:
            return RGB(185, 209, 234);
        case COLOR_GRADIENTINACTIVECAPTION:
            return RGB(215, 228, 242);
        default:
            return 0;
    }
}

UINT GetDoubleClickTime() {
    // A fixed 500 milliseconds.
    return 500;
}
