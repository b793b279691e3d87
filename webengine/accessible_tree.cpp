/*
 * Builds an accessible description of a page from its document, its layout renderer, the focused
 * and pressed elements, and the scroll and scale. BuildAccessiblePage makes the document node and
 * walks the top element's element children through Describe. Describe sorts each element three
 * ways: it drops it with its whole subtree, gives it one node read by its name, or treats it as a
 * plain container whose direct text becomes a text node before its own element children are
 * walked. Every node lands in the document's children, so the result is flat under the document. A
 * Walk shared by the whole pass counts the nodes and stops adding at kMaxAccessibleNodes.
 */
#include "webengine/accessible_tree.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "webengine/text_util.h"

namespace webengine {

namespace {

// State of one whole pass: the source every step reads, and the count of nodes added so far across
// all output lists, checked against kMaxAccessibleNodes.
struct Walk {
    const AccessibleTreeSource& source;
    size_t count = 0;
};

// Text as it reads: runs of white space as one space, none at the ends.
std::string Collapsed(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsAsciiSpace(c)) {
            // A space is owed only after some text, and is written only before the next character,
            // so leading and trailing runs vanish: "  a \n b  " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The text directly inside an element, and the text node it starts in (whose id it takes).
struct DirectText {
    std::string text;
    uint64_t id = 0;
};

// Only text children count, not text inside child elements; whitespace-only nodes still join the
// text, but the id comes from the first one with visible text, so "  " then "Hi" gives "Hi" with
// the id of "Hi".
DirectText DirectTextOf(const Node& element) {
    DirectText direct;
    std::string text;
    for (const Node::Ptr& child : element.children()) {
        if (child->type() != NodeType::Text) continue;
        if (direct.id == 0 && !TrimAscii(child->data()).empty()) direct.id = child->id();
        text += child->data();
    }
    direct.text = Collapsed(text);
    return direct;
}

int HeadingLevel(const std::string& tag) {
    // "h1" to "h6" give 1 to 6; "h7", "hr" and longer tags give 0.
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return tag[1] - '0';
    return 0;
}

bool IsInputButton(const Node& element) {
    if (element.tag() != "input") return false;
    // The type is lower-cased, so type="Submit" also counts.
    const std::string type = AsciiLower(element.attributeOr("type"));
    return type == "button" || type == "submit" || type == "reset";
}

// What the element is; nullopt for a plain container. `level` is a heading's.
using Role = std::optional<AccessibleRole>;

// The role the element's role attribute gives; false when it gives none we know.
bool RoleFromAttribute(const Node& element, Role& role, int& level) {
    // Only the first space-separated token counts, trimmed and lower-cased, so role="Button link"
    // is a button; an unknown first token returns false and the tag decides.
    const std::string given = AsciiLower(TrimAscii(element.attributeOr("role")));
    const std::string_view first = std::string_view(given).substr(0, given.find(' '));
    if (first == "button") {
        role = AccessibleRole::Button;
    } else if (first == "link") {
        role = AccessibleRole::Link;
    } else if (first == "progressbar") {
        role = AccessibleRole::ProgressBar;
    } else if (first == "img" || first == "image") {
        role = AccessibleRole::Image;
    } else if (first == "paragraph") {
        role = AccessibleRole::Paragraph;
    } else if (first == "heading") {
        role = AccessibleRole::Heading;
        // A missing aria-level reads as 2; a non-number gives atoi's 0, which, like any level
        // outside 1 to 6, becomes 2.
        level = std::atoi(element.attributeOr("aria-level", "2").c_str());
        if (level < 1 || level > 6) level = 2;
    } else if (first == "presentation" || first == "none" || first == "generic") {
        // These roles return true with no role, so even a <button> given role="none" is walked as
        // a plain container.
        role = std::nullopt;
    } else {
        return false;
    }
    return true;
}

Role RoleOf(const Node& element, int& level) {
    level = 0;
    Role role;
    if (RoleFromAttribute(element, role, level)) return role;
    const std::string& tag = element.tag();
    // The assignment keeps the level of h1 to h6 for the caller; any other tag leaves it 0.
    if ((level = HeadingLevel(tag)) != 0) return AccessibleRole::Heading;
    if (tag == "p") return AccessibleRole::Paragraph;
    if (tag == "button" || IsInputButton(element)) return AccessibleRole::Button;
    // An <a> without href is a plain container, its text read as text nodes.
    if (tag == "a" && element.hasAttribute("href")) return AccessibleRole::Link;
    if (tag == "img") return AccessibleRole::Image;
    if (tag == "progress") return AccessibleRole::ProgressBar;
    return std::nullopt;
}

// aria-label first, then alt for images, value for input buttons or the text content for other
// roles except progress bars, then title; a name that collapses to empty falls through to the next
// source.
std::string NameOf(const Node& element, AccessibleRole role) {
    std::string name = Collapsed(element.attributeOr("aria-label"));
    if (!name.empty()) return name;
    if (role == AccessibleRole::Image) {
        name = Collapsed(element.attributeOr("alt"));
    } else if (IsInputButton(element)) {
        name = Collapsed(element.attributeOr("value"));
    } else if (role != AccessibleRole::ProgressBar) {
        name = Collapsed(element.textContent());
    }
    if (!name.empty()) return name;
    return Collapsed(element.attributeOr("title"));
}

double NumberOr(const Node& element, std::string_view attribute, double fallback) {
    const std::string* text = element.attribute(attribute);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // strtod needs only a leading number, so "5px" gives 5; a missing attribute or one with no
    // leading number gives the fallback.
    return end != text->c_str() ? value : fallback;
}

void FillRange(const Node& element, AccessibleNode& node) {
    // A <progress> takes max (default 1) and value (default 0) and leaves minimum as it is; any
    // other progress bar takes the aria values, defaulting to 0 to 100 with the value at the
    // minimum.
    if (element.tag() == "progress") {
        node.maximum = NumberOr(element, "max", 1.0);
        node.value = NumberOr(element, "value", 0.0);
    } else {
        node.minimum = NumberOr(element, "aria-valuemin", 0.0);
        node.maximum = NumberOr(element, "aria-valuemax", 100.0);
        node.value = NumberOr(element, "aria-valuenow", node.minimum);
    }
}

unsigned int StatesOf(const Walk& walk, const Node& element, AccessibleRole role) {
    unsigned int states = 0;
    // The disabled attribute counts just by being present; aria-disabled only when it is "true" in
    // any case; a disabled element is never focusable.
    const bool disabled = element.hasAttribute("disabled") ||
                          AsciiLower(element.attributeOr("aria-disabled")) == "true";
    if (disabled) states |= kAccessibleDisabled;
    const bool control = role == AccessibleRole::Button || role == AccessibleRole::Link;
    if ((control || element.hasAttribute("tabindex")) && !disabled) states |= kAccessibleFocusable;
    // Focused and pressed are matched by the element's address against the source's pointers.
    if (&element == walk.source.focused) states |= kAccessibleFocused;
    if (AsciiLower(element.attributeOr("aria-pressed")) == "true" ||
        &element == walk.source.pressed) {
        states |= kAccessiblePressed;
    }
    return states;
}

// An element the renderer has no box for gets an all-zero RECT. Otherwise the edges are widened
// outward to whole device pixels: x 10.2, width 20, no scroll, scale 1.5 gives left floor(15.3) =
// 15 and right ceil(45.3) = 46.
RECT BoundsOf(const Walk& walk, const Node& element) {
    Box box;
    if (!walk.source.renderer.boxOf(element.id(), box)) return {};
    const double scale = walk.source.scale;
    const double x = box.x - walk.source.scrollX;
    const double y = box.y - walk.source.scrollY;
    return {static_cast<LONG>(std::floor(x * scale)), static_cast<LONG>(std::floor(y * scale)),
            static_cast<LONG>(std::ceil((x + box.w) * scale)),
            static_cast<LONG>(std::ceil((y + box.h) * scale))};
}

bool IsLeftOut(const Walk& walk, const Node& element) {
    static const char* const kUnread[] = {"head", "script", "style", "template", "noscript"};
    for (const char* tag : kUnread) {
        if (element.tag() == tag) return true;
    }
    // Returning true drops the whole subtree, because Describe stops before walking any children.
    return element.hasAttribute("hidden") ||
           AsciiLower(element.attributeOr("aria-hidden")) == "true" ||
           !walk.source.renderer.isDisplayed(element.id());
}

bool Add(Walk& walk, std::vector<AccessibleNode>& out, AccessibleNode node) {
    // Refuses once the cap is reached; callers take false as the signal to stop the walk.
    if (walk.count >= kMaxAccessibleNodes) return false;
    ++walk.count;
    out.push_back(std::move(node));
    return true;
}

// The text directly inside a plain container, as a text node.
bool AddDirectText(Walk& walk, const Node& element, RECT bounds, std::vector<AccessibleNode>& out) {
    DirectText direct = DirectTextOf(element);
    // No direct text adds nothing yet still returns true so the walk goes on; false comes only
    // from the cap.
    if (direct.text.empty()) return true;
    AccessibleNode text;
    text.id = direct.id;
    text.role = AccessibleRole::Text;
    text.name = std::move(direct.text);
    text.bounds = bounds;
    return Add(walk, out, std::move(text));
}

void Describe(Walk& walk, const Node& element, std::vector<AccessibleNode>& out) {
    // The cap is checked before anything else, so once it is reached every later call returns at
    // once.
    if (walk.count >= kMaxAccessibleNodes || IsLeftOut(walk, element)) return;
    int level = 0;
    const Role role = RoleOf(element, level);
    if (!role) {
        if (!AddDirectText(walk, element, BoundsOf(walk, element), out)) return;
        // Text children are skipped here because AddDirectText already gathered them as one node.
        for (const Node::Ptr& child : element.children()) {
            if (child->isElement()) Describe(walk, *child, out);
        }
        return;
    }
    // A control, heading, paragraph or image: one node, read by its name.
    AccessibleNode node;
    node.id = element.id();
    node.role = *role;
    node.level = level;
    node.name = NameOf(element, *role);
    node.states = StatesOf(walk, element, *role);
    node.bounds = BoundsOf(walk, element);
    if (*role == AccessibleRole::ProgressBar) FillRange(element, node);
    Add(walk, out, std::move(node));
}

}  // namespace

// The document node spans the view in device pixels and takes its name from the title. The walk
// starts at body, or at the root element when there is no body; with neither, the page is just the
// document node with its id unset.
AccessiblePage BuildAccessiblePage(const AccessibleTreeSource& source) {
    AccessiblePage page;
    AccessibleNode& document = page.document;
    document.role = AccessibleRole::Document;
    document.name = source.document.title();
    document.bounds = {0, 0, source.viewWidth, source.viewHeight};
    Node* top = source.document.body();
    if (top == nullptr) top = source.document.documentElement();
    if (top == nullptr) return page;
    document.id = top->id();
    Walk walk{source};
    // The top element's own text comes first among the document's children, ahead of every node
    // from its element children.
    if (!AddDirectText(walk, *top, document.bounds, document.children)) return page;
    for (const Node::Ptr& child : top->children()) {
        if (child->isElement()) Describe(walk, *child, document.children);
    }
    return page;
}

}  // namespace webengine
