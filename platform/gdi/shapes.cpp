// Brushes, pens and what they draw: rectangles, lines and outlines.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc.h"

namespace gdi {

// A rectangle of zero width returns before a canvas is made, so nothing is drawn and no drawing
// state is touched.
void FillLogicalRect(const Dc& dc, const RECT& rect, COLORREF colour) {
    cairo_rectangle_int_t r = ToCairoRect(rect.left, rect.top, rect.right, rect.bottom);
    if (r.width == 0) return;
    Canvas canvas(dc);
    if (canvas.empty()) return;
    SetSourceColour(canvas.cr(), colour);
    cairo_rectangle(canvas.cr(), r.x, r.y, r.width, r.height);
    cairo_fill(canvas.cr());
}

}  // namespace gdi

using namespace gdi;

namespace {

// Puts the corners in order whichever way round they were given: Normalised(10, 5, 2, 8) gives {2,
// 5, 10, 8}.
RECT Normalised(int left, int top, int right, int bottom) {
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
}

// The rectangle a shape call names, with its coordinates held to the drawable range and its
// corners in order.
RECT ShapeRect(int left, int top, int right, int bottom) {
    return Normalised(ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom));
}

// A point list for Polyline and Polygon needs two points at least.
bool EnoughPoints(const POINT* apt, int cpt) {
    if (apt && cpt >= 2) return true;
    // A null list or a count below two sets the invalid-parameter error and the caller returns
    // FALSE without drawing.
    SetLastErrorInvalidParameter();
    return false;
}

// Fills the current path with the selected brush. A hollow brush fills nothing. The path is
// preserved so StrokePathWithPen can outline the same path afterwards.
void FillPathWithBrush(const Dc& dc, cairo_t* cr) {
    const Brush& brush = *dc.state().brush;
    if (brush.hollow()) return;
    SetSourceColour(cr, dc.BrushColour(brush));
    cairo_fill_preserve(cr);
}

// Strokes the current path with the selected pen's colour, width and dash pattern, keeping the
// path. A hollow pen strokes nothing.
void StrokePathWithPen(const Dc& dc, cairo_t* cr) {
    const Pen& pen = *dc.state().pen;
    if (pen.hollow()) return;
    SetSourceColour(cr, dc.PenColour(pen));
    cairo_set_line_width(cr, pen.width());
    // Dash patterns alternate on and off lengths in user units. Each cairo_set_dash count below
    // equals its array's length.
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (pen.style()) {
        case PS_DASH:
            cairo_set_dash(cr, kDash, 2, 0);
            break;
        case PS_DOT:
            cairo_set_dash(cr, kDot, 2, 0);
            break;
        case PS_DASHDOT:
            cairo_set_dash(cr, kDashDot, 4, 0);
            break;
        case PS_DASHDOTDOT:
            cairo_set_dash(cr, kDashDotDot, 6, 0);
            break;
        default:
            break;
    }
    cairo_stroke_preserve(cr);
}

// Relies on PS_DASH through PS_DASHDOTDOT being consecutive style values.
bool Dashed(const Pen& pen) {
    return pen.style() >= PS_DASH && pen.style() <= PS_DASHDOTDOT;
}

// One pen segment from a to b, b itself excluded as GDI does. Straight solid lines are filled
// as exact pixel rows or columns; others are stroked through pixel centres.
void Segment(const Dc& dc, cairo_t* cr, POINT a, POINT b) {
    const Pen& pen = *dc.state().pen;
    if (pen.hollow() || (a.x == b.x && a.y == b.y)) return;
    int w = pen.width();
    // Solid horizontal run from (2,5) to (6,5): x0 is 2 and the width is 4, covering pixels 2 to
    // 5. From (6,5) to (2,5): x0 is 3, covering 3 to 6. The start pixel is always in and b is
    // always out. With w = 3 the rows start at a.y - 1, so they are centred on the line.
    if (!Dashed(pen) && (a.x == b.x || a.y == b.y)) {
        SetSourceColour(cr, dc.PenColour(pen));
        if (a.y == b.y) {
            int x0 = b.x > a.x ? a.x : b.x + 1;
            cairo_rectangle(cr, x0, a.y - w / 2, std::abs(b.x - a.x), w);
        } else {
            int y0 = b.y > a.y ? a.y : b.y + 1;
            cairo_rectangle(cr, a.x - w / 2, y0, w, std::abs(b.y - a.y));
        }
        cairo_fill(cr);
        return;
    }
    // The +0.5 offsets put the stroke on pixel centres. The path is cleared before and after so
    // this segment neither joins nor leaves anything behind in a path shared with other calls.
    cairo_new_path(cr);
    cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    StrokePathWithPen(dc, cr);
    cairo_new_path(cr);
}

// The outline of [l, r) x [t, b): a frame w pixels thick on the rectangle's edge pixels (centred
// on them, or inside for PS_INSIDEFRAME).
void Frame(const Dc& dc, cairo_t* cr, const RECT& r) {
    const Pen& pen = *dc.state().pen;
    if (pen.hollow()) return;
    if (Dashed(pen)) {
        cairo_new_path(cr);
        // Dashed outlines are stroked along the centres of the outermost pixel rows and columns,
        // so the width and height are one less than the rectangle's.
        cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
        StrokePathWithPen(dc, cr);
        cairo_new_path(cr);
        return;
    }
    int w = pen.width();
    // Solid pens grow the frame outwards by (w - 1) / 2. For r = [10,20) and w = 3, off is 1: the
    // outer box is [9,21) and the hole is [12,18). That leaves three pixels centred on edge pixels
    // 10 and 19. PS_INSIDEFRAME keeps all w pixels inside r.
    int off = pen.style() == PS_INSIDEFRAME ? 0 : (w - 1) / 2;
    double l = r.left - off, t = r.top - off, rr = r.right + off, bb = r.bottom + off;
    SetSourceColour(cr, dc.PenColour(pen));
    // Even-odd filling makes the inner rectangle a hole in the outer one. The rule is set back to
    // winding afterwards because the context goes on to other drawing.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, l, t, rr - l, bb - t);
    // When the box is not wider and taller than twice the pen width, no hole is added and the
    // frame is a solid block.
    if (rr - l > 2 * w && bb - t > 2 * w)
        cairo_rectangle(cr, l + w, t + w, rr - l - 2 * w, bb - t - 2 * w);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Draws a unit circle under a temporary translate and scale, which yields the ellipse. The restore
// comes before any stroke, so the line width is not scaled with the radii. A non-positive radius
// adds nothing to the path.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Radii are limited to half the width and height. If either radius is then zero or less, the path
// is a plain rectangle.
void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    // The four quarter arcs run clockwise from the top-right corner. cairo_arc draws a line from
    // the previous arc's end, which makes the straight edges. The new sub-path keeps that first
    // connecting line from coming off an earlier point.
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

// A closed figure: the path `trace` draws is filled with the brush and outlined with the pen.
template <typename Trace>
BOOL FillAndOutline(HDC hdc, Trace trace) {
    // An unknown HDC gives FALSE. A DC with no drawable canvas gives TRUE without drawing.
    // Otherwise the traced path is filled first and outlined second, so the pen draws over the
    // brush.
    auto dc = GetDc(hdc);
    if (!dc) return FALSE;
    Canvas canvas(*dc);
    if (canvas.empty()) return TRUE;
    cairo_t* cr = canvas.cr();
    trace(cr);
    FillPathWithBrush(*dc, cr);
    StrokePathWithPen(*dc, cr);
    return TRUE;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
    // The top byte of the colour is dropped, as CreateBrushIndirect also does.
    LOGBRUSH lb{BS_SOLID, color & 0xFFFFFF, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    // Only solid and null brushes are supported. Any other style, or a null pointer, fails with
    // the invalid-parameter error.
    if (!plbrush || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL)) {
        SetLastErrorInvalidParameter();
        return nullptr;
    }
    LOGBRUSH lb = *plbrush;
    lb.lbColor &= 0xFFFFFF;
    return static_cast<HBRUSH>(Register(std::make_shared<Brush>(lb)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Accepts styles PS_SOLID through PS_INSIDEFRAME, PS_NULL among them. The width is held to
    // 0..65536, so a negative width becomes 0.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastErrorInvalidParameter();
        return nullptr;
    }
    LOGPEN lp{static_cast<UINT>(style), POINT{std::clamp(width, 0, 1 << 16), 0}, color & 0xFFFFFF};
    return static_cast<HPEN>(Register(std::make_shared<Pen>(lp)));
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) {
        SetLastErrorInvalidParameter();
        return nullptr;
    }
    // Only the x part of lopnWidth is used as the width.
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    auto dc = GetDc(hdc);
    auto brush = Get<Brush>(hbr);
    // Returns 0 only when the DC, brush or rectangle is missing. A hollow brush still returns 1,
    // without drawing.
    if (!dc || !brush || !rc) return 0;
    if (!brush->hollow()) FillLogicalRect(*dc, *rc, dc->BrushColour(*brush));
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    auto dc = GetDc(hdc);
    auto brush = Get<Brush>(hbr);
    if (!dc || !brush || !rc) return 0;
    // An empty or inverted rectangle, or a hollow brush, draws nothing and still counts as
    // success.
    if (rc->right <= rc->left || rc->bottom <= rc->top || brush->hollow()) return 1;
    COLORREF c = dc->BrushColour(*brush);
    // Four one-pixel strips along the inside of each edge. The corner pixels are filled twice,
    // which the opaque fill hides.
    FillLogicalRect(*dc, RECT{rc->left, rc->top, rc->right, rc->top + 1}, c);
    FillLogicalRect(*dc, RECT{rc->left, rc->bottom - 1, rc->right, rc->bottom}, c);
    FillLogicalRect(*dc, RECT{rc->left, rc->top, rc->left + 1, rc->bottom}, c);
    FillLogicalRect(*dc, RECT{rc->right - 1, rc->top, rc->right, rc->bottom}, c);
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    auto dc = GetDc(hdc);
    if (!dc) return FALSE;
    // The previous position is reported before it is replaced, so old always gets the position as
    // it was before this call.
    if (old) *old = dc->state().position;
    dc->state().position = POINT{ClampCoord(x), ClampCoord(y)};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = GetDc(hdc);
    if (!dc) return FALSE;
    POINT to{ClampCoord(x), ClampCoord(y)};
    {
        // The block ends the canvas before the current position moves on. The position advances
        // even when there is nothing to draw on.
        Canvas canvas(*dc);
        if (!canvas.empty()) Segment(*dc, canvas.cr(), dc->state().position, to);
    }
    dc->state().position = to;
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    auto dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!EnoughPoints(apt, cpt)) return FALSE;
    Canvas canvas(*dc);
    if (canvas.empty()) return TRUE;
    // Each segment leaves out its end point, so inner vertices are drawn once, by the next
    // segment's start, and the last point is not drawn. The DC's current position is neither used
    // nor changed.
    for (int i = 1; i < cpt; ++i) {
        POINT a{ClampCoord(apt[i - 1].x), ClampCoord(apt[i - 1].y)};
        POINT b{ClampCoord(apt[i].x), ClampCoord(apt[i].y)};
        Segment(*dc, canvas.cr(), a, b);
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    // Points are checked only for a known DC. For an unknown one FillAndOutline returns FALSE
    // before the lambda runs.
    if (GetDc(hdc) && !EnoughPoints(apt, cpt)) return FALSE;
    return FillAndOutline(hdc, [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // With no current point, the first cairo_line_to acts as a move. Vertices sit on pixel
        // centres, and the even-odd rule decides which self-crossing areas are filled.
        for (int i = 0; i < cpt; ++i)
            cairo_line_to(cr, ClampCoord(apt[i].x) + 0.5, ClampCoord(apt[i].y) + 0.5);
        cairo_close_path(cr);
    });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = GetDc(hdc);
    if (!dc) return FALSE;
    RECT r = ShapeRect(left, top, right, bottom);
    const Brush& brush = *dc->state().brush;
    if (dc->state().pen->hollow()) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (!brush.hollow())
            FillLogicalRect(*dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1},
                            dc->BrushColour(brush));
        return TRUE;
    }
    // With a pen, the brush fills the whole rectangle and the frame is then drawn over its edge
    // pixels.
    if (!brush.hollow()) FillLogicalRect(*dc, r, dc->BrushColour(brush));
    Canvas canvas(*dc);
    if (!canvas.empty()) Frame(*dc, canvas.cr(), r);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    const RECT r = ShapeRect(left, top, right, bottom);
    return FillAndOutline(hdc, [&](cairo_t* cr) {
        // width and height are the corner ellipse's diameters, halved here into radii. Negative
        // values act as positive ones.
        RoundRectPath(cr, r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5,
                      std::abs(width) / 2.0, std::abs(height) / 2.0);
    });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    const RECT r = ShapeRect(left, top, right, bottom);
    return FillAndOutline(hdc, [&](cairo_t* cr) {
        // The ellipse runs through the centres of the edge pixels. For [0,10), the centre is 5 and
        // the radius 4.5, so it spans 0.5 to 9.5.
        EllipsePath(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0,
                    (r.right - r.left - 1) / 2.0, (r.bottom - r.top - 1) / 2.0);
    });
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    auto dc = GetDc(hdc);
    auto region = Get<Region>(hrgn);
    auto brush = Get<Brush>(hbr);
    if (!dc || !region || !brush) return FALSE;
    if (brush->hollow()) return TRUE;
    Canvas canvas(*dc);
    if (canvas.empty()) return TRUE;
    cairo_t* cr = canvas.cr();
    SetSourceColour(cr, dc->BrushColour(*brush));
    cairo_region_t* rects = region->data().get();
    // All of the region's rectangles go into one path and are filled together with the brush
    // colour.
    for (int i = 0, n = cairo_region_num_rectangles(rects); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(rects, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
    return TRUE;
}
