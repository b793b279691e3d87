/*
 * Builds the desktop user's proxy settings as a UserProxyConfig, first from GNOME's proxy schemas
 * and otherwise from the proxy environment variables. ReadUserProxyConfig runs `gsettings
 * list-recursively` as the desktop user and passes the text to ProxyConfigFromGnomeListing. It
 * falls back to ProxyConfigFromEnvironment when there is no desktop identity or no gsettings, when
 * the run does not finish with exit code 0, or when the listing is rejected. Both paths produce
 * the same shape: either autoDetect or scriptUrl, or a ";"-joined proxyList of "scheme=host:port"
 * entries with a ";"-joined bypassList. The anonymous helpers read GVariant text and keep
 * separators out of every entry.
 */
#include "platform/net/proxy_config.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/net/child_process.h"

namespace {

// Output byte limit and time limit handed to RunProgram for the gsettings child.
constexpr size_t kMaxListingBytes = 64 * 1024;
constexpr int kGsettingsTimeLimitMs = 2000;
// Longest entry FitsInList accepts, in bytes.
constexpr size_t kMaxHostBytes = 255;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Strips the six ASCII whitespace bytes IsSpace knows from both ends; an all-space input gives "".
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// ASCII-only; bytes outside A–Z, including UTF-8 sequences, pass through unchanged.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The list and bypass texts use ";" and "=" as separators, so no entry may carry them.
bool FitsInList(const std::string& text) {
    // Rejects empty text, text over kMaxHostBytes, any control byte, space or DEL, and the two
    // separators. Bytes 0x80 and above are allowed.
    if (text.empty() || text.size() > kMaxHostBytes) return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == ';' || c == '=') return false;
    }
    return true;
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, 0xE9 is below 0x800, so it gives
// 0xC0|(0xE9>>6) = C3, then 0x80|0x29 = A9. Values at or above 0x110000 append nothing.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One quoted string of GVariant text ('...' or "..." with backslash escapes) at `pos`.
bool ParseQuoted(const std::string& text, size_t& pos, std::string& out) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    // After leading whitespace the text must open with either quote, and only that same quote
    // closes it, so '...' may hold a bare " and the reverse.
    if (pos >= text.size() || (text[pos] != '\'' && text[pos] != '"')) return false;
    char quote = text[pos++];
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == quote) return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last byte leaves the string unterminated, which fails.
        if (pos >= text.size()) return false;
        char escaped = text[pos++];
        size_t hexDigits = escaped == 'u' ? 4 : escaped == 'U' ? 8 : 0;
        if (hexDigits == 0) {
            out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            continue;
        }
        if (pos + hexDigits > text.size()) return false;
        std::string hex = text.substr(pos, hexDigits);
        char* end = nullptr;
        unsigned long code = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + hexDigits) return false;
        AppendUtf8(out, code);
        pos += hexDigits;
    }
    // Running out of text before the closing quote fails, and out keeps the part read so far.
    return false;
}

// Exactly one quoted string with nothing but whitespace after it, so "'a' 'b'" fails.
bool ParseString(const std::string& value, std::string& out) {
    size_t pos = 0;
    if (!ParseQuoted(value, pos, out)) return false;
    return Trim(value.substr(pos)).empty();
}

// ['a', 'b'] or @as [].
bool ParseStringArray(const std::string& value, std::vector<std::string>& out) {
    std::string text = Trim(value);
    // The "@as" type prefix that marks an empty array is dropped before the bracket is looked for.
    if (text.compare(0, 3, "@as") == 0) text = Trim(text.substr(3));
    if (text.empty() || text[0] != '[') return false;
    size_t pos = 1;
    out.clear();
    // Items are read until ']'. A comma after an item is optional, any other token fails inside
    // ParseQuoted, and a missing ']' fails. "['localhost', '::1']" gives two items.
    for (;;) {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        if (pos >= text.size()) return false;
        if (text[pos] == ']') return true;
        std::string item;
        if (!ParseQuoted(text, pos, item)) return false;
        out.push_back(item);
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        if (pos < text.size() && text[pos] == ',') ++pos;
    }
}

// "3128", or with a type annotation such as "int32 3128".
int ParsePort(const std::string& value) {
    std::string text = Trim(value);
    size_t space = text.find_last_of(' ');
    // Only the last space-separated word counts, so "int32 3128" gives "3128".
    if (space != std::string::npos) text = text.substr(space + 1);
    // At most five digits. Empty input, a non-digit or a value above 65535 gives 0, so "70000"
    // gives 0, which HostPort treats as no usable port.
    if (text.empty() || text.size() > 5) return 0;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

std::string HostPort(std::string host, int port) {
    // A host that FitsInList refuses, or port 0, yields "". A host with ':' not already in
    // brackets is wrapped, so "::1" with 8080 gives "[::1]:8080".
    if (!FitsInList(host) || port <= 0) return {};
    if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
    return host + ":" + std::to_string(port);
}

// "http://user@host:3128/" gives "user@host:3128"; schemes curl names a proxy type by are kept.
// `kind` receives the scheme ("" when there was none).
std::string EnvProxyAddress(const std::string& value, std::string& kind) {
    std::string text = Trim(value);
    kind.clear();
    size_t separator = text.find("://");
    if (separator != std::string::npos) {
        kind = Lower(text.substr(0, separator));
        text = text.substr(separator + 3);
    }
    // Everything from the first '/', '?' or '#' is cut off. If none is present, find_first_of
    // gives npos and substr keeps the whole text.
    text = text.substr(0, text.find_first_of("/?#"));
    if (!FitsInList(text)) return {};
    if (kind.empty() || kind == "http") return text;
    if (kind == "https" || kind == "socks4" || kind == "socks4a" || kind == "socks5" ||
        kind == "socks5h") {
        return kind + "://" + text;
    }
    return {};
}

bool IsSocksKind(const std::string& kind) {
    // Matches socks4, socks4a, socks5 and socks5h alike.
    return kind.compare(0, 5, "socks") == 0;
}

// The lower-case name wins. The upper-case one is read only when the lower is unset or empty and
// upper is non-null. If neither is set the result is "".
std::string Env(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if ((value == nullptr || value[0] == '\0') && upper != nullptr) value = std::getenv(upper);
    return value != nullptr ? value : "";
}

void AppendEntry(std::string& list, const char* scheme, const std::string& address) {
    // A rejected address leaves no dangling "scheme=" entry. Appending "https", "b:2" to
    // "http=a:1" gives "http=a:1;https=b:2".
    if (address.empty()) return;
    if (!list.empty()) list += ";";
    list += scheme;
    list += "=";
    list += address;
}

}  // namespace

// Each line is "schema key value", split at its first two spaces so the value keeps its own
// spaces. Lines with fewer than two spaces are skipped, and a repeated key keeps its last value.
bool ProxyConfigFromGnomeListing(const std::string& listing, UserProxyConfig& config) {
    // schema -> key -> value text
    std::map<std::string, std::map<std::string, std::string>> values;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        size_t first = line.find(' ');
        if (first == std::string::npos) continue;
        size_t second = line.find(' ', first + 1);
        if (second == std::string::npos) continue;
        // "org.gnome.system.proxy mode 'manual'" stores "'manual'" under
        // values["org.gnome.system.proxy"]["mode"].
        values[line.substr(0, first)][line.substr(first + 1, second - first - 1)] =
            line.substr(second + 1);
    }
    // operator[] fills in empty maps and values for anything absent, so a missing key reads as "",
    // which ParseString rejects.
    auto& proxy = values["org.gnome.system.proxy"];
    std::string mode;
    if (!ParseString(proxy["mode"], mode)) return false;

    // The config is reset before either mode fills it, so nothing from the caller's earlier value
    // survives.
    config = UserProxyConfig();
    if (mode == "auto") {
        std::string url;
        ParseString(proxy["autoconfig-url"], url);
        url = Trim(url);
        // An absent or blank URL leaves url empty and selects autoDetect instead of a script.
        if (url.empty()) {
            config.autoDetect = true;
        } else {
            config.scriptUrl = url;
        }
        return true;
    }
    // Any other mode, such as 'none', returns false, and the caller then falls back to the
    // environment.
    if (mode != "manual") return false;

    // Pairs each entry name with the schema holding its host and port; the table's order is the
    // order of proxyList.
    static const char* const kSchemes[][2] = {
        {"http", "org.gnome.system.proxy.http"},
        {"https", "org.gnome.system.proxy.https"},
        {"ftp", "org.gnome.system.proxy.ftp"},
        {"socks", "org.gnome.system.proxy.socks"},
    };
    for (const auto& scheme : kSchemes) {
        auto& keys = values[scheme[1]];
        std::string host;
        // A schema without a parseable host is skipped. Host 'proxy.lan' with port 3128 appends
        // "http=proxy.lan:3128".
        if (!ParseString(keys["host"], host)) continue;
        AppendEntry(config.proxyList, scheme[0], HostPort(Trim(host), ParsePort(keys["port"])));
    }
    std::vector<std::string> ignore;
    // Bypass entries are kept only when some proxy entry exists. Each entry FitsInList refuses is
    // dropped on its own.
    if (!config.proxyList.empty() && ParseStringArray(proxy["ignore-hosts"], ignore)) {
        for (const std::string& raw : ignore) {
            std::string entry = Trim(raw);
            if (!FitsInList(entry)) continue;
            if (!config.bypassList.empty()) config.bypassList += ";";
            config.bypassList += entry;
        }
    }
    return true;
}

UserProxyConfig ProxyConfigFromEnvironment() {
    UserProxyConfig config;
    std::string httpKind, httpsKind, allKind;
    // HTTP_PROXY is left alone on purpose: web servers put a request header there for CGI.
    std::string http = EnvProxyAddress(Env("http_proxy", nullptr), httpKind);
    // Each variable is reduced by EnvProxyAddress; an unsupported scheme or a bad host leaves "".
    std::string https = EnvProxyAddress(Env("https_proxy", "HTTPS_PROXY"), httpsKind);
    std::string all = EnvProxyAddress(Env("all_proxy", "ALL_PROXY"), allKind);
    std::string socks;
    // An all_proxy with a socks scheme fills only the socks entry. Any other accepted all_proxy
    // fills http and https wherever they are still empty.
    if (!all.empty() && IsSocksKind(allKind)) {
        // The SOCKS5 type is what the client uses for a socks entry by default.
        socks = allKind == "socks5" ? all.substr(std::strlen("socks5://")) : all;
    } else if (!all.empty()) {
        if (http.empty()) http = all;
        if (https.empty()) https = all;
    }

    std::string bypass;
    std::string noProxy = Env("no_proxy", "NO_PROXY");
    size_t start = 0;
    // Using "<=" lets the piece after the last separator be read. Doubled separators give empty
    // pieces, which are skipped, so "localhost, .lan" gives "localhost;.lan".
    while (start <= noProxy.size()) {
        size_t end = noProxy.find_first_of(",; \t", start);
        if (end == std::string::npos) end = noProxy.size();
        std::string entry = noProxy.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // The return happens before any proxy entry is appended, so the result is a default
        // config.
        if (entry == "*") return config;  // every host goes direct
        if (!FitsInList(entry)) continue;
        if (!bypass.empty()) bypass += ";";
        bypass += entry;
    }

    AppendEntry(config.proxyList, "http", http);
    AppendEntry(config.proxyList, "https", https);
    AppendEntry(config.proxyList, "socks", socks);
    if (!config.proxyList.empty()) config.bypassList = bypass;
    return config;
}

UserProxyConfig ReadUserProxyConfig() {
    // The settings are the desktop user's, read as that user by the system's own gsettings with
    // nothing of our environment (a module path kept by `sudo -E` would load as root). A
    // desktop without gsettings, or without GNOME's schema, simply fails here.
    std::optional<LaunchIdentity> user = DesktopLaunchIdentity();
    // An empty path means no system gsettings was found.
    const std::string gsettings = FindSystemProgram("gsettings");
    UserProxyConfig config;
    if (!user || gsettings.empty()) return ProxyConfigFromEnvironment();
    ChildResult listing =
        RunProgram(gsettings, {"gsettings", "list-recursively", "org.gnome.system.proxy"}, *user,
                   kMaxListingBytes, kGsettingsTimeLimitMs);
    // Only a run that finished with exit code 0 and whose listing was accepted is used. Every
    // other outcome falls back to the environment.
    if (listing.outcome == ChildResult::Finished && listing.exitCode == 0 &&
        ProxyConfigFromGnomeListing(listing.output, config)) {
        return config;
    }
    return ProxyConfigFromEnvironment();
}
