/*
 * Turns a forum post body into a list of parts by rewriting its bracket tags in steps and handing
 * the result to parsePatterns. A rich body keeps its own tags, while a plain one is escaped first,
 * so the elements that later steps insert are its only real ones. Links, e-mail tags, numbered
 * images and, where allowed, smilies follow in that order, each step reading the text the one
 * before it produced. The tag steps search an unchanged text, collect their replacements and make
 * them together at the end. The forum provider, the hosts and the expressions built from the hosts
 * are shared by all callers under one lock. Search-term marking is separate and works on parts
 * that already exist.
 */
#include "content/ZBContentParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "content/MarkupText.h"
#include "content/ZBContentParserImpl.h"
#include "core/Regex.h"
#include "core/Text.h"
#include "services/NSStringZubrik.h"
#include "services/ZBCacheManager.h"

using zbmarkup::ciFind;
using zbmarkup::ciReplaceAll;
using zbmarkup::npos;

// This array, the closing tags and the part keys below are parallel: one index names an opening,
// its closing and its key. A tag added to one needs its entry at the same place in the others, and
// the array sizes changed with it.
const char* const ZBContentParser::MatchPatterns[8] = {"[IMG]",     "[tIMG]",    "[URL]",  "[URL=",
                                                        "[QUOTE]",   "[SPOILER]", "[HIDE]", "[YOUTUBE]"};
// "[URL]" and "[URL=" share the closing "[/URL]", so a closing tag alone does not tell which
// opening it belongs to.
const char* const ZBContentParser::MatchEndPatterns[8] = {"[/IMG]",     "[/tIMG]",    "[/URL]",  "[/URL]",
                                                           "[/QUOTE]",   "[/SPOILER]", "[/HIDE]", "[/YOUTUBE]"};
// Two openings may lead to one key: both image tags give "img", and "[SPOILER]" and "[HIDE]" both
// give "spoil".
const char* const ZBContentParser::MatchPatternKeys[8] = {"img",   "img",   "url",  "advancedUrl",
                                                           "quote", "spoil", "spoil", "youtube"};

namespace {

// The lock guards the other three fields. The matchers are derived from the hosts, so whoever
// changes the hosts must replace the matchers in the same locked section; null means they have not
// been built yet.
struct ContentSettings {
    std::mutex lock;
    std::function<ZBContentForum()> provider;
    ZBContentHosts hosts;
    std::shared_ptr<const zbcontent::VideoMatchers> matchers;
};

// A function-local static is made on the first call, so a setter that runs during another file's
// static initialisation still finds the settings constructed.
ContentSettings& contentSettings() {
    static ContentSettings settings;
    return settings;
}

// The first forum-system flag that is set in the forum's stored configuration.
ZBContentForum forumFromConfig(std::string_view url) {
    ZBContentForum forum;
    forum.url = std::string(url);
    // Without an address there is no configuration to look up, and the forum keeps its default
    // system.
    if (forum.url.empty()) return forum;
    const std::string plugin = "plugins/kurmatsel/";
    std::string base = forum.url;
    if (base.size() >= plugin.size() && base.compare(base.size() - plugin.size(), plugin.size(), plugin) == 0)
        base.resize(base.size() - plugin.size());
    // The base member tells under which address a flag is looked up: true for the address without
    // the plugin folder, false for the address as it was given.
    struct Flag {
        const char* key;
        bool base;
        ZBForumSystem system;
    };
    // The order decides when several flags are set, because the loop below returns at the first
    // one: a forum with both the OldSMF and the SMF flag is taken as OldSMF.
    static constexpr Flag kFlags[] = {{"plugin_isVBForum", true, ZBForumSystem::VBulletin},
                                      {"plugin_isIPForum", true, ZBForumSystem::IPBoard},
                                      {"plugin_isPBForum", true, ZBForumSystem::PhpBB},
                                      {"plugin_isOldSMFForum", false, ZBForumSystem::OldSMF},
                                      {"plugin_isSMFForum", true, ZBForumSystem::SMF},
                                      {"plugin_isXenForoForum", false, ZBForumSystem::XenForo},
                                      {"plugin_forumIsMBForum", false, ZBForumSystem::MyBB}};
    auto& cache = ZBCacheManager::sharedInstance();
    for (const auto& flag : kFlags) {
        if (cache.LoadForumConfigStringForumURL(flag.key, flag.base ? base : forum.url).boolValue()) {
            forum.system = flag.system;
            return forum;
        }
    }
    return forum;
}

std::string escapedRegexHost(std::string_view host) { return core::Regex::escape(host); }

std::shared_ptr<const zbcontent::VideoMatchers> makeMatchers(const ZBContentHosts& h) {
    auto m = std::make_shared<zbcontent::VideoMatchers>();
    const std::string domain = escapedRegexHost(h.videoDomain);
    const std::string shortDomain = escapedRegexHost(h.videoShortDomain);
    // The mobile host and the any-address pattern keep their dots unescaped.
    const std::string mobile = h.videoMobileHost;
    const std::string looseDomain = h.videoDomain;
    // A pattern that does not compile leaves a default-made expression in its field, so building
    // the matchers always completes.
    auto compile = [](const std::string& pattern, unsigned flags = core::Regex::None) {
        auto r = core::Regex::compile(pattern, flags);
        return r ? std::move(*r) : core::Regex();
    };
    // The host names are escaped before they go into the pattern, so that a dot in them matches
    // only a dot.
    m->vw = compile("^(?:http://)?(?:www\\.)?" + domain + "/(?:watch\\?.*?v=|v/)|" + shortDomain + "/[\\w&-]+");
    m->vm = compile("^http://" + mobile + "/.*?#/(?:v/|watch\\?.*v=)[\\w-]+");
    m->ve = compile("^(?:http://)?(?:www\\.)?" + domain + "/embed/[\\w-]+");
    m->vd = compile("^(?:http://)?(?:www\\.)?" + looseDomain);
    // Asks for one non-digit after the number, so the match always holds the whole number;
    // TranslateSpecialImageCode has to give that extra character back.
    m->numberedImage = compile("\\[IMG\\d+\\D", core::Regex::CaseInsensitive);
    m->numberedMention = compile("\\[mention=\\d+\\]", core::Regex::CaseInsensitive);
    // A cheap test before the expressions: every video address holds one of these.
    m->needles = {h.videoDomain.substr(0, h.videoDomain.find('.')), h.videoShortDomain};
    return m;
}

}  // namespace

namespace zbcontent {

// Callers get a shared pointer to a set that is not changed after it is built. One that is still
// searching keeps its set alive when setHosts installs another.
std::shared_ptr<const VideoMatchers> videoMatchers() {
    auto& s = contentSettings();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.matchers) s.matchers = makeMatchers(s.hosts);
    return s.matchers;
}

// Answers only whether the costlier video test is worth making: true is no proof of a video
// address. An empty needle is passed over because it would be found in every text.
bool mayBeVideoAddress(std::string_view raw) {
    if (raw.size() > kMaxVideoAddress) return false;
    const auto m = videoMatchers();
    return std::any_of(m->needles.begin(), m->needles.end(), [&](const std::string& n) {
        return !n.empty() && raw.find(n) != std::string_view::npos;
    });
}

// The form in which an address is tested, not the one that is written out. Entities are decoded
// here so that a scheme or host spelled with them is compared as the characters it stands for.
std::string testForm(std::string_view address) {
    std::string a = NSStringZubrik::trimStringTrimed(core::Value(std::string(address)), "\"");
    a = NSStringZubrik::trimStringTrimed(core::Value(std::move(a)), "'");
    a = NSStringZubrik::decodeXMLCharactersIn(core::Value(std::move(a)));
    return core::text::replaceAll(a, " ", "%20");
}

std::string trimQuotes(std::string_view address) {
    std::string a = NSStringZubrik::trimStringTrimed(core::Value(std::string(address)), "\"");
    return NSStringZubrik::trimStringTrimed(core::Value(std::move(a)), "'");
}

// Edits may be recorded in any order, with offsets into the unedited text. They are sorted by
// start, and one that starts inside a span already replaced is dropped: after [2, 5) an edit of
// [3, 4) is skipped, while one starting at 5 is made. The stable sort lets the first recorded edit
// win when two non-empty ones start at the same place.
std::string applyEdits(std::string_view text, std::vector<Edit>& edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t copied = 0;
    for (const auto& e : edits) {
        if (e.begin < copied) continue;  // inside an edit already made
        out.append(text.substr(copied, e.begin - copied));
        out.append(e.text);
        copied = std::min(text.size(), e.end);
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace zbcontent

// The loop casts every number from 0 to MyBB to a system. A system added after MyBB would not have
// its table built here unless the bound moves with it.
ZBContentParser::ZBContentParser() {
    // The smiley tables are built once, here, and read-only afterwards.
    for (int s = 0; s <= static_cast<int>(ZBForumSystem::MyBB); ++s)
        (void)ZBSmileyTables::tableForSystem(static_cast<ZBForumSystem>(s));
    (void)zbcontent::videoMatchers();
}

ZBContentParser::~ZBContentParser() = default;

// The instance is never deleted, so code that runs while the process exits can still use it.
ZBContentParser& ZBContentParser::sharedInstance() {
    // Made once even when two threads ask at the same moment.
    static ZBContentParser* instance = new ZBContentParser();
    return *instance;
}

// An empty function takes the provider away again, and forumAt goes back to the stored
// configuration.
void ZBContentParser::setForumProvider(std::function<ZBContentForum()> provider) {
    auto& s = contentSettings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = std::move(provider);
}

ZBContentForum ZBContentParser::forumAt(std::string_view url) {
    // The provider is copied under the lock and called after it is released. The mutex is not
    // recursive, so a provider that itself asked for the hosts or the matchers would otherwise
    // block for ever.
    std::function<ZBContentForum()> provider;
    {
        auto& s = contentSettings();
        std::lock_guard<std::mutex> guard(s.lock);
        provider = s.provider;
    }
    // With a provider installed the address is not looked at: the provider alone says which forum
    // is meant.
    return provider ? provider() : forumFromConfig(url);
}

// Hosts and matchers change within one locked section, so no caller can pick up expressions that
// belong to the previous hosts.
void ZBContentParser::setHosts(ZBContentHosts hosts) {
    auto& s = contentSettings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hosts = std::move(hosts);
    s.matchers = makeMatchers(s.hosts);
}

// Answers a copy, which a later setHosts does not change.
ZBContentHosts ZBContentParser::hosts() {
    auto& s = contentSettings();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.hosts;
}

// ---- the pipeline --------------------------------------------------------------

core::Value ZBContentParser::parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
    std::string_view body, bool allowBBcode, bool allowSmilies, bool forumDisableBBCode, bool isDeleted,
    std::string_view forumURL) const {
    // Escaping has to come before the link steps: they insert real elements such as "<a href=",
    // which would turn into visible text if the body were escaped after them. A forum that
    // disables tags gets the plain path even when the caller allows them.
    std::string text = (allowBBcode && !forumDisableBBCode) ? TranslateBBCode(body) : TranslateHTMLCode(body);
    text = TranslateURLCodeIsDeleted(text, isDeleted);
    text = TranslateEmailCodeIsDeleted(text, isDeleted);
    text = TranslateSpecialImageCode(text);
    // An escaped "&)" reads "&amp;)", and its last two characters look like a wink. The space
    // keeps them apart before smilies are substituted; the two lines below do the same for "<)"
    // and ">)".
    text = ciReplaceAll(text, "&amp;)", "&amp; )");
    text = ciReplaceAll(text, "&lt;)", "&lt; )");
    text = ciReplaceAll(text, "&gt;)", "&gt; )");
    if (allowSmilies) text = TranslateImageCode(text, forumURL);
    return parsePatterns(text, forumURL);
}

// For a body that is already translated: only the last stage of the pipeline runs, so nothing is
// escaped here.
core::Value ZBContentParser::parseContent(std::string_view body, std::string_view forumURL) const {
    return parsePatterns(body, forumURL);
}

core::Value ZBContentParser::parseDashboardContentTopicIDPostID(std::string_view input, std::string_view topicID,
                                                                std::string_view postID,
                                                                std::string_view forumURL) const {
    // A dashboard body is always treated as plain. A "<topic>" typed by a user is escaped here,
    // and only the bracket forms replaced further down become real elements.
    std::string text = TranslateHTMLCode(input);
    text = TranslateURLCodeIsDeleted(text, false);
    text = TranslateSpecialImageCode(text);
    text = ciReplaceAll(text, "[USERNAME]", "<username>");
    text = ciReplaceAll(text, "[/USERNAME]", "</username>");
    // An empty id gives an element without an id attribute rather than one with an empty value.
    // The id is escaped so that a quote in it cannot end the attribute; topics below are treated
    // alike.
    text = ciReplaceAll(text, "[POST]",
                        postID.empty() ? std::string("<post>")
                                       : "<post id=\"" + zbmarkup::escapeAttribute(postID) + "\">");
    text = ciReplaceAll(text, "[/POST]", "</post>");
    text = ciReplaceAll(text, "[TOPIC]",
                        topicID.empty() ? std::string("<topic>")
                                        : "<topic id=\"" + zbmarkup::escapeAttribute(topicID) + "\">");
    text = ciReplaceAll(text, "[/TOPIC]", "</topic>");
    return parsePatterns(text, forumURL);
}

// ---- rich and plain bodies ---------------------------------------------------------

std::string ZBContentParser::TranslateBBCode(std::string_view body) const {
    std::string text = zbmarkup::translateFontTags(body);
    // A block quote has no element of its own in the result: it becomes a line break and four
    // spaces, and its end another break.
    text = ciReplaceAll(text, "<blockquote>", "<br />    ");
    text = ciReplaceAll(text, "</blockquote>", "<br />");
    // Line ends in a rich body are only source layout, since its visible breaks are "<br />"
    // elements. Left in, they would show up as extra breaks.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    // Quotes of the text become plain quotes; inside a tag an escaped quote
    // stays escaped, or it would end its attribute value.
    text = zbmarkup::decodeQuotesInText(text);
    // Mentions become links before the address check on the way out, so the profile links made
    // here pass through it too. Links from "[URL]" tags are made later and are checked in
    // translateLinks.
    text = translateMentionBBCode(text);
    // The forum's own tags may not point at the application's resources or
    // at anything but web and mail addresses.
    return zbmarkup::neutralizeTagAddresses(text);
}

namespace {

// Replacements of spans of a text, kept apart from the text until the end so
// that each one costs its own size rather than the text's: a post of many tags
// stays linear. Spans never overlap.
class ZBSpanEdits {
public:
    // Keeps a view, not a copy: the text must outlive this object and stay unchanged, because
    // every offset refers to it.
    explicit ZBSpanEdits(std::string_view text) : text_(text) {}
    // Offsets always refer to the original text, however many replacements came before. A second
    // replacement at the same start takes the place of the first.
    void replace(size_t at, size_t length, std::string with) { edits_[at] = {length, std::move(with)}; }
    // The text of [from, to) with the replacements that lie inside it.
    std::string range(size_t from, size_t to) const {
        std::string out;
        size_t at = from;
        // Starts at the first replacement at or after the beginning of the range. With "a[b]c" and
        // the three bytes at 1 replaced by "X", the whole range gives "aXc".
        for (auto it = edits_.lower_bound(from); it != edits_.end() && it->first < to; ++it) {
            out.append(text_.substr(at, it->first - at));
            out += it->second.with;
            at = it->first + it->second.length;
        }
        // The last replacement may reach beyond the end of the range, and then nothing is left to
        // copy.
        if (at < to) out.append(text_.substr(at, to - at));
        return out;
    }
    std::string result() const { return range(0, text_.size()); }

private:
    struct Edit {
        size_t length;
        std::string with;
    };
    // The map below is keyed by start offset, which gives range() its text order without sorting.
    std::string_view text_;
    std::map<size_t, Edit> edits_;
};

}  // namespace

// Openings are taken in order ("[mention]" first, then "[mention=N]" from the
// start), each with the first closing tag after the last one used; a closing
// tag before its opening ends the step. A name is read as the text between
// them stands after the earlier replacements. Replacements never form or break
// a tag, so every search runs over the original text, each from where the
// last one of its kind ended.
std::string ZBContentParser::translateMentionBBCode(std::string_view body) const {
    static constexpr size_t kMaxMentionName = 255;
    // A closing tag (10 bytes) becomes "</a>" (4): a span longer than this
    // always makes a name over the limit.
    static constexpr size_t kMaxMentionSpan = kMaxMentionName * 10 / 4 + 10;
    // Both expressions and searches run over this copy, and the edits object holds a view of it,
    // so it must not change before the result is built.
    const std::string text(body);
    const auto matchers = zbcontent::videoMatchers();
    const std::string profile = "http://" + hosts().makerWebHost + "/userinfo/";
    ZBSpanEdits edits(text);
    // Three separate positions: one for each kind of opening and one shared by the closings. When
    // the plain openings run out, the numbered ones are searched from the start, but closings
    // already used stay used.
    size_t plainFrom = 0, numberedFrom = 0, closeFrom = 0;
    bool plainDone = false;
    while (true) {
        size_t m = npos, mlen = 0;
        if (!plainDone) {
            m = ciFind(text, "[mention]", plainFrom);
            if (m == npos) plainDone = true;
            else mlen = 9;
        }
        if (m == npos) {
            // Searched from where the last one ended (a match reports its
            // place in characters too, counted from the start of what it is given).
            const auto found = matchers->numberedMention.search(std::string_view(text).substr(numberedFrom));
            if (!found || !found->found()) break;
            m = numberedFrom + found->begin();
            mlen = found->end() - found->begin();
        }
        const size_t c = ciFind(text, "[/mention]", closeFrom);
        if (c == npos || c <= m) break;
        // The span limit works out at 255 * 10 / 4 + 10 = 647 bytes and is tested before the name
        // is put together, so an overlong span costs no copying. The subtraction cannot wrap: an
        // opening holds no second "[", so a closing found after it starts at its end or later.
        if (c - m - mlen > kMaxMentionSpan) break;
        const std::string name = edits.range(m + mlen, c);
        if (name.size() > kMaxMentionName) break;  // no member has such a name
        // Entities are decoded before the encoding, so a name written with "&amp;" is encoded from
        // its one "&" and not from the five characters of the entity.
        const std::string href = core::text::percentEncode(core::text::decodeXmlEntities(name), "!$'()*+,;=:@");
        edits.replace(c, 10, "</a>");
        edits.replace(m, mlen, "<a href=\"" + profile + href + "\">");
        closeFrom = c + 10;
        // Goes on just behind the opening, not behind the closing, so that an opening lying inside
        // this name is still visited.
        if (plainDone) numberedFrom = m + mlen;
        else plainFrom = m + mlen;
    }
    return edits.result();
}

std::string ZBContentParser::TranslateHTMLCode(std::string_view body) const {
    std::string text = ciReplaceAll(body, "[INDENT]", "\n    ");
    text = ciReplaceAll(text, "[/INDENT]", "\n");
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // One pass over the bytes, so the "&" of an entity written here is not escaped a second
        // time. Quotes stay as they are, and the link steps trim them from addresses. Multi-byte
        // characters are unharmed, as none of their UTF-8 bytes equals one of these three.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// ---- links and e-mail tags -------------------------------------------------------------

namespace {

// What differs between web links and e-mail tags, so that translateLinks can serve both. The
// titled form carries its address in the opening, the plain form between its tags.
struct LinkKind {
    std::string_view titledOpen;  // "[URL=" / "[EMAIL="
    std::string_view plainOpen;   // "[URL]" / "[EMAIL]"
    std::string_view close;       // "[/URL]" / "[/EMAIL]"
    std::string_view element;     // "<a href=" / "<em email="
    std::string_view endElement;  // "</a>" / "</em>"
    bool isLink;                  // video tests and the bracket test
};

constexpr LinkKind kLinkKind{"[URL=", "[URL]", "[/URL]", "<a href=", "</a>", true};
constexpr LinkKind kEmailKind{"[EMAIL=", "[EMAIL]", "[/EMAIL]", "<em email=", "</em>", false};

// The list must be sorted. The binary search lets every opening find its neighbours without
// reading the text again; npos means that none follows.
size_t firstAtOrAfter(const std::vector<size_t>& list, size_t from) {
    auto it = std::lower_bound(list.begin(), list.end(), from);
    return it == list.end() ? npos : *it;
}

// Positions of every opening tag of the tag table, sorted.
std::vector<size_t> openingTagPositions(std::string_view text) {
    // The lists come tag by tag, each in text order, so they need sorting as a whole before
    // firstAtOrAfter can search them. E-mail tags are not in the table and therefore do not count
    // as nested tags.
    std::vector<size_t> all;
    for (const char* tag : ZBContentParser::MatchPatterns) {
        const auto found = zbmarkup::ciFindAll(text, tag);
        all.insert(all.end(), found.begin(), found.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::string cleanUpQuotes(std::string text, std::string_view element) {
    const std::string e(element);
    text = ciReplaceAll(text, e + "\"\"", e + "\"");
    text = ciReplaceAll(text, e + "\"'", e + "\"");
    text = ciReplaceAll(text, "\"\">", "\">");
    text = ciReplaceAll(text, "'\">", "\">");
    return text;
}

std::string translateLinks(const ZBContentParser& parser, std::string_view input, bool isDeleted, const LinkKind& kind) {
    using zbcontent::Edit;
    const size_t openLen = kind.titledOpen.size();
    const size_t closeLen = kind.close.size();
    std::string text(input);

    // Pass 1: titled tags.
    {
        const auto opens = zbmarkup::ciFindAll(text, kind.titledOpen);
        if (!opens.empty()) {
            const auto closes = zbmarkup::ciFindAll(text, kind.close);
            const auto tags = openingTagPositions(text);
            std::vector<size_t> brackets;
            for (size_t i = text.find(']'); i != std::string::npos; i = text.find(']', i + 1)) brackets.push_back(i);
            std::vector<Edit> edits;
            edits.reserve(opens.size() * 2);
            size_t s = 0;
            while (true) {
                const size_t L = firstAtOrAfter(opens, s);
                if (L == npos) break;
                const size_t H = firstAtOrAfter(brackets, L);
                // No "]" follows, so the address has no end. Only the opening characters are
                // dropped and the text behind them stays.
                if (H == npos) {
                    edits.push_back({L, L + openLen, ""});
                    s = L + 2 * openLen;
                    continue;
                }
                const std::string_view address = std::string_view(text).substr(L + openLen, H - L - openLen);
                // A video link keeps its tags exactly as written and gets no link element. The
                // cheap test stands first so that ordinary addresses never reach the expressions.
                if (kind.isLink && zbcontent::mayBeVideoAddress(address) &&
                    parser.isVideoAddress(zbcontent::testForm(address), true)) {
                    s = L + openLen;
                    continue;
                }
                const size_t Z = firstAtOrAfter(closes, L);
                // The "]" found is not the opening's own but lies in or behind the closing. In
                // "[URL=abc[/URL]" the closing starts at 8 and the first "]" is at 13: the closing
                // goes and "[URL=abc" stays as text.
                if (kind.isLink && Z != npos && H >= Z) {
                    edits.push_back({Z, Z + closeLen, ""});
                    s = Z + closeLen;
                    continue;
                }
                const size_t inner = firstAtOrAfter(tags, L + openLen);
                // Another table tag opens before the closing, or anywhere later when there is no
                // closing. This opening stays as written and the walk goes on inside it, so an
                // inner titled tag can still take the closing.
                if (inner != npos && (Z == npos || inner < Z)) {
                    s = L + openLen;
                    continue;
                }
                // In a deleted post the link goes together with its title. One without a closing
                // has no known end and is handled like any other below.
                if (isDeleted && Z != npos) {
                    edits.push_back({L, Z + closeLen, ""});
                    s = Z + closeLen;
                    continue;
                }
                const std::string trimmed = zbcontent::trimQuotes(address);
                const std::string target = core::text::replaceAll(trimmed, " ", "%20");
                if (zbmarkup::hasForbiddenScheme(zbcontent::testForm(address))) {
                    // Not a web or mail address: the text stays, without a link.
                    edits.push_back({L, H + 1, ""});
                    if (Z != npos) edits.push_back({Z, Z + closeLen, ""});
                } else {
                    // The address is escaped because a quote inside it would otherwise end the
                    // attribute.
                    edits.push_back({L, H + 1, std::string(kind.element) + "\"" + zbmarkup::escapeAttribute(target) + "\">"});
                    if (Z != npos) edits.push_back({Z, Z + closeLen, std::string(kind.endElement)});
                }
                // Without a closing no end element is written. For links nothing remains to be
                // done: this point is reached without a closing only when no table tag follows,
                // and "[URL=" is one of them.
                if (Z == npos) break;
                s = Z + closeLen;
            }
            if (!edits.empty()) text = zbcontent::applyEdits(text, edits);
        }
    }

    // Pass 2: plain tags.
    {
        const auto opens = zbmarkup::ciFindAll(text, kind.plainOpen);
        if (!opens.empty()) {
            const auto closes = zbmarkup::ciFindAll(text, kind.close);
            const auto tags = openingTagPositions(text);
            // Runs parallel to the list of closings and marks those already removed. The text
            // itself still holds them until the edits are applied, so both helpers below have to
            // step over them.
            std::vector<bool> dead(closes.size(), false);
            std::vector<Edit> edits;
            edits.reserve(opens.size() * 2);
            // The first closing tag at or after a position that was not removed.
            auto liveClose = [&](size_t from) -> size_t {
                // Answers an index into the closings, not a text position, so that the caller can
                // mark the closing as removed.
                for (auto it = std::lower_bound(closes.begin(), closes.end(), from); it != closes.end(); ++it)
                    if (!dead[static_cast<size_t>(it - closes.begin())]) return static_cast<size_t>(it - closes.begin());
                return npos;
            };
            // The text of [a, b) without the closing tags removed in it.
            auto liveText = [&](size_t a, size_t b) {
                std::string out;
                size_t copied = a;
                // Closings still alive are copied with the text around them; only the removed ones
                // are cut out.
                for (auto it = std::lower_bound(closes.begin(), closes.end(), a); it != closes.end() && *it < b; ++it) {
                    if (!dead[static_cast<size_t>(it - closes.begin())]) continue;
                    out.append(text, copied, *it - copied);
                    copied = *it + closeLen;
                }
                if (copied < b) out.append(text, copied, b - copied);
                return out;
            };
            size_t s = 0;
            size_t lastDead = 0;  // removed closing tags are passed in order
            while (true) {
                const size_t T = firstAtOrAfter(opens, s);
                if (T == npos) break;
                // An opening in front of the last removed closing starts its search there, since
                // the closings between the two are already gone. Without this a long run of nested
                // openings would walk over the same removed tags each time. Zero means none has
                // been removed yet.
                const size_t zi = liveClose(T <= lastDead && lastDead ? lastDead : T);
                if (zi == npos) {
                    edits.push_back({T, T + openLen, ""});
                    s = T + openLen;
                    continue;
                }
                const size_t Z = closes[zi];
                // The length is tested before liveText copies anything, so a long content costs no
                // video test. A video keeps its tags.
                if (kind.isLink && Z - T - openLen <= zbcontent::kMaxVideoAddress &&
                    zbcontent::mayBeVideoAddress(std::string_view(text).substr(T + openLen, Z - T - openLen)) &&
                    parser.isVideoAddress(zbcontent::testForm(liveText(T + openLen, Z)), false)) {
                    s = Z + closeLen;
                    continue;
                }
                const size_t inner = firstAtOrAfter(tags, T + openLen);
                // A plain tag around another tag cannot serve as an address, so both of its ends
                // are removed and the content stays: "[URL][IMG]a[/IMG][/URL]" becomes
                // "[IMG]a[/IMG]".
                if (inner != npos && inner < Z) {
                    dead[zi] = true;
                    lastDead = Z;
                    edits.push_back({Z, Z + closeLen, ""});
                    edits.push_back({T, T + openLen, ""});
                    s = kind.isLink ? T + 2 * openLen : T + openLen;
                    continue;
                }
                if (isDeleted) {
                    edits.push_back({T, Z + closeLen, ""});
                    s = kind.isLink ? Z + closeLen + openLen : Z + closeLen;
                    continue;
                }
                const std::string content = liveText(T + openLen, Z);
                const std::string O = zbcontent::trimQuotes(content);
                const std::string P = core::text::replaceAll(O, " ", "%20");
                std::string shown = content;
                if (!O.empty()) {
                    const size_t at = shown.find(O);
                    if (at != std::string::npos) shown.replace(at, O.size(), P);
                }
                if (zbmarkup::hasForbiddenScheme(zbcontent::testForm(content))) {
                    // The address is not allowed as a link, so the whole tag is replaced by its
                    // content as plain text.
                    edits.push_back({T, Z + closeLen, content});
                } else {
                    // The first edit ends where the second begins, so both are made. Edits
                    // recorded for closings removed inside this span start before its end and are
                    // skipped by applyEdits; liveText has already left those closings out.
                    edits.push_back({T, Z, std::string(kind.element) + "\"" + zbmarkup::escapeAttribute(P) + "\">" + shown});
                    edits.push_back({Z, Z + closeLen, std::string(kind.endElement)});
                }
                s = Z + closeLen;
            }
            if (!edits.empty()) text = zbcontent::applyEdits(text, edits);
        }
    }
    return cleanUpQuotes(std::move(text), kind.element);
}

}  // namespace

std::string ZBContentParser::TranslateURLCodeIsDeleted(std::string_view text, bool isDeleted) const {
    return translateLinks(*this, text, isDeleted, kLinkKind);
}

std::string ZBContentParser::TranslateEmailCodeIsDeleted(std::string_view text, bool isDeleted) const {
    return translateLinks(*this, text, isDeleted, kEmailKind);
}

// Each "[IMGn" takes the first "[/IMGn]" (any letter case, the same digits)
// after it that no earlier one took; the first without one ends the step. The
// closing tags are listed once, by number, so that every opening costs only
// its own size.
std::string ZBContentParser::TranslateSpecialImageCode(std::string_view input) const {
    const std::string text(input);
    const auto matchers = zbcontent::videoMatchers();
    // Closing tags by their lower-cased "img<digits>", in text order.
    std::map<std::string, std::vector<size_t>> closings;
    for (size_t at = ciFind(text, "[/img", 0); at != npos; at = ciFind(text, "[/img", at + 1)) {
        size_t end = at + 5;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Needs at least one digit and the bracket right after it, so a plain "[/IMG]" is not
        // listed.
        if (end == at + 5 || end >= text.size() || text[end] != ']') continue;
        // The key is the text from behind the slash to the bracket: "[/IMG12]" is listed under
        // "img12". Digits are compared as text, so "01" and "1" are different numbers.
        closings[core::text::lowercase(text.substr(at + 2, end - at - 2))].push_back(at);
    }
    std::map<std::string, size_t> used;  // closing tags of each number passed or taken
    ZBSpanEdits edits(text);
    size_t from = 0;
    while (from < text.size()) {
        // Searched from where the last one ended (a match reports its place in
        // characters too, counted from the start of what it is given).
        const auto found = matchers->numberedImage.search(std::string_view(text).substr(from));
        if (!found || !found->found()) break;
        const size_t b = from + found->begin(), e = from + found->end();
        // The last character is the first one after the number (it may be
        // longer than one byte).
        size_t lastChar = e - 1;
        while (lastChar > b && (static_cast<unsigned char>(text[lastChar]) & 0xC0) == 0x80) --lastChar;
        const std::string number = core::text::lowercase(text.substr(b + 1, lastChar - b - 1));  // "img12"
        auto list = closings.find(number);
        if (list == closings.end()) break;
        // Starts at 0 for a number met for the first time. Openings come in text order, so a
        // closing that lies before this one can be passed for good.
        size_t& next = used[number];
        while (next < list->second.size() && list->second[next] < e) ++next;
        if (next == list->second.size()) break;
        const size_t c = list->second[next++];
        // The three extra bytes are "[/" and "]": with "img12" the edit covers the 8 bytes of
        // "[/IMG12]".
        edits.replace(c, number.size() + 3, "[/IMG]");
        // Replaces the opening up to its number and leaves the character behind it in place, so
        // "[IMG12]" becomes "[IMG]".
        edits.replace(b, lastChar - b, "[IMG");
        // Goes on at the character after the number, not behind it: it may be the "[" of the next
        // tag.
        from = lastChar;
    }
    return edits.result();
}

// ---- smilies ---------------------------------------------------------------------------

std::string ZBContentParser::TranslateImageCode(std::string_view text, std::string_view forumURL) const {
    // The forum system is looked up anew at every call; a caller that knows it already can use the
    // function below directly.
    return TranslateImageCodeWithSystem(text, forumAt(forumURL).system);
}

std::string ZBContentParser::TranslateImageCodeWithSystem(std::string_view text, ZBForumSystem system) const {
    return ZBSmileyTables::substitute(text, ZBSmileyTables::tableForSystem(system));
}

// ---- search-term marking ---------------------------------------------------------------

std::string ZBContentParser::highlightText(std::string_view D, std::string_view K) const {
    // Positions of the tags are taken once from the unmarked text and the result is built apart
    // from it, so the added spans never shift them and are never searched themselves.
    if (K.empty() || D.empty()) return std::string(D);
    const auto closeA = zbmarkup::ciFindAll(D, "</a>");
    const auto openA = zbmarkup::ciFindAll(D, "<a");
    const auto closeImg = zbmarkup::ciFindAll(D, "</img>");
    const auto openImg = zbmarkup::ciFindAll(D, "<img");
    const auto closeB = zbmarkup::ciFindAll(D, "</b>");
    const auto openB = zbmarkup::ciFindAll(D, "<b>");
    const auto closeI = zbmarkup::ciFindAll(D, "</i>");
    const auto openI = zbmarkup::ciFindAll(D, "<i>");
    const zbmarkup::TextRegions regions(D);
    // True when the closing tag follows `at` and its opening tag does not
    // come first; sets `close` to the closing tag's position.
    auto inside = [](const std::vector<size_t>& closes, const std::vector<size_t>& opens, size_t at, size_t& close) {
        // Example: in "<b>one two</b>" a hit on "one" is followed by "</b>" with no "<b>" before
        // it, so it lies inside. In "one <b>two</b>" the opening comes first, so it does not.
        close = firstAtOrAfter(closes, at);
        if (close == npos) return false;
        const size_t open = firstAtOrAfter(opens, at);
        return open == npos || open > close;
    };
    std::string out;
    out.reserve(D.size() + 64);
    size_t copied = 0;
    zbmarkup::Hit hit = zbmarkup::findTerm(D, K, 0);
    while (hit.begin != npos && hit.begin < D.size()) {
        const size_t p = hit.begin, e = hit.end;
        // A hit that may not be edited is left alone, and the search resumes one character
        // further, so a hit overlapping it is still found. Continuation bytes are stepped over to
        // keep the start on a whole UTF-8 character.
        if (!regions.editable(p, e)) {
            size_t next = p + 1;
            while (next < D.size() && (static_cast<unsigned char>(D[next]) & 0xC0) == 0x80) ++next;
            hit = zbmarkup::findTerm(D, K, next);
            continue;
        }
        size_t close = npos;
        // Link text is never marked, and the search resumes behind the link's closing tag, 4 bytes
        // long, so later hits in the same link are passed over as well.
        if (inside(closeA, openA, e, close)) {
            hit = zbmarkup::findTerm(D, K, close + 4);
            continue;
        }
        if (inside(closeImg, openImg, e, close)) {
            hit = zbmarkup::findTerm(D, K, close + 6);
            continue;
        }
        // A hit gets a single class, and bold wins where bold and italic both surround it.
        const bool bold = inside(closeB, openB, e, close);
        const bool italic = !bold && inside(closeI, openI, e, close);
        const char* cls = bold ? "highLightBoldText" : italic ? "highLightItalicText" : "highLightText";
        out.append(D.substr(copied, p - copied));
        out.append("<span class=\"").append(cls).append("\">");
        out.append(D.substr(p, e - p));
        out.append("</span>");
        copied = e;
        // Resumes at the end of the hit, so marked spans do not overlap.
        hit = zbmarkup::findTerm(D, K, e);
    }
    out.append(D.substr(copied));
    return out;
}

void ZBContentParser::highlightStringInCellPatterns(std::string_view term, core::Value& parts) const {
    if (term.empty() || !parts.isArray() || parts.empty()) return;
    // Counted in characters, like the texts below, and only once. A text shorter than the term is
    // skipped before any of the tag lists are made for it.
    const size_t termLength = core::text::length(term);
    for (size_t i = 0; i < parts.size(); ++i) {
        const core::Value& part = parts[i];
        // Only a part with a string under "str" is marked. Parts nested inside another part are
        // not visited from here.
        if (!part.isDict() || !part["str"].isString()) continue;
        const std::string& text = part["str"].str();
        if (core::text::length(text) < termLength) continue;
        // The references taken above point into the list, so the changed part is built as a copy
        // and put back as the last step, when they are no longer needed.
        core::Value copy = part;
        copy.set("str", highlightText(text, term));
        parts.setAt(i, std::move(copy));
    }
}
