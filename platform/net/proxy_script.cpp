#include "platform/net/proxy_script.h"

#include <duktape.h>
#include <fcntl.h>
#include <grp.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/net/child_process.h"
#include "platform/net/curl_library.h"
#include "platform/net/proxy_script_library.h"
#include "platform/win_http.h"

namespace {

// Ceiling on the bytes Duktape may hold at once, enforced by the Budget* allocators.
constexpr size_t kMaxScriptHeapBytes = 64 * 1024 * 1024;
// Longest address UsableAddress accepts.
constexpr size_t kMaxAddressBytes = 255;
// User and group id the child switches to when it starts as root.
constexpr uid_t kNobody = 65534;

// Answers from the evaluating child: one status byte, then the text.
constexpr char kAnswered = 'A';
// The parent reads only the status byte, so a failure's message text is never passed on.
constexpr char kScriptFailed = 'F';

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes, so "/a%20b" gives "/a b". A '%' without two hex digits after it fails, and
// so does "%00", because a NUL would cut the path short when it is passed to open().
bool PercentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        char decoded = static_cast<char>(high * 16 + low);
        if (decoded == '\0') return false;
        out += decoded;
        i += 2;
    }
    return true;
}

DWORD ReadScriptFile(const std::string& address, std::string& script) {
    // file:///path or file://localhost/path
    std::string rest = address.substr(std::strlen("file://"));
    if (StartsWithNoCase(rest, "localhost/")) rest = rest.substr(std::strlen("localhost"));
    std::string path;
    if (rest.empty() || rest[0] != '/' || !PercentDecode(rest, path)) {
        return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    }
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer before fstat rejects it, and
    // O_CLOEXEC keeps the descriptor out of exec'd children.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    struct stat info;
    // Only regular files no larger than kMaxProxyScriptBytes are accepted.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<size_t>(info.st_size) > kMaxProxyScriptBytes) {
        close(fd);
        return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    }
    script.clear();
    char chunk[8192];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got < 0) {
            close(fd);
            return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
        }
        if (got == 0) break;
        // The size is checked again while reading, because the file may have grown since fstat.
        if (script.size() + static_cast<size_t>(got) > kMaxProxyScriptBytes) {
            close(fd);
            return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
        }
        script.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
}

// curl write callback. Returning anything other than bytes makes curl abort with a write error, so
// a body larger than the cap fails the download.
size_t CollectBounded(char* data, size_t size, size_t count, void* userData) {
    auto* body = static_cast<std::string*>(userData);
    size_t bytes = size * count;
    if (body->size() + bytes > kMaxProxyScriptBytes) return 0;  // refuses the transfer
    body->append(data, bytes);
    return bytes;
}

DWORD DownloadScript(const std::string& address, int connectTimeoutMs, int totalTimeoutMs,
                     std::string& script) {
    const CurlLibrary* lib = LoadCurlLibrary();
    if (lib == nullptr) return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    CURL* curl = lib->easyInit();
    if (curl == nullptr) return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    script.clear();
    lib->easySetopt(curl, CURLOPT_URL, address.c_str());
    // Only http and https are allowed, for the first request and for each of at most five
    // redirects.
    lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts.
    lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    lib->easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    // The script is fetched directly; the proxy it names is not known yet.
    lib->easySetopt(curl, CURLOPT_PROXY, "");
    lib->easySetopt(curl, CURLOPT_WRITEFUNCTION, CollectBounded);
    lib->easySetopt(curl, CURLOPT_WRITEDATA, &script);
    CURLcode result = lib->easyPerform(curl);
    long status = 0;
    lib->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    lib->easyCleanup(curl);
    // Any transport error, or a final status other than 200 after redirects, gives the one
    // download error. A partial body may then remain in script.
    return result == CURLE_OK && status == 200 ? 0 : ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
}

// Allocation inside the evaluating child, capped so a runaway script fails instead of eating
// the machine. Each block carries its size in front.
struct HeapBudget {
    // Bytes currently handed to Duktape, not counting the headers.
    size_t used = 0;
};
// The header is as large as max_align_t's alignment, so the pointer after it keeps malloc's
// alignment. The header holds the requested size.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* BudgetAlloc(void* userData, duk_size_t size) {
    auto* budget = static_cast<HeapBudget*>(userData);
    if (size == 0) return nullptr;
    // used never exceeds the cap, so the subtraction cannot wrap. With 60 MiB used, a 5 MiB
    // request is over the 4 MiB left and gets null.
    if (size > kMaxScriptHeapBytes - budget->used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    budget->used += size;
    return block + kBlockHeader;
}

void BudgetFree(void* userData, void* pointer) {
    if (pointer == nullptr) return;
    auto* budget = static_cast<HeapBudget*>(userData);
    // The size is read back from the header so the same amount is returned to the budget.
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    budget->used -= size;
    std::free(block);
}

// A null pointer acts as an allocation and size 0 as a free. Only growth is charged against the
// remaining budget. If realloc fails, the old block and its count stay as they were.
void* BudgetRealloc(void* userData, void* pointer, duk_size_t size) {
    if (pointer == nullptr) return BudgetAlloc(userData, size);
    if (size == 0) {
        BudgetFree(userData, pointer);
        return nullptr;
    }
    auto* budget = static_cast<HeapBudget*>(userData);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof(old));
    if (size > old && size - old > kMaxScriptHeapBytes - budget->used) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, &size, sizeof(size));
    budget->used = budget->used - old + size;
    return grown + kBlockHeader;
}

// Duktape's fatal handler ends the child at once with status 3; the parent then sees no status
// byte and reports a bad script.
void FatalInChild(void*, const char*) {
    _exit(3);
}

// Retries after EINTR and after short writes; any other error drops the rest.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void Reply(int fd, char status, const char* text) {
    size_t length = std::strlen(text);
    // Cutting the text keeps the status byte plus the text within the kMaxProxyAnswerBytes + 1
    // that RunInChild is given.
    if (length > kMaxProxyAnswerBytes) length = kMaxProxyAnswerBytes;
    WriteAll(fd, &status, 1);
    WriteAll(fd, text, length);
}

// The program runs as root; a script from the user's settings is evaluated as nobody, or not
// at all.
bool DropPrivileges() {
    // No later exec can gain privileges. A process whose effective uid is not root keeps its ids.
    // As root, the supplementary groups are cleared and the gid is set before the uid, since
    // setgid is refused once the uid is nobody.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           geteuid() == kNobody;
}

// Runs in the child: the script cannot reach anything of the parent's but this pipe.
int EvaluateInChild(int fd, const std::string& script, const std::string& url,
                    const std::string& host) {
    if (!DropPrivileges()) {
        Reply(fd, kScriptFailed, "cannot drop privileges");
        return 0;
    }
    HeapBudget budget;
    duk_context* ctx =
        duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &budget, FatalInChild);
    // No reply is written here, so the parent finds empty output and reports a bad script.
    if (ctx == nullptr || !InstallProxyScriptLibrary(ctx)) return 2;
    // The whole script runs once at top level so that its function declarations become globals. On
    // failure the error value is left on the stack for the reply.
    if (duk_pcompile_lstring(ctx, 0, script.data(), script.size()) != 0 || duk_pcall(ctx, 0) != 0) {
        Reply(fd, kScriptFailed, duk_safe_to_string(ctx, -1));
        return 0;
    }
    // Discards the top-level run's result.
    duk_pop(ctx);
    // The global is pushed even when it is missing, and the call result is left on top for the
    // checks below.
    if (!duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_callable(ctx, -1)) {
        Reply(fd, kScriptFailed, "no FindProxyForURL");
        return 0;
    }
    // Arguments go in url, host order, and the function is called with an undefined this.
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    if (duk_pcall(ctx, 2) != 0) {
        Reply(fd, kScriptFailed, duk_safe_to_string(ctx, -1));
        return 0;
    }
    // A non-string result, such as null or undefined, counts as a script failure.
    if (!duk_is_string(ctx, -1)) {
        Reply(fd, kScriptFailed, "answer is not a text");
        return 0;
    }
    // Reply measures the text with strlen, so the answer ends at its first embedded NUL.
    Reply(fd, kAnswered, duk_get_string(ctx, -1));
    // The heap goes with the process.
    return 0;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Allows only ASCII letters, digits, '.', '-', '_', ':' and brackets, up to kMaxAddressBytes. A
// '/' or '@' rejects the entry.
bool UsableAddress(const std::string& address) {
    if (address.empty() || address.size() > kMaxAddressBytes) return false;
    for (unsigned char c : address) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// "host" gets the scheme's usual port; "host:80" and "[::1]:80" keep theirs.
std::string WithPort(const std::string& address, const char* defaultPort) {
    // One colon means "host:port". Two or more without a leading '[' means a bare IPv6 address,
    // which cannot carry a port, so "::1" with "80" gives "[::1]:80". The caller's UsableAddress
    // check ensures address[0] exists.
    size_t colons = static_cast<size_t>(std::count(address.begin(), address.end(), ':'));
    if (address[0] != '[' && colons > 1) return "[" + address + "]:" + defaultPort;  // bare IPv6
    size_t bracket = address.rfind(']');
    size_t colon = address.rfind(':');
    // Only a colon after the last ']' separates a port. "[::1]" gives "[::1]:1080", "[::1]:8080"
    // stays as it is, and "proxy" gives "proxy:80".
    bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    return hasPort ? address : address + ":" + defaultPort;
}

}  // namespace

DWORD FetchProxyScript(const std::string& address, int connectTimeoutMs, int totalTimeoutMs,
                       std::string& script) {
    // Schemes are matched case-insensitively; any other scheme fails without doing I/O.
    if (StartsWithNoCase(address, "file://")) return ReadScriptFile(address, script);
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) {
        return DownloadScript(address, connectTimeoutMs, totalTimeoutMs, script);
    }
    return ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
}

DWORD EvaluateProxyScript(const std::string& script, const std::string& url,
                          const std::string& host, int timeLimitMs, std::string& answer) {
    // The output cap is the status byte plus the most text Reply writes.
    ChildResult child = RunInChild([&](int fd) { return EvaluateInChild(fd, script, url, host); },
                                   kMaxProxyAnswerBytes + 1, timeLimitMs);
    answer.clear();
    switch (child.outcome) {
        case ChildResult::NotStarted:
            return ERROR_WINHTTP_INTERNAL_ERROR;
        case ChildResult::TimedOut:
            return ERROR_WINHTTP_TIMEOUT;
        // A run that produced too much output is still judged by the bytes captured, like a
        // finished one.
        case ChildResult::TooMuchOutput:
        case ChildResult::Finished:
            break;
    }
    // Empty output, as after a crash, the fatal handler or exit code 2, and a failure byte both
    // become a bad-script error.
    if (child.output.empty() || child.output[0] != kAnswered) {
        return ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT;
    }
    answer = child.output.substr(1);
    return 0;
}

// Entries are split at ';' and the first usable one wins. "PROXY a:3128; DIRECT" gives
// "http=a:3128;https=a:3128".
bool ProxyListFromScriptAnswer(const std::string& answer, std::string& list) {
    size_t start = 0;
    // Using "<=" lets the entry after the last ';' be read.
    while (start <= answer.size()) {
        size_t end = answer.find(';', start);
        if (end == std::string::npos) end = answer.size();
        std::string entry = answer.substr(start, end - start);
        start = end + 1;

        std::vector<std::string> words;
        size_t pos = 0;
        while (pos < entry.size()) {
            size_t wordStart = entry.find_first_not_of(" \t\r\n", pos);
            if (wordStart == std::string::npos) break;
            size_t wordEnd = entry.find_first_of(" \t\r\n", wordStart);
            if (wordEnd == std::string::npos) wordEnd = entry.size();
            words.push_back(entry.substr(wordStart, wordEnd - wordStart));
            pos = wordEnd;
        }
        if (words.empty()) continue;
        std::string keyword = Upper(words[0]);
        // DIRECT empties the list and succeeds, meaning no proxy.
        if (keyword == "DIRECT" && words.size() == 1) {
            list.clear();
            return true;
        }
        // Entries that are not a keyword plus exactly one usable address, such as "PROXY a b", are
        // skipped, and so is any keyword that matches neither branch below.
        if (words.size() != 2 || !UsableAddress(words[1])) continue;
        if (keyword == "PROXY" || keyword == "HTTP") {
            // One HTTP proxy serves both http and https, with port 80 by default.
            std::string address = WithPort(words[1], "80");
            list = "http=" + address + ";https=" + address;
            return true;
        }
        if (keyword == "SOCKS" || keyword == "SOCKS5") {
            // SOCKS and SOCKS5 give a socks entry, with port 1080 by default.
            list = "socks=" + WithPort(words[1], "1080");
            return true;
        }
    }
    // With no usable entry the result is false, and list keeps whatever it held.
    return false;
}
