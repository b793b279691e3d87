// litehtml keeps an element's declared box edges and its computed line height to itself and
// offers no setter; a class derived from it may name them, which is all this one does. It is
// never made.
#pragma once

#include <litehtml.h>

namespace webengine {

class TagMembers final : public litehtml::html_tag {
  public:
    static litehtml::css_margins& margins(html_tag& el) { return el.*(&TagMembers::m_css_margins); }
    static const litehtml::css_margins& margins(const html_tag& el) {
        return el.*(&TagMembers::m_css_margins);
    }
    static litehtml::css_margins& paddings(html_tag& el) {
        return el.*(&TagMembers::m_css_padding);
    }
    static const litehtml::css_margins& paddings(const html_tag& el) {
        return el.*(&TagMembers::m_css_padding);
    }
    static const litehtml::css_borders& borders(const html_tag& el) {
        return el.*(&TagMembers::m_css_borders);
    }
    static int& lineHeight(html_tag& el) { return el.*(&TagMembers::m_line_height); }
    static bool& lineHeightIsNormal(html_tag& el) { return el.*(&TagMembers::m_lh_predefined); }
};

}  // namespace webengine
