// The page script host on SpiderMonkey, shared by the files of the host: the page's global and
// its wrappers of nodes, the values handed to the embedder, timers, and the natives the prelude
// builds the document model from.
#pragma once

#include <jsapi.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "webengine/script_host.h"
#include "webengine/script_runtime.h"
#include "webengine/script_storage.h"

namespace webengine {

class PageScript final : public ScriptHost {
  public:
    PageScript(Document& doc, ScriptHostClient& client);
    ~PageScript() override;

    bool ok() const override { return cx_ != nullptr && global_ != nullptr; }
    void installBindings(const std::vector<NativeBinding>& bindings) override;
    void runScript(const std::string& code, const std::string& source) override;
    jsValue evaluate(const std::string& code) override;
    bool dispatch(Node* target, const EventInit& init) override;
    void setReadyState(const char* state) override;
    void runDueTimers(int64_t nowMs) override;
    bool hasTimers() const override { return !timers_.empty(); }
    void collect() override;
    jsExecState globalState() override { return &global_state_; }
    jsValue argument(jsExecState es, int index) override;
    double toNumber(jsValue v) override;
    bool toBoolean(jsValue v) override;
    std::string toText(jsValue v) override;
    jsValue makeString(const std::string& utf8) override;

    // The host of the page whose script runs now.
    static PageScript* Current(JSContext* cx);
    // The thread's engine is going (the thread ends with this page still alive): everything the
    // page keeps in it is let go, and the page runs without script from now on.
    void engineGone();
    ScriptRuntime* runtime() const { return runtime_; }

    // Called by the natives.
    Document& document() { return doc_; }
    ScriptHostClient& client() { return client_; }
    JSContext* context() const { return cx_; }
    // The node's wrapper (one per node while the node is in the tree); null for no node.
    bool wrapNode(Node* node, JS::MutableHandleValue out);
    static Node* NodeOf(JS::HandleValue v);
    static Node* NodeOf(JSObject* wrapper);
    // Prototypes of wrappers by kind: element, text, comment, document, fragment.
    void setPrototypes(const std::array<JSObject*, 5>& protos);
    int setTimer(int delayMs, bool repeat);
    void clearTimer(int id);
    // Writes the error (an exception value) to the debug output, with where it happened.
    void reportError(JS::HandleValue error, const char* where);
    ScriptStorage& storage(bool local);
    // Keeps a script value for the embedder in a slot of this host, and reads it back.
    jsValue keepValue(JS::HandleValue v);
    bool readValue(jsValue v, JS::MutableHandleValue out);

  private:
    // Brackets one call into script: the realm, the time limit, and the page's promise jobs once
    // the outermost call ends.
    class CallScope {
      public:
        explicit CallScope(PageScript& host);
        ~CallScope();

      private:
        PageScript& host_;
        JSAutoRealm realm_;
    };
    struct Timer {
        int64_t due;
        int interval;
        bool repeat;
        uint64_t order;
    };
    static void Trace(JSTracer* trc, void* data);
    // Drops the page's roots and leaves the engine's list of pages.
    void releaseEngine();
    void reportPending(const char* where);
    bool hostFunction(const char* name, JS::MutableHandleValue out);
    bool callHost(const char* name, const JS::HandleValueArray& args, JS::MutableHandleValue out,
                  const char* where);
    bool runCode(const std::string& code, const char* source, JS::MutableHandleValue result);
    void buildEventInit(const EventInit& init, JS::MutableHandleValue out);

    ScriptHostClient& client_;
    ScriptRuntime* runtime_ = nullptr;
    JSContext* cx_ = nullptr;
    JS::Heap<JSObject*> global_;
    JS::Heap<JSObject*> hostTable_;
    std::array<JS::Heap<JSObject*>, 5> protos_;
    jsExecStateRecord global_state_;
    std::map<int, Timer> timers_;
    int nextTimer_ = 1;
    uint64_t timerOrder_ = 0;
    std::unordered_map<uint64_t, JS::Heap<JSObject*>> wrappers_;
    std::vector<uint64_t> goneNodes_;
    std::array<JS::Heap<JS::Value>, 1024> values_;
    std::array<uint32_t, 1024> slotGen_{};
    uint32_t nextSlot_ = 0;
    int depth_ = 0;
    bool tearingDown_ = false;
    std::shared_ptr<ScriptStorage> session_;
    std::shared_ptr<ScriptStorage> local_;
};

// UTF-8 text of a script value by script conversion; never leaves an exception pending.
std::string ScriptString(JSContext* cx, JS::HandleValue v);
// A script string of UTF-8 text (malformed bytes become U+FFFD); null when out of memory.
JSString* NewScriptString(JSContext* cx, const std::string& utf8);

// An object holding the document-model natives the prelude is called with.
JSObject* NewDomNatives(JSContext* cx);
// The class of node wrappers: one reserved slot holds the node, let go when the wrapper dies.
extern const JSClass kNodeWrapperClass;

}  // namespace webengine
