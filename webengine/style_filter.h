// Style sheets and declarations in the form layout is handed them. litehtml reads some values
// wrongly (an unknown colour as black, a gradient as a black background, `ex` and `ch` as
// pixels) and would let such a value replace an earlier valid one; those declarations are dropped
// or put in a form it reads, as a browser would. Its selector matching also backtracks without
// limit on long descendant chains, so the leading part of such a selector is matched here once
// per element and handed over as an attribute test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "webengine/dom.h"

namespace webengine {

class SelectorList;

// Marks the elements that matched the leading part of a rewritten selector.
inline constexpr const char* kContextAttribute = "data-wvctx";

// Sizes of the font-relative units litehtml does not know, in em of the default font.
struct FontUnitRatios {
    double exPerEm = 0.5;
    double chPerEm = 0.5;
};

class StyleSheetFilter {
  public:
    StyleSheetFilter();
    ~StyleSheetFilter();
    StyleSheetFilter(const StyleSheetFilter&) = delete;
    StyleSheetFilter& operator=(const StyleSheetFilter&) = delete;

    void setUnitRatios(const FontUnitRatios& ratios) { ratios_ = ratios; }

    // A declaration list (a style attribute, a rule's body) with what cannot be read dropped.
    std::string filterDeclarations(std::string_view declarations) const;
    // Custom properties set for the whole page (on :root, html, body or *) in a sheet or in
    // the style attribute of html or body, for var() in every declaration filtered after.
    // Later ones replace earlier ones of the same name.
    void noteCustomPropertiesOfSheet(std::string_view css);
    void noteCustomProperties(std::string_view declarations);
    // A whole sheet. The addresses of its @import rules are added to imports when given.
    std::string filterSheet(std::string_view css, std::vector<std::string>* imports = nullptr);

    // Matches the leading parts of the selectors met so far against the tree.
    void matchContexts(Node& root);
    // The value of kContextAttribute for an element, empty when it matched none.
    const std::string* contextsOf(uint64_t nodeId) const;
    // Forgets the selectors and the marks (a new page).
    void clear();

    // A selector with this many descendant or sibling steps is matched partly here.
    static constexpr int kBacktrackingSteps = 3;
    // Bounds the work of matching: selectors beyond this many are left out.
    static constexpr size_t kMaxContexts = 2048;
    // Bounds what a page's custom properties may cost.
    static constexpr size_t kMaxCustomProperties = 1024;
    static constexpr size_t kMaxCustomValue = 1024;
    static constexpr int kMaxVariableDepth = 8;

  private:
    struct Context {
        int number;
        std::unique_ptr<SelectorList> selector;
    };
    std::string filterRules(std::string_view css, std::vector<std::string>* imports, int depth);
    std::string unnestRules(std::string_view prelude, std::string_view body,
                            std::string& declarations) const;
    std::string filterSelectorList(std::string_view prelude);
    std::string filterSelector(std::string_view selector);
    bool filterValue(std::string_view property, std::string_view value, std::string& out) const;
    void noteSheetCustomProperties(std::string_view css, int depth);
    bool substituteVariables(std::string_view value, std::string& out, int depth) const;

    FontUnitRatios ratios_;
    std::map<std::string, Context, std::less<>> contexts_;
    std::unordered_map<uint64_t, std::string> marks_;
    std::map<std::string, std::string, std::less<>> customProperties_;
};

}  // namespace webengine
