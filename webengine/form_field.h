// What is being typed into one text field: its text, the caret and the selection, and the
// editing operations keys and the clipboard perform on them. Positions are byte offsets into
// the UTF-8 text and always fall between whole characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace webengine {

class Node;

// Whether an <input> of this type attribute (as written) is one that text is typed into.
bool IsTextInputType(std::string_view type);
// An <input> of a type one types text into, or a <textarea>.
bool IsEditableField(const Node& n);
bool IsMultiLineField(const Node& n);
// The value script sees: the value attribute of an input, the text of a textarea.
std::string FieldValue(const Node& field);
void SetFieldValue(Node& field, const std::string& value);
// maxlength, in UTF-16 units as a browser counts; kNoMaxLength when absent or not a number.
size_t FieldMaxLength(const Node& field);

class FormField {
  public:
    static constexpr size_t kNoMaxLength = static_cast<size_t>(-1);
    // Bounds what one field holds whatever the page says, so a paste cannot grow it without end.
    static constexpr size_t kMaxTextBytes = 1 << 20;

    enum class Motion { Left, Right, LineStart, LineEnd, Up, Down };

    FormField(bool multiLine, size_t maxLength);

    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::string selectedText() const;

    // Text from outside (script, the page): the caret goes to its end, nothing is selected.
    void reset(std::string text);
    void setMaxLength(size_t maxLength) { maxLength_ = maxLength; }

    // Replaces the selection with typed or pasted text. Line breaks become "\n" in a multi-line
    // field and are dropped from a single line, other control characters are dropped, and what
    // would go past the maximum length is cut off at a whole character. False when nothing
    // changed.
    bool replaceSelection(std::string_view typed);
    // Backspace (backward) and Delete: the selection, else one character. False at the edge.
    bool eraseBackward();
    bool eraseForward();
    // Moves the caret; extend keeps the anchor (Shift held). Without extend, Left and Right
    // over a selection put the caret at its start or end.
    void move(Motion motion, bool extend);
    // Puts the caret at pos (rounded back to a character start); extend keeps the anchor.
    void placeCaret(size_t pos, bool extend);
    void selectAll();
    // Selects the word at pos (a run of letters and digits, or of spaces, or one other sign),
    // as a double click does.
    void selectWordAt(size_t pos);

  private:
    size_t lineStart(size_t pos) const;
    size_t lineEnd(size_t pos) const;
    size_t previous(size_t pos) const;
    size_t next(size_t pos) const;
    size_t lineAbove(size_t pos, bool up) const;
    bool eraseRange(size_t start, size_t end);

    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    bool multiLine_;
    size_t maxLength_;
};

}  // namespace webengine
