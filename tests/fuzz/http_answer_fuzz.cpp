// Arbitrary bytes as the tool-log server's whole answer (status line, headers, body) to a real
// post made through HttpClient and ToolLogUploader: a loopback listener in this process reads
// the request and writes the input back as the answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "report/http_client.h"
#include "report/tool_log_record.h"
#include "report/tool_log_uploader.h"

namespace {

class AnswerServer {
  public:
    AnswerServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            std::abort();
        }
        port_ = ntohs(addr.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }
    void setAnswer(std::string answer) {
        std::lock_guard<std::mutex> hold(lock_);
        answer_ = std::move(answer);
    }

  private:
    void serve() {
        while (true) {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            // The request is read until the client pauses, then answered and closed.
            char buffer[4096];
            pollfd wait{client, POLLIN, 0};
            while (poll(&wait, 1, 5) > 0 && read(client, buffer, sizeof buffer) > 0) {
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> hold(lock_);
                answer = answer_;
            }
            size_t sent = 0;
            while (sent < answer.size()) {
                ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnswerServer server;
    // No proxy: the environment names none, and gsettings is not found to ask.
    static const bool direct =
        (unsetenv("http_proxy"), unsetenv("https_proxy"), unsetenv("all_proxy"),
         setenv("PATH", "/nonexistent-http-answer-fuzz", 1), true);
    (void)direct;
    static HttpClient client;
    static ToolLogUploader uploader(client);
    server.setAnswer(std::string(reinterpret_cast<const char*>(data), size));
    static const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(server.port());
    uploader.SetServerBaseUrl(base.c_str());
    ToolLogRecord record;
    record.state = "1";
    int delivered = uploader.Upload(record);
    if (delivered != 0 && delivered != 1) std::abort();
    return 0;
}
