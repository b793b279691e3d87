// The window side of the accessibility service: whether it runs, and what the window's thread
// hands it. The service itself is in accessibility/.
#include "platform/accessibility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/accessibility/accessibility_service.h"
#include "platform/display/backend.h"
#include "platform/win_kernel.h"

namespace {

constexpr size_t kMaxBusAddress = 1024;
constexpr int kMaxTitle = 512;

// One "unix:key=value,..." entry: a socket path or an abstract name, and at most a guid beside.
bool IsLocalSocketEntry(std::string_view entry) {
    constexpr std::string_view kUnix = "unix:";
    if (entry.substr(0, kUnix.size()) != kUnix) return false;
    entry.remove_prefix(kUnix.size());
    int sockets = 0;
    while (!entry.empty()) {
        const size_t comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view{} : entry.substr(comma + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals + 1 == pair.size()) return false;
        const std::string_view key = pair.substr(0, equals);
        if (key == "path" || key == "abstract") {
            ++sockets;
        } else if (key != "guid") {
            return false;
        }
    }
    return sockets == 1;
}

std::string Utf8Title(HWND frame) {
    wchar_t title[kMaxTitle] = {};
    const int length = ::GetWindowTextW(frame, title, kMaxTitle);
    if (length <= 0) return {};
    char utf8[kMaxTitle * 4] = {};
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, title, length, utf8, sizeof(utf8) - 1, nullptr, nullptr);
    return bytes > 0 ? std::string(utf8, static_cast<size_t>(bytes)) : std::string();
}

bool SameFrame(const PublishedContent& a, const PublishedContent& b) {
    return a.host == b.host && a.frameTitle == b.frameTitle && EqualRect(&a.frame, &b.frame) &&
           a.pageOrigin.x == b.pageOrigin.x && a.pageOrigin.y == b.pageOrigin.y &&
           a.frameActive == b.frameActive;
}

// The frame as last handed over; the window's thread's own.
PublishedContent& LastFrame() {
    static PublishedContent last;
    return last;
}

bool Start() {
    if (!AccessibilityAllowedBy(std::getenv("NO_AT_BRIDGE"), std::getenv("GTK_A11Y"))) return false;
    // Assistive technologies find windows on a desktop; the headless screen has none.
    if (std::strcmp(display::Current().Name(), "x11") != 0) return false;
    const char* given = std::getenv("AT_SPI_BUS_ADDRESS");
    const std::string address = given != nullptr && given[0] != '\0'
                                    ? std::string(given)
                                    : display::Current().AccessibilityBusAddress();
    if (address.empty()) return false;
    if (!IsLocalBusAddress(address)) {
        std::fprintf(stderr, "accessibility: the bus address is not a local socket; not used\n");
        return false;
    }
    // The bridge finds the bus here rather than asking the session bus, which a program started
    // through pkexec does not have (and which it could otherwise try to start); and it opens no
    // socket of its own for direct connections, which would go into a folder of the caller's.
    ::setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("ATSPI_DISABLE_P2P", "1", 1);
    StartAccessibilityService();
    return true;
}

}  // namespace

bool AccessibleNode::operator==(const AccessibleNode& other) const {
    return id == other.id && role == other.role && name == other.name && level == other.level &&
           states == other.states && value == other.value && minimum == other.minimum &&
           maximum == other.maximum && EqualRect(&bounds, &other.bounds) &&
           children == other.children;
}

bool IsLocalBusAddress(const std::string& address) {
    if (address.empty() || address.size() > kMaxBusAddress) return false;
    for (const char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    std::string_view rest(address);
    int entries = 0;
    while (!rest.empty()) {
        const size_t semicolon = rest.find(';');
        const std::string_view entry = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        if (entry.empty()) continue;
        if (!IsLocalSocketEntry(entry)) return false;
        ++entries;
    }
    return entries > 0;
}

bool AccessibilityAllowedBy(const char* noAtBridge, const char* gtkA11y) {
    if (noAtBridge != nullptr && std::atoi(noAtBridge) == 1) return false;
    return gtkA11y == nullptr || std::strcmp(gtkA11y, "none") != 0;
}

bool AccessibilityActive() {
    static const bool active = Start();
    return active;
}

UINT AccessibleActivateMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"IEFixAccessibleActivate");
    return message;
}

void PublishAccessiblePage(HWND host, std::shared_ptr<const AccessiblePage> page) {
    if (host == nullptr || !AccessibilityActive()) return;
    PublishedContent content;
    content.host = host;
    content.page = std::move(page);
    const HWND frame = ::GetAncestor(host, GA_ROOT);
    content.frameTitle = Utf8Title(frame);
    ::GetWindowRect(frame, &content.frame);
    ::ClientToScreen(host, &content.pageOrigin);
    content.frameActive = ::GetActiveWindow() == frame;
    PublishedContent& last = LastFrame();
    if (!content.page && SameFrame(content, last)) return;
    last.host = content.host;
    last.frameTitle = content.frameTitle;
    last.frame = content.frame;
    last.pageOrigin = content.pageOrigin;
    last.frameActive = content.frameActive;
    SendToAccessibilityService(std::move(content));
}

void WithdrawAccessiblePage(HWND host) {
    if (host == nullptr || !AccessibilityActive()) return;
    PublishedContent& last = LastFrame();
    if (last.host != host) return;
    PublishedContent content;
    content.withdrawn = true;
    content.frameTitle = last.frameTitle;
    content.frame = last.frame;
    last = {};
    SendToAccessibilityService(std::move(content));
}
