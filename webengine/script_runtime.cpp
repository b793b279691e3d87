#include "webengine/script_runtime.h"

#include <js/Initialization.h>
#include <js/Stack.h>
#include <jsfriendapi.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "webengine/engine_log.h"
#include "webengine/script_host_internal.h"
#include "webengine/script_startup_cache.h"

namespace webengine {

namespace {

// The engine's own heap limit for all pages of a thread together.
constexpr uint32_t kHeapLimit = 256u * 1024u * 1024u;
// However busy the machine, a call is stopped once this many times its limit has passed.
constexpr int64_t kWallFactor = 5;
// How deep native recursion may go before script gets a "too much recursion" error.
constexpr size_t kStackQuota = 1024 * 1024;

// Contexts of all threads; the engine is shut down at exit only when none is left.
std::atomic<int> g_contexts{0};

bool InitialiseOnce() {
    static const bool ready = [] {
        RegisterEngineBuildIdentity();
        if (!JS_Init()) return false;
        std::atexit([] {
            if (g_contexts.load() == 0) JS_ShutDown();
        });
        return true;
    }();
    return ready;
}

// Deletes the thread's engine when the thread ends (for the main thread: at exit).
struct RuntimeHolder {
    ScriptRuntime* runtime = nullptr;
    bool failed = false;
    ~RuntimeHolder() { delete runtime; }
};

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sets up the engine's library code, from the cache beside the executable when there is a usable
// one, else by compiling it.
bool SetUpEngineLibraryCode(JSContext* cx) {
    const std::string_view code = StartupCodeBesideExecutable();
    return JS::InitSelfHostedCode(
        cx, JS::SelfHostedCache(reinterpret_cast<const uint8_t*>(code.data()), code.size()));
}

}  // namespace

bool ScriptRuntime::InitialiseEngine() {
    return InitialiseOnce();
}

ScriptRuntime* ScriptRuntime::ForThisThread() {
    thread_local RuntimeHolder holder;
    if (holder.runtime != nullptr || holder.failed) return holder.runtime;
    std::unique_ptr<ScriptRuntime> made(new ScriptRuntime());
    if (!made->start()) {
        holder.failed = true;
        EngineLog("the script engine cannot start; pages run without script");
        return nullptr;
    }
    holder.runtime = made.release();
    return holder.runtime;
}

bool ScriptRuntime::start() {
    if (!InitialiseEngine()) return false;
    cx_ = JS_NewContext(kHeapLimit);
    if (cx_ == nullptr) return false;
    JS_SetNativeStackQuota(cx_, kStackQuota);
    if (!js::UseInternalJobQueues(cx_) || !SetUpEngineLibraryCode(cx_) ||
        !JS_AddInterruptCallback(cx_, &OnInterrupt)) {
        JS_DestroyContext(cx_);
        cx_ = nullptr;
        return false;
    }
    ++g_contexts;
    if (pthread_getcpuclockid(pthread_self(), &scriptClock_) != 0) scriptClock_ = CLOCK_MONOTONIC;
    JS_SetContextPrivate(cx_, this);
    watchdog_ = std::thread([this] { watch(); });
    return true;
}

ScriptRuntime::~ScriptRuntime() {
    // Pages still alive let go of the engine now; their nodes are released by the last
    // collection below, while their documents still stand.
    std::vector<PageScript*> pages;
    pages.swap(pages_);
    for (PageScript* page : pages) page->engineGone();
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    if (cx_ != nullptr) {
        JS_DestroyContext(cx_);
        --g_contexts;
    }
}

void ScriptRuntime::removePage(PageScript* page) {
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (*it == page) {
            pages_.erase(it);
            return;
        }
    }
}

int64_t ScriptRuntime::scriptCpuMs() const {
    timespec ts{};
    if (clock_gettime(scriptClock_, &ts) != 0) return SteadyMs();
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ScriptRuntime::arm(int64_t budgetMs, int64_t wallMs) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        armed_ = true;
        startCpuMs_ = scriptCpuMs();
        budgetMs_ = std::max<int64_t>(budgetMs, 0);
        wallDeadlineMs_ = SteadyMs() + std::max<int64_t>(wallMs, 0);
    }
    wake_.notify_all();
}

ScriptRuntime::Paused ScriptRuntime::pauseLimit() {
    Paused paused{depth_, 0, 0};
    depth_ = 0;
    std::lock_guard<std::mutex> hold(lock_);
    if (armed_) {
        paused.remainingMs = budgetMs_ - (scriptCpuMs() - startCpuMs_);
        paused.remainingWallMs = wallDeadlineMs_ - SteadyMs();
    }
    armed_ = false;
    return paused;
}

void ScriptRuntime::resumeLimit(const Paused& paused) {
    depth_ = paused.depth;
    if (depth_ > 0) arm(paused.remainingMs, paused.remainingWallMs);
}

void ScriptRuntime::enterCall(int limitMs) {
    if (depth_++ > 0) return;
    expired_ = false;
    arm(limitMs, static_cast<int64_t>(limitMs) * kWallFactor);
}

void ScriptRuntime::leaveCall() {
    if (--depth_ > 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = false;
}

void ScriptRuntime::watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
        if (!armed_) {
            wake_.wait(hold);
            continue;
        }
        // The script's thread can use no more processor time than has passed, so waiting for
        // what is left of the budget never oversleeps it.
        int64_t left =
            std::min(budgetMs_ - (scriptCpuMs() - startCpuMs_), wallDeadlineMs_ - SteadyMs());
        if (left > 0) {
            wake_.wait_for(hold, std::chrono::milliseconds(left));
            continue;
        }
        // The same call has used up its budget: stop it, once.
        armed_ = false;
        expired_ = true;
        JS_RequestInterruptCallback(cx_);
    }
}

bool ScriptRuntime::OnInterrupt(JSContext* cx) {
    auto* self = static_cast<ScriptRuntime*>(JS_GetContextPrivate(cx));
    return self == nullptr || !self->expired_.load();
}

}  // namespace webengine
