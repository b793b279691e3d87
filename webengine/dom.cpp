/*
 * Holds the page as a tree of nodes that the Document creates, numbers and counts against a cap;
 * parents own their children through shared pointers, and each child keeps a plain pointer back to
 * its parent. Each change made through a Node (text data, attributes, inserting, removing) is
 * reported to its document, which raises a version number and records which parent's content or
 * which element's attribute changed, handing over to touch() once a record list is full. Insertion
 * checks document, node type, cycles and depth before detaching the child from any old parent.
 * Walks are recursive for subtree height and text, iterative in ForEachInTree.
 */
#include "webengine/dom.h"

#include <algorithm>

#include "webengine/text_util.h"

namespace webengine {

namespace {

// Counts levels including the node itself: a leaf gives 1, a node whose deepest child is a leaf
// gives 2.
int SubtreeHeight(const Node* node) {
    int best = 0;
    for (const auto& child : node->children()) best = std::max(best, SubtreeHeight(child.get()));
    return best + 1;
}

// Text data is joined in tree order; comment nodes add nothing, and elements, fragments and the
// document add only what their descendants hold.
void AppendText(const Node* node, std::string& out) {
    if (node->type() == NodeType::Text) {
        out += node->data();
        return;
    }
    if (node->type() == NodeType::Comment) return;
    for (const auto& child : node->children()) AppendText(child.get(), out);
}

}  // namespace

// The id comes from the document's counter and the node is counted against its cap; an element
// keeps its name in tag_, other kinds keep text in data_, and a document node keeps neither.
Node::Node(Document* doc, NodeType type, std::string nameOrData) : doc_(doc), type_(type) {
    id_ = doc->nextId_++;
    ++doc->nodeCount_;
    if (type == NodeType::Element) {
        tag_ = std::move(nameOrData);
    } else if (type != NodeType::Document) {
        data_ = std::move(nameOrData);
    }
}

// Children can outlive this node through other shared pointers, so their parent pointers are
// cleared; the document's callback, when set, receives this node's id.
Node::~Node() {
    for (auto& child : children_) child->parent_ = nullptr;
    --doc_->nodeCount_;
    if (doc_->nodeGone_) doc_->nodeGone_(id_);
}

void Node::setData(std::string data) {
    // Unchanged data returns before the version rises; the change is reported against the parent,
    // so a detached node only raises the version.
    if (data == data_) return;
    data_ = std::move(data);
    doc_->contentChanged(parent_);
}

// The name is compared ignoring case and the first matching attribute wins.
const std::string* Node::attribute(std::string_view name) const {
    for (const auto& attr : attrs_) {
        if (EqualsIgnoreCase(attr.name, name)) return &attr.value;
    }
    return nullptr;
}

std::string Node::attributeOr(std::string_view name, std::string_view fallback) const {
    const std::string* value = attribute(name);
    return value != nullptr ? *value : std::string(fallback);
}

// An existing attribute keeps its stored spelling; a new one is stored lowercased, and the stored
// name is the one reported.
void Node::setAttribute(std::string_view name, std::string value) {
    for (auto& attr : attrs_) {
        if (EqualsIgnoreCase(attr.name, name)) {
            if (attr.value == value) return;
            attr.value = std::move(value);
            doc_->attributeChanged(this, attr.name);
            return;
        }
    }
    attrs_.push_back({AsciiLower(name), std::move(value)});
    doc_->attributeChanged(this, attrs_.back().name);
}

bool Node::removeAttribute(std::string_view name) {
    for (auto it = attrs_.begin(); it != attrs_.end(); ++it) {
        if (EqualsIgnoreCase(it->name, name)) {
            // The name is moved out before the entry is erased so it can still be reported
            // afterwards.
            std::string removed = std::move(it->name);
            attrs_.erase(it);
            doc_->attributeChanged(this, removed);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Node::classes() const {
    std::vector<std::string> out;
    const std::string* value = attribute("class");
    if (value == nullptr) return out;
    // Splits on ASCII white space: "  a  b " gives "a" and "b"; repeated names are kept, in order.
    size_t pos = 0;
    while (pos < value->size()) {
        while (pos < value->size() && IsAsciiSpace((*value)[pos])) ++pos;
        size_t start = pos;
        while (pos < value->size() && !IsAsciiSpace((*value)[pos])) ++pos;
        if (pos > start) out.emplace_back(value->substr(start, pos - start));
    }
    return out;
}

bool Node::hasClass(std::string_view cls) const {
    // Splitting never yields an empty name, so an empty query can only be false.
    if (cls.empty()) return false;
    for (const auto& c : classes()) {
        if (c == cls) return true;
    }
    return false;
}

Node* Node::nextSibling() const {
    if (parent_ == nullptr) return nullptr;
    // The position is found by a linear search of the parent's children.
    int index = indexInParent();
    const auto& siblings = parent_->children_;
    return index + 1 < static_cast<int>(siblings.size()) ? siblings[index + 1].get() : nullptr;
}

Node* Node::previousSibling() const {
    if (parent_ == nullptr) return nullptr;
    int index = indexInParent();
    return index > 0 ? parent_->children_[index - 1].get() : nullptr;
}

int Node::indexInParent() const {
    if (parent_ == nullptr) return -1;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

Node* Node::parentElement() const {
    return parent_ != nullptr && parent_->isElement() ? parent_ : nullptr;
}

std::vector<Node*> Node::elementChildren() const {
    std::vector<Node*> out;
    for (const auto& child : children_) {
        if (child->isElement()) out.push_back(child.get());
    }
    return out;
}

// Checks run in order and the first failure sets the message. Depth plus the new subtree's height
// must stay within the limit: a parent at depth 3 taking a subtree of height 2 gives 5.
// contains(this) catches inserting the node itself or an ancestor.
bool Node::checkInsert(const Ptr& child, std::string* error) const {
    auto fail = [&](const char* text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (!child) return fail("the node to insert is null");
    if (child->doc_ != doc_) return fail("the node belongs to another document");
    if (child->type_ == NodeType::Document) return fail("a document cannot be a child");
    if (type_ != NodeType::Element && type_ != NodeType::Document && type_ != NodeType::Fragment)
        return fail("this node cannot have children");
    if (child->contains(this)) return fail("the new child contains the parent");
    if (depth() + SubtreeHeight(child.get()) > Document::kMaxDepth)
        return fail("the tree would be too deep");
    return true;
}

bool Node::appendChild(const Ptr& child, std::string* error) {
    return insertBefore(child, nullptr, error);
}

bool Node::insertChildrenOf(const Ptr& fragment, Node* reference, std::string* error) {
    // Every child is checked before any is moved, so a failing check leaves both trees as they
    // were; the list is copied because each insertion removes the child from the fragment.
    if (fragment.get() == this || fragment->contains(this)) {
        if (error != nullptr) *error = "the new child contains the parent";
        return false;
    }
    std::vector<Ptr> kids = fragment->children_;
    for (const Ptr& kid : kids) {
        if (!checkInsert(kid, error)) return false;
    }
    for (const Ptr& kid : kids) {
        if (!insertBefore(kid, reference, error)) return false;
    }
    return true;
}

bool Node::insertBefore(const Ptr& child, Node* reference, std::string* error) {
    // A fragment of this document is not inserted itself: its children are spliced in at the
    // reference, which is checked here because insertChildrenOf does not check it.
    if (child && child->type_ == NodeType::Fragment && child->doc_ == doc_) {
        if (reference != nullptr && reference->parent_ != this) {
            if (error != nullptr) *error = "the reference node is not a child of this node";
            return false;
        }
        return insertChildrenOf(child, reference, error);
    }
    if (!checkInsert(child, error)) return false;
    if (reference != nullptr && reference->parent_ != this) {
        if (error != nullptr) *error = "the reference node is not a child of this node";
        return false;
    }
    // This extra reference keeps the child alive while it is taken from its old parent, which may
    // be this node.
    Ptr keep = child;
    if (child->parent_ != nullptr) child->parent_->removeChild(child.get());
    // A null reference appends at the end.
    auto at = children_.end();
    if (reference != nullptr) {
        at = std::find_if(children_.begin(), children_.end(),
                          [&](const Ptr& c) { return c.get() == reference; });
    }
    children_.insert(at, keep);
    keep->parent_ = this;
    doc_->contentChanged(this);
    return true;
}

// Hands back the owning pointer so the caller can keep or reinsert the node; a node that is not a
// child gives null and reports nothing.
Node::Ptr Node::removeChild(Node* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            Ptr keep = *it;
            children_.erase(it);
            keep->parent_ = nullptr;
            doc_->contentChanged(this);
            return keep;
        }
    }
    return nullptr;
}

// The list is swapped out first, so one change is reported for all children; children held nowhere
// else are destroyed when the local list ends.
void Node::removeAllChildren() {
    if (children_.empty()) return;
    std::vector<Ptr> gone;
    gone.swap(children_);
    for (auto& child : gone) child->parent_ = nullptr;
    doc_->contentChanged(this);
}

// Inclusive: a node contains itself.
bool Node::contains(const Node* other) const {
    for (const Node* n = other; n != nullptr; n = n->parent_) {
        if (n == this) return true;
    }
    return false;
}

// Connected means the topmost ancestor is this document's root node.
bool Node::isConnected() const {
    const Node* n = this;
    while (n->parent_ != nullptr) n = n->parent_;
    return n == doc_->root();
}

int Node::depth() const {
    int d = 0;
    for (const Node* n = parent_; n != nullptr; n = n->parent_) ++d;
    return d;
}

std::string Node::textContent() const {
    if (type_ == NodeType::Text || type_ == NodeType::Comment) return data_;
    std::string out;
    AppendText(this, out);
    return out;
}

// An empty text leaves no children at all; if the node cap refuses the new text node, the old
// children are still gone.
void Node::setTextContent(std::string_view text) {
    if (type_ == NodeType::Text || type_ == NodeType::Comment) {
        setData(std::string(text));
        return;
    }
    removeAllChildren();
    if (text.empty()) return;
    Ptr node = doc_->CreateText(text);
    if (node) appendChild(node, nullptr);
}

Document::Document() {
    root_ = make(NodeType::Document, "");
}

Document::~Document() {
    // The callback is cleared first so that nodes destroyed with the root report nothing while the
    // document is going away.
    nodeGone_ = nullptr;
    root_.reset();
}

Node::Ptr Document::make(NodeType type, std::string_view nameOrData) {
    // At the node cap every create call returns null, so callers must check.
    if (nodeCount_ >= kMaxNodes) return nullptr;
    return std::make_shared<Node>(this, type, std::string(nameOrData));
}

// The version rises on every call; a parent already recorded, compared through its weak pointer,
// is not recorded twice.
void Document::contentChanged(Node* parent) {
    ++version_;
    if (parent == nullptr || changes_.everything) return;
    for (const auto& changed : changes_.contentOf) {
        if (changed.lock().get() == parent) return;
    }
    if (changes_.contentOf.size() >= kMaxTrackedChanges) {
        touch();
        return;
    }
    changes_.contentOf.push_back(parent->ptr());
}

// Recorded once per element and attribute name.
void Document::attributeChanged(Node* element, std::string_view name) {
    ++version_;
    // An element outside the page changes nothing on it until it is put in, which is a change
    // of its new parent's content.
    if (changes_.everything || !element->isConnected()) return;
    for (const auto& [changed, changedName] : changes_.attributesOf) {
        if (changedName == name && changed.lock().get() == element) return;
    }
    if (changes_.attributesOf.size() >= kMaxTrackedChanges) {
        touch();
        return;
    }
    changes_.attributesOf.emplace_back(element->ptr(), std::string(name));
}

Node::Ptr Document::CreateElement(std::string_view tag) {
    return make(NodeType::Element, AsciiLower(tag));
}

Node::Ptr Document::CreateText(std::string_view text) {
    return make(NodeType::Text, text);
}

Node::Ptr Document::CreateComment(std::string_view text) {
    return make(NodeType::Comment, text);
}

Node::Ptr Document::CreateFragment() {
    return make(NodeType::Fragment, "");
}

Node* Document::documentElement() const {
    for (const auto& child : root_->children()) {
        if (child->isElement()) return child.get();
    }
    return nullptr;
}

namespace {
// Only direct children are searched, by exact name; CreateElement stores names lowercased.
Node* ChildByTag(Node* parent, std::string_view tag) {
    if (parent == nullptr) return nullptr;
    for (const auto& child : parent->children()) {
        if (child->isElement() && child->tag() == tag) return child.get();
    }
    return nullptr;
}
}  // namespace

Node* Document::head() const {
    return ChildByTag(documentElement(), "head");
}

Node* Document::body() const {
    return ChildByTag(documentElement(), "body");
}

// The first element in tree order whose id matches exactly, case included, wins.
Node* Document::getElementById(std::string_view id) const {
    if (id.empty()) return nullptr;
    Node* found = nullptr;
    ForEachInTree(root_.get(), [&](Node* n) {
        if (n->isElement()) {
            const std::string* value = n->attribute("id");
            if (value != nullptr && *value == id) {
                found = n;
                return false;
            }
        }
        return true;
    });
    return found;
}

std::string Document::title() const {
    Node* titleNode = nullptr;
    ForEachInTree(root_.get(), [&](Node* n) {
        if (n->isElement() && n->tag() == "title") {
            titleNode = n;
            return false;
        }
        return true;
    });
    if (titleNode == nullptr) return {};
    // Runs of white space collapse to one space, as a browser shows the title.
    std::string raw = titleNode->textContent();
    std::string out;
    bool space = false;
    for (char c : raw) {
        if (IsAsciiSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

void Document::setTitle(std::string_view title) {
    Node* titleNode = nullptr;
    ForEachInTree(root_.get(), [&](Node* n) {
        if (n->isElement() && n->tag() == "title") {
            titleNode = n;
            return false;
        }
        return true;
    });
    // With no title and no head, nothing is created and nothing is reported.
    if (titleNode == nullptr) {
        Node* h = head();
        if (h == nullptr) return;
        Node::Ptr created = CreateElement("title");
        if (!created || !h->appendChild(created, nullptr)) return;
        titleNode = created.get();
    }
    titleNode->setTextContent(title);
}

// Visits in document order, each node before its children; a visit returning false ends the whole
// walk. The index is advanced before any push, since push_back can move the entry the reference
// points to.
void ForEachInTree(Node* node, const std::function<bool(Node*)>& visit) {
    // Iterative so that the walk itself never depends on the tree's depth.
    std::vector<std::pair<Node*, size_t>> stack;
    if (!visit(node)) return;
    stack.push_back({node, 0});
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (next >= current->children().size()) {
            stack.pop_back();
            continue;
        }
        Node* child = current->children()[next++].get();
        if (!visit(child)) return;
        if (!child->children().empty()) stack.push_back({child, 0});
    }
}

}  // namespace webengine
