// Windows of other processes, the receiving side: the listening socket, the credential check,
// and answering finds, sends and posts from trusted peers (see ipc.h for the wire format).
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ipc.h"
#include "platform/ipc_wire.h"
#include "platform/user_internal.h"

namespace ipc {
namespace {

// Shared by the accepting thread and every connection thread. `started` makes StartListening run
// once per process; `lock` guards the three fields below.
struct ListenerState {
    std::once_flag started;
    std::mutex lock;
    // Guarded by lock.
    std::string name;
    // Live connections of all users together. TakeConnectionSlot raises it and GiveConnectionSlot
    // lowers it once a connection's thread is done.
    int connections = 0;
    // Live connections per peer user. An entry is erased when its count drops to zero.
    std::map<unsigned, int> connectionsOfUser;
};

ListenerState& State() {
    // Never freed, so detached accept and connection threads can keep using it while the process
    // exits.
    static auto* state = new ListenerState;
    return *state;
}

// Eight random bytes become 16 lowercase hex digits. It returns false on a failed or short
// getrandom, leaving `out` as it was.
bool RandomHex(std::string* out) {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) return false;
    char hex[17];
    // Each snprintf writes two digits and a NUL, and the next one overwrites that NUL. The last
    // NUL lands in hex[16]; byte 0x0a, for example, gives "0a".
    for (size_t i = 0; i < sizeof(bytes); ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    *out = hex;
    return true;
}

// Only our own user and root may find or drive our windows. The peer's user, or -1.
long TrustedPeer(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    // Compared with the effective user, which is the uid this process puts in its listener name.
    if (credentials.uid != geteuid() && credentials.uid != 0) return -1;
    return static_cast<long>(credentials.uid);
}

Reply MakeReply(ReplyStatus status, uint64_t value = 0) {
    // Value-initialised, so `reserved` stays 0, which ReceiveReply on the sending side requires.
    Reply reply{};
    reply.header = MakeHeader(kReply);
    reply.status = status;
    reply.value = value;
    return reply;
}

bool IsSystemClassLocked(const std::shared_ptr<user::WindowClass>& cls) {
    // Compares the class object itself with the registered tooltip class. It is called only with
    // the tree lock held, from ReachableWindow.
    return cls == user::FindClassLocked(TOOLTIPS_CLASSW);
}

// A live top-level window of this process of a class the application registered: the only
// windows other processes may find or reach (the system's own classes take pointers even in
// the application range).
HWND ReachableWindow(uint64_t value) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    user::TreeGuard g(user::TreeLock());
    user::Window* w = user::FindLiveLocked(hwnd);
    // Child windows, windows being destroyed and the tooltip class are all answered as if no
    // window existed.
    if (!w || w->parent || w->destroying || IsSystemClassLocked(w->cls)) return nullptr;
    return hwnd;
}

Reply AnswerFind(const FindWindowRequest& request) {
    // A class, when asked for, needs at least one character, but a title may be empty. hasClass=1
    // with classLength=0 is kMalformed, while hasTitle=1 with titleLength=0 searches for an empty
    // title.
    if (request.hasClass > 1 || request.hasTitle > 1 || request.sessionLength > kMaxSessionBytes ||
        request.classLength > kMaxClassChars || request.titleLength > kMaxTitleChars ||
        (request.hasClass ? request.classLength == 0 : request.classLength != 0) ||
        (!request.hasTitle && request.titleLength != 0) ||
        !ValidText(request.className, request.classLength) ||
        !ValidText(request.title, request.titleLength)) {
        return MakeReply(kMalformed);
    }
    // A well-formed request from another session matches nothing rather than being malformed.
    // Since a listener runs only with a non-empty session, a sessionLength of 0 never matches.
    if (std::string(request.session, request.sessionLength) != OwnDesktopSession()) {
        return MakeReply(kNoWindow);
    }
    // Building these strings supplies the terminators the counted wire text lacks, so c_str() can
    // be passed on.
    std::wstring className(request.className, request.className + request.classLength);
    std::wstring title(request.title, request.title + request.titleLength);
    HWND found = user::FindTopLevelOfThisProcess(request.hasClass ? className.c_str() : nullptr,
                                                 request.hasTitle ? title.c_str() : nullptr);
    // The found window is checked again so that one being destroyed, or of the tooltip class, is
    // never handed out.
    if (!found || !ReachableWindow(reinterpret_cast<uintptr_t>(found))) return MakeReply(kNoWindow);
    return MakeReply(kDone, reinterpret_cast<uintptr_t>(found));
}

Reply AnswerMessage(const MessageRequest& request) {
    // Any flag bit other than kAbortIfHung makes the request malformed.
    if ((request.flags & ~uint32_t{kAbortIfHung}) != 0) return MakeReply(kMalformed);
    // The window is checked before the message, so a dead window answers kNoWindow even for a
    // message that would be refused.
    HWND hwnd = ReachableWindow(request.window);
    if (!hwnd) return MakeReply(kNoWindow);
    if (!MayArriveFromOtherProcesses(request.message)) return MakeReply(kRefused);
    WPARAM wParam = static_cast<WPARAM>(request.wParam);
    LPARAM lParam = static_cast<LPARAM>(request.lParam);
    if (request.header.kind == kPostMessage) {
        // A failed post is reported as kNoWindow, as when the window went away after the check
        // above.
        return MakeReply(PostMessageW(hwnd, request.message, wParam, lParam) ? kDone : kNoWindow);
    }
    if ((request.flags & kAbortIfHung) && user::IsOwnerHung(hwnd)) return MakeReply(kHung);
    // As a send from another thread: the window's own thread runs it inside its message
    // retrieval while this connection's thread waits.
    LRESULT result = SendMessageW(hwnd, request.message, wParam, lParam);
    return MakeReply(kDone, static_cast<uint64_t>(result));
}

// Dispatch needs both the header and the exact size. A find header on a MessageRequest-sized
// packet, for instance, is kMalformed.
Reply Answer(const void* packet, ssize_t length) {
    if (length < static_cast<ssize_t>(sizeof(WireHeader))) return MakeReply(kMalformed);
    const auto* header = static_cast<const WireHeader*>(packet);
    if (HeaderIs(*header, kFindWindow) &&
        length == static_cast<ssize_t>(sizeof(FindWindowRequest))) {
        return AnswerFind(*static_cast<const FindWindowRequest*>(packet));
    }
    if ((HeaderIs(*header, kSendMessage) || HeaderIs(*header, kPostMessage)) &&
        length == static_cast<ssize_t>(sizeof(MessageRequest))) {
        return AnswerMessage(*static_cast<const MessageRequest*>(packet));
    }
    return MakeReply(kMalformed);
}

void Serve(int fd) {
    union Request {
        FindWindowRequest find;
        MessageRequest message;
    };
    // The union is as large as FindWindowRequest (28 + 256 + 4 × 768 = 3356 bytes), so it is kept
    // off the stack.
    auto request = std::make_unique<Request>();
    ssize_t length = ReceivePacket(fd, request.get(), sizeof(Request), kRequestArrivalMs);
    // Silence, a closed connection or an error gets no reply; the caller just closes.
    if (length < 0) return;
    // A longer length means ReceivePacket saw an oversized packet through MSG_TRUNC, and it is
    // answered kMalformed.
    Reply reply = length > static_cast<ssize_t>(sizeof(Request)) ? MakeReply(kMalformed)
                                                                 : Answer(request.get(), length);
    SendPacket(fd, &reply, sizeof(reply));
}

// A place for one more connection of `uid`, or false when the user or everyone is at the bound.
bool TakeConnectionSlot(ListenerState& state, unsigned uid) {
    std::lock_guard<std::mutex> l(state.lock);
    int& ofUser = state.connectionsOfUser[uid];
    // With eight connections of uid 1000 open, a ninth from that user is refused, while root can
    // still use the rest of the 32.
    if (state.connections >= kMaxConnections || ofUser >= kMaxConnectionsPerUser) return false;
    ++ofUser;
    ++state.connections;
    return true;
}

void GiveConnectionSlot(ListenerState& state, unsigned uid) {
    std::lock_guard<std::mutex> l(state.lock);
    --state.connections;
    if (--state.connectionsOfUser[uid] == 0) state.connectionsOfUser.erase(uid);
}

void AcceptLoop(int listenFd) {
    ListenerState& state = State();
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A shortage of descriptors or memory is waited out in 100 ms steps. EINTR and
            // ECONNABORTED are retried at once, and any other error ends accepting for good.
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // The check uses only the socket's credentials and reads nothing, so the accepting thread
        // never waits on a peer.
        long uid = TrustedPeer(fd);
        if (uid < 0 || !TakeConnectionSlot(state, static_cast<unsigned>(uid))) {
            close(fd);
            continue;
        }
        std::thread([fd, uid, &state] {
            Serve(fd);
            close(fd);
            GiveConnectionSlot(state, static_cast<unsigned>(uid));
        }).detach();
    }
}

void StartListening() {
    if (OwnDesktopSession().empty()) return;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    std::string name;
    bool bound = false;
    // Only EADDRINUSE tries again with fresh random digits, up to eight names. Another bind error
    // or a getrandom failure gives up.
    for (int attempt = 0; attempt < 8 && !bound; ++attempt) {
        std::string random;
        if (!RandomHex(&random)) break;
        name = std::string(kListenerPrefix) + std::to_string(geteuid()) + "/" +
               std::to_string(getpid()) + "/" + random;
        sockaddr_un address;
        socklen_t length = AbstractAddress(name, &address);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        if (!bound && errno != EADDRINUSE) break;
    }
    if (!bound || listen(fd, kMaxConnections) != 0) {
        close(fd);
        return;
    }
    {
        // The name is published only after listen succeeds, so OwnListenerName stays empty when
        // listening failed.
        std::lock_guard<std::mutex> l(State().lock);
        State().name = name;
    }
    std::thread(AcceptLoop, fd).detach();
}

}  // namespace

void ListenForOtherProcesses() {
    // Later calls return at once, and a failed start is never retried.
    std::call_once(State().started, StartListening);
}

std::string OwnListenerName() {
    std::lock_guard<std::mutex> l(State().lock);
    return State().name;
}

}  // namespace ipc
