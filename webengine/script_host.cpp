#include "webengine/script_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "webengine/engine_log.h"
#include "webengine/js_value.h"
#include "webengine/script_host_internal.h"
#include "webengine/script_prelude.h"

namespace webengine {

namespace {

constexpr size_t kHeapLimit = 256u * 1024u * 1024u;
constexpr size_t kMaxTimers = 10000;

struct HeapHeader {
    size_t size;
    size_t pad;
};

void Fatal(void*, const char* msg) {
    EngineLog(std::string("fatal script engine error: ") + (msg != nullptr ? msg : ""));
    std::abort();
}

}  // namespace

void* HeapAlloc(void* udata, duk_size_t size) {
    auto* host = static_cast<ScriptHost*>(udata);
    if (size == 0) return nullptr;
    if (host->heapBytes_ + size > kHeapLimit) return nullptr;
    auto* header = static_cast<HeapHeader*>(std::malloc(sizeof(HeapHeader) + size));
    if (header == nullptr) return nullptr;
    header->size = size;
    host->heapBytes_ += size;
    return header + 1;
}

void HeapFree(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    auto* host = static_cast<ScriptHost*>(udata);
    auto* header = static_cast<HeapHeader*>(ptr) - 1;
    host->heapBytes_ -= header->size;
    std::free(header);
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
    auto* host = static_cast<ScriptHost*>(udata);
    if (ptr == nullptr) return HeapAlloc(udata, size);
    if (size == 0) {
        HeapFree(udata, ptr);
        return nullptr;
    }
    auto* header = static_cast<HeapHeader*>(ptr) - 1;
    size_t old = header->size;
    if (size > old && host->heapBytes_ + (size - old) > kHeapLimit) return nullptr;
    auto* grown = static_cast<HeapHeader*>(std::realloc(header, sizeof(HeapHeader) + size));
    if (grown == nullptr) return nullptr;
    grown->size = size;
    host->heapBytes_ = host->heapBytes_ - old + size;
    return grown + 1;
}
ScriptHost::ScriptHost(Document& doc, ScriptHostClient& client) : doc_(doc), client_(client) {
    global_.host = this;
    doc_.setNodeGoneHook([this](uint64_t id) {
        if (!tearingDown_) goneNodes_.push_back(id);
    });
    ctx_ = duk_create_heap(&HeapAlloc, &HeapRealloc, &HeapFree, this, &Fatal);
    if (ctx_ == nullptr) return;
    global_.ctx = ctx_;
    duk_push_global_stash(ctx_);
    duk_push_object(ctx_);
    duk_put_prop_string(ctx_, -2, kStashCache);
    duk_push_object(ctx_);
    duk_put_prop_string(ctx_, -2, kStashHost);
    duk_push_array(ctx_);
    duk_put_prop_string(ctx_, -2, kStashValues);
    duk_pop(ctx_);

    // Evaluate the prelude and call it with the natives, the global object and the host table.
    duk_push_string(ctx_, "prelude");
    if (duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_EVAL, kScriptPrelude,
                                      std::strlen(kScriptPrelude)) != 0 ||
        duk_pcall(ctx_, 0) != 0) {
        reportError(ctx_, "prelude");
        duk_pop(ctx_);
        return;
    }
    PushDomNatives(ctx_);
    duk_push_global_object(ctx_);
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kStashHost);
    duk_remove(ctx_, -2);
    if (duk_pcall(ctx_, 3) != 0) reportError(ctx_, "prelude");
    duk_pop(ctx_);
}

ScriptHost::~ScriptHost() {
    tearingDown_ = true;
    doc_.setNodeGoneHook(nullptr);
    if (ctx_ != nullptr) duk_destroy_heap(ctx_);
    ctx_ = nullptr;
}

ScriptHost* ScriptHost::fromContext(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<ScriptHost*>(funcs.udata);
}

void ScriptHost::reportError(duk_context* ctx, const char* where) {
    std::string text;
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "stack");
        if (duk_is_string(ctx, -1)) text = ScriptString(ctx, -1);
        duk_pop(ctx);
    }
    if (text.empty()) text = ScriptString(ctx, -1);
    if (text.size() > 4096) text.resize(4096);
    EngineLog(std::string("script error in ") + where + ": " + text);
}

void ScriptHost::runScript(const std::string& code, const std::string& source) {
    if (ctx_ == nullptr) return;
    ++depth_;
    PushScriptString(ctx_, source);
    if (duk_pcompile_lstring_filename(ctx_, 0, code.data(), code.size()) != 0 ||
        duk_pcall(ctx_, 0) != 0) {
        reportError(ctx_, source.c_str());
    }
    duk_pop(ctx_);
    --depth_;
}

jsValue ScriptHost::evaluate(const std::string& code) {
    if (ctx_ == nullptr) return jsv::Make(jsv::Undefined);
    ++depth_;
    jsValue result = jsv::Make(jsv::Undefined);
    duk_push_string(ctx_, "runJS");
    if (duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_EVAL, code.data(), code.size()) != 0 ||
        duk_pcall(ctx_, 0) != 0) {
        reportError(ctx_, "runJS");
    } else {
        result = keepValue(-1);
    }
    duk_pop(ctx_);
    --depth_;
    return result;
}

void ScriptHost::pushNode(duk_context* ctx, Node* node) {
    if (node == nullptr) {
        duk_push_null(ctx);
        return;
    }
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kStashCache);
    duk_push_number(ctx, static_cast<double>(node->id()));
    if (duk_get_prop(ctx, -2)) {
        duk_replace(ctx, -3);
        duk_pop(ctx);
        return;
    }
    duk_pop(ctx);
    // [stash cache] -> a new wrapper
    duk_push_object(ctx);
    duk_get_prop_string(ctx, -3, kStashProtos);
    int kind = node->type() == NodeType::Element   ? 0
               : node->type() == NodeType::Text    ? 1
               : node->type() == NodeType::Comment ? 2
                                                   : 3;
    if (duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(kind))) {
        duk_set_prototype(ctx, -3);
        duk_pop(ctx);
    } else {
        duk_pop_2(ctx);
    }
    duk_push_pointer(ctx, new std::shared_ptr<Node>(node->ptr()));
    duk_put_prop_string(ctx, -2, kNodeBox);
    duk_push_c_function(ctx, &FinalizeNode, 1);
    duk_set_finalizer(ctx, -2);
    duk_push_number(ctx, static_cast<double>(node->id()));
    duk_dup(ctx, -2);
    duk_put_prop(ctx, -4);
    wrapped_[node->id()] = node->ptr();
    duk_replace(ctx, -3);
    duk_pop(ctx);
}

Node* ScriptHost::nodeAt(duk_context* ctx, duk_idx_t index) {
    if (!duk_is_object(ctx, index)) return nullptr;
    Node* node = nullptr;
    if (duk_get_prop_string(ctx, index, kNodeBox)) {
        auto* box = static_cast<std::shared_ptr<Node>*>(duk_get_pointer(ctx, -1));
        if (box != nullptr) node = box->get();
    }
    duk_pop(ctx);
    return node;
}

int ScriptHost::setTimer(int delayMs, bool repeat) {
    if (timers_.size() >= kMaxTimers) return 0;
    int id = nextTimer_++;
    if (nextTimer_ <= 0) nextTimer_ = 1;
    Timer t;
    t.interval = repeat ? std::max(delayMs, 1) : delayMs;
    t.due = NowMs() + delayMs;
    t.repeat = repeat;
    t.order = timerOrder_++;
    timers_[id] = t;
    return id;
}

void ScriptHost::clearTimer(int id) {
    timers_.erase(id);
}

void ScriptHost::runDueTimers(int64_t nowMs) {
    if (ctx_ == nullptr || timers_.empty()) return;
    std::vector<std::pair<std::pair<int64_t, uint64_t>, int>> due;
    for (const auto& [id, t] : timers_) {
        if (t.due <= nowMs) due.push_back({{t.due, t.order}, id});
    }
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        int id = entry.second;
        auto found = timers_.find(id);
        if (found == timers_.end()) continue;  // cleared by an earlier timer
        bool repeat = found->second.repeat;
        if (repeat) {
            found->second.due = nowMs + found->second.interval;
            found->second.order = timerOrder_++;
        } else {
            timers_.erase(found);
        }
        ++depth_;
        duk_push_global_stash(ctx_);
        duk_get_prop_string(ctx_, -1, kStashHost);
        duk_get_prop_string(ctx_, -1, "runTimer");
        duk_push_int(ctx_, id);
        duk_push_boolean(ctx_, repeat);
        if (duk_pcall(ctx_, 2) != 0) reportError(ctx_, "timer");
        duk_pop_3(ctx_);
        --depth_;
    }
}

void ScriptHost::pushEventInit(const EventInit& init) {
    duk_push_object(ctx_);
    auto putBool = [&](const char* name, bool v) {
        duk_push_boolean(ctx_, v);
        duk_put_prop_string(ctx_, -2, name);
    };
    auto putInt = [&](const char* name, int v) {
        duk_push_int(ctx_, v);
        duk_put_prop_string(ctx_, -2, name);
    };
    PushScriptString(ctx_, init.type);
    duk_put_prop_string(ctx_, -2, "type");
    putBool("bubbles", init.bubbles);
    putBool("cancelable", init.cancelable);
    putBool("mouse", init.mouse);
    putBool("keyboard", init.keyboard);
    putBool("wheel", init.wheel);
    if (init.mouse || init.wheel) {
        putInt("clientX", init.clientX);
        putInt("clientY", init.clientY);
        putInt("screenX", init.clientX);
        putInt("screenY", init.clientY);
        putInt("button", init.button);
        putInt("buttons", init.buttons);
        putInt("detail", init.detail);
        pushNode(ctx_, init.relatedTarget);
        duk_put_prop_string(ctx_, -2, "relatedTarget");
    }
    if (init.wheel) {
        duk_push_number(ctx_, init.deltaY);
        duk_put_prop_string(ctx_, -2, "deltaY");
    }
    if (init.keyboard) {
        putInt("keyCode", init.keyCode);
        putInt("charCode", init.charCode);
        PushScriptString(ctx_, init.key);
        duk_put_prop_string(ctx_, -2, "key");
        putBool("repeat", init.repeat);
    }
    putBool("ctrlKey", init.ctrlKey);
    putBool("shiftKey", init.shiftKey);
    putBool("altKey", init.altKey);
}

bool ScriptHost::dispatch(Node* target, const EventInit& init) {
    if (ctx_ == nullptr) return true;
    ++depth_;
    bool notCancelled = true;
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kStashHost);
    duk_get_prop_string(ctx_, -1, "dispatch");
    pushNode(ctx_, target);
    pushEventInit(init);
    if (duk_pcall(ctx_, 2) != 0) {
        reportError(ctx_, init.type.c_str());
    } else {
        notCancelled = duk_to_boolean(ctx_, -1);
    }
    duk_pop_3(ctx_);
    --depth_;
    return notCancelled;
}

void ScriptHost::dispatchToWindow(const std::string& type) {
    EventInit init;
    init.type = type;
    init.bubbles = false;
    init.cancelable = false;
    dispatch(nullptr, init);
}

void ScriptHost::dispatchToDocument(const std::string& type) {
    EventInit init;
    init.type = type;
    init.bubbles = true;
    init.cancelable = false;
    dispatch(doc_.root(), init);
}

void ScriptHost::setReadyState(const char* state) {
    if (ctx_ == nullptr) return;
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kStashHost);
    duk_push_string(ctx_, state);
    duk_put_prop_string(ctx_, -2, "readyState");
    duk_pop_2(ctx_);
}

void ScriptHost::collect() {
    if (ctx_ == nullptr || depth_ > 0) return;
    duk_push_global_stash(ctx_);
    if (!goneNodes_.empty()) {
        duk_get_prop_string(ctx_, -1, kStashHost);
        duk_get_prop_string(ctx_, -1, "forget");
        duk_push_array(ctx_);
        for (size_t i = 0; i < goneNodes_.size(); ++i) {
            duk_push_number(ctx_, static_cast<double>(goneNodes_[i]));
            duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(i));
        }
        goneNodes_.clear();
        if (duk_pcall(ctx_, 1) != 0) reportError(ctx_, "cleanup");
        duk_pop_2(ctx_);
    }
    // Wrappers of nodes outside the document are let go; script that still holds one keeps it.
    duk_get_prop_string(ctx_, -1, kStashCache);
    for (auto it = wrapped_.begin(); it != wrapped_.end();) {
        Node::Ptr node = it->second.lock();
        if (node && node->isConnected()) {
            ++it;
            continue;
        }
        duk_push_number(ctx_, static_cast<double>(it->first));
        duk_del_prop(ctx_, -2);
        it = wrapped_.erase(it);
    }
    duk_pop_2(ctx_);
}

jsValue ScriptHost::keepValue(duk_idx_t index) {
    if (ctx_ == nullptr) return jsv::Make(jsv::Undefined);
    duk_context* ctx = ctx_;
    switch (duk_get_type(ctx, index)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NONE:
            return jsv::Make(jsv::Undefined);
        case DUK_TYPE_NULL:
            return jsv::Make(jsv::Null);
        case DUK_TYPE_BOOLEAN:
            return jsv::Make(duk_get_boolean(ctx, index) ? jsv::True : jsv::False);
        case DUK_TYPE_NUMBER: {
            double d = duk_get_number(ctx, index);
            if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d) &&
                !(d == 0 && std::signbit(d))) {
                return jsv::FromInt(static_cast<int32_t>(d));
            }
            return jsv::FromDouble(d);
        }
        default:
            break;
    }
    duk_idx_t absolute = duk_normalize_index(ctx, index);
    uint32_t slot = nextSlot_;
    nextSlot_ = (nextSlot_ + 1) % slotGen_.size();
    uint32_t gen = (slotGen_[slot] + 1) & 0x3FFFFFFF;
    slotGen_[slot] = gen;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kStashValues);
    duk_dup(ctx, absolute);
    duk_put_prop_index(ctx, -2, slot);
    duk_pop_2(ctx);
    return jsv::FromSlot(slot, gen);
}

void ScriptHost::pushValue(duk_context* ctx, jsValue v) {
    if (!jsv::IsTagged(v)) {
        duk_push_number(ctx, jsv::DoubleOf(v));
        return;
    }
    switch (jsv::KindOf(v)) {
        case jsv::Null:
            duk_push_null(ctx);
            return;
        case jsv::True:
            duk_push_true(ctx);
            return;
        case jsv::False:
            duk_push_false(ctx);
            return;
        case jsv::Int:
            duk_push_int(ctx, jsv::IntOf(v));
            return;
        case jsv::Slot: {
            uint32_t slot = jsv::SlotIndex(v);
            if (slot >= slotGen_.size() || slotGen_[slot] != jsv::SlotGeneration(v)) break;
            duk_push_global_stash(ctx);
            duk_get_prop_string(ctx, -1, kStashValues);
            duk_get_prop_index(ctx, -1, slot);
            duk_replace(ctx, -3);
            duk_pop(ctx);
            return;
        }
        default:
            break;
    }
    duk_push_undefined(ctx);
}

const wchar_t* ScriptHost::keepText(std::wstring text) {
    std::wstring& slot = texts_[nextText_];
    nextText_ = (nextText_ + 1) % texts_.size();
    slot = std::move(text);
    return slot.c_str();
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace webengine
