#include "webengine/layout_in_place.h"

#include <litehtml/el_text.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace webengine {

namespace {

using litehtml::element;

// Glyphs reach a little past the box of their word: italics past its advance, descenders and
// accents past the font's rounded height.
constexpr int kInkOverhang = 2;

Box Inflated(Box b) {
    return {b.x - kInkOverhang, b.y - kInkOverhang, b.w + 2 * kInkOverhang, b.h + 2 * kInkOverhang};
}

bool IsText(const element::ptr& el) {
    return dynamic_cast<litehtml::el_text*>(el.get()) != nullptr;
}

bool Overlaps(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Inside(const Box& inner, const Box& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The border box of an element whose content box starts at (x, y).
Box BorderBoxAt(const element& el, int x, int y, int width, int height) {
    return {x - el.padding_left() - el.border_left(), y - el.padding_top() - el.border_top(),
            width + el.padding_left() + el.padding_right() + el.border_left() + el.border_right(),
            height + el.padding_top() + el.padding_bottom() + el.border_top() + el.border_bottom()};
}

bool HasNoBoxEdges(const element& el) {
    return el.padding_left() == 0 && el.padding_right() == 0 && el.padding_top() == 0 &&
           el.padding_bottom() == 0 && el.border_left() == 0 && el.border_right() == 0 &&
           el.border_top() == 0 && el.border_bottom() == 0;
}

bool StaticInFlow(const element& el) {
    return el.get_element_position() == litehtml::element_position_static &&
           el.get_float() == litehtml::float_none;
}

bool IsBlockInFlow(const element& el) {
    litehtml::style_display display = el.get_display();
    return (display == litehtml::display_block || display == litehtml::display_list_item) &&
           StaticInFlow(el) && el.is_visible();
}

// The boxes of the words inside the element, in page pixels; false when it holds anything but
// text and plain inline elements, whose boxes are their words' boxes.
bool CollectInk(const element::ptr& el, int x, int y, std::vector<Box>& ink, int depth = 0) {
    if (depth > 64) return false;
    for (size_t i = 0; i < el->get_children_count(); ++i) {
        element::ptr child = el->get_child(static_cast<int>(i));
        if (!child) continue;
        const litehtml::position& p = child->get_position();
        if (IsText(child)) {
            // Words put in since the last layout have no box yet.
            if (!child->skip() && (p.width > 0 || p.height > 0)) {
                ink.push_back({x + p.x, y + p.y, p.width, p.height});
            }
            continue;
        }
        if (child->get_display() != litehtml::display_inline || !StaticInFlow(*child) ||
            !HasNoBoxEdges(*child)) {
            return false;
        }
        if (!CollectInk(child, x + p.x, y + p.y, ink, depth + 1)) return false;
    }
    return true;
}

BoxPlace PlaceOf(const element& el) {
    return {const_cast<element&>(el).get_position(), el.get_margins(), el.get_paddings(),
            el.get_borders()};
}

bool SameMargins(const litehtml::margins& a, const litehtml::margins& b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

bool SamePlace(const BoxPlace& a, const BoxPlace& b) {
    return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.pos.width == b.pos.width &&
           a.pos.height == b.pos.height && SameMargins(a.margins, b.margins) &&
           SameMargins(a.paddings, b.paddings) && SameMargins(a.borders, b.borders);
}

// Where the content box of the element's parent starts, in page pixels.
void ParentOrigin(const element::ptr& el, int& x, int& y) {
    x = 0;
    y = 0;
    for (element::ptr up = el->parent(); up; up = up->parent()) {
        x += up->get_position().x;
        y += up->get_position().y;
    }
}

bool AllInside(const std::vector<Box>& boxes, const Box& area) {
    for (const Box& b : boxes) {
        if (!Inside(b, area)) return false;
    }
    return true;
}

// The block that lays out the words of changed, when it and every block around it is a plain
// block in normal flow; null otherwise.
element::ptr PlainBlockAround(const element::ptr& changed) {
    element::ptr block = changed;
    while (block && block->get_display() == litehtml::display_inline && StaticInFlow(*block)) {
        block = block->parent();
    }
    if (!block || !block->parent() || !IsBlockInFlow(*block)) return nullptr;
    for (element::ptr up = block->parent(); up; up = up->parent()) {
        if (!IsBlockInFlow(*up) || up->get_overflow() != litehtml::overflow_visible) return nullptr;
    }
    return block;
}

}  // namespace

Box BorderBoxOf(const litehtml::element& el) {
    litehtml::position p = el.get_placement();
    return BorderBoxAt(el, p.x, p.y, p.width, p.height);
}

bool NoteBlockBefore(const litehtml::element::ptr& changed, BlockBefore& before) {
    element::ptr block = PlainBlockAround(changed);
    if (!block) return false;
    int originX = 0;
    int originY = 0;
    ParentOrigin(block, originX, originY);
    const BoxPlace place = PlaceOf(*block);
    before = {block, place,
              BorderBoxAt(*block, originX + place.pos.x, originY + place.pos.y, place.pos.width,
                          place.pos.height)};
    std::vector<Box> ink;
    return CollectInk(block, originX + place.pos.x, originY + place.pos.y, ink) &&
           AllInside(ink, before.box);
}

bool RelayoutInPlace(const BlockBefore& before, BlockInPlace& result) {
    const element::ptr& block = before.block;
    if (!block || PlainBlockAround(block) != block) return false;

    // The block is laid out from the left of its margin box; litehtml gives a block in normal
    // flow the width of its parent's content, or that of its own margin box where floats or
    // its own width narrowed it.
    const BoxPlace& was = before.place;
    const int edgesLeft = was.margins.left + was.paddings.left + was.borders.left;
    const int edgesTop = was.margins.top + was.paddings.top + was.borders.top;
    const int edgesWidth = edgesLeft + was.margins.right + was.paddings.right + was.borders.right;
    const int widths[] = {block->parent()->get_position().width, was.pos.width + edgesWidth};
    bool placed = false;
    for (int width : widths) {
        block->render(was.pos.x - edgesLeft, was.pos.y - edgesTop, width);
        if (SamePlace(PlaceOf(*block), was)) {
            placed = true;
            break;
        }
    }
    if (!placed) return false;

    int originX = 0;
    int originY = 0;
    ParentOrigin(block, originX, originY);
    std::vector<Box> ink;
    if (!CollectInk(block, originX + was.pos.x, originY + was.pos.y, ink) ||
        !AllInside(ink, before.box)) {
        return false;
    }
    result.block = block;
    result.area = Inflated(before.box);
    return true;
}

void PaintMap::clear() {
    entries_.clear();
    hasFixedBox_ = false;
    built_ = false;
}

void PaintMap::build(const litehtml::element::ptr& root) {
    clear();
    built_ = true;
    struct Item {
        element::ptr el;
        int x;  // where the parent's content box starts
        int y;
        Box block;  // the nearest block around, for inline boxes that paint past their words
        size_t parent;
        int depth;
    };
    std::vector<size_t> parents;
    std::vector<Item> stack{{root, 0, 0, {}, SIZE_MAX, 0}};
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        const element::ptr& el = item.el;
        if (el->skip() || el->get_display() == litehtml::display_none) continue;
        // Fixed boxes stay where the view is, whatever the layout says.
        if (el->get_element_position() == litehtml::element_position_fixed ||
            item.depth > kMaxDepth) {
            hasFixedBox_ = true;
            return;
        }
        const litehtml::position& p = el->get_position();
        Box box = BorderBoxAt(*el, item.x + p.x, item.y + p.y, p.width, p.height);
        Box paints = box;
        if (el->get_display() == litehtml::display_inline && !HasNoBoxEdges(*el)) {
            // The edges of an inline box follow its words, which may be anywhere in its block.
            int edge = std::max(
                {el->padding_top() + el->border_top(), el->padding_bottom() + el->border_bottom(),
                 el->padding_left() + el->border_left(), el->padding_right() + el->border_right()});
            paints = {item.block.x - edge, item.block.y - edge, item.block.w + 2 * edge,
                      item.block.h + 2 * edge};
        } else if (el->get_display() == litehtml::display_list_item) {
            // The marker stands left of the item's box.
            paints.w += paints.x - INT_MIN / 2;
            paints.x = INT_MIN / 2;
        }
        // Glyphs reach a little past their words, and a block's words past its sides.
        size_t index = entries_.size();
        entries_.push_back({el.get(), el->is_visible() ? Inflated(paints) : Box{}, index + 1});
        parents.push_back(item.parent);
        Box around = el->get_display() == litehtml::display_inline ? item.block : box;
        for (size_t i = el->get_children_count(); i-- > 0;) {
            element::ptr child = el->get_child(static_cast<int>(i));
            if (child) {
                stack.push_back({child, item.x + p.x, item.y + p.y, around, index, item.depth + 1});
            }
        }
    }
    for (size_t i = entries_.size(); i-- > 0;) {
        if (parents[i] != SIZE_MAX) {
            entries_[parents[i]].end = std::max(entries_[parents[i]].end, entries_[i].end);
        }
    }
}

bool PaintMap::paintsAlone(const BlockInPlace& changed) const {
    if (hasFixedBox_) return false;
    size_t block = 0;
    while (block < entries_.size() && entries_[block].element != changed.block.get()) ++block;
    if (block == entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i == block) {
            i = entries_[block].end - 1;
            continue;
        }
        if (!Overlaps(entries_[i].paints, changed.area)) continue;
        bool isAncestor = i < block && entries_[i].end > block;
        if (!isAncestor) return false;
    }
    return true;
}

namespace {

// On a scaled target a box's edges can fall inside device pixels; a clip with soft edges would
// blend the block's new look into its old one there, so the clip takes the whole pixels.
void ClipToWholeDevicePixels(cairo_t* cr, const Box& box) {
    double left = box.x, top = box.y, right = box.x + box.w, bottom = box.y + box.h;
    cairo_user_to_device(cr, &left, &top);
    cairo_user_to_device(cr, &right, &bottom);
    cairo_matrix_t userSpace;
    cairo_get_matrix(cr, &userSpace);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(left), std::floor(top), std::ceil(right) - std::floor(left),
                    std::ceil(bottom) - std::floor(top));
    cairo_clip(cr);
    cairo_set_matrix(cr, &userSpace);
}

}  // namespace

void PaintInPlace(cairo_t* cr, const BlockInPlace& changed, int scrollX, int scrollY) {
    const Box view{changed.area.x - scrollX, changed.area.y - scrollY, changed.area.w,
                   changed.area.h};
    cairo_save(cr);
    ClipToWholeDevicePixels(cr, view);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    std::vector<element::ptr> chain;
    for (element::ptr up = changed.block->parent(); up; up = up->parent()) chain.push_back(up);
    const litehtml::position clip(view.x, view.y, view.w, view.h);
    auto hdc = reinterpret_cast<litehtml::uint_ptr>(cr);
    int x = -scrollX;
    int y = -scrollY;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->draw(hdc, x, y, &clip);
        x += (*it)->get_position().x;
        y += (*it)->get_position().y;
    }
    changed.block->draw(hdc, x, y, &clip);
    for (litehtml::draw_flag flag :
         {litehtml::draw_block, litehtml::draw_floats, litehtml::draw_inlines}) {
        changed.block->draw_children(hdc, x, y, &clip, flag, 0);
    }
    cairo_restore(cr);
}

}  // namespace webengine
