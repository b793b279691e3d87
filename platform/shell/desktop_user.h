// Who the person at the display is, for a tool that may run elevated: the one answer that
// decides whom the browser, the proxy-settings reader and the host window belong to.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Where programs started for a user are looked up, and the PATH they get.
constexpr char kSystemProgramPath[] = "/usr/local/bin:/usr/bin:/bin";

struct DesktopUser {
    unsigned uid = 0;
    unsigned gid = 0;
    std::string name;
    std::string home;
};

// Where the facts about the session come from; the process's own by default, tests give others.
struct DesktopUserSources {
    const char* pkexecUid = nullptr;   // PKEXEC_UID
    const char* sudoUid = nullptr;     // SUDO_UID
    const char* display = nullptr;     // DISPLAY
    const char* xauthority = nullptr;  // XAUTHORITY
    std::string sessionsFolder;        // logind's session records
    unsigned effectiveUid = 0;
};
DesktopUserSources OwnDesktopUserSources();

// Not elevated: the process's own user. Elevated (root): the user named by PKEXEC_UID, else by a
// non-zero SUDO_UID, else the owner of the X display's session (logind's session of the display,
// else the owner of the X authority file); each only when it is not root and has an account.
// Empty when no such user exists: then nothing is started on anyone's behalf.
std::optional<DesktopUser> FindDesktopUser(const DesktopUserSources& sources);
std::optional<DesktopUser> FindDesktopUser();

// The account of `uid`, or empty.
std::optional<DesktopUser> LookUpAccount(unsigned uid);

// The environment of a program started for `user`, made from scratch: HOME, USER, LOGNAME, a
// fixed PATH of system folders, and only the session's own values (display, authority, runtime
// folder, session bus, language). Nothing else of the tool's environment passes.
std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user);
