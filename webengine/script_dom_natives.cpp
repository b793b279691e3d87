// The natives behind the page's document model: the prelude (script) builds document, elements,
// events, timers and storage on these calls into the tree and the view.
#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Object.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "webengine/engine_log.h"
#include "webengine/html_parser.h"
#include "webengine/script_host_internal.h"
#include "webengine/selector.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// Largest int32 value; SetTimer caps delays at it before converting them to int.
constexpr int kMaxDelay = 0x7FFFFFFF;

// One call of a native: its arguments, its result, and an error to raise. Natives never let a
// C++ exception reach the engine; a failure is an error of the kind the native names.
struct Call {
    JSContext* cx;
    // A reference to the CallArgs local in Native, so a Call cannot outlive that one invocation.
    JS::CallArgs& args;
    PageScript& host;
    // The first failure message, where empty means none. Native raises it when the implementation
    // returns false or leaves it set.
    std::string error;

    // Records an error only if none is set yet, so the first bad argument is the one reported.
    // Numbering is 1-based, so index 0 is reported as argument 1.
    Node* node(unsigned index) {
        Node* n = PageScript::NodeOf(args.get(index));
        if (n == nullptr && error.empty()) {
            error = "argument " + std::to_string(index + 1) + " is not a node";
        }
        return n;
    }
    // For optional node arguments: a non-node gives nullptr and records no error.
    Node* nodeOrNull(unsigned index) { return PageScript::NodeOf(args.get(index)); }
    std::string text(unsigned index) { return ScriptString(cx, args.get(index)); }
    bool flag(unsigned index) { return JS::ToBoolean(args.get(index)); }
    // An undefined or missing argument gives fallback. A conversion that throws, such as a
    // script's valueOf error, also gives fallback, and its exception is cleared.
    double number(unsigned index, double fallback) {
        double d = fallback;
        if (args.get(index).isUndefined()) return fallback;
        if (!JS::ToNumber(cx, args.get(index), &d)) {
            JS_ClearPendingException(cx);
            return fallback;
        }
        return d;
    }
    // ToInt32 wraps modulo 2^32: 4294967297 gives 1, -1.5 gives -1 and NaN gives 0. A throwing
    // conversion gives 0.
    int integer(unsigned index) {
        int32_t i = 0;
        if (!JS::ToInt32(cx, args.get(index), &i)) {
            JS_ClearPendingException(cx);
            return 0;
        }
        return i;
    }
    // Lookups that find nothing pass nullptr here as well.
    bool returnNode(Node* n) { return host.wrapNode(n, args.rval()); }
    bool returnText(const std::string& t) {
        JSString* s = NewScriptString(cx, t);
        if (s == nullptr) return false;
        args.rval().setString(s);
        return true;
    }
    bool returnBool(bool b) {
        args.rval().setBoolean(b);
        return true;
    }
    bool returnNumber(double d) {
        args.rval().setNumber(d);
        return true;
    }
    // When this returns false without setting error, Native keeps any exception the engine already
    // has pending, or else raises "out of memory".
    bool returnNodes(const std::vector<Node*>& nodes) {
        JS::RootedObject list(cx, JS::NewArrayObject(cx, nodes.size()));
        if (list == nullptr) return false;
        JS::RootedValue item(cx);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!host.wrapNode(nodes[i], &item) ||
                !JS_SetElement(cx, list, static_cast<uint32_t>(i), item))
                return false;
        }
        args.rval().setObject(*list);
        return true;
    }
    // Builds a small number array, such as [x, y, w, h] for Rect or [w, h] for ViewSize.
    bool returnInts(std::initializer_list<int> values) {
        JS::RootedObject list(cx, JS::NewArrayObject(cx, values.size()));
        if (list == nullptr) return false;
        uint32_t i = 0;
        for (int v : values) {
            if (!JS_SetElement(cx, list, i++, v)) return false;
        }
        args.rval().setObject(*list);
        return true;
    }
    bool returnStrings(const std::vector<std::string>& texts) {
        JS::RootedObject list(cx, JS::NewArrayObject(cx, texts.size()));
        if (list == nullptr) return false;
        JS::RootedValue item(cx);
        for (size_t i = 0; i < texts.size(); ++i) {
            JSString* s = NewScriptString(cx, texts[i]);
            if (s == nullptr) return false;
            item.setString(s);
            if (!JS_SetElement(cx, list, static_cast<uint32_t>(i), item)) return false;
        }
        args.rval().setObject(*list);
        return true;
    }
    // Sets the error and gives false, for "return c.fail(...)".
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

// Raises an error of the global constructor's kind (TypeError, SyntaxError, ...) with the text.
void Raise(JSContext* cx, const char* kind, const std::string& text) {
    // Looks up kind on the current global and constructs it with the message, so the error is an
    // instance of the page's own constructor. If any step fails it returns early, leaving only
    // what that step itself set pending.
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue ctor(cx);
    JSString* message = NewScriptString(cx, text);
    if (global == nullptr || message == nullptr || !JS_GetProperty(cx, global, kind, &ctor)) return;
    JS::RootedValueArray<1> args(cx);
    args[0].setString(message);
    JS::RootedObject error(cx);
    if (!JS::Construct(cx, ctor, args, &error)) return;
    JS::RootedValue value(cx, JS::ObjectValue(*error));
    JS_SetPendingException(cx, value);
}

using Impl = bool (*)(Call& c);

// Adapts an Impl to the engine's native signature, and kind names the error constructor used for
// c.error. Each instantiation is a distinct function, so every table entry gets its own.
template <Impl impl, const char* kind>
bool Native(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    PageScript* host = PageScript::Current(cx);
    // Natives can still be called after the page's host is gone; they then throw a plain error.
    if (host == nullptr) {
        JS_ReportErrorASCII(cx, "the page is gone");
        return false;
    }
    Call c{cx, args, *host, {}};
    bool done = false;
    try {
        done = impl(c);
    } catch (...) {
        // Any C++ exception is reported as out of memory instead of crossing into the engine.
        c.error = "out of memory";
    }
    // Success needs both a true return and no recorded error.
    if (done && c.error.empty()) return true;
    // An exception already pending in the engine takes precedence over c.error.
    if (JS_IsExceptionPending(cx)) return false;
    // A false return with no message, as when returnNodes fails, is raised as out of memory.
    Raise(cx, kind, c.error.empty() ? std::string("out of memory") : c.error);
    return false;
}

// These are named arrays with static storage, which a const char* template argument requires.
constexpr char kTypeError[] = "TypeError";
constexpr char kSyntaxError[] = "SyntaxError";

// Leaves the node in var, or returns false from the implementation with the error already recorded
// by Call::node.
#define NODE_ARG(var, index)   \
    Node* var = c.node(index); \
    if (var == nullptr) return false

bool SetPrototypes(Call& c) {
    std::array<JSObject*, 5> protos{};
    for (unsigned i = 0; i < protos.size(); ++i) {
        // All five arguments must be objects; any non-object rejects the whole call before the
        // host is changed.
        if (!c.args.get(i).isObject()) return c.fail("a prototype is not an object");
        protos[i] = &c.args[i].toObject();
    }
    c.host.setPrototypes(protos);
    return true;
}

// Returns the numeric value of the NodeType enumerator.
bool TypeOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnNumber(static_cast<int>(n->type()));
}

bool TagOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnText(n->tag());
}

bool IdOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnNumber(static_cast<double>(n->id()));
}

bool ParentOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnNode(n->parent());
}

// elementsOnly selects only the element children; otherwise all children are returned in order.
std::vector<Node*> Kids(Node* n, bool elementsOnly) {
    if (elementsOnly) return n->elementChildren();
    std::vector<Node*> out;
    for (const auto& child : n->children()) out.push_back(child.get());
    return out;
}

bool ChildOf(Call& c) {
    NODE_ARG(n, 0);
    int index = c.integer(1);
    std::vector<Node*> kids = Kids(n, c.flag(2));
    // Negative indexes count from the end: -1 with three children gives index 2. An index of -4
    // stays negative and gives nullptr.
    if (index < 0) index += static_cast<int>(kids.size());
    return c.returnNode(index >= 0 && index < static_cast<int>(kids.size()) ? kids[index]
                                                                            : nullptr);
}

bool ChildrenOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnNodes(Kids(n, c.flag(1)));
}

bool SiblingOf(Call& c) {
    NODE_ARG(n, 0);
    // Any positive dir moves forward, while zero or negative moves backward. With elementsOnly,
    // non-element siblings are skipped until an element or the end is reached.
    int dir = c.integer(1);
    bool elementsOnly = c.flag(2);
    Node* s = n;
    do {
        s = dir > 0 ? s->nextSibling() : s->previousSibling();
    } while (s != nullptr && elementsOnly && !s->isElement());
    return c.returnNode(s);
}

bool GetAttr(Call& c) {
    NODE_ARG(n, 0);
    const std::string* value = n->attribute(c.text(1));
    // A missing attribute returns null, which is distinct from an empty value.
    if (value == nullptr) {
        c.args.rval().setNull();
        return true;
    }
    return c.returnText(*value);
}

// Rejects empty names and names over 256 characters, as well as whitespace, quotes, '<', '>', '/',
// '=' and control bytes. It also rejects kNodeIdAttribute, which scripts cannot set through
// setAttr.
bool ValidAttributeName(const std::string& name) {
    if (name.empty() || name.size() > 256) return false;
    for (char ch : name) {
        if (IsAsciiSpace(ch) || ch == '"' || ch == '\'' || ch == '>' || ch == '/' || ch == '=' ||
            ch == '<' || static_cast<unsigned char>(ch) < 0x20)
            return false;
    }
    return name != kNodeIdAttribute;
}

bool SetAttr(Call& c) {
    NODE_ARG(n, 0);
    std::string name = c.text(1);
    // Attributes on non-elements are silently ignored, before the name is validated.
    if (!n->isElement()) return true;
    if (!ValidAttributeName(name)) {
        // Only the first 64 bytes of the name are quoted, and the table entry raises this as a
        // SyntaxError.
        return c.fail("'" + name.substr(0, 64) + "' is not a valid attribute name");
    }
    n->setAttribute(name, c.text(2));
    return true;
}

bool RemoveAttr(Call& c) {
    NODE_ARG(n, 0);
    n->removeAttribute(c.text(1));
    return true;
}

bool HasAttr(Call& c) {
    NODE_ARG(n, 0);
    return c.returnBool(n->hasAttribute(c.text(1)));
}

bool AttrNames(Call& c) {
    NODE_ARG(n, 0);
    std::vector<std::string> names;
    for (const auto& a : n->attributes()) names.push_back(a.name);
    return c.returnStrings(names);
}

bool TextOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnText(n->textContent());
}

bool SetText(Call& c) {
    NODE_ARG(n, 0);
    n->setTextContent(c.text(1));
    return true;
}

bool InnerHtmlOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnText(InnerHtml(*n));
}

bool OuterHtmlOf(Call& c) {
    NODE_ARG(n, 0);
    return c.returnText(OuterHtml(*n));
}

bool SetInnerHtml(Call& c) {
    NODE_ARG(n, 0);
    // Non-elements keep their children. The new markup is parsed with this element's tag as
    // context, before the old children are removed.
    if (!n->isElement()) return true;
    std::vector<Node::Ptr> nodes = ParseFragment(c.host.document(), c.text(1), n->tag());
    n->removeAllChildren();
    for (const auto& child : nodes) n->appendChild(child, nullptr);
    return true;
}

bool Insert(Call& c) {
    NODE_ARG(parent, 0);
    NODE_ARG(child, 1);
    Node* ref = c.nodeOrNull(2);
    std::string why;
    // A non-node third argument becomes nullptr. insertBefore explains a refusal in why, which
    // becomes the error text.
    if (!parent->insertBefore(child->ptr(), ref, &why)) {
        return c.fail("cannot insert the node: " + why);
    }
    return true;
}

bool Remove(Call& c) {
    NODE_ARG(parent, 0);
    NODE_ARG(child, 1);
    // Checked here so that removeChild only ever receives a real child of parent.
    if (child->parent() != parent) return c.fail("the node to remove is not a child of this node");
    parent->removeChild(child);
    return true;
}

bool Contains(Call& c) {
    NODE_ARG(a, 0);
    Node* b = c.nodeOrNull(1);
    // A missing or non-node second argument gives false.
    return c.returnBool(b != nullptr && a->contains(b));
}

bool Connected(Call& c) {
    NODE_ARG(n, 0);
    return c.returnBool(n->isConnected());
}

// Copies the node into doc, and element copies keep every attribute. Document nodes are not
// cloned. Children deeper than Document::kMaxDepth below the source are dropped, and a child whose
// copy fails is skipped, so a deep clone can be partial.
Node::Ptr CloneTree(Document& doc, const Node& source, bool deep, int depth) {
    Node::Ptr copy;
    switch (source.type()) {
        case NodeType::Element:
            copy = doc.CreateElement(source.tag());
            if (copy) {
                for (const auto& a : source.attributes()) copy->setAttribute(a.name, a.value);
            }
            break;
        case NodeType::Text:
            copy = doc.CreateText(source.data());
            break;
        case NodeType::Comment:
            copy = doc.CreateComment(source.data());
            break;
        case NodeType::Fragment:
            copy = doc.CreateFragment();
            break;
        case NodeType::Document:
            return nullptr;
    }
    if (copy && deep && depth < Document::kMaxDepth) {
        for (const auto& child : source.children()) {
            Node::Ptr kid = CloneTree(doc, *child, true, depth + 1);
            if (kid) copy->appendChild(kid, nullptr);
        }
    }
    return copy;
}

bool Clone(Call& c) {
    NODE_ARG(n, 0);
    Node::Ptr copy = CloneTree(c.host.document(), *n, c.flag(1), 0);
    // Fails for a Document node, or when doc cannot create the top-level copy.
    if (!copy) return c.fail("this node cannot be cloned");
    return c.returnNode(copy.get());
}

bool Query(Call& c) {
    NODE_ARG(n, 0);
    std::string text = c.text(1);
    auto selector = SelectorList::Parse(text);
    // The table raises an unparsable selector as a SyntaxError; the selector text is quoted up to
    // 100 bytes.
    if (!selector) return c.fail("'" + text.substr(0, 100) + "' is not a valid selector");
    // With the third flag false this returns the first match or nullptr; with it true it returns
    // every match as an array.
    if (!c.flag(2)) return c.returnNode(selector->QueryFirst(*n));
    return c.returnNodes(selector->QueryAll(*n));
}

bool Matches(Call& c) {
    NODE_ARG(n, 0);
    std::string text = c.text(1);
    auto selector = SelectorList::Parse(text);
    if (!selector) return c.fail("'" + text.substr(0, 100) + "' is not a valid selector");
    return c.returnBool(selector->Matches(*n));
}

bool ByTag(Call& c) {
    NODE_ARG(n, 0);
    // The wanted tag is lowercased, so byTag('DIV') finds div elements, and "*" matches any
    // element. The start node itself is never included.
    std::string tag = AsciiLower(c.text(1));
    std::vector<Node*> found;
    ForEachInTree(n, [&](Node* x) {
        if (x != n && x->isElement() && (tag == "*" || x->tag() == tag)) found.push_back(x);
        return true;
    });
    return c.returnNodes(found);
}

bool ByClass(Call& c) {
    NODE_ARG(n, 0);
    std::string names = c.text(1);
    std::vector<std::string> wanted;
    size_t pos = 0;
    // Splits on ASCII whitespace and drops empty pieces: " a  b " gives a and b.
    while (pos < names.size()) {
        while (pos < names.size() && IsAsciiSpace(names[pos])) ++pos;
        size_t start = pos;
        while (pos < names.size() && !IsAsciiSpace(names[pos])) ++pos;
        if (pos > start) wanted.push_back(names.substr(start, pos - start));
    }
    std::vector<Node*> found;
    // A blank class string matches nothing and returns an empty array.
    if (!wanted.empty()) {
        ForEachInTree(n, [&](Node* x) {
            if (x == n || !x->isElement()) return true;
            for (const auto& w : wanted) {
                // An element must carry every wanted class to be included.
                if (!x->hasClass(w)) return true;
            }
            found.push_back(x);
            return true;
        });
    }
    return c.returnNodes(found);
}

// A null node from the document's factory is reported as too many nodes.
bool Made(Call& c, const Node::Ptr& node) {
    if (!node) return c.fail("too many nodes");
    return c.returnNode(node.get());
}

bool CreateElement(Call& c) {
    std::string tag = c.text(0);
    // Tag names are 1 to 64 characters from letters, digits, '-', '_', ':' and '.', and their case
    // is kept.
    bool valid = !tag.empty() && tag.size() <= 64;
    for (char ch : tag) {
        bool fine = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == ':' || ch == '.';
        valid = valid && fine;
    }
    if (!valid) return c.fail("'" + tag.substr(0, 64) + "' is not a valid tag name");
    return Made(c, c.host.document().CreateElement(tag));
}

bool CreateText(Call& c) {
    return Made(c, c.host.document().CreateText(c.text(0)));
}

bool CreateComment(Call& c) {
    return Made(c, c.host.document().CreateComment(c.text(0)));
}

bool CreateFragment(Call& c) {
    return Made(c, c.host.document().CreateFragment());
}

bool DocumentNode(Call& c) {
    return c.returnNode(c.host.document().root());
}

bool DocumentElement(Call& c) {
    return c.returnNode(c.host.document().documentElement());
}

bool Head(Call& c) {
    return c.returnNode(c.host.document().head());
}

bool Body(Call& c) {
    return c.returnNode(c.host.document().body());
}

bool ById(Call& c) {
    return c.returnNode(c.host.document().getElementById(c.text(0)));
}

bool Title(Call& c) {
    return c.returnText(c.host.document().title());
}

bool SetTitle(Call& c) {
    c.host.document().setTitle(c.text(0));
    return true;
}

bool Rect(Call& c) {
    NODE_ARG(n, 0);
    // Layout is flushed first, so the box reflects changes this script made earlier.
    c.host.client().flushLayout();
    Box box;
    // A disconnected node, or one the view has no box for, gives null rather than zeros.
    if (!n->isConnected() || !c.host.client().elementBox(n->id(), box)) {
        c.args.rval().setNull();
        return true;
    }
    return c.returnInts({box.x, box.y, box.w, box.h});
}

bool Focus(Call& c) {
    NODE_ARG(n, 0);
    // Focusing a detached node does nothing.
    if (n->isConnected()) c.host.client().setFocusedNode(n);
    return true;
}

bool Blur(Call& c) {
    NODE_ARG(n, 0);
    // Blur clears focus only when this node holds it.
    if (c.host.client().focusedNode() == n) c.host.client().setFocusedNode(nullptr);
    return true;
}

bool ActiveElement(Call& c) {
    return c.returnNode(c.host.client().focusedNode());
}

bool HasFocus(Call& c) {
    return c.returnBool(c.host.client().viewHasFocus());
}

bool SetTimer(Call& c) {
    double delay = c.number(0, 0);
    int ms = 0;
    // NaN, infinities, zero and negative delays become 0, and fractions truncate: 1.9 gives 1, and
    // 3e9 is capped at kMaxDelay.
    if (std::isfinite(delay) && delay > 0) {
        ms = delay >= kMaxDelay ? kMaxDelay : static_cast<int>(delay);
    }
    return c.returnNumber(c.host.setTimer(ms, c.flag(1)));
}

bool ClearTimer(Call& c) {
    c.host.clearTimer(c.integer(0));
    return true;
}

bool LogText(Call& c) {
    std::string level = c.text(0);
    std::string text = c.text(1);
    // Messages are cut to 4096 bytes before they are logged.
    if (text.size() > 4096) text.resize(4096);
    EngineLog("console." + level + ": " + text);
    return true;
}

bool Report(Call& c) {
    // The second argument names the source only when it is a string; otherwise the source is
    // "script".
    std::string where = c.args.get(1).isString() ? c.text(1) : std::string("script");
    c.host.reportError(c.args.get(0), where.c_str());
    return true;
}

bool Url(Call& c) {
    return c.returnText(c.host.client().pageUrl());
}

bool Navigate(Call& c) {
    c.host.client().navigate(c.text(0));
    return true;
}

bool ViewSize(Call& c) {
    int w = 0, h = 0;
    c.host.client().viewSize(w, h);
    return c.returnInts({w, h});
}

bool DeviceScale(Call& c) {
    return c.returnNumber(c.host.client().deviceScale());
}

bool Scroll(Call& c) {
    int x = 0, y = 0;
    c.host.client().scrollPosition(x, y);
    return c.returnInts({x, y});
}

bool ScrollTo(Call& c) {
    // Non-finite values become 0, and others are clamped to ±1e8 before truncation so the int
    // conversion stays in range: 3e9 gives 100000000.
    auto clamp = [](double v) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e8, 1e8)) : 0;
    };
    c.host.client().scrollTo(clamp(c.number(0, 0)), clamp(c.number(1, 0)));
    return true;
}

// Storage: the first argument says which store (true: local, false: session).
bool StorageLength(Call& c) {
    return c.returnNumber(static_cast<double>(c.host.storage(c.flag(0)).length()));
}

bool StorageKey(Call& c) {
    // A missing index becomes -1, which gives null.
    double index = c.number(1, -1);
    const std::string* key = nullptr;
    // Only indexes in [0, 2^32) reach key(), which keeps the size_t conversion defined; 1.7 reads
    // key 1.
    if (index >= 0 && index < 4294967296.0) {
        key = c.host.storage(c.flag(0)).key(static_cast<size_t>(index));
    }
    if (key == nullptr) {
        c.args.rval().setNull();
        return true;
    }
    return c.returnText(*key);
}

bool StorageGet(Call& c) {
    // A missing key gives null, which is distinct from a stored empty string.
    const std::string* value = c.host.storage(c.flag(0)).get(c.text(1));
    if (value == nullptr) {
        c.args.rval().setNull();
        return true;
    }
    return c.returnText(*value);
}

// Gives false when the store is full and nothing was stored.
bool StorageSet(Call& c) {
    return c.returnBool(c.host.storage(c.flag(0)).set(c.text(1), c.text(2)));
}

bool StorageRemove(Call& c) {
    c.host.storage(c.flag(0)).remove(c.text(1));
    return true;
}

bool StorageClear(Call& c) {
    c.host.storage(c.flag(0)).clear();
    return true;
}

// Entries raise TypeError unless they use the SyntaxError variant. nargs becomes the function's
// length property.
#define N_ENTRY(name, impl, nargs) JS_FN(name, (Native<impl, kTypeError>), nargs, 0)
#define N_ENTRY_SYNTAX(name, impl, nargs) JS_FN(name, (Native<impl, kSyntaxError>), nargs, 0)

// Each name becomes a method on the natives object that the prelude calls. setAttr, query, matches
// and createElement report failures as SyntaxError.
const JSFunctionSpec kNatives[] = {
    N_ENTRY("setPrototypes", SetPrototypes, 5),
    N_ENTRY("type", TypeOf, 1),
    N_ENTRY("tag", TagOf, 1),
    N_ENTRY("id", IdOf, 1),
    N_ENTRY("parent", ParentOf, 1),
    N_ENTRY("child", ChildOf, 3),
    N_ENTRY("children", ChildrenOf, 2),
    N_ENTRY("sibling", SiblingOf, 3),
    N_ENTRY("getAttr", GetAttr, 2),
    N_ENTRY_SYNTAX("setAttr", SetAttr, 3),
    N_ENTRY("removeAttr", RemoveAttr, 2),
    N_ENTRY("hasAttr", HasAttr, 2),
    N_ENTRY("attrNames", AttrNames, 1),
    N_ENTRY("text", TextOf, 1),
    N_ENTRY("setText", SetText, 2),
    N_ENTRY("innerHTML", InnerHtmlOf, 1),
    N_ENTRY("outerHTML", OuterHtmlOf, 1),
    N_ENTRY("setInnerHTML", SetInnerHtml, 2),
    N_ENTRY("insert", Insert, 3),
    N_ENTRY("remove", Remove, 2),
    N_ENTRY("contains", Contains, 2),
    N_ENTRY("connected", Connected, 1),
    N_ENTRY("clone", Clone, 2),
    N_ENTRY_SYNTAX("query", Query, 3),
    N_ENTRY_SYNTAX("matches", Matches, 2),
    N_ENTRY("byTag", ByTag, 2),
    N_ENTRY("byClass", ByClass, 2),
    N_ENTRY_SYNTAX("createElement", CreateElement, 1),
    N_ENTRY("createText", CreateText, 1),
    N_ENTRY("createComment", CreateComment, 1),
    N_ENTRY("createFragment", CreateFragment, 0),
    N_ENTRY("document", DocumentNode, 0),
    N_ENTRY("documentElement", DocumentElement, 0),
    N_ENTRY("head", Head, 0),
    N_ENTRY("body", Body, 0),
    N_ENTRY("byId", ById, 1),
    N_ENTRY("title", Title, 0),
    N_ENTRY("setTitle", SetTitle, 1),
    N_ENTRY("rect", Rect, 1),
    N_ENTRY("focus", Focus, 1),
    N_ENTRY("blur", Blur, 1),
    N_ENTRY("activeElement", ActiveElement, 0),
    N_ENTRY("hasFocus", HasFocus, 0),
    N_ENTRY("setTimer", SetTimer, 2),
    N_ENTRY("clearTimer", ClearTimer, 1),
    N_ENTRY("log", LogText, 2),
    N_ENTRY("report", Report, 2),
    N_ENTRY("url", Url, 0),
    N_ENTRY("navigate", Navigate, 1),
    N_ENTRY("viewSize", ViewSize, 0),
    N_ENTRY("deviceScale", DeviceScale, 0),
    N_ENTRY("scroll", Scroll, 0),
    N_ENTRY("scrollTo", ScrollTo, 2),
    N_ENTRY("storageLength", StorageLength, 1),
    N_ENTRY("storageKey", StorageKey, 2),
    N_ENTRY("storageGet", StorageGet, 2),
    N_ENTRY("storageSet", StorageSet, 3),
    N_ENTRY("storageRemove", StorageRemove, 2),
    N_ENTRY("storageClear", StorageClear, 1),
    JS_FS_END,
};

// A node wrapper that dies lets go of its node; a node nothing else holds goes with it.
void FinalizeNode(JS::GCContext*, JSObject* wrapper) {
    // Slot 0 holds a heap-allocated shared_ptr, and deleting it drops this wrapper's reference. A
    // slot that was never set yields nullptr, and deleting nullptr does nothing.
    delete JS::GetMaybePtrFromReservedSlot<std::shared_ptr<Node>>(wrapper, 0);
}

// Only the finalize hook is set; every other class hook stays null.
const JSClassOps kNodeWrapperOps = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &FinalizeNode, nullptr, nullptr, nullptr,
};

}  // namespace

// One reserved slot holds the node reference, and JSCLASS_FOREGROUND_FINALIZE makes the finalizer
// run on the main thread rather than in background finalization.
const JSClass kNodeWrapperClass = {
    "Node",           JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
    &kNodeWrapperOps, nullptr,
    nullptr,          nullptr};

JSObject* NewDomNatives(JSContext* cx) {
    JS::RootedObject natives(cx, JS_NewPlainObject(cx));
    // Returns nullptr if creating the object or defining any function fails. The raw pointer
    // returned is no longer rooted, so the caller must root it.
    if (natives == nullptr || !JS_DefineFunctions(cx, natives, kNatives)) return nullptr;
    return natives;
}

}  // namespace webengine
