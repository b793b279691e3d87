// Painting: update regions, WM_PAINT and erasing, clipping, layered windows, captures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "platform/display/capture.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// kWhite is what the tests expect the RecPaint class brush to erase the client area to.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// FillRect does not keep the brush, so each call deletes the brush it made.
void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Fills the whole client area through a window DC, as far as the DC's clip lets it.
void FillThroughGetDC(HWND h, COLORREF c) {
    // A GetDC drawing is clipped only by the window's styles and region, not by an update region.
    // The clipping tests use this to see those effects directly.
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    RECT rc;
    GetClientRect(h, &rc);
    Fill(dc, rc, c);
    ReleaseDC(h, dc);
}

// The true flag captures the client area alone, unlike the whole-window capture in the first test.
// A fresh capture each call shows the drawing as it stands at that moment.
COLORREF ClientPixel(HWND h, int x, int y) {
    display::Capture cap;
    EXPECT_TRUE(display::CaptureWindow(h, &cap, true));
    return cap.ColorAt(x, y);
}

class PaintTest : public ::testing::Test {
  protected:
    // RecPaint erases with the COLOR_WINDOW + 1 brush. RecPaintBare has no brush, so WM_ERASEBKGND
    // leaves its pixels as they were. Clearing the log keeps earlier messages out of the counts.
    void SetUp() override {
        msgrec::RegisterClass(L"RecPaint", {}, 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        msgrec::RegisterClass(L"RecPaintBare", {}, 0, nullptr);
        msgrec::Log::Get().Clear();
    }
    // Handlers are cleared first so that lambdas capturing a finished test's locals cannot run
    // while the windows are destroyed. Children may already be gone with their parents, hence the
    // IsWindow check.
    void TearDown() override {
        msgrec::ClearHandlers();
        for (HWND h : made_) {
            if (IsWindow(h)) DestroyWindow(h);
        }
        msgrec::Pump();
    }
    // Every window, children included, is recorded for TearDown.
    HWND Make(const wchar_t* cls, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr,
              DWORD ex = 0) {
        HWND h = CreateWindowExW(ex, cls, L"Paint", style, x, y, cx, cy, parent, nullptr, nullptr,
                                 nullptr);
        made_.push_back(h);
        return h;
    }
    std::vector<HWND> made_;
};

TEST_F(PaintTest, ShowingPaintsFrameAndErasesWithTheClassBrush) {
    HWND h = Make(L"RecPaint", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    msgrec::Pump();
    // WM_PAINT is logged first because the frame and erase messages arrive while it is being
    // handled.
    EXPECT_EQ(msgrec::Log::Get().Names(h, {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}),
              (Names{"WM_PAINT", "WM_NCPAINT", "WM_ERASEBKGND"}));
    EXPECT_EQ(ClientPixel(h, 5, 5), kWhite);
    display::Capture whole;
    ASSERT_TRUE(display::CaptureWindow(h, &whole));
    EXPECT_EQ(whole.width, 300);
    // The pixel at y 15 of the full-window capture falls in the caption, which must be drawn fully
    // opaque in the active caption color.
    EXPECT_EQ(whole.ColorAt(150, 15), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(whole.AlphaAt(150, 15), 255);
}

TEST_F(PaintTest, ShowingPaintsOnlyWhereThereIsSomethingToUpdate) {
    struct Case {
        const char* name;
        DWORD style;
        int size;
        Names expected;
    };
    // A 2x2 window with a one-pixel border on each side has a 0x0 client area: nothing to erase,
    // but a frame to draw.
    const Case cases[] = {
        {"empty child", WS_CHILD | WS_VISIBLE, 0, {}},
        {"empty bordered child", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, {}},
        {"child", WS_CHILD | WS_VISIBLE, 10, {"WM_PAINT", "WM_ERASEBKGND"}},
        // Only the frame is there, and it needs drawing.
        {"bordered child without client area",
         WS_CHILD | WS_VISIBLE | WS_BORDER,
         2,
         {"WM_PAINT", "WM_NCPAINT"}},
    };
    HWND parent = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    msgrec::Pump();
    for (const auto& c : cases) {
        msgrec::Log::Get().Clear();
        // Every case's child sits at the same spot in the same parent, so each case starts from
        // the same state.
        HWND h = Make(L"RecPaint", c.style, 5, 5, c.size, c.size, parent);
        msgrec::Pump();
        EXPECT_EQ(msgrec::Log::Get().Names(h, {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}), c.expected)
            << c.name;
        // Destroyed at once so the next case's messages are not mixed with this child's.
        DestroyWindow(h);
    }
}

TEST_F(PaintTest, InvalidationAccumulatesAndEraseIsOnlyWhenAsked) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    msgrec::Pump();
    RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    // Two invalid rectangles add up to their bounding box {10,10,70,80}, so left is 10 and bottom
    // is 80.
    EXPECT_EQ(u.bottom, 80);
    msgrec::Log::Get().Clear();
    msgrec::Pump();
    // Both invalidations passed FALSE, so no erase is sent.
    EXPECT_EQ(msgrec::Log::Get().Names(h, {WM_PAINT, WM_ERASEBKGND}), (Names{"WM_PAINT"}));
    EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));

    InvalidateRect(h, nullptr, TRUE);
    msgrec::Log::Get().Clear();
    msgrec::Pump();
    EXPECT_EQ(msgrec::Log::Get().Names(h, {WM_PAINT, WM_ERASEBKGND}),
              (Names{"WM_PAINT", "WM_ERASEBKGND"}));

    InvalidateRect(h, nullptr, TRUE);
    // Validation cancels the pending paint, erase included, so the next pump sends nothing.
    ValidateRect(h, nullptr);
    msgrec::Log::Get().Clear();
    msgrec::Pump();
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_PAINT), 0u);
    // Off the client area nothing is invalid.
    RECT outside{500, 500, 600, 600};
    // The 200x200 client area does not reach {500,500}, so the invalidation is clipped away
    // entirely.
    InvalidateRect(h, &outside, TRUE);
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
}

TEST_F(PaintTest, BeginPaintClipsToTheUpdateRegion) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    msgrec::Pump();
    RECT painted{};
    // The handler fills the whole client area red, but BeginPaint's DC is clipped to
    // {10,10,20,20}. So (15,15) turns red, while (25,15) and (9,9), which lie outside it (the
    // right edge is exclusive), stay white.
    msgrec::SetHandler(h, [&](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        painted = ps.rcPaint;
        RECT all{0, 0, 200, 200};
        Fill(dc, all, kRed);
        EndPaint(w, &ps);
        return 0;
    });
    RECT r{10, 10, 20, 20};
    InvalidateRect(h, &r, FALSE);
    msgrec::Pump();
    EXPECT_TRUE(EqualRect(&painted, &r));
    EXPECT_EQ(ClientPixel(h, 15, 15), kRed);
    EXPECT_EQ(ClientPixel(h, 25, 15), kWhite);
    EXPECT_EQ(ClientPixel(h, 9, 9), kWhite);
}

TEST_F(PaintTest, ChildrenAndSiblingsClipWhenTheirStylesSaySo) {
    for (bool clip : {false, true}) {
        HWND parent = Make(L"RecPaint", WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 100,
                           100, 200, 200);
        // upper covers 10..60 and lower covers 40..90 in parent coordinates, so they overlap at
        // 40..60, where (45,45) lies.
        HWND upper = Make(L"RecPaint", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent);
        HWND lower = Make(L"RecPaint", WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0), 40, 40,
                          50, 50, parent);
        msgrec::Pump();
        FillThroughGetDC(upper, kGreen);
        FillThroughGetDC(lower, kBlue);
        // Where the two children overlap, the lower one only draws without WS_CLIPSIBLINGS.
        EXPECT_EQ(ClientPixel(parent, 45, 45), clip ? kGreen : kBlue) << clip;
        FillThroughGetDC(parent, kRed);
        // (20,20) lies only in upper: the parent's red covers it unless WS_CLIPCHILDREN keeps the
        // parent out.
        EXPECT_EQ(ClientPixel(parent, 20, 20), clip ? kGreen : kRed) << clip;
        EXPECT_EQ(ClientPixel(parent, 150, 150), kRed) << clip;
        // A child never draws outside its own client area.
        EXPECT_EQ(ClientPixel(parent, 95, 95), kRed) << clip;
    }
}

TEST_F(PaintTest, InvalidatingAParentRepaintsChildrenUnlessItClipsThem) {
    for (bool clip : {false, true}) {
        HWND parent = Make(L"RecPaint", WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 100,
                           100, 200, 200);
        HWND child = Make(L"RecPaint", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent);
        msgrec::Pump();
        msgrec::Log::Get().Clear();
        // The whole client area is invalidated with erase, so the child overlapping it is affected
        // unless the parent clips it.
        InvalidateRect(parent, nullptr, TRUE);
        msgrec::Pump();
        EXPECT_EQ(msgrec::Log::Get().Count(parent, WM_PAINT), 1u);
        EXPECT_EQ(msgrec::Log::Get().Count(child, WM_PAINT), clip ? 0u : 1u);
        // The parent paints before its children.
        if (!clip) {
            // Taken over every window, so the first WM_PAINT logged shows who painted first.
            auto seq = msgrec::Log::Get().Sequence({WM_PAINT});
            EXPECT_EQ(seq.front().first, parent);
        }
    }
}

TEST_F(PaintTest, MovingAChildRepaintsWhereItWas) {
    HWND parent = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    // The bare class has no brush, so only the parent's erase can whiten the child's old place.
    HWND child = Make(L"RecPaintBare", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, parent);
    msgrec::Pump();
    FillThroughGetDC(child, kBlue);
    // (15,15) in the parent lies inside the child at 10..40.
    EXPECT_EQ(ClientPixel(parent, 15, 15), kBlue);
    MoveWindow(child, 100, 100, 30, 30, TRUE);
    msgrec::Pump();
    EXPECT_EQ(ClientPixel(parent, 15, 15), kWhite);  // the parent erased the old place
    RECT r;
    GetUpdateRect(child, &r, FALSE);
    // One WM_PAINT comes from creation and at least one more from the move with repaint TRUE.
    EXPECT_EQ(msgrec::Log::Get().Count(child, WM_PAINT) >= 2, true);
}

TEST_F(PaintTest, TextAndBoxesLandInTheRightWindow) {
    HWND parent = Make(L"RecPaint", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 300, 200);
    HWND child = Make(L"RecPaint", WS_CHILD | WS_VISIBLE, 150, 20, 100, 100, parent);
    // Each painter draws a box at {10,10,40,40} and black text with a transparent background at y
    // 50, in window coordinates.
    auto painter = [](COLORREF box, const wchar_t* text) {
        return [=](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            RECT b{10, 10, 40, 40};
            Fill(dc, b, box);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            TextOutW(dc, 10, 50, text, static_cast<int>(wcslen(text)));
            EndPaint(w, &ps);
            return 0;
        };
    };
    msgrec::SetHandler(parent, painter(kRed, L"Parent"));
    msgrec::SetHandler(child, painter(kGreen, L"\u4E2D\u6587"));
    InvalidateRect(parent, nullptr, TRUE);
    InvalidateRect(child, nullptr, TRUE);
    msgrec::Pump();
    EXPECT_EQ(ClientPixel(parent, 20, 20), kRed);
    EXPECT_EQ(ClientPixel(child, 20, 20), kGreen);
    // Parent (170,30) is child (20,10): 170 - 150 = 20 and 30 - 20 = 10, which is inside the green
    // box.
    EXPECT_EQ(ClientPixel(parent, 170, 30), kGreen);  // the child's box, seen from the parent
    // The mask drops the alpha byte, and the packed color is compared against the threshold: black
    // text counts as dark, while the white background and the colored boxes do not.
    auto darkIn = [](HWND w, RECT r) {
        display::Capture cap;
        display::CaptureWindow(w, &cap, true);
        int dark = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if ((cap.At(x, y) & 0xFFFFFF) < 0x404040) ++dark;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(parent, RECT{10, 50, 140, 80}), 20);
    EXPECT_GT(darkIn(child, RECT{10, 50, 90, 80}), 20);  // the CJK text rendered too
    // The strip right of the child's box and above its text holds nothing dark.
    EXPECT_EQ(darkIn(child, RECT{50, 10, 90, 40}), 0);
}

TEST_F(PaintTest, WindowRegionClipsDrawingAndTheScreen) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // The ellipse spans the full 100x100, so the corners lie outside it while the center lies
    // inside.
    SetWindowRgn(h, CreateEllipticRgn(0, 0, 100, 100), TRUE);
    msgrec::Pump();
    FillThroughGetDC(h, kBlue);
    EXPECT_EQ(ClientPixel(h, 50, 50), kBlue);
    EXPECT_NE(ClientPixel(h, 1, 1), kBlue);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // An ellipse is not a rectangle, so the copy is a complex region.
    EXPECT_EQ(GetWindowRgn(h, copy), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(copy, 50, 50));
    EXPECT_FALSE(PtInRegion(copy, 1, 1));
    DeleteObject(copy);
    display::Capture screen;
    ASSERT_TRUE(display::CaptureScreen(&screen));
    EXPECT_EQ(screen.width, 1920);
    EXPECT_EQ(screen.ColorAt(50, 50), kBlue);
    // The corner outside the region shows what lies behind the window on the screen, which the
    // test expects to be black.
    EXPECT_EQ(screen.ColorAt(1, 1), RGB(0, 0, 0));
}

TEST_F(PaintTest, LayeredWindowsShowTheirPixelsWithAlpha) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, WS_EX_LAYERED);
    msgrec::Pump();
    BITMAPINFO bi = gdi_test::DibInfo(40, -30);
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    auto* px = static_cast<uint32_t*>(bits);
    // A row is 40 pixels of 32 bits, so pixel (x, y) sits at px[y * 40 + x].
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Left half: opaque red; right half: half-transparent blue (premultiplied).
            px[y * 40 + x] = x < 20 ? 0xFFFF0000u : 0x80000080u;
        }
    }
    // Moves the window to (300,200) and resizes it from 10x10 to 40x30, as the GetWindowRect
    // checks confirm.
    POINT dst{300, 200}, src{0, 0};
    SIZE size{40, 30};
    // A constant alpha of 255 with AC_SRC_ALPHA leaves the blending to each pixel's own alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.right, 340);
    display::Capture cap;
    ASSERT_TRUE(display::CaptureWindow(h, &cap));
    EXPECT_EQ(cap.At(5, 5), 0xFFFF0000u);
    // The capture returns the pixels as handed over, alpha included, with no blending against the
    // screen.
    EXPECT_EQ(cap.At(30, 5), 0x80000080u);
    // It still gets WM_PAINT: a skin repaints from there and hands the result over again.
    msgrec::Log::Get().Clear();
    InvalidateRect(h, nullptr, TRUE);
    msgrec::Pump();
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_PAINT), 1u);
    display::Capture screen;
    display::CaptureScreen(&screen);
    // Screen (330,210) is window (30,10), in the half-transparent right half.
    EXPECT_EQ(screen.ColorAt(330, 210), RGB(0, 0, 128));  // blue over black at half strength
    // A window that is not layered refuses.
    HWND plain = Make(L"RecPaint", WS_POPUP, 0, 0, 10, 10);
    // plain lacks WS_EX_LAYERED, so the call fails.
    EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
    // The original bitmap goes back into the DC before the DIB section is deleted, because a
    // bitmap cannot be deleted while it is selected into a DC.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(PaintTest, CapturesBecomePngFiles) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32);
    msgrec::Pump();
    FillThroughGetDC(h, kRed);
    display::Capture cap;
    ASSERT_TRUE(display::CaptureWindow(h, &cap));
    TempDir dir;
    std::string file = dir.File("window.png");
    ASSERT_TRUE(display::WritePng(cap, file));
    std::string bytes = TempDir::Read(file);
    ASSERT_GT(bytes.size(), 8u);
    // Bytes 1 to 3 of the PNG file signature are the letters "PNG".
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // A default Capture has no pixels, so there is nothing to write.
    EXPECT_FALSE(display::WritePng(display::Capture{}, file));
    // No window was ever created with this handle value, so the capture fails.
    EXPECT_FALSE(display::CaptureWindow(reinterpret_cast<HWND>(0x999), &cap));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnce) {
    HWND h = Make(L"RecPaint", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    msgrec::Pump();
    InvalidateRect(h, nullptr, FALSE);
    msgrec::Log::Get().Clear();
    // UpdateWindow sends WM_PAINT directly, so it is counted without any pump.
    UpdateWindow(h);
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_PAINT), 1u);
    // The first paint validated everything, so the count stays at 1.
    UpdateWindow(h);  // nothing left to paint
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_PAINT), 1u);
}

}  // namespace
