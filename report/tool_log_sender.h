// The reporting thread: tool-log records go to the server one at a time, in the order they were
// handed over, on a thread of their own, so that whoever reports never waits on the network, a
// proxy script or a name look-up. What the server does not take goes to the offline store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "report/tool_log_record.h"

class ToolLogSender {
  public:
    // Hands one record to the server; true when the server took it.
    using Deliver = std::function<bool(const ToolLogRecord&)>;
    // Keeps one undelivered record.
    using Store = std::function<void(const ToolLogRecord&)>;

    // The process-wide sender, uploading through ToolLogUploader::Instance() and storing with
    // StoreToolLogOffline. Created on first use and never destroyed: its thread may still be
    // waiting on the network when the process ends.
    static ToolLogSender& Instance();

    ToolLogSender(Deliver deliver, Store store);
    // Waits for the delivery under way, then ends the thread; records still queued are dropped
    // (Drain first to keep them).
    ~ToolLogSender();
    ToolLogSender(const ToolLogSender&) = delete;
    ToolLogSender& operator=(const ToolLogSender&) = delete;

    // Queues the record behind those handed over before it. Waits only on the queue's own lock,
    // which is never held across a delivery or a store.
    void Send(ToolLogRecord record);

    // Until ResumeDeliveries(), or until `longest` has passed, records are only queued: the first
    // delivery loads the HTTP stack and may start the proxy-settings reader, work that the
    // window's first frame should not have to share the machine with. Drain resumes them too.
    void HoldDeliveries(std::chrono::milliseconds longest);
    void ResumeDeliveries();

    // Gives the queue until `budget` has passed to empty. Then every record still unsent, the one
    // whose delivery is under way included, is stored on the calling thread, in order; a store
    // the sending thread has begun is finished first. Returns how many records it stored.
    // Sending goes on afterwards; a late answer for a stored record is ignored.
    size_t Drain(std::chrono::milliseconds budget);

  private:
    struct Queued {
        uint64_t number;
        ToolLogRecord record;
    };

    void Run();

    Deliver m_deliver;
    Store m_store;
    std::mutex m_lock;
    std::condition_variable m_wake;  // a record was queued, or the sender is closing
    std::condition_variable m_idle;  // a record left the queue, or a store ended
    std::deque<Queued> m_queue;      // the front stays queued until its outcome is settled
    uint64_t m_nextNumber = 0;
    bool m_storing = false;  // the sending thread is storing the front record
    bool m_closing = false;
    std::chrono::steady_clock::time_point m_heldUntil{};  // no delivery begins before then
    std::thread m_thread;
};
