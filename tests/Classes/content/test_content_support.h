// Helpers of the post content tests: a fixed current forum and a short
// written form of content parts.
#pragma once

#include <ostream>
#include <string>

#include "content/ZBContentParser.h"
#include "core/Value.h"

namespace contenttest {

// One row of a table of cases: a text and what it becomes.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

inline void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The translator with a current forum of the given system at
// "http://forum.example/".
inline ZBContentParser& parserFor(ZBForumSystem system = ZBForumSystem::VBulletin) {
    ZBContentParser::setForumProvider([system] { return ZBContentForum{"http://forum.example/", system}; });
    return ZBContentParser::sharedInstance();
}

// Parts written as: str(a) img(x) img(x|embed) url(x) adv(text|address)
// yt(thumb|address) quote[...] spoil[...].
inline std::string describe(const core::Value& parts) {
    std::string out;
    for (const auto& p : parts.items()) {
        if (!out.empty()) out += ' ';
        if (p.has("str")) out += "str(" + p["str"].str() + ")";
        else if (p.has("img")) out += "img(" + p["img"].str() + (p.has("embed_url") ? "|" + p["embed_url"].str() : "") + ")";
        else if (p.has("url")) out += "url(" + p["url"].str() + ")";
        else if (p.has("advancedUrl")) out += "adv(" + p["advancedUrl"][0].str() + "|" + p["advancedUrl"][1].str() + ")";
        else if (p.has("youtube")) out += "yt(" + p["youtube"]["youtube"].str() + "|" + p["youtube"]["youtube_url"].str() + ")";
        else if (p.has("quote")) out += "quote[" + describe(p["quote"]) + "]";
        else if (p.has("spoil")) out += "spoil[" + describe(p["spoil"]) + "]";
        else out += "?";
    }
    return out;
}

}  // namespace contenttest
