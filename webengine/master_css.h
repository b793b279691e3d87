// The default style sheet: how elements look before a page's own sheets, as in browsers.
#pragma once

#include <string_view>

#include "webengine/block_margins.h"

namespace webengine {

const char* MasterCss(PageMode mode);

// Whether a vertical margin of an element of this tag is the one the default sheet gives it.
bool IsDefaultMargin(std::string_view tag, std::string_view value);

}  // namespace webengine
