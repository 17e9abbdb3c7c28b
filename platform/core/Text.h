// Text helpers over UTF-8 strings.
//
// Every length, index and cut here counts characters (Unicode code points), never
// bytes, unless a name says "byte". Input that is not valid UTF-8 is never an
// error: each byte that does not start a well-formed sequence counts as one
// character and reads as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Value.h"

namespace core::text {

inline constexpr size_t npos = static_cast<size_t>(-1);
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ---- UTF-8 ---------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing
// above U+10FFFF).
bool isValidUtf8(std::string_view s) noexcept;
// The text with every malformed byte replaced by U+FFFD; valid text is returned
// unchanged.
std::string sanitizeUtf8(std::string_view s);
// Decodes the character that starts at byte `i` and moves `i` past it. A malformed
// byte gives U+FFFD and moves one byte. `i` must be below s.size().
char32_t decodeAt(std::string_view s, size_t& i) noexcept;
// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF
// are written as U+FFFD).
void appendUtf8(std::string& out, char32_t cp);
std::string fromCodePoint(char32_t cp);
// The text as code points, and back.
std::u32string toCodePoints(std::string_view s);
std::string fromCodePoints(std::u32string_view cps);

// ---- lengths and cuts (in characters) ------------------------------------------

// Number of characters.
size_t length(std::string_view s) noexcept;
// Byte offset of the character at `index`; s.size() when index >= length(s).
size_t byteOffset(std::string_view s, size_t index) noexcept;
// Number of characters that start before `byteOffset` (clamped to s.size()).
size_t charIndex(std::string_view s, size_t byteOffset) noexcept;
// `count` characters starting at character `start` (both clamped to the text).
std::string substring(std::string_view s, size_t start, size_t count = npos);
// The first `maxChars` characters; the whole text when it is shorter.
std::string cut(std::string_view s, size_t maxChars);
// Like cut(), but never splits a user-perceived character: a base letter with its
// combining marks, an emoji ZWJ sequence, a flag (regional-indicator pair), an
// emoji with its skin tone or variation selector, CR LF, a Hangul syllable. A
// cluster that would be cut is left out whole.
std::string cutClusters(std::string_view s, size_t maxChars);
// Byte offset just past the grapheme cluster that starts at byte `i`.
size_t nextClusterBoundary(std::string_view s, size_t i) noexcept;
// Number of grapheme clusters.
size_t clusterCount(std::string_view s) noexcept;

// ---- character classes ----------------------------------------------------------

// White space within a line: tab and the space separators (Zs).
bool isSpace(char32_t c) noexcept;
// Line breaks: LF, VT, FF, CR, U+0085, U+2028, U+2029.
bool isNewline(char32_t c) noexcept;
bool isSpaceOrNewline(char32_t c) noexcept;
// Control and format characters (general categories Cc and Cf).
bool isControl(char32_t c) noexcept;
// Decimal digits of any script (Nd).
bool isDigit(char32_t c) noexcept;
// Letters of any script (L*).
bool isLetter(char32_t c) noexcept;

// ---- trimming, splitting, joining ----------------------------------------------

// Drops leading and trailing spaces and tabs (newlines stay).
std::string trimSpaces(std::string_view s);
// Drops leading and trailing white space and line breaks.
std::string trim(std::string_view s);
// Drops leading and trailing characters that are in `set` (a UTF-8 text whose
// characters form the set).
std::string trimCharacters(std::string_view s, std::string_view set);
// Drops leading and trailing characters for which `pred` is true.
std::string trimIf(std::string_view s, bool (*pred)(char32_t));
// Outside text made fit for one line of a list (a name, a title): malformed
// bytes become U+FFFD, tabs and line breaks a space, other C0 and C1 control
// characters and DEL are dropped; then white space and format characters at
// both ends go, so a text that shows nothing becomes "". Format characters
// inside (joiners, direction marks) stay: scripts need them.
std::string singleLine(std::string_view s);

// Pieces between occurrences of `separator` (empty pieces kept). An empty
// separator gives the whole text as one piece; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// Every occurrence of `from` replaced by `to`, left to right, without rescanning
// replaced text. An empty `from` leaves the text unchanged.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// ---- letter case ----------------------------------------------------------------

std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);
// Unicode case folding (full folding: "ß" folds to "ss"), for caseless matching.
std::string casefold(std::string_view s);

// Case-insensitive comparison by folded code points: <0, 0 or >0.
int compareIgnoringCase(std::string_view a, std::string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// A strict weak order for sorting case-insensitively; texts that fold equal
// are ordered by their bytes so the order is total.
bool lessIgnoringCase(std::string_view a, std::string_view b);

// A byte range [begin, end) of a text.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// First case-insensitive occurrence of `needle` at or after byte `from`, as a byte
// range of `haystack` that covers whole characters. An empty needle is found at
// `from`.
std::optional<ByteRange> findIgnoringCase(std::string_view haystack, std::string_view needle, size_t from = 0);
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// A text folded once for many caseless searches (a list narrowed key by key):
// its folding and, per folded byte, whether it begins a character's folding.
struct FoldedText {
    std::string text;
    std::vector<bool> starts;

    FoldedText() = default;
    explicit FoldedText(std::string_view s);
    // The first match at or after folded offset `pos` of a needle made with
    // casefold that begins and ends on character boundaries.
    std::optional<size_t> find(std::string_view foldedNeedle, size_t pos = 0) const;
    // containsIgnoringCase(the text, needle), given casefold(needle).
    bool contains(std::string_view foldedNeedle) const { return find(foldedNeedle).has_value(); }
    bool boundary(size_t pos) const { return pos == text.size() || starts[pos]; }
};
bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix);
bool hasSuffixIgnoringCase(std::string_view s, std::string_view suffix);
std::string replaceAllIgnoringCase(std::string_view s, std::string_view from, std::string_view to);

// ---- XML entities ---------------------------------------------------------------

// & < > " ' written as &amp; &lt; &gt; &quot; &apos;.
std::string encodeXmlEntities(std::string_view s);
// One left-to-right pass: the five XML entities, &nbsp; (to a plain space) and
// numeric references &#NN; / &#xHH; become their characters. Unknown names and
// references to invalid code points (0, surrogates, above U+10FFFF) stay as they
// are. Decoded text is not decoded again ("&amp;lt;" gives "&lt;").
std::string decodeXmlEntities(std::string_view s);

// ---- percent-encoding and query strings ------------------------------------------

// Every byte except RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) and the
// ASCII characters listed in `keep` becomes %XX (upper-case hex) of its UTF-8
// byte. '%' is always encoded, even when listed in `keep`.
std::string percentEncode(std::string_view s, std::string_view keep = {});
// %XX sequences (either hex case) become their bytes; a '%' not followed by two
// hex digits stays as it is. '+' is not touched.
std::string percentDecode(std::string_view s);
// Strict decoding: nothing when a '%' is not followed by two hex digits or the
// decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecodeStrict(std::string_view s);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Parses "a=1&b=x%20y;c=3": pieces are separated by runs of '&' and ';', white
// space before a piece is skipped; a piece must split at '=' into exactly two
// parts (others are skipped), and both parts must decode strictly. Pairs come
// back in order, duplicates included.
QueryPairs parseQuery(std::string_view query);
// The same as a dictionary; a later pair replaces an earlier one with its key.
Value parseQueryDict(std::string_view query);
// "k=v&k2=v2" with keys and values percent-encoded (unreserved characters kept).
std::string buildQuery(const QueryPairs& pairs);
// A dictionary's string values (other kinds use their description), in order.
std::string buildQuery(const Value& dict);
// Appends a built query to an address: after '&' when it already holds a '?',
// otherwise after '?'.
std::string appendQuery(std::string_view address, const QueryPairs& pairs);

}  // namespace core::text
