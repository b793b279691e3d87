// Stand-ins for the desktop programs that open addresses (xdg-open, x-www-browser, gio): each
// records the argument vector it was started with, and who started it. The tool looks for them
// only in the system's program folders, so each stand-in is bound over /usr/bin/<name> in a
// private mount namespace of the test's thread (root only: see available()); a name with no
// stand-in is covered by a file that is not a program, so the machine's own never runs.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

class StandInPrograms {
  public:
    StandInPrograms() {
        available_ = OwnMountNamespace();
        chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directory(Bin());
        std::filesystem::create_directory(Records());
        chmod(Bin().c_str(), 0755);
        chmod(Records().c_str(), 0777);
        for (const char* name : {"xdg-open", "x-www-browser", "gio"})
            Install(name, "no program here\n", 0644);
    }
    ~StandInPrograms() {
        for (const std::string& target : bound_) umount2(target.c_str(), MNT_DETACH);
    }

    // False where the test may not have a mount namespace of its own (not root).
    bool available() const { return available_; }

    // A program that writes its arguments, one a line, then its user id, HOME and folder.
    void AddRecorder(const std::string& name) {
        const std::string record = Records() + name;
        Install(name,
                "#!/bin/sh\n"
                "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                "  printf 'uid=%s\\nhome=%s\\ncwd=%s\\ndisplay=%s\\npath=%s\\n' "
                "\"$(/usr/bin/id -u)\" \"$HOME\" \"$(pwd)\" \"$DISPLAY\" \"$PATH\"; } > '" +
                    record + ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n",
                0755);
    }
    // A program that exists but cannot be started.
    void AddBroken(const std::string& name) { Install(name, "not a program\n", 0755); }

    // The recorded lines of `name`, waiting a bounded while for it to have run.
    std::vector<std::string> Recorded(const std::string& name) const {
        const std::string file = Records() + name;
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Lines(TempDir::Read(file));
    }
    // Whether `name` ran, after giving a started program a moment to show up.
    bool Ran(const std::string& name) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::filesystem::exists(Records() + name);
    }

  private:
    std::string Bin() const { return dir_.File("bin"); }
    std::string Records() const { return dir_.File("records/"); }
    void Install(const std::string& name, const std::string& text, mode_t mode) {
        const std::string file = Bin() + "/" + name;
        TempDir::Write(file, text);
        chmod(file.c_str(), mode);
        if (!available_) return;
        const std::string target = "/usr/bin/" + name;
        umount2(target.c_str(), MNT_DETACH);
        if (mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
            bound_.push_back(target);
    }
    // Once per thread: later tests of the thread reuse it.
    static bool OwnMountNamespace() {
        static thread_local bool owned =
            geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return owned;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back(text.substr(start, lf - start));
        return lines;
    }

    TempDir dir_;
    bool available_ = false;
    std::vector<std::string> bound_;
};
