// What the X server shows of a window: the painted pixels, only the changed part sent again,
// exposed parts repainted from the backing store, layered windows with their alpha.
#include <cstdint>

#include "gdi_fixture.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "x11_fixture.h"

namespace {

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kYellow = 0xFFFF00, kGreen = 0x00FF00;

// Shared memory or plain image transfer (as with a remote server): both must show the same.
class X11PresentTest : public X11Test, public ::testing::WithParamInterface<bool> {
  protected:
    bool SharedMemory() const override { return GetParam(); }

    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Left half red, right half blue; the part `yellow_` names yellow.
        msgrec::RegisterClass(L"IEFixX11Paint",
                              [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (m != WM_PAINT) return std::nullopt;
                                  PAINTSTRUCT ps;
                                  HDC dc = BeginPaint(h, &ps);
                                  Fill(dc, RECT{0, 0, 100, 100}, RGB(255, 0, 0));
                                  Fill(dc, RECT{100, 0, 200, 100}, RGB(0, 0, 255));
                                  Fill(dc, yellow_, RGB(255, 255, 0));
                                  EndPaint(h, &ps);
                                  return 0;
                              });
    }

    static void Fill(HDC dc, RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }

    // Paints the window green from another client, behind the program's back.
    void OverpaintGreen(::Window xid) {
        GC gc = XCreateGC(peer_, xid, 0, nullptr);
        XSetForeground(peer_, gc, 0xFF00FF00);
        XFillRectangle(peer_, xid, gc, 0, 0, 200, 100);
        XFreeGC(peer_, gc);
        XSync(peer_, False);
    }

    RECT yellow_{};
};

TEST_P(X11PresentTest, ServerShowsWhatWasPaintedAndOnlyChangesAreSentAgain) {
    HWND h = Make(L"IEFixX11Paint", WS_POPUP | WS_VISIBLE, 0, 40, 40, 200, 100);
    ::Window xid = FindXWindow("IEFixX11Paint");
    ASSERT_TRUE(WaitViewable(xid));
    ASSERT_TRUE(msgrec::PumpUntil([&] {
        return PixelAt(xid, 10, 10) == kRed && PixelAt(xid, 150, 90) == kBlue;
    })) << std::hex
        << PixelAt(xid, 10, 10) << " " << PixelAt(xid, 150, 90);

    // A small change goes to the server alone: the rest of what the server has is untouched.
    OverpaintGreen(xid);
    yellow_ = RECT{10, 10, 30, 30};
    RECT changed = yellow_;
    InvalidateRect(h, &changed, FALSE);
    UpdateWindow(h);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return PixelAt(xid, 15, 15) == kYellow; }));
    EXPECT_EQ(PixelAt(xid, 60, 60), kGreen);
    EXPECT_EQ(PixelAt(xid, 150, 90), kGreen);

    // Exposed, the window is put again from the backing store, without being painted again.
    msgrec::Log::Get().Clear();
    XClearArea(peer_, xid, 0, 0, 0, 0, True);
    XFlush(peer_);
    EXPECT_TRUE(msgrec::PumpUntil(
        [&] { return PixelAt(xid, 60, 60) == kRed && PixelAt(xid, 150, 90) == kBlue; }));
    EXPECT_EQ(PixelAt(xid, 15, 15), kYellow);
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_PAINT), 0u);

    // A larger window: the server follows the new size.
    SetWindowPos(h, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(msgrec::PumpUntil([&] { return PixelAt(xid, 60, 60) == kRed; }));
}

TEST_P(X11PresentTest, LayeredWindowsKeepTheirAlpha) {
    HWND h = Make(L"IEFixX11Paint", WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, 40, 40, 40, 30);
    ::Window xid = FindXWindow("IEFixX11Paint");
    ASSERT_TRUE(WaitViewable(xid));
    BITMAPINFO bi = gdi_test::DibInfo(40, -30);
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) px[y * 40 + x] = x < 20 ? 0xFFFF0000u : 0x80000080u;
    }
    POINT dst{40, 40}, src{0, 0};
    SIZE size{40, 30};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
    auto raw = [&](int x, int y) {
        XImage* img = XGetImage(peer_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
        if (img) XDestroyImage(img);
        return p;
    };
    // Premultiplied, alpha in the top byte, as a compositor wants it.
    EXPECT_TRUE(msgrec::PumpUntil([&] { return raw(30, 5) == 0x80000080u; }))
        << std::hex << raw(30, 5);
    EXPECT_EQ(raw(5, 5), 0xFFFF0000u);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

INSTANTIATE_TEST_SUITE_P(Transfer, X11PresentTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SharedMemory" : "ImageTransfer";
                         });

}  // namespace
