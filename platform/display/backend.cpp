#include "platform/display/backend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace display {
namespace {

std::atomic<Backend*> g_backend{nullptr};
std::mutex g_install;

// The backend the environment asks for; see the header for the rules.
Backend* ChooseAtStart() {
    const char* forced = std::getenv("IEFIX_DISPLAY");
    if (forced && std::strcmp(forced, "headless") == 0) return CreateHeadless();
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return CreateHeadless();
    if (Backend* x11 = CreateX11(name)) return x11;
    std::fprintf(stderr, "display: cannot use the X display \"%.64s\"; running without a screen\n",
                 name);
    return CreateHeadless();
}

}  // namespace

Backend& Current() {
    Backend* b = g_backend.load(std::memory_order_acquire);
    if (b) return *b;
    std::lock_guard<std::mutex> l(g_install);
    b = g_backend.load(std::memory_order_acquire);
    if (!b) {
        b = ChooseAtStart();
        g_backend.store(b, std::memory_order_release);
    }
    return *b;
}

void Install(Backend* backend) {
    std::lock_guard<std::mutex> l(g_install);
    // The previous backend is kept alive: windows may still hold on to it.
    g_backend.store(backend, std::memory_order_release);
}

}  // namespace display
