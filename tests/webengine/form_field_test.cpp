// Editing operations on a field's text, caret and selection.
#include "webengine/form_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using webengine::FormField;
using Motion = FormField::Motion;

// A field's state written as text: "|" is the caret, "^" the anchor when something is selected.
FormField Parse(const std::string& state, bool multiLine, size_t maxLength) {
    // The field is built with its line mode and length limit before any text is set.
    FormField field(multiLine, maxLength);
    std::string text;
    // npos means the state string had no '^', so there is no selection.
    size_t caret = 0, anchor = std::string::npos;
    for (char c : state) {
        if (c == '|') {
            caret = text.size();
        } else if (c == '^') {
            anchor = text.size();
        } else {
            text += c;
        }
    }
    field.reset(text);
    // The anchor is placed first without extending, then the caret with extending, which selects
    // from anchor to caret. Without '^' both land on the caret, so nothing is selected. For
    // example, "a^bc|d" gives the text "abcd" with anchor 1 and caret 3.
    field.placeCaret(anchor == std::string::npos ? caret : anchor, false);
    field.placeCaret(caret, true);
    return field;
}

std::string Show(const FormField& field) {
    std::string out;
    // i runs up to and including text().size(), so markers at the very end are printed too.
    // Offsets are bytes, so a marker can only sit where the field puts its caret or anchor.
    for (size_t i = 0; i <= field.text().size(); ++i) {
        // The anchor is shown only with a selection, since it equals the caret otherwise.
        if (field.hasSelection() && i == field.anchor()) out += '^';
        if (i == field.caret()) out += '|';
        if (i < field.text().size()) out += field.text()[i];
    }
    return out;
}

struct EditCase {
    const char* what;
    bool multiLine;
    size_t maxLength;
    const char* before;
    std::function<bool(FormField&)> edit;  // returns whether the text changed
    const char* after;
    bool changed;
};

bool Type(FormField& f, const char* text) {
    return f.replaceSelection(text);
}
// Motions never change the text, so the edit always reports no change.
std::function<bool(FormField&)> Moves(Motion m, bool extend) {
    return [m, extend](FormField& f) {
        f.move(m, extend);
        return false;
    };
}

constexpr size_t kNone = FormField::kNoMaxLength;

TEST(FormField, EditingOperationsGiveTheTextAndSelectionABrowserWould) {
    const EditCase cases[] = {
        {"typing inserts at the caret", false, kNone, "ab|cd",
         [](FormField& f) { return Type(f, "X"); }, "abX|cd", true},
        {"typing replaces the selection", false, kNone, "a^bc|d",
         [](FormField& f) { return Type(f, "Z"); }, "aZ|d", true},
        {"Chinese text is whole characters", false, kNone, "|",
         [](FormField& f) { return Type(f, "中文"); }, "中文|", true},
        {"a single line drops line breaks", false, kNone, "|",
         [](FormField& f) { return Type(f, "a\r\nb\nc"); }, "abc|", true},
        {"a text area keeps them as one LF", true, kNone, "|",
         [](FormField& f) { return Type(f, "a\r\nb\rc"); }, "a\nb\nc|", true},
        {"control characters are dropped", false, kNone, "|",
         [](FormField& f) {
             return Type(f,
                         "a\x01\x7f"
                         "b\tc");
         },
         "ab\tc|", true},
        {"maxlength cuts what is typed", false, 4, "ab|",
         [](FormField& f) { return Type(f, "cdef"); }, "abcd|", true},
        {"a full field takes nothing", false, 2, "ab|", [](FormField& f) { return Type(f, "c"); },
         "ab|", false},
        {"a selection frees room", false, 3, "^abc|", [](FormField& f) { return Type(f, "xyz"); },
         "xyz|", true},
        {"maxlength counts UTF-16 units", false, 2, "|",
         [](FormField& f) { return Type(f, "\U0001F600x"); }, "\U0001F600|", true},
        {"backspace takes one whole character", false, kNone, "a中|b",
         [](FormField& f) { return f.eraseBackward(); }, "a|b", true},
        {"backspace at the start does nothing", false, kNone, "|ab",
         [](FormField& f) { return f.eraseBackward(); }, "|ab", false},
        {"delete takes the next character", false, kNone, "a|中b",
         [](FormField& f) { return f.eraseForward(); }, "a|b", true},
        {"delete at the end does nothing", false, kNone, "ab|",
         [](FormField& f) { return f.eraseForward(); }, "ab|", false},
        {"backspace takes the selection", false, kNone, "a|bc^d",
         [](FormField& f) { return f.eraseBackward(); }, "a|d", true},
        {"left steps over a whole character", false, kNone, "a中|", Moves(Motion::Left, false),
         "a|中", false},
        {"left collapses a selection to its start", false, kNone, "a^bc|d",
         Moves(Motion::Left, false), "a|bcd", false},
        {"right collapses it to its end", false, kNone, "a|bc^d", Moves(Motion::Right, false),
         "abc|d", false},
        {"shift+left extends", false, kNone, "abc|", Moves(Motion::Left, true), "ab|c^", false},
        {"shift+home selects to the start", false, kNone, "ab|c", Moves(Motion::LineStart, true),
         "|ab^c", false},
        {"end goes to the end", false, kNone, "a|bc", Moves(Motion::LineEnd, false), "abc|", false},
        {"home in a text area is the line's start", true, kNone, "ab\ncd|e",
         Moves(Motion::LineStart, false), "ab\n|cde", false},
        {"end in a text area is the line's end", true, kNone, "a|b\ncd",
         Moves(Motion::LineEnd, false), "ab|\ncd", false},
        {"up keeps the column", true, kNone, "abc\nde|f", Moves(Motion::Up, false), "ab|c\ndef",
         false},
        {"down to a shorter line ends it", true, kNone, "abc|\nd", Moves(Motion::Down, false),
         "abc\nd|", false},
        {"up on the first line goes to the start", true, kNone, "ab|c", Moves(Motion::Up, false),
         "|abc", false},
        {"up on a single line goes to the start", false, kNone, "ab|c", Moves(Motion::Up, false),
         "|abc", false},
        {"down on a single line goes to the end", false, kNone, "a|bc", Moves(Motion::Down, false),
         "abc|", false},
        {"select all", false, kNone, "a|bc",
         [](FormField& f) {
             f.selectAll();
             return false;
         },
         "^abc|", false},
        {"a click inside a character lands before it", false, kNone, "|中",
         [](FormField& f) {
             // Byte offset 2 falls inside the three-byte UTF-8 form of 中, so the caret is moved
             // back to 0.
             f.placeCaret(2, false);
             return false;
         },
         "|中", false},
        {"a shift+click extends from the anchor", false, kNone, "a|bcd",
         [](FormField& f) {
             // Extends from the current caret at 1, which becomes the anchor, to byte 3.
             f.placeCaret(3, true);
             return false;
         },
         "a^bc|d", false},
    };
    for (const EditCase& c : cases) {
        // Every case starts from a fresh field parsed from its own before state.
        FormField field = Parse(c.before, c.multiLine, c.maxLength);
        bool changed = c.edit(field);
        EXPECT_EQ(Show(field), c.after) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
}

TEST(FormField, ADoubleClickSelectsTheWordAtItsPlace) {
    struct WordCase {
        const char* what;
        const char* text;
        size_t at;
        const char* after;
    };
    // Positions are byte offsets into UTF-8. In "hi，中文字" the comma takes bytes 2 to 4, so byte 8
    // is the start of 文, inside the word 中文字.
    const WordCase cases[] = {
        {"a word", "one two", 5, "one ^two|"},
        {"Chinese ends at a sign", "hi，中文字", 8, "hi，^中文字|"},
        {"a sign alone", "a,,b", 1, "a^,|,b"},
        {"past the end, the last word", "one two", 7, "one ^two|"},
        {"spaces together", "a   b", 2, "a^   |b"},
    };
    for (const WordCase& c : cases) {
        FormField field(false, kNone);
        field.reset(c.text);
        field.selectWordAt(c.at);
        EXPECT_EQ(Show(field), c.after) << c.what;
    }
}

TEST(FormField, SelectedTextIsWhatCopyTakes) {
    FormField field = Parse("a^中b|c", false, kNone);
    EXPECT_EQ(field.selectedText(), "中b");
}

TEST(FormField, TextFromOutsideIsBoundedAndRepaired) {
    FormField field(false, kNone);
    // Text longer than the cap is cut to exactly kMaxTextBytes.
    field.reset(std::string(FormField::kMaxTextBytes + 10, 'x'));
    EXPECT_EQ(field.text().size(), FormField::kMaxTextBytes);
    // A field already at the cap takes no more text and reports no change.
    EXPECT_FALSE(field.replaceSelection("y"));
    field.reset(
        "a\xff"
        "b");
    // The invalid byte 0xFF is replaced by U+FFFD, which is the three bytes EF BF BD in UTF-8.
    EXPECT_EQ(field.text(),
              "a\xEF\xBF\xBD"
              "b");
    // After a reset the caret is placed at the end of the repaired text.
    EXPECT_EQ(field.caret(), field.text().size());
}

}  // namespace
