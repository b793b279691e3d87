/*
 * Implements the many controls that add little beyond a class name and interface name, plus the
 * few that carry their own logic. The tab layout keeps exactly one child visible, at m_iCurSel,
 * and keeps that index on the same child as children are inserted and removed. The tile layout
 * places visible children row by row in equal-width cells. A tree node holds its own row as child
 * 0 and its child nodes after it, stacking them under the row.
 */
#include "skinframe/controls/other_controls.h"

#include <algorithm>
#include <cwchar>

#include "skinframe/paint_manager.h"
#include "skinframe/ui_attr.h"

namespace {

// A null name never matches, so callers may pass attribute names unchecked.
bool NameIs(LPCWSTR name, LPCWSTR expected) {
    return name && std::wcscmp(name, expected) == 0;
}

}  // namespace

// Each use defines GetClass to return ClassName, and GetInterface to answer InterfaceName with
// this and defer every other name to Base, so a control answers its own name and all its bases'
// names.
#define IEFIX_THIN_CONTROL_IMPL(Class, Base, ClassName, InterfaceName) \
    LPCWSTR Class::GetClass() const {                                  \
        return ClassName;                                              \
    }                                                                  \
    LPVOID Class::GetInterface(LPCWSTR pstrName) {                     \
        if (NameIs(pstrName, InterfaceName)) return this;              \
        return Base::GetInterface(pstrName);                           \
    }

IEFIX_THIN_CONTROL_IMPL(CEditUI, CLabelUI, L"EditUI", L"Edit")
IEFIX_THIN_CONTROL_IMPL(CRichEditUI, CContainerUI, L"RichEditUI", L"RichEdit")
IEFIX_THIN_CONTROL_IMPL(CComboUI, CContainerUI, L"ComboUI", L"Combo")
IEFIX_THIN_CONTROL_IMPL(CDateTimeUI, CLabelUI, L"DateTimeUI", L"DateTime")
IEFIX_THIN_CONTROL_IMPL(CScrollBarUI, CControlUI, L"ScrollBarUI", L"ScrollBar")
IEFIX_THIN_CONTROL_IMPL(CGifAnimUI, CControlUI, L"GifAnimUI", L"GifAnim")
IEFIX_THIN_CONTROL_IMPL(CActiveXUI, CControlUI, L"ActiveXUI", L"ActiveX")
IEFIX_THIN_CONTROL_IMPL(CFlashUI, CActiveXUI, L"FlashUI", L"Flash")
IEFIX_THIN_CONTROL_IMPL(CWebBrowserUI, CActiveXUI, L"WebBrowserUI", L"WebBrowser")
IEFIX_THIN_CONTROL_IMPL(CListUI, CVerticalLayoutUI, L"ListUI", L"List")
IEFIX_THIN_CONTROL_IMPL(CListHeaderUI, CHorizontalLayoutUI, L"ListHeaderUI", L"ListHeader")
IEFIX_THIN_CONTROL_IMPL(CListHeaderItemUI, CLabelUI, L"ListHeaderItemUI", L"ListHeaderItem")
IEFIX_THIN_CONTROL_IMPL(CListLabelElementUI, CLabelUI, L"ListLabelElementUI", L"ListItem")
IEFIX_THIN_CONTROL_IMPL(CListTextElementUI, CListLabelElementUI, L"ListTextElementUI",
                        L"ListTextElement")
IEFIX_THIN_CONTROL_IMPL(CListContainerElementUI, CHorizontalLayoutUI, L"ListContainerElementUI",
                        L"ListContainerElement")
IEFIX_THIN_CONTROL_IMPL(CChildLayoutUI, CContainerUI, L"ChildLayoutUI", L"ChildLayout")
IEFIX_THIN_CONTROL_IMPL(CTabLayoutUI, CContainerUI, L"TabLayoutUI", L"TabLayout")
IEFIX_THIN_CONTROL_IMPL(CTileLayoutUI, CContainerUI, L"TileLayoutUI", L"TileLayout")
IEFIX_THIN_CONTROL_IMPL(CTreeViewUI, CListUI, L"TreeViewUI", L"TreeView")
IEFIX_THIN_CONTROL_IMPL(CTreeNodeUI, CListContainerElementUI, L"TreeNodeUI", L"TreeNode")

UINT CEditUI::GetControlFlags() const {
    // A disabled edit takes no tab stops and sets no cursor.
    return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0;
}

UINT CRichEditUI::GetControlFlags() const {
    return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0;
}

void CRichEditUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    if (NameIs(pstrName, L"wanttab")) {
        SetWantTab(ui::ParseBool(pstrValue));
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

void CChildLayoutUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    if (NameIs(pstrName, L"xmlfile")) {
        SetChildLayoutXML(pstrValue);
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

// --- tab layout ---

bool CTabLayoutUI::Add(CControlUI* pControl) {
    // Appending is inserting at the end, so the selection rules of AddAt apply.
    return AddAt(pControl, GetCount());
}

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // The first child added to an empty tab layout becomes the selected one.
    if (m_iCurSel < 0) {
        m_iCurSel = iIndex;
    } else if (iIndex <= m_iCurSel) {
        ++m_iCurSel;
    }
    ShowOnly(m_iCurSel);
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    // The index is read before removal, because afterwards the child can no longer be found.
    const int index = GetItemIndex(pControl);
    if (index < 0) return false;
    if (!CContainerUI::Remove(pControl, bDoNotDestroy)) return false;
    // The index drops when an earlier child goes, or when the selected last child goes. With 3
    // children and selection 2, removing child 2 leaves count 2, and 2 >= 2 moves the selection to
    // 1.
    if (index < m_iCurSel || m_iCurSel >= GetCount()) --m_iCurSel;
    // Ends at -1 only when no children remain.
    if (m_iCurSel < 0 && GetCount() > 0) m_iCurSel = 0;
    ShowOnly(m_iCurSel);
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // Reset before the children go, so an empty layout has no selection.
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::ShowOnly(int iIndex) {
    // With index -1 every child is hidden.
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
}

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    // Reselecting the current tab succeeds without a relayout or notification.
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    m_iCurSel = iIndex;
    ShowOnly(iIndex);
    NeedParentUpdate();
    if (m_pManager) {
        // The notification carries the new index in WPARAM and the previous one, possibly -1, in
        // LPARAM.
        m_pManager->SendNotify(this, SKIN_NOTIFY_TABSELECT, static_cast<WPARAM>(m_iCurSel),
                               static_cast<LPARAM>(old));
    }
    return true;
}

void CTabLayoutUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    if (NameIs(pstrName, L"selectedid")) {
        // Out-of-range values are rejected by SelectItem, so the selection stays unchanged.
        SelectItem(ui::ParseInt(pstrValue));
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

// --- tile layout ---

void CTileLayoutUI::SetColumns(int nCols) {
    // Zero or negative column counts are ignored.
    if (nCols <= 0) return;
    m_nColumns = nCols;
    NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
    m_szItem = szItem;
    NeedUpdate();
}

void CTileLayoutUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    if (NameIs(pstrName, L"columns")) {
        SetColumns(ui::ParseInt(pstrValue));
    } else if (NameIs(pstrName, L"itemsize")) {
        SetItemSize(ui::ParseSize(pstrValue));
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT inner = GetInnerRect();
    const int width = inner.right - inner.left;
    const int childPadding = GetChildPadding();
    // A zero item size dimension means the cell size follows the layout in that direction.
    const SIZE cell = {DevicePixels(m_szItem.cx), DevicePixels(m_szItem.cy)};
    int columns = m_nColumns;
    // With a fixed cell width the columns are whatever fits, at least one. For example, width 300,
    // padding 10 and cell 90 give (300+10)/(90+10) = 3. The trailing padding is added back because
    // n cells need only n-1 gaps.
    if (cell.cx > 0) columns = std::max(1, (width + childPadding) / (cell.cx + childPadding));
    const int cellWidth =
        cell.cx > 0 ? cell.cx : std::max(0, (width - (columns - 1) * childPadding) / columns);
    int column = 0;
    LONG top = inner.top;
    LONG rowHeight = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        // Hidden children take no cell, so later children close the gap.
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
            continue;
        }
        const SIZE est = item->EstimateSize({cellWidth, inner.bottom - inner.top});
        // Height comes from the fixed cell height, else the child's estimate, else the cell width,
        // which makes the cell square.
        const LONG cellHeight = cell.cy > 0 ? cell.cy : (est.cy > 0 ? est.cy : cellWidth);
        const LONG left = inner.left + column * (cellWidth + childPadding);
        const RECT padding = item->GetPadding();
        item->SetPos({left + padding.left, top + padding.top, left + cellWidth - padding.right,
                      top + cellHeight - padding.bottom},
                     bNeedInvalidate);
        // A row is as tall as its tallest cell, and the next row starts below it plus the padding.
        rowHeight = std::max(rowHeight, cellHeight);
        if (++column == columns) {
            column = 0;
            top += rowHeight + childPadding;
            rowHeight = 0;
        }
    }
}

// --- tree ---

bool CTreeViewUI::Add(CTreeNodeUI* pControl) {
    // The overload takes only tree nodes and hands them to the list.
    return CListUI::Add(pControl);
}

namespace {
constexpr LONG kTreeRowHeight = 22;
}

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* pParentNode)
    : m_pParentNode(pParentNode), m_pHorizontal(new CHorizontalLayoutUI) {
    // The row layout is added first, so it is always child 0, and the child-node accessors below
    // offset by one.
    CContainerUI::Add(m_pHorizontal);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* pNode) {
    if (!pNode) return false;
    if (!CContainerUI::Add(pNode)) return false;
    // The parent link is set only after the container accepts the node.
    pNode->m_pParentNode = this;
    return true;
}

int CTreeNodeUI::GetCountChild() const {
    // The row at index 0 is not a child node, so a node with no children gives 0.
    return GetCount() - 1;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int iIndex) const {
    return static_cast<CTreeNodeUI*>(GetItemAt(iIndex + 1));
}

SIZE CTreeNodeUI::EstimateSize(SIZE szAvailable) {
    // A node's own row is its fixed height, or 22 pixels scaled to the device.
    LONG height = GetFixedHeight() > 0 ? GetFixedHeight() : DevicePixels(kTreeRowHeight);
    for (int i = 1; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        // Hidden child nodes add no height, so a collapsed subtree shrinks its parent.
        if (child->IsVisible()) height += child->EstimateSize(szAvailable).cy;
    }
    // The width is only the fixed width, which may be 0. The height is the row plus all visible
    // descendants.
    return {GetFixedWidth(), height};
}

void CTreeNodeUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT inner = GetInnerRect();
    LONG top = inner.top;
    const LONG rowHeight = GetFixedHeight() > 0 ? GetFixedHeight() : DevicePixels(kTreeRowHeight);
    // The row is clipped to the inner bottom, so a rectangle shorter than the row does not
    // overflow.
    m_pHorizontal->SetPos({inner.left, top, inner.right, std::min(inner.bottom, top + rowHeight)},
                          bNeedInvalidate);
    top += rowHeight;
    for (int i = 1; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible()) continue;
        // Each visible child gets its estimated height, and children are stacked directly with no
        // padding between them.
        const LONG h = child->EstimateSize({inner.right - inner.left, inner.bottom - top}).cy;
        child->SetPos({inner.left, top, inner.right, top + h}, bNeedInvalidate);
        top += h;
    }
}
