/*
 * Draws an editable field's text, selection, caret and focus ring with cairo and Pango, on top of
 * the ordinary html_tag drawing, from a FieldLook that the container's FieldLookSource gives for
 * the field's node id. One place step lays the shown text out in the field's font and shifts it so
 * the caret stays inside the content box. Drawing, hit-testing in offsetAt and caretBox all go
 * through that step, so they agree on where each character lies. Placed owns the Pango layout for
 * the length of one call.
 */
#include "webengine/field_element.h"

#include <algorithm>

#include "webengine/page_container.h"

namespace webengine {

namespace {

const litehtml::web_color kPlaceholderColour(0x75, 0x75, 0x75);
const litehtml::web_color kDisabledColour(0x6d, 0x6d, 0x6d);
constexpr double kSelectionRgb[3] = {0x33 / 255.0, 0x67 / 255.0, 0xd6 / 255.0};
constexpr double kFocusRingRgb[3] = {0x1a / 255.0, 0x73 / 255.0, 0xe8 / 255.0};

void SetColour(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Adds the selected part of each line of the laid-out text to the current path.
void AddSelectionPath(cairo_t* cr, PangoLayout* layout, double x, double y, const FieldLook& look) {
    // Walks every line of the layout; each line's vertical range gives the height of its selection
    // rectangles.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        PangoRectangle lineBox;
        pango_layout_iter_get_line_extents(iter, nullptr, &lineBox);
        int* ranges = nullptr;
        int count = 0;
        // Pango fills ranges with pairs of start and end x positions, in Pango units from the
        // layout's left edge, for the byte range given; each pair becomes one rectangle.
        pango_layout_line_get_x_ranges(line, static_cast<int>(look.selectionStart),
                                       static_cast<int>(look.selectionEnd), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            double left = x + static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
            double right = x + static_cast<double>(ranges[2 * i + 1]) / PANGO_SCALE;
            cairo_rectangle(cr, left, y + static_cast<double>(top) / PANGO_SCALE, right - left,
                            static_cast<double>(bottom - top) / PANGO_SCALE);
        }
        // The array is allocated by Pango for each line and freed before the next.
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

}  // namespace

FieldElement::Placed::~Placed() {
    // Drops the layout reference when the Placed goes out of scope, so a layout lives only as long
    // as the caller's Placed.
    if (layout != nullptr) g_object_unref(layout);
}

FieldElement::FieldElement(const std::shared_ptr<litehtml::document>& doc, PageContainer& container,
                           uint64_t nodeId, bool multiLine)
    : html_tag(doc), container_(container), nodeId_(nodeId), multiLine_(multiLine) {}

// Refusing children keeps a text area's text out of layout; it is drawn from FieldLook instead.
bool FieldElement::appendChild(const litehtml::element::ptr&) {
    return false;
}

bool FieldElement::place(const FieldLook& look, int originX, int originY, Placed& placed) {
    placed.layout = container_.newTextLayout(get_font());
    // Without a layout nothing of the field is drawn, and offsetAt and caretBox give their
    // fallbacks.
    if (placed.layout == nullptr) return false;
    pango_layout_set_text(placed.layout, look.text.c_str(), static_cast<int>(look.text.size()));
    if (multiLine_) {
        // A text area wraps at the content width; max(1, ...) keeps the width positive when the
        // box is zero wide.
        pango_layout_set_width(placed.layout, std::max(1, m_pos.width) * PANGO_SCALE);
        pango_layout_set_wrap(placed.layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle caret;
    // The caret rectangle is in Pango units and is divided by PANGO_SCALE below.
    pango_layout_get_cursor_pos(placed.layout, static_cast<int>(look.caret), &caret, nullptr);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(placed.layout, nullptr, &logical);
    placed.x = originX;
    placed.y = originY;
    if (multiLine_) {
        // Scrolled down as far as the caret's line needs.
        int caretBottom = (caret.y + caret.height) / PANGO_SCALE;
        // For example, a caret line ending at 60 px in a 40 px box moves the text up 20 px; when
        // the caret fits, there is no shift.
        placed.y -= std::max(0, caretBottom - m_pos.height);
    } else {
        // One line, centred, and scrolled left as far as the caret needs.
        placed.y += (m_pos.height - logical.height) / 2.0;
        // For example, in a 100 px box with the caret at 150 px, the text moves 51 px left, so the
        // caret lands on the last column, 99.
        placed.x -= std::max(0, caret.x / PANGO_SCALE - (m_pos.width - 1));
    }
    return true;
}

void FieldElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    // The base drawing (background and borders) comes first, and the field's own text is drawn
    // over it.
    html_tag::draw(hdc, x, y, clip);
    FieldLookSource* source = container_.fieldLookSource();
    FieldLook look;
    // With no source, or when the source says the field shows nothing, only what html_tag drew
    // remains.
    if (source == nullptr || !source->fieldLook(nodeId_, look)) return;
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    // m_pos holds the content box relative to the origin passed in, so these are page coordinates
    // of the content's top left.
    const int left = x + m_pos.x;
    const int top = y + m_pos.y;
    Placed placed;
    if (!place(look, left, top, placed)) return;

    cairo_save(cr);
    container_.applyClips(cr);
    // Text may run into the padding, never past it.
    cairo_rectangle(cr, left - m_padding.left, top - m_padding.top, m_pos.width + m_padding.width(),
                    m_pos.height + m_padding.height());
    cairo_clip(cr);
    litehtml::web_color colour = get_color("color", true, litehtml::web_color(0, 0, 0));
    // A disabled field's colour wins over the placeholder colour because it is set last.
    if (look.placeholder) colour = kPlaceholderColour;
    if (look.disabled) colour = kDisabledColour;
    SetColour(cr, colour);
    cairo_move_to(cr, placed.x, placed.y);
    pango_cairo_show_layout(cr, placed.layout);
    // The layout is drawn a second time in white, clipped to the selected ranges over a painted
    // selection background, so only the selected characters change colour; a placeholder never
    // shows a selection.
    if (look.selectionStart < look.selectionEnd && !look.placeholder) {
        // The selected text, white on the selection colour.
        cairo_save(cr);
        AddSelectionPath(cr, placed.layout, placed.x, placed.y, look);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, kSelectionRgb[0], kSelectionRgb[1], kSelectionRgb[2]);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, placed.x, placed.y);
        pango_cairo_show_layout(cr, placed.layout);
        cairo_restore(cr);
    }
    if (look.caretShown) {
        // top is passed so that a one-line caret is centred on the content box, not on the
        // scrolled text.
        Box caret = caretIn(look, placed, top);
        SetColour(cr, get_color("color", true, litehtml::web_color(0, 0, 0)));
        cairo_rectangle(cr, caret.x, caret.y, caret.w, caret.h);
        cairo_fill(cr);
    }
    cairo_restore(cr);

    // This is drawn after the restore, so it is clipped only by the container's clips and not by
    // the padding box, which would hide the border.
    if (look.focused) {
        // The ring lies on the border, inside the box, so the box alone repaints it.
        const double bx = left - m_padding.left - m_borders.left;
        const double by = top - m_padding.top - m_borders.top;
        const double bw = m_pos.width + m_padding.width() + m_borders.width();
        const double bh = m_pos.height + m_padding.height() + m_borders.height();
        cairo_save(cr);
        container_.applyClips(cr);
        cairo_set_source_rgb(cr, kFocusRingRgb[0], kFocusRingRgb[1], kFocusRingRgb[2]);
        cairo_set_line_width(cr, 2);
        // Inset by 1 px with a 2 px line, the stroke covers the outer two pixels of the border box
        // and stays inside it.
        cairo_rectangle(cr, bx + 1, by + 1, bw - 2, bh - 2);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

size_t FieldElement::offsetAt(int pageX, int pageY) {
    FieldLookSource* source = container_.fieldLookSource();
    FieldLook look;
    // Placeholder text is not the value, so any point maps to offset 0.
    if (source == nullptr || !source->fieldLook(nodeId_, look) || look.placeholder) return 0;
    // get_placement gives the content box in page coordinates, matching the page point passed in,
    // where draw instead adds m_pos to its origin.
    litehtml::position content = get_placement();
    Placed placed;
    if (!place(look, content.x, content.y, placed)) return 0;
    int index = 0;
    int trailing = 0;
    // The point is made relative to the layout's origin and turned into Pango units.
    pango_layout_xy_to_index(placed.layout, static_cast<int>((pageX - placed.x) * PANGO_SCALE),
                             static_cast<int>((pageY - placed.y) * PANGO_SCALE), &index, &trailing);
    // trailing counts characters past index: the click was in their right half.
    size_t offset = static_cast<size_t>(std::max(0, index));
    // Each trailing character is skipped whole, continuation bytes included; for example, a
    // two-byte character at index with trailing 1 moves the offset forward 2 bytes.
    while (trailing-- > 0 && offset < look.text.size()) {
        ++offset;
        while (offset < look.text.size() && (look.text[offset] & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

bool FieldElement::caretBox(Box& box) {
    FieldLookSource* source = container_.fieldLookSource();
    FieldLook look;
    if (source == nullptr || !source->fieldLook(nodeId_, look)) return false;
    // The caret sits at the start when a placeholder is shown, as it does when offsetAt is asked.
    if (look.placeholder) look.caret = 0;
    litehtml::position content = get_placement();
    Placed placed;
    if (!place(look, content.x, content.y, placed)) return false;
    box = caretIn(look, placed, content.y);
    return true;
}

// One line's caret is as high as the font's line and centred in the box, as the field's text
// is; a text area's stands on its line of text.
Box FieldElement::caretIn(const FieldLook& look, const Placed& placed, int contentTop) {
    PangoRectangle caret;
    pango_layout_get_cursor_pos(placed.layout, static_cast<int>(look.caret), &caret, nullptr);
    Box box;
    box.x = static_cast<int>(placed.x) + caret.x / PANGO_SCALE;
    box.w = 1;
    litehtml::font_metrics fm;
    get_font(&fm);
    // A text area, or a font without a usable height, takes Pango's cursor rectangle, at least 1
    // px high; otherwise the caret is the font's height and centred, so a 30 px box with an 18 px
    // font puts it 6 px below the content top.
    if (multiLine_ || fm.height <= 0) {
        box.y = static_cast<int>(placed.y) + caret.y / PANGO_SCALE;
        box.h = std::max(1, caret.height / PANGO_SCALE);
    } else {
        box.h = fm.height;
        box.y = contentTop + (m_pos.height > fm.height ? (m_pos.height - fm.height) / 2 : 0);
    }
    return box;
}

}  // namespace webengine
