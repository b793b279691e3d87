/*
 * A single worker thread takes the front of a locked queue, delivers it with the lock released,
 * and then, under the lock again, either drops it or stores it when delivery failed. Drain can
 * take the whole queue away while a delivery runs, so each entry carries a sequence number and the
 * worker settles the front only if it is still the one it sent.
 */
#include "report/tool_log_sender.h"

#include <utility>

#include "report/offline_store.h"
#include "report/tool_log_uploader.h"

ToolLogSender& ToolLogSender::Instance() {
    // A nonzero result from Upload counts as delivered.
    static ToolLogSender* sender = new ToolLogSender(
        [](const ToolLogRecord& record) { return ToolLogUploader::Instance().Upload(record) != 0; },
        &StoreToolLogOffline);
    return *sender;
}

ToolLogSender::ToolLogSender(Deliver deliver, Store store)
    : m_deliver(std::move(deliver)), m_store(std::move(store)), m_thread([this] { Run(); }) {}

ToolLogSender::~ToolLogSender() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ToolLogSender::Send(ToolLogRecord record) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back({m_nextNumber++, std::move(record)});
    }
    m_wake.notify_one();
}

void ToolLogSender::HoldDeliveries(std::chrono::milliseconds longest) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_heldUntil = std::chrono::steady_clock::now() + longest;
}

void ToolLogSender::ResumeDeliveries() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_heldUntil = {};
    }
    m_wake.notify_all();
}

size_t ToolLogSender::Drain(std::chrono::milliseconds budget) {
    ResumeDeliveries();
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait_until(hold, deadline, [this] { return m_queue.empty(); });
    // A local file write; the records behind it must land after it.
    m_idle.wait(hold, [this] { return !m_storing; });
    std::deque<Queued> unsent;
    unsent.swap(m_queue);
    hold.unlock();
    for (const Queued& queued : unsent) m_store(queued.record);
    return unsent.size();
}

void ToolLogSender::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_closing || !m_queue.empty(); });
        if (m_closing) return;
        // While held, the thread sleeps until the hold ends, ResumeDeliveries clears it or the
        // sender closes, then rechecks everything.
        if (std::chrono::steady_clock::now() < m_heldUntil) {
            m_wake.wait_until(hold, m_heldUntil, [this] {
                return m_closing || std::chrono::steady_clock::now() >= m_heldUntil;
            });
            continue;
        }
        // A copy, because Drain may swap the queue out once the lock is released.
        const Queued next = m_queue.front();
        hold.unlock();
        const bool delivered = m_deliver(next.record);
        hold.lock();
        // Drain has stored it meanwhile.
        if (m_queue.empty() || m_queue.front().number != next.number) continue;
        if (!delivered) {
            // Drain waits on this flag so that the records it stores land after this one.
            m_storing = true;
            hold.unlock();
            m_store(next.record);
            hold.lock();
            m_storing = false;
        }
        m_queue.pop_front();
        // Wakes Drain, whose waits end once the queue is empty and no store is under way.
        m_idle.notify_all();
    }
}
