// The paint manager's message dispatch: the process-wide message loop and pre-translation, and
// the paint window's messages turned into events for the controls.
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/win_kernel.h"
#include "skinframe/controls/control.h"
#include "skinframe/controls/other_controls.h"
#include "skinframe/paint_manager.h"
#include "skinframe/paint_manager_internal.h"
#include "skinframe/ui_rect.h"

namespace {

// 0xF1 is the caret's blink timer.
constexpr UINT kCaretTimerId = 0xF1;
// Notifications of child windows come back to them under this offset ("reflected").
constexpr UINT kReflectBase = 0x2000;
constexpr UINT kToolInfoSize = 48;
constexpr DWORD kDefaultHoverTime = 400;

POINT PointFromLParam(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

struct ShortcutSearch {
    WCHAR ch;
    bool pickNext;
};

CControlUI* FindFromShortcut(CControlUI* pThis, LPVOID pData) {
    if (!pThis->IsVisible()) return nullptr;
    auto* search = static_cast<ShortcutSearch*>(pData);
    const WCHAR shortcut = pThis->GetShortcut();
    if (shortcut != 0 && static_cast<WCHAR>(std::towupper(shortcut)) == search->ch) {
        search->pickNext = true;
    }
    // A label hands its shortcut on to the next control in walk order.
    if (std::wcsstr(pThis->GetClass(), L"LabelUI") != nullptr) return nullptr;
    return search->pickNext ? pThis : nullptr;
}

}  // namespace

using skin::kDelayedCleanupMessage;
using skin::MakeEvent;

// Runs until WM_QUIT, for which GetMessageW returns 0. Each message goes first to the managers'
// pre-translation; it is translated into character messages and dispatched to its window procedure
// only when no manager claims it.
void CPaintManagerUI::MessageLoop() {
    MSG msg = {};
    // GetMessageW answers -1 on failure; that ends the loop too rather than spinning on it.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// Returns true when a manager consumed the message, in which case MessageLoop neither translates
// nor dispatches it.
bool CPaintManagerUI::TranslateMessage(const MSG* pMsg) {
    if (!pMsg) return false;
    const LONG style = ::GetWindowLongW(pMsg->hwnd, GWL_STYLE);
    if ((static_cast<DWORD>(style) & WS_CHILD) != 0) {
        // A child window's message: every manager whose paint window is among its ancestors
        // gets a look; only an accelerator can keep it from being dispatched.
        for (size_t i = 0; i < m_aPreMessages.size(); ++i) {
            CPaintManagerUI* manager = m_aPreMessages[i];
            for (HWND parent = ::GetParent(pMsg->hwnd); parent != nullptr;
                 parent = ::GetParent(parent)) {
                // The handlers called below can add or remove managers; once this slot no longer
                // holds the same manager, the walk up for it stops rather than going on with a
                // stale entry.
                if (i >= m_aPreMessages.size() || m_aPreMessages[i] != manager) break;
                // The test passes when the message's own window is this manager's paint window or
                // when the ancestor being visited is; it is applied at each step of the walk up.
                if (pMsg->hwnd != manager->GetPaintWindow() && parent != manager->GetPaintWindow())
                    continue;
                if (manager->TranslateAccelerator(pMsg)) return true;
                LRESULT lRes = 0;
                // The result is not used: for a child window only an accelerator stops dispatch.
                manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
            }
        }
        return false;
    }
    // A top-level window's message goes only to the first manager whose paint window it is, and
    // that manager's answer is returned.
    for (CPaintManagerUI* manager : m_aPreMessages) {
        if (pMsg->hwnd != manager->GetPaintWindow()) continue;
        if (manager->TranslateAccelerator(pMsg)) return true;
        LRESULT lRes = 0;
        return manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
    }
    return false;
}

// GetKeyState returns a negative SHORT when the key's high bit is set, meaning it is down. Each
// pressed key adds its flag, so Ctrl and Shift held together give SKIN_KEYSTATE_CONTROL |
// SKIN_KEYSTATE_SHIFT; mouse buttons are read the same way.
WORD CPaintManagerUI::MapKeyState() {
    WORD state = 0;
    if (::GetKeyState(VK_CONTROL) < 0) state |= SKIN_KEYSTATE_CONTROL;
    if (::GetKeyState(VK_RBUTTON) < 0) state |= SKIN_KEYSTATE_RBUTTON;
    if (::GetKeyState(VK_LBUTTON) < 0) state |= SKIN_KEYSTATE_LBUTTON;
    if (::GetKeyState(VK_SHIFT) < 0) state |= SKIN_KEYSTATE_SHIFT;
    if (::GetKeyState(VK_MENU) < 0) state |= SKIN_KEYSTATE_ALT;
    return state;
}

// ---------------------------------------------------------------------------------------------
// Message handling
// ---------------------------------------------------------------------------------------------

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // Filters run in registration order, and the first that sets bHandled wins: its result becomes
    // lRes and the built-in handling below is skipped.
    for (size_t i = 0; i < m_aPreMessageFilters.size(); ++i) {
        BOOL bHandled = FALSE;
        const LRESULT result =
            m_aPreMessageFilters[i]->MessageHandler(uMsg, wParam, lParam, bHandled);
        if (bHandled) {
            lRes = result;
            return true;
        }
    }
    switch (uMsg) {
        case WM_KEYDOWN: {
            // Tab is the only key press handled here; every other key goes on to dispatch.
            if (wParam != static_cast<WPARAM>(VK_TAB)) break;
            // A visible, enabled, focused rich edit that wants Tab gets the key itself: returning
            // false lets the message be dispatched to it.
            if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
                std::wcsstr(m_pFocus->GetClass(), L"RichEditUI") != nullptr) {
                auto* richEdit = static_cast<CRichEditUI*>(m_pFocus->GetInterface(L"RichEdit"));
                if (richEdit && richEdit->IsWantTab()) return false;
            }
            // Focus moves forward, or backward while Shift is down (GetKeyState negative), and
            // returning true swallows the Tab.
            SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
            return true;
        }
        case WM_SYSKEYDOWN: {
            // Alt-key presses reach the focused control as UIEVENT_SYSKEY but are never consumed
            // here, so dispatch still sees them.
            if (m_pFocus) {
                TEventUI event = MakeEvent(UIEVENT_SYSKEY, nullptr, m_ptLastMousePos);
                event.chKey = static_cast<WORD>(wParam);
                event.wKeyState = MapKeyState();
                m_pFocus->Event(event);
            }
            break;
        }
        case WM_SYSCHAR: {
            if (!m_pRoot) break;
            // The typed character is upper-cased once here; FindFromShortcut upper-cases each
            // control's shortcut before comparing, so Alt+n and Alt+N find the same control.
            ShortcutSearch search{static_cast<WCHAR>(std::towupper(static_cast<wint_t>(wParam))),
                                  false};
            CControlUI* control = m_pRoot->FindControl(
                FindFromShortcut, &search, UIFIND_ENABLED | UIFIND_ME_FIRST | UIFIND_TOP_FIRST);
            if (control) {
                // A match takes focus, is activated, and the character is consumed.
                control->SetFocus();
                control->Activate();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

// Always reports the message handled. lRes is the child's reply to uMsg offset by kReflectBase, so
// WM_NOTIFY (0x004E) reaches the child as 0x204E.
bool CPaintManagerUI::ReflectToChild(HWND hWndChild, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                     LRESULT& lRes) {
    lRes = ::SendMessageW(hWndChild, uMsg + kReflectBase, wParam, lParam);
    return true;
}

// Returns true when the message is handled here with lRes as its answer, false otherwise; many
// cases act on the message and still return false. Without a paint window nothing is done.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (!m_hWndPaint) return false;
    // Queued notifications are delivered both before and after the message is handled; cases that
    // return early skip the second delivery.
    DeliverQueuedNotifications();

    // Filters see the message before the built-in handling; the first to set bHandled ends it with
    // its own result.
    for (size_t i = 0; i < m_aMessageFilters.size(); ++i) {
        BOOL bHandled = FALSE;
        const LRESULT result = m_aMessageFilters[i]->MessageHandler(uMsg, wParam, lParam, bHandled);
        if (bHandled) {
            lRes = result;
            return true;
        }
    }

    switch (uMsg) {
        case WM_SIZE: {
            // The focused control hears of the resize, and the root is only marked for layout,
            // which happens on the next paint.
            if (m_pFocus) {
                TEventUI event = MakeEvent(UIEVENT_WINDOWSIZE, m_pFocus, {0, 0});
                m_pFocus->Event(event);
            }
            if (m_pRoot) m_pRoot->NeedUpdate();
            return true;
        }
        case WM_PAINT:
            return OnPaint();
        case WM_CLOSE: {
            // On close, the hovered control gets a leave and the pressed control a button-up, as
            // if the mouse had gone away, then focus passes to the owner window, if there is one.
            TEventUI event = MakeEvent(0, nullptr, m_ptLastMousePos);
            if (m_pEventHover) {
                event.Type = UIEVENT_MOUSELEAVE;
                event.pSender = m_pEventHover;
                m_pEventHover->Event(event);
            }
            if (m_pEventClick) {
                event.Type = UIEVENT_BUTTONUP;
                event.pSender = m_pEventClick;
                m_pEventClick->Event(event);
            }
            SetFocus(nullptr);
            if (HWND owner = ::GetWindow(m_hWndPaint, GW_OWNER)) ::SetFocus(owner);
            break;
        }
        case WM_ERASEBKGND:
            // A nonzero answer tells the system the background is erased; painting covers its area
            // from the offscreen buffer.
            lRes = 1;
            return true;
        case WM_SETCURSOR: {
            // Only the client area is handled, so borders and caption keep the system's cursor.
            // While the mouse is captured, the cursor is left as it is.
            if (LOWORD(static_cast<DWORD_PTR>(lParam)) != HTCLIENT) break;
            if (m_bMouseCapture) return true;
            POINT pt = {0, 0};
            ::GetCursorPos(&pt);
            ::ScreenToClient(m_hWndPaint, &pt);
            CControlUI* control = FindControl(pt);
            // Without a control under the cursor that carries UIFLAG_SETCURSOR, the message is
            // left unhandled.
            if (!control || (control->GetControlFlags() & UIFLAG_SETCURSOR) == 0) break;
            TEventUI event = MakeEvent(UIEVENT_SETCURSOR, nullptr, pt);
            event.wParam = wParam;
            event.lParam = lParam;
            event.wKeyState = MapKeyState();
            control->Event(event);
            return true;
        }
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            if (!info) break;
            // Only positive limits override; a zero keeps the system's own. Example: a minimum of
            // {320, 0} sets ptMinTrackSize.x to 320 and leaves y alone.
            const SIZE minSize = GetMinInfo();
            const SIZE maxSize = GetMaxInfo();
            if (minSize.cx > 0) info->ptMinTrackSize.x = minSize.cx;
            if (minSize.cy > 0) info->ptMinTrackSize.y = minSize.cy;
            if (maxSize.cx > 0) info->ptMaxTrackSize.x = maxSize.cx;
            if (maxSize.cy > 0) info->ptMaxTrackSize.y = maxSize.cy;
            break;
        }
        case WM_NOTIFY: {
            // A null header is claimed without reflecting anything.
            if (lParam == 0) return true;
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            return ReflectToChild(header->hwndFrom, uMsg, wParam, lParam, lRes);
        }
        case WM_CONTEXTMENU: {
            // Context-menu coordinates arrive in screen space, unlike the client-space button
            // messages below.
            POINT pt = PointFromLParam(lParam);
            ::ScreenToClient(m_hWndPaint, &pt);
            m_ptLastMousePos = pt;
            // Only a press in progress gets the menu event, and that press is ended here with
            // capture released; WM_RBUTTONUP is not handled in this switch, so this is what closes
            // a right-button press.
            if (!m_pEventClick) break;
            ReleaseCapture();
            CControlUI* click = m_pEventClick;
            TEventUI event = MakeEvent(UIEVENT_CONTEXTMENU, click, pt);
            event.wKeyState = LOWORD(wParam);
            // The event's lParam carries the pointer of the control that was pressed.
            event.lParam = reinterpret_cast<LPARAM>(click);
            click->Event(event);
            m_pEventClick = nullptr;
            break;
        }
        case WM_KEYDOWN: {
            if (!m_pFocus) break;
            CControlUI* focus = m_pFocus;
            // Recorded before the event so that a control destroyed by its own key leaves no trace.
            m_pEventKey = focus;
            TEventUI event = MakeEvent(UIEVENT_KEYDOWN, nullptr, m_ptLastMousePos);
            event.chKey = static_cast<WORD>(wParam);
            event.wKeyState = MapKeyState();
            focus->Event(event);
            break;
        }
        case WM_KEYUP: {
            // Key-up goes to the control that got the key-down, even if focus has moved since, and
            // only once.
            if (!m_pEventKey) break;
            TEventUI event = MakeEvent(UIEVENT_KEYUP, nullptr, m_ptLastMousePos);
            event.chKey = static_cast<WORD>(wParam);
            event.wKeyState = MapKeyState();
            m_pEventKey->Event(event);
            m_pEventKey = nullptr;
            break;
        }
        case WM_CHAR: {
            if (!m_pFocus) break;
            TEventUI event = MakeEvent(UIEVENT_CHAR, nullptr, m_ptLastMousePos);
            event.chKey = static_cast<WORD>(wParam);
            event.wKeyState = MapKeyState();
            m_pFocus->Event(event);
            break;
        }
        case WM_COMMAND:
        // These messages carry the child window's handle in lParam; without one there is nothing
        // to reflect to.
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            if (lParam == 0) break;
            return ReflectToChild(reinterpret_cast<HWND>(lParam), uMsg, wParam, lParam, lRes);
        case WM_SYSCOMMAND:
            // The system keeps the low four bits of the command for itself, hence the mask. A
            // restore asks the next layered paint to redraw the whole client area. Every system
            // command is reported handled.
            if ((wParam & 0xFFF0) == SC_RESTORE) m_bRestoreRepaint = true;
            return true;
        case WM_TIMER: {
            const UINT id = LOWORD(wParam);
            // Caret blink: the caret rectangle is repainted and its shown state flipped, so
            // DrawCaret draws it on every other tick.
            if (id == kCaretTimerId) {
                if (!ui::RectEmpty(m_rtCaret)) Invalidate(m_rtCaret);
                m_bCaretShowing = !m_bCaretShowing;
                break;
            }
            // Only the first live timer of this window with the matching uWinTimer is delivered,
            // and the control receives its nLocalID in event.wParam; killed entries are skipped.
            for (size_t i = 0; i < m_aTimers.size(); ++i) {
                const TTimerInfo* timer = m_aTimers[i];
                if (timer->hWnd != m_hWndPaint || timer->uWinTimer != id || timer->bKilled)
                    continue;
                CControlUI* owner = timer->pSender;
                TEventUI event = MakeEvent(UIEVENT_TIMER, owner, {0, 0});
                event.wParam = timer->nLocalID;
                owner->Event(event);
                break;
            }
            break;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(lParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            ::SetFocus(m_hWndPaint);
            const POINT pt = PointFromLParam(lParam);
            m_ptLastMousePos = pt;
            CControlUI* control = FindControl(pt);
            // A control that belongs to another manager is left alone.
            if (!control || control->GetManager() != this) break;
            // Recorded before SetFocus so the check below can tell whether the focus change
            // cleared or replaced the press.
            m_pEventClick = control;
            control->SetFocus();
            SetCapture();
            // The focus change may have taken the control away.
            if (m_pEventClick != control) break;
            TEventUI event = MakeEvent(
                uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_RBUTTONDOWN, control, pt);
            event.wParam = wParam;
            event.lParam = lParam;
            // The low word of wParam carries the MK_ button and key flags.
            event.wKeyState = LOWORD(wParam);
            control->Event(event);
            break;
        }
        case WM_LBUTTONUP: {
            const POINT pt = PointFromLParam(lParam);
            m_ptLastMousePos = pt;
            // A release with no recorded press is dropped, such as one whose press began outside
            // the window.
            if (!m_pEventClick) break;
            ReleaseCapture();
            CControlUI* click = m_pEventClick;
            TEventUI event = MakeEvent(UIEVENT_BUTTONUP, click, pt);
            event.wParam = wParam;
            event.lParam = lParam;
            event.wKeyState = LOWORD(wParam);
            click->Event(event);
            m_pEventClick = nullptr;
            break;
        }
        // A double click opens a press as a button-down does, so the following WM_LBUTTONUP is
        // delivered as UIEVENT_BUTTONUP and releases capture.
        case WM_LBUTTONDBLCLK: {
            ::SetFocus(m_hWndPaint);
            const POINT pt = PointFromLParam(lParam);
            m_ptLastMousePos = pt;
            CControlUI* control = FindControl(pt);
            if (!control || control->GetManager() != this) break;
            SetCapture();
            m_pEventClick = control;
            TEventUI event = MakeEvent(UIEVENT_DBLCLICK, control, pt);
            event.wKeyState = LOWORD(wParam);
            control->Event(event);
            break;
        }
        case WM_MOUSEWHEEL: {
            POINT pt = PointFromLParam(lParam);
            ::ScreenToClient(m_hWndPaint, &pt);
            m_ptLastMousePos = pt;
            CControlUI* control = FindControl(pt);
            if (!control || control->GetManager() != this) break;
            // HIWORD is cast to short to recover the sign; event.wParam is 1 for a negative delta
            // such as -120 and 0 otherwise.
            const int delta = static_cast<short>(HIWORD(wParam));
            TEventUI event = MakeEvent(UIEVENT_SCROLLWHEEL, control, {0, 0});
            event.wParam = delta < 0 ? 1 : 0;
            event.lParam = lParam;
            event.wKeyState = MapKeyState();
            control->Event(event);
            // The content may have moved under the mouse: work the hover out again.
            ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0,
                           MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
            break;
        }
        case WM_MOUSEHOVER:
            if (OnMouseHover(lParam)) return true;
            break;
        case WM_MOUSELEAVE: {
            // Leaving the window hides the tooltip, and a synthetic move to (-1, -1), outside the
            // client area, makes OnMouseMove work out the hover as for a point outside the window.
            if (m_hwndTooltip)
                ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE,
                               reinterpret_cast<LPARAM>(&m_ToolTip));
            if (m_bMouseTracking)
                ::SendMessageW(m_hWndPaint, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
            // Cleared only after the synthetic move, so that move does not request tracking again.
            m_bMouseTracking = false;
            break;
        }
        case kDelayedCleanupMessage: {
            std::vector<CControlUI*> delayed;
            // Swapped out first: a deletion that queues further controls adds them to the member
            // vector for a later message instead of changing the vector being walked.
            delayed.swap(m_aDelayedCleanup);
            for (CControlUI* control : delayed) delete control;
            break;
        }
        default:
            break;
    }

    DeliverQueuedNotifications();
    return false;
}

// Hover and leave notices are requested once per tracking period; the WM_MOUSEHOVER and
// WM_MOUSELEAVE handling clears m_bMouseTracking, and the next move asks again.
void CPaintManagerUI::OnMouseMove(LPARAM lParam) {
    if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWndPaint;
        // The hover delay matches the tooltip's initial delay, so WM_MOUSEHOVER, which shows the
        // tip, comes after the wait a tooltip would use itself.
        tme.dwHoverTime = m_hwndTooltip == nullptr
                              ? kDefaultHoverTime
                              : static_cast<DWORD>(::SendMessageW(m_hwndTooltip, TTM_GETDELAYTIME,
                                                                  TTDT_INITIAL, 0));
        ::_TrackMouseEvent(&tme);
        m_bMouseTracking = true;
    }
    const POINT pt = PointFromLParam(lParam);
    m_ptLastMousePos = pt;
    CControlUI* newHover = FindControl(pt);
    // Over a control of another manager nothing changes, not even the hover.
    if (newHover && newHover->GetManager() != this) return;

    // Leave comes before enter: the old control hears UIEVENT_MOUSELEAVE and the tooltip is hidden
    // before the new one hears UIEVENT_MOUSEENTER.
    if (newHover != m_pEventHover && m_pEventHover) {
        CControlUI* old = m_pEventHover;
        TEventUI event = MakeEvent(UIEVENT_MOUSELEAVE, old, pt);
        old->Event(event);
        m_pEventHover = nullptr;
        if (m_hwndTooltip)
            ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE,
                           reinterpret_cast<LPARAM>(&m_ToolTip));
    }
    if (newHover != m_pEventHover && newHover) {
        // Recorded before the event: a control destroyed while entering is forgotten again.
        m_pEventHover = newHover;
        TEventUI event = MakeEvent(UIEVENT_MOUSEENTER, newHover, pt);
        newHover->Event(event);
    }
    // While a button is held, moves go to the pressed control even outside its bounds; otherwise
    // they go to the hover control, and only if it is still recorded after entering.
    if (m_pEventClick) {
        TEventUI event = MakeEvent(UIEVENT_MOUSEMOVE, m_pEventClick, pt);
        m_pEventClick->Event(event);
    } else if (newHover && m_pEventHover == newHover) {
        TEventUI event = MakeEvent(UIEVENT_MOUSEMOVE, newHover, pt);
        newHover->Event(event);
    }
}

// Returns false only when no control is under the point, leaving the message unhandled.
bool CPaintManagerUI::OnMouseHover(LPARAM lParam) {
    // Hover tracking ends with each WM_MOUSEHOVER; clearing the flag lets the next move request it
    // again.
    m_bMouseTracking = false;
    const POINT pt = PointFromLParam(lParam);
    if (!FindControl(pt)) return false;
    if (m_pEventHover) {
        TEventUI event = MakeEvent(UIEVENT_MOUSEHOVER, m_pEventHover, pt);
        m_pEventHover->Event(event);
    }
    // Looked up again: the hover event may have changed the tree.
    CControlUI* control = FindControl(pt);
    if (!control) return true;
    const CSkinString tip = control->GetToolTip();
    if (tip.IsEmpty()) return true;

    // The tool's text pointer points into m_sToolTipText, which outlives this call, since the
    // tooltip window reads the text later.
    m_sToolTipText.assign(tip.GetData());
    m_ToolTip = {};
    m_ToolTip.cbSize = kToolInfoSize;
    m_ToolTip.uFlags = TTF_IDISHWND;
    m_ToolTip.hwnd = m_hWndPaint;
    // With TTF_IDISHWND the tool is identified by the paint window's handle, so a single tool
    // serves the whole window and is moved to each hovered control's rectangle.
    m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    m_ToolTip.hinst = m_hInstance;
    m_ToolTip.lpszText = m_sToolTipText.data();
    m_ToolTip.rect = control->GetPos();
    // The tooltip window is created and the tool added once; later hovers update that same tool
    // with TTM_SETTOOLINFO.
    if (m_hwndTooltip == nullptr) {
        m_hwndTooltip =
            ::CreateWindowExW(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              m_hWndPaint, nullptr, m_hInstance, nullptr);
        ::SendMessageW(m_hwndTooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    }
    ::SendMessageW(m_hwndTooltip, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
    ::SendMessageW(m_hwndTooltip, TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    ::SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_ToolTip));
    return true;
}
