/*
 * Checks a set of free text functions: XML escaping, MD5, URL encoding, localised lookup, trimming
 * and piece removal, email tests, HTML stripping and forum addresses. Most tests walk a table of
 * inputs with expected results and print the input on failure, so a broken row names itself. Some
 * feed very long or nested texts, where a slow algorithm would show up as a test that hardly ends.
 * The localisation tests use a fixture that writes a small catalog into a temporary directory and
 * changes environment variables, which it must put back because they belong to the whole process.
 */
#include "services/NSStringZubrik.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/Localization.h"
#include "core/Text.h"
#include "support/TestSupport.h"

namespace Z = NSStringZubrik;
using core::Value;
using namespace std::string_literals;

namespace {

// ---- XML characters ----------------------------------------------------------------

struct TextCase {
    // The argument handed to the function under test; its expected result follows and is compared
    // byte for byte, as UTF-8.
    std::string in;
    std::string out;
};

TEST(NSStringZubrikTest, EncodeXMLCharacters) {
    const std::vector<TextCase> cases = {
        {"a&b<c", "a&amp;b&lt;c"},
        {"\"'>", "&quot;&apos;&gt;"},
        {"&amp;", "&amp;amp;"},  // an entity in the text is escaped, not kept
        {"", ""},
        {"héllo ✓ 日本", "héllo ✓ 日本"},
        {"<a href='x'>", "&lt;a href=&apos;x&apos;&gt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::encodeXMLCharactersIn(Value(c.in)), c.out) << c.in;
}

// "&amp;" is replaced until none is left, and the other names come after it. So "&amp;amp;lt;"
// becomes "&amp;lt;", then "&lt;", then "<". Decoding the other names first would leave "&lt;"
// standing in the result.
TEST(NSStringZubrikTest, DecodeXMLCharactersReplacesInOrder) {
    const std::vector<TextCase> cases = {
        {"x&amp;amp;y", "x&y"},  // &amp; first, then the result again
        {"&amp;lt;", "<"},
        {"&amp;amp;amp;", "&"},
        {"&amp;amp;lt;", "<"},
        {"&&amp;;", "&&;"},
        {"&amp;quot;&amp;apos;", "\"'"},
        {"a&nbsp;b", "a b"},
        {"&amp;nbsp;", " "},
        {"&quot;&apos;&gt;&lt;", "\"'><"},
        {"&unknown; &#60; &", "&unknown; &#60; &"},  // only the six names
        {"&AMP;&Lt;", "&AMP;&Lt;"},                   // letter case counts
        {"plain ✓", "plain ✓"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::decodeXMLCharactersIn(Value(c.in)), c.out) << c.in;
}

// Each replacement takes one "amp;" away and forms the next "&amp;", 200,000 times in a text of
// about 800,000 bytes. Searching again from the start or copying the text each time would take
// quadratic time.
TEST(NSStringZubrikTest, DecodeXMLCharactersOnDeeplyNestedAmpersandsFinishes) {
    std::string s = "&";
    for (int i = 0; i < 200000; ++i) s += "amp;";
    EXPECT_EQ(Z::decodeXMLCharactersIn(Value(s + "lt;")), "<");
}

// Data is not text here, even when its bytes would read as "a&b". The type name in the message
// tells which value failed, since the values themselves have no common text form.
TEST(NSStringZubrikTest, XMLHelpersGiveEmptyTextForNonText) {
    for (const Value& v : {Value(), Value(42), Value(1.5), Value(true), Value::data("a&b"), Value::array(),
                           Value::dict(), Value::date(0)}) {
        EXPECT_EQ(Z::encodeXMLCharactersIn(v), "") << v.typeName();
        EXPECT_EQ(Z::decodeXMLCharactersIn(v), "") << v.typeName();
    }
}

// The round trip holds just for texts that contain no entity of their own. "&amp;" would be
// encoded to "&amp;amp;" and decoded to "&", because decoding goes on until no "&amp;" is left.
TEST(NSStringZubrikTest, XMLEncodeThenDecodeGivesTextBackWithoutEntityLikeRuns) {
    for (std::string s : {"a<b>&c\"d'e", "&&<<>>", "日本 & ✓ <x/>", ""}) {
        EXPECT_EQ(Z::decodeXMLCharactersIn(Value(Z::encodeXMLCharactersIn(Value(s)))), s) << s;
    }
}

// ---- md5 ---------------------------------------------------------------------------------

TEST(NSStringZubrikTest, Md5) {
    // The s suffix on the last input keeps its NUL and the "b" after it, so three bytes really
    // reach md5. A plain literal would be cut at the NUL before the call and would prove nothing.
    const std::vector<TextCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"é", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},  // UTF-8 bytes C3 A9
        {"a\0b"s, "0cc175b9c0f1b6a831c399e269772661"},  // up to the first NUL: "a"
    };
    for (const auto& c : cases) EXPECT_EQ(Z::md5(c.in), c.out);
}

// ---- URL encoding ------------------------------------------------------------------------

TEST(NSStringZubrikTest, URLencodeTable) {
    // Letters, digits and "-._~" stay, and other characters are escaped byte by byte from their
    // UTF-8 form. "é" is the two bytes C3 A9 and gives "%C3%A9"; the emoji takes four bytes and so
    // four escapes.
    const std::vector<TextCase> cases = {
        {"a b&c", "a%20b%26c"},
        {";/?:@&=+$,!'()*", "%3B%2F%3F%3A%40%26%3D%2B%24%2C%21%27%28%29%2A"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"é", "%C3%A9"},
        {"日本", "%E6%97%A5%E6%9C%AC"},
        {"👍", "%F0%9F%91%8D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"a\nb\tc", "a%0Ab%09c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Both entry points must agree: one takes and returns plain text, the other takes a Value
        // and gives the same text back inside a Value.
        EXPECT_EQ(Z::URLencodeText(c.in), c.out) << c.in;
        EXPECT_EQ(Z::URLencodeStringEncoding(Value(c.in), "UTF-8"), Value(c.out)) << c.in;
    }
}

// A text holding "%" used to come back unchanged, so a search word or a
// password such as "x%26admin%3D1" reached the server as two parameters.
TEST(NSStringZubrikTest, URLencodeEscapesPercentLikeAnyOtherCharacter) {
    // Escaping "%" lets one decoding restore the text exactly: "a%2526b" decodes to "a%26b". Left
    // alone, "a%26b" would decode to "a&b".
    EXPECT_EQ(Z::URLencodeText("100%"), "100%25");
    EXPECT_EQ(Z::URLencodeText("a%26b"), "a%2526b");
    EXPECT_EQ(Z::URLencodeText("%"), "%25");
}

// '#' and brackets are reserved characters that a plain URL escaping keeps; in
// a query value '#' would cut the rest of the address off as a fragment.
TEST(NSStringZubrikTest, URLencodeEscapesFragmentAndBrackets) {
    EXPECT_EQ(Z::URLencodeText("pass#word"), "pass%23word");
    EXPECT_EQ(Z::URLencodeText("[x]"), "%5Bx%5D");
}

// Encodes a value, puts it into a query and parses that query again. "a&b=c" becomes
// "q=a%26b%3Dc&app_id=2", which splits at one "&" into two pairs. The second pair is compared as
// well, to show that the value did not spill into its neighbour.
TEST(NSStringZubrikTest, URLencodedValuesAlwaysComeBackAsOneParameter) {
    // These are plain characters, not escapes: "%00" is a percent sign and two zeros, and it must
    // come back as those three characters.
    const std::vector<std::string> hostile = {
        "x%26admin%3D1", "a&b=c", "p@ss w0rd!", "%%%", "%zz", "100% sure#top", "k=v;k2=v2",
        "日本語 & ✓", "+plus+", "a\r\nX-Header: 1", "%00", "",
    };
    for (const auto& value : hostile) {
        const std::string query = "q=" + Z::URLencodeText(value) + "&app_id=2";
        const auto pairs = core::text::parseQuery(query);
        // The count has to stop the test here, because the lines below index both pairs.
        ASSERT_EQ(pairs.size(), 2u) << value << " -> " << query;
        EXPECT_EQ(pairs[0].first, "q");
        EXPECT_EQ(pairs[0].second, value);
        EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>("app_id", "2")));
    }
}

// Non-text values pass through untouched, and a text inside an array is not encoded either. The
// type is compared besides the value, so that a conversion to text cannot slip through.
TEST(NSStringZubrikTest, URLencodeLeavesNonTextValuesAsTheyAre) {
    for (const Value& v : {Value(), Value(42), Value(true), Value::data("a b"), Value::array({Value("a b")})}) {
        EXPECT_EQ(Z::URLencodeStringEncoding(v), v) << v.typeName();
        EXPECT_EQ(Z::URLencodeStringEncoding(v).type(), v.type());
    }
}

// The charset decides which bytes get escaped. In ISO-8859-1 "é" is the single byte E9. In
// ISO-2022-JP "こ" is ESC $ B, the two bytes "$3", then ESC ( B; of these, "B" and "3" are letters
// and digits and stay as they are.
TEST(NSStringZubrikTest, URLencodeInOtherCharsets) {
    EXPECT_EQ(Z::URLencodeText("é a", "ISO-8859-1"), "%E9%20a");
    EXPECT_EQ(Z::URLencodeText("é", "utf8"), "%C3%A9");
    EXPECT_EQ(Z::URLencodeText("こ", "ISO-2022-JP"), "%1B%24B%243%1B%28B");
    // What the charset cannot hold, or an unknown charset: UTF-8.
    EXPECT_EQ(Z::URLencodeText("日", "ISO-8859-1"), "%E6%97%A5");
    EXPECT_EQ(Z::URLencodeText("é", "no-such-charset"), "%C3%A9");
}

// For whole addresses rather than single values: ":", "/", "?", "&", "=", "#" and the brackets
// keep their meaning and stay. The space, quotes, angle brackets, non-ASCII bytes and "%" are
// escaped. A value that may hold "&" needs URLencodeText instead.
TEST(NSStringZubrikTest, UrlEncodeValueKeepsAddressCharacters) {
    const std::vector<TextCase> cases = {
        {"http://x.com/a b?q=1&r=[2]#f", "http://x.com/a%20b?q=1&r=[2]#f"},
        {"100%", "100%25"},
        {"é", "%C3%A9"},
        {"<\">", "%3C%22%3E"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::urlEncodeValue(c.in), c.out) << c.in;
}

// ---- localisation ----------------------------------------------------------------------

// Writes a GNU .mo catalog (sorted originals, no hash table).
std::string makeMo(std::vector<std::pair<std::string, std::string>> pairs) {
    // The format requires the originals in ascending order, since a reader without a hash table
    // finds them by binary search.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    // Appends a 32-bit number with its lowest byte first, whatever the byte order of the machine:
    // 0x950412de is written as DE 12 04 95.
    auto word = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    const auto n = static_cast<uint32_t>(pairs.size());
    // The header is seven words, 28 bytes, and each table entry is a length and an offset, 8
    // bytes. With two pairs the originals start at 28, the translations at 44 and the strings at
    // 60.
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    // The words are the magic number, revision 0, the number of pairs, the two table offsets, and
    // a size and offset of 0 for the absent hash table.
    for (uint32_t w : {0x950412deu, 0u, n, originals, translations, 0u, 0u}) word(w);
    std::string blob;
    std::vector<std::pair<uint32_t, uint32_t>> keys, values;
    for (const auto& p : pairs) {
        // The length leaves out the closing NUL, and the offset counts from the start of the file,
        // so it must be taken before the text is appended. With "Cancel" and "Log in" the offsets
        // are 60 and 67; their translations follow at 74 and 84.
        keys.emplace_back(static_cast<uint32_t>(p.first.size()), strings + static_cast<uint32_t>(blob.size()));
        // Adds a single NUL character, which the format wants after each string. The string
        // literal "\0" would add nothing, as it reads as empty.
        blob += p.first + '\0';
    }
    for (const auto& p : pairs) {
        values.emplace_back(static_cast<uint32_t>(p.second.size()), strings + static_cast<uint32_t>(blob.size()));
        blob += p.second + '\0';
    }
    // The tables go out in the order of the offsets in the header, originals first. The comma
    // operator guarantees that the length is written before the offset.
    for (auto [len, off] : keys) word(len), word(off);
    for (auto [len, off] : values) word(len), word(off);
    return out + blob;
}

// Gives each test a German catalog in a temporary directory and an environment without language
// settings, so the results don't depend on the machine. Directory, variables and the English
// switch are global state, so TearDown has to undo them for later tests.
class DisplayInEnglishTest : public testing::Test {
protected:
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (size_t i = 0; i < 4; ++i) {
            // The value is copied into a string before the variable is removed, because the
            // pointer from getenv need not stay valid after that.
            if (const char* v = std::getenv(kVars[i])) saved_[i] = v;
            unsetenv(kVars[i]);
        }
        // Must be read before the next line replaces it, or TearDown would restore the temporary
        // directory.
        savedDir_ = core::localizationDirectory();
        core::setLocalizationDirectory(dir_.path());
        const auto path = std::filesystem::path(dir_.path()) / "de" / "LC_MESSAGES" /
                          (std::string(core::kApplicationTable) + ".mo");
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before the reload below can look for it.
        std::ofstream(path, std::ios::binary) << makeMo({{"Cancel", "Abbrechen"}, {"Log in", "Anmelden"}});
        core::setDisplayInEnglish(false);
        core::reloadLocalization();
    }
    void TearDown() override {
        for (size_t i = 0; i < 4; ++i) {
            // A variable that was unset before is unset again rather than set to an empty text.
            if (saved_[i]) setenv(kVars[i], saved_[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
        // The old directory comes back before dir_ is destroyed, as members live on until after
        // TearDown. The reload comes last, so that it sees the restored variables and directory.
        core::setLocalizationDirectory(savedDir_);
        core::setDisplayInEnglish(false);
        core::reloadLocalization();
    }
    // The variable alone is not relied on: the reload follows so that the next lookup uses the new
    // language.
    void useLanguage(const char* language) {
        setenv("LANGUAGE", language, 1);
        core::reloadLocalization();
    }

    testsupport::TempDir dir_;
    // Parallel to kVars by index. An empty optional means the variable did not exist, which
    // differs from one set to an empty text.
    std::optional<std::string> saved_[4];
    std::string savedDir_;
};

// Turning the switch on and off takes effect at the next call; no reload stands between the steps.
TEST_F(DisplayInEnglishTest, TranslatesUnlessDisplayInEnglishIsOn) {
    useLanguage("de");
    EXPECT_EQ(Z::ZBdisplayInEnglish("Cancel"), "Abbrechen");
    core::setDisplayInEnglish(true);
    EXPECT_EQ(Z::ZBdisplayInEnglish("Cancel"), "Cancel");
    core::setDisplayInEnglish(false);
    EXPECT_EQ(Z::ZBdisplayInEnglish("Log in"), "Anmelden");
}

// Just "de" has a catalog here, and it lacks this sentence, so both a missing entry and a missing
// catalog are covered. The empty text is tried too because gettext uses the empty original for a
// catalog's header entry.
TEST_F(DisplayInEnglishTest, TextWithoutTranslationIsItselfInEveryLanguage) {
    for (const char* lang : {"de", "fr", "en", "ja_JP"}) {
        useLanguage(lang);
        for (bool english : {false, true}) {
            core::setDisplayInEnglish(english);
            EXPECT_EQ(Z::ZBdisplayInEnglish("Connecting to forum..."), "Connecting to forum...") << lang;
            EXPECT_EQ(Z::ZBdisplayInEnglish(""), "") << lang;
        }
    }
}

// ---- trimming and removing ---------------------------------------------------------------

struct TrimCase {
    std::string in;
    std::string piece;
    std::string out;
};

// Takes whole pieces off both ends as long as they match and leaves the middle alone. "<br />br
// />" loses the front piece and keeps "br />", since that rest is not a full piece. An empty
// piece, or one longer than the text, changes nothing.
TEST(NSStringZubrikTest, TrimStringTrimed) {
    const std::vector<TrimCase> cases = {
        {"  word  ", " ", "word"},
        {"\n\nline\n", "\n", "line"},
        {" a b ", " ", "a b"},
        {"    ", " ", ""},
        {"", " ", ""},
        {"abc", "", "abc"},
        {"xax", "x", "a"},
        {"<br /><br />text<br />", "<br />", "text"},  // whole pieces only
        {"<br />br />", "<br />", "br />"},
        {"\"'http://x'\"", "\"", "'http://x'"},
        {"éaé", "é", "a"},
        {"ab", "abc", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::trimStringTrimed(Value(c.in), c.piece), c.out) << c.in;
}

TEST(NSStringZubrikTest, TrimStringOfNonTextIsEmpty) {
    for (const Value& v : {Value(), Value(3), Value(2.5), Value::data(" x "), Value::array()}) {
        EXPECT_EQ(Z::trimStringTrimed(v, " "), "") << v.typeName();
    }
}

struct RemoveCase {
    std::string in;
    std::string piece;
    // When true, letters match regardless of case, beyond ASCII as well: "ä" also removes "Ä".
    bool ignoreCase;
    std::string out;
};

// Removal goes on until the piece no longer occurs. "<b<b>>x" loses the inner "<b>", which leaves
// "<b>x", and then "x". In "ababab" the first "abab" goes and "ab" remains. An empty piece leaves
// the text as it is.
TEST(NSStringZubrikTest, RemoveTagTable) {
    const std::vector<RemoveCase> cases = {
        {"aXxXb", "x", true, "ab"},
        {"aXxXb", "x", false, "aXXb"},
        {"aabb", "ab", false, ""},      // a removal forms the next occurrence
        {"<b<b>>x", "<b>", false, "x"},
        {"ababab", "abab", false, "ab"},
        {"xyz", "", false, "xyz"},
        {"xyz", "", true, "xyz"},
        {"", "x", true, ""},
        {"ÄäA", "ä", true, "A"},
        {"ÄäA", "ä", false, "ÄA"},
        {"日本日本語", "日本", false, "語"},
        {"[QUOTE][quote]x", "[quote]", true, "x"},
        {"no match here", "zz", true, "no match here"},
    };
    for (const auto& c : cases) {
        auto out = Z::removeTagTagIgnoreCase(Value(c.in), c.piece, c.ignoreCase);
        // The result is optional, so it must be known to hold a text before it is dereferenced
        // below.
        ASSERT_TRUE(out.has_value()) << c.in;
        EXPECT_EQ(*out, c.out) << c.in << " - " << c.piece << " ignoreCase " << c.ignoreCase;
    }
}

// A value that is no text gives nothing here, whereas trimming gives an empty text. An empty text
// is still a text and yields an empty result.
TEST(NSStringZubrikTest, RemoveTagOfAbsentTextIsNothing) {
    EXPECT_FALSE(Z::removeTagTagIgnoreCase(Value(), "x", true).has_value());
    EXPECT_FALSE(Z::removeTagTagIgnoreCase(Value(7), "x", false).has_value());
}

// The one-pass removal must end where "remove the leftmost occurrence, search
// again from the start" ends.
std::string removeNaively(std::string s, const std::string& piece, bool ignoreCase) {
    // Folding ASCII letters is enough for the alphabet of the random test. It keeps the length, so
    // a position found in the folded copy is valid in the original.
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return t;
    };
    // The piece must not be empty: find would report position 0 for ever and erase would remove
    // nothing.
    for (;;) {
        const size_t at = ignoreCase ? lower(s).find(lower(piece)) : s.find(piece);
        if (at == std::string::npos) return s;
        s.erase(at, piece.size());
    }
}

TEST(NSStringZubrikTest, RemoveTagMatchesRepeatedLeftmostRemoval) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Two letters in both cases make matches frequent in texts of up to 14 characters, including
    // those formed by an earlier removal.
    const std::string alphabet = "abAB";
    auto randomText = [&](size_t maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string text = randomText(14);
        std::string piece = randomText(4);
        // removeNaively would never return on an empty piece.
        if (piece.empty()) piece = "a";
        const bool ignoreCase = (i % 2) == 0;
        EXPECT_EQ(*Z::removeTagTagIgnoreCase(Value(text), piece, ignoreCase), removeNaively(text, piece, ignoreCase))
            << text << " / " << piece << " / " << ignoreCase;
    }
}

TEST(NSStringZubrikTest, RemoveTagOnLongHostileTextFinishes) {
    // Each removal forms the next occurrence: quadratic if done naively.
    std::string s = std::string(200000, '<') + std::string(200000, '>');
    EXPECT_EQ(*Z::removeTagTagIgnoreCase(Value(s), "<>", false), "");
    // Covers the case-insensitive road with 300,000 matches side by side.
    std::string upper(300000, 'X');
    EXPECT_EQ(*Z::removeTagTagIgnoreCase(Value(upper), "x", true), "");
}

TEST(NSStringZubrikTest, StringByRemovingControlCharacters) {
    // Control (Cc) and format (Cf) characters are dropped, not replaced by spaces, so lines run
    // together. The literal with \xFF is split because a hex escape would otherwise swallow the
    // "b" of "byte".
    const std::vector<TextCase> cases = {
        {"a\tb\nc\r", "abc"},
        {"zero\u200Bwidth", "zerowidth"},   // Cf
        {"soft\u00ADhyphen", "softhyphen"},  // Cf
        {"\x7F\x01ok\u0085", "ok"},          // Cc
        {"plain text", "plain text"},
        {"émoji 👍 日本", "émoji 👍 日本"},
        {"bad\xFF" "byte", "bad\xFF" "byte"},      // malformed bytes stay as they are
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::stringByRemovingControlCharacters(c.in), c.out) << c.in;
}

// ---- small value helpers ---------------------------------------------------------------------

TEST(NSStringZubrikTest, GetValidSring) {
    EXPECT_EQ(Z::getValidSring(Value("abc")), "abc");
    EXPECT_EQ(Z::getValidSring(Value("")), "");
    EXPECT_EQ(Z::getValidSring(Value(5)), "");  // numbers must come as texts
    EXPECT_EQ(Z::getValidSring(Value()), "");
    EXPECT_EQ(Z::getValidSring(Value::data("abc")), "");
}

// ISO-2022-JP consists of 7-bit bytes and is therefore valid UTF-8 too, so its escape sequences
// have to be recognised and not passed through as text. Empty data gives an empty text, which is
// not the same as nothing.
TEST(NSStringZubrikTest, GetStrFromData) {
    EXPECT_EQ(Z::getStrFromData("héllo"), std::optional<std::string>("héllo"));
    EXPECT_EQ(Z::getStrFromData(""), std::optional<std::string>(""));
    EXPECT_EQ(Z::getStrFromData("\x1b$B$3$s$K$A$O\x1b(B"), std::optional<std::string>("こんにちは"));
    EXPECT_FALSE(Z::getStrFromData("\xFF\xFE\x80 bad").has_value());  // neither UTF-8 nor ISO-2022-JP
    EXPECT_FALSE(Z::getStrFromData("caf\xE9").has_value());           // Latin-1 is neither
}

struct EmailCase {
    std::string text;
    bool valid;
};

TEST(NSStringZubrikTest, NSStringIsValidEmail) {
    const std::vector<EmailCase> cases = {
        {"a@b.co", true},
        {"user.name+tag@example.com", true},
        {"x_y%z-1@sub.domain-1.org", true},
        {"x@y.museum", true},        // top-level domains of more than four letters
        {"x@y.technology", true},
        {"x@y.c", false},
        {"x@y", false},
        {"@y.com", false},
        {"a@.com", false},
        {"a b@c.com", false},
        {"a@b.com\n", false},
        {" a@b.com", false},
        {"a@b.com ", false},
        {"", false},
        {"é@b.com", false},
        {"a@b.c0m", false},
        {"a@@b.com", false},
        {"a@b.com@c.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::NSStringIsValidEmail(c.text), c.valid) << c.text;
}

// Many dots before a bad last character offer a backtracking matcher countless places to try, and
// one that recurses for each character could exhaust the stack. The last text shows that length
// alone is no reason to refuse.
TEST(NSStringZubrikTest, NSStringIsValidEmailOnLongHostileTextFinishes) {
    std::string s = "a@";
    for (int i = 0; i < 50000; ++i) s += "a.";
    s += "!";
    EXPECT_FALSE(Z::NSStringIsValidEmail(s));
    EXPECT_FALSE(Z::NSStringIsValidEmail(std::string(200000, 'a') + "@"));
    EXPECT_TRUE(Z::NSStringIsValidEmail(std::string(100000, 'a') + "@b.com"));
}

// ---- post HTML to plain text ----------------------------------------------------------------------

TEST(NSStringZubrikTest, ReplaceHtmlWithBBCode) {
    const std::vector<TextCase> cases = {
        {"a<br />b<b>c</b>", "a\nbc"},
        {"<i>i</i><u>u</u><b>b</b>", "iub"},
        {"<I>keep</I><br>", "<I>keep</I><br>"},  // step two counts letter case
        {"<span class=\"x\">A</span> and <span>B</span>", "A and B"},
        {"<font color=red>red</font> and <FONT size=2>big</FONT>", "red and big"},
        {"<SPAN style='c'>t</SPAN>", "t"},
        {"<spa<span x>n y>z", "z"},  // a removal forms a tag, which goes too
        {"<spanish>x", "<spanish>x"},
        {"<span", "<span"},
        {"a &amp; b &LT;c&Gt;", "a & b <c>"},
        {"&amp;lt;b&GT;", "<b>"},
        {"plain ✓ 日本", "plain ✓ 日本"},
        {"<span class=\"é\">日本</span>語 👍<font\tface=x>ü</font>", "日本語 👍ü"},
        {"<span\u00e9>x", "<span\u00e9>x"},  // "é" continues the word: no span tag
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::replaceHtmlWithBBCode(c.in), c.out) << c.in;
}

// The greedy `<span .*>` ran to the last ">" of the line and took the text
// between two tags with it.
TEST(NSStringZubrikTest, ReplaceHtmlKeepsTextBetweenTags) {
    EXPECT_EQ(Z::replaceHtmlWithBBCode("<span class=\"q\">first</span> middle <span class=\"r\">last</span>"),
              "first middle last");
    EXPECT_EQ(Z::replaceHtmlWithBBCode("<font size=\"2\">one</font> two <font color=\"red\">three</font>"),
              "one two three");
}

TEST(NSStringZubrikTest, ReplaceHtmlOnLongHostileTextFinishes) {
    // 50,000 openings without a ">" must come back unchanged. Looking for the end anew from each
    // of them would be quadratic.
    std::string unterminated;
    for (int i = 0; i < 50000; ++i) unterminated += "<span ";
    EXPECT_EQ(Z::replaceHtmlWithBBCode(unterminated), unterminated);
    // Every removal forms the next tag: "<spa<spa<span>n>n>".
    const int depth = 20000;
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<spa";
    nested += "<span>";
    for (int i = 0; i < depth; ++i) nested += "n>";
    // Removing the inner "<span>" joins "<spa" and "n>" into the next one, so 20,001 tags go in
    // turn. The word behind them must survive.
    EXPECT_EQ(Z::replaceHtmlWithBBCode(nested + "end"), "end");
}

// ---- comparisons and forum addresses ----------------------------------------------------------------

TEST(NSStringZubrikTest, IsEqualToStringCaseInsensitive) {
    EXPECT_TRUE(Z::isEqualToStringCaseInsensitive("ABC", "abc"));
    EXPECT_TRUE(Z::isEqualToStringCaseInsensitive("ÄÖÜ", "äöü"));
    EXPECT_TRUE(Z::isEqualToStringCaseInsensitive("", ""));
    EXPECT_FALSE(Z::isEqualToStringCaseInsensitive("a", "b"));
    EXPECT_FALSE(Z::isEqualToStringCaseInsensitive("abc", "abcd"));
}

TEST(NSStringZubrikTest, GetForumUrl) {
    const std::vector<TextCase> cases = {
        {"forum.example.com", "http://forum.example.com/"},
        {"https://x.com/", "https://x.com/"},
        {"http://x.com", "http://x.com/"},
        {"http://x.com/forum/", "http://x.com/forum/"},
        {"HTTP://X.com/", "HTTP://X.com/"},  // the scheme test ignores letter case
        {"Https://x.com", "Https://x.com/"},
        {"httpx.com", "http://httpx.com/"},
        {"ftp://x.com", "http://ftp://x.com/"},
        {"", "http://"},
    };
    for (const auto& c : cases) EXPECT_EQ(Z::getForumUrl(c.in), c.out) << c.in;
}

}  // namespace
