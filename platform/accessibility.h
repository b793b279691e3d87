// The system's accessibility service: how screen readers and other assistive technologies read
// and operate a window's content. A window that draws its content itself (the web view) describes
// it as a tree of accessible nodes and publishes that tree from its own thread; the service
// answers the assistive technologies from the latest tree and sends the window a message when
// one of them activates a node. The window's thread never waits on the service.
//
// The service runs only where the desktop has an accessibility bus (X11: the root window's
// AT_SPI_BUS, or AT_SPI_BUS_ADDRESS in the environment) and the environment does not turn it off
// (NO_AT_BRIDGE=1, GTK_A11Y=none). Otherwise nothing is loaded and no thread is started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_user.h"

enum class AccessibleRole : int {
    Document,
    Heading,
    Paragraph,
    Text,
    Button,
    Link,
    ProgressBar,
    Image,
};

// Bits of AccessibleNode::states.
enum AccessibleStateBits : unsigned int {
    kAccessibleFocusable = 0x01,
    kAccessibleFocused = 0x02,
    kAccessiblePressed = 0x04,
    kAccessibleDisabled = 0x08,
};

struct AccessibleNode {
    uint64_t id = 0;  // stable for the life of the element it stands for
    AccessibleRole role = AccessibleRole::Text;
    std::string name;  // UTF-8; for text, the text itself
    int level = 0;     // headings: 1..6
    unsigned int states = 0;
    // Progress bars: the value within its range.
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    RECT bounds{};  // in the publishing window's client coordinates
    std::vector<AccessibleNode> children;

    bool operator==(const AccessibleNode& other) const;
};

// One page: its document node, the rest below it in reading order.
struct AccessiblePage {
    AccessibleNode document;
    bool operator==(const AccessiblePage&) const = default;
};

// Whether the service runs. The first call, from the thread that owns the windows, decides (from
// the environment and the display) and starts the service if so; later calls only answer.
bool AccessibilityActive();

// Tells the service the content of `host` (a child window of a top-level window that stands for
// the frame: its title and place are read here). `page` may be null when the content did not
// change: the frame's title and place are still brought up to date. Does nothing while the
// service does not run; never waits on it.
void PublishAccessiblePage(HWND host, std::shared_ptr<const AccessiblePage> page);
// The host's content is gone: assistive technologies see an empty frame from now on.
void WithdrawAccessiblePage(HWND host);

// Posted to the host window when an assistive technology activates a node: wParam is the node's
// id. The host acts as a click on it would.
UINT AccessibleActivateMessage();

// Whether a bus address names only local sockets (unix:path= or unix:abstract=), the one kind a
// privileged program connects to: no other transport runs a program or leaves the machine.
bool IsLocalBusAddress(const std::string& address);
// Whether the environment leaves the service on: NO_AT_BRIDGE and GTK_A11Y as desktops use them
// (null: unset).
bool AccessibilityAllowedBy(const char* noAtBridge, const char* gtkA11y);
