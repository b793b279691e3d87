// Lays out and draws the document tree with litehtml, and answers where things are on screen.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "webengine/dom.h"
#include "webengine/geometry.h"
#include "webengine/html_parser.h"
#include "webengine/page_restyle.h"
#include "webengine/style_filter.h"

namespace litehtml {
class document;
class element;
}  // namespace litehtml

namespace webengine {

class PageContainer;

class PageRenderer final : private LayoutRewrite {
  public:
    PageRenderer();
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // A new page: forget its images and style sheets, resolve links against baseUrl.
    void reset(const std::string& baseUrl);
    // Builds the layout tree afresh from the document tree.
    void rebuild(const Document& doc);
    // Puts changes that only replaced the text of a few elements, or changed their class or
    // style, into the layout tree in place, which costs a small part of a rebuild. False when
    // they are not of that kind or anything else could draw differently; the caller then
    // rebuilds.
    bool applyTextChanges(const Document& doc, const Document::Changes& changes);
    // How often the layout tree was built afresh.
    uint64_t rebuilds() const { return rebuilds_; }
    bool hasDocument() const { return doc_ != nullptr; }
    // Lays the page out for the viewport; the scroll position only moves fixed boxes.
    void layout(int width, int height, int scrollX, int scrollY);
    void draw(cairo_t* cr, int width, int height, int scrollX, int scrollY);

    int contentWidth() const;
    int contentHeight() const;

    // Node id of the deepest element under a view point, 0 for none.
    uint64_t hitTest(int x, int y, int scrollX, int scrollY) const;
    // Border box of an element in page coordinates; false when it has no box.
    bool boxOf(uint64_t nodeId, Box& box) const;
    // Caret box after the given text in the element's content box (page coordinates).
    bool caretOf(uint64_t nodeId, const std::string& text, Box& caret) const;

    // Moves litehtml's :hover and :active state; true when the look changed and a new layout
    // and paint are due. Coordinates are view pixels.
    bool pointerMoved(int x, int y, int scrollX, int scrollY);
    bool pointerLeft();
    bool buttonDown(int x, int y, int scrollX, int scrollY);
    bool buttonUp(int x, int y, int scrollX, int scrollY);

    // Tables nested deeper than this are laid out as plain blocks: litehtml lays out every
    // level of a table several times, so its time grows about threefold per level. It keeps
    // table layout for table elements whatever their display, so they are handed over as divs.
    static constexpr int kMaxTableNesting = 8;
    static constexpr double kTableLevelCost = 3.0;
    // In elements laid out once; about 0.1 s of layout on this machine's class of processor.
    static constexpr double kTableLayoutBudget = 75000;

  private:
    void indexElements(const std::shared_ptr<litehtml::element>& el, int depth);
    void filterStyleSheets(const Document& doc);
    void createDocument(const Document& doc);
    bool findDeepTables();
    int allowedTableNesting() const;
    bool replaceText(const Document& doc, const Node& element);

    // LayoutRewrite
    void rewriteElement(const Node& element, std::string& tag,
                        std::vector<Attribute>& attributes) override;
    std::string rewriteStyleText(const Node& style, std::string text) override;

    std::unique_ptr<PageContainer> container_;
    std::shared_ptr<litehtml::document> doc_;
    PageRestyle restyle_;
    uint64_t rebuilds_ = 0;
    std::unordered_map<uint64_t, std::shared_ptr<litehtml::element>> byNode_;
    StyleSheetFilter styleFilter_;
    std::unordered_map<uint64_t, std::string> filteredStyles_;
    std::unordered_set<uint64_t> flattenedTables_;
    // What the table budget was reckoned from: layout elements per level of table nesting
    // (the last level counts all deeper ones), their total, and the deepest table.
    std::vector<int> elementsPerTableLevel_;
    size_t layoutElements_ = 0;
    int deepestTable_ = 0;
};

}  // namespace webengine
