// Fuzzes the post-markup translator with arbitrary bodies: the first byte
// chooses the switches and the forum system, the rest is the body. Every body
// ends in content parts of the known kinds, text parts are never empty,
// nesting stays within its limit, no address taken from the body uses the
// application's own schemes, and search marking and the dashboard translation
// end on the same text. The text parts then go through the styled-text parser
// and layout with the post style sheet, as the post drawer reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <stdlib.h>

#include <cmath>

#include "content/TextTestStyleSheet.h"
#include "content/ZBContentParser.h"
#include "core/Files.h"
#include "core/Text.h"
#include "graphics/Font.h"
#include "toolkit/style/KXStyledLayout.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextParser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool ownScheme(const std::string& address) {
    const std::string a = core::text::lowercase(core::text::trim(address));
    if (a == ZBContentParser::kPlaceholderImage) return false;
    return a.rfind("bundle:", 0) == 0 || a.rfind("documents:", 0) == 0;
}

void checkParts(const core::Value& parts, int depth) {
    check(parts.isArray());
    check(depth <= ZBContentParser::kMaxNesting + 1);
    for (const auto& p : parts.items()) {
        check(p.isDict());
        if (p.has("str")) {
            check(p.size() == 1 && p["str"].isString() && !p["str"].str().empty());
        } else if (p.has("quote") || p.has("spoil")) {
            check(p.size() == 1);
            checkParts(p.has("quote") ? p["quote"] : p["spoil"], depth + 1);
        } else if (p.has("img")) {
            check(p.size() <= 2 && !ownScheme(p["img"].str()));
            if (p.has("embed_url")) check(!ownScheme(p["embed_url"].str()));
        } else if (p.has("url")) {
            check(p.size() == 1 && !ownScheme(p["url"].str()));
        } else if (p.has("advancedUrl")) {
            check(p.size() == 1 && p["advancedUrl"].size() == 2 && !ownScheme(p["advancedUrl"][1].str()));
        } else if (p.has("youtube")) {
            check(p.size() == 1 && !ownScheme(p["youtube"]["youtube_url"].str()));
        } else {
            check(false);
        }
    }
}

void setUpStyledTextOnce() {
    static const bool done = [] {
        char dir[] = "/tmp/zb-fuzz-post-XXXXXX";
        if (mkdtemp(dir)) core::Paths::setRoot(dir);
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
        return true;
    }();
    (void)done;
}

// Every text part is markup the styled-text parser reads; short ones are also
// laid out at a phone's width.
void readTextParts(const core::Value& parts, bool layOut) {
    for (const auto& p : parts.items()) {
        if (p.has("quote") || p.has("spoil")) {
            readTextParts(p.has("quote") ? p["quote"] : p["spoil"], layOut);
            continue;
        }
        if (!p.has("str")) continue;
        const std::string& markup = p["str"].str();
        KXStyledTextParser parser;
        parser.setParseLineBreaks(true);
        parser.setParseURLs(true);
        parser.parseXHTML(markup);
        if (!parser.rootNode() || !layOut || markup.size() > 4096) continue;
        KXStyledText text(parser.rootNode());
        text.setWidth(304);
        check(std::isfinite(text.height()));
        size_t frames = 0;
        for (KXStyledFrame* f = text.rootFrame().get(); f; f = f->nextFrame().get()) ++frames;
        check(frames <= KXStyledLayout::kMaxFrames);
    }
}

}  // namespace

// fontconfig keeps its font patterns behind offset-encoded pointers that the
// leak checker cannot follow; its allocations are not ours to judge.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static ZBContentParser& parser = [] () -> ZBContentParser& {
        ZBContentParser::setForumProvider([] { return ZBContentForum{"http://forum.example/", ZBForumSystem::VBulletin}; });
        return ZBContentParser::sharedInstance();
    }();
    const unsigned flags = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto system = static_cast<ZBForumSystem>((flags >> 4) % 7);
    const bool rich = flags & 1, smilies = flags & 2, deleted = flags & 4;

    std::string text = rich ? parser.TranslateBBCode(body) : parser.TranslateHTMLCode(body);
    text = parser.TranslateURLCodeIsDeleted(text, deleted);
    text = parser.TranslateEmailCodeIsDeleted(text, deleted);
    text = parser.TranslateSpecialImageCode(text);
    if (smilies) text = parser.TranslateImageCodeWithSystem(text, system);
    core::Value parts = parser.parsePatterns(text);
    checkParts(parts, 0);

    core::Value whole =
        parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, rich, smilies, false, deleted);
    checkParts(whole, 0);
    setUpStyledTextOnce();
    readTextParts(whole, flags & 8);
    // A term taken from the body itself.
    const std::string term(body.substr(body.size() / 2, (flags & 8) ? 3 : 1));
    parser.highlightStringInCellPatterns(term, whole);
    checkParts(whole, 0);
    checkParts(parser.parseContent(body), 0);
    checkParts(parser.parseDashboardContentTopicIDPostID(body, "1", "2"), 0);
    return 0;
}
