// The paint manager's core: the process-wide settings, construction, fonts and images, the
// control tree, focus, timers, capture and the listeners. Its message dispatch lives in
// paint_manager_dispatch.cpp, its painting in paint_manager_paint.cpp.
#include "skinframe/paint_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_kernel.h"
#include "skinframe/controls/control.h"
#include "skinframe/paint_manager_internal.h"
#include "skinframe/render.h"
#include "skinframe/ui_rect.h"

HINSTANCE CPaintManagerUI::m_hInstance = nullptr;
HINSTANCE CPaintManagerUI::m_hResourceInstance = nullptr;
std::vector<CPaintManagerUI*> CPaintManagerUI::m_aPreMessages;
std::vector<LPCREATECONTROL> CPaintManagerUI::m_aPlugins;

namespace {

// Win32 ids of control timers run from 0 to 239; 0xF1 is the caret's blink timer.
constexpr UINT kTimerIdRange = 0xF0;

// Removes only the first match and reports whether one was found, so an item added twice needs two
// calls to leave the list.
template <typename T>
bool RemoveFirst(std::vector<T*>& list, T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// --- tree-walk procedures ---

CControlUI* FindFromNameHash(CControlUI* pThis, LPVOID pData) {
    // Walk procedure that fills the name map; it always returns null, so the walk never stops
    // early and every control in the tree is visited.
    auto* names = static_cast<CStdStringPtrMap*>(pData);
    const CSkinString name = pThis->GetName();
    if (name.IsEmpty()) return nullptr;
    // A later control of the same name replaces the earlier one.
    names->Set(name.GetData(), pThis);
    return nullptr;
}

// Returns the first control whose rectangle holds the point; which control wins depends on the
// walk flags the caller passes.
CControlUI* FindFromPoint(CControlUI* pThis, LPVOID pData) {
    return ui::RectContains(pThis->GetPos(), *static_cast<const POINT*>(pData)) ? pThis : nullptr;
}

// Walk state for tab order: the control that had focus, and the tab-stop controls in the order the
// walk met them.
struct TabStops {
    CControlUI* focus;
    std::vector<CControlUI*> stops;
    // Number of tab stops met before the focus control in walk order; -1 while not met.
    int focusIndex = -1;
};

// The focus index is taken before the focus itself may be pushed. For stops A, B, C with focus on
// B, B is met when two... rather one stop (A) is in the list, so focusIndex is 1 and stops[1] is
// B.
CControlUI* CollectTabStops(CControlUI* pThis, LPVOID pData) {
    auto* info = static_cast<TabStops*>(pData);
    if (pThis == info->focus) info->focusIndex = static_cast<int>(info->stops.size());
    if ((pThis->GetControlFlags() & UIFLAG_TABSTOP) != 0) info->stops.push_back(pThis);
    return nullptr;
}

// Carries the wanted name through the walk's untyped data pointer.
struct NameSearch {
    LPCWSTR name;
};

// Stops the walk at the first control whose name equals the wanted one.
CControlUI* FindFromName(CControlUI* pThis, LPVOID pData) {
    return pThis->GetName() == static_cast<NameSearch*>(pData)->name ? pThis : nullptr;
}

}  // namespace

using skin::kDelayedCleanupMessage;
using skin::MakeEvent;

// ---------------------------------------------------------------------------------------------
// Process-wide side
// ---------------------------------------------------------------------------------------------

HINSTANCE CPaintManagerUI::GetInstance() {
    return m_hInstance;
}

// Gives the folder of the module set by SetInstance; it returns an empty string when no instance
// was set or the module name cannot be read.
CSkinString CPaintManagerUI::GetInstancePath() {
    if (m_hInstance == nullptr) return CSkinString();
    WCHAR path[MAX_PATH] = {0};
    const DWORD n = ::GetModuleFileNameW(m_hInstance, path, MAX_PATH);
    if (n == 0) return CSkinString();
    CSkinString full(path);
    // Folders are cut at the last separator of either kind, keeping it.
    const int pos = std::max(full.ReverseFind(L'/'), full.ReverseFind(L'\\'));
    // Keeps everything up to and including the separator, so "dir\\app.exe" gives "dir\\".
    return full.Left(pos + 1);
}

HINSTANCE CPaintManagerUI::GetResourceDll() {
    // Falls back to the application instance when no resource module was set.
    return m_hResourceInstance ? m_hResourceInstance : m_hInstance;
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
    m_hInstance = hInst;
    // Setting the instance also hands it to the shadow window code, so this must run before any
    // manager creates its shadow.
    CShadowUI::Initialize(hInst);
}

void CPaintManagerUI::SetResourceDll(HINSTANCE hInst) {
    m_hResourceInstance = hInst;
}

std::vector<LPCREATECONTROL>& CPaintManagerUI::GetPlugins() {
    return m_aPlugins;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI() : m_mNameHash(83) {
    // The common controls are set up once per process, by the first manager built.
    static bool s_firstManager = true;
    if (s_firstManager) {
        s_firstManager = false;
        ::InitCommonControls();
    }
    // The default font copies the stock GUI font; its size is kept as the positive height, since a
    // negative lfHeight is a character height rather than a cell height.
    LOGFONTW lf = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    m_DefaultFontInfo.hFont = ::CreateFontIndirectW(&lf);
    m_DefaultFontInfo.sFontName = lf.lfFaceName;
    m_DefaultFontInfo.iSize = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    m_DefaultFontInfo.bBold = lf.lfWeight >= FW_BOLD;
    m_DefaultFontInfo.bUnderline = lf.lfUnderline != 0;
    m_DefaultFontInfo.bItalic = lf.lfItalic != 0;
    // No window exists yet, so the metrics come from a memory DC compatible with the screen.
    SetFontMetrics(m_DefaultFontInfo);
}

CPaintManagerUI::~CPaintManagerUI() {
    // The delayed list is swapped out before deleting, so the member is already empty while those
    // controls are destroyed.
    std::vector<CControlUI*> delayed;
    delayed.swap(m_aDelayedCleanup);
    for (CControlUI* control : delayed) delete control;
    for (TNotifyUI* notify : m_aAsyncNotify) delete notify;
    m_aAsyncNotify.clear();
    // Names are dropped and the root pointer is cleared before the tree is deleted; the fonts,
    // images and timers are freed only after the tree.
    m_mNameHash.RemoveAll();
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;

    if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
    m_DefaultFontInfo.hFont = nullptr;
    RemoveAllFonts();
    RemoveAllImages();
    RemoveAllDefaultAttributeList();
    RemoveAllOptionGroups();
    RemoveAllTimers();

    if (m_hwndTooltip && ::IsWindow(m_hwndTooltip)) ::DestroyWindow(m_hwndTooltip);
    m_hwndTooltip = nullptr;
    DropOffscreen();
    if (m_hDcPaint) ::ReleaseDC(m_hWndPaint, m_hDcPaint);
    m_hDcPaint = nullptr;
    // The manager leaves the process-wide list that Init put it in.
    RemoveFirst(m_aPreMessages, this);
}

void CPaintManagerUI::Init(HWND hWnd) {
    // Calling Init again releases the DC of the earlier window before taking the new one.
    if (m_hDcPaint) ::ReleaseDC(m_hWndPaint, m_hDcPaint);
    m_hWndPaint = hWnd;
    m_hDcPaint = ::GetDC(hWnd);
    // GetDpiForWindow gives 0 for a bad handle; the manager then stays at its current DPI.
    const UINT dpi = ::GetDpiForWindow(hWnd);
    if (dpi != 0) SetWindowDpi(dpi);
    // Each manager is registered once in the process-wide list, however many times Init runs.
    if (std::find(m_aPreMessages.begin(), m_aPreMessages.end(), this) == m_aPreMessages.end()) {
        m_aPreMessages.push_back(this);
    }
}

SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(m_hWndPaint, &rc);
    // Only the client area's width and height are given, never its origin.
    return {rc.right - rc.left, rc.bottom - rc.top};
}

void CPaintManagerUI::NeedUpdate() {
    m_bUpdateNeeded = true;
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
    if (!m_hWndPaint) return;
    // The rectangle last invalidated is kept in m_rcLayeredUpdate, each call replacing the one
    // before.
    m_rcLayeredUpdate = rcItem;
    ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

void CPaintManagerUI::SetWindowDpi(UINT dpi) {
    // The desktop's scales run from 1 to 4.
    dpi = std::clamp<UINT>(dpi, USER_DEFAULT_SCREEN_DPI, 4 * USER_DEFAULT_SCREEN_DPI);
    if (dpi == m_uDpi) return;
    m_uDpi = dpi;
    // Every font is made again at the new DPI, and the whole tree is marked for a new layout and
    // repaint.
    RemakeFont(m_DefaultFontInfo);
    for (TFontInfo* info : m_aCustomFonts) RemakeFont(*info);
    if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
    NeedUpdate();
    if (m_hWndPaint != nullptr) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

int CPaintManagerUI::ToDevicePixels(int value) const {
    // MulDiv rounds to the nearest whole pixel: at 120 dpi a skin value of 13 gives 13*120/96 =
    // 16.25, so 16; at 144 dpi 10 gives 15.
    return ::MulDiv(value, static_cast<int>(m_uDpi), USER_DEFAULT_SCREEN_DPI);
}

SIZE CPaintManagerUI::ToDevicePixels(SIZE size) const {
    return {ToDevicePixels(size.cx), ToDevicePixels(size.cy)};
}

RECT CPaintManagerUI::ToDevicePixels(RECT rc) const {
    return {ToDevicePixels(rc.left), ToDevicePixels(rc.top), ToDevicePixels(rc.right),
            ToDevicePixels(rc.bottom)};
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = {cx, cy};
    // The window is resized here only while it exists and has no root; otherwise the size is just
    // stored in skin pixels.
    if (m_pRoot == nullptr && m_hWndPaint != nullptr) {
        const SIZE size = GetInitSize();
        ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, size.cx, size.cy,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
    // Negative sizes are ignored, leaving the old limits; zero is accepted.
    if (cx < 0 || cy < 0) return;
    m_szMinWindow = {cx, cy};
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
    if (cx < 0 || cy < 0) return;
    m_szMaxWindow = {cx, cy};
}

void CPaintManagerUI::SetTransparent(int nOpacity) {
    // Opacity is kept between 0 and 255 even when the window is layered or not made yet.
    m_nOpacity = std::clamp(nOpacity, 0, 255);
    if (!m_hWndPaint || m_bLayered) return;
    // A window that is not painted as layered still fades as a whole.
    const LONG exStyle = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
    // Only an opacity below 255 adds WS_EX_LAYERED and sets the alpha; a value of 255 leaves the
    // window's style as it stands.
    if (m_nOpacity < 255) {
        ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, static_cast<LONG>(exStyle | WS_EX_LAYERED));
        ::SetLayeredWindowAttributes(m_hWndPaint, 0, static_cast<BYTE>(m_nOpacity), LWA_ALPHA);
    }
}

void CPaintManagerUI::SetUseLayeredWindow(bool bLayered) {
    if (m_bLayered == bLayered) return;
    m_bLayered = bLayered;
    // The offscreen bitmap is dropped and the whole window invalidated, so the next paint starts
    // over in the new mode.
    DropOffscreen();
    m_bRestoreRepaint = true;
    if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Fonts, images, default attributes, option groups
// ---------------------------------------------------------------------------------------------

HFONT CPaintManagerUI::CreateFontFor(LPCWSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) const {
    // Starting from the stock GUI font keeps its other fields; only face, charset, height, weight,
    // underline and italic are set.
    LOGFONTW lf = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    if (pStrFontName && *pStrFontName) {
        // The face name is cut to LF_FACESIZE - 1 characters and ended by hand, since wcsncpy does
        // not end a string it cuts.
        std::wcsncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    lf.lfCharSet = DEFAULT_CHARSET;
    // A negative height asks for the character height in device pixels: size 12 at 144 dpi gives
    // -18.
    lf.lfHeight = -ToDevicePixels(nSize);
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = bUnderline ? TRUE : FALSE;
    lf.lfItalic = bItalic ? TRUE : FALSE;
    return ::CreateFontIndirectW(&lf);
}

bool CPaintManagerUI::RemakeFont(TFontInfo& info) {
    // The font is built from the stored skin-pixel size, so repeated DPI changes never compound.
    HFONT font = CreateFontFor(info.sFontName.GetData(), info.iSize, info.bBold, info.bUnderline,
                               info.bItalic);
    if (!font) return false;
    // The old handle is deleted only after the new font exists, so a failure keeps the font
    // usable.
    if (info.hFont) ::DeleteObject(info.hFont);
    info.hFont = font;
    SetFontMetrics(info);
    return true;
}

void CPaintManagerUI::SetFontMetrics(TFontInfo& info) {
    // Metrics are read from a temporary memory DC; while no window DC exists it is compatible with
    // the screen.
    HDC hDC = ::CreateCompatibleDC(m_hDcPaint);
    if (!hDC) return;
    HGDIOBJ old = ::SelectObject(hDC, info.hFont);
    ::GetTextMetricsW(hDC, &info.tm);
    ::SelectObject(hDC, old);
    ::DeleteDC(hDC);
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    return &m_DefaultFontInfo;
}

void CPaintManagerUI::SetDefaultFont(LPCWSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) {
    // On failure the current default font stays unchanged.
    HFONT font = CreateFontFor(pStrFontName, nSize, bBold, bUnderline, bItalic);
    if (!font) return;
    if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
    m_DefaultFontInfo.hFont = font;
    m_DefaultFontInfo.sFontName = pStrFontName;
    m_DefaultFontInfo.iSize = nSize;
    m_DefaultFontInfo.bBold = bBold;
    m_DefaultFontInfo.bUnderline = bUnderline;
    m_DefaultFontInfo.bItalic = bItalic;
    SetFontMetrics(m_DefaultFontInfo);
}

HFONT CPaintManagerUI::AddFont(LPCWSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                               bool bItalic) {
    HFONT font = CreateFontFor(pStrFontName, nSize, bBold, bUnderline, bItalic);
    if (!font) return nullptr;
    // The new record is owned by m_aCustomFonts and freed by RemoveAllFonts; its index there is
    // the one GetFont takes.
    auto info = std::make_unique<TFontInfo>();
    info->hFont = font;
    info->sFontName = pStrFontName;
    info->iSize = nSize;
    info->bBold = bBold;
    info->bUnderline = bUnderline;
    info->bItalic = bItalic;
    SetFontMetrics(*info);
    m_aCustomFonts.push_back(info.release());
    return font;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int index) {
    // Any index out of range, -1 included, gives the default font instead of failing.
    if (index < 0 || index >= static_cast<int>(m_aCustomFonts.size())) return &m_DefaultFontInfo;
    return m_aCustomFonts[static_cast<size_t>(index)];
}

HFONT CPaintManagerUI::GetFont(int index) {
    return GetFontInfo(index)->hFont;
}

void CPaintManagerUI::RemoveAllFonts() {
    for (TFontInfo* info : m_aCustomFonts) {
        if (info->hFont) ::DeleteObject(info->hFont);
        delete info;
    }
    m_aCustomFonts.clear();
}

// The lookup uses the name exactly as given, not the resolved path.
const TImageInfo* CPaintManagerUI::GetImage(LPCWSTR bitmap) {
    if (!bitmap) return nullptr;
    const auto it = m_mImageHash.find(bitmap);
    return it == m_mImageHash.end() ? nullptr : it->second;
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCWSTR bitmap, LPCWSTR type, DWORD mask) {
    const TImageInfo* image = GetImage(bitmap);
    // On a miss the image is loaded and cached; type and mask matter only for that first load.
    return image ? image : AddImage(bitmap, type, mask);
}

const TImageInfo* CPaintManagerUI::AddImage(LPCWSTR bitmap, LPCWSTR type, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    // A name already loaded keeps its first image; the skin names each image once.
    if (const TImageInfo* existing = GetImage(bitmap)) return existing;
    CSkinString path(bitmap);
    // Names starting with '/' are used as they are; others are joined to the resource path, so
    // "btn.png" under "skin/" loads "skin/btn.png".
    if (bitmap[0] != L'/') path = m_pStrResourcePath + path;
    TImageInfo* image = CRenderEngine::LoadImage(path.GetData(), mask);
    if (!image) return nullptr;
    image->sResType = type;
    image->dwMask = mask;
    // The image is stored under the name the caller gave, so later calls with the same name hit
    // the cache.
    m_mImageHash.emplace(bitmap, image);
    return image;
}

bool CPaintManagerUI::RemoveImage(LPCWSTR bitmap) {
    if (!bitmap) return false;
    const auto it = m_mImageHash.find(bitmap);
    if (it == m_mImageHash.end()) return false;
    // The image is freed before its entry goes, so any pointer returned earlier for this name no
    // longer holds.
    CRenderEngine::FreeImage(it->second);
    m_mImageHash.erase(it);
    return true;
}

void CPaintManagerUI::RemoveAllImages() {
    for (auto& entry : m_mImageHash) CRenderEngine::FreeImage(entry.second);
    m_mImageHash.clear();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCWSTR pStrControlName,
                                              LPCWSTR pStrControlAttrList) {
    if (!pStrControlName) return;
    // A null attribute list is stored as an empty string; a repeated name replaces the earlier
    // list.
    m_DefaultAttrHash[pStrControlName] = pStrControlAttrList ? pStrControlAttrList : L"";
}

LPCWSTR CPaintManagerUI::GetDefaultAttributeList(LPCWSTR pStrControlName) const {
    if (!pStrControlName) return nullptr;
    const auto it = m_DefaultAttrHash.find(pStrControlName);
    // The returned pointer lives in the map's string and holds until that entry is replaced or
    // removed.
    return it == m_DefaultAttrHash.end() ? nullptr : it->second.c_str();
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCWSTR pStrControlName) {
    return pStrControlName && m_DefaultAttrHash.erase(pStrControlName) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() {
    m_DefaultAttrHash.clear();
}

bool CPaintManagerUI::AddOptionGroup(LPCWSTR pStrGroupName, CControlUI* pControl) {
    if (!pStrGroupName || !pControl) return false;
    // A group comes into being on first use; a control already in it is refused with false.
    std::vector<CControlUI*>& group = m_mOptionGroup[pStrGroupName];
    if (std::find(group.begin(), group.end(), pControl) != group.end()) return false;
    group.push_back(pControl);
    return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCWSTR pStrGroupName) const {
    if (!pStrGroupName) return nullptr;
    const auto it = m_mOptionGroup.find(pStrGroupName);
    return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCWSTR pStrGroupName, CControlUI* pControl) {
    if (!pStrGroupName) return;
    const auto it = m_mOptionGroup.find(pStrGroupName);
    if (it == m_mOptionGroup.end()) return;
    RemoveFirst(it->second, pControl);
    // A group left empty is erased, so GetOptionGroup then gives null for it.
    if (it->second.empty()) m_mOptionGroup.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() {
    m_mOptionGroup.clear();
}

// ---------------------------------------------------------------------------------------------
// The control tree
// ---------------------------------------------------------------------------------------------

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    // Focus and the hover, click and key targets are cleared first, since they may point into the
    // tree about to be replaced.
    SetFocus(nullptr);
    m_pEventKey = nullptr;
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    // Re-attaching the installed root must not queue it for deletion.
    if (m_pRoot && m_pRoot != pControl) {
        // The post-paint list is emptied and the old root is queued for deletion rather than
        // deleted, since code running now may still use it.
        m_aPostPaintControls.clear();
        AddDelayedCleanup(m_pRoot);
    }
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    // These flags make the next paint lay the new tree out and place the focus.
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    m_shadow.Create(this);
    return InitControls(pControl);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    // Without an explicit parent the control keeps the parent it already has.
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    // The walk with UIFIND_ALL adds every named control in the subtree to the name map.
    pControl->FindControl(FindFromNameHash, &m_mNameHash, UIFIND_ALL);
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    // Each pointer the manager holds to this control is cleared, so none is used after the control
    // is gone.
    if (pControl == m_pEventKey) m_pEventKey = nullptr;
    if (pControl == m_pEventHover) m_pEventHover = nullptr;
    if (pControl == m_pEventClick) m_pEventClick = nullptr;
    if (pControl == m_pFocus) m_pFocus = nullptr;
    KillTimer(pControl);
    const CSkinString name = pControl->GetName();
    // The name entry is removed only when it maps to this control, since a later control of the
    // same name may own it.
    if (!name.IsEmpty() && m_mNameHash.Find(name.GetData(), false) == pControl) {
        m_mNameHash.Remove(name.GetData());
    }
    for (TNotifyUI* notify : m_aAsyncNotify) {
        // Queued notifications from this control are kept but lose their sender, and are still
        // delivered with a null sender.
        if (notify->pSender == pControl) notify->pSender = nullptr;
    }
    // A control that goes away must not be painted after the tree.
    RemoveFirst(m_aPostPaintControls, pControl);
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    // The control is detached from this manager before it waits for deletion; the destructor
    // deletes any still queued.
    pControl->SetManager(this, nullptr, false);
    m_aDelayedCleanup.push_back(pControl);
    if (m_hWndPaint) ::PostMessageW(m_hWndPaint, kDelayedCleanupMessage, 0, 0);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    // UIFIND_TOP_FIRST makes the topmost visible, hit-testable control under the point win.
    return m_pRoot->FindControl(FindFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCWSTR pstrName) const {
    if (!pstrName) return nullptr;
    // Only controls registered through InitControls are found, and for a shared name the last one
    // registered.
    return static_cast<CControlUI*>(m_mNameHash.Find(pstrName));
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    // A null parent searches the whole tree from the root.
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return nullptr;
    return pParent->FindControl(FindFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCWSTR pstrName) const {
    if (!pParent) pParent = m_pRoot;
    if (!pParent || !pstrName) return nullptr;
    NameSearch search{pstrName};
    // This walks the subtree instead of using the name map, so it finds the first match in walk
    // order even when names repeat.
    return pParent->FindControl(FindFromName, &search, UIFIND_ALL);
}

// ---------------------------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    // The window takes keyboard focus first, so the control events below happen while the paint
    // window is focused.
    if (m_hWndPaint && ::GetFocus() != m_hWndPaint && pControl != m_pFocus) ::SetFocus(m_hWndPaint);
    if (pControl == m_pFocus) return;
    if (CControlUI* old = m_pFocus) {
        TEventUI event = MakeEvent(UIEVENT_KILLFOCUS, pControl, {0, 0});
        old->Event(event);
        // The kill-focus notification is sent only when the event handler left the focus where it
        // was.
        if (m_pFocus == old) SendNotify(old, SKIN_NOTIFY_KILLFOCUS);
        m_pFocus = nullptr;
    }
    if (!pControl) return;
    // A control of another manager, or one hidden or disabled, is not focused; the old focus has
    // still been cleared.
    if (pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
    m_pFocus = pControl;
    TEventUI event = MakeEvent(UIEVENT_SETFOCUS, pControl, {0, 0});
    pControl->Event(event);
    // The set-focus notification likewise needs the control to keep focus through its own event.
    if (m_pFocus == pControl) SendNotify(pControl, SKIN_NOTIFY_SETFOCUS);
}

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
    // Only forward moves wait for the layout; a backward move goes on with the current positions.
    if (m_bUpdateNeeded && bForward) {
        // The layout is not done yet: the next paint moves the focus.
        m_bFocusNeeded = true;
        if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        return true;
    }
    TabStops info{m_pFocus, {}};
    if (m_pRoot) {
        // Only visible, enabled controls are walked, each before its children, so the list is in
        // tab order.
        m_pRoot->FindControl(CollectTabStops, &info,
                             UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    }
    CControlUI* next = nullptr;
    if (!info.stops.empty()) {
        const int count = static_cast<int>(info.stops.size());
        // With no focus, or a focus outside the walked controls, the first stop is taken.
        if (m_pFocus == nullptr || info.focusIndex < 0) {
            next = info.stops.front();
        } else if (bForward) {
            // The stops after the focus start at focusIndex, or one later when the focus is one.
            int index = info.focusIndex;
            // Stops A, B, C with focus on C give focusIndex 2; the index moves to 3, which equals
            // the count, so the focus wraps to A.
            if (index < count && info.stops[static_cast<size_t>(index)] == m_pFocus) ++index;
            next = index < count ? info.stops[static_cast<size_t>(index)] : info.stops.front();
        } else {
            // Backward takes the stop just before the focus; from the first stop it wraps to the
            // last.
            const int index = info.focusIndex - 1;
            next = index >= 0 ? info.stops[static_cast<size_t>(index)] : info.stops.back();
        }
    }
    if (next) SetFocus(next);
    // The flag is cleared whether or not a stop was found, and the call always reports true.
    m_bFocusNeeded = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    // Without a paint window the system would make a thread timer that nothing ever stops.
    if (!m_hWndPaint) return false;
    // A live timer with the same control and id is refused; a killed one is started again under
    // its old Win32 id.
    for (TTimerInfo* timer : m_aTimers) {
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint || timer->nLocalID != nTimerID)
            continue;
        if (!timer->bKilled) return false;
        if (::SetTimer(m_hWndPaint, timer->uWinTimer, uElapse, nullptr) == 0) return false;
        timer->bKilled = false;
        return true;
    }
    // Win32 ids cycle through 0 to 239; the first id from the starting value 0x1000 is 4097 % 240
    // = 17.
    m_uTimerID = (m_uTimerID + 1) % kTimerIdRange;
    if (::SetTimer(m_hWndPaint, m_uTimerID, uElapse, nullptr) == 0) return false;
    // The record remembers the window, so timers set before Init moves to another window never
    // match later calls.
    m_aTimers.push_back(new TTimerInfo{pControl, nTimerID, m_hWndPaint, m_uTimerID, false});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    for (TTimerInfo* timer : m_aTimers) {
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint ||
            timer->nLocalID != nTimerID || timer->bKilled) {
            continue;
        }
        // The record is kept and only marked killed, so SetTimer can start it again without a new
        // id.
        if (::IsWindow(m_hWndPaint)) ::KillTimer(timer->hWnd, timer->uWinTimer);
        timer->bKilled = true;
        return true;
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    // Every record of this control on this window is freed; the index does not advance after an
    // erase, since the next record has moved into place.
    for (size_t i = 0; i < m_aTimers.size();) {
        TTimerInfo* timer = m_aTimers[i];
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint) {
            ++i;
            continue;
        }
        if (!timer->bKilled && ::IsWindow(m_hWndPaint)) ::KillTimer(timer->hWnd, timer->uWinTimer);
        delete timer;
        m_aTimers.erase(m_aTimers.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (TTimerInfo* timer : m_aTimers) {
        // All records are freed, but only the live ones of the current window have their Win32
        // timers stopped.
        if (timer->hWnd == m_hWndPaint && !timer->bKilled && ::IsWindow(m_hWndPaint)) {
            ::KillTimer(timer->hWnd, timer->uWinTimer);
        }
        delete timer;
    }
    m_aTimers.clear();
}

// ---------------------------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------------------------

void CPaintManagerUI::SetCapture() {
    ::SetCapture(m_hWndPaint);
    // The flag is what IsCaptured reports; it does not follow capture lost to other windows.
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
    ::ReleaseCapture();
    m_bMouseCapture = false;
}

// ---------------------------------------------------------------------------------------------
// Listeners and notifications
// ---------------------------------------------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
    // The same listener can be added twice and then gets each notification twice; these adders
    // always report true.
    m_aNotifiers.push_back(pNotifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
    return RemoveFirst(m_aNotifiers, pNotifier);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
    m_aPreMessageFilters.push_back(pFilter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
    return RemoveFirst(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
    m_aMessageFilters.push_back(pFilter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
    return RemoveFirst(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator) {
    m_aTranslateAccelerator.push_back(pTranslateAccelerator);
    return true;
}

bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator) {
    return RemoveFirst(m_aTranslateAccelerator, pTranslateAccelerator);
}

bool CPaintManagerUI::TranslateAccelerator(const MSG* pMsg) {
    for (size_t i = 0; i < m_aTranslateAccelerator.size(); ++i) {
        // The first translator that returns zero ends the search, and the call then reports true.
        if (m_aTranslateAccelerator[i]->TranslateAccelerator(const_cast<MSG*>(pMsg)) == 0)
            return true;
    }
    return false;
}

bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) {
    m_aPostPaintControls.push_back(pControl);
    return true;
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) {
    return RemoveFirst(m_aPostPaintControls, pControl);
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCWSTR pstrMessage, WPARAM wParam,
                                 LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
    // Mouse position and tick count are stamped at send time, so a queued notification keeps the
    // moment it was raised.
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = ::GetTickCount();
    if (m_bUsedVirtualWnd && Msg.pSender) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
    if (bAsync) {
        // An async notification is copied onto the queue and delivered later by
        // DeliverQueuedNotifications.
        m_aAsyncNotify.push_back(new TNotifyUI(Msg));
        return;
    }
    // The sender's own handler runs before the listeners, which follow in the order they were
    // added.
    if (Msg.pSender && Msg.pSender->OnNotify) Msg.pSender->OnNotify(&Msg);
    for (size_t i = 0; i < m_aNotifiers.size(); ++i) m_aNotifiers[i]->Notify(Msg);
}

void CPaintManagerUI::DeliverQueuedNotifications() {
    while (!m_aAsyncNotify.empty()) {
        // Entries are taken one at a time from the front, so notifications queued during delivery
        // are also delivered in this same call.
        std::unique_ptr<TNotifyUI> msg(m_aAsyncNotify.front());
        m_aAsyncNotify.erase(m_aAsyncNotify.begin());
        if (msg->pSender && msg->pSender->OnNotify) msg->pSender->OnNotify(msg.get());
        for (size_t i = 0; i < m_aNotifiers.size(); ++i) m_aNotifiers[i]->Notify(*msg);
    }
}
