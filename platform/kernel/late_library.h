// Libraries the program opens when it first needs them instead of when it starts, so that the
// loader does not spend the first frame's time on them.
#pragma once

#include <dlfcn.h>

// Opens the library at `path` (a full path: the tool runs as root, and no search path decides
// what it loads) with every symbol bound now. Null, with a line on stderr, when it cannot.
void* OpenLateLibrary(const char* path);

// Sets `function` to the library's symbol `name`; false when it has none.
template <typename Function>
bool ResolveLateSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}
