/*
 * Loads libcurl only when first asked, resolves the functions a CurlLibrary holds and runs
 * libcurl's global initialisation. LoadCurlLibrary runs Load once through a function-local static,
 * so callers racing on the first call wait for the same load, and every caller then gets the same
 * pointer or null.
 */
#include "platform/net/curl_library.h"

#include "platform/kernel/late_library.h"

namespace {

const CurlLibrary* Load() {
    void* library = OpenLateLibrary(IEFIX_CURL_LIBRARY);
    if (library == nullptr) return nullptr;
    // Static, so the returned pointer stays valid after Load returns.
    static CurlLibrary curl;
    decltype(&curl_global_init) globalInit = nullptr;
    // The && chain stops at the first missing symbol. curl_global_init is resolved but not stored,
    // because it is called only here.
    bool complete = ResolveLateSymbol(library, "curl_global_init", globalInit) &&
                    ResolveLateSymbol(library, "curl_easy_init", curl.easyInit) &&
                    ResolveLateSymbol(library, "curl_easy_cleanup", curl.easyCleanup) &&
                    ResolveLateSymbol(library, "curl_easy_setopt", curl.easySetopt) &&
                    ResolveLateSymbol(library, "curl_easy_perform", curl.easyPerform) &&
                    ResolveLateSymbol(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                    ResolveLateSymbol(library, "curl_mime_init", curl.mimeInit) &&
                    ResolveLateSymbol(library, "curl_mime_free", curl.mimeFree) &&
                    ResolveLateSymbol(library, "curl_mime_addpart", curl.mimeAddPart) &&
                    ResolveLateSymbol(library, "curl_mime_name", curl.mimeName) &&
                    ResolveLateSymbol(library, "curl_mime_data", curl.mimeData);
    if (!complete || globalInit(CURL_GLOBAL_ALL) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary() {
    static const CurlLibrary* const curl = Load();
    return curl;
}
