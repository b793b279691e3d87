#include "report/http_client.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/curl_library.h"
#include "platform/win_profile.h"
#include "sys/text_convert.h"

namespace {

constexpr size_t kMaxBaseUrlChars = 259;
constexpr size_t kRequestUrlChars = 1300;
constexpr int kAttempts = 3;
// A character of the answer takes at most this many bytes in the ANSI code page (UTF-8).
constexpr size_t kMaxBytesPerCharacter = 4;
// Whatever the caller's capacity, no more of an answer than this is kept.
constexpr size_t kMaxBodyBytes = 1024 * 1024;

const wchar_t kCustomProxySection[] = L"SelectCustomProxy";

// The answer's body as far as the caller's buffer can use it: the rest is read and dropped.
struct BodyCollector {
    std::string body;
    size_t limit;
};

size_t CollectBody(char* data, size_t size, size_t count, void* userData) {
    auto* collector = static_cast<BodyCollector*>(userData);
    size_t bytes = size * count;
    size_t room = collector->limit - collector->body.size();
    collector->body.append(data, bytes < room ? bytes : room);
    return bytes;
}

struct EasyHandleDeleter {
    const CurlLibrary* lib;
    void operator()(CURL* curl) const { lib->easyCleanup(curl); }
};
struct MimeDeleter {
    const CurlLibrary* lib;
    void operator()(curl_mime* mime) const { lib->mimeFree(mime); }
};

// Fields in map order, then "submit"="send"; texts end at their first zero byte.
curl_mime* BuildForm(const CurlLibrary& lib, CURL* curl, const FormFields& fields) {
    curl_mime* mime = lib.mimeInit(curl);
    if (mime == nullptr) return nullptr;
    auto addPart = [&lib, mime](const char* name, const char* value) {
        curl_mimepart* part = lib.mimeAddPart(mime);
        return part != nullptr && lib.mimeName(part, name) == CURLE_OK &&
               lib.mimeData(part, value, CURL_ZERO_TERMINATED) == CURLE_OK;
    };
    for (const auto& [name, value] : fields) {
        if (!addPart(name.c_str(), value.c_str())) {
            lib.mimeFree(mime);
            return nullptr;
        }
    }
    if (!addPart("submit", "send")) {
        lib.mimeFree(mime);
        return nullptr;
    }
    return mime;
}

}  // namespace

HttpClient& HttpClient::Instance() {
    static HttpClient* client = new HttpClient();
    return *client;
}

HttpClient::HttpClient() = default;

int HttpClient::Init(const wchar_t* baseUrl, const wchar_t* settingsFile) {
    if (baseUrl == nullptr || settingsFile == nullptr) return -1;
    // A longer base would only be cut into a wrong address.
    if (std::wcslen(baseUrl) > kMaxBaseUrlChars) return -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_baseUrl = baseUrl;
        m_settingsFile = settingsFile;
    }
    return 0;
}

int HttpClient::LoadCustomProxy() {
    wchar_t address[260] = {0};
    wchar_t port[260] = {0};
    GetPrivateProfileStringW(kCustomProxySection, L"Address", L"", address, 260,
                             m_settingsFile.c_str());
    GetPrivateProfileStringW(kCustomProxySection, L"Port", L"", port, 260, m_settingsFile.c_str());
    m_proxyState.proxy = WideToAnsi(address) + ":" + WideToAnsi(port);
    return 0;
}

int HttpClient::PostForm(const wchar_t* path, const FormFields& fields, wchar_t* response,
                         int capacity) {
    if (path == nullptr || response == nullptr || capacity <= 0) return -1;
    const CurlLibrary* lib = LoadCurlLibrary();
    if (lib == nullptr) return -2;
    std::unique_ptr<CURL, EasyHandleDeleter> curl(lib->easyInit(), EasyHandleDeleter{lib});
    if (!curl) return -2;
    std::lock_guard<std::mutex> hold(m_lock);

    // The URL is set only when it fits and converts; otherwise every attempt fails at once.
    wchar_t url[kRequestUrlChars];
    int length = std::swprintf(url, kRequestUrlChars, L"%ls%ls", m_baseUrl.c_str(), path);
    if (length >= 0) {
        // Four bytes per character: the request code page is UTF-8 here.
        std::vector<char> narrowUrl(static_cast<size_t>(length) * 4 + 4);
        if (WideToNarrowInto(narrowUrl.data(), url, static_cast<int>(narrowUrl.size()),
                             RequestCodePage()) != nullptr) {
            lib->easySetopt(curl.get(), CURLOPT_URL, narrowUrl.data());
        }
    }

    if (GetPrivateProfileIntW(kCustomProxySection, L"YesOrNo", 0, m_settingsFile.c_str()) != 0) {
        LoadCustomProxy();
    } else {
        DiscoverProxy();
    }
    // The choice made above is final: libcurl must not add a proxy or a bypass of its own from
    // the environment.
    lib->easySetopt(curl.get(), CURLOPT_PROXY, m_proxyState.proxy.c_str());
    lib->easySetopt(curl.get(), CURLOPT_NOPROXY, "");
    if (!m_proxyState.proxy.empty() && m_proxyState.hasSocksProxy) {
        lib->easySetopt(curl.get(), CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
    }

    // The first capacity - 1 characters come from at most this many bytes; a multi-byte
    // character cut at the end converts to a character beyond them.
    BodyCollector collector{
        {}, std::min(kMaxBodyBytes, (static_cast<size_t>(capacity) - 1) * kMaxBytesPerCharacter)};
    lib->easySetopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    lib->easySetopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    lib->easySetopt(curl.get(), CURLOPT_TIMEOUT, 5L);
    lib->easySetopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    lib->easySetopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    lib->easySetopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easySetopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easySetopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    lib->easySetopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectBody);
    lib->easySetopt(curl.get(), CURLOPT_WRITEDATA, &collector);

    // Without its form the request is not made at all, rather than sent as a bare GET.
    std::unique_ptr<curl_mime, MimeDeleter> form(BuildForm(*lib, curl.get(), fields),
                                                 MimeDeleter{lib});
    if (!form) return 0;
    lib->easySetopt(curl.get(), CURLOPT_MIMEPOST, form.get());

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (lib->easyPerform(curl.get()) == CURLE_OK) break;
    }

    long status = 0;
    if (lib->easyGetinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status == 200) {
        std::wstring text = AnsiToWide(collector.body);
        size_t keep = text.size() < static_cast<size_t>(capacity - 1) ? text.size() : capacity - 1;
        std::wmemcpy(response, text.c_str(), keep);
        response[keep] = L'\0';
    }
    return static_cast<int>(status);
}
