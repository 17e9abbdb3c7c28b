/*
 * Checks how Set-Cookie fields become cookie records, which requests a record may go to, and how
 * records are written back as one Cookie field. The tests follow that path: a field and the
 * address that answered go into the parser, the record goes to the matcher with a target and a
 * time, and records are merged into a stored list of name and value pairs. Times are seconds since
 * the Unix epoch, held as double. The tests share no state, and those that need the current time
 * read it themselves.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "net/Cookies.h"
#include "net/Http.h"

using net::Cookie;
using net::CookiePair;
using net::Url;

namespace {

// The parse result is dereferenced unchecked, so pass only literals that are known to parse.
Url url(const char* text) { return *Url::parse(text); }

// Gives the current time on the same scale as a record's expiry, so that the two can be compared
// directly.
double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST(Cookies, ParsesAttributes) {
    // Only the first "=" splits name from value, so "abc=123" keeps its own. White space around
    // the parts is dropped, and the domain loses its leading dot and its capitals.
    auto c = net::parseSetCookie(
        " sid = abc=123 ; Path=/forum; Domain=.Example.com; Secure; HttpOnly; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
        url("https://www.example.com/forum/index.php"));
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "sid");
    EXPECT_EQ(c->value, "abc=123");
    EXPECT_EQ(c->domain, "example.com");
    EXPECT_FALSE(c->hostOnly);
    EXPECT_EQ(c->path, "/forum");
    EXPECT_TRUE(c->secure);
    EXPECT_TRUE(c->httpOnly);
    ASSERT_TRUE(c->expires);
    EXPECT_DOUBLE_EQ(*c->expires, 4116219494.0);  // 2100-06-09 10:18:14 UTC
}

TEST(Cookies, DefaultsComeFromTheRequest) {
    // With no attributes the host is taken in lower case and marked host-only. The path is the
    // request path up to its last slash, so "/a/b/page.php" gives "/a/b".
    auto c = net::parseSetCookie("lang=en", url("http://Forum.X.com/a/b/page.php"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->domain, "forum.x.com");
    EXPECT_TRUE(c->hostOnly);
    EXPECT_EQ(c->path, "/a/b");
    EXPECT_FALSE(c->expires);
    EXPECT_FALSE(c->secure);

    // A Path that doesn't start with "/" is ignored in favour of the default, here "/p" from
    // "/p/q".
    EXPECT_EQ(net::parseSetCookie("a=1; Path=relative", url("http://x.com/p/q"))->path, "/p");
    // The only slash of "/top" is the leading one, so the default is "/" and not an empty path.
    EXPECT_EQ(net::parseSetCookie("a=1", url("http://x.com/top"))->path, "/");
    EXPECT_EQ(net::parseSetCookie("a=", url("http://x.com/"))->value, "");
}

TEST(Cookies, MaxAgeWinsOverExpires) {
    // Read before parsing, because the expiry is the parser's own current time plus 100. The
    // tolerance of 5 seconds absorbs the time between the two readings.
    double before = wallNow();
    auto c = net::parseSetCookie("a=1; Max-Age=100; Expires=Wed, 09 Jun 2100 10:18:14 GMT", url("http://x.com/"));
    ASSERT_TRUE(c && c->expires);
    EXPECT_NEAR(*c->expires, before + 100, 5);

    // Zero still yields a record, only an expired one. A merge needs that record to know which
    // pairs to remove.
    auto gone = net::parseSetCookie("a=1; Max-Age=0", url("http://x.com/"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isExpired(wallNow()));
    // The lower-case spelling also shows that attribute names are matched without regard to case.
    auto neg = net::parseSetCookie("a=1; max-age=-5", url("http://x.com/"));
    EXPECT_TRUE(neg->isExpired(wallNow()));
    // A malformed Max-Age is ignored.
    EXPECT_FALSE(net::parseSetCookie("a=1; Max-Age=12x", url("http://x.com/"))->expires);
}

TEST(Cookies, OlderDateFormats) {
    // The three forms name the same second, so they must give the same number. The second has a
    // two-digit year, 94 read as 1994; the third pads the day with a blank and names no zone, yet
    // is read as UTC.
    EXPECT_DOUBLE_EQ(*net::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777.0);
    EXPECT_DOUBLE_EQ(*net::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777.0);
    EXPECT_DOUBLE_EQ(*net::parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777.0);
    EXPECT_FALSE(net::parseHttpDate("not a date"));
    EXPECT_FALSE(net::parseHttpDate(""));
}

TEST(Cookies, RefusesUnusableRecords) {
    Url from = url("http://forum.x.com/");
    EXPECT_FALSE(net::parseSetCookie("novalue", from));
    EXPECT_FALSE(net::parseSetCookie("=value", from));
    EXPECT_FALSE(net::parseSetCookie("", from));
    // Domains that do not cover the answering host.
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=other.com", from));
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=evilx.com", url("http://x.com/")));
    // A host may name itself or a parent, but not a name below it.
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=sub.forum.x.com", from));
    // "com" is a parent of forum.x.com, so the covering rule alone would let it through. It is
    // refused because such a cookie would go to every host under com.
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=com", from));
    // The host itself and its parent are fine.
    EXPECT_TRUE(net::parseSetCookie("a=1; Domain=forum.x.com", from));
    EXPECT_TRUE(net::parseSetCookie("a=1; Domain=x.com", from));
}

TEST(Cookies, ReadsEverySetCookieOfAnAnswer) {
    // The field names differ in case on purpose. The "broken" entry has no "=" and is skipped
    // without losing the ones after it, so four fields give three records in their order.
    net::Headers h;
    h.add("Content-Type", "text/xml");
    h.add("Set-Cookie", "sid=1; path=/");
    h.add("set-cookie", "lang=en");
    h.add("SET-COOKIE", "broken");
    h.add("Set-Cookie", "theme=dark; Expires=Wed, 09 Jun 2100 10:18:14 GMT");
    auto list = net::parseSetCookies(h, url("http://x.com/f/plexo.php"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "sid");
    EXPECT_EQ(list[1].name, "lang");
    EXPECT_EQ(list[2].name, "theme");
}

TEST(Cookies, OnlyMatchingHostsPathsAndSchemesGetACookie) {
    Cookie hostOnly = *net::parseSetCookie("a=1", url("http://forum.x.com/"));
    Cookie domain = *net::parseSetCookie("b=2; Domain=x.com; Path=/forum", url("http://forum.x.com/"));
    Cookie secure = *net::parseSetCookie("c=3; Secure", url("https://x.com/"));
    Cookie expired = *net::parseSetCookie("d=4; Max-Age=0", url("http://x.com/"));
    // Read after the records are parsed, so the Max-Age=0 record has already expired at this time.
    double t = wallNow();

    struct Case {
        const Cookie* cookie;
        const char* target;
        bool sent;
    } cases[] = {
        {&hostOnly, "http://forum.x.com/any", true},
        {&hostOnly, "http://FORUM.x.com/", true},
        {&hostOnly, "http://sub.forum.x.com/", false},  // host-only: no subdomains
        {&hostOnly, "http://x.com/", false},
        {&hostOnly, "http://forum.x.com.evil.net/", false},
        {&domain, "http://x.com/forum", true},
        {&domain, "http://www.x.com/forum/thread", true},
        {&domain, "http://evilx.com/forum", false},
        {&domain, "http://x.com.evil.net/forum", false},
        {&domain, "http://x.com/forums", false},  // path prefix must end at a "/"
        {&domain, "http://x.com/", false},
        {&secure, "https://x.com/", true},
        {&secure, "http://x.com/", false},
        {&expired, "http://x.com/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::cookieMatches(*c.cookie, url(c.target), t), c.sent) << c.cookie->name << " to " << c.target;
}

TEST(Cookies, HeaderJoinsInOrder) {
    // Pairs are joined by "; " with nothing after the last one, and an empty list gives an empty
    // string.
    std::vector<CookiePair> pairs{{"sid", "1"}, {"lang", "en"}};
    EXPECT_EQ(net::cookieHeader(pairs), "sid=1; lang=en");
    EXPECT_EQ(net::cookieHeader(std::vector<CookiePair>{}), "");
    std::vector<Cookie> records(2);
    records[0].name = "a";
    records[0].value = "x";
    records[1].name = "b";
    records[1].value = "";
    EXPECT_EQ(net::cookieHeader(records), "a=x; b=");
}

TEST(Cookies, MergeReplacesTheFirstSameNameOrAppends) {
    // The name "sid" stands here twice, to show that a merge without expiry touches the first of
    // them only.
    std::vector<CookiePair> list{{"sid", "1"}, {"lang", "en"}, {"sid", "old"}};
    std::vector<Cookie> incoming(3);
    incoming[0].name = "sid";
    incoming[0].value = "2";
    incoming[1].name = "SID";  // case counts: a different cookie
    incoming[1].value = "3";
    incoming[2].name = "theme";
    incoming[2].value = "dark";
    net::mergeCookies(list, incoming);
    // The new "sid" takes the first slot and "old" stays. "SID" and "theme" match nothing and are
    // appended in incoming order.
    std::vector<CookiePair> expected{{"sid", "2"}, {"lang", "en"}, {"sid", "old"}, {"SID", "3"}, {"theme", "dark"}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(net::cookieHeader(list), "sid=2; lang=en; sid=old; SID=3; theme=dark");
}

TEST(Cookies, ControlCharactersAreRefused) {
    const Url from = url("http://forum.x.com/");
    // Control characters are tried in the name, the value, Path and Domain, since one in an
    // attribute spoils the whole record too. The literal with \x01 is split because the hex escape
    // would otherwise take in the "b".
    const char* refused[] = {
        "sid=a\rb",        "sid=a\nb",           "sid=a\x01" "b",     "sid=a\x7f",
        "s\x1bid=1",       "sid=1; Path=/\r\n",  "sid=1; Domain=x.com\x02",
        "sid=a\tb",        "s\tid=1",            "sid=1; Path=/\x1b[2J",
    };
    for (const char* field : refused) {
        SCOPED_TRACE(field);
        EXPECT_FALSE(net::parseSetCookie(field, from));
    }
    // Tabs as white space around the parts are fine.
    auto c = net::parseSetCookie("\tsid=1\t;\tPath=/f\t", from);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value, "1");
    EXPECT_EQ(c->path, "/f");
    // The length of 7 is given because a plain literal would end at the null byte and leave
    // "sid=a", which is acceptable.
    EXPECT_EQ(net::parseSetCookie(std::string("sid=a\0b", 7), from), std::nullopt);
}

TEST(Cookies, PublicSuffixDomainsAreRefused) {
    // The answering host does lie below co.uk, so only the knowledge of public suffixes can refuse
    // this. One label more, as in forum.co.uk, is accepted.
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=co.uk", url("http://forum.co.uk/")));
    EXPECT_FALSE(net::parseSetCookie("a=1; Domain=blogspot.com", url("http://foo.blogspot.com/")));
    EXPECT_TRUE(net::parseSetCookie("a=1; Domain=forum.co.uk", url("http://www.forum.co.uk/")));
    EXPECT_TRUE(net::parseSetCookie("a=1; Domain=foo.blogspot.com", url("http://www.foo.blogspot.com/")));
}

TEST(Cookies, AnExpiredRecordRemovesThePairs) {
    // A fixed time is handed to the merge, so the result doesn't depend on the clock.
    const double t = 1.0e9;
    std::vector<CookiePair> list{{"sid", "1"}, {"lang", "en"}, {"sid", "old"}, {"theme", "dark"}};
    std::vector<Cookie> incoming(4);
    incoming[0].name = "sid";
    incoming[0].expires = t - 1;  // deleted: every pair of the name goes
    incoming[1].name = "theme";
    incoming[1].value = "light";
    incoming[1].expires = t + 100;  // still valid: replaced
    incoming[2].name = "gone";
    // An expiry equal to the current time counts as expired.
    incoming[2].expires = t;  // expiring now: nothing to add
    incoming[3].name = "lang";
    incoming[3].value = "fr";  // a session cookie: replaced
    // Both "sid" pairs go, "theme" and "lang" are replaced where they stand, and "gone" adds
    // nothing, which leaves two pairs in their old order.
    net::mergeCookies(list, incoming, t);
    std::vector<CookiePair> expected{{"lang", "fr"}, {"theme", "light"}};
    EXPECT_EQ(list, expected);
}

TEST(Cookies, StoredPairsFitForACookieField) {
    // An empty value is allowed but an empty name is not. The refused texts below would change the
    // field when joined: "=" in a name moves the split, and ";" in a value starts another pair.
    EXPECT_TRUE(net::isUsablePair({"sid", "abc"}));
    EXPECT_TRUE(net::isUsablePair({"sid", ""}));
    EXPECT_FALSE(net::isUsablePair({"", "1"}));
    EXPECT_FALSE(net::isUsablePair({"sid", "a\r\nX-Injected: 1"}));
    EXPECT_FALSE(net::isUsablePair({"s=id", "1"}));
    EXPECT_FALSE(net::isUsablePair({"sid", "1; other=2"}));
    EXPECT_FALSE(net::isUsablePair({"sid", std::string("a\0b", 3)}));
}
