// The presentational attributes of older HTML (body bgcolor, table border, hr size, ...) that
// litehtml does not read itself, as style declarations. Packaged manuals still use them.
#pragma once

#include <string>

#include "webengine/dom.h"

namespace webengine {

// Declarations to put before the element's own style; empty when there are none.
std::string PresentationalStyle(const Node& element);

// The colours the body's bgcolor, text and link attributes give the whole page, as rules to add
// to the default sheet, so that the page's own sheets override them as in a browser; empty when
// there are none.
std::string PageWideHintRules(const Document& doc);

// What a table part laid out as a plain block keeps of its attributes: its background colour and
// width.
std::string FlattenedTableStyle(const Node& element);

}  // namespace webengine
