// Stand-ins for the desktop programs that open addresses (xdg-open, x-www-browser, gio): each
// records the argument vector it was started with, and who started it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

// A folder of stand-in desktop programs put first on PATH for the test's lifetime.
class StandInPrograms {
  public:
    StandInPrograms() {
        chmod(dir_.path().c_str(), 0755);
        std::filesystem::create_directory(Bin());
        std::filesystem::create_directory(Records());
        chmod(Bin().c_str(), 0755);
        chmod(Records().c_str(), 0777);
        const char* path = getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", Bin().c_str(), 1);
    }
    ~StandInPrograms() { setenv("PATH", savedPath_.c_str(), 1); }

    // A program that writes its arguments, one a line, then its user id, HOME and folder.
    void AddRecorder(const std::string& name) {
        const std::string record = Records() + name;
        Install(name,
                "#!/bin/sh\n"
                "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                "  printf 'uid=%s\\nhome=%s\\ncwd=%s\\ndisplay=%s\\n' \"$(/usr/bin/id -u)\" "
                "\"$HOME\" \"$(pwd)\" \"$DISPLAY\"; } > '" +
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
        TempDir::Write(Bin() + "/" + name, text);
        chmod((Bin() + "/" + name).c_str(), mode);
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back(text.substr(start, lf - start));
        return lines;
    }

    TempDir dir_;
    std::string savedPath_;
};
