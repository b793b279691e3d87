// Arbitrary values of the proxy environment variables (http_proxy, https_proxy, all_proxy,
// no_proxy, one a line of the input) read into the proxy configuration and chosen from: no entry
// may carry a blank or a control character, and each entry of the proxy list is one
// "scheme=address" (a separator inside an address would forge another entry).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/proxy_config.h"
#include "report/proxy_discovery.h"

namespace {

void CheckList(const std::string& list) {
    for (unsigned char c : list) {
        if (c <= 0x20 || c == 0x7f) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    size_t start = 0;
    for (const char* name : kNames) {
        size_t end = text.find('\n', start);
        if (start > text.size()) {
            unsetenv(name);
            continue;
        }
        if (end == std::string::npos) end = text.size();
        setenv(name, text.substr(start, end - start).c_str(), 1);
        start = end + 1;
    }
    UserProxyConfig config = ProxyConfigFromEnvironment();
    CheckList(config.proxyList);
    CheckList(config.bypassList);
    // Each entry of the list is "scheme=host:port".
    size_t pos = 0;
    while (pos < config.proxyList.size()) {
        size_t end = config.proxyList.find(';', pos);
        if (end == std::string::npos) end = config.proxyList.size();
        std::string entry = config.proxyList.substr(pos, end - pos);
        if (entry.find('=') == std::string::npos || entry.find('=') != entry.rfind('=')) {
            std::abort();
        }
        pos = end + 1;
    }
    std::wstring list(config.proxyList.begin(), config.proxyList.end());
    std::wstring bypass(config.bypassList.begin(), config.bypassList.end());
    ProxyState state;
    ChooseProxy(list.c_str(), bypass.c_str(), L"http://toollog.example/Api", state);
    return 0;
}
