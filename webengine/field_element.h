// A text field as layout sees it: a box of the size its style gives, whose text, selection,
// caret and focus ring are drawn here from what is being typed, not laid out as words. Typing
// then changes no layout, and a keystroke repaints the field's box alone.
#pragma once

#include <litehtml.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "webengine/geometry.h"

namespace webengine {

class PageContainer;

// What a field shows now. Offsets are bytes into text.
struct FieldLook {
    std::string text;  // the value, bullets for a password, or the placeholder
    bool placeholder = false;
    bool disabled = false;
    bool focused = false;     // draws the focus ring
    bool caretShown = false;  // the caret, in the on phase of its blink
    size_t caret = 0;
    size_t selectionStart = 0;
    size_t selectionEnd = 0;
};

// Answers what a field of the page shows; false when it shows nothing of its own.
class FieldLookSource {
  public:
    virtual bool fieldLook(uint64_t nodeId, FieldLook& look) = 0;

  protected:
    ~FieldLookSource() = default;
};

class FieldElement final : public litehtml::html_tag {
  public:
    FieldElement(const std::shared_ptr<litehtml::document>& doc, PageContainer& container,
                 uint64_t nodeId, bool multiLine);

    // A text area's text is drawn here, so none of it becomes layout words.
    bool appendChild(const litehtml::element::ptr& el) override;
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

    // The offset into the shown text nearest to a page point.
    size_t offsetAt(int pageX, int pageY);
    // The caret's box in page pixels.
    bool caretBox(Box& caret);

  private:
    // The shown text laid out in the field's font, and where it starts in page pixels
    // (scrolled so that the caret stays inside the content box).
    struct Placed {
        PangoLayout* layout = nullptr;
        double x = 0;
        double y = 0;
        ~Placed();
    };
    bool place(const FieldLook& look, int originX, int originY, Placed& placed);
    Box caretIn(const FieldLook& look, const Placed& placed, int contentTop);

    PageContainer& container_;
    uint64_t nodeId_;
    bool multiLine_;
};

}  // namespace webengine
