// What layout is handed of the page's style: unreadable values dropped, colours and units put in
// a form litehtml reads, long selectors matched here.
#include "webengine/style_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "webengine/dom.h"
#include "webengine/html_parser.h"

namespace webengine {
namespace {

TEST(StyleFilter, DeclarationsLayoutCannotReadAreDroppedOthersRewritten) {
    StyleSheetFilter filter;
    // The cases show the two ratios: 10ex becomes 5em (0.5 em per ex) and 2ch becomes 1.25em
    // (0.625 em per ch).
    filter.setUnitRatios({0.5, 0.625});
    struct Case {
        const char* in;
        const char* out;
    };
    // Each declaration is judged alone: the ones kept come out joined with no space, each ending
    // in ';', and an input with none kept gives an empty string.
    const Case cases[] = {
        {"background:#0a0; background:linear-gradient(red,blue)", "background:#0a0;"},
        {"color:red; color:var(--x)", "color:red;"},
        {"width:calc(100% - 4px); height:4px", "height:4px;"},
        {"color:hsl(120, 100%, 25%)", "color:rgb(0,128,0);"},
        {"color:hsla(0 100% 50% / 50%)", "color:rgba(255,0,0,0.500);"},
        {"background-color:#00aa0080", "background-color:rgba(0,170,0,0.502);"},
        {"color:#f008", "color:rgba(255,0,0,0.533);"},
        {"color:#12345", ""},
        {"color:nonsense; color:Teal", "color:Teal;"},
        {"border-color:red #00f rgb(0, 1, 2) teal", "border-color:red #00f rgb(0, 1, 2) teal;"},
        {"color:red blue", ""},
        {"border:1px solid #abc", "border:1px solid #abc;"},
        {"width:10ex; margin:2ch", "width:5em;margin:1.25em;"},
        {"font-weight:600", "font-weight:bold;"},
        {"font-weight:300", "font-weight:normal;"},
        {"font-weight:900", "font-weight:900;"},
        {"font:600 14px/1.5 serif", "font:bold 14px/1.5 serif;"},
        {"font:80%/126% sans-serif", "font:0.8em/126% sans-serif;"},
        {"font-size:12.8px; font-size:117%", "font-size:13px;font-size:1.17em;"},
        {"font:italic 10.5pt/1.2em serif", "font:italic 14px/1.2em serif;"},
        {"font-size:1.17em; line-height:12.8px", "font-size:1.17em;line-height:12.8px;"},
        {"display:flex", "display:block;"},
        {"display:inline-grid", "display:inline-block;"},
        {"display:bogus; display:none", "display:none;"},
        {"position:sticky", "position:relative;"},
        {"position:fixed; position:-webkit-sticky; position:bogus",
         "position:fixed;position:relative;"},
        {"color:red !important", "color:red !important;"},
        {"color:red ! bogus", ""},
        {"--accent:red; color:blue", "color:blue;"},
        {"background:url(\"a;b.png\") no-repeat", "background:url(\"a;b.png\") no-repeat;"},
        {"font-family:'A;B', sans-serif", "font-family:'A;B', sans-serif;"},
        {": red; color:; x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(filter.filterDeclarations(c.in), c.out) << c.in;
}

// The sheet's custom properties are noted first; declarations filtered afterwards have var()
// replaced with the noted values.
TEST(StyleFilter, CustomPropertiesOfThePageReplaceVarWithFallbacksAndNesting) {
    StyleSheetFilter filter;
    filter.noteCustomPropertiesOfSheet(
        "/* theme */ :root { --fg: #123456; --gap: 12px; --pad: var(--gap) 4px }\n"
        "@media screen { html { --bg: teal !important } }\n"
        "@media (prefers-color-scheme: dark) { :root { --bg: black } }\n"
        "@media print { :root { --bg: white } }\n"
        ".card { --fg: red }\n"
        "body, p { --loop: var(--loop) }");
    // Noted later, this --fg overrides the sheet's #123456, so var(--fg) gives #654321.
    filter.noteCustomProperties("--late: 3px; --fg: #654321");
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"color:var(--fg)", "color:#654321;"},
        {"background:var(--bg)", "background:teal;"},
        {"padding:var(--pad)", "padding:12px 4px;"},
        {"margin:var(--missing, var(--late)) 0", "margin:3px 0;"},
        {"margin:var(--missing,1px)", "margin:1px;"},
        {"color:blue; color:var(--missing)", "color:blue;"},
        {"color:blue; color:var(--loop)", "color:blue;"},
        {"color:var(--fg) !important", "color:#654321 !important;"},
        {"width:novar(--gap)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(filter.filterDeclarations(c.in), c.out) << c.in;
    // clear() forgets the noted properties, so var(--fg) no longer resolves and the declaration is
    // dropped.
    filter.clear();
    EXPECT_EQ(filter.filterDeclarations("color:var(--fg)"), "");
}

TEST(StyleFilter, NestedRulesComeOutAsRulesOfTheirOwn) {
    StyleSheetFilter filter;
    // Nested selectors are combined with each outer one and & stands for the outer selector;
    // left:4px, written after the nested rules, joins the outer rule, and the nested @media rule
    // does not appear in the output.
    EXPECT_EQ(filter.filterSheet(".a, .b { color: red; .c { top: 1px } &:hover, & > .d { top: 2px "
                                 "} @media print { .e { top: 3px } } left: 4px }"),
              ".a,.b{color:red;left:4px;}\n.a .c,.b .c{top:1px;}\n"
              ".a:hover,.a > .d,.b:hover,.b > .d{top:2px;}\n");
    EXPECT_EQ(filter.filterSheet(":not(.x) { p { q { top: 1px } } }"), ":not(.x) p q{top:1px;}\n");
    // Each level writes the outer selector eight times: left out before it grows without end.
    std::string deep;
    // Eight ampersands per level multiply the outer selector by 8 each level, about 8^8 copies
    // after eight levels, so the output must stay under 64 KiB.
    for (int i = 0; i < 8; ++i) deep += ".a" + std::to_string(i) + "&&&&&&&& {";
    std::string sheet =
        filter.filterSheet(".outer { " + deep + " top: 1px" + std::string(8, '}') + " }");
    EXPECT_LT(sheet.size(), 64u * 1024) << sheet.size();
}

TEST(StyleFilter, SheetsKeepMediaAndImportsDropOtherGroupingRules) {
    StyleSheetFilter filter;
    std::vector<std::string> imports;
    std::string out = filter.filterSheet(
        "@charset \"utf-8\"; @import url(\"a.css\") screen; @import 'b.css';\n"
        "/* a comment { } */ p { color: red; color: var(--x) }\n"
        "@media screen { .m { width: 1px } }\n"
        "@supports (display:grid) { .s { color: blue } }\n"
        "@font-face { font-family: X; src: url(x.woff) }\n"
        "@keyframes spin { from { top: 0 } to { top: 1px } }\n"
        "h1 { font-weight: 600 } }} stray",
        &imports);
    // Both the url() and the quoted @import forms are collected, in the order they appear.
    EXPECT_EQ(imports, (std::vector<std::string>{"a.css", "b.css"}));
    EXPECT_NE(out.find("@import url(\"a.css\") screen;"), std::string::npos) << out;
    EXPECT_NE(out.find("p{color:red;}"), std::string::npos) << out;
    EXPECT_NE(out.find("@media screen{\n.m{width:1px;}\n}"), std::string::npos) << out;
    EXPECT_NE(out.find("h1{font-weight:bold;}"), std::string::npos) << out;
    // Only @media and @import survive among the grouping rules; the stray closing braces and the
    // trailing text leave no trace.
    for (const char* gone :
         {"@charset", "@supports", ".s", "@font-face", "spin", "from", "stray"}) {
        EXPECT_EQ(out.find(gone), std::string::npos) << gone << " in " << out;
    }
}

TEST(StyleFilter, LongSelectorsAreMatchedHereAndMarkedOnTheirElements) {
    Document doc;
    ParseDocument(doc,
                  "<div class=a><div><div><p id=hit><span id=s>x</span></p></div></div></div>"
                  "<div><div><div><p id=miss>y</p></div></div></div>");
    StyleSheetFilter filter;
    std::string out = filter.filterSheet(
        ".a div div p { color: red }\n"
        ".a div p:hover, div > p { color: blue }\n"
        ".a div div p span { color: green }\n"
        "x:unknown-thing y z w { color: red }\n");
    // Marks are set by matching the sheet's contexts against the parsed tree, so this must run
    // after filterSheet.
    filter.matchContexts(*doc.root());
    // Short selectors stay as they are; the leading part of a long one becomes a mark.
    EXPECT_NE(out.find("[data-wvctx~=\"1\"] p{"), std::string::npos) << out;
    EXPECT_NE(out.find(".a div p:hover,div > p{"), std::string::npos) << out;
    EXPECT_NE(out.find("[data-wvctx~=\"2\"] span{"), std::string::npos) << out;
    // What cannot be matched here is left out rather than handed over to backtrack.
    EXPECT_EQ(out.find("unknown-thing"), std::string::npos) << out;

    Node* hitParent = doc.getElementById("hit")->parent();
    ASSERT_NE(filter.contextsOf(hitParent->id()), nullptr);
    // Context 1 ('.a div div') marks the parent of hit; context 2 ('.a div div p') marks hit
    // itself.
    EXPECT_EQ(*filter.contextsOf(hitParent->id()), "1");
    ASSERT_NE(filter.contextsOf(doc.getElementById("hit")->id()), nullptr);
    EXPECT_EQ(*filter.contextsOf(doc.getElementById("hit")->id()), "2");
    // The parent of miss has no ancestor with class a, so it carries no mark.
    EXPECT_EQ(filter.contextsOf(doc.getElementById("miss")->parent()->id()), nullptr);
}

}  // namespace
}  // namespace webengine
