/*
 * Turns HTML into the document tree through gumbo, and writes the tree back out as markup.
 * ParseDocument and ParseFragment run gumbo. Convert then walks gumbo's output with an explicit
 * stack and copies text, comments and elements into nodes the Document creates, passing their
 * strings through SanitizeUtf8, merging adjacent text and keeping depth within
 * Document::kMaxDepth. InnerHtml, OuterHtml and SerializeForLayout all go through SerializeNode.
 * Its options decide whether comments are kept, whether each element carries kNodeIdAttribute with
 * its node id, and whether a LayoutRewrite alters tags, attributes and style text on the way out.
 */
#include "webengine/html_parser.h"

#include <gumbo.h>

#include <cstring>
#include <memory>

#include "webengine/doctype_mode.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// Output is freed with the same default options the parses start from; unique_ptr calls this only
// for a non-null pointer.
struct GumboOutputDeleter {
    void operator()(GumboOutput* out) const { gumbo_destroy_output(&kGumboDefaultOptions, out); }
};
using GumboOutputPtr = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

// Known tags take gumbo's normalized name. For an unknown tag, gumbo_tag_from_original_text trims
// the raw tag text down to the bare name, which is then lower-cased. A tag with no usable name
// becomes a span, so the element and its content still exist.
std::string TagName(const GumboNode* node) {
    const GumboElement& el = node->v.element;
    if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (piece.data == nullptr || piece.length == 0) return "span";
    return AsciiLower(std::string_view(piece.data, piece.length));
}

// Copies gumbo's tree below source into target; nodes deeper than the document's bound are
// attached to the deepest allowed ancestor, as browsers flatten over-deep markup.
void Convert(Document& doc, const GumboNode* source, Node* target) {
    const GumboVector* children = nullptr;
    if (source->type == GUMBO_NODE_DOCUMENT) {
        children = &source->v.document.children;
    } else if (source->type == GUMBO_NODE_ELEMENT || source->type == GUMBO_NODE_TEMPLATE) {
        children = &source->v.element.children;
    }
    if (children == nullptr) return;
    // Each frame is one gumbo child list still being copied: next is the index of the child to
    // take next, target the node those children are appended to. Using a heap stack keeps deep
    // markup from deepening the C++ call stack.
    struct Frame {
        const GumboVector* children;
        unsigned int next;
        Node* target;
    };
    std::vector<Frame> stack{{children, 0, target}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->length) {
            stack.pop_back();
            continue;
        }
        // next is advanced here, before any push_back below can grow the vector and invalidate
        // frame.
        const auto* child = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        Node* parent = frame.target;
        Node::Ptr created;
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                // Whitespace and CDATA runs become ordinary text nodes.
                created = doc.CreateText(SanitizeUtf8(child->v.text.text));
                break;
            case GUMBO_NODE_COMMENT:
                created = doc.CreateComment(SanitizeUtf8(child->v.text.text));
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                created = doc.CreateElement(TagName(child));
                // An element the document refuses is skipped together with all its descendants,
                // since no frame is pushed for it.
                if (!created) break;
                const GumboVector& attrs = child->v.element.attributes;
                for (unsigned int i = 0; i < attrs.length; ++i) {
                    const auto* attr = static_cast<const GumboAttribute*>(attrs.data[i]);
                    std::string name = SanitizeUtf8(attr->name);
                    // A page's own kNodeIdAttribute is dropped, so the one SerializeForLayout
                    // writes is the only attribute of that name; nameless attributes are dropped
                    // too.
                    if (name.empty() || name == kNodeIdAttribute) continue;
                    created->setAttribute(name, SanitizeUtf8(attr->value));
                }
                break;
            }
            // Document nodes and any other kind add nothing to the tree.
            default:
                break;
        }
        if (!created) continue;
        // Merge adjacent text so the tree matches what script expects to see.
        if (created->type() == NodeType::Text && parent->lastChild() != nullptr &&
            parent->lastChild()->type() == NodeType::Text) {
            // gumbo reports text and whitespace as separate runs, so "a" followed by " " becomes
            // the single node "a "; the newly created node is then discarded.
            Node* last = parent->lastChild();
            last->setData(last->data() + created->data());
            continue;
        }
        // A parent already at the depth limit hands the child to its own parent, so the child
        // lands at kMaxDepth rather than past it.
        if (parent->depth() + 1 > Document::kMaxDepth) {
            parent = parent->parent();
        }
        // If appending fails, the child and its whole subtree are left out.
        if (!parent->appendChild(created, nullptr)) continue;
        if (created->isElement() && child->v.element.children.length > 0) {
            Node* next = created.get();
            // Children of an element sitting at kMaxDepth go to that element's parent, so they end
            // up as its later siblings at the same depth instead of one level deeper.
            if (created->depth() >= Document::kMaxDepth) next = parent;
            stack.push_back({&child->v.element.children, 0, next});
        }
    }
}

// An unknown context tag is parsed as if the markup were inside a div.
GumboTag ContextTag(std::string_view tag) {
    GumboTag t = gumbo_tagn_enum(tag.data(), static_cast<unsigned int>(tag.size()));
    return t == GUMBO_TAG_UNKNOWN ? GUMBO_TAG_DIV : t;
}

// Elements whose text content is written out unescaped.
bool IsRawTextElement(std::string_view tag) {
    return tag == "script" || tag == "style" || tag == "xmp" || tag == "iframe" ||
           tag == "noembed" || tag == "noframes" || tag == "plaintext";
}

// The defaults give plain markup: comments kept, no node ids and no rewriting.
struct SerializeOptions {
    bool forLayout = false;
    LayoutRewrite* rewrite = nullptr;
};

void SerializeNode(const Node& node, std::string& out, const SerializeOptions& opts);

void SerializeChildren(const Node& node, std::string& out, const SerializeOptions& opts) {
    for (const auto& child : node.children()) SerializeNode(*child, out, opts);
}

void SerializeNode(const Node& node, std::string& out, const SerializeOptions& opts) {
    switch (node.type()) {
        case NodeType::Text: {
            const Node* parent = node.parent();
            // Text directly inside a raw-text element is written as is, since escaping would
            // change what that element holds; all other text is escaped.
            if (parent != nullptr && IsRawTextElement(parent->tag())) {
                out += node.data();
            } else {
                AppendEscapedText(out, node.data());
            }
            return;
        }
        case NodeType::Comment:
            // Layout gets no comments.
            if (opts.forLayout) return;
            out += "<!--";
            out += node.data();
            out += "-->";
            return;
        case NodeType::Document:
        case NodeType::Fragment:
            SerializeChildren(node, out, opts);
            return;
        case NodeType::Element:
            break;
    }
    // The rewrite may change copies of the tag and attributes. Both the start tag and the end tag
    // use the rewritten tag, while the void and raw-text decisions below still use the tree's own
    // tag.
    std::string tag = node.tag();
    std::vector<Attribute> rewritten;
    if (opts.rewrite != nullptr) {
        rewritten = node.attributes();
        opts.rewrite->rewriteElement(node, tag, rewritten);
    }
    out.push_back('<');
    out += tag;
    for (const auto& attr : opts.rewrite != nullptr ? rewritten : node.attributes()) {
        out.push_back(' ');
        out += attr.name;
        out += "=\"";
        AppendEscapedAttribute(out, attr.value);
        out.push_back('"');
    }
    if (opts.forLayout) {
        out += ' ';
        out += kNodeIdAttribute;
        out += "=\"";
        out += std::to_string(node.id());
        out += '"';
    }
    out.push_back('>');
    if (IsVoidElement(node.tag())) return;
    if (opts.forLayout && node.tag() == "script") {
        // Layout never needs script text, and its text could end the element early.
    } else if (IsRawTextElement(node.tag())) {
        // Raw text ends at the first matching end tag; cut there rather than let it leak out.
        std::string text = node.textContent();
        // The search runs on a lower-cased copy, so any letter case matches. For a script holding
        // "a</SCRIPT>b", "</script" is found at position 1 and only "a" is written.
        std::string lower = AsciiLower(text);
        size_t end = lower.find("</" + node.tag());
        if (end != std::string::npos) text.resize(end);
        if (opts.rewrite != nullptr && node.tag() == "style") {
            text = opts.rewrite->rewriteStyleText(node, std::move(text));
            // A rewritten sheet must not end the element either.
            size_t at = AsciiLower(text).find("</style");
            if (at != std::string::npos) text.resize(at);
        }
        out += text;
    } else {
        SerializeChildren(node, out, opts);
    }
    out += "</";
    out += tag;
    out.push_back('>');
}

}  // namespace

bool IsVoidElement(std::string_view tag) {
    static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : kVoid) {
        if (tag == v) return true;
    }
    return false;
}

void ParseDocument(Document& doc, std::string_view html) {
    // The old content is cleared first, so a parse that yields nothing leaves the document empty.
    doc.root()->removeAllChildren();
    GumboOptions options = kGumboDefaultOptions;
    // A max_errors of zero stops gumbo from recording parse errors, which nothing here reads.
    options.max_errors = 0;
    GumboOutputPtr output(gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!output) return;
    const GumboDocument& parsed = output->document->v.document;
    Doctype doctype;
    doctype.present = parsed.has_doctype;
    // Missing doctype parts become empty strings before AsksForOlderPageMode judges them. Quirks
    // mode is set when either gumbo or that check asks for it.
    doctype.name = parsed.name != nullptr ? parsed.name : "";
    doctype.publicId = parsed.public_identifier != nullptr ? parsed.public_identifier : "";
    doctype.systemId = parsed.system_identifier != nullptr ? parsed.system_identifier : "";
    doc.setQuirksMode(parsed.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS ||
                      AsksForOlderPageMode(doctype));
    Convert(doc, output->document, doc.root());
}

std::vector<Node::Ptr> ParseFragment(Document& doc, std::string_view html,
                                     std::string_view contextTag) {
    std::vector<Node::Ptr> result;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = ContextTag(contextTag);
    GumboOutputPtr output(gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!output) return result;
    // A fragment parse yields an <html> root holding the fragment's nodes.
    Node::Ptr holder = doc.CreateElement("html");
    if (!holder) return result;
    Convert(doc, output->root, holder.get());
    // The nodes are copied out before the holder is emptied, so the holder no longer keeps them
    // and the caller can insert them elsewhere.
    std::vector<Node::Ptr> kids = holder->children();
    holder->removeAllChildren();
    return kids;
}

std::string InnerHtml(const Node& node) {
    std::string out;
    SerializeChildren(node, out, {});
    return out;
}

std::string OuterHtml(const Node& node) {
    std::string out;
    SerializeNode(node, out, {});
    return out;
}

std::string SerializeForLayout(const Document& doc, LayoutRewrite* rewrite) {
    // An HTML parser reading markup that starts with this doctype uses no-quirks mode.
    std::string out = "<!DOCTYPE html>";
    SerializeOptions opts;
    opts.forLayout = true;
    opts.rewrite = rewrite;
    // The root is a Document node, so only its children follow the doctype.
    SerializeNode(*doc.root(), out, opts);
    return out;
}

}  // namespace webengine
