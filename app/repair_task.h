// The repair run: tell the page it is working, rewrite the hosts file, pause, tell the page how
// it went (done, or why not), record the outcome and ask the main window to end the run in the
// page. The undo of a repair runs on the same kind of worker and ends the same way.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "app/hosts_repair.h"
#include "platform/win_base.h"

// The fixed pause between the rewrite and the last progress record.
constexpr DWORD kRepairPauseMs = 4000;

// "Changing the IE browser settings, please wait..." and "Repair complete, reopen IE to check".
constexpr const wchar_t kProgressTipWorking[] = L"正在更改IE浏览器设置，请稍后...";
constexpr const wchar_t kProgressTipDone[] = L"修复完成，请重新打开IE浏览器验证效果";
// "The repair is undone: the hosts file is back as it was before."
constexpr const wchar_t kProgressTipUndone[] = L"已撤销修复，hosts文件已恢复为修复前的内容。";
constexpr const wchar_t kRenderMainFunction[] = L"RenderMain";

struct RepairOptions {
    std::string hostsPath = IEFIX_HOSTS_FILE;
    DWORD pauseMs = kRepairPauseMs;
};

class RepairTask {
  public:
    static RepairTask& Instance();

    // Starts the procedure on a detached worker thread, unless a run is already under way: two
    // runs must never rewrite the hosts file at once. Returns whether a worker was started.
    bool Start(const RepairOptions& options = {});
    // The procedure, on the calling thread (the worker's own procedure). Returns at once, doing
    // nothing, while another run is under way. The run counts as done (g_bRepairDone) only when
    // the hosts file read back maps the host to loopback; otherwise the last record carries the
    // reason and the finish message says the run failed.
    void Run(const RepairOptions& options = {});
    // Starts the undo of the last repair on a detached worker, unless a run or undo is under
    // way; its outcome reaches the page as one record and the finish message.
    bool StartUndo();
    // Sends one progress record to the main window and returns once the page has run it; with a
    // failure, the record carries its code.
    void SendProgress(int value, const std::wstring& tip,
                      RepairFailure failure = RepairFailure::kNone);

    // For the program's shutdown: waits until a hosts rewrite under way has ended and lets no
    // new one begin, so the process never ends in the middle of one. A worker in its pause or
    // waiting for the page is not waited for.
    void FinishRewritesForShutdown();

    // True from the start of a run until its finish message has been handled.
    bool IsRunning() const { return m_bRunning.load(); }

    RepairTask(const RepairTask&) = delete;
    RepairTask& operator=(const RepairTask&) = delete;

  private:
    RepairTask() = default;
    bool StartClaiming(std::function<void()> work);
    void RunClaimed(const RepairOptions& options);
    void UndoClaimed();

    std::atomic<bool> m_bRunning{false};
    std::mutex m_rewriteGuard;
    bool m_bShuttingDown = false;  // guarded by m_rewriteGuard
    HostsRepair m_hostsRepair;     // used under m_rewriteGuard
};
