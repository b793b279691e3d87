// The natives behind the page's document model: the prelude (script) builds document, elements,
// events and timers on these calls into the tree and the view.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "webengine/engine_log.h"
#include "webengine/html_parser.h"
#include "webengine/script_host.h"
#include "webengine/script_host_internal.h"
#include "webengine/selector.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

constexpr int kMaxDelay = 0x7FFFFFFF;

// Natives. Each does its C++ work in a helper that cannot throw a script error and reports
// failures through a small buffer; the error is raised only once no C++ object is left alive,
// because a script error unwinds with longjmp.
using Impl = duk_ret_t (*)(duk_context* ctx, ScriptHost& host, char* error);

template <Impl impl, int errorType>
duk_ret_t Native(duk_context* ctx) {
    char error[192] = {0};
    duk_ret_t result = 0;
    ScriptHost* host = ScriptHost::fromContext(ctx);
    try {
        result = impl(ctx, *host, error);
    } catch (...) {
        std::snprintf(error, sizeof error, "out of memory");
    }
    if (error[0] != '\0') return duk_error(ctx, errorType, "%s", error);
    return result;
}

Node* NodeOrFail(duk_context* ctx, duk_idx_t index, char* error) {
    Node* node = ScriptHost::nodeAt(ctx, index);
    if (node == nullptr) std::snprintf(error, 192, "argument %d is not a node", index + 1);
    return node;
}

#define NODE_ARG(var, index)                     \
    Node* var = NodeOrFail(ctx, (index), error); \
    if (var == nullptr) return 0

duk_ret_t SetPrototypes(duk_context* ctx, ScriptHost&, char*) {
    duk_push_global_stash(ctx);
    duk_push_array(ctx);
    for (duk_idx_t i = 0; i < 4; ++i) {
        duk_dup(ctx, i);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    duk_put_prop_string(ctx, -2, kStashProtos);
    duk_pop(ctx);
    return 0;
}

duk_ret_t TypeOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    duk_push_int(ctx, static_cast<int>(n->type()));
    return 1;
}

duk_ret_t TagOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    PushScriptString(ctx, n->tag());
    return 1;
}

duk_ret_t IdOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    duk_push_number(ctx, static_cast<double>(n->id()));
    return 1;
}

duk_ret_t ParentOf(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    host.pushNode(ctx, n->parent());
    return 1;
}

std::vector<Node*> Kids(Node* n, bool elementsOnly) {
    if (elementsOnly) return n->elementChildren();
    std::vector<Node*> out;
    for (const auto& c : n->children()) out.push_back(c.get());
    return out;
}

duk_ret_t ChildOf(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    int index = duk_get_int(ctx, 1);
    std::vector<Node*> kids = Kids(n, duk_get_boolean(ctx, 2));
    if (index < 0) index += static_cast<int>(kids.size());
    host.pushNode(ctx, index >= 0 && index < static_cast<int>(kids.size()) ? kids[index] : nullptr);
    return 1;
}

duk_ret_t ChildrenOf(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    std::vector<Node*> kids = Kids(n, duk_get_boolean(ctx, 1));
    duk_push_array(ctx);
    for (size_t i = 0; i < kids.size(); ++i) {
        host.pushNode(ctx, kids[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

duk_ret_t SiblingOf(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    int dir = duk_get_int(ctx, 1);
    bool elementsOnly = duk_get_boolean(ctx, 2);
    Node* s = n;
    do {
        s = dir > 0 ? s->nextSibling() : s->previousSibling();
    } while (s != nullptr && elementsOnly && !s->isElement());
    host.pushNode(ctx, s);
    return 1;
}

duk_ret_t GetAttr(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    const std::string* value = n->attribute(ScriptString(ctx, 1));
    if (value == nullptr) {
        duk_push_null(ctx);
    } else {
        PushScriptString(ctx, *value);
    }
    return 1;
}

bool ValidAttributeName(const std::string& name) {
    if (name.empty() || name.size() > 256) return false;
    for (char c : name) {
        if (IsAsciiSpace(c) || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=' ||
            c == '<' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return name != kNodeIdAttribute;
}

duk_ret_t SetAttr(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    std::string name = ScriptString(ctx, 1);
    if (!n->isElement()) return 0;
    if (!ValidAttributeName(name)) {
        std::snprintf(error, 192, "'%.64s' is not a valid attribute name", name.c_str());
        return 0;
    }
    n->setAttribute(name, ScriptString(ctx, 2));
    return 0;
}

duk_ret_t RemoveAttr(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    n->removeAttribute(ScriptString(ctx, 1));
    return 0;
}

duk_ret_t HasAttr(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    duk_push_boolean(ctx, n->hasAttribute(ScriptString(ctx, 1)));
    return 1;
}

duk_ret_t AttrNames(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    duk_push_array(ctx);
    duk_uarridx_t i = 0;
    for (const auto& a : n->attributes()) {
        PushScriptString(ctx, a.name);
        duk_put_prop_index(ctx, -2, i++);
    }
    return 1;
}

duk_ret_t TextOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    PushScriptString(ctx, n->textContent());
    return 1;
}

duk_ret_t SetText(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    n->setTextContent(ScriptString(ctx, 1));
    return 0;
}

duk_ret_t InnerHtmlOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    PushScriptString(ctx, InnerHtml(*n));
    return 1;
}

duk_ret_t OuterHtmlOf(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    PushScriptString(ctx, OuterHtml(*n));
    return 1;
}

duk_ret_t SetInnerHtml(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    if (!n->isElement()) return 0;
    std::string html = ScriptString(ctx, 1);
    std::vector<Node::Ptr> nodes = ParseFragment(host.document(), html, n->tag());
    n->removeAllChildren();
    for (const auto& child : nodes) n->appendChild(child, nullptr);
    return 0;
}

duk_ret_t Insert(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(parent, 0);
    NODE_ARG(child, 1);
    Node* ref = duk_is_null_or_undefined(ctx, 2) ? nullptr : ScriptHost::nodeAt(ctx, 2);
    std::string why;
    if (!parent->insertBefore(child->ptr(), ref, &why)) {
        std::snprintf(error, 192, "cannot insert the node: %s", why.c_str());
    }
    return 0;
}

duk_ret_t Remove(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(parent, 0);
    NODE_ARG(child, 1);
    if (child->parent() != parent) {
        std::snprintf(error, 192, "the node to remove is not a child of this node");
        return 0;
    }
    parent->removeChild(child);
    return 0;
}

duk_ret_t Contains(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(a, 0);
    Node* b = ScriptHost::nodeAt(ctx, 1);
    duk_push_boolean(ctx, b != nullptr && a->contains(b));
    return 1;
}

duk_ret_t Connected(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    duk_push_boolean(ctx, n->isConnected());
    return 1;
}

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
        case NodeType::Document:
            return nullptr;
    }
    if (copy && deep && depth < Document::kMaxDepth) {
        for (const auto& child : source.children()) {
            Node::Ptr c = CloneTree(doc, *child, true, depth + 1);
            if (c) copy->appendChild(c, nullptr);
        }
    }
    return copy;
}

duk_ret_t Clone(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    Node::Ptr copy = CloneTree(host.document(), *n, duk_get_boolean(ctx, 1), 0);
    if (!copy) {
        std::snprintf(error, 192, "this node cannot be cloned");
        return 0;
    }
    host.pushNode(ctx, copy.get());
    return 1;
}

duk_ret_t Query(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    std::string text = ScriptString(ctx, 1);
    bool all = duk_get_boolean(ctx, 2);
    auto selector = SelectorList::Parse(text);
    if (!selector) {
        std::snprintf(error, 192, "'%.100s' is not a valid selector", text.c_str());
        return 0;
    }
    if (!all) {
        host.pushNode(ctx, selector->QueryFirst(*n));
        return 1;
    }
    std::vector<Node*> found = selector->QueryAll(*n);
    duk_push_array(ctx);
    for (size_t i = 0; i < found.size(); ++i) {
        host.pushNode(ctx, found[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

duk_ret_t Matches(duk_context* ctx, ScriptHost&, char* error) {
    NODE_ARG(n, 0);
    std::string text = ScriptString(ctx, 1);
    auto selector = SelectorList::Parse(text);
    if (!selector) {
        std::snprintf(error, 192, "'%.100s' is not a valid selector", text.c_str());
        return 0;
    }
    duk_push_boolean(ctx, selector->Matches(*n));
    return 1;
}

void PushNodeList(duk_context* ctx, ScriptHost& host, const std::vector<Node*>& nodes) {
    duk_push_array(ctx);
    for (size_t i = 0; i < nodes.size(); ++i) {
        host.pushNode(ctx, nodes[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
}

duk_ret_t ByTag(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    std::string tag = AsciiLower(ScriptString(ctx, 1));
    std::vector<Node*> found;
    ForEachInTree(n, [&](Node* x) {
        if (x != n && x->isElement() && (tag == "*" || x->tag() == tag)) found.push_back(x);
        return true;
    });
    PushNodeList(ctx, host, found);
    return 1;
}

duk_ret_t ByClass(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    std::string names = ScriptString(ctx, 1);
    std::vector<std::string> wanted;
    size_t pos = 0;
    while (pos < names.size()) {
        while (pos < names.size() && IsAsciiSpace(names[pos])) ++pos;
        size_t start = pos;
        while (pos < names.size() && !IsAsciiSpace(names[pos])) ++pos;
        if (pos > start) wanted.push_back(names.substr(start, pos - start));
    }
    std::vector<Node*> found;
    if (!wanted.empty()) {
        ForEachInTree(n, [&](Node* x) {
            if (x == n || !x->isElement()) return true;
            for (const auto& w : wanted) {
                if (!x->hasClass(w)) return true;
            }
            found.push_back(x);
            return true;
        });
    }
    PushNodeList(ctx, host, found);
    return 1;
}

duk_ret_t CreateElement(duk_context* ctx, ScriptHost& host, char* error) {
    std::string tag = ScriptString(ctx, 0);
    bool valid = !tag.empty() && tag.size() <= 64;
    for (char c : tag) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == ':' || c == '.';
        valid = valid && ok;
    }
    if (!valid) {
        std::snprintf(error, 192, "'%.64s' is not a valid tag name", tag.c_str());
        return 0;
    }
    Node::Ptr node = host.document().CreateElement(tag);
    if (!node) {
        std::snprintf(error, 192, "too many nodes");
        return 0;
    }
    host.pushNode(ctx, node.get());
    return 1;
}

duk_ret_t CreateText(duk_context* ctx, ScriptHost& host, char* error) {
    Node::Ptr node = host.document().CreateText(ScriptString(ctx, 0));
    if (!node) {
        std::snprintf(error, 192, "too many nodes");
        return 0;
    }
    host.pushNode(ctx, node.get());
    return 1;
}

duk_ret_t CreateComment(duk_context* ctx, ScriptHost& host, char* error) {
    Node::Ptr node = host.document().CreateComment(ScriptString(ctx, 0));
    if (!node) {
        std::snprintf(error, 192, "too many nodes");
        return 0;
    }
    host.pushNode(ctx, node.get());
    return 1;
}

duk_ret_t DocumentNode(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.document().root());
    return 1;
}

duk_ret_t DocumentElement(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.document().documentElement());
    return 1;
}

duk_ret_t Head(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.document().head());
    return 1;
}

duk_ret_t Body(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.document().body());
    return 1;
}

duk_ret_t ById(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.document().getElementById(ScriptString(ctx, 0)));
    return 1;
}

duk_ret_t Title(duk_context* ctx, ScriptHost& host, char*) {
    PushScriptString(ctx, host.document().title());
    return 1;
}

duk_ret_t SetTitle(duk_context* ctx, ScriptHost& host, char*) {
    host.document().setTitle(ScriptString(ctx, 0));
    return 0;
}

duk_ret_t Rect(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    host.client().flushLayout();
    Box box;
    if (!n->isConnected() || !host.client().elementBox(n->id(), box)) {
        duk_push_null(ctx);
        return 1;
    }
    duk_push_array(ctx);
    int values[4] = {box.x, box.y, box.w, box.h};
    for (duk_uarridx_t i = 0; i < 4; ++i) {
        duk_push_int(ctx, values[i]);
        duk_put_prop_index(ctx, -2, i);
    }
    return 1;
}

duk_ret_t Focus(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    if (n->isConnected()) host.client().setFocusedNode(n);
    return 0;
}

duk_ret_t Blur(duk_context* ctx, ScriptHost& host, char* error) {
    NODE_ARG(n, 0);
    if (host.client().focusedNode() == n) host.client().setFocusedNode(nullptr);
    return 0;
}

duk_ret_t ActiveElement(duk_context* ctx, ScriptHost& host, char*) {
    host.pushNode(ctx, host.client().focusedNode());
    return 1;
}

duk_ret_t HasFocus(duk_context* ctx, ScriptHost& host, char*) {
    duk_push_boolean(ctx, host.client().viewHasFocus());
    return 1;
}

duk_ret_t SetTimer(duk_context* ctx, ScriptHost& host, char*) {
    double delay = duk_get_number_default(ctx, 0, 0);
    int ms = 0;
    if (std::isfinite(delay) && delay > 0)
        ms = delay >= kMaxDelay ? kMaxDelay : static_cast<int>(delay);
    duk_push_int(ctx, host.setTimer(ms, duk_get_boolean(ctx, 1)));
    return 1;
}

duk_ret_t ClearTimer(duk_context* ctx, ScriptHost& host, char*) {
    host.clearTimer(duk_get_int(ctx, 0));
    return 0;
}

duk_ret_t LogText(duk_context* ctx, ScriptHost&, char*) {
    std::string level = ScriptString(ctx, 0);
    std::string text = ScriptString(ctx, 1);
    if (text.size() > 4096) text.resize(4096);
    EngineLog("console." + level + ": " + text);
    return 0;
}

duk_ret_t Report(duk_context* ctx, ScriptHost& host, char*) {
    std::string where = duk_is_string(ctx, 1) ? ScriptString(ctx, 1) : std::string("script");
    duk_dup(ctx, 0);
    host.reportError(ctx, where.c_str());
    return 0;
}

duk_ret_t Url(duk_context* ctx, ScriptHost& host, char*) {
    PushScriptString(ctx, host.client().pageUrl());
    return 1;
}

duk_ret_t Navigate(duk_context* ctx, ScriptHost& host, char*) {
    host.client().navigate(ScriptString(ctx, 0));
    return 0;
}

void PushPair(duk_context* ctx, int a, int b) {
    duk_push_array(ctx);
    duk_push_int(ctx, a);
    duk_put_prop_index(ctx, -2, 0);
    duk_push_int(ctx, b);
    duk_put_prop_index(ctx, -2, 1);
}

duk_ret_t ViewSize(duk_context* ctx, ScriptHost& host, char*) {
    int w = 0, h = 0;
    host.client().viewSize(w, h);
    PushPair(ctx, w, h);
    return 1;
}

duk_ret_t Scroll(duk_context* ctx, ScriptHost& host, char*) {
    int x = 0, y = 0;
    host.client().scrollPosition(x, y);
    PushPair(ctx, x, y);
    return 1;
}

duk_ret_t ScrollTo(duk_context* ctx, ScriptHost& host, char*) {
    double x = duk_get_number_default(ctx, 0, 0);
    double y = duk_get_number_default(ctx, 1, 0);
    auto clamp = [](double v) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e8, 1e8)) : 0;
    };
    host.client().scrollTo(clamp(x), clamp(y));
    return 0;
}

struct NativeEntry {
    const char* name;
    duk_c_function fn;
    duk_idx_t nargs;
};

#define N_ENTRY(name, impl, nargs) \
    { name, &Native<impl, DUK_ERR_TYPE_ERROR>, nargs }
#define N_ENTRY_SYNTAX(name, impl, nargs) \
    { name, &Native<impl, DUK_ERR_SYNTAX_ERROR>, nargs }

const NativeEntry kNatives[] = {
    N_ENTRY("setPrototypes", SetPrototypes, 4),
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
    N_ENTRY("scroll", Scroll, 0),
    N_ENTRY("scrollTo", ScrollTo, 2),
};

}  // namespace

void PushDomNatives(duk_context* ctx) {
    duk_push_object(ctx);
    for (const NativeEntry& e : kNatives) {
        duk_push_c_function(ctx, e.fn, e.nargs);
        duk_put_prop_string(ctx, -2, e.name);
    }
}

duk_ret_t FinalizeNode(duk_context* ctx) {
    if (duk_get_prop_string(ctx, 0, kNodeBox)) {
        auto* box = static_cast<std::shared_ptr<Node>*>(duk_get_pointer(ctx, -1));
        delete box;
    }
    duk_pop(ctx);
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, kNodeBox);
    return 0;
}

}  // namespace webengine
