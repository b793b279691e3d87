// The page's script: what the view asks of the script engine that runs the page (document,
// window, timers, events, storage and the embedder's bound functions). Nothing here names the
// engine, so another engine can stand behind the same calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "webengine/dom.h"
#include "webengine/page_renderer.h"
#include "webengine/web_engine.h"

namespace webengine {
class ScriptHost;
}

// A script state handed to the embedder: the page's global state, or one native call with its
// arguments (kept by the engine behind `call`).
struct jsExecStateRecord {
    webengine::ScriptHost* host = nullptr;
    const void* call = nullptr;
    int argc = 0;
};

namespace webengine {

// What script asks of the view that shows the page.
class ScriptHostClient {
  public:
    // Brings layout up to date so that geometry read by script is current.
    virtual void flushLayout() = 0;
    virtual bool elementBox(uint64_t nodeId, Box& box) = 0;
    virtual void scrollPosition(int& x, int& y) = 0;
    virtual void scrollTo(int x, int y) = 0;
    virtual void viewSize(int& width, int& height) = 0;
    // Device pixels per CSS pixel (window.devicePixelRatio).
    virtual double deviceScale() = 0;
    virtual std::string pageUrl() = 0;
    virtual void navigate(const std::string& url) = 0;
    virtual void setFocusedNode(Node* node) = 0;
    virtual Node* focusedNode() = 0;
    virtual bool viewHasFocus() = 0;

  protected:
    ~ScriptHostClient() = default;
};

struct EventInit {
    std::string type;
    bool bubbles = true;
    bool cancelable = true;
    int clientX = 0;
    int clientY = 0;
    int button = 0;
    int buttons = 0;
    int detail = 0;
    int keyCode = 0;
    int charCode = 0;
    std::string key;
    bool ctrlKey = false;
    bool shiftKey = false;
    bool altKey = false;
    bool repeat = false;
    double deltaY = 0;
    // Only related to mouseover/mouseout: the element the pointer came from or goes to.
    Node* relatedTarget = nullptr;
    bool mouse = false;
    bool keyboard = false;
    bool wheel = false;
};

struct NativeBinding {
    std::string name;
    jsNativeFunction fn;
    unsigned int argCount;
};

class ScriptHost {
  public:
    // How much processor time one call into script may use before it is stopped; the page gets
    // an error. Time in the embedder's bound functions does not count.
    static constexpr int kRunLimitMs = 2000;

    virtual ~ScriptHost() = default;

    // False when the engine could not be set up; the page then runs without script.
    virtual bool ok() const = 0;
    virtual void installBindings(const std::vector<NativeBinding>& bindings) = 0;

    // Runs a page script; errors go to the debug output.
    virtual void runScript(const std::string& code, const std::string& source) = 0;
    virtual jsValue evaluate(const std::string& code) = 0;

    // Returns false when a listener cancelled the event.
    virtual bool dispatch(Node* target, const EventInit& init) = 0;
    void dispatchToWindow(const std::string& type);
    void dispatchToDocument(const std::string& type);
    // document.readyState as script sees it.
    virtual void setReadyState(const char* state) = 0;

    // Runs timers due at nowMs (steady clock milliseconds), each at most once.
    virtual void runDueTimers(int64_t nowMs) = 0;
    virtual bool hasTimers() const = 0;
    // Drops what is kept for nodes that went away or left the tree, and saves what the page
    // stored; call outside script.
    virtual void collect() = 0;

    // The embedder's view of values: states, arguments, conversions and new strings. A value
    // that is stale (from an earlier page, or overwritten since) reads as undefined.
    virtual jsExecState globalState() = 0;
    virtual jsValue argument(jsExecState es, int index) = 0;
    virtual double toNumber(jsValue v) = 0;
    virtual bool toBoolean(jsValue v) = 0;
    virtual std::string toText(jsValue v) = 0;
    virtual jsValue makeString(const std::string& utf8) = 0;

  protected:
    explicit ScriptHost(Document& doc) : doc_(doc) {}
    Document& doc_;
};

// The page's script host on the engine this build uses; ok() says whether it could be made.
std::unique_ptr<ScriptHost> CreateScriptHost(Document& doc, ScriptHostClient& client);

// Bound native functions, shared by every view. A name bound again takes the new function.
void RegisterBinding(const char* name, jsNativeFunction fn, unsigned int argCount);
std::vector<NativeBinding> RegisteredBindings();

// The clock of script timers: steady milliseconds.
int64_t NowMs();

}  // namespace webengine
