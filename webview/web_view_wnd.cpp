#include "webview/web_view_wnd.h"

#include "platform/accessibility.h"
#include "skinframe/paint_manager.h"
#include "webview/view_input_flags.h"
#include "webview/web_view_ui.h"

namespace {

constexpr UINT_PTR kTickTimerId = 1;
constexpr UINT kTickIntervalMs = 50;
constexpr DWORD kHostStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

bool IsButtonDown(UINT uMsg) {
    return uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN || uMsg == WM_MBUTTONDOWN;
}

bool IsButtonUp(UINT uMsg) {
    return uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP || uMsg == WM_MBUTTONUP;
}

}  // namespace

CWebViewWnd::CWebViewWnd() = default;

CWebViewWnd::~CWebViewWnd() {
    if (m_pView != nullptr) wvDestroyWebView(m_pView);
}

void CWebViewWnd::Init(CWebViewUI* pOwner) {
    m_pOwner = pOwner;
    if (m_hWnd != nullptr) return;
    CPaintManagerUI* pManager = pOwner != nullptr ? pOwner->GetManager() : nullptr;
    const HWND hWndParent = pManager != nullptr ? pManager->GetPaintWindow() : nullptr;
    // A child window needs its parent; without one there is nothing to lie over.
    if (hWndParent == nullptr) return;
    const RECT rc = pOwner->GetPos();
    // When the view cannot be made the window dies inside Create, and with it this object.
    Create(hWndParent, nullptr, kHostStyle, 0, rc.left, rc.top, rc.right - rc.left,
           rc.bottom - rc.top, nullptr);
}

LPCWSTR CWebViewWnd::GetWindowClassName() const {
    return L"WebViewHost";
}

void CWebViewWnd::OnFinalMessage(HWND /*hWnd*/) {
    if (m_pOwner != nullptr) {
        m_pOwner->Invalidate();
        m_pOwner->m_pWindow = nullptr;
        m_pOwner = nullptr;
    }
    // The window can die inside one of its own handlers (the page's script closed it); the
    // object then goes once that handler has returned.
    if (m_nHandlerDepth > 0) {
        m_bDeletePending = true;
        return;
    }
    delete this;
}

LRESULT CWebViewWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    ++m_nHandlerDepth;
    const LRESULT lRes = Dispatch(uMsg, wParam, lParam);
    --m_nHandlerDepth;
    if (m_nHandlerDepth == 0 && m_bDeletePending) delete this;
    return lRes;
}

LRESULT CWebViewWnd::DefaultProcessing(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) return 0;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CWebViewWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) return OnCreate();
    if (uMsg == WM_DESTROY) {
        OnDestroy();
        return 0;
    }
    if (m_pView == nullptr) return DefaultProcessing(uMsg, wParam, lParam);
    if (uMsg == AccessibleActivateMessage()) {
        OnAccessibleActivate(static_cast<uint64_t>(wParam));
        return 0;
    }
    switch (uMsg) {
        case WM_SIZE:
            OnSize();
            return 0;
        case WM_SETFOCUS:
            m_pView->focus();
            return 0;
        case WM_KILLFOCUS:
            m_pView->unfocus();
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_TIMER:
            if (wParam == kTickTimerId) OnTick();
            return 0;
        case WM_IME_STARTCOMPOSITION:
            OnImeStartComposition();
            return 0;
        case WM_CONTEXTMENU:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_MOUSEWHEEL:
        case WM_MOUSELEAVE:
            break;
        default:
            if (uMsg >= WM_MOUSEMOVE && uMsg <= WM_MBUTTONDBLCLK) break;
            return DefaultProcessing(uMsg, wParam, lParam);
    }
    // Input: what the page declines also gets the system's default processing.
    if (ForwardInput(uMsg, wParam, lParam)) return 0;
    return DefaultProcessing(uMsg, wParam, lParam);
}

LRESULT CWebViewWnd::OnCreate() {
    m_pView = wvCreateWebView();
    if (m_pView == nullptr) return -1;
    m_pView->setBufHandler(this);
    ::SetTimer(m_hWnd, kTickTimerId, kTickIntervalMs, nullptr);
    return 0;
}

void CWebViewWnd::OnTick() {
    m_pView->tick();
    // What changed reaches assistive technologies with the same tick that drew it.
    if (m_pView != nullptr && AccessibilityActive())
        PublishAccessiblePage(m_hWnd, m_pView->accessiblePage());
}

void CWebViewWnd::OnAccessibleActivate(uint64_t nodeId) {
    // As a click does: the page gets the focus first, then the element its click.
    ::SetFocus(m_hWnd);
    if (m_hWnd == nullptr || m_pView == nullptr) return;  // the focus change closed us
    m_pView->activateElement(nodeId);
}

void CWebViewWnd::OnDestroy() {
    WithdrawAccessiblePage(m_hWnd);
    if (m_pView != nullptr) {
        wvWebView* pView = m_pView;
        m_pView = nullptr;
        wvDestroyWebView(pView);
    }
    ::KillTimer(m_hWnd, kTickTimerId);
}

void CWebViewWnd::FollowScale() {
    if (m_pView == nullptr) return;
    const CPaintManagerUI* pManager = m_pOwner != nullptr ? m_pOwner->GetManager() : nullptr;
    const UINT dpi = pManager != nullptr ? pManager->GetWindowDpi() : ::GetDpiForWindow(m_hWnd);
    if (dpi == 0) return;
    m_pView->setDeviceScale(static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI);
}

void CWebViewWnd::OnSize() {
    FollowScale();
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &rc);
    m_pView->resize(rc.right - rc.left, rc.bottom - rc.top);
    m_pView->tick();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWebViewWnd::OnPaint() {
    PAINTSTRUCT ps = {};
    const HDC hDC = ::BeginPaint(m_hWnd, &ps);
    RECT rcClip = {0, 0, 0, 0};
    RECT rcClient = {0, 0, 0, 0};
    RECT rcArea = {0, 0, 0, 0};
    ::GetClipBox(hDC, &rcClip);
    ::GetClientRect(m_hWnd, &rcClient);
    if (::IntersectRect(&rcArea, &rcClip, &rcClient)) {
        ::BitBlt(hDC, rcArea.left, rcArea.top, rcArea.right - rcArea.left,
                 rcArea.bottom - rcArea.top, m_pView->getViewDC(), rcArea.left - rcClient.left,
                 rcArea.top - rcClient.top, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CWebViewWnd::OnImeStartComposition() {
    if (m_pOwner == nullptr || m_pOwner->GetManager() == nullptr) return;
    const wvRect caret = m_pView->getCaret();
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rcClient);
    // The caret's lower-left corner, so that the windows open below the line being typed.
    const POINT pt = {caret.x + rcClient.left, caret.y + caret.h + rcClient.top};
    const RECT rcArea = {caret.x + rcClient.left, caret.y + rcClient.top,
                         caret.x + caret.w + rcClient.left, caret.y + caret.h + rcClient.top};

    CANDIDATEFORM candidate = {};
    candidate.dwIndex = 0;
    candidate.dwStyle = CFS_EXCLUDE;
    candidate.ptCurrentPos = pt;
    candidate.rcArea = rcArea;
    COMPOSITIONFORM composition = {};
    composition.dwStyle = CFS_POINT;
    composition.ptCurrentPos = pt;
    composition.rcArea = rcArea;

    const HWND hWndMain = m_pOwner->GetManager()->GetPaintWindow();
    const HIMC hImc = ::ImmGetContext(hWndMain);
    if (hImc == nullptr) return;
    ::ImmSetCandidateWindow(hImc, &candidate);
    ::ImmSetCompositionWindow(hImc, &composition);
    ::ImmReleaseContext(hWndMain, hImc);
}

bool CWebViewWnd::ForwardInput(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_KEYDOWN:
            return m_pView->keyDown(static_cast<unsigned int>(wParam), TranslateKeyFlags(lParam),
                                    false);
        case WM_KEYUP:
            // The previous-state bit of a release is always set: it says nothing of repeating.
            return m_pView->keyUp(static_cast<unsigned int>(wParam),
                                  TranslateKeyFlags(lParam) & ~WV_REPEAT, false);
        case WM_CHAR:
            return m_pView->keyPress(static_cast<unsigned int>(wParam), TranslateKeyFlags(lParam),
                                     false);
        case WM_MOUSEWHEEL: {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ScreenToClient(m_hWnd, &pt);
            return m_pView->mouseWheel(pt.x, pt.y, GET_WHEEL_DELTA_WPARAM(wParam),
                                       TranslateMouseFlags(LOWORD(wParam)));
        }
        case WM_CONTEXTMENU: {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // (-1, -1) is a request from the keyboard and has no place on the screen.
            if (pt.x != -1 && pt.y != -1) ::ScreenToClient(m_hWnd, &pt);
            return m_pView->contextMenuEvent(pt.x, pt.y, CurrentMouseFlags());
        }
        default:
            return ForwardMouse(uMsg, wParam, lParam);
    }
}

bool CWebViewWnd::ForwardMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (IsButtonDown(uMsg)) {
        // Focus first, so a click in an unfocused page reaches it as focus, then the press;
        // the capture keeps a drag reaching the page after the pointer has left the window.
        ::SetFocus(m_hWnd);
        ::SetCapture(m_hWnd);
    } else if (IsButtonUp(uMsg)) {
        ::ReleaseCapture();
    }
    if (m_hWnd == nullptr || m_pView == nullptr) return true;  // the focus change closed us
    if (uMsg == WM_MOUSEMOVE) TrackMouseLeave();
    if (uMsg == WM_MOUSELEAVE) m_bTrackingLeave = false;
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rcClient);
    const int x = GET_X_LPARAM(lParam) - rcClient.left;
    const int y = GET_Y_LPARAM(lParam) - rcClient.top;
    return m_pView->mouseEvent(uMsg, x, y, TranslateMouseFlags(wParam));
}

void CWebViewWnd::TrackMouseLeave() {
    if (m_bTrackingLeave) return;
    TRACKMOUSEEVENT tme = {};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    m_bTrackingLeave = ::TrackMouseEvent(&tme) != FALSE;
}

void CWebViewWnd::onBufUpdated(HDC /*hdc*/, int x, int y, int cx, int cy) {
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rcClient);
    const RECT rc = {rcClient.left + x, rcClient.top + y, rcClient.left + x + cx,
                     rcClient.top + y + cy};
    ::InvalidateRect(m_hWnd, &rc, TRUE);
}
