// The demonstration tools/run shows on a machine without a display: the whole job done for real
// in a private desktop (see desktop_sandbox.h) that leaves the machine untouched, then a short
// report on the terminal.
//
//   iehomefix_demo [--installed <executable>] <folder for the screenshots>
// --installed runs the tool a package installed, where it is, instead of a copy of the build's.
#include <cstdio>
#include <sstream>
#include <string>

#include "e2e/desktop_sandbox.h"
#include "e2e/tool_driver.h"

namespace {

void PrintIndented(const std::string& text, size_t maxLines) {
    std::istringstream lines(text);
    std::string line;
    size_t shown = 0;
    while (std::getline(lines, line)) {
        if (shown++ == maxLines) {
            std::printf("  ...\n");
            break;
        }
        std::printf("  %s\n", line.c_str());
    }
}

void Report(DesktopSandbox& sandbox, ToolDriver& driver, const std::string& hostMessage) {
    std::printf("\nStages (seconds since the tool was started)\n");
    for (const auto& stage : driver.stages()) {
        std::printf("  %6.2f  %s\n", stage.seconds, stage.name.c_str());
    }
    std::printf("\nHosts file before\n");
    PrintIndented(sandbox.hostsBefore(), 40);
    std::printf("\nHosts file after\n");
    PrintIndented(sandbox.HostsNow(), 40);
    std::printf("\nTool-log events received by the server on 127.0.0.1:80\n");
    for (const ReceivedForm& form : sandbox.toolLog()->Forms()) {
        bool signedRight = form.Value("token") == ServerSideToken(form);
        std::printf("  state %s  data \"%s\"  token %s\n", form.Value("state").c_str(),
                    form.Value("data").c_str(), signedRight ? "correct" : "WRONG");
    }
    std::printf("\nHost application's message\n  %s\n", hostMessage.c_str());
    std::printf("\nScreenshots (PNG)\n");
    for (const std::string& file : driver.screenshotFiles()) std::printf("  %s\n", file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    SandboxOptions options;
    if (argc == 4 && std::string(argv[1]) == "--installed") {
        options.installedTool = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: iehomefix_demo [--installed <executable>] <folder for the "
                     "screenshots>\n");
        return 2;
    }
    std::string why;
    if (!DesktopSandbox::EnterPrivateNamespaces(&why)) {
        std::fprintf(stderr, "demonstration: %s\n", why.c_str());
        return 1;
    }
    std::printf(
        "Setting up a private desktop: X server, network, hosts file copy, tool-log server,"
        " host application...\n");
    std::fflush(stdout);
    DesktopSandbox sandbox(options);
    if (!sandbox.problem().empty()) {
        std::fprintf(stderr, "demonstration: %s\n", sandbox.problem().c_str());
        return 1;
    }
    std::printf("Starting IEHomeFix on the private display %s and pressing its repair button...\n",
                sandbox.display().c_str());
    std::fflush(stdout);
    ToolDriver driver(sandbox, argv[1]);
    bool done = driver.Start() && driver.FullRepair();
    auto hostMessage = sandbox.host()->ReadLine(2000);
    Report(sandbox, driver, hostMessage ? *hostMessage : "(none)");
    if (!done) {
        std::fprintf(stderr, "\ndemonstration: %s\n", driver.failure().c_str());
        return 1;
    }
    std::printf("\nThe repair ran to its end; nothing on this machine was changed.\n");
    return 0;
}
