/*
 * Ties a native window to a CWindowWnd object. The window procedure finds the object stored with
 * the window and calls its virtual HandleMessage, whose base passes the message to m_OldWndProc.
 * Classes registered here use __WndProc and GWLP_USERDATA; superclasses of existing classes use
 * __ControlProc and a window property; Subclass hooks an existing window through user data. The
 * link is made at WM_NCCREATE from the creation parameter Create passes and undone at WM_NCDESTROY
 * just before OnFinalMessage, which may delete the object; DetachFromWindow undoes it early when
 * the object goes first.
 */
#include "skinframe/window_wnd.h"

#include <algorithm>
#include <cstdio>

#include "platform/win_kernel.h"
#include "skinframe/paint_manager.h"
#include "skinframe/skin_string.h"

namespace {

// Superclassed windows keep their object in this property: their class's own window data may
// already be taken by the procedure they extend.
constexpr const WCHAR* kObjectProp = L"WndX";

}  // namespace

// DefWindowProcW as the old procedure lets the base HandleMessage work for windows of classes
// registered here.
CWindowWnd::CWindowWnd() : m_OldWndProc(::DefWindowProcW) {}

CWindowWnd::~CWindowWnd() {
    DetachFromWindow();
}

void CWindowWnd::DetachFromWindow() {
    // An object with no window has nothing to undo.
    if (m_hWnd == nullptr) return;
    const HWND hWnd = m_hWnd;
    // If the window is already destroyed, only the stored handle is cleared.
    if (::IsWindow(hWnd)) {
        if (m_bSubclassed) Unsubclass();
        // Each slot is cleared only while it still holds this object, so another object linked to
        // the window since then stays in place.
        if (::GetWindowLongPtrW(hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        }
        if (::GetPropW(hWnd, kObjectProp) == static_cast<HANDLE>(this)) {
            ::SetPropW(hWnd, kObjectProp, nullptr);
        }
    }
    m_hWnd = nullptr;
}

LPCWSTR CWindowWnd::GetSuperClassName() const {
    // Null makes Create register an ordinary class rather than a superclass.
    return nullptr;
}

UINT CWindowWnd::GetClassStyle() const {
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Every message a derived class does not answer ends here, in the saved procedure.
    return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Classes and creation
// ---------------------------------------------------------------------------------------------

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSW wc = {};
    wc.style = GetClassStyle();
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hIcon = nullptr;
    wc.lpfnWndProc = CWindowWnd::__WndProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = GetWindowClassName();
    const ATOM atom = ::RegisterClassW(&wc);
    // An existing class counts as success, so every object of a class can call Create.
    // GetLastError is read only when RegisterClassW failed.
    return atom != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = 48;  // the size callers written for 32-bit Windows pass
    // The class is looked up among the system classes first, then among this module's own.
    if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
        !::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) {
        return false;
    }
    // The class's original procedure is kept in this object, so HandleMessage forwards unanswered
    // messages to it.
    m_OldWndProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CWindowWnd::__ControlProc;
    // The copy is registered under this module and the new class name, with __ControlProc in
    // front.
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    const ATOM atom = ::RegisterClassExW(&wc);
    return atom != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                        const RECT rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x,
                        int y, int cx, int cy, HMENU hMenu) {
    // A superclass name selects the superclass path; otherwise an ordinary class is registered.
    if (GetSuperClassName() != nullptr && !RegisterSuperclass()) return nullptr;
    if (GetSuperClassName() == nullptr && !RegisterWindowClass()) return nullptr;
    // The handle is stored when WM_NCCREATE arrives and cleared at WM_NCDESTROY. It is not
    // written again here: a window that dies during creation may already have run
    // OnFinalMessage, which is free to delete this object.
    return ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy,
                             hwndParent, hMenu, CPaintManagerUI::GetInstance(), this);
}

HWND CWindowWnd::CreateSkinWindow(HWND hwndParent, LPCWSTR pstrWindowName, DWORD dwStyle,
                                  DWORD dwExStyle) {
    // Created at 0,0 with zero size and no menu; the caller sizes and places it afterwards.
    return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Subclassing
// ---------------------------------------------------------------------------------------------

HWND CWindowWnd::Subclass(HWND hWnd) {
    // SetWindowLongPtrW answers the previous procedure, or zero on failure, in which case nothing
    // is stored.
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__WndProc)));
    if (previous == nullptr) return nullptr;
    m_OldWndProc = previous;
    m_bSubclassed = true;
    m_hWnd = hWnd;
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return m_hWnd;
}

void CWindowWnd::Unsubclass() {
    if (!::IsWindow(m_hWnd)) return;
    if (!m_bSubclassed) return;
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
    // After unsubclassing, HandleMessage falls back to DefWindowProcW.
    m_OldWndProc = ::DefWindowProcW;
    m_bSubclassed = false;
}

// ---------------------------------------------------------------------------------------------
// Show, close, modal loop
// ---------------------------------------------------------------------------------------------

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!::IsWindow(m_hWnd)) return;
    int command = SW_HIDE;
    // bShow false hides the window; otherwise bTakeFocus chooses between showing with activation
    // and without it.
    if (bShow) command = bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    ::ShowWindow(m_hWnd, command);
}

UINT CWindowWnd::ShowModal() {
    // The loop reads a copy: the object may be gone once the window's final message has run.
    const HWND hWnd = m_hWnd;
    UINT nRet = 0;
    const HWND hWndOwner = ::GetWindow(hWnd, GW_OWNER);
    ::ShowWindow(hWnd, SW_SHOWNORMAL);
    // The owner is disabled so input goes only to the modal window.
    if (hWndOwner != nullptr) ::EnableWindow(hWndOwner, FALSE);
    MSG msg = {};
    // GetMessageW answers -1 on failure; that ends the loop rather than spinning on it.
    while (::IsWindow(hWnd) && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_CLOSE && msg.hwnd == hWnd) {
            // The WM_CLOSE that Close posts carries nRet in wParam; it is read here before
            // dispatch, and the owner is re-enabled before the window handles the close.
            nRet = static_cast<UINT>(msg.wParam);
            // Without an owner there is nobody to hand the focus back to.
            if (hWndOwner != nullptr) {
                ::EnableWindow(hWndOwner, TRUE);
                ::SetFocus(hWndOwner);
            }
        }
        // The paint manager gets the first look at each message; true means it consumed it.
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Whichever way the loop ended (window gone, WM_QUIT or a GetMessageW error), the owner is
    // enabled and focused again.
    if (hWndOwner != nullptr) {
        ::EnableWindow(hWndOwner, TRUE);
        ::SetFocus(hWndOwner);
    }
    // A WM_QUIT taken by this loop is posted again, so the outer message loop ends as well.
    if (msg.message == WM_QUIT) ::PostQuitMessage(static_cast<int>(msg.wParam));
    return nRet;
}

void CWindowWnd::Close(UINT nRet) {
    if (!::IsWindow(m_hWnd)) return;
    // Posting means the close is handled later, from the message loop; with no window nothing
    // happens.
    PostMessageW(WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
}

// ---------------------------------------------------------------------------------------------
// Placement and icon
// ---------------------------------------------------------------------------------------------

void CWindowWnd::CenterWindow() {
    RECT rcDlg = {0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &rcDlg);
    const int DlgWidth = rcDlg.right - rcDlg.left;
    const int DlgHeight = rcDlg.bottom - rcDlg.top;

    // The window is centred on its owner if it has one, otherwise on the work area of its monitor.
    const HWND hWndCenter = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO oMonitor = {};
    oMonitor.cbSize = sizeof(oMonitor);
    ::GetMonitorInfoW(
        ::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &oMonitor);
    const RECT rcArea = oMonitor.rcWork;
    RECT rcCenter = rcArea;
    if (hWndCenter != nullptr) ::GetWindowRect(hWndCenter, &rcCenter);

    // Example: an owner at (100,100,900,700) and a 400x300 window give xLeft 300 and yTop 250.
    int xLeft = (rcCenter.left + rcCenter.right) / 2 - DlgWidth / 2;
    int yTop = (rcCenter.top + rcCenter.bottom) / 2 - DlgHeight / 2;

    // Inside the work area; a window larger than the area keeps its left or top edge in view.
    if (xLeft < rcArea.left) {
        // Example: an owner spanning 0 to 200 with a 400-wide window gives xLeft -100, which is
        // moved to the work area's left edge.
        xLeft = rcArea.left;
    } else if (xLeft + DlgWidth > rcArea.right) {
        xLeft = rcArea.right - DlgWidth;
    }
    if (yTop < rcArea.top) {
        yTop = rcArea.top;
    } else if (yTop + DlgHeight > rcArea.bottom) {
        yTop = rcArea.bottom - DlgHeight;
    }
    ::SetWindowPos(m_hWnd, nullptr, xLeft, yTop, -1, -1,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc = {0, 0, 0, 0};
    if (!::GetClientRect(m_hWnd, &rc)) return;
    // -1 keeps the current client width or height.
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    // The frame is whatever the window keeps around its client area, asked of the window itself:
    // a skinned window keeps none, though its style would give it a sizing border by default.
    RECT window = {0, 0, 0, 0};
    if (!::GetWindowRect(m_hWnd, &window)) return;
    RECT client = window;
    // With wParam FALSE, the window's own handler turns the window rect into its client rect.
    // Example: a 410x330 window whose handler gives 400x300 has a frame of 10 by 30, so cx 500
    // makes the window 510 wide.
    SendMessageW(WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    // Clamped at zero, so a client rect larger than the window never shrinks the requested size.
    const int frameX =
        std::max<int>(0, (window.right - window.left) - (client.right - client.left));
    const int frameY =
        std::max<int>(0, (window.bottom - window.top) - (client.bottom - client.top));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right + frameX, rc.bottom + frameY,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
    // The icon file is the resource path plus the number; for example, nRes 101 loads "101.ico".
    CSkinString path = CPaintManagerUI::GetResourcePath();
    CSkinString name;
    name.Format(L"%u.ico", nRes);
    path += name;
    // Rounded up to a multiple of 16: 32 stays 32 and 33 becomes 48.
    const int cx = (::GetSystemMetrics(SM_CXICON) + 15) & ~15;
    const int cy = (::GetSystemMetrics(SM_CYICON) + 15) & ~15;
    // Both icons use the large size on purpose: the system scales the small one down.
    const auto hIcon = static_cast<HICON>(
        ::LoadImageW(nullptr, path.GetData(), IMAGE_ICON, cx, cy, LR_LOADFROMFILE));
    // A missing or unreadable file leaves the window's icons as they were.
    if (hIcon == nullptr) return;
    SendMessageW(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    const auto hIconSmall = static_cast<HICON>(
        ::LoadImageW(nullptr, path.GetData(), IMAGE_ICON, cx, cy, LR_LOADFROMFILE));
    if (hIconSmall != nullptr) {
        SendMessageW(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIconSmall));
    }
}

LRESULT CWindowWnd::SendMessageW(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessageW(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Window procedures
// ---------------------------------------------------------------------------------------------

LRESULT CWindowWnd::RouteToObject(const ObjectLink& link, HWND hWnd, UINT uMsg, WPARAM wParam,
                                  LPARAM lParam) {
    CWindowWnd* pThis = nullptr;
    // The object comes from the creation parameter that Create passes as this.
    if (uMsg == WM_NCCREATE) {
        const auto* lpcs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A window of this class made without an object as its creation parameter stays a
        // plain window.
        pThis = lpcs ? static_cast<CWindowWnd*>(lpcs->lpCreateParams) : nullptr;
        if (pThis != nullptr) {
            // The handle is set before HandleMessage sees WM_NCCREATE, so handlers can use m_hWnd
            // from the first routed message.
            pThis->m_hWnd = hWnd;
            link.set(hWnd, pThis);
        }
    } else {
        pThis = link.get(hWnd);
        if (uMsg == WM_NCDESTROY && pThis != nullptr) {
            // At WM_NCDESTROY the old procedure runs first and the link is then removed.
            // Unsubclass runs while m_hWnd still names the window. OnFinalMessage comes last
            // because it may delete the object, and nothing touches pThis after it.
            const LRESULT lRes = ::CallWindowProcW(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
            link.set(hWnd, nullptr);
            if (pThis->m_bSubclassed) pThis->Unsubclass();
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
            return lRes;
        }
    }
    if (pThis != nullptr) return pThis->HandleMessage(uMsg, wParam, lParam);
    // Messages that arrive before WM_NCCREATE, or for windows with no object linked, get the
    // default procedure.
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Accessors for the user-data slot, built once.
    static const ObjectLink userData = {
        [](HWND h) { return reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(h, GWLP_USERDATA)); },
        [](HWND h, CWindowWnd* p) {
            ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        }};
    return RouteToObject(userData, hWnd, uMsg, wParam, lParam);
}

// Superclassed windows may use their user data themselves; the object goes in a property.
LRESULT CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Accessors for the kObjectProp property, built once; the property holds the object pointer.
    static const ObjectLink property = {
        [](HWND h) { return static_cast<CWindowWnd*>(::GetPropW(h, kObjectProp)); },
        [](HWND h, CWindowWnd* p) { ::SetPropW(h, kObjectProp, static_cast<HANDLE>(p)); }};
    return RouteToObject(property, hWnd, uMsg, wParam, lParam);
}
