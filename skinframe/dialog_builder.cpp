/*
 * Builds a control tree from markup, given either inline text or a file name. The root's shared
 * resources and, for a "Window" root, the window attributes go into the paint manager first. Parse
 * then walks the elements, creating each control from the built-in table, then plugin factories,
 * then the callback. Each control gets its children first, then is added to its parent, then
 * receives defaults and attributes. Include elements start a fresh builder per repetition, linked
 * through m_pIncluder, which lets IsBuilding refuse files already being built up the chain. Depth
 * limits and control caps bound nesting and repetition.
 */
#include "skinframe/dialog_builder.h"

#include <algorithm>
#include <cwchar>

#include "skinframe/controls/controls.h"
#include "skinframe/paint_manager.h"
#include "skinframe/ui_attr.h"

namespace {

bool Is(LPCWSTR a, LPCWSTR b) {
    return std::wcscmp(a, b) == 0;
}

// An included document is named by at most this many characters of its "source".
constexpr size_t kMaxIncludeSource = 499;

// The element-name table: the length picks the candidates, then the name must match exactly.
CControlUI* CreateBuiltinControl(LPCWSTR name) {
    // Only names of a listed length are compared at all. For example, "Label" has length 5 and is
    // tested against Combo, Label and Flash only, while any length without a case returns null.
    switch (std::wcslen(name)) {
        case 4:
            if (Is(name, L"Edit")) return new CEditUI;
            if (Is(name, L"List")) return new CListUI;
            if (Is(name, L"Text")) return new CTextUI;
            break;
        case 5:
            if (Is(name, L"Combo")) return new CComboUI;
            if (Is(name, L"Label")) return new CLabelUI;
            if (Is(name, L"Flash")) return new CFlashUI;
            break;
        case 6:
            if (Is(name, L"Button")) return new CButtonUI;
            if (Is(name, L"Option")) return new COptionUI;
            if (Is(name, L"Slider")) return new CSliderUI;
            break;
        case 7:
            if (Is(name, L"Control")) return new CControlUI;
            if (Is(name, L"ActiveX")) return new CActiveXUI;
            if (Is(name, L"GifAnim")) return new CGifAnimUI;
            break;
        case 8:
            if (Is(name, L"Progress")) return new CProgressUI;
            if (Is(name, L"RichEdit")) return new CRichEditUI;
            if (Is(name, L"CheckBox")) return new CCheckBoxUI;
            if (Is(name, L"DateTime")) return new CDateTimeUI;
            if (Is(name, L"TreeView")) return new CTreeViewUI;
            break;
        case 9:
            if (Is(name, L"Container")) return new CContainerUI;
            if (Is(name, L"TabLayout")) return new CTabLayoutUI;
            if (Is(name, L"ScrollBar")) return new CScrollBarUI;
            break;
        case 10:
            if (Is(name, L"ListHeader")) return new CListHeaderUI;
            if (Is(name, L"TileLayout")) return new CTileLayoutUI;
            if (Is(name, L"WebBrowser")) return new CWebBrowserUI;
            break;
        case 11:
            if (Is(name, L"ChildLayout")) return new CChildLayoutUI;
            break;
        case 14:
            if (Is(name, L"VerticalLayout")) return new CVerticalLayoutUI;
            if (Is(name, L"ListHeaderItem")) return new CListHeaderItemUI;
            break;
        case 15:
            if (Is(name, L"ListTextElement")) return new CListTextElementUI;
            break;
        case 16:
            if (Is(name, L"HorizontalLayout")) return new CHorizontalLayoutUI;
            if (Is(name, L"ListLabelElement")) return new CListLabelElementUI;
            break;
        case 20:
            if (Is(name, L"ListContainerElement")) return new CListContainerElementUI;
            break;
        default:
            break;
    }
    return nullptr;
}

void AddImage(const CMarkupNode& node, CPaintManagerUI* pManager) {
    LPCWSTR name = nullptr;
    LPCWSTR type = nullptr;
    DWORD mask = 0;
    // If an attribute appears twice, the later value wins. A missing mask stays 0.
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        LPCWSTR attr = node.GetAttributeName(i);
        LPCWSTR value = node.GetAttributeValue(i);
        if (Is(attr, L"name")) {
            name = value;
        } else if (Is(attr, L"restype")) {
            type = value;
        } else if (Is(attr, L"mask")) {
            mask = ui::ParseColor(value);
        }
    }
    // An image without a name is not registered.
    if (name) pManager->AddImage(name, type, mask);
}

void AddFont(const CMarkupNode& node, CPaintManagerUI* pManager) {
    LPCWSTR name = nullptr;
    // A font with no size attribute is size 12.
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool isDefault = false;
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        LPCWSTR attr = node.GetAttributeName(i);
        LPCWSTR value = node.GetAttributeValue(i);
        if (Is(attr, L"name")) {
            name = value;
        } else if (Is(attr, L"size")) {
            size = ui::ParseInt(value);
        } else if (Is(attr, L"bold")) {
            bold = ui::ParseBool(value);
        } else if (Is(attr, L"underline")) {
            underline = ui::ParseBool(value);
        } else if (Is(attr, L"italic")) {
            italic = ui::ParseBool(value);
        } else if (Is(attr, L"default")) {
            isDefault = ui::ParseBool(value);
        }
    }
    if (!name) return;  // an empty name still takes its place: fonts are used by index
    pManager->AddFont(name, size, bold, underline, italic);
    // A default font is also added to the list, so it keeps an index like any other.
    if (isDefault) pManager->SetDefaultFont(name, size, bold, underline, italic);
}

void AddDefault(const CMarkupNode& node, CPaintManagerUI* pManager) {
    LPCWSTR name = nullptr;
    LPCWSTR value = nullptr;
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        LPCWSTR attr = node.GetAttributeName(i);
        if (Is(attr, L"name")) {
            name = node.GetAttributeValue(i);
        } else if (Is(attr, L"value")) {
            value = node.GetAttributeValue(i);
        }
    }
    // The value may be null when the element has no "value" attribute.
    if (name) pManager->AddDefaultAttributeList(name, value);
}

// The shared resources declared directly under the root, in document order.
void ApplySharedResources(const CMarkupNode& root, CPaintManagerUI* pManager) {
    // Only direct children of the root count. Resource elements deeper in the tree are skipped by
    // Parse and never registered.
    for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        LPCWSTR name = node.GetName();
        if (Is(name, L"Image")) {
            AddImage(node, pManager);
        } else if (Is(name, L"Font")) {
            AddFont(node, pManager);
        } else if (Is(name, L"Default")) {
            AddDefault(node, pManager);
        }
    }
}

// The "Window" root's attributes: the window's own settings and its shadow's.
void ApplyWindowAttributes(const CMarkupNode& root, CPaintManagerUI* pManager) {
    // Fetched once, because many of the attributes below configure the shadow. Attributes not
    // named below are ignored.
    CShadowUI* shadow = pManager->GetShadow();
    for (int i = 0; i < root.GetAttributeCount(); ++i) {
        LPCWSTR name = root.GetAttributeName(i);
        LPCWSTR value = root.GetAttributeValue(i);
        if (Is(name, L"size")) {
            const SIZE size = ui::ParseSize(value);
            pManager->SetInitSize(size.cx, size.cy);
        } else if (Is(name, L"sizebox")) {
            pManager->SetSizeBox(ui::ParseRect(value));
        } else if (Is(name, L"caption")) {
            pManager->SetCaptionRect(ui::ParseRect(value));
        } else if (Is(name, L"roundcorner")) {
            const SIZE size = ui::ParseSize(value);
            pManager->SetRoundCorner(size.cx, size.cy);
        } else if (Is(name, L"mininfo")) {
            const SIZE size = ui::ParseSize(value);
            pManager->SetMinInfo(size.cx, size.cy);
        } else if (Is(name, L"maxinfo")) {
            const SIZE size = ui::ParseSize(value);
            pManager->SetMaxInfo(size.cx, size.cy);
        } else if (Is(name, L"alpha")) {
            pManager->SetTransparent(ui::ParseInt(value));
        } else if (Is(name, L"bktrans")) {
            pManager->SetUseLayeredWindow(ui::ParseBool(value));
        } else if (Is(name, L"gdiplustext")) {
            pManager->SetUseGdiplusText(ui::ParseBool(value));
        } else if (Is(name, L"richeditcorner")) {
            pManager->SetRichEditCorner(ui::ParseRect(value));
        } else if (Is(name, L"disabledfontcolor")) {
            pManager->SetDefaultDisabledColor(ui::ParseColor(value));
        } else if (Is(name, L"defaultfontcolor")) {
            pManager->SetDefaultFontColor(ui::ParseColor(value));
        } else if (Is(name, L"linkfontcolor")) {
            pManager->SetDefaultLinkFontColor(ui::ParseColor(value));
        } else if (Is(name, L"linkhoverfontcolor")) {
            pManager->SetDefaultLinkHoverFontColor(ui::ParseColor(value));
        } else if (Is(name, L"selectedcolor")) {
            pManager->SetDefaultSelectedBkColor(ui::ParseColor(value));
        } else if (Is(name, L"shadowsize")) {
            shadow->SetSize(ui::ParseInt(value));
        } else if (Is(name, L"shadowsharpness")) {
            shadow->SetSharpness(static_cast<unsigned int>(ui::ParseInt(value)));
        } else if (Is(name, L"shadowdarkness")) {
            shadow->SetDarkness(static_cast<unsigned int>(ui::ParseInt(value)));
        } else if (Is(name, L"shadowposition")) {
            const SIZE offset = ui::ParseSize(value);
            shadow->SetPosition(offset.cx, offset.cy);
        } else if (Is(name, L"shadowcolor")) {
            shadow->SetColor(ui::ParseColor(value));
        } else if (Is(name, L"shadowcorner")) {
            shadow->SetShadowCorner(ui::ParseRect(value));
        } else if (Is(name, L"shadowimage")) {
            shadow->SetImage(value);
        } else if (Is(name, L"showshadow")) {
            shadow->ShowShadow(ui::ParseBool(value));
        }
    }
}

// The element's defaults from the manager, then its own attributes, which win.
void ApplyAttributes(CControlUI* pControl, const CMarkupNode& node, LPCWSTR pstrClass,
                     CPaintManagerUI* pManager) {
    if (pManager) {
        // The manager is attached with bInit false, so attribute handlers can reach manager
        // resources without the control being initialised.
        pControl->SetManager(pManager, nullptr, false);
        if (LPCWSTR defaults = pManager->GetDefaultAttributeList(pstrClass)) {
            // Class defaults come first, so the element's own attributes below overwrite any they
            // share.
            pControl->ApplyAttributeList(defaults);
        }
    }
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        pControl->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
    }
}

}  // namespace

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCWSTR /*type*/,
                                   IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
    // Resource identifiers are not loaded, so only text or a file name can build anything.
    if (xml.IsId()) return nullptr;
    if (m_nDepth > kMaxNesting) return nullptr;
    LPCWSTR text = xml.m_lpstr;
    // Markup text is recognised by a leading '<'. Anything else is taken as a file name.
    if (text[0] == L'<') {
        if (!m_xml.Load(text)) return nullptr;
    } else {
        // A file that includes itself, directly or through others, would never finish.
        if (IsBuilding(text)) return nullptr;
        if (!m_xml.LoadFromFile(text, SKIN_ENCODING_UTF8)) return nullptr;
        // Recorded only after a successful load, so a nested builder's IsBuilding check finds this
        // file in its chain.
        m_sFile = text;
    }
    return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
    // Stored so CreateControlFor and each Include can consult the same callback.
    m_pCallback = pCallback;
    const CMarkupNode root = m_xml.GetRoot();
    if (!root.IsValid()) return nullptr;
    if (pManager) {
        ApplySharedResources(root, pManager);
        // Window settings apply only to a "Window" root and only when the manager already has a
        // paint window.
        if (Is(root.GetName(), L"Window") && pManager->GetPaintWindow()) {
            ApplyWindowAttributes(root, pManager);
        }
    }
    // The root's children sit one level below this builder's depth, which Include sets from its
    // caller.
    return Parse(root, pParent, pManager, m_nDepth + 1);
}

void CDialogBuilder::GetLastErrorMessage(LPWSTR pstrMessage, size_t cchMax) const {
    m_xml.GetLastErrorMessage(pstrMessage, cchMax);
}

void CDialogBuilder::GetLastErrorLocation(LPWSTR pstrSource, size_t cchMax) const {
    m_xml.GetLastErrorLocation(pstrSource, cchMax);
}

bool CDialogBuilder::IsBuilding(LPCWSTR name) const {
    // Walks from this builder up through every includer, so a file is refused if any of them is
    // building it.
    for (const CDialogBuilder* builder = this; builder; builder = builder->m_pIncluder) {
        if (builder->m_sFile == name) return true;
    }
    return false;
}

CControlUI* CDialogBuilder::CreateControlFor(LPCWSTR pstrClass) const {
    // Built-in names are tried first, so a plugin or callback cannot replace a built-in element.
    if (CControlUI* control = CreateBuiltinControl(pstrClass)) return control;
    for (LPCREATECONTROL factory : CPaintManagerUI::GetPlugins()) {
        if (!factory) continue;
        // The first factory returning a control wins, in registration order.
        if (CControlUI* control = factory(pstrClass)) return control;
    }
    if (m_pCallback) return m_pCallback->CreateControl(pstrClass);
    return nullptr;
}

namespace {

// An Include repeats its document at most this often, and stops once its repetitions hold this
// many controls: a count of eleven million would otherwise build the document that often.
constexpr int kMaxIncludeCount = 1000;
constexpr int kMaxIncludedControls = 10000;

// The controls of a subtree, counting stops past limit.
int CountControls(CControlUI* control, int limit) {
    // The control itself counts as one.
    int count = 1;
    auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
    // Stops once the count passes the limit, and each child gets only the remaining budget.
    // Controls that are not containers count as 1.
    for (int i = 0; container != nullptr && i < container->GetCount() && count <= limit; ++i) {
        if (CControlUI* child = container->GetItemAt(i))
            count += CountControls(child, limit - count);
    }
    return count;
}

int ChildCount(CControlUI* parent) {
    auto* container = parent != nullptr
                          ? static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"))
                          : nullptr;
    // A null parent, or one that is not a container, counts as 0.
    return container != nullptr ? container->GetCount() : 0;
}

}  // namespace

void CDialogBuilder::Include(const CMarkupNode& node, CControlUI* pParent,
                             CPaintManagerUI* pManager, int depth) {
    // An Include with no attributes names no source and is skipped.
    if (!node.HasAttributes()) return;
    int count = 1;
    CSkinString source;
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        LPCWSTR attr = node.GetAttributeName(i);
        LPCWSTR value = node.GetAttributeValue(i);
        if (Is(attr, L"count")) {
            // A count of zero or less makes the loop below never run.
            count = ui::ParseInt(value);
        } else if (Is(attr, L"source")) {
            // A longer source is cut to its first 499 characters.
            source.Assign(value, static_cast<int>(::wcsnlen(value, kMaxIncludeSource)));
        }
    }
    if (source.IsEmpty()) return;
    // Only the upper bound is clamped.
    count = std::min(count, kMaxIncludeCount);
    int included = 0;
    for (int i = 0; i < count && included < kMaxIncludedControls; ++i) {
        CDialogBuilder builder;
        builder.m_pIncluder = this;
        // The nested builder continues at the includer's depth, so kMaxNesting spans the whole
        // chain of includes.
        builder.m_nDepth = depth;
        // Taken before the build so the controls this repetition adds to the parent can be told
        // apart from those already there.
        int before = ChildCount(pParent);
        CControlUI* control =
            builder.Create(source.GetData(), nullptr, m_pCallback, pManager, pParent);
        // Without a parent nothing holds what the included document built.
        if (!pParent) {
            included += control != nullptr ? CountControls(control, kMaxIncludedControls) : 1;
            delete control;
            continue;
        }
        auto* container = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
        int after = ChildCount(pParent);
        for (int k = before; container != nullptr && k < after; ++k) {
            // Only the children added by this repetition are counted toward the cap.
            included += CountControls(container->GetItemAt(k), kMaxIncludedControls);
        }
        // A repetition that adds nothing visible still costs its build.
        if (after == before) ++included;
    }
}

bool CDialogBuilder::BuildTreeNode(const CMarkupNode& node, CControlUI* pParent,
                                   CPaintManagerUI* pManager, int depth) {
    // At the top level nothing can hold a tree node; it is left out with its subtree.
    if (!pParent) return true;
    // Created without a parent node. The link is set by AddChildNode when the parent is itself a
    // tree node.
    auto* pNode = new CTreeNodeUI(nullptr);
    auto* pParentNode = static_cast<CTreeNodeUI*>(pParent->GetInterface(L"TreeNode"));
    // Under a tree node the new node becomes its child before its attributes and children are
    // applied. If the parent refuses it, the node is discarded.
    if (pParentNode && !pParentNode->AddChildNode(pNode)) {
        delete pNode;
        return true;
    }
    ApplyAttributes(pNode, node, L"TreeNode", pManager);
    if (node.HasChildren()) Parse(node, pNode, pManager, depth + 1);
    // A node added to a parent node is now owned there. Otherwise it must go into a tree view.
    if (pParentNode) return true;
    auto* pTreeView = static_cast<CTreeViewUI*>(pParent->GetInterface(L"TreeView"));
    if (!pTreeView) {
        delete pNode;
        // A tree node under anything other than a node or tree view is discarded, and returning
        // false makes Parse fail.
        return false;
    }
    if (!pTreeView->Add(pNode)) delete pNode;
    return true;
}

CControlUI* CDialogBuilder::Parse(const CMarkupNode& parent, CControlUI* pParent,
                                  CPaintManagerUI* pManager, int depth) {
    // Beyond the nesting limit nothing at this level is built.
    if (depth > kMaxNesting) return nullptr;
    IContainerUI* pContainer = nullptr;
    bool containerLooked = false;
    CControlUI* pReturn = nullptr;
    for (CMarkupNode node = parent.GetChild(); node.IsValid(); node = node.GetSibling()) {
        LPCWSTR pstrClass = node.GetName();
        if (Is(pstrClass, L"Image") || Is(pstrClass, L"Font") || Is(pstrClass, L"Default")) {
            // Resources were registered from the root by Create, so here they are skipped wherever
            // they appear.
            continue;
        }
        if (Is(pstrClass, L"Include")) {
            Include(node, pParent, pManager, depth);
            continue;
        }
        if (Is(pstrClass, L"TreeNode")) {
            if (!BuildTreeNode(node, pParent, pManager, depth)) return nullptr;
            continue;
        }

        CControlUI* pControl = CreateControlFor(pstrClass);
        // An unknown element is skipped together with its whole subtree.
        if (!pControl) continue;
        // Children first, so a container holds them before its own attributes are applied.
        if (node.HasChildren()) Parse(node, pControl, pManager, depth + 1);

        if (pParent) {
            auto* pParentNode = static_cast<CTreeNodeUI*>(pParent->GetInterface(L"TreeNode"));
            if (pParentNode) {
                // Inside a tree node an ordinary control goes into the node's row layout, not into
                // the node's child list.
                if (!pParentNode->GetTreeNodeHoriznotal()->Add(pControl)) {
                    delete pControl;
                    continue;
                }
            } else {
                // The parent's container interface is looked up once and reused for every sibling.
                if (!containerLooked) {
                    pContainer = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
                    containerLooked = true;
                }
                if (!pContainer) {
                    delete pControl;
                    // A parent that cannot hold children aborts the whole level, and Parse returns
                    // null even if earlier siblings were added.
                    return nullptr;
                }
                if (!pContainer->Add(pControl)) {
                    delete pControl;
                    continue;
                }
            }
        }

        ApplyAttributes(pControl, node, pstrClass, pManager);
        // The control gets its manager for good when the tree is attached.
        if (pManager) pControl->SetManager(nullptr, nullptr, false);

        if (!pReturn) {
            pReturn = pControl;
        } else if (!pParent) {
            // Only the first top-level control is answered; nothing else could reach this one.
            delete pControl;
        }
    }
    // With a parent this is the first control added to it, and the parent owns it. Without a
    // parent, the caller owns it.
    return pReturn;
}
