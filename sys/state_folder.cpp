/*
 * Chooses the folder for the tool's own files. ChooseStateFolder keeps the preferred folder when
 * ResolvePrivateFolder accepts it, and otherwise falls back to a state folder picked by effective
 * user. ToolStateFolder makes that choice once, for the executable's folder, and caches it in a
 * function-local static, so its note on standard error is printed at most once.
 */
#include "sys/state_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kernel/private_files.h"
#include "sys/paths_config.h"

namespace {

constexpr char kToolName[] = IEFIX_EXECUTABLE_NAME;

std::string PrivateStateFolder() {
    // An effective uid of 0 takes /var/lib before any environment variable is read.
    if (geteuid() == 0) return MakePrivateFolder(std::string("/var/lib/") + kToolName + "/");
    // An ordinary user's own settings decide where their own files go.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return MakePrivateFolder(std::string(state) + "/" + kToolName + "/");
    }
    const char* home = std::getenv("HOME");
    // An unset or relative HOME gives no folder rather than one under the working directory.
    if (home == nullptr || home[0] != '/') return {};
    return MakePrivateFolder(std::string(home) + "/.local/state/" + kToolName + "/");
}

}  // namespace

std::string ChooseStateFolder(const std::string& preferred) {
    std::string folder = ResolvePrivateFolder(preferred);
    return folder.empty() ? PrivateStateFolder() : folder;
}

const std::string& ToolStateFolder() {
    static const std::string chosen = [] {
        std::string exeFolder;
        GetExeDirectory(exeFolder);
        std::string folder = ChooseStateFolder(exeFolder);
        if (folder.empty()) {
            std::fprintf(stderr,
                         "%s: other users can write to %s and no private folder could be made; "
                         "the tool keeps no files of its own\n",
                         kToolName, exeFolder.c_str());
        } else if (folder != ResolvePrivateFolder(exeFolder)) {
            std::fprintf(stderr,
                         "%s: other users can write to %s; the tool keeps its files in %s "
                         "instead\n",
                         kToolName, exeFolder.c_str(), folder.c_str());
        }
        return folder;
    }();
    return chosen;
}
