// Why a repair, or the undo of one, did not take effect: the short code the tool-log's closing
// event carries, and the one line the page shows the user.
#pragma once

#include <cstdint>

enum class RepairFailure : int32_t {
    kNone,
    kNoRights,        // the tool runs without administrator rights
    kReadOnly,        // the file or its file system takes no writes
    kNotRegularFile,  // missing, a folder, a device or a pipe
    kDiskFull,
    kFileBusy,       // another program holds the file
    kNoBackup,       // no dated copy could be kept beside the file: nothing was changed
    kWriteFailed,    // any other write error; the file is as it was
    kNotInEffect,    // written, but the file read back does not map the host to loopback
    kChangedSince,   // undo: the file is no longer what the repair wrote
    kNothingToUndo,  // undo: no repair of this session to take back
};

// "no-rights", "read-only", ...; "" for kNone.
const char* FailureCode(RepairFailure failure);
// One plain sentence in Chinese for the page; "" for kNone.
const wchar_t* FailureLine(RepairFailure failure);
// The failure an errno value of a failed hosts file open, read or write stands for.
RepairFailure FailureFromError(int error);
