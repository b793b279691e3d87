// Resolution media queries in the form layout reads them right. Layout takes a value in dpi
// for dots per centimetre (it multiplies both by 2.54), and knows neither device pixels per CSS
// pixel ("2dppx", "2x") nor WebKit's device-pixel-ratio features, so a query in any of those
// would never match as it should. They are handed over in dpcm, the one unit read right.
#pragma once

#include <string>
#include <string_view>

namespace webengine {

// The media query list (the prelude of an @media rule) with every resolution in dpcm;
// everything else is left as it is.
std::string MediaQueryForLayout(std::string_view query);

}  // namespace webengine
