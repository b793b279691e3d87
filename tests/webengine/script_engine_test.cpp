// Modern script in pages: the language, the time limit, page storage, fragments, and a real small
// library (Debian's jQuery) working against a page.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "view_fixture.h"

namespace {

// An embedder's function that takes its time, as one waiting on the system would.
jsValue SlowNative(jsExecState) {
    // Sleeps 2.3 s, longer than the 2 s limit the stderr check looks for. If time spent here
    // counted against the limit, the calling script would be stopped before it could return.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    return jsInt(1);
}

class ScriptEngineTest : public ViewTest {
  protected:
    // The state folder is set before the base SetUp, so anything the base creates already sees
    // this test's folder. The final argument overwrites any value inherited from the environment.
    void SetUp() override {
        // Page storage goes to a state folder of this test's own.
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        ViewTest::SetUp();
    }
    // The base teardown runs first, while the variable still points at this test's folder. The
    // variable is then removed so later tests do not inherit it.
    void TearDown() override {
        ViewTest::TearDown();
        unsetenv("XDG_STATE_HOME");
    }
    // A second view of a page, as another window of the tool (or the tool run again) has it.
    std::wstring EvalInNewView(const std::string& page, const wchar_t* script) {
        // Opens a separate 100 by 100 view on the same file, ticks once, and evaluates. The result
        // is copied into a std::wstring before the view is destroyed.
        wvWebView* other = wvCreateWebView();
        other->resize(100, 100);
        // Widens the path one char at a time.
        std::wstring wide(page.begin(), page.end());
        other->loadFile(wide.c_str());
        other->tick();
        std::wstring text = jsToStringW(other->globalExec(), other->runJS(script));
        wvDestroyWebView(other);
        return text;
    }
    // A member, so it exists before SetUp runs and its path can go into the environment there.
    TempDir state;
};

TEST_F(ScriptEngineTest, ModernLanguageRunsInPagesAndRunJs) {
    OpenHtml(R"H(<body><p id=out></p><script>
        const greet = (name, { punct = '!' } = {}) => `hello ${name}${punct}`;
        class Counter { #n = 0; inc() { return ++this.#n; } static of(k) { const c = new Counter();
          for (let i = 0; i < k; i++) c.inc(); return c; } }
        document.getElementById('out').textContent = greet('page',) + Counter.of(3).inc();
        </script></body>)H");
    // The page's own script uses arrow defaults, a trailing comma in a call, private fields and a
    // static method. Counter.of(3) counts to 3, and inc() then gives 4.
    EXPECT_EQ(Eval(L"document.getElementById('out').textContent"), L"hello page!4")
        << "a script with ES2015+ syntax runs in the page";

    struct Case {
        const wchar_t* script;
        const wchar_t* result;
    };
    // Each script's last expression is the expected text. For example, destructuring gives x 1,
    // first 2 and rest [3, 4], so 1 + 2 + 2 is 5. In the Map case 'b' + 2 + 2 concatenates from
    // the left to b22.
    const Case cases[] = {
        {L"let a = 1; { let a = 2; } const b = a + 1; b", L"2"},
        {L"[1, 2, 3].map(x => x * 2).join()", L"2,4,6"},
        {L"class A { constructor(x) { this.x = x; } get twice() { return this.x * 2; } }"
         L" class B extends A { get twice() { return super.twice + 1; } } new B(5).twice",
         L"11"},
        {L"const who = 'w'; `a ${who} ${1 + 1}`", L"a w 2"},
        {L"function f(a, b,) { return a + b; } f(1, 2,)", L"3"},
        {L"const { x, y: [first, ...rest] } = { x: 1, y: [2, 3, 4] }; x + first + rest.length",
         L"5"},
        {L"const m = new Map([[1, 'a']]); m.set(2, 'b'); const s = new Set([1, 1, 2]);"
         L" m.get(2) + m.size + s.size",
         L"b22"},
        {L"Math.max(...[3, 9, 4])", L"9"},
        {L"function* g() { yield 1; yield 2; } [...g()].join()", L"1,2"},
        {L"const o = { a: { b: null } }; String(o.a?.b?.c ?? 'none')", L"none"},
        {L"Object.entries({ p: 1, q: 2 }).flat().join()", L"p,1,q,2"},
        {L"[1, [2, [3]]].flat(Infinity).includes(3)", L"true"},
        {L"'abc'.padStart(5, '-') + 'x'.repeat(2)", L"--abcxx"},
        {L"2n ** 64n + ''", L"18446744073709551616"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.result) << c.script;

    // Promise reactions and async functions run once the call that queued them has returned.
    Eval(
        L"window.log = []; Promise.resolve(2).then(v => log.push('then ' + v));"
        L" (async () => { await null; log.push('async'); })(); log.push('sync');");
    // The synchronous push comes first. The then callback, queued on an already resolved promise,
    // follows, and after it the async function's continuation after await null. All of them have
    // run by the time the next Eval reads the log.
    EXPECT_EQ(Eval(L"log.join()"), L"sync,then 2,async");
    // The timer callback runs only when the view ticks. Its own await settles within that same
    // tick, so 'timer' is in the log right after it.
    Eval(L"setTimeout(async () => { log.push(await Promise.resolve('timer')); }, 0)");
    view->tick();
    EXPECT_EQ(Eval(L"log.join()"), L"sync,then 2,async,timer");
}

TEST_F(ScriptEngineTest, ARunawayScriptIsStoppedAndThePageGoesOn) {
    // Stderr is captured to find the time-limit message that the check at the end looks for.
    testing::internal::CaptureStderr();
    setenv("IEFIX_DEBUG_OUTPUT", "", 1);
    OpenHtml(R"H(<body style='margin:0'><div id=spin style='height:50px'>spin</div>
        <div id=next style='height:50px'>next</div><script>
        window.clicks = [];
        document.getElementById('spin').addEventListener('click', () => { for (;;) {} });
        document.getElementById('next').onclick = () => clicks.push('next');
        document.addEventListener('click', () => { for (;;) {} }, { once: true });
        </script></body>)H");
    // The click reaches spin's endless listener and, through bubbling, the document's once
    // listener. The lower bound shows the loop really ran until it was stopped; the upper bound
    // shows it was stopped.
    auto start = std::chrono::steady_clock::now();
    Click(10, 10);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 30) << "the endless listener was stopped";
    // y 70 lies in #next, which covers 50..99. The document listener was registered with once, so
    // this click does not spin again.
    Click(10, 70);
    EXPECT_EQ(Eval(L"clicks.join()"), L"next") << "the page's next handler runs";
    // An endless runJS is stopped too, and gives undefined as its result.
    EXPECT_EQ(Eval(L"while (true) {}"), L"undefined") << "an endless runJS ends too";
    EXPECT_EQ(Eval(L"1 + 1"), L"2");
    // Bound before the next page opens, so that page's script can call SlowNative.
    jsBindFunction("SlowNative", &SlowNative, 0);
    OpenHtml("<body>slow</body>");
    EXPECT_EQ(Eval(L"SlowNative(); 'went on'"), L"went on")
        << "time spent in the embedder's function does not count against the limit";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("time limit of 2 s"), std::string::npos) << err;
}

// A plain test without the fixture, because the view and its engine are created on a worker thread
// with its own wvInit.
TEST(ScriptEngineThreads, AViewOutlivingItsThreadLetsGoOfTheEngine) {
    TempDir dir;
    TempDir::Write(dir.File("page.html"), "<body><p id=p>text</p></body>");
    std::string path = dir.File("page.html");
    std::wstring page(path.begin(), path.end());
    wvWebView* view = nullptr;
    std::wstring seen;
    // The lambda captures by reference. join waits for the thread, so view and seen are set once
    // it returns.
    std::thread([&] {
        wvInit();
        view = wvCreateWebView();
        view->resize(100, 100);
        view->loadFile(page.c_str());
        view->tick();
        seen = jsToStringW(view->globalExec(),
                           view->runJS(L"window.keep = document.getElementById('p'); keep.id"));
    }).join();
    EXPECT_EQ(seen, L"p");
    // The thread, and with it its engine, has ended; the view goes without touching either.
    EXPECT_EQ(std::wstring(jsToStringW(view->globalExec(), view->runJS(L"1 + 1"))), L"");
    wvDestroyWebView(view);
    // Pairs with the wvInit done on the worker thread.
    wvShutdown();
}

TEST_F(ScriptEngineTest, LocalStorageIsKeptPerPageFileAcrossViews) {
    OpenHtml("<body>storage</body>");
    // Items are set both through setItem and by property assignment. The number 3 is stored as the
    // string '3', and the removed item must leave nothing behind.
    Eval(
        L"localStorage.setItem('name', '中文 value'); localStorage.count = 3;"
        L" localStorage.setItem('gone', 'x'); localStorage.removeItem('gone');");
    // The tick comes before a second view reads the store.
    view->tick();
    std::string page = dir.File("page.html");
    // getItem on the removed key gives null, which join renders as empty. key(1) and Object.keys
    // follow insertion order, giving count and then name,count.
    EXPECT_EQ(EvalInNewView(page,
                            L"[localStorage.getItem('name'), localStorage.count,"
                            L" localStorage.length, localStorage.getItem('gone'),"
                            L" localStorage.key(1), Object.keys(localStorage)].join('|')"),
              L"中文 value|3|2||count|name,count");

    // Read back from the file once no view holds the store any more.
    wvDestroyWebView(view);
    // The fixture's view is replaced with a fresh one, so view never points at a destroyed view.
    view = wvCreateWebView();
    TempDir::Write(dir.File("other.html"), "<body>other</body>");
    // 'name' plus a length of 2 concatenates to 中文 value2, read back from the file.
    EXPECT_EQ(EvalInNewView(page, L"localStorage.name + localStorage.length"), L"中文 value2");
    EXPECT_EQ(EvalInNewView(dir.File("other.html"), L"localStorage.length"), L"0")
        << "another page file has its own store";

    // 6 << 20 is 6291456 characters. The store must refuse the item with QuotaExceededError and
    // keep its two items.
    EXPECT_EQ(EvalInNewView(page,
                            L"try { localStorage.setItem('big', 'x'.repeat(6 << 20)); 'kept' }"
                            L" catch (e) { e.name + ' ' + localStorage.length }"),
              L"QuotaExceededError 2")
        << "a store over its bound refuses the item and keeps what it had";
    // The clear must reach the file: the next separate view finds the store empty too.
    EXPECT_EQ(EvalInNewView(page, L"localStorage.clear(); localStorage.length"), L"0");
    EXPECT_EQ(EvalInNewView(page, L"localStorage.length"), L"0");
}

TEST_F(ScriptEngineTest, DamagedStoredDataGivesAnEmptyStoreAndIsReplaced) {
    OpenHtml("<body>storage</body>");
    Eval(L"localStorage.a = '1'");
    wvDestroyWebView(view);
    view = wvCreateWebView();
    // Store files live in webengine_tests/local-storage/ under the state folder, and the single
    // page written above must produce exactly one file.
    std::string folder = state.File("webengine_tests/local-storage/");
    std::vector<std::string> files = TempDir::Names(folder);
    ASSERT_EQ(files.size(), 1u);
    std::string page = dir.File("page.html");
    EXPECT_EQ(EvalInNewView(page, L"localStorage.a"), L"1");
    // An empty file, a file holding only a first line, a file with a wrong first line, and a
    // correct file naming another page's URL. Each must read as an empty store.
    const char* damaged[] = {"", "webengine storage 1\n", "garbage\n1 1\nab",
                             "webengine storage 1\nfile:///elsewhere.html\n1 1\nab"};
    for (const char* content : damaged) {
        TempDir::Write(folder + files[0], content);
        EXPECT_EQ(EvalInNewView(page, L"localStorage.length + ',' + localStorage.a"),
                  L"0,undefined")
            << content;
    }
    // A write after the last damaged read. damaged[3] was the last content written, so that is
    // what the .damaged copy must hold.
    EvalInNewView(page, L"localStorage.b = 'new'");
    EXPECT_EQ(EvalInNewView(page, L"localStorage.b"), L"new");
    EXPECT_EQ(TempDir::Read(folder + files[0] + ".damaged"), damaged[3])
        << "the damaged file is kept aside, not overwritten";
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared: read, write and search for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is private to the user";
}

TEST_F(ScriptEngineTest, SessionStorageLastsForTheProcessAndIsNotWritten) {
    OpenHtml("<body>session</body>");
    Eval(L"sessionStorage.setItem('k', 'v')");
    std::string page = dir.File("page.html");
    // The session item set in the first view is seen by a second view in the same process, while
    // localStorage stays empty.
    EXPECT_EQ(EvalInNewView(page, L"sessionStorage.getItem('k') + localStorage.length"), L"v0");
    // The state folder must stay empty, so session items are never written to a file.
    EXPECT_TRUE(TempDir::Names(state.path()).empty()) << "nothing goes to the state folder";
}

TEST_F(ScriptEngineTest, FragmentsCarryNodesIntoTheTree) {
    OpenHtml("<body><ul id=list><li>first</li></ul></body>");
    // A fragment's nodeType is 11. Its children report the fragment itself as their parent, and
    // querySelector searches inside it.
    EXPECT_EQ(
        Eval(L"const f = document.createDocumentFragment();"
             L" for (const t of ['a', 'b']) { const li = document.createElement('li');"
             L" li.textContent = t; f.appendChild(li); }"
             L" [f.nodeType, f.nodeName, f.childNodes.length, f.querySelector('li').textContent,"
             L" f.firstChild.parentNode === f].join()"),
        L"11,#document-fragment,2,a,true");
    // Appending the fragment moves its two items into the list and leaves it empty, and inserting
    // an empty fragment adds nothing. The text is first, a and b joined, and the count is 0.
    EXPECT_EQ(
        Eval(L"const ul = document.getElementById('list'); ul.appendChild(f);"
             L" ul.insertBefore(new DocumentFragment(), ul.firstChild);"
             L" [ul.textContent, f.childNodes.length, ul.lastChild.parentNode === ul].join()"),
        L"firstab,0,true");
    // Appending the fragment into its own child must throw.
    EXPECT_EQ(Eval(L"const g = document.createDocumentFragment(); "
                   L"g.appendChild(document.createElement('i'));"
                   L" try { g.firstChild.appendChild(g); 'inserted' } catch (e) { e.name }"),
              L"TypeError")
        << "a fragment cannot go inside itself";
    // After the refused insertion the list still has exactly three items.
    EXPECT_EQ(Eval(L"document.getElementById('list').children.length"), L"3");
}

TEST_F(ScriptEngineTest, DebiansJqueryWorksAgainstAPage) {
    // The path where the system's jQuery package installs its minified file. The test stops at
    // once if the file is missing.
    const char* jquery = "/usr/share/javascript/jquery/jquery.min.js";
    struct stat st {};
    ASSERT_EQ(stat(jquery, &st), 0) << "tools/bootstrap installs libjs-jquery";
    OpenHtml(std::string("<html><head><script src='file://") + jquery + R"H('></script></head>
        <body style='margin:0'><ul id=list><li class=item>one</li></ul>
        <button id=go style='width:80px;height:30px'>Go</button><p id=out></p>
        <script>
        window.events = [];
        $(function () {
          events.push('ready');
          $('#list').append('<li class=item>two</li><li class="item last">three</li>');
          $('.item').addClass('seen').attr('data-n', function (i) { return i; });
          $('#go').on('click', function (e) { events.push('click ' + e.type + ' ' + this.id); });
          $('#out').html('<b>bold</b> text').css('color', 'red');
          $(document).on('custom', function (e, v) { events.push('custom ' + v); });
        });
        </script></body></html>)H");
    // Only the major version is compared.
    EXPECT_EQ(Eval(L"typeof jQuery + ' ' + jQuery.fn.jquery.split('.')[0]"), L"function 3");
    // The attr callback receives each item's index, so the three items carry data-n 0, 1 and 2.
    EXPECT_EQ(Eval(L"$('#list li').length + ' ' + $('li.last').text() + ' ' +"
                   L" $('.seen').map((i, e) => e.getAttribute('data-n')).get().join()"),
              L"3 three 0,1,2");
    EXPECT_EQ(Eval(L"$('#out b').text() + '|' + $('#out').text() + '|' + $('#out')[0].style.color"),
              L"bold|bold text|red");
    // Reads the button's top from layout. The click 10px below it and 20px from the left falls
    // inside the 80 by 30 button.
    int y = jsToInt(view->globalExec(), view->runJS(L"$('#go')[0].getBoundingClientRect().top"));
    Click(20, y + 10);
    Eval(L"$(document).trigger('custom', ['fired'])");
    // ready comes from the document-ready callback, then the click with its event type and element
    // id, then the custom event with its extra argument.
    EXPECT_EQ(Eval(L"events.join()"), L"ready,click click go,custom fired");
    // filter(':first').remove() takes 'one' out, and end() returns to the full set of 3. The first
    // child is then 'two', trim gives x followed by 24 from map, and find locates 1 span.
    EXPECT_EQ(Eval(L"$('#list li').filter(':first').remove().end().length + ' ' +"
                   L" $('#list').children().first().text() + ' ' + $.trim('  x ') +"
                   L" $.map([1, 2], v => v * 2).join('') + ' ' + $('<div><span>a</span></div>')"
                   L".find('span').length"),
              L"3 two x24 1");
}

}  // namespace
