/*
 * A control that owns an ordered list of child pointers, lays them out in its inset area, paints
 * them clipped to it and searches them for hit tests and names. The list order is the paint order,
 * so later children are drawn over earlier ones and TOP_FIRST searches walk it backwards. Added
 * children are initialised through the manager when one is attached, inherit the container's
 * visibility, and are deleted by the container when auto-destroy is on, at once or through the
 * manager's delayed cleanup.
 */
#include "skinframe/controls/container.h"

#include <algorithm>
#include <cwchar>

#include "platform/win_gdi.h"
#include "skinframe/paint_manager.h"
#include "skinframe/ui_attr.h"
#include "skinframe/ui_rect.h"

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Children go with their container, at once: the manager may be going away too.
    m_bDelayedDestroy = false;
    RemoveAll();
}

LPCWSTR CContainerUI::GetClass() const {
    return L"ContainerUI";
}

LPVOID CContainerUI::GetInterface(LPCWSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, SKIN_INTERFACE_CONTAINER) == 0) {
        return static_cast<IContainerUI*>(this);
    }
    if (pstrName && std::wcscmp(pstrName, L"Container") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    // Any index outside 0 to count - 1 gives null.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    const auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    const int from = GetItemIndex(pControl);
    // The target is checked against the current count, which includes the moved control. Example:
    // moving A in [A, B, C] to 2 erases it, giving [B, C], then inserts it at the end, giving [B,
    // C, A]; index 3 is refused.
    if (from < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const {
    return static_cast<int>(m_items.size());
}

bool CContainerUI::Add(CControlUI* pControl) {
    return AddAt(pControl, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    // Refused: null, the container itself, an index past the end (one equal to the count appends)
    // and a control already in the list.
    if (!pControl || pControl == this) return false;
    if (iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
    if (GetItemIndex(pControl) >= 0) return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    if (m_pManager) m_pManager->InitControls(pControl, this);
    // The child takes the container's own resulting visibility, so a child added to a hidden
    // container stays hidden.
    pControl->SetInternVisible(IsVisible());
    if (IsVisible()) NeedUpdate();
    return true;
}

void CContainerUI::DestroyChild(CControlUI* pControl) {
    // With delayed destruction and a manager the child goes to the manager's cleanup list instead
    // of being deleted here; otherwise it is deleted at once.
    if (m_bDelayedDestroy && m_pManager) {
        m_pManager->AddDelayedCleanup(pControl);
    } else {
        delete pControl;
    }
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int index = GetItemIndex(pControl);
    if (index < 0) return false;
    return RemoveAt(index, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* pControl = GetItemAt(iIndex);
    if (!pControl) return false;
    // The child leaves the list before it may be destroyed; with bDoNotDestroy or auto-destroy off
    // the caller keeps ownership.
    m_items.erase(m_items.begin() + iIndex);
    if (!bDoNotDestroy && m_bAutoDestroy) DestroyChild(pControl);
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    // The list is emptied before any child is destroyed, so the loop walks a local vector that
    // destruction cannot change and the container holds no pointers to freed children.
    items.swap(m_items);
    if (m_bAutoDestroy) {
        for (CControlUI* item : items) DestroyChild(item);
    }
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
    // An unchanged value returns early, leaving the children alone.
    if (m_bVisible == bVisible) return;
    CControlUI::SetVisible(bVisible);
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnabled) {
    CControlUI::SetMouseEnabled(bEnabled);
}

RECT CContainerUI::GetInset() const {
    return DevicePixels(m_rcInset);
}

void CContainerUI::SetInset(RECT rcInset) {
    m_rcInset = rcInset;
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const {
    return DevicePixels(m_iChildPadding);
}

void CContainerUI::SetChildPadding(int iPadding) {
    m_iChildPadding = iPadding;
    NeedUpdate();
}

bool CContainerUI::IsAutoDestroy() const {
    return m_bAutoDestroy;
}

void CContainerUI::SetAutoDestroy(bool bAuto) {
    m_bAutoDestroy = bAuto;
}

bool CContainerUI::IsDelayedDestroy() const {
    return m_bDelayedDestroy;
}

void CContainerUI::SetDelayedDestroy(bool bDelayed) {
    m_bDelayedDestroy = bDelayed;
}

bool CContainerUI::IsMouseChildEnabled() const {
    return m_bMouseChildEnabled;
}

void CContainerUI::SetMouseChildEnabled(bool bEnable) {
    m_bMouseChildEnabled = bEnable;
}

RECT CContainerUI::GetInnerRect() const {
    RECT rc = m_rcItem;
    const RECT inset = GetInset();
    rc.left += inset.left;
    rc.top += inset.top;
    rc.right -= inset.right;
    rc.bottom -= inset.bottom;
    // Insets larger than the item give an empty rectangle, not an inverted one. Example: a
    // 10-pixel-wide item with left and right insets of 6 gets left 6, right 4, then right 6.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT inner = GetInnerRect();
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
            continue;
        }
        // A child of the plain container fills the inner area less its padding, limited by its
        // fixed, minimum and maximum sizes.
        const RECT padding = item->GetPadding();
        RECT rcChild = {inner.left + padding.left, inner.top + padding.top,
                        inner.right - padding.right, inner.bottom - padding.bottom};
        SIZE sz = item->EstimateSize({rcChild.right - rcChild.left, rcChild.bottom - rcChild.top});
        // Zero from EstimateSize means fill the padded area. The upper bound is raised to the
        // minimum when the maximum is smaller, since std::clamp needs lo <= hi. Example: inner
        // width 200, padding 10 each side, estimate 0, minimum 0, maximum 120: width 180, clamped
        // to 120.
        if (sz.cx == 0) sz.cx = rcChild.right - rcChild.left;
        if (sz.cy == 0) sz.cy = rcChild.bottom - rcChild.top;
        sz.cx = std::clamp<LONG>(sz.cx, item->GetMinWidth(),
                                 std::max(item->GetMinWidth(), item->GetMaxWidth()));
        sz.cy = std::clamp<LONG>(sz.cy, item->GetMinHeight(),
                                 std::max(item->GetMinHeight(), item->GetMaxHeight()));
        rcChild.right = rcChild.left + sz.cx;
        rcChild.bottom = rcChild.top + sz.cy;
        item->SetPos(rcChild, bNeedInvalidate);
    }
}

void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* item = GetItemAt(iIndex);
    if (!item || !item->IsVisible() || !item->IsFloat()) return;
    const SIZE xy = item->GetFixedXY();
    const int cx = item->GetFixedWidth();
    const int cy = item->GetFixedHeight();
    // A floating child sits at its fixed offset from the item's own corner, not the inset area,
    // with its fixed size and no clamping.
    RECT rc = {m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + cx,
               m_rcItem.top + xy.cy + cy};
    item->SetPos(rc);
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp;
    // rcTemp is the part of the item inside the paint rectangle; nothing is painted when they do
    // not meet.
    if (!ui::RectIntersect(rcTemp, rcPaint, m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    if (m_items.empty()) return;

    // Children are clipped to the inner area, floating ones to the whole item.
    const RECT inner = GetInnerRect();
    RECT rcInner;
    const bool innerVisible = ui::RectIntersect(rcInner, rcTemp, inner);
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) continue;
        RECT rcChild;
        if (!ui::RectIntersect(rcChild, rcPaint, item->GetPos())) continue;
        // An ordinary child is skipped when the paint rectangle misses the inner area entirely.
        if (!item->IsFloat() && !innerVisible) continue;
        const RECT& clip = item->IsFloat() ? rcTemp : rcInner;
        // SaveDC and RestoreDC give each child only its own clip, so clipping does not build up
        // from one child to the next.
        const int saved = ::SaveDC(hDC);
        ::IntersectClipRect(hDC, clip.left, clip.top, clip.right, clip.bottom);
        item->DoPaint(hDC, rcPaint);
        ::RestoreDC(hDC, saved);
    }
}

void CContainerUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    if (!pstrName || !pstrValue) return;
    if (std::wcscmp(pstrName, L"inset") == 0) {
        SetInset(ui::ParseRect(pstrValue));
    } else if (std::wcscmp(pstrName, L"childpadding") == 0) {
        SetChildPadding(ui::ParseInt(pstrValue));
    } else if (std::wcscmp(pstrName, L"mousechild") == 0) {
        SetMouseChildEnabled(ui::ParseBool(pstrValue));
    } else if (std::wcscmp(pstrName, L"autodestroy") == 0) {
        SetAutoDestroy(ui::ParseBool(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* item : m_items) item->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) != 0) {
        // With UIFIND_HITTEST, pData must point to a POINT; a point outside the item ends the
        // search with null.
        if (!ui::RectContains(m_rcItem, *static_cast<const POINT*>(pData))) return nullptr;
        if (!m_bMouseChildEnabled) {
            // Children that cannot take the mouse leave the hit to the container itself.
            return CControlUI::FindControl(Proc, pData, uFlags);
        }
    }
    // UIFIND_ME_FIRST tests the container before its children; without it the container is tested
    // only when no child matched.
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        if (CControlUI* found = CControlUI::FindControl(Proc, pData, uFlags)) return found;
    }
    if ((uFlags & UIFIND_TOP_FIRST) != 0) {
        // Top-first walks from the last child, the one painted on top.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* found = (*it)->FindControl(Proc, pData, uFlags)) return found;
        }
    } else {
        for (CControlUI* item : m_items) {
            if (CControlUI* found = item->FindControl(Proc, pData, uFlags)) return found;
        }
    }
    if ((uFlags & UIFIND_ME_FIRST) == 0) return CControlUI::FindControl(Proc, pData, uFlags);
    return nullptr;
}

CControlUI* CContainerUI::FindSubControl(LPCWSTR pstrSubControlName) {
    if (!pstrSubControlName) return nullptr;
    return FindControl(
        [](CControlUI* control, LPVOID data) -> CControlUI* {
            // A control whose name compares equal to the given string matches; the search stops at
            // the first.
            return control->GetName() == static_cast<LPCWSTR>(data) ? control : nullptr;
        },
        const_cast<wchar_t*>(pstrSubControlName), UIFIND_ALL);
}
