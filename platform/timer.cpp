// Timers: WM_TIMER is made up when the queue is otherwise empty, at most one per timer.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace user {

// Steady-clock milliseconds, so due times do not jump when the wall clock is set; only the
// difference between two readings means anything.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Picks the due timer with the earliest due time among those the filter admits: (HWND)-1 admits
// only thread timers, null admits all, any other handle only that window's timers. Timers not yet
// due lower *nextDue, so the caller learns how long it may sleep. The message range arguments play
// no part.
bool NextTimerMessage(ThreadQueue& q, HWND filter, UINT, UINT, bool remove, MSG* out,
                      uint64_t* nextDue) {
    uint64_t now = NowMs();
    std::lock_guard<std::mutex> l(q.mutex);
    TimerEntry* best = nullptr;
    for (auto& t : q.timers) {
        if (filter == reinterpret_cast<HWND>(-1)) {
            if (t.hwnd) continue;
        } else if (filter && t.hwnd != filter) {
            continue;
        }
        if (t.due <= now) {
            if (!best || t.due < best->due) best = &t;
        } else {
            *nextDue = std::min(*nextDue, t.due);
        }
    }
    // On removal the timer is rescheduled from now, not from its old due time. Period 100, due at
    // 1000, taken at 1350: one WM_TIMER, next due 1450. Without removal it stays due and the next
    // look returns it again.
    if (!best) return false;
    *out = MSG{};
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = best->id;
    out->lParam = reinterpret_cast<LPARAM>(best->proc);
    out->time = GetTickCount();
    // Ticks missed while the thread was busy collapse into this one.
    if (remove) best->due = now + std::max<UINT>(best->period, 1);
    return true;
}

// Drops every timer of hwnd on this queue; a null hwnd drops all thread timers.
void KillTimersOf(ThreadQueue& q, HWND hwnd) {
    std::lock_guard<std::mutex> l(q.mutex);
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                  [&](const TimerEntry& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
}

}  // namespace user

using namespace user;

// Periods below 10 ms are raised to 10 ms, as on Windows.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    ThreadQueue& q = CurrentQueue();
    // A window timer is set only for a live window whose queue is the caller's. The tree lock is
    // released before the queue mutex is taken.
    if (hwnd) {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return 0;
        if (w->queue.get() != &q) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // elapseMs 0 or 5 gives 10; 250 stays 250.
    UINT period = std::max<UINT>(elapseMs, 10);
    std::lock_guard<std::mutex> l(q.mutex);
    if (!hwnd) {
        // Thread timers get an id of their own.
        static std::atomic<UINT_PTR> next{0x7F00};
        // One counter, shared by every thread, hands out thread-timer ids, so a fresh id (the
        // first is 0x7F01) is never one another thread holds. A requested id is kept only when
        // this thread already has a thread timer with it, and that timer is then replaced.
        bool replace = id && std::any_of(q.timers.begin(), q.timers.end(),
                                         [&](auto& t) { return !t.hwnd && t.id == id; });
        if (!replace) id = ++next;
    }
    for (auto& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = period;
            t.proc = proc;
            t.due = NowMs() + period;
            // Bumping signal and notifying wakes a thread waiting for messages, so it sleeps
            // against the new due time.
            q.signal++;
            q.wake.notify_one();
            // Replacing answers 1 for a window timer and the id for a thread timer. A new window
            // timer answers its id, or 1 when the id is 0.
            return hwnd ? 1 : id;
        }
    }
    TimerEntry t;
    t.hwnd = hwnd;
    t.id = id;
    t.period = period;
    t.proc = proc;
    t.due = NowMs() + period;
    q.timers.push_back(t);
    q.signal++;
    q.wake.notify_one();
    return hwnd ? (id ? id : 1) : id;
}

// Looks only at the calling thread's queue. A timer of another thread, or a pair not found, gives
// FALSE.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue& q = CurrentQueue();
    std::lock_guard<std::mutex> l(q.mutex);
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) return FALSE;
    q.timers.erase(it);
    return TRUE;
}
