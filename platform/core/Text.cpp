/*
 * Works on UTF-8 text held in byte strings: decoding, measuring, cutting, trimming, case mapping,
 * and XML, percent and query-string escaping. Much of it rests on decodeAt, which steps a byte
 * index over one character and answers U+FFFD for a malformed byte, so loops over bad input still
 * advance. Offsets are in bytes; character counts are code points, except in clusterCount.
 * Searches that ignore case run on a folded copy and map positions back to source bytes, because
 * folding can change lengths.
 */
#include "core/Text.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

namespace core::text {

// ---- UTF-8 ---------------------------------------------------------------------

char32_t decodeAt(std::string_view s, size_t& i) noexcept {
    // The caller must pass i < s.size(); nothing checks it here. The lead byte gives n, the number
    // of continuation bytes, and min, the smallest value that needs that many. E2 82 AC starts as
    // 2, becomes (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, and i moves by 3.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t n;
    char32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1; cp = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2; cp = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3; cp = b0 & 0x07; min = 0x10000;
    } else {
        // A stray continuation byte, or F8 to FF. Each failure path consumes exactly one byte, so
        // a valid character right after the bad byte is still found.
        ++i;
        return kReplacementCharacter;
    }
    // The last continuation byte would sit at i + n, so a sequence cut off by the end of the text
    // is malformed.
    if (i + n >= s.size()) {
        ++i;
        return kReplacementCharacter;
    }
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacementCharacter;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the end of Unicode. C0 80 yields 0, below
    // its min of 0x80, so it becomes one U+FFFD and the stray 80 then becomes a second.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacementCharacter;
    }
    i += n + 1;
    return cp;
}

namespace {
// True when the character at byte `i` is a well-formed sequence (sets its length).
bool wellFormedAt(std::string_view s, size_t i, size_t& len) noexcept {
    size_t j = i;
    const char32_t cp = decodeAt(s, j);
    // A failed decode moves one byte, so len is 1 there and callers can step by len in both cases.
    len = j - i;
    if (cp != kReplacementCharacter) return true;
    // U+FFFD itself, properly encoded, is well-formed.
    return len == 3;
}
}  // namespace

bool isValidUtf8(std::string_view s) noexcept {
    size_t i = 0, len = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!wellFormedAt(s, i, len)) return false;
        i += len;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0, len = 0;
    while (i < s.size()) {
        if (wellFormedAt(s, i, len)) {
            out.append(s.substr(i, len));
        } else {
            // Each bad byte gets its own U+FFFD: a text ending in the cut-off sequence E2 82 gains
            // two.
            appendUtf8(out, kReplacementCharacter);
        }
        i += len;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Values with no UTF-8 form are replaced first, so the appended bytes are valid whatever cp
    // is. Every byte after the first carries six bits: U+00E9 gives 0xC0 | 3 = C3, then 0x80 |
    // 0x29 = A9.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string fromCodePoint(char32_t cp) {
    std::string out;
    appendUtf8(out, cp);
    return out;
}

std::u32string toCodePoints(std::string_view s) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is room enough.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out += decodeAt(s, i);
    return out;
}

std::string fromCodePoints(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) appendUtf8(out, c);
    return out;
}

// ---- lengths and cuts ------------------------------------------------------------

size_t length(std::string_view s) noexcept {
    // A malformed byte counts as one character, as in byteOffset and charIndex, so the three agree
    // on any input.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) decodeAt(s, i);
    return n;
}

size_t byteOffset(std::string_view s, size_t index) noexcept {
    // An index past the end answers s.size(), so the result is a valid start for substr, as
    // substring and cut need.
    size_t i = 0;
    for (size_t n = 0; n < index && i < s.size(); ++n) decodeAt(s, i);
    return i;
}

size_t charIndex(std::string_view s, size_t offset) noexcept {
    offset = std::min(offset, s.size());
    size_t n = 0;
    // An offset inside a character counts that character: in the two-byte "é", offsets 1 and 2
    // both answer 1.
    for (size_t i = 0; i < offset; ++n) decodeAt(s, i);
    return n;
}

std::string substring(std::string_view s, size_t start, size_t count) {
    const size_t b = byteOffset(s, start);
    // Counting from the rest, instead of computing start + count, keeps a huge count from
    // overflowing.
    const std::string_view rest = s.substr(b);
    return std::string(rest.substr(0, byteOffset(rest, count)));
}

std::string cut(std::string_view s, size_t maxChars) {
    return std::string(s.substr(0, byteOffset(s, maxChars)));
}

namespace {

bool inRange(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool isRegionalIndicator(char32_t c) { return inRange(c, 0x1F1E6, 0x1F1FF); }

// Characters that never begin a cluster of their own: combining marks, spacing
// marks, joiners, variation selectors, skin-tone modifiers and emoji tags.
bool isExtend(char32_t c) {
    // Combining marks begin at U+0300, so plain Latin text leaves without a type lookup.
    if (c < 0x300) return false;
    if (c == 0x200C || c == 0x200D) return true;
    if (inRange(c, 0x1F3FB, 0x1F3FF) || inRange(c, 0xE0020, 0xE007F)) return true;
    if (c == 0xFF9E || c == 0xFF9F) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

// Controls break on both sides (after CR LF is handled).
bool isBreakControl(char32_t c) {
    // These may have the format type but belong inside clusters, so they must leave before the
    // type test would break around them.
    if (c == 0x200C || c == 0x200D || inRange(c, 0xE0020, 0xE007F)) return false;
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// Emoji that a zero-width joiner may join (an approximation of Extended_Pictographic).
bool isPictographic(char32_t c) {
    // Regional indicators and skin tones lie in this block but follow their own rules, in
    // continuesCluster and isExtend.
    if (inRange(c, 0x1F000, 0x1FFFF)) return !isRegionalIndicator(c) && !inRange(c, 0x1F3FB, 0x1F3FF);
    return inRange(c, 0x2600, 0x27BF) || inRange(c, 0x2300, 0x23FF) || inRange(c, 0x2B00, 0x2BFF) ||
           inRange(c, 0x2190, 0x21FF) || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 ||
           c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// Roles in a Hangul syllable: leading consonant, vowel, trailing consonant, and whole syllables
// without or with a trailing consonant. continuesCluster uses them to hold together a syllable
// spelled in separate letters.
enum class Jamo { None, L, V, T, LV, LVT };

Jamo jamo(char32_t c) {
    if (inRange(c, 0x1100, 0x115F) || inRange(c, 0xA960, 0xA97C)) return Jamo::L;
    if (inRange(c, 0x1160, 0x11A7) || inRange(c, 0xD7B0, 0xD7C6)) return Jamo::V;
    if (inRange(c, 0x11A8, 0x11FF) || inRange(c, 0xD7CB, 0xD7FB)) return Jamo::T;
    // Whole syllables come in blocks of 28, one block for each leading consonant and vowel, the
    // first without a trailing consonant: U+AC00 leaves 0 (LV), U+AC01 leaves 1 (LVT).
    if (inRange(c, 0xAC00, 0xD7A3)) return (c - 0xAC00) % 28 == 0 ? Jamo::LV : Jamo::LVT;
    return Jamo::None;
}

// Whether `next` continues the cluster whose last character is `prev`.
// `riRun` counts the regional indicators that end the cluster so far.
bool continuesCluster(char32_t prev, char32_t next, size_t riRun) {
    // Must come before the control test, which would break between the two.
    if (prev == '\r' && next == '\n') return true;
    // Comes before isExtend, so a combining mark after a newline starts a cluster of its own.
    if (isBreakControl(prev) || isBreakControl(next) || prev == '\r' || prev == '\n' || next == '\r' || next == '\n')
        return false;
    const Jamo a = jamo(prev), b = jamo(next);
    if (a == Jamo::L && (b == Jamo::L || b == Jamo::V || b == Jamo::LV || b == Jamo::LVT)) return true;
    if ((a == Jamo::LV || a == Jamo::V) && (b == Jamo::V || b == Jamo::T)) return true;
    if ((a == Jamo::LVT || a == Jamo::T) && b == Jamo::T) return true;
    if (isExtend(next)) return true;
    // The joiner itself was attached by isExtend; this attaches the emoji after it.
    if (prev == 0x200D && isPictographic(next)) return true;
    // Flags are pairs of indicators. With four in a row, riRun is 1 at the second, which joins,
    // and 2 at the third, which starts a new flag.
    if (isRegionalIndicator(prev) && isRegionalIndicator(next)) return riRun % 2 == 1;
    return false;
}

}  // namespace

size_t nextClusterBoundary(std::string_view s, size_t i) noexcept {
    if (i >= s.size()) return s.size();
    char32_t prev = decodeAt(s, i);
    // The count begins at i, so i should be a cluster start: entering a run of flags at its second
    // indicator would pair the rest differently.
    size_t riRun = isRegionalIndicator(prev) ? 1 : 0;
    while (i < s.size()) {
        // Decoding moves a copy, so i stays on the boundary when next does not join.
        size_t j = i;
        const char32_t next = decodeAt(s, j);
        if (!continuesCluster(prev, next, riRun)) break;
        riRun = isRegionalIndicator(next) ? riRun + 1 : 0;
        prev = next;
        i = j;
    }
    return i;
}

size_t clusterCount(std::string_view s) noexcept {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) i = nextClusterBoundary(s, i);
    return n;
}

std::string cutClusters(std::string_view s, size_t maxChars) {
    // The limit counts code points, but cuts fall only between clusters. For "e" plus a combining
    // accent and maxChars 1, limit is byte 1 while the cluster ends at byte 3, so the result is
    // empty.
    const size_t limit = byteOffset(s, maxChars);
    size_t end = 0;
    while (end < limit) {
        const size_t next = nextClusterBoundary(s, end);
        if (next > limit) break;
        end = next;
    }
    return std::string(s.substr(0, end));
}

// ---- character classes ----------------------------------------------------------

bool isSpace(char32_t c) noexcept {
    if (c == ' ' || c == '\t') return true;
    if (c < 0x80) return false;
    // The no-break space is a space separator and so counts as a space.
    return g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

bool isNewline(char32_t c) noexcept {
    // LF, VT, FF and CR, then NEL and the Unicode line and paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpaceOrNewline(char32_t c) noexcept { return isSpace(c) || isNewline(c); }

bool isControl(char32_t c) noexcept {
    if (c < 0x20 || c == 0x7F) return true;
    if (c < 0x80) return false;
    const auto t = g_unichar_type(c);
    // Format characters count as well, the zero-width joiner among them.
    return t == G_UNICODE_CONTROL || t == G_UNICODE_FORMAT;
}

bool isDigit(char32_t c) noexcept {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Digits of other scripts answer true, so c - '0' is not the value of every accepted digit.
    return g_unichar_type(c) == G_UNICODE_DECIMAL_NUMBER;
}

bool isLetter(char32_t c) noexcept {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (g_unichar_type(c)) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
            return true;
        default:
            return false;
    }
}

// ---- trimming, splitting, joining -----------------------------------------------

namespace {

// pred sees decoded characters, with a malformed byte shown to it as U+FFFD. For " a b " begin
// becomes 1, and end moves to 2 after the a and to 4 after the b, leaving "a b". When everything
// is trimmed, end stays at begin and the result is empty.
template <class Pred>
std::string trimBy(std::string_view s, Pred pred) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t j = begin;
        if (!pred(decodeAt(s, j))) break;
        begin = j;
    }
    // Walk forward remembering where the last kept character ends.
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        const char32_t c = decodeAt(s, i);
        if (!pred(c)) end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::string trimSpaces(std::string_view s) { return trimBy(s, isSpace); }

std::string trim(std::string_view s) { return trimBy(s, isSpaceOrNewline); }

std::string trimCharacters(std::string_view s, std::string_view set) {
    // The set is a list of single characters, in no order; decoding it lets multi-byte ones
    // compare whole.
    const std::u32string chars = toCodePoints(set);
    return trimBy(s, [&](char32_t c) { return chars.find(c) != std::u32string::npos; });
}

std::string trimIf(std::string_view s, bool (*pred)(char32_t)) { return trimBy(s, pred); }

std::string singleLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t c = decodeAt(s, i);
        // Tested first because tab and the newlines up to U+0085 lie in the control ranges dropped
        // below. CR LF becomes two spaces.
        if (c == '\t' || isNewline(c)) {
            out += ' ';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            continue;
        } else if (c == kReplacementCharacter) {
            appendUtf8(out, c);  // a broken byte, or the character itself
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    // Trimming comes last, since replaced newlines can leave spaces at the ends. It also takes
    // format characters there, while those inside the text stay.
    return trimBy(out, [](char32_t c) { return isSpaceOrNewline(c) || isControl(c); });
}

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    // An empty separator would match at start again and again without moving it, and the loop
    // would not end.
    if (separator.empty()) {
        out.emplace_back(s);
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        if (at == std::string_view::npos) break;
        out.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    // The last piece is kept even when empty: "a,,b" gives "a", "" and "b", and an empty text
    // gives one empty piece.
    out.emplace_back(s.substr(start));
    return out;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search continues in s after the match, so inserted text is not searched: replacing
        // "a" with "aa" ends.
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

// ---- letter case ----------------------------------------------------------------

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Appends the case folding of one character.
void appendFolded(std::string& out, char32_t c) {
    // ASCII needs no GLib call or allocation, and a NUL byte passes through here, where a C string
    // would end at it.
    if (c < 0x80) {
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
        return;
    }
    // Re-encoding gives GLib the valid UTF-8 it requires, even for a malformed source byte. The
    // folding may be longer in characters: "ß" gives "ss".
    const std::string one = fromCodePoint(c);
    gchar* folded = g_utf8_casefold(one.data(), static_cast<gssize>(one.size()));
    out += folded;
    g_free(folded);
}

// Folds s from byte `from` into f, noting per folded byte where its character's
// folding begins and (when asked) the byte offset of that character.
void foldInto(std::string_view s, size_t from, FoldedText& f, std::vector<size_t>* origin) {
    // The min keeps the subtraction from wrapping when from lies past the end.
    f.text.reserve(s.size() - std::min(from, s.size()));
    for (size_t i = from; i < s.size();) {
        const size_t start = i;
        const size_t before = f.text.size();
        appendFolded(f.text, decodeAt(s, i));
        // Only the first folded byte of a character is marked as a start. "ß" gives two bytes
        // marked true and false, both with the offset of "ß" as origin.
        for (size_t k = before; k < f.text.size(); ++k) {
            if (origin) origin->push_back(start);
            f.starts.push_back(k == before);
        }
    }
}

// A folded text with, for each folded byte, the original byte offset of the
// character it came from.
struct FoldMap : FoldedText {
    std::vector<size_t> origin;
    size_t sourceEnd = 0;

    // The end of the text has no entry in origin, so it needs its own answer; pos must not exceed
    // text.size().
    size_t sourceAt(size_t pos) const { return pos == text.size() ? sourceEnd : origin[pos]; }
};

FoldMap foldWithMap(std::string_view s, size_t from) {
    FoldMap m;
    m.sourceEnd = s.size();
    foldInto(s, from, m, &m.origin);
    return m;
}

// Applies a GLib case mapping; GLib answers C strings, so text around NUL
// bytes is mapped piece by piece.
std::string gcase(std::string_view s, gchar* (*fn)(const gchar*, gssize)) {
    // GLib needs valid UTF-8, so malformed bytes come out as U+FFFD.
    const std::string clean = sanitizeUtf8(s);
    std::string out;
    out.reserve(clean.size());
    size_t start = 0;
    for (;;) {
        const size_t nul = clean.find('\0', start);
        const size_t end = nul == std::string::npos ? clean.size() : nul;
        gchar* r = fn(clean.data() + start, static_cast<gssize>(end - start));
        out += r;
        g_free(r);
        // Leaving before the NUL is written back keeps the last piece from gaining one: "A", NUL,
        // "B" lowercases to "a", NUL, "b".
        if (nul == std::string::npos) break;
        out += '\0';
        start = nul + 1;
    }
    return out;
}

}  // namespace

std::string lowercase(std::string_view s) {
    // Pure ASCII is mapped in place, independent of the locale that GLib's mapping consults.
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    }
    return gcase(s, g_utf8_strdown);
}

std::string uppercase(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return out;
    }
    return gcase(s, g_utf8_strup);
}

std::string casefold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) appendFolded(out, decodeAt(s, i));
    return out;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    // Bytes of UTF-8 compare in code point order, not in the alphabetical order of a language.
    const int c = casefold(a).compare(casefold(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) == 0; }

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    const int c = compareIgnoringCase(a, b);
    // Texts equal but for case are ordered by their raw bytes, so "A" comes before "a" and a sort
    // gives the same order each time.
    return c != 0 ? c < 0 : a < b;
}

// No origins are kept here, so positions found in this text are folded positions only.
FoldedText::FoldedText(std::string_view s) { foldInto(s, 0, *this, nullptr); }

std::optional<size_t> FoldedText::find(std::string_view foldedNeedle, size_t pos) const {
    for (;;) {
        const size_t at = text.find(foldedNeedle, pos);
        if (at == std::string::npos) return std::nullopt;
        // A byte match can begin or end inside the folding of one character, so both ends are
        // tested. Looking for "s" in "ß" meets each half of "ss", and neither is a whole
        // character. The retry starts one byte on, so overlapping candidates are not skipped.
        if (boundary(at) && boundary(at + foldedNeedle.size())) return at;
        pos = at + 1;
    }
}

std::optional<ByteRange> findIgnoringCase(std::string_view haystack, std::string_view needle, size_t from) {
    from = std::min(from, haystack.size());
    // An empty needle is found at once, as an empty range at the clamped from.
    if (needle.empty()) return ByteRange{from, from};
    const std::string n = casefold(needle);
    const FoldMap m = foldWithMap(haystack, from);
    const auto at = m.find(n);
    if (!at) return std::nullopt;
    // Both ends are mapped, because the source range can differ in length from the needle: "s"
    // repeated three times matches "ßs", three bytes covering two characters.
    return ByteRange{m.sourceAt(*at), m.sourceAt(*at + n.size())};
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return findIgnoringCase(haystack, needle).has_value();
}

bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
    const std::string p = casefold(prefix);
    const FoldMap m = foldWithMap(s, 0);
    // compare already fails when the text is shorter than p, so boundary is asked only about a
    // position within the text. It refuses a prefix that ends inside one character's folding.
    return m.text.compare(0, p.size(), p) == 0 && p.size() <= m.text.size() && m.boundary(p.size());
}

bool hasSuffixIgnoringCase(std::string_view s, std::string_view suffix) {
    const std::string p = casefold(suffix);
    const FoldMap m = foldWithMap(s, 0);
    // Must come before the subtraction below, which would wrap.
    if (p.size() > m.text.size()) return false;
    const size_t at = m.text.size() - p.size();
    return m.text.compare(at, p.size(), p) == 0 && m.boundary(at);
}

std::string replaceAllIgnoringCase(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    const std::string n = casefold(from);
    const FoldMap m = foldWithMap(s, 0);
    std::string out;
    out.reserve(s.size());
    size_t copied = 0;  // source bytes already written
    size_t pos = 0;     // folded search position
    while (auto at = m.find(n, pos)) {
        // copied counts source bytes and pos folded bytes, and they must not be mixed. Replacing
        // "SS" by "x" in "Straße" finds "ss" at folded 4, maps it to source bytes 4 to 6, and
        // gives "Straxe".
        const size_t b = m.sourceAt(*at), e = m.sourceAt(*at + n.size());
        out.append(s.substr(copied, b - copied));
        out.append(to);
        copied = e;
        pos = *at + n.size();
    }
    out.append(s.substr(copied));
    return out;
}

// ---- XML entities ---------------------------------------------------------------

std::string encodeXmlEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    // Going byte by byte is enough: the escaped characters are ASCII, and the bytes of longer
    // UTF-8 sequences are 0x80 or above.
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The character a numeric reference body ("#65", "#x41") names, if valid.
std::optional<char32_t> numericReference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits cannot overflow v: the largest values are FFFFFFFF in hex and 99999999 in
    // decimal.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    // Zero is refused along with surrogates, so a reference cannot place a NUL in the text.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

std::optional<std::string_view> namedEntity(std::string_view name) {
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "apos") return "'";
    if (name == "nbsp") return " ";
    return std::nullopt;
}

}  // namespace

std::string decodeXmlEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(s.substr(i, amp - i));
        const size_t semi = s.find(';', amp + 1);
        // Leaves room for a body of 11 bytes; the longest that can decode, "#x" and eight digits,
        // has 10. A semicolon far along the text is thus not taken as the end of a reference.
        if (semi != std::string_view::npos && semi - amp <= 12) {
            const std::string_view body = s.substr(amp + 1, semi - amp - 1);
            if (auto named = namedEntity(body)) {
                out.append(*named);
                i = semi + 1;
                continue;
            }
            if (auto cp = numericReference(body)) {
                appendUtf8(out, *cp);
                i = semi + 1;
                continue;
            }
        }
        // Not a reference, so the "&" stays and the scan resumes right after it: "&&lt;" gives
        // "&<". Output is not decoded again, so "&amp;lt;" gives "&lt;".
        out += '&';
        i = amp + 1;
    }
    out.append(s.substr(i));
    return out;
}

// ---- percent-encoding -----------------------------------------------------------

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes; `strict` fails on a malformed escape.
std::optional<std::string> decodePercent(std::string_view s, bool strict) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // A digit missing at the end of the text counts as a bad one, so "%4" is malformed.
            const int a = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
            const int b = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
            if (a >= 0 && b >= 0) {
                out += static_cast<char>(a * 16 + b);
                // With the loop's own step this passes the three bytes of the escape: "%41" gives
                // 4 * 16 + 1 = 65, "A". A plus sign is copied unchanged.
                i += 2;
                continue;
            }
            if (strict) return std::nullopt;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::string percentEncode(std::string_view s, std::string_view keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3 / 2);
    for (char ch : s) {
        // Unsigned, so that c >> 4 stays from 0 to 15 and indexes kHex for bytes of 0x80 and up.
        const auto c = static_cast<unsigned char>(ch);
        // keep cannot exempt "%", which would make a literal "%41" decode as "A", nor the bytes of
        // non-ASCII characters: "é" becomes "%C3%A9".
        const bool kept = isUnreserved(c) || (c < 0x80 && c != '%' && keep.find(ch) != std::string_view::npos);
        if (kept) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Without strict, decodePercent has no failing path, so the result can be dereferenced. Malformed
// escapes stay as written, and the bytes may not be valid UTF-8.
std::string percentDecode(std::string_view s) { return *decodePercent(s, false); }

std::optional<std::string> percentDecodeStrict(std::string_view s) {
    auto out = decodePercent(s, true);
    // Well-formed escapes can still spell bad text: "%FF" decodes to a lone byte and is refused
    // here.
    if (!out || !isValidUtf8(*out)) return std::nullopt;
    return out;
}

// ---- query strings ---------------------------------------------------------------

QueryPairs parseQuery(std::string_view query) {
    QueryPairs out;
    size_t i = 0;
    auto isSep = [](char c) { return c == '&' || c == ';'; };
    while (i < query.size()) {
        // Skip separators and the white space before a piece.
        for (;;) {
            while (i < query.size() && isSep(query[i])) ++i;
            // decodeAt moves its index, so it gets a copy; i follows only when the character was
            // white space.
            size_t j = i;
            if (i < query.size() && isSpaceOrNewline(decodeAt(query, j))) {
                i = j;
                continue;
            }
            break;
        }
        const size_t start = i;
        while (i < query.size() && !isSep(query[i])) ++i;
        // Empty only at the end of the text, after trailing separators or white space, so this
        // ends the loop.
        if (i == start) continue;
        // Splitting comes before decoding, so an escaped "=" stays in its value: "a=b%3Dc" gives
        // "a" and "b=c". A piece without exactly one plain "=" is skipped, while "a=" gives an
        // empty value.
        const std::vector<std::string> parts = split(query.substr(start, i - start), "=");
        if (parts.size() != 2) continue;
        auto key = percentDecodeStrict(parts[0]);
        auto value = percentDecodeStrict(parts[1]);
        if (!key || !value) continue;
        out.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

Value parseQueryDict(std::string_view query) {
    Value dict = Value::dict();
    for (auto& [k, v] : parseQuery(query)) dict.set(k, Value(v));
    return dict;
}

std::string buildQuery(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        // One pair writes at least "=", so out is empty only before the first, even when key and
        // value are empty.
        if (!out.empty()) out += '&';
        out += percentEncode(k);
        out += '=';
        out += percentEncode(v);
    }
    return out;
}

std::string buildQuery(const Value& dict) {
    QueryPairs pairs;
    // Going through pairs gives dictionaries the same escaping as the overload above.
    for (const auto& [k, v] : dict.entries()) pairs.emplace_back(k, v.description());
    return buildQuery(pairs);
}

std::string appendQuery(std::string_view address, const QueryPairs& pairs) {
    std::string out(address);
    // An address that already has a query is extended: "a?x=1" with y and 2 gives "a?x=1&y=2".
    out += address.find('?') != std::string_view::npos ? '&' : '?';
    out += buildQuery(pairs);
    return out;
}

}  // namespace core::text
