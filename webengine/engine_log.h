// The engine's messages (script errors, console output, pages and resources that cannot be
// read): a skin designer sees them on standard error without any set-up, as in a browser's
// console. A page that fails in a fast timer cannot flood it: past a burst, lines are dropped
// for the rest of the minute, and the drop is said once.
#pragma once

#include <string_view>

namespace webengine {

void EngineLog(std::string_view text);

}  // namespace webengine
