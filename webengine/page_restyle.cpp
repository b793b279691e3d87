#include "webengine/page_restyle.h"

#include <litehtml/el_before_after.h>
#include <litehtml/el_link.h>
#include <litehtml/el_style.h>

#include <algorithm>
#include <cstring>

#include "webengine/style_filter.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// Visits the layout tree in document order, depth bounded as the layout tree is.
template <typename Visit>
void ForEachLayoutElement(const litehtml::element::ptr& root, Visit visit) {
    std::vector<std::pair<litehtml::element::ptr, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [el, depth] = std::move(stack.back());
        stack.pop_back();
        visit(el);
        if (depth > 2 * Document::kMaxDepth) continue;
        for (size_t i = el->get_children_count(); i-- > 0;) {
            litehtml::element::ptr child = el->get_child(static_cast<int>(i));
            if (child) stack.emplace_back(std::move(child), depth + 1);
        }
    }
}

bool IsGenerated(const litehtml::element::ptr& el) {
    return dynamic_cast<litehtml::el_before_after_base*>(el.get()) != nullptr;
}

bool IsFlowDisplay(litehtml::style_display display) {
    switch (display) {
        case litehtml::display_none:
        case litehtml::display_block:
        case litehtml::display_inline:
        case litehtml::display_inline_block:
        case litehtml::display_list_item:
            return true;
        default:
            return false;
    }
}

// The display of every element of a subtree but generated content, which restyling builds
// anew, in document order.
std::vector<std::pair<const litehtml::element*, litehtml::style_display>> Displays(
    const litehtml::element::ptr& root) {
    std::vector<std::pair<const litehtml::element*, litehtml::style_display>> out;
    ForEachLayoutElement(root, [&](const litehtml::element::ptr& el) {
        if (!IsGenerated(el)) out.emplace_back(el.get(), el->get_display());
    });
    return out;
}

// litehtml builds anonymous boxes around table parts and lays out the content of a box by what
// its display was when it built the tree; so displays are to stay, except that a box in the
// ordinary flow may be hidden and shown again.
bool SameBoxes(const std::vector<std::pair<const litehtml::element*, litehtml::style_display>>& a,
               const std::vector<std::pair<const litehtml::element*, litehtml::style_display>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first) return false;
        litehtml::style_display was = a[i].second;
        litehtml::style_display is = b[i].second;
        if (was == is) continue;
        if (!IsFlowDisplay(was) || !IsFlowDisplay(is)) return false;
        if (was != litehtml::display_none && is != litehtml::display_none) return false;
        litehtml::element::ptr parent = a[i].first->parent();
        if (parent && !IsFlowDisplay(parent->get_display())) return false;
    }
    return true;
}

bool IsTablePart(litehtml::style_display display) {
    return !IsFlowDisplay(display) && display != litehtml::display_inline_text;
}

// What of the computed style of each element of a subtree decides the size of its boxes, and
// generated content, in document order.
std::vector<std::string> SizesOf(const litehtml::element::ptr& root) {
    static const char* const kProperties[] = {"width",
                                              "height",
                                              "min-width",
                                              "min-height",
                                              "max-width",
                                              "max-height",
                                              "box-sizing",
                                              "margin-left",
                                              "margin-right",
                                              "margin-top",
                                              "margin-bottom",
                                              "padding-left",
                                              "padding-right",
                                              "padding-top",
                                              "padding-bottom",
                                              "border-left-width",
                                              "border-right-width",
                                              "border-top-width",
                                              "border-bottom-width",
                                              "border-left-style",
                                              "border-right-style",
                                              "border-top-style",
                                              "border-bottom-style",
                                              "font-family",
                                              "font-weight",
                                              "font-style",
                                              "font-variant",
                                              "letter-spacing",
                                              "word-spacing",
                                              "text-transform",
                                              "text-indent",
                                              "text-align",
                                              "vertical-align",
                                              "border-spacing",
                                              "border-collapse",
                                              "list-style-type",
                                              "list-style-position",
                                              "position",
                                              "float",
                                              "clear",
                                              "left",
                                              "right",
                                              "top",
                                              "bottom",
                                              "overflow"};
    std::vector<std::string> out;
    ForEachLayoutElement(root, [&](const litehtml::element::ptr& el) {
        if (IsGenerated(el)) {
            out.emplace_back("generated");
            return;
        }
        std::string sizes = std::to_string(el->get_font_size()) + ' ' +
                            std::to_string(el->line_height()) + ' ' +
                            std::to_string(static_cast<int>(el->get_white_space()));
        for (const char* property : kProperties) {
            sizes.push_back(';');
            // Not every kind of element gives the default back.
            if (const char* value = el->get_style_property(property, false, "")) sizes += value;
        }
        out.push_back(std::move(sizes));
    });
    return out;
}

// litehtml reads these attributes of some elements into their style when it builds the tree,
// and loses what it read when it applies their rules again.
bool HasPresentationalAttribute(const litehtml::element::ptr& el) {
    static const char* const kNames[] = {
        "align",  "valign", "bgcolor", "background",  "width",       "height", "color",
        "face",   "size",   "border",  "cellspacing", "cellpadding", "nowrap", "clear",
        "hspace", "vspace", "text",    "link",        "vlink",       "alink"};
    for (const char* name : kNames) {
        if (el->get_attr(name) != nullptr) return true;
    }
    return false;
}

// Matches the leading parts of long selectors again; true when every element kept its marks.
bool ContextMarksStay(const Document& doc, StyleSheetFilter& filter) {
    std::vector<std::pair<uint64_t, std::string>> before;
    auto collect = [&](std::vector<std::pair<uint64_t, std::string>>& marks) {
        ForEachInTree(doc.root(), [&](Node* n) {
            if (const std::string* mark = filter.contextsOf(n->id())) {
                marks.emplace_back(n->id(), *mark);
            }
            return true;
        });
    };
    collect(before);
    filter.matchContexts(*doc.root());
    std::vector<std::pair<uint64_t, std::string>> after;
    collect(after);
    return before == after;
}

template <typename Visit>
void ForEachCompound(const litehtml::css& sheet, Visit visit) {
    for (const litehtml::css_selector::ptr& selector : sheet.selectors()) {
        for (const litehtml::css_selector* step = selector.get(); step != nullptr;
             step = step->m_left.get()) {
            visit(*step);
        }
    }
}

bool IsSiblingStep(const litehtml::css_selector& step) {
    return step.m_left && (step.m_combinator == litehtml::combinator_adjacent_sibling ||
                           step.m_combinator == litehtml::combinator_general_sibling);
}

}  // namespace

void PageRestyle::clear() {
    layout_.reset();
    context_ = nullptr;
    sheets_.clear();
    unknownSheets_ = true;
    parsed_ = false;
    authorCss_.clear();
    mediaLists_.clear();
    siblingRules_ = false;
    contextRules_ = false;
    masterDependsOnAttributes_ = false;
    attributeTests_.clear();
    restyles_ = 0;
    restyledElements_ = 0;
}

void PageRestyle::reset(const Document& doc, const std::shared_ptr<litehtml::document>& layout,
                        litehtml::context& context, const StyleText& styleText) {
    clear();
    if (!layout || !layout->root()) return;
    layout_ = layout;
    context_ = &context;
    unknownSheets_ = false;

    // litehtml takes its sheets from its style and link elements in document order; they are
    // paired with the page's elements in the same order, which also shows that the two trees
    // hold the same ones.
    std::vector<litehtml::element::ptr> layoutSheets;
    ForEachLayoutElement(layout->root(), [&](const litehtml::element::ptr& el) {
        if (dynamic_cast<litehtml::el_style*>(el.get()) != nullptr ||
            dynamic_cast<litehtml::el_link*>(el.get()) != nullptr) {
            layoutSheets.push_back(el);
        }
    });
    size_t next = 0;
    ForEachInTree(doc.root(), [&](Node* n) {
        if (!n->isElement() || (n->tag() != "style" && n->tag() != "link")) return true;
        if (next >= layoutSheets.size()) {
            unknownSheets_ = true;
            return false;
        }
        const litehtml::element::ptr& el = layoutSheets[next++];
        if (n->tag() == "style") {
            std::string text = styleText(*n);
            // A sheet that layout took with a media condition, or cut short, is not copied.
            if (dynamic_cast<litehtml::el_style*>(el.get()) == nullptr ||
                !TrimAscii(n->attributeOr("media")).empty() ||
                AsciiLower(text).find("</style") != std::string::npos) {
                unknownSheets_ = true;
                return false;
            }
            sheets_.push_back({std::move(text), std::string(), std::string(), false});
            return true;
        }
        const char* rel = el->get_attr("rel");
        const char* href = el->get_attr("href");
        if (dynamic_cast<litehtml::el_link*>(el.get()) == nullptr) {
            unknownSheets_ = true;
            return false;
        }
        if (rel == nullptr) return true;
        if (std::strcmp(rel, "stylesheet") == 0) {
            if (href != nullptr && href[0] != '\0') {
                const char* media = el->get_attr("media");
                sheets_.push_back({href, std::string(), media != nullptr ? media : "", true});
            }
        } else if (AsciiLower(rel).find("stylesheet") != std::string::npos) {
            // Another spelling of a sheet link; whether layout took it is not known here.
            unknownSheets_ = true;
            return false;
        }
        return true;
    });
    if (next != layoutSheets.size()) unknownSheets_ = true;
}

bool PageRestyle::prepare() {
    parsed_ = true;
    std::shared_ptr<litehtml::document> layout = layout_.lock();
    if (!layout || context_ == nullptr) return false;
    for (Sheet& sheet : sheets_) {
        if (sheet.linked) {
            std::string text;
            std::string href = std::move(sheet.text);
            layout->container()->import_css(text, href, sheet.baseUrl);
            sheet.text = std::move(text);
        }
        litehtml::media_query_list::ptr media;
        if (!sheet.media.empty()) {
            media = litehtml::media_query_list::create_from_string(sheet.media, layout);
        }
        authorCss_.parse_stylesheet(sheet.text.c_str(), sheet.baseUrl.c_str(), layout, media);
    }
    sheets_.clear();
    authorCss_.sort_selectors();

    ForEachCompound(authorCss_, [&](const litehtml::css_selector& step) {
        siblingRules_ = siblingRules_ || IsSiblingStep(step);
        if (step.m_media_query && std::find(mediaLists_.begin(), mediaLists_.end(),
                                            step.m_media_query) == mediaLists_.end()) {
            mediaLists_.push_back(step.m_media_query);
        }
        for (const litehtml::css_attribute_selector& test : step.m_right.m_attrs) {
            if (test.condition == litehtml::select_pseudo_class ||
                test.condition == litehtml::select_pseudo_element || !test.class_val.empty()) {
                continue;
            }
            if (test.attribute == kContextAttribute) contextRules_ = true;
            if (std::find(attributeTests_.begin(), attributeTests_.end(), test.attribute) ==
                attributeTests_.end()) {
                attributeTests_.push_back(test.attribute);
            }
        }
    });
    // The default sheet is not applied again: none of its rules may depend on what changes.
    ForEachCompound(context_->master_css(), [&](const litehtml::css_selector& step) {
        for (const litehtml::css_attribute_selector& test : step.m_right.m_attrs) {
            if (test.attribute == "class" || test.attribute == "style") {
                masterDependsOnAttributes_ = true;
            }
        }
        masterDependsOnAttributes_ = masterDependsOnAttributes_ || IsSiblingStep(step);
    });
    return true;
}

bool PageRestyle::applyAttributeChanges(
    const Document& doc, const std::vector<std::pair<std::weak_ptr<Node>, std::string>>& changed,
    const std::unordered_map<uint64_t, litehtml::element::ptr>& layoutOf, LayoutRewrite& rewrite,
    StyleSheetFilter& filter, std::vector<litehtml::element::ptr>& restyled) {
    if (changed.empty()) return true;
    for (const auto& [weak, name] : changed) {
        if (name != "class" && name != "style") return false;
    }
    if (unknownSheets_) return false;
    if (!parsed_ && !prepare()) {
        unknownSheets_ = true;
        return false;
    }
    if (masterDependsOnAttributes_) return false;
    // Long selectors are matched partly outside litehtml, from marks the change may have moved.
    if (contextRules_ && !ContextMarksStay(doc, filter)) return false;

    std::vector<const Node*> done;
    for (const auto& [weak, name] : changed) {
        Node::Ptr element = weak.lock();
        // An element that left the page changed nothing on it; its leaving was noted at its
        // parent.
        if (!element || !element->isConnected()) continue;
        if (std::find(done.begin(), done.end(), element.get()) != done.end()) continue;
        done.push_back(element.get());
        auto found = layoutOf.find(element->id());
        if (found == layoutOf.end()) return false;
        std::string tag = element->tag();
        std::vector<Attribute> attributes = element->attributes();
        rewrite.rewriteElement(*element, tag, attributes);
        if (tag != element->tag()) return false;
        const std::string* classValue = nullptr;
        const std::string* styleValue = nullptr;
        for (const Attribute& attr : attributes) {
            if (attr.name == "class") classValue = &attr.value;
            if (attr.name == "style") styleValue = &attr.value;
        }
        if (!restyle(found->second, classValue, styleValue, restyled)) return false;
    }
    return true;
}

bool PageRestyle::restyle(const litehtml::element::ptr& target, const std::string* classValue,
                          const std::string* styleValue,
                          std::vector<litehtml::element::ptr>& restyled) {
    if (restyles_ >= kMaxRestylesPerTree || !target || IsGenerated(target) ||
        dynamic_cast<litehtml::html_tag*>(target.get()) == nullptr) {
        return false;
    }
    std::shared_ptr<litehtml::document> layout = layout_.lock();
    if (!layout) return false;

    // litehtml cannot remove an attribute; an empty value stands for none unless a rule tests
    // whether the attribute is there.
    auto assign = [&](const char* name, const std::string* value) {
        const char* current = target->get_attr(name);
        if (value == nullptr && current == nullptr) return true;
        if (value != nullptr && current != nullptr && *value == current) return true;
        if (value == nullptr && std::find(attributeTests_.begin(), attributeTests_.end(), name) !=
                                    attributeTests_.end()) {
            return false;
        }
        // Markup handed to layout reads these characters otherwise than they are stored.
        if (value != nullptr &&
            value->find_first_of(std::string_view("\0\r", 2)) != std::string::npos) {
            return false;
        }
        target->set_attr(name, value != nullptr ? value->c_str() : "");
        return true;
    };

    // A rule with a sibling step reaches the element's later siblings and what they hold.
    litehtml::element::ptr root = target;
    if (siblingRules_ && target->parent()) root = target->parent();
    bool inTable = false;
    for (litehtml::element::ptr up = root->parent(); up && !inTable; up = up->parent()) {
        inTable = IsTablePart(up->get_display());
    }
    // Only the subtree's own rules are applied again.
    bool presentational = false;
    size_t elements = 0;
    ForEachLayoutElement(root, [&](const litehtml::element::ptr& el) {
        ++elements;
        inTable = inTable || IsTablePart(el->get_display());
        presentational = presentational || (!IsGenerated(el) && HasPresentationalAttribute(el));
    });
    if (presentational || restyledElements_ + elements > kMaxRestyledElementsPerTree) {
        return false;
    }
    restyledElements_ += elements;
    ++restyles_;

    if (!assign("class", classValue) || !assign("style", styleValue)) return false;
    litehtml::media_features features;
    layout->container()->get_media_features(features);
    for (const litehtml::media_query_list::ptr& list : mediaLists_) {
        list->apply_media_features(features);
    }
    if (!restyleSubtree(root, inTable)) return false;
    restyled.push_back(root);
    return true;
}

// Appends the rules that match now to each element's list, applies the list again and
// recomputes the properties. Rules that matched before and still match come first, then all
// that match now in the order of a fresh document, so the later ones decide as they would
// there. The inline style is read after the rules, as in a fresh document.
bool PageRestyle::restyleSubtree(const litehtml::element::ptr& root, bool inTable) {
    auto before = Displays(root);
    std::vector<std::string> sizesBefore;
    if (inTable) sizesBefore = SizesOf(root);
    root->apply_stylesheet(authorCss_);
    root->refresh_styles();
    ForEachLayoutElement(root, [](const litehtml::element::ptr& el) { el->parse_styles(true); });
    if (!SameBoxes(before, Displays(root))) return false;
    // litehtml keeps what it measured of a table's cells from one layout to the next, so
    // within a table only what leaves every box its size is restyled in place.
    return !inTable || SizesOf(root) == sizesBefore;
}

}  // namespace webengine
