/*
 * Implements the skinned top-level window on top of CWindowWnd. HandleMessage offers each message
 * in turn to a fixed table of On* handlers, then to HandleCustomMessage, then to the paint
 * manager, and last to the default procedure, stopping at the first that answers. OnCreate strips
 * the caption, builds the layout into m_PaintManager and registers this object as pre-message
 * filter and notifier; OnFinalMessage removes both registrations and reaps the control tree. The
 * non-client handlers make the whole window client area and hit-test it against the paint
 * manager's size box and caption rect. Notifications reach OnClick through NotifyPump and the
 * static message map.
 */
#include "skinframe/window_impl_base.h"

#include "platform/win_gdi.h"
#include "platform/win_kernel.h"
#include "skinframe/controls/control.h"

namespace {

// "Failed to load the resource file".
constexpr const WCHAR* kLayoutErrorText = L"\u52a0\u8f7d\u8d44\u6e90\u6587\u4ef6\u5931\u8d25";
constexpr const WCHAR* kLayoutErrorCaption = L"Skin";

// Controls in the caption band that take their own clicks rather than drag the window.
constexpr const WCHAR* kClickableClasses[] = {L"ButtonUI", L"OptionUI", L"TextUI", L"SliderUI"};

// Monitor data of the monitor nearest the window; if GetMonitorInfoW fails, the rectangles stay
// zero from the value-initialisation.
MONITORINFO NearestMonitor(HWND hWnd) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

}  // namespace

WindowImplBase::~WindowImplBase() {
    // A window that outlives this object must not reach it, nor the paint manager about to go.
    DetachFromWindow();
}

// ---------------------------------------------------------------------------------------------
// Message map and notifications
// ---------------------------------------------------------------------------------------------

const SKIN_MSGMAP* WindowImplBase::GetThisMessageMap() {
    // A single entry routes click notifications to OnClick with an empty second key; SkinEndEntry
    // terminates the table.
    static const SKIN_MSGMAP_ENTRY entries[] = {
        SkinNotifyEntry<&WindowImplBase::OnClick>(SKIN_NOTIFY_CLICK, L""),
        SkinEndEntry(),
    };
    // The map chains to CNotifyPump's map, so a notification with no entry here is looked up
    // there. Both statics are built once, on the first call.
    static const SKIN_MSGMAP map = {&CNotifyPump::GetThisMessageMap, entries};
    return &map;
}

// Answers this class's static map; a derived class with entries of its own overrides this to
// answer its map instead.
const SKIN_MSGMAP* WindowImplBase::GetMessageMap() const {
    return GetThisMessageMap();
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // Every notification goes through NotifyPump, which searches the map chain from GetMessageMap.
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // Matching is by exact control name; any other name does nothing here, so a derived OnClick
    // can handle its own controls and call this for the four caption buttons.
    const CSkinString sCtrlName = msg.pSender->GetName();
    if (sCtrlName == L"closebtn") {
        // Close posts WM_CLOSE with IDOK as wParam, the value ShowModal returns.
        Close(IDOK);
    } else if (sCtrlName == L"minbtn") {
        // These go through WM_SYSCOMMAND so OnSysCommand can swap the maximise and restore
        // buttons.
        SendMessageW(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (sCtrlName == L"maxbtn") {
        SendMessageW(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (sCtrlName == L"restorebtn") {
        SendMessageW(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/,
                                       BOOL& /*bHandled*/) {
    // Only Return and Escape key-downs reach ResponseDefaultKeyEvent. bHandled is left untouched;
    // the result is the only answer.
    if (uMsg == WM_KEYDOWN &&
        (wParam == static_cast<WPARAM>(VK_RETURN) || wParam == static_cast<WPARAM>(VK_ESCAPE))) {
        return ResponseDefaultKeyEvent(wParam);
    }
    return FALSE;
}

// The base answers TRUE for Escape and FALSE for Return and any other key; derived windows
// override this to react to the keys.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == static_cast<WPARAM>(VK_RETURN)) return FALSE;
    if (wParam == static_cast<WPARAM>(VK_ESCAPE)) return TRUE;
    return FALSE;
}

CControlUI* WindowImplBase::CreateControl(LPCWSTR /*pstrClass*/) {
    return nullptr;
}

void WindowImplBase::InitWindow() {}

// Without CS_DBLCLKS the system sends the window no double-click messages.
UINT WindowImplBase::GetClassStyle() const {
    return CS_DBLCLKS;
}

LONG WindowImplBase::GetStyle() {
    const LONG styleValue = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    // The current style minus the title-bar bits. For example, WS_OVERLAPPEDWINDOW comes back
    // without WS_CAPTION but with its sizing border and system-menu bits.
    return styleValue & ~static_cast<LONG>(WS_CAPTION);
}

void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
    // Runs after WM_NCDESTROY, when the window is gone. It undoes the two registrations made in
    // OnCreate and reaps the whole control tree from the root.
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

// ---------------------------------------------------------------------------------------------
// Message routing
// ---------------------------------------------------------------------------------------------

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts TRUE, so a table handler that answers need not set it. Handlers that clear it let the
    // message fall through to the later stages.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCPAINT:
            lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DPICHANGED:
            lRes = OnDpiChanged(uMsg, wParam, lParam, bHandled);
            break;
        default:
            // Messages outside the table go straight on to HandleCustomMessage.
            bHandled = FALSE;
            break;
    }
    if (bHandled) return lRes;

    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;

    // What the custom handler returned without claiming the message is no answer.
    lRes = 0;
    // The paint manager writes its result into lRes; true means it answered the message.
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    // Last resort: the base HandleMessage calls m_OldWndProc.
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // By default nothing is claimed, so the paint manager and the default procedure see the
    // message.
    bHandled = FALSE;
    return 0;
}

// The handlers the window base leaves to the paint manager and the default procedure.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Clearing bHandled passes the message on to HandleCustomMessage, the paint manager and the
    // default procedure. The same holds for each stub down to OnMouseMove; derived windows
    // override them.
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    LONG styleValue = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    // The caption bits are dropped and the window clips its children and siblings when painting.
    styleValue &= ~static_cast<LONG>(WS_CAPTION);
    ::SetWindowLongW(m_hWnd, GWL_STYLE,
                     styleValue | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // SWP_FRAMECHANGED makes the system recalculate the frame with the new style, so OnNcCalcSize
    // takes effect. The client rect always starts at 0,0, so this also moves the window to 0,0 and
    // sizes it to its former client area.
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rcClient);
    ::SetWindowPos(m_hWnd, nullptr, rcClient.left, rcClient.top, rcClient.right - rcClient.left,
                   rcClient.bottom - rcClient.top, SWP_FRAMECHANGED);

    // Init comes before the builder, so the controls are built against a paint manager that
    // already knows the window.
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);

    CControlUI* pRoot = nullptr;
    {
        const CSkinString layout = GetLayoutFile();
        CDialogBuilder builder;
        // This object is the builder's callback for CreateControl. The builder lives only within
        // this block.
        pRoot = builder.Create(layout.GetData(), nullptr, this, &m_PaintManager, nullptr);
    }
    if (pRoot == nullptr) {
        // Without its layout the window is nothing; the process cannot go on.
        ::MessageBoxW(nullptr, kLayoutErrorText, kLayoutErrorCaption, MB_ICONERROR);
        ::ExitProcess(1);
    }
    // AttachDialog comes before AddNotifier, and InitWindow runs after both, so InitWindow can
    // find controls by name and its notifications reach Notify.
    m_PaintManager.AttachDialog(pRoot);
    m_PaintManager.AddNotifier(this);

    InitWindow();
    // Answered, so WM_CREATE does not reach the default procedure; returning 0 lets creation go
    // on.
    bHandled = TRUE;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Non-client area
// ---------------------------------------------------------------------------------------------

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // While minimised, the message goes on down the chain unchanged.
    if (::IsIconic(m_hWnd)) {
        bHandled = FALSE;
        return 0;
    }
    // No frame to repaint: answer as the default would, without its painting.
    return (wParam == 0) ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // With wParam nonzero, lParam is NCCALCSIZE_PARAMS and rgrc[0] holds the proposed window rect
    // to turn into the client rect; with zero it is a plain RECT. Leaving it unchanged keeps no
    // frame.
    LPRECT pRect = wParam ? &reinterpret_cast<LPNCCALCSIZE_PARAMS>(lParam)->rgrc[0]
                          : reinterpret_cast<LPRECT>(lParam);
    if (pRect == nullptr || !::IsZoomed(m_hWnd)) return 0;  // the whole window is client area
    // Maximised, the client area is the work area exactly, wherever that lies on the screen.
    *pRect = NearestMonitor(m_hWnd).rcWork;
    return WVR_REDRAW;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Nothing is drawn, so no system frame or caption ever appears.
    bHandled = TRUE;
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // GET_X_LPARAM and GET_Y_LPARAM are signed, so points on monitors left of or above the primary
    // one keep their negative coordinates.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);

    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rcClient);

    // Edges resize only when not maximised. Example: a size box of 4 on each side and a 400x300
    // client: (1,2) is HTTOPLEFT, (200,2) is HTTOP, and (398,150) is HTRIGHT, since 398 > 396.
    if (!::IsZoomed(m_hWnd)) {
        const RECT rcSizeBox = m_PaintManager.GetSizeBox();
        if (pt.y < rcClient.top + rcSizeBox.top) {
            if (pt.x < rcClient.left + rcSizeBox.left) return HTTOPLEFT;
            if (pt.x > rcClient.right - rcSizeBox.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > rcClient.bottom - rcSizeBox.bottom) {
            if (pt.x < rcClient.left + rcSizeBox.left) return HTBOTTOMLEFT;
            if (pt.x > rcClient.right - rcSizeBox.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < rcClient.left + rcSizeBox.left) return HTLEFT;
        if (pt.x > rcClient.right - rcSizeBox.right) return HTRIGHT;
    }

    // The caption rect's left and right are insets from the client edges, while its top and bottom
    // are offsets from the top.
    const RECT rcCaption = m_PaintManager.GetCaptionRect();
    if (pt.x >= rcClient.left + rcCaption.left && pt.x < rcClient.right - rcCaption.right &&
        pt.y >= rcCaption.top && pt.y < rcCaption.bottom) {
        // A point in the band over no control stays HTCLIENT. Over a control, its class decides
        // between HTCAPTION, which lets the system drag the window, and HTCLIENT.
        CControlUI* pControl = m_PaintManager.FindControl(pt);
        if (pControl != nullptr) {
            const CSkinString className = pControl->GetClass();
            bool clickable = false;
            // Case-insensitive comparison against each clickable class name.
            for (LPCWSTR name : kClickableClasses) {
                clickable = clickable || className.CompareNoCase(name) == 0;
            }
            if (!clickable) return HTCAPTION;
        }
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    // The limits are written in place and the message still goes on down the chain.
    bHandled = FALSE;
    auto* lpMMI = reinterpret_cast<LPMINMAXINFO>(lParam);
    if (lpMMI == nullptr) return 0;
    const MONITORINFO oMonitor = NearestMonitor(m_hWnd);
    RECT rcWork = oMonitor.rcWork;
    ::OffsetRect(&rcWork, -oMonitor.rcMonitor.left, -oMonitor.rcMonitor.top);

    lpMMI->ptMaxPosition.x = rcWork.left;
    lpMMI->ptMaxPosition.y = rcWork.top;
    lpMMI->ptMaxTrackSize.x = rcWork.right - rcWork.left;
    lpMMI->ptMaxTrackSize.y = rcWork.bottom - rcWork.top;
    // The minimum track size comes from the skin's minimum size.
    lpMMI->ptMinTrackSize.x = m_PaintManager.GetMinInfo().cx;
    lpMMI->ptMinTrackSize.y = m_PaintManager.GetMinInfo().cy;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Left unhandled, so the paint manager also sees WM_SIZE and lays out the controls.
    bHandled = FALSE;
    // No region change while minimised.
    if (::IsIconic(m_hWnd)) return 0;
    const SIZE szRoundCorner = m_PaintManager.GetRoundCorner();
    RECT rcWnd = {0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &rcWnd);
    ::OffsetRect(&rcWnd, -rcWnd.left, -rcWnd.top);
    // Example: a 400x300 window gets a region from (0,0) to (401,301).
    rcWnd.right++;
    rcWnd.bottom++;
    // Also without rounding: the window always carries a region of its current size.
    HRGN hRgn = ::CreateRoundRectRgn(rcWnd.left, rcWnd.top, rcWnd.right, rcWnd.bottom,
                                     szRoundCorner.cx, szRoundCorner.cy);
    // Once SetWindowRgn succeeds, the system owns the region; only on failure is it deleted here.
    if (hRgn != nullptr && ::SetWindowRgn(m_hWnd, hRgn, TRUE) == 0) ::DeleteObject(hRgn);
    return 0;
}

LRESULT WindowImplBase::OnDpiChanged(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // LOWORD(wParam) is the new horizontal DPI.
    m_PaintManager.SetWindowDpi(LOWORD(wParam));
    // The suggested place keeps the window where it was on the desktop at its new size.
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    // A maximised or minimised window keeps the placement the system gave it.
    if (suggested != nullptr && !::IsZoomed(m_hWnd) && !::IsIconic(m_hWnd)) {
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // SC_CLOSE becomes a WM_CLOSE sent to the window itself, so OnClose and its overrides run
    // rather than the default close.
    if (wParam == SC_CLOSE) {
        bHandled = TRUE;
        SendMessageW(WM_CLOSE);
        return 0;
    }
    // The zoom state is recorded before the default procedure carries out the command, so a change
    // can be detected after it.
    const bool bZoomed = ::IsZoomed(m_hWnd) != FALSE;
    const LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if ((::IsZoomed(m_hWnd) != FALSE) != bZoomed) {
        // On a change, the button matching the new state is swapped in. If the window was
        // maximised and is now restored, maxbtn shows and restorebtn hides. Nothing changes unless
        // the layout has both buttons.
        CControlUI* pbtnMax = m_PaintManager.FindControl(L"maxbtn");
        CControlUI* pbtnRestore = m_PaintManager.FindControl(L"restorebtn");
        if (pbtnMax != nullptr && pbtnRestore != nullptr) {
            pbtnMax->SetVisible(bZoomed);
            pbtnRestore->SetVisible(!bZoomed);
        }
    }
    // A restore goes on down the chain, so the paint manager repaints the restored window.
    if ((wParam & 0xFFF0) == SC_RESTORE) bHandled = FALSE;
    return lRes;
}
