// The skin control that puts the page into a control tree. It draws nothing itself: it owns a
// native child window (CWebViewWnd) that holds the engine's view, and keeps that window's
// position and visibility equal to its own.
#pragma once

#include "skinframe/controls/control.h"
#include "skinframe/skin_string.h"
#include "webengine/web_engine.h"

class CWebViewWnd;

class CWebViewUI : public CControlUI {
  public:
    CWebViewUI();
    // Detaches from the host window and asks it to close with a posted WM_CLOSE (never at once:
    // at the program's end the loop has stopped and the engine may already be shut down).
    ~CWebViewUI() override;

    LPCWSTR GetClass() const override;
    // Answers this control for the exact text "WebPage" (case matters) and for the base's names.
    LPVOID GetInterface(LPCWSTR pstrName) override;

    // The rectangle is in the paint window's client coordinates; the host window follows it.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    // Creates the host window at the control's current rectangle and shows it, unless the
    // control is hidden.
    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCWSTR pstrName, LPCWSTR pstrValue) override;

    // The three page operations do nothing (RunJS answers empty text) while there is no host
    // window or the window has no view.
    void LoadFile(LPCWSTR pstrPath);
    // The record belongs to the caller and must outlive the view.
    void SetClientHandler(const wvClientHandler* handler);
    // Runs the script in the page and answers its result as text.
    CSkinString RunJS(LPCWSTR pstrScript);

  private:
    friend class CWebViewWnd;

    // The view of the host window, or null while there is none.
    wvWebView* View() const;
    // The host window is shown exactly while the control is visible (its own flag and the one
    // its parent imposes).
    void ShowHostWindow();

    CWebViewWnd* m_pWindow = nullptr;
};
