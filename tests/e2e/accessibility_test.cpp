// The whole program as a screen reader meets it: with the desktop's accessibility bus running
// (a private session bus, the bus launcher, the registry), a client reads the window through
// the bus and runs the repair with it; without the bus, nothing of it is even loaded.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/sandboxed_tool_test.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr char kSessionBus[] = "/usr/bin/dbus-daemon";
constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr char kPython[] = "/usr/bin/python3";

// A property of a window as text (strings) or the first number (cardinals); empty when unset.
std::string WindowProperty(Display* display, Window window, const char* name) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return {};
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && count > 0) {
        if (format == 8) value.assign(reinterpret_cast<const char*>(data), count);
        if (format == 32) value = std::to_string(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return value;
}

// The process that owns the tool's window, from its _NET_WM_PID.
std::string ToolMaps(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return {};
    XScreen screen(displayName);
    const unsigned long window =
        screen.WaitForWindow(tool_page::kWindowTitle, std::chrono::seconds(5));
    const std::string pid = WindowProperty(display, window, "_NET_WM_PID");
    XCloseDisplay(display);
    if (pid.empty()) return {};
    std::ifstream in("/proc/" + pid + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The accessibility bus as a desktop session runs it: a session bus of its own, and the bus
// launcher on it, which starts the accessibility bus (whose registry starts on demand) and
// announces its address on the display's root window.
class PrivateAccessibilityBus {
  public:
    explicit PrivateAccessibilityBus(const std::string& display) {
        if (access(kSessionBus, X_OK) != 0 || access(kBusLauncher, X_OK) != 0) {
            problem_ = "dbus-daemon or at-spi-bus-launcher is not installed";
            return;
        }
        session_ = std::make_unique<SpawnedProcess>(
            SpawnedProcess::Options{{kSessionBus, "--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + folder_.File("session")},
                                    {},
                                    false,
                                    true,
                                    true});
        sessionAddress_ = session_->ReadLine(20000).value_or("");
        if (sessionAddress_.empty()) {
            problem_ = "the session bus did not start";
            return;
        }
        const std::string runtime = folder_.File("runtime");
        mkdir(runtime.c_str(), 0700);
        launcher_ = std::make_unique<SpawnedProcess>(SpawnedProcess::Options{
            {kBusLauncher, "--launch-immediately", "--a11y=1"},
            {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_,
             "XDG_RUNTIME_DIR=" + runtime, "GSETTINGS_BACKEND=memory"},
            false,
            false,
            true});
        address_ = WaitForAnnouncement(display, std::chrono::seconds(20));
        if (address_.empty()) problem_ = "the bus launcher never announced the accessibility bus";
    }
    ~PrivateAccessibilityBus() {
        if (launcher_) launcher_->Stop();
        if (session_) session_->Stop();
    }

    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }
    const std::string& sessionAddress() const { return sessionAddress_; }

  private:
    static std::string WaitForAnnouncement(const std::string& displayName,
                                           std::chrono::seconds wait) {
        Display* display = XOpenDisplay(displayName.c_str());
        if (display == nullptr) return {};
        std::string address;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (address.empty() && std::chrono::steady_clock::now() < deadline) {
            address = WindowProperty(display, DefaultRootWindow(display), "AT_SPI_BUS");
            if (address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        XCloseDisplay(display);
        return address;
    }

    TempDir folder_;
    std::unique_ptr<SpawnedProcess> session_;
    std::unique_ptr<SpawnedProcess> launcher_;
    std::string sessionAddress_;
    std::string address_;
    std::string problem_;
};

using Accessibility = SandboxedToolTest;

TEST_F(Accessibility, AScreenReaderReadsTheWindowAndRunsTheRepairWithIt) {
    // Read before the sandbox's private /tmp can hide a source tree that lives below it.
    std::ifstream clientFile(IEFIX_ACCESSIBILITY_CLIENT);
    const std::string clientScript{std::istreambuf_iterator<char>(clientFile), {}};
    ASSERT_FALSE(clientScript.empty()) << IEFIX_ACCESSIBILITY_CLIENT;
    EnterSandbox();
    if (!Ready()) return;
    PrivateAccessibilityBus bus(sandbox_->display());
    if (!bus.problem().empty()) {
        GTEST_SKIP() << "the accessibility bus cannot start here: " << bus.problem();
    }
    StartDriver();
    if (!Ready()) return;

    SpawnedProcess client(SpawnedProcess::Options{
        {kPython, "-c", clientScript, IEFIX_EXECUTABLE_NAME, "立即修复", "完成"},
        {"DISPLAY=" + sandbox_->display(), "AT_SPI_BUS_ADDRESS=" + bus.address(),
         "DBUS_SESSION_BUS_ADDRESS=" + bus.sessionAddress()},
        false,
        true,
        false});
    std::vector<std::string> lines;
    // Loaded 2-core machine, sanitizers: the client's own waits end well before this.
    while (auto line = client.ReadLine(120000)) lines.push_back(*line);
    std::string said;
    for (const std::string& line : lines) said += line + "\n";
    ASSERT_EQ(client.Wait(), 0) << said;

    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has(std::string("program ") + IEFIX_EXECUTABLE_NAME)) << said;
    EXPECT_TRUE(has(std::string("frame ") + tool_page::kWindowTitle)) << said;
    EXPECT_TRUE(has("heading IE浏览器主页设置已损坏")) << said;
    EXPECT_TRUE(has("button 立即修复 click enabled")) << said;
    EXPECT_TRUE(has("button 完成 click enabled")) << said;
    // The bar showed the worker's first step before the end, read and told.
    const auto first = std::find(lines.begin(), lines.end(), "progress 80");
    const auto last = std::find(lines.begin(), lines.end(), "progress 100");
    EXPECT_TRUE(first != lines.end() && last != lines.end() && first < last) << said;
    const auto told = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("told", 0) == 0; });
    ASSERT_NE(told, lines.end()) << said;
    EXPECT_NE(told->find(" 100"), std::string::npos) << said;
    // Pressing moved the page's focus to the button, and the client was told (by the name the
    // button has then: the page relabels it once the run starts).
    const auto focused = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("focused", 0) == 0;
    });
    ASSERT_NE(focused, lines.end()) << said;
    EXPECT_NE(focused->find("修复"), std::string::npos) << said;

    // The finish button's action ended the run as a click would: repaired, and said so.
    EXPECT_EQ(driver_->WaitForExit(), 0);
    EXPECT_NE(sandbox_->HostsNow().find("127.0.0.1 " IEFIX_SETTINGS_HOST), std::string::npos);
    EXPECT_EQ(sandbox_->host()->ReadLine(), "WM_TOOL_RESULT wParam=1");
}

TEST_F(Accessibility, WithoutTheBusNothingOfItIsLoaded) {
    Enter();
    if (!Ready()) return;
    const std::string maps = ToolMaps(sandbox_->display());
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"libatk", "libatspi", "libdbus"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    ASSERT_TRUE(driver_->CloseWithoutRun()) << driver_->failure();
}

}  // namespace
