// The script engine of the calling thread: one context, made on first use and kept until the
// thread ends, shared by the pages shown on that thread (each page has its own global). It also
// keeps the time limit: a watchdog thread interrupts an outermost call into script that runs
// longer than the limit, and the call then ends with no way for the page to catch it.
#pragma once

#include <jsapi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace webengine {

class ScriptRuntime {
  public:
    // The calling thread's engine, or null when it cannot be started.
    static ScriptRuntime* ForThisThread();

    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    JSContext* context() const { return cx_; }

    // Brackets every call into script; the limit applies to the outermost one.
    void enterCall(int limitMs);
    void leaveCall();
    // Whether the current outermost call was stopped for running too long.
    bool stoppedForTime() const { return expired_.load(); }

    // Pages count themselves: a page still alive when the thread ends (a view never destroyed)
    // keeps the engine, since tearing it down would leave the page on freed memory.
    void addPage() { ++pages_; }
    void removePage() { --pages_; }
    bool idle() const { return pages_ == 0; }

    ~ScriptRuntime();

  private:
    ScriptRuntime() = default;
    bool start();
    void watch();
    static bool OnInterrupt(JSContext* cx);

    JSContext* cx_ = nullptr;
    int depth_ = 0;
    int pages_ = 0;
    std::atomic<bool> expired_{false};

    std::mutex lock_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool quit_ = false;
    int64_t deadlineMs_ = 0;
    std::thread watchdog_;
};

}  // namespace webengine
