// URL patterns: texts, specificity, selector deduction, arguments, matching
// and generated addresses.
#include <gtest/gtest.h>

#include <climits>

#include "NavigatorTestSupport.h"
#include "toolkit/loading/NSObjectKXCategory.h"

using loadtest::Screen;
using loadtest::screenClass;
using T = KXURLArgType;

namespace {

// Sets the address and then compiles, which is when the selector is settled against the class. The
// methods must therefore be on cls before the call.
KXURLNavigatorPatternPtr compiled(const std::string& url, KXURLTargetClassPtr cls,
                                  int32_t mode = KXNavigationModeCreate) {
    auto pattern = std::make_shared<KXURLNavigatorPattern>(std::move(cls), mode);
    pattern->setURL(url);
    pattern->compile();
    return pattern;
}

// Creates straight from the pattern without calling matchURL first, so the caller has to pass an
// address that fits. Null means that nothing was made or that the object is not a Screen.
std::shared_ptr<Screen> make(const KXURLNavigatorPattern& pattern, const std::string& url,
                             const KXURLQuery* query = nullptr) {
    return std::dynamic_pointer_cast<Screen>(pattern.createObjectFromURL(url, KXURLParts::parse(url), query));
}

}  // namespace

TEST(KXURLPatternText, WildcardsAreParenthesisedNames) {
    struct Case {
        const char* text;
        bool wildcard;
        const char* name;
    } cases[] = {
        {"(id)", true, "id"},   {"(id:)", true, "id"}, {"()", true, ""},       {"(:)", true, ""},
        {"(a:b)", true, "a:b"}, {"(", false, "("},     {")", false, ")"},      {"x(id)", false, "x(id)"},
        {"(id", false, "(id"},  {"id)", false, "id)"}, {"user", false, "user"},
    };
    for (const auto& c : cases) {
        // The parentheses must be the first and last characters, and one colon before the closing
        // one is dropped: "(id:)" gives "id", while the inner colon of "(a:b)" stays. A single "("
        // is too short to be a pair and remains a literal.
        KXURLPatternTextPtr text = KXURLPattern::parseText(c.text);
        if (c.wildcard) {
            auto* w = dynamic_cast<KXURLWildcard*>(text.get());
            ASSERT_NE(w, nullptr) << c.text;
            EXPECT_EQ(w->name, c.name) << c.text;
            EXPECT_TRUE(w->match("anything"));
        } else {
            auto* l = dynamic_cast<KXURLLiteral*>(text.get());
            ASSERT_NE(l, nullptr) << c.text;
            EXPECT_EQ(l->name, c.name);
            EXPECT_TRUE(l->match(c.name));
            // The extra letter shows that a literal has to equal the whole text and not just its
            // beginning.
            EXPECT_FALSE(l->match(std::string(c.name) + "x"));
        }
    }
    // Literals compare case and all.
    EXPECT_FALSE(KXURLPattern::parseText("User")->match("user"));
}

TEST(KXURLPattern, SpecificityCountsLiteralsTwiceAndWildcardsOnce) {
    auto cls = screenClass();
    EXPECT_EQ(compiled("x://a/(id)", cls)->specificity(), 3);
    EXPECT_EQ(compiled("x://a/b", cls)->specificity(), 4);
    EXPECT_EQ(compiled("x://a", cls)->specificity(), 2);
    // host 2, segment 1, query values 1 and 2, fragment 1
    EXPECT_EQ(compiled("x://a/(b)?q=(v)&r=lit#(f)", cls)->specificity(), 7);
    // The root slash and empty segments are no texts.
    EXPECT_EQ(compiled("x://a/", cls)->path().size(), 1u);
    EXPECT_EQ(compiled("x://a//b/", cls)->path().size(), 2u);
}

TEST(KXURLPattern, SelectorFollowsTheWildcardNames) {
    // path names first, then the query's in the order written, then the fragment's
    auto full = screenClass({{"name:page:anchor:", {T::Object, T::Integer, T::Object}}});
    auto p = compiled("zb://user/(name)?page=(page)#(anchor)", full);
    EXPECT_EQ(p->selector(), "name:page:anchor:");
    EXPECT_EQ(p->argumentCount(), 3);

    // Without the plain form, the one with a final query part.
    auto withQuery = screenClass({{"name:query:", {T::Object, T::Object}}});
    // The class has no "name:", so the name with "query:" added is tried next and found.
    EXPECT_EQ(compiled("zb://user/(name)", withQuery)->selector(), "name:query:");

    // Neither: no selector; the class's plain instance is made.
    auto plain = screenClass({{"other:", {T::Object}}});
    // No usable name: the class's plain instance comes out untouched.
    struct Case {
        const char* url;
        const char* selector;
        int32_t argumentCount;
    } cases[] = {
        {"zb://user/(name)", "", 0},                          // neither "name:" nor "name:query:"
        {"zb://about", kKXInitWithNavigatorURLQuery, 2},      // no names: the navigator's form
        {"zb://user/()", kKXInitWithNavigatorURLQuery, 2},    // a nameless wildcard gives no argument
    };
    // A name without a fitting method leaves the selector empty with no arguments, while a pattern
    // without usable names takes the navigator's form with two.
    for (const auto& c : cases) {
        auto pattern = compiled(c.url, plain);
        EXPECT_EQ(pattern->selector(), c.selector) << c.url;
        EXPECT_EQ(pattern->argumentCount(), c.argumentCount) << c.url;
        auto made = make(*pattern, c.url);
        ASSERT_NE(made, nullptr) << c.url;
        // This is the screen's record, not the pattern's selector. It stays empty even where the
        // pattern names the navigator's form, because the class's plain instance is made.
        EXPECT_EQ(made->selector, "") << c.url;
    }

    // A selector given beforehand is kept.
    auto given = std::make_shared<KXURLNavigatorPattern>(full, KXNavigationModeCreate);
    // The selector has to be set before compile(). Deduced from this address it would be
    // "page:name:", which the class does not have.
    given->setSelector("name:page:anchor:");
    given->setURL("zb://u/(page)/(name)");
    given->compile();
    EXPECT_EQ(given->selector(), "name:page:anchor:");
    // Values are placed by name and not by position: the path gives 7 and then "ann", but the
    // selector puts name first, so argument 0 is "ann" and argument 1 is 7.
    auto reordered = make(*given, "zb://u/7/ann");
    ASSERT_NE(reordered, nullptr);
    ASSERT_NE(reordered->arg<std::string>(0), nullptr);
    EXPECT_EQ(*reordered->arg<std::string>(0), "ann");
    ASSERT_NE(reordered->arg<int>(1), nullptr);
    EXPECT_EQ(*reordered->arg<int>(1), 7);
}

TEST(KXURLPattern, BothSpellingsOfANameFillTheSameArgument) {
    auto cls = screenClass({{"id:", {T::Integer}}});
    // The colon inside the parentheses is dropped when the text is parsed, so both spellings lead
    // to "id:" and to the integer 42.
    for (const char* url : {"x://a/(id)", "x://a/(id:)"}) {
        auto p = compiled(url, cls);
        EXPECT_EQ(p->selector(), "id:") << url;
        auto s = make(*p, "x://a/42");
        ASSERT_NE(s, nullptr) << url;
        ASSERT_NE(s->arg<int>(0), nullptr) << url;
        EXPECT_EQ(*s->arg<int>(0), 42) << url;
    }
}

TEST(KXURLPattern, ArgumentsTakeTheirMethodsTypes) {
    auto cls = screenClass({{"b:i:l:f:d:o:", {T::Bool, T::Integer, T::LongLong, T::Float, T::Double, T::Object}}});
    auto p = compiled("x://h/(b)/(i)/(l)/(f)/(d)/(o)", cls);
    // The types come from the method and not from the look of the text. 9000000000 is above
    // 2147483647, the largest 32-bit int, so it would not survive being read as a plain integer.
    auto s = make(*p, "x://h/yes/-12/9000000000/1.5/2.25/hello%20there");
    ASSERT_NE(s, nullptr);
    // Each arg() gives a pointer that is null when no value of that type is there. Checking the
    // six together ends the test before a null is dereferenced below.
    ASSERT_TRUE(s->arg<bool>(0) && s->arg<int>(1) && s->arg<long long>(2) && s->arg<float>(3) && s->arg<double>(4) &&
                s->arg<std::string>(5));
    EXPECT_TRUE(*s->arg<bool>(0));
    EXPECT_EQ(*s->arg<int>(1), -12);
    EXPECT_EQ(*s->arg<long long>(2), 9000000000LL);
    EXPECT_FLOAT_EQ(*s->arg<float>(3), 1.5f);
    EXPECT_DOUBLE_EQ(*s->arg<double>(4), 2.25);
    // Path segments arrive decoded.
    EXPECT_EQ(*s->arg<std::string>(5), "hello there");
}

TEST(KXURLArgumentText, ConversionsReadTheLeadingValue) {
    // Leading spaces, a sign and zeros are passed over, and the next character decides: y or t in
    // either case, or a digit from 1 to 9, is true. So " 007" reaches 7 and is true, while "000"
    // runs out and is false.
    struct BoolCase {
        const char* text;
        bool value;
    } bools[] = {{"Y", true},   {"yes", true},  {"t", true},   {"True", true}, {"1", true},   {" 007", true},
                 {"-3", true},  {"0", false},   {"000", false}, {"no", false},  {"", false},   {"false", false},
                 {" ", false},  {"abc", false}};
    for (const auto& c : bools) EXPECT_EQ(KXURLArgumentText::boolValue(c.text), c.value) << c.text;

    // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives
    // 0. Values beyond the int range are held at its ends and do not wrap.
    struct IntCase {
        const char* text;
        long long value;
    } ints[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+5", 5}, {"", 0}, {"99999999999", INT_MAX},
                {"-99999999999", INT_MIN}};
    for (const auto& c : ints) EXPECT_EQ(KXURLArgumentText::intValue(c.text), c.value) << c.text;
    EXPECT_EQ(KXURLArgumentText::longLongValue("99999999999"), 99999999999LL);
    // The same limit applies one size up: twenty nines do not fit in 64 bits and give the nearest
    // end of the range.
    EXPECT_EQ(KXURLArgumentText::longLongValue("99999999999999999999"), LLONG_MAX);
    EXPECT_EQ(KXURLArgumentText::longLongValue("-99999999999999999999"), LLONG_MIN);
    EXPECT_DOUBLE_EQ(KXURLArgumentText::doubleValue(" 2.5kg"), 2.5);
    EXPECT_DOUBLE_EQ(KXURLArgumentText::doubleValue("+1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(KXURLArgumentText::doubleValue("x"), 0.0);
    // An argument without a type gets no value at all, which differs from an empty text.
    EXPECT_FALSE(KXURLArgumentText::convert("x", T::None).has_value());
}

TEST(KXURLPattern, QueryParametersFillNamedArgumentsAndTheRestGoesLast) {
    auto cls = screenClass({{"term:query:", {T::Object, T::Object}}});
    // Only q has a wildcard, so term is the one name. The class has no "term:", and the form with
    // a final "query:" is used, which makes room for leftover parameters.
    auto p = compiled("x://search?q=(term)&kind=posts", cls);
    EXPECT_EQ(p->selector(), "term:query:");
    KXURLQuery caller{{"sort", std::string("new")}, {"page", std::string("caller")}};
    // q fills term after decoding. page is not named by the pattern and goes to the rest, where
    // the caller's entry replaces the 2. kind is dropped although "topics" differs from the
    // pattern's "posts".
    auto s = make(*p, "x://search?q=hello%20world&page=2&kind=topics", &caller);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->arg<std::string>(0), nullptr);
    EXPECT_EQ(*s->arg<std::string>(0), "hello world");
    // Parameters the pattern does not name, with the caller's entries (which
    // win); a literal parameter fills nothing and is not passed on either.
    const KXURLQuery* rest = s->arg<KXURLQuery>(1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->text("page"), "caller");
    EXPECT_EQ(rest->text("sort"), "new");
    EXPECT_FALSE(rest->has("kind"));
    EXPECT_FALSE(rest->has("q"));

    // Query parameters play no part in matching.
    EXPECT_TRUE(p->matchURL(KXURLParts::parse("x://search")));
    EXPECT_TRUE(p->matchURL(KXURLParts::parse("x://search?other=1")));
    // Nothing left over and nothing from the caller: the last argument stays unset.
    auto bare = make(*p, "x://search?q=a");
    ASSERT_NE(bare, nullptr);
    // The argument is unset, not an empty query, so a method has to test for a value before
    // reading it.
    EXPECT_FALSE(bare->arguments[1].has_value());
}

TEST(KXURLPattern, TheLeftoverQueryGoesIntoTheLastArgumentOnlyWhileOneIsUnset) {
    // Both arguments are filled from the path, and the method has no final query part. z=3 and the
    // caller's entry therefore have no place to go, and argument 1 keeps its "2".
    auto cls = screenClass({{"a:b:", {T::Object, T::Object}}});
    auto p = compiled("x://h/(a)/(b)", cls);
    KXURLQuery caller{{"k", std::string("v")}};
    auto full = make(*p, "x://h/1/2?z=3", &caller);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(*full->arg<std::string>(1), "2");
}

TEST(KXURLPattern, TheCatchAllGetsTheAddressAndTheCallersQuery) {
    auto web = screenClass({{kKXInitWithNavigatorURLQuery, {T::Object, T::Object}}});
    auto p = compiled("*", web);
    EXPECT_TRUE(p->isUniversal());
    EXPECT_EQ(p->selector(), kKXInitWithNavigatorURLQuery);
    KXURLQuery caller{{"request", std::string("r")}};
    // The catch-all takes nothing apart: the first argument is the address as given, with its own
    // query still in it, and the second carries the caller's entries.
    auto s = make(*p, "https://example.com/a?b=c", &caller);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s->arg<std::string>(0), "https://example.com/a?b=c");
    ASSERT_NE(s->arg<KXURLQuery>(1), nullptr);
    EXPECT_EQ(s->arg<KXURLQuery>(1)->text("request"), "r");
    auto noQuery = make(*p, "https://example.com/");
    // Without a query from the caller, the second argument stays unset.
    EXPECT_FALSE(noQuery->arguments[1].has_value());
}

TEST(KXURLPattern, MatchingNeedsSchemeHostAndEveryPart) {
    auto cls = screenClass({{"id:", {T::Object}}, {"h:", {T::Object}}});
    auto host = compiled("x://(h)", cls);
    auto two = compiled("x://a/(id)", cls);
    struct Case {
        const char* url;
        bool hostOnly;
        bool twoParts;
    } cases[] = {
        {"x://a", true, false},      {"x://a/", true, false},  {"x://a/b", false, true},
        {"x://a/b/", false, true},   {"x://a/b/c", false, false}, {"X://a/b", false, false},
        {"y://a/b", false, false},   {"x:a/b", false, false},  {"a/b", false, false},
        {"x://a b", false, false},   {"x://user@a:80/b", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host->matchURL(KXURLParts::parse(c.url)), c.hostOnly) << c.url;
        EXPECT_EQ(two->matchURL(KXURLParts::parse(c.url)), c.twoParts) << c.url;
    }
}

TEST(KXURLPattern, FragmentsMatchOnlyFragments) {
    auto cls = screenClass({{"anchor:", {T::Object}}});
    auto withFragment = compiled("x://a#(anchor)", cls);
    auto literalFragment = compiled("x://a#top", cls);
    auto without = compiled("x://a", cls);
    EXPECT_TRUE(withFragment->isFragment());
    EXPECT_TRUE(withFragment->matchURL(KXURLParts::parse("x://a#top")));
    EXPECT_TRUE(withFragment->matchURL(KXURLParts::parse("x://a#")));
    EXPECT_FALSE(withFragment->matchURL(KXURLParts::parse("x://a")));
    EXPECT_TRUE(literalFragment->matchURL(KXURLParts::parse("x://a#top")));
    EXPECT_FALSE(literalFragment->matchURL(KXURLParts::parse("x://a#bottom")));
    // The separation works both ways: a pattern without a fragment refuses an address that has
    // one, even when scheme and host agree.
    EXPECT_FALSE(without->matchURL(KXURLParts::parse("x://a#top")));
    EXPECT_TRUE(without->matchURL(KXURLParts::parse("x://a")));
}

TEST(KXURLParts, SplitsAsWritten) {
    // Scheme and host keep their letter case and the port is not part of the host. %62 is decoded
    // to b, and the slash before the question mark adds no segment.
    KXURLParts p = KXURLParts::parse("Zb://Forum.Example:8080/a/%62/?x=1#Frag");
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(*p.scheme, "Zb");
    EXPECT_EQ(*p.host, "Forum.Example");
    EXPECT_EQ(p.pathSegments, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*p.query, "x=1");
    EXPECT_EQ(*p.fragment, "Frag");

    KXURLParts mail = KXURLParts::parse("mailto:a@b.c");
    EXPECT_EQ(*mail.scheme, "mailto");
    EXPECT_FALSE(mail.host);

    // Without a scheme and its double slash, the leading name is not taken for a host, however
    // much it looks like one.
    KXURLParts relative = KXURLParts::parse("example.com/page#top");
    EXPECT_FALSE(relative.scheme);
    EXPECT_FALSE(relative.host);
    EXPECT_EQ(*relative.fragment, "top");

    KXURLParts fragmentOnly = KXURLParts::parse("#top");
    EXPECT_FALSE(fragmentOnly.scheme);
    EXPECT_EQ(*fragmentOnly.fragment, "top");

    // A space in the host makes the address invalid. With a line break, or a scheme that starts
    // with a digit, no scheme is reported.
    EXPECT_FALSE(KXURLParts::parse("http://a b/").valid);
    EXPECT_FALSE(KXURLParts::parse("http://a\n/").scheme);
    EXPECT_FALSE(KXURLParts::parse("1x://a").scheme);
}

// ---------------------------------------------------------------- generators

namespace {

// An object whose class names and values are set by the test. The names run from its own class to
// its base, and the generator tries them in that order.
class Member : public KXURLObject {
public:
    std::vector<std::string> classes{"Member", "Person"};
    std::map<std::string, std::string> values;
    std::vector<std::string> URLClassNames() const override { return classes; }
    // An unknown key gives nullopt and not an empty text, which lets the generator give up on the
    // address instead of leaving a gap in it.
    std::optional<std::string> URLValueForKey(std::string_view key) const override {
        auto it = values.find(std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

// URLValue takes no map as an argument, so the tests register their patterns on the fixture's
// map(), where the generator finds them.
class GeneratorTest : public loadtest::NavigatorTest {};

}  // namespace

TEST_F(GeneratorTest, AnObjectsAddressComesFromTheFirstClassWithAPattern) {
    Member m;
    m.values = {{"userId", "42"}, {"tab", "posts"}, {"name", "ann"}};
    EXPECT_EQ(NSObjectKXCategory::URLValue(m), std::nullopt);

    map().fromToURL("Person", "zb://person/(userId)");
    // Member has no mapping yet, so the search goes on to the second class name, Person.
    EXPECT_EQ(NSObjectKXCategory::URLValue(m), "zb://person/42");
    // The object's own class comes before its base class.
    map().fromToURL("Member", "zb://member/(userId)?tab=(tab)#(name)");
    EXPECT_EQ(NSObjectKXCategory::URLValue(m), "zb://member/42?tab=posts#ann");
    EXPECT_EQ(m.URLValue(), "zb://member/42?tab=posts#ann");
    // A named mapping is looked up by its name only.
    EXPECT_EQ(NSObjectKXCategory::URLValueWithName(m, "avatar"), std::nullopt);
    map().fromNameToURL("Person", "avatar", "zb://avatar/(userId)");
    // The named search also moves on to Person, although Member has an unnamed mapping of its own
    // by now.
    EXPECT_EQ(NSObjectKXCategory::URLValueWithName(m, "avatar"), "zb://avatar/42");
    // A later registration replaces.
    map().fromToURL("Member", "zb://m/(userId)");
    EXPECT_EQ(m.URLValue(), "zb://m/42");
}

TEST_F(GeneratorTest, ValuesCannotAddPartsAndMissingValuesGiveNoAddress) {
    Member m;
    m.values = {{"userId", "a/b?c=d&e#f g%"}};
    map().fromToURL("Person", "zb://person/(userId)?again=(userId)");
    // Escaping depends on the place. In the path, / and ? become %2F and %3F while = stays; in the
    // query, = becomes %3D while / and ? stay. In both, &, #, the space and % are escaped, so a
    // value cannot start a new part.
    EXPECT_EQ(m.URLValue(), "zb://person/a%2Fb%3Fc=d%26e%23f%20g%25?again=a/b?c%3Dd%26e%23f%20g%25");
    // The generated address reads back to the same value.
    auto cls = screenClass({{"userId:", {T::Object}}});
    map().fromToViewController("zb://person/(userId)", cls);
    // The path is split before it is decoded, so %2F does not cut the value into two segments. The
    // again parameter plays no part in matching, and the one argument is already filled from the
    // path.
    auto screenMade = std::dynamic_pointer_cast<Screen>(map().objectForURL(*m.URLValue()));
    ASSERT_NE(screenMade, nullptr);
    EXPECT_EQ(*screenMade->arg<std::string>(0), "a/b?c=d&e#f g%");

    Member missing;
    missing.values = {{"other", "1"}};
    EXPECT_EQ(missing.URLValue(), std::nullopt);
}
