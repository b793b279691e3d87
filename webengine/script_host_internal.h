// What the files of the script host share: the hidden property and stash names, text between
// duktape and the page, and the natives the prelude builds the document model from.
#pragma once

#include <duktape.h>

#include <string>

namespace webengine {

inline constexpr const char* kNodeBox = DUK_HIDDEN_SYMBOL("node");
inline constexpr const char* kNativeFn = DUK_HIDDEN_SYMBOL("fn");
inline constexpr const char* kStashCache = "wvcache";
inline constexpr const char* kStashProtos = "wvprotos";
inline constexpr const char* kStashHost = "wvhost";
inline constexpr const char* kStashValues = "wvvalues";

void PushScriptString(duk_context* ctx, const std::string& text);

// Pushes an object holding the document-model natives the prelude is called with.
void PushDomNatives(duk_context* ctx);
// Finalizer of a node wrapper: lets go of the node it holds.
duk_ret_t FinalizeNode(duk_context* ctx);

}  // namespace webengine
