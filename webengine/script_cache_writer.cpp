// Build step: writes the script engine's startup cache (see script_startup_cache.h) to the path
// given, through a temporary beside it, so an interrupted build never leaves half a file.
#include <cstdio>
#include <fstream>
#include <string>

#include "webengine/script_startup_cache.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <cache file>\n", argv[0]);
        return 2;
    }
    const std::string stored = webengine::EncodeStartupCode();
    if (stored.empty()) {
        std::fprintf(stderr, "%s: the script engine could not encode its code\n", argv[0]);
        return 1;
    }
    const std::string path = argv[1];
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(stored.data(), static_cast<std::streamsize>(stored.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(argv[0]);
        return 1;
    }
    return 0;
}
