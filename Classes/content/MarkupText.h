// Byte-level helpers of the post-markup translator.
//
// Post markup is UTF-8. Every tag the translator looks for is ASCII, so its
// searches compare bytes with ASCII letter case folded: a position is a byte
// offset and never splits a character of the tag. All helpers run in time
// linear in the text they scan.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zbmarkup {

inline constexpr size_t npos = std::string_view::npos;

// First occurrence of an ASCII needle at or after `from`, ignoring ASCII
// letter case; npos when none (or when the needle is empty).
size_t ciFind(std::string_view hay, std::string_view needle, size_t from = 0);
// Last occurrence of the needle (ignoring ASCII case) that begins at or after
// `from`; npos when none.
size_t ciFindLast(std::string_view hay, std::string_view needle, size_t from = 0);
// Every non-overlapping occurrence, left to right.
std::vector<size_t> ciFindAll(std::string_view hay, std::string_view needle);
// Every occurrence of `from` replaced by `to`, ignoring ASCII case, left to
// right, without looking at replaced text again.
std::string ciReplaceAll(std::string_view text, std::string_view from, std::string_view to);
bool ciStartsWith(std::string_view text, std::string_view prefix);

// A search term found ignoring case: ASCII terms byte-wise, others with
// Unicode case folding (in windows, so repeated searches stay linear).
struct Hit {
    size_t begin = npos;
    size_t end = npos;
};
Hit findTerm(std::string_view hay, std::string_view term, size_t from);

// Length of the character entity ("&amp;", "&#39;", "&#x1F600;") that starts
// at `at`, or 0 when the '&' there begins none.
size_t entityLengthAt(std::string_view text, size_t at);

// A value made safe inside a double-quoted attribute: '"', '<' and '>' become
// entities, and so does an '&' that does not begin an entity (entities that are
// already there stay, so an address escaped once is not escaped again).
std::string escapeAttribute(std::string_view value);

// True when the address names a scheme ("javascript:", "bundle://") that is
// none of http, https and mailto. Entities are decoded and white space and
// control characters dropped first, as a browser reads the address. An
// address without a scheme (a relative path, "www.host/x", "#name", or a
// "host.name:port" form) answers false.
bool hasForbiddenScheme(std::string_view address);

// Where the translator may change text content: outside tags (from '<' to
// the '>' that ends it, quoted values included), outside the given bracket
// spans, and never starting or ending inside a character entity.
class TextRegions {
public:
    // `blocks` are extra [begin, end) spans to leave alone (sorted or not).
    explicit TextRegions(std::string_view text, std::vector<std::pair<size_t, size_t>> blocks = {});
    // True when [begin, end) is text content that may be rewritten.
    bool editable(size_t begin, size_t end) const;

private:
    std::vector<std::pair<size_t, size_t>> blocks_;    // sorted, disjoint
    std::vector<std::pair<size_t, size_t>> entities_;  // sorted, disjoint
};

// The spans of a markup text that hold addresses: the content of [IMG],
// [tIMG], [URL] and [YOUTUBE] tags and the address of [URL=...] and
// [EMAIL=...] tags (from the opening bracket to the "]").
std::vector<std::pair<size_t, size_t>> addressSpans(std::string_view text);

// Removes, inside every tag of a forum's HTML, each attribute whose address
// has a forbidden scheme (see hasForbiddenScheme): `<img src="bundle://x"/>`
// becomes `<img />`. Text content is not touched.
std::string neutralizeTagAddresses(std::string_view html);

// Every "&quot;" in text content (outside tags) replaced by a double quote.
std::string decodeQuotesInText(std::string_view html);

// The forum's font tags as styled-text spans, each closing tag matched to the
// tag it closes:
// - a tag written "<font color=" becomes "<span class=" with the rest of the
//   tag as it stands (the colour names are style names of the post sheet);
// - any other font tag with a colour becomes a span of that colour's class;
// - a size other than the normal one ("1" to "7", "+n", "-n") adds a span of
//   the class fontSizeClass(n) inside it;
// - a font tag with neither stays a font tag, which the styled text ignores.
// Each "</font>" closes what its opening tag became; one with nothing open
// becomes "</span>".
std::string translateFontTags(std::string_view html);
// The style name of an HTML font size 1 to 7 ("fontSize5"); the normal size
// 3 has none of its own.
std::string fontSizeClass(int size);
// The HTML font size of a size attribute's value, 0 when it names none.
int fontSizeOfAttribute(std::string_view value);

}  // namespace zbmarkup
