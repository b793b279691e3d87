#include "app/repair_failure.h"

#include <unistd.h>

#include <cerrno>

namespace {

struct FailureText {
    RepairFailure failure;
    const char* code;
    const wchar_t* line;
};

constexpr FailureText kTexts[] = {
    {RepairFailure::kNone, "", L""},
    // "No right to change the hosts file: run this tool as administrator."
    {RepairFailure::kNoRights, "no-rights", L"没有修改hosts文件的权限，请以管理员身份运行本工具。"},
    // "The hosts file is read-only and cannot be changed."
    {RepairFailure::kReadOnly, "read-only", L"hosts文件是只读的，无法修改。"},
    // "The hosts file is missing or not a regular file and cannot be changed."
    {RepairFailure::kNotRegularFile, "not-regular", L"hosts文件不存在或不是普通文件，无法修改。"},
    // "The disk is full: free some space and try again."
    {RepairFailure::kDiskFull, "disk-full", L"磁盘已满，无法写入hosts文件，请清理磁盘空间后重试。"},
    // "Another program holds the hosts file: close it and try again."
    {RepairFailure::kFileBusy, "busy", L"hosts文件正被其他程序占用，请关闭该程序后重试。"},
    // "No backup of the hosts file could be kept, so nothing was changed."
    {RepairFailure::kNoBackup, "no-backup", L"无法在hosts文件旁保存备份，因此没有做任何修改。"},
    // "Writing the hosts file failed; it is unchanged."
    {RepairFailure::kWriteFailed, "write-failed", L"写入hosts文件失败，文件保持原样。"},
    // "The hosts file did not take the change; try again."
    {RepairFailure::kNotInEffect, "not-in-effect", L"hosts文件未能改好，请重试。"},
    // "The hosts file has changed since the repair, so the repair cannot be undone."
    {RepairFailure::kChangedSince, "changed-since", L"hosts文件在修复后已被改动，无法撤销修复。"},
    // "There is no repair to undo."
    {RepairFailure::kNothingToUndo, "nothing-to-undo", L"没有可以撤销的修复。"},
};

const FailureText& TextOf(RepairFailure failure) {
    for (const FailureText& text : kTexts) {
        if (text.failure == failure) return text;
    }
    return kTexts[0];
}

}  // namespace

const char* FailureCode(RepairFailure failure) {
    return TextOf(failure).code;
}

const wchar_t* FailureLine(RepairFailure failure) {
    return TextOf(failure).line;
}

RepairFailure FailureFromError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            // Root is refused only by the file's own flags (immutable, append-only).
            return geteuid() == 0 ? RepairFailure::kReadOnly : RepairFailure::kNoRights;
        case EROFS:
        case ETXTBSY:
            return RepairFailure::kReadOnly;
        case ENOENT:
        case EISDIR:
        case EINVAL:
        case ELOOP:
        case ENOTDIR:
            return RepairFailure::kNotRegularFile;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return RepairFailure::kDiskFull;
        case EWOULDBLOCK:
        case EBUSY:
        case ETIMEDOUT:
        case EDEADLK:
            return RepairFailure::kFileBusy;
        default:
            return RepairFailure::kWriteFailed;
    }
}
