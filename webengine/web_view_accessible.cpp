// The page described to assistive technologies (accessible_tree.h), rebuilt only when what it is
// built from has changed.
#include "webengine/accessible_tree.h"
#include "webengine/web_view.h"

namespace webengine {

// Returns a new description only when it may differ from the last one, and null otherwise. It also
// returns null while there is no document or script, or a load is waiting. Layout is updated first
// so that the boxes described are current. The key records what the description is built from. It
// is stored before the rebuild, so a rebuild that turns out equal is not repeated on the next
// call.
std::shared_ptr<const AccessiblePage> WebView::accessiblePage() {
    if (!document_ || !script_ || hasPendingLoad_) return nullptr;
    updateLayout();
    const Node* focused = viewFocused_ ? focusedNode() : nullptr;
    const Node* pressed = pressed_ && pressed_->isConnected() ? pressed_.get() : nullptr;
    const AccessibleSnapshotKey key{
        document_.get(), document_->version(), width_, height_, scrollX_, scrollY_, scale_, focused,
        pressed};
    if (accessiblePage_ && key == accessibleKey_) return nullptr;
    accessibleKey_ = key;
    auto page = std::make_shared<const AccessiblePage>(
        BuildAccessiblePage({*document_, renderer_, scrollX_, scrollY_, scale_, deviceWidth_,
                             deviceHeight_, focused, pressed}));
    // Changes to the key do not always change what is described, for example a version bump with
    // no visible effect, so equal pages are not reported again.
    if (accessiblePage_ && *accessiblePage_ == *page) return nullptr;
    accessiblePage_ = page;
    return page;
}

}  // namespace webengine
