// ShellExecuteW: the Windows programs the tool names are mapped to their desktop counterparts.
#include <cerrno>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/desktop_launch.h"
#include "platform/win_kernel.h"
#include "platform/win_shell.h"

namespace {

// Longer requests are refused rather than cut: a cut address is a different address.
constexpr size_t kMaxRequestChars = 32768;
constexpr const wchar_t kProtocolHandlerPrefix[] = L"url.dll,FileProtocolHandler ";

HINSTANCE ShellResult(INT_PTR value) {
    return reinterpret_cast<HINSTANCE>(value);
}

std::wstring Bounded(LPCWSTR text) {
    if (text == nullptr) return {};
    size_t length = 0;
    while (length <= kMaxRequestChars && text[length] != L'\0') ++length;
    return std::wstring(text, length);
}

bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return i == a.size() && b[i] == L'\0';
}

// The program's file name: what follows the last "/" or "\".
std::wstring FileNameOf(const std::wstring& file) {
    size_t slash = file.find_last_of(L"/\\");
    return slash == std::wstring::npos ? file : file.substr(slash + 1);
}

// An address a program may be given as an argument: never empty, never option-like, no
// control characters, and not cut by our bound.
bool IsAcceptableAddress(const std::wstring& address) {
    if (address.empty() || address.size() > kMaxRequestChars || address.front() == L'-')
        return false;
    for (wchar_t c : address) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string ToUtf8(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes) - 1);
    return out;
}

// Starts the system's `program` with these arguments as the desktop user; `missing` is the
// result when it is not there. With no desktop user nothing is started: never a browser as root.
INT_PTR Start(const char* program, std::vector<std::string> args, INT_PTR missing) {
    std::optional<LaunchIdentity> identity = DesktopLaunchIdentity();
    if (!identity) return SE_ERR_ACCESSDENIED;
    std::string path = FindSystemProgram(program);
    if (path.empty()) return missing;
    args.insert(args.begin(), program);
    int error = LaunchDetached(path, args, *identity);
    if (error == 0) return kShellExecuteSucceeded;
    if (error == ENOENT) return SE_ERR_FNF;
    if (error == EACCES || error == EPERM) return SE_ERR_ACCESSDENIED;
    return SE_ERR_OOM;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
    if (verb != nullptr && *verb != L'\0' && !EqualsIgnoringCase(Bounded(verb), L"open"))
        return ShellResult(SE_ERR_NOASSOC);
    const std::wstring target = Bounded(file);
    const std::wstring params = Bounded(parameters);
    const std::wstring program = FileNameOf(target);

    if (EqualsIgnoringCase(program, L"iexplore.exe")) {
        if (!IsAcceptableAddress(params)) return ShellResult(SE_ERR_NOASSOC);
        return ShellResult(Start("x-www-browser", {ToUtf8(params)}, SE_ERR_FNF));
    }
    if (EqualsIgnoringCase(program, L"rundll32.exe")) {
        const size_t prefix = sizeof(kProtocolHandlerPrefix) / sizeof(wchar_t) - 1;
        if (params.compare(0, prefix, kProtocolHandlerPrefix) != 0)
            return ShellResult(SE_ERR_NOASSOC);
        const std::wstring address = params.substr(prefix);
        if (!IsAcceptableAddress(address)) return ShellResult(SE_ERR_NOASSOC);
        return ShellResult(Start("gio", {"open", "--", ToUtf8(address)}, SE_ERR_FNF));
    }
    if (program.size() > 4 && EqualsIgnoringCase(program.substr(program.size() - 4), L".exe"))
        return ShellResult(SE_ERR_FNF);

    // An address or a document: the desktop's handler, which takes no "--".
    if (!IsAcceptableAddress(target)) return ShellResult(SE_ERR_NOASSOC);
    return ShellResult(Start("xdg-open", {ToUtf8(target)}, SE_ERR_NOASSOC));
}
