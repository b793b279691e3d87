/*
 * Runs a page's script on SpiderMonkey: the constructor makes a global whose reserved slot points
 * back at this host, then runs the prelude, which builds the document model from the natives and
 * fills a host table with the entry points runTimer, dispatch and forget. Each call into script
 * goes through a CallScope, which enters the page's realm, counts nesting depth, arms the
 * runtime's time limit and runs promise jobs when the outermost call ends. Script objects the host
 * holds (global, table, prototypes, node wrappers, values kept for the embedder) are Heap fields
 * rooted by Trace. Values handed to the embedder live in a ring of generation-stamped slots, so a
 * stale handle reads back as undefined.
 */
#include "webengine/script_host.h"

#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Object.h>
#include <js/SourceText.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "webengine/engine_log.h"
#include "webengine/js_value.h"
#include "webengine/script_host_internal.h"
#include "webengine/script_prelude.h"

namespace webengine {

namespace {

// setTimer refuses a timer past this count by returning 0, the id the prelude treats as failure.
constexpr size_t kMaxTimers = 10000;
// Error text written to the log is cut to this many bytes.
constexpr size_t kMaxErrorText = 4096;
// The global's own slot, after the engine's: the page's host.
constexpr uint32_t kHostSlot = JSCLASS_GLOBAL_SLOT_COUNT;

// The class gives the global one reserved slot beyond the engine's own slots; Current checks for
// this class before reading that slot.
const JSClass kGlobalClass = {
    "Window", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1), &JS::DefaultGlobalClassOps, nullptr, nullptr,
    nullptr};

}  // namespace

// A null target reaches the prelude's dispatch as the window (G), and the event does not bubble.
void ScriptHost::dispatchToWindow(const std::string& type) {
    EventInit init;
    init.type = type;
    init.bubbles = false;
    init.cancelable = false;
    dispatch(nullptr, init);
}

// The event starts at the document node and bubbles.
void ScriptHost::dispatchToDocument(const std::string& type) {
    EventInit init;
    init.type = type;
    init.bubbles = true;
    init.cancelable = false;
    dispatch(doc_.root(), init);
}

std::unique_ptr<ScriptHost> CreateScriptHost(Document& doc, ScriptHostClient& client) {
    return std::make_unique<PageScript>(doc, client);
}

// The realm is entered before the depth and time limit are touched, so the limit applies only
// inside this page's global.
PageScript::CallScope::CallScope(PageScript& host) : host_(host), realm_(host.cx_, host.global_) {
    ++host_.depth_;
    host_.runtime_->enterCall(kRunLimitMs);
}

PageScript::CallScope::~CallScope() {
    // Promise reactions run once the outermost call is done, as after a browser's task.
    if (host_.depth_ == 1 && !host_.runtime_->stoppedForTime()) js::RunJobs(host_.cx_);
    // The runtime's call bracket is closed before depth_ drops, mirroring the constructor in
    // reverse order.
    host_.runtime_->leaveCall();
    --host_.depth_;
}

// The order matters: global_state_ must point at this host before any native can read it, and the
// node-gone hook is set before any script runs, so every node that leaves queues its id for
// collect.
PageScript::PageScript(Document& doc, ScriptHostClient& client) : ScriptHost(doc), client_(client) {
    global_state_.host = this;
    runtime_ = ScriptRuntime::ForThisThread();
    // With no runtime, cx_ stays null, so ok() is false and every entry point returns early.
    if (runtime_ == nullptr) return;
    cx_ = runtime_->context();
    runtime_->addPage(this);
    JS_AddExtraGCRootsTracer(cx_, &Trace, this);
    doc_.setNodeGoneHook([this](uint64_t id) {
        if (!tearingDown_) goneNodes_.push_back(id);
    });

    JS::RealmOptions options;
    JS::RootedObject global(
        cx_, JS_NewGlobalObject(cx_, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
    // global_ is still null here, so ok() stays false and the page runs without script.
    if (global == nullptr) {
        JS_ClearPendingException(cx_);
        EngineLog("cannot make the page's script global");
        return;
    }
    // Set before any script runs, so Current can find this host from the global while the prelude
    // runs.
    JS::SetReservedSlot(global, kHostSlot, JS::PrivateValue(this));
    JSAutoRealm realm(cx_, global);
    JS::RootedObject table(cx_, JS_NewPlainObject(cx_));
    JS::RootedObject natives(cx_, NewDomNatives(cx_));
    if (!JS::InitRealmStandardClasses(cx_) || table == nullptr || natives == nullptr) {
        JS_ClearPendingException(cx_);
        EngineLog("cannot set up the page's script");
        return;
    }
    // The roots are stored only after setup succeeded; a prelude that fails afterwards is
    // reported, but ok() is already true.
    hostTable_ = table;
    global_ = global;

    // The prelude evaluates to a function, called with the natives, the global and the host table.
    JS::RootedValue prelude(cx_);
    JS::RootedValueArray<3> args(cx_);
    args[0].setObject(*natives);
    args[1].setObject(*global);
    args[2].setObject(*table);
    JS::RootedValue ignored(cx_);
    // The scope needs global_ set, since it enters that realm.
    CallScope scope(*this);
    // runCode yields the prelude's function value, which is then called with this as undefined and
    // the three objects as N, G and H.
    if (!runCode(kScriptPrelude, "prelude", &prelude) ||
        !JS::Call(cx_, JS::UndefinedHandleValue, prelude, args, &ignored)) {
        reportPending("prelude");
    }
}

// tearingDown_ stops the node-gone hook from queueing ids while the document is being torn down.
PageScript::~PageScript() {
    tearingDown_ = true;
    doc_.setNodeGoneHook(nullptr);
    // Local storage is saved even when the engine is gone.
    if (local_) local_->save();
    // cx_ is null when no runtime existed, or after engineGone has already released everything.
    if (cx_ == nullptr) return;
    releaseEngine();
    // The page's wrappers hold its nodes: they must let go before the document goes.
    JS_GC(cx_);
}

// Clearing cx_ makes ok() false, so no later call touches the engine, and the destructor skips
// releaseEngine and the GC.
void PageScript::engineGone() {
    tearingDown_ = true;
    releaseEngine();
    cx_ = nullptr;
    runtime_ = nullptr;
}

void PageScript::releaseEngine() {
    runtime_->removePage(this);
    JS_RemoveExtraGCRootsTracer(cx_, &Trace, this);
    // An undefined slot makes Current return null for this global from now on.
    if (global_ != nullptr) JS::SetReservedSlot(global_, kHostSlot, JS::UndefinedValue());
    global_ = nullptr;
    hostTable_ = nullptr;
    for (auto& p : protos_) p = nullptr;
    for (auto& v : values_) v = JS::UndefinedValue();
    wrappers_.clear();
}

// Registered as an extra roots tracer, so every Heap field below stays alive until releaseEngine
// clears it; wrappers in wrappers_ live until collect erases them.
void PageScript::Trace(JSTracer* trc, void* data) {
    auto* self = static_cast<PageScript*>(data);
    JS::TraceEdge(trc, &self->global_, "page global");
    JS::TraceEdge(trc, &self->hostTable_, "page host table");
    for (auto& p : self->protos_) JS::TraceEdge(trc, &p, "node prototype");
    for (auto& v : self->values_) JS::TraceEdge(trc, &v, "embedder value");
    for (auto& [id, w] : self->wrappers_) JS::TraceEdge(trc, &w, "node wrapper");
}

PageScript* PageScript::Current(JSContext* cx) {
    JSObject* global = JS::CurrentGlobalOrNull(cx);
    // The class check keeps the slot from being read on a global that is not a page's.
    if (global == nullptr || JS::GetClass(global) != &kGlobalClass) return nullptr;
    return JS::GetMaybePtrFromReservedSlot<PageScript>(global, kHostSlot);
}

bool PageScript::runCode(const std::string& code, const char* source,
                         JS::MutableHandleValue result) {
    JS::CompileOptions options(cx_);
    options.setFileAndLine(source, 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    // The source is borrowed, so code must outlive the evaluation; it does, since it is held by
    // reference for this call.
    if (!text.init(cx_, code.data(), code.size(), JS::SourceOwnership::Borrowed)) return false;
    return JS::Evaluate(cx_, options, text, result);
}

void PageScript::reportError(JS::HandleValue error, const char* where) {
    // The message is the value's script string conversion, for example "ReferenceError: x is not
    // defined".
    std::string text = ScriptString(cx_, error);
    if (error.isObject()) {
        JS::RootedObject obj(cx_, &error.toObject());
        JS::RootedValue stack(cx_);
        JS::RootedValue file(cx_);
        JS::RootedValue line(cx_);
        std::string trace;
        if (JS_GetProperty(cx_, obj, "stack", &stack) && stack.isString()) {
            trace = ScriptString(cx_, stack);
        }
        // A syntax error has no stack: where the compiler stopped is its place.
        if (trace.empty() && JS_GetProperty(cx_, obj, "fileName", &file) && file.isString() &&
            JS_GetProperty(cx_, obj, "lineNumber", &line) && line.isNumber()) {
            // For example, fileName "page.js" and lineNumber 3 give "@page.js:3".
            trace = "@" + ScriptString(cx_, file) + ":" + ScriptString(cx_, line);
        }
        if (!trace.empty()) text += "\n" + trace;
        JS_ClearPendingException(cx_);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    EngineLog(std::string("script error in ") + where + ": " + text);
}

void PageScript::reportPending(const char* where) {
    // An uncatchable stop leaves no pending exception; that case is reported by the two messages
    // below.
    if (JS_IsExceptionPending(cx_)) {
        JS::RootedValue error(cx_);
        bool got = JS_GetPendingException(cx_, &error);
        JS_ClearPendingException(cx_);
        if (got) {
            reportError(error, where);
            return;
        }
    }
    // With kRunLimitMs at 2000 the message says "2 s".
    if (runtime_->stoppedForTime()) {
        EngineLog(std::string("script error in ") + where +
                  ": the script ran past its time limit of " + std::to_string(kRunLimitMs / 1000) +
                  " s and was stopped");
    } else {
        EngineLog(std::string("script error in ") + where + ": the script was stopped");
    }
}

// Errors are only logged; the caller gets no result.
void PageScript::runScript(const std::string& code, const std::string& source) {
    if (!ok()) return;
    CallScope scope(*this);
    JS::RootedValue ignored(cx_);
    if (!runCode(code, source.c_str(), &ignored)) reportPending(source.c_str());
}

// The result goes through keepValue, so an object comes back as a slot handle; a failure gives
// undefined.
jsValue PageScript::evaluate(const std::string& code) {
    if (!ok()) return jsv::Make(jsv::Undefined);
    CallScope scope(*this);
    JS::RootedValue result(cx_);
    if (!runCode(code, "runJS", &result)) {
        reportPending("runJS");
        return jsv::Make(jsv::Undefined);
    }
    return keepValue(result);
}

bool PageScript::wrapNode(Node* node, JS::MutableHandleValue out) {
    if (node == nullptr) {
        out.setNull();
        return true;
    }
    // Wrappers are keyed by node id, so script sees the same object for a node until collect drops
    // its wrapper.
    auto found = wrappers_.find(node->id());
    if (found != wrappers_.end()) {
        out.setObject(*found->second);
        return true;
    }
    // The index matches the order the prelude passes to setPrototypes: element, text, comment,
    // document, fragment; any other node type gets the fragment prototype.
    int kind = node->type() == NodeType::Element    ? 0
               : node->type() == NodeType::Text     ? 1
               : node->type() == NodeType::Comment  ? 2
               : node->type() == NodeType::Document ? 3
                                                    : 4;
    JS::RootedObject proto(cx_, protos_[kind]);
    JS::RootedObject wrapper(cx_, JS_NewObjectWithGivenProto(cx_, &kNodeWrapperClass, proto));
    if (wrapper == nullptr) return false;
    // The slot owns a heap-allocated copy of the node's shared pointer, so the node stays alive as
    // long as the wrapper holds it.
    JS::SetReservedSlot(wrapper, 0, JS::PrivateValue(new std::shared_ptr<Node>(node->ptr())));
    wrappers_[node->id()] = wrapper;
    out.setObject(*wrapper);
    return true;
}

Node* PageScript::NodeOf(JSObject* wrapper) {
    // Only objects of the wrapper class are read, so any other object passed by script yields
    // null.
    if (wrapper == nullptr || JS::GetClass(wrapper) != &kNodeWrapperClass) return nullptr;
    auto* box = JS::GetMaybePtrFromReservedSlot<std::shared_ptr<Node>>(wrapper, 0);
    return box != nullptr ? box->get() : nullptr;
}

Node* PageScript::NodeOf(JS::HandleValue v) {
    return v.isObject() ? NodeOf(&v.toObject()) : nullptr;
}

void PageScript::setPrototypes(const std::array<JSObject*, 5>& protos) {
    for (size_t i = 0; i < protos_.size(); ++i) protos_[i] = protos[i];
}

// Returns 0 when kMaxTimers timers exist; ids otherwise count up from 1.
int PageScript::setTimer(int delayMs, bool repeat) {
    if (timers_.size() >= kMaxTimers) return 0;
    int id = nextTimer_++;
    // On overflow the counter restarts at 1, keeping ids positive, since the prelude only stores
    // timers with id > 0.
    if (nextTimer_ <= 0) nextTimer_ = 1;
    Timer t;
    // A repeating timer moves its due time forward by at least 1 ms each run; for example,
    // setInterval(f, 0) gets an interval of 1.
    t.interval = repeat ? std::max(delayMs, 1) : delayMs;
    t.due = NowMs() + delayMs;
    t.repeat = repeat;
    // order breaks ties between timers with the same due time, so they run in the order they were
    // set or rescheduled.
    t.order = timerOrder_++;
    timers_[id] = t;
    return id;
}

void PageScript::clearTimer(int id) {
    timers_.erase(id);
}

bool PageScript::hostFunction(const char* name, JS::MutableHandleValue out) {
    // The table is the H object the prelude filled; a missing name yields undefined, and calling
    // that throws, which is then reported.
    JS::RootedObject table(cx_, hostTable_);
    return JS_GetProperty(cx_, table, name, out);
}

bool PageScript::callHost(const char* name, const JS::HandleValueArray& args,
                          JS::MutableHandleValue out, const char* where) {
    JS::RootedValue fn(cx_);
    if (!hostFunction(name, &fn) || !JS::Call(cx_, JS::UndefinedHandleValue, fn, args, out)) {
        reportPending(where);
        return false;
    }
    return true;
}

void PageScript::runDueTimers(int64_t nowMs) {
    // The due list is taken before any timer runs, so a timer set by a running timer waits for a
    // later call, and each timer runs at most once per call.
    if (!ok() || timers_.empty()) return;
    std::vector<std::pair<std::pair<int64_t, uint64_t>, int>> due;
    for (const auto& [id, t] : timers_) {
        if (t.due <= nowMs) due.push_back({{t.due, t.order}, id});
    }
    // Sorting on (due, order) runs earlier due times first, and equal ones by order.
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        int id = entry.second;
        auto found = timers_.find(id);
        if (found == timers_.end()) continue;  // cleared by an earlier timer
        bool repeat = found->second.repeat;
        if (repeat) {
            // A repeat is rescheduled from nowMs before its callback runs, so clearInterval inside
            // the callback still removes it.
            found->second.due = nowMs + found->second.interval;
            found->second.order = timerOrder_++;
        } else {
            timers_.erase(found);
        }
        // Each timer gets its own scope; when this is the outermost call, promise jobs run after
        // each timer.
        CallScope scope(*this);
        JS::RootedValueArray<2> args(cx_);
        args[0].setInt32(id);
        args[1].setBoolean(repeat);
        JS::RootedValue ignored(cx_);
        callHost("runTimer", args, &ignored, "timer");
    }
}

void PageScript::buildEventInit(const EventInit& init, JS::MutableHandleValue out) {
    JS::RootedObject o(cx_, JS_NewPlainObject(cx_));
    if (o == nullptr) {
        JS_ClearPendingException(cx_);
        return;
    }
    // A field that cannot be set (out of memory) is left out; the event still goes.
    auto put = [&](const char* name, JS::HandleValue v) {
        if (!JS_SetProperty(cx_, o, name, v)) JS_ClearPendingException(cx_);
    };
    auto putBool = [&](const char* name, bool b) {
        JS::RootedValue v(cx_, JS::BooleanValue(b));
        put(name, v);
    };
    auto putNumber = [&](const char* name, double d) {
        JS::RootedValue v(cx_, JS::NumberValue(d));
        put(name, v);
    };
    auto putText = [&](const char* name, const std::string& text) {
        JSString* s = NewScriptString(cx_, text);
        if (s == nullptr) {
            JS_ClearPendingException(cx_);
            return;
        }
        JS::RootedValue v(cx_, JS::StringValue(s));
        put(name, v);
    };
    putText("type", init.type);
    putBool("bubbles", init.bubbles);
    putBool("cancelable", init.cancelable);
    putBool("mouse", init.mouse);
    putBool("keyboard", init.keyboard);
    putBool("wheel", init.wheel);
    if (init.mouse || init.wheel) {
        putNumber("clientX", init.clientX);
        putNumber("clientY", init.clientY);
        putNumber("screenX", init.clientX);
        putNumber("screenY", init.clientY);
        putNumber("button", init.button);
        putNumber("buttons", init.buttons);
        putNumber("detail", init.detail);
        JS::RootedValue related(cx_);
        // A null relatedTarget wraps to null.
        if (wrapNode(init.relatedTarget, &related)) {
            put("relatedTarget", related);
        } else {
            JS_ClearPendingException(cx_);
        }
    }
    if (init.wheel) putNumber("deltaY", init.deltaY);
    if (init.keyboard) {
        putNumber("keyCode", init.keyCode);
        putNumber("charCode", init.charCode);
        putText("key", init.key);
        putBool("repeat", init.repeat);
    }
    putBool("ctrlKey", init.ctrlKey);
    putBool("shiftKey", init.shiftKey);
    putBool("altKey", init.altKey);
    out.setObject(*o);
}

bool PageScript::dispatch(Node* target, const EventInit& init) {
    // Returning true on every failure path means a failed dispatch never counts as cancelled.
    if (!ok()) return true;
    CallScope scope(*this);
    JS::RootedValueArray<2> args(cx_);
    if (!wrapNode(target, args[0])) {
        reportPending(init.type.c_str());
        return true;
    }
    buildEventInit(init, args[1]);
    JS::RootedValue result(cx_);
    if (!callHost("dispatch", args, &result, init.type.c_str())) return true;
    // The prelude's dispatch returns !defaultPrevented, so false means a listener cancelled the
    // event.
    return JS::ToBoolean(result);
}

void PageScript::setReadyState(const char* state) {
    if (!ok()) return;
    // Only a plain property on the host table is written, so no CallScope is needed;
    // document.readyState reads H.readyState.
    JSAutoRealm realm(cx_, global_);
    JS::RootedObject table(cx_, hostTable_);
    JSString* text = JS_NewStringCopyZ(cx_, state);
    JS::RootedValue v(cx_);
    if (text != nullptr) v.setString(text);
    if (text == nullptr || !JS_SetProperty(cx_, table, "readyState", v)) {
        JS_ClearPendingException(cx_);
    }
}

void PageScript::collect() {
    // Returns early while script is on the stack, since it calls into script and drops wrappers.
    if (!ok() || depth_ > 0) return;
    if (local_) local_->save();
    if (!goneNodes_.empty()) {
        CallScope scope(*this);
        // Ids go to script as doubles, which are exact only up to 2^53.
        JS::RootedObject ids(cx_, JS::NewArrayObject(cx_, goneNodes_.size()));
        if (ids != nullptr) {
            for (size_t i = 0; i < goneNodes_.size(); ++i) {
                JS_SetElement(cx_, ids, static_cast<uint32_t>(i),
                              static_cast<double>(goneNodes_[i]));
            }
            JS::RootedValueArray<1> args(cx_);
            args[0].setObject(*ids);
            JS::RootedValue ignored(cx_);
            // The prelude's forget drops the listeners and handlers stored under these ids.
            callHost("forget", args, &ignored, "cleanup");
        } else {
            JS_ClearPendingException(cx_);
        }
        // Cleared even when the array could not be made, so those ids are not sent again.
        goneNodes_.clear();
    }
    // Wrappers of nodes outside the document are let go; script that still holds one keeps it,
    // and the collector frees it (and with it the node) once script no longer does.
    for (auto it = wrappers_.begin(); it != wrappers_.end();) {
        Node* node = NodeOf(it->second.get());
        if (node != nullptr && node->isConnected()) {
            ++it;
            continue;
        }
        it = wrappers_.erase(it);
    }
}

ScriptStorage& PageScript::storage(bool local) {
    // Each store is made on first use for the page URL of that moment.
    auto& store = local ? local_ : session_;
    if (!store) {
        std::string url = client_.pageUrl();
        store = local ? ScriptStorage::Local(url) : ScriptStorage::Session(url);
    }
    return *store;
}

jsValue PageScript::keepValue(JS::HandleValue v) {
    // Primitives are packed into the handle itself; only other values take a slot.
    if (v.isUndefined()) return jsv::Make(jsv::Undefined);
    if (v.isNull()) return jsv::Make(jsv::Null);
    if (v.isBoolean()) return jsv::Make(v.toBoolean() ? jsv::True : jsv::False);
    if (v.isInt32()) return jsv::FromInt(v.toInt32());
    if (v.isNumber()) {
        double d = v.toNumber();
        // Integral doubles in int32 range are stored as ints: 3.0 becomes FromInt(3), while -0.0
        // and 2147483648.0 stay doubles.
        if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d) &&
            !(d == 0 && std::signbit(d))) {
            return jsv::FromInt(static_cast<int32_t>(d));
        }
        return jsv::FromDouble(d);
    }
    // The 1024 slots are reused in a ring; after slot 1023 comes slot 0, overwriting the value
    // kept 1024 calls earlier.
    uint32_t slot = nextSlot_;
    nextSlot_ = (nextSlot_ + 1) % slotGen_.size();
    // The 30-bit generation goes up on each reuse, so an older handle to this slot no longer
    // matches and readValue gives undefined.
    uint32_t gen = (slotGen_[slot] + 1) & 0x3FFFFFFF;
    slotGen_[slot] = gen;
    values_[slot] = v;
    return jsv::FromSlot(slot, gen);
}

bool PageScript::readValue(jsValue v, JS::MutableHandleValue out) {
    if (!jsv::IsTagged(v)) {
        out.setDouble(jsv::DoubleOf(v));
        return true;
    }
    switch (jsv::KindOf(v)) {
        case jsv::Null:
            out.setNull();
            return true;
        case jsv::True:
            out.setBoolean(true);
            return true;
        case jsv::False:
            out.setBoolean(false);
            return true;
        case jsv::Int:
            out.setInt32(jsv::IntOf(v));
            return true;
        case jsv::Slot: {
            uint32_t slot = jsv::SlotIndex(v);
            // An out-of-range index or a generation mismatch falls through to undefined.
            if (slot >= slotGen_.size() || slotGen_[slot] != jsv::SlotGeneration(v)) break;
            out.set(values_[slot]);
            return true;
        }
        default:
            break;
    }
    out.setUndefined();
    return true;
}

jsValue PageScript::argument(jsExecState es, int index) {
    // Out-of-range indexes, a missing call, or the global state (which has no call) all give
    // undefined.
    if (!ok() || es == nullptr || es->call == nullptr || index < 0 || index >= es->argc) {
        return jsv::Make(jsv::Undefined);
    }
    // call points at the engine's CallArgs of the running native, so the handle is only good
    // during that call.
    const auto* args = static_cast<const JS::CallArgs*>(es->call);
    return keepValue((*args)[static_cast<unsigned>(index)]);
}

double PageScript::toNumber(jsValue v) {
    // NaN is the answer when there is no engine, or when the conversion throws.
    if (!ok()) return std::nan("");
    JSAutoRealm realm(cx_, global_);
    JS::RootedValue value(cx_);
    readValue(v, &value);
    double d = std::nan("");
    if (!JS::ToNumber(cx_, value, &d)) {
        JS_ClearPendingException(cx_);
        d = std::nan("");
    }
    return d;
}

bool PageScript::toBoolean(jsValue v) {
    if (!ok()) return false;
    JSAutoRealm realm(cx_, global_);
    JS::RootedValue value(cx_);
    readValue(v, &value);
    // Truthiness needs no engine call that can fail, so no exception handling is needed.
    return JS::ToBoolean(value);
}

std::string PageScript::toText(jsValue v) {
    if (!ok()) return {};
    JSAutoRealm realm(cx_, global_);
    JS::RootedValue value(cx_);
    readValue(v, &value);
    return ScriptString(cx_, value);
}

jsValue PageScript::makeString(const std::string& utf8) {
    if (!ok()) return jsv::Make(jsv::Undefined);
    JSAutoRealm realm(cx_, global_);
    // Malformed UTF-8 becomes U+FFFD; a null result means out of memory, given back as undefined.
    JSString* s = NewScriptString(cx_, utf8);
    if (s == nullptr) {
        JS_ClearPendingException(cx_);
        return jsv::Make(jsv::Undefined);
    }
    JS::RootedValue value(cx_, JS::StringValue(s));
    return keepValue(value);
}

// The steady clock is used, so timers do not move when the system clock is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace webengine
