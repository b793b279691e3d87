/*
 * Runs a repair or an undo on a detached worker, one at a time, through an atomic claim flag that
 * the worker releases as its last step. The hosts file is touched only under m_rewriteGuard, which
 * shutdown takes to stop further rewrites. Progress and the finish reach the page through
 * synchronous messages to the main window.
 */
#include "app/repair_task.h"

#include <system_error>
#include <thread>

#include "app/hosts_fixer.h"
#include "app/progress_record.h"
#include "app/run_state.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "sys/text_convert.h"

RepairTask& RepairTask::Instance() {
    static RepairTask instance;
    return instance;
}

bool RepairTask::Start(const RepairOptions& options) {
    return StartClaiming([this, options] { RunClaimed(options); });
}

bool RepairTask::StartUndo() {
    return StartClaiming([this] { UndoClaimed(); });
}

bool RepairTask::StartClaiming(std::function<void()> work) {
    bool idle = false;
    // Claims the flag only when it was false; a start while one runs returns false and changes
    // nothing.
    if (!m_bRunning.compare_exchange_strong(idle, true)) return false;
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        // A thread that could not be created releases the claim, so a later start can still
        // succeed.
        m_bRunning.store(false);
        return false;
    }
    return true;
}

void RepairTask::Run(const RepairOptions& options) {
    bool idle = false;
    if (!m_bRunning.compare_exchange_strong(idle, true)) return;
    RunClaimed(options);
}

void RepairTask::RunClaimed(const RepairOptions& options) {
    SendProgress(80, kProgressTipWorking);
    // Stays kWriteFailed when shutdown has begun and the repair is skipped.
    RepairFailure failure = RepairFailure::kWriteFailed;
    {
        std::lock_guard<std::mutex> guard(m_rewriteGuard);
        if (!m_bShuttingDown) failure = m_hostsRepair.Repair(options.hostsPath);
    }
    // The pause comes after the guard is released, so shutdown never waits for it.
    Sleep(options.pauseMs);
    const bool done = failure == RepairFailure::kNone;
    SendProgress(100, done ? kProgressTipDone : FailureLine(failure), failure);
    // Stored before the finish message, so the close handler reading these values sees this run's
    // outcome.
    g_nRunResult.store(kRunFinished);
    g_nRepairFailure.store(static_cast<int32_t>(failure));
    if (done) g_bRepairDone.store(1);
    SendMessageW(g_hMainWnd, WM_CHECK_FINISH, done ? kFinishRepaired : kFinishRepairFailed, 0);
    // Only now may another run start: its first record must reach the page after this finish.
    m_bRunning.store(false);
}

void RepairTask::UndoClaimed() {
    RepairFailure failure = RepairFailure::kWriteFailed;
    {
        std::lock_guard<std::mutex> guard(m_rewriteGuard);
        if (!m_bShuttingDown) failure = m_hostsRepair.Undo();
    }
    const bool undone = failure == RepairFailure::kNone;
    // The host is told the repair took effect only while it still does.
    if (undone) g_bRepairDone.store(0);
    SendProgress(100, undone ? kProgressTipUndone : FailureLine(failure), failure);
    SendMessageW(g_hMainWnd, WM_CHECK_FINISH, undone ? kFinishUndone : kFinishUndoFailed, 0);
    m_bRunning.store(false);
}

void RepairTask::FinishRewritesForShutdown() {
    std::lock_guard<std::mutex> guard(m_rewriteGuard);
    m_bShuttingDown = true;
}

void RepairTask::SendProgress(int value, const std::wstring& tip, RepairFailure failure) {
    // The tip goes to ANSI for the record, and the record back to wide text for the page.
    std::wstring json =
        AnsiToWide(WriteProgressRecord(value, WideToAnsi(tip), FailureCode(failure)));
    // Both texts live until the send returns, which is when the page has run the function.
    SendMessageW(g_hMainWnd, WM_CALL_PAGE, reinterpret_cast<WPARAM>(kRenderMainFunction),
                 reinterpret_cast<LPARAM>(json.c_str()));
}
