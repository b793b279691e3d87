// Packet plumbing shared by both ends of the connection to another process: headers, text
// checks, bounded receives.
#include "platform/ipc_wire.h"

#include <poll.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ipc {

WireHeader MakeHeader(WireKind kind) {
    WireHeader header{};
    header.magic = kWireMagic;
    header.version = kWireVersion;
    header.kind = kind;
    return header;
}

bool HeaderIs(const WireHeader& header, WireKind kind) {
    // A version mismatch fails just like a wrong kind.
    return header.magic == kWireMagic && header.version == kWireVersion && header.kind == kind;
}

bool ValidText(const uint32_t* text, size_t count) {
    // A count of 0 passes. NUL, any surrogate such as 0xD83D, and anything above 0x10FFFF fail.
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

ssize_t ReceivePacket(int fd, void* buffer, size_t capacity, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after EINTR or EAGAIN share one budget.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A spent budget clamps to 0, so poll returns at once instead of taking a negative
            // value as no limit.
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        // MSG_TRUNC: the full length of the packet, so an oversized one is noticed, not cut.
        ssize_t n = recv(fd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A return of 0 (the peer closed) counts as an ended connection.
        return n > 0 ? n : -1;
    }
}

bool SendPacket(int fd, const void* packet, size_t length) {
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. MSG_DONTWAIT makes
        // a full queue fail rather than block.
        ssize_t n = send(fd, packet, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(length);
    }
}

bool ReceiveReply(int fd, int timeoutMs, Reply* reply) {
    ssize_t n = ReceivePacket(fd, reply, sizeof(*reply), timeoutMs);
    // Because ReceivePacket reports full lengths, a longer reply fails the size test. kHung is the
    // highest valid status.
    return n == static_cast<ssize_t>(sizeof(*reply)) && HeaderIs(reply->header, kReply) &&
           reply->status <= kHung && reply->reserved == 0;
}

socklen_t AbstractAddress(const std::string& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // Longer names are cut to fit after the leading NUL. The returned length counts that NUL and
    // no terminator.
    size_t length = std::min(name.size(), sizeof(address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, name.data(), length);  // sun_path[0] stays NUL: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace ipc
