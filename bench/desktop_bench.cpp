// The tool on a real X server against Chromium in app mode showing the same page and against the
// floor program (desktop_floor: Xlib, cairo and pango drawing one line), in the same run and the
// same private desktop (see tests/e2e/desktop_sandbox.h): time from process start to the first
// frame on the server, peak memory of the whole process tree, the time from the close click to
// the window gone, and the time from the repair worker's first progress update to its pixels on
// the server.
//
// The progress time is taken from outside: from the tool-log server's receipt of the start
// event, which the page reports just before the worker starts and sends, to the progress
// bar's pixels. It is an upper bound of the worker's send to pixels; the goal is one 50 ms
// engine tick.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "e2e/desktop_sandbox.h"
#include "e2e/tool_driver.h"
#include "e2e/x_screen.h"

// Last: Xlib's macros would clash with the names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

DesktopSandbox* g_sandbox = nullptr;
std::map<std::string, std::vector<double>> g_samples;  // name -> one value per run

struct ProcessTable {
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, long> rssKb;

    bool Descends(pid_t pid, pid_t root) const {
        for (int depth = 0; pid > 1 && depth < 64; ++depth) {
            if (pid == root) return true;
            auto it = parentOf.find(pid);
            pid = it == parentOf.end() ? 0 : it->second;
        }
        return false;
    }
};

ProcessTable ReadProcesses() {
    ProcessTable table;
    DIR* proc = opendir("/proc");
    if (!proc) return table;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) table.parentOf[pid] = std::atoi(line.c_str() + 5);
            if (line.rfind("VmRSS:", 0) == 0) table.rssKb[pid] = std::atol(line.c_str() + 6);
        }
    }
    closedir(proc);
    return table;
}

// Resident memory of a process and all its descendants now, in kB.
long TreeRssKb(pid_t root) {
    ProcessTable table = ReadProcesses();
    long total = 0;
    for (const auto& [pid, kb] : table.rssKb) {
        if (table.Descends(pid, root)) total += kb;
    }
    return total;
}

// Ends a process and every process it started (Chromium's helpers).
void KillTree(pid_t root) {
    ProcessTable table = ReadProcesses();
    for (const auto& [pid, parent] : table.parentOf) {
        if (pid != root && table.Descends(pid, root)) kill(pid, SIGKILL);
    }
    kill(root, SIGKILL);
}

// Watches the band of the screen where each program's title band appears (every window of the
// bench is placed at (340, 200), the tool by centring itself): the page has been drawn when many
// samples there have the band's colour. Only that band is read, and only every fourth pixel, so
// the watching takes little from the programs it times (a whole-screen capture every few
// milliseconds took most of a core and kept the X server busy).
class TitleBandProbe {
  public:
    explicit TitleBandProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~TitleBandProbe() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    TitleBandProbe(const TitleBandProbe&) = delete;
    TitleBandProbe& operator=(const TitleBandProbe&) = delete;

    int Samples() {
        if (display_ == nullptr) return 0;
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, root, &attributes)) return 0;
        const int height = std::min(kBandRows, attributes.height - kBandTop);
        if (height <= 0) return 0;
        XImage* image =
            XGetImage(display_, root, 0, kBandTop, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        int found = 0;
        for (int y = 0; y < height; y += 4) {
            for (int x = 0; x < attributes.width; x += 4) {
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == tool_page::kTitleBandColour) ++found;
            }
        }
        XDestroyImage(image);
        return found;
    }

  private:
    static constexpr int kBandTop = 150;
    static constexpr int kBandRows = 200;
    Display* display_;
};

struct StartResult {
    double firstFrameMs = -1;
    long peakKb = 0;
};

// Starts argv, waits for the page's first frame on the server, then keeps sampling memory
// for a second of idle running, and ends the program.
StartResult MeasureStart(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
    TitleBandProbe probe(g_sandbox->display());
    StartResult result;
    auto start = Clock::now();
    SpawnedProcess program(SpawnedProcess::Options{argv, env, false, false, true});
    auto deadline = start + std::chrono::seconds(60);
    auto nextMemorySample = start;
    while (Clock::now() < deadline) {
        // Light polling, so the measuring takes as little as it can from the measured.
        if (Clock::now() >= nextMemorySample) {
            result.peakKb = std::max(result.peakKb, TreeRssKb(program.pid()));
            nextMemorySample = Clock::now() + std::chrono::milliseconds(50);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (probe.Samples() > 500) {
            result.firstFrameMs =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    auto settle = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < settle) {
        result.peakKb = std::max(result.peakKb, TreeRssKb(program.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    KillTree(program.pid());
    return result;
}

std::vector<std::string> DesktopEnv() {
    std::vector<std::string> env = SandboxEnvironment(g_sandbox->display(), "/nonexistent/");
    env.push_back("PKEXEC_UID=65534");
    return env;
}

void Record(benchmark::State& state, const std::string& name, const StartResult& r) {
    if (r.firstFrameMs < 0) {
        state.SkipWithError("the page never appeared");
        return;
    }
    state.SetIterationTime(r.firstFrameMs / 1000.0);
    g_samples[name + " first frame ms"].push_back(r.firstFrameMs);
    g_samples[name + " peak MB"].push_back(static_cast<double>(r.peakKb) / 1024.0);
    state.counters["peak_MB"] = static_cast<double>(r.peakKb) / 1024.0;
}

void BM_FirstFrame_IEHomeFix(benchmark::State& state) {
    for (auto _ : state) {
        std::string tool = g_sandbox->toolFolder() + IEFIX_EXECUTABLE_NAME;
        Record(state, "IEHomeFix", MeasureStart({tool}, DesktopEnv()));
    }
}

void BM_FirstFrame_Chromium(benchmark::State& state) {
    std::string page = "file://" + g_sandbox->toolFolder() + "tpl/index.html";
    for (auto _ : state) {
        std::string profile = "/tmp/chromium-profile-" + std::to_string(state.iterations());
        Record(state, "Chromium",
               MeasureStart({"/usr/bin/chromium", "--app=" + page, "--no-sandbox", "--no-first-run",
                             "--user-data-dir=" + profile, "--disable-gpu", "--window-size=600,400",
                             "--window-position=340,200", "--disable-extensions",
                             "--disable-background-networking"},
                            DesktopEnv()));
    }
}

void BM_FirstFrame_Floor(benchmark::State& state) {
    for (auto _ : state) Record(state, "Floor", MeasureStart({DESKTOP_FLOOR}, DesktopEnv()));
}

// From the release of the close button to the window unmapped on the server. The click holds
// the button 60 ms before its release; the time is counted from the press plus that hold, so the
// pointer's move and any late wake-up of the click count against the tool.
void BM_CloseToGone_IEHomeFix(benchmark::State& state) {
    for (auto _ : state) {
        ToolDriver driver(*g_sandbox, "/tmp/bench-shots");
        if (!driver.Start()) {
            state.SkipWithError(driver.failure().c_str());
            return;
        }
        const unsigned long window =
            driver.screen().WaitForWindow(tool_page::kWindowTitle, std::chrono::seconds(1));
        std::atomic<bool> watching{true};
        Clock::time_point gone{};
        std::thread watcher([&] {
            XScreen screen(g_sandbox->display());
            while (watching && screen.IsMapped(window))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            gone = Clock::now();
        });
        const auto pressed = Clock::now();
        driver.ClickPage(tool_page::kCloseButton);
        driver.WaitForExit();
        watching = false;
        watcher.join();
        const auto released = pressed + std::chrono::milliseconds(60);
        double ms = std::chrono::duration<double, std::milli>(gone - released).count();
        state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
        g_samples["IEHomeFix close to gone ms"].push_back(ms);
    }
}

// From the tool-log server's receipt of the start event to the progress bar on the screen.
void BM_ProgressUpdate_IEHomeFix(benchmark::State& state) {
    for (auto _ : state) {
        ToolDriver driver(*g_sandbox, "/tmp/bench-shots");
        if (!driver.Start()) {
            state.SkipWithError(driver.failure().c_str());
            return;
        }
        size_t formsBefore = g_sandbox->toolLog()->Forms().size();
        ScreenRect place = driver.Place();
        Screenshot idle = driver.screen().Capture();
        driver.ClickPage(tool_page::kRepairButton);
        auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (g_sandbox->toolLog()->Forms().size() < formsBefore + 1 && Clock::now() < giveUp) {
            std::this_thread::yield();
        }
        auto sent = Clock::now();
        // The progress area replaces the info block: its first line of pixels changes.
        ScreenRect progress{place.x + 60, place.y + 200, 480, 60};
        double ms = -1;
        while (Clock::now() - sent < std::chrono::seconds(5)) {
            if (Screenshot::Differences(idle, driver.screen().Capture(), progress) > 200) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                break;
            }
        }
        driver.WaitForExit(std::chrono::milliseconds(1));
        if (ms < 0) {
            state.SkipWithError("the progress never appeared");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        g_samples["IEHomeFix progress update ms"].push_back(ms);
    }
}

BENCHMARK(BM_FirstFrame_IEHomeFix)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_Chromium)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_Floor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseToGone_IEHomeFix)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressUpdate_IEHomeFix)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string why;
    if (!DesktopSandbox::EnterPrivateNamespaces(&why)) {
        std::fprintf(stderr, "desktop_bench: %s\n", why.c_str());
        return 1;
    }
    DesktopSandbox sandbox;
    if (!sandbox.problem().empty()) {
        std::fprintf(stderr, "desktop_bench: %s\n", sandbox.problem().c_str());
        return 1;
    }
    g_sandbox = &sandbox;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double toolFrame = Median(g_samples["IEHomeFix first frame ms"]);
    double chromiumFrame = Median(g_samples["Chromium first frame ms"]);
    double toolPeak = Median(g_samples["IEHomeFix peak MB"]);
    double chromiumPeak = Median(g_samples["Chromium peak MB"]);
    double floorFrame = Median(g_samples["Floor first frame ms"]);
    double progress = Median(g_samples["IEHomeFix progress update ms"]);
    double closing = Median(g_samples["IEHomeFix close to gone ms"]);
    std::printf("\nMedians of the runs above\n");
    std::printf("  first frame: IEHomeFix %.0f ms, Chromium %.0f ms: %.1fx sooner (goal 10x)\n",
                toolFrame, chromiumFrame, chromiumFrame / toolFrame);
    std::printf("  first frame: IEHomeFix %.0f ms, floor %.0f ms: %.2fx the floor (goal 2x)\n",
                toolFrame, floorFrame, toolFrame / floorFrame);
    std::printf(
        "  peak memory: IEHomeFix %.1f MB, Chromium %.1f MB: %.2f of Chromium's (goal "
        "0.10 and 35 MB)\n",
        toolPeak, chromiumPeak, toolPeak / chromiumPeak);
    std::printf("  close click to window gone: %.0f ms (goal 50 ms)\n", closing);
    std::printf("  progress update to pixels: %.0f ms, %.2f of one 50 ms tick (goal 1.00)\n",
                progress, progress / 50.0);
    return 0;
}
