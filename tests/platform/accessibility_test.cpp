// When the accessibility service runs, and which bus addresses a privileged program may use.
#include "platform/accessibility.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(Accessibility, OnlyLocalSocketAddressesAreUsed) {
    struct Case {
        const char* address;
        bool used;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123456789abcdef", true},
        {"unix:abstract=/tmp/dbus-XYZ,guid=0a", true},
        {"unix:path=/tmp/a;unix:abstract=/tmp/b", true},
        {"unix:path=/tmp/a;", true},
        {"", false},
        {";", false},
        // A transport that runs a program, or leaves the machine, or only listens.
        {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/owned", false},
        {"unix:path=/tmp/a;unixexec:path=/bin/sh", false},
        {"tcp:host=example.org,port=1234", false},
        {"nonce-tcp:host=localhost,port=1", false},
        {"autolaunch:", false},
        {"unix:tmpdir=/tmp", false},
        {"unix:runtime=yes", false},
        // Malformed or ambiguous.
        {"unix:", false},
        {"unix:path=", false},
        {"unix:path=/a,abstract=/b", false},
        {"unix:path=/a,guid", false},
        {"unix:path=/tmp/a\n", false},
        {"UNIX:path=/tmp/a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLocalBusAddress(c.address), c.used) << c.address;
    EXPECT_FALSE(IsLocalBusAddress("unix:path=/" + std::string(2000, 'a')));
}

TEST(Accessibility, TheEnvironmentCanTurnTheServiceOff) {
    struct Case {
        const char* noAtBridge;
        const char* gtkA11y;
        bool allowed;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {"0", nullptr, true},     {"1", nullptr, false},
        {"", nullptr, true},      {nullptr, "none", false}, {nullptr, "atspi", true},
        {"1", "atspi", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccessibilityAllowedBy(c.noAtBridge, c.gtkA11y), c.allowed)
            << (c.noAtBridge ? c.noAtBridge : "-") << " " << (c.gtkA11y ? c.gtkA11y : "-");
    }
}

// The headless screen announces no accessibility bus: nothing is started or loaded, and
// publishing costs nothing.
TEST(Accessibility, WithoutABusNothingIsLoaded) {
    EXPECT_FALSE(AccessibilityActive());
    PublishAccessiblePage(reinterpret_cast<HWND>(1), std::make_shared<AccessiblePage>());
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libatk"), std::string::npos) << line;
        EXPECT_EQ(line.find("libdbus"), std::string::npos) << line;
    }
}

}  // namespace
