// Typing into text fields: keys, characters, the mouse and the clipboard edit the focused
// field; its value stays the element's (what script reads), with input and change events.
#include <algorithm>

#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "webengine/text_util.h"
#include "webengine/web_view.h"

namespace webengine {

namespace {

// Half the blink period: blinkCaret shows the caret during even multiples of this since the last
// restart and hides it during odd ones.
constexpr int64_t kCaretBlinkMs = 530;
// A paste larger than this is not read (a field holds at most FormField::kMaxTextBytes).
constexpr size_t kMaxPasteUnits = FormField::kMaxTextBytes;

// Virtual-key codes the focused field acts on itself.
constexpr unsigned int kVkBack = 0x08;
constexpr unsigned int kVkReturn = 0x0D;
constexpr unsigned int kVkEnd = 0x23;
constexpr unsigned int kVkHome = 0x24;
constexpr unsigned int kVkLeft = 0x25;
constexpr unsigned int kVkUp = 0x26;
constexpr unsigned int kVkRight = 0x27;
constexpr unsigned int kVkDown = 0x28;
constexpr unsigned int kVkDelete = 0x2E;

// The type is trimmed and lowercased first, so a type of " Password " also counts as a password.
bool IsPassword(const Node& field) {
    return AsciiLower(TrimAscii(field.attributeOr("type"))) == "password";
}

// Either attribute blocks typing, erasing, paste and the erasing part of cut, but not caret moves,
// selection or copy.
bool IsReadOnly(const Node& field) {
    return field.hasAttribute("readonly") || field.hasAttribute("disabled");
}

// A password shows one bullet a character: offsets into the value map to offsets into the
// bullets by counting characters.
constexpr std::string_view kBullet = "\u2022";

// Counts the code points that begin before a byte offset. Example: in "aé", where é takes two
// UTF-8 bytes, byte offset 3 gives 2. An offset past the end counts the whole text.
size_t CharactersBefore(const std::string& text, size_t offset) {
    size_t count = 0;
    size_t pos = 0;
    while (pos < offset && pos < text.size()) {
        NextCodePoint(text, pos);
        ++count;
    }
    return count;
}

// The inverse of CharactersBefore: the byte offset where the character at that index begins. An
// index past the last character gives text.size().
size_t OffsetOfCharacter(const std::string& text, size_t index) {
    size_t pos = 0;
    while (index-- > 0 && pos < text.size()) NextCodePoint(text, pos);
    return pos;
}

}  // namespace

// Enters the field afresh whenever focus has moved to another field or there is no editing state.
// The length limit is read again on every call, so a changed maxlength applies at once.
FormField* WebView::editingField() {
    Node* focused = focusedNode();
    if (focused == nullptr || !IsEditableField(*focused)) return nullptr;
    if (editingNode_.get() != focused || !editing_) enterField(focused);
    // Script may have set the value meanwhile: the caret then goes to its end.
    std::string value = FieldValue(*focused);
    // An unchanged value keeps the caret and selection as they are. Only a value that differs
    // resets the editing state.
    if (value != editing_->text()) editing_->reset(std::move(value));
    editing_->setMaxLength(FieldMaxLength(*focused));
    return editing_.get();
}

void WebView::enterField(Node* field) {
    editingNode_ = field->ptr();
    editing_ = std::make_unique<FormField>(IsMultiLineField(*field), FieldMaxLength(*field));
    // This is the value dispatchChangeIfEdited compares against when the field is left or Enter is
    // pressed.
    valueAtFocus_ = FieldValue(*field);
    editing_->reset(valueAtFocus_);
    selectingWithMouse_ = false;
    restartCaretBlink();
}

void WebView::leaveField() {
    if (!editingNode_) return;
    // The moved pointer keeps the node alive, so its id can still be given to the renderer for a
    // redraw without the caret.
    Node::Ptr left = std::move(editingNode_);
    editingNode_.reset();
    editing_.reset();
    selectingWithMouse_ = false;
    renderer_.fieldChanged(left->id());
    needsPaint_ = true;
}

// A field left with another value than it had on entering tells the page once.
void WebView::dispatchChangeIfEdited() {
    if (!editingNode_ || !editingNode_->isConnected() || !script_) return;
    std::string value = FieldValue(*editingNode_);
    // Storing the new value means a second call without further edits dispatches nothing, so Enter
    // followed by leaving the field gives one change event.
    if (value == valueAtFocus_) return;
    valueAtFocus_ = value;
    EventInit change;
    change.type = "change";
    change.cancelable = false;
    // The extra reference keeps the node alive through the dispatch, even if a listener moves
    // focus and clears editingNode_.
    Node::Ptr keep = editingNode_;
    script_->dispatch(keep.get(), change);
}

// The caret is made visible at once after every edit or move, so it never disappears while the
// user types or moves it.
void WebView::restartCaretBlink() {
    caretBlinkStart_ = NowMs();
    caretOn_ = true;
    if (!editingNode_) return;
    renderer_.fieldChanged(editingNode_->id());
    needsPaint_ = true;
}

void WebView::blinkCaret() {
    if (!editingNode_ || !viewFocused_ || editingField() == nullptr) return;
    // Example: 1200 ms after a restart, 1200 / 530 = 2, which is even, so the caret is on. After
    // 600 ms the result is 1, so it is off.
    bool on = ((NowMs() - caretBlinkStart_) / kCaretBlinkMs) % 2 == 0;
    if (on == caretOn_) return;
    caretOn_ = on;
    renderer_.fieldChanged(editingNode_->id());
    needsPaint_ = true;
}

// Called by the renderer to learn how to draw a field. Editing state is used only while its text
// still matches the element's value. Otherwise the caret is drawn at the end of the value with
// nothing selected.
bool WebView::fieldLook(uint64_t nodeId, FieldLook& look) {
    Node* field = nodeById(nodeId);
    if (field == nullptr || !IsEditableField(*field)) return false;
    std::string value = FieldValue(*field);
    const bool editing = editingNode_.get() == field && editing_ && editing_->text() == value;
    look.disabled = field->hasAttribute("disabled");
    look.focused = editingNode_.get() == field && viewFocused_;
    look.caretShown = look.focused && caretOn_ && !IsReadOnly(*field);
    // An empty value with a non-empty placeholder shows the placeholder. The caret and selection
    // offsets are then left unset.
    if (value.empty()) {
        const std::string* placeholder = field->attribute("placeholder");
        if (placeholder != nullptr && !placeholder->empty()) {
            look.text = *placeholder;
            look.placeholder = true;
            return true;
        }
    }
    size_t caret = editing ? editing_->caret() : value.size();
    size_t start = editing ? editing_->selectionStart() : caret;
    size_t end = editing ? editing_->selectionEnd() : caret;
    if (!IsPassword(*field)) {
        look.text = std::move(value);
    } else {
        size_t characters = CharactersBefore(value, value.size());
        for (size_t i = 0; i < characters; ++i) look.text += kBullet;
        caret = CharactersBefore(value, caret) * kBullet.size();
        start = CharactersBefore(value, start) * kBullet.size();
        end = CharactersBefore(value, end) * kBullet.size();
    }
    look.caret = caret;
    look.selectionStart = start;
    look.selectionEnd = end;
    return true;
}

// The element is given the new value before the input event, so listeners read the edited text.
// The node reference keeps it alive through the dispatch.
void WebView::commitEdit(bool changed) {
    restartCaretBlink();
    if (!changed || !editingNode_) return;
    Node::Ptr field = editingNode_;
    SetFieldValue(*field, editing_->text());
    if (!script_) return;
    EventInit input;
    input.type = "input";
    input.cancelable = false;
    script_->dispatch(field.get(), input);
}

void WebView::copySelection(bool cut) {
    FormField* field = editingField();
    // A password is never handed out.
    if (field == nullptr || !field->hasSelection() || IsPassword(*editingNode_)) return;
    std::wstring wide = Utf8ToWide(field->selectedText());
    // GMEM_FIXED makes the handle usable as a pointer. The size includes the terminating null,
    // which the copy below also writes.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, (wide.size() + 1) * sizeof(wchar_t));
    if (memory == nullptr) return;
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(memory));
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it takes it.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
    // The text is copied before it is erased. In a read-only field a cut only copies.
    if (cut && !IsReadOnly(*editingNode_)) commitEdit(field->eraseBackward());
}

void WebView::pasteClipboard() {
    FormField* field = editingField();
    if (field == nullptr || IsReadOnly(*editingNode_)) return;
    if (!OpenClipboard(nullptr)) return;
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const auto* wide = static_cast<const wchar_t*>(data);
        // GlobalSize counts bytes, so it is divided into UTF-16 units and capped. The text ends at
        // the first null within that range.
        size_t units = std::min(GlobalSize(data) / sizeof(wchar_t), kMaxPasteUnits);
        text.assign(wide, std::find(wide, wide + units, L'\0'));
    }
    CloseClipboard();
    if (!text.empty()) commitEdit(field->replaceSelection(WideToUtf8(text)));
}

// Returns true when the field consumed the key, which stops keyDown. False leaves Tab, Enter and
// page keys to the view.
bool WebView::fieldKeyDown(unsigned int vk) {
    FormField* field = editingField();
    if (field == nullptr) return false;
    const bool writable = !IsReadOnly(*editingNode_);
    using Motion = FormField::Motion;
    auto moveCaret = [&](Motion motion) {
        field->move(motion, shiftDown_);
        restartCaretBlink();
        return true;
    };
    // Shortcuts apply only with Ctrl and without Alt, so Ctrl+Alt combinations fall through to the
    // keys below.
    if (ctrlDown_ && !altDown_) {
        switch (vk) {
            case 'A':
                field->selectAll();
                restartCaretBlink();
                return true;
            case 'C':
                copySelection(false);
                return true;
            case 'X':
                copySelection(true);
                return true;
            case 'V':
                pasteClipboard();
                return true;
            default:
                break;
        }
    }
    switch (vk) {
        // Backspace and Delete count as consumed even in read-only fields, so they never reach the
        // view's own key handling.
        case kVkBack:
            if (writable) commitEdit(field->eraseBackward());
            return true;
        case kVkDelete:
            if (writable) commitEdit(field->eraseForward());
            return true;
        case kVkLeft:
            return moveCaret(Motion::Left);
        case kVkRight:
            return moveCaret(Motion::Right);
        case kVkUp:
            return moveCaret(Motion::Up);
        case kVkDown:
            return moveCaret(Motion::Down);
        case kVkHome:
            return moveCaret(Motion::LineStart);
        case kVkEnd:
            return moveCaret(Motion::LineEnd);
        // Returns false so keyDown can still handle Enter after the change event.
        case kVkReturn:
            // Enter commits a single line, as a browser does before submitting.
            if (!IsMultiLineField(*editingNode_)) dispatchChangeIfEdited();
            return false;
        default:
            return false;
    }
}

bool WebView::fieldKeyPress(unsigned int charCode) {
    FormField* field = editingField();
    if (field == nullptr || IsReadOnly(*editingNode_)) return false;
    // Characters beyond the first plane come as two UTF-16 halves.
    if (charCode >= 0xD800 && charCode <= 0xDBFF) {
        highSurrogate_ = charCode;
        return true;
    }
    char32_t cp = charCode;
    if (charCode >= 0xDC00 && charCode <= 0xDFFF) {
        // A low surrogate with no high half before it is refused.
        if (highSurrogate_ == 0) return false;
        cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (charCode - 0xDC00);
    }
    highSurrogate_ = 0;
    // Enter arrives as '\r'. Only a multi-line field turns it into '\n'. A single-line field
    // refuses it as a control character.
    const bool lineBreak = cp == '\r' && IsMultiLineField(*editingNode_);
    // Control characters, DEL and values beyond Unicode are not typed, and the key is reported
    // unconsumed.
    if (!lineBreak && (cp < 0x20 || cp == 0x7F || cp > 0x10FFFF)) return false;
    std::string typed;
    AppendUtf8(typed, lineBreak ? U'\n' : cp);
    commitEdit(field->replaceSelection(typed));
    return true;
}

// A press in the focused field puts the caret there (extend: Shift, or a drag that selects).
void WebView::fieldMouse(int x, int y, bool extend) {
    FormField* field = editingField();
    size_t shown = 0;
    // The renderer maps the point to a byte offset in the text as shown, which is bullets for a
    // password.
    if (field == nullptr ||
        !renderer_.fieldOffsetAt(editingNode_->id(), x, y, scrollX_, scrollY_, shown)) {
        return;
    }
    size_t offset = shown;
    if (IsPassword(*editingNode_)) {
        // A shown offset in bullet bytes becomes a character index. Example: 6 / 3 = 2, which maps
        // to the byte where the value's third character begins.
        offset = OffsetOfCharacter(field->text(), shown / kBullet.size());
    } else if (field->text().empty()) {
        offset = 0;  // the placeholder is shown
    }
    field->placeCaret(offset, extend);
    restartCaretBlink();
}

void WebView::selectWordInField() {
    FormField* field = editingField();
    if (field == nullptr) return;
    // A password's words are not told apart.
    if (IsPassword(*editingNode_)) {
        field->selectAll();
    } else {
        // The word chosen is the one at the caret, which fieldMouse has just placed at the click.
        field->selectWordAt(field->caret());
    }
    restartCaretBlink();
}

}  // namespace webengine
