// The tool's only top-level window: a skinned window without caption whose one control, the web
// view "webWnd", shows the page. It reports the run's stages, runs the page functions the
// worker asks for, moves itself as the page drags it and, on closing, tells the host tools
// application how the run ended.
#pragma once

#include "app/repair_task.h"
#include "skinframe/window_impl_base.h"
#include "webengine/web_engine.h"

class CWebViewUI;

// The host application's window that learns how the run ended, and its message.
constexpr const wchar_t kToolsHostClassName[] = L"ZorvikToolsMainWnd";
constexpr UINT WM_TOOL_RESULT = WM_USER + 1013;
// The longest the close waits for the host to take WM_TOOL_RESULT.
constexpr UINT kToolsHostReplyMs = 3000;
// The main window's own timer, outside the ids the paint manager gives its controls' timers.
constexpr UINT_PTR kFirstFrameShownTimer = 0x100;

class MainWnd : public WindowImplBase {
  public:
    // `repair` is where and how a run started from the page repairs (the system's hosts file
    // and the fixed pause unless a test says otherwise).
    explicit MainWnd(RepairOptions repair = {});

    LPCWSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    CSkinString GetLayoutFile() const override;
    // Reports state "6" with the run result, hides the window, tells the host, posts the quit
    // message. Every WM_CLOSE runs it; the window is not destroyed here.
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The whole client area is caption (right and bottom edges excluded); nothing else is.
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    // "WebView" in any case is the web view control; anything else is left to the builder.
    CControlUI* CreateControl(LPCWSTR pstrClass) override;

    // Reports state "5" when `done`, then sends WM_TOOL_RESULT with `done` to the host window if
    // there is one.
    static void NotifyToolsHost(int done);
    // The page's address changed: show the main window.
    static void OnPageUrlChanged(const wvClientHandler* handler, const wchar_t* url);

    void OnStartCheck();
    void OnCallPageFunction(WPARAM wParam, LPARAM lParam);
    // Runs NotifyFinish with `code`, how the run or undo ended.
    void OnCheckFinish(int code);
    void OnUndoRepair();
    void OnWndMove(int dx, int dy);

  private:
    // Binds the page functions, registers the page-event callback and loads the page, when the
    // layout has the web view.
    void LoadPage();
    // Tells a freshly loaded page, before any click, that the repair cannot work without
    // administrator rights, when that is so.
    void WarnOfMissingRights();
    // Looks the control "webWnd" up again and keeps it in m_pWebView.
    CWebViewUI* FindWebView();

    CWebViewUI* m_pWebView = nullptr;
    wvClientHandler m_clientHandler = {nullptr, nullptr};
    RepairOptions m_repair;
};
