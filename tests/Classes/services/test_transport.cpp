// The connector transport against the fake forum: headers, cookies, the login
// state of answers, compression, character sets, redirects, TLS and limits.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "crypto/Crypto.h"
#include "net/Http.h"
#include "net/Url.h"
#include "services/ForumCallError.h"
#include "services/ShellState.h"
#include "services/XMLRPCConnection.h"
#include "test_dir_support.h"
#include "test_facade_support.h"

using core::Value;
using facadetest::header;
using facadetest::param;

namespace {

// Each test here queues an answer on the fake, sends a call and then reads the fake's log to see
// what went over the wire. The helpers go straight to XMLRPCConnection, so an outcome is the
// transport's own. Tests that need the settings, alerts or error codes of the layer above call the
// data manager instead.
class TransportTest : public facadetest::ForumTest {
protected:
    // A request for the fake's connector.
    XMLRPCRequest request(const std::string& method, XMLRPCParams params = std::nullopt) {
        auto url = ZBDataManager::connectorURLFor(*settings, forum());
        EXPECT_TRUE(url);
        auto r = XMLRPCRequest::initWithHost(url.value_or(""), context());
        EXPECT_TRUE(r);
        r->setMethodWithObjects(method, std::move(params));
        return std::move(*r);
    }
    // Leaving params out is not the same as passing an empty list: std::nullopt travels on to the
    // request, which then writes no params element.
    XMLRPCOutcome send(const std::string& method, XMLRPCParams params = std::nullopt) {
        XMLRPCRequest r = request(method, std::move(params));
        return XMLRPCConnection::sendSynchronousXMLRPCRequest(r);
    }
    // The fake appends to its log, so the last entry belongs to the call just sent. An empty log
    // gives a null Value, because size() - 1 is no index there.
    Value lastEntry() {
        Value log = fake().log();
        return log.size() ? log[log.size() - 1] : Value();
    }
};

// The pairs are joined with "; " in the order they were stored, so sid comes before lang. The
// order is part of the check, since the whole header is compared as one string.
TEST_F(TransportTest, SendsTheStoredCookiesInOrderAndRecordsTheHeader) {
    useAccount("alice");
    storeCookies("alice", {{"sid", "1"}, {"lang", "en"}});
    XMLRPCOutcome out = send("get_forum");
    ASSERT_TRUE(out.ok()) << out.error().describe();
    Value entry = lastEntry();
    EXPECT_EQ(header(entry, "Cookie"), Value("sid=1; lang=en"));
    // The header text is also left in the cache under the forum's address, character for character
    // as it was sent.
    EXPECT_EQ(cache->LoadForumConfigStringForumURL(kZBCurrentCookieKey, forum()), Value("sid=1; lang=en"));

    // Another account's list is not this one's; an empty list sends nothing.
    useAccount("bob");
    EXPECT_TRUE(send("get_forum").ok());
    EXPECT_TRUE(header(lastEntry(), "Cookie").isNull());
}

// The near misses mark the edges of the rule. login goes without cookies but login_mod carries
// them, so a match on the prefix "login" would be too wide; log_anything goes without while
// logout_user carries them, so a match on "log" would be too wide as well.
TEST_F(TransportTest, MethodsThatNeverCarryCookies) {
    struct Case {
        const char* method;
        bool cookie;
    };
    const Case cases[] = {
        {"get_forum", true},       {"logout_user", true},         {"get_config", false},
        {"login", false},          {"authorize_user", false},     {"update_push_status", false},
        {"log_anything", false},   {"login_mod", true},           {"get_inbox_stat", true},
    };
    useAccount("alice");
    for (const Case& c : cases) {
        // The list is stored again on each turn because logout_user, the second row, empties it.
        // Without this the later rows that expect a cookie would find nothing to send.
        storeCookies("alice", {{"sid", "1"}});
        EXPECT_TRUE(send(c.method).ok());
        Value entry = lastEntry();
        // Stops here if the newest entry is not this row's call; otherwise a row that expects no
        // cookie could pass on an older entry.
        ASSERT_EQ(entry["method"], Value(c.method));
        EXPECT_EQ(!header(entry, "Cookie").isNull(), c.cookie) << c.method;
    }
}

// A cookie with a known name gets its new value in its old place, and a new name goes to the end.
// From "sid=1; lang=en", the answer sid=2 gives "sid=2; lang=en", and theme=dark then makes it
// three. Attributes such as Path and HttpOnly are not stored with the pair.
TEST_F(TransportTest, MergesSetCookieByNameKeepingOrderAndLogoutRemovesTheList) {
    useAccount("alice");
    storeCookies("alice", {{"sid", "1"}, {"lang", "en"}});
    fake().queue("get_forum", Value{{"headers", Value{{"Set-Cookie", "sid=2; Path=/; HttpOnly"}}}});
    EXPECT_TRUE(send("get_forum").ok());
    EXPECT_EQ(cookies("alice"), "sid=2; lang=en");

    // A positive Max-Age does not stop the cookie from being stored; zero and negative values are
    // the ones that delete, as a later test shows.
    fake().queue("get_forum", Value{{"headers", Value{{"Set-Cookie", "theme=dark; Max-Age=10"}}}});
    EXPECT_TRUE(send("get_forum").ok());
    EXPECT_EQ(cookies("alice"), "sid=2; lang=en; theme=dark");

    // logout_user carries the cookies, then the list is gone.
    EXPECT_TRUE(send("logout_user").ok());
    EXPECT_EQ(header(lastEntry(), "Cookie"), Value("sid=2; lang=en; theme=dark"));
    EXPECT_EQ(cookies("alice"), "");
}

// The id goes out under two header names with the same value, "10" for a tablet and "2" otherwise.
// The setting changes between two sends of one fixture, so it has to be read afresh for each
// request.
TEST_F(TransportTest, ConnectorIdFollowsTheDeviceKind) {
    for (bool tablet : {false, true}) {
        settings->set(kZBIsOniPadKey, tablet);
        EXPECT_TRUE(send("get_config").ok());
        Value entry = lastEntry();
        const char* id = tablet ? "10" : "2";
        EXPECT_EQ(header(entry, "Plexo_id"), Value(id));
        EXPECT_EQ(header(entry, "plexoid"), Value(id));
    }
}

// The rows together give the rule. An answer is checked when credentials are stored and the method
// is not login, get_config or logout_user. Plexo_is_login decides, or plexologin if the first is
// missing or empty, and anything but the exact text "true" means the login is lost: "TRUE" and "0"
// both count as lost. With neither header there is no verdict and the call succeeds.
TEST_F(TransportTest, LoginStateOfTheAnswer) {
    struct Case {
        const char* name;
        bool credentials;
        const char* method;
        Value headers;  // answer headers to set (nothing removes one)
        bool lost;
    };
    const Case cases[] = {
        {"false header, member call", true, "get_forum", Value{{"Plexo_is_login", "false"}}, true},
        {"true header", true, "get_forum", Value{{"Plexo_is_login", "true"}}, false},
        {"not exactly true", true, "get_forum", Value{{"Plexo_is_login", "TRUE"}}, true},
        {"no header at all", true, "get_forum", Value{{"Plexo_is_login", Value()}}, false},
        {"plexologin when the first is missing", true, "get_forum",
         Value{{"Plexo_is_login", Value()}, {"plexologin", "0"}}, true},
        {"plexologin when the first is empty", true, "get_forum",
         Value{{"Plexo_is_login", ""}, {"plexologin", "false"}}, true},
        {"login answers are not checked", true, "login", Value{{"Plexo_is_login", "false"}}, false},
        {"get_config is not checked", true, "get_config", Value{{"Plexo_is_login", "false"}}, false},
        {"logout_user is not checked", true, "logout_user", Value{{"Plexo_is_login", "false"}}, false},
        {"guests are not checked", false, "get_forum", Value{{"Plexo_is_login", "false"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        if (c.credentials)
            storeCredentials("alice", "secret");
        else
            keeper.removeAllPasswords();
        storeCookies("alice", {{"sid", "1"}});
        useAccount("alice");
        Value h = c.headers;
        // Each answer also tries to change the cookie, so the stored list shows whether the answer
        // was accepted: sid=new after an accepted one, sid=1 after a lost login.
        h.set("Set-Cookie", "sid=new");
        fake().queue(c.method, Value{{"headers", h}});
        XMLRPCOutcome out = send(c.method);
        if (c.lost) {
            ASSERT_FALSE(out.ok());
            EXPECT_EQ(out.error().domain, "zubrik");
            EXPECT_EQ(out.error().code, 2222);
            // A lost login's cookies are not kept.
            EXPECT_EQ(cookies("alice"), "sid=1");
        } else {
            EXPECT_TRUE(out.ok()) << out.error().describe();
            // logout_user drops the whole list once it has been answered, so there is no sid=new
            // to look for in that row.
            if (std::string(c.method) != "logout_user") {
                EXPECT_EQ(cookies("alice"), "sid=new");
            }
        }
    }
}

// The setting belongs to one forum and wraps the body in gzip without touching its content type.
// That the fake can still name the method shows the compressed body unpacks to the same call.
TEST_F(TransportTest, CompressesTheBodyWhenTheForumAsks) {
    settings->set(ZBKey(kZBNeedGzipRequestKey, forum()), true);
    XMLRPCOutcome out = send("get_config");
    ASSERT_TRUE(out.ok());
    // An outcome can be ok and still hold an answer that did not parse, so this is asked
    // separately.
    EXPECT_FALSE((*out)->isParseError());
    Value entry = lastEntry();
    EXPECT_TRUE(entry["gzip_body"].boolValue());
    EXPECT_EQ(header(entry, "Content-Encoding"), Value("gzip"));
    EXPECT_EQ(entry["method"], Value("get_config"));
    EXPECT_EQ(header(entry, "Content-Type"), Value("text/xml"));

    // Switching the setting off again must bring back the plain body and drop the header, so
    // neither may be remembered from the earlier call.
    settings->set(ZBKey(kZBNeedGzipRequestKey, forum()), false);
    EXPECT_TRUE(send("get_config").ok());
    EXPECT_FALSE(lastEntry()["gzip_body"].boolValue());
    EXPECT_TRUE(header(lastEntry(), "Content-Encoding").isNull());
}

TEST_F(TransportTest, CompressedAnswersAreDecodedAndTextAsksForPlainOnes) {
    // The fake now compresses for a client that offers gzip. The first half therefore needs two
    // checks: the answer was readable, and gzip really was offered, without which the answer would
    // have come plain.
    fake().settings(Value{{"gzip_when_offered", true}});
    XMLRPCOutcome out = send("get_config");
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE((*out)->object()["is_open"].boolValue());
    EXPECT_NE(header(lastEntry(), "Accept-Encoding").str().find("gzip"), std::string::npos);

    // Through the facade, the forum's no-compression setting sends "text".
    settings->set(ZBKey(kZBNeedNoGzipResponseKey, forum()), true);
    auto r = dm->callMethodWithParas("get_config");
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE((*r)["is_open"].boolValue());
    EXPECT_EQ(header(lastEntry(), "Accept-Encoding"), Value("text"));
}

TEST_F(TransportTest, UserAgentFromTheShellOrTheBrowserText) {
    ShellState::setUserAgent("TestAgent/7");
    EXPECT_TRUE(send("get_config").ok());
    EXPECT_EQ(header(lastEntry(), "User-Agent"), Value("TestAgent/7"));
    // The shell's own text is still set at this point, so the result shows that the forum's
    // setting wins over it.
    settings->set(ZBKey(kZBNeedChangeUserAgentKey, forum()), true);
    EXPECT_TRUE(send("get_config").ok());
    EXPECT_EQ(header(lastEntry(), "User-Agent"),
              Value("Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
                    "Version/5.1 Mobile/9A334 Safari/7534.48.3 Zubrik/1.0"));
}

// The byte 0xE9 followed by a space is a broken UTF-8 sequence, which is what makes the transport
// fall back to the single-byte set: 0xE9 becomes U+00E9 and 0xE8 becomes U+00E8. In the literal,
// the space and the letter m end the hex escapes; a following hex digit would be swallowed by
// them.
TEST_F(TransportTest, SingleByteAnswersAreConverted) {
    // "Caf\xe9" in Windows-1252 is not UTF-8.
    const std::string doc = std::string("<?xml version=\"1.0\"?><methodResponse><params><param><value><string>Caf") +
                            "\xe9 cr\xe8me</string></value></param></params></methodResponse>";
    // The document travels to the fake as base64 because its bytes are not valid text.
    fake().queue("get_config", Value{{"raw_b64", crypto::base64Encode(doc)}});
    XMLRPCOutcome out = send("get_config");
    ASSERT_TRUE(out.ok());
    ASSERT_FALSE((*out)->isParseError());
    EXPECT_EQ((*out)->object(), Value("Caf\u00e9 cr\u00e8me"));
}

// The type of each value must survive the trip: the string "2" stays a string, 19 stays an
// integer, and data arrives as base64, which the log shows as an object with a base64 member.
TEST_F(TransportTest, ParamsAreTheEncodersDocument) {
    EXPECT_TRUE(send("get_topic", std::vector<Value>{Value("2"), Value(0), Value(19), Value::data("TOP")}).ok());
    Value entry = lastEntry();
    EXPECT_EQ(param(entry, 0), Value("2"));
    EXPECT_EQ(param(entry, 2), Value(19));
    EXPECT_EQ(param(entry, 3)["base64"], Value("TOP"));
    // No parameter list: no params element.
    EXPECT_TRUE(send("get_config").ok());
    EXPECT_EQ(lastEntry()["body"].str().find("<params>"), std::string::npos);
}

TEST_F(TransportTest, RedirectsKeepCookiesOnTheForumsHostOnly) {
    useAccount("alice");
    storeCookies("alice", {{"sid", "1"}});
    const std::string path = "plexo/plexo.php";

    // Same host: the cookie goes along.
    fake().queue("get_forum", Value{{"redirect", fake().forumURL() + path}, {"status", 307}});
    XMLRPCOutcome out = send("get_forum");
    ASSERT_TRUE(out.ok()) << out.error().describe();
    Value log = fake().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(header(log[1], "Cookie"), Value("sid=1"));

    // Another host name (the same server as "localhost"): the call and its body
    // do not follow, and the forum's cookie list stays as it was.
    fake().reset();
    fake().queue("get_forum", Value{{"redirect", fake().forumURL("http", "localhost") + path}, {"status", 307}});
    // This second behaviour is a trap. If the redirect were followed, the repeated call would pick
    // it up and sid=evil would land in the stored list.
    fake().queue("get_forum", Value{{"headers", Value{{"Set-Cookie", "sid=evil"}}}});
    out = send("get_forum");
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().is(net::kErrorDomain, net::kErrorUnsupportedUrl)) << out.error().describe();
    log = fake().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(header(log[0], "Cookie"), Value("sid=1"));
    EXPECT_EQ(cookies("alice"), "sid=1");

    // A redirect loop ends.
    fake().reset();
    // With times at 0 the redirect does not wear out after one call. Each follow-up is sent back
    // to the same address, until the client's own limit ends the chain with an error.
    fake().queue("get_forum", Value{{"redirect", fake().forumURL() + path}, {"status", 302}, {"times", 0}});
    out = send("get_forum");
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().is(net::kErrorDomain, net::kErrorTooManyRedirects)) << out.error().describe();
}

// The forum deletes cookies by expiring them; a cookie with a control
// character is never stored, and one stored by an earlier version is not sent.
TEST_F(TransportTest, DeletedCookiesGoAndControlCharactersNeverGetIn) {
    useAccount("alice");
    storeCookies("alice", {{"sid", "1"}, {"lang", "en"}, {"theme", "dark"}, {"old", "x\r\nX-Injected: 1"}});
    // Of the four stored pairs and seven answer cookies, sid=2 is all that remains. lang goes by
    // Max-Age=0, theme by its past date, and kept has a negative age, so it is not added. evil and
    // bell have a control character in the value; flag has one in an attribute, and that is enough
    // to refuse the whole cookie. The stored pair old goes as well.
    fake().queue("get_forum", Value{{"headers", Value{{"Set-Cookie", std::vector<Value>{
                                                           Value("lang=gone; Max-Age=0"),
                                                           Value("theme=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"),
                                                           Value("evil=a\rb; Path=/"),
                                                           Value("bell=x\x07y"),
                                                           Value("flag=1; Path=/\x1b[2J"),
                                                           Value("sid=2"),
                                                           Value("kept=-1; Max-Age=-3"),
                                                       }}}}});
    XMLRPCOutcome out = send("get_forum");
    ASSERT_TRUE(out.ok()) << out.error().describe();
    // The pair stored with CR LF was left out of the request.
    EXPECT_EQ(header(lastEntry(), "Cookie"), Value("sid=1; lang=en; theme=dark"));
    EXPECT_EQ(cookies("alice"), "sid=2");

    // The queued answer is used up, so this second call shows on the wire what the merge left
    // behind.
    out = send("get_forum");
    ASSERT_TRUE(out.ok()) << out.error().describe();
    EXPECT_EQ(header(lastEntry(), "Cookie"), Value("sid=2"));
}

// A login redirected to another server: the user name and password never reach it.
TEST_F(TransportTest, ALoginIsNotRedirectedToAnotherPort) {
    facadetest::FakeForum other;
    ASSERT_TRUE(other.start());
    const std::string elsewhere = other.forumURL() + "plexo/plexo.php";
    // Clients commonly treat these codes differently: 301 and 302 may turn a POST into a GET,
    // while 307 and 308 repeat it with its body. For a login to another port each of them has to
    // end in the same refusal.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        fake().reset();
        // The second server is not touched by fake().reset(), so its log is cleared on its own.
        // The check that it received nothing then speaks for this status alone.
        other.control(Value{{"action", "clear_log"}});
        fake().queue("login", Value{{"redirect", elsewhere}, {"status", status}});
        XMLRPCOutcome out = send("login", std::vector<Value>{Value::data("alice"), Value::data("secret")});
        ASSERT_FALSE(out.ok());
        EXPECT_TRUE(out.error().is(net::kErrorDomain, net::kErrorUnsupportedUrl)) << out.error().describe();
        EXPECT_EQ(fake().methods(), std::vector<std::string>{"login"});
        EXPECT_TRUE(other.log().empty());
    }
    other.stop();
}

// Host names are compared without regard to case, and a default port equals the same port written
// out. Moving from http to https counts as the same place when both sides use their default ports,
// so x.com to x.com:8443 does not. Going back to http, to a subdomain, or to another name for the
// same machine is a different place.
TEST(TransportPlaces, HostAndPortDecideWhereCookiesAndBodiesGo) {
    struct Case {
        const char* from;
        const char* to;
        bool same;
    };
    const Case cases[] = {
        {"http://x.com/", "http://x.com/a", true},
        {"http://x.com/", "http://X.COM:80/a", true},
        {"http://x.com:8080/", "http://x.com:8080/a", true},
        {"http://x.com:8080/", "http://x.com:9090/a", false},
        {"http://x.com:8080/", "http://x.com/a", false},
        {"http://x.com/", "https://x.com/a", true},  // the forum moved to https
        {"http://x.com/", "https://x.com:8443/a", false},
        {"http://x.com:8080/", "https://x.com/a", false},
        {"https://x.com/", "https://x.com/a", true},
        {"https://x.com/", "http://x.com/a", false},
        {"http://x.com/", "http://www.x.com/a", false},
        {"http://x.com/", "http://evil.net/a", false},
        {"http://127.0.0.1:5000/", "http://localhost:5000/a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        auto from = net::Url::parse(c.from);
        auto to = net::Url::parse(c.to);
        ASSERT_TRUE(from && to);
        // The two functions take the first address in different forms, one parsed and one as text,
        // and must agree on each row.
        EXPECT_EQ(XMLRPCConnection::isSamePlace(*from, *to), c.same);
        EXPECT_EQ(XMLRPCConnection::isForumPlace(c.from, *to), c.same);
    }
    // With no forum address there is nothing to compare with, so no place counts as the forum's.
    EXPECT_FALSE(XMLRPCConnection::isForumPlace("", *net::Url::parse("http://x.com/")));
}

TEST_F(TransportTest, OversizedAnswersFailAsErrorValues) {
    // The answer is padded to 1 KB above 64 MB: 67108864 + 1024 = 67109888 bytes.
    fake().queue("get_forum", Value{{"pad", static_cast<int64_t>(64) * 1024 * 1024 + 1024}});
    // 64 MB cross the socket before the cap is reached: on a loaded machine
    // that takes longer than the fixture's ten seconds, which would end the
    // call as a time-out instead.
    auto patient = makeManager(120);
    auto r = patient->callMethodWithParas("get_forum");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, net::kErrorDomain);
    EXPECT_EQ(r.error().code, net::kErrorTooLarge);
    EXPECT_TRUE(alertTitles().empty());
}

// The document is well formed: 300 arrays are opened and 300 closed around one integer. Its
// failure therefore comes from the limit on depth. The data manager reports it with 2203, the code
// for an answer that cannot be decoded.
TEST_F(TransportTest, AnswersNestedTooDeepAreUndecodable) {
    std::string doc = "<?xml version=\"1.0\"?><methodResponse><params><param>";
    for (int i = 0; i < 300; ++i) doc += "<value><array><data>";
    doc += "<value><i4>1</i4></value>";
    for (int i = 0; i < 300; ++i) doc += "</data></array></value>";
    doc += "</param></params></methodResponse>";
    fake().queue("get_forum", Value{{"raw", doc}});
    auto r = dm->callMethodWithParas("get_forum");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 2203);
}

// Each answer sets a different cookie, so it does not matter which thread receives which. The
// delay holds the answers back so that the merges overlap. Each merge reads, changes and writes
// the one list; if two of them interleaved, one name from c0 to c7 would be missing at the end.
TEST_F(TransportTest, ConcurrentCookieMergesOfOneForumAreAllKept) {
    useAccount("alice");
    constexpr int kThreads = 8;
    for (int i = 0; i < kThreads; ++i)
        fake().queue("get_forum",
                     Value{{"headers", Value{{"Set-Cookie", "c" + std::to_string(i) + "=v"}}}, {"delay", 0.05}});
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < kThreads; ++i) {
        // The threads use ok and the fixture by reference, which holds because they are joined
        // before the test goes on. Each builds its own request.
        threads.emplace_back([&] {
            XMLRPCRequest r = request("get_forum");
            XMLRPCOutcome out = XMLRPCConnection::sendSynchronousXMLRPCRequest(r);
            if (out.ok()) ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kThreads);
    const std::string list = cookies("alice");
    for (int i = 0; i < kThreads; ++i)
        EXPECT_NE(list.find("c" + std::to_string(i) + "=v"), std::string::npos) << list;
}

// A bad address is refused when the request is made, before anything could be sent: an empty one,
// one with another scheme, and text that is no address.
TEST_F(TransportTest, RequestsNeedAnHttpAddress) {
    EXPECT_FALSE(XMLRPCRequest::initWithHost("", context()));
    EXPECT_FALSE(XMLRPCRequest::initWithHost("ftp://example.com/plexo.php", context()));
    EXPECT_FALSE(XMLRPCRequest::initWithHost("not an address", context()));
}

// ---- TLS ----------------------------------------------------------------------------

class TransportTlsTest : public facadetest::ForumTest {
protected:
    // The order matters. The arguments must be in place before the base class starts the fake, and
    // they are cleared afterwards because they are static and would otherwise reach the next
    // suite. The CA file is handed over once the fake exists.
    static void SetUpTestSuite() {
        const std::string dir = facadetest::tlsDir();
        fakeArgs = {"--tls", dir + "/server.pem", dir + "/server.key"};
        ForumTest::SetUpTestSuite();
        fakeArgs.clear();
        fake().setCaFile(dirtest::caFile());
    }
};

TEST_F(TransportTlsTest, TheTestCaIsAcceptedAndAnUntrustedCertificateRefused) {
    // Searching backwards from position 0 tests for a prefix. It makes sure the suite really runs
    // over TLS, since the calls below would also succeed over plain http.
    ASSERT_EQ(forum().rfind("https://", 0), 0u) << forum();
    auto r = dm->callMethodWithParas("get_config");
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE((*r)["is_open"].boolValue());

    // Without the CA: the platform's certificate error, unchanged, and no alert.
    XMLRPCContext c = context();
    // The change is made on a copy of the context, so dm keeps its CA and the strict manager alone
    // goes without.
    c.extraCaFile.clear();
    ZBDataManager::Options o;
    o.context = c;
    ZBDataManager strict(o);
    // This call uses another method than the accepted one, so the log comparison at the end can
    // tell which of the two got through.
    auto refused = strict.callMethodWithParas("get_forum");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain, net::kErrorDomain);
    EXPECT_EQ(refused.error().code, net::kErrorUntrustedCertificate);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, refused.error(), "", 0);
    EXPECT_TRUE(alertTitles().empty());
    // Only the accepted call reached the connector.
    EXPECT_EQ(fake().methods(), std::vector<std::string>{"get_config"});
}

TEST_F(TransportTlsTest, AnUntrustedCertificateIsNotRetriedThroughTheFallbacks) {
    XMLRPCContext c = context();
    c.extraCaFile.clear();
    ZBDataManager::Options o;
    o.context = c;
    ZBDataManager strict(o);
    const std::string keys[] = {ZBKey(kZBNeedChangeUserAgentKey, forum()), ZBKey(kZBNeedNoGzipResponseKey, forum()),
                                ZBKey(kZBNeedGzipRequestKey, forum())};
    // The keys are removed, not set to false, because the check afterwards asks whether they
    // exist. A fallback that switched a setting on and then off would leave a key holding false,
    // and that would show.
    for (const std::string& k : keys) settings->remove(k);
    auto refused = strict.callMethodWithParas("get_config");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, net::kErrorUntrustedCertificate);
    // No fallback was switched on and off: none was tried.
    for (const std::string& k : keys) EXPECT_FALSE(settings->exists(k)) << k;
}

// The target has the fake's own host and port and differs in scheme alone, so the step down from
// https is what gets refused. The log holds one call because the redirect was not followed.
TEST_F(TransportTlsTest, NeverRedirectedFromHttpsToHttp) {
    fake().queue("get_forum", Value{{"redirect", "http://127.0.0.1:" + std::to_string(fake().port()) +
                                                     "/plexo/plexo.php"},
                                    {"status", 307}});
    auto r = dm->callMethodWithParas("get_forum");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, net::kErrorUnsupportedUrl);
    EXPECT_EQ(fake().methods(), std::vector<std::string>{"get_forum"});
}

}  // namespace
