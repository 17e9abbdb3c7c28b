/*
 * Exercises core::Regex through GoogleTest: compiling, searching, whole matches, capture offsets,
 * replacing, splitting, escaping, match limits and use from several threads. Most tests get their
 * regex from compiled(), which records a failed compile and hands back a usable object, then
 * compare one operation's result with a literal. Compile and match failures are expected as values
 * with a code and a message, so a result is checked with ok() wherever failure is the point.
 * Subjects are UTF-8, and offsets are checked both in bytes and in characters. The file keeps no
 * state between tests.
 */
#include "core/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using core::Regex;

namespace {

// A gtest ASSERT can't be used here because it returns void, so a bad pattern is recorded with
// EXPECT and replaced by an empty Regex. That object matches nothing, so the calling test carries
// on instead of reading the value of a failed result.
Regex compiled(std::string_view pattern, unsigned flags = Regex::None) {
    auto r = Regex::compile(pattern, flags);
    EXPECT_TRUE(r.ok()) << pattern << ": " << r.error().message;
    return r.ok() ? r.value() : Regex();
}

}  // namespace

TEST(Regex, CompileErrorIsAValue) {
    // In order: an unclosed group, an unclosed class, a quantifier with nothing to repeat, a group
    // name used twice, and a trailing backslash.
    for (const char* bad : {"(", "a[b", "*a", "(?<n>a)(?<n>b)", "\\"}) {
        auto r = Regex::compile(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().domain, core::kRegexErrorDomain);
        EXPECT_EQ(r.error().code, Regex::CompileFailed);
        EXPECT_NE(r.error().message.find("offset"), std::string::npos);
    }
    // An invalid UTF-8 pattern is refused, not crashed on.
    EXPECT_FALSE(Regex::compile("a\xFF").ok());
}

TEST(Regex, EmptyRegexMatchesNothing) {
    Regex none;
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(none.matches("anything"));
    // Searching with an empty regex is a successful result holding a match that wasn't found, not
    // an error; replaceAll and split likewise succeed and give the text back unchanged.
    EXPECT_FALSE(none.search("x")->found());
    EXPECT_EQ(none.replaceAll("abc", "x").value(), "abc");
    EXPECT_EQ(none.split("abc").value(), std::vector<std::string>{"abc"});
}

// Hyphens next to class escapes are literal, as Perl reads them.
TEST(Regex, HyphenBesideClassEscapesIsLiteral) {
    struct Case {
        const char* pattern;
        const char* text;
        // Expected result of matchesWhole. In the bracket case, the range from [ (0x5B) to ]
        // (0x5D) takes in the backslash (0x5C), so all three characters of the text match. In the
        // negated cases the literal hyphen joins the excluded set, which is why "a-" fails.
        bool whole;
    } cases[] = {
        {"[\\w-\\d]+", "ab-12", true},
        {"[\\w-\\d]+", "ab 12", false},
        {"[a-\\d]+", "a-5", true},
        {"[a-\\d]+", "b", false},             // no range a..something
        {"[\\d-z]+", "1-z", true},
        {"[\\d-z]+", "y", false},
        {"[a-z-\\d]+", "q-7", true},
        {"[[:alpha:]-z]+", "Q-z", true},
        {"[\\p{L}-\\d]+", "\xC3\xA9-3", true},
        {"[a-c]+", "abc", true},              // ordinary ranges untouched
        {"[a-c]+", "-", false},
        {"[\\w-]+", "a-b", true},
        {"[\\[-\\]]+", "[\\]", true},         // escaped brackets keep their range
        {"\\Q[\\w-\\d]\\E", "[\\w-\\d]", true},  // quoted text is not a class
        {"[^\\s-\\d]+", "ab", true},
        {"[^\\s-\\d]+", "a-", false},
    };
    for (const auto& c : cases) {
        const Regex re = compiled(c.pattern);
        // A plain search would be too weak here: "ab 12" contains a matching run, and only the
        // whole-text check shows that the space is outside the class.
        EXPECT_EQ(re.matchesWhole(c.text), c.whole) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, UnicodeClassesAndCaseInsensitive) {
    EXPECT_TRUE(compiled("^\\w+$").matches("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"));  // Arabic word
    EXPECT_TRUE(compiled("^\\w+$").matches("\xE4\xB8\xAD\xE6\x96\x87"));                  // CJK
    EXPECT_TRUE(compiled("^\\d+$").matches("\xD9\xA3\xD9\xA4"));                          // Arabic-Indic digits
    EXPECT_TRUE(compiled("^\\s$").matches("\xE3\x80\x80"));                               // ideographic space
    // The two letters differ in their second byte (0xA9 against 0x89), so folding ASCII letters
    // alone would miss this; the next line shows that the flag is what makes it match.
    EXPECT_TRUE(compiled("\xC3\xA9t\xC3\xA9", Regex::CaseInsensitive).matches("\xC3\x89T\xC3\x89"));
    EXPECT_FALSE(compiled("\xC3\xA9t\xC3\xA9").matches("\xC3\x89T\xC3\x89"));
    EXPECT_TRUE(compiled("<SPAN .*>", Regex::CaseInsensitive).matches("x<span class=a>y"));
    EXPECT_TRUE(compiled("^.$").matches("\xF0\x9F\x91\x8D"));  // one character, four bytes
}

TEST(Regex, DotAllAndMultiline) {
    EXPECT_FALSE(compiled("a.b").matches("a\nb"));
    EXPECT_TRUE(compiled("a.b", Regex::DotAll).matches("a\nb"));
    EXPECT_FALSE(compiled("^b").matches("a\nb"));
    EXPECT_TRUE(compiled("^b", Regex::Multiline).matches("a\nb"));
    // Greedy ".*" runs to the last '>' of the line only.
    const Regex span = compiled("<span .*>", Regex::CaseInsensitive);
    // The match covers "<span a>x</span>": the dot won't cross the newline, so the '>' after z is
    // out of reach and the rest of the text stays.
    EXPECT_EQ(span.replaceAll("<span a>x</span> y\nz>", "").value(), " y\nz>");
}

TEST(Regex, SearchWithCapturesAndOffsets) {
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87 id=42 name=bob";  // 中文 id=42 name=bob
    const Regex re = compiled("id=(\\d+) (?<key>\\w+)=(?<value>\\w+)(x)?");
    // Named groups are counted along with numbered ones, and so is the optional last group that
    // takes no part in this match; group 0 is not counted.
    EXPECT_EQ(re.captureCount(), 4u);
    auto r = re.search(text);
    ASSERT_TRUE(r.ok());
    const Regex::Match& m = r.value();
    ASSERT_TRUE(m.found());
    EXPECT_EQ(m[0], "id=42 name=bob");
    // Two three-byte characters and a space come first, so the match starts at byte 7 but at
    // character 3. Its 14 ASCII characters then put charEnd at 17.
    EXPECT_EQ(m.begin(), 7u);
    EXPECT_EQ(m.group(0).charBegin, 3u);
    EXPECT_EQ(m.group(0).charEnd, 17u);
    EXPECT_EQ(m[1], "42");
    EXPECT_EQ(m.group(1).begin, 10u);
    EXPECT_EQ(m.group(1).charBegin, 6u);
    EXPECT_EQ(m.group("key").text, "name");
    EXPECT_EQ(m.group("value").text, "bob");
    // An optional group that was skipped reads as empty text, so only the matched flag tells it
    // from a group that captured nothing. Unknown names and numbers out of range give an unmatched
    // group too.
    EXPECT_FALSE(m.group(4).matched);
    EXPECT_EQ(m[4], "");
    EXPECT_FALSE(m.group("nosuch").matched);
    EXPECT_FALSE(m.group(99).matched);

    // Searching from an offset.
    const Regex digit = compiled("\\d");
    // The offset says where to start, but positions still count from the start of the text: from 2
    // the search passes 'b' and reports 3. Starting at the end or beyond it gives no match.
    EXPECT_EQ(digit.find("a1b2", 2)->begin(), 3u);
    EXPECT_FALSE(digit.find("a1b2", 4).has_value());
    EXPECT_FALSE(digit.find("a1b2", 99).has_value());
}

TEST(Regex, FindAllIncludingEmptyMatches) {
    const Regex words = compiled("\\w+");
    auto all = words.findAll("one, two\xE2\x80\x94three");
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[2][0], "three");
    // The dash takes three bytes but counts as one character, so "three" is at character 9
    // although it starts at byte 11.
    EXPECT_EQ((*all)[2].group(0).charBegin, 9u);

    // Empty matches advance one character at a time, never splitting one.
    auto empties = compiled("x*").findAll("a\xE4\xB8\xAD");
    ASSERT_TRUE(empties.ok());
    ASSERT_EQ(empties->size(), 3u);
    // The empty matches fall at bytes 0, 1 and 4: before 'a', before the three-byte character, and
    // at the end of the text.
    EXPECT_EQ((*empties)[1].begin(), 1u);
    EXPECT_EQ((*empties)[2].begin(), 4u);
    EXPECT_EQ((*empties)[2].group(0).charBegin, 2u);
}

// The template rules covered are $n, ${n} and ${name}, with $$ for a literal dollar and a lone
// trailing $ kept as it is. Braces end the number early, so "${1}1" is group 1 followed by a 1.
// Groups that are missing or didn't take part expand to nothing, so "$9" deletes each match.
TEST(Regex, ReplaceAllTemplates) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"(\\w+)@(\\w+)", "me@host you@there", "$2 at $1", "host at me there at you"},
        {"(?<y>\\d{4})-(?<m>\\d\\d)", "2013-03", "${m}/${y}", "03/2013"},
        {"(a)", "a", "${1}1", "a1"},
        {"(a)", "a", "$$1 costs $", "$1 costs $"},
        {"(a)|(b)", "ab", "[$1$2]", "[a][b]"},
        {"a", "aaa", "$9", ""},
        {"x*", "ab", "-", "-a-b-"},
        {"\\[b\\](.*?)\\[/b\\]", "[b]bold[/b] and [b]more[/b]", "<b>$1</b>", "<b>bold</b> and <b>more</b>"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD\xE6\x96\x87", "zh", "zh\xE6\x96\x87"},
    };
    for (const auto& c : cases) {
        auto r = compiled(c.pattern).replaceAll(c.text, c.replacement);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), c.expected) << c.pattern;
    }
    // The callback form inserts whatever the function returns for each match, so "22" is wrapped
    // once as a single match.
    auto upper = compiled("\\d+").replaceAll("a1b22", [](const Regex::Match& m) { return "<" + m[0] + ">"; });
    EXPECT_EQ(upper.value(), "a<1>b<22>");
}

// Separators at either end leave empty pieces, while an empty pattern cuts between characters
// without adding empty pieces at the ends. Empty text gives one empty piece, and text captured by
// a group in the separator is not added to the result.
TEST(Regex, Split) {
    struct Case {
        const char* pattern;
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {",\\s*", "a, b,c", {"a", "b", "c"}},
        {",", ",a,", {"", "a", ""}},
        {"", "abc", {"a", "b", "c"}},
        {"x", "", {""}},
        {"(-)", "a-b", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(compiled(c.pattern).split(c.text).value(), c.pieces) << c.pattern;
}

TEST(Regex, InvalidUtf8SubjectIsSafe) {
    const Regex re = compiled("b+");
    // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
    auto m = re.search("a\xFF\xC3" "bb\xE4");
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m->found());
    EXPECT_EQ(m->begin(), 3u);
    // Each stray byte counts as one character, so the byte and character offsets agree here. On
    // the next line the dot matches none of the invalid bytes.
    EXPECT_EQ(m->group(0).charBegin, 3u);
    EXPECT_EQ(compiled(".").findAll("\xFF\xFE")->size(), 0u);
}

TEST(Regex, WholeMatchForEmailPattern) {
    const Regex email = compiled("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
    EXPECT_TRUE(email.matchesWhole("first.last+tag@example.co.uk"));
    EXPECT_FALSE(email.matchesWhole("x first@example.com"));
    EXPECT_FALSE(email.matchesWhole("first@example.museum"));
    EXPECT_TRUE(email.matches("x first@example.com"));
}

// Exponential backtracking must end in an error, not hang.
TEST(Regex, CatastrophicBacktrackingHitsItsLimit) {
    const Regex evil = compiled("^(a+)+$");
    // The run of 40 letters can be divided among the repeats in 2^39 ways, and the final '!' makes
    // each of them fail.
    const std::string text = std::string(40, 'a') + "!";
    auto r = evil.search(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, Regex::LimitExceeded);
    // A bool has no room for an error, so reaching the limit reads as no match here; callers that
    // must tell the two apart need search, as above.
    EXPECT_FALSE(evil.matches(text));
    EXPECT_FALSE(evil.replaceAll(text, "x").ok());
    EXPECT_FALSE(evil.findAll(text).ok());
    // The same pattern still works on a text that matches.
    EXPECT_TRUE(evil.matches(std::string(40, 'a')));

    const Regex nested = compiled("(x+x+)+[yz]");
    EXPECT_FALSE(nested.search(std::string(60, 'x')).ok());
}

// Deep but ordinary matching (a repeated group over a long post) is not refused.
TEST(Regex, LongRepeatsWithinLimits) {
    const std::string longText(20000, 'a');
    EXPECT_TRUE(compiled("^(?:a|x)+$").matchesWhole(longText));
    auto m = compiled("(?:a|b)+c").search(std::string(20000, 'a') + "c");
    ASSERT_TRUE(m.ok()) << m.error().message;
    // The match takes all 20000 letters and the closing 'c', so its end offset is one past the
    // last byte.
    EXPECT_EQ(m->end(), 20001u);
    auto all = compiled("(?:.|\\n)+?!").findAll(std::string(30000, 'x') + "!");
    ASSERT_TRUE(all.ok()) << all.error().message;
    EXPECT_EQ(all->size(), 1u);
}

TEST(Regex, EscapeMakesALiteral) {
    const std::string literal = "a.b*c(d)[e]{f}|g?h+i^j$k\\l-m/#";
    const Regex re = compiled(Regex::escape(literal));
    // Escaping must round-trip: the compiled result matches exactly the text it came from,
    // including the multi-byte character checked below.
    EXPECT_TRUE(re.matchesWhole(literal));
    EXPECT_FALSE(re.matches("aXb"));
    EXPECT_TRUE(compiled(Regex::escape("\xE4\xB8\xAD.")).matchesWhole("\xE4\xB8\xAD."));
}

TEST(Regex, SharedAcrossThreads) {
    const Regex re = compiled("(\\d+)-(\\d+)");
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The regex and the counter are shared by reference, but t is copied because the loop
        // changes it while threads are running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string s = "x" + std::to_string(t) + "-" + std::to_string(i) + "y";
                auto m = re.find(s);
                if (m && (*m)[1] == std::to_string(t) && (*m)[2] == std::to_string(i)) ++good;
            }
        });
    }
    // Joining comes before the count is read and before the captured locals go away. Four threads
    // with 200 searches each must give 800; a wrong or missing capture leaves the total short.
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 800);
}
