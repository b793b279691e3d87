// Packet plumbing shared by both ends of the connection to another process (see ipc.h).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipc.h"

namespace ipc {

WireHeader MakeHeader(WireKind kind);
bool HeaderIs(const WireHeader& header, WireKind kind);
// count code units, each a character a window text may hold (no NUL, no surrogate, in range).
bool ValidText(const uint32_t* text, size_t count);

// Waits up to timeoutMs (< 0: no limit) for one packet and reads at most capacity bytes of it.
// Returns the packet's full length (more than capacity when it did not fit), or -1 when the
// connection ended, failed or stayed silent.
ssize_t ReceivePacket(int fd, void* buffer, size_t capacity, int timeoutMs);
bool SendPacket(int fd, const void* packet, size_t length);

// A Reply packet that passes every check, or false.
bool ReceiveReply(int fd, int timeoutMs, Reply* reply);

// The address of an abstract-namespace socket called name.
socklen_t AbstractAddress(const std::string& name, sockaddr_un* address);

}  // namespace ipc
