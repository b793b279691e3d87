// A private desktop for one whole-program run, set up as a user's machine has it while touching
// nothing of the machine: private mount and network namespaces, a private /tmp, a writable layer
// over /etc kept in that /tmp, where the hosts file (which also maps the tool-log host to
// loopback) and its backups are written, a private Xvfb, a tool-log server on loopback port 80, the
// stand-in host application, a stand-in desktop opener in place of the system's, and a copy of the
// tool (executable, skin, page) in a folder of its own, where it keeps LogIni.ini (or the installed
// tool, in place). /var/lib is private too: changes to it stay in the sandbox.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/upload_server.h"
#include "support/spawned_process.h"
#include "support/xvfb.h"

struct SandboxOptions {
    bool toolLogServer = true;
    bool hostApplication = true;
    bool hostHangs = false;        // the host takes the tool's result and never answers
    bool desktopUserKnown = true;  // false: the tool starts as from a root shell
    // The tool started by the desktop user "nobody" itself rather than through pkexec, with
    // these settings added to its environment.
    bool toolAsNobody = false;
    std::vector<std::string> toolEnvironment;
    // The tool as a package installed it (its executable, skin/ and tpl/ beside it), run where
    // it is; empty: a copy of the build's.
    std::string installedTool;
    // The private X screen's size in pixels.
    int screenWidth = 1280;
    int screenHeight = 800;
};

class DesktopSandbox {
  public:
    // Moves this process, and all it starts from now on, into private mount and network
    // namespaces. False, with the reason, where the machine does not allow that.
    static bool EnterPrivateNamespaces(std::string* why);

    // Call after EnterPrivateNamespaces. problem() says what could not be set up.
    explicit DesktopSandbox(const SandboxOptions& options = {});
    ~DesktopSandbox();

    const std::string& problem() const { return problem_; }
    const std::string& display() const { return xvfb_->display(); }
    ToolLogServer* toolLog() { return server_.get(); }
    SpawnedProcess* host() { return host_.get(); }
    const std::string& toolFolder() const { return toolFolder_; }
    const std::string& hostsBefore() const { return hostsBefore_; }
    // Where a stand-in program put on the desktop's PATH goes (the stand-in opener's folder).
    const std::string& standInFolder() const { return openerFolder_; }
    std::string HostsNow() const;
    std::string LogIniText() const;
    // The argument vector the stand-in opener was started with, one per line ("" if never).
    std::string OpenerRecord() const;

    // Starts the copy of the tool on the private display, as root, as if the desktop user
    // "nobody" had started it through pkexec (as "nobody" itself, or with no sign of who started
    // it, when the options say so).
    std::unique_ptr<SpawnedProcess> StartTool() const;

  private:
    SandboxOptions options_;
    std::string problem_;
    std::string toolFolder_;
    std::string hostProgram_;
    std::string openerFolder_;
    std::string hostsBefore_;
    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<ToolLogServer> server_;
    std::unique_ptr<SpawnedProcess> host_;
};

// The settings of a desktop process of this sandbox: its display, no proxy, the opener first
// on PATH.
std::vector<std::string> SandboxEnvironment(const std::string& display,
                                            const std::string& openerFolder);
