/*
 * Implements the base skin control. It stores layout constraints, colours, texts and flags, and
 * turns each change into either a repaint of its own rectangle (Invalidate) or a layout request
 * through the parent and manager (NeedParentUpdate). SetPos records the rectangle a layout pass
 * hands down, repaints the area it left and entered, and fires OnSize. Events pass through the
 * OnEvent listeners before DoEvent, and whatever DoEvent does not consume bubbles to the parent's
 * DoEvent. DoPaint clips the item rectangle to the paint rectangle into m_rcPaint, then paints
 * background colour, background image, status image, text and border in that order.
 */
#include "skinframe/controls/control.h"

#include <cwchar>

#include "platform/win_user.h"
#include "skinframe/paint_manager.h"
#include "skinframe/render.h"
#include "skinframe/ui_attr.h"
#include "skinframe/ui_rect.h"

CControlUI::CControlUI() = default;

// The OnDestroy listeners run first, while the control is still whole; only then is the manager
// handed this pointer through ReapObjects.
CControlUI::~CControlUI() {
    OnDestroy(this);
    if (m_pManager) m_pManager->ReapObjects(this);
}

CSkinString CControlUI::GetName() const {
    return m_sName;
}

void CControlUI::SetName(LPCWSTR pstrName) {
    // A null pointer is stored as an empty string, and the other string setters here do the same.
    m_sName = pstrName ? pstrName : L"";
}

LPCWSTR CControlUI::GetClass() const {
    return L"ControlUI";
}

LPVOID CControlUI::GetInterface(LPCWSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"Control") == 0) return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const {
    return 0;
}

bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

CPaintManagerUI* CControlUI::GetManager() const {
    return m_pManager;
}

// With bInit the control initialises only when a parent is given, so a control attached without a
// parent is not initialised here.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // A virtual window name set before the control was attached is reported to the new manager at
    // this point.
    if (m_pManager && !m_sVirtualWnd.IsEmpty()) m_pManager->UsedVirtualWnd(true);
    if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const {
    return m_pParent;
}

CSkinString CControlUI::GetText() const {
    return m_sText;
}

// The text is compared before it is assigned, so setting the same text again causes no repaint.
void CControlUI::SetText(LPCWSTR pstrText) {
    const CSkinString text(pstrText ? pstrText : L"");
    if (m_sText == text) return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor) {
    if (m_dwBackColor == dwBackColor) return;
    m_dwBackColor = dwBackColor;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor) {
    if (m_dwBorderColor == dwBorderColor) return;
    m_dwBorderColor = dwBorderColor;
    Invalidate();
}

void CControlUI::SetBorderSize(int nSize) {
    if (m_nBorderSize == nSize) return;
    m_nBorderSize = nSize;
    Invalidate();
}

// Unlike the other setters, this always repaints, even for the same image, and it restores an
// image that PaintBkImage cleared after a failed draw.
void CControlUI::SetBkImage(LPCWSTR pStrImage) {
    m_sBkImage = pStrImage ? pStrImage : L"";
    Invalidate();
}

const RECT& CControlUI::GetPos() const {
    return m_rcItem;
}

// Inverted sizes are clamped to zero before the re-entry check; for example {10,0,5,8} becomes
// {10,0,10,8}.
void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // A nested call, for example from an OnSize listener, is ignored, and the outer call's
    // rectangle stays in place.
    if (m_bSetPos) return;
    m_bSetPos = true;

    const RECT old = m_rcItem;
    m_rcItem = rc;
    // The rectangle is the result of the layout pass, so the pending update request is considered
    // served.
    m_bUpdateNeeded = false;
    // The repaint is limited to visible controls that actually moved or resized, and it covers
    // both the old place and the new one so no stale pixels remain.
    if (m_pManager && bNeedInvalidate && IsVisible() && !ui::RectEqual(old, rc)) {
        RECT area = ui::RectUnion(old, rc);
        if (!ui::RectEmpty(area)) m_pManager->Invalidate(area);
    }
    OnSize(this);
    m_bSetPos = false;
}

int CControlUI::GetWidth() const {
    return m_rcItem.right - m_rcItem.left;
}

int CControlUI::GetHeight() const {
    return m_rcItem.bottom - m_rcItem.top;
}

int CControlUI::GetX() const {
    return m_rcItem.left;
}

int CControlUI::GetY() const {
    return m_rcItem.top;
}

int CControlUI::DevicePixels(int value) const {
    // Stored sizes are skin pixels, and getters convert them through the manager; a control
    // without a manager returns the value unchanged.
    return m_pManager != nullptr ? m_pManager->ToDevicePixels(value) : value;
}

RECT CControlUI::DevicePixels(RECT rc) const {
    return m_pManager != nullptr ? m_pManager->ToDevicePixels(rc) : rc;
}

RECT CControlUI::GetPadding() const {
    return DevicePixels(m_rcPadding);
}

void CControlUI::SetPadding(RECT rcPadding) {
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const {
    return {DevicePixels(m_cXY.cx), DevicePixels(m_cXY.cy)};
}

void CControlUI::SetFixedXY(SIZE szXY) {
    // The offset matters only to floating controls, so only they ask for a new layout.
    m_cXY = szXY;
    if (m_bFloat) NeedParentUpdate();
}

int CControlUI::GetFixedWidth() const {
    return DevicePixels(m_cxyFixed.cx);
}

void CControlUI::SetFixedWidth(int cx) {
    // Negative widths are ignored silently. Unlike the min and max setters, an equal value is not
    // skipped, so it still requests a layout.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const {
    return DevicePixels(m_cxyFixed.cy);
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

int CControlUI::GetMinWidth() const {
    return DevicePixels(m_cxyMin.cx);
}

void CControlUI::SetMinWidth(int cx) {
    if (cx < 0 || m_cxyMin.cx == cx) return;
    m_cxyMin.cx = cx;
    NeedParentUpdate();
}

int CControlUI::GetMaxWidth() const {
    return DevicePixels(m_cxyMax.cx);
}

void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0 || m_cxyMax.cx == cx) return;
    m_cxyMax.cx = cx;
    NeedParentUpdate();
}

int CControlUI::GetMinHeight() const {
    return DevicePixels(m_cxyMin.cy);
}

void CControlUI::SetMinHeight(int cy) {
    if (cy < 0 || m_cxyMin.cy == cy) return;
    m_cxyMin.cy = cy;
    NeedParentUpdate();
}

int CControlUI::GetMaxHeight() const {
    return DevicePixels(m_cxyMax.cy);
}

void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0 || m_cxyMax.cy == cy) return;
    m_cxyMax.cy = cy;
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE /*szAvailable*/) {
    // The available space is ignored; the control asks for its fixed size in device pixels.
    return {GetFixedWidth(), GetFixedHeight()};
}

CSkinString CControlUI::GetToolTip() const {
    return m_sToolTip;
}

void CControlUI::SetToolTip(LPCWSTR pstrText) {
    m_sToolTip = pstrText ? pstrText : L"";
}

void CControlUI::SetToolTipWidth(int nWidth) {
    m_nTooltipWidth = nWidth;
}

int CControlUI::GetToolTipWidth() const {
    return m_nTooltipWidth;
}

WCHAR CControlUI::GetShortcut() const {
    return m_chShortcut;
}

void CControlUI::SetShortcut(WCHAR ch) {
    m_chShortcut = ch;
}

bool CControlUI::IsContextMenuUsed() const {
    return m_bMenuUsed;
}

void CControlUI::SetContextMenuUsed(bool bMenuUsed) {
    m_bMenuUsed = bMenuUsed;
}

const CSkinString& CControlUI::GetUserData() const {
    return m_sUserData;
}

void CControlUI::SetUserData(LPCWSTR pstrText) {
    m_sUserData = pstrText ? pstrText : L"";
}

UINT_PTR CControlUI::GetTag() const {
    return m_pTag;
}

void CControlUI::SetTag(UINT_PTR pTag) {
    m_pTag = pTag;
}

bool CControlUI::IsVisible() const {
    // Both the control's own flag and the flag the parent imposes must be set.
    return m_bVisible && m_bInternVisible;
}

void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    // The visibility is captured before the change, so toggling m_bVisible while the parent keeps
    // the control hidden requests no layout or repaint.
    const bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    // A control that stops being visible gives up keyboard focus.
    if (!IsVisible() && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
    if (IsVisible() != wasVisible) {
        // The old area must be repainted too when the control disappears.
        if (!IsVisible() && m_pManager && !ui::RectEmpty(m_rcItem))
            m_pManager->Invalidate(m_rcItem);
        NeedParentUpdate();
    }
}

void CControlUI::SetInternVisible(bool bVisible) {
    // There is no change check, repaint or layout request here; only focus is dropped when the
    // control is hidden.
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const {
    return m_bEnabled;
}

void CControlUI::SetEnabled(bool bEnabled) {
    if (m_bEnabled == bEnabled) return;
    m_bEnabled = bEnabled;
    Invalidate();
}

bool CControlUI::IsMouseEnabled() const {
    return m_bMouseEnabled;
}

void CControlUI::SetMouseEnabled(bool bEnabled) {
    m_bMouseEnabled = bEnabled;
}

bool CControlUI::IsKeyboardEnabled() const {
    return m_bKeyboardEnabled;
}

void CControlUI::SetKeyboardEnabled(bool bEnabled) {
    m_bKeyboardEnabled = bEnabled;
}

bool CControlUI::IsFocused() const {
    return m_bFocused;
}

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const {
    return m_bFloat;
}

void CControlUI::SetFloat(bool bFloat) {
    if (m_bFloat == bFloat) return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // Each flag filters this control before Proc is asked. With UIFIND_HITTEST, pData must point
    // to a POINT, and controls with mouse input disabled are never hit.
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) != 0 &&
        (!m_bMouseEnabled || !ui::RectContains(m_rcItem, *static_cast<const POINT*>(pData)))) {
        return nullptr;
    }
    return Proc(this, pData);
}

void CControlUI::Invalidate() {
    // Hidden or unattached controls repaint nothing.
    if (!IsVisible() || !m_pManager) return;
    // Only the part that the ancestors leave visible needs repainting.
    RECT rc = m_rcItem;
    // The rectangle is clipped by every ancestor in turn, and the walk stops without a repaint as
    // soon as one ancestor does not overlap it. For example, item {0,0,100,20} inside a parent at
    // {0,0,50,50} repaints only {0,0,50,20}.
    for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
        if (!ui::RectIntersect(rc, rc, parent->GetPos())) return;
    }
    m_pManager->Invalidate(rc);
}

bool CControlUI::IsUpdateNeeded() const {
    return m_bUpdateNeeded;
}

void CControlUI::NeedUpdate() {
    // A hidden control neither records the request nor tells the manager.
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // The manager is asked for a layout even when the parent is hidden and its NeedUpdate returned
    // early.
    if (m_pManager) m_pManager->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) const {
    // Every colour the painters use passes through here; the base class returns it unchanged.
    return dwColor;
}

void CControlUI::Init() {
    // DoInit runs before the OnInit listeners, so the listeners see an initialised control.
    DoInit();
    OnInit(this);
}

void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) {
    if (OnEvent(&event)) DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETCURSOR:
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
            return;
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            Invalidate();
            return;
        case UIEVENT_TIMER:
            // Timer and context menu notifications are sent only when a manager is attached, but
            // the event is consumed either way.
            if (m_pManager)
                m_pManager->SendNotify(this, SKIN_NOTIFY_TIMER, event.wParam, event.lParam);
            return;
        case UIEVENT_CONTEXTMENU:
            if (IsContextMenuUsed()) {
                if (m_pManager)
                    m_pManager->SendNotify(this, SKIN_NOTIFY_MENU, event.wParam, event.lParam);
                return;
            }
            // Without the menu flag, the context menu event falls through and bubbles to the
            // parent.
            break;
        default:
            break;
    }
    // What a control does not use goes to its container (a wheel over a label scrolls the list).
    if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    // A null name or value is ignored, and so is any name this method does not know.
    if (!pstrName || !pstrValue) return;
    const auto is = [pstrName](const wchar_t* name) { return std::wcscmp(pstrName, name) == 0; };
    if (is(L"pos")) {
        // The rectangle gives the offset from its left and top and the size from its differences.
        // For example, "10,20,110,50" gives offset {10,20}, width 100 and height 30. A right edge
        // left of the left edge yields a negative width, which SetFixedWidth rejects.
        const RECT rc = ui::ParseRect(pstrValue);
        SetFixedXY({rc.left, rc.top});
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (is(L"padding")) {
        SetPadding(ui::ParseRect(pstrValue));
    } else if (is(L"bkcolor") || is(L"bkcolor1")) {
        SetBkColor(ui::ParseColor(pstrValue));
    } else if (is(L"bordercolor")) {
        SetBorderColor(ui::ParseColor(pstrValue));
    } else if (is(L"focusbordercolor")) {
        // This is stored directly without a repaint; it takes effect at the next paint while
        // focused.
        m_dwFocusBorderColor = ui::ParseColor(pstrValue);
    } else if (is(L"bordersize")) {
        SetBorderSize(ui::ParseInt(pstrValue));
    } else if (is(L"bkimage")) {
        SetBkImage(pstrValue);
    } else if (is(L"width")) {
        SetFixedWidth(ui::ParseInt(pstrValue));
    } else if (is(L"height")) {
        SetFixedHeight(ui::ParseInt(pstrValue));
    } else if (is(L"minwidth")) {
        SetMinWidth(ui::ParseInt(pstrValue));
    } else if (is(L"minheight")) {
        SetMinHeight(ui::ParseInt(pstrValue));
    } else if (is(L"maxwidth")) {
        SetMaxWidth(ui::ParseInt(pstrValue));
    } else if (is(L"maxheight")) {
        SetMaxHeight(ui::ParseInt(pstrValue));
    } else if (is(L"name")) {
        SetName(pstrValue);
    } else if (is(L"text")) {
        SetText(pstrValue);
    } else if (is(L"tooltip")) {
        SetToolTip(pstrValue);
    } else if (is(L"userdata")) {
        SetUserData(pstrValue);
    } else if (is(L"enabled")) {
        SetEnabled(ui::ParseBool(pstrValue));
    } else if (is(L"mouse")) {
        SetMouseEnabled(ui::ParseBool(pstrValue));
    } else if (is(L"keyboard")) {
        SetKeyboardEnabled(ui::ParseBool(pstrValue));
    } else if (is(L"visible")) {
        SetVisible(ui::ParseBool(pstrValue));
    } else if (is(L"float")) {
        SetFloat(ui::ParseBool(pstrValue));
    } else if (is(L"shortcut")) {
        // Only the first character counts, and an empty value gives 0.
        SetShortcut(pstrValue[0]);
    } else if (is(L"menu")) {
        SetContextMenuUsed(ui::ParseBool(pstrValue));
    } else if (is(L"virtualwnd")) {
        SetVirtualWnd(pstrValue);
    }
}

// The list is parsed as name="value" pairs. A name is everything between the current position and
// the '=', so an extra space makes the next name start with a space; SetAttribute then ignores it
// instead of stopping. A value cannot contain a double quote. The method returns this for
// chaining.
CControlUI* CControlUI::ApplyAttributeList(LPCWSTR pstrList) {
    if (!pstrList) return this;
    const wchar_t* p = pstrList;
    while (*p) {
        const wchar_t* eq = std::wcschr(p, L'=');
        if (!eq) break;
        // For example, in width="20" height="10" the first pass reads name width and value 20,
        // then skips the single space so the next pass reads height.
        const CSkinString name(std::wstring(p, eq).c_str());
        if (eq[1] != L'"') break;
        const wchar_t* valueStart = eq + 2;
        const wchar_t* valueEnd = std::wcschr(valueStart, L'"');
        if (!valueEnd) break;
        const CSkinString value(std::wstring(valueStart, valueEnd).c_str());
        SetAttribute(name.GetData(), value.GetData());
        p = valueEnd + 1;
        if (*p == 0) break;
        if (*p != L' ') break;
        ++p;
    }
    return this;
}

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // m_rcPaint keeps the clipped area for PaintBkColor and DrawImage. A control outside the paint
    // rectangle, or one vetoed by an OnPaint listener, draws nothing.
    if (!ui::RectIntersect(m_rcPaint, rcPaint, m_rcItem)) return;
    if (!OnPaint(this)) return;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
    // A zero colour means no background fill, and the fill covers only the clipped area.
    if (m_dwBackColor != 0) CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwBackColor));
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.IsEmpty()) return;
    // An image that fails to draw is cleared so it is not retried on every paint; SetBkImage sets
    // it again.
    if (!DrawImage(hDC, m_sBkImage.GetData())) m_sBkImage.Empty();
}

void CControlUI::PaintStatusImage(HDC /*hDC*/) {}

void CControlUI::PaintText(HDC /*hDC*/) {}

void CControlUI::PaintBorder(HDC hDC) {
    if (m_nBorderSize <= 0) return;
    // The focus colour is used only while focused and only when it is set; otherwise the normal
    // border colour is used. A zero result draws no border.
    const DWORD color =
        (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color != 0) {
        // The border is drawn over the whole item rectangle, with its width converted to device
        // pixels.
        CRenderEngine::DrawRect(hDC, m_rcItem, DevicePixels(m_nBorderSize), GetAdjustColor(color));
    }
}

void CControlUI::DoPostPaint(HDC /*hDC*/, const RECT& /*rcPaint*/) {}

void CControlUI::SetVirtualWnd(LPCWSTR pstrValue) {
    m_sVirtualWnd = pstrValue ? pstrValue : L"";
    // The manager is told that virtual windows are in use even when the value is empty.
    if (m_pManager) m_pManager->UsedVirtualWnd(true);
}

CSkinString CControlUI::GetVirtualWnd() const {
    // A control without a name of its own belongs to its container's virtual window.
    if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
    // The lookup walks up through the ancestors and returns an empty string when none has a name.
    if (m_pParent) return m_pParent->GetVirtualWnd();
    return CSkinString();
}

bool CControlUI::DrawImage(HDC hDC, LPCWSTR pStrImage, LPCWSTR pStrModify) {
    // The item rectangle and the clipped paint rectangle are both passed, so the image is placed
    // by the control's bounds but drawn only inside the area being painted.
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage,
                                          pStrModify);
}
