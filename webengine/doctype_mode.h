// Which doctypes put a page into the older-page mode of browsers. The parser's own answer misses
// some (an HTML 4.0 Transitional doctype with a system identifier, for one), so the document's
// mode is worked out here from the doctype's parts, as browsers do.
#pragma once

#include <string_view>

namespace webengine {

struct Doctype {
    bool present = false;
    std::string_view name;
    std::string_view publicId;
    std::string_view systemId;  // empty when there is none
};

// True for no doctype and for the doctypes of old authoring tools and HTML versions before 4.01
// (and 4.01 Transitional or Frameset without a system identifier). The "almost standards" mode of
// XHTML 1.0 Transitional and of 4.01 Transitional with one differs only in line heights around
// images in table cells, and is drawn as standards.
bool AsksForOlderPageMode(const Doctype& doctype);

}  // namespace webengine
