#include "webengine/page_renderer.h"

#include <litehtml.h>
#include <litehtml/el_space.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <set>
#include <utility>

#include "webengine/line_heights.h"
#include "webengine/master_css.h"
#include "webengine/page_container.h"
#include "webengine/presentational_hints.h"
#include "webengine/resource_loader.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// The default style sheet of each mode is parsed once and shared by every document.
litehtml::context& SharedContext(PageMode mode) {
    auto make = [](PageMode m) {
        auto* c = new litehtml::context();
        c->load_master_stylesheet(MasterCss(m));
        return c;
    };
    static litehtml::context* standards = make(PageMode::kStandards);
    static litehtml::context* quirks = make(PageMode::kQuirks);
    return mode == PageMode::kQuirks ? *quirks : *standards;
}

bool IsTableDisplay(litehtml::style_display display) {
    switch (display) {
        case litehtml::display_table:
        case litehtml::display_inline_table:
        case litehtml::display_table_caption:
        case litehtml::display_table_cell:
        case litehtml::display_table_column:
        case litehtml::display_table_column_group:
        case litehtml::display_table_footer_group:
        case litehtml::display_table_header_group:
        case litehtml::display_table_row:
        case litehtml::display_table_row_group:
            return true;
        default:
            return false;
    }
}

bool IsStyleSheetLink(const Node& el) {
    const std::string* rel = el.attribute("rel");
    if (rel == nullptr || !el.hasAttribute("href")) return false;
    std::string lower = AsciiLower(*rel);
    return lower.find("stylesheet") != std::string::npos &&
           lower.find("alternate") == std::string::npos;
}

// Elements whose text layout reads differently from ordinary text, or whose content layout
// does not show; a change of their text rebuilds the page.
bool HasSpecialText(const Node& el) {
    static const char* const kTags[] = {"script",   "style",     "xmp",      "iframe", "noembed",
                                        "noframes", "plaintext", "textarea", "title",  "option",
                                        "select",   "template",  "noscript", "svg",    "math"};
    for (const char* t : kTags) {
        if (el.tag() == t) return true;
    }
    // The tag is written into markup again, so it has to read as a plain tag name.
    const std::string& tag = el.tag();
    if (IsVoidElement(tag) || tag.empty() || tag.size() > 32 || tag[0] < 'a' || tag[0] > 'z') {
        return true;
    }
    for (char c : tag) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return true;
    }
    return false;
}

bool InSpecialText(const Node& el) {
    for (const Node* up = &el; up != nullptr && up->isElement(); up = up->parent()) {
        if (HasSpecialText(*up)) return true;
    }
    return false;
}

bool IsLayoutText(const litehtml::element::ptr& el) {
    return el && dynamic_cast<litehtml::el_text*>(el.get()) != nullptr;
}

bool IsLayoutWord(const litehtml::element::ptr& el) {
    return IsLayoutText(el) && dynamic_cast<litehtml::el_space*>(el.get()) == nullptr;
}

bool IsTagIn(const Node& el, std::initializer_list<std::string_view> tags) {
    for (std::string_view t : tags) {
        if (el.tag() == t) return true;
    }
    return false;
}

// A <br> with nothing before it on its line: a browser gives it an empty line, litehtml none.
bool StartsLine(const Node& br) {
    const Node* parent = br.parent();
    if (parent == nullptr) return false;
    const Node* before = nullptr;
    for (const auto& child : parent->children()) {
        if (child.get() == &br) break;
        if (child->type() == NodeType::Comment) continue;
        if (child->type() == NodeType::Text &&
            child->data().find_first_not_of(" \t\r\n\f") == std::string::npos) {
            continue;
        }
        if (child->isElement() && IsTagIn(*child, {"script", "style"})) continue;
        before = child.get();
    }
    if (before == nullptr) {
        return !IsTagIn(*parent, {"a",    "b",     "i",     "u",    "s",    "em",  "strong", "span",
                                  "font", "small", "big",   "code", "tt",   "kbd", "samp",   "var",
                                  "sub",  "sup",   "label", "abbr", "cite", "q",   "nobr"});
    }
    return before->isElement() &&
           IsTagIn(*before, {"br", "div", "p", "ul", "ol", "dl", "table", "pre", "blockquote", "hr",
                             "h1", "h2", "h3", "h4", "h5", "h6", "form", "center"});
}

uint64_t NodeIdOf(const litehtml::element::ptr& el) {
    for (litehtml::element::ptr e = el; e; e = e->parent()) {
        const char* id = e->get_attr(kNodeIdAttribute);
        if (id != nullptr) return std::strtoull(id, nullptr, 10);
    }
    return 0;
}

}  // namespace

PageRenderer::PageRenderer() : container_(std::make_unique<PageContainer>()) {
    SharedContext(PageMode::kStandards);
    container_->setStyleFilter(&styleFilter_);
}

PageRenderer::~PageRenderer() {
    byNode_.clear();
    doc_.reset();
}

void PageRenderer::reset(const std::string& baseUrl) {
    restyle_.clear();
    byNode_.clear();
    forgetLayout();
    doc_.reset();
    container_->clearResources();
    container_->setBaseUrl(baseUrl);
}

void PageRenderer::rebuild(const Document& doc) {
    restyle_.clear();
    byNode_.clear();
    forgetLayout();
    ++workDone_.rebuilds;
    doc_.reset();
    container_->trimFonts();
    Node* html = doc.documentElement();
    container_->setLanguage(html != nullptr ? html->attributeOr("lang") : std::string());
    styleFilter_.setUnitRatios(container_->unitRatios());
    filterStyleSheets(doc);
    flattenedTables_.clear();
    mode_ = doc.quirksMode() ? PageMode::kQuirks : PageMode::kStandards;
    // The body's colour attributes join the default sheet of this page alone.
    std::string hints = PageWideHintRules(doc);
    pageContext_.reset();
    if (!hints.empty()) {
        pageContext_ = std::make_unique<litehtml::context>();
        pageContext_->load_master_stylesheet((MasterCss(mode_) + hints).c_str());
    }
    createDocument(doc);
    if (findDeepTables()) createDocument(doc);
    if (doc_ && doc_->root()) indexElements(doc_->root(), 0);
    restyle_.reset(doc, doc_, context(), [this](const Node& style) {
        return rewriteStyleText(style, style.textContent());
    });
}

bool PageRenderer::applyTextChanges(const Document& doc, const Document::Changes& changes) {
    if (!doc_ || !doc_->root() || changes.everything || !flattenedTables_.empty()) return false;
    for (const auto& changed : changes.contentOf) {
        Node::Ptr element = changed.lock();
        // A node that left the page changed nothing on it; its leaving was noted at its parent.
        if (!element || !element->isConnected()) continue;
        // A text area's value lays nothing out: the field draws it.
        if (fieldOf(element->id()) != nullptr) {
            fieldChanged(element->id());
            continue;
        }
        if (!replaceText(doc, *element)) return false;
    }
    std::vector<std::pair<std::weak_ptr<Node>, std::string>> restyles;
    for (const auto& [weak, name] : changes.attributesOf) {
        Node::Ptr element = weak.lock();
        if (element && name == "value" && fieldOf(element->id()) != nullptr) {
            fieldChanged(element->id());
        } else {
            restyles.emplace_back(weak, name);
        }
    }
    if (!restyles.empty()) {
        // A restyle inside a block that paints only inside itself, before and after, is laid
        // out and painted where it stands, as a text change is; not inside a list item, whose
        // marker the restyle may change.
        std::vector<BlockBefore> blocks;
        for (const auto& [weak, name] : restyles) {
            Node::Ptr element = weak.lock();
            if (!element || !element->isConnected()) continue;
            auto found = byNode_.find(element->id());
            BlockBefore before;
            if (found != byNode_.end() && NoteBlockBefore(found->second, before)) {
                blocks.push_back(std::move(before));
            } else {
                blocks.push_back({});
            }
        }
        restyledSinceLayout_ = true;
        std::vector<litehtml::element::ptr> restyled;
        if (!restyle_.applyAttributeChanges(doc, restyles, byNode_, *this, styleFilter_,
                                            restyled)) {
            return false;
        }
        for (const litehtml::element::ptr& root : restyled) {
            // The restyled subtree is to lie in a block noted before; its place then is the
            // one to keep.
            BlockBefore now;
            auto noted = blocks.end();
            if (NoteBlockBefore(root, now)) {
                noted = std::find_if(blocks.begin(), blocks.end(),
                                     [&](const BlockBefore& b) { return b.block == now.block; });
            }
            bool inPlace = noted != blocks.end() &&
                           now.block->get_display() != litehtml::display_list_item &&
                           noted->block->get_display() != litehtml::display_list_item;
            changedBlocks_.push_back(inPlace ? *noted : BlockBefore{});
        }
    }
    // More or fewer words can move the page over or under the budget for nested tables.
    return allowedTableNesting() >= deepestTable_;
}

// The new text of the element is parsed by litehtml inside a stand-in of the same tag, so that
// words, spaces and entities come out as they do in a whole page; the words then replace the
// element's old ones and take their style from it. Only an element that held words and holds
// words again qualifies: its own style and that of everything around it stay as they were.
bool PageRenderer::replaceText(const Document& doc, const Node& element) {
    Node* body = doc.body();
    if (!element.isElement() || body == nullptr || &element == body || !body->contains(&element) ||
        InSpecialText(element)) {
        return false;
    }
    std::string text;
    for (const auto& child : element.children()) {
        if (child->type() == NodeType::Comment) continue;
        if (child->type() != NodeType::Text) return false;
        AppendEscapedText(text, child->data());
    }
    if (text.empty()) return false;

    auto found = byNode_.find(element.id());
    if (found == byNode_.end()) return false;
    litehtml::element::ptr target = found->second;
    size_t oldCount = target->get_children_count();
    bool hadWord = false;
    for (size_t i = 0; i < oldCount; ++i) {
        litehtml::element::ptr child = target->get_child(static_cast<int>(i));
        if (!IsLayoutText(child)) return false;
        hadWord = hadWord || IsLayoutWord(child);
    }
    if (!hadWord) return false;
    for (litehtml::element::ptr up = target; up; up = up->parent()) {
        if (IsTableDisplay(up->get_display())) return false;
    }

    std::string markup = "<body><" + element.tag() + ">" + text + "</" + element.tag() + ">";
    doc_->append_children_from_utf8(*target, markup.c_str());
    if (target->get_children_count() != oldCount + 1) return false;
    litehtml::element::ptr scratch = target->get_child(static_cast<int>(oldCount));
    target->removeChild(scratch);
    // The parse gives html > head, body > the stand-in; anything else is left to a rebuild.
    litehtml::element::ptr standIn;
    if (scratch && scratch->get_children_count() == 2) {
        litehtml::element::ptr scratchBody = scratch->get_child(1);
        if (scratchBody && scratchBody->get_children_count() == 1) {
            standIn = scratchBody->get_child(0);
        }
    }
    if (!standIn || element.tag() != standIn->get_tagName()) return false;
    std::vector<litehtml::element::ptr> words;
    bool hasWord = false;
    for (size_t i = 0; i < standIn->get_children_count(); ++i) {
        words.push_back(standIn->get_child(static_cast<int>(i)));
        if (!IsLayoutText(words.back())) return false;
        hasWord = hasWord || IsLayoutWord(words.back());
    }
    if (!hasWord) return false;

    // A block that could paint outside itself is laid out whole.
    BlockBefore before;
    if (!NoteBlockBefore(target, before)) before = {};
    while (target->get_children_count() > 0) target->removeChild(target->get_child(0));
    for (const litehtml::element::ptr& word : words) {
        standIn->removeChild(word);
        target->appendChild(word);
        word->parse_styles();
    }
    changedBlocks_.push_back(std::move(before));
    layoutElements_ = layoutElements_ + words.size() - oldCount;
    elementsPerTableLevel_[0] += static_cast<int>(words.size()) - static_cast<int>(oldCount);
    return true;
}

litehtml::context& PageRenderer::context() const {
    return pageContext_ ? *pageContext_ : SharedContext(mode_);
}

void PageRenderer::createDocument(const Document& doc) {
    doc_.reset();
    std::string html = SerializeForLayout(doc, this);
    doc_ = litehtml::document::createFromUTF8(html.c_str(), container_.get(), &context());
}

// Every sheet of the page is read and filtered before layout sees the markup, so that the
// elements matching the leading parts of long selectors can be marked in it.
void PageRenderer::filterStyleSheets(const Document& doc) {
    styleFilter_.clear();
    filteredStyles_.clear();
    std::deque<std::string> pending;
    std::vector<std::string> imports;
    auto queueImports = [&](const std::string& base) {
        for (const std::string& target : imports) pending.push_back(ResolveUrl(base, target));
        imports.clear();
    };
    // Custom properties first, so that a sheet may use those another sets after it.
    ForEachInTree(doc.root(), [&](Node* n) {
        if (!n->isElement()) return true;
        if (n->tag() == "style") {
            styleFilter_.noteCustomPropertiesOfSheet(n->textContent());
        } else if (n->tag() == "link" && IsStyleSheetLink(*n)) {
            styleFilter_.noteCustomPropertiesOfSheet(container_->styleSheetText(
                ResolveUrl(container_->baseUrl(), n->attributeOr("href"))));
        } else if ((n->tag() == "html" || n->tag() == "body") && n->hasAttribute("style")) {
            styleFilter_.noteCustomProperties(n->attributeOr("style"));
        }
        return true;
    });
    ForEachInTree(doc.root(), [&](Node* n) {
        if (!n->isElement()) return true;
        if (n->tag() == "style") {
            filteredStyles_[n->id()] = styleFilter_.filterSheet(n->textContent(), &imports);
            queueImports(container_->baseUrl());
        } else if (n->tag() == "link" && IsStyleSheetLink(*n)) {
            pending.push_back(ResolveUrl(container_->baseUrl(), n->attributeOr("href")));
        }
        return true;
    });
    std::set<std::string> seen;
    while (!pending.empty() && seen.size() < 64) {
        std::string url = std::move(pending.front());
        pending.pop_front();
        if (!seen.insert(url).second) continue;
        styleFilter_.noteCustomPropertiesOfSheet(container_->styleSheetText(url));
        styleFilter_.filterSheet(container_->styleSheetText(url), &imports);
        queueImports(url);
    }
    styleFilter_.matchContexts(*doc.root());
}

// litehtml lays out the content of a table cell several times, so each element costs about
// kTableLevelCost to the power of the tables around it. When the page's total goes over the
// budget, tables from the innermost level outwards are handed over as blocks until it fits.
// True when some are, and the page is to be handed over again.
bool PageRenderer::findDeepTables() {
    elementsPerTableLevel_.assign(kMaxTableNesting + 2, 0);
    layoutElements_ = 0;
    deepestTable_ = 0;
    if (!doc_ || !doc_->root()) return false;
    struct Item {
        litehtml::element::ptr el;
        int tables;
        int depth;
    };
    std::vector<std::pair<int, uint64_t>> tableBoxes;  // (nesting, node id)
    std::vector<Item> stack{{doc_->root(), 0, 0}};
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        ++layoutElements_;
        litehtml::style_display display = item.el->get_display();
        int tables = item.tables + (display == litehtml::display_table ||
                                    display == litehtml::display_inline_table);
        ++elementsPerTableLevel_[std::min(tables, kMaxTableNesting + 1)];
        if (tables > 0 && IsTableDisplay(display)) {
            const char* id = item.el->get_attr(kNodeIdAttribute);
            if (id != nullptr) tableBoxes.emplace_back(tables, std::strtoull(id, nullptr, 10));
            deepestTable_ = std::max(deepestTable_, tables);
        }
        if (item.depth > 2 * Document::kMaxDepth) continue;
        size_t count = item.el->get_children_count();
        for (size_t i = 0; i < count; ++i) {
            litehtml::element::ptr child = item.el->get_child(static_cast<int>(i));
            if (child) stack.push_back({child, tables, item.depth + 1});
        }
    }
    int allowed = allowedTableNesting();
    for (const auto& [nesting, id] : tableBoxes) {
        if (nesting > allowed) flattenedTables_.insert(id);
    }
    return !flattenedTables_.empty();
}

int PageRenderer::allowedTableNesting() const {
    const double budget = kTableLayoutBudget + 8.0 * static_cast<double>(layoutElements_);
    int allowed = kMaxTableNesting;
    while (allowed > 0) {
        double cost = 0;
        for (int level = 0; level < static_cast<int>(elementsPerTableLevel_.size()); ++level) {
            cost +=
                elementsPerTableLevel_[level] * std::pow(kTableLevelCost, std::min(level, allowed));
        }
        if (cost <= budget) break;
        --allowed;
    }
    return allowed;
}

void PageRenderer::rewriteElement(const Node& element, std::string& tag,
                                  std::vector<Attribute>& attributes) {
    std::string style = PresentationalStyle(element);
    for (auto it = attributes.begin(); it != attributes.end();) {
        if (it->name == "style") {
            style += styleFilter_.filterDeclarations(it->value);
        } else if (it->name != kContextAttribute) {
            ++it;
            continue;
        }
        it = attributes.erase(it);
    }
    if (tag == "br" && StartsLine(element)) {
        // Laid out as an empty block one line high; wbr is void too, so the markup stays whole.
        tag = "wbr";
        style += "display:block;height:1.2em;";
    }
    if (flattenedTables_.count(element.id()) != 0) {
        static const char* const kTableTags[] = {"table", "caption", "colgroup", "col", "thead",
                                                 "tbody", "tfoot",   "tr",       "td",  "th"};
        for (const char* t : kTableTags) {
            if (tag == t) tag = "div";
        }
        style += FlattenedTableStyle(element) + "display:block !important;";
    }
    if (!style.empty()) attributes.push_back({"style", std::move(style)});
    if (const std::string* contexts = styleFilter_.contextsOf(element.id())) {
        attributes.push_back({kContextAttribute, *contexts});
    }
}

std::string PageRenderer::rewriteStyleText(const Node& style, std::string text) {
    auto found = filteredStyles_.find(style.id());
    return found != filteredStyles_.end() ? found->second : styleFilter_.filterSheet(text);
}

void PageRenderer::indexElements(const litehtml::element::ptr& el, int depth) {
    if (depth > 2 * Document::kMaxDepth) return;
    const char* id = el->get_attr(kNodeIdAttribute);
    if (id != nullptr) byNode_[std::strtoull(id, nullptr, 10)] = el;
    size_t count = el->get_children_count();
    for (size_t i = 0; i < count; ++i) {
        litehtml::element::ptr child = el->get_child(static_cast<int>(i));
        if (child) indexElements(child, depth + 1);
    }
}

// Whatever was laid out or drawn last no longer stands for the page.
void PageRenderer::forgetLayout() {
    changedBlocks_.clear();
    fieldsChanged_ = false;
    paintsDue_.clear();
    paintMap_.clear();
    wholeFrameDue_ = true;
    laidOutFor_ = Viewport{};
}

void PageRenderer::layout(int width, int height, int scrollX, int scrollY) {
    forgetLayout();
    container_->setViewport(scrollX, scrollY, width, height);
    if (doc_) {
        // Sheets of @media rules for the new size apply before the margins are read.
        doc_->media_changed();
        InheritComputedLineHeights(doc_->root());
        collapsedMargins_ = CollapseBlockMargins(doc_->root(), mode_);
        restyledSinceLayout_ = false;
        doc_->render(width > 0 ? width : 1);
        laidOutFor_ = {width, height, scrollX, scrollY};
    }
    ++workDone_.layouts;
}

bool PageRenderer::layoutInPlace(int width, int height, int scrollX, int scrollY) {
    std::vector<BlockBefore> changed = std::move(changedBlocks_);
    changedBlocks_.clear();
    const bool fieldsOnly = std::exchange(fieldsChanged_, false) && changed.empty();
    if (!doc_ || (changed.empty() && !fieldsOnly) ||
        !(laidOutFor_ == Viewport{width, height, scrollX, scrollY})) {
        return false;
    }
    container_->setViewport(scrollX, scrollY, width, height);
    // A restyled element has its declared margins back; the collapsed ones are put in again,
    // and when any box's differ from the last layout's, other boxes move. New words alone
    // change no margin.
    if (restyledSinceLayout_) InheritComputedLineHeights(doc_->root());
    if (restyledSinceLayout_ && CollapseBlockMargins(doc_->root(), mode_) != collapsedMargins_) {
        return false;
    }
    restyledSinceLayout_ = false;
    for (const BlockBefore& before : changed) {
        BlockInPlace block;
        if (!RelayoutInPlace(before, block)) return false;
        if (!wholeFrameDue_) paintsDue_.push_back(std::move(block));
    }
    ++workDone_.layoutsInPlace;
    return true;
}

void PageRenderer::setDeviceScale(double scale) {
    container_->setDeviceScale(scale);
    wholeFrameDue_ = true;
}

void PageRenderer::draw(cairo_t* cr, int width, int height, int scrollX, int scrollY) {
    const Viewport viewport{width, height, scrollX, scrollY};
    bool inPlace = doc_ && !wholeFrameDue_ && !paintsDue_.empty() &&
                   cairo_get_target(cr) == drawnOn_ && viewport == drawnFor_;
    if (inPlace && !paintMap_.built()) paintMap_.build(doc_->root());
    for (size_t i = 0; inPlace && i < paintsDue_.size(); ++i) {
        inPlace = paintMap_.paintsAlone(paintsDue_[i]);
    }
    std::vector<BlockInPlace> due = std::move(paintsDue_);
    paintsDue_.clear();
    wholeFrameDue_ = false;
    drawnOn_ = cairo_get_target(cr);
    drawnFor_ = viewport;
    ++workDone_.frames;
    if (inPlace) {
        container_->setViewport(scrollX, scrollY, width, height);
        for (const BlockInPlace& block : due) PaintInPlace(cr, block, scrollX, scrollY);
        ++workDone_.framesInPlace;
        return;
    }
    // The canvas is white where the page paints nothing, as in a browser.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    if (!doc_) return;
    container_->setViewport(scrollX, scrollY, width, height);
    litehtml::position clip(0, 0, width, height);
    doc_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), -scrollX, -scrollY, &clip);
}

int PageRenderer::contentWidth() const {
    return doc_ ? doc_->width() : 0;
}

int PageRenderer::contentHeight() const {
    return doc_ ? doc_->height() : 0;
}

uint64_t PageRenderer::hitTest(int x, int y, int scrollX, int scrollY) const {
    if (!doc_ || !doc_->root()) return 0;
    litehtml::element::ptr el = doc_->root()->get_element_by_point(x + scrollX, y + scrollY, x, y);
    return el ? NodeIdOf(el) : 0;
}

bool PageRenderer::boxOf(uint64_t nodeId, Box& box) const {
    auto found = byNode_.find(nodeId);
    if (found == byNode_.end()) return false;
    box = BorderBoxOf(*found->second);
    return true;
}

bool PageRenderer::isDisplayed(uint64_t nodeId) const {
    auto found = byNode_.find(nodeId);
    return found != byNode_.end() && found->second->get_display() != litehtml::display_none;
}

void PageRenderer::setFieldLookSource(FieldLookSource* source) {
    container_->setFieldLookSource(source);
}

FieldElement* PageRenderer::fieldOf(uint64_t nodeId) const {
    auto found = byNode_.find(nodeId);
    return found == byNode_.end() ? nullptr : dynamic_cast<FieldElement*>(found->second.get());
}

bool PageRenderer::fieldCaret(uint64_t nodeId, Box& caret) const {
    FieldElement* field = fieldOf(nodeId);
    return field != nullptr && field->caretBox(caret);
}

bool PageRenderer::fieldOffsetAt(uint64_t nodeId, int x, int y, int scrollX, int scrollY,
                                 size_t& offset) const {
    FieldElement* field = fieldOf(nodeId);
    if (field == nullptr) return false;
    offset = field->offsetAt(x + scrollX, y + scrollY);
    return true;
}

void PageRenderer::fieldChanged(uint64_t nodeId) {
    fieldsChanged_ = true;
    if (wholeFrameDue_) return;
    auto found = byNode_.find(nodeId);
    if (found == byNode_.end() || fieldOf(nodeId) == nullptr) {
        wholeFrameDue_ = true;
        return;
    }
    paintsDue_.push_back({found->second, BorderBoxOf(*found->second)});
}

bool PageRenderer::pointerMoved(int x, int y, int scrollX, int scrollY) {
    if (!doc_) return false;
    litehtml::position::vector boxes;
    return doc_->on_mouse_over(x + scrollX, y + scrollY, x, y, boxes);
}

bool PageRenderer::pointerLeft() {
    if (!doc_) return false;
    litehtml::position::vector boxes;
    return doc_->on_mouse_leave(boxes);
}

bool PageRenderer::buttonDown(int x, int y, int scrollX, int scrollY) {
    if (!doc_) return false;
    litehtml::position::vector boxes;
    return doc_->on_lbutton_down(x + scrollX, y + scrollY, x, y, boxes);
}

bool PageRenderer::buttonUp(int x, int y, int scrollX, int scrollY) {
    if (!doc_) return false;
    litehtml::position::vector boxes;
    return doc_->on_lbutton_up(x + scrollX, y + scrollY, x, y, boxes);
}

}  // namespace webengine
