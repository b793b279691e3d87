// Windows of other processes, the sending side: the session, finding listeners, and carrying
// finds, sends and posts to them (the receiving side is ipc_listener.cpp).
#include "platform/ipc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ipc_wire.h"
#include "platform/kernel/fnv1a.h"
#include "platform/shell/desktop_user.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace ipc {
namespace {

constexpr size_t kMaxForeignWindows = 4096;
constexpr size_t kMaxListeners = 1024;
// Far above any handle of a window of this process.
constexpr uintptr_t kForeignHandleBase = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 2);

struct ForeignWindow {
    std::string listener;
    unsigned owner = 0;  // the listener's user
    uint64_t remote = 0;
};

struct ForeignTable {
    std::mutex lock;
    std::vector<ForeignWindow> windows;
};

ForeignTable& Foreign() {
    static auto* table = new ForeignTable;
    return *table;
}

HWND HandleOfIndex(size_t index) {
    return reinterpret_cast<HWND>(kForeignHandleBase + 4 * (index + 1));
}

HWND RememberForeign(const std::string& listener, unsigned owner, uint64_t remote) {
    ForeignTable& t = Foreign();
    std::lock_guard<std::mutex> l(t.lock);
    for (size_t i = 0; i < t.windows.size(); ++i) {
        if (t.windows[i].listener == listener && t.windows[i].remote == remote) {
            return HandleOfIndex(i);
        }
    }
    if (t.windows.size() >= kMaxForeignWindows) return nullptr;
    t.windows.push_back(ForeignWindow{listener, owner, remote});
    return HandleOfIndex(t.windows.size() - 1);
}

bool LookUpForeign(HWND hwnd, ForeignWindow* out) {
    if (!IsForeignWindow(hwnd)) return false;
    size_t index = (reinterpret_cast<uintptr_t>(hwnd) - kForeignHandleBase) / 4 - 1;
    ForeignTable& t = Foreign();
    std::lock_guard<std::mutex> l(t.lock);
    if (index >= t.windows.size()) return false;
    *out = t.windows[index];
    return true;
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (to <= from || to - from > 10) return false;
    for (size_t i = from; i < to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// "iefix-windows/<uid>/<pid>/<16 lower-case hex digits>" and nothing else.
bool IsListenerName(const std::string& name) {
    const std::string prefix = kListenerPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t uidEnd = name.find('/', prefix.size());
    if (uidEnd == std::string::npos || !AllDigits(name, prefix.size(), uidEnd)) return false;
    size_t pidEnd = name.find('/', uidEnd + 1);
    if (pidEnd == std::string::npos || !AllDigits(name, uidEnd + 1, pidEnd)) return false;
    if (name.size() - pidEnd - 1 != 16) return false;
    for (size_t i = pidEnd + 1; i < name.size(); ++i) {
        char c = name[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

// One line of /proc/net/unix: "Num RefCount Protocol Flags Type St Inode Path". The listener
// name when the line is a listening SOCK_SEQPACKET socket with one of our names.
bool ListenerOfLine(const char* line, std::string* name) {
    char fields[8][128];
    int n =
        std::sscanf(line, "%127s %127s %127s %127s %127s %127s %127s %127s", fields[0], fields[1],
                    fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]);
    if (n != 8) return false;
    if (std::strcmp(fields[3], "00010000") != 0 || std::strcmp(fields[4], "0005") != 0)
        return false;
    if (fields[7][0] != '@') return false;  // '@' stands for the leading NUL of abstract names
    *name = fields[7] + 1;
    return IsListenerName(*name);
}

// The user a listener's name claims; checked against the socket's credentials on connecting.
unsigned OwnerInName(const std::string& listener) {
    const size_t start = sizeof(kListenerPrefix) - 1;
    return static_cast<unsigned>(std::strtoul(listener.c_str() + start, nullptr, 10));
}

// Who may answer for windows: see Trust in ipc.h. Read once per find or send.
std::optional<unsigned> DesktopUid() {
    if (geteuid() != 0) return std::nullopt;
    std::optional<DesktopUser> user = FindDesktopUser();
    return user ? std::optional<unsigned>(user->uid) : std::nullopt;
}

// A connection to `listener` when its socket belongs to `owner`; -1 otherwise.
int ConnectTo(const std::string& listener, unsigned owner) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un address;
    socklen_t length = AbstractAddress(listener, &address);
    // Non-blocking: a listener whose backlog is full refuses at once instead of stalling us.
    ucred credentials{};
    socklen_t credentialsLength = sizeof(credentials);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) != 0 ||
        credentials.uid != owner) {
        close(fd);
        return -1;
    }
    return fd;
}

// Closes the descriptor on every path.
struct Connection {
    int fd;
    explicit Connection(int descriptor) : fd(descriptor) {}
    ~Connection() {
        if (fd >= 0) close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

bool FillText(LPCWSTR text, size_t maxChars, uint32_t* out, uint32_t* length) {
    size_t n = wcsnlen(text, maxChars + 1);
    if (n > maxChars) return false;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(text[i]);
    *length = static_cast<uint32_t>(n);
    return true;
}

MessageRequest MakeMessageRequest(WireKind kind, uint64_t remote, UINT msg, WPARAM wParam,
                                  LPARAM lParam, uint32_t flags) {
    MessageRequest request{};
    request.header = MakeHeader(kind);
    request.message = msg;
    request.flags = flags;
    request.window = remote;
    request.wParam = static_cast<uint64_t>(wParam);
    request.lParam = static_cast<uint64_t>(lParam);
    return request;
}

void SetErrorOfStatus(uint32_t status) {
    SetLastError(status == kRefused ? ERROR_ACCESS_DENIED
                 : status == kHung  ? ERROR_TIMEOUT
                                    : ERROR_INVALID_WINDOW_HANDLE);
}

// Waits for the reply to a send on fd. A reader thread watches the connection so that this
// thread can go on handling what other threads and processes send to it meanwhile.
bool AwaitSendReply(int fd, long timeoutMs, Reply* reply, bool* timedOut) {
    auto me = user::CurrentQueuePtr();
    struct Outcome {
        bool done = false;  // guarded by me->mutex
        bool ok = false;
        Reply reply{};
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread reader([fd, me, outcome] {
        Reply got{};
        bool ok = ReceiveReply(fd, -1, &got);
        {
            std::lock_guard<std::mutex> l(me->mutex);
            outcome->done = true;
            outcome->ok = ok;
            outcome->reply = got;
            me->signal++;
        }
        me->wake.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    *timedOut = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> l(me->mutex);
            auto ready = [&] { return outcome->done || !me->sent.empty(); };
            if (timeoutMs < 0) {
                me->wake.wait(l, ready);
            } else if (!me->wake.wait_until(l, deadline, ready)) {
                *timedOut = true;
                break;
            }
            if (outcome->done) break;
        }
        user::ProcessSentMessages(*me);
    }
    if (*timedOut) shutdown(fd, SHUT_RDWR);  // wakes the reader
    reader.join();
    std::lock_guard<std::mutex> l(me->mutex);
    *reply = outcome->reply;
    return !*timedOut && outcome->ok;
}

}  // namespace

std::string DesktopSessionName(const char* display, const char* headlessSession) {
    std::string name;
    if (display && display[0]) {
        std::string value = display;
        size_t colon = value.rfind(':');
        std::string host = colon == std::string::npos ? value : value.substr(0, colon);
        std::string number = colon == std::string::npos ? "" : value.substr(colon + 1);
        number = number.substr(0, number.find('.'));  // the screen does not matter
        if (host == "unix") host.clear();
        name = "x11 " + host + ":" + number;
    } else if (headlessSession && headlessSession[0]) {
        name = std::string("headless ") + headlessSession;
    } else {
        return "";
    }
    if (name.size() <= kMaxSessionBytes) return name;
    // Too long to send whole: a prefix and a hash of the rest still tell sessions apart.
    const uint64_t hash = Fnv1a64(name);
    char tail[18];
    std::snprintf(tail, sizeof(tail), "#%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, kMaxSessionBytes - 17) + tail;
}

const std::string& OwnDesktopSession() {
    static const std::string* session = [] {
        // A process told to stay off the display (IEFIX_DISPLAY=headless) is headless here too.
        const char* forced = std::getenv("IEFIX_DISPLAY");
        bool headless = forced && std::strcmp(forced, "headless") == 0;
        return new std::string(DesktopSessionName(headless ? nullptr : std::getenv("DISPLAY"),
                                                  std::getenv("IEFIX_HEADLESS_SESSION")));
    }();
    return *session;
}

bool CarriesOnlyIntegers(UINT msg) {
    return msg == WM_NULL || msg == WM_CLOSE || (msg >= WM_USER && msg < 0xC000);
}

namespace {

struct AcceptedMessages {
    std::mutex lock;
    std::vector<UINT> messages;
};

AcceptedMessages& Accepted() {
    static auto* accepted = new AcceptedMessages;
    return *accepted;
}

}  // namespace

bool AcceptFromOtherProcesses(UINT msg) {
    if (msg < WM_USER || msg >= 0xC000) return false;
    AcceptedMessages& a = Accepted();
    std::lock_guard<std::mutex> l(a.lock);
    if (std::find(a.messages.begin(), a.messages.end(), msg) != a.messages.end()) return true;
    if (a.messages.size() >= kMaxAcceptedMessages) return false;
    a.messages.push_back(msg);
    return true;
}

bool MayArriveFromOtherProcesses(UINT msg) {
    if (msg == WM_NULL || msg == WM_CLOSE) return true;
    AcceptedMessages& a = Accepted();
    std::lock_guard<std::mutex> l(a.lock);
    return std::find(a.messages.begin(), a.messages.end(), msg) != a.messages.end();
}

bool IsTrustedListener(unsigned listenerUid, unsigned senderUid,
                       const std::optional<unsigned>& desktopUid) {
    if (listenerUid == senderUid || listenerUid == 0) return true;
    return senderUid == 0 && desktopUid && *desktopUid == listenerUid;
}

std::vector<std::string> ListListeners() {
    std::vector<std::string> names;
    FILE* f = std::fopen("/proc/net/unix", "re");
    if (!f) return names;
    char line[512];
    bool insideLongLine = false;
    while (std::fgets(line, sizeof(line), f) && names.size() < kMaxListeners) {
        bool complete = std::strchr(line, '\n') != nullptr;
        bool wasInside = insideLongLine;
        insideLongLine = !complete;
        if (wasInside || !complete) continue;  // longer than any line of ours
        std::string name;
        if (ListenerOfLine(line, &name)) names.push_back(name);
    }
    std::fclose(f);
    return names;
}

bool IsForeignWindow(HWND hwnd) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    return value > kForeignHandleBase && value <= kForeignHandleBase + 4 * kMaxForeignWindows &&
           value % 4 == 0;
}

HWND FindForeignWindow(LPCWSTR className, LPCWSTR windowName) {
    const std::string& session = OwnDesktopSession();
    if (session.empty()) return nullptr;
    if (className && (IS_INTRESOURCE(className) || !className[0])) return nullptr;
    auto request = std::make_unique<FindWindowRequest>();
    *request = FindWindowRequest{};
    request->header = MakeHeader(kFindWindow);
    request->sessionLength = static_cast<uint32_t>(session.size());
    std::memcpy(request->session, session.data(), session.size());
    // A class or title longer than the wire holds matches no window anywhere we can ask.
    if (className) {
        request->hasClass = 1;
        if (!FillText(className, kMaxClassChars, request->className, &request->classLength)) {
            return nullptr;
        }
    }
    if (windowName) {
        request->hasTitle = 1;
        if (!FillText(windowName, kMaxTitleChars, request->title, &request->titleLength)) {
            return nullptr;
        }
    }
    const std::string own = OwnListenerName();
    const std::optional<unsigned> desktopUid = DesktopUid();
    // One budget for the whole search, so that peers that never answer cannot hold it up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindBudgetMs);
    for (const std::string& listener : ListListeners()) {
        if (listener == own) continue;
        const unsigned owner = OwnerInName(listener);
        if (!IsTrustedListener(owner, geteuid(), desktopUid)) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        Connection c(ConnectTo(listener, owner));
        if (c.fd < 0 || !SendPacket(c.fd, request.get(), sizeof(*request))) continue;
        Reply reply{};
        int wait = static_cast<int>(std::min<long long>(left.count(), kQuickAnswerMs));
        if (!ReceiveReply(c.fd, wait, &reply)) continue;
        if (reply.status == kDone && reply.value != 0)
            return RememberForeign(listener, owner, reply.value);
    }
    return nullptr;
}

// Opens a connection to the foreign window's process and hands the message over; -1, with the
// error set, when the window is unknown, the message may not cross or the peer has gone.
static int HandOverToForeign(WireKind kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                             uint32_t flags) {
    ForeignWindow target;
    if (!LookUpForeign(hwnd, &target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    if (!CarriesOnlyIntegers(msg)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    int fd = ConnectTo(target.listener, target.owner);
    MessageRequest request = MakeMessageRequest(kind, target.remote, msg, wParam, lParam, flags);
    if (fd < 0 || !SendPacket(fd, &request, sizeof(request))) {
        if (fd >= 0) close(fd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    return fd;
}

bool SendToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, long timeoutMs,
                         bool abortIfHung, LRESULT* result) {
    *result = 0;
    Connection c(HandOverToForeign(kSendMessage, hwnd, msg, wParam, lParam,
                                   abortIfHung ? uint32_t{kAbortIfHung} : 0u));
    if (c.fd < 0) return false;
    Reply reply{};
    bool timedOut = false;
    if (!AwaitSendReply(c.fd, timeoutMs, &reply, &timedOut)) {
        SetLastError(timedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (reply.status != kDone) {
        SetErrorOfStatus(reply.status);
        return false;
    }
    *result = static_cast<LRESULT>(reply.value);
    return true;
}

bool PostToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Connection c(HandOverToForeign(kPostMessage, hwnd, msg, wParam, lParam, 0));
    if (c.fd < 0) return false;
    Reply reply{};
    if (!ReceiveReply(c.fd, kQuickAnswerMs, &reply)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (reply.status != kDone) {
        SetErrorOfStatus(reply.status);
        return false;
    }
    return true;
}

}  // namespace ipc
