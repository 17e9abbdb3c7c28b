// Login, logout, protected sub-forums, the open check and the forum's
// configuration flags, against the fake forum.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/Files.h"
#include "core/Settings.h"
#include "net/Reachability.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "test_facade_support.h"
#include "test_local_store.h"
#include "ui/ViewController.h"

using core::Value;
using facadetest::header;
using facadetest::param;

namespace {

using Methods = std::vector<std::string>;

// Shared base of the login tests: each one starts on a forum whose configuration is already
// parsed, with an empty request log and no alerts on record. That is why the tests can take log[0]
// as their own first request and compare whole alert lists instead of searching in them.
class LoginTest : public facadetest::ForumTest {
protected:
    // The forum's configuration is known, as after entering the forum.
    void SetUp() override {
        // The base fixture goes first because the lines below use what it sets up. A failed ASSERT
        // only returns from the function it stands in, so a fatal failure in the base has to be
        // looked for here, or the set-up would run on with objects that may not exist.
        ForumTest::SetUp();
        if (HasFatalFailure()) return;
        configure();
        // The get_config request made by configure() is dropped from the log, and any alert it
        // raised is dropped on the next line; otherwise every index and count in the tests would
        // be off.
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
    }
    // get_config with these keys on top of the fake's configuration, parsed.
    void configureWith(const Value& keys) {
        // The keys must be in the fake before configure() asks for them. Clearing comes last
        // because parsing can itself raise an alert: an api_level of 2, for example, brings the
        // compatibility notice, which would spoil the alert counts of the calling test.
        fake().setConfig(keys);
        configure();
        presenter->clear();
        fake().control(Value{{"action", "clear_log"}});
    }
    // Account rights are read back as text, so the tests compare them with "1" and "0" and not
    // with booleans.
    std::string right(const char* key) { return cache->LoadAccountConfigStringForumURL(key, forum()).stringValue(); }
    Value config(const char* key) { return cache->LoadForumConfigStringForumURL(key, forum()); }
};

// The API level picks the method and the form of the password, and support_md5 picks its content,
// independently of each other. Level 2 with MD5 sends authorize_user with the hash as a plain
// string; level 4 with MD5 sends login with the same hash as base64 data. Level 3 is the lowest
// one that uses login.
TEST_F(LoginTest, MethodAndPasswordFormByApiLevel) {
    struct Case {
        int apiLevel;
        bool md5;
        const char* method;
        bool passwordAsData;
    };
    const Case cases[] = {
        {2, true, "authorize_user", false},
        {2, false, "authorize_user", false},
        {3, false, "login", true},
        {4, true, "login", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.apiLevel) + (c.md5 ? " md5" : ""));
        // The fake is reset before the keys of the case are laid over its configuration. The cache
        // is not reset, so from the second case on alice has already logged in once.
        fake().reset();
        configureWith(Value{{"api_level", c.apiLevel}, {"support_md5", c.md5 ? 1 : 0}});
        EXPECT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
        Value log = fake().log();
        // A login is exactly one request: the answer is not followed by a second call, and the
        // configuration is not fetched again.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["method"], Value(c.method));
        EXPECT_EQ(log[0]["params"].size(), 2u);
        EXPECT_EQ(param(log[0], 0)["base64"], Value("alice"));
        const std::string sent = c.md5 ? NSStringZubrik::md5("secret") : "secret";
        if (c.passwordAsData)
            EXPECT_EQ(param(log[0], 1)["base64"], Value(sent));
        else
            EXPECT_EQ(param(log[0], 1), Value(sent));
        // The login request carries no cookie, not even in the later cases, where the case before
        // has already opened a session for alice.
        EXPECT_TRUE(header(log[0], "Cookie").isNull());
        EXPECT_EQ(config(kZBCurrentAccountKey), Value("alice"));
        EXPECT_NE(cookies("alice").find("zbsid="), std::string::npos);
    }
}

// On a forum with push, the login gains a third and a fourth parameter. The fourth follows the
// notification setting of this forum and account, which has three states: unset is sent as "1" and
// then stored as true, while a stored false is sent as "0".
TEST_F(LoginTest, PushParametersOnForumsWithPush) {
    configureWith(Value{{"push", 1}});
    EXPECT_TRUE(settings->boolForKey(ZBKey(kZBForumsPushNotificationKey, forum())));
    const std::string notify = ZBKey(kZBForumNotificationKey, forum(), "alice");
    // The setting must be absent here, not merely false, since a stored false would be sent as "0"
    // and the default would go untested.
    EXPECT_FALSE(settings->exists(notify));
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    Value entry = fake().log()[0];
    ASSERT_EQ(entry["params"].size(), 4u);
    EXPECT_EQ(param(entry, 2), Value(false));
    EXPECT_EQ(param(entry, 3), Value("1"));
    EXPECT_TRUE(settings->boolForKey(notify));

    settings->set(notify, false);
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    // The log is not cleared between the two logins, so the second one is entry 1.
    EXPECT_EQ(param(fake().log()[1], 3), Value("0"));
}

// Checks how a login answer becomes stored rights and limits. Rights belong to the account and are
// kept in the cache; the two upload limits are kept in the settings under the forum alone, and the
// user id under the forum and the account name.
TEST_F(LoginTest, RightsAndLimitsFromTheAnswer) {
    struct Case {
        const char* name;
        int apiLevel;
        Value answer;
        const char *canWhosOnLine, *canSearch, *canPM, *canSendPM, *uploadAvatar, *canModerate;
        int64_t maxAttachments, maxJpg;
        const char* userID;
    };
    // Rights missing from the answer fall back to "1" for the online list, search and messages,
    // but to "0" for avatar upload and moderation. A max_attachment of 0 is stored as 100, -3
    // becomes -1, and 7 stays 7; a missing limit is -1. At level 2 the message, avatar and
    // moderation rights are ignored even when sent, while the attachment limit is still read.
    const Case cases[] = {
        {"bare success", 4, Value{{"result", true}}, "1", "1", "1", "1", "0", "0", -1, -1, ""},
        {"everything granted", 4,
         Value{{"result", true},
               {"user_id", "10"},
               {"can_upload_avatar", true},
               {"can_moderate", true},
               {"max_attachment", 0},
               {"max_jpg_size", 2048}},
         "1", "1", "1", "1", "1", "1", 100, 2048, "10"},
        {"everything refused", 4,
         Value{{"result", true},
               {"user_id", 11},
               {"can_whosonline", false},
               {"can_search", false},
               {"can_pm", false},
               {"can_send_pm", false},
               {"can_upload_avatar", false},
               {"can_moderate", false},
               {"max_attachment", -3},
               {"max_jpg_size", -1}},
         "0", "0", "0", "0", "0", "0", -1, -1, "11"},
        {"old connector ignores the newer rights", 2,
         Value{{"authorize_result", true},
               {"can_pm", false},
               {"can_send_pm", false},
               {"can_upload_avatar", true},
               {"can_moderate", true},
               {"max_attachment", 7}},
         "1", "1", "1", "1", "0", "0", 7, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        configureWith(Value{{"api_level", c.apiLevel}});
        // The answer has to be queued under the method the login will call at this level, or the
        // fake would give its ordinary answer instead. The success key differs as well: the level
        // 2 case answers with authorize_result, the others with result.
        fake().queue(c.apiLevel < 3 ? "authorize_user" : "login", Value{{"answer", c.answer}});
        ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
        EXPECT_EQ(right("account_canWhosOnLine"), c.canWhosOnLine);
        EXPECT_EQ(right("account_canSerach"), c.canSearch);
        EXPECT_EQ(right("account_canPM"), c.canPM);
        EXPECT_EQ(right("account_canSendPM"), c.canSendPM);
        EXPECT_EQ(right("account_uploadAvatarKey"), c.uploadAvatar);
        EXPECT_EQ(right("account_canModerate"), c.canModerate);
        EXPECT_EQ(settings->integerForKey(ZBKey(kZBMaxAttachmentsKey, forum())), c.maxAttachments);
        EXPECT_EQ(settings->integerForKey(ZBKey(kZBMaxJPGFileSizeKey, forum())), c.maxJpg);
        // An empty userID in the table means the case does not look at the id. Where it does, the
        // text "10" and the number 11 both have to come back as text, from the account's rights
        // and from the settings.
        if (*c.userID) {
            EXPECT_EQ(right("account_userID"), c.userID);
            EXPECT_EQ(settings->stringForKey(ZBKey(kZBAccountStrKey, forum(), "alice")), c.userID);
        }
        // The settings live through the whole loop, so the id kept for alice is removed by hand
        // and the next case starts without one.
        settings->remove(ZBKey(kZBAccountStrKey, forum(), "alice"));
    }
}

// The result and the alert are decided separately. A text is shown even when the login succeeds,
// and an empty text counts as none. For a refusal the text also changes the result: with it
// RefusedWithMessage, without it Failed and no alert, so the caller can tell whether the user has
// already been told why.
TEST_F(LoginTest, OutcomesAndTheForumsMessage) {
    struct Case {
        const char* name;
        Value answer;
        ZBLoginResult result;
        const char* alert;  // nullptr: none
    };
    // The text "Banned" is sent as base64 data and must still be shown decoded. The null answer in
    // the last row is only a marker for the loop below, which turns it into an XML-RPC style
    // fault.
    const Case cases[] = {
        {"success, empty text", Value{{"result", true}, {"result_text", ""}}, ZBLoginResult::Succeeded, nullptr},
        {"success with a text", Value{{"result", true}, {"result_text", "Welcome back"}}, ZBLoginResult::Succeeded,
         "Welcome back"},
        {"refused with a text", Value{{"result", false}, {"result_text", Value{{"$b64", "Banned"}}}},
         ZBLoginResult::RefusedWithMessage, "Banned"},
        {"refused without a text", Value{{"result", false}}, ZBLoginResult::Failed, nullptr},
        {"not a dictionary", Value(std::vector<Value>{Value(1)}), ZBLoginResult::Failed, nullptr},
        {"fault", Value(), ZBLoginResult::Failed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        if (c.answer.isNull())
            fake().queue("login", Value{{"fault", std::vector<Value>{Value(7), Value("Bad")}}});
        else
            fake().queue("login", Value{{"answer", c.answer}});
        EXPECT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), c.result);
        auto s = shown();
        if (!c.alert) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].title, "System Message");
            EXPECT_EQ(s[0].message, c.alert);
        }
    }
}

// Alice logs in first, so there are rights, a current account and a limit that a refused login
// under another name could damage.
TEST_F(LoginTest, ARefusedLoginChangesNeitherTheAccountNorRights) {
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    const Value aliceRights = cache->LoadAccountConfigAccount(forum(), Value("alice"));
    ASSERT_TRUE(aliceRights.isDict());

    // The refusal deliberately carries an id, a right and a limit. If any of them were stored
    // before the result is looked at, the checks below would find them.
    fake().queue("login", Value{{"answer", Value{{"result", false},
                                                 {"result_text", "No"},
                                                 {"user_id", "99"},
                                                 {"can_moderate", true},
                                                 {"max_attachment", 50}}}});
    EXPECT_EQ(dm->authorizeWithUserNameAndPassword("mallory", "guess"), ZBLoginResult::RefusedWithMessage);
    EXPECT_EQ(config(kZBCurrentAccountKey), Value("alice"));
    EXPECT_EQ(cache->LoadAccountConfigAccount(forum(), Value("alice")), aliceRights);
    EXPECT_TRUE(cache->LoadAccountConfigAccount(forum(), Value("mallory")).isNull());
    EXPECT_FALSE(settings->exists(ZBKey(kZBAccountStrKey, forum(), "mallory")));
    // This limit is kept per forum and not per account, so storing the 50 from mallory's refusal
    // would have replaced the 5 that applies to alice.
    EXPECT_EQ(settings->integerForKey(ZBKey(kZBMaxAttachmentsKey, forum())), 5);
}

// With a password stored but no session open, the first get_inbox_stat is turned away, the manager
// logs in by itself and repeats the call. The caller sees only the final success. At level 2 that
// automatic login has to use authorize_user, just as a login by hand does.
TEST_F(LoginTest, ReloginOnAnOldConnectorUsesAuthorizeUser) {
    configureWith(Value{{"api_level", 2}});
    storeCredentials("alice", "secret");
    auto r = dm->callMethodWithParas("get_inbox_stat");
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "authorize_user", "get_inbox_stat"}));
}

TEST_F(LoginTest, LogoutSendsTheCookiesThenForgetsThem) {
    // Analytics are switched on before the login because the end of the test compares the complete
    // list of page views, and that list starts with rpc/login.
    ShellState::setUsageAnalyticsEnabled(true);
    storeCredentials("alice", "secret");
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    // The cookie text is copied now, since after the logout the store gives back an empty string
    // and there would be nothing to compare the request with.
    const std::string session = cookies("alice");
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());  // records the cookie text
    EXPECT_EQ(config(kZBCurrentCookieKey), Value(session));

    dm->logout();
    // The logout request must still carry the session, so that the forum can tell which one to
    // end. The stored cookies can therefore be emptied only after the request is built.
    Value log = fake().log();
    Value last = log[log.size() - 1];
    EXPECT_EQ(last["method"], Value("logout_user"));
    EXPECT_TRUE(last["params"].empty());
    EXPECT_EQ(header(last, "Cookie"), Value(session));
    EXPECT_EQ(cookies("alice"), "");
    EXPECT_EQ(config(kZBCurrentCookieKey), Value(""));
    EXPECT_EQ(config(kZBCurrentAccountKey), Value("alice"));  // the name is kept
    EXPECT_EQ(pageViews, (std::vector<std::string>{"rpc/login", "rpc/get_forum", "rpc/logout_user"}));

    // The next call goes without a cookie (and, the password being stored,
    // logs in again on the lost session).
    const size_t next = log.size();
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    log = fake().log();
    // The log size taken before the call is the index of the first new request. This check guards
    // that index; the requests of the automatic login may follow it, so the exact count is left
    // open.
    ASSERT_GT(log.size(), next);
    EXPECT_EQ(log[next]["method"], Value("get_forum"));
    EXPECT_TRUE(header(log[next], "Cookie").isNull());
}

// The session a login opens is a login secret: no file under the program's
// folders holds it, and a store opened again over them (the next run, the
// same keychain) still sends it.
TEST_F(LoginTest, TheSessionOfALoginReachesNoFileAndOutlivesTheRun) {
    storeCredentials("alice", "secret");
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    const std::string session = cookies("alice");
    ASSERT_FALSE(session.empty());
    // The settings are written out before the folders are read, so that the search covers
    // everything the login put into them.
    ASSERT_TRUE(settings->synchronize().ok());
    const std::string stored =
        testsupport::readFilesUnder({core::Paths::config(), core::Paths::cache(), core::Paths::data()});
    // If nothing had been read from disk, the searches below would all succeed without proving
    // anything.
    ASSERT_FALSE(stored.empty());
    const Value pairs = cache->LoadForumCookieAccount(forum(), "alice");
    for (const Value& pair : pairs.items()) {
        SCOPED_TRACE(pair["name"].str());
        // A very short value could turn up in the files by chance, and an empty one is found in
        // any text, so the length is checked before the search.
        ASSERT_GE(pair["value"].str().size(), 8u);
        EXPECT_EQ(stored.find(pair["value"].str()), std::string::npos);
    }

    // The manager goes first, then the cache, and openLocalStore replaces the settings last. The
    // cache was given a plain pointer to the settings object, so it must be gone before that
    // object is destroyed.
    dm.reset();
    cache.reset();
    // The same keychain is handed over again. The reopened store takes its keys from there, and
    // without them it could not give back the session of the earlier run.
    openLocalStore(tmp, settings, cache, &keychain);
    useAccount("alice");
    dm = makeManager();
    fake().control(Value{{"action", "clear_log"}});
    ASSERT_TRUE(dm->callMethodWithParas("get_forum").ok());
    // The first request after reopening already has the old session, so no new login came before
    // it.
    EXPECT_EQ(header(fake().log()[0], "Cookie"), Value(session));
}

// The moderator login follows support_md5 in the same way as the ordinary login. Entry 0 of the
// log is the ordinary login, entry 1 is login_mod. The single alert at the end belongs to the
// wrong password; the successful call shows none.
TEST_F(LoginTest, ModeratorLoginSendsDataAndMd5) {
    configureWith(Value{{"support_md5", 1}});
    storeCredentials("mod", "modpw");
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("mod", "modpw"), ZBLoginResult::Succeeded);
    EXPECT_TRUE(dm->loginModerationWithUsernameAndPassword("mod", "modpw"));
    Value entry = fake().log()[1];
    EXPECT_EQ(entry["method"], Value("login_mod"));
    EXPECT_EQ(param(entry, 1)["base64"], Value(NSStringZubrik::md5("modpw")));
    EXPECT_FALSE(dm->loginModerationWithUsernameAndPassword("mod", "wrong"));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"System Message"});
}

// The forum id goes out as text and the password as base64 data. The results follow the same rule
// as a login: a refusal with a text is RefusedWithMessage and shows an alert, one without a text
// is Failed and silent.
TEST_F(LoginTest, ProtectedSubForum) {
    auto screen = std::make_shared<ui::ViewController>();
    EXPECT_EQ(dm->loginForumWithPasswordAndForumIDTarget("opensesame", Value("3"), screen), ZBLoginResult::Succeeded);
    Value entry = fake().log()[0];
    EXPECT_EQ(entry["method"], Value("login_forum"));
    EXPECT_EQ(param(entry, 0), Value("3"));
    EXPECT_EQ(param(entry, 1)["base64"], Value("opensesame"));
    EXPECT_TRUE(alertTitles().empty());

    // Refused with the forum's message: shown once.
    EXPECT_EQ(dm->loginForumWithPasswordAndForumIDTarget("nope", Value("3"), screen),
              ZBLoginResult::RefusedWithMessage);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"System Message"});
    presenter->clear();

    // Refused without a message; authorize_result as the fallback key.
    fake().queue("login_forum", Value{{"answer", Value{{"authorize_result", false}}}});
    EXPECT_EQ(dm->loginForumWithPasswordAndForumIDTarget("x", Value("3"), screen), ZBLoginResult::Failed);
    fake().queue("login_forum", Value{{"answer", Value{{"authorize_result", true}}}});
    EXPECT_EQ(dm->loginForumWithPasswordAndForumIDTarget("x", Value("3"), screen), ZBLoginResult::Succeeded);
    EXPECT_TRUE(alertTitles().empty());

    // An error: the table's alert with operation 1.
    EXPECT_EQ(dm->loginForumWithPasswordAndForumIDTarget("x", Value("404"), screen), ZBLoginResult::Failed);
    auto s = shown();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].title, "Forum Error");
    EXPECT_EQ(s[0].tag, 1 + 0xF800);
}

TEST_F(LoginTest, OpenCheck) {
    // The check fetches the configuration itself and, when the forum is open, keeps the answer in
    // the settings, where the next line reads it back.
    EXPECT_TRUE(dm->isForumOpen());
    const Value stored = settings->dictForKey(ZBKey(kZBForumConfigKey, forum()));
    EXPECT_EQ(stored["version"], Value("xf-test"));
    EXPECT_TRUE(alertTitles().empty());

    struct Case {
        const char* name;
        std::function<void(facadetest::FakeForum&)> setup;
    };
    // Only a readable answer with a true is_open counts as open. The text "0" is false, and a
    // missing key is treated as closed, not as unknown. All five cases give the same alert.
    const Case closed[] = {
        {"is_open false",
         [](auto& f) {
             f.setConfig(Value{{"is_open", false}});
         }},
        {"is_open 0 text",
         [](auto& f) {
             f.setConfig(Value{{"is_open", "0"}});
         }},
        {"is_open missing", [](auto& f) { f.removeConfig({"is_open"}); }},
        {"fault on every try",
         [](auto& f) {
             // With times set to 0 the fault stays in place for every get_config instead of
             // answering once, so a repeated request cannot reach a good answer.
             f.queue("get_config", Value{{"fault", std::vector<Value>{Value(5), Value("x")}}, {"times", 0}});
         }},
        {"not a dictionary",
         [](auto& f) {
             f.queue("get_config", Value{{"answer", Value(1)}});
         }},
    };
    for (const Case& c : closed) {
        SCOPED_TRACE(c.name);
        // The reset is needed between cases: a removed is_open or the standing fault would
        // otherwise decide the result of the case after it.
        fake().reset();
        presenter->clear();
        c.setup(fake());
        EXPECT_FALSE(dm->isForumOpen());
        auto s = shown();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].title, "Cannot connect to forum");
        EXPECT_EQ(s[0].message,
                  "This forum is either restricting access from Zubrik or the installed Zubrik plugin is not working. "
                  "Please contact your forum administrator.");
    }

    ShellState::resetCurrentForum();
    presenter->clear();
    // Without a current forum there is nothing to ask, so the check is false and shows no alert.
    EXPECT_FALSE(dm->isForumOpen());
    EXPECT_TRUE(alertTitles().empty());
}

// A forum whose host does not answer is not open either, and says so as a
// network failure: it is not blamed for its access rules or its plugin.
TEST_F(LoginTest, AnOpenCheckWithoutAnAnswerReadsAsANetworkFailure) {
    // The override fixes what the reachability check reports, so the result does not depend on the
    // network of the machine running the test.
    net::Reachability::setOverride(true);
    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    // The failures come at three stages: after connecting, while connecting and at the name
    // lookup, since names under .invalid never resolve. The order matters: the last two switch the
    // current forum and do not switch back, so the case that needs the fake forum comes first.
    const Case cases[] = {
        {"the connection drops", [] { fake().queue("get_config", Value{{"malformed", "drop_connection"}}); }},
        {"nothing listens", [] { ShellState::setCurrentForum("http://127.0.0.1:1/", "Gone", 42); }},
        {"the name does not resolve", [] { ShellState::setCurrentForum("http://zubrik-test.invalid/", "Gone", 42); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        c.setup();
        EXPECT_FALSE(dm->isForumOpen());
        const auto s = shown();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].title, "Cannot connect to forum");
        // The title is the one used for a closed forum; only this message tells the two situations
        // apart.
        EXPECT_EQ(s[0].message, "Failed to request the server.");
    }
}

// A forum's configuration answer is kept in the settings: one that is far
// larger than any configuration is refused, and the one kept before stays.
TEST_F(LoginTest, AnOversizedConfigurationIsRefusedAndTheOldOneKept) {
    // A normal configuration is stored first, so there is something a refused answer could
    // overwrite.
    ASSERT_TRUE(dm->isForumOpen());
    const std::string key = ZBKey(kZBForumConfigKey, forum());
    const Value before = settings->dictForKey(key);
    ASSERT_EQ(before["version"], Value("xf-test"));

    // The loop wraps the number in 12 dictionaries, and the answer that holds them as "x" is the
    // 13th level.
    Value deep = Value(1);
    for (int i = 0; i < 12; ++i) deep = Value{{"level", deep}};
    Value many = Value::dict();
    for (int i = 0; i < 5000; ++i) many.set("k" + std::to_string(i), i);
    Value longList = Value::array();
    for (int i = 0; i < 5000; ++i) longList.push(Value("m"));
    struct Case {
        const char* name;
        Value answer;
    };
    // Every answer says is_open 1, so its size alone can make the check fail. Each row goes over
    // in one way: length of a text, depth, members of the dictionary, or entries of a list inside
    // a dictionary that has just two members.
    const Case cases[] = {
        {"a 300 KB text", Value{{"is_open", 1}, {"version", "xf-big"}, {"x", std::string(300 * 1024, 'x')}}},
        {"nested 13 deep", Value{{"is_open", 1}, {"version", "xf-deep"}, {"x", deep}}},
        {"5000 members", [&] {
             Value v = many;
             v.set("is_open", 1);
             return v;
         }()},
        {"a list of 5000", Value{{"is_open", 1}, {"x", longList}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        fake().queue("get_config", Value{{"answer", c.answer}});
        EXPECT_FALSE(dm->isForumOpen());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{"Cannot connect to forum"});
        // The alert says why, not that the forum is closed.
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].message, kZBForumConfigTooLargeText);
        // The whole dictionary is compared, not just its version, because the last two answers
        // have no version and a partial overwrite could pass unseen.
        EXPECT_EQ(settings->dictForKey(key), before);
    }

    // An answer over the transport's cap says the same.
    {
        ZBDataManager::Options o;
        o.context = context();
        // This manager accepts at most 64 KB, so the 100 KB text is stopped while the body is
        // being received, before there is a configuration to measure. The user must get the same
        // explanation either way.
        o.context.maxBodyBytes = 64 * 1024;
        ZBDataManager capped(o);
        presenter->clear();
        fake().queue("get_config", Value{{"answer", Value{{"is_open", 1}, {"x", std::string(100 * 1024, 'x')}}}});
        EXPECT_FALSE(capped.isForumOpen());
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].title, "Cannot connect to forum");
        EXPECT_EQ(shown()[0].message, kZBForumConfigTooLargeText);
    }

    // A configuration with every key the screens read (and then some) is kept.
    Value full{{"is_open", 1},         {"version", "vb40_4.2.0"}, {"api_level", "4"},      {"guest_okay", 1},
               {"support_md5", 0},     {"goto_unread", 1},        {"goto_post", 1},        {"report_pm", 1},
               {"report_post", 1},     {"mark_forum", 1},         {"get_latest_topic", 1}, {"mod_approve", 1},
               {"mod_delete", 1},      {"mod_report", 1},         {"delete_reason", 1},    {"subscribe_forum", 1},
               {"soft_delete", 1},     {"conversation", 0},       {"post_thanks", 1},      {"can_unread", 1},
               {"announcement", 1},    {"pm_load", 1},            {"subscribe_load", 1},   {"advanced_online_users", 1},
               {"advanced_delete", 1}, {"advanced_search", 1},    {"searchid", 1},         {"mark_topic_read", 1},
               {"announce", 1},        {"mass_subscribe", 1},     {"avatar", 1},           {"push", 1},
               {"subscribe_topic_mode", "0123"}, {"subscribe_forum_mode", "012"}, {"disable_bbcode", 0},
               {"reg_url", "register.php?do=signup"}, {"sys_version", std::string(2000, 'v')}};
    // The 200 extra members bring the total to 237 and add 20,000 characters of text, which is
    // generous for a configuration but must stay within the limits.
    for (int i = 0; i < 200; ++i) full.set("extra_" + std::to_string(i), std::string(100, 'e'));
    fake().queue("get_config", Value{{"answer", full}});
    presenter->clear();
    EXPECT_TRUE(dm->isForumOpen());
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(settings->dictForKey(key)["version"], Value("vb40_4.2.0"));
    // Equal sizes show that the unknown extra keys are kept too and that nothing was trimmed to
    // fit.
    EXPECT_EQ(settings->dictForKey(key).size(), full.size());
}

TEST_F(LoginTest, ForumSystemFlags) {
    // These are cache keys and are compared letter by letter, so their capitals and spelling have
    // to match what the manager writes.
    const char* flags[] = {"plugin_isDZForum",           "plugin_isIPForum",          "plugin_isSMFForum",
                           "plugin_isPBForum",           "plugin_isVBForum",          "plugin_isOldSMFForum",
                           "plugin_isXenForoForum",      "plugin_forumIsMBForum",     "plugin_forumIsKunenaForum",
                           "plugin_forumIsBBPressForum", "plugin_forumIsUnkownForum", "Plugin_isYukuForum",
                           "Plugin_isProboardsForum",    "plugin_isVBForum3"};
    struct Case {
        Value version;  // nothing: no version key
        std::vector<std::string> set;
    };
    // Similar versions can lead to different systems: "sm-2.0" is SMF, "sm20" is old SMF and
    // "smf1" is unknown. Case counts, so "PB3" is unknown while "pb3" is not. "vb3_8" is the one
    // version here that sets two flags. Without a version no flag is set, not even the unknown
    // one.
    const Case cases[] = {
        {Value("dz2.5"), {"plugin_isDZForum"}},
        {Value("ip3.4"), {"plugin_isIPForum"}},
        {Value("sm-2.0"), {"plugin_isSMFForum"}},
        {Value("pb3"), {"plugin_isPBForum"}},
        {Value("vb4_1"), {"plugin_isVBForum"}},
        {Value("vb3_8"), {"plugin_isVBForum", "plugin_isVBForum3"}},
        {Value("sm20"), {"plugin_isOldSMFForum"}},
        {Value("xf_1.2"), {"plugin_isXenForoForum"}},
        {Value("mb16"), {"plugin_forumIsMBForum"}},
        {Value("kn2"), {"plugin_forumIsKunenaForum"}},
        {Value("bb2"), {"plugin_forumIsBBPressForum"}},
        {Value("yk1"), {"Plugin_isYukuForum"}},
        {Value("pr5"), {"Plugin_isProboardsForum"}},
        {Value("smf1"), {"plugin_forumIsUnkownForum"}},
        {Value("PB3"), {"plugin_forumIsUnkownForum"}},
        {Value(), {}},
        // After a vb3 forum, another system resets the vb3 flag.
        {Value("pb3"), {"plugin_isPBForum"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.isNull() ? std::string("(none)") : c.version.str());
        fake().reset();
        if (c.version.isNull())
            fake().removeConfig({"version"});
        else
            fake().setConfig(Value{{"version", c.version}});
        configure();
        // All the flags are checked in each case, not just the expected ones. They are stored as
        // "1" or "0" and must be rewritten every time, or a "1" from the forum before would
        // remain.
        for (const char* f : flags) {
            const bool expected = std::find(c.set.begin(), c.set.end(), f) != c.set.end();
            EXPECT_EQ(config(f), Value(expected ? "1" : "0")) << f;
        }
        EXPECT_EQ(ZBDataManager::forumIsUnknownSystem(),
                  c.set == std::vector<std::string>{"plugin_forumIsUnkownForum"});
        // The plugin counts as open whatever the version says, even if it is unknown or missing.
        EXPECT_EQ(config(kZBPluginIsOpenKey), Value("1"));
    }
}

TEST_F(LoginTest, UnknownSystemNoticeOncePerInstallation) {
    fake().setConfig(Value{{"version", "custom-1"}});
    configure();
    auto s = shown();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].title, "Notice");
    EXPECT_NE(s[0].message.find("third-party developer"), std::string::npos);
    // Both settings keys are used without a forum address, so the notice shown for one forum
    // silences it for all of them. Showing it also marks the rating prompt as shown.
    EXPECT_TRUE(settings->boolForKey(kZBHaveShownPluginNoticeKey));
    EXPECT_TRUE(settings->boolForKey(kZBHasShownRateAppKey));
    presenter->clear();
    configure();
    EXPECT_TRUE(shown().empty());
}

TEST_F(LoginTest, ConfigurationTable) {
    // Replace swaps the fake's entire configuration instead of adding to it, so keys left out here
    // are really absent and the table below can check their defaults.
    fake().control(Value{{"action", "config"},
                         {"replace", Value{{"is_open", 1},
                                           {"version", "pb3"},
                                           {"api_level", 4},
                                           {"guest_okay", false},
                                           {"subscribe_forum", false},
                                           {"disable_subscribe_forum", 0},
                                           {"mark_forum", true},
                                           {"announce", false},
                                           {"advanced_search", 1},
                                           {"searchid", "1"},
                                           {"pm_load", true},
                                           {"push", true},
                                           {"conversation", "1"},
                                           {"subscribe_topic_mode", "013"}}}});
    configure();
    struct Row {
        const char* key;
        Value value;
    };
    // Some values are derived or defaulted. subscribe_forum false gives
    // plugin_disableSubscribeForum "1" although disable_subscribe_forum is 0, and support_md5,
    // which was not sent, gives "0", while can_unread, also not sent, gives "1". The %@ in some
    // keys is passed on as it stands.
    const Row rows[] = {
        {"plugin_APILevelKey", Value(4)},
        {"plugin_guestOK", Value(false)},
        {"plugin_MD5Support", Value("0")},
        {"plugin_disableSubscribeForum", Value("1")},
        {"plugin_markSubForumAsRead", Value(true)},
        {"plugin_canMarkRead", Value("1")},
        {"plugin_canMarkReadNewParameter", Value(true)},
        {"plugin_canUnread", Value("1")},
        {"plugin_supportAnnouncement", Value("1")},
        {"plugin_conversation", Value("1")},
        {"plugin_forumSupportAnnounce:%@", Value("0")},
        {"plugin_forumsAdvancedSearch", Value("1")},
        {"plugin_forumSupportSearchID:%@", Value("1")},
        {"VTRS_forumPmLoadMoreKey:%@", Value("1")},
        {"VTRS_forumSubscribeLoadMoreKey:%@", Value("0")},
        {"plugin_forumSupportMassSubscribe:%@", Value("0")},
        {"plugin_forumSupportAvatarPHP:%@", Value("0")},
        {"plugin_getLatestTopic", Value("0")},
    };
    for (const Row& r : rows) {
        const Value v = config(r.key);
        // The type is checked as well because the stored forms are mixed: the level is a number,
        // guest_okay stays a boolean and most flags are text. On a mismatch the dumped value shows
        // which form was found.
        EXPECT_EQ(v.type(), r.value.type()) << r.key << " " << v.dump();
        EXPECT_EQ(v, r.value) << r.key;
    }
    EXPECT_TRUE(settings->boolForKey(ZBKey(kZBForumsPushNotificationKey, forum())));
    // The modes stay text, so the leading 0 of "013" survives; a mode list that the forum did not
    // send is null and not an empty string.
    EXPECT_EQ(ZBDataManager::topicSubscriptionModes(), Value("013"));
    EXPECT_TRUE(ZBDataManager::forumSubscriptionModes().isNull());
    EXPECT_TRUE(alertTitles().empty());  // API level 4: no notice

    // The configuration keeps the account in use.
    useAccount("alice");
    configure();
    EXPECT_EQ(config(kZBCurrentAccountKey), Value("alice"));
}

TEST_F(LoginTest, CompatibilityModeOncePerForum) {
    fake().setConfig(Value{{"api_level", 2}});
    configure();
    // This notice is remembered under a key that includes the forum, unlike the one about unknown
    // systems, so another old forum would still get its own.
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Compatibility Mode"});
    EXPECT_NE(shown()[0].message.find("too old"), std::string::npos);
    presenter->clear();
    configure();
    EXPECT_TRUE(shown().empty());

    // Missing api_level counts as old, but this forum was told already.
    fake().removeConfig({"api_level"});
    configure();
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(settings->boolForKey(ZBKey(kZBAPILevelTooOldAlertShownKey, forum())));
}

}  // namespace
