// Starting a desktop program detached from the tool, as the desktop user who started it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Who a started program runs as, and with which environment.
struct LaunchIdentity {
    bool switchUser = false;  // drop from root to uid/gid/groups below
    unsigned uid = 0;
    unsigned gid = 0;
    std::vector<unsigned> groups;
    std::string home;
    std::vector<std::string> environment;  // "NAME=value" entries
};

// The identity for programs the tool starts: the desktop user (FindDesktopUser) with an
// environment made from scratch, switched to when the process runs as root. Empty when there is
// no desktop user: the tool then starts nothing rather than start it as root.
std::optional<LaunchIdentity> DesktopLaunchIdentity();

// The full path of `program` in the system's program folders (never the inherited PATH, which
// the user who started an elevated tool may have set), or empty. Only a regular executable file
// that no other user can change is taken.
std::string FindSystemProgram(const std::string& program);

// Starts `path` with `argv` as `identity`, in a session of its own, standard streams on
// /dev/null, and does not wait for it. Returns 0 once the program is running, or the errno of
// the step that failed (fork, the user switch, exec).
int LaunchDetached(const std::string& path, const std::vector<std::string>& argv,
                   const LaunchIdentity& identity);
