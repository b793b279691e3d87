// Programs and bounded work in child processes: what the child inherits, and whose settings the
// proxy-settings reader reads when the tool runs elevated.
#include "platform/net/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/net/proxy_config.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

namespace {

// The descriptors open in this process, but the one that lists them.
std::string OpenDescriptors() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return "?";
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
        list += std::string(entry->d_name) + " ";
    }
    closedir(dir);
    return list;
}

TEST(RunInChild, TheWorkKeepsNoDescriptorOfTheParentsButItsAnswer) {
    // What a threaded parent has open at any moment: pipes and sockets made without
    // close-on-exec (a fork takes them all), and one with it.
    int pipes[2];
    int sockets[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    int closedOnExec = open("/dev/null", O_RDONLY | O_CLOEXEC);

    ChildResult result = RunInChild(
        [](int outFd) {
            std::string answer = std::to_string(outFd) + ": " + OpenDescriptors();
            return write(outFd, answer.data(), answer.size()) < 0 ? 1 : 0;
        },
        4096, 10000);
    EXPECT_EQ(result.outcome, ChildResult::Finished);
    EXPECT_EQ(result.output, "3: 0 1 2 3 ");
    for (int fd : {pipes[0], pipes[1], sockets[0], sockets[1], closedOnExec}) close(fd);
}

TEST(ReadUserProxyConfig, ReadsTheDesktopUsersSettingsAsThatUserWithTheSystemsProgram) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the elevated tool";
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    // One planted first on PATH, as `sudo -E` would keep it.
    mkdir(dir.File("planted").c_str(), 0755);
    TempDir::Write(dir.File("planted/gsettings"),
                   "#!/bin/sh\necho \"org.gnome.system.proxy mode 'manual'\"\n"
                   "echo \"org.gnome.system.proxy.http host 'planted'\"\n"
                   "echo \"org.gnome.system.proxy.http port 3128\"\n");
    chmod(dir.File("planted/gsettings").c_str(), 0755);

    int status = RunInMountNamespace([&] {
        int leaked[2];
        if (pipe(leaked) != 0) return 3;
        // The system's gsettings, as a stand-in that names who ran it, with what, and whether
        // it holds the tool's pipe.
        const std::string standIn = dir.File("gsettings");
        TempDir::Write(standIn,
                       "#!/bin/sh\n"
                       "kept=none\n"
                       "[ -e /proc/$$/fd/" +
                           std::to_string(leaked[1]) +
                           " ] && kept=pipe\n"
                           "echo \"org.gnome.system.proxy mode 'manual'\"\n"
                           "echo \"org.gnome.system.proxy.http host "
                           "'u$(/usr/bin/id -u)-${GIO_EXTRA_MODULES:-clean}-$kept'\"\n"
                           "echo \"org.gnome.system.proxy.http port 3128\"\n");
        chmod(standIn.c_str(), 0755);
        if (!BindMount(standIn, "/usr/bin/gsettings", true)) return 2;
        setenv("PATH", (dir.File("planted") + ":/usr/bin:/bin").c_str(), 1);
        setenv("GIO_EXTRA_MODULES", dir.File("planted").c_str(), 1);
        unsetenv("SUDO_UID");
        setenv("PKEXEC_UID", "65534", 1);
        UserProxyConfig config = ReadUserProxyConfig();
        const std::string expected = "http=u65534-clean-none:3128";
        if (config.proxyList == expected) return 0;
        std::fprintf(stderr, "proxy list \"%s\", expected \"%s\"\n", config.proxyList.c_str(),
                     expected.c_str());
        return 1;
    });
    if (status == kNoMountNamespace) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

}  // namespace
