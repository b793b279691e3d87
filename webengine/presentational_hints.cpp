/*
 * Turns the presentational attributes of older HTML into CSS declaration text, each declaration
 * written as "property:value;". Small readers each parse one attribute as a colour, a pixel count,
 * or a length that may be a percentage. Add appends a declaration only when its value is
 * non-empty, so an absent or unparsable attribute adds nothing. PresentationalStyle chooses which
 * attributes to read by the element's tag, and PageWideHintRules wraps the body's colours in
 * complete rules. FlattenedTableStyle keeps a table part's background and width, and nothing here
 * keeps state between calls.
 */
#include "webengine/presentational_hints.h"

#include <cstdlib>

#include "webengine/text_util.h"

namespace webengine {

namespace {

// Plain ASCII ranges: bytes of multibyte UTF-8 text fail both this test and IsAlpha.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A colour attribute: #rgb / #rrggbb, six hex digits without "#", or a colour name.
std::string ColourOf(const Node& el, std::string_view name) {
    const std::string* raw = el.attribute(name);
    if (raw == nullptr) return {};
    std::string_view value = TrimAscii(*raw);
    // The '#' is optional; digits is what follows it, or the whole value when there is none.
    std::string_view digits = !value.empty() && value[0] == '#' ? value.substr(1) : value;
    bool hex = (digits.size() == 3 || digits.size() == 6);
    for (char c : digits) hex = hex && IsHex(c);
    // The hex form needs exactly 3 or 6 hex digits, and a bare 3-digit value also needs the '#'.
    // So "#ABC" gives "#ABC" with its case kept and "fff000" gives "#fff000", but "abc" falls
    // through and is read as a name. value[0] is reached only when digits is non-empty.
    if (hex && (value[0] == '#' || digits.size() == 6)) return "#" + std::string(digits);
    // Names are letters only, at most 32 long: "Red" becomes "red", while "12ab" or "light blue"
    // gives empty.
    if (value.empty() || value.size() > 32) return {};
    for (char c : value) {
        if (!IsAlpha(c)) return {};
    }
    return AsciiLower(value);
}

// A length attribute: pixels, or a percentage; -1 / empty when it is not one.
int PixelsOf(const Node& el, std::string_view name, int fallback = -1) {
    const std::string* raw = el.attribute(name);
    if (raw == nullptr) return fallback;
    std::string_view value = TrimAscii(*raw);
    // A blank value counts as absent, so the caller's fallback is returned.
    if (value.empty()) return fallback;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        // Digits are read up to the first non-digit, so "20px" gives 20 and "50%" gives 50. Once n
        // reaches 100000, further digits are ignored, which keeps the result below 1000000 and
        // clear of int overflow: "1234567" gives 123456.
        if (n < 100000) n = n * 10 + (c - '0');
    }
    // A value that does not start with a digit, such as "-5" or "auto", gives the fallback rather
    // than 0.
    return (value[0] >= '0' && value[0] <= '9') ? n : fallback;
}

std::string LengthOf(const Node& el, std::string_view name) {
    int pixels = PixelsOf(el, name);
    if (pixels < 0) return {};
    const std::string* raw = el.attribute(name);
    // raw is non-null with a non-empty trimmed value here, since PixelsOf returned a number only
    // in that case. Only a trailing '%' counts: "50%" gives "50%", but "50%x" gives "50px".
    bool percent = TrimAscii(*raw).back() == '%';
    return std::to_string(pixels) + (percent ? "%" : "px");
}

// The table a cell belongs to (not one further out).
const Node* TableOf(const Node& cell) {
    // Climbs only through rows and table sections. Any other element or a non-element ancestor
    // ends the search, so a cell inside a div inside a table gets nullptr.
    for (const Node* n = cell.parent(); n != nullptr; n = n->parent()) {
        if (!n->isElement()) return nullptr;
        if (n->tag() == "table") return n;
        if (n->tag() != "tr" && n->tag() != "tbody" && n->tag() != "thead" && n->tag() != "tfoot") {
            return nullptr;
        }
    }
    return nullptr;
}

void Add(std::string& out, std::string_view property, const std::string& value) {
    if (value.empty()) return;
    out += property;
    out.push_back(':');
    out += value;
    out.push_back(';');
}

}  // namespace

std::string PresentationalStyle(const Node& el) {
    std::string out;
    const std::string& tag = el.tag();
    if (tag == "body") {
        // topmargin wins, and marginheight is only its fallback. For example, marginheight="8"
        // alone gives 8px at both top and bottom.
        int vertical = PixelsOf(el, "topmargin", PixelsOf(el, "marginheight"));
        int horizontal = PixelsOf(el, "leftmargin", PixelsOf(el, "marginwidth"));
        if (vertical >= 0) Add(out, "margin-top", std::to_string(vertical) + "px");
        if (vertical >= 0) Add(out, "margin-bottom", std::to_string(vertical) + "px");
        if (horizontal >= 0) Add(out, "margin-left", std::to_string(horizontal) + "px");
        if (horizontal >= 0) Add(out, "margin-right", std::to_string(horizontal) + "px");
    } else if (tag == "table") {
        // A bare border attribute, or one without a leading digit, counts as 1. An absent
        // attribute or border="0" gives 0, which means no border.
        int border = PixelsOf(el, "border", el.hasAttribute("border") ? 1 : 0);
        if (border > 0) Add(out, "border", std::to_string(border) + "px outset #808080");
        const std::string* align = el.attribute("align");
        if (align != nullptr && EqualsIgnoreCase(TrimAscii(*align), "center")) {
            Add(out, "margin-left", "auto");
            Add(out, "margin-right", "auto");
        }
    } else if (tag == "td" || tag == "th") {
        if (const Node* table = TableOf(el)) {
            int border = PixelsOf(*table, "border", table->hasAttribute("border") ? 1 : 0);
            // Cells get a fixed 1px inset border whenever their table's border is positive, so
            // border="4" still gives the cells 1px.
            if (border > 0) Add(out, "border", "1px inset #808080");
            // cellpadding is read from the table, not the cell. "0" writes padding:0px, while an
            // absent value writes nothing.
            int padding = PixelsOf(*table, "cellpadding");
            if (padding >= 0) Add(out, "padding", std::to_string(padding) + "px");
        }
        if (el.hasAttribute("nowrap")) Add(out, "white-space", "nowrap");
    } else if (tag == "hr") {
        std::string colour = ColourOf(el, "color");
        int size = PixelsOf(el, "size");
        if (el.hasAttribute("noshade") || !colour.empty()) {
            std::string fill = colour.empty() ? "#808080" : colour;
            Add(out, "border-style", "solid");
            Add(out, "border-color", fill);
            Add(out, "background-color", fill);
        }
        // size=5 gives a height of 3px and size 1 or 2 gives 0px. A size of 0 or no size writes no
        // height.
        if (size > 0) Add(out, "height", std::to_string(size > 2 ? size - 2 : 0) + "px");
        Add(out, "width", LengthOf(el, "width"));
        std::string align = AsciiLower(TrimAscii(el.attributeOr("align")));
        if (align == "left" || align == "right" || align == "center") {
            // left gives margin-left 0 and margin-right auto, right gives the reverse, and center
            // gives auto on both sides.
            Add(out, "margin-left", align == "left" ? "0" : "auto");
            Add(out, "margin-right", align == "right" ? "0" : "auto");
        }
    } else if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
        std::string align = AsciiLower(TrimAscii(el.attributeOr("align")));
        if (align == "left" || align == "right" || align == "center" || align == "justify") {
            Add(out, "text-align", align);
        }
    } else if (tag == "img") {
        int border = PixelsOf(el, "border");
        if (border > 0) Add(out, "border", std::to_string(border) + "px solid");
        int h = PixelsOf(el, "hspace");
        if (h > 0) Add(out, "margin-left", std::to_string(h) + "px");
        if (h > 0) Add(out, "margin-right", std::to_string(h) + "px");
        int v = PixelsOf(el, "vspace");
        if (v > 0) Add(out, "margin-top", std::to_string(v) + "px");
        if (v > 0) Add(out, "margin-bottom", std::to_string(v) + "px");
        const std::string* align = el.attribute("align");
        if (align != nullptr) {
            std::string a = AsciiLower(TrimAscii(*align));
            // Only left and right become floats; other align values such as middle are ignored.
            if (a == "left" || a == "right") Add(out, "float", a);
        }
    }
    return out;
}

std::string PageWideHintRules(const Document& doc) {
    const Node* body = doc.body();
    if (body == nullptr) return {};
    std::string declarations;
    Add(declarations, "background-color", ColourOf(*body, "bgcolor"));
    Add(declarations, "color", ColourOf(*body, "text"));
    std::string rules;
    // The body rule is written only when bgcolor or text gave a colour, and the link rule is
    // independent of it. For example, bgcolor="White" with link="#00f" gives
    // body{background-color:white;} and a:link,a[href]{color:#00f;}, each on its own line.
    if (!declarations.empty()) rules = "body{" + declarations + "}\n";
    std::string link;
    Add(link, "color", ColourOf(*body, "link"));
    if (!link.empty()) rules += "a:link,a[href]{" + link + "}\n";
    return rules;
}

std::string FlattenedTableStyle(const Node& el) {
    std::string out;
    Add(out, "background-color", ColourOf(el, "bgcolor"));
    // Rows keep only their background colour; the other table parts also keep a width in px or %.
    if (el.tag() != "tr") Add(out, "width", LengthOf(el, "width"));
    return out;
}

}  // namespace webengine
