// Keyboard focus, activation of top-level windows and mouse capture.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/win_user.h"
#include "support/message_recorder.h"

namespace {

using Seq = std::vector<std::pair<HWND, std::string>>;

// Each test starts with two visible top-level windows, a_ then b_, and a visible child of a_.
// Because b_ was shown last, it begins active and focused.
class FocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        msgrec::RegisterClass(L"RecFocus");
        a_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        b_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        childA_ = Make(WS_CHILD | WS_VISIBLE, a_);
        // The pump delivers the creation and show messages before Clear, so the log that tests
        // read holds only their own messages.
        msgrec::Pump();
        msgrec::Log::Get().Clear();
    }
    void TearDown() override {
        // Handlers are dropped first because the tests' lambdas capture the test body's locals by
        // reference. Destroying windows afterwards must not call them.
        msgrec::ClearHandlers();
        for (HWND h : made_) {
            // IsWindow is checked because tests destroy some windows themselves, and a child goes
            // with its parent.
            if (IsWindow(h)) DestroyWindow(h);
        }
        msgrec::Pump();
    }
    HWND Make(DWORD style, HWND parent) {
        HWND h = CreateWindowExW(0, L"RecFocus", L"", style, 10, 10, 200, 150, parent, nullptr,
                                 nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    // The log narrowed to activation, focus and capture messages, in the order they were sent, as
    // pairs of window and message name.
    static Seq Focusing() {
        return msgrec::Log::Get().Sequence(
            {WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_CAPTURECHANGED});
    }
    HWND a_ = nullptr, b_ = nullptr, childA_ = nullptr;
    std::vector<HWND> made_;
};

// Relies on SetUp's order: b_, created after a_, holds activation, focus and the foreground.
TEST_F(FocusTest, ShowingAWindowActivatesAndFocusesIt) {
    EXPECT_EQ(GetActiveWindow(), b_);
    EXPECT_EQ(GetFocus(), b_);
    EXPECT_EQ(GetForegroundWindow(), b_);
}

TEST_F(FocusTest, ActivationMovesBetweenTopLevelWindowsInOrder) {
    std::vector<WPARAM> activateArgs;
    std::vector<LPARAM> activateOthers;
    for (HWND h : {a_, b_}) {
        msgrec::SetHandler(h, [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
            if (m == WM_ACTIVATE) {
                activateArgs.push_back(w);
                activateOthers.push_back(l);
            }
            return std::nullopt;
        });
    }
    // SetActiveWindow returns the previously active window. The old window deactivates fully
    // before the new one activates, and focus moves last.
    EXPECT_EQ(SetActiveWindow(a_), b_);
    EXPECT_EQ(Focusing(), (Seq{{b_, "WM_NCACTIVATE"},
                               {b_, "WM_ACTIVATE"},
                               {a_, "WM_NCACTIVATE"},
                               {a_, "WM_ACTIVATE"},
                               {b_, "WM_KILLFOCUS"},
                               {a_, "WM_SETFOCUS"}}));
    // WM_ACTIVATE's lParam names the other window in the switch: b_ is told a_, and a_ is told b_.
    EXPECT_EQ(activateArgs, (std::vector<WPARAM>{WA_INACTIVE, WA_ACTIVE}));
    EXPECT_EQ(activateOthers,
              (std::vector<LPARAM>{reinterpret_cast<LPARAM>(a_), reinterpret_cast<LPARAM>(b_)}));
    EXPECT_EQ(GetFocus(), a_);
}

TEST_F(FocusTest, ActivationEnteringOrLeavingTheThreadIsToldToEveryTopLevelWindow) {
    // The active window's own messages in order; WM_ACTIVATEAPP in its place with its wParam,
    // its recipients (in Z order, which this test leaves open) as a set.
    struct Step {
        HWND hwnd;
        std::string msg;
        WPARAM wParam;
        bool operator==(const Step&) const = default;
    };
    using Steps = std::vector<Step>;
    std::set<HWND> told;
    // Each call reads the messages logged since the previous call, then clears the log. A run of
    // consecutive WM_ACTIVATEAPP records becomes one step that keeps the first record's wParam,
    // and every recipient goes into told. LOWORD drops WM_ACTIVATE's minimized-state high word.
    auto steps = [&told] {
        Steps out;
        told.clear();
        for (const auto& r :
             msgrec::Log::Get().Of(nullptr, {WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE})) {
            if (r.msg == WM_ACTIVATEAPP) {
                told.insert(r.hwnd);
                if (!out.empty() && out.back().msg == "WM_ACTIVATEAPP") continue;
                out.push_back({nullptr, "WM_ACTIVATEAPP", r.wParam});
            } else {
                out.push_back({r.hwnd, msgrec::Name(r.msg), LOWORD(r.wParam)});
            }
        }
        msgrec::Log::Get().Clear();
        return out;
    };
    const std::set<HWND> both = {a_, b_};
    // Between two windows of the thread activation stays inside it: nothing to tell.
    SetActiveWindow(a_);
    EXPECT_EQ(steps(), (Steps{{b_, "WM_NCACTIVATE", FALSE},
                              {b_, "WM_ACTIVATE", WA_INACTIVE},
                              {a_, "WM_NCACTIVATE", TRUE},
                              {a_, "WM_ACTIVATE", WA_ACTIVE}}));
    // Leaving: after the window's own deactivation, hidden windows included.
    ShowWindow(b_, SW_HIDE);
    // Throws away what hiding b_ sent, so the next check sees only what SetActiveWindow(nullptr)
    // sent.
    steps();
    SetActiveWindow(nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(steps(), (Steps{{a_, "WM_NCACTIVATE", FALSE},
                              {a_, "WM_ACTIVATE", WA_INACTIVE},
                              {nullptr, "WM_ACTIVATEAPP", FALSE}}));
    // b_ is hidden yet is still told.
    EXPECT_EQ(told, both);
    // Entering: before the new window's own activation.
    SetActiveWindow(a_);
    EXPECT_EQ(steps(), (Steps{{nullptr, "WM_ACTIVATEAPP", TRUE},
                              {a_, "WM_NCACTIVATE", TRUE},
                              {a_, "WM_ACTIVATE", WA_ACTIVE}}));
    EXPECT_EQ(told, both);
    // Destroying the last active window takes activation out of the thread.
    DestroyWindow(b_);
    // Destroying the inactive b_ causes no activation messages.
    EXPECT_EQ(steps(), Steps{});
    DestroyWindow(a_);
    EXPECT_EQ(steps(), (Steps{{a_, "WM_NCACTIVATE", FALSE},
                              {a_, "WM_ACTIVATE", WA_INACTIVE},
                              {nullptr, "WM_ACTIVATEAPP", FALSE}}));
    // Only a_ is told, because b_ no longer exists.
    EXPECT_EQ(told, std::set<HWND>{a_});
}

TEST_F(FocusTest, FocusingAChildActivatesItsTopLevelWindowFirst) {
    // SetFocus returns the previous focus, b_. The child's top-level window a_ becomes active
    // first, and the child's WM_SETFOCUS is the last message.
    EXPECT_EQ(SetFocus(childA_), b_);
    EXPECT_EQ(GetActiveWindow(), a_);
    EXPECT_EQ(GetFocus(), childA_);
    auto seq = Focusing();
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.back(), (std::pair<HWND, std::string>{childA_, "WM_SETFOCUS"}));
    // The focus leaves a window exactly once before reaching another one.
    msgrec::Log::Get().Clear();
    std::vector<WPARAM> killArgs, setArgs;
    msgrec::SetHandler(childA_, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_KILLFOCUS) killArgs.push_back(w);
        return std::nullopt;
    });
    msgrec::SetHandler(a_, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETFOCUS) setArgs.push_back(w);
        return std::nullopt;
    });
    // WM_KILLFOCUS's wParam is the window gaining focus, and WM_SETFOCUS's wParam is the window
    // losing it. Each is recorded exactly once.
    EXPECT_EQ(SetFocus(a_), childA_);
    EXPECT_EQ(killArgs, (std::vector<WPARAM>{reinterpret_cast<WPARAM>(a_)}));
    EXPECT_EQ(setArgs, (std::vector<WPARAM>{reinterpret_cast<WPARAM>(childA_)}));
    EXPECT_EQ(SetFocus(a_), a_);  // no change, no messages
    // Only the kill and set pair from the move to a_ is logged, which confirms that the repeated
    // SetFocus sent nothing.
    EXPECT_EQ(Focusing().size(), 2u);
}

TEST_F(FocusTest, LosingTheFocusWindowMovesTheFocusOn) {
    SetFocus(childA_);
    // Disabling the focused child clears the focus without handing it on.
    EnableWindow(childA_, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EnableWindow(childA_, TRUE);
    SetFocus(childA_);
    DestroyWindow(childA_);
    EXPECT_EQ(GetFocus(), a_);  // a destroyed child hands the focus to its parent
    EXPECT_EQ(GetActiveWindow(), a_);
    ShowWindow(a_, SW_HIDE);  // hiding the active window activates the next one
    EXPECT_EQ(GetActiveWindow(), b_);
    EXPECT_EQ(GetFocus(), b_);
    // With the last window gone, neither activation nor focus remains.
    DestroyWindow(b_);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

// Each change notifies the losing window, with the new capturer in lParam, or 0 on release.
// Destroying the capturing child also ends the capture.
TEST_F(FocusTest, CaptureChangesAreReportedToTheWindowThatLosesIt) {
    EXPECT_EQ(SetCapture(a_), nullptr);
    EXPECT_EQ(GetCapture(), a_);
    EXPECT_EQ(SetCapture(b_), a_);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    auto recs = msgrec::Log::Get().Of(nullptr, {WM_CAPTURECHANGED});
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].hwnd, a_);
    EXPECT_EQ(recs[0].lParam, reinterpret_cast<LPARAM>(b_));
    EXPECT_EQ(recs[1].hwnd, b_);
    EXPECT_EQ(recs[1].lParam, 0);
    SetCapture(childA_);
    DestroyWindow(childA_);
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
