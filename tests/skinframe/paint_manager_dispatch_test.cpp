// The paint window's messages turned into control events, and the painting of the tree, on the
// headless display: input through SendInput where the display makes the message, the message
// itself where only the manager's answer to it matters.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_kernel.h"
#include "support/temp_dir.h"
#include "tests/skinframe/paint_manager_fixture.h"

namespace {

using pmtest::MouseAtClient;
using pmtest::NotifyRecorder;
using pmtest::Pump;
using pmtest::Recorder;
using pmtest::TestWindow;

bool Deliver(CPaintManagerUI& manager, UINT msg, WPARAM wParam, LPARAM lParam,
             LRESULT* result = nullptr) {
    LRESULT r = result ? *result : 0;
    const bool handled = manager.MessageHandler(msg, wParam, lParam, r);
    if (result) *result = r;
    return handled;
}

// Client coordinates packed as most mouse messages carry them.
LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// Screen coordinates made from the fixed window origin, for messages such as WM_MOUSEWHEEL and
// WM_CONTEXTMENU whose lParam is in screen space.
LPARAM AtScreen(int x, int y) {
    return MAKELPARAM(TestWindow::kLeft + x, TestWindow::kTop + y);
}

// 300x200 window, root column (mouse-deaf, so its bare parts hit no control):
//   label "label"   0..40
//   row 40..80: button "left" 0..150, button "right" 150..300
//   progress "progress" 80..120
//   rest 120..200: button "bottom"
class Dispatch : public testing::Test {
  protected:
    void SetUp() override {
        root = new CVerticalLayoutUI;
        // With the root and the row deaf to the mouse, a point that lies on no child finds no
        // control at all; APressOnNoControl and the key-state test rely on this.
        root->SetMouseEnabled(false);
        root->SetBkColor(0xFFFFFFFF);
        label = new Recorder<CLabelUI>(L"label");
        label->ApplyAttributeList(L"height=\"40\" bkcolor=\"#FF0000FF\"");
        auto* row = new CHorizontalLayoutUI;
        row->SetAttribute(L"height", L"40");
        row->SetMouseEnabled(false);
        left = new Recorder<CButtonUI>(L"left");
        left->ApplyAttributeList(L"bkcolor=\"#FF00FF00\" hotbkcolor=\"#FFFF0000\"");
        right = new Recorder<CButtonUI>(L"right");
        // Only this button has menu set, and the right-click test expects it to receive the
        // context-menu event.
        right->SetAttribute(L"menu", L"true");
        row->Add(left);
        row->Add(right);
        progress = new Recorder<CProgressUI>(L"progress");
        progress->ApplyAttributeList(
            L"height=\"40\" bkcolor=\"#FF000000\" forecolor=\"#FFFFFF00\" value=\"50\"");
        bottom = new Recorder<CButtonUI>(L"bottom");
        // A top padding of 10 leaves the band from 120 to 130 uncovered by any control, which
        // gives tests a point over bare root.
        bottom->SetAttribute(L"padding", L"0,10,0,0");
        root->Add(label);
        root->Add(row);
        root->Add(progress);
        root->Add(bottom);
        // The notifier is added before Attach so that it records the windowinit sent by the first
        // paint.
        window.manager.AddNotifier(&notes);
        window.Attach(root);
        // The first paint focused the first tab stop; the tests start from no focus.
        window.manager.SetFocus(nullptr);
        // Events and notes from attaching and the first paint are dropped, so each test sees only
        // what its own input produced.
        for (auto* c : {left, right, bottom}) c->events.clear();
        label->events.clear();
        progress->events.clear();
        notes.seen.clear();
    }
    void TearDown() override {
        // Moves the pointer away and drains the queue so that input from this test cannot reach
        // the next test's window.
        pmtest::MouseAt(0, 0);
        Pump();
    }

    TestWindow window;
    CVerticalLayoutUI* root = nullptr;
    Recorder<CLabelUI>* label = nullptr;
    Recorder<CButtonUI>* left = nullptr;
    Recorder<CButtonUI>* right = nullptr;
    Recorder<CProgressUI>* progress = nullptr;
    Recorder<CButtonUI>* bottom = nullptr;
    NotifyRecorder notes;
};

TEST_F(Dispatch, FirstPaintLaysOutSendsWindowInitAndPaintsTheTree) {
    // SetUp attached and painted; "windowinit" came from the root, once.
    TestWindow other;
    // A second window is used because the fixture's notes were cleared after its windowinit; this
    // one shows that windowinit names the root and comes exactly once.
    NotifyRecorder otherNotes;
    other.manager.AddNotifier(&otherNotes);
    auto* otherRoot = new CVerticalLayoutUI;
    otherRoot->SetName(L"r");
    other.Attach(otherRoot);
    EXPECT_EQ(otherNotes.seen, std::vector<std::wstring>{L"windowinit:r"});
    ::InvalidateRect(other.hwnd, nullptr, FALSE);
    // A full invalidate and repaint must not send windowinit again, so the count stays at one.
    Pump();
    EXPECT_EQ(otherNotes.seen.size(), 1u);

    EXPECT_EQ(window.Pixel(5, 5), 0x0000FFu) << "label background";
    EXPECT_EQ(window.Pixel(75, 60), 0x00FF00u) << "left button";
    // The test expects value 50 to fill the 300-pixel bar up to x=150, which puts 149 on the
    // foreground and 151 on the background.
    EXPECT_EQ(window.Pixel(10, 100), 0xFFFF00u) << "progress foreground";
    EXPECT_EQ(window.Pixel(149, 100), 0xFFFF00u);
    EXPECT_EQ(window.Pixel(151, 100), 0x000000u) << "progress background past the value";
    EXPECT_EQ(window.Pixel(20, 125), 0xFFFFFFu) << "the root shows through the bottom's padding";
}

TEST_F(Dispatch, ClickSendsDownUpAndClickAndMovesTheFocus) {
    // MouseAtClient goes through the display's input queue, so Pump must run before the manager
    // has seen the press.
    MouseAtClient(75, 60, MOUSEEVENTF_LEFTDOWN);
    Pump();
    EXPECT_EQ(window.manager.GetFocus(), left);
    // The press captures the mouse, so its release reaches the window even if the pointer has left
    // it.
    EXPECT_TRUE(window.manager.IsCaptured());
    MouseAtClient(75, 60, MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_FALSE(window.manager.IsCaptured());
    ASSERT_NE(left->Last(UIEVENT_BUTTONDOWN), nullptr);
    const pmtest::SeenEvent& down = *left->Last(UIEVENT_BUTTONDOWN);
    EXPECT_EQ(down.sender, left);
    EXPECT_EQ(down.pt.x, 75);
    EXPECT_EQ(down.pt.y, 60);
    // The key state of the event carries the left button because the button was down when the
    // press was read.
    EXPECT_EQ(down.keyState & SKIN_KEYSTATE_LBUTTON, SKIN_KEYSTATE_LBUTTON);
    EXPECT_NE(left->Last(UIEVENT_BUTTONUP), nullptr);
    EXPECT_TRUE(notes.Saw(L"setfocus:left"));
    EXPECT_TRUE(notes.Saw(L"click:left"));
}

TEST_F(Dispatch, AReleaseOutsideTheButtonIsNoClick) {
    MouseAtClient(75, 60, MOUSEEVENTF_LEFTDOWN);
    MouseAtClient(225, 60);
    MouseAtClient(225, 60, MOUSEEVENTF_LEFTUP);
    Pump();
    // The release goes to the control that was pressed, not to the one under the pointer, and a
    // release outside it gives no click notification.
    EXPECT_NE(left->Last(UIEVENT_BUTTONUP), nullptr) << "the click control gets the release";
    EXPECT_EQ(right->Last(UIEVENT_BUTTONUP), nullptr);
    EXPECT_FALSE(notes.Saw(L"click:left"));
    EXPECT_FALSE(notes.Saw(L"click:right"));
}

TEST_F(Dispatch, APressOnNoControlLeavesNothingForTheRelease) {
    // The bottom button's padding leaves the mouse-deaf root bare there.
    EXPECT_FALSE(Deliver(window.manager, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 125)));
    // With no control under the press, nothing is captured and nothing becomes the click control,
    // so the release that follows reaches no one.
    EXPECT_FALSE(window.manager.IsCaptured());
    EXPECT_FALSE(Deliver(window.manager, WM_LBUTTONUP, 0, At(20, 125)));
    for (auto* c : {left, right, bottom}) EXPECT_TRUE(c->events.empty());
    EXPECT_TRUE(notes.seen.empty());
    // The mouse position is still recorded even though no control took the press.
    EXPECT_EQ(window.manager.GetMousePos().y, 125);
}

TEST_F(Dispatch, ADoubleClickDoesNotMoveTheFocusButASinglePressDoes) {
    window.manager.SetFocus(right);
    // A double click goes to the control under the pointer but leaves the focus on right; its
    // event carries zero wParam and lParam.
    Deliver(window.manager, WM_LBUTTONDBLCLK, MK_LBUTTON, At(75, 60));
    EXPECT_EQ(window.manager.GetFocus(), right);
    ASSERT_NE(left->Last(UIEVENT_DBLCLICK), nullptr);
    EXPECT_EQ(left->Last(UIEVENT_DBLCLICK)->wParam, 0u);
    EXPECT_EQ(left->Last(UIEVENT_DBLCLICK)->lParam, 0);
    // The double click made left the click control, so this release reaches it and produces a
    // click.
    Deliver(window.manager, WM_LBUTTONUP, 0, At(75, 60));
    EXPECT_NE(left->Last(UIEVENT_BUTTONUP), nullptr)
        << "the double click made it the click control";
    EXPECT_TRUE(notes.Saw(L"click:left"));

    Deliver(window.manager, WM_LBUTTONDOWN, MK_LBUTTON, At(75, 60));
    EXPECT_EQ(window.manager.GetFocus(), left);
    Deliver(window.manager, WM_LBUTTONUP, 0, At(75, 60));
}

TEST_F(Dispatch, ARealDoubleClickComesAsPressReleaseDoubleRelease) {
    // The system turns the second press within the double-click time into WM_LBUTTONDBLCLK, so the
    // control sees down, up, double click, up.
    for (DWORD flags :
         {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
        MouseAtClient(225, 60, flags);
    }
    Pump();
    std::vector<int> buttons;
    for (int t : right->Types()) {
        if (t == UIEVENT_BUTTONDOWN || t == UIEVENT_BUTTONUP || t == UIEVENT_DBLCLICK)
            buttons.push_back(t);
    }
    EXPECT_EQ(buttons, (std::vector<int>{UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP, UIEVENT_DBLCLICK,
                                         UIEVENT_BUTTONUP}));
}

TEST_F(Dispatch, RightClickGivesRButtonDownThenTheContextMenuThatEndsTheCapture) {
    // The right press moves the focus and takes the capture just as a left press does.
    MouseAtClient(225, 60, MOUSEEVENTF_RIGHTDOWN);
    Pump();
    ASSERT_NE(right->Last(UIEVENT_RBUTTONDOWN), nullptr);
    EXPECT_EQ(window.manager.GetFocus(), right);
    // Capture lasts until the context menu arrives after the right release.
    EXPECT_TRUE(window.manager.IsCaptured()) << "the right release alone does not end it";
    MouseAtClient(225, 60, MOUSEEVENTF_RIGHTUP);
    Pump();
    const pmtest::SeenEvent* menu = right->Last(UIEVENT_CONTEXTMENU);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->sender, right);
    // The menu event carries the control itself in lParam, and its point is the client position of
    // the click.
    EXPECT_EQ(menu->lParam, reinterpret_cast<LPARAM>(right));
    EXPECT_EQ(menu->pt.x, 225);
    EXPECT_EQ(menu->pt.y, 60);
    EXPECT_FALSE(window.manager.IsCaptured());
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_TRUE(notes.Saw(L"menu:right"));

    // A second context menu finds no click control.
    right->events.clear();
    // The first menu cleared the click control, so a second WM_CONTEXTMENU reaches no control even
    // over the same button.
    Deliver(window.manager, WM_CONTEXTMENU, 0, AtScreen(225, 60));
    EXPECT_EQ(right->Last(UIEVENT_CONTEXTMENU), nullptr);
}

TEST_F(Dispatch, WheelDirectionAndTheHoverWorkedOutAgain) {
    struct {
        short delta;
        WPARAM expected;
    } const cases[] = {{-120, 1}, {120, 0}, {-1, 1}, {0, 0}};
    // The cases map a negative delta to wParam 1 and a zero or positive delta to 0; -1 and 0 pin
    // down the edge between the two.
    for (const auto& c : cases) {
        // Away first, so the wheel's own move is what brings the hover back.
        Deliver(window.manager, WM_MOUSEMOVE, 0, At(20, 125));
        // The move to bare root emptied the hover, so the MOUSEENTER expected below can only come
        // from the wheel message.
        bottom->events.clear();
        // The wheel reaches the control under its point and the manager then works out the hover
        // again, which is why SCROLLWHEEL comes before MOUSEENTER.
        Deliver(window.manager, WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), AtScreen(150, 170));
        const std::vector<int> types = bottom->Types();
        ASSERT_GE(types.size(), 2u) << c.delta;
        EXPECT_EQ(types[0], UIEVENT_SCROLLWHEEL);
        EXPECT_EQ(types[1], UIEVENT_MOUSEENTER);
        const pmtest::SeenEvent* wheel = bottom->Last(UIEVENT_SCROLLWHEEL);
        // The screen lParam is passed on to the control unchanged.
        EXPECT_EQ(wheel->wParam, c.expected) << c.delta;
        EXPECT_EQ(wheel->lParam, AtScreen(150, 170));
        EXPECT_EQ(wheel->sender, bottom);
    }
}

TEST_F(Dispatch, ARealWheelReachesTheControlUnderTheCursor) {
    MouseAtClient(150, 170);
    Pump();
    // mouseData is unsigned, so -120 is cast; the manager reads it back as a negative delta and
    // reports wParam 1.
    MouseAtClient(150, 170, MOUSEEVENTF_WHEEL, static_cast<DWORD>(-120));
    Pump();
    ASSERT_NE(bottom->Last(UIEVENT_SCROLLWHEEL), nullptr);
    EXPECT_EQ(bottom->Last(UIEVENT_SCROLLWHEEL)->wParam, 1u);
}

TEST_F(Dispatch, MovesEnterAndLeaveAndTheLeaveReportMovesToMinusOne) {
    // The first move over a control gives it MOUSEENTER and then MOUSEMOVE; later moves over it
    // give only MOUSEMOVE.
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(75, 60));
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(80, 61));
    EXPECT_EQ(left->Types(),
              (std::vector<int>{UIEVENT_MOUSEENTER, UIEVENT_MOUSEMOVE, UIEVENT_MOUSEMOVE}));
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(225, 60));
    EXPECT_EQ(left->Types().back(), UIEVENT_MOUSELEAVE);
    EXPECT_EQ(right->Types(), (std::vector<int>{UIEVENT_MOUSEENTER, UIEVENT_MOUSEMOVE}));

    // WM_MOUSELEAVE gives the hover control a leave at (-1,-1) and stores -1 as the manager's
    // mouse position.
    Deliver(window.manager, WM_MOUSELEAVE, 0, 0);
    const pmtest::SeenEvent* leave = right->Last(UIEVENT_MOUSELEAVE);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->pt.x, -1);
    EXPECT_EQ(leave->pt.y, -1);
    EXPECT_EQ(window.manager.GetMousePos().x, -1);
    // The hover is empty now: coming back is a fresh enter.
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(225, 60));
    EXPECT_EQ(right->Count(UIEVENT_MOUSEENTER), 2);
}

TEST_F(Dispatch, TheClickControlGetsTheMovesWhileItHoldsTheMouse) {
    Deliver(window.manager, WM_LBUTTONDOWN, MK_LBUTTON, At(75, 60));
    left->events.clear();
    // While left holds the click, moves go to it even outside its bounds; right still becomes the
    // hover and gets MOUSEENTER but no MOVE.
    Deliver(window.manager, WM_MOUSEMOVE, MK_LBUTTON, At(225, 60));
    EXPECT_EQ(left->Types(), (std::vector<int>{UIEVENT_MOUSEMOVE}));
    EXPECT_EQ(right->Types(), (std::vector<int>{UIEVENT_MOUSEENTER}));
    Deliver(window.manager, WM_LBUTTONUP, 0, At(225, 60));
}

TEST_F(Dispatch, AControlThatDiesWhileHeldIsForgotten) {
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(75, 60));
    Deliver(window.manager, WM_LBUTTONDOWN, MK_LBUTTON, At(75, 60));
    // After this key press, left is the hover, click, key and focus control at once, so removing
    // it tests every reference the manager holds.
    Deliver(window.manager, WM_KEYDOWN, 'K', 0);
    ASSERT_EQ(window.manager.GetFocus(), left);
    // Without delayed destroy, Remove deletes the control at once, so the manager must drop its
    // pointers during removal.
    static_cast<CContainerUI*>(left->GetParent())->SetDelayedDestroy(false);
    static_cast<CContainerUI*>(left->GetParent())->Remove(left);
    left = nullptr;
    // The removal also clears the focus.
    EXPECT_EQ(window.manager.GetFocus(), nullptr);
    // Hover, click and key control are gone with it: nothing reaches freed memory.
    Deliver(window.manager, WM_KEYUP, 'K', 0);
    // Each of these messages would reach the removed control through one of the cleared references
    // if it were still held.
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(225, 60));
    Deliver(window.manager, WM_LBUTTONUP, 0, At(225, 60));
    Deliver(window.manager, WM_CLOSE, 0, 0);
    EXPECT_EQ(right->Count(UIEVENT_MOUSEENTER), 1);
    window.manager.ReleaseCapture();
}

TEST_F(Dispatch, HoverWithoutATooltipStillReachesTheHoverControl) {
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(75, 60));
    // WM_MOUSEHOVER is taken and reaches the hover control even though no tooltip text is set, and
    // no tooltip window is made.
    EXPECT_TRUE(Deliver(window.manager, WM_MOUSEHOVER, 0, At(75, 60)));
    ASSERT_NE(left->Last(UIEVENT_MOUSEHOVER), nullptr);
    EXPECT_EQ(window.manager.GetTooltipWindow(), nullptr);
    // Over bare root there is no hover control, so the message is not taken.
    EXPECT_FALSE(Deliver(window.manager, WM_MOUSEHOVER, 0, At(20, 125))) << "over no control";

    // Once a control has tooltip text, hovering over it creates a standard tooltip window owned by
    // the paint window.
    right->SetToolTip(L"Right side");
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(225, 60));
    EXPECT_TRUE(Deliver(window.manager, WM_MOUSEHOVER, 0, At(225, 60)));
    HWND tip = window.manager.GetTooltipWindow();
    ASSERT_NE(tip, nullptr);
    WCHAR cls[64] = {0};
    ::GetClassNameW(tip, cls, 64);
    EXPECT_STREQ(cls, L"tooltips_class32");
    EXPECT_EQ(::GetWindow(tip, GW_OWNER), window.hwnd);
}

TEST_F(Dispatch, SetCursorAnswers) {
    struct {
        const char* name;
        int x, y;
        WORD hit;
        bool capture;
        bool answer;
        bool event;
    } const cases[] = {
        {"button", 75, 60, static_cast<WORD>(HTCLIENT), false, true, true},
        {"label_without_the_flag", 5, 5, static_cast<WORD>(HTCLIENT), false, false, false},
        {"not_the_client_area", 75, 60, static_cast<WORD>(HTCAPTION), false, false, false},
        {"under_capture", 75, 60, static_cast<WORD>(HTCLIENT), true, true, false},
    };
    for (const auto& c : cases) {
        left->events.clear();
        ::SetCursorPos(TestWindow::kLeft + c.x, TestWindow::kTop + c.y);
        // Under capture the manager answers the message but sends no SETCURSOR event to the
        // control.
        if (c.capture) window.manager.SetCapture();
        EXPECT_EQ(Deliver(window.manager, WM_SETCURSOR, reinterpret_cast<WPARAM>(window.hwnd),
                          MAKELPARAM(c.hit, WM_MOUSEMOVE)),
                  c.answer)
            << c.name;
        // Only the button case gives left a SETCURSOR event; the label, a non-client hit and
        // capture all give none.
        EXPECT_EQ(left->Last(UIEVENT_SETCURSOR) != nullptr, c.event) << c.name;
        if (c.capture) window.manager.ReleaseCapture();
    }
}

TEST_F(Dispatch, KeysGoToTheFocusAndTheReleaseToTheControlThatGotThePress) {
    window.manager.SetFocus(left);
    // The key press goes to the focus control, and its event has a null sender.
    Deliver(window.manager, WM_KEYDOWN, 'A', 0);
    window.manager.SetFocus(right);
    Deliver(window.manager, WM_CHAR, 'a', 0);
    // The release goes to the control that got the press even though the focus has moved, while
    // WM_CHAR follows the focus to right.
    Deliver(window.manager, WM_KEYUP, 'A', 0);
    ASSERT_NE(left->Last(UIEVENT_KEYDOWN), nullptr);
    EXPECT_EQ(left->Last(UIEVENT_KEYDOWN)->chKey, 'A');
    EXPECT_EQ(left->Last(UIEVENT_KEYDOWN)->sender, nullptr);
    EXPECT_NE(left->Last(UIEVENT_KEYUP), nullptr);
    EXPECT_EQ(right->Last(UIEVENT_KEYUP), nullptr);
    EXPECT_NE(right->Last(UIEVENT_CHAR), nullptr);
    left->events.clear();
    // The first release cleared the key control, so a second release reaches no control.
    Deliver(window.manager, WM_KEYUP, 'A', 0);
    EXPECT_TRUE(left->events.empty()) << "the key control was cleared";

    // Space on a focused button is a click.
    Deliver(window.manager, WM_KEYDOWN, VK_SPACE, 0);
    // Right has the focus here, so Space clicks it.
    EXPECT_TRUE(notes.Saw(L"click:right"));
}

TEST_F(Dispatch, KeyStateWordsFollowTheKeyboardAndButtons) {
    struct {
        const char* name;
        std::vector<WORD> keys;
        DWORD buttonDown;
        DWORD buttonUp;
        WORD expected;
    } const cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"ctrl", {VK_CONTROL}, 0, 0, SKIN_KEYSTATE_CONTROL},
        {"shift", {VK_SHIFT}, 0, 0, SKIN_KEYSTATE_SHIFT},
        {"alt", {VK_MENU}, 0, 0, SKIN_KEYSTATE_ALT},
        {"ctrl_shift", {VK_CONTROL, VK_SHIFT}, 0, 0, SKIN_KEYSTATE_CONTROL | SKIN_KEYSTATE_SHIFT},
        {"left_button", {}, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, SKIN_KEYSTATE_LBUTTON},
        {"right_button", {}, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, SKIN_KEYSTATE_RBUTTON},
    };
    ::SetFocus(window.hwnd);
    // The window is given keyboard focus first so that injected input lands on it; each case
    // releases its keys and buttons so that no state carries into the next case.
    for (const auto& c : cases) {
        for (WORD vk : c.keys) pmtest::Key(vk);
        // Buttons are pressed over bare root so that no control reacts to them while the state is
        // read.
        if (c.buttonDown) MouseAtClient(20, 125, c.buttonDown);
        Pump();
        EXPECT_EQ(CPaintManagerUI::MapKeyState(), c.expected) << c.name;
        for (WORD vk : c.keys) pmtest::Key(vk, true);
        if (c.buttonUp) MouseAtClient(20, 125, c.buttonUp);
        Pump();
    }
    // After every case has released its input, the mapped state must be empty again.
    EXPECT_EQ(CPaintManagerUI::MapKeyState(), 0);
}

TEST(DispatchClose, CloseLeavesTheHoverReleasesTheClickAndHandsTheFocusToTheOwner) {
    // The test window is owned by a second window, which must receive the focus when the first one
    // closes.
    TestWindow owner(40, 40);
    TestWindow window(300, 200, owner.hwnd);
    auto* root = new CHorizontalLayoutUI;
    auto* hovered = new Recorder<CButtonUI>(L"hovered");
    auto* pressed = new Recorder<CButtonUI>(L"pressed");
    root->Add(hovered);
    root->Add(pressed);
    window.Attach(root);
    NotifyRecorder notes;
    window.manager.AddNotifier(&notes);
    // The two buttons split the 300-pixel width, so x=75 hovers the first and x=225 presses the
    // second.
    Deliver(window.manager, WM_MOUSEMOVE, 0, At(75, 60));
    Deliver(window.manager, WM_LBUTTONDOWN, MK_LBUTTON, At(225, 60));
    ASSERT_EQ(window.manager.GetFocus(), pressed);
    hovered->events.clear();
    // WM_CLOSE is not marked as handled, so default processing goes on, but the manager first
    // sends the hover a leave and the click control a release at its last point.
    EXPECT_FALSE(Deliver(window.manager, WM_CLOSE, 0, 0));
    EXPECT_EQ(hovered->Types(), std::vector<int>{UIEVENT_MOUSELEAVE});
    ASSERT_NE(pressed->Last(UIEVENT_BUTTONUP), nullptr);
    EXPECT_EQ(pressed->Last(UIEVENT_BUTTONUP)->pt.x, 225);
    EXPECT_EQ(window.manager.GetFocus(), nullptr);
    EXPECT_TRUE(notes.Saw(L"killfocus:pressed"));
    // The close clears the manager's focus, notifying killfocus, and gives system focus to the
    // owner window.
    EXPECT_EQ(::GetFocus(), owner.hwnd);
    window.manager.ReleaseCapture();
}

// A child window that answers reflected messages with a mark of its own.
LRESULT ReflectingChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Answers any message in the range 0x2000 to 0x2FFF with its number plus 0x1000, so each
    // result shows which reflected message arrived.
    if (msg >= 0x2000 && msg < 0x3000) return 0x1000 + msg;
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Dispatch, NotificationsOfChildWindowsAreReflectedBackToThem) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ReflectingChildProc;
    wc.lpszClassName = L"ReflectingChild";
    ::RegisterClassW(&wc);
    HWND child = ::CreateWindowExW(0, L"ReflectingChild", L"", WS_CHILD, 0, 0, 5, 5, window.hwnd,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // WM_NOTIFY finds the child through hwndFrom in the header; WM_COMMAND and WM_CTLCOLORSTATIC
    // find it through lParam.
    NMHDR header = {child, 1, 0};
    LRESULT result = 0;
    EXPECT_TRUE(Deliver(window.manager, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header), &result));
    // The expected result is the child's mark, 0x1000, plus the reflected number, which is the
    // original WM_NOTIFY value 0x4E raised by 0x2000.
    EXPECT_EQ(result, 0x1000 + 0x2000 + 0x4E);
    EXPECT_TRUE(Deliver(window.manager, WM_COMMAND, 1, reinterpret_cast<LPARAM>(child), &result));
    EXPECT_EQ(result, 0x1000 + 0x2000 + 0x111);
    EXPECT_TRUE(
        Deliver(window.manager, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(child), &result));
    EXPECT_EQ(result, 0x1000 + 0x2000 + 0x138);

    // The sentinel 7 shows that a WM_NOTIFY with a null header is taken without writing a result.
    result = 7;
    EXPECT_TRUE(Deliver(window.manager, WM_NOTIFY, 1, 0, &result))
        << "a null header is still taken";
    EXPECT_EQ(result, 7) << "and the result is untouched";
    // A WM_COMMAND with a null lParam has no child window to reflect to, so it is not taken.
    EXPECT_FALSE(Deliver(window.manager, WM_COMMAND, 1, 0));
    ::DestroyWindow(child);
}

TEST_F(Dispatch, SmallAnswers) {
    LRESULT result = 0;
    // Background erase is taken with result 1, leaving the whole surface to the manager's own
    // paint.
    EXPECT_TRUE(Deliver(window.manager, WM_ERASEBKGND, 0, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Deliver(window.manager, WM_SYSCOMMAND, SC_RESTORE, 0));
    EXPECT_TRUE(Deliver(window.manager, WM_SYSCOMMAND, SC_MINIMIZE, 0));

    // A non-zero minimum or maximum replaces that field of the record, while a zero setting leaves
    // the field the system supplied.
    window.manager.SetMinInfo(120, 0);
    window.manager.SetMaxInfo(0, 900);
    MINMAXINFO info = {};
    info.ptMinTrackSize = {1, 2};
    info.ptMaxTrackSize = {3, 4};
    // The message is not marked handled, so default processing still sees the changed record.
    EXPECT_FALSE(Deliver(window.manager, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.ptMinTrackSize.x, 120);
    EXPECT_EQ(info.ptMinTrackSize.y, 2) << "zero settings leave the record alone";
    EXPECT_EQ(info.ptMaxTrackSize.x, 3);
    EXPECT_EQ(info.ptMaxTrackSize.y, 900);
}

TEST_F(Dispatch, ResizingLaysTheTreeOutAgain) {
    window.manager.SetFocus(left);
    left->events.clear();
    ::SetWindowPos(window.hwnd, nullptr, 0, 0, 400, 200,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::UpdateWindow(window.hwnd);
    Pump();
    // The focus control gets WINDOWSIZE, the layout is redone, and the row's right button
    // stretches to the new width.
    EXPECT_NE(left->Last(UIEVENT_WINDOWSIZE), nullptr) << "the focus control hears of it";
    EXPECT_EQ(right->GetPos().right, 400);
    EXPECT_EQ(window.Pixel(395, 5), 0x0000FFu) << "the label was painted at its new width";
}

// Asks for another layout pass from inside its first paint.
class ReLayoutInPaint : public CControlUI {
  public:
    // Asks for layout only in the first paint; asking in every paint would make each paint
    // schedule another one.
    void DoPaint(HDC hDC, const RECT& rcPaint) override {
        ++paints;
        if (paints == 1) NeedUpdate();
        CControlUI::DoPaint(hDC, rcPaint);
    }
    int paints = 0;
};

TEST(DispatchPaint, ALayoutRequestDuringPaintBringsAnotherPaint) {
    TestWindow window;
    auto* root = new CVerticalLayoutUI;
    auto* asking = new ReLayoutInPaint;
    root->Add(asking);
    // AttachDialog is called directly so the test can run the first paint itself with UpdateWindow
    // and count paints before and after Pump.
    ASSERT_TRUE(window.manager.AttachDialog(root));
    ::UpdateWindow(window.hwnd);
    EXPECT_EQ(asking->paints, 1);
    RECT pending = {};
    // The request made during paint invalidates the whole 300-pixel client width again, so the
    // following Pump paints a second time and leaves nothing pending.
    EXPECT_TRUE(::GetUpdateRect(window.hwnd, &pending, FALSE)) << "invalidated again";
    EXPECT_EQ(pending.right - pending.left, 300);
    Pump();
    EXPECT_EQ(asking->paints, 2);
    EXPECT_FALSE(::GetUpdateRect(window.hwnd, &pending, FALSE));
}

TEST(DispatchPaint, WithoutARootAPaintOnlyValidates) {
    TestWindow window;
    ::InvalidateRect(window.hwnd, nullptr, FALSE);
    // With no root, WM_PAINT is still taken and validates the area, so the system does not resend
    // it.
    EXPECT_TRUE(Deliver(window.manager, WM_PAINT, 0, 0));
    RECT pending = {};
    EXPECT_FALSE(::GetUpdateRect(window.hwnd, &pending, FALSE));
}

TEST(DispatchPaint, OnlyTheControlsThatAskAreLaidOutAgain) {
    TestWindow window;
    auto* root = new CVerticalLayoutUI;
    auto* label = new CLabelUI;
    label->SetBkColor(0xFF00FF00);
    root->Add(label);
    window.Attach(root);
    int rootSizes = 0;
    int labelSizes = 0;
    // Each handler counts its calls and returns true, since the count is always positive after the
    // increment.
    root->OnSize += [&](void*) { return ++rootSizes > 0; };
    label->OnSize += [&](void*) { return ++labelSizes > 0; };
    // NeedUpdate on the label alone must size only the label and leave the root's layout alone.
    label->SetText(L"changed");
    label->NeedUpdate();
    Pump();
    EXPECT_EQ(labelSizes, 1);
    EXPECT_EQ(rootSizes, 0);
}

TEST(DispatchPaint, BordersTextAndImagesReachThePixels) {
    TestWindow window(120, 60);
    auto* root = new CHorizontalLayoutUI;
    root->SetBkColor(0xFFFFFFFF);
    auto* boxed = new CLabelUI;
    boxed->ApplyAttributeList(
        L"width=\"60\" bordersize=\"3\" bordercolor=\"#FFFF0000\" bkcolor=\"#FF00FF00\"");
    auto* text = new CLabelUI;
    text->ApplyAttributeList(L"text=\"WWWW\" textcolor=\"#FF000000\" align=\"center\"");
    root->Add(boxed);
    root->Add(text);
    window.Attach(root);
    // The boxed label is 60 wide with a 3-pixel border, so x=0..2 and x=59 are border red while
    // x=3 is the green fill.
    EXPECT_EQ(window.Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(window.Pixel(2, 30), 0xFF0000u);
    EXPECT_EQ(window.Pixel(3, 30), 0x00FF00u);
    EXPECT_EQ(window.Pixel(59, 59), 0xFF0000u);
    int dark = 0;
    // Counts dark pixels in a band across the middle of the text label; more than 20 shows the
    // glyphs were drawn without fixing their exact shape.
    for (int x = 60; x < 120; ++x) {
        for (int y = 20; y < 40; ++y) dark += window.Pixel(x, y) < 0x808080u ? 1 : 0;
    }
    EXPECT_GT(dark, 20) << "the text left ink in the middle of its label";
}

TEST(DispatchPaint, HalfTransparentColoursBlendOverWhatIsBelow) {
    TestWindow window(40, 40);
    auto* root = new CContainerUI;
    root->SetBkColor(0xFF0000FF);
    auto* veil = new CControlUI;
    // Alpha 0x80 red over opaque blue gives about 128 red and 255*(1-128/255)=127 blue, with two
    // units allowed for rounding.
    veil->SetBkColor(0x80FF0000);
    root->Add(veil);
    window.Attach(root);
    const DWORD px = window.Pixel(10, 10);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 127, 2);
}

TEST(DispatchPaint, PngImagesDrawWithTheirMaskColourTransparent) {
    // A 4x4 picture: red on the left, magenta (the mask colour) on the right.
    TempDir dir;
    // RGB24 has no alpha, so any transparency in the painted result must come from the mask
    // colour.
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(png);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(png, dir.File("pic.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(png);

    const std::wstring folder(dir.path().begin(), dir.path().end());
    // Images are resolved against the static resource path, which is cleared at the end of the
    // test.
    CPaintManagerUI::SetResourcePath(folder.c_str());
    TestWindow window(80, 40);
    auto* root = new CHorizontalLayoutUI;
    root->SetBkColor(0xFF0000FF);
    auto* masked = new CControlUI;
    masked->SetBkImage(L"file='pic.png' mask='#FFFF00FF'");
    auto* missing = new CControlUI;
    // A bare file name with no attribute list for an image that does not exist.
    missing->SetBkImage(L"nothing_here.png");
    root->Add(masked);
    root->Add(missing);
    window.Attach(root);
    // The two controls share the 80-pixel row, 40 each, and the 4x4 picture is stretched over the
    // first, so x=5 is red and x=35 falls on the magenta half.
    EXPECT_EQ(window.Pixel(5, 20), 0xFF0000u);
    EXPECT_EQ(window.Pixel(35, 20), 0x0000FFu) << "the mask colour lets the background through";
    EXPECT_EQ(window.Pixel(60, 20), 0x0000FFu) << "a missing image draws nothing";
    const TImageInfo* info = window.manager.GetImage(L"pic.png");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nX, 4);
    // Once the mask has been applied, the loaded image is marked as having alpha.
    EXPECT_TRUE(info->bAlpha);
    EXPECT_EQ(window.manager.GetImage(L"nothing_here.png"), nullptr);
    CPaintManagerUI::SetResourcePath(L"");
}

// The whole path a user takes: a window of its own with labels, buttons and a progress bar,
// painted, clicked, hovered, typed at, scrolled and ticking, all through the display's input.
TEST(DispatchWindow, AWindowOfLabelsButtonsAndProgressReactsToTheUser) {
    // The window is 240x120; the root's inset of 10 leaves 220x100 for its children.
    TestWindow window(240, 120);
    auto* root = new CVerticalLayoutUI;
    root->ApplyAttributeList(L"bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\"");
    auto* title = new CLabelUI;
    title->ApplyAttributeList(
        L"name=\"title\" text=\"Repair\" height=\"20\" textcolor=\"#FF000000\"");
    auto* buttons = new CHorizontalLayoutUI;
    buttons->ApplyAttributeList(L"height=\"30\" childpadding=\"20\"");
    auto* ok = new Recorder<CButtonUI>(L"ok");
    ok->ApplyAttributeList(L"bkcolor=\"#FF00FF00\" hotbkcolor=\"#FFFF0000\"");
    auto* cancel = new Recorder<CButtonUI>(L"cancel");
    cancel->ApplyAttributeList(L"bkcolor=\"#FF008000\"");
    buttons->Add(ok);
    buttons->Add(cancel);
    auto* progress = new Recorder<CProgressUI>(L"progress");
    progress->ApplyAttributeList(L"bkcolor=\"#FF000000\" forecolor=\"#FF0000FF\" value=\"25\"");
    root->Add(title);
    root->Add(buttons);
    root->Add(progress);
    NotifyRecorder notes;
    window.manager.AddNotifier(&notes);
    window.Attach(root);

    // Layout: 220 wide inside the inset; buttons share 200 after the padding.
    EXPECT_EQ(ok->GetPos().left, 10);
    // The buttons split 200 pixels, 220 less 20 of child padding: ok covers 10 to 110 and cancel
    // starts at 130.
    EXPECT_EQ(ok->GetPos().right, 110);
    EXPECT_EQ(cancel->GetPos().left, 130);
    // The title takes 10 to 30 and the buttons 40 to 70, with 10 of padding after each, so the bar
    // fills 80 to 110.
    EXPECT_EQ(progress->GetPos().top, 80);
    EXPECT_EQ(progress->GetPos().bottom, 110);
    EXPECT_EQ(window.Pixel(50, 55), 0x00FF00u);
    EXPECT_EQ(window.Pixel(150, 55), 0x008000u);
    // Value 25 fills a quarter of 220, which is 55 pixels from x=10 to 65, so x=60 is blue and
    // x=100 is black.
    EXPECT_EQ(window.Pixel(60, 95), 0x0000FFu) << "a quarter of the bar is done";
    EXPECT_EQ(window.Pixel(100, 95), 0x000000u);
    EXPECT_EQ(window.Pixel(115, 55), 0xFFFFFFu) << "the gap between the buttons";
    EXPECT_TRUE(notes.Saw(L"windowinit:")) << "the root has no name";
    EXPECT_EQ(window.manager.GetFocus(), ok) << "the first tab stop";

    // Hover: the pointer over "ok" lights it up.
    MouseAtClient(50, 55);
    Pump();
    EXPECT_EQ(ok->Count(UIEVENT_MOUSEENTER), 1);
    // The hover repaints ok with its hot colour, and moving off it restores the plain one.
    EXPECT_EQ(window.Pixel(50, 55), 0xFF0000u);
    MouseAtClient(150, 55);
    Pump();
    EXPECT_EQ(window.Pixel(50, 55), 0x00FF00u);

    // Click on "cancel".
    MouseAtClient(150, 55, MOUSEEVENTF_LEFTDOWN);
    // Both events are queued before one Pump, so the system delivers the press and the release in
    // order.
    MouseAtClient(150, 55, MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_TRUE(notes.Saw(L"click:cancel"));
    EXPECT_EQ(window.manager.GetFocus(), cancel);

    // Keys: Tab goes round to "ok", Space clicks it.
    notes.seen.clear();
    // Tab moves focus from cancel, the last tab stop, round to ok.
    pmtest::Key(VK_TAB);
    pmtest::Key(VK_TAB, true);
    Pump();
    EXPECT_EQ(window.manager.GetFocus(), ok);
    pmtest::Key(VK_SPACE);
    pmtest::Key(VK_SPACE, true);
    Pump();
    EXPECT_TRUE(notes.Saw(L"click:ok"));
    EXPECT_NE(ok->Last(UIEVENT_KEYUP), nullptr);

    // Wheel over the progress bar.
    MouseAtClient(60, 95);
    // A positive delta gives wParam 0 on the control under the pointer.
    MouseAtClient(60, 95, MOUSEEVENTF_WHEEL, 120);
    Pump();
    ASSERT_NE(progress->Last(UIEVENT_SCROLLWHEEL), nullptr);
    EXPECT_EQ(progress->Last(UIEVENT_SCROLLWHEEL)->wParam, 0u);

    // A timer moves the bar; the next paint shows it.
    progress->OnEvent += [progress](void* param) {
        // The handler runs on every event but acts only on the timer, setting the bar full;
        // returning true lets the event go on.
        if (static_cast<TEventUI*>(param)->Type == UIEVENT_TIMER) progress->SetValue(100);
        return true;
    };
    ASSERT_TRUE(window.manager.SetTimer(progress, 1, 10));
    // Waits up to about 100 polls of 5 ms for the first timer notification, stopping as soon as it
    // is seen.
    for (int i = 0; i < 100 && !notes.Saw(L"timer:progress"); ++i) {
        ::Sleep(5);
        Pump();
    }
    EXPECT_TRUE(notes.Saw(L"timer:progress"));
    // Killing the timer before the last Pump stops further ticks, and the repaint then shows the
    // full bar at x=200.
    window.manager.KillTimer(progress, 1);
    Pump();
    EXPECT_EQ(window.Pixel(200, 95), 0x0000FFu);
}

TEST(DispatchPaint, ALayeredWindowKeepsItsAlphaAndARichEditCornerIsMadeOpaque) {
    TestWindow window(60, 40);
    // Layered mode sets WS_EX_LAYERED and keeps per-pixel alpha in the painted surface, which
    // RawPixel reads in the top byte.
    window.manager.SetUseLayeredWindow(true);
    window.manager.SetRichEditCorner({30, 0, 0, 0});
    auto* root = new CContainerUI;
    root->SetBkColor(0x80FF0000);
    window.Attach(root);
    // WS_EX_LAYERED is widened to LONG_PTR so the mask has the same type as the style value.
    EXPECT_NE(::GetWindowLongPtrW(window.hwnd, GWL_EXSTYLE) & static_cast<LONG_PTR>(WS_EX_LAYERED),
              0);
    EXPECT_NEAR(static_cast<int>(window.RawPixel(10, 10) >> 24), 128, 2) << "left of the corner";
    // The test expects x=45 to lie inside the rich-edit corner, where alpha is forced to 0xFF, and
    // x=10 to keep the background's 0x80.
    EXPECT_EQ(window.RawPixel(45, 10) >> 24, 0xFFu) << "inside the rich-edit area";
    // A restore repaints the whole client area.
    LRESULT result = 0;
    // A restore followed by a full repaint must leave alpha near 128; blending over the earlier
    // frame would raise it.
    window.manager.MessageHandler(WM_SYSCOMMAND, SC_RESTORE, 0, result);
    ::InvalidateRect(window.hwnd, nullptr, FALSE);
    Pump();
    EXPECT_NEAR(static_cast<int>(window.RawPixel(10, 10) >> 24), 128, 2) << "no alpha piled up";
}

}  // namespace
