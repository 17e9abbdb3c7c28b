/*
 * Checks the UTF-8 text functions, largely through tables of inputs and expected results, with
 * text outside ASCII spelled as byte escapes. Three units of measure run through it: byte offsets,
 * code points, and clusters, meaning what a reader sees as one character; the sample strings are
 * chosen so that these differ. Broken bytes, empty strings and characters whose case folding is
 * longer than themselves return in many tests, because the functions must agree on how to treat
 * them. Several tests also run a function and its inverse in turn, such as encode and decode, to
 * tie the two together.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace core;
using namespace core::text;

namespace {

// Sample texts.
const std::string kCafe = "caf\xC3\xA9";                        // café, é precomposed
// Looks the same as kCafe but has 5 code points instead of 4, which separates code point counts
// from cluster counts.
const std::string kCafeCombining = "cafe\xCC\x81";              // café, e + U+0301
const std::string kThumbsUp = "\xF0\x9F\x91\x8D";               // 👍
// Two code points, the thumb and a skin tone modifier, forming one cluster.
const std::string kThumbsUpDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";  // 👍🏿
// Five code points: three people with a U+200D joiner between each two. A cut after any of the
// first four would break the picture.
const std::string kFamily =                                      // 👨‍👩‍👧 (ZWJ sequence)
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
// A flag is a pair of regional indicators, so it is two code points and one cluster.
const std::string kFlagJp = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";  // 🇯🇵
const std::string kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // 🇫🇷
const std::string kHeartVs16 = "\xE2\x9D\xA4\xEF\xB8\x8F";       // ❤️
const std::string kArabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // مرحبا
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";         // 中文
// Three code points that together make one syllable, and so one cluster.
const std::string kHangulJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";  // 한 as L V T jamo

}  // namespace

// ---- UTF-8 ------------------------------------------------------------------------

TEST(TextUtf8, Validation) {
    struct Case {
        // A std::string so that a row can hold a NUL. The last row gives its length, 10, since
        // building from a plain literal would stop at the NUL.
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {kCafe + kArabic + kChinese + kFamily, true},
        {"\xEF\xBF\xBD", true},                 // U+FFFD itself
        {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
        {"\xC3", false},                        // truncated
        {"a\x80", false},                       // lone continuation byte
        {"\xC0\xAF", false},                    // overlong '/'
        {"\xE0\x80\xAF", false},                // overlong
        {"\xED\xA0\x80", false},                // surrogate U+D800
        {"\xF4\x90\x80\x80", false},            // above U+10FFFF
        {"\xFF", false},
        {std::string("nul\0inside", 10), true},
    };
    // PrintToString escapes unprintable bytes, keeping a failure on broken input readable.
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TextUtf8, SanitizeReplacesEachBadByte) {
    EXPECT_EQ(sanitizeUtf8("ok"), "ok");
    EXPECT_EQ(sanitizeUtf8(kChinese), kChinese);
    // The literal is split because a hex escape takes in every hex digit after it: "\xFFb" would
    // be read as one escape.
    EXPECT_EQ(sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(sanitizeUtf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(sanitizeUtf8("\xE4\xB8"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // truncated 中: two bad bytes
    // None of these seven bytes forms a valid character; whatever replaces them, the result has to
    // be valid.
    EXPECT_TRUE(isValidUtf8(sanitizeUtf8("\xED\xA0\x80\xC0\xAF\xF8\x88")));
}

TEST(TextUtf8, CodePointsRoundTrip) {
    const std::string s = "a" + kCafe + kThumbsUp + kArabic;
    const std::u32string cps = toCodePoints(s);
    // One "a", four in café, one thumb and five Arabic letters make 11. It is an ASSERT because
    // the next lines index into the result.
    ASSERT_EQ(cps.size(), 1u + 4 + 1 + 5);
    EXPECT_EQ(cps[4], U'\u00E9');
    EXPECT_EQ(cps[5], U'\U0001F44D');
    EXPECT_EQ(fromCodePoints(cps), s);
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so U+FFFD is written in their
    // place.
    EXPECT_EQ(fromCodePoint(0xD800), "\xEF\xBF\xBD");  // a surrogate is never written
    EXPECT_EQ(fromCodePoint(0x110000), "\xEF\xBF\xBD");
}

// ---- lengths and cuts ------------------------------------------------------------

TEST(TextLength, CountsCodePoints) {
    // Lengths are in code points. A byte that can't be decoded counts as one, so "a", a bad byte
    // and "b" make 3.
    struct Case {
        std::string s;
        size_t chars;
    } cases[] = {
        {"", 0}, {"abc", 3}, {kCafe, 4}, {kCafeCombining, 5}, {kThumbsUp, 1}, {kThumbsUpDark, 2},
        {kFamily, 5}, {kFlagJp, 2}, {kArabic, 5}, {kChinese, 2}, {"a\xFF" "b", 3}, {"\xC3", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(length(c.s), c.chars) << testing::PrintToString(c.s);
}

TEST(TextLength, OffsetsAndIndexes) {
    // The characters take 1, 3, 3, 4 and 1 bytes, so they start at bytes 0, 1, 4, 7 and 11 and the
    // text is 12 bytes long.
    const std::string s = "a" + kChinese + kThumbsUp + "z";  // a 中 文 👍 z
    EXPECT_EQ(byteOffset(s, 0), 0u);
    EXPECT_EQ(byteOffset(s, 1), 1u);
    EXPECT_EQ(byteOffset(s, 2), 4u);
    EXPECT_EQ(byteOffset(s, 4), 11u);
    EXPECT_EQ(byteOffset(s, 5), s.size());
    // An index past the end gives the end of the text and is not an error.
    EXPECT_EQ(byteOffset(s, 99), s.size());
    // The inverse of byteOffset: byte 4 is where character 2 starts. Offsets past the end give the
    // character count, 5.
    EXPECT_EQ(charIndex(s, 4), 2u);
    EXPECT_EQ(charIndex(s, 11), 4u);
    EXPECT_EQ(charIndex(s, 999), 5u);
}

TEST(TextCut, SubstringNeverSplitsACharacter) {
    // Characters 0 to 1 are Chinese, 2 to 6 Arabic and 7 is the thumb, 8 in total; positions are
    // code points, not bytes.
    const std::string s = kChinese + kArabic + kThumbsUp;
    EXPECT_EQ(substring(s, 0, 2), kChinese);
    EXPECT_EQ(substring(s, 2, 5), kArabic);
    EXPECT_EQ(substring(s, 7), kThumbsUp);
    EXPECT_EQ(substring(s, 7, 100), kThumbsUp);
    // Starting exactly at the end, or beyond it, gives an empty string.
    EXPECT_EQ(substring(s, 8), "");
    EXPECT_EQ(substring(s, 100, 3), "");
    // Runs from 0 to 9, one past the 8 characters, so cutting to nothing and cutting beyond the
    // end are both tried.
    for (size_t n = 0; n <= length(s) + 1; ++n) {
        const std::string c = cut(s, n);
        EXPECT_TRUE(isValidUtf8(c)) << n;
        EXPECT_EQ(length(c), std::min(n, length(s)));
    }
}

TEST(TextCut, ClusterCutKeepsClustersWhole) {
    struct Case {
        std::string s;
        // Counted in code points although the cut falls between clusters. "x" plus the family
        // needs 1 + 5 = 6; with 5 the whole family goes and just "x" is left.
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 2, "ab"},
        {kCafeCombining, 4, "caf"},                   // e + accent is one cluster: dropped whole
        {kCafeCombining, 5, kCafeCombining},
        {"ab" + kThumbsUpDark, 3, "ab"},              // skin tone belongs to the thumb
        {"ab" + kThumbsUpDark, 4, "ab" + kThumbsUpDark},
        {"x" + kFamily, 3, "x"},                      // ZWJ sequence
        {"x" + kFamily, 5, "x"},
        {"x" + kFamily, 6, "x" + kFamily},
        {kFlagJp + kFlagFr, 3, kFlagJp},              // regional indicators pair up
        {kFlagJp + kFlagFr, 4, kFlagJp + kFlagFr},
        {"a" + kHeartVs16, 2, "a"},                   // variation selector
        {"a\r\nb", 2, "a"},                           // CR LF is one cluster
        {kHangulJamo + "x", 2, ""},
        {kHangulJamo + "x", 3, kHangulJamo},
        {kArabic, 3, "\xD9\x85\xD8\xB1\xD8\xAD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutClusters(c.s, c.max), c.expected) << testing::PrintToString(c.s) << " max " << c.max;
}

TEST(TextCut, ClusterCount) {
    EXPECT_EQ(clusterCount(""), 0u);
    // Five code points but four clusters, as the accent joins the e before it.
    EXPECT_EQ(clusterCount(kCafeCombining), 4u);
    EXPECT_EQ(clusterCount(kFamily), 1u);
    // Indicators pair up from the left, so four in a row are two flags and not one long cluster.
    EXPECT_EQ(clusterCount(kFlagJp + kFlagFr), 2u);
    EXPECT_EQ(clusterCount(kFlagJp + "\xF0\x9F\x87\xAF"), 2u);  // a lone indicator stands alone
    EXPECT_EQ(clusterCount(kThumbsUpDark + kHeartVs16), 2u);
    EXPECT_EQ(clusterCount("\n\xCC\x81"), 2u);  // a mark after a line break does not join it
    EXPECT_EQ(clusterCount("a\xFF\xCC\x81"), 2u);  // a bad byte is a character like any other
}

// ---- character classes --------------------------------------------------------------

TEST(TextClasses, Table) {
    struct Case {
        char32_t c;
        // The classes overlap: a tab is both space and control, and a line feed both newline and
        // control. Space and newline exclude each other in these rows, which is why
        // isSpaceOrNewline is checked as their union.
        bool space, newline, control, digit, letter;
    } cases[] = {
        {U' ', true, false, false, false, false},
        {U'\t', true, false, true, false, false},
        {U'\n', false, true, true, false, false},
        {U'\r', false, true, true, false, false},
        {0x85, false, true, true, false, false},
        {0x2028, false, true, false, false, false},
        {0x2029, false, true, false, false, false},
        {0xA0, true, false, false, false, false},     // no-break space
        {0x3000, true, false, false, false, false},   // ideographic space
        {0x200B, false, false, true, false, false},   // zero-width space (Cf)
        {0x200E, false, false, true, false, false},   // left-to-right mark (Cf)
        {0xAD, false, false, true, false, false},     // soft hyphen (Cf)
        {0x7F, false, false, true, false, false},
        {U'7', false, false, false, true, false},
        {0x0663, false, false, false, true, false},   // Arabic-Indic three
        {0xFF15, false, false, false, true, false},   // fullwidth five
        {0x00B2, false, false, false, false, false},  // superscript two is no decimal digit
        {U'x', false, false, false, false, true},
        {0x00E9, false, false, false, false, true},
        {0x0645, false, false, false, false, true},   // Arabic meem
        {0x4E2D, false, false, false, false, true},   // 中
        {0x1F44D, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Names the character for the checks below; the cast makes it print as a hex number.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
        EXPECT_EQ(isSpace(c.c), c.space);
        EXPECT_EQ(isNewline(c.c), c.newline);
        EXPECT_EQ(isControl(c.c), c.control);
        EXPECT_EQ(isDigit(c.c), c.digit);
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isSpaceOrNewline(c.c), c.space || c.newline);
    }
}

// ---- trimming, splitting, joining ---------------------------------------------------

TEST(TextTrim, Variants) {
    EXPECT_EQ(trim("  word  "), "word");
    // trim takes spaces and line breaks from both ends, where trimSpaces stops at a line break.
    EXPECT_EQ(trim("\n\t word \r\n"), "word");
    EXPECT_EQ(trim("\xC2\x85\xE2\x80\xA8 x y \xE2\x80\xA9\xE3\x80\x80"), "x y");  // U+0085, U+2028/9, U+3000
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trimSpaces(" \t a b \t "), "a b");
    EXPECT_EQ(trimSpaces("\n a \n"), "\n a \n");  // newlines are not spaces
    EXPECT_EQ(trimSpaces("\n"), "\n");
    // The second argument is a set of characters, not a string to match: both x at the front and
    // "xyx" at the end go.
    EXPECT_EQ(trimCharacters("xxhixyx", "xy"), "hi");
    // The set works on whole characters, so multi-byte ones are removed complete and never byte by
    // byte.
    EXPECT_EQ(trimCharacters(kChinese + "a" + kChinese, kChinese), "a");
    // An empty set strips nothing.
    EXPECT_EQ(trimCharacters("abc", ""), "abc");
    // The predicate receives decoded code points, so the character class functions can be passed
    // directly.
    EXPECT_EQ(trimIf("123abc456", isDigit), "abc");
}

TEST(TextTrim, SingleLineOfOutsideText) {
    // Tabs and line breaks are controls too, yet they become spaces, so they have to be told apart
    // before other controls are dropped. CR and LF are replaced one by one, hence two spaces after
    // "Two". Invisible marks go at the ends but stay inside, where they affect how the text is
    // shown.
    const std::pair<std::string, std::string> cases[] = {
        {"Plain name", "Plain name"},
        {"  padded\t", "padded"},
        {"   ", ""},
        {"\t\r\n", ""},
        {"\xe3\x80\x80\xc2\xa0", ""},                  // ideographic and no-break spaces only
        {"\xe2\x80\x8b\xe2\x80\x8f", ""},             // a zero-width space and a direction mark only
        {"Be\x07ta\x1b", "Beta"},                       // C0 controls dropped
        {"Del\x7f\xc2\x9bta", "Delta"},                  // DEL and C1 dropped
        {"Two\r\nlines\xc2\x85here", "Two  lines here"},  // line breaks become spaces
        {"tab\there", "tab here"},
        {"bad\xff byte", "bad\xef\xbf\xbd byte"},
        {"\xd7\xa9\xd7\x9c\xe2\x80\x8f\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xe2\x80\x8f\xd7\x95\xd7\x9d"},  // a mark inside stays
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"},  // a joiner inside stays
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::singleLine(in), out) << in;
}

TEST(TextSplitJoin, Table) {
    // n separators give n + 1 pieces, empty ones included: ",a,,b," has four commas and five
    // pieces. An empty text is one empty piece, and an empty separator leaves the text whole.
    struct Case {
        std::string s, sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {",a,,b,", ",", {"", "a", "", "b", ""}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
        {"a::b", "::", {"a", "b"}},
        {kChinese + "|" + kArabic, "|", {kChinese, kArabic}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.s, c.sep), c.pieces) << c.s;
        if (!c.sep.empty()) {
            // Joining must restore the input exactly, which works because split keeps the empty
            // pieces.
            EXPECT_EQ(join(c.pieces, c.sep), c.s);
        }
    }
    EXPECT_EQ(join({}, ","), "");
}

TEST(TextReplace, ExactReplaceAll) {
    EXPECT_EQ(replaceAll("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");  // replaced text is not rescanned
    // An empty pattern matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("<br /><br />", "<br />", "\n"), "\n\n");
}

// ---- letter case ---------------------------------------------------------------------

TEST(TextCase, LowerUpperFold) {
    EXPECT_EQ(lowercase("HeLLo"), "hello");
    EXPECT_EQ(uppercase("HeLLo"), "HELLO");
    EXPECT_EQ(lowercase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");             // ÉTÉ -> été
    // Upper-casing can lengthen text: one ß becomes two letters, so results can't be written over
    // the input character by character.
    EXPECT_EQ(uppercase("stra\xC3\x9F" "e"), "STRASSE");                       // ß -> SS
    EXPECT_EQ(lowercase("\xD0\x9F\xD0\xA0\xD0\x98"), "\xD0\xBF\xD1\x80\xD0\xB8");  // ПРИ -> при
    EXPECT_EQ(lowercase(kChinese), kChinese);
    EXPECT_EQ(casefold("Stra\xC3\x9F" "e"), "strasse");
    // A bad byte in the input must not make the output invalid.
    EXPECT_TRUE(isValidUtf8(lowercase("A\xFF")));
    // Five bytes with a NUL in the middle; the É after it must be lowered too, so processing can't
    // stop at the NUL.
    EXPECT_EQ(lowercase(std::string("\xC3\x89\0\xC3\x89", 5)), std::string("\xC3\xA9\0\xC3\xA9", 5));  // NUL kept
}

TEST(TextCase, CompareAndEquals) {
    struct Case {
        std::string a, b;
        // The exact result expected, -1, 0 or 1, not merely its sign.
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"B", "a", 1},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},      // ÉTÉ / été
        {"Stra\xC3\x9F" "e", "STRASSE", 0},                   // full folding
        {"\xCE\xA3", "\xCF\x83", 0},                          // Σ / σ
        {"\xCF\x82", "\xCF\x83", 0},                          // final ς folds to σ
        {"", "", 0},
        {"", "a", -1},
        {kCafe, kCafeCombining, 1},  // no normalisation: é (U+00E9) sorts after e
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareIgnoringCase(c.a, c.b), c.sign) << c.a << " / " << c.b;
        // Swapping the arguments has to negate the result, or sorting with this order would be
        // inconsistent.
        EXPECT_EQ(compareIgnoringCase(c.b, c.a), -c.sign) << c.b << " / " << c.a;
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.sign == 0);
    }
}

TEST(TextCase, SortIsCaseInsensitiveAndTotal) {
    std::vector<std::string> names = {"beta", "Alpha", "alpha", "\xC3\x89" "cole", "Gamma", "ecole", "delta"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
    // "Alpha" and "alpha" are equal without case, and std::sort promises no order for equals, so
    // lessIgnoringCase must break the tie itself. École comes last because é (U+00E9) is above
    // every ASCII letter and accents are not stripped.
    const std::vector<std::string> expected = {"Alpha", "alpha", "beta", "delta", "ecole", "Gamma", "\xC3\x89" "cole"};
    EXPECT_EQ(names, expected);
}

TEST(TextCase, FindIgnoringCase) {
    // Ranges are half-open byte offsets: 6 up to but not including 11.
    EXPECT_EQ(findIgnoringCase("Hello World", "WORLD"), (ByteRange{6, 11}));
    // The search begins at byte 5, so the o at byte 4 is passed over and the one at 7 is found.
    EXPECT_EQ(findIgnoringCase("Hello World", "o", 5), (ByteRange{7, 8}));
    EXPECT_EQ(findIgnoringCase("abc", "x"), std::nullopt);
    // An empty needle matches at once, with an empty range at the start.
    EXPECT_EQ(findIgnoringCase("abc", ""), (ByteRange{0, 0}));
    // Folding changes lengths: the range is in the original text's bytes.
    const std::string s = "Die Stra\xC3\x9F" "e hier";
    // ß fills bytes 8 and 9 but folds to two letters; the seven letters of the needle therefore
    // cover bytes 4 to 11.
    EXPECT_EQ(findIgnoringCase(s, "STRASSE"), (ByteRange{4, 11}));
    EXPECT_EQ(findIgnoringCase(s, "e HIER"), (ByteRange{10, s.size()}));
    // Half of a character's folding is no match: "s" alone matches no part of ß.
    EXPECT_EQ(findIgnoringCase("\xC3\x9F", "s"), std::nullopt);
    // The Arabic takes 10 bytes and 中 three more, which puts 文 at 13.
    EXPECT_EQ(findIgnoringCase(kArabic + kChinese, "\xE6\x96\x87"), (ByteRange{13, 16}));
}

TEST(TextCase, PrefixSuffixContains) {
    EXPECT_TRUE(hasPrefixIgnoringCase("HTTP://x", "http://"));
    EXPECT_FALSE(hasPrefixIgnoringCase("http", "https"));
    EXPECT_TRUE(hasPrefixIgnoringCase("abc", ""));
    EXPECT_TRUE(hasSuffixIgnoringCase("photo.JPG", ".jpg"));
    EXPECT_FALSE(hasSuffixIgnoringCase("jpg", "x.jpg"));
    // The needle's SS covers the whole ß, so the match starts on a character boundary of the
    // original.
    EXPECT_TRUE(hasSuffixIgnoringCase("Stra\xC3\x9F" "E", "SSE"));
    EXPECT_FALSE(hasSuffixIgnoringCase("Stra\xC3\x9F", "s"));  // would split ß's folding
    EXPECT_TRUE(containsIgnoringCase("\xC3\x89T\xC3\x89 \xC3\xA0 Paris", "\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(containsIgnoringCase("abc", "abcd"));
}

TEST(TextCase, FoldedTextFindsWhatContainsIgnoringCaseFinds) {
    // A text folded once answers every needle as containsIgnoringCase does:
    // foldings longer than their character (ß, ŉ), Greek final sigma, dotless
    // ı, scripts without case, broken bytes, empty texts and needles.
    const std::vector<std::string> texts = {"General chat 12", "Stra\xC3\x9F" "e", "\xC5\x89" "a", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
                                            "\xC4\xB1stanbul", kArabic + kChinese, "a\xff" "b", "", "  ", "\xC3\x96tzi 3"};
    // ŉ folds to two characters, U+02BC and n, so the needles hold both half and whole of its
    // folding, as "s" and "ss" do for ß.
    const std::vector<std::string> needles = {"", "g", "GEN", "chat 1", "s", "ss", "SSE", "\xCA\xBC", "\xCA\xBC" "n",
                                              "\xCF\x83", "\xCF\x82", "i", "I", "\xC4\xB1", "\xE6\x96\x87", "\xff", "b",
                                              " ", "\xC3\xB6", "x"};
    for (const std::string& text : texts) {
        // Built once per text and reused for all needles. contains expects a needle that is
        // already folded, so callers pass it through casefold first.
        const FoldedText folded(text);
        EXPECT_EQ(folded.text, casefold(text)) << text;
        for (const std::string& needle : needles)
            EXPECT_EQ(folded.contains(casefold(needle)), containsIgnoringCase(text, needle)) << text << " / " << needle;
    }
    // Half of ß's folding is no match, the whole of it is.
    EXPECT_FALSE(FoldedText("\xC3\x9F").contains("s"));
    EXPECT_TRUE(FoldedText("\xC3\x9F").contains("ss"));
}

TEST(TextCase, ReplaceAllIgnoringCase) {
    EXPECT_EQ(replaceAllIgnoringCase("aXxXb", "x", ""), "ab");
    // Each replacement "&" is left alone; it is not joined with the text after it to look for
    // another match.
    EXPECT_EQ(replaceAllIgnoringCase("&AMP; &amp; &Amp;", "&amp;", "&"), "& & &");
    // The needle SS matches the single character ß, and all its bytes are replaced: "Straße"
    // becomes "Strase".
    EXPECT_EQ(replaceAllIgnoringCase("Stra\xC3\x9F" "e", "SS", "s"), "Strase");
    EXPECT_EQ(replaceAllIgnoringCase("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAllIgnoringCase(kChinese + "A" + kChinese, "a", "-"), kChinese + "-" + kChinese);
}

// ---- XML entities ----------------------------------------------------------------------

TEST(TextEntities, Encode) {
    EXPECT_EQ(encodeXmlEntities("a&b<c"), "a&amp;b&lt;c");
    // Each input character is encoded once; the ampersands this adds are not encoded again.
    EXPECT_EQ(encodeXmlEntities("<a href=\"x\">'it'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;it&apos;&lt;/a&gt;");
    EXPECT_EQ(encodeXmlEntities(kChinese), kChinese);
}

TEST(TextEntities, Decode) {
    struct Case {
        // Whatever is not a complete, known entity stays as it was: a missing semicolon, no
        // digits, a stray letter among them, or a number that is zero, a surrogate or above
        // U+10FFFF. For a valid one, decimal 25991 is hex 6587, which is 文.
        std::string in, out;
    } cases[] = {
        {"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
        {"x&nbsp;y", "x y"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x4E2D;&#25991;", kChinese},
        {"&#x1F44D;", kThumbsUp},
        {"&amp;lt;", "&lt;"},            // one pass
        {"&unknown; &", "&unknown; &"},
        {"&#0; &#xD800; &#x110000; &#; &#x; &#12a;", "&#0; &#xD800; &#x110000; &#; &#x; &#12a;"},
        {"&amp", "&amp"},
        {"AT&T &amp; co", "AT&T & co"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeXmlEntities(c.in), c.out) << c.in;
    // Holds all five characters the encoder replaces, plus text it must pass through.
    const std::string all = "<&>\"' " + kArabic;
    EXPECT_EQ(decodeXmlEntities(encodeXmlEntities(all)), all);
}

// ---- percent-encoding -------------------------------------------------------------------

TEST(TextPercent, Encode) {
    struct Case {
        // keep adds ASCII characters to those left as they are. With "/?" the slash and question
        // mark stay in "a/b?c=d" while "=" becomes %3D.
        std::string in, keep, out;
    } cases[] = {
        {"a b&c", "", "a%20b%26c"},
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"100%", "", "100%25"},
        {"100%", "%", "100%25"},            // '%' is always encoded
        {"a/b?c=d", "/?", "a/b?c%3Dd"},
        {"\xC3\xA9", "", "%C3%A9"},
        {kChinese, "\xE4", "%E4%B8%AD%E6%96%87"},  // only ASCII can be kept
        {std::string("\0", 1), "", "%00"},
        {"+", "", "%2B"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.in, c.keep), c.out) << c.in;
}

TEST(TextPercent, Decode) {
    struct Case {
        std::string in, out;
        // Strict decoding gives no value for a malformed escape or a result that is not UTF-8. The
        // lenient form leaves malformed escapes in place and returns the raw bytes.
        bool strictOk;
    } cases[] = {
        {"a%20b%26c", "a b&c", true},
        {"%e4%b8%ad", "\xE4\xB8\xAD", true},
        {"100%", "100%", false},
        {"%zz%4", "%zz%4", false},
        {"a+b", "a+b", true},
        {"%FF", "\xFF", false},  // not UTF-8
        {"%25", "%", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
        EXPECT_EQ(percentDecodeStrict(c.in).has_value(), c.strictOk) << c.in;
    }
    const std::string all = "a b%c/\xC3\xA9" + kFamily;
    // The round trip relies on the percent sign being encoded itself; otherwise "%c" in the input
    // could be taken for an escape.
    EXPECT_EQ(percentDecode(percentEncode(all)), all);
}

// ---- query strings ------------------------------------------------------------------------

TEST(TextQuery, Parse) {
    // Both & and ; separate pairs. "b" has no equals sign, "d=4=5" has two and "%zz" is no valid
    // escape, so these three are dropped. The space before e is trimmed, the second a is kept, and
    // "g=" counts as an empty value.
    const QueryPairs pairs = parseQuery("a=1&b;c=3&&d=4=5; e=x%20y&f=%zz&a=9&g=");
    const QueryPairs expected = {{"a", "1"}, {"c", "3"}, {"e", "x y"}, {"a", "9"}, {"g", ""}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(parseQuery("").empty());
    EXPECT_TRUE(parseQuery("&&;;").empty());

    const Value dict = parseQueryDict("a=1&b&c=3;d=4=5&a=2");
    // The same rules apply to the dictionary form: b and d are left out here too.
    EXPECT_EQ(dict.keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(dict["a"].str(), "2");  // a later pair replaces the earlier
}

TEST(TextQuery, Build) {
    EXPECT_EQ(buildQuery(QueryPairs{{"q", "a b&c=d"}, {"n", "1%"}}), "q=a%20b%26c%3Dd&n=1%25");
    EXPECT_EQ(buildQuery(QueryPairs{}), "");
    Value d = Value::dict();
    d.set("z", Value(1));
    d.set("a", Value(kChinese));
    // Pairs come out in the order they were set, z before a, and the number is written as text.
    EXPECT_EQ(buildQuery(d), "z=1&a=%E4%B8%AD%E6%96%87");
    EXPECT_EQ(appendQuery("http://h/p", {{"a", "1"}}), "http://h/p?a=1");
    // An address that already has a question mark is continued with an ampersand.
    EXPECT_EQ(appendQuery("http://h/p?x=2", {{"a", "1"}}), "http://h/p?x=2&a=1");
    // With no pairs the question mark is still added.
    EXPECT_EQ(appendQuery("http://h/p", {}), "http://h/p?");
    // A built query parses back to the same pairs.
    const QueryPairs pairs = {{"k y", "v=a&b;c"}, {kArabic, "%"}};
    // Works because separators, equals signs and percent signs inside names and values are
    // encoded, so parsing can't split on them.
    EXPECT_EQ(parseQuery(buildQuery(pairs)), pairs);
}
