/*
 * Writes engine messages to standard error after a prefix, each cut to 4096 bytes and ended with a
 * newline, and lets at most 100 through in each one-minute window, timed from the first message.
 */
#include "webengine/engine_log.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace webengine {

namespace {

constexpr int kLinesPerMinute = 100;
constexpr size_t kMaxLineBytes = 4096;

}  // namespace

void EngineLog(std::string_view text) {
    // The engine runs on the user-interface thread only.
    static auto windowStart = std::chrono::steady_clock::now();
    static int lines = 0;
    auto now = std::chrono::steady_clock::now();
    if (now - windowStart >= std::chrono::minutes(1)) {
        windowStart = now;
        lines = 0;
    }
    if (++lines > kLinesPerMinute) {
        // Only the first dropped line of a window prints the notice; later ones return silently.
        if (lines == kLinesPerMinute + 1) {
            std::fputs("webengine: further messages left out for a minute\n", stderr);
        }
        return;
    }
    std::string line = "webengine: ";
    line.append(text.substr(0, kMaxLineBytes));
    if (line.back() != '\n') line.push_back('\n');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace webengine
