#include "app/main_wnd.h"

#include <cstdio>
#include <string>

#include "app/feedback_page.h"
#include "app/page_bridge.h"
#include "app/progress_record.h"
#include "app/run_state.h"
#include "report/tool_log_event.h"
#include "report/tool_log_sender.h"
#include "sys/paths_config.h"
#include "sys/text_convert.h"
#include "webview/web_view_ui.h"

MainWnd::MainWnd(RepairOptions repair) : m_repair(std::move(repair)) {}

LPCWSTR MainWnd::GetWindowClassName() const {
    return L"MainWnd";
}

CSkinString MainWnd::GetLayoutFile() const {
    return L"main_wnd.xml";
}

LRESULT MainWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_WND_MOVE:
            OnWndMove(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
            return 1;
        case WM_START_CHECK:
            OnStartCheck();
            return 1;
        case WM_CALL_PAGE:
            OnCallPageFunction(wParam, lParam);
            return 1;
        case WM_FEED_BACK:
            OpenFeedbackPage(static_cast<int>(static_cast<intptr_t>(wParam)));
            return 1;
        case WM_CHECK_FINISH:
            OnCheckFinish(static_cast<int>(static_cast<intptr_t>(wParam)));
            return 1;
        case WM_UNDO_REPAIR:
            OnUndoRepair();
            return 1;
        case WM_TIMER:
            if (wParam != kFirstFrameShownTimer) break;
            // Timers come out of the queue only once every window has painted: the first frame
            // is on the screen, and the reports may start their work.
            ::KillTimer(m_hWnd, kFirstFrameShownTimer);
            ToolLogSender::Instance().ResumeDeliveries();
            return 0;
        default:
            break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainWnd::InitWindow() {
    g_hMainWnd = m_hWnd;
    // The page first: the report goes out on the reporting thread, and its record is built only
    // once the page is on its way.
    LoadPage();
    ReportToolLog("0", "", "");
    ::SetTimer(m_hWnd, kFirstFrameShownTimer, 1, nullptr);
}

void MainWnd::LoadPage() {
    if (FindWebView() == nullptr) return;
    BindPageFunctions();
    m_clientHandler.onURLChanged = &MainWnd::OnPageUrlChanged;
    m_pWebView->SetClientHandler(&m_clientHandler);

    // The page lives beside the executable, whatever the current folder is.
    std::string page;
    GetConfigValue("mainhtml", page);
    if (page.compare(0, 2, "./") == 0) page.erase(0, 2);
    std::string folder;
    GetExeDirectory(folder);
    m_pWebView->LoadFile(AnsiToWide(folder + page).c_str());
    WarnOfMissingRights();
}

void MainWnd::WarnOfMissingRights() {
    if (!HostsRepair::LacksRights(m_repair.hostsPath)) return;
    const RepairFailure failure = RepairFailure::kNoRights;
    const std::string record =
        WriteProgressRecord(0, WideToAnsi(FailureLine(failure)), FailureCode(failure));
    m_pWebView->RunJS(BuildPageCallScript(kRenderMainFunction, AnsiToWide(record)).c_str());
}

CWebViewUI* MainWnd::FindWebView() {
    m_pWebView = static_cast<CWebViewUI*>(m_PaintManager.FindControl(L"webWnd"));
    return m_pWebView;
}

void MainWnd::Notify(TNotifyUI& msg) {
    WindowImplBase::Notify(msg);
}

CControlUI* MainWnd::CreateControl(LPCWSTR pstrClass) {
    if (pstrClass != nullptr && CSkinString(pstrClass).CompareNoCase(L"WebView") == 0)
        return new CWebViewUI();
    return nullptr;
}

LRESULT MainWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL&) {
    return 0;
}

void MainWnd::OnPageUrlChanged(const wvClientHandler*, const wchar_t*) {
    if (g_hMainWnd != nullptr) ::ShowWindow(g_hMainWnd, SW_SHOW);
}

void MainWnd::OnStartCheck() {
    // A start while a run is under way is ignored: two runs must never rewrite the hosts file
    // at once, and the page shows the run that is going on.
    RepairTask::Instance().Start(m_repair);
}

void MainWnd::OnCallPageFunction(WPARAM wParam, LPARAM lParam) {
    // The texts belong to the sender and live only until this handler returns.
    const std::wstring function = reinterpret_cast<const wchar_t*>(wParam);
    const std::wstring json = reinterpret_cast<const wchar_t*>(lParam);
    if (FindWebView() == nullptr) return;
    m_pWebView->RunJS(BuildPageCallScript(function, json).c_str());
}

void MainWnd::OnCheckFinish(int code) {
    if (FindWebView() == nullptr) return;
    m_pWebView->RunJS(BuildNotifyFinishScript(code).c_str());
}

void MainWnd::OnUndoRepair() {
    // Ignored while a run or an undo is under way, like a second start.
    RepairTask::Instance().StartUndo();
}

void MainWnd::OnWndMove(int dx, int dy) {
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    MoveWindow(m_hWnd, rc.left + dx, rc.top + dy, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

LRESULT MainWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(m_hWnd, &client);
    POINT topLeft = {client.left, client.top};
    POINT bottomRight = {client.right, client.bottom};
    ClientToScreen(m_hWnd, &topLeft);
    ClientToScreen(m_hWnd, &bottomRight);
    RECT screen = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return PtInRect(&screen, pt) ? HTCAPTION : HTNOWHERE;
}

LRESULT MainWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    char result[260];
    std::snprintf(result, sizeof result, "%d", g_nRunResult.load());
    ReportToolLog("6", result, FailureCode(static_cast<RepairFailure>(g_nRepairFailure.load())));
    // The user asked for the window to go: it goes now, whatever the host and the reports take.
    ::ShowWindow(m_hWnd, SW_HIDE);
    NotifyToolsHost(g_bRepairDone.load());
    PostQuitMessage(0);
    bHandled = TRUE;
    return 1;
}

void MainWnd::NotifyToolsHost(int done) {
    if (done != 0) ReportToolLog("5", "", "");
    HWND host = FindWindowW(kToolsHostClassName, nullptr);
    // A hung or hostile host costs the close a few seconds at most; the reply is not used.
    if (host != nullptr) {
        ::SendMessageTimeoutW(host, WM_TOOL_RESULT, static_cast<WPARAM>(done), 0, SMTO_ABORTIFHUNG,
                              kToolsHostReplyMs, nullptr);
    }
}
