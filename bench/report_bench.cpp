// The cost of one tool-log report to a loopback tool-log server, against one curl command line
// posting the same form to the same server in the same run.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "report/tool_log_event.h"
#include "report/tool_log_record.h"
#include "report/tool_log_sender.h"
#include "report/tool_log_uploader.h"

extern char** environ;

namespace {

using Form = std::map<std::string, std::string>;

// Answers "0" (delivered) and keeps the last form it was sent.
class Server {
  public:
    // Registers the handler, binds a loopback port the system picks, then listens on its own
    // thread. The constructor returns only once the server is running, so no post made after it
    // can be refused.
    Server() {
        server_.Post("/Api/saveToolLog",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         Form form;
                         // Only the multipart parts are read, keyed by name. A repeated name keeps
                         // its last part's content.
                         for (const auto& [name, part] : request.files) form[name] = part.content;
                         {
                             // The handler runs on the server's thread while TakeLast runs on the
                             // benchmark's, so last_ is only touched under lock_.
                             std::lock_guard<std::mutex> lock(lock_);
                             last_ = form;
                         }
                         response.set_content("0", "text/plain");
                     });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return, and the join waits for that. Joining first would block
    // forever.
    ~Server() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::wstring WideUrl() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }
    // Swaps last_ out, so a second call with no post in between returns an empty form.
    // SameFormOnBothSides relies on this to keep each side's form apart.
    Form TakeLast() {
        std::lock_guard<std::mutex> lock(lock_);
        Form form;
        form.swap(last_);
        return form;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    Form last_;
};

// Started on first use and shared by every benchmark in the run; destroyed at exit.
Server& TheServer() {
    static Server server;
    return server;
}

// Clears every proxy variable so curl, which reads them, posts straight to loopback. Then points
// the uploader at the server.
void Prepare() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
    ToolLogUploader::Instance().SetServerBaseUrl(TheServer().WideUrl().c_str());
}

ToolLogRecord SampleRecord() {
    ToolLogRecord record;
    record.state = "6";
    record.data = "5";
    return record;
}

// The same form as the uploader's, on curl's command line, parts in the same order.
bool CurlPost(const ToolLogRecord& record) {
    // Names and values as the uploader sends them: the token is computed from the record, and
    // toolid carries record.ename.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"_t", record.t},
        {"data", record.data},
        {"pid", record.pid},
        {"remarks", record.remarks},
        {"runid", record.runid},
        {"state", record.state},
        {"token", MakeToolLogToken(record)},
        {"toolid", record.ename},
        {"uid", record.uid},
        {"submit", "send"}};
    // -s silences progress, -o /dev/null discards the reply, and --max-time bounds each post at 5
    // seconds.
    std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "--max-time", "5"};
    for (const auto& [name, value] : parts) {
        // --form-string sends each value literally, so a value starting with @ or < is never read
        // from a file.
        args.push_back("--form-string");
        args.push_back(name + "=" + value);
    }
    args.push_back(TheServer().Url() + "/Api/saveToolLog");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp looks curl up on PATH. Failing to start counts as a failed post.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // True only if this child was reaped and exited with status 0.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both sides must post the same form, or the comparison means nothing.
bool SameFormOnBothSides() {
    Prepare();
    const ToolLogRecord record = SampleRecord();
    // A return of 1 is taken as delivered. Its form is taken before curl posts, so the next
    // TakeLast holds curl's form alone.
    if (ToolLogUploader::Instance().Upload(record) != 1) return false;
    Form ours = TheServer().TakeLast();
    if (!CurlPost(record)) return false;
    // Two empty forms would compare equal, hence the emptiness check.
    return !ours.empty() && ours == TheServer().TakeLast();
}

void BM_ReportToolLog(benchmark::State& state) {
    if (!SameFormOnBothSides()) {
        state.SkipWithError("the forms differ, or a post failed");
        return;
    }
    // The report returns at once; the time is until the reporting thread has delivered it.
    for (auto _ : state) {
        // Same state and data as SampleRecord. Drain bounds the wait at 60 seconds, so each
        // iteration covers one full delivery.
        ReportToolLog("6", "5", "");
        ToolLogSender::Instance().Drain(std::chrono::seconds(60));
    }
}

void BM_Upload(benchmark::State& state) {
    Prepare();
    const ToolLogRecord record = SampleRecord();
    for (auto _ : state) {
        if (ToolLogUploader::Instance().Upload(record) != 1) {
            state.SkipWithError("not delivered");
            break;
        }
    }
}

void BM_CurlCommandLine(benchmark::State& state) {
    if (!SameFormOnBothSides()) {
        state.SkipWithError("the forms differ, or a post failed");
        return;
    }
    const ToolLogRecord record = SampleRecord();
    for (auto _ : state) {
        if (!CurlPost(record)) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

// Real time, since the work happens on the sender's thread, the server's thread and curl's
// process, all outside the benchmark thread's CPU time.
BENCHMARK(BM_ReportToolLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
