/*
 * Tests texts for white space, turns markup into plain text and reads or extends the query of a
 * URL. The operations share no state and can be called in any order. Decoding and parsing are left
 * to core::text, while the tag scan and the escaping of query parts are done here.
 */
#include "toolkit/style/NSStringKXCategory.h"

#include "core/Text.h"

namespace NSStringKXCategory {

namespace {

// "?", "=", "&" and "#" escaped, so a key or value stays one part of one pair.
std::string escapeQueryPart(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '?': out += "%3F"; break;
            case '=': out += "%3D"; break;
            case '&': out += "%26"; break;
            case '#': out += "%23"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool isWhitespace(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // decodeAt itself moves i past the character it reads, so the loop steps by characters and
        // not by bytes.
        if (!core::text::isSpaceOrNewline(core::text::decodeAt(text, i))) return false;
    }
    return true;
}

bool isEmptyOrWhitespace(std::string_view text) { return text.empty() || core::text::trimSpaces(text).empty(); }

std::string stringByRemovingHTMLTags(std::string_view markup) {
    std::string text;
    text.reserve(markup.size());
    size_t i = 0;
    while (i < markup.size()) {
        size_t lt = markup.find('<', i);
        if (lt == std::string_view::npos) {
            text.append(markup.substr(i));
            break;
        }
        text.append(markup.substr(i, lt - i));
        size_t gt = markup.find('>', lt + 1);
        if (gt == std::string_view::npos) break;  // an unclosed tag: the rest is markup
        i = gt + 1;
    }
    // Decoding comes last so that "a &lt; b" keeps its "<" as text; decoded earlier, the scan
    // above would take it for the start of a tag.
    return core::text::decodeXmlEntities(text);
}

core::Value queryDictionaryUsingEncoding(std::string_view query) { return core::text::parseQueryDict(query); }

std::string stringByAddingQueryDictionary(std::string_view text, const core::Value& dict) {
    std::vector<std::string> pairs;
    if (dict.isDict()) {
        for (const auto& entry : dict.entries()) {
            const core::Value& v = entry.second;
            std::string value = v.isString() ? v.str() : v.description();
            // Escaped before joining, since afterwards a "&" from a value could not be told from a
            // separator: key q with value a&b gives q=a%26b.
            pairs.push_back(escapeQueryPart(entry.first) + "=" + escapeQueryPart(value));
        }
    }
    std::string out(text);
    out += text.find('?') != std::string_view::npos ? "&" : "?";
    out += core::text::join(pairs, "&");
    return out;
}

}  // namespace NSStringKXCategory
