// Typing into text fields through the view: keys, characters, the mouse and the clipboard edit
// the focused field, script sees the value, and a keystroke repaints the field alone.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "tests/webengine/changed_page_fixture.h"

namespace {

// Windows virtual-key codes for the keys these tests press.
constexpr unsigned int kVkBack = 0x08, kVkShift = 0x10, kVkControl = 0x11, kVkEnd = 0x23,
                       kVkHome = 0x24, kVkLeft = 0x25, kVkRight = 0x27, kVkDelete = 0x2E,
                       kVkTab = 0x09, kVkReturn = 0x0D;
// Windows mouse message codes for moving, pressing and releasing the left button.
constexpr unsigned int kMove = 0x0200, kLDown = 0x0201, kLUp = 0x0202;

// Fields 200 px wide at known places; #log records input and change events.
const char* const kPage = R"H(<!DOCTYPE html><html><head><style>
    body { margin: 0; font: 14px sans-serif; }
    input, textarea { position: absolute; left: 20px; width: 200px; height: 20px; }
    #plain { top: 10px; } #pw { top: 50px; } #ro { top: 90px; } #short { top: 130px; }
    #off { top: 170px; } #area { top: 210px; height: 60px; } #empty { top: 290px; }
    </style></head><body>
    <input id="plain" value="abc"><input id="pw" type="password" value="secret">
    <input id="ro" readonly value="fixed"><input id="short" maxlength="3">
    <input id="off" disabled value="off"><textarea id="area"></textarea>
    <input id="empty" placeholder="Your name">
    <script>
    var log = [];
    ['input', 'change'].forEach(function (t) {
      document.addEventListener(t, function (e) { log.push(t + ':' + e.target.id + '=' + e.target.value); });
    });
    </script></body></html>)H";

class FieldTypingTest : public ChangedPageTest {
  protected:
    // Every test starts from a fresh 300x340 page, and the view is given focus so key events reach
    // the focused field.
    void SetUp() override {
        ChangedPageTest::SetUp();
        OpenHtml(kPage, 300, 340);
        view->focus();
    }
    std::wstring Value(const wchar_t* id) {
        std::wstring script = L"document.getElementById('" + std::wstring(id) + L"').value";
        return Eval(script.c_str());
    }
    // Reading the log clears it in the same script, so each call returns only the events since the
    // previous call.
    std::wstring Log() { return Eval(L"var l = log.join(' '); log = []; l"); }
    void Focus(const wchar_t* id) {
        std::wstring script = L"document.getElementById('" + std::wstring(id) + L"').focus()";
        view->runJS(script.c_str());
    }
    // Each UTF-16 unit is sent as its own character press, so a surrogate pair arrives as two
    // presses. One tick after the whole string lets the page handle it.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) view->keyPress(static_cast<unsigned int>(c), 0, false);
        view->tick();
    }
    // A press is a key down then a key up with no modifiers held.
    void Press(unsigned int vk) {
        view->keyDown(vk, 0, false);
        view->keyUp(vk, 0, false);
    }
    // The modifier stays down for the whole press of vk, as when holding Shift or Ctrl.
    void WithKey(unsigned int modifier, unsigned int vk) {
        view->keyDown(modifier, 0, false);
        Press(vk);
        view->keyUp(modifier, 0, false);
    }
    // The buffer has room for the terminating zero, which is copied too. With GMEM_FIXED the
    // handle can be used directly as a pointer, and once SetClipboardData succeeds the system owns
    // the memory.
    static void SetClipboardText(const std::wstring& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(wchar_t));
        std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(memory));
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    }
    static std::wstring ClipboardText() {
        std::wstring text;
        if (!OpenClipboard(nullptr)) return text;
        // Returns an empty string if the clipboard cannot be opened or holds no Unicode text.
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) text = static_cast<wchar_t*>(data);
        CloseClipboard();
        return text;
    }
};

TEST_F(FieldTypingTest, TypedTextIsTheValueScriptSeesWithInputAndChangeEvents) {
    Focus(L"plain");
    Type(L"x中文");
    EXPECT_EQ(Value(L"plain"), L"abcx中文") << "the caret starts at the end";
    // Each typed character fires its own input event, with the value as it stands after that
    // character.
    EXPECT_EQ(Log(), L"input:plain=abcx input:plain=abcx中 input:plain=abcx中文");
    Focus(L"empty");
    EXPECT_EQ(Log(), L"change:plain=abcx中文") << "leaving an edited field commits it once";
    Focus(L"plain");
    Focus(L"empty");
    // Leaving a field that was only focused, with no edit since, fires no change.
    EXPECT_EQ(Log(), L"") << "no change without an edit";
    // Characters beyond the first plane come in two halves.
    Type(L"\xD83D\xDE00");
    EXPECT_EQ(Value(L"empty"), L"\U0001F600");
}

TEST_F(FieldTypingTest, EditingKeysGiveTheValueABrowserWould) {
    struct Case {
        const char* what;
        std::function<void()> keys;
        const wchar_t* value;
    };
    const Case cases[] = {
        {"backspace", [&] { Press(kVkBack); }, L"ab"},
        {"left then delete",
         [&] {
             Press(kVkLeft);
             Press(kVkLeft);
             Press(kVkDelete);
         },
         L"ac"},
        {"home then type",
         [&] {
             Press(kVkHome);
             Type(L"_");
         },
         L"_abc"},
        {"shift+left selects, typing replaces",
         [&] {
             WithKey(kVkShift, kVkLeft);
             WithKey(kVkShift, kVkLeft);
             Type(L"Z");
         },
         L"aZ"},
        {"ctrl+a then type",
         [&] {
             WithKey(kVkControl, 'A');
             Type(L"new");
         },
         L"new"},
        {"right collapses a selection",
         [&] {
             Press(kVkHome);
             WithKey(kVkShift, kVkRight);
             Press(kVkRight);
             Type(L"-");
         },
         L"a-bc"},
        {"end after home",
         [&] {
             Press(kVkHome);
             Press(kVkEnd);
             Type(L"!");
         },
         L"abc!"},
    };
    for (const Case& c : cases) {
        // The value is reset and focus is moved away and back, so each case starts from "abc" with
        // the caret at the end and no selection.
        view->runJS(L"document.getElementById('plain').value = 'abc'");
        Focus(L"empty");
        Focus(L"plain");
        c.keys();
        EXPECT_EQ(Value(L"plain"), c.value) << c.what;
    }
}

TEST_F(FieldTypingTest, ReadOnlyDisabledAndMaxLengthHoldTheValue) {
    Focus(L"ro");
    Type(L"x");
    Press(kVkBack);
    EXPECT_EQ(Value(L"ro"), L"fixed");
    // (100,180) lies inside #off's box, which spans x 20 to 220 and y 170 to 190.
    Click(100, 180);  // the disabled field takes no focus
    EXPECT_NE(Eval(L"document.activeElement.id"), L"off");
    Type(L"x");
    EXPECT_EQ(Value(L"off"), L"off");
    Focus(L"short");
    Type(L"12345");
    // maxlength 3 keeps "123" and drops "45", and no input event is fired for the dropped
    // characters.
    EXPECT_EQ(Value(L"short"), L"123");
    EXPECT_EQ(Log(), L"input:short=1 input:short=12 input:short=123");
}

TEST_F(FieldTypingTest, TextAreaTakesLineBreaks) {
    Focus(L"area");
    // \r is the character the Enter key sends; a text area stores it as \n.
    Type(L"one\rtwo");
    EXPECT_EQ(Value(L"area"), L"one\ntwo");
    Press(kVkReturn);
    EXPECT_EQ(Log().find(L"change"), std::wstring::npos) << "Enter in a text area commits nothing";
    Focus(L"plain");
    Press(kVkReturn);
    Type(L"d");
    Press(kVkReturn);
    // Leaving the area commits its change. The first Enter in plain, with no edit since focus,
    // fires nothing. After typing d, Enter commits the change without losing focus.
    EXPECT_EQ(Log(), L"change:area=one\ntwo input:plain=abcd change:plain=abcd");
}

TEST_F(FieldTypingTest, CopyCutAndPasteGoThroughTheClipboard) {
    Focus(L"plain");
    WithKey(kVkControl, 'A');
    WithKey(kVkControl, 'C');
    EXPECT_EQ(ClipboardText(), L"abc");
    WithKey(kVkControl, 'X');
    EXPECT_EQ(Value(L"plain"), L"");
    Focus(L"empty");
    SetClipboardText(L"pasted\r\nline 中");
    WithKey(kVkControl, 'V');
    // A single-line field drops the \r\n and keeps the rest.
    EXPECT_EQ(Value(L"empty"), L"pastedline 中") << "a single line drops the break";
    Focus(L"pw");
    WithKey(kVkControl, 'A');
    WithKey(kVkControl, 'C');
    WithKey(kVkControl, 'X');
    // The clipboard still holds the earlier pasted text, and the cut leaves the password
    // unchanged.
    EXPECT_EQ(ClipboardText(), L"pasted\r\nline 中") << "a password is never copied";
    EXPECT_EQ(Value(L"pw"), L"secret");
    Focus(L"ro");
    WithKey(kVkControl, 'V');
    EXPECT_EQ(Value(L"ro"), L"fixed");
}

TEST_F(FieldTypingTest, TheMousePlacesTheCaretAndSelects) {
    // #plain's box spans x 20 to 220 and y 10 to 30, so this lands just left of "abc".
    Click(23, 20);  // the left edge of "abc"
    Type(L"<");
    EXPECT_EQ(Value(L"plain"), L"<abc");
    // A drag from the far right to the left edge selects everything.
    view->mouseEvent(kMove, 215, 20, 0);
    // The button flag tells the view that the left button is held during the drag.
    view->mouseEvent(kLDown, 215, 20, WV_LBUTTON);
    view->mouseEvent(kMove, 100, 20, WV_LBUTTON);
    view->mouseEvent(kMove, 22, 20, WV_LBUTTON);
    view->mouseEvent(kLUp, 22, 20, 0);
    Type(L"all");
    EXPECT_EQ(Value(L"plain"), L"all");
    // Shift+click extends from the caret.
    Click(23, 20);
    // With the Shift flag, this press extends the selection from the caret at the left edge to the
    // far right.
    view->mouseEvent(kLDown, 215, 20, WV_LBUTTON | WV_SHIFT);
    view->mouseEvent(kLUp, 215, 20, WV_SHIFT);
    Press(kVkDelete);
    EXPECT_EQ(Value(L"plain"), L"");
    // A double click selects the word under it.
    view->runJS(L"document.getElementById('plain').value = 'one two three'");
    view->tick();
    // Two clicks at the same place in a row make a double click.
    Click(24, 20);
    Click(24, 20);
    Type(L"1");
    EXPECT_EQ(Value(L"plain"), L"1 two three");
}

TEST_F(FieldTypingTest, AKeystrokeRepaintsOnlyTheField) {
    Focus(L"plain");
    view->tick();
    // The counters are taken after one tick, so the focus change itself is not counted in the
    // difference.
    const auto before = Work();
    buffer.updates.clear();
    Type(L"x");
    const auto after = Work();
    EXPECT_EQ(after.rebuilds, before.rebuilds);
    EXPECT_EQ(after.layouts, before.layouts);
    // Work was done by repainting the existing frame, not by rebuilding or laying out again.
    EXPECT_GT(after.framesInPlace, before.framesInPlace);
    ASSERT_FALSE(buffer.updates.empty());
    for (const auto& u : buffer.updates) {
        // #plain starts at y 10, so every update must fall between rows 10 and 36.
        EXPECT_GE(u.y, 10);
        EXPECT_LE(u.y + u.h, 10 + 26) << "only the field's box, border included";
    }
}

TEST_F(FieldTypingTest, FieldsDrawTheirValueAsAFreshPageWould) {
    // Typed text, a password's bullets and an emptied placeholder field look as if the page
    // had been written with those values, once the focus has gone.
    Focus(L"plain");
    Type(L"typed 中文");
    Focus(L"pw");
    WithKey(kVkControl, 'A');
    Type(L"pw");
    Focus(L"empty");
    Type(L"x");
    Press(kVkBack);
    view->unfocus();
    view->tick();
    int ink = 0;
    // Scans inside #plain's box, counting every pixel that is not pure white.
    for (int x = 24; x < 200; ++x) {
        for (int y = 14; y < 32; ++y) ink += Pixel(x, y) == Rgb{255, 255, 255} ? 0 : 1;
    }
    EXPECT_GT(ink, 40) << "the typed text is drawn";
    // Compares with the page as freshly loaded with these values, using the stored image named
    // here.
    ExpectLikeFreshLoad("typed_fields", {300, 340});
}

TEST_F(FieldTypingTest, FocusShowsARingAndABlinkingCaret) {
    const Rgb white{255, 255, 255};
    // The ring lies on the border, the caret right after the text.
    Rgb border = Pixel(21, 11);
    Focus(L"plain");
    view->tick();
    EXPECT_NE(Pixel(21, 11), border);
    wvRect caret = view->getCaret();
    ASSERT_GT(caret.h, 0);
    // The caret is probed at its horizontal start and vertical middle.
    const int cx = caret.x, cy = caret.y + caret.h / 2;
    EXPECT_NE(Pixel(cx, cy), white);
    // The wait lets the next frame draw the caret in its hidden phase.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    view->tick();
    EXPECT_EQ(Pixel(cx, cy), white) << "the caret blinks off";
    Press(kVkLeft);
    view->tick();
    view->unfocus();
    view->tick();
    EXPECT_EQ(Pixel(21, 11), border) << "the ring goes with the view's focus";
}

TEST_F(FieldTypingTest, TabIntoAFieldSelectsItsText) {
    Focus(L"short");
    Press(kVkTab);  // the text area
    Press(kVkTab);  // the empty field
    // Tabbing past the last field wraps round to the first.
    Press(kVkTab);  // round to the first field
    EXPECT_EQ(Eval(L"document.activeElement.id"), L"plain");
    Type(L"over");
    EXPECT_EQ(Value(L"plain"), L"over");
}

}  // namespace
