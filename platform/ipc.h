// Windows of other processes: how FindWindowW, SendMessageW, SendMessageTimeoutW and
// PostMessageW reach top-level windows that live in another process of the same desktop session.
//
// Desktop session. Processes on the same X display (DISPLAY, with the screen number dropped and
// "unix" counted as the local host), or, without a display (or told to stay off it with
// IEFIX_DISPLAY=headless), the processes that share a non-empty
// value of IEFIX_HEADLESS_SESSION; a headless process without one is a session to itself (it
// neither listens nor finds anyone), which keeps test processes running side by side apart.
// Either way the processes must also share the network namespace, where the sockets below live.
// A process reads its session once, on first use.
//
// Listening. A process starts listening when it makes its first top-level window: an
// abstract-namespace Unix socket (nothing in the file system, so no path anyone could take or
// replace first) of type SOCK_SEQPACKET named
//     "iefix-windows/<uid>/<pid>/<16 random hex digits>"
// The random part keeps anyone from binding a process's name before it does. A thread of the
// listener accepts connections; each connection is served on a thread of its own (at most
// kMaxConnections at a time, more are closed unanswered).
//
// Trust. The listener reads the connecting process's credentials (SO_PEERCRED) and serves only
// its own user and root; anyone else is disconnected unanswered. So the elevated tool (root)
// reaches the desktop user's windows, while a less privileged process cannot drive a more
// privileged one. The sender checks the other way round: it asks only listeners whose socket
// belongs to its own user, root, or (when it runs as root) the desktop user, read from the
// connection's credentials before anything is sent; a listener of anyone else is never asked,
// so it can neither pose as a window nor hold a find or a send up. The name and the session
// carry no authority: they only narrow the search.
//
// Connections. Each connection is served on a thread of its own: at most kMaxConnections at a
// time, at most kMaxConnectionsPerUser of them from one user, so one user's idle or slow
// connections never shut another user out; a connection that sends nothing within
// kRequestArrivalMs is closed. The accepting thread never waits on a peer.
//
// Messages that cross. A sender refuses at once a message outside WM_NULL, WM_CLOSE and the
// application's range (the system's other messages carry pointers). A receiver takes only
// WM_NULL, WM_CLOSE and the messages the process has listed with AcceptFromOtherProcesses:
// messages whose parameters are pointers (texts handed from one thread to another, say) are
// never listed, so integers posing as their pointers never reach a window procedure.
//
// Discovery. FindWindowW looks in its own process first. Then it lists the listening sockets of
// its network namespace (/proc/net/unix), keeps the names of the form above, and asks each (but
// its own) in turn with a find request; the first window found wins. A peer that does not answer
// within kQuickAnswerMs is passed over, and the whole search ends after kFindBudgetMs.
//
// Wire format. One request and at most one reply per connection, each a single packet of a
// fixed size in the host's byte order (both ends are on one machine), laid out as the records
// below: a WireHeader, then the fields of the kind. Text travels as UTF-32 code units (wchar_t
// here), counted, not terminated. The receiver checks the exact packet size for the kind, the
// magic, the version, every count against its bound, every character (no NUL, no surrogate,
// nothing above U+10FFFF) and every flag; anything else is answered kMalformed and the connection
// closed. A sender checks the reply the same way; a connection that ends without a reply (the
// peer died, or refused the sender) gives 0 at once.
//
//   FindWindowRequest   -> Reply{kDone, window handle in the receiver} or Reply{kNoWindow}
//   MessageRequest(kSendMessage) -> Reply{kDone, the window procedure's result} after the
//                          window's thread has handled it inside its own message retrieval;
//                          with kAbortIfHung, Reply{kHung} at once when that thread is hung
//   MessageRequest(kPostMessage) -> Reply{kDone} once the message is in the window's queue
//   either MessageRequest -> Reply{kNoWindow} for a handle that is not a live top-level window
//                          of an application class there, Reply{kRefused} for a message the
//                          receiver does not take from other processes
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_user.h"

namespace ipc {

constexpr uint32_t kWireMagic = 0x57584649;  // "IFXW" in memory order
constexpr uint16_t kWireVersion = 1;
constexpr size_t kMaxSessionBytes = 256;
constexpr size_t kMaxClassChars = 256;
constexpr size_t kMaxTitleChars = 512;
constexpr int kMaxConnections = 32;
constexpr int kMaxConnectionsPerUser = 8;
constexpr int kQuickAnswerMs = 1000;    // finds and posts: a peer slower than this is passed over
constexpr int kFindBudgetMs = 2000;     // a whole FindWindowW across processes
constexpr int kRequestArrivalMs = 500;  // a connection that sends nothing is closed after this
constexpr size_t kMaxAcceptedMessages = 64;
constexpr char kListenerPrefix[] = "iefix-windows/";

enum WireKind : uint16_t {
    kFindWindow = 1,
    kSendMessage = 2,
    kPostMessage = 3,
    kReply = 4,
};

enum ReplyStatus : uint32_t {
    kDone = 0,
    kNoWindow = 1,
    kRefused = 2,
    kMalformed = 3,
    kHung = 4,
};

enum MessageFlags : uint32_t {
    kAbortIfHung = 1,
};

struct WireHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t kind;
};

struct FindWindowRequest {
    WireHeader header;
    uint32_t hasClass;  // 0 or 1: 0 matches any class
    uint32_t hasTitle;  // 0 or 1: 0 matches any title
    uint32_t sessionLength;
    uint32_t classLength;  // 1..kMaxClassChars with hasClass, else 0
    uint32_t titleLength;  // 0..kMaxTitleChars with hasTitle, else 0
    char session[kMaxSessionBytes];
    uint32_t className[kMaxClassChars];
    uint32_t title[kMaxTitleChars];
};

struct MessageRequest {
    WireHeader header;
    uint32_t message;
    uint32_t flags;   // MessageFlags
    uint64_t window;  // the handle a find request answered
    uint64_t wParam;
    uint64_t lParam;
};

struct Reply {
    WireHeader header;
    uint32_t status;
    uint32_t reserved;  // 0
    uint64_t value;
};

static_assert(sizeof(WireHeader) == 8);
static_assert(sizeof(FindWindowRequest) ==
              28 + kMaxSessionBytes + 4 * (kMaxClassChars + kMaxTitleChars));
static_assert(sizeof(MessageRequest) == 40);
static_assert(sizeof(Reply) == 24);

// The desktop session of a process with these environment values (either may be null); empty
// for a process that is a session to itself.
std::string DesktopSessionName(const char* display, const char* headlessSession);
// This process's session, read from its environment (DISPLAY, IEFIX_DISPLAY,
// IEFIX_HEADLESS_SESSION) on first use.
const std::string& OwnDesktopSession();

// What a sender lets go to another process: WM_NULL, WM_CLOSE and the application's ranges
// (WM_USER to 0xBFFF). The system's other messages are refused: many carry pointers into the
// sender's memory.
bool CarriesOnlyIntegers(UINT msg);
// Lists an application message (WM_USER to 0xBFFF) whose parameters are integers as one this
// process's windows take from other processes. False for any other message, or when
// kMaxAcceptedMessages are listed already.
bool AcceptFromOtherProcesses(UINT msg);
// What a receiver takes from another process: WM_NULL, WM_CLOSE and the listed messages.
bool MayArriveFromOtherProcesses(UINT msg);
// Whether a sender running as `senderUid` asks listeners of `listenerUid` (see Trust).
bool IsTrustedListener(unsigned listenerUid, unsigned senderUid,
                       const std::optional<unsigned>& desktopUid);

// Names (without the leading NUL) of the listening sockets of the form above in this network
// namespace, this process's own included, in the order the kernel lists them.
std::vector<std::string> ListListeners();
// This process's listener name; empty until it listens.
std::string OwnListenerName();

// Called whenever a top-level window is made; the first call starts listening (unless the
// process is a session to itself). Failing to listen
// (no sockets, say) leaves the process's windows unreachable from outside, nothing more.
void ListenForOtherProcesses();

// Handles for windows of other processes come from a range local windows never use.
bool IsForeignWindow(HWND hwnd);
// A top-level window of another process of this session; null when none matches. className
// null or windowName null matches any. Class atoms are local to a process and never match here.
HWND FindForeignWindow(LPCWSTR className, LPCWSTR windowName);
// Sends and waits for the result, handling messages sent to this thread meanwhile. timeoutMs < 0
// waits as long as the receiver takes. False, with the last error set, when the message is
// refused, the window is gone, the peer dies, or the time runs out or (with abortIfHung) the
// window's thread is hung (ERROR_TIMEOUT).
bool SendToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, long timeoutMs,
                         bool abortIfHung, LRESULT* result);
// Queues the message in the window's thread; false (last error set) as for a send.
bool PostToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace ipc
