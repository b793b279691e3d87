// A line height given in percent or in em (or ex) is worked out once, against the font of the
// element that declares it, and its children inherit that length, as in browsers. litehtml 0.6
// hands the declaration itself down and works it out again against each child's own font, so
// `body { font: 80%/126% sans-serif }` gives an h1 lines twice as tall as a browser's. Run before
// each layout, after the styles were read.
#pragma once

#include <litehtml.h>

namespace webengine {

void InheritComputedLineHeights(const litehtml::element::ptr& root);

}  // namespace webengine
