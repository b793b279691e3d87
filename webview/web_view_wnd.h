// The native child window that lies over a CWebViewUI: it owns the engine's view, forwards
// mouse, keyboard, focus and input-method messages to it, drives it with a 50 ms timer and
// copies the view's bitmap to the screen. It deletes itself after its last message.
#pragma once

#include "skinframe/window_wnd.h"
#include "webengine/web_engine.h"

class CWebViewUI;

class CWebViewWnd final : public CWindowWnd, public _wvBufHandler {
  public:
    CWebViewWnd();
    // Destroys the view if the window's destruction has not done so already.
    ~CWebViewWnd();

    // Stores the owner and, unless the native window exists already, creates it as a child of
    // the owner's paint window at the owner's rectangle. The window may be gone again when this
    // returns (the view could not be made); the owner then has no host window any more.
    void Init(CWebViewUI* pOwner);
    // The owner is going away: the window no longer touches it.
    void DetachOwner() { m_pOwner = nullptr; }
    // Null before WM_CREATE, when the view could not be made and after WM_DESTROY.
    wvWebView* GetView() const { return m_pView; }
    // Gives the view the skin's scale (the owner's DPI; the window's own without an owner).
    // The view lays out and repaints on its next tick when the scale changed.
    void FollowScale();

    LPCWSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

    void onBufUpdated(HDC hdc, int x, int y, int cx, int cy) override;

  private:
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The window base's processing, or nothing once the native window has gone.
    LRESULT DefaultProcessing(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate();
    void OnDestroy();
    void OnSize();
    // Runs the page's timers and repaints, and tells assistive technologies what changed.
    void OnTick();
    // An assistive technology activated a node of the page (platform/accessibility.h).
    void OnAccessibleActivate(uint64_t nodeId);
    void OnPaint();
    void OnImeStartComposition();
    // The engine's answer to a keyboard, mouse, wheel or context-menu message: true when the
    // page took it.
    bool ForwardInput(UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool ForwardMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Asks for WM_MOUSELEAVE, so the page learns that the pointer has gone.
    void TrackMouseLeave();

    CWebViewUI* m_pOwner = nullptr;
    wvWebView* m_pView = nullptr;
    // Handlers of this object under way; a window that dies inside one of them leaves its
    // object to be deleted when the outermost one returns.
    int m_nHandlerDepth = 0;
    bool m_bDeletePending = false;
    bool m_bTrackingLeave = false;
};
