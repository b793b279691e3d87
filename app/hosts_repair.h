// One repair of the hosts file as the user sees it: a dated backup, the rewrite, and the file
// read back to see that the host really maps to loopback; and the undo of the last repair,
// which puts the backup back only while the file is still exactly what the repair wrote.
#pragma once

#include <mutex>
#include <string>

#include "app/repair_failure.h"

class HostsRepair {
  public:
    // Backs the hosts file at `hostsPath` up, rewrites it and reads it back. kNone only when
    // the file now maps the settings host to loopback; on a failure nothing is changed and the
    // backup made for this attempt is removed again.
    RepairFailure Repair(const std::string& hostsPath);
    // Puts back the backup of the last successful Repair, through the same safe replace, if the
    // file still holds exactly what that repair wrote; kChangedSince otherwise, kNothingToUndo
    // without a repair to undo. A successful undo cannot be undone again.
    RepairFailure Undo();

    // Whether this process plainly lacks the rights to change the hosts file at `hostsPath`
    // (it runs without administrator rights), before anything is tried.
    static bool LacksRights(const std::string& hostsPath);

  private:
    std::mutex m_lock;
    // The last successful repair: the file, its backup and the content it was left with.
    std::string m_hostsPath;
    std::string m_backup;
    std::string m_written;
};
