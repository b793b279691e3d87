// Puts the proxy configuration that the code under test reads into the test's hands: the proxy
// variables (cleared, then set as the test asks) and the desktop settings (a private,
// file-backed GSettings store read by a stand-in for the system's gsettings, none until the test
// writes it). Everything is restored at the end. Make it before the test starts threads, and do
// not use it while other threads read the environment.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.h"

// Why a test of the desktop settings is skipped where SetDesktop cannot work.
constexpr char kDesktopSettingsNeedRoot[] =
    "the desktop settings are read as another user, in a private mount namespace: needs root";

class ProxyEnvironment {
  public:
    ProxyEnvironment();
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value);
    // The desktop settings as GSettings' key file holds them, for example
    // "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='h'\nport=3128\n", read as
    // the desktop user "nobody". False where the stand-in cannot be had (it needs root for a
    // private mount namespace): the test cannot run here.
    bool SetDesktop(const std::string& keyfile);
    // Whether SetDesktop can work in this process.
    static bool CanSetDesktop();
    // As if the system had no gsettings.
    void HideSettingsReader();

  private:
    TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};
