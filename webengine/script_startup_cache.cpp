/*
 * Finds which build of the engine library the process has loaded, and stamps that identity both on
 * the engine, as its process build id, and on the startup cache file. It does this by walking the
 * loaded objects for the one whose loadable segments hold the address of a library string, then
 * reading that object's GNU build-id note. The cache is read once from the executable's folder and
 * checked against a header of format line, identity, checksum and size. The code that remains is
 * kept in a string that lives until exit. EncodeStartupCode makes the file's content on a context
 * of its own, catching the encoded bytes through the context's private pointer.
 */
#include "webengine/script_startup_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <js/BuildId.h>
#include <js/Initialization.h>
#include <jsapi.h>
#include <link.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/kernel/file_rewrite.h"
#include "platform/kernel/fnv1a.h"
#include "platform/kernel/private_files.h"
#include "platform/win_kernel.h"
#include "webengine/engine_log.h"
#include "webengine/script_runtime.h"

namespace webengine {

namespace {

// The first line of every stored file; a file that starts otherwise is refused by
// UnwrapStartupCode.
constexpr std::string_view kFormatLine = "IEHomeFix script startup code 1\n";
// The engine's code is about 300 kB; a file far larger is not one of ours.
constexpr size_t kMaxStoredBytes = size_t{16} << 20;
// Heap limit for the short-lived context that EncodeStartupCode makes only to compile the engine's
// library code.
constexpr uint32_t kEncodingHeapLimit = 64u * 1024u * 1024u;

// Passed to FindBuildId through dl_iterate_phdr: the address goes in, and the build id, when one
// is found, comes out.
struct LibraryNote {
    uintptr_t address = 0;  // an address inside the library
    std::string buildId;    // hex
};

// Two lowercase hex digits per byte, so a 20-byte id gives 40 characters.
std::string Hex(const unsigned char* bytes, size_t size) {
    std::string hex;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

// The GNU build id among the notes of one loaded segment.
std::string BuildIdInNotes(const unsigned char* notes, size_t size) {
    // Each note is a header, then a name and a description, each padded to a multiple of four
    // bytes. For the usual build-id note, namesz 4 ("GNU" and its NUL) puts the description 16
    // bytes past the note's start, and a 20-byte id starts the next note 36 bytes on.
    size_t at = 0;
    while (at + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        const size_t nameAt = at + sizeof header;
        const size_t descAt = nameAt + ((header.n_namesz + 3u) & ~size_t{3});
        const size_t next = descAt + ((header.n_descsz + 3u) & ~size_t{3});
        // A note that runs past the segment ends the search with no id rather than reading beyond
        // it.
        if (next > size || descAt + header.n_descsz > size) return {};
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes + nameAt, "GNU", 4) == 0) {
            return Hex(notes + descAt, header.n_descsz);
        }
        at = next;
    }
    return {};
}

// Called by dl_iterate_phdr for each loaded object. It returns 0 to go on to the next object. It
// returns 1, which ends the walk, once it finds the object whose loadable segment contains the
// address, whether or not that object carries a build id.
int FindBuildId(dl_phdr_info* info, size_t, void* data) {
    auto* note = static_cast<LibraryNote*>(data);
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && note->address >= start &&
            note->address < start + segment.p_memsz) {
            holds = true;
        }
    }
    if (!holds) return 0;
    // Only the first build-id note found among the object's note segments is kept.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && note->buildId.empty(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        note->buildId = BuildIdInNotes(
            reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
            segment.p_memsz);
    }
    return 1;
}

// Given to the engine as its build-id operation; false when there is no identity or the append
// fails.
bool AppendIdentity(JS::BuildIdCharVector* out) {
    const std::string& identity = EngineBuildIdentity();
    return !identity.empty() && out->append(identity.data(), identity.size());
}

// The engine hands the encoded library code here; the context's private pointer is the string
// EncodeStartupCode set on it, not a ScriptRuntime.
bool KeepEncodedCode(JSContext* cx, JS::SelfHostedCache code) {
    auto* out = static_cast<std::string*>(JS_GetContextPrivate(cx));
    out->assign(reinterpret_cast<const char*>(code.data()), code.size());
    return true;
}

// Empty when the executable's path cannot be told, when its folder is not private, or when the
// file is missing, unreadable or over kMaxStoredBytes.
std::string ReadStartupCache() {
    char exe[4096];
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    // A result that fills the buffer may have been cut short, so it is refused like a failure.
    if (length == 0 || length >= sizeof exe) return {};
    std::string folder(exe, length);
    folder.erase(folder.rfind('/') + 1);
    // Another user's folder could hand the engine code of their own.
    const std::string trusted = ResolvePrivateFolder(folder);
    if (trusted.empty()) return {};
    const int fd = OpenRegularFile(trusted + kScriptStartupCacheName, O_RDONLY);
    if (fd < 0) return {};
    std::string stored;
    const bool read = ReadFileContent(fd, stored) && stored.size() <= kMaxStoredBytes;
    close(fd);
    if (!read) return {};
    return stored;
}

}  // namespace

// Computed once. An empty identity, when the library has no build-id note, turns off both the
// engine's build id and the startup cache.
const std::string& EngineBuildIdentity() {
    static const std::string identity = [] {
        LibraryNote note;
        // A text of the library's own: the address of one of its functions taken here could
        // be a stub in the executable.
        note.address = reinterpret_cast<uintptr_t>(JS_GetImplementationVersion());
        dl_iterate_phdr(&FindBuildId, &note);
        if (note.buildId.empty()) return std::string();
        return std::string("mozjs ") + JS_GetImplementationVersion() + " " + note.buildId;
    }();
    return identity;
}

void RegisterEngineBuildIdentity() {
    if (!EngineBuildIdentity().empty()) JS::SetProcessBuildIdOp(&AppendIdentity);
}

// For code of 300000 bytes the line is "<16 hex digits> 300000"; the checksum depends on both the
// identity and the code.
std::string WrapStartupCode(std::string_view code, std::string_view identity) {
    char sums[64];
    std::snprintf(sums, sizeof sums, "%016" PRIx64 " %zu\n", Fnv1a64(code, Fnv1a64(identity)),
                  code.size());
    std::string stored(kFormatLine);
    stored.append(identity).append("\n").append(sums).append(code);
    return stored;
}

std::string_view UnwrapStartupCode(std::string_view stored, std::string_view identity) {
    if (identity.empty() || stored.substr(0, kFormatLine.size()) != kFormatLine) return {};
    stored.remove_prefix(kFormatLine.size());
    if (stored.substr(0, identity.size()) != identity || stored.size() <= identity.size() ||
        stored[identity.size()] != '\n') {
        return {};
    }
    stored.remove_prefix(identity.size() + 1);
    const size_t end = stored.find('\n');
    // A valid line holds 16 hex digits, a space and at most 20 decimal digits, so anything over 40
    // characters is refused at once.
    if (end == std::string_view::npos || end > 40) return {};
    const std::string sums(stored.substr(0, end));
    stored.remove_prefix(end + 1);
    uint64_t checksum = 0;
    size_t size = 0;
    int used = 0;
    // %n must reach the line's end, so nothing may trail the size. The size must equal the bytes
    // that remain, and empty code is refused.
    if (std::sscanf(sums.c_str(), "%16" SCNx64 " %zu%n", &checksum, &size, &used) != 2 ||
        static_cast<size_t>(used) != sums.size() || size != stored.size() || size == 0 ||
        checksum != Fnv1a64(stored, Fnv1a64(identity))) {
        return {};
    }
    return stored;
}

std::string_view StartupCodeBesideExecutable() {
    // Kept for the life of the process: the engine reads its code from here until it shuts down.
    static const std::string* stored = new std::string(ReadStartupCache());
    static const std::string_view code = [] {
        std::string_view usable = UnwrapStartupCode(*stored, EngineBuildIdentity());
        // Only a file that existed but was refused is logged; with no file the engine compiles its
        // code without a message.
        if (usable.empty() && !stored->empty()) {
            EngineLog(std::string("the script engine's startup cache (") + kScriptStartupCacheName +
                      ") is damaged or from another build of the engine; its code is compiled "
                      "instead");
        }
        return usable;
    }();
    return code;
}

std::string EncodeStartupCode() {
    // Without an identity the stored code could never be unwrapped, so nothing is encoded.
    if (EngineBuildIdentity().empty() || !ScriptRuntime::InitialiseEngine()) return {};
    JSContext* cx = JS_NewContext(kEncodingHeapLimit);
    if (cx == nullptr) return {};
    std::string code;
    JS_SetContextPrivate(cx, &code);
    // With no cache given the engine compiles its code, and KeepEncodedCode receives the encoded
    // result.
    const bool encoded = JS::InitSelfHostedCode(cx, nullptr, &KeepEncodedCode);
    JS_DestroyContext(cx);
    // The context is gone by now, but code already holds its own copy of the bytes.
    if (!encoded || code.empty()) return {};
    return WrapStartupCode(code, EngineBuildIdentity());
}

}  // namespace webengine
