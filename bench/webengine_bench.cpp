// The web engine against headless Chromium, measured in the same run: on a page like the tool's,
// time to the first painted frame, one progress update with its repaint, and peak memory; on a
// set of pages of our own (one per drawing feature, and ordinary documents), how much of what is
// drawn agrees with Chromium's drawing, and the same on pages nobody here wrote (manuals, API
// references and FAQs that Debian packages install); the cost of one DOM change on a page of 8,000
// items; and the first frame of a 1 MB page.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "webengine/web_engine.h"
#include "webengine/web_view.h"

namespace {

// The tool-like page: a fixed progress bar and buttons, plus the RenderMain function that
// BM_ProgressUpdateAndRepaint calls to change the tip text and the bar's width.
const char kPage[] = R"H(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>修复工具</title><style>
body { margin: 0; font-family: "Microsoft YaHei", sans-serif; background: #ffffff; }
#header { height: 40px; line-height: 40px; background: #1e64c8; color: #fff; padding-left: 10px; }
#tip { margin: 20px 10px; font-size: 14px; color: #333; }
#bar { position: absolute; left: 10px; top: 100px; width: 500px; height: 20px; background: #ddd; }
#progress { height: 20px; width: 0%; background: #22aa22; }
#buttons { position: absolute; left: 10px; top: 140px; }
button { width: 120px; height: 32px; margin-right: 10px; }
</style></head><body>
<div id="header">主页修复</div><p id="tip">正在检测，请稍候…</p>
<div id="bar"><div id="progress"></div></div>
<div id="buttons"><button>开始修复</button><button>反馈</button><button>关闭</button></div>
<script>
function RenderMain(r) {
  document.getElementById('tip').textContent = r.progress_tip;
  document.getElementById('progress').style.width = r.progress_value + '%';
}
</script></body></html>)H";

// Used for both the engine's view and Chromium's window, so both draw the same area of the
// tool-like page.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// Temporary folder made by WritePage. Every page, screenshot and Chromium profile goes under it,
// and main removes it at the end.
std::string g_dir;
std::string g_page;
// Set by BM_ChromiumScreenshot and read by BM_FirstFrame. It stays 0 if that benchmark did not
// run, and then no ratio is reported.
double g_chromiumSeconds = 0;

// Throws the pixels away and counts repaint notifications, so a benchmark can tell whether
// anything was painted.
struct NullBuffer : _wvBufHandler {
    void onBufUpdated(HDC, int, int, int, int) override { ++updates; }
    int updates = 0;
};

void WritePage() {
    char templ[] = "/tmp/webengine-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place with a unique name. A failure aborts, as every later
    // step needs the folder.
    if (mkdtemp(templ) == nullptr) std::abort();
    g_dir = templ;
    g_page = g_dir + "/index.html";
    std::ofstream(g_page) << kPage;
}

// Runs a program from an argument vector (never a shell) and waits for it.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Child only: stdout and stderr go to /dev/null, so Chromium's and rm's output stays out
        // of the benchmark report.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // execv does no PATH search, so argv[0] must be a full path. Exit status 127 marks a
        // failed exec, which the parent reads as failure.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal or a nonzero status is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh profile for each run, so no run profits from another's caches.
bool ChromiumShot(const std::string& page, const std::string& png, int width, int height) {
    // The counter is static across all calls, so every screenshot in the run, from any benchmark
    // or report, gets its own profile folder under g_dir.
    static int profiles = 0;
    std::string profile = g_dir + "/profile-" + std::to_string(profiles++);
    mkdir(profile.c_str(), 0700);
    return Run({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--hide-scrollbars", "--user-data-dir=" + profile,
                "--screenshot=" + png,
                "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                "file://" + page});
}

// The argument is not used; callers pass a run number or 99.
bool ChromiumScreenshot(int) {
    return ChromiumShot(g_page, g_dir + "/shot.png", kWidth, kHeight);
}

void BM_ChromiumScreenshot(benchmark::State& state) {
    int run = 0;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!ChromiumScreenshot(run++)) {
            state.SkipWithError("chromium did not run");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_chromiumSeconds = total / run;
}
// Registered before BM_FirstFrame, and benchmarks run in registration order, so the Chromium mean
// is set when BM_FirstFrame reads it.
BENCHMARK(BM_ChromiumScreenshot)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstFrame(benchmark::State& state) {
    std::wstring page(g_page.begin(), g_page.end());
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        // Each iteration times a whole fresh view: creation, sizing, loading and one tick.
        auto start = std::chrono::steady_clock::now();
        wvWebView* view = wvCreateWebView();
        NullBuffer buffer;
        view->setBufHandler(&buffer);
        view->resize(kWidth, kHeight);
        view->loadFile(page.c_str());
        view->tick();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        // No buffer update means the tick painted nothing, so the time measured would not be a
        // first frame.
        if (buffer.updates == 0) state.SkipWithError("nothing was painted");
        wvDestroyWebView(view);
    }
    if (g_chromiumSeconds > 0 && runs > 0) {
        // Above 1 means the engine was faster. For example, 0.6 s for Chromium against 0.03 s per
        // engine frame gives 20.
        state.counters["chromium_over_engine"] = g_chromiumSeconds / (total / runs);
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressUpdateAndRepaint(benchmark::State& state) {
    std::wstring page(g_page.begin(), g_page.end());
    wvWebView* view = wvCreateWebView();
    NullBuffer buffer;
    view->setBufHandler(&buffer);
    view->resize(kWidth, kHeight);
    view->loadFile(page.c_str());
    view->tick();
    int value = 0;
    for (auto _ : state) {
        // Steps by 7 modulo 101, so the value stays in 0..100. Because 7 and 101 share no factor,
        // it goes through all 101 widths before repeating: 0, 7, …, 98, 4, 11, …
        value = (value + 7) % 101;
        std::wstring script = L"RenderMain({\"progress_tip\":\"正在修复 " + std::to_wstring(value) +
                              L"\",\"progress_value\":" + std::to_wstring(value) + L"});";
        // Reset before each update, so the check below sees only the repaints this update caused.
        buffer.updates = 0;
        view->runJS(script.c_str());
        // The script only changes the DOM. The tick lays the page out again and repaints it, and
        // it is inside the timed loop.
        view->tick();
        if (buffer.updates == 0) state.SkipWithError("the update was not repainted");
    }
    wvDestroyWebView(view);
}
BENCHMARK(BM_ProgressUpdateAndRepaint)->Unit(benchmark::kMicrosecond);

// Pages of our own: one per drawing feature a skin designer meets, then ordinary documents.
struct AgreementPage {
    const char* name;
    const char* html;
};

// WriteAgreementFiles writes each entry to <name>.html in g_dir, wrapped in a document that
// declares UTF-8.
const AgreementPage kAgreementPages[] = {
    {"line_breaks",
     "<p>First line<br>second line<br>third line</p><p>A<br><br>B after a blank</p>"
     "<address>Street 1<br>12345 Town<br>Country</address>"},
    {"line_height",
     "<h2>Line height</h2><p>The quick brown fox jumps over the lazy dog. Pack my box with five "
     "dozen liquor jugs. How vexingly quick daft zebras jump. The five boxing wizards jump "
     "quickly. Sphinx of black quartz, judge my vow.</p><p style='font-size:20px'>Larger text "
     "wraps over several lines with the font's own line height, as in any browser.</p>"},
    {"css_values",
     "<style>div{height:30px;margin:6px 0}</style>"
     "<div style='background:#0a0;background:linear-gradient(red,blue)'></div>"
     "<div style='background:#06c;background:var(--missing)'></div>"
     "<div style='background:hsl(30,90%,50%)'></div>"
     "<div style='background:#c0008080'></div><div style='background:#08f8'></div>"
     "<div style='color:#333;color:nonsense;width:calc(50% - 4px);background:#eee'>text</div>"},
    {"weights_units",
     "<p style='font-weight:300'>Light 300</p><p style='font-weight:600'>Semibold 600</p>"
     "<p style='font-weight:bold'>Bold</p><div "
     "style='width:20ex;height:12px;background:#c33'></div>"
     "<div style='width:20ch;height:12px;background:#33c;margin-top:4px'></div>"
     "<pre>monospace pre text</pre><p>Inline <code>code()</code> and <kbd>Ctrl</kbd></p>"},
    {"form_controls",
     "<form><p><input type=submit value=Go> <input type=button value='Press me'> "
     "<button>Button</button></p><p><input value='A value'> <input type=password value=secret>"
     "</p><p><input type=reset></p></form>"},
    {"images",
     "<p><img src=red.gif width=40 height=40> <img src=blue.svg> <img src=missing.png alt='Alt "
     "text'></p><p>After the images.</p>"},
    {"presentational",
     "<body bgcolor='#ffffcc' text='#663300' link='#006600'><p>Body text and a "
     "<a href='#'>link</a>.</p><table border=2 cellpadding=6 bgcolor='#ccccff'><tr><td>One</td>"
     "<td bgcolor='#ffcccc'>Two</td></tr></table><hr size=4 noshade><font color=red size=5>Big "
     "red</font><center>Centred</center></body>"},
    {"nested_tables",
     "<table border=1><tr><td>Outer<table border=1><tr><td>Second<table border=1><tr><td>Third"
     "<table border=1><tr><td>Fourth level cell</td></tr></table></td></tr></table></td></tr>"
     "</table></td><td>Side cell</td></tr></table>"},
    {"long_selectors",
     "<style>.a div div div p{color:#c00;font-weight:bold}.b div div div p{color:#00c}</style>"
     "<div class=a><div><div><div><p>Matched by a long selector</p></div></div></div></div>"
     "<div><div><div><div><p>Not matched</p></div></div></div></div>"},
    {"manual",
     "<h1>Package manual</h1><p>This manual describes the <b>example</b> tool.</p><h2>Synopsis</h2>"
     "<pre>example [--verbose] FILE...</pre><h2>Options</h2><dl><dt>--verbose</dt><dd>Say more."
     "</dd><dt>--help</dt><dd>Show help.</dd></dl><h2>Files</h2><ul><li>/etc/example.conf</li>"
     "<li>~/.example</li></ul><table border=1><tr><th>Code</th><th>Meaning</th></tr><tr><td>0</td>"
     "<td>success</td></tr><tr><td>1</td><td>failure</td></tr></table>"},
    {"article",
     "<style>body{margin:0;font-family:sans-serif}#top{background:#234;color:#fff;padding:10px "
     "16px;font-size:20px}#side{float:right;width:180px;background:#f3f3f3;padding:8px;margin:8px}"
     "#main{padding:8px 16px}a{color:#06c}</style><div id=top>Site title</div><div id=side><b>"
     "Links</b><ul><li><a href='#'>Home</a></li><li><a href='#'>About</a></li></ul></div><div "
     "id=main><h2>An article</h2><p>Ordinary text of an article, with a <a href='#'>link</a> and "
     "<em>emphasis</em>.</p><p>A second paragraph that runs long enough to wrap beside the "
     "floating side bar and below it.</p></div>"},
    {"form_page",
     "<h3>Feedback</h3><form><fieldset><legend>Contact</legend><p><label>Name <input "
     "value='Ann'></label></p><p><label>Mail <input value='ann@example.com'></label></p>"
     "</fieldset><p><textarea>Text</textarea></p><p><input type=submit value=Send></p></form>"},
};

// Packaged pages under /usr/share/doc, chosen for variety: manuals from several documentation
// tools, API references, FAQs, release notes, pages styled with custom properties and script.
const char* const kPackagedPages[] = {
    "base-passwd/users-and-groups.html",
    "bc/bc.html",
    "bzip2/manual.html",
    "ccache/manual.html",
    "fontconfig/fontconfig-user.html",
    "gcc-12-base/NEWS.html",
    "libexpat1-dev/expat.html/reference.html",
    "libffi8/html/Simple-Example.html",
    "libjs-underscore/index.html",
    "libxi-dev/inputlib.html",
    "libxslt1-dev/html/html/libxslt-templates.html",
    "lintian/lintian.html",
    "nettle-dev/nettle.html",
    "ninja-build/manual.html",
    "nodejs/api/path.html",
    "python3/python-policy.html",
    "time/time.html",
    "valgrind/html/faq.html",
    "xtrans-dev/xtrans.html",
    "zlib1g-dev/examples/zlib_how.html",
};

// Size of both drawings compared for agreement. 800x600 gives 100 by 75, so 7,500 whole 8x8
// blocks.
constexpr int kShotWidth = 800;
constexpr int kShotHeight = 600;

void WriteAgreementFiles() {
    // The bytes of red.gif, written as they are for the images page.
    const unsigned char kGif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                  0,   0xff, 0,   0,   0,   0,   0, ',', 0, 0, 0,    0,
                                  1,   0,    1,   0,   0,   2,   2, 'D', 1, 0, ';'};
    std::ofstream(g_dir + "/red.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    // The images page also loads blue.svg from the same folder. No file named missing.png is
    // written.
    std::ofstream(g_dir + "/blue.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
           "<circle cx='20' cy='20' r='18' fill='#0000ff'/></svg>";
    for (const AgreementPage& page : kAgreementPages) {
        std::ofstream(g_dir + "/" + page.name + ".html")
            << "<!DOCTYPE html><html><head><meta charset='utf-8'></head>" << page.html << "</html>";
    }
}

// Share of the 8x8 blocks holding ink in either drawing whose mean colours agree within a small
// tolerance per channel; -1 when a drawing is missing.
double BlockAgreement(cairo_surface_t* ours, cairo_surface_t* theirs) {
    constexpr int kBlock = 8;
    constexpr double kTolerance = 24;
    // Only Chromium's drawing is checked here: a PNG that failed to load gives a surface in an
    // error state.
    if (cairo_surface_status(theirs) != CAIRO_STATUS_SUCCESS) return -1;
    // Compared over the size both drawings share; anything beyond it in either is ignored.
    int width =
        std::min(cairo_image_surface_get_width(ours), cairo_image_surface_get_width(theirs));
    int height =
        std::min(cairo_image_surface_get_height(ours), cairo_image_surface_get_height(theirs));
    cairo_surface_flush(ours);
    cairo_surface_flush(theirs);
    // Reads one 32-bit pixel. The shifts below take red from bits 16-23, green from 8-15 and blue
    // from 0-7, as in cairo's ARGB32 and RGB24 layouts.
    auto pixel = [](cairo_surface_t* s, int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(s) +
                                   static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const uint32_t*>(row)[x];
    };
    int inked = 0, agreeing = 0;
    // Only whole blocks count: with a width of 805, the last 5 columns are never read.
    for (int by = 0; by + kBlock <= height; by += kBlock) {
        for (int bx = 0; bx + kBlock <= width; bx += kBlock) {
            double sum[2][3] = {};
            bool ink = false;
            for (int y = by; y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    uint32_t p[2] = {pixel(ours, x, y), pixel(theirs, x, y)};
                    for (int i = 0; i < 2; ++i) {
                        // A block has ink if any pixel in either drawing is not pure white, alpha
                        // ignored. Blocks white in both are skipped, so blank page area does not
                        // raise the share.
                        ink = ink || (p[i] & 0xFFFFFF) != 0xFFFFFF;
                        sum[i][0] += (p[i] >> 16) & 0xFF;
                        sum[i][1] += (p[i] >> 8) & 0xFF;
                        sum[i][2] += p[i] & 0xFF;
                    }
                }
            }
            if (!ink) continue;
            ++inked;
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                // Dividing summed differences by 64 compares channel means. A block averaging red
                // 200 here and 230 in Chromium differs by 30, above 24, so it disagrees.
                same = same && std::abs(sum[0][c] - sum[1][c]) / (kBlock * kBlock) <= kTolerance;
            }
            agreeing += same;
        }
    }
    // With no inked block, both drawings are white over the shared area and count as full
    // agreement.
    return inked > 0 ? static_cast<double>(agreeing) / inked : 1.0;
}

// Draws a page with the engine and with Chromium; the share of agreeing blocks, or -1.
double PageAgreement(wvWebView* view, const std::string& html, const std::string& name) {
    std::string shot = g_dir + "/" + name + "-chromium.png";
    // Chromium runs first. If it fails, the engine never draws the page, and the page is left out
    // of the means.
    if (!ChromiumShot(html, shot, kShotWidth, kShotHeight)) {
        std::printf("agreement %-24s chromium did not run\n", name.c_str());
        return -1;
    }
    std::wstring wide(html.begin(), html.end());
    // One view is reused for every page, so only loadFile and tick differ between pages.
    view->loadFile(wide.c_str());
    view->tick();
    // The view is read as a webengine::WebView to reach the surface it draws into. The view keeps
    // that surface, and it is not destroyed here.
    cairo_surface_t* ours = static_cast<webengine::WebView*>(view)->surface();
    cairo_surface_t* theirs = cairo_image_surface_create_from_png(shot.c_str());
    double share = BlockAgreement(ours, theirs);
    // When IEFIX_CAPTURE_DIR is set, both drawings are saved there as <name>.png and
    // <name>-chromium.png for comparison by eye.
    if (const char* keep = std::getenv("IEFIX_CAPTURE_DIR")) {
        cairo_surface_write_to_png(ours, (std::string(keep) + "/" + name + ".png").c_str());
        cairo_surface_write_to_png(theirs,
                                   (std::string(keep) + "/" + name + "-chromium.png").c_str());
    }
    cairo_surface_destroy(theirs);
    if (share >= 0) std::printf("agreement %-24s %5.1f%%\n", name.c_str(), 100 * share);
    return share;
}

void PrintMean(const char* what, const std::vector<double>& shares) {
    // An empty list prints nothing, which also keeps the median's index in range.
    if (shares.empty()) return;
    double total = 0;
    for (double s : shares) total += s;
    std::vector<double> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    // The median is sorted[size / 2]: the middle page for an odd count, the upper of the two
    // middle ones for an even count, e.g. index 6 of 12.
    std::printf(
        "agreement with chromium, %s, mean of %zu pages: %.1f%% (median %.1f%%) of inked "
        "8x8 blocks\n",
        what, shares.size(), 100 * total / shares.size(), 100 * sorted[sorted.size() / 2]);
}

// A packaged page's name in the report: its path with the folders joined by dashes.
std::string PackagedPageName(const std::string& path) {
    // Drops only the last extension: libexpat1-dev/expat.html/reference.html becomes
    // libexpat1-dev-expat.html-reference. With no dot, rfind gives npos and the whole path is
    // kept.
    std::string name = path.substr(0, path.rfind('.'));
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// Draws every page with the engine and with Chromium and prints the agreement of each: our own
// pages first, then the packaged ones (a page whose package is not installed is left out).
void ReportAgreement() {
    WriteAgreementFiles();
    wvWebView* view = wvCreateWebView();
    // Sized as Chromium's window, since BlockAgreement compares only the shared area.
    view->resize(kShotWidth, kShotHeight);
    // IEFIX_AGREEMENT_ONLY, when set, keeps only pages whose names contain it as a substring, in
    // both lists.
    const char* only = std::getenv("IEFIX_AGREEMENT_ONLY");
    std::vector<double> own;
    for (const AgreementPage& page : kAgreementPages) {
        if (only != nullptr && std::string(page.name).find(only) == std::string::npos) continue;
        double share = PageAgreement(view, g_dir + "/" + page.name + ".html", page.name);
        if (share >= 0) own.push_back(share);
    }
    std::vector<double> packaged;
    for (const char* path : kPackagedPages) {
        std::string name = PackagedPageName(path);
        if (only != nullptr && name.find(only) == std::string::npos) continue;
        std::string html = std::string("/usr/share/doc/") + path;
        // Unreadable pages are reported as not installed and counted in neither mean.
        if (access(html.c_str(), R_OK) != 0) {
            std::printf("agreement %-24s not installed\n", name.c_str());
            continue;
        }
        double share = PageAgreement(view, html, name);
        if (share >= 0) packaged.push_back(share);
    }
    wvDestroyWebView(view);
    PrintMean("our pages", own);
    PrintMean("packaged pages", packaged);
}

// A page of 8,000 list items with a clock that script changes.
std::string WriteListPage() {
    // The clock div is the element the list benchmarks change; the items numbered 0 to 7999 are
    // touched only when one is appended.
    std::string html = "<!DOCTYPE html><html><body><div id=clock>00:00:00</div><ul>";
    for (int i = 0; i < 8000; ++i) html += "<li>Item " + std::to_string(i) + "</li>";
    html += "</ul></body></html>";
    std::string path = g_dir + "/list.html";
    std::ofstream(path) << html;
    return path;
}

// Runs one script change per iteration on the list page (the script is given the iteration's
// number as n) and brings the view up to date.
void RunListPageChanges(benchmark::State& state, const wchar_t* change) {
    // The page is written again on each call, to the same list.html.
    std::string path = WriteListPage();
    std::wstring wide(path.begin(), path.end());
    wvWebView* view = wvCreateWebView();
    NullBuffer buffer;
    view->setBufHandler(&buffer);
    view->resize(kShotWidth, kShotHeight);
    view->loadFile(wide.c_str());
    // The first load and tick are outside the timed loop; only each change and its update are
    // timed.
    view->tick();
    int n = 0;
    for (auto _ : state) {
        // n counts iterations from 0, so each change differs from the last; the clock scripts' n %
        // 60 cycles through 60 values.
        std::wstring script = L"var n = " + std::to_wstring(n++) + L";" + change;
        view->runJS(script.c_str());
        // The tick brings the view up to date; without it only the script's own time would be
        // measured.
        view->tick();
    }
    wvDestroyWebView(view);
}

// The clock's text: the change is put into the existing layout.
void BM_DomChangeOn8000Items(benchmark::State& state) {
    RunListPageChanges(state, L"document.getElementById('clock').textContent = '12:00:' + n % 60");
}
BENCHMARK(BM_DomChangeOn8000Items)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clock's class: the clock is restyled in the existing layout tree.
void BM_ClassChangeOn8000Items(benchmark::State& state) {
    RunListPageChanges(state, L"document.getElementById('clock').className = 'c' + n % 60");
}
BENCHMARK(BM_ClassChangeOn8000Items)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// An item added to the list: the layout tree is still built afresh.
void BM_ItemAddedOn8000Items(benchmark::State& state) {
    // Each iteration appends one item, so after the 10 iterations the list holds 8,010.
    RunListPageChanges(state,
                       L"var li = document.createElement('li'); li.textContent = 'Added ' + n;"
                       L"document.getElementsByTagName('ul')[0].appendChild(li)");
}
BENCHMARK(BM_ItemAddedOn8000Items)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 1 MB of ordinary markup: sections of headings, paragraphs, lists and tables.
std::string WriteLargePage() {
    std::string html = "<!DOCTYPE html><html><body>";
    // Sections are added until the markup reaches 1 MiB, so the page ends at or above that size,
    // by less than one section.
    for (int i = 0; html.size() < 1024 * 1024; ++i) {
        std::string n = std::to_string(i);
        html += "<h2>Section " + n + "</h2><p>Paragraph " + n +
                " of a long document, with <b>bold</b> and <a href='#'>a link</a>; enough text "
                "to wrap over a line or two in an ordinary window.</p><ul><li>One</li><li>Two"
                "</li></ul><table border=1><tr><td>Cell " +
                n + "</td><td>Value</td></tr></table>";
    }
    html += "</body></html>";
    std::string path = g_dir + "/large.html";
    std::ofstream(path) << html;
    return path;
}

// Set by BM_ChromiumLargePage and read by BM_FirstFrameLargePage, which is registered after it. 0
// means no ratio.
double g_chromiumLargeSeconds = 0;

void BM_ChromiumLargePage(benchmark::State& state) {
    // WriteLargePage builds the same markup each time, so both large-page benchmarks load
    // identical files.
    std::string path = WriteLargePage();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!ChromiumShot(path, g_dir + "/large.png", kShotWidth, kShotHeight)) {
            state.SkipWithError("chromium did not run");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    g_chromiumLargeSeconds = total / runs;
}
BENCHMARK(BM_ChromiumLargePage)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstFrameLargePage(benchmark::State& state) {
    std::string path = WriteLargePage();
    std::wstring wide(path.begin(), path.end());
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        wvWebView* view = wvCreateWebView();
        view->resize(kShotWidth, kShotHeight);
        view->loadFile(wide.c_str());
        view->tick();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        wvDestroyWebView(view);
    }
    if (g_chromiumLargeSeconds > 0 && runs > 0) {
        state.counters["chromium_over_engine"] = g_chromiumLargeSeconds / (total / runs);
    }
}
BENCHMARK(BM_FirstFrameLargePage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of a process that shows the page, against Chromium's biggest process.
void ReportPeakMemory() {
    // The page is shown in a forked child that calls wvInit itself, so the peak measured is that
    // of one process showing one page.
    pid_t pid = fork();
    if (pid == 0) {
        wvInit();
        wvWebView* view = wvCreateWebView();
        std::wstring page(g_page.begin(), g_page.end());
        view->resize(kWidth, kHeight);
        view->loadFile(page.c_str());
        view->tick();
        // _exit skips the exit handlers and static destructors inherited through fork.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    rusage usage{};
    // For RUSAGE_CHILDREN, ru_maxrss is the largest peak of any waited-for child, not a sum. This
    // first reading comes from the engine child alone.
    getrusage(RUSAGE_CHILDREN, &usage);
    long engineKb = usage.ru_maxrss;
    ChromiumScreenshot(99);
    // This second reading is the larger of the engine child and the Chromium process just waited
    // for by Run.
    getrusage(RUSAGE_CHILDREN, &usage);
    long chromiumKb = usage.ru_maxrss;
    // The ratio is printed as 0.0 when the engine reading is 0, which avoids dividing by zero.
    std::printf("peak memory: engine process %ld KiB, largest chromium process %ld KiB (%.1fx)\n",
                engineKb, chromiumKb,
                engineKb > 0 ? static_cast<double>(chromiumKb) / engineKb : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    // The page must exist before the forked child loads it. The fork comes before wvInit, so the
    // child starts the engine afresh. ReportAgreement and the benchmarks need the engine
    // initialised.
    WritePage();
    ReportPeakMemory();
    wvInit();
    ReportAgreement();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Shutdown comes after every benchmark has created and destroyed its views.
    wvShutdown();
    std::string cleanup = g_dir;
    // The temporary folder holds Chromium profiles; removed with an argument vector, not a shell.
    Run({"/bin/rm", "-rf", cleanup});
    return 0;
}
