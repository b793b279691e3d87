// Script: results, bound native functions, the document model, timers and errors.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "view_fixture.h"

namespace {

const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};

// The page has no background set, so an unpainted pixel reads as white; the repaint tests compare
// against this before and after a change.
jsValue Add(jsExecState es) {
    // jsToInt converts each argument, so Add('40', 2) gives 42, and a missing second argument
    // converts to 0.
    return jsInt(jsToInt(es, jsArg(es, 0)) + jsToInt(es, jsArg(es, 1)));
}

jsValue Greet(jsExecState es) {
    std::wstring name = jsToStringW(es, jsArg(es, 0));
    return jsStringW(es, (L"你好, " + name + L"!").c_str());
}

// Returns the number of arguments actually passed, not the declared arity of 0, so ArgCount(1,
// 'x', {}, []) gives 4.
jsValue ArgCount(jsExecState es) {
    return jsInt(jsArgCount(es));
}

// Binds the three natives before the base SetUp runs, because a page only sees functions bound
// before it was loaded (see FunctionsBoundLaterAppearInPagesLoadedLater).
class ScriptTest : public ViewTest {
  protected:
    void SetUp() override {
        // The third argument is the arity that script reads as Add.length; the bound-function test
        // expects 2 for Add and 1 for Greet.
        jsBindFunction("Add", &Add, 2);
        jsBindFunction("Greet", &Greet, 1);
        jsBindFunction("ArgCount", &ArgCount, 0);
        ViewTest::SetUp();
    }
    // p1 carries classes a and b and the second paragraph only b, so '#root > p.b' counts 2 and
    // getElementsByClassName('a b') counts 1.
    void OpenBlank() {
        OpenHtml(
            "<html><head><title>t</title></head><body style='margin:0'>"
            "<div id='root'><p class='a b' id='p1'>one</p><p "
            "class='b'>two</p></div></body></html>");
    }
};

TEST_F(ScriptTest, RunJsReturnsTheValueOfTheLastStatement) {
    OpenBlank();
    struct Case {
        const wchar_t* script;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"1 + 1", L"2"},
        {L"'a' + 'b'", L"ab"},
        {L"0.5 * 3", L"1.5"},
        {L"var x = 5; x * 2", L"10"},
        {L"null", L"null"},
        {L"undefined", L"undefined"},
        {L"true", L"true"},
        {L"JSON.stringify({a: [1, 2]})", L"{\"a\":[1,2]}"},
        {L"({})", L"[object Object]"},
        {L"'中文' + String.fromCharCode(0x4e00)", L"中文一"},
        {L"'\\ud83d\\ude00'", L"\U0001F600"},
        {L"location.href.indexOf('file:///') === 0", L"true"},
    };
    // Eval gives the text of the last statement's value; the message names the failing script.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.text) << c.script;

    jsExecState es = view->globalExec();
    // jsToInt converts like script's ToInt32: '42' parses to 42 and 'abc' becomes NaN, which gives
    // 0.
    EXPECT_EQ(jsToInt(es, view->runJS(L"'42'")), 42);
    EXPECT_EQ(jsToInt(es, view->runJS(L"'abc'")), 0);
    // 2^32 + 5 = 4294967301 wraps modulo 2^32 to 5.
    EXPECT_EQ(jsToInt(es, view->runJS(L"Math.pow(2, 32) + 5")), 5);
    // Fractions are cut toward zero, so -7.9 becomes -7, not -8.
    EXPECT_EQ(jsToInt(es, view->runJS(L"-7.9")), -7);
    EXPECT_EQ(jsToInt(es, jsTrue()), 1);
}

TEST_F(ScriptTest, BoundFunctionsTakeAndReturnIntegersAndText) {
    OpenBlank();
    EXPECT_EQ(Eval(L"Add(2, 3)"), L"5");
    EXPECT_EQ(Eval(L"Add('40', 2)"), L"42");
    EXPECT_EQ(Eval(L"Add(1)"), L"1") << "a missing argument is undefined, converted to 0";
    EXPECT_EQ(Eval(L"Greet('世界')"), L"你好, 世界!");
    EXPECT_EQ(Eval(L"Greet('a') + Greet('b')"), L"你好, a!你好, b!");
    EXPECT_EQ(Eval(L"ArgCount(1, 'x', {}, [])"), L"4");
    EXPECT_EQ(Eval(L"Add.length + ',' + Greet.length + ',' + typeof Add"), L"2,1,function");
}

jsValue Late(jsExecState) {
    return jsInt(7);
}

TEST_F(ScriptTest, FunctionsBoundLaterAppearInPagesLoadedLater) {
    OpenBlank();
    jsBindFunction("LateBound", &Late, 0);
    // The open page was loaded before the binding, so it does not see LateBound; reloading the
    // page at the next step does.
    EXPECT_EQ(Eval(L"typeof LateBound"), L"undefined");
    OpenBlank();
    EXPECT_EQ(Eval(L"LateBound()"), L"7");
}

TEST_F(ScriptTest, DocumentModelQueriesAndChanges) {
    OpenBlank();
    struct Case {
        const wchar_t* script;
        const wchar_t* text;
    };
    // The cases run in order in one page and share globals: p and d are declared in earlier cases
    // and used by later ones, so the order must not change.
    const Case cases[] = {
        {L"document.getElementById('p1').textContent", L"one"},
        {L"document.querySelectorAll('#root > p.b').length", L"2"},
        {L"document.querySelector('p:last-child').textContent", L"two"},
        {L"document.querySelector('p:not(.a)').textContent", L"two"},
        {L"document.getElementsByClassName('a b').length", L"1"},
        {L"document.body.children[0].id", L"root"},
        {L"document.getElementById('p1').parentNode.id", L"root"},
        {L"document.getElementById('p1') === document.querySelector('.a')", L"true"},
        {L"var p = document.getElementById('p1'); p.classList.add('c'); p.className", L"a b c"},
        {L"p.classList.remove('a'); p.classList.toggle('b'); p.className", L"c"},
        {L"p.classList.contains('c')", L"true"},
        {L"p.setAttribute('data-x', '1'); p.getAttribute('data-x') + p.dataset.x", L"11"},
        {L"p.style.backgroundColor = 'red'; p.style.width = '10px'; p.getAttribute('style')",
         L"background-color: red; width: 10px;"},
        {L"p.style.backgroundColor = ''; p.style.cssText", L"width: 10px;"},
        {L"var d = document.createElement('DIV'); d.innerHTML = '<b>x</b><i>y</i>';"
         L"document.body.appendChild(d); d.children.length + d.firstChild.tagName",
         L"2B"},
        {L"d.innerHTML", L"<b>x</b><i>y</i>"},
        {L"d.removeChild(d.lastChild); d.outerHTML", L"<div><b>x</b></div>"},
        {L"d.parentNode === document.body", L"true"},
        {L"d.remove(); d.parentNode", L"null"},
        {L"document.querySelector('p').matches('#root p') && !!p.closest('#root')", L"true"},
        {L"var c = p.cloneNode(true); c.id = 'copy'; document.body.appendChild(c);"
         L"document.querySelectorAll('p').length",
         L"3"},
        {L"document.title", L"t"},
        {L"document.createTextNode('<&>').textContent", L"<&>"},
        {L"var t = document.createElement('span'); t.textContent = '<b>'; t.innerHTML",
         L"&lt;b&gt;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.text) << c.script;
}

TEST_F(ScriptTest, DomErrorsAreScriptExceptions) {
    OpenBlank();
    // Each script must throw a DOM error that script can catch; only the names SyntaxError and
    // TypeError are accepted.
    const wchar_t* cases[] = {
        L"document.querySelector('p[')",
        L"document.body.appendChild(document.body.parentNode)",
        L"document.body.removeChild(document.createElement('i'))",
        L"document.createElement('a b')",
        L"document.body.setAttribute('a b', '1')",
        L"document.body.appendChild({})",
        L"document.body.classList.add('')",
    };
    for (const wchar_t* script : cases) {
        // A script that throws nothing ends in 'no error', which fails the check.
        std::wstring wrapped =
            std::wstring(L"try { ") + script + L"; 'no error' } catch (e) { e.name }";
        std::wstring result = Eval(wrapped.c_str());
        EXPECT_TRUE(result == L"SyntaxError" || result == L"TypeError")
            << script << " gave " << result;
    }
}

// The box spans x 140..159 and y 90..109, so the probe pixel (150, 100) lies inside it.
TEST_F(ScriptTest, DomChangeIsRepaintedOnTheNextTick) {
    OpenBlank();
    EXPECT_EQ(Pixel(150, 100), kWhite);
    buffer.updates.clear();
    view->runJS(
        L"var box = document.createElement('div');"
        L"box.style.cssText = 'position:absolute; left:140px; top:90px; width:20px; height:20px; "
        L"background:#ff0000';"
        L"document.body.appendChild(box);");
    // The change is not painted until the next tick.
    EXPECT_EQ(Pixel(150, 100), kWhite);
    view->tick();
    EXPECT_EQ(Pixel(150, 100), kRed);
    ASSERT_FALSE(buffer.updates.empty());
    // The update rectangles include the box's first and last pixels but not (300, 150), so the
    // repaint is limited to the changed area.
    EXPECT_TRUE(buffer.covers(140, 90));
    EXPECT_TRUE(buffer.covers(159, 109));
    EXPECT_FALSE(buffer.covers(300, 150));

    buffer.updates.clear();
    view->runJS(L"box.parentNode.removeChild(box)");
    view->tick();
    EXPECT_EQ(Pixel(150, 100), kWhite);
    // Removing the box reports its old area as updated again.
    EXPECT_TRUE(buffer.covers(150, 100));
}

TEST_F(ScriptTest, TimersRunFromTick) {
    OpenBlank();
    view->runJS(
        L"var log = [];"
        L"setTimeout(function () { log.push('a'); }, 0);"
        L"setTimeout(function (x, y) { log.push(x + y); }, 0, 'b', 'c');"
        L"var gone = setTimeout(function () { log.push('cleared'); }, 0); clearTimeout(gone);"
        L"setTimeout(function () { log.push('late'); }, 100000);"
        L"setTimeout(\"log.push('text')\", 0);"
        L"var n = 0; var iv = setInterval(function () { if (++n === 3) clearInterval(iv); }, 1);");
    // Registration order gives a, then bc (the extra setTimeout arguments passed to the callback),
    // then the string timer; the cleared timer never runs and the 100000 ms one is not due.
    EXPECT_EQ(Eval(L"log.join()"), L"") << "nothing runs before a tick";
    view->tick();
    EXPECT_EQ(Eval(L"log.join()"), L"a,bc,text");
    // The interval runs every 1 ms; sleeping between ticks lets it come due, and the loop gives up
    // after ten rounds if n never reaches 3.
    for (int i = 0; i < 10 && Eval(L"n") != L"3"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        view->tick();
    }
    EXPECT_EQ(Eval(L"n"), L"3");
    // Sleeping past the interval and ticking again shows that clearInterval on the third run
    // stopped it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    view->tick();
    EXPECT_EQ(Eval(L"n"), L"3") << "a cleared interval stops";
    EXPECT_EQ(Eval(L"log.join()"), L"a,bc,text");
}

TEST_F(ScriptTest, TimerChangesArePaintedInTheSameTick) {
    OpenBlank();
    // With body margin 0, the point (300, 150) lies outside both paragraphs, so only the body
    // background colours it.
    view->runJS(L"setTimeout(function () { document.body.style.backgroundColor = '#ff0000'; }, 0)");
    view->tick();
    EXPECT_EQ(Pixel(300, 150), kRed);
}

TEST_F(ScriptTest, ScriptErrorsLeaveThePageWorking) {
    // The page's first script throws, the second does not parse, and in the third, the first click
    // listener and the first timer both throw.
    OpenHtml(R"H(<html><body><div id=x>start</div>
        <script>throw new Error('first script fails');</script>
        <script>this is not script</script>
        <script>document.getElementById('x').textContent = 'later scripts run';
          document.addEventListener('click', function () { throw new TypeError('bad'); });
          document.addEventListener('click', function () { window.clicked = true; });
          setTimeout(function () { null.x; }, 0);
          setTimeout(function () { window.timerAfterFailure = true; }, 0);
          function boom() { return undefined.y; }</script></body></html>)H");
    EXPECT_EQ(Eval(L"document.getElementById('x').textContent"), L"later scripts run");
    // An uncaught exception, whether thrown at run time or a syntax error, makes Eval give
    // "undefined" rather than stopping the page.
    EXPECT_EQ(Eval(L"boom()"), L"undefined");
    EXPECT_EQ(Eval(L"throw 'x'"), L"undefined");
    EXPECT_EQ(Eval(L"syntax error here"), L"undefined");
    view->tick();
    // The failing timer in the same tick does not stop the timer queued after it.
    EXPECT_EQ(Eval(L"window.timerAfterFailure"), L"true");
    Click(100, 100);
    EXPECT_EQ(Eval(L"window.clicked"), L"true") << "a failing listener does not stop the next one";
    EXPECT_EQ(Eval(L"1 + 2"), L"3");
}

TEST_F(ScriptTest, ScriptErrorsAreShownOnStandardErrorWithoutSetUp) {
    // Clears the variable so that the default error output, with no set-up, is what gets tested.
    unsetenv("IEFIX_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OpenHtml("<script>null.missingProperty;</script><script>console.log('hello')</script>");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("webengine: script error in file://"), std::string::npos) << err;
    EXPECT_NE(err.find("TypeError"), std::string::npos) << err;
    // console.log output goes to standard error as "console.log: " followed by its text.
    EXPECT_NE(err.find("console.log: hello"), std::string::npos) << err;
}

TEST_F(ScriptTest, LoadEventsAndReadyState) {
    OpenHtml(R"H(<html><body onload="window.order.push('body onload')">
        <script>window.order = [document.readyState];
          document.addEventListener('DOMContentLoaded', function () { order.push('ready'); });
          window.addEventListener('load', function () { order.push('load ' + document.readyState); });
        </script></body></html>)H");
    // readyState is 'loading' while inline script runs; the body onload attribute, registered
    // before the script's listener, fires before it, and by then readyState is 'complete'.
    EXPECT_EQ(Eval(L"order.join()"), L"loading,ready,body onload,load complete");
}

TEST_F(ScriptTest, RunawayScriptMemoryIsBounded) {
    OpenBlank();
    // Doubling the string must end in a catchable exception rather than ending the process; the
    // catch then drops both references so the memory can be freed.
    EXPECT_EQ(Eval(L"var a = [], s = 'x'; try { while (true) { s = s + s; a.push(s + '.'); } }"
                   L" catch (e) { a = null; s = null; 'stopped' }"),
              L"stopped");
    // The document has a bound too: appending elements without end must throw, not exhaust memory.
    EXPECT_EQ(Eval(L"var k = 0; try { for (;;) { "
                   L"document.body.appendChild(document.createElement('i')); k++; } }"
                   L" catch (e) { 'limit' }"),
              L"limit");
    // Emptying the body releases the appended elements so the page works on afterwards.
    EXPECT_EQ(Eval(L"document.body.innerHTML = ''; 'cleared'"), L"cleared");
    view->tick();
    EXPECT_EQ(Eval(L"2 + 2"), L"4");
}

// Globals, because a bound native receives only the exec state and no view.
wvWebView* g_view = nullptr;
std::wstring g_nextPage;

// Destroys the view whose script is still running the call.
jsValue DestroyMe(jsExecState) {
    wvDestroyWebView(g_view);
    return jsTrue();
}

// Starts loading another page while the calling script is still running in the old one.
jsValue LoadOther(jsExecState) {
    g_view->loadFile(g_nextPage.c_str());
    return jsInt(1);
}

TEST_F(ScriptTest, ViewChangesAskedForInsideScriptWaitForTheScriptToEnd) {
    jsBindFunction("LoadOther", &LoadOther, 0);
    OpenBlank();
    TempDir::Write(dir.File("other.html"), "<html><body><p id=o>other</p></body></html>");
    std::string other = dir.File("other.html");
    g_nextPage.assign(other.begin(), other.end());
    g_view = view;
    // The load waits for the script to end: the call returns 1 to the old page, and the new page
    // replaces it afterwards.
    EXPECT_EQ(Eval(L"window.seen = document.getElementById('p1').textContent; LoadOther()"), L"1")
        << "the call returns into the old page";
    EXPECT_EQ(Eval(L"document.getElementById('o').textContent"), L"other");

    jsBindFunction("DestroyMe", &DestroyMe, 0);
    // Its own view loads a page after DestroyMe is bound, so that page can call it.
    wvWebView* second = wvCreateWebView();
    g_view = second;
    second->resize(100, 100);
    second->loadFile(g_nextPage.c_str());
    jsValue v = second->runJS(L"DestroyMe(); document.getElementById('o').textContent");
    (void)v;  // the view and its values are gone now; nothing may crash
    // Bindings are not tied to a view, so DestroyMe is rebound to the harmless Late; no page
    // loaded later in this process can then destroy the stale g_view.
    jsBindFunction("DestroyMe", &Late, 0);
}

}  // namespace
