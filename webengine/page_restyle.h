// Restyles elements of the layout tree in place after script changed their class or style
// attribute, instead of building the tree afresh. litehtml keeps, per element, the rules that
// matched when the sheets were applied and can apply them again (it does so for :hover); a rule
// that starts to match after a class change is not among them, so the page's sheets are applied
// to the changed part again from a copy kept here, parsed from the same texts in the same order.
// Only changes whose result is known to equal a fresh layout are made in place.
#pragma once

#include <litehtml.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "webengine/dom.h"
#include "webengine/html_parser.h"
#include "webengine/style_filter.h"

namespace webengine {

class PageRestyle {
  public:
    // The text a style element was handed to layout with.
    using StyleText = std::function<std::string(const Node& style)>;

    // A new layout tree was built from doc: notes where its sheets came from. The copy of the
    // sheets is parsed on the first restyle only, as most pages never need it.
    void reset(const Document& doc, const std::shared_ptr<litehtml::document>& layout,
               litehtml::context& context, const StyleText& styleText);
    void clear();

    // Puts changed attributes of doc's elements into the layout tree (layoutOf: layout element by
    // node id) with the values rewrite hands layout, and restyles what depends on them. filter
    // marks the elements that match the leading parts of long selectors; it is brought up to
    // date. restyled gets the root of each subtree restyled. False when that cannot be done
    // exactly (an attribute other than class and style changed, a mark moved, ...); the layout
    // tree may then be part way changed and is to be built afresh.
    bool applyAttributeChanges(
        const Document& doc,
        const std::vector<std::pair<std::weak_ptr<Node>, std::string>>& changed,
        const std::unordered_map<uint64_t, litehtml::element::ptr>& layoutOf,
        LayoutRewrite& rewrite, StyleSheetFilter& filter,
        std::vector<litehtml::element::ptr>& restyled);

    // Each restyle adds the matching rules to the elements' lists of matched rules again, which
    // litehtml only clears with the tree; after this many the tree is built afresh instead.
    static constexpr int kMaxRestylesPerTree = 64;
    // Restyling costs about what building does per element; beyond this many elements
    // restyled (a class on the body of a long page) building afresh is as cheap.
    static constexpr size_t kMaxRestyledElementsPerTree = 2048;

  private:
    struct Sheet {
        std::string text;
        std::string baseUrl;
        std::string media;
        // A linked sheet: text holds its address until it is read.
        bool linked;
    };
    bool prepare();
    // Gives target the class and style attribute values given (null: absent) and restyles what
    // depends on them.
    bool restyle(const litehtml::element::ptr& target, const std::string* classValue,
                 const std::string* styleValue, std::vector<litehtml::element::ptr>& restyled);
    // Restyles root's subtree; inTable: it is or holds part of a table.
    bool restyleSubtree(const litehtml::element::ptr& root, bool inTable);

    std::weak_ptr<litehtml::document> layout_;
    litehtml::context* context_ = nullptr;
    std::vector<Sheet> sheets_;
    // The page's sheets could not be told apart from what layout was given.
    bool unknownSheets_ = true;
    bool parsed_ = false;
    litehtml::css authorCss_;
    std::vector<litehtml::media_query_list::ptr> mediaLists_;
    // What a change of one element's attributes can reach beyond its own subtree.
    bool siblingRules_ = false;
    bool contextRules_ = false;
    bool masterDependsOnAttributes_ = false;
    // Attribute names tested for presence or value rather than as a class list.
    std::vector<std::string> attributeTests_;
    int restyles_ = 0;
    size_t restyledElements_ = 0;
};

}  // namespace webengine
