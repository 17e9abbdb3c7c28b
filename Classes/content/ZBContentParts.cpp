// The cutting of translated markup into content parts, and the video service's
// addresses.
#include <algorithm>
#include <array>
#include <set>

#include "content/MarkupText.h"
#include "content/ZBContentParser.h"
#include "content/ZBContentParserImpl.h"
#include "core/Text.h"
#include "services/NSStringZubrik.h"

using zbmarkup::npos;

namespace {

// The values index MatchPatterns, MatchEndPatterns and the arrays opens_ and closes_, so their
// order must be that of the tables. TagYoutube has to stay last as well: the search for tags
// inside a titled link relies on reaching it after the other kinds.
enum PartTag : int { TagImg = 0, TagTImg, TagUrl, TagUrlTitled, TagQuote, TagSpoiler, TagHide, TagYoutube, TagCount };

// Every tag position of one text, found once; the cutting then looks tags up
// instead of searching again, so its work grows with the text's length.
class PartsCutter {
public:
    // Only views and references are kept: the text and the parser must outlive the cutter. The
    // position lists must ascend, because the lookups below use binary search on them.
    PartsCutter(const ZBContentParser& parser, std::string_view text, std::string forumURL)
        : parser_(parser), text_(text), forumURL_(std::move(forumURL)) {
        for (int k = 0; k < TagCount; ++k) {
            opens_[static_cast<size_t>(k)] = zbmarkup::ciFindAll(text, ZBContentParser::MatchPatterns[k]);
            for (size_t at : opens_[static_cast<size_t>(k)]) all_.emplace_back(at, k);
        }
        // "[URL]" and "[URL=" share their closing tag.
        for (int k = 0; k < TagCount; ++k) {
            if (k == TagUrlTitled) continue;
            closes_[static_cast<size_t>(k)] = zbmarkup::ciFindAll(text, ZBContentParser::MatchEndPatterns[k]);
        }
        closes_[TagUrlTitled] = closes_[TagUrl];
        // Sorted by position, then kind, so that firstTag can search the kinds together.
        std::sort(all_.begin(), all_.end());
        for (size_t i = text.find(']'); i != std::string_view::npos; i = text.find(']', i + 1)) brackets_.push_back(i);
    }

    // Cuts [from, to) into an array of parts. It calls handle for each tag, and handle calls back
    // here for the inside of quotes and spoilers, with depth counting those levels from 0.
    core::Value cut(size_t from, size_t to, int depth);

private:
    static size_t tagLength(int k) { return std::char_traits<char>::length(ZBContentParser::MatchPatterns[k]); }
    static size_t endLength(int k) { return std::char_traits<char>::length(ZBContentParser::MatchEndPatterns[k]); }

    // First position in `list` at or after `from` whose piece of `len` bytes
    // ends by `to`, skipping removed tags when `skipRemoved`.
    size_t find(const std::vector<size_t>& list, size_t from, size_t to, size_t len, bool skipRemoved = false) const {
        for (auto it = std::lower_bound(list.begin(), list.end(), from); it != list.end(); ++it) {
            // The pieces of one list have the same length, so once one ends past `to`, the later
            // ones do too.
            if (*it + len > to) return npos;
            if (skipRemoved && removed_.count(*it)) continue;
            return *it;
        }
        return npos;
    }
    size_t findOpen(int k, size_t from, size_t to) const {
        // Only "[YOUTUBE]" openings are ever put in removed_, so the other kinds need no check.
        return find(opens_[static_cast<size_t>(k)], from, to, tagLength(k), k == TagYoutube);
    }
    size_t findClose(int k, size_t from, size_t to) const {
        return find(closes_[static_cast<size_t>(k)], from, to, endLength(k));
    }
    // The first opening tag of any kind at or after `from` (its position and kind).
    std::pair<size_t, int> firstTag(size_t from, size_t to) const {
        // The kind -1 sorts before the real kinds, so a tag that starts exactly at `from` is still
        // found.
        for (auto it = std::lower_bound(all_.begin(), all_.end(), std::make_pair(from, -1)); it != all_.end(); ++it) {
            if (it->first + tagLength(it->second) > to) {
                // A longer tag may end too late while a shorter one further on does not.
                if (it->first >= to) break;
                continue;
            }
            if (it->second == TagYoutube && removed_.count(it->first)) continue;
            return *it;
        }
        return {npos, -1};
    }
    // The text of [a, b) without the "[YOUTUBE]" tags taken out of it.
    std::string slice(size_t a, size_t b) const {
        // Without a removed tag in [a, b) the text is copied in one piece.
        if (removed_.empty() || removed_.lower_bound(a) == removed_.end() || *removed_.lower_bound(a) >= b)
            return std::string(text_.substr(a, b - a));
        std::string out;
        size_t copied = a;
        for (auto it = removed_.lower_bound(a); it != removed_.end() && *it < b; ++it) {
            out.append(text_.substr(copied, *it - copied));
            copied = *it + tagLength(TagYoutube);
        }
        // A removed tag that begins before b may end after it; without this test b - copied would
        // wrap around to a huge length.
        if (copied < b) out.append(text_.substr(copied, b - copied));
        return out;
    }
    // One part of a single key (made without copying the value).
    static core::Value part(const char* key, core::Value value) {
        core::Value p = core::Value::dict();
        p.set(key, std::move(value));
        return p;
    }
    // Empty text makes no part, so tags that touch leave no blank "str" between them.
    static void appendText(core::Value& parts, std::string text) {
        if (!text.empty()) parts.push(part("str", core::Value(std::move(text))));
    }
    core::Value youtubePart(const std::string& thumbnail, const std::string& address) const {
        return core::Value{{"youtube", core::Value{{"youtube", core::Value(thumbnail)}, {"youtube_url", core::Value(address)}}}};
    }
    static std::string imageAddress(std::string_view content) {
        // Entities are decoded first, so that a blank which comes out of the decoding also becomes
        // "%20".
        return core::text::replaceAll(NSStringZubrik::decodeXMLCharactersIn(core::Value(std::string(content))), " ", "%20");
    }
    // Handles the tag of kind k at P; false to drop it. `next` is where the
    // cutting goes on.
    bool handle(int k, size_t P, size_t to, int depth, core::Value& parts, size_t& next);

    const ZBContentParser& parser_;
    std::string_view text_;
    std::string forumURL_;
    std::array<std::vector<size_t>, TagCount> opens_;
    std::array<std::vector<size_t>, TagCount> closes_;
    std::vector<std::pair<size_t, int>> all_;
    std::vector<size_t> brackets_;
    std::set<size_t> removed_;  // "[YOUTUBE]" tags taken out of titled links
};

core::Value PartsCutter::cut(size_t from, size_t to, int depth) {
    core::Value parts = core::Value::array();
    size_t q = from;
    while (q < to) {
        // Only opening tags are looked for here. A closing tag that no handled tag has consumed
        // therefore stays in the text.
        const auto [P, k] = firstTag(q, to);
        if (P == npos) {
            appendText(parts, slice(q, to));
            break;
        }
        if (P > q) appendText(parts, slice(q, P));
        size_t next = P + tagLength(k);
        // Dropping a tag removes just its opening piece, and what follows is cut as usual:
        // "a[IMG]b" gives the two text parts "a" and "b". Either way q moves past the tag, which
        // keeps the loop advancing.
        if (!handle(k, P, to, depth, parts, next)) next = P + tagLength(k);  // dropped
        q = next;
    }
    return parts;
}

bool PartsCutter::handle(int k, size_t P, size_t to, int depth, core::Value& parts, size_t& next) {
    const size_t S = P + tagLength(k);
    if (k == TagQuote || k == TagSpoiler || k == TagHide) {
        // The outermost level has depth 0, so levels 0 to 39 make parts and an opening tag at
        // depth 40 is dropped. This bounds the recursion between cut and handle.
        if (depth >= ZBContentParser::kMaxNesting) return false;
        // Finds the closing tag that balances this one, counting only tags of the same kind. A is
        // where the next opening is sought, B the next closing. While an opening comes before the
        // closing, the two cancel out and both positions move on. With openings at 0 and 8 and
        // closings at 16 and 25, the first round cancels 8 against 16, the second finds no further
        // opening and sets end to 25.
        size_t A = S, B = S, end = npos;
        while (true) {
            const size_t c = findClose(k, B, to);
            if (c == npos) return false;
            const size_t o = findOpen(k, A, to);
            if (o == npos || c < o) {
                end = c;
                break;
            }
            A = o + tagLength(k);
            B = c + endLength(k);
        }
        // Passing `end` as the limit keeps inner tags from pairing with a closing tag outside this
        // block.
        core::Value inner = cut(S, end, depth + 1);
        // Hidden text and spoilers share the "spoil" key.
        parts.push(part(k == TagQuote ? "quote" : "spoil", std::move(inner)));
        next = end + endLength(k);
        return true;
    }
    if (k == TagUrlTitled) {
        const size_t Z = findClose(k, S, to);
        if (Z == npos) return false;
        const size_t img = findOpen(TagImg, S, to);
        // An image inside the link makes a linked image: one part with the picture and the link's
        // address. Only the first image is used, and other text between the tags is not kept.
        if (img != npos && img < Z) {
            const size_t br = find(brackets_, P, to, 1);
            // The "]" that ends the link's address must come before the image, otherwise the
            // address has no end and the tag is dropped.
            if (br == npos || br > img) return false;
            const std::string link = zbcontent::testForm(slice(S, br));
            const size_t imgEnd = img + tagLength(TagImg);
            const size_t closeImg = findClose(TagImg, std::max(br + 1, imgEnd), Z);
            std::string address = closeImg == npos ? std::string(ZBContentParser::kPlaceholderImage)
                                                   : slice(imgEnd, closeImg);
            core::Value part;
            // The placeholder itself has an application scheme, so it must skip the scheme test
            // that an address from the post has to pass.
            if (closeImg == npos || !zbmarkup::hasForbiddenScheme(address)) part.set("img", core::Value(address));
            else part.set("img", core::Value(std::string(ZBContentParser::kPlaceholderImage)));
            // With a forbidden link the picture is still shown, only without "embed_url".
            if (!zbmarkup::hasForbiddenScheme(link)) part.set("embed_url", core::Value(link));
            parts.push(std::move(part));
            next = Z + endLength(k);
            return true;
        }
        // Only the first tag in table order is looked at.
        for (int other = 0; other < TagCount; ++other) {
            const size_t at = findOpen(other, S, to);
            if (at == npos || at >= Z) continue;
            // Any other kind inside the title drops the link tag, and the inner tag is then cut on
            // its own. As TagYoutube is last in the table, getting to it means that no other kind
            // opens before Z.
            if (other != TagYoutube) return false;
            // From here on slice leaves this tag out and the lookups skip it, so the title is read
            // without it.
            removed_.insert(at);
            break;
        }
        const size_t br = find(brackets_, P, to, 1);
        // When the opening tag has no "]" of its own, the first one found belongs to the closing
        // tag and lies after Z.
        if (br == npos || br > Z) return false;
        const std::string address = zbcontent::testForm(slice(S, br));
        const bool forbidden = zbmarkup::hasForbiddenScheme(address);
        // The length is tested first, so that overlong addresses never reach the regular
        // expressions.
        if (!forbidden && address.size() <= zbcontent::kMaxVideoAddress && parser_.isVideoAddress(address, false)) {
            const std::string w = core::text::trim(address);
            parts.push(youtubePart(parser_.thumbnailAddress(parser_.videoID(w)), w));
        } else if (forbidden) {
            // The title stays as plain text and the address is left out.
            appendText(parts, slice(br + 1, Z));
        } else {
            // The order in the array is title, then address.
            parts.push(core::Value{{"advancedUrl", core::Value(std::vector<core::Value>{core::Value(slice(br + 1, Z)),
                                                                                      core::Value(address)})}});
        }
        next = Z + endLength(k);
        return true;
    }
    // "[IMG]", "[tIMG]", "[URL]", "[YOUTUBE]".
    const size_t Z = findClose(k, S, to);
    if (Z == npos) return false;
    const auto inner = firstTag(S, to);
    // These tags hold no other tags. If one opens before Z, the outer tag is dropped and the inner
    // one gets its own turn in cut.
    if (inner.first != npos && inner.first < Z) return false;
    const std::string content = slice(S, Z);
    // Set before the switch, so a case that breaks without adding a part still consumes the whole
    // tag with its content, unlike returning false.
    next = Z + endLength(k);
    switch (k) {
        case TagImg:
        case TagTImg: {
            // The forum's own smiley pictures are left out of the parts. The test uses the content
            // before decoding, and is skipped when no forum address is known.
            if (k == TagImg && !forumURL_.empty() && content.rfind(forumURL_ + "images/smilies/", 0) == 0) break;
            // Decoded before the scheme test, so that the test sees the very address that would be
            // stored.
            const std::string address = imageAddress(content);
            // Post text may not name the application's own resources.
            if (zbmarkup::hasForbiddenScheme(address)) break;
            parts.push(core::Value{{"img", core::Value(address)}});
            break;
        }
        case TagUrl: {
            if (content.size() <= zbcontent::kMaxVideoAddress && parser_.isVideoAddress(content, false) &&
                !zbmarkup::hasForbiddenScheme(content)) {
                const std::string w = core::text::trim(content);
                parts.push(youtubePart(parser_.thumbnailAddress(parser_.videoID(w)), w));
            } else if (zbmarkup::hasForbiddenScheme(content)) {
                appendText(parts, content);
            } else {
                parts.push(core::Value{{"url", core::Value(content)}});
            }
            break;
        }
        case TagYoutube: {
            const std::string w = core::text::trim(content);
            if (zbmarkup::hasForbiddenScheme(w)) {
                appendText(parts, content);
                break;
            }
            std::string id = parser_.videoID(w);
            std::string address = w;
            if (id.empty()) {
                id = w;
                address = parser_.watchAddress(w);
            }
            parts.push(youtubePart(parser_.thumbnailAddress(id), address));
            break;
        }
        default: break;
    }
    return true;
}

}  // namespace

core::Value ZBContentParser::parsePatterns(std::string_view text, std::string_view forumURL) const {
    if (text.empty()) return core::Value::array();
    // The cutter, with its record of removed tags, lives for this call only, so the shared parser
    // stays unchanged and calls can run side by side.
    PartsCutter cutter(*this, text, forumAt(forumURL).url);
    return cutter.cut(0, text.size(), 0);
}

bool ZBContentParser::isVideoAddress(std::string_view address, bool anyServiceAddress) const {
    // Holding the shared pointer keeps this set of expressions alive until the call returns.
    const auto m = zbcontent::videoMatchers();
    const bool candidate = std::any_of(m->needles.begin(), m->needles.end(), [&](const std::string& n) {
        // An empty needle would be found in every address and defeat this cheap test, which spares
        // most text the regular expressions.
        return !n.empty() && address.find(n) != std::string_view::npos;
    });
    if (!candidate) return false;
    if (m->vw.matches(address) || m->vm.matches(address)) return true;
    return anyServiceAddress ? m->vd.matches(address) : m->ve.matches(address);
}

std::string ZBContentParser::videoID(std::string_view w) const {
    std::string id;
    const size_t v1 = w.find("v/"), v2 = w.find("v=");
    // npos is the largest size_t, so min picks the earlier marker, or the only one present.
    const size_t v = std::min(v1, v2);
    if (v != std::string_view::npos) {
        // For "watch?v=abcdefghijk&amp;t=5" the text after "v=" is cut at "&" and leaves
        // "abcdefghijk"; for "v/abcdefghijk?rel=0" the cut at "?" does the same.
        id = std::string(w.substr(v + 2));
        // A video id holds no "&": the id ends before "&amp;" and before a
        // bare "&" of a decoded address alike.
        const size_t amp = id.find('&');
        if (amp != std::string::npos) id.resize(amp);
        const size_t question = id.find('?');
        if (question != std::string::npos) id.resize(question);
    } else if (const size_t e = zbmarkup::ciFind(w, "embed/"); e != npos) {
        id = std::string(w.substr(e + 6));
    } else {
        const std::string shortPrefix = hosts().videoShortDomain + "/";
        const size_t at = w.find(shortPrefix);
        return at == std::string_view::npos ? std::string() : std::string(w.substr(at + shortPrefix.size()));
    }
    // Limits the id to 11, which also takes the parameters off "embed/abcdefghijk?rel=0".
    return core::text::cut(id, 11);
}

std::string ZBContentParser::thumbnailAddress(std::string_view id) const {
    // The host is read at each call, so a change made through setHosts applies to the next address
    // built.
    return "http://" + hosts().videoThumbnailHost + "/vi/" + std::string(id) + "/0.jpg";
}

std::string ZBContentParser::watchAddress(std::string_view id) const {
    return "http://" + hosts().videoWatchHost + "/watch?v=" + std::string(id);
}
