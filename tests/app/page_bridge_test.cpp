// The page bridge's script texts and its drag step.
#include "app/page_bridge.h"

#include <gtest/gtest.h>

#include "app/progress_record.h"
#include "app/run_state.h"
#include "sys/text_convert.h"

namespace {

TEST(PageScript, CallsThePageFunctionsWithTheRecordOnOneLine) {
    struct Case {
        std::wstring json;
        std::wstring script;
    } cases[] = {
        {AnsiToWide(WriteProgressRecord(80, WideToAnsi(L"正在更改IE浏览器设置，请稍后..."))),
         L"RenderMain({\"progress_tip\":\"正在更改IE浏览器设置，请稍后...\",\"progress_value\":80})"
         L";"},
        // A line break in the tip is written as backslash and n, which stays; real line feeds
        // and carriage returns go.
        {AnsiToWide(WriteProgressRecord(100, "a\nb")),
         L"RenderMain({\"progress_tip\":\"a\\nb\",\"progress_value\":100});"},
        {L"{\r\n\"a\":\r1\n\n}\r\n", L"RenderMain({\"a\":1});"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildPageCallScript(L"RenderMain", c.json), c.script);
    EXPECT_EQ(BuildNotifyFinishScript(kFinishRepaired), L"NotifyFinish(0);");
    EXPECT_EQ(BuildNotifyFinishScript(kFinishUndoFailed), L"NotifyFinish(3);");
}

// A plain window at a known place on the headless screen stands for the main window.
class DragStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = L"DragStepTest";
        RegisterClassW(&wc);
        g_hMainWnd = CreateWindowExW(0, L"DragStepTest", L"", WS_POPUP, 100, 50, 600, 400, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(g_hMainWnd, nullptr);
        g_ptDragLast = {0, 0};
    }
    void TearDown() override {
        DestroyWindow(g_hMainWnd);
        g_hMainWnd = nullptr;
        g_ptDragLast = {0, 0};
    }
    // The WM_WND_MOVE offsets posted so far.
    std::vector<std::pair<int, int>> Moves() {
        std::vector<std::pair<int, int>> moves;
        MSG msg;
        while (PeekMessageW(&msg, g_hMainWnd, WM_WND_MOVE, WM_WND_MOVE, PM_REMOVE))
            moves.emplace_back(static_cast<int>(static_cast<intptr_t>(msg.wParam)),
                               static_cast<int>(msg.lParam));
        return moves;
    }
};

TEST_F(DragStepTest, FirstStepRecordsLaterStepsPostTheTravel) {
    DragStep(10, 10);
    EXPECT_TRUE(Moves().empty()) << "the first step of a drag moves nothing";
    EXPECT_EQ(g_ptDragLast.x, 110);
    EXPECT_EQ(g_ptDragLast.y, 60);
    DragStep(40, 5);
    DragStep(20, 5);
    EXPECT_EQ(Moves(), (std::vector<std::pair<int, int>>{{30, -5}, {-20, 0}}));

    // A point that converts to screen (0, 0) counts as no point: the next step records again.
    g_ptDragLast = {0, 0};
    DragStep(-100, -50);
    DragStep(5, 5);
    EXPECT_TRUE(Moves().empty());
    DragStep(6, 7);
    EXPECT_EQ(Moves(), (std::vector<std::pair<int, int>>{{1, 2}}));
}

}  // namespace
