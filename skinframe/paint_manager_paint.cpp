// The paint manager's painting: layout of what changed, the offscreen buffer, the caret and
// the layered window's update.
#include "platform/win_kernel.h"
#include "skinframe/controls/control.h"
#include "skinframe/paint_manager.h"
#include "skinframe/render.h"
#include "skinframe/ui_rect.h"

namespace {

// Picks out a control that still needs layout, so the walk stops at the first one.
CControlUI* FindFromUpdate(CControlUI* pThis, LPVOID /*pData*/) {
    return pThis->IsUpdateNeeded() ? pThis : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout and painting
// ---------------------------------------------------------------------------------------------

void CPaintManagerUI::DropOffscreen() {
    // The pixel pointer is cleared as well because it points into the freed bitmap; the next paint
    // recreates all three at the current client size.
    if (m_hDcOffscreen) ::DeleteDC(m_hDcOffscreen);
    if (m_hbmpOffscreen) ::DeleteObject(m_hbmpOffscreen);
    m_hDcOffscreen = nullptr;
    m_hbmpOffscreen = nullptr;
    m_pOffscreenBits = nullptr;
}

void CPaintManagerUI::DrawCaret(HDC hDC, const RECT& rcPaint) {
    // Drawn only while a caret is active and in the shown half of its blink, and only where it
    // overlaps the area being painted.
    if (!m_bCaretActive || !m_bCaretShowing) return;
    RECT rc;
    if (ui::RectIntersect(rc, rcPaint, m_rtCaret)) CRenderEngine::DrawColor(hDC, rc, 0xFF000000);
}

// Always returns true: the paint is taken even when nothing is drawn.
bool CPaintManagerUI::OnPaint() {
    RECT rcUpdate = {0, 0, 0, 0};
    if (!::GetUpdateRect(m_hWndPaint, &rcUpdate, FALSE) || !m_pRoot) {
        // Nothing to draw, but the paint is still taken: a window left with a pending paint
        // (a frame or internal paint and no client area to update) would be asked again for
        // ever.
        PAINTSTRUCT ps = {};
        ::BeginPaint(m_hWndPaint, &ps);
        ::EndPaint(m_hWndPaint, &ps);
        return true;
    }

    PAINTSTRUCT ps = {};
    ::BeginPaint(m_hWndPaint, &ps);
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWndPaint, &rcClient);
    if (m_bUpdateNeeded) {
        m_bUpdateNeeded = false;
        if (!ui::RectEmpty(rcClient)) {
            // A root that needs layout is laid out over the whole client area, unless the window
            // is minimized, and the offscreen buffer is dropped because it was sized for the old
            // client area.
            if (m_pRoot->IsUpdateNeeded()) {
                if (!::IsIconic(m_hWndPaint)) m_pRoot->SetPos(rcClient);
                DropOffscreen();
            } else {
                // Otherwise every control still needing layout is laid out again at its current
                // position, one after another until none is left.
                while (CControlUI* control = m_pRoot->FindControl(
                           FindFromUpdate, nullptr, UIFIND_VISIBLE | UIFIND_ME_FIRST)) {
                    control->SetPos(control->GetPos());
                    // A control that keeps asking would hold the window here for ever.
                    if (control->IsUpdateNeeded()) break;
                }
            }
            // The root's notification is sent once, after the first layout over a non-empty client
            // area.
            if (m_bFirstLayout) {
                m_bFirstLayout = false;
                SendNotify(m_pRoot, SKIN_NOTIFY_WINDOWINIT, 0, 0, false);
            }
        }
    }
    // A pending focus request is served after layout by moving focus to the next tab stop.
    if (m_bFocusNeeded) SetNextTabControl();

    const int width = rcClient.right - rcClient.left;
    const int height = rcClient.bottom - rcClient.top;
    if (m_pRoot && width > 0 && height > 0) {
        if (m_bLayered) {
            PaintLayered(ps.rcPaint, rcClient);
        } else {
            // The offscreen bitmap is made at client size on first need and kept until
            // DropOffscreen, so ordinary paints reuse it.
            if (!m_hDcOffscreen) {
                m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
                m_hbmpOffscreen = ::CreateCompatibleBitmap(m_hDcPaint, width, height);
            }
            HGDIOBJ old = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
            // SaveDC and RestoreDC undo any DC state the controls change, so each paint starts
            // from the same state.
            const int saved = ::SaveDC(m_hDcOffscreen);
            // Tree first, then caret, then post-paint controls, so the last two draw over the
            // tree; only ps.rcPaint is drawn and copied to the window.
            m_pRoot->DoPaint(m_hDcOffscreen, ps.rcPaint);
            DrawCaret(m_hDcOffscreen, ps.rcPaint);
            for (size_t i = 0; i < m_aPostPaintControls.size(); ++i) {
                m_aPostPaintControls[i]->DoPostPaint(m_hDcOffscreen, ps.rcPaint);
            }
            ::RestoreDC(m_hDcOffscreen, saved);
            ::BitBlt(ps.hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, m_hDcOffscreen, ps.rcPaint.left,
                     ps.rcPaint.top, SRCCOPY);
            ::SelectObject(m_hDcOffscreen, old);
        }
    }
    ::EndPaint(m_hWndPaint, &ps);

    // Something asked for layout while the tree painted: paint once more.
    if (m_bUpdateNeeded) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
    return true;
}

// The buffer is a 32-bit top-down DIB whose pixels carry alpha, handed to UpdateLayeredWindow
// instead of being blitted.
void CPaintManagerUI::PaintLayered(const RECT& rcPaint, const RECT& rcClient) {
    const LONG exStyle = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
    // UpdateLayeredWindow needs WS_EX_LAYERED, so the style is added on the first layered paint.
    if ((static_cast<DWORD>(exStyle) & WS_EX_LAYERED) == 0) {
        ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, static_cast<LONG>(exStyle | WS_EX_LAYERED));
    }
    RECT area;
    // After a restore the whole client area is redrawn; otherwise the paint rect joined with the
    // area gathered in m_rcLayeredUpdate, which is then cleared.
    if (m_bRestoreRepaint) {
        area = rcClient;
        m_bRestoreRepaint = false;
    } else {
        area = ui::RectUnion(rcPaint, m_rcLayeredUpdate);
        m_rcLayeredUpdate = {0, 0, 0, 0};
    }
    // If none of the area lies inside the client area, nothing is drawn and the window is left as
    // it is.
    if (!ui::RectIntersect(area, area, rcClient)) return;

    const int width = rcClient.right - rcClient.left;
    const int height = rcClient.bottom - rcClient.top;
    if (!m_hDcOffscreen) {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, with row 0 first in memory, as the indexing
        // below assumes.
        bmi.bmiHeader.biHeight = -height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
        m_hbmpOffscreen = ::CreateDIBSection(m_hDcPaint, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pOffscreenBits = static_cast<BYTE*>(bits);
        // If any part of the buffer failed, the half-made buffer is released and this paint is
        // skipped.
        if (!m_hDcOffscreen || !m_hbmpOffscreen || !m_pOffscreenBits) {
            DropOffscreen();
            return;
        }
    }
    auto* pixels = reinterpret_cast<DWORD*>(m_pOffscreenBits);
    const auto forEachPixel = [&](const RECT& rc, auto&& fn) {
        // Pixel (x, y) lies at y * width + x: with width 200, pixel (10, 3) is at 610. Client
        // coordinates start at 0, so they index the buffer directly.
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            for (LONG x = rc.left; x < rc.right; ++x)
                fn(pixels[static_cast<size_t>(y) * width + x]);
        }
    };
    // The repainted area starts transparent, so alpha does not pile up over repaints.
    forEachPixel(area, [](DWORD& p) { p = 0; });

    // m_rcRichEditCorner holds insets from each client edge: with a 400-wide client and left and
    // right insets of 10, the rich edit area spans x from 10 to 390.
    RECT rcRichEdit = {
        rcClient.left + m_rcRichEditCorner.left, rcClient.top + m_rcRichEditCorner.top,
        rcClient.right - m_rcRichEditCorner.right, rcClient.bottom - m_rcRichEditCorner.bottom};
    // Only when some inset is nonzero, and only the part of that area being repainted.
    const bool hasRichEditCorner = !ui::RectEqual(m_rcRichEditCorner, {0, 0, 0, 0}) &&
                                   ui::RectIntersect(rcRichEdit, rcRichEdit, area);

    HGDIOBJ old = ::SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
    const int saved = ::SaveDC(m_hDcOffscreen);
    m_pRoot->DoPaint(m_hDcOffscreen, area);
    DrawCaret(m_hDcOffscreen, area);
    for (size_t i = 0; i < m_aPostPaintControls.size(); ++i) {
        m_aPostPaintControls[i]->DoPostPaint(m_hDcOffscreen, area);
    }
    ::RestoreDC(m_hDcOffscreen, saved);
    // Text drawn by a rich edit carries no alpha; its area is made opaque.
    if (hasRichEditCorner) forEachPixel(rcRichEdit, [](DWORD& p) { p |= 0xFF000000; });

    // The window stays at its current position, takes the client-sized buffer from its top-left
    // corner and blends each pixel by its own alpha at full constant alpha (255).
    RECT rcWindow = {0, 0, 0, 0};
    ::GetWindowRect(m_hWndPaint, &rcWindow);
    POINT ptPos = {rcWindow.left, rcWindow.top};
    SIZE size = {width, height};
    POINT ptSrc = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWndPaint, m_hDcPaint, &ptPos, &size, m_hDcOffscreen, &ptSrc, 0, &blend,
                          ULW_ALPHA);
    ::SelectObject(m_hDcOffscreen, old);
}
