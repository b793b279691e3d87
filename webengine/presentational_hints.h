// The presentational attributes of older HTML (body bgcolor, table border, hr size, ...) that
// litehtml does not read itself, as style declarations. Packaged manuals still use them.
#pragma once

#include <string>

#include "webengine/dom.h"

namespace webengine {

// Declarations to put before the element's own style; empty when there are none.
std::string PresentationalStyle(const Node& element);

}  // namespace webengine
