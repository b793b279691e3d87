// Mouse, wheel, keyboard and focus input of a view, turned into DOM events.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "webengine/js_value.h"
#include "webengine/text_util.h"
#include "webengine/web_view.h"

namespace webengine {

namespace {

// Window message numbers of the mouse messages the host forwards.
constexpr unsigned int kMouseMove = 0x0200;
// Window message numbers of the button messages; the double-click variants are handled as presses.
constexpr unsigned int kLButtonDown = 0x0201;
constexpr unsigned int kLButtonUp = 0x0202;
constexpr unsigned int kLButtonDblClk = 0x0203;
constexpr unsigned int kRButtonDown = 0x0204;
constexpr unsigned int kRButtonUp = 0x0205;
constexpr unsigned int kRButtonDblClk = 0x0206;
constexpr unsigned int kMButtonDown = 0x0207;
constexpr unsigned int kMButtonUp = 0x0208;
constexpr unsigned int kMButtonDblClk = 0x0209;
constexpr unsigned int kMouseLeave = 0x02A3;

// Virtual-key codes with a meaning of their own here.
constexpr unsigned int kVkTab = 0x09;
// Virtual-key codes given DOM key names or default actions below.
constexpr unsigned int kVkReturn = 0x0D;
constexpr unsigned int kVkShift = 0x10;
constexpr unsigned int kVkControl = 0x11;
constexpr unsigned int kVkMenu = 0x12;
constexpr unsigned int kVkSpace = 0x20;
constexpr unsigned int kVkPrior = 0x21;
constexpr unsigned int kVkNext = 0x22;
constexpr unsigned int kVkEnd = 0x23;
constexpr unsigned int kVkHome = 0x24;
constexpr unsigned int kVkLeft = 0x25;
constexpr unsigned int kVkUp = 0x26;
constexpr unsigned int kVkRight = 0x27;
constexpr unsigned int kVkDown = 0x28;

// Limits for counting presses as a double click. Both are compared in CSS pixels, since mouseEvent
// converts the coordinates first.
constexpr int64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;
// CSS pixels scrolled by one arrow key, and the minimum for a page step.
constexpr int kLineScroll = 40;

// Maps a virtual-key code to a DOM key value. Letters are lowercase unless Shift is held. The
// numpad codes 0x60 to 0x69 give digits, and 0x70 to 0x87 give F1 to F24, so 0x7B gives "F12".
// Anything else is "Unidentified".
std::string KeyName(unsigned int vk, bool shift) {
    switch (vk) {
        case 0x08:
            return "Backspace";
        case kVkTab:
            return "Tab";
        case kVkReturn:
            return "Enter";
        case kVkShift:
            return "Shift";
        case kVkControl:
            return "Control";
        case kVkMenu:
            return "Alt";
        case 0x13:
            return "Pause";
        case 0x14:
            return "CapsLock";
        case 0x1B:
            return "Escape";
        case kVkSpace:
            return " ";
        case kVkPrior:
            return "PageUp";
        case kVkNext:
            return "PageDown";
        case kVkEnd:
            return "End";
        case kVkHome:
            return "Home";
        case kVkLeft:
            return "ArrowLeft";
        case kVkUp:
            return "ArrowUp";
        case kVkRight:
            return "ArrowRight";
        case kVkDown:
            return "ArrowDown";
        case 0x2D:
            return "Insert";
        case 0x2E:
            return "Delete";
        case 0x5B:
        case 0x5C:
            return "Meta";
        case 0x5D:
            return "ContextMenu";
        default:
            break;
    }
    if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
    if (vk >= 'A' && vk <= 'Z') {
        return std::string(1, static_cast<char>(shift ? vk : vk - 'A' + 'a'));
    }
    if (vk >= 0x60 && vk <= 0x69) return std::string(1, static_cast<char>('0' + vk - 0x60));
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
    return "Unidentified";
}

// Any tabindex, even a negative one, makes an element focusable. A disabled element never is.
bool IsFocusable(const Node& n) {
    if (!n.isElement()) return false;
    if (n.hasAttribute("disabled")) return false;
    const std::string* tabindex = n.attribute("tabindex");
    if (tabindex != nullptr) return true;
    const std::string& t = n.tag();
    if (t == "a") return n.hasAttribute("href");
    if (t == "input") return AsciiLower(n.attributeOr("type")) != "hidden";
    return t == "button" || t == "select" || t == "textarea";
}

bool IsTabStop(const Node& n) {
    if (!IsFocusable(n)) return false;
    const std::string* tabindex = n.attribute("tabindex");
    // atoi reads non-numeric text as 0, so such an element stays a tab stop. Negative values can
    // still be focused by a click but are skipped by Tab.
    return tabindex == nullptr || std::atoi(tabindex->c_str()) >= 0;
}

// Where the arrows and Space move a caret rather than the page.
bool IsTextField(const Node& n) {
    // Fields that FormField edits, plus elements marked contenteditable with any value but
    // "false".
    if (IsEditableField(n)) return true;
    return n.isElement() && n.attribute("contenteditable") != nullptr &&
           AsciiLower(n.attributeOr("contenteditable")) != "false";
}

bool IsActivatable(const Node& n) {
    if (!n.isElement()) return false;
    const std::string& t = n.tag();
    if (t == "a") return n.hasAttribute("href");
    if (t == "button") return true;
    if (t == "input") {
        std::string type = AsciiLower(n.attributeOr("type"));
        return type == "button" || type == "submit" || type == "reset" || type == "checkbox" ||
               type == "radio";
    }
    return false;
}

// Walks up from a and returns the first node, starting with a itself, whose contains(b) holds.
// Returns null when no such node exists.
Node* CommonAncestor(Node* a, Node* b) {
    for (Node* n = a; n != nullptr; n = n->parent()) {
        if (n->contains(b)) return n;
    }
    return nullptr;
}

}  // namespace

Node* WebView::hitNode(int x, int y) {
    // Layout comes first so the hit test uses current boxes. An id of 0 means nothing was hit.
    updateLayout();
    uint64_t id = renderer_.hitTest(x, y, scrollX_, scrollY_);
    Node* n = id != 0 ? nodeById(id) : nullptr;
    return n;
}

Node* WebView::eventTarget(Node* hit) {
    // A missing or detached hit falls back to body, then to the document element.
    if (hit != nullptr && hit->isConnected()) return hit;
    if (Node* body = document_->body()) return body;
    return document_->documentElement();
}

EventInit WebView::mouseInit(const char* type, int x, int y, int button, unsigned int flags) {
    EventInit init;
    init.type = type;
    init.mouse = true;
    init.clientX = x;
    init.clientY = y;
    init.button = button;
    // DOM button bits: 1 for left, 2 for right, 4 for middle. Alt comes from the tracked key state
    // rather than from the flags.
    init.buttons = ((flags & WV_LBUTTON) ? 1 : 0) | ((flags & WV_RBUTTON) ? 2 : 0) |
                   ((flags & WV_MBUTTON) ? 4 : 0);
    init.ctrlKey = (flags & WV_CONTROL) != 0;
    init.shiftKey = (flags & WV_SHIFT) != 0;
    init.altKey = altDown_;
    return init;
}

// Events go in this order: mouseout, mouseleave from inner to outer, mouseover, then mouseenter
// from outer to inner. relatedTarget names the other node each time.
void WebView::moveHover(Node* target, int x, int y) {
    pointerInside_ = true;
    pointerX_ = x;
    pointerY_ = y;
    // A true result from the renderer asks for a new layout, for example for a style that depends
    // on hover.
    if (renderer_.pointerMoved(x, y, scrollX_, scrollY_)) needsLayout_ = true;
    Node::Ptr next = target != nullptr ? target->ptr() : nullptr;
    if (next == hover_) return;
    Node::Ptr previous = hover_;
    hover_ = next;
    if (!script_) return;
    if (previous && previous->isConnected()) {
        EventInit out = mouseInit("mouseout", x, y, 0, 0);
        out.relatedTarget = next.get();
        script_->dispatch(previous.get(), out);
        // mouseleave goes to each element the pointer left, without bubbling.
        for (Node* n = previous.get(); n != nullptr && n->isElement(); n = n->parent()) {
            if (next && n->contains(next.get())) break;
            EventInit leave = mouseInit("mouseleave", x, y, 0, 0);
            leave.bubbles = false;
            leave.cancelable = false;
            leave.relatedTarget = next.get();
            script_->dispatch(n, leave);
        }
    }
    if (next && next->isConnected()) {
        EventInit over = mouseInit("mouseover", x, y, 0, 0);
        over.relatedTarget = previous.get();
        script_->dispatch(next.get(), over);
        std::vector<Node*> entered;
        for (Node* n = next.get(); n != nullptr && n->isElement(); n = n->parent()) {
            if (previous && n->contains(previous.get())) break;
            entered.push_back(n);
        }
        // entered was collected from the inside out, so it is walked in reverse to enter the
        // outermost element first.
        for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
            EventInit enter = mouseInit("mouseenter", x, y, 0, 0);
            enter.bubbles = false;
            enter.cancelable = false;
            enter.relatedTarget = previous.get();
            script_->dispatch(*it, enter);
        }
    }
}

bool WebView::mouseEvent(unsigned int message, int x, int y, unsigned int flags) {
    if (!script_) return false;
    // Coordinates become CSS pixels before any hit test. The scope defers loading, navigation and
    // destruction that listeners ask for until the outermost call returns.
    CallScope scope(*this);
    x = cssPixel(x);
    y = cssPixel(y);
    // Leaving the view sends mouseleave to every element ancestor of the hovered node, with no
    // relatedTarget.
    if (message == kMouseLeave) {
        pointerInside_ = false;
        if (renderer_.pointerLeft()) needsLayout_ = true;
        if (hover_ && hover_->isConnected() && script_) {
            Node::Ptr previous = hover_;
            hover_.reset();
            script_->dispatch(previous.get(), mouseInit("mouseout", x, y, 0, flags));
            for (Node* n = previous.get(); n != nullptr && n->isElement(); n = n->parent()) {
                EventInit leave = mouseInit("mouseleave", x, y, 0, flags);
                leave.bubbles = false;
                leave.cancelable = false;
                script_->dispatch(n, leave);
            }
        }
        hover_.reset();
        return true;
    }

    int button = -1;
    bool down = false;
    bool up = false;
    bool dbl = false;
    // The host's double-click messages count as presses with dbl set. Button numbers follow the
    // DOM: 0 is left, 1 is middle, 2 is right.
    switch (message) {
        case kMouseMove:
            break;
        case kLButtonDblClk:
            dbl = true;
            [[fallthrough]];
        case kLButtonDown:
            button = 0;
            down = true;
            break;
        case kRButtonDblClk:
            dbl = true;
            [[fallthrough]];
        case kRButtonDown:
            button = 2;
            down = true;
            break;
        case kMButtonDblClk:
            dbl = true;
            [[fallthrough]];
        case kMButtonDown:
            button = 1;
            down = true;
            break;
        case kLButtonUp:
            button = 0;
            up = true;
            break;
        case kRButtonUp:
            button = 2;
            up = true;
            break;
        case kMButtonUp:
            button = 1;
            up = true;
            break;
        default:
            return false;
    }

    // The reference keeps the target alive through the dispatches below, even if listeners remove
    // it.
    Node::Ptr target = eventTarget(hitNode(x, y))->ptr();
    moveHover(target.get(), x, y);

    if (!down && !up) {
        script_->dispatch(target.get(), mouseInit("mousemove", x, y, 0, flags));
        // A drag that started in the focused field selects in it.
        if (selectingWithMouse_ && (flags & WV_LBUTTON) != 0 && script_) fieldMouse(x, y, true);
        return true;
    }

    if (down) {
        // Two presses of the same button close in time and place count as a double click.
        int64_t now = NowMs();
        bool again = button == lastDownButton_ && now - lastDownTime_ <= kDoubleClickMs &&
                     std::abs(x - lastDownX_) <= kDoubleClickSlop &&
                     std::abs(y - lastDownY_) <= kDoubleClickSlop;
        clickCount_ = again ? clickCount_ + 1 : 1;
        // A double-click message from the host means at least 2, even when the timing or distance
        // check failed.
        if (dbl && clickCount_ < 2) clickCount_ = 2;
        lastDownButton_ = button;
        lastDownTime_ = now;
        lastDownX_ = x;
        lastDownY_ = y;
        EventInit init = mouseInit("mousedown", x, y, button, flags);
        init.detail = clickCount_;
        bool proceed = script_->dispatch(target.get(), init);
        // A listener may have replaced the page, so the script host is checked again after each
        // dispatch.
        if (!script_) return true;
        if (button == 0) {
            pressed_ = target;
            if (renderer_.buttonDown(x, y, scrollX_, scrollY_)) needsLayout_ = true;
            // Focus moves only when mousedown was not cancelled. It goes to the nearest focusable
            // element at or above the target, or null when there is none.
            if (proceed) {
                Node* focusTarget = nullptr;
                for (Node* n = target.get(); n != nullptr; n = n->parent()) {
                    if (IsFocusable(*n)) {
                        focusTarget = n;
                        break;
                    }
                }
                setFocusedNode(focusTarget);
                // Focus listeners may have moved focus elsewhere, so the field is edited only if
                // it really holds focus.
                if (focusTarget != nullptr && focusTarget == focusedNode() &&
                    IsEditableField(*focusTarget)) {
                    fieldMouse(x, y, (flags & WV_SHIFT) != 0);
                    if (clickCount_ == 2) selectWordInField();
                    // Only a single press starts a drag selection. A double press selects the word
                    // instead.
                    selectingWithMouse_ = clickCount_ == 1;
                }
            }
        }
        return true;
    }

    EventInit init = mouseInit("mouseup", x, y, button, flags);
    init.detail = clickCount_;
    bool proceed = script_->dispatch(target.get(), init);
    if (!script_) return true;
    // For the right button, the result tells the host whether the page cancelled mouseup.
    if (button == 2) return !proceed;
    if (button != 0) return true;
    selectingWithMouse_ = false;
    if (renderer_.buttonUp(x, y, scrollX_, scrollY_)) needsLayout_ = true;
    Node::Ptr pressed = std::move(pressed_);
    pressed_.reset();
    if (!pressed || !pressed->isConnected() || !target->isConnected()) return true;
    // The click goes to the nearest common ancestor of the pressed and released nodes. A press on
    // one child and a release on its sibling clicks their parent.
    Node* clickTarget = CommonAncestor(pressed.get(), target.get());
    if (clickTarget == nullptr || !clickTarget->isElement()) return true;
    Node::Ptr keep = clickTarget->ptr();
    EventInit click = mouseInit("click", x, y, 0, flags);
    click.detail = clickCount_;
    if (script_->dispatch(keep.get(), click)) clickDefault(keep.get());
    // dblclick follows the click only at a count of exactly 2, so a triple press sends none.
    if (clickCount_ == 2 && script_ && keep->isConnected()) {
        EventInit dblclick = mouseInit("dblclick", x, y, 0, flags);
        dblclick.detail = 2;
        script_->dispatch(keep.get(), dblclick);
    }
    return true;
}

// Walks up from the target. The first checkbox, radio or link found decides the action. Other
// inputs are passed over, and a disabled box stops the walk.
void WebView::clickDefault(Node* target) {
    for (Node* n = target; n != nullptr; n = n->parent()) {
        if (!n->isElement()) continue;
        if (n->tag() == "input") {
            std::string type = AsciiLower(n->attributeOr("type"));
            if (type != "checkbox" && type != "radio") continue;
            if (n->hasAttribute("disabled")) return;
            Node::Ptr keep = n->ptr();
            if (type == "checkbox") {
                if (n->hasAttribute("checked")) {
                    n->removeAttribute("checked");
                } else {
                    n->setAttribute("checked", "");
                }
            } else {
                // Clicking a radio that is already checked changes nothing and sends no events.
                if (n->hasAttribute("checked")) return;
                std::string name = n->attributeOr("name");
                // A radio without a name unchecks no others.
                if (!name.empty()) {
                    std::vector<Node*> group;
                    ForEachInTree(document_->root(), [&](Node* other) {
                        if (other->isElement() && other->tag() == "input" &&
                            AsciiLower(other->attributeOr("type")) == "radio" &&
                            other->attributeOr("name") == name)
                            group.push_back(other);
                        return true;
                    });
                    for (Node* other : group) other->removeAttribute("checked");
                }
                n->setAttribute("checked", "");
            }
            if (!script_) return;
            EventInit input;
            input.type = "input";
            input.cancelable = false;
            script_->dispatch(keep.get(), input);
            // The same init is reused for change, so change is also not cancelable.
            input.type = "change";
            if (script_) script_->dispatch(keep.get(), input);
            return;
        }
        if (n->tag() == "a" && n->hasAttribute("href")) {
            navigate(n->attributeOr("href"));
            return;
        }
    }
}

bool WebView::contextMenuEvent(int x, int y, unsigned int flags) {
    if (!script_) return false;
    CallScope scope(*this);
    Node* target = nullptr;
    int cx = x, cy = y;
    // The host passes (-1, -1) for a menu opened from the keyboard. The event then reports (0, 0).
    if (x == -1 && y == -1) {
        // From the keyboard: the menu belongs to the focused element.
        target = eventTarget(focusedNode());
        cx = 0;
        cy = 0;
    } else {
        cx = cssPixel(x);
        cy = cssPixel(y);
        target = eventTarget(hitNode(cx, cy));
    }
    Node::Ptr keep = target->ptr();
    EventInit init = mouseInit("contextmenu", cx, cy, 2, flags);
    script_->dispatch(keep.get(), init);
    return true;
}

bool WebView::scrollBy(int dx, int dy) {
    // Returns whether the position actually moved, since scrollTo may not move to the exact place
    // asked for.
    int oldX = scrollX_, oldY = scrollY_;
    scrollTo(scrollX_ + dx, scrollY_ + dy);
    return oldX != scrollX_ || oldY != scrollY_;
}

bool WebView::mouseWheel(int x, int y, int delta, unsigned int flags) {
    if (!script_) return false;
    CallScope scope(*this);
    x = cssPixel(x);
    y = cssPixel(y);
    Node::Ptr target = eventTarget(hitNode(x, y))->ptr();
    // One notch (120) scrolls 100 pixels; a positive delta turns the wheel away from the user.
    double deltaY = -static_cast<double>(delta) * 100.0 / 120.0;
    EventInit init = mouseInit("wheel", x, y, 0, flags);
    init.wheel = true;
    init.deltaY = deltaY;
    bool proceed = script_->dispatch(target.get(), init);
    if (!script_) return true;
    if (!proceed) return true;
    // The cast drops the fraction toward zero, so a delta of 60 scrolls by -50.
    return scrollBy(0, static_cast<int>(deltaY));
}

EventInit WebView::keyInit(const char* type, unsigned int code, unsigned int flags) {
    EventInit init;
    init.type = type;
    init.keyboard = true;
    init.keyCode = static_cast<int>(code);
    init.key = KeyName(code, shiftDown_);
    init.repeat = (flags & WV_REPEAT) != 0;
    init.ctrlKey = ctrlDown_;
    init.shiftKey = shiftDown_;
    init.altKey = altDown_;
    return init;
}

// Tab stops are taken in document order, and tabindex values do not reorder them. Focus wraps at
// either end. With no focus among the stops, it goes to the first stop, or the last when moving
// backwards.
bool WebView::moveFocus(bool backwards) {
    std::vector<Node*> stops;
    ForEachInTree(document_->root(), [&](Node* n) {
        if (IsTabStop(*n)) stops.push_back(n);
        return true;
    });
    if (stops.empty()) return false;
    Node* current = focusedNode();
    auto at = std::find(stops.begin(), stops.end(), current);
    Node* next = nullptr;
    if (at == stops.end()) {
        next = backwards ? stops.back() : stops.front();
    } else if (backwards) {
        next = at == stops.begin() ? stops.back() : *(at - 1);
    } else {
        next = (at + 1) == stops.end() ? stops.front() : *(at + 1);
    }
    setFocusedNode(next);
    // A field reached with Tab has its text selected, ready to be typed over.
    if (FormField* field = editingField()) {
        field->selectAll();
        restartCaretBlink();
    }
    return true;
}

bool WebView::dispatchKey(const char* type, unsigned int code, unsigned int flags, bool down) {
    // Modifier state changes before the dispatch, so the Shift key's own keydown reports shiftKey
    // true and its keyup reports false.
    if (code == kVkShift) shiftDown_ = down;
    if (code == kVkControl) ctrlDown_ = down;
    if (code == kVkMenu) altDown_ = down;
    Node::Ptr target = eventTarget(focusedNode())->ptr();
    bool proceed = script_->dispatch(target.get(), keyInit(type, code, flags));
    // A listener may have replaced the page.
    return proceed && script_;
}

// Enter (or Space) on a focused button or link: a click, then what a click does.
void WebView::activateByKey(Node* focused) {
    Node::Ptr keep = focused->ptr();
    EventInit click = mouseInit("click", 0, 0, 0, 0);
    // A detail of 0 marks a click that no pointer press made. Its coordinates are all 0.
    click.detail = 0;
    if (script_->dispatch(keep.get(), click)) clickDefault(keep.get());
}

// An assistive technology's click: the focus moves as a mouse click would move it, then the
// element is activated as Enter activates it.
bool WebView::activateElement(uint64_t nodeId) {
    if (!script_ || hasPendingLoad_) return false;
    CallScope scope(*this);
    updateLayout();
    Node* node = nodeById(nodeId);
    if (node == nullptr || !node->isElement() || !node->isConnected()) return false;
    if (node->hasAttribute("disabled") ||
        AsciiLower(node->attributeOr("aria-disabled")) == "true") {
        return false;
    }
    Node::Ptr keep = node->ptr();
    // Focus goes to the first focusable element at or above the node. With none, focus is left
    // unchanged, whereas a mouse press clears it.
    for (Node* n = node; n != nullptr; n = n->parent()) {
        if (!IsFocusable(*n)) continue;
        setFocusedNode(n);
        break;
    }
    if (!script_ || !keep->isConnected()) return true;
    activateByKey(keep.get());
    return true;
}

// focus and blur do not bubble and cannot be cancelled.
void WebView::dispatchFocusChange(Node* node, const char* type) {
    EventInit init;
    init.type = type;
    init.bubbles = false;
    init.cancelable = false;
    script_->dispatch(node, init);
}

// Handling runs in order: keydown to the page, then the focused field, then the view's defaults. A
// cancelled keydown counts as handled. False tells the host the key was not used.
bool WebView::keyDown(unsigned int virtualKeyCode, unsigned int flags, bool) {
    if (!script_) return false;
    CallScope scope(*this);
    if (!dispatchKey("keydown", virtualKeyCode, flags, true)) return true;
    if (fieldKeyDown(virtualKeyCode)) return true;
    Node* focused = focusedNode();
    // Inside text, the arrows, Home, End and Space belong to the caret rather than to scrolling.
    bool inText = focused != nullptr && IsTextField(*focused);
    switch (virtualKeyCode) {
        case kVkTab:
            return moveFocus(shiftDown_);
        case kVkReturn:
            if (focused == nullptr || !IsActivatable(*focused)) return false;
            activateByKey(focused);
            return true;
        case kVkUp:
            return !inText && scrollBy(0, -kLineScroll);
        case kVkDown:
            return !inText && scrollBy(0, kLineScroll);
        case kVkLeft:
            return !inText && scrollBy(-kLineScroll, 0);
        case kVkRight:
            return !inText && scrollBy(kLineScroll, 0);
        case kVkPrior:
            // A page step is 7/8 of the view height, but at least one line. A height of 800 steps
            // 700; a height of 20 steps 40.
            return scrollBy(0, -std::max(height_ * 7 / 8, kLineScroll));
        case kVkNext:
            return scrollBy(0, std::max(height_ * 7 / 8, kLineScroll));
        case kVkHome:
            return !inText && scrollBy(0, -scrollY_);
        case kVkEnd:
            // Scrolls by the whole content height, which is at least the distance to the bottom
            // from any position.
            return !inText && scrollBy(0, renderer_.contentHeight());
        case kVkSpace:
            // In text, or on a button or link, Space is left to keypress typing or to activation
            // on keyup.
            if (inText || (focused != nullptr && IsActivatable(*focused))) return false;
            return scrollBy(0, (shiftDown_ ? -1 : 1) * std::max(height_ * 7 / 8, kLineScroll));
        default:
            return false;
    }
}

bool WebView::keyUp(unsigned int virtualKeyCode, unsigned int flags, bool) {
    if (!script_) return false;
    CallScope scope(*this);
    if (!dispatchKey("keyup", virtualKeyCode, flags, false)) return true;
    Node* focused = focusedNode();
    // A space released on a button or link activates it, as a click would.
    if (virtualKeyCode != kVkSpace || focused == nullptr || !IsActivatable(*focused)) return false;
    activateByKey(focused);
    return true;
}

bool WebView::keyPress(unsigned int charCode, unsigned int flags, bool) {
    if (!script_) return false;
    CallScope scope(*this);
    Node::Ptr target = eventTarget(focusedNode())->ptr();
    EventInit init = keyInit("keypress", charCode, flags);
    init.keyCode = static_cast<int>(charCode);
    init.charCode = static_cast<int>(charCode);
    // The key value is the character's UTF-8 text. Control characters and lone surrogate halves
    // give "Unidentified".
    if (charCode == '\r') {
        init.key = "Enter";
    } else if (charCode >= 0x20 && charCode <= 0x10FFFF &&
               !(charCode >= 0xD800 && charCode <= 0xDFFF)) {
        init.key.clear();
        AppendUtf8(init.key, static_cast<char32_t>(charCode));
    } else {
        init.key = "Unidentified";
    }
    // Typing into a field happens only when keypress was not cancelled and the page is still
    // there.
    if (!script_->dispatch(target.get(), init) || !script_) return true;
    return fieldKeyPress(charCode);
}

void WebView::focus() {
    CallScope scope(*this);
    // Calling focus again changes nothing. The window gets focus first, then the focused element.
    if (viewFocused_) return;
    viewFocused_ = true;
    restartCaretBlink();
    if (!script_) return;
    script_->dispatchToWindow("focus");
    Node* n = focusedNode();
    if (n != nullptr && script_) dispatchFocusChange(n, "focus");
}

void WebView::unfocus() {
    CallScope scope(*this);
    if (!viewFocused_) return;
    viewFocused_ = false;
    // Key releases may go elsewhere while the view lacks focus, so the modifiers are cleared
    // rather than left stuck.
    shiftDown_ = ctrlDown_ = altDown_ = false;
    selectingWithMouse_ = false;
    if (editingNode_) {
        // The field is redrawn without its caret, since fieldLook shows the caret only while the
        // view has focus.
        renderer_.fieldChanged(editingNode_->id());
        needsPaint_ = true;
    }
    if (!script_) return;
    if (Node* n = focusedNode()) dispatchFocusChange(n, "blur");
    if (script_) script_->dispatchToWindow("blur");
}

wvRect WebView::getCaret() {
    wvRect none{0, 0, 0, 0};
    if (!viewFocused_) return none;
    CallScope scope(*this);
    updateLayout();
    if (editingField() == nullptr) return none;
    Box caret;
    if (!renderer_.fieldCaret(editingNode_->id(), caret)) return none;
    // In device pixels, grown outwards to whole ones.
    const int left = static_cast<int>(std::floor((caret.x - scrollX_) * scale_));
    const int top = static_cast<int>(std::floor((caret.y - scrollY_) * scale_));
    const int right = static_cast<int>(std::ceil((caret.x + caret.w - scrollX_) * scale_));
    const int bottom = static_cast<int>(std::ceil((caret.y + caret.h - scrollY_) * scale_));
    return wvRect{left, top, right - left, bottom - top};
}

}  // namespace webengine
