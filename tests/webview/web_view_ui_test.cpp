// The web view control by itself: its names, and a control without a host window.
#include "webview/web_view_ui.h"

#include <gtest/gtest.h>

#include "platform/win_user.h"
#include "webengine/web_engine.h"

namespace {

TEST(WebViewUI, ClassIsWebPageUIAndOnlyTheExactNameWebPageFindsIt) {
    CWebViewUI ui;
    EXPECT_STREQ(ui.GetClass(), L"WebPageUI");
    const struct {
        const wchar_t* name;
        bool found;
    } cases[] = {
        {L"WebPage", true},    {L"webpage", false},  {L"WEBPAGE", false}, {L"WebView", false},
        {L"WebPageUI", false}, {L"WebPage ", false}, {L"", false},        {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui.GetInterface(c.name) == &ui, c.found) << (c.name ? c.name : L"(null)");
    }
    // Names of the base still answer as the base does.
    EXPECT_EQ(ui.GetInterface(L"Control"), &ui);
}

TEST(WebViewUI, WithoutAHostWindowOnlyTheControlChanges) {
    wvInit();
    {
        CWebViewUI ui;
        // Not attached to a window: there is no parent for the host window to lie in.
        ui.DoInit();
        ui.SetPos(RECT{10, 20, 110, 220});
        EXPECT_EQ(ui.GetPos().right, 110);
        ui.SetVisible(false);
        EXPECT_FALSE(ui.IsVisible());
        ui.SetVisible(true);
        ui.LoadFile(L"/nonexistent/page.html");
        wvClientHandler handler = {nullptr, nullptr};
        ui.SetClientHandler(&handler);
        EXPECT_EQ(ui.RunJS(L"1 + 1"), L"");
        // Going away, the control also lets go of the window object that never got a window.
    }
    wvShutdown();
}

TEST(WebViewUI, SetCursorEventShowsTheArrow) {
    CWebViewUI ui;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    TEventUI event = {};
    event.Type = UIEVENT_SETCURSOR;
    ui.DoEvent(event);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    // Every other event is the base's.
    event.Type = UIEVENT_SETFOCUS;
    ui.DoEvent(event);
    EXPECT_TRUE(ui.IsFocused());
}

}  // namespace
