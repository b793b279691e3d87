// Native functions the embedder binds (jsBindFunction): shared by every view, installed on each
// page's global object.
#include <mutex>

#include "webengine/engine_log.h"
#include "webengine/js_value.h"
#include "webengine/script_host.h"
#include "webengine/script_host_internal.h"

namespace webengine {

namespace {

// A bound native function: the embedder's function runs at once with this call's arguments.
duk_ret_t CallBinding(duk_context* ctx) {
    ScriptHost* host = ScriptHost::fromContext(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kNativeFn);
    auto fn =
        reinterpret_cast<jsNativeFunction>(reinterpret_cast<uintptr_t>(duk_get_pointer(ctx, -1)));
    duk_pop_2(ctx);
    if (fn == nullptr) return 0;
    jsExecStateRecord state;
    state.host = host;
    state.ctx = ctx;
    state.argc = duk_get_top(ctx);
    jsValue result = jsv::Make(jsv::Undefined);
    try {
        result = fn(&state);
    } catch (...) {
        EngineLog("native function failed with an exception");
    }
    host->pushValue(ctx, result);
    return 1;
}

std::mutex& BindingsLock() {
    static std::mutex lock;
    return lock;
}
std::vector<NativeBinding>& Bindings() {
    static std::vector<NativeBinding> bindings;
    return bindings;
}
}  // namespace

void RegisterBinding(const char* name, jsNativeFunction fn, unsigned int argCount) {
    if (name == nullptr || *name == '\0' || fn == nullptr) return;
    std::lock_guard<std::mutex> hold(BindingsLock());
    auto& all = Bindings();
    for (auto& b : all) {
        if (b.name == name) {
            b.fn = fn;
            b.argCount = argCount;
            return;
        }
    }
    all.push_back({name, fn, argCount});
}

std::vector<NativeBinding> RegisteredBindings() {
    std::lock_guard<std::mutex> hold(BindingsLock());
    return Bindings();
}

void ScriptHost::installBindings(const std::vector<NativeBinding>& bindings) {
    if (ctx_ == nullptr) return;
    duk_push_global_object(ctx_);
    for (const NativeBinding& b : bindings) {
        duk_push_c_function(ctx_, &CallBinding, DUK_VARARGS);
        duk_push_pointer(ctx_, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(b.fn)));
        duk_put_prop_string(ctx_, -2, kNativeFn);
        duk_push_string(ctx_, "length");
        duk_push_uint(ctx_, b.argCount);
        duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
        duk_push_string(ctx_, "name");
        PushScriptString(ctx_, b.name);
        duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
        duk_put_prop_lstring(ctx_, -2, b.name.data(), b.name.size());
    }
    duk_pop(ctx_);
}

}  // namespace webengine
