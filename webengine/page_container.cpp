/*
 * Implements the container litehtml calls for fonts, text measuring and drawing, images,
 * backgrounds, borders, list markers, clips and media features, drawing with cairo and measuring
 * with pango. Fonts are cached under a key of families, size, weight, style and decoration, each
 * holding one reusable pango layout and a cache of text widths; images are cached by resolved URL,
 * failures included; sheets by URL. Clips pushed by set_clip are applied by every drawing call
 * until del_clip pops them. create_element swaps in custom elements for text fields, button labels
 * and images that cannot be shown, loading the image to decide. setLanguage and setDeviceScale
 * drop the fonts or images made for the old value.
 */
#include "webengine/page_container.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "webengine/form_field.h"
#include "webengine/html_parser.h"
#include "webengine/image_decoder.h"
#include "webengine/resource_loader.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// trimFonts clears the whole font cache once it holds more than this; there is no eviction of
// single fonts.
constexpr size_t kMaxCachedFonts = 256;
// A font's width cache is emptied entirely when it reaches this many texts, then refilled.
constexpr size_t kMaxCachedWidths = 20000;
// Once this many URLs are cached, new URLs are neither loaded nor stored and image() returns null
// for them until forgetImages.
constexpr size_t kMaxCachedImages = 256;
// Once this many sheets are stored, a new URL gets empty text and is not stored.
constexpr size_t kMaxStyleSheets = 64;

// The label of a button-like input; empty for other controls (text fields draw themselves).
std::string FormControlText(const litehtml::string_map& attributes) {
    // A missing type counts as "text"; the given one is trimmed and lowercased first.
    auto typeAttr = attributes.find("type");
    std::string type =
        typeAttr != attributes.end() ? AsciiLower(TrimAscii(typeAttr->second)) : "text";
    auto value = attributes.find("value");
    if (type != "submit" && type != "reset" && type != "button") return {};
    // A present value is returned even when empty, so value="" gives no label and create_element
    // falls back to litehtml's own element.
    if (value != attributes.end()) return value->second;
    if (type == "submit") return "Submit";
    if (type == "reset") return "Reset";
    // Example: type=" SUBMIT " without value gives "Submit"; type="button" without value gives
    // empty text.
    return {};
}

// An input one types text into, or a text area: drawn by FieldElement.
bool IsTextFieldMarkup(std::string_view tag, const litehtml::string_map& attributes) {
    // Inputs go by IsTextInputType, with a missing type read as "text".
    if (tag == "textarea") return true;
    auto type = attributes.find("type");
    return IsTextInputType(type == attributes.end() ? "text" : type->second);
}

// An element whose content is one text that litehtml does not take from the markup: the label
// of a form control, the alt text of an image that cannot be shown.
class TextContentElement final : public litehtml::html_tag {
  public:
    TextContentElement(const std::shared_ptr<litehtml::document>& doc, std::string text)
        : html_tag(doc), text_(std::move(text)) {}

    // The text child is added after the base class parsed the attributes, and only when the
    // element has no children yet.
    void parse_attributes() override {
        html_tag::parse_attributes();
        if (get_children_count() == 0) {
            appendChild(std::make_shared<litehtml::el_text>(text_.c_str(), get_document()));
        }
    }

  private:
    std::string text_;
};

// The small picture browsers show for an image that cannot be shown, 14 px square from the
// point given: a sheet of paper with a torn corner and a small landscape on it.
void DrawBrokenImagePicture(cairo_t* cr, double left, double top) {
    // Every point lies 1 to 13 px from the given corner; callers pass corners offset by half a
    // pixel so the 1 px strokes fall on whole pixels.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_move_to(cr, left + 1, top + 1);
    cairo_line_to(cr, left + 10, top + 1);
    cairo_line_to(cr, left + 13, top + 4);
    cairo_line_to(cr, left + 13, top + 13);
    cairo_line_to(cr, left + 1, top + 13);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.55, 0.25);
    cairo_move_to(cr, left + 2, top + 12);
    cairo_line_to(cr, left + 6, top + 8);
    cairo_line_to(cr, left + 9, top + 11);
    cairo_line_to(cr, left + 12, top + 9);
    cairo_line_to(cr, left + 12, top + 12);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// An image that cannot be shown and has no alt text: a box of its given size (16 px square
// without one) holding the small picture browsers show for a broken image.
class BrokenImageElement final : public litehtml::html_tag {
  public:
    explicit BrokenImageElement(const std::shared_ptr<litehtml::document>& doc) : html_tag(doc) {}

    void parse_attributes() override {
        // Example: width="40" and height="abc" give
        // "display:inline-block;width:40px;height:16px;"; a missing or non-positive size becomes
        // 16, a larger one is capped at 10000.
        std::string size = "display:inline-block;";
        for (const char* side : {"width", "height"}) {
            const char* given = get_attr(side);
            int px = given != nullptr ? std::atoi(given) : 0;
            size +=
                std::string(side) + ":" + std::to_string(px > 0 ? std::min(px, 10000) : 16) + "px;";
        }
        const char* own = get_attr("style");
        // The page's own style comes after these declarations, so it overrides them; this must
        // precede html_tag::parse_attributes, which reads the style.
        set_attr("style", (size + (own != nullptr ? own : "")).c_str());
        html_tag::parse_attributes();
    }

    // The base draw paints background and borders first; the picture goes over them, clipped to
    // the content box so a small box crops it, and is left out when either side is under 8 px.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        html_tag::draw(hdc, x, y, clip);
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        litehtml::position p = get_position();
        if (cr == nullptr || p.width < 8 || p.height < 8) return;
        double left = x + p.x + 0.5;
        double top = y + p.y + 0.5;
        cairo_save(cr);
        cairo_rectangle(cr, x + p.x, y + p.y, p.width, p.height);
        cairo_clip(cr);
        DrawBrokenImagePicture(cr, left, top);
        cairo_restore(cr);
    }
};

// An image that cannot be shown, with alt text: the picture for a broken image and the text on
// one line, as browsers draw it, at the size of the text whatever width and height the page gave
// the image.
class AltTextImageElement final : public litehtml::html_tag {
  public:
    AltTextImageElement(const std::shared_ptr<litehtml::document>& doc, std::string text)
        : html_tag(doc), text_(std::move(text)) {}

    // The page's style comes first and the !important declarations after it, so the page cannot
    // size this box; the left padding is the room the picture is drawn in.
    void parse_attributes() override {
        const char* own = get_attr("style");
        std::string style = std::string(own != nullptr ? own : "") +
                            ";display:inline-block !important;width:auto !important;"
                            "height:auto !important;padding-left:" +
                            std::to_string(kTextIndent) + "px !important;white-space:nowrap;";
        set_attr("style", style.c_str());
        html_tag::parse_attributes();
        if (get_children_count() == 0) {
            appendChild(std::make_shared<litehtml::el_text>(text_.c_str(), get_document()));
        }
    }

    // The content box starts after the padding, so the picture goes kTextIndent to the left of it,
    // centred vertically: a 20 px tall box puts it 3 px down. Boxes under 14 px tall get no
    // picture.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        html_tag::draw(hdc, x, y, clip);
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        litehtml::position p = get_position();
        if (cr == nullptr || p.height < 14) return;
        cairo_save(cr);
        DrawBrokenImagePicture(cr, x + p.x - kTextIndent + 0.5,
                               y + p.y + (p.height - 14) / 2 + 0.5);
        cairo_restore(cr);
    }

  private:
    // Leaves 4 px between the 14 px picture and the text.
    static constexpr int kTextIndent = 18;
    std::string text_;
};

// litehtml channels run 0 to 255, cairo's 0 to 1.
void SetColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A rectangle whose corners are quarter ellipses of the given radii.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double tlx, double tly,
                 double trx, double try_, double brx, double bry, double blx, double bly) {
    // A zero-sized box adds no path, so a cairo_clip on it clips everything away. Each corner is a
    // unit arc under a scale, turning a circle into a quarter ellipse; save and restore drop the
    // scale before the next point, and a corner with either radius zero stays square.
    if (w <= 0 || h <= 0) return;
    auto corner = [&](double cx, double cy, double rx, double ry, double a1, double a2) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a1, a2);
        cairo_restore(cr);
    };
    // Without a new sub-path the first arc would join the current point with a line.
    cairo_new_sub_path(cr);
    if (tlx > 0 && tly > 0) {
        corner(x + tlx, y + tly, tlx, tly, M_PI, 1.5 * M_PI);
    } else {
        cairo_move_to(cr, x, y);
    }
    if (trx > 0 && try_ > 0) {
        corner(x + w - trx, y + try_, trx, try_, 1.5 * M_PI, 2 * M_PI);
    } else {
        cairo_line_to(cr, x + w, y);
    }
    if (brx > 0 && bry > 0) {
        corner(x + w - brx, y + h - bry, brx, bry, 0, 0.5 * M_PI);
    } else {
        cairo_line_to(cr, x + w, y + h);
    }
    if (blx > 0 && bly > 0) {
        corner(x + blx, y + h - bly, blx, bly, 0.5 * M_PI, M_PI);
    } else {
        cairo_line_to(cr, x, y + h);
    }
    cairo_close_path(cr);
}

// f is the smallest side/(a+b) over the four sides. Example: width 100 with top radii 80 and 40
// gives f = 100/120, so every radius shrinks by that factor and the top ones become about 66.7 and
// 33.3.
void RoundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    // Radii that do not fit are scaled down together, as CSS asks.
    double f = 1.0;
    auto fit = [&](double a, double b, double side) {
        if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
    };
    fit(r.top_left_x, r.top_right_x, p.width);
    fit(r.bottom_left_x, r.bottom_right_x, p.width);
    fit(r.top_left_y, r.bottom_left_y, p.height);
    fit(r.top_right_y, r.bottom_right_y, p.height);
    RoundedRect(cr, p.x, p.y, p.width, p.height, r.top_left_x * f, r.top_left_y * f,
                r.top_right_x * f, r.top_right_y * f, r.bottom_right_x * f, r.bottom_right_y * f,
                r.bottom_left_x * f, r.bottom_left_y * f);
}

// split_text makes each code point in these ranges a word of its own, so a line may break on
// either side of it.
bool IsBreakableWide(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
           (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Splits a CSS family list at commas, trims each name, strips matching quotes and drops empty
// names or names holding ; { or }. Example: "Times New Roman", serif, gives Times New Roman,serif;
// a null or empty list gives sans-serif. The <= lets the segment after a trailing comma be read
// and dropped.
std::string PangoFamilies(const char* faceName) {
    std::string out;
    std::string_view names = faceName != nullptr ? faceName : "";
    size_t pos = 0;
    while (pos <= names.size()) {
        size_t comma = names.find(',', pos);
        if (comma == std::string_view::npos) comma = names.size();
        std::string_view name = TrimAscii(names.substr(pos, comma - pos));
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front()) {
            name = TrimAscii(name.substr(1, name.size() - 2));
        }
        if (!name.empty() && name.find_first_of(";{}") == std::string_view::npos) {
            if (!out.empty()) out.push_back(',');
            out += name;
        }
        pos = comma + 1;
    }
    if (out.empty()) out = "sans-serif";
    return out;
}

}  // namespace

// Owns its description and layout, freed by the destructor. The one layout serves both measuring
// and drawing, so each use overwrites its text; widths maps a text to its logical width in pixels.
struct PageContainer::Font {
    PangoFontDescription* desc = nullptr;
    PangoLayout* layout = nullptr;
    litehtml::font_metrics metrics;
    std::unordered_map<std::string, int> widths;

    ~Font() {
        if (layout != nullptr) g_object_unref(layout);
        if (desc != nullptr) pango_font_description_free(desc);
    }
};

PageContainer::PageContainer() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    pango_ = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    // Grey anti-aliasing without hinting draws the same pixels on every machine and scale.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
    // 96 dpi, the same ratio pt_to_px uses.
    pango_cairo_context_set_resolution(pango_, 96.0);
    pango_context_set_language(pango_, pango_language_from_string(language_.c_str()));
}

// Fonts hold layouts made from pango_, so they go before the context is released.
PageContainer::~PageContainer() {
    clearResources();
    fonts_.clear();
    g_object_unref(pango_);
}

void PageContainer::setViewport(int scrollX, int scrollY, int width, int height) {
    scrollX_ = scrollX;
    scrollY_ = scrollY;
    width_ = width;
    height_ = height;
}

// Example: "  EN-gb " becomes "en-gb"; an empty tag, one over 35 characters or one with other
// characters becomes "en". An unchanged tag keeps the fonts.
void PageContainer::setLanguage(const std::string& language) {
    std::string tag = AsciiLower(TrimAscii(language));
    bool usable = !tag.empty() && tag.size() <= 35;
    for (char c : tag)
        usable = usable && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!usable) tag = "en";
    if (tag == language_) return;
    language_ = tag;
    pango_context_set_language(pango_, pango_language_from_string(language_.c_str()));
    // Metrics depend on the language; fonts made for the previous one must not be reused.
    fonts_.clear();
}

// Measures the default family at 100 px, so ratios come from whole-pixel metrics in steps of 0.01:
// an x height of 52 gives exPerEm 0.52. The font made here stays in the cache.
FontUnitRatios PageContainer::unitRatios() {
    constexpr int kSize = 100;
    litehtml::font_metrics fm;
    litehtml::uint_ptr font =
        create_font(get_default_font_name(), kSize, 400, litehtml::fontStyleNormal, 0, &fm);
    FontUnitRatios ratios;
    ratios.exPerEm = static_cast<double>(fm.x_height) / kSize;
    ratios.chPerEm = static_cast<double>(textWidth("0", font)) / kSize;
    return ratios;
}

// A failed read is stored as empty text, so the URL is not read again; the returned reference
// points into the cache, or at the shared empty kNone when the cache is full.
const std::string& PageContainer::styleSheetText(const std::string& url) {
    auto found = styleSheets_.find(url);
    if (found != styleSheets_.end()) return found->second;
    static const std::string kNone;
    if (styleSheets_.size() >= kMaxStyleSheets) return kNone;
    std::string bytes;
    if (!ReadUrl(url, bytes)) bytes.clear();
    return styleSheets_.emplace(url, SanitizeUtf8(bytes)).first->second;
}

void PageContainer::clearResources() {
    forgetImages();
    styleSheets_.clear();
    clips_.clear();
}

// Every handle create_font gave out points at a freed Font after a clear.
void PageContainer::trimFonts() {
    if (fonts_.size() > kMaxCachedFonts) fonts_.clear();
}

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size,
                                              int weight, litehtml::font_style italic,
                                              unsigned int decoration, litehtml::font_metrics* fm) {
    // Example: weight 600 becomes 700 while 500 stays; sizes are clamped to 1..1000 px before
    // forming the key, so sizes past 1000 share one font.
    size = std::clamp(size, 1, 1000);
    weight = std::clamp(weight, 100, 1000);
    // Most installed families have only regular and bold: a semi-bold asked for is drawn bold,
    // as a browser picks the nearest heavier face for weights above 500.
    if (weight > 500 && weight < 700) weight = 700;
    std::string families = PangoFamilies(faceName);
    std::string key = families + '|' + std::to_string(size) + '|' + std::to_string(weight) + '|' +
                      std::to_string(static_cast<int>(italic)) + '|' + std::to_string(decoration);
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        auto font = std::make_unique<Font>();
        font->desc = pango_font_description_new();
        pango_font_description_set_family(font->desc, families.c_str());
        // Absolute size is in device units, so size stays in pixels whatever the resolution.
        pango_font_description_set_absolute_size(font->desc, size * PANGO_SCALE);
        pango_font_description_set_weight(font->desc, static_cast<PangoWeight>(weight));
        pango_font_description_set_style(font->desc, italic == litehtml::fontStyleItalic
                                                         ? PANGO_STYLE_ITALIC
                                                         : PANGO_STYLE_NORMAL);
        font->layout = pango_layout_new(pango_);
        pango_layout_set_font_description(font->layout, font->desc);
        // Decorations are layout attributes, so pango draws their lines with the text and each
        // decoration gets its own cached font.
        if (decoration != 0) {
            PangoAttrList* attrs = pango_attr_list_new();
            if (decoration & litehtml::font_decoration_underline)
                pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (decoration & litehtml::font_decoration_linethrough)
                pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
            if (decoration & litehtml::font_decoration_overline)
                pango_attr_list_insert(attrs, pango_attr_overline_new(PANGO_OVERLINE_SINGLE));
            pango_layout_set_attributes(font->layout, attrs);
            pango_attr_list_unref(attrs);
        }
        PangoFontMetrics* metrics = pango_context_get_metrics(pango_, font->desc, nullptr);
        font->metrics.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
        font->metrics.descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
        // "normal" line height: the font's own, line gap included, split above and below.
        int height = PANGO_PIXELS(pango_font_metrics_get_height(metrics));
        // Example: ascent 15, descent 4, height 22 leaves a gap of 3, giving ascent 16, descent 6
        // and height 22; the odd pixel goes below.
        int gap = std::max(0, height - font->metrics.ascent - font->metrics.descent);
        font->metrics.ascent += gap / 2;
        font->metrics.descent += gap - gap / 2;
        font->metrics.height = font->metrics.ascent + font->metrics.descent;
        pango_font_metrics_unref(metrics);
        // The x height is the ink height of "x"; a font without ink for it falls back to half the
        // ascent.
        pango_layout_set_text(font->layout, "x", 1);
        PangoRectangle ink;
        pango_layout_get_pixel_extents(font->layout, &ink, nullptr);
        font->metrics.x_height = ink.height > 0 ? ink.height : font->metrics.ascent / 2;
        // Fonts in italic or with a decoration get draw_spaces set.
        font->metrics.draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
        found = fonts_.emplace(key, std::move(font)).first;
    }
    if (fm != nullptr) *fm = found->second->metrics;
    // The handle is the raw Font kept by the cache; it stays valid only until fonts_ is cleared.
    return reinterpret_cast<litehtml::uint_ptr>(found->second.get());
}

void PageContainer::delete_font(litehtml::uint_ptr) {
    // Fonts are shared by the documents of a view and kept in the cache.
}

// Returns the logical width, the advance, not the ink width; writing the text into the shared
// layout is harmless since draw_text sets its own text each time.
int PageContainer::textWidth(const std::string& text, litehtml::uint_ptr hFont) {
    auto* font = reinterpret_cast<Font*>(hFont);
    if (font == nullptr) return 0;
    auto found = font->widths.find(text);
    if (found != font->widths.end()) return found->second;
    pango_layout_set_text(font->layout, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(font->layout, nullptr, &logical);
    if (font->widths.size() >= kMaxCachedWidths) font->widths.clear();
    font->widths.emplace(text, logical.width);
    return logical.width;
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    return text != nullptr ? textWidth(text, hFont) : 0;
}

// Transparent text is skipped; the clip stack applies inside the save, so it does not outlive the
// call.
void PageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                              litehtml::uint_ptr hFont, litehtml::web_color color,
                              const litehtml::position& pos) {
    auto* font = reinterpret_cast<Font*>(hFont);
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (font == nullptr || cr == nullptr || text == nullptr || color.alpha == 0) return;
    cairo_save(cr);
    applyClips(cr);
    SetColor(cr, color);
    pango_layout_set_text(font->layout, text, -1);
    // Put pango's baseline where litehtml placed it: ascent below the box top.
    int baseline = pango_layout_get_baseline(font->layout) / PANGO_SCALE;
    cairo_move_to(cr, pos.x, pos.y + font->metrics.ascent - baseline);
    pango_cairo_show_layout(cr, font->layout);
    cairo_restore(cr);
}

// 96 px to 72 pt: 12 pt gives 16 px.
int PageContainer::pt_to_px(int pt) const {
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int PageContainer::get_default_font_size() const {
    return 16;
}

const litehtml::tchar_t* PageContainer::get_default_font_name() const {
    return "sans-serif";
}

void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (cr == nullptr) return;
    cairo_save(cr);
    applyClips(cr);
    // An image marker is painted at its natural size at the marker's corner; one that cannot be
    // loaded falls back to the shapes below.
    if (!marker.image.empty()) {
        cairo_surface_t* img = image(marker.image, marker.baseurl ? marker.baseurl : "");
        if (img != nullptr) {
            cairo_set_source_surface(cr, img, marker.pos.x, marker.pos.y);
            cairo_paint(cr);
            cairo_restore(cr);
            return;
        }
    }
    SetColor(cr, marker.color);
    const litehtml::position& p = marker.pos;
    double r = std::min(p.width, p.height) / 2.0;
    switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            // The radius is cut by half a pixel so the 1 px stroke stays inside the marker box,
            // never below 0.5.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(r - 0.5, 0.5), 0,
                      2 * M_PI);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        // Disc and every type not listed above are filled circles.
        default:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, r, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
    }
    cairo_restore(cr);
}

cairo_surface_t* PageContainer::image(const std::string& src, const std::string& baseurl) {
    // The resolved URL is the cache key, so the same image through two relative paths is one
    // entry; an empty base means the page's own.
    std::string url = ResolveUrl(baseurl.empty() ? baseUrl_ : baseurl, src);
    auto found = images_.find(url);
    if (found != images_.end()) return found->second;
    // A full cache returns null without storing, so the URL is tried again next time.
    if (images_.size() >= kMaxCachedImages) return nullptr;
    std::string bytes;
    cairo_surface_t* surface = nullptr;
    if (ReadUrl(url, bytes)) surface = DecodeImage(bytes, deviceScale_);
    // A failed load is remembered too, so a missing image is not looked for on every frame.
    images_.emplace(url, surface);
    return surface;
}

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                               bool) {
    // The image is loaded into the cache now; the third argument is ignored.
    if (src != nullptr && *src != '\0') image(src, baseurl != nullptr ? baseurl : "");
}

void PageContainer::setDeviceScale(double scale) {
    // Compared exactly, so any change of scale drops every image.
    if (scale == deviceScale_) return;
    deviceScale_ = scale;
    // Vector images are drawn again for the new scale on their next use.
    forgetImages();
}

// Any surface image() returned before is destroyed here.
void PageContainer::forgetImages() {
    for (auto& [key, surface] : images_) {
        if (surface != nullptr) cairo_surface_destroy(surface);
    }
    images_.clear();
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                   litehtml::size& sz) {
    sz.width = 0;
    sz.height = 0;
    if (src == nullptr || *src == '\0') return;
    cairo_surface_t* img = image(src, baseurl != nullptr ? baseurl : "");
    if (img == nullptr) return;
    // CSS pixels: a vector image decoded at scale 2 into 200 by 100 pixels reports 100 by 50.
    ImageCssSize(img, sz.width, sz.height);
}

void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (cr == nullptr) return;
    cairo_save(cr);
    // Painting is cut to the rounded border box and then to litehtml's clip box; the colour fills
    // all of it.
    applyClips(cr);
    RoundedRect(cr, bg.border_box, bg.border_radius);
    cairo_clip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    if (bg.color.alpha > 0) {
        SetColor(cr, bg.color);
        cairo_paint(cr);
    }
    cairo_surface_t* img = bg.image.empty() ? nullptr : image(bg.image, bg.baseurl);
    if (img != nullptr) {
        int iw = 0, ih = 0;
        ImageCssSize(img, iw, ih);
        int w = bg.image_size.width > 0 ? bg.image_size.width : iw;
        int h = bg.image_size.height > 0 ? bg.image_size.height : ih;
        if (w > 0 && h > 0) {
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img);
            cairo_matrix_t m;
            // The pattern matrix maps user space to image space: translate first, then scale.
            // Example: a 50 px image drawn 100 px wide at x 10 maps user x 110 to (110 - 10) * 0.5
            // = 50, the image's right edge.
            cairo_matrix_init_scale(&m, static_cast<double>(iw) / w, static_cast<double>(ih) / h);
            cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
            cairo_pattern_set_matrix(pattern, &m);
            const litehtml::position& c = bg.clip_box;
            switch (bg.repeat) {
                case litehtml::background_repeat_repeat:
                    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
                    break;
                case litehtml::background_repeat_repeat_x:
                    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                    // One band of the drawn height at the vertical position, tiled across the clip
                    // box; repeat-y below is the same turned upright.
                    cairo_rectangle(cr, c.x, bg.position_y, c.width, h);
                    break;
                case litehtml::background_repeat_repeat_y:
                    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                    cairo_rectangle(cr, bg.position_x, c.y, w, c.height);
                    break;
                case litehtml::background_repeat_no_repeat:
                    // One copy only, at its position and drawn size.
                    cairo_rectangle(cr, bg.position_x, bg.position_y, w, h);
                    break;
            }
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        }
    }
    cairo_restore(cr);
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& draw_pos, bool) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (cr == nullptr || !borders.is_visible()) return;
    auto shown = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none &&
               b.style != litehtml::border_style_hidden && b.color.alpha > 0;
    };
    const litehtml::position& o = draw_pos;
    litehtml::position in(o.x + borders.left.width, o.y + borders.top.width,
                          o.width - borders.left.width - borders.right.width,
                          o.height - borders.top.width - borders.bottom.width);
    // litehtml's -= takes the border widths off the radii, giving the curve of the padding edge.
    litehtml::border_radiuses inner = borders.radius;
    litehtml::margins widths;
    widths.left = borders.left.width;
    widths.right = borders.right.width;
    widths.top = borders.top.width;
    widths.bottom = borders.bottom.width;
    inner -= widths;

    cairo_save(cr);
    applyClips(cr);
    // The ring between the outer and inner edges; each side then fills its own trapezoid in it.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    RoundedRect(cr, o, borders.radius);
    // When the borders fill the whole box there is no inner edge, and the clip is the whole outer
    // shape.
    if (in.width > 0 && in.height > 0) RoundedRect(cr, in, inner);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    struct Side {
        const litehtml::border* b;
        double pts[8];
        double lx1, ly1, lx2, ly2;
    };
    // Each side's trapezoid runs from its two outer corners to its two inner ones, so neighbouring
    // sides meet on the diagonal between corners: top width 4 and left width 2 split the corner
    // along the line from (x0, y0) to (x0 + 2, y0 + 4). lx/ly give the side's centre line for the
    // stroked styles.
    double x0 = o.x, y0 = o.y, x1 = o.right(), y1 = o.bottom();
    double ix0 = in.x, iy0 = in.y, ix1 = in.x + in.width, iy1 = in.y + in.height;
    Side sides[4] = {
        {&borders.top,
         {x0, y0, x1, y0, ix1, iy0, ix0, iy0},
         x0,
         (y0 + iy0) / 2,
         x1,
         (y0 + iy0) / 2},
        {&borders.right,
         {x1, y0, x1, y1, ix1, iy1, ix1, iy0},
         (x1 + ix1) / 2,
         y0,
         (x1 + ix1) / 2,
         y1},
        {&borders.bottom,
         {x1, y1, x0, y1, ix0, iy1, ix1, iy1},
         x0,
         (y1 + iy1) / 2,
         x1,
         (y1 + iy1) / 2},
        {&borders.left,
         {x0, y1, x0, y0, ix0, iy0, ix0, iy1},
         (x0 + ix0) / 2,
         y0,
         (x0 + ix0) / 2,
         y1},
    };
    for (const Side& s : sides) {
        if (!shown(*s.b)) continue;
        cairo_save(cr);
        cairo_move_to(cr, s.pts[0], s.pts[1]);
        for (int i = 2; i < 8; i += 2) cairo_line_to(cr, s.pts[i], s.pts[i + 1]);
        cairo_close_path(cr);
        cairo_clip(cr);
        SetColor(cr, s.b->color);
        double w = s.b->width;
        // Dotted strokes w on and w off, dashed 3w on and 3w off, along the centre line.
        if (s.b->style == litehtml::border_style_dashed ||
            s.b->style == litehtml::border_style_dotted) {
            double dash[2];
            if (s.b->style == litehtml::border_style_dotted) {
                dash[0] = dash[1] = w;
            } else {
                dash[0] = 3 * w;
                dash[1] = 3 * w;
            }
            cairo_set_dash(cr, dash, 2, 0);
            cairo_set_line_width(cr, w);
            cairo_move_to(cr, s.lx1, s.ly1);
            cairo_line_to(cr, s.lx2, s.ly2);
            cairo_stroke(cr);
        } else if (s.b->style == litehtml::border_style_double && w >= 3) {
            double third = std::floor(w / 3.0);
            cairo_set_line_width(cr, third);
            // Two lines at the outer and inner edges of the side.
            double dx = (s.lx1 == s.lx2) ? (w - third) / 2 : 0;
            double dy = (s.ly1 == s.ly2) ? (w - third) / 2 : 0;
            cairo_move_to(cr, s.lx1 - dx, s.ly1 - dy);
            cairo_line_to(cr, s.lx2 - dx, s.ly2 - dy);
            cairo_move_to(cr, s.lx1 + dx, s.ly1 + dy);
            cairo_line_to(cr, s.lx2 + dx, s.ly2 + dy);
            cairo_stroke(cr);
        } else {
            // Solid and every other style fill the trapezoid within the ring.
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void PageContainer::set_caption(const litehtml::tchar_t*) {
    // The title comes from the document tree, which script may change.
}

void PageContainer::set_base_url(const litehtml::tchar_t*) {}

void PageContainer::link(const std::shared_ptr<litehtml::document>&,
                         const litehtml::element::ptr&) {}

void PageContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) {
    // Links are followed by the view after the click event, which the page may cancel.
}

void PageContainer::set_cursor(const litehtml::tchar_t*) {}

// Capitalize upper-cases only the first code point of the text handed over, leaving the rest as it
// was.
void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    gchar* changed = nullptr;
    switch (tt) {
        case litehtml::text_transform_uppercase:
            changed = g_utf8_strup(text.c_str(), -1);
            break;
        case litehtml::text_transform_lowercase:
            changed = g_utf8_strdown(text.c_str(), -1);
            break;
        case litehtml::text_transform_capitalize:
            if (!text.empty()) {
                size_t pos = 0;
                char32_t first = NextCodePoint(text, pos);
                gunichar upper = g_unichar_toupper(static_cast<gunichar>(first));
                std::string out;
                AppendUtf8(out, static_cast<char32_t>(upper));
                text = out + text.substr(pos);
            }
            return;
        case litehtml::text_transform_none:
            return;
    }
    if (changed != nullptr) {
        text = changed;
        g_free(changed);
    }
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url,
                               litehtml::tstring& baseurl) {
    // litehtml hands over the address of @import "x" with its quotes; that of url(x) without.
    std::string_view target = TrimAscii(url);
    if (target.size() >= 2 && (target[0] == '"' || target[0] == '\'') &&
        target.back() == target[0]) {
        target = target.substr(1, target.size() - 2);
    }
    // The resolved address becomes the base, so imports inside the imported sheet resolve against
    // it; the filter, when set, sees the sheet text before litehtml.
    std::string resolved = ResolveUrl(baseurl.empty() ? baseUrl_ : baseurl, target);
    const std::string& sheet = styleSheetText(resolved);
    text = filter_ != nullptr ? filter_->filterSheet(sheet) : sheet;
    baseurl = resolved;
}

void PageContainer::set_clip(const litehtml::position& pos,
                             const litehtml::border_radiuses& bdr_radius, bool valid_x,
                             bool valid_y) {
    // An axis litehtml marks invalid is widened to 2^24 px either side of zero, so that axis never
    // cuts.
    Clip clip{pos, bdr_radius};
    constexpr int kFar = 1 << 24;
    if (!valid_x) {
        clip.box.x = -kFar;
        clip.box.width = 2 * kFar;
    }
    if (!valid_y) {
        clip.box.y = -kFar;
        clip.box.height = 2 * kFar;
    }
    clips_.push_back(clip);
}

// Pops the clip set last; an empty stack is left as it is.
void PageContainer::del_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

// The caller owns the returned layout and must unref it; it shares the font's description but not
// the cached layout, whose text draw_text and textWidth overwrite.
PangoLayout* PageContainer::newTextLayout(litehtml::uint_ptr hFont) const {
    auto* font = reinterpret_cast<Font*>(hFont);
    if (font == nullptr || font->desc == nullptr) return nullptr;
    PangoLayout* layout = pango_layout_new(pango_);
    pango_layout_set_font_description(layout, font->desc);
    return layout;
}

// The clips are intersected in the order they were pushed.
void PageContainer::applyClips(cairo_t* cr) const {
    for (const Clip& clip : clips_) {
        RoundedRect(cr, clip.box, clip.radius);
        cairo_clip(cr);
    }
}

void PageContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(scrollX_, scrollY_, width_, height_);
}

std::shared_ptr<litehtml::element> PageContainer::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
    // Returning null lets litehtml make its own element for the tag.
    if (tag_name == nullptr) return nullptr;
    std::string_view tag(tag_name);
    if (tag == "input" || tag == "textarea") {
        auto id = attributes.find(kNodeIdAttribute);
        // A text field needs the node id attribute; without one it takes the label path, which
        // gives empty text for text types and so litehtml's own element.
        if (id != attributes.end() && IsTextFieldMarkup(tag, attributes)) {
            return std::make_shared<FieldElement>(
                doc, *this, std::strtoull(id->second.c_str(), nullptr, 10), tag == "textarea");
        }
        std::string text = FormControlText(attributes);
        if (!text.empty()) return std::make_shared<TextContentElement>(doc, std::move(text));
    } else if (tag == "img") {
        // An image that cannot be shown is replaced by its alt text, as in a browser.
        auto src = attributes.find("src");
        auto alt = attributes.find("alt");
        // Decided by loading the image now, against the page's base. With no src, litehtml's own
        // element stays; with alt="" on an image that cannot be shown, so does it, while a missing
        // alt gives the broken-image box.
        bool shown =
            src != attributes.end() && !src->second.empty() && image(src->second, "") != nullptr;
        if (!shown && alt != attributes.end() && !alt->second.empty()) {
            return std::make_shared<AltTextImageElement>(doc, alt->second);
        }
        if (!shown && alt == attributes.end() && src != attributes.end() && !src->second.empty()) {
            return std::make_shared<BrokenImageElement>(doc);
        }
    }
    return nullptr;
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = height_;
    media.device_width = 1920;
    media.device_height = 1080;
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    // Dots per inch at 96 per CSS pixel: scale 1.5 gives 144.
    media.resolution = static_cast<int>(std::lround(96 * deviceScale_));
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    // Example: "en-gb" gives language "en" and culture "gb"; a tag without a dash gives an empty
    // culture.
    size_t dash = language_.find('-');
    language = language_.substr(0, dash);
    culture = dash == std::string::npos ? std::string() : AsciiLower(language_.substr(dash + 1));
}

// Each whitespace code point is reported as its own space and each wide code point as its own
// word. Example: "ab 中文c" gives word "ab", space " ", words "中", "文" and "c".
void PageContainer::split_text(const char* text,
                               const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
    if (text == nullptr) return;
    // Besides spaces, a line may break between any two ideographs (Chinese has no spaces).
    std::string_view all(text);
    std::string word;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t start = pos;
        char32_t cp = NextCodePoint(all, pos);
        if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f') {
            if (!word.empty()) on_word(word.c_str());
            word.clear();
            std::string space(all.substr(start, pos - start));
            on_space(space.c_str());
        } else if (IsBreakableWide(cp)) {
            if (!word.empty()) on_word(word.c_str());
            word.assign(all.substr(start, pos - start));
            on_word(word.c_str());
            word.clear();
        } else {
            word.append(all.substr(start, pos - start));
        }
    }
    if (!word.empty()) on_word(word.c_str());
}

}  // namespace webengine
