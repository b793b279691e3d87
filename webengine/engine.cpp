// The engine's entry points and the conversions of script values for native code.
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <string>

#include "webengine/js_value.h"
#include "webengine/script_host.h"
#include "webengine/text_util.h"
#include "webengine/web_engine.h"
#include "webengine/web_view.h"

namespace jsv = webengine::jsv;

namespace {

// Counts wvInit calls not yet matched by wvShutdown; wvCreateWebView refuses to make a view while
// it is zero or less.
std::atomic<int> g_initialised{0};

// Every conversion that needs the engine checks this first and falls back to a fixed answer when
// there is no host.
bool Usable(jsExecState es) {
    return es != nullptr && es->host != nullptr;
}

// Text handed out by jsToStringW: each stays valid until 16 more have been handed out.
const wchar_t* KeepText(std::wstring text) {
    // Each thread has its own ring of 16 strings, so the 17th call on a thread overwrites the text
    // handed out by the first, and callers must copy before then.
    thread_local std::array<std::wstring, 16> texts;
    thread_local size_t next = 0;
    std::wstring& slot = texts[next];
    next = (next + 1) % texts.size();
    slot = std::move(text);
    return slot.c_str();
}

// The value as a double by script conversion; strings and objects go through the engine.
double NumberOf(jsExecState es, jsValue v) {
    // An untagged value is a plain double and is returned as it is; tagged values carry a kind.
    if (!jsv::IsTagged(v)) return jsv::DoubleOf(v);
    switch (jsv::KindOf(v)) {
        case jsv::Int:
            return jsv::IntOf(v);
        case jsv::True:
            return 1;
        case jsv::False:
        case jsv::Null:
            return 0;
        case jsv::Undefined:
            return std::nan("");
        default:
            break;
    }
    // The remaining kinds, such as strings and objects, need the host's conversion; without a host
    // they give NaN, as undefined does.
    if (!Usable(es)) return std::nan("");
    return es->host->toNumber(v);
}

}  // namespace

void wvInit() {
    g_initialised.fetch_add(1);
}

void wvShutdown() {
    // compare_exchange_weak reloads current when it fails, so the loop retries until it decrements
    // or sees zero, and unmatched shutdowns never push the count below zero.
    int current = g_initialised.load();
    while (current > 0 && !g_initialised.compare_exchange_weak(current, current - 1)) {
    }
}

wvWebView* wvCreateWebView() {
    if (g_initialised.load() <= 0) return nullptr;
    // With nothrow, a failed allocation gives null, the same answer as an uninitialised engine.
    return new (std::nothrow) webengine::WebView();
}

void wvDestroyWebView(wvWebView* view) {
    if (view == nullptr) return;
    static_cast<webengine::WebView*>(view)->destroy();
}

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount) {
    webengine::RegisterBinding(name, fn, argCount);
}

jsValue jsArg(jsExecState es, int index) {
    // Negative or out-of-range indices give undefined without reaching the host.
    if (!Usable(es) || index < 0 || index >= es->argc) return jsv::Make(jsv::Undefined);
    return es->host->argument(es, index);
}

int jsArgCount(jsExecState es) {
    return Usable(es) ? es->argc : 0;
}

int jsToInt(jsExecState es, jsValue v) {
    // Int-tagged values skip the double; anything else becomes a number first and is then narrowed
    // by jsv::ToInt32.
    if (jsv::IsTagged(v) && jsv::KindOf(v) == jsv::Int) return jsv::IntOf(v);
    return jsv::ToInt32(NumberOf(es, v));
}

double jsToDouble(jsExecState es, jsValue v) {
    return NumberOf(es, v);
}

bool jsToBoolean(jsExecState es, jsValue v) {
    if (!jsv::IsTagged(v)) {
        double d = jsv::DoubleOf(v);
        // NaN and both zeros are false, as in script.
        return d != 0 && !std::isnan(d);
    }
    switch (jsv::KindOf(v)) {
        case jsv::True:
            return true;
        case jsv::Int:
            return jsv::IntOf(v) != 0;
        // Slot values need the host; without a usable state they are false, and the default case
        // makes false, null, undefined and other kinds false.
        case jsv::Slot: {
            return Usable(es) && es->host->toBoolean(v);
        }
        default:
            return false;
    }
}

const wchar_t* jsToStringW(jsExecState es, jsValue v) {
    static const wchar_t kEmpty[] = L"";
    if (!Usable(es)) {
        // Without a page there is nowhere to keep text; simple values still convert.
        if (jsv::IsTagged(v) && jsv::KindOf(v) == jsv::True) return L"true";
        if (jsv::IsTagged(v) && jsv::KindOf(v) == jsv::False) return L"false";
        if (jsv::IsTagged(v) && jsv::KindOf(v) == jsv::Null) return L"null";
        if (jsv::IsTagged(v) && jsv::KindOf(v) == jsv::Undefined) return L"undefined";
        return kEmpty;
    }
    // The host gives UTF-8; it is widened and parked in the per-thread ring.
    return KeepText(webengine::Utf8ToWide(es->host->toText(v)));
}

jsValue jsTrue() {
    return jsv::Make(jsv::True);
}

jsValue jsFalse() {
    return jsv::Make(jsv::False);
}

jsValue jsUndefined() {
    return jsv::Make(jsv::Undefined);
}

jsValue jsNull() {
    return jsv::Make(jsv::Null);
}

jsValue jsInt(int n) {
    return jsv::FromInt(n);
}

jsValue jsDouble(double d) {
    return jsv::FromDouble(d);
}

jsValue jsStringW(jsExecState es, const wchar_t* text) {
    if (!Usable(es)) return jsv::Make(jsv::Undefined);
    // A null pointer is taken as empty text.
    return es->host->makeString(webengine::WideToUtf8(text != nullptr ? text : L""));
}

bool jsIsNumber(jsValue v) {
    // Any untagged value is a double, NaN included, so it counts as a number along with int-tagged
    // values.
    return !jsv::IsTagged(v) || jsv::KindOf(v) == jsv::Int;
}

bool jsIsUndefined(jsValue v) {
    return jsv::IsTagged(v) && jsv::KindOf(v) == jsv::Undefined;
}
