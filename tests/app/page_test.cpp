// The tool's own page in the engine: what the user sees at each stage of a run, and the native
// functions its title band, buttons, link and keyboard call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/capture.h"
#include "platform/win_gdi.h"
#include "webengine/web_engine.h"

namespace {

// Holds one entry per native call in the order the page made them. SetUp clears it for each test.
std::vector<std::string> g_calls;

// Builds "name" followed by each argument converted with jsToInt, joined by commas. For example,
// NCHitTest(200, 20) becomes "NCHitTest 200,20", and a call with no arguments is just the name.
jsValue Record(jsExecState es, const char* name) {
    std::string call = name;
    for (int i = 0; i < jsArgCount(es); ++i)
        call += (i == 0 ? " " : ",") + std::to_string(jsToInt(es, jsArg(es, i)));
    g_calls.push_back(call);
    return jsTrue();
}

// Defines one native function per name. Each one records its own name through #name
// stringification.
#define IEFIX_RECORDER(name)       \
    jsValue name(jsExecState es) { \
        return Record(es, #name);  \
    }
// These are the seven functions the page may call. SetUp binds each of them with its argument
// count.
IEFIX_RECORDER(NCHitTest)
IEFIX_RECORDER(NCHitEnd)
IEFIX_RECORDER(startCheck)
IEFIX_RECORDER(CloseWnd)
IEFIX_RECORDER(FeedBack)
IEFIX_RECORDER(StatusFeed)
IEFIX_RECORDER(undoRepair)
#undef IEFIX_RECORDER

constexpr COLORREF kBlue = RGB(0x1f, 0x6f, 0xd6);
// The tests compare these colours with GetPixel for exact equality, so any other shade at a
// sampled point fails.
constexpr COLORREF kGreen = RGB(0x2b, 0xa8, 0x4a);
constexpr COLORREF kTrack = RGB(0xe3, 0xe8, 0xef);
constexpr COLORREF kWhite = RGB(0xff, 0xff, 0xff);
constexpr COLORREF kRed = RGB(0xd9, 0x3a, 0x3f);
constexpr COLORREF kFailedRing = RGB(0xfd, 0xea, 0xea);

class ToolPage : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        // The functions are bound after wvInit and before the view loads the page, so the page's
        // script can call them.
        wvInit();
        jsBindFunction("NCHitTest", &NCHitTest, 2);
        jsBindFunction("NCHitEnd", &NCHitEnd, 0);
        jsBindFunction("startCheck", &startCheck, 0);
        jsBindFunction("CloseWnd", &CloseWnd, 0);
        jsBindFunction("FeedBack", &FeedBack, 1);
        jsBindFunction("StatusFeed", &StatusFeed, 1);
        jsBindFunction("undoRepair", &undoRepair, 0);
        view_ = wvCreateWebView();
        ASSERT_NE(view_, nullptr);
        // The 600 × 400 size matches Capture's fixed size and every sampled coordinate.
        view_->resize(600, 400);
        const std::string page = std::string(IEFIX_RESOURCES) + "tpl/index.html";
        // Each byte of the path is widened to one wide character.
        view_->loadFile(std::wstring(page.begin(), page.end()).c_str());
        // Focus lets the Key events reach the page. The tick lets the view process the load before
        // the first pixel is read.
        view_->focus();
        view_->tick();
    }
    void TearDown() override {
        wvDestroyWebView(view_);
        wvShutdown();
    }

    COLORREF Pixel(int x, int y) { return GetPixel(view_->getViewDC(), x, y); }
    // The text of the element `id` as the user reads it.
    std::wstring Text(const wchar_t* id) {
        std::wstring script = std::wstring(L"document.getElementById('") + id + L"').textContent";
        jsExecState es = view_->globalExec();
        return jsToStringW(es, view_->runJS(script.c_str()));
    }
    bool Shown(const wchar_t* id) {
        // An element counts as shown when "hidden" does not occur anywhere in its className. This
        // is a substring test, so any class containing "hidden" also hides it.
        std::wstring script =
            std::wstring(L"document.getElementById('") + id + L"').className.indexOf('hidden') < 0";
        return view_->runJS(script.c_str()) == jsTrue();
    }
    // Each click is a move, a press and a release followed by one tick. The effects of the click
    // are therefore visible when Click returns.
    void Click(int x, int y) {
        view_->mouseEvent(WM_MOUSEMOVE, x, y, 0);
        view_->mouseEvent(WM_LBUTTONDOWN, x, y, WV_LBUTTON);
        view_->mouseEvent(WM_LBUTTONUP, x, y, 0);
        view_->tick();
    }
    void Key(unsigned vk) {
        view_->keyDown(vk, 0, false);
        // Return also sends a '\r' character event, as a real keyboard does. Tab and Space get
        // only their down and up events.
        if (vk == VK_RETURN) view_->keyPress('\r', 0, false);
        view_->keyUp(vk, 0, false);
        view_->tick();
    }
    void Run(const wchar_t* script) {
        view_->runJS(script);
        view_->tick();
    }
    // Writes the view to $IEFIX_CAPTURE_DIR/page-<stage>.png when that is set.
    void Capture(const char* stage) {
        const char* dir = getenv("IEFIX_CAPTURE_DIR");
        // With IEFIX_CAPTURE_DIR unset or empty, no file is written.
        if (dir == nullptr || *dir == '\0') return;
        display::Capture shot;
        shot.width = 600;
        shot.height = 400;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 600; ++x) {
                COLORREF c = Pixel(x, y);
                // Each pixel is repacked with full alpha. A COLORREF keeps red in its low byte,
                // while the PNG pixel wants red in bits 16–23.
                shot.pixels.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) |
                                      GetBValue(c));
            }
        }
        display::WritePng(shot, std::string(dir) + "/page-" + stage + ".png");
    }

    wvWebView* view_ = nullptr;
};

TEST_F(ToolPage, ShowsEachStageOfARun) {
    Capture("start");
    EXPECT_EQ(Pixel(300, 20), kBlue) << "title band";
    EXPECT_EQ(Pixel(230, 299), kBlue) << "repair button";
    EXPECT_NE(Pixel(100, 222), kBlue) << "no progress bar before a run";

    // The repair button first reports StatusFeed 1 and then calls startCheck.
    Click(300, 299);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"StatusFeed 1", "startCheck"}));
    g_calls.clear();
    Click(300, 299);
    EXPECT_TRUE(g_calls.empty()) << "the button does nothing while a run is under way";

    Run(L"RenderMain({\"progress_tip\":\"正在更改IE浏览器设置，请稍后...\",\"progress_value\":80})"
        L";");
    Capture("80");
    // The track runs 420 pixels from x = 64; 80 fills it to x = 400.
    EXPECT_EQ(Pixel(70, 222), kBlue);
    // The samples at 395 and 406 lie on either side of the filled edge at x = 400.
    EXPECT_EQ(Pixel(395, 222), kBlue);
    EXPECT_EQ(Pixel(406, 222), kTrack);
    EXPECT_EQ(view_->runJS(L"document.getElementById('tip').textContent === "
                           L"'正在更改IE浏览器设置，请稍后...'"),
              jsTrue());

    Run(L"RenderMain({\"progress_tip\":\"修复完成，请重新打开IE浏览器验证效果\",\"progress_value\":"
        L"100});");
    // The track ends at 64 + 420 = 484, so 480 is filled only at a full bar.
    EXPECT_EQ(Pixel(480, 222), kBlue) << "full at 100";
    // 0 is the code that BuildNotifyFinishScript gives for kFinishRepaired. It turns the bar green
    // and puts the finish button in place.
    Run(L"NotifyFinish(0);");
    Capture("finished");
    EXPECT_EQ(Pixel(480, 222), kGreen);
    EXPECT_EQ(Pixel(230, 299), RGB(0x23, 0x90, 0x3e))
        << "the finish button, focused, replaces the repair button";

    g_calls.clear();
    Click(300, 299);
    EXPECT_EQ(g_calls, std::vector<std::string>{"CloseWnd"});
}

TEST_F(ToolPage, TitleBandDragsCloseButtonClosesLinkOpensFeedback) {
    // The press and every move with the button held report client coordinates through NCHitTest.
    // The release calls NCHitEnd, and the move after the release records nothing.
    view_->mouseEvent(WM_MOUSEMOVE, 200, 20, 0);
    view_->mouseEvent(WM_LBUTTONDOWN, 200, 20, WV_LBUTTON);
    view_->mouseEvent(WM_MOUSEMOVE, 230, 25, WV_LBUTTON);
    view_->mouseEvent(WM_MOUSEMOVE, 240, 15, WV_LBUTTON);
    view_->mouseEvent(WM_LBUTTONUP, 240, 15, 0);
    view_->mouseEvent(WM_MOUSEMOVE, 250, 15, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"NCHitTest 200,20", "NCHitTest 230,25",
                                                 "NCHitTest 240,15", "NCHitEnd"}));
    g_calls.clear();
    // The close button sits at (578, 20) and the feedback link at (560, 380). FeedBack receives 1.
    Click(578, 20);
    Click(560, 380);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"CloseWnd", "FeedBack 1"}));
}

TEST_F(ToolPage, KeyboardReachesAndPressesTheButtons) {
    // Two Tab presses move the focus from the close button to the repair button.
    Key(VK_TAB);  // the close button
    Key(VK_TAB);  // the repair button
    Capture("focus");
    EXPECT_EQ(Pixel(230, 299), RGB(0x18, 0x5c, 0xb3)) << "the focused button is marked";
    Key(VK_RETURN);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"StatusFeed 1", "startCheck"}));
    Run(L"NotifyFinish(0);");
    g_calls.clear();
    // NotifyFinish moved the focus to the finish button, so Space presses it without a click.
    Key(VK_SPACE);  // the finish button has the focus now
    EXPECT_EQ(g_calls, std::vector<std::string>{"CloseWnd"});
}

// Each way a run or an undo can end, as NotifyFinish's argument and the last record's reason
// tell it: the headline, the reason line, the button in the middle and the links under it.
TEST_F(ToolPage, ShowsHowARunOrUndoEndedAndWhy) {
    const std::wstring reason = L"磁盘已满，无法写入hosts文件，请清理磁盘空间后重试。";
    Click(300, 299);
    Run(L"RenderMain({\"progress_tip\":\"正在更改IE浏览器设置，请稍后...\",\"progress_value\":80})"
        L";");
    // The "failure" key, together with the progress tip, carries the reason that the page shows as
    // the summary.
    Run((L"RenderMain({\"failure\":\"disk-full\",\"progress_tip\":\"" + reason +
         L"\",\"progress_value\":100});")
            .c_str());
    g_calls.clear();
    // A failed finish calls StatusFeed 1 by itself, before any click.
    Run(L"NotifyFinish(1);");
    Capture("failed");
    EXPECT_EQ(g_calls, std::vector<std::string>{"StatusFeed 1"});
    EXPECT_EQ(Text(L"headline"), L"修复失败");
    EXPECT_EQ(Text(L"summary"), reason);
    EXPECT_EQ(Pixel(70, 134), kFailedRing) << "the badge's own colour";
    EXPECT_EQ(Pixel(480, 222), kRed) << "the bar";
    // After a failure the button in the middle reads 重试, and the undo link stays hidden.
    EXPECT_EQ(Text(L"repair"), L"重试");
    EXPECT_FALSE(Shown(L"undo")) << "nothing to undo after a failure";

    // 重试 starts the run again from the failed state.
    g_calls.clear();
    Click(300, 299);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"StatusFeed 1", "startCheck"}));
    EXPECT_NE(Pixel(70, 134), kFailedRing);
    Run(L"NotifyFinish(0);");
    EXPECT_EQ(Text(L"headline"), L"修复完成");
    ASSERT_TRUE(Shown(L"undo"));
    Capture("finished-undo");

    // 撤销修复, and its two endings.
    g_calls.clear();
    // The undo link, offered after a repaired finish, is at (400, 342).
    Click(400, 342);
    EXPECT_EQ(g_calls, std::vector<std::string>{"undoRepair"});
    Run(L"RenderMain({\"progress_tip\":\"已撤销修复，hosts文件已恢复为修复前的内容。\","
        L"\"progress_value\":100});");
    // 2 ends as undone. 3, the code that BuildNotifyFinishScript gives for kFinishUndoFailed, ends
    // as a refused undo.
    Run(L"NotifyFinish(2);");
    Capture("undone");
    EXPECT_EQ(Text(L"headline"), L"已撤销修复");
    EXPECT_EQ(Text(L"tip"), L"已撤销修复，hosts文件已恢复为修复前的内容。");
    EXPECT_FALSE(Shown(L"undo"));
    EXPECT_TRUE(Shown(L"again"));

    // A repaired finish brings the undo link back, so it can be clicked a second time.
    Run(L"NotifyFinish(0);");
    Click(400, 342);
    Run(L"RenderMain({\"failure\":\"changed-since\",\"progress_tip\":\"hosts文件在修复后已被改动，"
        L"无法撤销修复。\",\"progress_value\":100});");
    Run(L"NotifyFinish(3);");
    Capture("undo-refused");
    EXPECT_EQ(Text(L"headline"), L"无法撤销修复");
    EXPECT_EQ(Text(L"summary"), L"hosts文件在修复后已被改动，无法撤销修复。");
    EXPECT_EQ(Pixel(70, 134), kFailedRing);
}

// Started without the rights it needs, the tool says so before any click; the run is still
// offered and ends truthfully.
TEST_F(ToolPage, ANoticeBeforeAnyRunKeepsThePageReady) {
    // A failure record sent with progress_value 0 before any click shows the notice but keeps the
    // progress area hidden.
    Run(L"RenderMain({\"failure\":\"no-rights\",\"progress_tip\":\"没有修改hosts文件的权限，"
        L"请以管理员身份运行本工具。\",\"progress_value\":0});");
    Capture("no-rights");
    EXPECT_EQ(Text(L"summary"), L"没有修改hosts文件的权限，请以管理员身份运行本工具。");
    EXPECT_EQ(Text(L"note"), L"修复需要管理员权限");
    EXPECT_FALSE(Shown(L"progress-area"));
    EXPECT_EQ(Pixel(230, 299), kBlue) << "the repair button is still offered";
    Click(300, 299);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"StatusFeed 1", "startCheck"}));
}

}  // namespace
