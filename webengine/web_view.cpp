/*
 * Loads a local HTML file into a fresh document, runs its scripts and readiness events, then lays
 * out and paints on each tick while also answering the script host's questions about boxes,
 * scrolling, focus and navigation. A CallScope counter marks calls under way; a load or destroy
 * asked for while one runs is held back until afterOutermostCall, once the count falls to zero.
 * Layout and painting follow the needsLayout_, needsPaint_ and fullRepaint_ flags, which load,
 * resize, scale and scroll set and updateLayout and paint clear. Document version numbers decide
 * when the renderer rebuilds, when nodesById_ is refilled and when the title is reported again.
 */
#include "webengine/web_view.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "webengine/engine_log.h"
#include "webengine/html_parser.h"
#include "webengine/js_value.h"
#include "webengine/resource_loader.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// The page shown instead of a file that cannot be read.
std::string ErrorPage(const std::string& path) {
    std::string html =
        "<!DOCTYPE html><html><head><title></title></head>"
        "<body style=\"font-family: sans-serif; margin: 24px; color: #333333\">"
        "<h3>The page cannot be shown</h3><p>The file could not be read: ";
    // The path is passed through AppendEscapedText rather than appended raw, so that it goes into
    // the page's markup as text.
    AppendEscapedText(html, path);
    html += "</p></body></html>";
    return html;
}

// A missing type, or one empty after trimming, counts as script; otherwise only the listed
// JavaScript types run. For example, " Text/JavaScript " becomes "text/javascript" and runs, while
// "module" or "text/template" is skipped.
bool IsScriptType(const Node& script) {
    const std::string* type = script.attribute("type");
    if (type == nullptr) return true;
    std::string t = AsciiLower(TrimAscii(*type));
    return t.empty() || t == "text/javascript" || t == "application/javascript" ||
           t == "application/x-javascript" || t == "text/ecmascript" || t == "javascript";
}

}  // namespace

// Scopes nest; only the outermost one's destructor, as the count returns to zero, calls
// afterOutermostCall, which may delete the view, so nothing may touch the view after that scope
// ends.
WebView::CallScope::CallScope(WebView& view) : view_(view) {
    ++view_.busy_;
}

WebView::CallScope::~CallScope() {
    if (--view_.busy_ == 0) view_.afterOutermostCall();
}

WebView::WebView() : document_(std::make_unique<Document>()) {
    renderer_.setFieldLookSource(this);
}

WebView::~WebView() {
    unloadPage();
}

void WebView::destroy() {
    // Inside a call the view is only marked; afterOutermostCall deletes it once the outermost call
    // returns.
    if (busy_ > 0) {
        destroyPending_ = true;
        return;
    }
    delete this;
}

void WebView::afterOutermostCall() {
    // Loads asked for from inside script happen here, one after the other.
    for (int guard = 0; guard < 8 && hasPendingLoad_ && !destroyPending_; ++guard) {
        hasPendingLoad_ = false;
        std::string url = std::move(pendingLoad_);
        ++busy_;
        load(url);
        --busy_;
    }
    // Drops a load still asked for after the eighth, so it is not carried into a later call.
    hasPendingLoad_ = false;
    // This must come last: the CallScope destructor that called this returns straight after.
    if (destroyPending_) delete this;
}

void WebView::unloadPage() {
    // Script goes first: its wrappers hold nodes, and nodes report to the document as they go.
    script_.reset();
    hover_.reset();
    pressed_.reset();
    focused_.reset();
    editingNode_.reset();
    editing_.reset();
    nodesById_.clear();
    // A new empty document rather than null, so document_ has a value between pages.
    document_ = std::make_unique<Document>();
}

void WebView::loadFile(const wchar_t* filename) {
    if (filename == nullptr) return;
    // "\" separates folders as well, so Windows-style relative paths find the same file.
    std::string local = WideToUtf8(filename);
    std::replace(local.begin(), local.end(), '\\', '/');
    // A relative path is prefixed with the working folder; when getcwd fails it stays relative.
    if (local.empty() || local[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) local = std::string(cwd) + "/" + local;
    }
    std::string url = FileUrlFromPath(local);
    std::string normalized;
    // Converting the URL to a path and back gives one form for the same file; when that fails the
    // first URL stands.
    if (PathFromFileUrl(url, normalized)) url = FileUrlFromPath(normalized);
    // During a script call the load waits; a later request replaces one still waiting.
    if (busy_ > 0) {
        hasPendingLoad_ = true;
        pendingLoad_ = url;
        return;
    }
    CallScope scope(*this);
    load(url);
}

void WebView::load(const std::string& url) {
    unloadPage();
    url_ = url;
    reportedTitle_.clear();
    scrollX_ = 0;
    scrollY_ = 0;
    renderer_.reset(url_);

    std::string bytes;
    std::string path;
    bool read = PathFromFileUrl(url_, path) && ReadLocalFile(path, bytes);
    // When the URL is not a file URL, path stays empty and the error page names the URL instead.
    if (!read) {
        EngineLog("cannot read the page " + url_);
        bytes = ErrorPage(path.empty() ? url_ : path);
    }
    ParseDocument(*document_, SanitizeUtf8(bytes));

    script_ = CreateScriptHost(*document_, *this);
    script_->installBindings(RegisteredBindings());
    layoutVersion_ = 0;
    needsLayout_ = true;
    needsPaint_ = true;
    fullRepaint_ = true;

    if (client_ != nullptr && client_->onURLChanged != nullptr) {
        std::wstring wide = Utf8ToWide(url_);
        client_->onURLChanged(client_, wide.c_str());
    }
    // The error page runs no scripts, but the readiness and load events below still fire on it.
    if (read) runPageScripts();
    script_->setReadyState("interactive");
    script_->dispatchToDocument("DOMContentLoaded");
    script_->setReadyState("complete");
    script_->dispatchToWindow("load");
    reportTitle();
}

void WebView::runPageScripts() {
    // Scripts are collected before any runs, so script elements added by a running script are not
    // run.
    std::vector<Node::Ptr> scripts;
    ForEachInTree(document_->root(), [&](Node* n) {
        if (n->isElement() && n->tag() == "script") scripts.push_back(n->ptr());
        return true;
    });
    for (const Node::Ptr& s : scripts) {
        // Each script is checked when its turn comes, since earlier scripts may have removed it
        // from the tree or changed its type.
        if (!script_ || !s->isConnected() || !IsScriptType(*s)) continue;
        const std::string* src = s->attribute("src");
        if (src != nullptr) {
            std::string url = ResolveUrl(url_, *src);
            std::string code;
            if (!ReadUrl(url, code)) {
                EngineLog("cannot read the script " + url);
                continue;
            }
            script_->runScript(SanitizeUtf8(code), url);
        } else {
            // Inline code is reported under the page's URL, external code under its own.
            script_->runScript(s->textContent(), url_);
        }
    }
}

void WebView::reportTitle() {
    // The version check skips reading the title of an unchanged document; the text check keeps an
    // unchanged title from being reported twice.
    if (!document_ || document_->version() == titleVersion_) return;
    titleVersion_ = document_->version();
    std::string title = document_->title();
    if (title == reportedTitle_) return;
    reportedTitle_ = title;
    if (client_ != nullptr && client_->onTitleChanged != nullptr) {
        std::wstring wide = Utf8ToWide(title);
        client_->onTitleChanged(client_, wide.c_str());
    }
}

void WebView::resize(int width, int height) {
    CallScope scope(*this);
    // Sizes are kept between 0 and 16384, so a negative width becomes 0.
    deviceWidth_ = std::clamp(width, 0, 16384);
    deviceHeight_ = std::clamp(height, 0, 16384);
    surface_.resize(deviceWidth_, deviceHeight_);
    fitViewport();
}

void WebView::setDeviceScale(double scale) {
    // NaN fails both comparisons and becomes 1.
    scale = scale >= 1.0 ? std::min(scale, 4.0) : 1.0;
    if (scale == scale_) return;
    CallScope scope(*this);
    scale_ = scale;
    renderer_.setDeviceScale(scale_);
    fitViewport();
}

// Rounds down: 301 device pixels at scale 2 give 150 CSS pixels.
int WebView::cssPixel(int device) const {
    return static_cast<int>(std::floor(device / scale_));
}

void WebView::fitViewport() {
    // Rounded up, so that the page covers every device pixel of the view.
    width_ = static_cast<int>(std::ceil(deviceWidth_ / scale_ - 1e-9));
    height_ = static_cast<int>(std::ceil(deviceHeight_ / scale_ - 1e-9));
    needsLayout_ = true;
    needsPaint_ = true;
    fullRepaint_ = true;
    // Scrolls again to the same place, so that the offset is clamped to the new viewport.
    scrollTo(scrollX_, scrollY_);
    if (script_) script_->dispatchToWindow("resize");
}

void WebView::updateLayout() {
    if (document_->version() != layoutVersion_) {
        bool textOnly = renderer_.applyTextChanges(*document_, document_->takeChanges());
        if (!textOnly) renderer_.rebuild(*document_);
        layoutVersion_ = document_->version();
        // The id map is rebuilt from the whole tree at each document change; nodes added since are
        // not found until then.
        nodesById_.clear();
        ForEachInTree(document_->root(), [&](Node* n) {
            nodesById_[n->id()] = n;
            return true;
        });
        // New words may have come under the pointer, and :hover with them.
        if (textOnly && !needsLayout_ &&
            renderer_.layoutInPlace(width_, height_, scrollX_, scrollY_) &&
            !(pointerInside_ && renderer_.pointerMoved(pointerX_, pointerY_, scrollX_, scrollY_))) {
            needsPaint_ = true;
            return;
        }
        // Anything beyond a text change, or a text change that failed the quick path, falls
        // through to a full layout.
        needsLayout_ = true;
    }
    if (!needsLayout_) return;
    renderer_.layout(width_, height_, scrollX_, scrollY_);
    // A new layout tree starts without :hover; give it back where the pointer is.
    if (pointerInside_ && renderer_.pointerMoved(pointerX_, pointerY_, scrollX_, scrollY_)) {
        renderer_.layout(width_, height_, scrollX_, scrollY_);
    }
    needsLayout_ = false;
    needsPaint_ = true;
}

void WebView::paint() {
    // Without a back surface nothing is drawn and needsPaint_ stays set, so painting happens once
    // a surface exists.
    if (!needsPaint_ || surface_.back() == nullptr) return;
    cairo_t* cr = cairo_create(surface_.back());
    // The renderer draws in CSS pixels; the scale maps them onto device pixels.
    cairo_scale(cr, scale_, scale_);
    renderer_.draw(cr, width_, height_, scrollX_, scrollY_);
    cairo_destroy(cr);
    std::vector<Box> changed = surface_.present(fullRepaint_);
    needsPaint_ = false;
    fullRepaint_ = false;
    if (bufHandler_ == nullptr) return;
    // Each changed box from present is reported in device pixels, with the view's device context.
    for (const Box& b : changed) bufHandler_->onBufUpdated(surface_.dc(), b.x, b.y, b.w, b.h);
}

void WebView::tick() {
    CallScope scope(*this);
    if (script_) script_->runDueTimers(NowMs());
    // A timer asked for a new page: layout and painting are skipped, and the load runs when this
    // scope ends.
    if (hasPendingLoad_) return;  // the page is about to be replaced
    blinkCaret();
    updateLayout();
    paint();
    if (script_) script_->collect();
    reportTitle();
}

HDC WebView::getViewDC() {
    return surface_.dc();
}

jsValue WebView::runJS(const wchar_t* script) {
    // Without a page script or with a null script, undefined is returned without entering a call.
    if (!script_ || script == nullptr) return jsv::Make(jsv::Undefined);
    CallScope scope(*this);
    jsValue result = script_->evaluate(WideToUtf8(script));
    reportTitle();
    return result;
}

jsExecState WebView::globalExec() {
    if (!script_) {
        // One shared empty record stands for every view that has no page script.
        static jsExecStateRecord none;
        return &none;
    }
    return script_->globalState();
}

void WebView::setClientHandler(const wvClientHandler* handler) {
    client_ = handler;
}

void WebView::setBufHandler(_wvBufHandler* handler) {
    bufHandler_ = handler;
}

// ScriptHostClient

void WebView::flushLayout() {
    updateLayout();
}

bool WebView::elementBox(uint64_t nodeId, Box& box) {
    return renderer_.boxOf(nodeId, box);
}

void WebView::scrollPosition(int& x, int& y) {
    x = scrollX_;
    y = scrollY_;
}

void WebView::scrollTo(int x, int y) {
    // For example, content 1000 pixels high in a 600-pixel view allows scrollY_ from 0 to 400;
    // shorter content allows only 0.
    int maxX = std::max(0, renderer_.contentWidth() - width_);
    int maxY = std::max(0, renderer_.contentHeight() - height_);
    x = std::clamp(x, 0, maxX);
    y = std::clamp(y, 0, maxY);
    if (x == scrollX_ && y == scrollY_) return;
    scrollX_ = x;
    scrollY_ = y;
    // Fixed boxes are placed against the scrolled viewport, so a scroll lays out again.
    needsLayout_ = true;
    needsPaint_ = true;
    if (script_) script_->dispatchToWindow("scroll");
}

void WebView::viewSize(int& width, int& height) {
    width = width_;
    height = height_;
}

std::string WebView::pageUrl() {
    return url_;
}

void WebView::navigate(const std::string& url) {
    std::string trimmed(TrimAscii(url));
    // The prefix is matched ignoring case; the code after it runs in the current page and nothing
    // loads.
    if (trimmed.size() >= 11 && EqualsIgnoreCase(trimmed.substr(0, 11), "javascript:")) {
        if (script_) script_->runScript(trimmed.substr(11), "javascript: link");
        return;
    }
    // A link to a fragment alone loads nothing.
    if (!trimmed.empty() && trimmed[0] == '#') return;
    std::string target = ResolveUrl(url_, trimmed);
    std::string path;
    if (!PathFromFileUrl(target, path)) {
        EngineLog("not followed (only local pages are shown): " + target);
        return;
    }
    // Navigation always waits; afterOutermostCall performs it once the current call has returned.
    hasPendingLoad_ = true;
    pendingLoad_ = target;
}

Node* WebView::focusedNode() {
    // A focused node taken out of the tree counts as no focus.
    return focused_ && focused_->isConnected() ? focused_.get() : nullptr;
}

bool WebView::viewHasFocus() {
    return viewFocused_;
}

void WebView::setFocusedNode(Node* node) {
    Node::Ptr next = node != nullptr ? node->ptr() : nullptr;
    if (next == focused_) return;
    Node::Ptr previous = focused_;
    // The field left gets its change event before its blur, as in a browser.
    if (previous && previous == editingNode_) dispatchChangeIfEdited();
    leaveField();
    focused_ = next;
    // Only an editable field starts an editing session; leaveField above has ended any earlier
    // one.
    if (next && IsEditableField(*next)) enterField(next.get());
    if (!script_) return;
    // Blur goes only to a node still in the tree.
    if (previous && previous->isConnected()) dispatchFocusChange(previous.get(), "blur");
    // Focus fires only when the blur handler has not moved the focus elsewhere and a page script
    // still exists.
    if (next && focused_ == next && script_) dispatchFocusChange(next.get(), "focus");
}

Node* WebView::nodeById(uint64_t id) {
    auto found = nodesById_.find(id);
    return found == nodesById_.end() ? nullptr : found->second;
}

}  // namespace webengine
