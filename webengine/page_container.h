// What litehtml needs from its host to lay out and draw a page: fonts and text with pango,
// boxes, borders and images with cairo, style sheets and images from the page's folder.
#pragma once

#include <cairo.h>
#include <litehtml.h>
#include <litehtml/el_text.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "webengine/field_element.h"
#include "webengine/style_filter.h"

namespace webengine {

// final: litehtml deletes containers through this type only, and its base has no virtual
// destructor.
class PageContainer final : public litehtml::document_container {
  public:
    PageContainer();
    ~PageContainer();
    PageContainer(const PageContainer&) = delete;
    PageContainer& operator=(const PageContainer&) = delete;

    void setViewport(int scrollX, int scrollY, int width, int height);
    // Device pixels per CSS pixel of the drawing: the resolution media feature, and the
    // pixels vector images are drawn with.
    void setDeviceScale(double scale);
    void setBaseUrl(const std::string& url) { baseUrl_ = url; }
    const std::string& baseUrl() const { return baseUrl_; }
    // Forgets the images and style sheets read for the previous page.
    void clearResources();
    // Drops cached fonts when there are many; call only while no document uses them.
    void trimFonts();
    int textWidth(const std::string& text, litehtml::uint_ptr font);
    // The page's language (its lang attribute) chooses among fonts of a family and their
    // metrics; an empty or unusable tag falls back to English.
    void setLanguage(const std::string& language);
    // x-height and the advance of "0" of the default font, in em.
    FontUnitRatios unitRatios();
    // Sheets read for the page (linked and imported) are rewritten by this filter.
    void setStyleFilter(StyleSheetFilter* filter) { filter_ = filter; }
    // The text of a style sheet, read once per page; empty when it cannot be read.
    const std::string& styleSheetText(const std::string& url);
    // Where text fields find what they show; null: they show only their box.
    void setFieldLookSource(FieldLookSource* source) { fieldLooks_ = source; }
    FieldLookSource* fieldLookSource() const { return fieldLooks_; }
    // A new layout for text in a font of this container (the caller unrefs it); null for none.
    PangoLayout* newTextLayout(litehtml::uint_ptr font) const;
    // Clips cr to the clips litehtml has set (overflow of the boxes around what is drawn).
    void applyClips(cairo_t* cr) const;
    // Whether an image can be drawn (reading it on first use).
    bool imageAvailable(const std::string& src) { return image(src, "") != nullptr; }

    // litehtml::document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc,
              const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                  bool valid_x, bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    struct Font;

  private:
    struct Clip {
        litehtml::position box;
        litehtml::border_radiuses radius;
    };
    cairo_surface_t* image(const std::string& src, const std::string& baseurl);
    void forgetImages();

    PangoContext* pango_ = nullptr;
    std::map<std::string, std::unique_ptr<Font>> fonts_;
    std::unordered_map<std::string, cairo_surface_t*> images_;
    std::unordered_map<std::string, std::string> styleSheets_;
    StyleSheetFilter* filter_ = nullptr;
    FieldLookSource* fieldLooks_ = nullptr;
    std::string language_ = "en";
    std::vector<Clip> clips_;
    std::string baseUrl_;
    double deviceScale_ = 1.0;
    int scrollX_ = 0;
    int scrollY_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace webengine
