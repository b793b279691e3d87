// The page as assistive technologies read it (platform/accessibility.h): headings, paragraphs,
// text, buttons, links, progress bars and images in reading order, under one document node.
//
// What an element is comes from its role attribute when that names a role we know (button,
// link, progressbar, heading, img, paragraph; presentation and none make it a plain container),
// otherwise from its tag. Its name is its aria-label, else an image's alt or an input button's
// value, else its text, else its title. Plain containers add no node: the text directly inside
// one becomes a text node, and what lies deeper keeps its own place. Elements not laid out
// (display:none, and what lies inside), hidden or aria-hidden="true" ones, and the head's
// content are left out.
#pragma once

#include "platform/accessibility.h"
#include "webengine/dom.h"
#include "webengine/page_renderer.h"

namespace webengine {

struct AccessibleTreeSource {
    const Document& document;
    const PageRenderer& renderer;  // laid out
    int scrollX;                   // CSS pixels, as the page is laid out
    int scrollY;
    double scale;   // device pixels per CSS pixel: bounds are given in the window's pixels
    int viewWidth;  // device pixels
    int viewHeight;
    const Node* focused;  // null when the view does not have the focus
    const Node* pressed;  // the element the mouse button went down on, or null
};

// At most this many nodes are described; the rest of a larger page is left out.
constexpr size_t kMaxAccessibleNodes = 10000;

AccessiblePage BuildAccessiblePage(const AccessibleTreeSource& source);

}  // namespace webengine
