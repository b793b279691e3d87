// The other process of the cross-process window tests. Reports on stdout, one line each.
//
//   ipc_test_peer serve <class> <title> <origin class>
//       Opens a top-level window and answers the messages of ipc_test_peer.h until WM_CLOSE;
//       prints "ready" once the window exists and "note <wParam> <lParam>" for each kNote.
//   ipc_test_peer probe <origin class> <origin listener> <origin window>
//       Makes no window; tries to find the origin's window and to drive it through a raw
//       post request; prints "found <0|1>" and "answered <0|1>".
//   ipc_test_peer impostor <count>
//       Poses as root's windows: <count> listeners named as root's answer every find with a
//       window and never answer a send or post; prints "ready" once they listen.
//   ipc_test_peer hold <listener> <count>
//       Keeps <count> idle connections to the listener open, opening a new one whenever the
//       listener closes one; prints "holding" once all are open the first time.
#include "ipc_test_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc.h"
#include "platform/ipc_wire.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

std::wstring g_originClass;
DWORD g_uiThread = 0;
bool g_inRetrieval = false;

std::wstring Widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<wchar_t>(*p));
    return out;
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case peer::kAdd:
            return static_cast<LRESULT>(wParam) + lParam;
        case peer::kNote:
            std::printf("note %llu %lld\n", static_cast<unsigned long long>(wParam),
                        static_cast<long long>(lParam));
            std::fflush(stdout);
            return 0;
        case peer::kAskBack: {
            HWND origin = FindWindowW(g_originClass.c_str(), nullptr);
            return SendMessageW(origin, peer::kOriginTimesTen, wParam, 0) + 1;
        }
        case peer::kDie:
            _exit(3);
        case peer::kSlow:
            Sleep(static_cast<DWORD>(wParam));
            return 1;
        case peer::kWhere:
            return g_inRetrieval && GetCurrentThreadId() == g_uiThread && InSendMessage();
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int Serve(const char* className, const char* title, const char* originClass) {
    g_originClass = Widen(originClass);
    g_uiThread = GetCurrentThreadId();
    for (UINT msg = peer::kAdd; msg <= peer::kWhere; ++msg) ipc::AcceptFromOtherProcesses(msg);
    std::wstring cls = Widen(className);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassExW(&wc)) return 10;
    HWND hwnd = CreateWindowExW(0, cls.c_str(), Widen(title).c_str(), WS_POPUP, 0, 0, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 11;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    for (;;) {
        g_inRetrieval = true;
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        g_inRetrieval = false;
        if (got <= 0) break;
        DispatchMessageW(&m);
    }
    return 0;
}

// Whether the listener answers a raw post request at all (a post is answered without waiting
// for the window's thread, so a refusal cannot hide behind a slow receiver).
bool Answered(const char* listener, unsigned long long window) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    socklen_t length = ipc::AbstractAddress(listener, &address);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
    ipc::MessageRequest request{};
    request.header = ipc::MakeHeader(ipc::kPostMessage);
    request.message = peer::kOriginTimesTen;
    request.window = window;
    request.wParam = 1;
    ipc::Reply reply{};
    bool answered =
        ipc::SendPacket(fd, &request, sizeof(request)) && ipc::ReceiveReply(fd, 5000, &reply);
    close(fd);
    return answered;
}

int Probe(const char* originClass, const char* listener, const char* window) {
    bool found = FindWindowW(Widen(originClass).c_str(), nullptr) != nullptr;
    std::printf("found %d\n", found ? 1 : 0);
    std::printf("answered %d\n", Answered(listener, std::strtoull(window, nullptr, 10)) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

int Impostor(int count) {
    std::vector<pollfd> listeners;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s0/%d/%016x", ipc::kListenerPrefix, getpid(), i);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        socklen_t length = ipc::AbstractAddress(name, &address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd, 64) != 0)
            return 12;
        listeners.push_back(pollfd{fd, POLLIN, 0});
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<int> held;  // sends and posts, never answered
    for (;;) {
        if (poll(listeners.data(), listeners.size(), -1) <= 0) continue;
        for (pollfd& l : listeners) {
            if (!(l.revents & POLLIN)) continue;
            int fd = accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            union {
                ipc::FindWindowRequest find;
                ipc::MessageRequest message;
            } request;
            if (ipc::ReceivePacket(fd, &request, sizeof(request), 1000) <
                static_cast<ssize_t>(sizeof(ipc::WireHeader))) {
                close(fd);
            } else if (ipc::HeaderIs(request.find.header, ipc::kFindWindow)) {
                ipc::Reply reply{};
                reply.header = ipc::MakeHeader(ipc::kReply);
                reply.value = 4;
                ipc::SendPacket(fd, &reply, sizeof(reply));
                close(fd);
            } else {
                held.push_back(fd);
            }
        }
    }
}

int Hold(const char* listener, int count) {
    std::vector<int> held(static_cast<size_t>(count), -1);
    bool told = false;
    for (;;) {
        for (int& fd : held) {
            char probe;
            if (fd >= 0 && recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK) != 0) continue;
            if (fd >= 0) close(fd);
            fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un address;
            socklen_t length = ipc::AbstractAddress(listener, &address);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
                close(fd);
                fd = -1;
            }
        }
        if (!told) {
            std::printf("holding\n");
            std::fflush(stdout);
            told = true;
        }
        usleep(2000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "probe") == 0) return Probe(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "impostor") == 0) return Impostor(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: ipc_test_peer serve <class> <title> <origin class>\n"
                 "       ipc_test_peer probe <origin class> <listener> <window>\n"
                 "       ipc_test_peer impostor <count>\n"
                 "       ipc_test_peer hold <listener> <count>\n");
    return 2;
}
