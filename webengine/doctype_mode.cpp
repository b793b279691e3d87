/*
 * Decides from a doctype's name, public identifier and system identifier whether a page gets the
 * older-page mode. Every comparison ignores ASCII case. Whole public identifiers and one system
 * identifier are checked first, then public-identifier prefixes, and the two loose 4.01 prefixes
 * count only when no system identifier was given.
 */
#include "webengine/doctype_mode.h"

#include "webengine/text_util.h"

namespace webengine {

namespace {

// Public identifiers that begin any of these ask for the older-page mode.
const char* const kOlderPagePublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

// Whole public identifiers that ask for it.
const char* const kOlderPagePublicIds[] = {
    "-//W3O//DTD W3 HTML Strict 3.0//EN//",
    "-/W3C/DTD HTML 4.0 Transitional/EN",
    "HTML",
};

// HTML 4.01 Transitional and Frameset: the older-page mode only without a system identifier.
const char* const kLooseWithoutSystemId[] = {
    "-//W3C//DTD HTML 4.01 Frameset//",
    "-//W3C//DTD HTML 4.01 Transitional//",
};

// The length check comes first, so substr never runs past the text; a public identifier shorter
// than a prefix is false without comparing any characters.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool AsksForOlderPageMode(const Doctype& doctype) {
    // A missing doctype, or one whose name is not html in any case, asks for the mode before any
    // identifier is looked at.
    if (!doctype.present || !EqualsIgnoreCase(doctype.name, "html")) return true;
    for (const char* id : kOlderPagePublicIds) {
        // These must match the whole identifier, so a longer public identifier that only begins
        // with one of them does not match here.
        if (EqualsIgnoreCase(doctype.publicId, id)) return true;
    }
    // This system identifier asks for the mode whatever the public identifier says.
    if (EqualsIgnoreCase(doctype.systemId,
                         "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
        return true;
    }
    // Any prefix match returns at once, so the order of the list does not change the answer.
    for (const char* prefix : kOlderPagePublicPrefixes) {
        if (StartsWithIgnoreCase(doctype.publicId, prefix)) return true;
    }
    // A 4.01 Transitional public identifier with no system identifier returns true here; the same
    // identifier with a system identifier skips this loop and ends as standards.
    if (doctype.systemId.empty()) {
        for (const char* prefix : kLooseWithoutSystemId) {
            if (StartsWithIgnoreCase(doctype.publicId, prefix)) return true;
        }
    }
    // A bare html doctype with empty identifiers reaches this line: an empty public identifier is
    // shorter than every prefix and equals no whole identifier.
    return false;
}

}  // namespace webengine
