// The script engine's own library code (the built-ins it writes in script), compiled when the
// tool is built and kept beside the executable, so that starting the engine decodes it instead
// of compiling it again before the first page can run. The file is trusted as the executable is:
// it is read only from the executable's folder when no other user can write there. A missing,
// damaged or foreign file (another build of the engine library) is passed over and the engine
// compiles its code as it would without one.
#pragma once

#include <string>
#include <string_view>

namespace webengine {

// The file's name beside the executable.
inline constexpr char kScriptStartupCacheName[] = "script_engine.cache";

// The build of the engine library this process runs ("" when the library carries no build
// identity): the engine stamps it on the code it encodes and refuses code stamped otherwise.
const std::string& EngineBuildIdentity();

// Tells the engine to use EngineBuildIdentity() as above. Before the engine is initialised.
void RegisterEngineBuildIdentity();

// Encoded code as stored: a header naming the engine build, the size and a checksum, then the
// code itself.
std::string WrapStartupCode(std::string_view code, std::string_view identity);

// The code inside `stored` when it is whole and was encoded by the engine build `identity`;
// empty otherwise.
std::string_view UnwrapStartupCode(std::string_view stored, std::string_view identity);

// The code from the cache beside the executable, read once per process and kept until exit
// (the engine uses it in place); empty when there is none that may be used.
std::string_view StartupCodeBesideExecutable();

// Encodes the engine's library code, wrapped for storing, with an engine context of its own made
// on the calling thread (which must have none); "" when the engine cannot encode it.
std::string EncodeStartupCode();

}  // namespace webengine
