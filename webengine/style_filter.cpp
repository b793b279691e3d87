/*
 * Rewrites CSS style sheets into a form litehtml can draw, and records which elements match
 * selector prefixes that are too costly to leave to it. Custom properties are gathered first with
 * noteCustomPropertiesOfSheet from page-wide rules and always-on-screen @media blocks. filterSheet
 * then strips comments and walks the rules recursively: it records @import targets, keeps @media
 * blocks, flattens nested rules with unnestRules, and rebuilds every declaration through
 * filterValue, which substitutes var() from the gathered properties. Selectors with many
 * backtracking combinators get their prefix replaced by a numbered context attribute;
 * matchContexts then marks the nodes of a tree with those numbers and contextsOf reads them back,
 * so it must run after the sheets are filtered.
 */
#include "webengine/style_filter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "webengine/media_resolution.h"
#include "webengine/selector.h"
#include "webengine/text_util.h"

namespace webengine {

namespace {

// Bounds recursion into @media blocks and into flattened nested rules in both rule walkers; blocks
// reached past this depth are dropped with their contents.
constexpr int kMaxNesting = 8;

// Named colours of CSS, which are the only words a colour property may hold besides a few
// keywords.
bool IsNamedColour(std::string_view word) {
    static const char* const kNames[] = {"aliceblue",
                                         "antiquewhite",
                                         "aqua",
                                         "aquamarine",
                                         "azure",
                                         "beige",
                                         "bisque",
                                         "black",
                                         "blanchedalmond",
                                         "blue",
                                         "blueviolet",
                                         "brown",
                                         "burlywood",
                                         "cadetblue",
                                         "chartreuse",
                                         "chocolate",
                                         "coral",
                                         "cornflowerblue",
                                         "cornsilk",
                                         "crimson",
                                         "cyan",
                                         "darkblue",
                                         "darkcyan",
                                         "darkgoldenrod",
                                         "darkgray",
                                         "darkgreen",
                                         "darkgrey",
                                         "darkkhaki",
                                         "darkmagenta",
                                         "darkolivegreen",
                                         "darkorange",
                                         "darkorchid",
                                         "darkred",
                                         "darksalmon",
                                         "darkseagreen",
                                         "darkslateblue",
                                         "darkslategray",
                                         "darkslategrey",
                                         "darkturquoise",
                                         "darkviolet",
                                         "deeppink",
                                         "deepskyblue",
                                         "dimgray",
                                         "dimgrey",
                                         "dodgerblue",
                                         "firebrick",
                                         "floralwhite",
                                         "forestgreen",
                                         "fuchsia",
                                         "gainsboro",
                                         "ghostwhite",
                                         "gold",
                                         "goldenrod",
                                         "gray",
                                         "green",
                                         "greenyellow",
                                         "grey",
                                         "honeydew",
                                         "hotpink",
                                         "indianred",
                                         "indigo",
                                         "ivory",
                                         "khaki",
                                         "lavender",
                                         "lavenderblush",
                                         "lawngreen",
                                         "lemonchiffon",
                                         "lightblue",
                                         "lightcoral",
                                         "lightcyan",
                                         "lightgoldenrodyellow",
                                         "lightgray",
                                         "lightgreen",
                                         "lightgrey",
                                         "lightpink",
                                         "lightsalmon",
                                         "lightseagreen",
                                         "lightskyblue",
                                         "lightslategray",
                                         "lightslategrey",
                                         "lightsteelblue",
                                         "lightyellow",
                                         "lime",
                                         "limegreen",
                                         "linen",
                                         "magenta",
                                         "maroon",
                                         "mediumaquamarine",
                                         "mediumblue",
                                         "mediumorchid",
                                         "mediumpurple",
                                         "mediumseagreen",
                                         "mediumslateblue",
                                         "mediumspringgreen",
                                         "mediumturquoise",
                                         "mediumvioletred",
                                         "midnightblue",
                                         "mintcream",
                                         "mistyrose",
                                         "moccasin",
                                         "navajowhite",
                                         "navy",
                                         "oldlace",
                                         "olive",
                                         "olivedrab",
                                         "orange",
                                         "orangered",
                                         "orchid",
                                         "palegoldenrod",
                                         "palegreen",
                                         "paleturquoise",
                                         "palevioletred",
                                         "papayawhip",
                                         "peachpuff",
                                         "peru",
                                         "pink",
                                         "plum",
                                         "powderblue",
                                         "purple",
                                         "rebeccapurple",
                                         "red",
                                         "rosybrown",
                                         "royalblue",
                                         "saddlebrown",
                                         "salmon",
                                         "sandybrown",
                                         "seagreen",
                                         "seashell",
                                         "sienna",
                                         "silver",
                                         "skyblue",
                                         "slateblue",
                                         "slategray",
                                         "slategrey",
                                         "snow",
                                         "springgreen",
                                         "steelblue",
                                         "tan",
                                         "teal",
                                         "thistle",
                                         "tomato",
                                         "turquoise",
                                         "violet",
                                         "wheat",
                                         "white",
                                         "whitesmoke",
                                         "yellow",
                                         "yellowgreen",
                                         "transparent",
                                         "inherit"};
    // Lowercased first, so "Red" and "RED" match the lowercase table; the scan is linear over the
    // table.
    std::string lower = AsciiLower(word);
    for (const char* name : kNames) {
        if (lower == name) return true;
    }
    return false;
}

// Only these properties get the per-word colour check at the end of filterValue; shorthands such
// as "background" and "border" are not in the list and skip it.
bool IsColourProperty(std::string_view name) {
    return name == "color" || name == "background-color" || name == "border-color" ||
           name == "border-top-color" || name == "border-right-color" ||
           name == "border-bottom-color" || name == "border-left-color" || name == "outline-color";
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes from 0x80 up count as name characters, so a UTF-8 encoded identifier stays one word
// instead of being split at each non-ASCII byte.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Index just past the string starting at text[pos] (a quote), or the end.
size_t SkipQuoted(std::string_view text, size_t pos) {
    // Precondition: text[pos] is the opening quote. A backslash skips the character after it, so
    // an escaped quote does not end the string.
    char quote = text[pos++];
    while (pos < text.size() && text[pos] != quote) {
        if (text[pos] == '\\') ++pos;
        ++pos;
    }
    // An unterminated string, or a backslash as the last character, leaves pos at or past the end;
    // the min keeps the result at text.size() at most.
    return std::min(pos + 1, text.size());
}

// Past a string or an escaped character starting at pos; pos itself when there is none.
size_t SkipLiteral(std::string_view text, size_t pos) {
    // Callers compare the result with pos to tell whether a literal was skipped, since no literal
    // gives back pos unchanged.
    if (text[pos] == '"' || text[pos] == '\'') return SkipQuoted(text, pos);
    if (text[pos] == '\\') return std::min(pos + 2, text.size());
    return pos;
}

// First index at or after pos of one of stops outside strings, parentheses and brackets.
size_t FindTopLevel(std::string_view text, size_t pos, std::string_view stops) {
    // Only parentheses and brackets raise the depth, not braces, so a stop character inside
    // "{...}" is still found. A stray closing parenthesis never drives depth below zero. Returns
    // npos when no stop is found at the top level.
    int depth = 0;
    while (pos < text.size()) {
        size_t past = SkipLiteral(text, pos);
        if (past != pos) {
            pos = past;
            continue;
        }
        char c = text[pos];
        if (depth == 0 && stops.find(c) != std::string_view::npos) return pos;
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        ++pos;
    }
    return std::string_view::npos;
}

// Index of the brace closing the block opened at text[open], or the end of the text.
size_t MatchingBrace(std::string_view text, size_t open) {
    // Precondition: text[open] is '{'. Braces inside quoted strings are skipped. An unbalanced
    // block returns text.size(); callers then take the body up to the end and set their position
    // past it, which ends their loop.
    int depth = 0;
    size_t pos = open;
    while (pos < text.size()) {
        size_t past = SkipLiteral(text, pos);
        if (past != pos) {
            pos = past;
            continue;
        }
        char c = text[pos];
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return pos;
        ++pos;
    }
    return text.size();
}

std::string WithoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    size_t pos = 0;
    while (pos < css.size()) {
        char c = css[pos];
        if (c == '"' || c == '\'') {
            size_t end = SkipQuoted(css, pos);
            out.append(css.substr(pos, end - pos));
            pos = end;
        } else if (c == '/' && pos + 1 < css.size() && css[pos + 1] == '*') {
            size_t end = css.find("*/", pos + 2);
            pos = end == std::string_view::npos ? css.size() : end + 2;
            out.push_back(' ');
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    return out;
}

// The loop runs while pos <= size, so there is always at least one part and a trailing separator
// yields an empty last part: "a,b," gives {"a","b",""}, and an empty text gives {""}. Callers trim
// and skip empty parts. The parts are views into text and must not outlive it.
std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = FindTopLevel(text, pos, std::string_view(&separator, 1));
        if (end == std::string_view::npos) end = text.size();
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Numbers of an hsl() or rgb() argument list, commas, blanks and "/" all separating.
std::vector<std::string_view> ColourArguments(std::string_view args) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < args.size()) {
        while (pos < args.size() &&
               (IsAsciiSpace(args[pos]) || args[pos] == ',' || args[pos] == '/')) {
            ++pos;
        }
        size_t start = pos;
        while (pos < args.size() && !IsAsciiSpace(args[pos]) && args[pos] != ',' &&
               args[pos] != '/') {
            ++pos;
        }
        if (pos > start) out.push_back(args.substr(start, pos - start));
    }
    return out;
}

// strtod needs a terminated string, hence the copy. The unit is everything after the number,
// lowercased: "12.5PX" gives 12.5 and "px". The call fails when no number starts the text or the
// number is infinite or NaN.
bool ReadNumber(std::string_view text, double& value, std::string& unit) {
    std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || !std::isfinite(value)) return false;
    unit = AsciiLower(copy.substr(static_cast<size_t>(end - copy.c_str())));
    return true;
}

// An alpha given as a number or a percentage, clamped to [0, 1].
bool ReadAlpha(std::string_view text, double& alpha) {
    std::string unit;
    if (!ReadNumber(text, alpha, unit)) return false;
    if (unit == "%") {
        alpha /= 100.0;
    } else if (!unit.empty()) {
        return false;
    }
    alpha = std::clamp(alpha, 0.0, 1.0);
    return true;
}

// An opaque alpha gives rgb(); otherwise rgba() with three decimals. For example 255,0,0 with
// alpha 0.5 gives "rgba(255,0,0,0.500)". The buffer fits four ints and a three-decimal alpha in
// [0, 1].
std::string RgbaText(int r, int g, int b, double alpha) {
    char buffer[64];
    if (alpha >= 1.0) {
        std::snprintf(buffer, sizeof buffer, "rgb(%d,%d,%d)", r, g, b);
    } else {
        std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)", r, g, b, alpha);
    }
    return buffer;
}

// hsl(h, s%, l%[, a]) and the blank-separated form as an rgb()/rgba() litehtml reads.
bool HslToRgb(std::string_view args, std::string& out) {
    std::vector<std::string_view> parts = ColourArguments(args);
    // Three numbers, or four when an alpha follows, either as a legacy fourth argument or after
    // "/".
    if (parts.size() != 3 && parts.size() != 4) return false;
    double h, s, l, alpha = 1.0;
    std::string unit;
    if (!ReadNumber(parts[0], h, unit)) return false;
    // A bare hue or "deg" is in degrees, "turn" is scaled by 360 and "rad" is converted to
    // degrees; any other unit, such as grad, rejects the colour.
    if (unit == "turn") {
        h *= 360.0;
    } else if (unit == "rad") {
        h *= 180.0 / M_PI;
    } else if (!unit.empty() && unit != "deg") {
        return false;
    }
    // Saturation and lightness must both be percentages.
    if (!ReadNumber(parts[1], s, unit) || unit != "%") return false;
    if (!ReadNumber(parts[2], l, unit) || unit != "%") return false;
    if (parts.size() == 4 && !ReadAlpha(parts[3], alpha)) return false;
    // The double fmod wraps negative hues into [0, 360) before scaling to [0, 1): -30 gives fmod
    // -30, plus 360 gives 330, so 0.9167.
    h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0;
    s = std::clamp(s / 100.0, 0.0, 1.0);
    l = std::clamp(l / 100.0, 0.0, 1.0);
    // q and p are the upper and lower channel levels; each channel then interpolates between them
    // according to its offset hue t.
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    // t is first wrapped back into [0, 1] because the red and blue offsets of ±1/3 can leave that
    // range.
    auto channel = [&](double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        double v = p;
        if (t < 1.0 / 6) {
            v = p + (q - p) * 6 * t;
        } else if (t < 0.5) {
            v = q;
        } else if (t < 2.0 / 3) {
            v = p + (q - p) * (2.0 / 3 - t) * 6;
        }
        // v stays within [p, q], which lies in [0, 1], so the rounded channel is 0 to 255.
        return static_cast<int>(std::lround(v * 255));
    };
    out = RgbaText(channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3), alpha);
    return true;
}

// #rgb and #rrggbb stay; #rgba and #rrggbbaa become rgba(); other lengths are not colours.
bool HexColour(std::string_view digits, std::string& out) {
    // OR-ing 0x20 lowercases an ASCII letter, so 'A' and 'a' both give 10.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    auto at = [&](size_t i, size_t width) {
        // A single digit is doubled by multiplying by 17 (0xf → 0xff); two digits form one byte.
        return width == 1 ? nibble(digits[i]) * 17 : nibble(digits[i]) * 16 + nibble(digits[i + 1]);
    };
    switch (digits.size()) {
        case 3:
        case 6:
            out = "#" + std::string(digits);
            return true;
        case 4:
            out = RgbaText(at(0, 1), at(1, 1), at(2, 1), at(3, 1) / 255.0);
            return true;
        case 8:
            out = RgbaText(at(0, 2), at(2, 2), at(4, 2), at(6, 2) / 255.0);
            return true;
        default:
            return false;
    }
}

// display values of the newer layout models, drawn as the block or inline box they stand in.
bool DisplayValue(std::string_view value, std::string& out) {
    static const char* const kKnown[] = {"none",
                                         "block",
                                         "inline",
                                         "inline-block",
                                         "inline-table",
                                         "list-item",
                                         "table",
                                         "table-caption",
                                         "table-cell",
                                         "table-column",
                                         "table-row",
                                         "inherit",
                                         "table-row-group",
                                         "table-column-group",
                                         "table-header-group",
                                         "table-footer-group"};
    std::string lower = AsciiLower(value);
    if (lower == "flex" || lower == "grid" || lower == "flow-root") {
        out = "block";
        return true;
    }
    if (lower == "inline-flex" || lower == "inline-grid") {
        out = "inline-block";
        return true;
    }
    for (const char* known : kKnown) {
        if (lower == known) {
            out = lower;
            return true;
        }
    }
    return false;
}

// litehtml takes a position it does not know, such as sticky, for an absolute one, lifting the box
// out of the flow over what follows. A sticky box stands in the flow, where a page that has not
// been scrolled shows it, so it is handed over as relative.
bool PositionValue(std::string_view value, std::string& out) {
    // Unknown values, as well as any value with more than one word, fail and drop the declaration;
    // known ones are passed on lowercased.
    std::string lower = AsciiLower(value);
    if (lower == "sticky" || lower == "-webkit-sticky") lower = "relative";
    static const char* const kKnown[] = {"static", "relative", "absolute", "fixed", "inherit"};
    for (const char* known : kKnown) {
        if (lower == known) {
            out = lower;
            return true;
        }
    }
    return false;
}

// litehtml reads the numeric weights up to 700 as normal; they are handed over as the keyword
// a browser would draw with the faces installed (regular and bold).
std::string WeightWord(std::string_view token) {
    // "100" to "500" become normal, "600" and "700" become bold. Any other token, such as "800",
    // "450" or a line height like "1.2", is returned unchanged.
    static const char* const kWeights[] = {"100", "200", "300", "400", "500", "600", "700"};
    for (int i = 0; i < 7; ++i) {
        if (token == kWeights[i]) return i < 5 ? "normal" : "bold";
    }
    return std::string(token);
}

// litehtml keeps font sizes in whole pixels and cuts the fraction of a percentage or of a pixel
// or point size (80% of 16 px gives 12 px, where a browser draws 12.8 and a 13 px font comes
// nearer); a size in em it rounds. So percentages are handed over in em, and pixel and point
// sizes rounded to whole pixels. Other units stay as written.
std::string WholePixelFontSize(std::string_view number, const std::string& unit) {
    double value = std::strtod(std::string(number).c_str(), nullptr);
    char buffer[32];
    if (unit == "%") {
        std::snprintf(buffer, sizeof buffer, "%.6gem", value / 100);
    } else if (unit == "px" || unit == "pt") {
        double px = unit == "pt" ? value * 4 / 3 : value;
        std::snprintf(buffer, sizeof buffer, "%.0fpx", std::min(std::round(px), 1e6));
    } else {
        return std::string(number) + unit;
    }
    return buffer;
}

}  // namespace

StyleSheetFilter::StyleSheetFilter() = default;
StyleSheetFilter::~StyleSheetFilter() = default;

// Also drops the context numbering, so numbers given out afterwards start again from 1 and earlier
// marks no longer correspond to them.
void StyleSheetFilter::clear() {
    contexts_.clear();
    marks_.clear();
    customProperties_.clear();
}

namespace {

// Selectors whose custom properties every element of the page inherits.
bool IsPageWide(std::string_view selector) {
    // An exact match after trimming and lowercasing: the caller splits "html, body" into its
    // selectors first, and a selector such as ":root.dark" is not page-wide.
    std::string lower = AsciiLower(TrimAscii(selector));
    return lower == ":root" || lower == "html" || lower == "body" || lower == "*" ||
           lower == "html:root" || lower == ":root body";
}

// Media queries that hold for the view whatever its size (a dark colour scheme, print or a
// width range would not), so that custom properties set inside them can be taken for the page.
bool AlwaysOnScreen(std::string_view query) {
    // Blanks are removed and letters lowercased before comparing, so "Screen and
    // (prefers-color-scheme: light)" matches "screenand(prefers-color-scheme:light)".
    std::string lower;
    for (char c : query) {
        if (!IsAsciiSpace(c)) lower.push_back(static_cast<char>(std::tolower(c)));
    }
    return lower == "screen" || lower == "all" || lower == "(prefers-color-scheme:light)" ||
           lower == "screenand(prefers-color-scheme:light)";
}

}  // namespace

// Names are kept case-sensitive, and a later declaration of the same name overwrites an earlier
// one. A name needs at least one character after "--".
void StyleSheetFilter::noteCustomProperties(std::string_view declarations) {
    for (std::string_view declaration : SplitTopLevel(declarations, ';')) {
        size_t colon = FindTopLevel(declaration, 0, ":");
        if (colon == std::string_view::npos) continue;
        std::string_view name = TrimAscii(declaration.substr(0, colon));
        std::string_view value = TrimAscii(declaration.substr(colon + 1));
        if (name.size() < 3 || name.substr(0, 2) != "--") continue;
        // A trailing "!important" is stripped so that it does not become part of the substituted
        // value.
        size_t bang = value.rfind('!');
        if (bang != std::string_view::npos &&
            EqualsIgnoreCase(TrimAscii(value.substr(bang + 1)), "important")) {
            value = TrimAscii(value.substr(0, bang));
        }
        // Once the table holds kMaxCustomProperties names, new names are ignored, but names
        // already present can still be updated.
        if (customProperties_.size() >= kMaxCustomProperties &&
            customProperties_.find(name) == customProperties_.end()) {
            continue;
        }
        // Values longer than kMaxCustomValue bytes are cut to that length.
        customProperties_[std::string(name)] = std::string(value.substr(0, kMaxCustomValue));
    }
}

// Walks rules like filterRules but only gathers: statements are skipped, @media blocks whose query
// always holds are entered, other at-rules are skipped, and a style rule has its whole body noted
// when any selector in its list is page-wide.
void StyleSheetFilter::noteSheetCustomProperties(std::string_view css, int depth) {
    size_t pos = 0;
    while (pos < css.size()) {
        while (pos < css.size() && (IsAsciiSpace(css[pos]) || css[pos] == '}')) ++pos;
        if (pos >= css.size()) break;
        size_t end = FindTopLevel(css, pos, "{;");
        // Trailing text with neither a block nor a ';' is ignored.
        if (end == std::string_view::npos) break;
        std::string_view prelude = TrimAscii(css.substr(pos, end - pos));
        if (css[end] == ';') {
            pos = end + 1;
            continue;
        }
        size_t close = MatchingBrace(css, end);
        // When the block is unbalanced, close is the text's end, the body runs to the end, and pos
        // goes past it so the loop stops.
        std::string_view body = css.substr(end + 1, close > end ? close - end - 1 : 0);
        pos = close + 1;
        if (!prelude.empty() && prelude[0] == '@') {
            // The text after the first six characters is the query, e.g. " screen" for "@media
            // screen".
            if (prelude.size() > 6 && EqualsIgnoreCase(prelude.substr(0, 6), "@media") &&
                AlwaysOnScreen(prelude.substr(6)) && depth < kMaxNesting) {
                noteSheetCustomProperties(body, depth + 1);
            }
            continue;
        }
        for (std::string_view selector : SplitTopLevel(prelude, ',')) {
            if (IsPageWide(selector)) {
                noteCustomProperties(body);
                break;
            }
        }
    }
}

void StyleSheetFilter::noteCustomPropertiesOfSheet(std::string_view css) {
    noteSheetCustomProperties(WithoutComments(css), 0);
}

// Puts the values of custom properties in place of var(); false when one is neither set nor
// given a fallback, which makes the declaration invalid.
bool StyleSheetFilter::substituteVariables(std::string_view value, std::string& out,
                                           int depth) const {
    // Each level of substitution adds one to depth, so a cycle such as "--a: var(--a)" fails here
    // instead of recursing without end.
    if (depth > kMaxVariableDepth) return false;
    size_t pos = 0;
    while (pos < value.size()) {
        size_t found = value.find("var(", pos);
        if (found == std::string_view::npos) break;
        // "var(" directly after a name character, as in "myvar(", is not a var() call and is
        // copied through as it stands.
        if (found > 0 && IsNameChar(value[found - 1])) {
            out.append(value.substr(pos, found + 4 - pos));
            pos = found + 4;
            continue;
        }
        size_t close = FindTopLevel(value, found + 4, ")");
        // An unclosed var( makes the whole value invalid.
        if (close == std::string_view::npos) return false;
        std::string_view args = value.substr(found + 4, close - found - 4);
        // Only the first top-level comma splits name from fallback, so a fallback may itself hold
        // commas: "var(--f, a, b)" falls back to "a, b".
        size_t comma = FindTopLevel(args, 0, ",");
        std::string_view name = TrimAscii(args.substr(0, comma));
        out.append(value.substr(pos, found - pos));
        auto known = customProperties_.find(name);
        if (known != customProperties_.end()) {
            // The stored value is itself substituted, so a custom property may refer to another
            // one. Example: with --gap set to "4px", "var(--gap) var(--x, 2px)" gives "4px 2px".
            if (!substituteVariables(known->second, out, depth + 1)) return false;
        } else if (comma != std::string_view::npos) {
            if (!substituteVariables(TrimAscii(args.substr(comma + 1)), out, depth + 1)) {
                return false;
            }
        } else {
            return false;
        }
        // Checked after each substitution, so a chain of references that keeps growing the text
        // fails once it passes four times the value limit.
        if (out.size() > kMaxCustomValue * 4) return false;
        pos = close + 1;
    }
    // out is appended to and never cleared here, since the recursive calls write into the same
    // string.
    out.append(value.substr(pos));
    return true;
}

bool StyleSheetFilter::filterValue(std::string_view property, std::string_view value,
                                   std::string& out) const {
    // Reads the value token by token and rewrites it into out: strings are copied verbatim, hex
    // colours normalised, numbers rewritten by unit and meaning, words copied, and functions
    // converted, copied or rejected. Returns false whenever the declaration must be dropped.
    out.clear();
    std::string substituted;
    // The value view is pointed at substituted, which lives until the function returns, so the
    // view stays valid.
    if (value.find("var(") != std::string_view::npos) {
        if (!substituteVariables(value, substituted, 0)) return false;
        value = TrimAscii(substituted);
    }
    // These two take the whole value through their own tables and skip the token scan.
    if (property == "display") return DisplayValue(value, out);
    if (property == "position") return PositionValue(value, out);
    // In font-weight and in the font shorthand, a number without a unit goes through WeightWord.
    // Example: "italic 600 12.5px/1.2 serif" gives "italic bold 13px/1.2 serif".
    bool weightInside = property == "font-weight" || property == "font";
    bool sizeSeen = false;
    bool afterSlash = false;
    size_t pos = 0;
    while (pos < value.size()) {
        char c = value[pos];
        // Stays set once any '/' has been seen, so a length after the slash (the line height in
        // "font") is never taken as the font size.
        afterSlash = afterSlash || c == '/';
        if (c == '"' || c == '\'') {
            size_t end = SkipQuoted(value, pos);
            out.append(value.substr(pos, end - pos));
            pos = end;
            continue;
        }
        // A name character right after the hex digits, as in "#abcg", rejects the whole value.
        // Only 3, 4, 6 or 8 digits make a colour, so "#12345" is rejected too.
        if (c == '#') {
            size_t end = pos + 1;
            while (end < value.size() && IsHexDigit(value[end])) ++end;
            if (end < value.size() && IsNameChar(value[end])) return false;
            std::string colour;
            if (!HexColour(value.substr(pos + 1, end - pos - 1), colour)) return false;
            out += colour;
            pos = end;
            continue;
        }
        bool numberStart =
            (c >= '0' && c <= '9') ||
            (c == '.' && pos + 1 < value.size() && value[pos + 1] >= '0' && value[pos + 1] <= '9');
        // A digit preceded by a name character belongs to a word such as "h1" and is not a number.
        if (numberStart && (pos == 0 || !IsNameChar(value[pos - 1]))) {
            size_t end = pos;
            // Only digits and dots are taken, so a sign or an exponent is not part of the number.
            while (end < value.size() &&
                   ((value[end] >= '0' && value[end] <= '9') || value[end] == '.')) {
                ++end;
            }
            size_t unitEnd = end;
            while (unitEnd < value.size() && IsNameChar(value[unitEnd])) ++unitEnd;
            // '%' counts as the unit only when no letters follow the number.
            if (unitEnd == end && unitEnd < value.size() && value[unitEnd] == '%') ++unitEnd;
            std::string unit = AsciiLower(value.substr(end, unitEnd - end));
            // The font size of "font" is its first length, before any "/line-height".
            const bool fontSize = !unit.empty() && !sizeSeen && !afterSlash &&
                                  (property == "font-size" || property == "font");
            // Only the first length with a unit in font-size or font counts as the size; later
            // lengths are left as written.
            sizeSeen = sizeSeen || fontSize;
            if (fontSize) {
                out += WholePixelFontSize(value.substr(pos, end - pos), unit);
            } else if (unit == "ex" || unit == "ch") {
                double number =
                    std::strtod(std::string(value.substr(pos, end - pos)).c_str(), nullptr);
                double em = number * (unit == "ex" ? ratios_.exPerEm : ratios_.chPerEm);
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.4gem", em);
                out += buffer;
            } else if (weightInside && unitEnd == end) {
                out += WeightWord(value.substr(pos, end - pos));
            } else {
                out.append(value.substr(pos, unitEnd - pos));
            }
            pos = unitEnd;
            continue;
        }
        // Starts a word only at its first character, so the rest of a word is never rescanned.
        if (IsNameChar(c) && (pos == 0 || !IsNameChar(value[pos - 1]))) {
            size_t end = pos;
            while (end < value.size() && IsNameChar(value[end])) ++end;
            std::string name = AsciiLower(value.substr(pos, end - pos));
            // A word not followed by '(' is copied as it stands, keywords and unknown words alike.
            if (end >= value.size() || value[end] != '(') {
                out.append(value.substr(pos, end - pos));
                pos = end;
                continue;
            }
            // The function's closing parenthesis is found at the top level, so nested parentheses
            // and strings in the arguments are skipped; an unclosed call rejects the value.
            size_t close = FindTopLevel(value, end + 1, ")");
            if (close == std::string_view::npos) return false;
            std::string_view args = value.substr(end + 1, close - end - 1);
            if (name == "hsl" || name == "hsla") {
                std::string rgb;
                if (!HslToRgb(args, rgb)) return false;
                out += rgb;
            } else if (name == "rgb" || name == "rgba" || name == "url" || name == "attr" ||
                       name == "counter" || name == "counters" || name == "rect" ||
                       name == "local" || name == "format") {
                out.append(value.substr(pos, close + 1 - pos));
            } else {
                return false;  // calc(), gradients and the like cannot be read
            }
            pos = close + 1;
            continue;
        }
        out.push_back(c);
        ++pos;
    }
    std::string_view result = TrimAscii(out);
    // A value that is empty after trimming, such as one that was only blanks, is rejected.
    if (result.empty()) return false;
    if (!IsColourProperty(property)) return true;
    // Each word must be a colour; only border-color takes more than one (one per side).
    std::vector<std::string_view> words;
    for (std::string_view word : SplitTopLevel(result, ' ')) {
        word = TrimAscii(word);
        if (!word.empty()) words.push_back(word);
    }
    // border-color may hold up to four words, one per side; the other colour properties exactly
    // one.
    if (words.empty() || words.size() > (property == "border-color" ? 4u : 1u)) return false;
    for (std::string_view word : words) {
        // A word counts as a colour when it begins with '#' (already normalised above), begins
        // with "rgb" (an rgb() or rgba(), including HSL output), or is a listed name.
        bool colour = word[0] == '#' || word.substr(0, 3) == "rgb" || IsNamedColour(word);
        if (!colour) return false;
    }
    return true;
}

std::string StyleSheetFilter::filterDeclarations(std::string_view declarations) const {
    std::string out;
    // Each declaration is rebuilt as "name:value;", with an optional " !important" before the ';'.
    // Example: "Color: #F00 !important" gives "color:#F00 !important;".
    for (std::string_view declaration : SplitTopLevel(declarations, ';')) {
        size_t colon = FindTopLevel(declaration, 0, ":");
        if (colon == std::string_view::npos) continue;
        std::string name = AsciiLower(TrimAscii(declaration.substr(0, colon)));
        std::string_view value = TrimAscii(declaration.substr(colon + 1));
        // Custom properties are dropped from the output; their values reach the page only through
        // var() substitution. Names holding blanks or braces come from malformed text and are
        // dropped too.
        if (name.empty() || name.rfind("--", 0) == 0 ||
            name.find_first_of(" \t\n{}") != std::string::npos) {
            continue;
        }
        bool important = false;
        size_t bang = value.rfind('!');
        if (bang != std::string_view::npos) {
            // A '!' followed by anything other than "important" drops the whole declaration.
            if (!EqualsIgnoreCase(TrimAscii(value.substr(bang + 1)), "important")) continue;
            important = true;
            value = TrimAscii(value.substr(0, bang));
        }
        std::string filtered;
        if (!filterValue(name, value, filtered)) continue;
        out += name;
        out.push_back(':');
        out += filtered;
        if (important) out += " !important";
        out.push_back(';');
    }
    return out;
}

std::string StyleSheetFilter::filterSheet(std::string_view css, std::vector<std::string>* imports) {
    // imports, when not null, is appended to and never cleared. The call is not const because
    // rewriting selectors records new contexts.
    return filterRules(WithoutComments(css), imports, 0);
}

std::string StyleSheetFilter::filterRules(std::string_view css, std::vector<std::string>* imports,
                                          int depth) {
    std::string out;
    size_t pos = 0;
    while (pos < css.size()) {
        while (pos < css.size() && (IsAsciiSpace(css[pos]) || css[pos] == '}')) ++pos;
        if (pos >= css.size()) break;
        // A ';' before any '{' ends a statement at-rule; a '{' opens a block rule.
        size_t end = FindTopLevel(css, pos, "{;");
        if (end == std::string_view::npos) break;
        std::string_view prelude = TrimAscii(css.substr(pos, end - pos));
        if (css[end] == ';') {
            // Only @import is a statement litehtml uses; @charset and @namespace are not.
            if (prelude.size() > 7 && EqualsIgnoreCase(prelude.substr(0, 7), "@import")) {
                out.append(prelude);
                out += ";\n";
                if (imports != nullptr) {
                    std::string_view target = TrimAscii(prelude.substr(7));
                    // "@import url(\"a.css\") screen" gives a.css: the text inside url( is taken
                    // up to the first ')'. "@import 'b.css' print" gives b.css: a quoted target is
                    // cut at its closing quote.
                    if (target.size() > 4 && EqualsIgnoreCase(target.substr(0, 4), "url(")) {
                        size_t close = target.find(')');
                        target = TrimAscii(target.substr(4, close == std::string_view::npos
                                                                ? std::string_view::npos
                                                                : close - 4));
                    } else if (!target.empty() && (target[0] == '"' || target[0] == '\'')) {
                        target = target.substr(0, SkipQuoted(target, 0));
                    }
                    // The surrounding quotes left by either form are stripped; an unquoted url()
                    // target is kept as it stands.
                    if (target.size() >= 2 && (target[0] == '"' || target[0] == '\'')) {
                        target = target.substr(1, target.size() - 2);
                    }
                    if (!target.empty()) imports->emplace_back(target);
                }
            }
            // Other statements, such as @charset, produce no output.
            pos = end + 1;
            continue;
        }
        size_t close = MatchingBrace(css, end);
        std::string_view body = css.substr(end + 1, close > end ? close - end - 1 : 0);
        pos = close + 1;
        // Any other at-rule block, and an @media block reached too deep, is dropped with its whole
        // contents.
        if (!prelude.empty() && prelude[0] == '@') {
            // Of the grouping rules only @media is understood; the others (@supports,
            // @font-face, @keyframes, @page) would be misread as style rules.
            if (prelude.size() > 6 && EqualsIgnoreCase(prelude.substr(0, 6), "@media") &&
                depth < kMaxNesting) {
                // The @media prelude is passed through MediaQueryForLayout, and its rules are
                // filtered one level deeper.
                out += MediaQueryForLayout(prelude);
                out += "{\n";
                out += filterRules(body, imports, depth + 1);
                out += "}\n";
            }
            continue;
        }
        std::string declarations;
        // Splits the body into the rule's own declarations and the nested rules, flattened with
        // full selectors.
        std::string nested = unnestRules(prelude, body, declarations);
        std::string selectors = filterSelectorList(prelude);
        // A rule that only holds rules gives nothing of its own.
        if (!selectors.empty() && (nested.empty() || !TrimAscii(declarations).empty())) {
            out += selectors;
            out.push_back('{');
            out += filterDeclarations(declarations);
            out += "}\n";
        }
        // Flattened rules are filtered as ordinary rules one level deeper, so rules nested several
        // deep flatten one level per pass until kMaxNesting.
        if (!nested.empty() && depth < kMaxNesting) out += filterRules(nested, imports, depth + 1);
    }
    return out;
}

// Rules written inside a rule, as current sheets may: "A { color: red; B { ... } }" is read as
// "A { color: red }" and "A B { ... }", and "&" in B stands for A. Without this the inner rule's
// declarations would be taken for A's. Nested at-rules are left out.
std::string StyleSheetFilter::unnestRules(std::string_view prelude, std::string_view body,
                                          std::string& declarations) const {
    // An inner rule whose outer and inner selector lists together give more than 64 pairs is
    // skipped.
    constexpr size_t kMaxCombinations = 64;
    // "&" copies the outer selector each time it is written: the combined list is bounded.
    constexpr size_t kMaxCombinedLength = 16 * 1024;
    std::string rules;
    // Text up to a ';', or text with no block after it, is appended to declarations. Each inner
    // block's selectors are joined with every outer selector. Example: outer "a, b" with inner "&
    // > c" gives "a > c,b > c"; an inner "c" without "&" gives "a c,b c".
    std::vector<std::string_view> outer = SplitTopLevel(prelude, ',');
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = FindTopLevel(body, pos, "{;");
        // Text after the last block that has no closing ';' is still taken as declarations.
        if (end == std::string_view::npos || body[end] == ';') {
            size_t stop = end == std::string_view::npos ? body.size() : end + 1;
            declarations.append(body.substr(pos, stop - pos));
            pos = stop;
            continue;
        }
        size_t close = MatchingBrace(body, end);
        std::string_view inner = TrimAscii(body.substr(pos, end - pos));
        std::string_view block = body.substr(end + 1, close > end ? close - end - 1 : 0);
        pos = close + 1;
        std::vector<std::string_view> innerList = SplitTopLevel(inner, ',');
        // Nested at-rules and empty inner selectors are skipped with their blocks.
        if (inner.empty() || inner[0] == '@' ||
            outer.size() * innerList.size() > kMaxCombinations) {
            continue;
        }
        std::string combined;
        for (std::string_view parent : outer) {
            for (std::string_view child : innerList) {
                parent = TrimAscii(parent);
                child = TrimAscii(child);
                if (!combined.empty()) combined.push_back(',');
                if (child.find('&') == std::string_view::npos) {
                    combined.append(parent).append(" ").append(child);
                    continue;
                }
                for (char c : child) {
                    // Copying stops once the limit is passed, and the check after the loops then
                    // skips the whole rule.
                    if (combined.size() > kMaxCombinedLength) break;
                    if (c == '&') {
                        combined.append(parent);
                    } else {
                        combined.push_back(c);
                    }
                }
            }
        }
        if (combined.size() > kMaxCombinedLength) continue;
        // The inner block is kept as written, so blocks nested in it are flattened later when
        // filterRules walks the result.
        rules += combined + "{" + std::string(block) + "}\n";
    }
    return rules;
}

std::string StyleSheetFilter::filterSelectorList(std::string_view prelude) {
    std::string out;
    // Selectors that filterSelector empties are left out of the list; an empty result tells
    // filterRules to drop the rule.
    for (std::string_view selector : SplitTopLevel(prelude, ',')) {
        std::string filtered = filterSelector(TrimAscii(selector));
        if (filtered.empty()) continue;
        if (!out.empty()) out.push_back(',');
        out += filtered;
    }
    return out;
}

std::string StyleSheetFilter::filterSelector(std::string_view selector) {
    if (selector.empty()) return {};
    // Split into compounds and the combinators between them.
    std::vector<std::string_view> compounds;
    std::vector<char> combinators;
    size_t pos = 0;
    char pending = 0;
    while (pos < selector.size()) {
        char c = selector[pos];
        // Blanks set a pending descendant combinator only when nothing is pending, while '>', '+'
        // or '~' overwrite it, so "a  >  b" yields '>'.
        if (IsAsciiSpace(c) || c == '>' || c == '+' || c == '~') {
            if (c != ' ' && !IsAsciiSpace(c)) {
                pending = c;
            } else if (pending == 0) {
                pending = ' ';
            }
            ++pos;
            continue;
        }
        // The compound ends at the next top-level blank or combinator character; one inside
        // brackets, parentheses or quotes, as in "[a~=b]" or ":not(a > b)", does not split it.
        size_t end = FindTopLevel(selector, pos, " \t\n\r\f>+~");
        if (end == std::string_view::npos) end = selector.size();
        if (!compounds.empty()) {
            combinators.push_back(pending == 0 ? ' ' : pending);
        } else if (pending != 0 && pending != ' ') {
            // For example "> a" is dropped whole.
            return {};  // a selector cannot start with a combinator
        }
        pending = 0;
        compounds.push_back(selector.substr(pos, end - pos));
        pos = end;
    }
    if (compounds.empty()) return {};
    int backtracking = 0;
    for (char c : combinators) {
        if (c == ' ' || c == '~') ++backtracking;
    }
    if (backtracking < kBacktrackingSteps) return std::string(selector);

    // Everything before the last combinator is matched here.
    std::string context(compounds[0]);
    // The context is rebuilt from the compounds with single spaces, so the same prefix written
    // with different spacing shares one context.
    for (size_t i = 1; i + 1 < compounds.size(); ++i) {
        context += combinators[i - 1] == ' ' ? std::string(" ")
                                             : std::string(" ") + combinators[i - 1] + " ";
        context += compounds[i];
    }
    auto found = contexts_.find(context);
    if (found == contexts_.end()) {
        // Once kMaxContexts contexts exist, a prefix not seen before drops the selector, while
        // known prefixes are still reused.
        if (contexts_.size() >= kMaxContexts) return {};
        std::unique_ptr<SelectorList> parsed = SelectorList::Parse(context);
        // What cannot be matched here is left out rather than handed over to backtrack.
        if (!parsed) return {};
        // Numbers run from 1 in the order contexts are first seen, since contexts are removed only
        // by clear.
        int number = static_cast<int>(contexts_.size()) + 1;
        found = contexts_.emplace(context, Context{number, std::move(parsed)}).first;
    }
    char last = combinators.back();
    std::string out = "[";
    out += kContextAttribute;
    // "~=" matches the number as one whitespace-separated word, which fits the space-separated
    // lists that matchContexts builds per node.
    out += "~=\"" + std::to_string(found->second.number) + "\"]";
    out += last == ' ' ? std::string(" ") : std::string(" ") + last + " ";
    out += compounds.back();
    return out;
}

void StyleSheetFilter::matchContexts(Node& root) {
    // Marks from the previous tree are discarded. Each node matched by a context gets that
    // context's number appended to its list, space-separated, e.g. "1 3". Call this after the
    // sheets are filtered, since only contexts recorded by then are matched.
    marks_.clear();
    for (const auto& [text, context] : contexts_) {
        for (Node* node : context.selector->QueryAll(root)) {
            std::string& mark = marks_[node->id()];
            if (!mark.empty()) mark.push_back(' ');
            mark += std::to_string(context.number);
        }
    }
}

const std::string* StyleSheetFilter::contextsOf(uint64_t nodeId) const {
    // Returns null when no context matched the node in the last matchContexts. The pointer refers
    // into marks_ and is valid only until the next matchContexts or clear.
    auto found = marks_.find(nodeId);
    return found == marks_.end() ? nullptr : &found->second;
}

}  // namespace webengine
