// Lays out and draws the document tree with litehtml, and answers where things are on screen.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "webengine/block_margins.h"
#include "webengine/dom.h"
#include "webengine/field_element.h"
#include "webengine/geometry.h"
#include "webengine/html_parser.h"
#include "webengine/layout_in_place.h"
#include "webengine/page_restyle.h"
#include "webengine/style_filter.h"

namespace litehtml {
class context;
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
    // Device pixels per CSS pixel of the target drawn on (its transform does the scaling);
    // media queries and vector images follow it, and the next frame is drawn whole.
    void setDeviceScale(double scale);
    // Builds the layout tree afresh from the document tree.
    void rebuild(const Document& doc);
    // Puts changes that only replaced the text of a few elements, or changed their class or
    // style, into the layout tree in place, which costs a small part of a rebuild. False when
    // they are not of that kind or anything else could draw differently; the caller then
    // rebuilds.
    bool applyTextChanges(const Document& doc, const Document::Changes& changes);
    bool hasDocument() const { return doc_ != nullptr; }
    // Lays the page out for the viewport; the scroll position only moves fixed boxes.
    void layout(int width, int height, int scrollX, int scrollY);
    // Lays out only the blocks whose content applyTextChanges() changed, for the viewport of the
    // last layout. False when that cannot give what layout() would; the caller then calls it.
    bool layoutInPlace(int width, int height, int scrollX, int scrollY);
    // Draws the frame; when the target still holds the last frame and only blocks laid out in
    // place changed since, only their areas are painted again.
    void draw(cairo_t* cr, int width, int height, int scrollX, int scrollY);

    // How the page was brought up to date so far (for tests and measurements).
    struct WorkDone {
        int rebuilds = 0;
        int layouts = 0;
        int layoutsInPlace = 0;
        int frames = 0;
        int framesInPlace = 0;
    };
    const WorkDone& workDone() const { return workDone_; }

    int contentWidth() const;
    int contentHeight() const;

    // Node id of the deepest element under a view point, 0 for none.
    uint64_t hitTest(int x, int y, int scrollX, int scrollY) const;
    // Border box of an element in page coordinates; false when it has no box.
    bool boxOf(uint64_t nodeId, Box& box) const;
    // Whether the element takes part in the layout (its display is not none). What is inside
    // an element that does not is not drawn either.
    bool isDisplayed(uint64_t nodeId) const;
    // Text fields: where they learn what to show; the caret's box (page coordinates); the
    // offset into the shown text nearest a view point.
    void setFieldLookSource(FieldLookSource* source);
    bool fieldCaret(uint64_t nodeId, Box& caret) const;
    bool fieldOffsetAt(uint64_t nodeId, int x, int y, int scrollX, int scrollY,
                       size_t& offset) const;
    // What a field shows changed (text, caret, selection, focus): only its box is painted
    // again, unless the whole frame is due anyway.
    void fieldChanged(uint64_t nodeId);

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
    void forgetLayout();
    void indexElements(const std::shared_ptr<litehtml::element>& el, int depth);
    void filterStyleSheets(const Document& doc);
    void createDocument(const Document& doc);
    // The default sheet of the page: the shared one of its mode, or its own with the body's
    // colour attributes.
    litehtml::context& context() const;
    bool findDeepTables();
    int allowedTableNesting() const;
    bool replaceText(const Document& doc, const Node& element);
    FieldElement* fieldOf(uint64_t nodeId) const;

    // LayoutRewrite
    void rewriteElement(const Node& element, std::string& tag,
                        std::vector<Attribute>& attributes) override;
    std::string rewriteStyleText(const Node& style, std::string text) override;

    // The viewport of the last layout, and the target and viewport of the last frame.
    struct Viewport {
        int width = -1;
        int height = -1;
        int scrollX = 0;
        int scrollY = 0;
        bool operator==(const Viewport&) const = default;
    };

    std::unique_ptr<PageContainer> container_;
    std::unique_ptr<litehtml::context> pageContext_;
    std::shared_ptr<litehtml::document> doc_;
    PageRestyle restyle_;
    std::unordered_map<uint64_t, std::shared_ptr<litehtml::element>> byNode_;
    StyleSheetFilter styleFilter_;
    std::unordered_map<uint64_t, std::string> filteredStyles_;
    std::unordered_set<uint64_t> flattenedTables_;
    // What the table budget was reckoned from: layout elements per level of table nesting
    // (the last level counts all deeper ones), their total, and the deepest table.
    std::vector<int> elementsPerTableLevel_;
    size_t layoutElements_ = 0;
    int deepestTable_ = 0;
    // The blocks around elements whose words were replaced or that were restyled since the
    // last layout, as they stood before; a null block asks for the whole page to be laid out.
    std::vector<BlockBefore> changedBlocks_;
    // Blocks laid out in place since the last frame; none while the whole frame is due.
    std::vector<BlockInPlace> paintsDue_;
    PaintMap paintMap_;
    bool wholeFrameDue_ = true;
    Viewport laidOutFor_;
    PageMode mode_ = PageMode::kStandards;
    // The edges the margin pass set for the last layout.
    std::vector<int> collapsedMargins_;
    // Whether elements were restyled in the layout tree since the margin pass last ran.
    bool restyledSinceLayout_ = false;
    Viewport drawnFor_;
    cairo_surface_t* drawnOn_ = nullptr;
    WorkDone workDone_;
    // Fields whose look changed since the last layout; they need painting, not layout.
    bool fieldsChanged_ = false;
};

}  // namespace webengine
