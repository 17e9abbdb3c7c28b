// The rules of the message boxes, the message viewer and the dashboard: the
// calls' parameters, reply titles and addressees, the load-more footer, the
// recipients line, where a page goes, the composer's result marks, and the
// dashboard's badges, sub-tabs and pull flag.
#include <gtest/gtest.h>

#include "json/Json.h"
#include "messages/ZBMPRules.h"

namespace {

using namespace messages;

// Turns a parameter list into its JSON text, so one comparison covers the values, their order and
// their types: a box id given as text stays "7" while a numeric one stays 7.
std::string params(const std::vector<core::Value>& p) { return json::toJson(core::Value(p)); }

// Builds a binary value, not a string one, so the tests using it also require the rules to turn
// raw bytes into text. The bytes are copied unchanged, which keeps a name like "Zoë" in its source
// encoding.
core::Value data(const std::string& s) { return core::Value::data(core::Bytes(s.begin(), s.end())); }

// The message id comes first, then the box id from level 3 on, then the flag when HTML is wanted.
// At level 2 a given box "7" is left out but the flag still goes, giving ["42",true]. The row with
// a numeric box checks that the id keeps its type.
TEST(MessageRulesTest, GetMessageParametersFollowLevelBoxAndHTML) {
    struct Case {
        int64_t level;
        std::optional<core::Value> box;
        bool html;
        const char* expected;
    };
    const Case cases[] = {
        {2, core::Value("7"), false, R"(["42"])"},
        {2, core::Value("7"), true, R"(["42",true])"},
        {3, core::Value("7"), false, R"(["42","7"])"},
        {3, core::Value("7"), true, R"(["42","7",true])"},
        {4, core::Value(int64_t(7)), true, R"(["42",7,true])"},
        // Opened from a notification: no box id, and then no flag either.
        {3, std::nullopt, true, R"(["42"])"},
        {2, std::nullopt, true, R"(["42"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(params(getMessageParams("42", c.box, c.level, c.html)), c.expected);
    }
}

// Both sides must agree: the forum's configuration has to say that BBCode is not disabled, and the
// user's setting has to be on. The text "0" counts as false just as the boolean does, and a null
// configuration is treated like one without the key.
TEST(MessageRulesTest, HTMLIsAskedOnlyWhenTheForumAllowsBBCodeAndTheUserWantsIt) {
    struct Case {
        core::Value config;
        bool bbcode, expected;
    };
    const Case cases[] = {
        {core::Value{{"disable_bbcode", false}}, true, true},
        {core::Value{{"disable_bbcode", "0"}}, true, true},
        {core::Value{{"disable_bbcode", false}}, false, false},
        {core::Value{{"disable_bbcode", true}}, true, false},
        {core::Value::dict(), true, false},  // missing counts as disabled
        {core::Value(), true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(wantsHTML(c.config, c.bbcode), c.expected) << c.config.dump();
}

// A reply mark counts in upper or lower case and also further inside the subject, as in "Fwd: Re:
// plans"; the subject is then kept as it is. Otherwise "Re:" is put in front with no space. An
// empty subject gives no title at all, not a bare "Re:".
TEST(MessageRulesTest, ReplyTitles) {
    struct Case {
        const char* subject;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"RE: Meeting", "RE: Meeting"},
        {"re:meeting", "re:meeting"},
        {"Fwd: Re: plans", "Fwd: Re: plans"},
        {"Meeting", "Re:Meeting"},
        {"Rescheduling", "Re:Rescheduling"},  // "Re" without the colon is no reply mark
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(replyTitle(c.subject), c.expected) << c.subject;
}

TEST(MessageRulesTest, ReplyToAllAddressesTheSenderAndEveryRecipientButTheOwnAccount) {
    // The recipients come in three shapes: a user name alone, a user name with a display name, and
    // bare bytes. The expected lists hold "oleg" and not "Oleg K.", because a reply is addressed
    // by user name.
    const core::Value record{
        {"msg_from", data("marta")},
        {"msg_to", core::Value(std::vector<core::Value>{core::Value{{"username", data("demo")}},
                                                        core::Value{{"username", data("oleg")},
                                                                    {"display_name", data("Oleg K.")}},
                                                        data("Zoë")})}};
    // The order counts: the sender first, then the recipients as the record lists them, without
    // the account passed in.
    EXPECT_EQ(replyToAllRecipients(record, "demo"), (std::vector<std::string>{"marta", "oleg", "Zoë"}));
    EXPECT_EQ(replyToAllRecipients(record, "oleg"), (std::vector<std::string>{"marta", "demo", "Zoë"}));
    // The count covers msg_to alone, with the own account included and the sender left out.
    EXPECT_EQ(recipientCount(record), 3u);
}

TEST(MessageRulesTest, TheLoadMoreFooterNeedsSixLoadedAndMoreOnTheServer) {
    struct Case {
        int64_t loaded, total;
        bool shown;
    };
    // The pairs sit on both sides of each limit: 5 of 50 is one short of the six needed, 6 of 50
    // shows the footer, and 6 of 6 hides it because nothing is left to load.
    const Case cases[] = {{5, 50, false}, {6, 50, true}, {6, 6, false}, {20, 21, true}, {21, 21, false}, {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(showsLoadMoreFooter(c.loaded, c.total), c.shown) << c.loaded << " of " << c.total;
}

// Either condition is enough: the entry allows paging at level 3, and level 4 allows it without
// the entry.
TEST(MessageRulesTest, PagingNeedsTheForumsEntryOrLevelFour) {
    EXPECT_FALSE(canLoadMorePages(false, 3));
    EXPECT_TRUE(canLoadMorePages(true, 3));
    EXPECT_TRUE(canLoadMorePages(false, 4));
}

TEST(MessageRulesTest, TheRecipientsLineCountsTheOthersInTheSentBoxOnly) {
    // Builds a record with n recipients, u0 up to u(n-1). The line counts n - 1 of them, so three
    // recipients read "and 2 other(s)" and a single one gives an empty text, not "and 0 other(s)".
    auto record = [](size_t n) {
        core::Value to = core::Value::array();
        for (size_t i = 0; i < n; ++i) to.push(core::Value{{"username", data("u" + std::to_string(i))}});
        return core::Value{{"msg_to", to}};
    };
    EXPECT_EQ(othersLine(record(3), Box::Sent), "and 2 other(s)");
    EXPECT_EQ(othersLine(record(2), Box::Sent), "and 1 other(s)");
    EXPECT_EQ(othersLine(record(1), Box::Sent), "");
    EXPECT_EQ(othersLine(record(3), Box::Inbox), "");
}

// The inbox takes the person from msg_from and the sent box from msg_to. Without a display name
// the user name is shown instead, and an empty recipient list gives two empty texts.
TEST(MessageRulesTest, ThePersonOfARow) {
    struct Case {
        core::Value record;
        Box box;
        const char* user;
        const char* shownName;
    };
    const Case cases[] = {
        {core::Value{{"msg_from", data("marta")}}, Box::Inbox, "marta", "marta"},
        {core::Value{{"msg_from", data("marta")}, {"msg_from_display_name", data("Marta W.")}}, Box::Inbox, "marta",
         "Marta W."},
        {core::Value{{"msg_to", core::Value(std::vector<core::Value>{
                                    core::Value{{"username", data("oleg")}, {"display_name", data("Oleg K.")}}})}},
         Box::Sent, "oleg", "Oleg K."},
        {core::Value{{"msg_to", core::Value(std::vector<core::Value>{data("Zoë")})}}, Box::Sent, "Zoë", "Zoë"},
        {core::Value{{"msg_to", core::Value::array()}}, Box::Sent, "", ""},
    };
    for (const Case& c : cases) {
        const Person p = personOf(c.record, c.box);
        EXPECT_EQ(p.userName, c.user);
        EXPECT_EQ(p.shownName, c.shownName);
    }
}

TEST(MessageRulesTest, BoxIdsInBothAnswerShapes) {
    // DRAFTS sits between the others to show that it fills neither id. SENT and OUTBOX both fill
    // the sent id, so "3" replaces "2".
    const core::Value entries(std::vector<core::Value>{
        core::Value{{"box_id", "1"}, {"box_type", "INBOX"}}, core::Value{{"box_id", "9"}, {"box_type", "DRAFTS"}},
        core::Value{{"box_id", "2"}, {"box_type", "SENT"}}, core::Value{{"box_id", "3"}, {"box_type", "OUTBOX"}}});
    for (const char* key : {"list", "posts"}) {
        const BoxIDs ids = boxIDsOf(core::Value{{key, entries}});
        // This has to be an assertion that stops the test, since the next lines dereference both
        // optionals.
        ASSERT_TRUE(ids.inbox && ids.sent) << key;
        EXPECT_EQ(ids.inbox->stringValue(), "1");
        EXPECT_EQ(ids.sent->stringValue(), "3");  // a later entry wins
    }
    const BoxIDs none = boxIDsOf(core::Value{{"result", true}});
    EXPECT_FALSE(none.inbox);
    EXPECT_FALSE(none.sent);
    EXPECT_EQ(params(getBoxParams(std::nullopt, 0)), "[]");
    // The last index is inclusive: a page of twenty starting at 20 ends at 39.
    EXPECT_EQ(params(getBoxParams(core::Value("2"), 20)), R"(["2",20,39])");
}

TEST(MessageRulesTest, APageIsAppendedOnlyWhereTheHeldRecordsEnd) {
    // The first argument is where the page starts, the second how many records are held. A page
    // starting at 0 replaces them, however many there are.
    EXPECT_EQ(pagePlace(0, 40), PagePlace::Replace);
    EXPECT_EQ(pagePlace(20, 20), PagePlace::Append);
    // The box started over meanwhile: the old page would come twice.
    EXPECT_EQ(pagePlace(20, 0), PagePlace::Drop);
    // With 40 held, the places from 20 on are already filled, so appending would repeat records.
    EXPECT_EQ(pagePlace(20, 40), PagePlace::Drop);
}

TEST(MessageRulesTest, ResultMarksChangeTheOpenedRecordOnce) {
    // Each block needs a fresh list, because applying the marks changes the list and the two flags
    // in place.
    auto list = [] {
        return core::Value(std::vector<core::Value>{core::Value{{"msg_state", 2}}, core::Value{{"msg_state", 3}}});
    };
    {
        core::Value l = list();
        bool reply = true, forward = false;
        // The pending reply raises the state from 2 to 3 and its flag is cleared, so it cannot be
        // applied a second time.
        EXPECT_TRUE(applyResultMarks(l, 0, reply, forward));
        EXPECT_EQ(l[0]["msg_state"].integerValue(), 3);
        EXPECT_FALSE(reply);
    }
    {
        // The record already shows the reply: the mark stays.
        core::Value l = list();
        bool reply = true, forward = true;
        // With the state already 3, the reply flag is left set while the forward one is used up
        // and moves the state to 4.
        EXPECT_TRUE(applyResultMarks(l, 1, reply, forward));
        EXPECT_EQ(l[1]["msg_state"].integerValue(), 4);
        EXPECT_TRUE(reply);
        EXPECT_FALSE(forward);
    }
    // The indexes just before and just past the two records. Nothing is applied and both flags
    // stay set, so the marks are not lost.
    for (int64_t outside : {int64_t(-1), int64_t(2)}) {
        core::Value l = list();
        bool reply = true, forward = true;
        EXPECT_FALSE(applyResultMarks(l, outside, reply, forward));
        EXPECT_TRUE(reply && forward);
    }
}

TEST(MessageRulesTest, DeleteParametersAndRefusals) {
    const core::Value record{{"msg_id", "17"}};
    // The box id is sent here, at level 3 with the last argument true. The next two calls lose it,
    // one through level 2 and one through the false argument, even at level 4.
    EXPECT_EQ(params(deleteParams(record, core::Value("1"), 3, true)), R"(["17","1"])");
    EXPECT_EQ(params(deleteParams(record, core::Value("1"), 2, true)), R"(["17"])");
    EXPECT_EQ(params(deleteParams(record, core::Value("1"), 4, false)), R"(["17"])");
    // No value means the deletion was not refused, and an answer without "result" counts that way
    // too. A refusal without words gives an empty text, which differs from no value.
    EXPECT_FALSE(deleteRefusal(core::Value{{"result", true}}));
    EXPECT_FALSE(deleteRefusal(core::Value::dict()));
    EXPECT_EQ(deleteRefusal(core::Value{{"result", false}, {"result_text", data("No.")}}), "No.");
    EXPECT_EQ(deleteRefusal(core::Value{{"result", false}}), "");
}

TEST(MessageRulesTest, BodiesAreTrimmedAndLongRunsOfLineBreaksShortened) {
    // Line feeds and br tags are both stripped from the two ends, and the run of five line feeds
    // inside shrinks to two.
    EXPECT_EQ(normalisedBody("\n\n<br />Hello\n\n\n\n\nworld<br />\n"), "Hello\n\nworld");
    EXPECT_EQ(normalisedBody("\n\n"), "");
}

TEST(MessageRulesTest, TheViewersSheet) {
    using V = std::vector<std::string>;
    // The comparison includes the order of the buttons. One recipient gives no "Reply to All",
    // while three do; the last argument decides about "Report".
    EXPECT_EQ(viewerSheetButtons(true, false, 1, true), (V{"Forward", "Reply", "Report"}));
    EXPECT_EQ(viewerSheetButtons(true, false, 3, false), (V{"Forward", "Reply", "Reply to All"}));
    // From the sent box: forward only.
    EXPECT_EQ(viewerSheetButtons(true, true, 3, true), (V{"Forward"}));
    // With the first argument false, forwarding and replying both go, but reporting remains.
    EXPECT_EQ(viewerSheetButtons(false, false, 3, true), (V{"Report"}));
}

TEST(MessageRulesTest, PresetReportReasonsCarryTheSignatureWhenItIsOn) {
    // Three line feeds separate the reason from the signature. Index 0, a switched-off signature
    // or an empty one leaves the reason bare, with no trailing line feeds.
    EXPECT_EQ(reportReason("It's spam!", 1, true, "-- me"), "It's spam!\n\n\n-- me");
    EXPECT_EQ(reportReason("It's spam!", 0, true, "-- me"), "It's spam!");
    EXPECT_EQ(reportReason("It's spam!", 1, false, "-- me"), "It's spam!");
    EXPECT_EQ(reportReason("It's spam!", 1, true, ""), "It's spam!");
}

TEST(MessageRulesTest, ComposerArgumentsCarryOnlyWhatIsGiven) {
    // Comparing the whole JSON proves that fields not given are absent, not present as null.
    EXPECT_EQ(json::toJson(composerArgs(kComposeNewMessage, {})), R"({"MCType":4})");
    const core::Value reply =
        composerArgs(kComposeReplyWithQuote, {"17", std::string("Re:Meeting"), std::string("body"), {"marta"}});
    EXPECT_EQ(reply["MCType"].integerValue(), 6);
    EXPECT_EQ(reply["messageID"].stringValue(), "17");
    EXPECT_EQ(reply["messageTitle"].stringValue(), "Re:Meeting");
    EXPECT_EQ(reply["messageBody"].stringValue(), "body");
    EXPECT_EQ(json::toJson(reply["recipients"]), R"(["marta"])");
}

TEST(DashboardRulesTest, BadgesSubTabsAndThePullFlag) {
    EXPECT_EQ(dashboardTabBadge(0), "");
    EXPECT_EQ(dashboardTabBadge(3), "3");
    EXPECT_EQ(dashboardTabBadge(-1), "");
    struct Case {
        std::optional<int64_t> saved;
        int type;
    };
    // 499 and 503 lie just outside the range 500 to 502 and fall back to 500, as does having
    // nothing saved.
    const Case cases[] = {{std::nullopt, 500}, {499, 500}, {500, 500}, {501, 501}, {502, 502}, {503, 500}};
    for (const Case& c : cases) EXPECT_EQ(dashboardType(c.saved), c.type);
    EXPECT_EQ(params(dashboardParams(true)), "[true]");
    EXPECT_EQ(params(dashboardParams(false)), "[false]");
    // The characters have to be compared here; plain equality on C strings would compare pointers.
    EXPECT_STREQ(dashboardEmptyText(502), "There are no likes.");
    // A text where a list is expected reads as an empty list.
    EXPECT_EQ(answerList(core::Value{{"feed", "nope"}}, "feed").size(), 0u);
}

}  // namespace
