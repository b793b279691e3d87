// One progress update through the whole window path (RunJS of a RenderMain call, the next tick,
// the buffer update, WM_PAINT, pixels in the screen's backing store), against the engine alone
// doing the same update into its own bitmap; one keystroke in the page's text field through the
// same path, against that progress update; and one full repaint of the 600x400 window.
// Headless display; the window is built from the program's own main_wnd.xml.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/display/capture.h"
#include "platform/win_user.h"
#include "skinframe/window_impl_base.h"
#include "webengine/web_engine.h"
#include "webview/web_view_ui.h"

namespace {

const char kPage[] = R"H(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; font-family: sans-serif; background: #ffffff; }
#header { height: 40px; line-height: 40px; background: #1e64c8; color: #fff; padding-left: 10px; }
#tip { margin: 20px 10px; font-size: 14px; color: #333; }
#bar { position: absolute; left: 10px; top: 100px; width: 500px; height: 20px; background: #ddd; }
#progress { height: 20px; width: 0%; background: #22aa22; }
</style></head><body>
<div id="header">Home page repair</div><p id="tip">Checking, please wait</p>
<div id="bar"><div id="progress"></div></div>
<input id="name" style="position: absolute; left: 10px; top: 140px; width: 300px">
<script>
function RenderMain(r) {
  document.getElementById('tip').textContent = r.progress_tip;
  document.getElementById('progress').style.width = r.progress_value + '%';
}
</script></body></html>)H";

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr UINT_PTR kTickTimerId = 1;

std::wstring g_page;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::wstring ProgressScript(int value) {
    return L"RenderMain({\"progress_tip\":\"Repairing " + std::to_wstring(value) +
           L"\",\"progress_value\":" + std::to_wstring(value) + L"});";
}

void Pump() {
    MSG msg = {};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

struct CountingBuffer : _wvBufHandler {
    void onBufUpdated(HDC, int, int, int, int) override { ++updates; }
    int updates = 0;
};

class BenchWnd : public WindowImplBase {
  public:
    LPCWSTR GetWindowClassName() const override { return L"WebViewBench"; }
    CSkinString GetLayoutFile() const override { return L"main_wnd.xml"; }
    CControlUI* CreateControl(LPCWSTR pstrClass) override {
        if (CSkinString(pstrClass).CompareNoCase(L"WebView") == 0) return new CWebViewUI;
        return nullptr;
    }
    CWebViewUI* WebView() {
        return static_cast<CWebViewUI*>(m_PaintManager.FindControl(L"webWnd"));
    }
};

// The program's window showing the page, laid out and painted once.
struct WindowScene {
    BenchWnd wnd;
    HWND hwnd = nullptr;
    HWND host = nullptr;
    CWebViewUI* web = nullptr;

    WindowScene() {
        hwnd = wnd.Create(nullptr, L"IEHomeFix", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        web = wnd.WebView();
        host = ::GetWindow(hwnd, GW_CHILD);
        if (web == nullptr || host == nullptr) return;
        web->LoadFile(g_page.c_str());
        Pump();
        Tick();
    }
    ~WindowScene() {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    bool Ready() const { return host != nullptr; }
    // The window's timer, as its next expiry delivers it, then the paint it leads to.
    void Tick() {
        ::SendMessageW(host, WM_TIMER, kTickTimerId, 0);
        ::UpdateWindow(host);
    }
    bool NeedsPaint() const { return ::GetUpdateRect(host, nullptr, FALSE) != FALSE; }
    // The progress bar's filled end as the screen's backing store holds it.
    COLORREF BarPixel(int value) const {
        display::Capture cap;
        if (!display::CaptureWindow(hwnd, &cap, true)) return 0;
        return cap.ColorAt(10 + 500 * value / 100 - 1, 110);
    }
};

// The engine alone, into its own bitmap: the update and the tick that repaints it.
struct EngineScene {
    wvWebView* view = wvCreateWebView();
    CountingBuffer buffer;

    EngineScene() {
        if (view == nullptr) return;
        view->setBufHandler(&buffer);
        view->resize(kWidth, kHeight);
        view->loadFile(g_page.c_str());
        view->tick();
    }
    ~EngineScene() { wvDestroyWebView(view); }
};

// Both paths take turns within each iteration, so that a change of load on the machine falls
// on both alike; the counters hold each path's mean time and their ratio.
void BM_ProgressUpdate(benchmark::State& state) {
    EngineScene engine;
    WindowScene window;
    if (engine.view == nullptr || !window.Ready()) {
        state.SkipWithError("no view");
        return;
    }
    int value = 0;
    double engineSeconds = 0;
    double windowSeconds = 0;
    for (auto _ : state) {
        value = value % 100 + 1;
        const std::wstring script = ProgressScript(value);

        engine.buffer.updates = 0;
        Clock::time_point start = Clock::now();
        engine.view->runJS(script.c_str());
        engine.view->tick();
        engineSeconds += SecondsSince(start);
        if (engine.buffer.updates == 0) state.SkipWithError("the engine repainted nothing");

        start = Clock::now();
        window.web->RunJS(script.c_str());
        if (window.NeedsPaint()) state.SkipWithError("painted before the tick");
        window.Tick();
        windowSeconds += SecondsSince(start);
        if (window.NeedsPaint()) state.SkipWithError("the update was not painted");
    }
    if (window.BarPixel(value) != RGB(0x22, 0xaa, 0x22)) {
        state.SkipWithError("the last update is not on the screen");
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && engineSeconds > 0) {
        state.counters["engine_us"] = engineSeconds / n * 1e6;
        state.counters["window_us"] = windowSeconds / n * 1e6;
        state.counters["window_over_engine"] = windowSeconds / engineSeconds;
    }
}
BENCHMARK(BM_ProgressUpdate)->Unit(benchmark::kMicrosecond);

// A key typed into the focused field, or Backspace taking it out again (they take turns, so the
// value stays short), through the window: the message, the next tick and the paint. The peer is
// a progress update through the same path, in the same loop.
void BM_Keystroke(benchmark::State& state) {
    WindowScene window;
    if (!window.Ready()) {
        state.SkipWithError("the window has no web view");
        return;
    }
    const LPARAM inField = MAKELPARAM(40, 150);
    ::SendMessageW(window.host, WM_LBUTTONDOWN, MK_LBUTTON, inField);
    ::SendMessageW(window.host, WM_LBUTTONUP, 0, inField);
    window.Tick();
    int value = 0;
    bool typed = false;
    double keySeconds = 0;
    double progressSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (typed) {
            ::SendMessageW(window.host, WM_KEYDOWN, VK_BACK, 1);
            ::SendMessageW(window.host, WM_KEYUP, VK_BACK, 1 | (1u << 30) | (1u << 31));
        } else {
            ::SendMessageW(window.host, WM_CHAR, L'x', 1);
        }
        typed = !typed;
        window.Tick();
        keySeconds += SecondsSince(start);
        if (window.NeedsPaint()) state.SkipWithError("the keystroke was not painted");

        value = value % 100 + 1;
        const std::wstring script = ProgressScript(value);
        start = Clock::now();
        window.web->RunJS(script.c_str());
        window.Tick();
        progressSeconds += SecondsSince(start);
    }
    std::wstring expected = typed ? L"x" : L"";
    if (expected != window.web->RunJS(L"document.getElementById('name').value").GetData()) {
        state.SkipWithError("the keys did not reach the field");
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && progressSeconds > 0) {
        state.counters["keystroke_us"] = keySeconds / n * 1e6;
        state.counters["progress_us"] = progressSeconds / n * 1e6;
        state.counters["keystroke_over_progress"] = keySeconds / progressSeconds;
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

// The whole client area invalidated and painted: one copy of the full view.
void BM_FullWindowRepaint(benchmark::State& state) {
    WindowScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the window has no web view");
        return;
    }
    for (auto _ : state) {
        ::InvalidateRect(scene.host, nullptr, FALSE);
        ::UpdateWindow(scene.host);
    }
}
BENCHMARK(BM_FullWindowRepaint)->Unit(benchmark::kMicrosecond);

// A size message: the view resized, laid out and drawn again in full, then painted.
void BM_FullWindowRelayoutAndRepaint(benchmark::State& state) {
    WindowScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the window has no web view");
        return;
    }
    for (auto _ : state) {
        ::SendMessageW(scene.host, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
        ::UpdateWindow(scene.host);
    }
}
BENCHMARK(BM_FullWindowRelayoutAndRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/webview-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string page = std::string(folder) + "/index.html";
    std::ofstream(page) << kPage;
    g_page.assign(page.begin(), page.end());
    CPaintManagerUI::SetResourcePath(L"" IEFIX_SKIN_FOLDER);

    wvInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wvShutdown();

    std::remove(page.c_str());
    rmdir(folder);
    return 0;
}
