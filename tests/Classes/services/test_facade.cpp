// The forum call facade against the fake forum: addresses, the call road, the
// silent re-login, the get_config fallbacks, the System Message, the network
// alert and the moderator prompt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "net/Reachability.h"
#include "services/ForumCallError.h"
#include "services/NetworkFailure.h"
#include "services/ShellState.h"
#include "test_facade_support.h"

using core::Value;
using facadetest::header;
using facadetest::param;

namespace {

using Methods = std::vector<std::string>;

// Runs on settings of its own in a temporary directory, without the fake forum. Every row asks for
// both addresses, because the connector and the upload address must follow the same folder and
// extension rules.
TEST(ZBDataManagerAddress, FolderAndExtensionRules) {
    testsupport::TempDir tmp;
    core::Settings::Options so;
    so.flushDelay = 0;
    core::Settings settings(tmp.file("s.plist"), so);
    const std::string f = "http://forum.example.com/board/";
    struct Case {
        Value folder;  // VTRS_hasPlexoDir:%@ (nothing: unset)
        Value ext;     // VTRS_hasExt:%@
        const char* connector;
        const char* upload;
    };
    // Folder and extension are judged separately: "mobi" with ".." keeps the folder and gives
    // "mobi/plexo.php", while "a/b" with "x y" falls back on both sides. An extension that begins
    // with "none", in upper or lower case, drops the dot as well, so even "none/../x" gives
    // "mobi/plexo" and not the php default.
    const Case cases[] = {
        {Value(), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value(), Value("php5"), "plexo/plexo.php5", "plexo/upload.php5"},
        {Value(), Value("NONE"), "plexo/plexo", "plexo/upload"},
        {Value(), Value("NoneAtAll"), "plexo/plexo", "plexo/upload"},
        {Value(), Value(""), "plexo/plexo.php", "plexo/upload.php"},
        {Value("fconnect"), Value(), "fconnect/plexo.php", "fconnect/upload.php"},
        {Value(""), Value("php"), "plexo/plexo.php", "plexo/upload.php"},
        {Value("mobi"), Value("none"), "mobi/plexo", "mobi/upload"},
        {Value("mobile_2.0-x"), Value("php7"), "mobile_2.0-x/plexo.php7", "mobile_2.0-x/upload.php7"},
        // Settings from a directory record that are not one plain segment
        // are ignored for the defaults.
        {Value(".."), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("."), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("../../admin"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("a/b"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("x?y=1"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("mob#i"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("%2e%2e"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("m obi"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("mob\\i"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("mobi\n"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("m\xc3\xb6" "bi"), Value(), "plexo/plexo.php", "plexo/upload.php"},
        {Value("mobi"), Value("php/../../x"), "mobi/plexo.php", "mobi/upload.php"},
        {Value("mobi"), Value("php?x"), "mobi/plexo.php", "mobi/upload.php"},
        {Value("mobi"), Value(".."), "mobi/plexo.php", "mobi/upload.php"},
        {Value("mobi"), Value("none/../x"), "mobi/plexo", "mobi/upload"},
        {Value("a/b"), Value("x y"), "plexo/plexo.php", "plexo/upload.php"},
    };
    // The settings object is shared by all rows, so each row writes both keys, null values
    // included. Otherwise the folder or extension of the row before would leak into the next one.
    for (const Case& c : cases) {
        settings.set(ZBKey(kZBHasPlexoDirKey, f), c.folder);
        settings.set(ZBKey(kZBHasExtKey, f), c.ext);
        EXPECT_EQ(ZBDataManager::connectorURLFor(settings, f), f + c.connector) << c.folder.dump() << c.ext.dump();
        EXPECT_EQ(ZBDataManager::uploadURLFor(settings, f), f + c.upload);
    }
    // An empty forum address gives no connector at all, rather than a bare relative path built
    // from the defaults.
    EXPECT_FALSE(ZBDataManager::connectorURLFor(settings, ""));
}

class FacadeTest : public facadetest::ForumTest {
protected:
    // The forum's configuration is known, as after entering the forum.
    void SetUp() override {
        ForumTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // looked for here before the fake is used.
        if (HasFatalFailure()) return;
        configure();
        // Tests read the log by index and compare whole method lists, so anything sent during the
        // setup must be gone before they start.
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
    }
    // Logs alice in (credentials stored) and clears the fake's log.
    void loginAlice() {
        storeCredentials("alice", "secret");
        // ASSERT_EQ needs a function returning void, so a failed login is reported through gtest
        // and not by a return value.
        ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
        // Without this the "login" call would stand first in the log, and lists such as
        // get_inbox_stat, login, get_inbox_stat would not match.
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
    }
};

// A successful call leaves one page view, made of "rpc/" and the method name. The second half
// repeats the call with analytics off: it still works, and the list, which is not cleared in
// between, stays at one entry.
TEST_F(FacadeTest, MainRoadAnswersAndRecordsAPageView) {
    ShellState::setUsageAnalyticsEnabled(true);
    auto r = dm->callMethodWithParas("get_forum");
    ASSERT_TRUE(r.ok()) << r.error().describe();
    ASSERT_TRUE(r->isArray());
    EXPECT_EQ((*r)[0]["forum_id"], Value("1"));
    Value entry = fake().log()[0];
    EXPECT_EQ(entry["path"], Value("/plexo/plexo.php"));
    EXPECT_EQ(pageViews, std::vector<std::string>{"rpc/get_forum"});

    ShellState::setUsageAnalyticsEnabled(false);
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_EQ(pageViews.size(), 1u);
    EXPECT_TRUE(alertTitles().empty());
}

// The view is recorded without the "rpc/" prefix that calls get. The switched-off half comes
// first, so that the single entry at the end can only come from the second call.
TEST_F(FacadeTest, ScreenViewsAreRecordedAsGivenOnlyWithAnalytics) {
    ShellState::setUsageAnalyticsEnabled(false);
    ZBDataManager::recordScreenView("forum-42/forum/7");
    EXPECT_TRUE(pageViews.empty());
    ShellState::setUsageAnalyticsEnabled(true);
    ZBDataManager::recordScreenView("forum-42/forum/7");
    EXPECT_EQ(pageViews, std::vector<std::string>{"forum-42/forum/7"});
}

// Each row makes the forum report a lost session in a different way, and all must end alike: the
// facade logs in with the stored credentials, repeats the call, and the caller sees only the good
// answer, with no error and no alert.
TEST_F(FacadeTest, LostSessionLogsInOnceAndRepeatsOnce) {
    struct Case {
        const char* name;
        std::function<void(facadetest::FakeForum&)> trigger;
    };
    const Case cases[] = {
        {"session ended on the forum",
         [](auto& f) {
             f.control(Value{{"action", "drop_sessions"}});
         }},
        {"fault 20",
         [](auto& f) {
             f.queue("get_inbox_stat", Value{{"fault", std::vector<Value>{Value(20), Value("x")}}});
         }},
        {"fault 21",
         [](auto& f) {
             f.queue("get_inbox_stat", Value{{"fault", std::vector<Value>{Value(21), Value("x")}}});
         }},
        {"plexologin only",
         [](auto& f) {
             // No fault is queued here; the plexologin header with "0" is the only sign that the
             // session is gone.
             f.queue("get_inbox_stat", Value{{"headers", Value{{"Plexo_is_login", Value()}, {"plexologin", "0"}}}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the login, so each row starts with a fresh session and without
        // behaviours queued by the row before.
        fake().reset();
        loginAlice();
        // Kept for the comparison below: after the silent login the stored cookies must differ,
        // which shows that the repeat did not go out with the old session.
        const std::string before = cookies("alice");
        ASSERT_NE(before.find("zbsid="), std::string::npos);
        c.trigger(fake());

        auto r = dm->callMethodWithParas("get_inbox_stat");
        ASSERT_TRUE(r.ok()) << r.error().describe();
        EXPECT_EQ((*r)["inbox_unread_count"], Value(3));
        Value log = fake().log();
        // Exactly three calls: the one that failed, the login, and one repeat. A fourth entry
        // would mean that the facade retries more than once.
        EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "login", "get_inbox_stat"}));
        // The login goes without cookies; the repeat carries the new session.
        EXPECT_TRUE(header(log[1], "Cookie").isNull());
        EXPECT_EQ(param(log[1], 0)["base64"], Value("alice"));
        EXPECT_EQ(header(log[2], "Cookie"), Value(cookies("alice")));
        EXPECT_NE(cookies("alice"), before);
        EXPECT_TRUE(alertTitles().empty());
    }
}

// The fault is queued for two answers, so the repeat after the successful login fails too. The
// facade must stop there and hand back the forum's own code 20 and text, neither logging in again
// nor turning the error into 2202.
TEST_F(FacadeTest, ASecondLostSessionIsGivenBackUnchanged) {
    loginAlice();
    fake().queue("get_inbox_stat", Value{{"fault", std::vector<Value>{Value(20), Value("still no")}}, {"times", 2}});
    auto r = dm->callMethodWithParas("get_inbox_stat");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, "zubrik");
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(r.error().message, "still no");
    EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "login", "get_inbox_stat"}));
}

// The credentials are stored without logging in, so the first call meets a lost session and the
// silent login is tried with the wrong password. As that login is refused, the original call is
// not repeated and its fault is replaced by code 2202.
TEST_F(FacadeTest, FailedReloginIs2202AndAsksForTheLoginForm) {
    storeCredentials("alice", "wrong password");
    auto r = dm->callMethodWithParas("get_inbox_stat");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, "/");
    EXPECT_EQ(r.error().code, 2202);
    EXPECT_EQ(fake().methods(), (Methods{"get_inbox_stat", "login"}));
    // The forum's refusal text came as the System Message.
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"System Message"});
    EXPECT_EQ(shown()[0].message, "Invalid user name or password.");
}

// With no password there is nothing to log in with, so the forum's fault 20 comes back as it is.
// Compare the 2202 of a login that was tried and refused.
TEST_F(FacadeTest, AGuestGetsTheFaultWithoutALogin) {
    useAccount("alice");  // an account name but no password stored
    auto r = dm->callMethodWithParas("get_inbox_stat");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(fake().methods(), Methods{"get_inbox_stat"});
}

// A get_config answer that can't be read is tried again with one change at a time, and the change
// that helped is stored for the forum. Each row makes the fake accept only one kind of request and
// checks the attempts, the stored flags and the headers sent.
TEST_F(FacadeTest, GetConfigFallbacksRememberWhatWorked) {
    struct Case {
        const char* picky;
        size_t attempts;
        bool ok;
        bool userAgent, noGzipResponse, gzipRequest;  // settings afterwards
    };
    // The order of the attempts is plain, browser agent, "text" encoding, gzipped body. So
    // "accept_text" is met on attempt 3 and stores only the no-gzip-response flag, while "never"
    // uses up all 4 and stores nothing.
    const Case cases[] = {
        {"user_agent", 2, true, true, false, false},
        {"accept_text", 3, true, false, true, false},
        {"gzip_body", 4, true, false, false, true},
        {"never", 4, false, false, false, false},
    };
    const std::string ua = ZBKey(kZBNeedChangeUserAgentKey, forum());
    const std::string noGzip = ZBKey(kZBNeedNoGzipResponseKey, forum());
    const std::string gzip = ZBKey(kZBNeedGzipRequestKey, forum());
    ShellState::setUserAgent("TestAgent/7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picky);
        fake().reset();
        // The flags live in the settings and not in the fake, so a reset of the fake leaves them.
        // A flag left by the row before would change the very first attempt and the count.
        for (const auto& k : {ua, noGzip, gzip}) settings->remove(k);
        fake().settings(Value{{"picky", c.picky}});

        auto r = dm->callMethodWithParas("get_config");
        EXPECT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            // 2203 is the code for a forum that stayed unreadable through all the attempts.
            EXPECT_EQ(r.error().code, 2203);
        }
        Value log = fake().log();
        // Must stay an ASSERT, as the log is read by index below. Every row has at least two
        // attempts, which is why entries 0 and 1 need no further guard.
        ASSERT_EQ(log.size(), c.attempts);
        EXPECT_EQ(settings->boolForKey(ua), c.userAgent);
        EXPECT_EQ(settings->boolForKey(noGzip), c.noGzipResponse);
        EXPECT_EQ(settings->boolForKey(gzip), c.gzipRequest);

        // What each attempt sent.
        EXPECT_EQ(header(log[0], "User-Agent"), Value("TestAgent/7"));
        EXPECT_NE(header(log[1], "User-Agent").str().find("Zubrik/1.0"), std::string::npos);
        if (c.attempts > 2) {
            // The changes don't add up: attempt 3 is back to the usual agent, and attempt 4 no
            // longer asks for "text".
            EXPECT_EQ(header(log[2], "User-Agent"), Value("TestAgent/7"));
            EXPECT_EQ(header(log[2], "Accept-Encoding"), Value("text"));
            EXPECT_FALSE(log[2]["gzip_body"].boolValue());
        }
        if (c.attempts > 3) {
            EXPECT_NE(header(log[3], "Accept-Encoding"), Value("text"));
            EXPECT_TRUE(log[3]["gzip_body"].boolValue());
        }

        // A forum that needed a setting gets it from the first try on.
        if (c.ok) {
            // The fake is still as picky as before, so a single logged call shows that the stored
            // flag was used at once and the attempts were not gone through again.
            fake().control(Value{{"action", "clear_log"}});
            EXPECT_TRUE(dm->callMethodWithParas("get_config").ok());
            EXPECT_EQ(fake().log().size(), 1u);
        }
    }
}

// Two limits of the fallbacks. An unreadable get_forum answer fails after one call, and a
// get_config that meets fault 20 is given back after one call too, with the browser agent flag
// left unset.
TEST_F(FacadeTest, FallbacksAreForGetConfigOnlyAndNotForALostLogin) {
    fake().queue("get_forum", Value{{"malformed", "html"}});
    EXPECT_FALSE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_EQ(fake().methods(), Methods{"get_forum"});

    fake().reset();
    fake().queue("get_config", Value{{"fault", std::vector<Value>{Value(20), Value("no")}}});
    auto r = dm->callMethodWithParas("get_config");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(fake().methods(), Methods{"get_config"});
    EXPECT_FALSE(settings->boolForKey(ZBKey(kZBNeedChangeUserAgentKey, forum())));
}

// The fallbacks are for forums whose answer could not be read; a forum that
// does not answer at all is asked once, not four times.
TEST_F(FacadeTest, GetConfigFallbacksOnlyAfterAnUnreadableAnswer) {
    struct Case {
        const char* name;
        std::vector<Value> behaviours;  // queued for get_config in this order
        size_t attempts;
    };
    // These go to the fake through control() as one list, so each entry names its method itself,
    // unlike those passed to queue().
    const Value html{{"method", "get_config"}, {"malformed", "html"}};
    const Value silent{{"method", "get_config"}, {"delay", 3}};
    const Value dropped{{"method", "get_config"}, {"malformed", "drop_connection"}};
    const Value fault{{"method", "get_config"}, {"fault", std::vector<Value>{Value(5), Value("closed")}}};
    // The attempts go on only while the answer is unreadable, and any other failure ends them:
    // with two error pages and then a fault, attempts 1 and 2 fail on the page, attempt 3 gets the
    // fault, and the count is 3. The first row has "times" 0, which keeps the error page coming
    // for all four attempts.
    const Case cases[] = {
        {"an error page each time", {Value{{"method", "get_config"}, {"malformed", "html"}, {"times", 0}}}, 4},
        {"a time-out", {silent}, 1},
        {"a dropped connection", {dropped}, 1},
        {"a fault answer", {fault}, 1},
        {"an error page, then silence", {html, silent}, 2},
        {"two error pages, then a fault", {html, html, fault}, 3},
    };
    // The limit of 0.5 has to stay well below the delay of 3 in the silent behaviour, or that row
    // would get an answer instead of a time-out.
    auto quick = makeManager(0.5);
    const std::string keys[] = {ZBKey(kZBNeedChangeUserAgentKey, forum()), ZBKey(kZBNeedNoGzipResponseKey, forum()),
                                ZBKey(kZBNeedGzipRequestKey, forum())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        fake().control(Value(c.behaviours));
        auto r = quick->callMethodWithParas("get_config");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(fake().log().size(), c.attempts);
        // No row succeeds, so no flag may be stored. The flags are not removed between rows, so
        // one stored by mistake would also upset the rows after it.
        for (const std::string& k : keys) EXPECT_FALSE(settings->boolForKey(k)) << k;
    }
    // The time-out is the platform's own error, as it was.
    fake().reset();
    fake().queue("get_config", Value{{"delay", 3}});
    auto r = quick->callMethodWithParas("get_config");
    ASSERT_FALSE(r.ok());
    // The error keeps the network domain and code, so callers can tell a time-out from the 2203 of
    // an unreadable forum.
    EXPECT_TRUE(r.error().is(net::kErrorDomain, net::kErrorTimedOut)) << r.error().describe();
}

// An alert depends on the text in the answer and not on success: refusals and successes with a
// text both show it. The exception is a refusal with is_login_mod false, where the text stays
// hidden.
TEST_F(FacadeTest, SystemMessageForAnswersWithAText) {
    struct Case {
        const char* name;
        Value answer;
        const char* shown;  // nullptr: no alert
    };
    // The $b64 row checks that an encoded text is shown decoded, accents included. The two
    // is_login_mod rows differ in the flag's value: false with "x" shows nothing, true with
    // "Moved" shows the text.
    const Case cases[] = {
        {"refused with a text", Value{{"result", false}, {"result_text", "Not allowed"}}, "Not allowed"},
        {"done with a text", Value{{"result", true}, {"result_text", Value{{"$b64", "Thanks, r\u00e9sum\u00e9"}}}},
         "Thanks, r\u00e9sum\u00e9"},
        {"moderator login wanted", Value{{"result", false}, {"result_text", "x"}, {"is_login_mod", false}}, nullptr},
        {"moderator logged in", Value{{"result", true}, {"result_text", "Moved"}, {"is_login_mod", true}}, "Moved"},
        {"empty text", Value{{"result", false}, {"result_text", ""}}, nullptr},
        {"no text", Value{{"result", false}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        fake().queue("report_post", Value{{"answer", c.answer}});
        auto r = dm->callMethodWithParas("report_post", std::vector<Value>{Value("200"), Value::data("spam")});
        // A refusal by the forum is still an answered call: with "result" false the facade returns
        // ok, and callers have to look at the field themselves.
        ASSERT_TRUE(r.ok()) << r.error().describe();
        auto s = shown();
        if (!c.shown) {
            EXPECT_TRUE(s.empty());
            // Rows without an alert end here, because the list is empty and s[0] below must not be
            // read.
            continue;
        }
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].title, "System Message");
        EXPECT_EQ(s[0].message, c.shown);
        EXPECT_EQ(s[0].buttons, std::vector<std::string>{"OK"});
    }
}

// Ten failing calls in a row give one alert, though each caller still gets its own error. The
// empty fake log shows that the calls stop before anything is sent.
TEST_F(FacadeTest, OfflineCallsShowOneNetworkAlert) {
    net::Reachability::setOverride(false);
    for (int i = 0; i < 10; ++i) {
        auto r = dm->callMethodWithParas("get_forum");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().domain, "zubrik");
        EXPECT_EQ(r.error().code, -1);
        EXPECT_EQ(r.error().message, "Network Error");
    }
    auto s = shown();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].title, "");
    EXPECT_EQ(s[0].message, "Network is currently not available. Please try again later");
    EXPECT_TRUE(fake().log().empty());

    // The first call that finds the network re-arms the alert.
    net::Reachability::setOverride(true);
    // The alert count moves only when the flag was cleared: one alert from the loop, a second
    // after this successful call, a third after resetNetworkErrorAlertFlag().
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    net::Reachability::setOverride(false);
    EXPECT_FALSE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_EQ(shown().size(), 2u);
    // So does the shell's refresh.
    dm->resetNetworkErrorAlertFlag();
    EXPECT_FALSE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(FacadeTest, OfflineCallsLeftToTheirCallerShowNoNetworkAlert) {
    net::Reachability::setOverride(false);
    for (const char* method : {"reply_post", "upload_attach"}) {
        SCOPED_TRACE(method);
        // Works by scope: it covers the call in this round and ends with the loop body, so the
        // get_forum call further down is no longer covered.
        NetworkFailure::CallerReportsOffline reported;
        auto r = dm->callMethodWithParas(method);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "Network Error");
    }
    EXPECT_TRUE(shown().empty());
    // A call that kept quiet must not use up the one alert of the offline stretch. If it set the
    // flag, the next ordinary call would fail without the user being told.
    EXPECT_FALSE(dm->hasShownNetworkErrorAlert());
    // The next call of the same offline stretch still gets the alert.
    EXPECT_FALSE(dm->callMethodWithParas("get_forum").ok());
    auto s = shown();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].message, "Network is currently not available. Please try again later");
    EXPECT_TRUE(fake().log().empty());
}

// The first m_stick_topic is answered with a wish for a moderator login, which makes the facade
// ask for the password. Only a typed password leads to login_mod, and only a successful login_mod
// leads to the repeat.
TEST_F(FacadeTest, ModeratorPromptLogsInAndRepeatsOnce) {
    struct Case {
        const char* name;
        // No value means that the prompt was cancelled and "" that it was confirmed empty. Both
        // must end without a login_mod call.
        std::optional<std::string> typed;
        Methods calls;
        bool result;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"right password", std::string("modpw"), {"m_stick_topic", "login_mod", "m_stick_topic"}, true, {}},
        {"cancelled", std::nullopt, {"m_stick_topic"}, false, {}},
        {"nothing typed", std::string(""), {"m_stick_topic"}, false, {}},
        {"wrong password", std::string("nope"), {"m_stick_topic", "login_mod"}, false, {"System Message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        storeCredentials("mod", "modpw");
        ASSERT_EQ(dm->authorizeWithUserNameAndPassword("mod", "modpw"), ZBLoginResult::Succeeded);
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
        std::vector<std::string> asked;
        // The hook is set anew in each round because it captures that round's variables by
        // reference.
        ShellState::editHooks([&](ShellState::Hooks& h) {
            h.passwordForQuestionPrompt = [&](const std::string& q, const std::string& p) {
                asked = {q, p};
                return c.typed;
            };
        });

        auto r = dm->callModerationMethodWithParas("m_stick_topic", std::vector<Value>{Value("20"), Value(1)});
        // Holds for a cancelled prompt and a wrong password too: the caller gets an answer whose
        // "result" is false, not an error.
        ASSERT_TRUE(r.ok()) << r.error().describe();
        EXPECT_EQ((*r)["result"].boolValue(), c.result);
        EXPECT_EQ(fake().methods(), c.calls);
        EXPECT_EQ(asked, (std::vector<std::string>{"Please enter your password to proceed", "Password"}));
        EXPECT_EQ(alertTitles(), c.alerts);
        if (c.calls.size() > 1) {
            Value login = fake().log()[1];
            EXPECT_EQ(param(login, 0)["base64"], Value("mod"));
            // The password sent is the typed one and not the stored one. The "nope" row proves it,
            // since "modpw" is stored in every round.
            EXPECT_EQ(param(login, 1)["base64"], Value(c.typed.value_or("")));
        }
    }
}

// The two alerts differ in how they treat a worker thread: the System Message is posted and the
// call returns, while the network alert holds the call until it was shown.
TEST_F(FacadeTest, CallsFromWorkersPostTheirAlertsToTheMainThread) {
    fake().queue("report_post", Value{{"answer", Value{{"result", true}, {"result_text", "Reported"}}}});
    std::thread worker([&] {
        auto r = dm->callMethodWithParas("report_post", std::vector<Value>{Value("1"), Value::data("x")});
        EXPECT_TRUE(r.ok());
    });
    // The System Message does not hold the worker: it ends while the main loop stands still.
    worker.join();
    EXPECT_TRUE(core::MainQueue::shared().runUntil([&] { return !shown().empty(); }, 10));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].onMainThread);
    EXPECT_EQ(shown()[0].message, "Reported");

    // The network alert is waited for: the worker returns after it was shown.
    presenter->clear();
    net::Reachability::setOverride(false);
    std::atomic<bool> done{false};
    size_t seenByWorker = 0;
    std::thread offline([&] {
        EXPECT_FALSE(dm->callMethodWithParas("get_forum").ok());
        // Read in the worker right after the call returns, so a count of 1 shows that the call did
        // not return before the alert was up.
        seenByWorker = presenter->shown().size();
        done = true;
    });
    // The queue has to run before the join: the worker waits for the main thread here, and joining
    // first would block both. The join then makes seenByWorker safe to read.
    EXPECT_TRUE(core::MainQueue::shared().runUntil([&] { return done.load(); }, 10));
    offline.join();
    EXPECT_EQ(seenByWorker, 1u);
}

// Eight threads with four calls each share one manager. All 32 must succeed, and exactly 32 log
// entries with the right path show that no request was lost, sent twice or mixed up with another's
// address.
TEST_F(FacadeTest, ConcurrentCallsEachBuildTheirOwnRequest) {
    constexpr int kThreads = 8, kCalls = 4;
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // The parameters differ by thread and round, so the requests built at the same
                // time are not all alike.
                auto r = dm->callMethodWithParas("get_forum", std::vector<Value>{Value(std::to_string(t)), Value(i)});
                if (r.ok()) ++ok;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), kThreads * kCalls);
    Value log = fake().log();
    ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kCalls));
    for (const Value& e : log.items()) EXPECT_EQ(e["path"], Value("/plexo/plexo.php"));
}

TEST_F(FacadeTest, ACallBoundToAForumSendsThatForumsUserAgent) {
    // The forum the call is bound to asks for the browser agent; the forum
    // current when it is sent does not, and the other way round.
    ShellState::setUserAgent("TestAgent/7");
    const ForumRef bound{forum(), ""};
    // The same fake server under another host name. Settings are kept by forum address, so the two
    // forums can have opposite flags.
    const std::string other = fake().forumURL("http", "localhost");
    struct Case {
        bool boundBrowser, otherBrowser;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        settings->set(ZBKey(kZBNeedChangeUserAgentKey, bound.url), c.boundBrowser);
        settings->set(ZBKey(kZBNeedChangeUserAgentKey, other), c.otherBrowser);
        // The current forum is moved away before the call, so an agent taken from the current
        // forum instead of the bound one would fail in both rows.
        ShellState::setCurrentForum(other, "Other", 43);
        fake().control(Value{{"action", "clear_log"}});
        EXPECT_TRUE(dm->callMethodWithParas(bound, "get_forum").ok());
        ASSERT_EQ(fake().log().size(), 1u);
        const std::string agent = header(fake().log()[0], "User-Agent").str();
        EXPECT_EQ(agent.find("Zubrik/1.0") != std::string::npos, c.boundBrowser) << agent;
        EXPECT_EQ(agent == "TestAgent/7", !c.boundBrowser) << agent;
        // Puts the bound forum back as the current one, so the next round and whatever follows
        // start from the usual state.
        ShellState::setCurrentForum(bound.url, "Fake", 42);
    }
}

// The log is not cleared between the three calls, so entries 0, 1 and 2 belong to alice, to bob,
// and to alice at the other address.
TEST_F(FacadeTest, CookiesArePerForumAndAccount) {
    loginAlice();
    const std::string alice = cookies("alice");
    ASSERT_FALSE(alice.empty());
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_EQ(header(fake().log()[0], "Cookie"), Value(alice));

    // Another account of the same forum has its own (empty) list.
    useAccount("bob");
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_TRUE(header(fake().log()[1], "Cookie").isNull());

    // The same server under another forum address is another forum.
    ShellState::setCurrentForum(fake().forumURL("http", "localhost"), "Other", 43);
    // The account name is the same as before, so the forum address is the only thing that can keep
    // the cookies apart.
    cache->SaveForumConfigStringKeyForumURL(Value("alice"), kZBCurrentAccountKey, ShellState::currentForumURL());
    EXPECT_TRUE(dm->callMethodWithParas("get_forum").ok());
    EXPECT_TRUE(header(fake().log()[2], "Cookie").isNull());
    // Either form counts as having no cookies: no stored list, or a list with nothing in it.
    EXPECT_TRUE(cache->LoadForumCookieAccount(ShellState::currentForumURL(), "alice").isNull() ||
                cache->LoadForumCookieAccount(ShellState::currentForumURL(), "alice").empty());
}

TEST_F(FacadeTest, LoginStatusAndSharedInstance) {
    EXPECT_FALSE(dm->checkLoginStatus());
    useAccount("alice");
    // Stores the name field alone. A known account with a stored name is still not a login as long
    // as the password is absent.
    keeper.setObjectForKey("alice", PasswordKeeper::nameFieldKey(PasswordKeeper::credentialKey(forum(), "alice")));
    EXPECT_FALSE(dm->checkLoginStatus());  // no password
    storeCredentials("alice", "secret");
    EXPECT_TRUE(dm->checkLoginStatus());
    // An empty stored password counts like a missing one.
    storeCredentials("alice", "");
    EXPECT_FALSE(dm->checkLoginStatus());

    // With no current forum there is no shared manager, so callers of sharedInstance() must be
    // ready for a null pointer.
    ShellState::resetCurrentForum();
    EXPECT_EQ(ZBDataManager::sharedInstance(), nullptr);
    EXPECT_FALSE(ZBDataManager::connectorURLFor(core::Settings::shared(), ShellState::currentForumURL()));
}

}  // namespace
