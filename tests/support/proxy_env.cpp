#include "support/proxy_env.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/mount_namespace.h"

namespace {

// Cleared for the test, and restored after it.
const char* const kProxyVariables[] = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",       "all_proxy",
    "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "GSETTINGS_BACKEND", "XDG_CONFIG_HOME",
};
// Kept as the test set them (SetDesktop names the desktop user), and restored after it.
const char* const kKeptVariables[] = {"PATH", "PKEXEC_UID", "SUDO_UID"};

constexpr char kSystemSettingsReader[] = "/usr/bin/gsettings";
constexpr char kDesktopUser[] = "65534";

// The tool reads the desktop settings as the desktop user, with the system's gsettings and an
// environment of its own, so a key file named in the test's environment never reaches it. In a
// private mount namespace of the test process, the system's gsettings is replaced by a stand-in
// that runs the real one on the test's key file. Made once per process, while it still has one
// thread; null where that cannot be (no root, or threads already running).
class SettingsReaderStandIn {
  public:
    static SettingsReaderStandIn* Get() {
        static std::unique_ptr<SettingsReaderStandIn> standIn = Make();
        return standIn.get();
    }

    // The stand-in reads `configFolder`'s key file from now on (and can run at all).
    void ReadFrom(const std::string& configFolder) {
        TempDir::Write(script_,
                       "#!/bin/sh\nexec /usr/bin/env GSETTINGS_BACKEND=keyfile "
                       "XDG_CONFIG_HOME='" +
                           configFolder + "' '" + real_ + "' \"$@\"\n");
        chmod(script_.c_str(), 0755);
    }

    // As if the system had no gsettings: the stand-in cannot be run.
    void Hide() { chmod(script_.c_str(), 0644); }

  private:
    static std::unique_ptr<SettingsReaderStandIn> Make() {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return nullptr;
        }
        auto standIn = std::unique_ptr<SettingsReaderStandIn>(new SettingsReaderStandIn);
        std::error_code error;
        chmod(standIn->dir_.path().c_str(), 0755);
        std::filesystem::copy_file(kSystemSettingsReader, standIn->real_, error);
        TempDir::Write(standIn->script_, "");
        if (error || !BindMount(standIn->script_, kSystemSettingsReader, false)) return nullptr;
        standIn->Hide();
        return standIn;
    }

    TempDir dir_;
    const std::string real_ = dir_.File("gsettings-of-the-system");
    const std::string script_ = dir_.File("gsettings");
};

}  // namespace

ProxyEnvironment::ProxyEnvironment() {
    for (const char* name : kKeptVariables) {
        const char* value = std::getenv(name);
        saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    for (const char* name : kProxyVariables) {
        const char* value = std::getenv(name);
        saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(name);
    }
    chmod(dir_.path().c_str(), 0755);  // the desktop user reads the key file
    // Made now, before the test starts threads of its own.
    if (SettingsReaderStandIn* standIn = SettingsReaderStandIn::Get()) standIn->Hide();
}

ProxyEnvironment::~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void ProxyEnvironment::Set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

bool ProxyEnvironment::SetDesktop(const std::string& keyfile) {
    SettingsReaderStandIn* standIn = SettingsReaderStandIn::Get();
    if (standIn == nullptr) return false;
    const std::string folder = dir_.path() + "glib-2.0/settings";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(dir_.path() + "glib-2.0", std::filesystem::perms(0755));
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    TempDir::Write(folder + "/keyfile", keyfile);
    chmod((folder + "/keyfile").c_str(), 0644);
    standIn->ReadFrom(dir_.path());
    setenv("PKEXEC_UID", kDesktopUser, 1);
    return true;
}

bool ProxyEnvironment::CanSetDesktop() {
    return SettingsReaderStandIn::Get() != nullptr;
}

void ProxyEnvironment::HideSettingsReader() {
    if (SettingsReaderStandIn* standIn = SettingsReaderStandIn::Get()) standIn->Hide();
}
