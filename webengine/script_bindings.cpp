// Native functions the embedder binds (jsBindFunction): shared by every view, installed on each
// page's global object.
#include <js/CallArgs.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <mutex>

#include "webengine/engine_log.h"
#include "webengine/js_value.h"
#include "webengine/script_host.h"
#include "webengine/script_host_internal.h"

namespace webengine {

namespace {

// The function's own slot: the embedder's function it calls.
constexpr size_t kFunctionSlot = 0;

// A bound native function: the embedder's function runs at once with this call's arguments.
bool CallBinding(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    PageScript* host = PageScript::Current(cx);
    // The callee shares its place with the result: read it first.
    const JS::Value& slot = js::GetFunctionNativeReserved(&args.callee(), kFunctionSlot);
    auto fn = reinterpret_cast<jsNativeFunction>(reinterpret_cast<uintptr_t>(slot.toPrivate()));
    args.rval().setUndefined();
    if (host == nullptr || fn == nullptr) return true;
    jsExecStateRecord state;
    state.host = host;
    state.call = &args;
    state.argc = static_cast<int>(args.length());
    jsValue result = jsv::Make(jsv::Undefined);
    ScriptRuntime* runtime = host->runtime();
    ScriptRuntime::Paused paused = runtime->pauseLimit();
    try {
        result = fn(&state);
    } catch (...) {
        EngineLog("native function failed with an exception");
    }
    runtime->resumeLimit(paused);
    // The embedder may have destroyed or replaced the page: the value then reads as undefined.
    if (PageScript::Current(cx) == host) host->readValue(result, args.rval());
    return true;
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

void PageScript::installBindings(const std::vector<NativeBinding>& bindings) {
    if (!ok()) return;
    JSAutoRealm realm(cx_, global_);
    JS::RootedObject global(cx_, global_);
    for (const NativeBinding& b : bindings) {
        JS::RootedObject fn(cx_, JS_GetFunctionObject(js::DefineFunctionWithReserved(
                                     cx_, global, b.name.c_str(), &CallBinding, b.argCount, 0)));
        if (fn == nullptr) {
            JS_ClearPendingException(cx_);
            EngineLog("cannot bind the function " + b.name);
            continue;
        }
        js::SetFunctionNativeReserved(
            fn, kFunctionSlot,
            JS::PrivateValue(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(b.fn))));
    }
}

}  // namespace webengine
