// Starting a desktop program detached from the tool, as the desktop user who started it.
#pragma once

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

// The identity for programs the tool starts: the desktop user named by SUDO_UID (with
// SUDO_GID) or PKEXEC_UID when the process runs as root and that user exists, with HOME, USER,
// LOGNAME, PATH and the session variables (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY,
// XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, LANG, LC_ALL); otherwise the process's own
// identity and environment.
LaunchIdentity DesktopLaunchIdentity();

// The full path of `program` found in `searchPath` (colon-separated), or empty.
std::string FindProgramInPath(const std::string& program, const std::string& searchPath);

// Starts `path` with `argv` as `identity`, in a session of its own, standard streams on
// /dev/null, and does not wait for it. Returns 0 once the program is running, or the errno of
// the step that failed (fork, the user switch, exec).
int LaunchDetached(const std::string& path, const std::vector<std::string>& argv,
                   const LaunchIdentity& identity);
