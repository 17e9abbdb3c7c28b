// Forum call errors: how every kind of failure becomes an error value, and the
// alerts the error table shows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/MainQueue.h"
#include "core/Text.h"
#include "graphics/Image.h"
#include "net/Http.h"
#include "services/ForumCallError.h"
#include "services/XMLRPCResponse.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "test_facade_support.h"
#include "ui/ViewController.h"
#include "xml/XmlParser.h"

using core::Value;

namespace {

// Tests on this fixture run whole calls against the fake forum or show alerts through its
// presenter; the plain TEST cases below check the error functions directly.
class ErrorsTest : public facadetest::ForumTest {};

// Two rules meet here. A readable fault keeps its own code and text, whatever the HTTP status, and
// a body that cannot be decoded becomes 2203 without a message.
TEST_F(ErrorsTest, OutcomesMapToTheErrorTable) {
    struct Case {
        const char* name;
        Value behaviour;
        const char* domain;
        int64_t code;
        const char* message;  // expected description ("" = none)
    };
    // The digit text "25" must arrive as the number 25. In the broken document the fault code 7
    // could be read before the text ends, yet the whole answer counts as undecodable, so the
    // result is 2203 and not 7.
    const Case cases[] = {
        {"fault", Value{{"fault", std::vector<Value>{Value(7), Value("Bad user")}}}, "zubrik", 7, "Bad user"},
        {"fault with a digit text code",
         Value{{"raw",
                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name>"
                "<value><string>25</string></value></member><member><name>faultString</name><value><string>"
                "No new topics</string></value></member></struct></value></fault></methodResponse>"}},
         "zubrik", 25, "No new topics"},
        {"fault 20", Value{{"fault", std::vector<Value>{Value(20), Value("Login first")}}}, "zubrik", 20,
         "Login first"},
        {"html page", Value{{"malformed", "html"}}, "zubrik", 2203, ""},
        {"truncated document", Value{{"malformed", "truncated"}}, "zubrik", 2203, ""},
        {"empty body", Value{{"malformed", "empty"}}, "zubrik", 2203, ""},
        {"no value", Value{{"malformed", "novalue"}}, "zubrik", 2203, ""},
        {"not xml", Value{{"malformed", "nonxml"}}, "zubrik", 2203, ""},
        {"corrupt gzip (the platform's -1015)", Value{{"malformed", "corrupt_gzip"}}, "zubrik", 2203, ""},
        {"fault inside a broken document",
         Value{{"raw",
                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name>"
                "<value><int>7</int></value></member>"}},
         "zubrik", 2203, ""},
        {"HTTP error status with a fault body",
         Value{{"status", 500}, {"fault", std::vector<Value>{Value(3), Value("x")}}}, "zubrik", 3, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from a clean fake, so an answer left over from the case before cannot
        // be taken for this one.
        fake().reset();
        fake().queue("get_forum", c.behaviour);
        auto r = dm->callMethodWithParas("get_forum");
        // The text after the assertion is evaluated only when it fails, that is, when r holds a
        // value, so reading it through r is valid there.
        ASSERT_FALSE(r.ok()) << r->dump();
        EXPECT_EQ(r.error().domain, c.domain);
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST_F(ErrorsTest, NoPostsFaultIsAnEmptyListWhenHandled) {
    // A forum reports a topic without posts as fault 6 with this text. Code 6 also has an alert
    // row, "Topic Error", so the fault must be turned into an empty list before it is treated as
    // an error.
    const Value sorry(std::vector<Value>{Value(6), Value("Sorry. Either there are no posts, or something went "
                                                         "wrong. Try later.")});
    fake().queue("get_topic", Value{{"fault", sorry}});
    // Asks for posts 0 to 19 of topic 2. The plain call path handles such errors, so the result is
    // a success holding an empty array.
    auto r = dm->callMethodWithParas("get_topic", std::vector<Value>{Value("2"), Value(0), Value(19)});
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE(r->isArray());
    EXPECT_EQ(r->size(), 0u);

    // Without handling, the fault stays.
    fake().queue("get_topic", Value{{"fault", sorry}});
    auto request = dm->makeRequest("get_topic", std::nullopt);
    ASSERT_TRUE(request);
    // The false argument switches that handling off, and the same fault comes through with code 6.
    auto raw = dm->executeXMLRPCRequestByHandlingError(*request, false);
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error().code, 6);
}

TEST_F(ErrorsTest, UndecodableAnswerOfAForumWithoutGuestsIsALostLogin) {
    struct Case {
        Value guestOK;  // plugin_guestOK in the configuration (nothing: absent)
        int64_t code;
    };
    // Text "0" and boolean false both mean that guests are not allowed, so an unreadable answer is
    // taken as a lost login, 2222. Allowed guests, or no setting at all, leave it at 2203.
    const Case cases[] = {
        {Value("0"), 2222}, {Value(false), 2222}, {Value("1"), 2203}, {Value(true), 2203}, {Value(), 2203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guestOK.dump());
        Value config = Value::dict();
        // For the null case the key is left out altogether, so absence is tested and not a stored
        // null.
        if (!c.guestOK.isNull()) config.set(kZBPluginGuestOKKey, c.guestOK);
        // The configuration must be in the cache, under the forum in use, before the call whose
        // error depends on it.
        cache->SaveForumConfigForumURL(config, forum());
        fake().queue("get_forum", Value{{"malformed", "html"}});
        auto r = dm->callMethodWithParas("get_forum");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.code);
    }
}

TEST_F(ErrorsTest, TransportFailuresPassUnchangedAndShowNothing) {
    // A limit of one second against an answer delayed by three gives the time-out.
    auto quick = makeManager(1.0);
    fake().queue("get_forum", Value{{"delay", 3}});
    auto r = quick->callMethodWithParas("get_forum");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, net::kErrorDomain);
    EXPECT_EQ(r.error().code, net::kErrorTimedOut);

    fake().queue("get_forum", Value{{"malformed", "drop_connection"}});
    auto dropped = dm->callMethodWithParas("get_forum");
    ASSERT_FALSE(dropped.ok());
    // Only the domain is compared for a dropped connection; the exact code is left open.
    EXPECT_EQ(dropped.error().domain, net::kErrorDomain);

    // Both errors belong to the net layer's domain, and the alert table is matched by domain as
    // well as code, so neither call shows anything.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, r.error(), "Title", 0);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, dropped.error(), "Title", 0);
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(ErrorsTest, NoForumMeansNoAnswer) {
    // Without a current forum the call ends with the general error, -1, and the empty log shows
    // that no request went out.
    ShellState::resetCurrentForum();
    auto r = dm->callMethodWithParas("get_forum");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, -1);
    EXPECT_EQ(r.error().message, "Failed to request the server.");
    EXPECT_TRUE(fake().log().empty());
}

// ---- the alert table ------------------------------------------------------------------

TEST(ForumCallErrorAlerts, EveryRowOfTheTable) {
    struct Row {
        int64_t code;
        const char* title;
        const char* message;
        // Added to the caller's operation number to form the alert's tag. Row 1 with operation 3
        // gives 0xFB00 + 3 = 64259. The offsets end in a zero byte, so an operation below 256 can
        // be read back from the tag.
        int64_t offset;
    };
    // The offsets fall by 0x100 from row to row. Code 18 takes the step between 11 (0xF100) and 19
    // (0xEF00), and is checked after the loop because its texts are not fixed.
    const Row rows[] = {
        {1, "Service Error", "This server has not activated Zubrik.", 0xFB00},
        {2, "Service Error", "This server is temporarily unavailable for Zubrik.", 0xFA00},
        {3, "Thread Error", "The page you are visiting is invalid.", 0xF900},
        {4, "Forum Error", "The forum you are visiting is not part of the Zubrik list.", 0xF800},
        {5, "Cannot connect to forum",
         "This forum is either restricting access from Zubrik or the installed Zubrik plugin is not working. "
         "Please contact your forum administrator.",
         0xF700},
        {6, "Topic Error", "The topic you are visiting is invalid.", 0xF600},
        {7, "User Error", "Your user name is invalid.", 0xF500},
        {8, "User Error", "Configuration error", 0xF400},
        {9, "Post Error", "This image is too large to handle", 0xF300},
        {10, "Post Error", "The image format is invalid", 0xF200},
        {11, "Thread Error", "This thread has been closed", 0xF100},
        {19, "Thread Error", "Failed to create or reply thread. System restricts creating duplicate threads/posts.",
         0xEF00},
        {21, "User Error", "Only login user can request this feature", 0xEE00},
        {22, "Post Error", "Attachment size beyond server limit", 0xED00},
        {23, "Message Error", "Mailbox is full", 0xEC00},
        {24, "Topic Error", "This topic does not allow reply", 0xEB00},
        {25, "Topic Error", "You can not create new topic in this forum", 0xEA00},
        {26, "Message Error", "Unknown recipient", 0xE900},
        {27, "Message Error", "This message does not exist", 0xE800},
        {28, "Message Error", "PM function is turned off in this forum", 0xE700},
        {29, "Message Error", "You have exceed the maximum number of recipients", 0xE600},
    };
    for (const Row& row : rows) {
        // The fault text and the title "Caller" must not appear in the alert: for these codes the
        // table's own title and message win.
        auto a = ForumCallError::alertForError(core::Error("zubrik", row.code, "fault text"), "Caller", 3);
        ASSERT_TRUE(a) << row.code;
        EXPECT_EQ(a->title, row.title) << row.code;
        EXPECT_EQ(a->message, row.message) << row.code;
        EXPECT_EQ(a->tag, 3 + row.offset) << row.code;
    }
    // Code 18: the caller's title and the fault text, untranslated.
    auto a18 = ForumCallError::alertForError(core::Error("zubrik", 18, "Posting too fast"), "Reply failed", 2);
    ASSERT_TRUE(a18);
    EXPECT_EQ(a18->title, "Reply failed");
    EXPECT_EQ(a18->message, "Posting too fast");
    EXPECT_EQ(a18->tag, 2 + 0xF000);
}

// The table's rows are the connector's fault codes: only errors of the forum
// call domain show them. Other domains reuse the same small numbers for other
// things (a corrupt picture is gfx.image 2, not "temporarily unavailable").
TEST(ForumCallErrorAlerts, MatchedByDomainAndCode) {
    struct Case {
        const char* domain;
        int64_t code;
        const char* title;  // nullptr: no alert
    };
    // Besides foreign domains, the list covers gaps in the table, such as 12, 17 and 20, and the
    // codes just outside it, 0 and 30. The "ZUBRIK" case shows that the domain is compared with
    // its letter case.
    const Case cases[] = {
        {kForumCallErrorDomain, 1, "Service Error"},
        {kForumCallErrorDomain, 2, "Service Error"},
        {kForumCallErrorDomain, 18, "Caller"},
        {kForumCallErrorDomain, 25, "Topic Error"},
        {kForumCallErrorDomain, 29, "Message Error"},
        // Codes of the forum call domain outside the table.
        {kForumCallErrorDomain, -1, nullptr},
        {kForumCallErrorDomain, 0, nullptr},
        {kForumCallErrorDomain, 12, nullptr},
        {kForumCallErrorDomain, 17, nullptr},
        {kForumCallErrorDomain, 20, nullptr},
        {kForumCallErrorDomain, 30, nullptr},
        {kForumCallErrorDomain, 2202, nullptr},
        {kForumCallErrorDomain, 2203, nullptr},
        {kForumCallErrorDomain, 2222, nullptr},
        // The same numbers in other domains.
        {gfx::imageerr::kDomain, gfx::imageerr::Corrupt, nullptr},
        {gfx::imageerr::kDomain, gfx::imageerr::UnknownFormat, nullptr},
        {net::kErrorDomain, 25, nullptr},
        {net::kErrorDomain, net::kErrorTimedOut, nullptr},
        {net::kErrorDomain, net::kErrorUntrustedCertificate, nullptr},
        {xml::kErrorDomain, 3, nullptr},
        {XMLRPCResponse::kParseErrorDomain, 4, nullptr},
        {"zubrik.upload", 2, nullptr},
        {kForumReloginErrorDomain, 18, nullptr},
        {kForumReloginErrorDomain, 2202, nullptr},
        {"", 7, nullptr},
        {"ZUBRIK", 7, nullptr},
    };
    for (const Case& c : cases) {
        auto a = ForumCallError::alertForError(core::Error(c.domain, c.code, "x"), "Caller", 0);
        // No title means that no alert may exist. The loop then goes on, because the optional is
        // empty and must not be read.
        if (!c.title) {
            EXPECT_FALSE(a) << c.domain << " " << c.code;
            continue;
        }
        ASSERT_TRUE(a) << c.domain << " " << c.code;
        EXPECT_EQ(a->title, c.title) << c.domain << " " << c.code;
    }
}

// What counts as a lost login (a silent re-login) and as a failed re-login
// (the login form) is a code of one domain, never the number alone.
TEST(ForumCallErrorKinds, LostLoginAndFailedReloginByDomainAndCode) {
    struct Case {
        const char* domain;
        int64_t code;
        bool loginLost;
        bool reloginFailed;
    };
    // In the forum call domain 20, 21 and 2222 count as a lost login. Code 21 also has an alert
    // row, so the two sets overlap and a caller that treats both must choose which to ask first.
    // Code 2202 is a failed re-login only in the re-login domain.
    const Case cases[] = {
        {kForumCallErrorDomain, 2222, true, false},
        {kForumCallErrorDomain, 20, true, false},
        {kForumCallErrorDomain, 21, true, false},
        {kForumCallErrorDomain, 2202, false, false},
        {kForumCallErrorDomain, 2203, false, false},
        {kForumReloginErrorDomain, 2202, false, true},
        {kForumReloginErrorDomain, 2222, false, false},
        {xml::kErrorDomain, 20, false, false},
        {XMLRPCResponse::kParseErrorDomain, 21, false, false},
        {net::kErrorDomain, 2222, false, false},
        {net::kErrorDomain, 2202, false, false},
    };
    for (const Case& c : cases) {
        const core::Error e(c.domain, c.code);
        EXPECT_EQ(ForumCallError::isLoginLost(e), c.loginLost) << c.domain << " " << c.code;
        EXPECT_EQ(ForumCallError::isReloginFailed(e), c.reloginFailed) << c.domain << " " << c.code;
    }
}

// An open check that fails: a forum that cannot be reached is not blamed for
// its access rules or its plugin.
TEST(ForumCallErrorKinds, AnOpenCheckBlamesTheForumOnlyForItsAnswers) {
    // The same text as row 5 of the alert table, under the same title, though here the alert
    // carries tag 0.
    const std::string blame =
        "This forum is either restricting access from Zubrik or the installed Zubrik plugin is not working. Please "
        "contact your forum administrator.";
    const std::string noAnswer = "Failed to request the server.";
    struct Case {
        const char* name;
        // Empty when the check failed without an error, as with a closed forum or one that has no
        // configuration.
        std::optional<core::Error> error;
        // Compared only when there is an error to classify.
        bool transport;
        const char* message;  // null: no alert
    };
    // Failures to reach the server get the neutral message, except the unreachable network, which
    // has an alert of its own. An untrusted certificate is not a transport failure, so it gets the
    // text about the forum. The last two cases reuse transport numbers in another domain and must
    // not be taken for them.
    const Case cases[] = {
        {"closed or no configuration", std::nullopt, false, blame.c_str()},
        {"no answer", ForumCallError::defaultError(), true, noAnswer.c_str()},
        {"network unreachable (told by the network alert)", ForumCallError::networkError(), true, nullptr},
        {"name not found", core::Error(net::kErrorDomain, net::kErrorCannotFindHost, "x"), true, noAnswer.c_str()},
        {"refused", core::Error(net::kErrorDomain, net::kErrorCannotConnect, "x"), true, noAnswer.c_str()},
        {"time-out", core::Error(net::kErrorDomain, net::kErrorTimedOut, "x"), true, noAnswer.c_str()},
        {"connection lost", core::Error(net::kErrorDomain, net::kErrorConnectionLost, "x"), true, noAnswer.c_str()},
        {"not connected", core::Error(net::kErrorDomain, net::kErrorNotConnected, "x"), true, noAnswer.c_str()},
        {"untrusted certificate", core::Error(net::kErrorDomain, net::kErrorUntrustedCertificate, "x"), false,
         blame.c_str()},
        {"fault 5", ForumCallError::faultError(Value(5), Value("closed")), false, blame.c_str()},
        {"unreadable answer", ForumCallError::undecodableError(), false, blame.c_str()},
        {"lost login", ForumCallError::loginLostError(), false, blame.c_str()},
        {"-1 of another domain", core::Error("core.files", -1, "x"), false, blame.c_str()},
        {"-1004 of another domain", core::Error("core.files", net::kErrorCannotConnect, "x"), false, blame.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            EXPECT_EQ(ForumCallError::isTransportFailure(*c.error), c.transport);
        }
        const auto alert = ForumCallError::openCheckAlert(c.error);
        // Comparing presence with presence catches a missing alert as well as an unwanted one.
        ASSERT_EQ(alert.has_value(), c.message != nullptr);
        if (!alert) continue;
        EXPECT_EQ(alert->title, "Cannot connect to forum");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_EQ(alert->tag, 0);
    }
}

// Only the net layer's -1015 is an undecodable answer; the same number of
// another domain passes unchanged.
TEST(ForumCallErrorKinds, OnlyTheNetLayersUndecodableContentBecomes2203) {
    // A corrupt gzip body reaches this function as an error of the net layer. Its code is replaced
    // by the undecodable error, so callers see the same result as for a page that is not XML.
    const auto mapped = ForumCallError::errorWithResponseShouldHandle(
        XMLRPCOutcome(core::Error(net::kErrorDomain, net::kErrorCannotDecode, "gzip")), true, false);
    ASSERT_FALSE(mapped.ok());
    EXPECT_TRUE(mapped.error().is(kForumCallErrorDomain, kForumCallUndecodable)) << mapped.error().describe();

    const auto kept = ForumCallError::errorWithResponseShouldHandle(
        XMLRPCOutcome(core::Error("core.files", net::kErrorCannotDecode, "x")), true, false);
    ASSERT_FALSE(kept.ok());
    EXPECT_TRUE(kept.error().is("core.files", net::kErrorCannotDecode)) << kept.error().describe();

    // An outcome may hold no error and still have no response. That is turned into the no-answer
    // error with its standard message, not into a success.
    const auto none = ForumCallError::errorWithResponseShouldHandle(XMLRPCOutcome(nullptr), true, false);
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().is(kForumCallErrorDomain, kForumCallNoAnswer));
    EXPECT_EQ(none.error().message, "Failed to request the server.");
}

TEST_F(ErrorsTest, HandleErrorAlertShowsTheRowOrTheLoginForm) {
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, core::Error("zubrik", 25, "x"), "", 3);
    // The local variable hides the method of the same name, so the method has to be reached
    // through this.
    auto shown = this->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Topic Error");
    EXPECT_EQ(shown[0].message, "You can not create new topic in this forum");
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
    // Operation 3 plus the offset of row 25: 3 + 59904 = 59907.
    EXPECT_EQ(shown[0].tag, 3 + 0xEA00);
    // Emptied so that the next check counts only what follows it.
    presenter->clear();

    // 2202 without a screen: nothing; with one: the login form, notice label on.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, ForumCallError::reloginFailedError(), "", 0);
    // The login form needs a screen to appear on, so a null screen with a failed re-login shows
    // nothing at all.
    EXPECT_TRUE(this->shown().empty());
    auto screen = std::make_shared<ui::ViewController>();
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, ForumCallError::reloginFailedError(), "", 0);
    shown = this->shown();
    // The presenter records login forms in the same list as alerts; the loginForm field tells them
    // apart.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].loginForm);
    EXPECT_EQ(shown[0].title, "screen");
    EXPECT_EQ(shown[0].tag, 1);  // showLabel
    presenter->clear();

    // Codes outside the table: nothing.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, core::Error("zubrik", 20, "x"), "", 0);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, ForumCallError::undecodableError(), "", 0);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, ForumCallError::networkError(), "", 0);
    // 2202 of another domain is no failed re-login, and a table code of
    // another domain is no fault: neither the login form nor an alert.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, core::Error("zubrik", 2202), "", 0);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, core::Error(net::kErrorDomain, 2202), "", 0);
    ZBDataManager::handleErrorAlertErrErrTitleOperation(
        screen, core::Error(gfx::imageerr::kDomain, gfx::imageerr::Corrupt, "truncated"), "", 0);
    // One check covers every call since the list was cleared, so a failure here does not say which
    // of them showed something.
    EXPECT_TRUE(this->shown().empty());
}

TEST(ZBAlertsText, LongTextsAreCutAtACharacterWithAnEllipsis) {
    const std::string shortText = "Thanks for your post.";
    EXPECT_EQ(ZBAlerts::readableText(shortText), shortText);
    // A text of exactly the limit stays whole; cutting starts one character above it.
    const std::string exact(ZBAlerts::kMaxTextChars, 'a');
    EXPECT_EQ(ZBAlerts::readableText(exact), exact);

    // 1000 characters of two bytes each, then one more: cut to 999 and "…".
    std::string text;
    // The loop includes its upper bound, so it adds one character more than the limit: 1001
    // characters in 2002 bytes.
    for (size_t i = 0; i <= ZBAlerts::kMaxTextChars; ++i) text += "\u00e9";
    std::string cut = ZBAlerts::readableText(text);
    // The ellipsis counts toward the limit: 999 characters and "…" make 1000 again.
    EXPECT_EQ(core::text::length(cut), ZBAlerts::kMaxTextChars);
    // The kept part is 2 * 999 = 1998 bytes, because the limit counts characters while substr
    // counts bytes. A cut by bytes would keep about half as much text.
    EXPECT_EQ(cut, text.substr(0, 2 * (ZBAlerts::kMaxTextChars - 1)) + "\u2026");
    EXPECT_TRUE(core::text::isValidUtf8(cut));

    // A letter with its combining mark at the cut goes whole.
    std::string marks(ZBAlerts::kMaxTextChars - 2, 'b');
    // Three letters with their marks add six characters, 1004 in all. A plain cut after 999 would
    // keep the first "e" and drop its mark, so the cut moves back to 998, and the result has 999
    // characters with the ellipsis.
    marks += "e\u0301e\u0301e\u0301";
    cut = ZBAlerts::readableText(marks);
    EXPECT_EQ(cut, std::string(ZBAlerts::kMaxTextChars - 2, 'b') + "\u2026");
}

// A forum's texts shown in alerts (the fault text of code 18, result_text) are
// cut to a readable length.
TEST_F(ErrorsTest, ServerTextsInAlertsAreCut) {
    const std::string huge(200000, 'x');
    // Code 18 shows the fault text itself, so its length is set by the forum and not by the table.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, core::Error("zubrik", 18, huge), "Title", 0);
    // The second way in: an answer whose result is false carries its own text, which the call
    // shows by itself, with no error handler involved.
    fake().queue("get_forum", Value{{"answer", Value{{"result", false}, {"result_text", huge}}}});
    auto r = dm->callMethodWithParas("get_forum");
    // A false result is still a readable answer, so the call succeeds even though an alert
    // appears.
    ASSERT_TRUE(r.ok()) << r.error().describe();
    const auto shown = this->shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& s : shown) {
        EXPECT_EQ(core::text::length(s.message), ZBAlerts::kMaxTextChars);
        EXPECT_EQ(s.message, std::string(ZBAlerts::kMaxTextChars - 1, 'x') + "\u2026");
    }
    // The alerts are recorded in the order shown: the fault first with the caller's title, then
    // the forum's result text.
    EXPECT_EQ(shown[0].title, "Title");
    EXPECT_EQ(shown[1].title, "System Message");
}

TEST_F(ErrorsTest, AlertsFromAWorkerAreShownOnTheMainThreadAndWaitedFor) {
    // Both values are written by the worker and read by the main thread, the flag while the worker
    // still runs, hence the atomics.
    std::atomic<bool> returned{false};
    std::atomic<size_t> shownWhenReturned{0};
    std::thread worker([&] {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, core::Error("zubrik", 3, ""), "", 0);
        // Read on the worker as soon as the handler returns. A count of 1 shows that the handler
        // waited for the alert instead of merely queuing it.
        shownWhenReturned = presenter->shown().size();
        returned = true;
    });
    // The main thread has to run its queue here. The worker waits for the alert to be shown there,
    // so going straight to join() would leave each thread waiting for the other.
    EXPECT_TRUE(core::MainQueue::shared().runUntil([&] { return returned.load(); }, 10));
    worker.join();
    EXPECT_EQ(shownWhenReturned.load(), 1u);
    auto shown = this->shown();
    ASSERT_EQ(shown.size(), 1u);
    // The error was handled on the worker, yet the alert must have been shown from the main
    // thread.
    EXPECT_TRUE(shown[0].onMainThread);
    // On the main thread the alert is shown at once.
    ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, core::Error("zubrik", 3, ""), "", 0);
    // The queue is not run between the call and this check, so the second alert must have been
    // shown directly.
    EXPECT_EQ(this->shown().size(), 2u);
}

}  // namespace
