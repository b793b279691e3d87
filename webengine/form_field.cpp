/*
 * Keeps the editable text of an input or textarea node as UTF-8 and edits it as a user types. Free
 * functions decide which nodes are editable and read or write their value: a textarea's text
 * content, otherwise the value attribute. FormField holds the text with a caret and an anchor,
 * both byte offsets with the selection between them. The edits and motions here leave both offsets
 * on character boundaries. Typed text is cleared of control characters and cut to fit maxlength,
 * counted in UTF-16 units, and kMaxTextBytes.
 */
#include "webengine/form_field.h"

#include <algorithm>
#include <cstdlib>

#include "webengine/dom.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Code points above 0xFFFF count as two units, as a surrogate pair does; for example, an ASCII
// letter followed by an emoji counts 3.
size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < text.size()) units += NextCodePoint(text, pos) > 0xFFFF ? 2 : 1;
    return units;
}

// What a double click takes together: letters and digits of any script, spaces, or one sign.
enum class WordClass { Word, Space, Sign };

WordClass ClassOf(char32_t cp) {
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == 0x3000) return WordClass::Space;
    if (cp < 0x80) {
        // In ASCII only digits, letters and the underscore form words; every other ASCII character
        // is a sign of its own.
        bool alnum = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') ||
                     (cp >= 'A' && cp <= 'Z') || cp == '_';
        return alnum ? WordClass::Word : WordClass::Sign;
    }
    // CJK punctuation and full-width signs stand alone; other characters are letters.
    if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFF0F)) return WordClass::Sign;
    return WordClass::Word;
}

}  // namespace

bool IsTextInputType(std::string_view written) {
    // The written type is trimmed and lower-cased, and an empty type counts as text.
    std::string type = AsciiLower(TrimAscii(written));
    return type.empty() || type == "text" || type == "password" || type == "search" ||
           type == "email" || type == "number" || type == "url" || type == "tel";
}

bool IsEditableField(const Node& n) {
    if (!n.isElement()) return false;
    if (n.tag() == "textarea") return true;
    // An input without a type attribute is a text field.
    return n.tag() == "input" && IsTextInputType(n.attributeOr("type", "text"));
}

bool IsMultiLineField(const Node& n) {
    return n.isElement() && n.tag() == "textarea";
}

std::string FieldValue(const Node& field) {
    return IsMultiLineField(field) ? field.textContent() : field.attributeOr("value");
}

void SetFieldValue(Node& field, const std::string& value) {
    if (IsMultiLineField(field)) {
        field.setTextContent(value);
    } else {
        field.setAttribute("value", value);
    }
}

size_t FieldMaxLength(const Node& field) {
    const std::string* raw = field.attribute("maxlength");
    if (raw == nullptr) return FormField::kNoMaxLength;
    std::string digits(TrimAscii(*raw));
    // An empty value, any non-digit (a sign included) or more than nine digits means no limit;
    // nine digits keep strtoul below a billion. For example, " 12 " gives 12, and "0" leaves no
    // room to type anything.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return FormField::kNoMaxLength;
    }
    return static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10));
}

FormField::FormField(bool multiLine, size_t maxLength)
    : multiLine_(multiLine), maxLength_(maxLength) {}

std::string FormField::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void FormField::reset(std::string text) {
    // The text is sanitised first, then cut to kMaxTextBytes at the start of a character.
    text_ = SanitizeUtf8(text);
    if (text_.size() > kMaxTextBytes) {
        size_t cut = kMaxTextBytes;
        while (cut > 0 && IsContinuationByte(text_[cut])) --cut;
        text_.resize(cut);
    }
    // The caret and the anchor both go to the end, leaving no selection.
    caret_ = anchor_ = text_.size();
}

bool FormField::replaceSelection(std::string_view typed) {
    std::string clean;
    size_t pos = 0;
    while (pos < typed.size()) {
        char32_t cp = NextCodePoint(typed, pos);
        // CR, LF and CR LF each become one line break in a text area and vanish in a one-line
        // field.
        if (cp == '\r' || cp == '\n') {
            // CR LF is one break.
            if (cp == '\r' && pos < typed.size() && typed[pos] == '\n') ++pos;
            if (multiLine_) clean += '\n';
            continue;
        }
        // Other control characters, apart from tab, and DEL are dropped.
        if ((cp < 0x20 && cp != '\t') || cp == 0x7F) continue;
        AppendUtf8(clean, cp);
    }
    const size_t start = selectionStart();
    const size_t end = selectionEnd();
    const size_t kept = text_.size() - (end - start);
    // room is maxlength less the UTF-16 length of the text that stays; the min keeps it from
    // wrapping when the stored text is already too long. For example, maxlength 5 with "hello" and
    // "ll" selected leaves room 2.
    size_t room =
        maxLength_ == kNoMaxLength
            ? kNoMaxLength
            : maxLength_ - std::min(maxLength_, Utf16Length(text_) - Utf16Length(selectedText()));
    // Cut what does not fit at a whole character, counted as the length is counted.
    size_t take = 0;
    size_t units = 0;
    while (take < clean.size()) {
        size_t after = take;
        size_t width = NextCodePoint(clean, after) > 0xFFFF ? 2 : 1;
        // Stops at the first character that would exceed the room, or make the whole text (kept
        // plus the taken bytes) larger than kMaxTextBytes.
        if ((room != kNoMaxLength && units + width > room) || kept + after > kMaxTextBytes) break;
        units += width;
        take = after;
    }
    clean.resize(take);
    // Nothing to insert and nothing selected is no change; an empty insertion over a selection
    // still deletes it.
    if (clean.empty() && start == end) return false;
    text_.replace(start, end - start, clean);
    caret_ = anchor_ = start + clean.size();
    return true;
}

bool FormField::eraseRange(size_t start, size_t end) {
    if (start >= end) return false;
    text_.erase(start, end - start);
    caret_ = anchor_ = start;
    return true;
}

bool FormField::eraseBackward() {
    if (hasSelection()) return eraseRange(selectionStart(), selectionEnd());
    // Without a selection, one whole character before the caret goes; at offset 0 the range is
    // empty and false is returned.
    return eraseRange(previous(caret_), caret_);
}

bool FormField::eraseForward() {
    if (hasSelection()) return eraseRange(selectionStart(), selectionEnd());
    return eraseRange(caret_, next(caret_));
}

size_t FormField::previous(size_t pos) const {
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && IsContinuationByte(text_[pos])) --pos;
    return pos;
}

size_t FormField::next(size_t pos) const {
    if (pos >= text_.size()) return text_.size();
    // NextCodePoint moves pos past exactly one character.
    NextCodePoint(text_, pos);
    return pos;
}

size_t FormField::lineStart(size_t pos) const {
    if (!multiLine_) return 0;
    // The search starts at pos - 1, so a break right at pos ends the current line; in "ab\ncd",
    // pos 3 gives 3.
    size_t nl = pos == 0 ? std::string::npos : text_.rfind('\n', pos - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

size_t FormField::lineEnd(size_t pos) const {
    if (!multiLine_) return text_.size();
    size_t nl = text_.find('\n', pos);
    return nl == std::string::npos ? text_.size() : nl;
}

// The same column (in characters) on the line above or below, or the line's end when it is
// shorter; past the first or last line, the start or end of the text.
size_t FormField::lineAbove(size_t pos, bool up) const {
    size_t start = lineStart(pos);
    size_t column = 0;
    // The column is counted in characters, not bytes.
    for (size_t p = start; p < pos; p = next(p)) ++column;
    size_t target = 0;
    if (up) {
        if (start == 0) return 0;
        target = lineStart(start - 1);
    } else {
        size_t end = lineEnd(pos);
        if (end == text_.size()) return text_.size();
        target = end + 1;
    }
    size_t stop = lineEnd(target);
    // Walks at most column characters and stops at the target line's end when that line is
    // shorter.
    while (column > 0 && target < stop) {
        target = next(target);
        --column;
    }
    return target;
}

void FormField::move(Motion motion, bool extend) {
    size_t to = caret_;
    switch (motion) {
        case Motion::Left:
            // With a selection and no extend, Left collapses to the selection's start rather than
            // moving further.
            to = hasSelection() && !extend ? selectionStart() : previous(caret_);
            break;
        case Motion::Right:
            to = hasSelection() && !extend ? selectionEnd() : next(caret_);
            break;
        case Motion::LineStart:
            to = lineStart(caret_);
            break;
        case Motion::LineEnd:
            to = lineEnd(caret_);
            break;
        case Motion::Up:
            // A one-line field has no other line, so Up and Down go to its start and end.
            to = multiLine_ ? lineAbove(caret_, true) : 0;
            break;
        case Motion::Down:
            to = multiLine_ ? lineAbove(caret_, false) : text_.size();
            break;
    }
    caret_ = to;
    // Extending keeps the anchor, so the selection grows or shrinks from it.
    if (!extend) anchor_ = caret_;
}

void FormField::placeCaret(size_t pos, bool extend) {
    pos = std::min(pos, text_.size());
    while (pos > 0 && pos < text_.size() && IsContinuationByte(text_[pos])) --pos;
    caret_ = pos;
    if (!extend) anchor_ = caret_;
}

void FormField::selectWordAt(size_t pos) {
    placeCaret(pos, false);
    if (text_.empty()) return;
    // At the end of the text the character before the caret decides the word.
    size_t start = caret_ == text_.size() ? previous(caret_) : caret_;
    size_t probe = start;
    const WordClass kind = ClassOf(NextCodePoint(text_, probe));
    size_t end = probe;
    // A sign is selected alone; words and spaces grow both ways while the class stays the same, so
    // in "foo bar" offset 5 selects 4 to 7.
    if (kind != WordClass::Sign) {
        while (start > 0) {
            size_t before = previous(start);
            size_t at = before;
            if (ClassOf(NextCodePoint(text_, at)) != kind) break;
            start = before;
        }
        while (end < text_.size()) {
            size_t after = end;
            if (ClassOf(NextCodePoint(text_, after)) != kind) break;
            end = after;
        }
    }
    anchor_ = start;
    caret_ = end;
}

void FormField::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

}  // namespace webengine
