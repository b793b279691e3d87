// One page view: the document, its script, its layout and the bitmap it is drawn into.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "webengine/dom.h"
#include "webengine/field_element.h"
#include "webengine/form_field.h"
#include "webengine/page_renderer.h"
#include "webengine/script_host.h"
#include "webengine/view_surface.h"
#include "webengine/web_engine.h"

namespace webengine {

class WebView final : public wvWebView, public ScriptHostClient, private FieldLookSource {
  public:
    WebView();

    // wvWebView
    void loadFile(const wchar_t* filename) override;
    void resize(int width, int height) override;
    void setDeviceScale(double scale) override;
    void tick() override;
    HDC getViewDC() override;
    bool mouseEvent(unsigned int message, int x, int y, unsigned int flags) override;
    bool contextMenuEvent(int x, int y, unsigned int flags) override;
    bool mouseWheel(int x, int y, int delta, unsigned int flags) override;
    bool keyUp(unsigned int virtualKeyCode, unsigned int flags, bool systemKey) override;
    bool keyDown(unsigned int virtualKeyCode, unsigned int flags, bool systemKey) override;
    bool keyPress(unsigned int charCode, unsigned int flags, bool systemKey) override;
    void focus() override;
    void unfocus() override;
    wvRect getCaret() override;
    jsValue runJS(const wchar_t* script) override;
    jsExecState globalExec() override;
    void setClientHandler(const wvClientHandler* handler) override;
    void setBufHandler(_wvBufHandler* handler) override;
    std::shared_ptr<const AccessiblePage> accessiblePage() override;
    bool activateElement(uint64_t nodeId) override;

    // Destroys now, or once the outermost call into the view has returned.
    void destroy();

    // The drawn view (for the engine's own tests and tools).
    cairo_surface_t* surface() { return surface_.image(); }
    ScriptHost* script() { return script_.get(); }
    const PageRenderer::WorkDone& renderWork() const { return renderer_.workDone(); }

  private:
    ~WebView() override;

    // Counts nested calls into the view; work that would pull the page from under a running
    // script (loading, navigation, destruction) waits until the outermost call ends.
    class CallScope {
      public:
        explicit CallScope(WebView& view);
        ~CallScope();

      private:
        WebView& view_;
    };

    // ScriptHostClient
    void flushLayout() override;
    bool elementBox(uint64_t nodeId, Box& box) override;
    void scrollPosition(int& x, int& y) override;
    void scrollTo(int x, int y) override;
    void viewSize(int& width, int& height) override;
    double deviceScale() override { return scale_; }
    std::string pageUrl() override;
    void navigate(const std::string& url) override;
    void setFocusedNode(Node* node) override;
    Node* focusedNode() override;
    bool viewHasFocus() override;

    void load(const std::string& url);
    void unloadPage();
    void runPageScripts();
    void afterOutermostCall();
    // The CSS viewport for the device size at the scale, and what a change of it asks for.
    void fitViewport();
    // A device pixel's place in CSS pixels.
    int cssPixel(int device) const;
    void updateLayout();
    void paint();
    void reportTitle();
    Node* nodeById(uint64_t id);
    Node* hitNode(int x, int y);
    Node* eventTarget(Node* hit);
    void moveHover(Node* target, int x, int y);
    void clickDefault(Node* target);
    bool scrollBy(int dx, int dy);
    bool moveFocus(bool backwards);
    EventInit mouseInit(const char* type, int x, int y, int button, unsigned int flags);
    EventInit keyInit(const char* type, unsigned int code, unsigned int flags);
    // Dispatches a key event with the modifier state updated; false when a listener cancelled
    // it or the page went away meanwhile.
    bool dispatchKey(const char* type, unsigned int code, unsigned int flags, bool down);
    void activateByKey(Node* focused);
    void dispatchFocusChange(Node* node, const char* type);

    // Typing into text fields (web_view_fields.cpp).
    bool fieldLook(uint64_t nodeId, FieldLook& look) override;
    // The field being typed into, brought in step with its value; null when none has focus.
    FormField* editingField();
    void enterField(Node* field);
    void leaveField();
    void dispatchChangeIfEdited();
    void restartCaretBlink();
    void blinkCaret();
    bool fieldKeyDown(unsigned int virtualKeyCode);
    bool fieldKeyPress(unsigned int charCode);
    void fieldMouse(int x, int y, bool extend);
    void selectWordInField();
    // Puts the edited text into the element and tells the page; false when it did not change.
    void commitEdit(bool changed);
    void copySelection(bool cut);
    void pasteClipboard();

    std::unique_ptr<Document> document_;
    std::unique_ptr<ScriptHost> script_;
    PageRenderer renderer_;
    ViewSurface surface_;
    std::string url_;
    std::string reportedTitle_;
    std::wstring wideText_;
    const wvClientHandler* client_ = nullptr;
    _wvBufHandler* bufHandler_ = nullptr;

    // The view in CSS pixels (what the page is laid out for) and in device pixels.
    int width_ = 0;
    int height_ = 0;
    int deviceWidth_ = 0;
    int deviceHeight_ = 0;
    double scale_ = 1.0;
    int scrollX_ = 0;
    int scrollY_ = 0;
    uint64_t layoutVersion_ = 0;
    bool needsLayout_ = true;
    bool needsPaint_ = true;
    bool fullRepaint_ = true;
    uint64_t titleVersion_ = 0;
    std::unordered_map<uint64_t, Node*> nodesById_;

    // Pointer and keyboard state.
    Node::Ptr hover_;
    Node::Ptr pressed_;
    Node::Ptr focused_;
    bool pointerInside_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
    int clickCount_ = 0;
    int lastDownButton_ = -1;
    int64_t lastDownTime_ = 0;
    int lastDownX_ = 0;
    int lastDownY_ = 0;
    bool viewFocused_ = false;
    bool altDown_ = false;
    bool shiftDown_ = false;
    bool ctrlDown_ = false;

    // The field being typed into: its editing state, its value when it took focus (a change
    // event is due on leaving when they differ), the caret's blink and a mouse selection.
    Node::Ptr editingNode_;
    std::unique_ptr<FormField> editing_;
    std::string valueAtFocus_;
    int64_t caretBlinkStart_ = 0;
    bool caretOn_ = false;
    bool selectingWithMouse_ = false;
    unsigned int highSurrogate_ = 0;

    // The page as last described to assistive technologies, and what it was described from.
    struct AccessibleSnapshotKey {
        const Document* document = nullptr;
        uint64_t version = 0;
        int width = 0;
        int height = 0;
        int scrollX = 0;
        int scrollY = 0;
        double scale = 1.0;
        const Node* focused = nullptr;
        const Node* pressed = nullptr;
        bool operator==(const AccessibleSnapshotKey&) const = default;
    };
    AccessibleSnapshotKey accessibleKey_;
    std::shared_ptr<const AccessiblePage> accessiblePage_;

    int busy_ = 0;
    bool destroyPending_ = false;
    bool hasPendingLoad_ = false;
    std::string pendingLoad_;
    std::vector<std::string> pendingScripts_;
};

}  // namespace webengine
