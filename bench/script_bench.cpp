// Page script against a bare duktape heap, measured in the same run: a loop-heavy click handler of
// a page and the same loop evaluated by duktape (the engine the page script ran on before), what
// the script adds to a first page shown by a fresh process, and that process's peak memory.
#include <benchmark/benchmark.h>
#include <duktape.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "webengine/web_engine.h"

namespace {

// Plain ES5, so that both engines run the very same code.
const char kLoop[] = R"js(
function heavy() {
  var sum = 0, words = [], table = {};
  for (var i = 0; i < 200000; i++) {
    sum = (sum + i * i) % 1000003;
    if (i % 1000 === 0) words.push('w' + i);
    table['k' + (i % 64)] = sum;
  }
  return sum + words.join(',').length + Object.keys(table).length;
}
)js";

std::string g_dir;
double g_duktapeSeconds = 0;

// CPU time of the calling thread: other work on a shared machine does not count.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string PagePath(bool withScript) {
    return g_dir + (withScript ? "/script.html" : "/plain.html");
}

void WritePages() {
    char templ[] = "/tmp/script-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) std::abort();
    g_dir = templ;
    const std::string body =
        "<!DOCTYPE html><html><body><p id=out>ready</p><button id=go "
        "onclick=\"document.getElementById('out').textContent = heavy()\">Go</button>";
    std::ofstream(PagePath(true)) << body << "<script>" << kLoop << "</script></body></html>";
    std::ofstream(PagePath(false)) << body << "</body></html>";
}

void BM_DuktapeLoop(benchmark::State& state) {
    duk_context* ctx = duk_create_heap_default();
    duk_eval_string_noresult(ctx, kLoop);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        duk_eval_string(ctx, "heavy()");
        benchmark::DoNotOptimize(duk_get_number(ctx, -1));
        duk_pop(ctx);
        total += ThreadSeconds() - start;
        ++runs;
    }
    duk_destroy_heap(ctx);
    g_duktapeSeconds = total / runs;
}
BENCHMARK(BM_DuktapeLoop)->Unit(benchmark::kMillisecond);

void BM_PageHandlerLoop(benchmark::State& state) {
    std::string path = PagePath(true);
    std::wstring page(path.begin(), path.end());
    wvWebView* view = wvCreateWebView();
    view->resize(400, 200);
    view->loadFile(page.c_str());
    view->tick();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        view->runJS(L"document.getElementById('go').click()");
        total += ThreadSeconds() - start;
        ++runs;
    }
    if (jsToInt(view->globalExec(), view->runJS(L"+document.getElementById('out').textContent")) <=
        0) {
        state.SkipWithError("the handler did not run");
    }
    wvDestroyWebView(view);
    if (g_duktapeSeconds > 0)
        state.counters["duktape_over_page"] = g_duktapeSeconds / (total / runs);
}
BENCHMARK(BM_PageHandlerLoop)->Unit(benchmark::kMillisecond);

// A page with script shown by a process whose script engine is already up: what each page costs.
void BM_PageWithScriptLoaded(benchmark::State& state) {
    std::string path = PagePath(true);
    std::wstring page(path.begin(), path.end());
    for (auto _ : state) {
        wvWebView* view = wvCreateWebView();
        view->resize(400, 200);
        view->loadFile(page.c_str());
        view->tick();
        wvDestroyWebView(view);
    }
}
BENCHMARK(BM_PageWithScriptLoaded)->Unit(benchmark::kMillisecond);

// Shows one page in a fresh process: the CPU time to its first frame and the process's peak memory.
void FirstPageInFreshProcess(bool withScript, double& seconds, long& peakKb) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        double start = ThreadSeconds();
        wvInit();
        wvWebView* view = wvCreateWebView();
        std::string path = PagePath(withScript);
        std::wstring page(path.begin(), path.end());
        view->resize(400, 200);
        view->loadFile(page.c_str());
        view->tick();
        double s = ThreadSeconds() - start;
        if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    seconds = 0;
    if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = 0;
    close(fds[0]);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
}

void ReportFirstPage() {
    constexpr int kRuns = 5;
    double with = 0, without = 0;
    long withKb = 0, withoutKb = 0;
    for (int i = 0; i < kRuns; ++i) {
        double s;
        long kb;
        FirstPageInFreshProcess(true, s, kb);
        with += s / kRuns;
        withKb = kb;
        FirstPageInFreshProcess(false, s, kb);
        without += s / kRuns;
        withoutKb = kb;
    }
    std::printf(
        "first page in a fresh process: with script %.1f ms, %ld KiB peak; "
        "without script %.1f ms, %ld KiB peak\n",
        1000 * with, withKb, 1000 * without, withoutKb);
}

}  // namespace

int main(int argc, char** argv) {
    WritePages();
    ReportFirstPage();
    wvInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wvShutdown();
    std::remove(PagePath(true).c_str());
    std::remove(PagePath(false).c_str());
    rmdir(g_dir.c_str());
    return 0;
}
