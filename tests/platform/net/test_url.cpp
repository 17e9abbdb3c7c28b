/*
 * Pins down how URL text is split into parts and written back, and how host names are compared,
 * recognised as loopback and reduced to a registrable domain. Url::parse yields either a whole Url
 * or nothing, so tests assert the result before reading its fields, and toString is the way back
 * to text. The host functions are free functions checked against tables, where each row gives an
 * input and the expected answer.
 */
#include <gtest/gtest.h>

#include "net/PublicSuffix.h"
#include "net/Url.h"

using net::Url;

TEST(Url, ParsesEveryComponent) {
    auto u = Url::parse("HTTPS://user:pw@Forum.Example.COM:8443/a/b.php?x=1&y=%20#top");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->userInfo, "user:pw");
    EXPECT_EQ(u->host, "forum.example.com");
    EXPECT_EQ(u->port, 8443);
    EXPECT_EQ(u->path, "/a/b.php");
    // The "-" stands in for an absent query, so a missing part can't pass for an empty one.
    EXPECT_EQ(u->query.value_or("-"), "x=1&y=%20");
    EXPECT_EQ(u->fragment.value_or("-"), "top");
    EXPECT_EQ(u->effectivePort(), 8443);
}

// Only scheme and host are lower-cased. The capital F survives, %7E is not decoded to a tilde, and
// %2f keeps its lower-case hex digit.
TEST(Url, KeepsPathQueryAndFragmentAsWritten) {
    auto u = Url::parse("http://x.com/Forum/%7Euser/?Q=A%2fB");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->path, "/Forum/%7Euser/");
    EXPECT_EQ(*u->query, "Q=A%2fB");
    EXPECT_FALSE(u->fragment);
}

TEST(Url, DefaultsAndEmptyParts) {
    auto u = Url::parse("http://x.com");
    ASSERT_TRUE(u);
    // A port of -1 means none was written; effectivePort then falls back on the scheme, 80 for
    // http and 443 for https.
    EXPECT_EQ(u->port, -1);
    EXPECT_EQ(u->effectivePort(), 80);
    EXPECT_EQ(u->path, "");
    EXPECT_EQ(u->requestPath(), "/");
    EXPECT_EQ(Url::parse("https://x.com/")->effectivePort(), 443);

    // A bare "?" or "#" makes the part present but empty, which differs from leaving it out.
    auto q = Url::parse("http://x.com/p?#");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->query.value_or("-"), "");
    EXPECT_EQ(q->fragment.value_or("-"), "");

    // A colon without digits counts as no port, not as a malformed one.
    auto port = Url::parse("http://x.com:/p");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->port, -1);
}

TEST(Url, Ipv6Literal) {
    auto u = Url::parse("http://[::1]:8080/x");
    ASSERT_TRUE(u);
    // The host is kept without brackets. toString has to put them back, or the address's own
    // colons would run into the one before the port.
    EXPECT_EQ(u->host, "::1");
    EXPECT_EQ(u->port, 8080);
    EXPECT_EQ(u->toString(), "http://[::1]:8080/x");
}

TEST(Url, UserInfoIsSplitAtTheLastAt) {
    // The host is what follows the last "@": the classic confusion attack.
    auto u = Url::parse("http://x.com@evil.net/");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->host, "evil.net");
    EXPECT_EQ(u->userInfo, "x.com");
}

TEST(Url, RefusesBadInput) {
    // Each entry must fail as a whole; there is no partly filled result. Port 99999, for example,
    // has valid digits but exceeds 65535, the largest 16-bit port.
    const char* bad[] = {
        "",
        "x.com/path",                 // no scheme
        "/relative/path",
        "1http://x.com/",             // scheme must start with a letter
        "ht tp://x.com/",
        "http://x.com/a b",           // space
        "http://x.com/a\r\nHost: y",  // control characters
        "http://x.com/\t",
        "http://",                    // http without host
        "https:///path",
        "http://x.com:99999/",        // port out of range
        "http://x.com:12ab/",
        "http://x.com:123456/",
        "http://[::1/",               // unclosed bracket
        "http://[zz]/",
        "http://[::1]x/",
        "http://x.com\\@evil.net/",   // backslash in the authority
        "http://ex%41mple.com/",      // escapes in the host
        "http://a*b.com/",
    };
    for (const char* text : bad) EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, OtherSchemesWithoutAuthority) {
    auto m = Url::parse("MailTo:someone@example.com");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->scheme, "mailto");
    // Without "//" there is no authority, so everything after the colon is path. The empty host is
    // accepted here, though http refuses one.
    EXPECT_EQ(m->host, "");
    EXPECT_EQ(m->path, "someone@example.com");
    EXPECT_EQ(m->toString(), "mailto:someone@example.com");
}

TEST(Url, RoundTripsThroughText) {
    const char* texts[] = {
        "http://x.com/",
        "https://forum.example.com:8443/a/b.php?x=1&y=%20#top",
        "http://127.0.0.1:5000/plexo/plexo.php",
        "https://u@h.org/p?",
        "mailto:a@b.c",
    };
    for (const char* t : texts) {
        auto u = Url::parse(t);
        ASSERT_TRUE(u) << t;
        EXPECT_EQ(u->toString(), t);
    }
    // Lower-casing is part of the canonical form.
    EXPECT_EQ(Url::parse("HTTP://WWW.X.COM/Path")->toString(), "http://www.x.com/Path");
}

TEST(Url, BuildsFromParts) {
    // Fields filled by hand skip the parser. The query is expected already escaped: %26 is written
    // out unchanged, not escaped again as %2526.
    Url u;
    u.scheme = "https";
    u.host = "x.com";
    u.path = "search.php";  // a missing leading slash is supplied
    u.query = "q=a%26b";
    EXPECT_EQ(u.toString(), "https://x.com/search.php?q=a%26b");
}

// The two sides are not interchangeable: domain is the rule and host is what is tested against it.
// A domain covers itself and names below it, never its parent.
struct HostCase {
    const char* host;
    const char* domain;
    bool match;
};

TEST(HostMatches, Table) {
    const HostCase cases[] = {
        {"x.com", "x.com", true},            // exact
        {"forum.x.com", "x.com", true},      // dot-suffix
        {"a.b.forum.x.com", "x.com", true},
        {"FORUM.X.Com", "x.COM", true},      // case
        {"forum.x.com", ".x.com", true},     // cookie-style leading dot
        {"x.com.", "x.com", true},           // trailing dot
        {"forum.x.com", "x.com.", true},
        {"evilx.com", "x.com", false},       // substring, no dot boundary
        {"x.com.evil.net", "x.com", false},  // prefix attack
        {"x.com", "forum.x.com", false},     // parent is not covered by a child
        {"xcom", "x.com", false},
        {"com", "x.com", false},
        {"", "x.com", false},
        {"x.com", "", false},
        {".x.com", "x.com", false},          // empty label
        {"127.0.0.1", "127.0.0.1", true},    // addresses: exact only
        {"10.127.0.0.1", "127.0.0.1", false},
        {"1.2.3.4", "3.4", false},
        {"::1", "::1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::hostMatches(c.host, c.domain), c.match) << c.host << " vs " << c.domain;
}

TEST(IsLoopbackHost, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},  {"LocalHost.", true},   {"127.0.0.1", true}, {"127.255.1.2", true},
        {"::1", true},        {"[::1]", true},        {"128.0.0.1", false}, {"localhost.com", false},
        {"127.0.0.1.x.com", false}, {"1270.0.0.1", false}, {"", false},   {"x.com", false},
    };
    for (const auto& [host, loop] : cases) EXPECT_EQ(net::isLoopbackHost(host), loop) << host;
}

TEST(PublicSuffix, RegistrableDomains) {
    struct Case {
        const char* host;
        const char* registrable;  // nullptr: none
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"www.example.com", "example.com"},
        {"a.b.c.example.com", "example.com"},
        {"forum.co.uk", "forum.co.uk"},
        {"www.forum.co.uk", "forum.co.uk"},
        {"forums.example.com.au", "example.com.au"},
        {"foo.blogspot.com", "foo.blogspot.com"},
        {"www.foo.blogspot.com", "foo.blogspot.com"},
        {"Forum.Example.CO.UK.", "example.co.uk"},
        {"co.uk", nullptr},
        {"com", nullptr},
        {"blogspot.com", nullptr},
        {"", nullptr},
        {"127.0.0.1", nullptr},
        {"192.0.2.7.", nullptr},
        {"::1", nullptr},
        {"[2001:db8::1]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto got = net::registrableDomain(c.host);
        if (c.registrable) {
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.registrable);
        } else {
            // The streamed value is evaluated only when the check fails, and then the optional
            // does hold one.
            EXPECT_FALSE(got.has_value()) << *got;
        }
    }
    EXPECT_TRUE(net::isPublicSuffix("co.uk"));
    // Since blogspot.com is itself a suffix, foo.blogspot.com in the table above is registrable on
    // its own.
    EXPECT_TRUE(net::isPublicSuffix("BLOGSPOT.COM"));
    EXPECT_FALSE(net::isPublicSuffix("example.co.uk"));
    EXPECT_FALSE(net::isPublicSuffix("10.0.0.1"));
    EXPECT_TRUE(net::isIpLiteral("10.0.0.1"));
    EXPECT_TRUE(net::isIpLiteral("fe80::1"));
    // Three numbers are not enough for an address here; four are needed.
    EXPECT_FALSE(net::isIpLiteral("1.2.3"));
    EXPECT_FALSE(net::isIpLiteral("example.com"));
}
