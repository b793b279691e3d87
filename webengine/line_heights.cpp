#include "webengine/line_heights.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "webengine/tag_members.h"

namespace webengine {

namespace {

using litehtml::html_tag;

constexpr int kMaxDepth = 1024;

// The declared line height as a length that depends on the element's font, in pixels; a negative
// value for any other declaration (a number, pixels, normal), which litehtml hands down right.
double FontRelativeLineHeight(html_tag& el, const char* declared) {
    litehtml::css_length length;
    length.fromString(declared, "normal", 0);
    if (length.is_predefined()) return -1;
    const double size = el.get_font_size();
    switch (length.units()) {
        case litehtml::css_units_percentage:
            return length.val() * size / 100;
        case litehtml::css_units_em:
            return length.val() * size;
        case litehtml::css_units_ex: {
            litehtml::font_metrics metrics;
            el.get_font(&metrics);
            return length.val() * metrics.x_height;
        }
        default:
            return -1;
    }
}

}  // namespace

void InheritComputedLineHeights(const litehtml::element::ptr& root) {
    struct Item {
        litehtml::element::ptr el;
        double inherited;  // pixels, or negative when litehtml's own value stands
        int depth;
    };
    std::vector<Item> stack{{root, -1, 0}};
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        auto* tag = dynamic_cast<html_tag*>(item.el.get());
        if (tag == nullptr) continue;
        double px = item.inherited;
        const char* declared = tag->get_style_property("line-height", false, nullptr);
        if (declared != nullptr && std::strcmp(declared, "inherit") != 0) {
            px = FontRelativeLineHeight(*tag, declared);
        }
        if (px >= 0) {
            TagMembers::lineHeight(*tag) = static_cast<int>(std::lround(px));
            TagMembers::lineHeightIsNormal(*tag) = false;
        }
        if (item.depth >= kMaxDepth) continue;
        for (size_t i = 0; i < tag->get_children_count(); ++i) {
            litehtml::element::ptr child = tag->get_child(static_cast<int>(i));
            if (child) stack.push_back({child, px, item.depth + 1});
        }
    }
}

}  // namespace webengine
