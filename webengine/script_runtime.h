// The script engine of the calling thread: one context, made on first use and kept until the
// thread ends, shared by the pages shown on that thread (each page has its own global). It also
// keeps the time limit: a watchdog thread interrupts an outermost call into script that has used
// more processor time than the limit (so a busy machine does not cut short a script that would
// finish), or that is still running when five times the limit has passed, and the call then ends
// with no way for the page to catch it.
#pragma once

#include <jsapi.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace webengine {

class PageScript;

class ScriptRuntime {
  public:
    // The calling thread's engine, or null when it cannot be started.
    static ScriptRuntime* ForThisThread();
    // Initialises the engine for the whole process, once; false when it cannot start.
    static bool InitialiseEngine();

    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    JSContext* context() const { return cx_; }

    // Brackets every call into script; the limit applies to the outermost one.
    void enterCall(int limitMs);
    void leaveCall();
    // Whether the current outermost call was stopped for running too long.
    bool stoppedForTime() const { return expired_.load(); }

    // Native code that script calls (the embedder's bound functions) does not count against the
    // limit: the clock stops until the native call returns, and script it runs has a limit of
    // its own.
    struct Paused {
        int depth;
        int64_t remainingMs;
        int64_t remainingWallMs;
    };
    Paused pauseLimit();
    void resumeLimit(const Paused& paused);

    // Pages register themselves; a page still alive when the thread ends (a view never
    // destroyed) is told to let go of the engine before the engine goes.
    void addPage(PageScript* page) { pages_.push_back(page); }
    void removePage(PageScript* page);

    ~ScriptRuntime();

  private:
    ScriptRuntime() = default;
    bool start();
    void watch();
    void arm(int64_t budgetMs, int64_t wallMs);
    // Processor time used by the script's thread so far.
    int64_t scriptCpuMs() const;
    static bool OnInterrupt(JSContext* cx);

    JSContext* cx_ = nullptr;
    int depth_ = 0;
    std::vector<PageScript*> pages_;
    std::atomic<bool> expired_{false};

    std::mutex lock_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool quit_ = false;
    clockid_t scriptClock_ = CLOCK_MONOTONIC;
    int64_t startCpuMs_ = 0;
    int64_t budgetMs_ = 0;
    int64_t wallDeadlineMs_ = 0;
    std::thread watchdog_;
};

}  // namespace webengine
