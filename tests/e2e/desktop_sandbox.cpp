#include "e2e/desktop_sandbox.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/mount_namespace.h"

namespace {

constexpr char kHostsFile[] = IEFIX_HOSTS_FILE;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    return chmod(path.c_str(), mode) == 0;
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The build folders of the tool and of the stand-in host, opened before the private /tmp is
// mounted: the build tree itself may lie under /tmp, and stays reachable through these.
int g_toolBuildFolder = -1;
int g_hostBuildFolder = -1;
// Whether an earlier sandbox of this process covered /var/lib: the next one takes that away
// first, so that each stands on the machine's /var/lib.
bool g_varLibCovered = false;

std::string ReachedThrough(int folder) {
    return "/proc/self/fd/" + std::to_string(folder);
}

bool LoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// The host of the tool-log server's base URL ("http://host[:port]/...").
std::string ToolLogHost() {
    std::string url = IEFIX_TOOLLOG_BASE_URL;
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of(":/", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

constexpr char kEtcLayer[] = "/tmp/etc-layer";

// The layer an earlier sandbox of this process laid over `etc`: layers do not stack deeper
// than two, so each sandbox takes the earlier one away before laying its own.
void RemoveEarlierLayer(const std::string& etc) {
    std::ifstream mounts("/proc/self/mountinfo");
    bool layered = false;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == etc && line.find(std::string("upperdir=") + kEtcLayer) != std::string::npos)
            layered = true;
    }
    if (layered) umount2(etc.c_str(), MNT_DETACH);
}

}  // namespace

bool DesktopSandbox::EnterPrivateNamespaces(std::string* why) {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        *why = Errno("private mount and network namespaces are not allowed here (unshare)");
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = Errno("cannot make the mounts private");
        return false;
    }
    if (!LoopbackUp()) {
        *why = Errno("cannot bring up the private loopback interface");
        return false;
    }
    namespace fs = std::filesystem;
    const std::string hostFolder = fs::path(TOOLS_HOST).parent_path().string();
    // Opened once, before the first sandbox covers /tmp: a build folder below /tmp is out of
    // reach by its path from then on, and later sandboxes of the process reach it through these.
    if (g_toolBuildFolder < 0)
        g_toolBuildFolder = open(IEFIX_TOOL_BUILD_DIR, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_hostBuildFolder < 0)
        g_hostBuildFolder = open(hostFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_toolBuildFolder < 0 || g_hostBuildFolder < 0) {
        *why = Errno("cannot open the build folders");
        return false;
    }
    // Xvfb's sockets and lock, the tool's copy and the hosts copy all live here.
    if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        *why = Errno("cannot mount a private /tmp");
        return false;
    }
    // What the tool keeps in its private state folder (/var/lib/<executable name>) stays in the
    // sandbox: /var/lib as the machine has it, with every change kept in the private /tmp.
    std::error_code error;
    fs::create_directories("/tmp/.var-lib/changes", error);
    fs::create_directories("/tmp/.var-lib/work", error);
    if (g_varLibCovered && umount2("/var/lib", MNT_DETACH) != 0) {
        *why = Errno("cannot uncover /var/lib");
        return false;
    }
    if (error || mount("overlay", "/var/lib", "overlay", 0,
                       "lowerdir=/var/lib,upperdir=/tmp/.var-lib/changes,"
                       "workdir=/tmp/.var-lib/work") != 0) {
        *why = Errno("cannot keep /var/lib private");
        return false;
    }
    g_varLibCovered = true;
    return true;
}

DesktopSandbox::DesktopSandbox(const SandboxOptions& options) : options_(options) {
    namespace fs = std::filesystem;
    // The hosts file: the machine's, plus the tool-log host on loopback, written under a
    // writable layer over /etc, so the tool rewrites this copy (and keeps its backups beside
    // it) while the machine's /etc stays as it is.
    hostsBefore_ = ReadFile(kHostsFile) + "127.0.0.1\t" + ToolLogHost() + "\n";
    std::string etc = fs::path(kHostsFile).parent_path().string();
    RemoveEarlierLayer(etc);
    if (mkdir(kEtcLayer, 0755) != 0 || !OverlayFolder(etc, kEtcLayer) ||
        !WriteFile(kHostsFile, hostsBefore_, 0644)) {
        problem_ = Errno("cannot lay a writable layer over the hosts file's folder");
        return;
    }

    // The tool beside its skin and page, in a folder of its own (or where a package installed
    // it), and the stand-in host.
    toolFolder_ = "/tmp/tool/";
    std::error_code error;
    fs::create_directories(toolFolder_, error);
    const std::string hostName = fs::path(TOOLS_HOST).filename().string();
    hostProgram_ = toolFolder_ + hostName;
    fs::copy_file(fs::path(ReachedThrough(g_hostBuildFolder)) / hostName, hostProgram_, error);
    if (!options.installedTool.empty()) {
        // The executable itself, also when named through a link on the PATH.
        if (!error) {
            toolFolder_ = fs::canonical(options.installedTool, error).parent_path().string() + "/";
        }
    } else {
        const fs::path build = ReachedThrough(g_toolBuildFolder);
        if (!error) {
            fs::copy_file(build / IEFIX_EXECUTABLE_NAME, toolFolder_ + IEFIX_EXECUTABLE_NAME,
                          error);
        }
        for (const char* folder : {"skin", "tpl"}) {
            if (!error)
                fs::copy(build / folder, toolFolder_ + folder, fs::copy_options::recursive, error);
        }
        // The script engine's startup cache, where the build made one.
        if (!error && fs::exists(build / "script_engine.cache")) {
            fs::copy_file(build / "script_engine.cache", toolFolder_ + "script_engine.cache",
                          error);
        }
    }
    if (error) {
        problem_ = "cannot copy the tool: " + error.message();
        return;
    }

    // The desktop's opener records what it was asked to open; it runs as the desktop user.
    openerFolder_ = "/tmp/opener/";
    fs::create_directories(openerFolder_, error);
    chmod(openerFolder_.c_str(), 01777);
    // The tool starts only the system's programs, so the stand-in takes the system opener's place.
    if (!WriteFile(openerFolder_ + "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + openerFolder_ + "record\n", 0755) ||
        mount((openerFolder_ + "xdg-open").c_str(), "/usr/bin/xdg-open", nullptr, MS_BIND,
              nullptr) != 0) {
        problem_ = Errno("cannot put the stand-in opener in place");
        return;
    }

    xvfb_ = std::make_unique<Xvfb>(options_.screenWidth, options_.screenHeight);
    if (!xvfb_->available()) {
        problem_ = xvfb_->reason();
        return;
    }
    if (options.toolLogServer) {
        server_ = std::make_unique<ToolLogServer>(80);
        if (server_->port() != 80) {
            problem_ = "cannot listen on loopback port 80";
            return;
        }
    }
    if (options.hostApplication) {
        // The desktop user's application: not root.
        std::vector<std::string> argv = {hostProgram_};
        if (options.hostHangs) argv.push_back("--hang");
        SpawnedProcess::Options host{argv, SandboxEnvironment(display(), openerFolder_), true,
                                     true};
        host_ = std::make_unique<SpawnedProcess>(host);
        if (host_->ReadLine() != "ready") {
            problem_ = "the stand-in host application did not start";
            return;
        }
    }
}

DesktopSandbox::~DesktopSandbox() {
    if (host_) host_->Stop();
}

std::string DesktopSandbox::HostsNow() const {
    return ReadFile(kHostsFile);
}

std::string DesktopSandbox::LogIniText() const {
    return ReadFile(toolFolder_ + "LogIni.ini");
}

std::string DesktopSandbox::OpenerRecord() const {
    return ReadFile(openerFolder_ + "record");
}

std::unique_ptr<SpawnedProcess> DesktopSandbox::StartTool() const {
    std::vector<std::string> env = SandboxEnvironment(display(), openerFolder_);
    // SUDO_UID of whoever ran the tests is no sign of the sandbox's desktop user.
    env.push_back("SUDO_UID=");
    if (!options_.toolAsNobody) {
        env.push_back(options_.desktopUserKnown ? "PKEXEC_UID=65534" : "PKEXEC_UID=");
    }
    env.insert(env.end(), options_.toolEnvironment.begin(), options_.toolEnvironment.end());
    return std::make_unique<SpawnedProcess>(SpawnedProcess::Options{
        {toolFolder_ + IEFIX_EXECUTABLE_NAME}, env, options_.toolAsNobody, false});
}

std::vector<std::string> SandboxEnvironment(const std::string& display,
                                            const std::string& openerFolder) {
    std::string path = openerFolder + ":/usr/bin:/bin";
    return {"DISPLAY=" + display, "IEFIX_DISPLAY=", "PATH=" + path, "http_proxy=", "https_proxy=",
            "all_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "ALL_PROXY=", "no_proxy=", "XAUTHORITY=",
            // The sandbox's desktop has only the buses a test starts on it.
            "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS="};
}
