// The tool's start-up against headless Chromium showing the same page, in the same run: the time
// from starting the process to the first frame of the page on the screen, and the peak memory
// of the whole process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/run_state.h"
#include "app/win_main.h"
#include "platform/display/capture.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "report/tool_log_uploader.h"
#include "sys/paths_config.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr COLORREF kPageBlue = RGB(0x1f, 0x6f, 0xd6);

std::string g_self;
std::string g_serverUrl;
std::string g_dir;

// --- The tool, in a process of its own (this program started again with --tool-child) ---

int g_reportFd = -1;

// The page is on the screen once its title band and its repair button are drawn.
void CheckFirstFrame(HWND, UINT, UINT_PTR, DWORD) {
    if (g_hMainWnd == nullptr) return;
    // The window's backing store is what the display presents.
    display::Capture shot;
    if (!display::CaptureWindow(g_hMainWnd, &shot, true)) return;
    if (shot.ColorAt(300, 20) != kPageBlue || shot.ColorAt(230, 299) != kPageBlue) return;
    char done = 1;
    ssize_t ignored = write(g_reportFd, &done, 1);
    (void)ignored;
    _exit(0);
}

int RunToolChild(int reportFd, const char* serverUrl) {
    g_reportFd = reportFd;
    std::wstring url(serverUrl, serverUrl + std::strlen(serverUrl));
    ToolLogUploader::Instance().SetServerBaseUrl(url.c_str());
    SetTimer(nullptr, 0, 1, &CheckFirstFrame);
    RunTool(GetModuleHandleW(nullptr), &OleInitialize, RepairOptions());
    return 1;  // the loop ended without a frame
}

// Starts this program as the tool and waits (bounded) for its first frame. Returns the seconds
// from the start, or a negative value; the child's peak memory goes to `peakKb`.
double ToolFirstFrame(long* peakKb) {
    int report[2];
    if (pipe(report) != 0) return -1;
    const std::string fd = std::to_string(report[1]);
    std::vector<char*> argv = {g_self.data(), const_cast<char*>("--tool-child"),
                               const_cast<char*>(fd.c_str()), g_serverUrl.data(), nullptr};
    // The headless display: no DISPLAY for the child.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    close(report[1]);
    pollfd wait = {report[0], POLLIN, 0};
    char done = 0;
    bool shown = poll(&wait, 1, 20000) == 1 && read(report[0], &done, 1) == 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(report[0]);
    if (!shown) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *peakKb = usage.ru_maxrss;
    return shown ? seconds : -1;
}

// --- Chromium ---

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int error = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    return error == 0 ? pid : -1;
}

// Chromium shows the same page and writes its first frame as a screenshot. Returns the seconds
// until it has, or a negative value; its largest process's peak memory goes to `peakKb`.
double ChromiumFirstFrame(int run, long* peakKb) {
    std::string exeDir;
    GetExeDirectory(exeDir);
    const std::string profile = g_dir + "/profile-" + std::to_string(run);
    mkdir(profile.c_str(), 0700);
    const auto start = Clock::now();
    pid_t pid = Spawn({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                       "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--no-first-run", "--user-data-dir=" + profile,
                       "--screenshot=" + g_dir + "/shot.png",
                       "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight),
                       "file://" + exeDir + "tpl/index.html"});
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The tool and Chromium take turns in each iteration, so the machine's load falls on both alike.
void BM_FirstFrameToolThenChromium(benchmark::State& state) {
    double toolTotal = 0;
    double chromiumTotal = 0;
    long toolPeakKb = 0;
    long chromiumPeakKb = 0;
    int runs = 0;
    for (auto _ : state) {
        long peakKb = 0;
        const double tool = ToolFirstFrame(&peakKb);
        if (tool < 0) {
            state.SkipWithError("the tool showed no page");
            return;
        }
        toolPeakKb = std::max(toolPeakKb, peakKb);
        const double chromium = ChromiumFirstFrame(runs, &peakKb);
        if (chromium < 0) {
            state.SkipWithError("chromium did not run");
            return;
        }
        chromiumPeakKb = std::max(chromiumPeakKb, peakKb);
        toolTotal += tool;
        chromiumTotal += chromium;
        ++runs;
    }
    state.counters["tool_ms"] = 1000.0 * toolTotal / runs;
    state.counters["chromium_ms"] = 1000.0 * chromiumTotal / runs;
    state.counters["chromium_over_tool"] = chromiumTotal / toolTotal;
    state.counters["tool_peak_MiB"] = static_cast<double>(toolPeakKb) / 1024.0;
    state.counters["chromium_peak_MiB"] = static_cast<double>(chromiumPeakKb) / 1024.0;
    state.counters["memory_chromium_over_tool"] =
        static_cast<double>(chromiumPeakKb) / static_cast<double>(toolPeakKb);
}
BENCHMARK(BM_FirstFrameToolThenChromium)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--tool-child") == 0)
        return RunToolChild(std::atoi(argv[2]), argv[3]);

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    g_self = self;
    char templ[] = "/tmp/startup-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) return 1;
    g_dir = templ;

    // The tool reports its start to a tool-log server on loopback, as it would to the real one.
    httplib::Server server;
    server.Post("/Api/saveToolLog", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("0", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    g_serverUrl = "http://127.0.0.1:" + std::to_string(port);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    server.stop();
    listener.join();
    // Chromium's profiles: removed with an argument vector, never through a shell.
    pid_t rm = Spawn({"/bin/rm", "-rf", g_dir});
    if (rm > 0) waitpid(rm, nullptr, 0);
    return 0;
}
