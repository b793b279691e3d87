// Folders and files that no other user can change under a process that runs as root: the
// places where the tool keeps what it writes, and the way it opens what it reads or writes there.
#pragma once

#include <string>

// The folder's real path, ending with "/", when the folder and every folder above it belong to
// root or to this process's user and no one else can write to them; "" otherwise. A shared
// folder above it with the sticky bit (/tmp) is accepted: others cannot move or remove what
// belongs to us in it.
std::string ResolvePrivateFolder(const std::string& folder);

// Creates `folder` (and the folders above it that are missing) with mode 0700 and returns its
// real path as ResolvePrivateFolder does; "" when it cannot be made private.
std::string MakePrivateFolder(const std::string& folder);

// Opens `path` with `flags` (O_RDONLY, O_RDWR, optionally O_CREAT | O_EXCL and `mode`) as a
// regular file only: never through a symbolic link in its last part, never blocking on a FIFO
// or a device, never opening a device at all. -1 with errno set otherwise (EINVAL for a file
// that is not a regular file, ELOOP for a link).
int OpenRegularFile(const std::string& path, int flags, unsigned mode = 0600);
