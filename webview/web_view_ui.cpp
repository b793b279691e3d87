#include "webview/web_view_ui.h"

#include <cwchar>
#include <new>

#include "webview/web_view_wnd.h"

CWebViewUI::CWebViewUI() = default;

CWebViewUI::~CWebViewUI() {
    if (m_pWindow == nullptr) return;
    CWebViewWnd* pWindow = m_pWindow;
    m_pWindow = nullptr;
    pWindow->DetachOwner();
    // A window object whose native window never came to be gets no final message to delete it.
    if (pWindow->GetHWND() == nullptr) {
        delete pWindow;
        return;
    }
    pWindow->Close(1);
}

LPCWSTR CWebViewUI::GetClass() const {
    return L"WebPageUI";
}

LPVOID CWebViewUI::GetInterface(LPCWSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"WebPage") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CWebViewUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_pWindow == nullptr) return;
    // The control's rectangle is in the paint window's client coordinates, which are the host
    // window's parent coordinates. The base has already turned an inverted rectangle empty.
    const RECT& pos = GetPos();
    ::SetWindowPos(m_pWindow->GetHWND(), nullptr, pos.left, pos.top, pos.right - pos.left,
                   pos.bottom - pos.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // A change of scale that left the size as it was reaches the view here.
    if (m_pWindow != nullptr) m_pWindow->FollowScale();
}

void CWebViewUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    ShowHostWindow();
}

void CWebViewUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    ShowHostWindow();
}

void CWebViewUI::ShowHostWindow() {
    if (m_pWindow == nullptr) return;
    ::ShowWindow(m_pWindow->GetHWND(), IsVisible() ? SW_SHOW : SW_HIDE);
}

void CWebViewUI::DoInit() {
    if (m_pWindow == nullptr) {
        m_pWindow = new (std::nothrow) CWebViewWnd;
        if (m_pWindow == nullptr) return;
    }
    m_pWindow->Init(this);
    // Without a view the window has already gone and cleared m_pWindow.
    if (m_pWindow == nullptr) return;
    if (IsVisible()) {
        m_pWindow->ShowWindow(true, true);
    } else {
        m_pWindow->ShowWindow(false);
    }
}

void CWebViewUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETCURSOR) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    CControlUI::DoEvent(event);
}

void CWebViewUI::SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) {
    CControlUI::SetAttribute(pstrName, pstrValue);
}

wvWebView* CWebViewUI::View() const {
    return m_pWindow != nullptr ? m_pWindow->GetView() : nullptr;
}

void CWebViewUI::LoadFile(LPCWSTR pstrPath) {
    wvWebView* view = View();
    if (view == nullptr || pstrPath == nullptr) return;
    view->loadFile(pstrPath);
}

void CWebViewUI::SetClientHandler(const wvClientHandler* handler) {
    wvWebView* view = View();
    if (view == nullptr) return;
    view->setClientHandler(handler);
}

CSkinString CWebViewUI::RunJS(LPCWSTR pstrScript) {
    wvWebView* view = View();
    if (view == nullptr || pstrScript == nullptr) return CSkinString();
    const jsValue result = view->runJS(pstrScript);
    // The script may have closed the window, and with it the view.
    if (View() != view) return CSkinString();
    const wchar_t* text = jsToStringW(view->globalExec(), result);
    return CSkinString(text != nullptr ? text : L"");
}
