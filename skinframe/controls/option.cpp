/*
 * Gives selectable buttons: COptionUI keeps a selected flag mirrored into the button state bits
 * and can join a named group kept by the paint manager, in which selecting one member unselects
 * the rest. Group membership follows the manager. It is dropped on destruction, when the manager
 * changes, or when the group name changes, and it is taken up when the control is initialised or
 * regrouped. Painting uses the selected background, image and text colour while selected, and
 * otherwise falls back to the button's. CCheckBoxUI reuses the same selection under check/uncheck
 * names.
 */
#include "skinframe/controls/option.h"

#include <cwchar>

#include "skinframe/paint_manager.h"
#include "skinframe/render.h"
#include "skinframe/ui_attr.h"

COptionUI::~COptionUI() {
    // Only a named option under a manager can be in a group, so only then is there an entry to
    // remove.
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->RemoveOptionGroup(m_sGroupName.GetData(), this);
}

LPCWSTR COptionUI::GetClass() const {
    return L"OptionUI";
}

LPVOID COptionUI::GetInterface(LPCWSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"Option") == 0) return this;
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Leaving a manager leaves its group too, so the group never holds a stale option.
    if (m_pManager && m_pManager != pManager && !m_sGroupName.IsEmpty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName.GetData(), this);
    }
    CButtonUI::SetManager(pManager, pParent, bInit);
    // Joining happens only on an initialising attach, so a temporary attach with bInit false does
    // not add the option to a group.
    if (bInit && m_pManager && !m_sGroupName.IsEmpty()) {
        m_pManager->AddOptionGroup(m_sGroupName.GetData(), this);
    }
}

void COptionUI::SetGroup(LPCWSTR pStrGroupName) {
    // A null name is treated as the empty name, which means "no group".
    const CSkinString name(pStrGroupName ? pStrGroupName : L"");
    // Setting the same group again returns here, so the option is not removed and re-added.
    if (m_sGroupName == name) return;
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->RemoveOptionGroup(m_sGroupName.GetData(), this);
    m_sGroupName = name;
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->AddOptionGroup(m_sGroupName.GetData(), this);
    // Re-applied without an event so that, if this option is selected, the other members of its
    // new group are unselected.
    Selected(m_bSelected, false);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    // Taken before the flag is overwritten, so the notification below fires only on a real change.
    const bool changed = m_bSelected != bSelected;
    m_bSelected = bSelected;
    if (m_bSelected) {
        m_uButtonState |= SKIN_STATE_SELECTED;
    } else {
        m_uButtonState &= ~SKIN_STATE_SELECTED;
    }
    // Only a selection spreads to the group. Unselecting one member leaves the others as they are,
    // so a group may end with none selected.
    if (m_pManager && m_bSelected && !m_sGroupName.IsEmpty()) {
        const std::vector<CControlUI*>* group = m_pManager->GetOptionGroup(m_sGroupName.GetData());
        if (group) {
            // A copy: unselecting another option may send notifications whose listeners change
            // the group.
            const std::vector<CControlUI*> members = *group;
            for (CControlUI* member : members) {
                if (member == this) continue;
                // Members that do not answer the "Option" interface are skipped rather than cast
                // blindly.
                if (auto* option = static_cast<COptionUI*>(member->GetInterface(L"Option"))) {
                    option->Selected(false, bTriggerEvent);
                }
            }
        }
    }
    if (changed && bTriggerEvent && m_pManager) {
        m_pManager->SendNotify(this, SKIN_NOTIFY_SELECTCHANGED);
    }
    // Repaints even when nothing changed, for example when SetGroup re-applies the current state.
    Invalidate();
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // A grouped option only ever selects on activation, as a radio button does. An ungrouped one
    // toggles, so a second click clears it.
    if (!m_sGroupName.IsEmpty()) {
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

void COptionUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // The selection survives disabling; only the transient states go.
    m_uButtonState = m_bSelected ? SKIN_STATE_SELECTED : 0;
}

void COptionUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    // A null name or value is ignored and never reaches the button's handler.
    if (!pstrName || !pstrValue) return;
    const auto is = [pstrName](const wchar_t* name) { return std::wcscmp(pstrName, name) == 0; };
    if (is(L"group")) {
        SetGroup(pstrValue);
    } else if (is(L"selected")) {
        // Selection from markup sends no notification, although it still unselects the other
        // members of the group.
        Selected(ui::ParseBool(pstrValue), false);
    } else if (is(L"selectedimage")) {
        m_sSelectedImage = pstrValue;
    } else if (is(L"selectedhotimage")) {
        m_sSelectedHotImage = pstrValue;
    } else if (is(L"foreimage")) {
        m_sForeImage = pstrValue;
    } else if (is(L"selectedbkcolor")) {
        m_dwSelectedBkColor = ui::ParseColor(pstrValue);
    } else if (is(L"selectedtextcolor")) {
        m_dwSelectedTextColor = ui::ParseColor(pstrValue);
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected) {
        // A background colour of 0 means none is set, so nothing is filled.
        if (m_dwSelectedBkColor != 0) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
        const bool hot = (m_uButtonState & SKIN_STATE_HOT) != 0;
        // While hot, the hot selected image is used only if one is given. Otherwise the plain
        // selected image is used.
        const CSkinString& image =
            (hot && !m_sSelectedHotImage.IsEmpty()) ? m_sSelectedHotImage : m_sSelectedImage;
        // If the image is empty or fails to draw, the ordinary button status image is shown
        // instead, so a selected option never paints blank.
        if (image.IsEmpty() || !DrawImage(hDC, image.GetData())) CButtonUI::PaintStatusImage(hDC);
    } else {
        CButtonUI::PaintStatusImage(hDC);
    }
    // The fore image is drawn last, over whichever status image was painted, selected or not.
    if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage.GetData());
}

void COptionUI::PaintText(HDC hDC) {
    // A selected text colour of 0 counts as unset, so the button's normal text colour rules apply.
    if (!m_bSelected || m_dwSelectedTextColor == 0) {
        CButtonUI::PaintText(hDC);
        return;
    }
    if (m_sText.IsEmpty()) return;
    DrawPaddedText(hDC, m_dwSelectedTextColor);
}

LPCWSTR CCheckBoxUI::GetClass() const {
    return L"CheckBoxUI";
}

LPVOID CCheckBoxUI::GetInterface(LPCWSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"CheckBox") == 0) return this;
    return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent) {
    // A check is just a selection, so a grouped check box behaves like a radio button.
    Selected(bCheck, bTriggerEvent);
}

bool CCheckBoxUI::GetCheck() const {
    return IsSelected();
}
