#include "app/feedback_page.h"

#include <cstdio>
#include <vector>

#include "app/run_state.h"
#include "platform/win_kernel.h"
#include "platform/win_shell.h"
#include "platform/win_user.h"
#include "sys/identity.h"
#include "sys/text_convert.h"

namespace {

// Enough for any path this system hands out; a longer one is refused, not cut.
constexpr DWORD kExePathBytes = 4096;
constexpr size_t kMacTextBytes = 260;

// The file name without folders and without its last extension.
std::string BaseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// A file name may hold characters that would end the value or start another key; those are
// written %XX so the server gets exactly the name.
std::string QueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

INT_PTR ResultValue(HINSTANCE result) {
    return reinterpret_cast<INT_PTR>(result);
}

// The attempts end at a success or at "not found".
bool EndsAttempts(INT_PTR value) {
    return value > 32 || value == SE_ERR_FNF;
}

}  // namespace

std::string BuildFeedbackAddress(int pageNumber, const std::string& exePath,
                                 const std::string& macText) {
    std::vector<std::string> pieces = SplitTokens(BaseNameOf(exePath), "_");
    const std::string mac = QueryValue(macText);
    char address[kMaxFeedbackAddress + 1];
    int length;
    if (pieces.size() == 3) {
        length = std::snprintf(address, sizeof address, "%s?pag=%d&name=%s&runid=%s&macid=%s",
                               kFeedbackBaseUrl, pageNumber, QueryValue(pieces[1]).c_str(),
                               QueryValue(pieces[2]).c_str(), mac.c_str());
    } else {
        const std::string name = pieces.empty() ? std::string() : QueryValue(pieces[0]);
        length = std::snprintf(address, sizeof address, "%s?pag=%d&name=%s&macid=%s",
                               kFeedbackBaseUrl, pageNumber, name.c_str(), mac.c_str());
    }
    if (length < 0 || static_cast<size_t>(length) > kMaxFeedbackAddress) return {};
    return address;
}

std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

void OpenFeedbackPage(int pageNumber) {
    char exePath[kExePathBytes] = {};
    DWORD length = GetModuleFileNameA(nullptr, exePath, kExePathBytes);
    if (length == 0 || length >= kExePathBytes) return;
    char mac[kMacTextBytes] = {};
    GetMacAddressText(mac);
    const std::string address = BuildFeedbackAddress(pageNumber, exePath, mac);
    if (address.empty()) return;
    if (OpenUrlInBrowser(AnsiToWide(address).c_str())) return;
    // Runs on the main window's thread: the page call happens before this returns.
    const std::wstring json = AnsiToWide(JsonQuoted(address));
    SendMessageW(g_hMainWnd, WM_CALL_PAGE, reinterpret_cast<WPARAM>(kShowFeedbackAddressFunction),
                 reinterpret_cast<LPARAM>(json.c_str()));
}

bool OpenUrlInBrowser(LPCWSTR address) {
    if (address == nullptr) return false;
    INT_PTR result =
        ResultValue(ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL));
    if (EndsAttempts(result)) return result > 32;
    result = ResultValue(
        ShellExecuteW(nullptr, L"open", L"iexplore.exe", address, nullptr, SW_SHOWNORMAL));
    if (EndsAttempts(result)) return result > 32;
    const std::wstring parameters = std::wstring(L"url.dll,FileProtocolHandler ") + address;
    result = ResultValue(ShellExecuteW(nullptr, L"open", L"rundll32.exe", parameters.c_str(),
                                       nullptr, SW_SHOWNORMAL));
    return result > 32;
}
