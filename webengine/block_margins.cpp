#include "webengine/block_margins.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "webengine/master_css.h"
#include "webengine/tag_members.h"

namespace webengine {

namespace {

using litehtml::element;
using litehtml::html_tag;

constexpr int kMaxDepth = 512;

// The margins that collapse into one: the largest positive plus the most negative.
struct CollapsedMargin {
    int positive = 0;
    int negative = 0;
    // Any part declared by the page, not by the default sheet.
    bool authored = false;

    void add(int px, bool byPage) {
        if (px > positive) positive = px;
        if (px < negative) negative = px;
        authored = authored || (byPage && px != 0);
    }
    void add(const CollapsedMargin& other) {
        add(other.positive, other.authored);
        add(other.negative, other.authored);
    }
    int value() const { return positive + negative; }
};

// A length property as declared, in pixels; false for a percentage, which depends on a width
// not known before layout.
bool DeclaredPixels(const html_tag& el, const char* property, int& px,
                    const char** declared = nullptr) {
    const char* value = el.get_style_property(property, false, "0");
    if (declared != nullptr) *declared = value != nullptr ? value : "0";
    if (value == nullptr || std::strcmp(value, "auto") == 0) {
        px = 0;
        return true;
    }
    bool percent = false;
    px = el.get_document()->cvt_units(value, el.get_font_size(), &percent);
    return !percent;
}

bool HasBorder(const litehtml::css_border& border) {
    return border.style != litehtml::border_style_none &&
           border.style != litehtml::border_style_hidden &&
           (border.width.is_predefined() || border.width.val() > 0);
}

bool InFlow(const element& el) {
    litehtml::element_position position = el.get_element_position();
    return el.get_float() == litehtml::float_none &&
           (position == litehtml::element_position_static ||
            position == litehtml::element_position_relative);
}

bool IsBlockLevel(const element& el) {
    switch (el.get_display()) {
        case litehtml::display_block:
        case litehtml::display_list_item:
        case litehtml::display_table:
            return !el.is_break();
        default:
            return false;
    }
}

// Holds blocks whose margins stay inside it (a new block formatting context in CSS terms).
bool KeepsMarginsInside(const html_tag& el) {
    switch (el.get_display()) {
        case litehtml::display_inline_block:
        case litehtml::display_table_cell:
        case litehtml::display_table_caption:
            return true;
        case litehtml::display_block:
        case litehtml::display_list_item:
            return !el.have_parent() || !InFlow(el) ||
                   el.get_overflow() != litehtml::overflow_visible;
        default:
            return false;
    }
}

bool IsBlockContainer(const html_tag& el) {
    return KeepsMarginsInside(el) || el.get_display() == litehtml::display_block ||
           el.get_display() == litehtml::display_list_item;
}

// An inline box with nothing in it but collapsible spaces and more such boxes, and no padding,
// border or margin at its sides: a line holding only these takes no room, so margins collapse
// across it (a named anchor before a heading, as documentation generators write).
bool TakesNoLineRoom(const element& el, int depth) {
    if (el.is_white_space()) return el.get_white_space() < litehtml::white_space_pre;
    if (el.is_comment()) return true;
    const auto* tag = dynamic_cast<const html_tag*>(&el);
    if (tag == nullptr || depth >= kMaxDepth || el.get_display() != litehtml::display_inline ||
        el.is_replaced() || el.is_break() || !InFlow(el)) {
        return false;
    }
    const litehtml::css_margins& padding = TagMembers::paddings(*tag);
    const litehtml::css_borders& borders = TagMembers::borders(*tag);
    const litehtml::css_margins& margins = TagMembers::margins(*tag);
    if (padding.left.val() != 0 || padding.right.val() != 0 || margins.left.val() != 0 ||
        margins.right.val() != 0 || HasBorder(borders.left) || HasBorder(borders.right)) {
        return false;
    }
    for (size_t i = 0; i < el.get_children_count(); ++i) {
        element::ptr child = el.get_child(static_cast<int>(i));
        if (child && !TakesNoLineRoom(*child, depth + 1)) return false;
    }
    return true;
}

bool IsCell(const html_tag& el) {
    return el.get_display() == litehtml::display_table_cell;
}

// What a block shows to its parent after its children's margins were collapsed into its own.
struct BlockMargins {
    CollapsedMargin top;
    CollapsedMargin bottom;
    // Percentage margins are left to litehtml as they stand.
    bool known = true;
    // No content, no height and no edges: its margins collapse through it.
    bool empty = false;
    // The innermost last box whose bottom margin litehtml hands out to this block.
    html_tag* bottomCarrier = nullptr;
};

struct Child {
    html_tag* el = nullptr;  // null for content on lines (words, inline boxes)
    BlockMargins margins;
};

class MarginPass {
  public:
    explicit MarginPass(PageMode mode) : mode_(mode) {}
    BlockMargins visit(html_tag& el, int depth);
    const std::vector<int>& written() const { return written_; }

  private:
    void set(litehtml::css_length& length, int px) {
        length.set_value(static_cast<float>(px), units_);
        written_.push_back(px);
    }
    void setTop(html_tag& el, int px) { set(TagMembers::margins(el).top, px); }
    void setBottom(html_tag& el, int px) { set(TagMembers::margins(el).bottom, px); }
    // The bottom margin of a last box and of every block between it and outer, which litehtml
    // hands the margin on to.
    void setBottomChain(html_tag& carrier, const html_tag& outer, int px) {
        html_tag* el = &carrier;
        for (int depth = 0; el != nullptr && depth <= kMaxDepth; ++depth) {
            setBottom(*el, px);
            if (el == &outer) break;
            el = dynamic_cast<html_tag*>(el->parent().get());
        }
    }
    void zero(const std::vector<html_tag*>& run) {
        for (html_tag* el : run) {
            setTop(*el, 0);
            setBottom(*el, 0);
        }
    }
    bool quirky(const CollapsedMargin& m) const {
        return mode_ == PageMode::kQuirks && !m.authored;
    }
    BlockMargins own(html_tag& el) const;

    PageMode mode_;
    std::vector<int> written_;
    static constexpr litehtml::css_units units_ = litehtml::css_units_px;
};

BlockMargins MarginPass::own(html_tag& el) const {
    BlockMargins m;
    m.bottomCarrier = &el;
    int top = 0;
    int bottom = 0;
    const char* declaredTop = nullptr;
    const char* declaredBottom = nullptr;
    m.known = DeclaredPixels(el, "margin-top", top, &declaredTop) &&
              DeclaredPixels(el, "margin-bottom", bottom, &declaredBottom);
    // Only the older-page mode asks where a margin came from.
    const bool quirks = mode_ == PageMode::kQuirks;
    const char* tag = el.get_tagName();
    m.top.add(top, !quirks || declaredTop == nullptr || !IsDefaultMargin(tag, declaredTop));
    m.bottom.add(bottom,
                 !quirks || declaredBottom == nullptr || !IsDefaultMargin(tag, declaredBottom));
    return m;
}

BlockMargins MarginPass::visit(html_tag& el, int depth) {
    BlockMargins self = own(el);
    std::vector<Child> children;
    bool container = IsBlockContainer(el);
    for (size_t i = 0; i < el.get_children_count(); ++i) {
        element::ptr child = el.get_child(static_cast<int>(i));
        if (!child || child->is_comment() || child->get_display() == litehtml::display_none) {
            continue;
        }
        auto* tag = dynamic_cast<html_tag*>(child.get());
        BlockMargins inner;
        if (tag != nullptr && depth < kMaxDepth) inner = visit(*tag, depth + 1);
        if (!container) continue;
        if (!InFlow(*child)) continue;
        if (tag != nullptr && IsBlockLevel(*tag) && tag->get_clear() == litehtml::clear_none) {
            children.push_back({tag, inner});
        } else if (!TakesNoLineRoom(*child, depth + 1)) {
            children.push_back({});
        }
    }
    if (!container || depth >= kMaxDepth) return self;

    // Whether the top and bottom margins of the content adjoin this block's own.
    const bool inside = KeepsMarginsInside(el);
    bool onlyLines = !children.empty();
    for (const Child& child : children) onlyLines = onlyLines && child.el == nullptr;
    if (onlyLines && !inside) {
        // Words and inline boxes only: nothing inside collapses with this block's margins.
        if (self.known) {
            setTop(el, self.top.value());
            setBottom(el, self.bottom.value());
        }
        return self;
    }

    int paddingTop = 0;
    int paddingBottom = 0;
    bool paddingKnown = DeclaredPixels(el, "padding-top", paddingTop) &&
                        DeclaredPixels(el, "padding-bottom", paddingBottom);
    const litehtml::css_borders& borders = TagMembers::borders(el);
    const bool openTop = paddingKnown && paddingTop == 0 && !HasBorder(borders.top);
    const bool openBottom = paddingKnown && paddingBottom == 0 && !HasBorder(borders.bottom);
    // A margin moved into the padding on an earlier run is taken out again.
    if (inside && openTop) set(TagMembers::paddings(el).top, 0);
    if (inside && openBottom) set(TagMembers::paddings(el).bottom, 0);
    const bool collapsesTop = openTop && !inside && el.have_parent() && self.known;
    const bool movesTopInside = openTop && inside && el.have_parent() && InFlow(el);
    int minHeight = 0;
    const bool autoHeight = el.get_css_height().is_predefined() &&
                            DeclaredPixels(el, "min-height", minHeight) && minHeight == 0;

    // Runs of empty blocks collapse with the margins around them; the first block of a run, or
    // the block after it, carries the whole.
    std::vector<html_tag*> run;
    CollapsedMargin runMargin;
    bool atTop = true;
    std::vector<html_tag*> topRun;  // empty blocks before the first content
    html_tag* first = nullptr;      // the first block with content, when nothing came before
    CollapsedMargin topMargin;
    html_tag* last = nullptr;  // the last block with content, when nothing followed it
    BlockMargins lastMargins;
    bool allKnown = self.known;
    auto endRun = [&] {
        zero(run);
        if (!run.empty()) setTop(*run.front(), runMargin.value());
        run.clear();
        runMargin = {};
    };
    for (const Child& child : children) {
        if (child.el == nullptr || !child.margins.known) {
            // Content on lines, or a block left as declared: nothing collapses across it.
            allKnown = allKnown && child.el == nullptr;
            if (atTop) {
                topRun = std::move(run);
                topMargin = runMargin;
                run.clear();
                runMargin = {};
            }
            endRun();
            atTop = false;
            last = nullptr;
            continue;
        }
        if (child.margins.empty) {
            run.push_back(child.el);
            runMargin.add(child.margins.top);
            continue;
        }
        CollapsedMargin before = runMargin;
        before.add(child.margins.top);
        if (last != nullptr) {
            // After a block: the whole gap goes on this side, so that litehtml's larger-of-two
            // does not lose a negative part.
            before.add(lastMargins.bottom);
            setBottomChain(*lastMargins.bottomCarrier, *last, 0);
        }
        if (atTop) {
            topRun = std::move(run);
            first = child.el;
            topMargin = before;
            setTop(*child.el, 0);
        } else {
            zero(run);
            setTop(run.empty() ? *child.el : *run.front(), before.value());
            if (!run.empty()) setTop(*child.el, 0);
        }
        run.clear();
        runMargin = {};
        atTop = false;
        last = child.el;
        lastMargins = child.margins;
    }

    if (atTop && allKnown && !inside && openTop && openBottom && autoHeight &&
        el.get_display() == litehtml::display_block) {
        // Nothing inside takes room: every margin in it and its own collapse into one.
        zero(run);
        self.top.add(self.bottom);
        self.top.add(runMargin);
        self.bottom = {};
        self.empty = true;
        setTop(el, self.top.value());
        setBottom(el, 0);
        return self;
    }
    if (atTop) {
        // Only empty blocks: they sit at the top of the content.
        topRun = std::move(run);
        topMargin = runMargin;
        run.clear();
        runMargin = {};
    }

    // The top of the content: litehtml keeps the larger of a parent's top margin and its first
    // child's, so the outermost block carries the whole.
    const bool body = el.is_body();
    zero(topRun);
    html_tag* topCarrier = !topRun.empty() ? topRun.front() : first;
    if (topCarrier != nullptr) {
        if ((body || IsCell(el)) && quirky(topMargin)) {
            // Dropped in the older-page mode.
        } else if (collapsesTop) {
            self.top.add(topMargin);
        } else if (movesTopInside && topMargin.value() > 0) {
            // litehtml would move the margin out of a box that keeps it inside; as padding it
            // draws the same.
            set(TagMembers::paddings(el).top, topMargin.value());
        } else {
            setTop(*topCarrier, topMargin.value());
        }
    }

    // The bottom of the content: the last block with content and the empty ones after it.
    // litehtml gives a parent the bottom margin of its last box, so the innermost last box
    // carries the whole.
    CollapsedMargin bottomMargin = runMargin;
    html_tag* bottomCarrier = nullptr;
    if (last != nullptr) {
        bottomMargin.add(lastMargins.bottom);
        bottomCarrier = lastMargins.bottomCarrier;
        setBottomChain(*bottomCarrier, *last, 0);
    }
    zero(run);
    if (!run.empty()) bottomCarrier = run.back();
    self.bottomCarrier = &el;
    if (bottomCarrier != nullptr) {
        if (IsCell(el) && quirky(bottomMargin) && last != nullptr) {
            // Dropped in the older-page mode.
        } else if (openBottom && !inside && autoHeight && el.have_parent() && self.known) {
            self.bottom.add(bottomMargin);
            self.bottomCarrier = bottomCarrier;
        } else if (openBottom && inside && el.have_parent() && InFlow(el) &&
                   bottomMargin.value() > 0) {
            set(TagMembers::paddings(el).bottom, bottomMargin.value());
        } else {
            setBottomChain(*bottomCarrier, el, bottomMargin.value());
            setBottom(el, 0);
        }
    }
    if (self.known) {
        setTop(el, self.top.value());
        setBottomChain(*self.bottomCarrier, el, self.bottom.value());
    }
    return self;
}

}  // namespace

std::vector<int> CollapseBlockMargins(const litehtml::element::ptr& root, PageMode mode) {
    auto* tag = dynamic_cast<html_tag*>(root.get());
    if (tag == nullptr) return {};
    MarginPass pass(mode);
    pass.visit(*tag, 0);
    return pass.written();
}

}  // namespace webengine
