// Lays out and paints only the block a change of text or style touched, where litehtml would
// otherwise lay out and draw the whole page again. Every step checks that the result is exactly
// what the whole page would give, and says so; the caller does the whole page when it is not.
#pragma once

#include <cairo.h>
#include <litehtml.h>

#include <vector>

#include "webengine/geometry.h"

namespace webengine {

// The border box of an element in page pixels.
Box BorderBoxOf(const litehtml::element& el);

// A block laid out again in place, and the area (page pixels) it alone paints.
struct BlockInPlace {
    litehtml::element::ptr block;
    Box area;
};

// Where litehtml placed a box: its content box in its parent's, and the edges around it.
struct BoxPlace {
    litehtml::position pos;
    litehtml::margins margins;
    litehtml::margins paddings;
    litehtml::margins borders;
};

// The block that lays out the words of an element, as it stood before they or their styles
// changed.
struct BlockBefore {
    litehtml::element::ptr block;
    BoxPlace place;
    Box box;  // border box, page pixels
};

// Notes the block that lays out the words of changed. False when it is not a plain block in
// normal flow holding only words and plain inline elements inside its border box (a block that
// could paint outside that box).
bool NoteBlockBefore(const litehtml::element::ptr& changed, BlockBefore& before);

// Lays out again, after its words or styles changed, a block noted before: at the place, width
// and height it had. False when it is no longer a plain block holding only words, or when its
// box or anything it draws would differ from or reach outside its old border box: other boxes
// would move then, or old ink stay behind.
bool RelayoutInPlace(const BlockBefore& before, BlockInPlace& result);

// Where each element of a laid-out page paints, in document order, so that telling whether a
// changed block paints alone in its area does not walk the page each time. Blocks laid out in
// place keep their boxes and their words stay inside them, so the map stays true for everything
// outside those blocks until the page is laid out again.
class PaintMap {
  public:
    void clear();
    bool built() const { return built_; }
    void build(const litehtml::element::ptr& root);
    // True when nothing on the page but the block's ancestors, the block and what it holds
    // paints in its area, so that painting those alone gives the pixels of the whole page there.
    bool paintsAlone(const BlockInPlace& changed) const;

  private:
    static constexpr int kMaxDepth = 1024;
    struct Entry {
        // Only compared, never followed: the words of blocks laid out in place since are gone.
        const litehtml::element* element;
        Box paints;
        // One past the last entry of the element's descendants.
        size_t end;
    };
    std::vector<Entry> entries_;
    bool hasFixedBox_ = false;
    bool built_ = false;
};

// Paints the area of the block as the whole page draws it: the canvas, the backgrounds of the
// block's ancestors, then the block and its content, clipped to the area. scrollX/scrollY map
// page pixels to the view.
void PaintInPlace(cairo_t* cr, const BlockInPlace& changed, int scrollX, int scrollY);

}  // namespace webengine
