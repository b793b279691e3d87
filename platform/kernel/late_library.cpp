/*
 * Loads a library with all symbols bound now, printing dlerror's reason to stderr on failure.
 */
#include "platform/kernel/late_library.h"

#include <cstdio>

void* OpenLateLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return library;
}
