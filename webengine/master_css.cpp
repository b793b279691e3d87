/*
 * Builds the default style sheet text for each page mode: a fixed sheet, then one margin rule per
 * entry of the default-margin table, then a rule zeroing margins of lists nested in lists, then,
 * for quirks mode only, the older-page rules. MasterCss builds each mode's text once, on its first
 * call, into function-local statics and hands out their characters. IsDefaultMargin answers from
 * the same table, plus the 1em of form, so the sheet and the check read one source for those
 * values.
 */
#include "webengine/master_css.h"

#include <string>

namespace webengine {

namespace {

// The vertical margins the default sheet gives blocks; in the older-page mode those at the top of
// the body and the edges of table cells are dropped, and only these (a page's own are kept).
struct DefaultMargin {
    // One tag name per entry: IsDefaultMargin compares it whole against a tag, and BuildSheet uses
    // it as the selector.
    const char* tags;
    // CSS length text used for both margin-top and margin-bottom; IsDefaultMargin compares it as
    // text, so "1em" matches but "1.0em" does not.
    const char* margin;
};
// Each tag appears once here; IsDefaultMargin stops at the first entry whose tag matches.
const DefaultMargin kDefaultMargins[] = {
    {"p", "1em"},     {"blockquote", "1em"}, {"figure", "1em"}, {"dl", "1em"},
    {"pre", "1em"},   {"ul", "1em"},         {"ol", "1em"},     {"menu", "1em"},
    {"dir", "1em"},   {"h1", "0.67em"},      {"h2", "0.83em"},  {"h3", "1em"},
    {"h4", "1.33em"}, {"h5", "1.67em"},      {"h6", "2.33em"},  {"hr", "0.5em"},
};

// The vertical margins of the tags in kDefaultMargins are absent here because BuildSheet appends
// them from that table; body's 8px margin is here only, so IsDefaultMargin returns false for body.
const char kSheet[] = R"css(
html { display: block; }
head, script, style, title, meta, link, base, template, noscript, datalist, param { display: none; }
[hidden] { display: none; }
body { display: block; margin: 8px; }
address, article, aside, blockquote, center, dd, details, dialog, dir, div, dl, dt, fieldset,
figcaption, figure, footer, form, header, hgroup, hr, legend, main, menu, nav, ol, p, pre,
section, summary, ul { display: block; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; }
h2 { font-size: 1.5em; }
h3 { font-size: 1.17em; }
h5 { font-size: 0.83em; }
h6 { font-size: 0.67em; }
ul, ol, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul, ul menu, ul dir, menu ul, dir ul { list-style-type: circle; }
ul ul ul, ul ol ul, ol ul ul, ol ol ul, menu menu ul, ul ul menu { list-style-type: square; }
li { display: list-item; }
table { display: table; border-spacing: 2px; border-collapse: separate; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
b, strong { font-weight: bold; }
i, cite, em, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
pre, code, kbd, samp, tt, xmp, listing, plaintext { font-family: monospace; font-size: 0.8125em; }
pre code, pre kbd, pre samp, pre tt, code code, code kbd, kbd kbd, kbd code { font-size: 1em; }
pre, xmp, listing, plaintext { white-space: pre; }
center { text-align: center; }
a:link, a:visited, a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
hr { border-style: solid; border-width: 1px; border-color: #9a9a9a #eeeeee #eeeeee #9a9a9a; }
img { display: inline-block; }
br { display: block; }
button, input, select, textarea {
  display: inline-block; font-size: 13px; font-family: sans-serif; color: #000000;
}
button, input[type="button"], input[type="submit"], input[type="reset"] {
  padding: 1px 6px; border: 2px outset #dddddd; background-color: #dddddd; text-align: center;
}
input, textarea, select { border: 2px inset #dddddd; background-color: #ffffff; padding: 1px 2px; }
input { width: 150px; height: 18px; white-space: pre; overflow: hidden; }
input[type="button"], input[type="submit"], input[type="reset"] { width: auto; height: auto; }
input[type="checkbox"], input[type="radio"] { width: 13px; height: 13px; padding: 0; }
input[type="hidden"] { display: none; }
textarea { width: 160px; height: 32px; }
fieldset { margin-left: 2px; margin-right: 2px; padding: 0.35em 0.75em 0.625em; border: 2px groove #c0c0c0; }
label { cursor: default; }
iframe { border: 2px inset #c0c0c0; width: 300px; height: 150px; }
)css";

// Rules that only pages without a standard doctype get, as in browsers: tables do not inherit
// the text's font and alignment, and a form leaves a line of space below it.
const char kOlderPageSheet[] = R"css(
table { font-weight: normal; font-style: normal; font-size: medium; line-height: normal;
  white-space: normal; text-align: left; }
form { margin-bottom: 1em; }
)css";

// Example: the entry {"h1", "0.67em"} appends "h1 { margin-top: 0.67em; margin-bottom: 0.67em; }"
// on its own line, after all of kSheet.
std::string BuildSheet(PageMode mode) {
    std::string sheet = kSheet;
    for (const DefaultMargin& m : kDefaultMargins) {
        sheet += std::string(m.tags) + " { margin-top: " + m.margin +
                 "; margin-bottom: " + m.margin + "; }\n";
    }
    // Lists in lists take no space of their own.
    sheet += "ul ul, ul ol, ol ul, ol ol { margin-top: 0; margin-bottom: 0; }\n";
    // Appended last, so at equal specificity these rules come after every default rule above.
    if (mode == PageMode::kQuirks) sheet += kOlderPageSheet;
    return sheet;
}

}  // namespace

// Each static is built on first call, once, and lives until the program ends, so the returned
// pointer stays valid; any mode other than kQuirks gets the standards text.
const char* MasterCss(PageMode mode) {
    static const std::string standards = BuildSheet(PageMode::kStandards);
    static const std::string quirks = BuildSheet(PageMode::kQuirks);
    return mode == PageMode::kQuirks ? quirks.c_str() : standards.c_str();
}

// Example: ("h1", "0.67em") is true, ("h1", "1em") is false, and a tag in neither the table nor
// form, such as div, is always false. form is tested first since it is not in the table; its "1em"
// counts whatever the page mode.
bool IsDefaultMargin(std::string_view tag, std::string_view value) {
    if (tag == "form") return value == "1em";
    for (const DefaultMargin& m : kDefaultMargins) {
        if (tag == m.tags) return value == m.margin;
    }
    return false;
}

}  // namespace webengine
