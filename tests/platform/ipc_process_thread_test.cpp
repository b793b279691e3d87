// Windows of other processes: finding them, sending and posting to them, and what a receiver
// refuses. The other process is a real one (ipc_test_peer), started for each test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc_test_peer.h"
#include "platform/ipc.h"
#include "platform/ipc_wire.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "support/spawned_process.h"

namespace {

// Each test process is a headless session of its own, so tests running side by side never
// see each other's windows; the peers it starts inherit it.
class OwnSession : public ::testing::Environment {
  public:
    // Runs once before any test of this binary. The pid in the session name keeps test processes
    // running side by side apart, and the overwrite flag 1 replaces whatever session the caller's
    // environment already named.
    void SetUp() override {
        std::string session = "ipc-test-" + std::to_string(getpid());
        setenv("IEFIX_HEADLESS_SESSION", session.c_str(), 1);
        // Run as root, the tests stand for the elevated tool of the desktop user "nobody".
        unsetenv("SUDO_UID");
        setenv("PKEXEC_UID", "65534", 1);
        // Only messages listed this way are let in from other processes (WM_USER + 103 in the
        // pointer test is refused for lack of it), so without this line the peer's call back in
        // the AskBack test could not reach the origin window.
        ipc::AcceptFromOtherProcesses(peer::kOriginTimesTen);
    }
};
// Kept at namespace scope so the environment is registered during static initialization, before
// any test runs; gtest owns and deletes the object, and the pointer is never read.
const auto* const g_ownSession = ::testing::AddGlobalTestEnvironment(new OwnSession);

// Widens byte by byte, so it is only right for ASCII text; every name built in this file is ASCII.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Names private to this test process.
std::string PeerClass() {
    // The lower-case spelling "ipcpeer<pid>" in the find test must still match this name, because
    // class lookups ignore case.
    return "IpcPeer" + std::to_string(getpid());
}
std::string OriginClass() {
    return "IpcOrigin" + std::to_string(getpid());
}

using PeerProcess = SpawnedProcess;

// Puts the peer binary in front as argv[0]; env entries take the form "NAME=value", and asNobody
// starts the peer as the user "nobody", which the tests only ask for when they run as root.
PeerProcess::Options PeerOptions(std::vector<std::string> args, std::vector<std::string> env = {},
                                 bool asNobody = false) {
    args.insert(args.begin(), IPC_TEST_PEER);
    return PeerProcess::Options{args, env, asNobody, true};
}

// A same-session, same-user peer serving a PeerClass window titled "Peer title" that knows
// OriginClass for calling back.
PeerProcess::Options ServeOptions() {
    return PeerOptions({"serve", PeerClass(), "Peer title", OriginClass()});
}

// The test's own window, which the peer sends back to.
std::atomic<int> g_originCalls{0};

// Counts its calls so tests can tell that the peer really called back. For AskBack with wParam 4
// it returns 40, and the peer adds 1, giving the 41 the test expects.
LRESULT CALLBACK OriginProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == peer::kOriginTimesTen) {
        g_originCalls++;
        return static_cast<LRESULT>(wParam) * 10;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The tests destroy this window themselves, since no fixture keeps track of it.
HWND MakeOriginWindow() {
    std::wstring cls = Wide(OriginClass());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OriginProc;
    wc.lpszClassName = cls.c_str();
    RegisterClassExW(&wc);
    return CreateWindowExW(0, cls.c_str(), L"origin", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
}

HWND FindPeer(const wchar_t* title = nullptr) {
    return FindWindowW(Wide(PeerClass()).c_str(), title);
}

// The listener of a process, found by the pid in its name.
std::string ListenerOf(pid_t pid) {
    // The slashes around the pid keep similar pids apart: pid 1234 matches ".../1234/..." but not
    // ".../11234/...". Returns the first match, or "" when that process has no listener.
    for (const std::string& name : ipc::ListListeners()) {
        if (name.find("/" + std::to_string(pid) + "/") != std::string::npos) return name;
    }
    return "";
}

// One raw packet to a listener; the reply, if any came.
std::optional<ipc::Reply> Exchange(const std::string& listener, const void* packet, size_t length) {
    // SOCK_SEQPACKET keeps packet boundaries, so the receiver sees exactly `length` bytes, and the
    // "one byte too long" case depends on that. Yields nullopt when connect, send or the 5000 ms
    // wait for the reply fails.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    socklen_t addressLength = ipc::AbstractAddress(listener, &address);
    std::optional<ipc::Reply> answer;
    ipc::Reply reply{};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), addressLength) == 0 &&
        ipc::SendPacket(fd, packet, length) && ipc::ReceiveReply(fd, 5000, &reply)) {
        answer = reply;
    }
    close(fd);
    return answer;
}

// A find for the caller's own desktop session, with a class and no title. Each byte of the name
// becomes one code unit of className, so only ASCII names arrive intact.
std::unique_ptr<ipc::FindWindowRequest> FindRequestFor(const std::string& className) {
    auto request = std::make_unique<ipc::FindWindowRequest>();
    *request = ipc::FindWindowRequest{};
    request->header = ipc::MakeHeader(ipc::kFindWindow);
    const std::string& session = ipc::OwnDesktopSession();
    request->sessionLength = static_cast<uint32_t>(session.size());
    std::memcpy(request->session, session.data(), session.size());
    request->hasClass = 1;
    request->classLength = static_cast<uint32_t>(className.size());
    for (size_t i = 0; i < className.size(); ++i) request->className[i] = className[i];
    return request;
}

// wParam 2 and lParam 3 are fixed, so a kAdd sent to a real window gives 5; the packet cases only
// look at the status.
ipc::MessageRequest SendRequestFor(uint64_t window, UINT msg) {
    ipc::MessageRequest request{};
    request.header = ipc::MakeHeader(ipc::kSendMessage);
    request.window = window;
    request.message = msg;
    request.wParam = 2;
    request.lParam = 3;
    return request;
}

// The peer's window as a handle in the peer, from a raw find.
uint64_t RawPeerWindow(const std::string& listener) {
    // The reply value is the window as the peer's own handle, not a local HWND. It is 0 when the
    // exchange fails or the status is anything other than kDone.
    auto request = FindRequestFor(PeerClass());
    auto reply = Exchange(listener, request.get(), sizeof(*request));
    return reply && reply->status == ipc::kDone ? reply->value : 0;
}

TEST(IpcSession, NamesTheDisplayOrTheHeadlessSession) {
    struct Case {
        const char* display;
        const char* headless;
        std::string expected;
    };
    // The screen number after the dot is dropped, and "unix" counts as the local host, so ":0",
    // ":0.0" and "unix:0.1" all name the same session.
    const Case cases[] = {
        {":0", nullptr, "x11 :0"},
        {":0.0", nullptr, "x11 :0"},      // the screen does not matter
        {"unix:0.1", nullptr, "x11 :0"},  // "unix" is the local host
        {"remote:10.0", nullptr, "x11 remote:10"},
        {":1", "ci", "x11 :1"},  // a display wins over a headless session
        {nullptr, "ci", "headless ci"},
        {"", "ci", "headless ci"},
        {nullptr, nullptr, ""},  // a session to itself
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipc::DesktopSessionName(c.display, c.headless), c.expected)
            << (c.display ? c.display : "(null)") << " / " << (c.headless ? c.headless : "(null)");
    }
    // Overlong values stay within the wire's bound and still tell sessions apart.
    std::string a(1000, 'a'), b = a;
    // The two values differ only in their 1000th byte, so a name that simply cut the value off
    // before that byte would be the same for both.
    b.back() = 'b';
    std::string sessionA = ipc::DesktopSessionName(nullptr, a.c_str());
    EXPECT_LE(sessionA.size(), ipc::kMaxSessionBytes);
    EXPECT_NE(sessionA, ipc::DesktopSessionName(nullptr, b.c_str()));
}

TEST(IpcFind, FindsTheWindowOfAnotherProcessByClassAndTitle) {
    PeerProcess peer(ServeOptions());
    // The peer prints "ready" only once its window exists, so reading that line first keeps the
    // finds below from racing window creation.
    ASSERT_EQ(peer.ReadLine(), "ready");
    struct Case {
        std::string className;  // empty: no class given
        const wchar_t* title;
        bool found;
    };
    const Case cases[] = {
        {PeerClass(), nullptr, true},
        {"ipcpeer" + std::to_string(getpid()), nullptr, true},  // classes ignore case
        {PeerClass(), L"Peer title", true},
        {"", L"Peer title", true},
        {PeerClass(), L"peer title", false},  // titles do not
        {PeerClass(), L"Other", false},
        {"IpcNoSuchClass", nullptr, false},
        {"", L"No such title", false},
    };
    for (const Case& c : cases) {
        std::wstring cls = Wide(c.className);
        // An empty class becomes a null pointer, so those cases search by title alone.
        HWND found = FindWindowW(c.className.empty() ? nullptr : cls.c_str(), c.title);
        EXPECT_EQ(found != nullptr, c.found) << c.className;
        if (found) {
            EXPECT_TRUE(ipc::IsForeignWindow(found));
        }
    }
    // The local handle for a remote window is reused rather than made anew on each find, so two
    // finds compare equal.
    EXPECT_EQ(FindPeer(), FindPeer());  // one handle per window
}

TEST(IpcFind, PrefersItsOwnWindowsAndSkipsOtherSessions) {
    // An emptied DISPLAY falls back to the headless session, as in the session table ("" with "ci"
    // gives "headless ci"). The "-elsewhere" suffix therefore puts this peer's window, of the very
    // same class, in another session.
    PeerProcess elsewhere(PeerOptions(
        {"serve", PeerClass(), "Peer title", OriginClass()},
        {"IEFIX_HEADLESS_SESSION=" + ipc::OwnDesktopSession() + "-elsewhere", "DISPLAY="}));
    ASSERT_EQ(elsewhere.ReadLine(), "ready");
    // The peer does exist, but only in the other session, so nothing is found.
    EXPECT_EQ(FindPeer(), nullptr);

    HWND origin = MakeOriginWindow();
    PeerProcess same(ServeOptions());
    ASSERT_EQ(same.ReadLine(), "ready");
    EXPECT_NE(FindPeer(), nullptr);
    // The origin class lives only in this process, so the find returns the local window itself
    // rather than a foreign handle.
    EXPECT_EQ(FindWindowW(Wide(OriginClass()).c_str(), nullptr), origin);
    DestroyWindow(origin);
}

TEST(IpcFind, PeersThatNeverAnswerCannotHoldAFindUp) {
    // Listeners by our naming that take connections and never answer: each alone would cost a
    // second, all of them half a minute.
    std::vector<int> silent;
    // The listeners accept into their backlog but never call accept, so a connection succeeds and
    // then hangs. If find waited on each one in turn, the 15 s bound could not hold.
    for (int i = 0; i < 30; ++i) {
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        char name[64];
        // Uses the same name pattern as the peer's impostor listeners, with this test's pid, so
        // these listeners count among the candidates that ListListeners reports.
        std::snprintf(name, sizeof(name), "%s0/%d/%016x", ipc::kListenerPrefix, getpid(), i);
        sockaddr_un address;
        socklen_t length = ipc::AbstractAddress(name, &address);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(listen(fd, 4), 0);
        silent.push_back(fd);
    }
    auto start = std::chrono::steady_clock::now();
    // No process has this class, so every listener is asked and none of them settles the find
    // early.
    EXPECT_EQ(FindWindowW(L"IpcNoSuchClass", nullptr), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    for (int fd : silent) close(fd);
}

TEST(IpcMessages, SendsAndPostsCarryIntegersBothWays) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);

    EXPECT_EQ(SendMessageW(h, peer::kAdd, 40, 2), 42);
    EXPECT_EQ(SendMessageW(h, peer::kAdd, 0, -5), -5);  // signed results come back signed
    DWORD_PTR result = 0;
    // The return value 1 means the call succeeded; the sum arrives through result: 1048576 + 1 =
    // 1048577.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kAdd, 1u << 20, 1, SMTO_NORMAL, 5000, &result), 1);
    EXPECT_EQ(result, (1u << 20) + 1);
    // Handled by the window's own thread, inside its message retrieval.
    EXPECT_EQ(SendMessageW(h, peer::kWhere, 0, 0), 1);

    EXPECT_TRUE(PostMessageW(h, peer::kNote, 7, -8));
    // PostMessageW returns before the peer handles the message, so the test learns of it only from
    // the line the peer prints; 7 is printed unsigned and -8 signed.
    EXPECT_EQ(peer.ReadLine(), "note 7 -8");

    // The peer answers WM_CLOSE with PostQuitMessage(0) and returns 0, its loop ends, and Serve
    // returns 0 as the exit status.
    EXPECT_EQ(SendMessageW(h, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(IpcMessages, AWaitingSenderHandlesWhatThePeerSendsBack) {
    HWND origin = MakeOriginWindow();
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    g_originCalls = 0;
    // While this thread is blocked in SendMessageW, it must handle the peer's kOriginTimesTen
    // itself, or each side would wait on the other: 4 * 10 = 40 at the origin, plus 1 in the peer,
    // gives 41.
    EXPECT_EQ(SendMessageW(h, peer::kAskBack, 4, 0), 41);
    // Exactly one call back: the origin ran once, not again on some retry.
    EXPECT_EQ(g_originCalls.load(), 1);
    DestroyWindow(origin);
}

TEST(IpcMessages, PointerCarryingMessagesAreRefusedByBothEnds) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    std::string listener = ListenerOf(peer.pid());
    // The raw handle lets packets skip the local sender and go straight to the peer's listener.
    uint64_t window = RawPeerWindow(listener);
    ASSERT_NE(window, 0u);
    const UINT refused[] = {WM_CREATE,     WM_SETTEXT,
                            WM_GETTEXT,    0x004A /* copy data */,
                            WM_NCCALCSIZE, 0xC123 /* registered */,
                            0x12345,       WM_USER + 103 /* an application's, never listed */};
    for (UINT msg : refused) {
        DWORD_PTR result = 99;
        // The result is preset to 99 so the test shows the call reports failure through its return
        // value and last error; the local sender refuses before anything goes out.
        EXPECT_EQ(SendMessageTimeoutW(h, msg, 0, 0x1000, SMTO_NORMAL, 5000, &result), 0) << msg;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << msg;
        EXPECT_FALSE(PostMessageW(h, msg, 0, 0x1000)) << msg;
        // A sender that skips its own check meets the receiver's.
        ipc::MessageRequest request = SendRequestFor(window, msg);
        auto reply = Exchange(listener, &request, sizeof(request));
        ASSERT_TRUE(reply.has_value()) << msg;
        EXPECT_EQ(reply->status, ipc::kRefused) << msg;
    }
    EXPECT_EQ(SendMessageW(h, peer::kAdd, 1, 1), 2);  // the peer is unharmed
}

TEST(IpcMessages, TheReceiverChecksEveryPacket) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    std::string listener = ListenerOf(peer.pid());
    ASSERT_FALSE(listener.empty());
    uint64_t window = RawPeerWindow(listener);
    ASSERT_NE(window, 0u);

    using Mutate = std::function<std::vector<char>()>;
    auto bytesOf = [](const void* p, size_t n) {
        return std::vector<char>(static_cast<const char*>(p), static_cast<const char*>(p) + n);
    };
    // The builders return closures that copy `change` and `window` by value, so the closures stay
    // valid after the builder returns; only bytesOf is held by reference, and it lives as long as
    // the test.
    auto find = [&](const std::function<void(ipc::FindWindowRequest&)>& change) {
        return [=, &bytesOf]() {
            auto request = FindRequestFor(PeerClass());
            change(*request);
            return bytesOf(request.get(), sizeof(*request));
        };
    };
    auto send = [&](const std::function<void(ipc::MessageRequest&)>& change) {
        return [=, &bytesOf]() {
            ipc::MessageRequest request = SendRequestFor(window, peer::kAdd);
            change(request);
            return bytesOf(&request, sizeof(request));
        };
    };
    struct Case {
        const char* what;
        Mutate packet;
        uint32_t status;
    };
    // The status shows what kind of fault was found: packets whose size, header or fields break
    // the wire rules get kMalformed, while well-formed packets that name a missing window or
    // another session get kNoWindow.
    const std::vector<Case> cases = {
        {"well formed send", send([](auto&) {}), ipc::kDone},
        {"shorter than a header", [] { return std::vector<char>(3, 0); }, ipc::kMalformed},
        {"bad magic", send([](auto& r) { r.header.magic ^= 1; }), ipc::kMalformed},
        {"other version", send([](auto& r) { r.header.version = 2; }), ipc::kMalformed},
        {"reply as request", send([](auto& r) { r.header.kind = ipc::kReply; }), ipc::kMalformed},
        {"unknown flag", send([](auto& r) { r.flags = 2; }), ipc::kMalformed},
        {"one byte too long",
         [&] {
             // A valid send packet with one extra byte: the receiver demands the exact size, not
             // just a minimum.
             auto bytes = send([](auto&) {})();
             bytes.push_back(0);
             return bytes;
         },
         ipc::kMalformed},
        {"far too long", [] { return std::vector<char>(64 * 1024, 'x'); }, ipc::kMalformed},
        {"window not there", send([](auto& r) { r.window = 0x12345678; }), ipc::kNoWindow},
        {"well formed find", find([](auto&) {}), ipc::kDone},
        {"class too long", find([](auto& r) { r.classLength = ipc::kMaxClassChars + 1; }),
         ipc::kMalformed},
        {"session too long", find([](auto& r) { r.sessionLength = ipc::kMaxSessionBytes + 1; }),
         ipc::kMalformed},
        {"NUL in class", find([](auto& r) { r.className[1] = 0; }), ipc::kMalformed},
        {"surrogate in class", find([](auto& r) { r.className[1] = 0xD800; }), ipc::kMalformed},
        {"beyond Unicode", find([](auto& r) { r.className[1] = 0x110000; }), ipc::kMalformed},
        {"flag not 0 or 1", find([](auto& r) { r.hasClass = 2; }), ipc::kMalformed},
        {"empty class", find([](auto& r) { r.classLength = 0; }), ipc::kMalformed},
        {"title without flag", find([](auto& r) { r.titleLength = 3; }), ipc::kMalformed},
        {"other session", find([](auto& r) { r.session[0] ^= 1; }), ipc::kNoWindow},
    };
    for (const Case& c : cases) {
        // Each case opens its own connection, so one rejected packet cannot affect the next.
        std::vector<char> bytes = c.packet();
        auto reply = Exchange(listener, bytes.data(), bytes.size());
        ASSERT_TRUE(reply.has_value()) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
    }
    // After every bad packet the peer still answers through the normal path: 1 + 1 = 2.
    EXPECT_EQ(SendMessageW(FindPeer(), peer::kAdd, 1, 1), 2);  // still serving
}

TEST(IpcMessages, APeerThatDiesOrIsGoneGivesZeroAtOnce) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    // Dies in the middle of handling: the answer is 0 and the wait did not run out.
    DWORD_PTR result = 99;
    // The peer calls _exit(3) inside its handler, so its end of the socket closes. The sender sees
    // this at once instead of sitting out the 60000 ms.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kDie, 0, 0, SMTO_NORMAL, 60000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(result, 0u);
    // 3 is the status from the peer's _exit(3), which shows the peer really died in the handler.
    EXPECT_EQ(peer.Wait(), 3);

    // The handle now refers to a process that is gone, so a send gives 0, a post fails and a find
    // comes back empty.
    EXPECT_EQ(SendMessageW(h, peer::kAdd, 1, 1), 0);
    EXPECT_FALSE(PostMessageW(h, peer::kNote, 1, 1));
    EXPECT_EQ(FindPeer(), nullptr);
}

TEST(IpcMessages, ASendThatRunsOutOfTimeLeavesThePeerUsable) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    DWORD_PTR result = 99;
    // The peer sleeps 500 ms against a 20 ms limit, so the sender gives up first.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kSlow, 500, 0, SMTO_NORMAL, 20, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // The peer finishes the slow message before this one, then answers 2 + 3 = 5; the timed-out
    // send did not break the connection.
    EXPECT_EQ(SendMessageW(h, peer::kAdd, 2, 3), 5);  // after the slow one, in order
}

TEST(IpcMessages, ASenderThatAbortsOnAHungReceiverGivesUpAtOnce) {
    PeerProcess peer(ServeOptions());
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    const auto hungAfter = std::chrono::milliseconds(5500);
    DWORD_PTR result = 0;
    // Waiting for messages is not hanging, however long it lasts.
    std::this_thread::sleep_for(hungAfter);
    // The peer has sat in GetMessageW for the whole wait, and that does not count as hung, so the
    // abort flag changes nothing.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kAdd, 1, 2, SMTO_ABORTIFHUNG, 20000, &result), 1);
    EXPECT_EQ(result, 3u);

    // Busy without looking at its queue: hung once the threshold has passed.
    ASSERT_TRUE(PostMessageW(h, peer::kSlow, 8000, 0));
    std::this_thread::sleep_for(hungAfter);
    auto start = std::chrono::steady_clock::now();
    // With the peer hung, SMTO_ABORTIFHUNG returns 0 well within 2 s instead of waiting out the
    // 20000 ms.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kAdd, 1, 2, SMTO_ABORTIFHUNG, 20000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Without the flag the sender waits for it.
    EXPECT_EQ(SendMessageTimeoutW(h, peer::kAdd, 1, 2, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 3u);
}

TEST(IpcTrust, RootReachesAnotherUserWhoCannotReachRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    // Root drives the window of the user "nobody", as the elevated tool drives its host.
    PeerProcess nobody(PeerOptions({"serve", PeerClass(), "Peer title", OriginClass()}, {}, true));
    ASSERT_EQ(nobody.ReadLine(), "ready");
    HWND h = FindPeer();
    ASSERT_NE(h, nullptr);
    // Root's send crosses to the other user's window: 20 + 22 = 42.
    EXPECT_EQ(SendMessageW(h, peer::kAdd, 20, 22), 42);

    // The less privileged process can neither find nor drive root's window.
    HWND origin = MakeOriginWindow();
    g_originCalls = 0;
    std::string listener = ipc::OwnListenerName();
    ASSERT_FALSE(listener.empty());
    // The probe runs as "nobody" and tries both a find of the origin class and a raw post to the
    // origin window, using this process's local handle value as a decimal number.
    PeerProcess probe(PeerOptions(
        {"probe", OriginClass(), listener, std::to_string(reinterpret_cast<uintptr_t>(origin))}, {},
        true));
    EXPECT_EQ(probe.ReadLine(), "found 0");
    // "answered 0" means the listener sent no reply at all, not even a refusal status.
    EXPECT_EQ(probe.ReadLine(), "answered 0");
    EXPECT_EQ(probe.Wait(), 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(g_originCalls.load(), 0);
    DestroyWindow(origin);
}

TEST(IpcTrust, ListenersOfOtherUsersCannotPoseAsTheHost) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    // Restored below to the value SetUp set, so later tests see the same environment.
    unsetenv("PKEXEC_UID");  // no desktop user: only root's listeners are candidates
    // "nobody" names its listeners as root's and answers every find, never a send.
    PeerProcess impostor(PeerOptions({"impostor", "6"}, {}, true));
    ASSERT_EQ(impostor.ReadLine(), "ready");
    // The only candidate is the impostor, and its answer does not count because it runs as another
    // user.
    EXPECT_EQ(FindWindowW(L"ZorvikToolsMainWnd", nullptr), nullptr);

    // The host runs as root (asNobody false), so its listener is a real candidate.
    SpawnedProcess host(PeerProcess::Options{{TOOLS_HOST}, {}, false, true});
    ASSERT_EQ(host.ReadLine(), "ready");
    auto start = std::chrono::steady_clock::now();
    HWND h = FindWindowW(L"ZorvikToolsMainWnd", nullptr);
    ASSERT_NE(h, nullptr);
    DWORD_PTR result = 0;
    // The send finishes even though the impostor's listeners hang on sends: the find went to the
    // real host, and the 3 s bound below shows no time was lost on the impostor.
    EXPECT_EQ(SendMessageTimeoutW(h, WM_USER + 1013, 1, 0, SMTO_ABORTIFHUNG, 3000, &result), 1);
    EXPECT_EQ(host.ReadLine(), "WM_TOOL_RESULT wParam=1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    setenv("PKEXEC_UID", "65534", 1);
}

TEST(IpcTrust, OneUsersIdleConnectionsNeverShutAnotherOut) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    PeerProcess peer(PeerOptions({"serve", PeerClass(), "Peer title", OriginClass()}, {}, true));
    ASSERT_EQ(peer.ReadLine(), "ready");
    // As many idle connections of the peer's own user as its listener ever took at once.
    PeerProcess holder(PeerOptions({"hold", ListenerOf(peer.pid()), "32"}, {}, true));
    ASSERT_EQ(holder.ReadLine(), "holding");
    for (int round = 0; round < 3; ++round) {
        HWND h = FindPeer();
        ASSERT_NE(h, nullptr) << round;
        // Each round still reaches the peer through its crowded listener; round 2, for example,
        // gives 2 + 40 = 42.
        EXPECT_EQ(SendMessageW(h, peer::kAdd, round, 40), round + 40);
    }
}

}  // namespace

TEST(IpcToolsHost, TheStandInHostPrintsEachToolResult) {
    constexpr UINT kToolResult = WM_USER + 1013;
    for (bool asNobody : {false, true}) {
        // Starting the host as "nobody" needs root, so without root only the same-user round runs.
        if (asNobody && geteuid() != 0) continue;
        SpawnedProcess host(PeerProcess::Options{{TOOLS_HOST}, {}, asNobody, true});
        ASSERT_EQ(host.ReadLine(), "ready");
        HWND h = FindWindowW(L"ZorvikToolsMainWnd", nullptr);
        ASSERT_NE(h, nullptr) << asNobody;
        // The host answers 1 and prints the wParam it got; the ReadLine that follows checks the
        // print.
        EXPECT_EQ(SendMessageW(h, kToolResult, 1, 0), 1);
        EXPECT_EQ(host.ReadLine(), "WM_TOOL_RESULT wParam=1");
        EXPECT_EQ(SendMessageW(h, kToolResult, 0, 0), 1);
        EXPECT_EQ(host.ReadLine(), "WM_TOOL_RESULT wParam=0");
        // WM_CLOSE ends the host's loop, and the host exits with status 0.
        EXPECT_EQ(SendMessageW(h, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(host.Wait(), 0);
    }
}
