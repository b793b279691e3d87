// Vertical margins as a browser collapses them. litehtml 0.6 collapses the margins of adjoining
// siblings itself, but not those of an empty block, and it moves a first child's top margin into
// its parent's only after placing the child, one layout late, while the child keeps it too. So
// before each layout the collapsed margins are worked out here from the cascade and handed to
// litehtml as they are to be drawn: the whole of a collapsed margin on the outermost box that
// carries it, nothing on the boxes inside. The declared values stay in the cascade; each run
// starts from them again, so restyled elements need nothing special.
#pragma once

#include <litehtml.h>

#include <vector>

namespace webengine {

// Pages without a standard doctype are drawn in the older-page mode of browsers: a default
// margin at the top of the body or of a table cell, or at the bottom of a cell, is dropped.
enum class PageMode { kStandards, kQuirks };

// Returns every margin and padding it set, in order: when a later run on the same tree gives
// the same, every box keeps its edges.
std::vector<int> CollapseBlockMargins(const litehtml::element::ptr& root, PageMode mode);

}  // namespace webengine
