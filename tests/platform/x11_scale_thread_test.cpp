// The desktop's scale on a real X server: read from the resource database (as xrdb leaves it)
// at start-up, and followed while windows are open.
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

// Sets the resource database on the root window through the peer, as another client would, and
// checks how the backend reads the dpi from it.
class X11ScaleTest : public X11Test {
  protected:
    // What `echo "Xft.dpi: N" | xrdb -merge` leaves on the root window.
    void SetResources(const std::string& text) {
        // PropModeReplace replaces the whole database, so earlier resources vanish unless the text
        // repeats them.
        XChangeProperty(peer_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        // Synced so that the property is on the server before a backend is created or the next
        // check runs.
        XSync(peer_, False);
    }
};

TEST_F(X11ScaleTest, TheScaleAtStartUpComesFromXftDpi) {
    struct Case {
        const char* resources;
        double scale;
        UINT dpi;
    };
    // The scale is the dpi over 96: 144 / 96 = 1.5 and 192 / 96 = 2.0. Xft.dpi is found whether it
    // is the first, a middle or the last line.
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 1.0, 96},
        {"Xft.antialias:\t1\nXft.dpi:\t144\n", 1.5, 144},
        {"Xft.dpi:\t192\nXft.hinting:\t1\n", 2.0, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        SetResources(c.resources);
        // A separate backend that is never installed, so it reads the resources only at its
        // creation.
        display::Backend* fresh = display::CreateX11(server_->display());
        ASSERT_NE(fresh, nullptr);
        EXPECT_DOUBLE_EQ(fresh->Scale(), c.scale);
        delete fresh;
    }
}

TEST_F(X11ScaleTest, ANewXftDpiReachesEveryWindowAsDpiChanged) {
    msgrec::RegisterClass(L"IEFixScaleX11");
    HWND h = Make(L"IEFixScaleX11", WS_POPUP | WS_VISIBLE, 0, 100, 50, 600, 400);
    ::Window xid = FindXWindow("IEFixScaleX11");
    ASSERT_TRUE(WaitViewable(xid));
    EXPECT_EQ(GetDpiForWindow(h), 96u);

    msgrec::Log::Get().Clear();
    SetResources("Xft.dpi:\t192\n");
    ASSERT_TRUE(msgrec::PumpUntil([&] { return msgrec::Log::Get().Count(h, WM_DPICHANGED) > 0; }));
    const auto changes = msgrec::Log::Get().Of(h, {WM_DPICHANGED});
    ASSERT_EQ(changes.size(), 1u);
    // Both halves carry the new dpi: LOWORD for x and HIWORD for y.
    EXPECT_EQ(LOWORD(changes[0].wParam), 192);
    EXPECT_EQ(HIWORD(changes[0].wParam), 192);
    EXPECT_EQ(GetDpiForWindow(h), 192u);

    // The same resources again (another client merging something else) change nothing.
    msgrec::Log::Get().Clear();
    SetResources("Xft.dpi:\t192\nXcursor.size:\t48\n");
    msgrec::Pump();
    // Absence can only be shown by waiting: the sleep gives a property notice time to arrive
    // before the last pump.
    usleep(200 * 1000);
    msgrec::Pump();
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_DPICHANGED), 0u);
}

TEST_F(X11ScaleTest, TheSuggestedPlaceKeepsTheCornerAndScalesTheSize) {
    RECT suggested{};
    msgrec::RegisterClass(L"IEFixScaleX11", [&](HWND, UINT m, WPARAM, LPARAM l) {
        std::optional<LRESULT> r;
        // lParam points to the suggested window rectangle, which is copied out before the message
        // returns.
        if (m == WM_DPICHANGED) suggested = *reinterpret_cast<const RECT*>(l);
        return r;
    });
    Make(L"IEFixScaleX11", WS_POPUP | WS_VISIBLE, 0, 100, 50, 600, 400);
    ASSERT_TRUE(WaitViewable(FindXWindow("IEFixScaleX11")));
    SetResources("Xft.dpi:\t144\n");
    // A nonzero right edge shows that the message came.
    ASSERT_TRUE(msgrec::PumpUntil([&] { return suggested.right != 0; }));
    EXPECT_EQ(suggested.left, 100);
    EXPECT_EQ(suggested.top, 50);
    // 600 * 144 / 96 = 900 and 400 * 1.5 = 600, while the corner stays at (100, 50).
    EXPECT_EQ(suggested.right - suggested.left, 900);
    EXPECT_EQ(suggested.bottom - suggested.top, 600);
}

}  // namespace
