// The per-URL forum client against a fake forum whose connector sits in a
// folder and extension of its own (fconnect/plexo.php5) while the user is in
// another forum: its URL rules, update_push_status, the answer mapping and
// the credential operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "net/Reachability.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCResponse.h"
#include "services/ZBXMLGeneralManager.h"
#include "test_facade_support.h"

using core::Value;
using facadetest::header;
using facadetest::param;

namespace {

using Methods = std::vector<std::string>;

// The user is in the forum other, while the client under test is bound to F. The two forums have
// different settings, so a test can tell which forum's address, folder or headers a call used.
class GeneralManagerTest : public facadetest::ForumTest {
protected:
    // The arguments must be in fakeArgs before the base set-up runs. They are emptied afterwards
    // because fakeArgs is shared state that outlives this suite.
    static void SetUpTestSuite() {
        fakeArgs = {"--folder", "fconnect", "--ext", "php5"};
        ForumTest::SetUpTestSuite();
        fakeArgs.clear();
    }

    // F is the fake (its folder and extension recorded as the directory
    // record gives them); the user is in another forum with other settings.
    void SetUp() override {
        ForumTest::SetUp();
        // A failed ASSERT in the base set-up ends only that function, not this one. Without this
        // check the lines below would go on with a fixture that may be half built.
        if (HasFatalFailure()) return;
        F = forum();
        settings->set(ZBKey(kZBHasPlexoDirKey, F), "fconnect");
        settings->set(ZBKey(kZBHasExtKey, F), "php5");
        // This address has the fake's own port and differs in its path. A call sent to the current
        // forum by mistake would therefore reach the same server, and the path in the log would
        // give it away.
        other = "http://localhost:" + std::to_string(fake().port()) + "/elsewhere/";
        settings->set(ZBKey(kZBHasPlexoDirKey, other), "plexo");
        ShellState::setCurrentForum(other, "Elsewhere", 7);
        // The client is made anew for each test and then bound to F, so no request or session from
        // an earlier test can be in it.
        client = ZBXMLGeneralManager(context());
        client.setForumURL(F);
    }

    // Sends update_push_status to F for the account called name. The client looks up the name and
    // password stored for that account itself, so a test decides what is sent by what it stores
    // beforehand.
    core::Result<Value> push(const std::string& name, const Value& options) {
        return client.updatePushStatusWithNameForumURLOption(name, F, options);
    }

    std::string F;
    std::string other;
    ZBXMLGeneralManager client;
};

// One value is text and one is a boolean, so comparing the logged parameters also shows that both
// types arrive unchanged.
const Value kOptions{{"pm", "1"}, {"sub", true}};

// ---- addresses --------------------------------------------------------------------------

TEST_F(GeneralManagerTest, ConnectorAddressUsesTheGivenForumsSettings) {
    // A null folder or ext means that the setting is not stored at all, which is how the default
    // folder "plexo" and the default extension ".php" are reached.
    struct Case {
        const char* forum;
        Value folder, ext;
        const char* script;
    };
    // Each case has a host of its own, because settings are stored per forum and would otherwise
    // carry over into the next case. The extension "NONE" leaves out the dot as well: folder
    // "mobi" gives "mobi/plexo".
    const Case cases[] = {
        {"http://a.example/", Value(), Value(), "plexo/plexo.php"},
        {"http://b.example/", Value("fconnect"), Value(), "fconnect/plexo.php"},
        {"http://c.example/", Value(), Value("php5"), "plexo/plexo.php5"},
        {"http://d.example/", Value("mobi"), Value("NONE"), "mobi/plexo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forum);
        if (!c.folder.isNull()) settings->set(ZBKey(kZBHasPlexoDirKey, c.forum), c.folder);
        if (!c.ext.isNull()) settings->set(ZBKey(kZBHasExtKey, c.forum), c.ext);
        EXPECT_EQ(client.setRequestURL(c.forum), std::string(c.forum) + c.script);
    }
    // An empty forum address yields no connector address, and below it yields no client either, so
    // callers must test the result before they use it.
    EXPECT_FALSE(client.setRequestURL(""));

    EXPECT_FALSE(ZBXMLGeneralManager::initWithURL("", context()));
    auto bound = ZBXMLGeneralManager::initWithURL(F, context());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->ForumURL(), F);
}

// ---- update_push_status ------------------------------------------------------------------

TEST_F(GeneralManagerTest, PushStatusGoesToThatForumWithTheStoredAccount) {
    storeCredentials("alice", "secret");
    // A session cookie is stored on purpose. The check for a missing Cookie header further down
    // would prove nothing if there were no cookie that could have been sent.
    storeCookies("alice", {{"zbsid", "should-not-be-sent"}});
    ShellState::setCurrentForum(other, "Elsewhere", 7);  // storeCredentials kept F's account only
    ShellState::setUserAgent("TestAgent/3");

    auto r = push("alice", kOptions);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE((*r)["result"].boolValue());

    Value log = fake().log();
    // The size is asserted, not just expected, because the next line takes the first entry.
    ASSERT_EQ(log.size(), 1u);
    const Value& e = log[0];
    EXPECT_EQ(e["path"], Value("/fconnect/plexo.php5"));
    EXPECT_EQ(e["method"], Value("update_push_status"));
    // The forum tells the parameters apart by position: options, account name, password. Name and
    // password travel as base64 values, not as plain strings.
    ASSERT_EQ(e["params"].size(), 3u);
    EXPECT_EQ(param(e, 0), (Value{{"pm", "1"}, {"sub", true}}));
    EXPECT_EQ(param(e, 1), (Value{{"base64", "alice"}}));
    EXPECT_EQ(param(e, 2), (Value{{"base64", "secret"}}));
    EXPECT_TRUE(header(e, "Cookie").isNull());
    EXPECT_EQ(header(e, "User-Agent"), Value("TestAgent/3"));
    EXPECT_EQ(header(e, "Plexo_id"), Value("2"));
    // The client keeps its request after the call has ended, and that request belongs to F
    // although another forum is current.
    ASSERT_TRUE(client.request());
    EXPECT_EQ(client.request()->forumURL(), F);
    EXPECT_TRUE(alertTitles().empty());
}

// The list is built in the order options, name, password and stops at the first gap. A password
// stored without a name must not move up into the name's place, so with only "pw" stored the
// options go out alone.
TEST_F(GeneralManagerTest, ParameterListEndsAtTheFirstValueNotStored) {
    const std::string key = PasswordKeeper::credentialKey(F, "bob");
    // A name without a password: options and name.
    keeper.setObjectForKey("bob", PasswordKeeper::nameFieldKey(key));
    ASSERT_TRUE(push("bob", kOptions).ok());
    // A password without a name: options only.
    keeper.removeObjectForKey(PasswordKeeper::nameFieldKey(key));
    keeper.setObjectForKey("pw", PasswordKeeper::passwordFieldKey(key));
    ASSERT_TRUE(push("bob", Value{{"all", "0"}}).ok());

    Value log = fake().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["params"], Value(std::vector<Value>{kOptions, Value{{"base64", "bob"}}}));
    EXPECT_EQ(log[1]["params"], Value(std::vector<Value>{Value{{"all", "0"}}}));
}

// Each case spoils one argument and keeps the others usable, so the refusal can only come from
// that one. The error says that nothing was sent, and the empty log at the end confirms it for all
// four cases.
TEST_F(GeneralManagerTest, MissingArgumentsMakeNoCall) {
    struct Case {
        const char* name;
        const char* account;
        std::string forumURL;
        Value options;
    };
    const Case cases[] = {
        {"no account name", "", F, kOptions},
        {"no forum address", "alice", "", kOptions},
        {"no options", "alice", F, Value()},
        {"options not a map", "alice", F, Value("all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This goes to the client directly because push() always fills in F, and one case needs an
        // empty forum address.
        auto r = client.updatePushStatusWithNameForumURLOption(c.account, c.forumURL, c.options);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().is(kZBGeneralErrorDomain, kZBGeneralNotSent)) << r.error().describe();
    }
    EXPECT_TRUE(fake().log().empty());
}

TEST_F(GeneralManagerTest, ThatForumsTransportSettingsNotTheCurrentOnes) {
    ShellState::setUserAgent("TestAgent/3");
    // The flag is first set for the current forum only, and the call to F must not change. Setting
    // it for F then changes the second call, and the gzip flag is added for the third, so each log
    // entry differs from the one before by a single setting.
    settings->set(ZBKey(kZBNeedChangeUserAgentKey, other), true);
    ASSERT_TRUE(push("alice", kOptions).ok());
    settings->set(ZBKey(kZBNeedChangeUserAgentKey, F), true);
    ASSERT_TRUE(push("alice", kOptions).ok());
    settings->set(ZBKey(kZBNeedGzipRequestKey, F), true);
    ASSERT_TRUE(push("alice", kOptions).ok());

    Value log = fake().log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(header(log[0], "User-Agent"), Value("TestAgent/3"));
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the header begins with this text.
    EXPECT_EQ(header(log[1], "User-Agent").str().rfind("Mozilla/5.0 (iPhone;", 0), 0u);
    EXPECT_FALSE(log[1]["gzip_body"].boolValue());
    EXPECT_TRUE(log[2]["gzip_body"].boolValue());
}

TEST_F(GeneralManagerTest, NoNetworkCheckNoLoginCheckNoAlerts) {
    storeCredentials("alice", "secret");
    // The network is reported as down although the fake can be reached, so a client that asked
    // first would never send the call. The queued answer then says that the user is not logged in,
    // and stored credentials are at hand, yet no login may follow.
    net::Reachability::setOverride(false);
    fake().queue("update_push_status", Value{{"login_header", "false"}});
    auto r = push("alice", kOptions);
    EXPECT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(fake().methods(), Methods{"update_push_status"});
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(GeneralManagerTest, AnswersAreMappedWithoutAlerts) {
    const std::string page = "<html><body>Fatal error<br></body></html>";
    // The expected error is taken from the response decoder itself, so the first case checks that
    // the client passes it on unchanged, whatever its code is.
    const core::Error pageError = XMLRPCResponse(page).parseError();
    struct Case {
        const char* name;
        Value behaviour;
        std::string domain;
        int64_t code;
        const char* message;  // nullptr: not checked
    };
    const Case cases[] = {
        {"an HTML page", Value{{"raw", page}}, pageError.domain, pageError.code, nullptr},
        {"no value", Value{{"malformed", "novalue"}}, XMLRPCResponse::kParseErrorDomain, XMLRPCResponse::kNoValue,
         XMLRPCResponse::kNoValueMessage},
        {"a fault", Value{{"fault", Value{{"code", 7}, {"string", "bad user"}}}}, "zubrik", 7, "bad user"},
        {"fault 20 stays fault 20", Value{{"fault", Value{{"code", 20}, {"string", "log in"}}}}, "zubrik", 20,
         "log in"},
        {"a dropped connection", Value{{"malformed", "drop_connection"}}, "net", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().queue("update_push_status", c.behaviour);
        auto r = push("alice", kOptions);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().domain, c.domain);
        // Code 0 in the table means that the code is left open, as for the dropped connection,
        // where only the domain is fixed.
        if (c.code != 0) {
            EXPECT_EQ(r.error().code, c.code);
        }
        EXPECT_NE(r.error().code, 2203);
        if (c.message) {
            EXPECT_EQ(r.error().message, c.message);
        }
    }
    // The "no posts" fault is an empty list.
    fake().queue("update_push_status",
                 Value{{"fault", Value{{"code", 3}, {"string", std::string(kZBNoPostsText) + " (none)"}}}});
    // The fault text has " (none)" after the known phrase, so the phrase need not be the whole
    // text. The result is a success holding an empty array, not an error and not null.
    auto empty = push("alice", kOptions);
    ASSERT_TRUE(empty.ok()) << empty.error().describe();
    EXPECT_EQ(*empty, Value::array());
    EXPECT_TRUE(alertTitles().empty());

    // No answer at all is the default error.
    auto none = ZBXMLGeneralManager::errorWithResponseShouldHandle(XMLRPCOutcome(nullptr), true);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, -1);
    EXPECT_EQ(none.error().message, "Failed to request the server.");
}

// ---- credential operations ---------------------------------------------------------------

TEST_F(GeneralManagerTest, LogsInFirstWhenAskedAndRepeatsOnceAfterALostLogin) {
    // The last argument asks for a login before the call. The log therefore starts with
    // authorize_user, and the session from it lets get_inbox_stat succeed at the first try.
    auto r = client.getUnreadMessagePasswordWithParasNeedRetryLogin("alice", "secret", std::nullopt, true);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ((*r)["inbox_unread_count"], Value(3));
    EXPECT_EQ(fake().methods(), (Methods{"authorize_user", "get_inbox_stat"}));
    Value log = fake().log();
    EXPECT_EQ(log[0]["path"], Value("/fconnect/plexo.php5"));
    EXPECT_EQ(param(log[0], 1), Value("secret"));  // authorize_user takes the password as text

    // No session and no login first: fault 20, a login, one repeat.
    fake().reset();
    client.logout();
    // Logging out sends a logout_user call of its own, so the log is cleared before the expected
    // sequence is counted.
    fake().control(Value{{"action", "clear_log"}});
    r = client.getUnreadMessagePasswordWithParasNeedRetryLogin("alice", "secret", std::nullopt, false);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "authorize_user", "get_inbox_stat"}));

    // The repeat loses the login again: its code in the domain "/".
    fake().reset();
    // Two faults are queued, one for the first call and one for the repeat, while the login
    // between them succeeds. The log must end after the repeat: a second lost login is reported,
    // not answered with yet another login, which could go on forever.
    fake().queue("get_inbox_stat", Value{{"fault", Value{{"code", 20}, {"string", "x"}}}, {"times", 2}});
    r = client.getUnreadMessagePasswordWithParasNeedRetryLogin("alice", "secret", std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, "/");
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "authorize_user", "get_inbox_stat"}));
    EXPECT_TRUE(alertTitles().empty());
}

// This client passes the decoder's own parse error on; its code is the XML
// parser's (20: an unclosed CDATA section), which is no lost login.
TEST_F(GeneralManagerTest, AParseErrorWithTheNumberOfALostLoginIsNoLostLogin) {
    fake().queue("get_inbox_stat",
                 Value{{"raw", "<?xml version=\"1.0\"?><methodResponse><params><param><value><string><![CDATA[x"}});
    auto r = client.getUnreadMessagePasswordWithParasNeedRetryLogin("alice", "secret", std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().domain, kForumCallErrorDomain) << r.error().describe();
    EXPECT_EQ(r.error().code, 20) << r.error().describe();
    // A single logged call shows that no login was tried, although the name and password were
    // given. The code alone does not decide this; the error's domain counts too.
    EXPECT_EQ(fake().methods(), Methods{"get_inbox_stat"});
}

TEST_F(GeneralManagerTest, RefusedLoginIs2202AndWithoutCredentialsNoLogin) {
    // The login asked for comes first and is refused, so the user info call itself is never sent
    // and the caller gets 2202 instead of a forum fault.
    auto r = client.getUserInfoPasswordWithParasNeedRetryLogin("alice", "wrong", std::vector<Value>{Value::data("x")},
                                                               true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, "/");
    EXPECT_EQ(r.error().code, 2202);
    EXPECT_EQ(fake().methods(), Methods{"authorize_user"});

    fake().control(Value{{"action", "clear_log"}});
    // With an empty name and password the login is skipped even though it was asked for. The call
    // goes out without a session, and its fault 20 comes back at once, with no repeat.
    r = client.getUnreadMessagePasswordWithParasNeedRetryLogin("", "", std::nullopt, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(fake().methods(), Methods{"get_inbox_stat"});
}

TEST_F(GeneralManagerTest, AuthorizeHashesWhenTheForumWantsMD5) {
    EXPECT_TRUE(client.authorizeWithUserNameAndPassword("alice", "secret"));
    EXPECT_FALSE(client.authorizeWithUserNameAndPassword("alice", "nope"));

    fake().setConfig(Value{{"support_md5", 1}});
    // Both sides have to agree: the fake is switched to MD5, and the client reads the forum's wish
    // from the cached configuration. Clearing the log next makes entry 0 the hashed login and not
    // one of the two plain ones above.
    cache->SaveForumConfigValueKeyForumURL(Value("1"), kZBPluginMD5SupportKey, F);
    fake().control(Value{{"action", "clear_log"}});
    EXPECT_TRUE(client.authorizeWithUserNameAndPassword("alice", "secret"));
    EXPECT_EQ(param(fake().log()[0], 1), Value(NSStringZubrik::md5("secret")));
}

TEST_F(GeneralManagerTest, LogoutDropsTheRequest) {
    ASSERT_TRUE(client.authorizeWithUserNameAndPassword("alice", "secret"));
    ASSERT_TRUE(client.request());
    // The logout call goes to the forum with an empty parameter list, and the request is given up
    // as well, so request() is empty until the next call makes one.
    client.logout();
    EXPECT_FALSE(client.request());
    EXPECT_EQ(fake().methods(), (Methods{"authorize_user", "logout_user"}));
    EXPECT_EQ(fake().log()[1]["params"], Value(std::vector<Value>{}));
}

}  // namespace
