// The message composer's rules by table: what each type sends, the refusal of
// an empty id, names to user names, suggestions, answers and usage-log records.
#include <gtest/gtest.h>

#include "compose/MessageRules.h"

using compose::MessageType;

namespace {

// Checks the composer's rules by calling one function per test and comparing what it returns,
// mostly over a table of cases. Expected parameters and log entries are built as core::Value trees
// with the two small helpers here and compared whole, so a wrong order, count or nesting fails as
// much as a wrong text. Ids and numbers are written as plain values, while names, subject and body
// of a request are written as data. The lookup and suggestion tests read the same table of
// members, built afresh in each, so the tests share no state and can run in any order.
core::Value b64(const std::string& text) { return core::Value::data(text); }

core::Value list(std::vector<core::Value> items) { return core::Value(std::move(items)); }

// Shown names: "Lin" belongs to two members; "oleg" is a user name and also
// the shown name of another member.
core::Value usersTable() {
    // Keys are user names, values are shown names. The key "lin" and the shown name "Lin" differ
    // only in letter case, so a lookup that ignored case would take "Lin" for the user name
    // instead of finding it ambiguous.
    core::Value users = core::Value::dict();
    users.set("reader", core::Value("Reader"));
    users.set("lin", core::Value("Lin"));
    users.set("anna", core::Value("oleg"));
    users.set("oleg", core::Value("Lin"));
    users.set("hana", core::Value::data("花子"));
    return users;
}

}  // namespace

TEST(MessageRules, EachTypeSendsItsMethodWithItsParameters) {
    // One input with every field filled serves all rows and only the type changes. A row therefore
    // also proves what its type leaves out: the report sends neither the names nor the
    // conversation id, though both are set.
    compose::MessageSendInput in;
    in.names = {"hana", "oleg"};
    in.subject = "";
    in.body = "Body";
    in.conversationID = "c7";
    in.messageID = "m9";
    in.messageTitle = "";
    const core::Value names = list({b64("hana"), b64("oleg")});
    struct Case {
        MessageType type;
        const char* method;
        core::Value params;
    };
    // Parameters are told apart by position alone. Reply and quote of a message both end in 1 and
    // "m9"; a forward has the same five places and differs only in the 2.
    const Case cases[] = {
        // The empty subject still takes its place: the body stays third.
        {MessageType::NewConversation, "new_conversation", list({names, b64(""), b64("Body")})},
        {MessageType::QuoteInConversation, "reply_conversation", list({core::Value("c7"), b64("Body")})},
        {MessageType::ReplyInConversation, "reply_conversation", list({core::Value("c7"), b64("Body")})},
        {MessageType::InviteToConversation, "invite_participant", list({names, core::Value("c7")})},
        {MessageType::NewMessage, "create_message", list({names, b64(""), b64("Body")})},
        {MessageType::ReplyMessage, "create_message",
         list({names, b64(""), b64("Body"), core::Value(int64_t(1)), core::Value("m9")})},
        {MessageType::QuoteMessage, "create_message",
         list({names, b64(""), b64("Body"), core::Value(int64_t(1)), core::Value("m9")})},
        {MessageType::ForwardMessage, "create_message",
         list({names, b64(""), b64("Body"), core::Value(int64_t(2)), core::Value("m9")})},
        {MessageType::ReportMessage, "report_pm", list({core::Value("m9"), b64("Body")})},
    };
    for (const Case& c : cases) {
        in.type = c.type;
        auto r = compose::buildMessageRequest(in);
        // A failed build must stop the test here, since the next lines read the value of the
        // result.
        ASSERT_TRUE(r.ok()) << static_cast<int>(c.type);
        EXPECT_EQ(r.value().method, c.method) << static_cast<int>(c.type);
        EXPECT_EQ(core::Value(r.value().params), c.params) << static_cast<int>(c.type);
    }
}

TEST(MessageRules, AnEmptyIdRefusesTheSendInsteadOfShiftingTheParameters) {
    struct Case {
        MessageType type;
        bool conversationMissing;
        const char* says;
    };
    const Case cases[] = {
        {MessageType::QuoteInConversation, true, "Sending the message: no conversation id"},
        {MessageType::ReplyInConversation, true, "Sending the message: no conversation id"},
        {MessageType::InviteToConversation, true, "Sending the message: no conversation id"},
        {MessageType::ReplyMessage, false, "Sending the message: no message id"},
        {MessageType::QuoteMessage, false, "Sending the message: no message id"},
        {MessageType::ForwardMessage, false, "Sending the message: no message id"},
        {MessageType::ReportMessage, false, "Sending the message: no message id"},
    };
    for (const Case& c : cases) {
        compose::MessageSendInput in;
        in.type = c.type;
        in.names = {"hana"};
        in.body = "Body";
        // Just one of the two ids is empty in each row and the other is filled, so the refusal has
        // to come from the id this type needs, and the text must name that one.
        in.conversationID = c.conversationMissing ? "" : "c7";
        in.messageID = c.conversationMissing ? "m9" : "";
        auto r = compose::buildMessageRequest(in);
        ASSERT_FALSE(r.ok()) << static_cast<int>(c.type);
        EXPECT_EQ(r.error().domain, compose::kComposeErrorDomain);
        EXPECT_EQ(r.error().code, compose::kComposeMissingID);
        EXPECT_EQ(r.error().message, c.says);
    }
    // The new ones need no id.
    for (MessageType t : {MessageType::NewConversation, MessageType::NewMessage}) {
        // Only the type is set; names, subject, body and both ids keep their defaults, and the
        // build must still succeed.
        compose::MessageSendInput in;
        in.type = t;
        EXPECT_TRUE(compose::buildMessageRequest(in).ok());
    }
}

// The lookup tries the exact user name first, then a shown name held by one member, and otherwise
// hands the text back. An empty registered name alone does not mean ambiguous, as empty input
// gives it too; only filled candidates tell the two apart.
TEST(MessageRules, NamesMapToUserNamesAndAnAmbiguousNameIsNeverGuessed) {
    struct Case {
        const char* typed;
        const char* registered;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {"Reader", "reader", {}},         // one member shows under it
        {"花子", "hana", {}},             // shown names may come as data
        {"oleg", "oleg", {}},             // a user name first, though "anna" shows as "oleg"
        {"Lin", "", {"lin", "oleg"}},     // two members: both named, none chosen
        {"lin", "lin", {}},               // the user name picks one of them
        {"reader ", "reader ", {}},       // unknown: as typed, the forum decides
        {"Nobody", "Nobody", {}},
        {"", "", {}},
    };
    const core::Value users = usersTable();
    for (const Case& c : cases) {
        compose::RecipientName name = compose::registeredNameFor(users, c.typed);
        EXPECT_EQ(name.registered, c.registered) << c.typed;
        // Vectors compare in order, so "lin" has to come before "oleg".
        EXPECT_EQ(name.candidates, c.candidates) << c.typed;
    }
    // Without a name table every name goes as typed.
    EXPECT_EQ(compose::registeredNameFor(core::Value(), "Lin").registered, "Lin");
    EXPECT_EQ(compose::registeredNameFor(core::Value::dict(), "Lin").registered, "Lin");
}

TEST(MessageRules, SuggestionsStartWithTheTypedTextAndNameOneMemberPerRow) {
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
    };
    // The typed text is the first row unless it is empty, and matching runs on shown names. For
    // "li" both members shown as "Lin" match, so their user names stand in for two equal rows.
    const Case cases[] = {
        {"", {}},
        {"zz", {"zz"}},
        {"READ", {"READ", "Reader"}},            // letter case ignored, the shown case kept
        {"ead", {"ead", "Reader"}},              // anywhere in the name
        {"li", {"li", "lin", "oleg"}},           // a shared shown name: each member's user name
        {"oleg", {"oleg", "oleg"}},              // "anna" shows as "oleg": listed after the text
        {"花", {"花", "花子"}},
    };
    const core::Value users = usersTable();
    for (const Case& c : cases) EXPECT_EQ(compose::nameSuggestions(users, c.typed), c.rows) << c.typed;
    EXPECT_EQ(compose::nameSuggestions(core::Value(), "Lin"), (std::vector<std::string>{"Lin"}));
}

TEST(MessageRules, QuoteFetchesNeedTheirIds) {
    auto q = compose::quoteRequest(MessageType::QuoteInConversation, "c7", "m9");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->method, "get_quote_conversation");
    EXPECT_EQ(core::Value(q->params), list({core::Value("c7"), core::Value("m9")}));
    // A private message quote needs the message id only: it works with an empty conversation id,
    // and a filled one does not replace a missing message id.
    for (MessageType t : {MessageType::QuoteMessage, MessageType::ForwardMessage}) {
        q = compose::quoteRequest(t, "", "m9");
        ASSERT_TRUE(q);
        EXPECT_EQ(q->method, "get_quote_pm");
        EXPECT_EQ(core::Value(q->params), list({core::Value("m9")}));
        EXPECT_FALSE(compose::quoteRequest(t, "c7", ""));
    }
    EXPECT_FALSE(compose::quoteRequest(MessageType::QuoteInConversation, "", "m9"));
    // Both ids are present in these two calls, so it is the type that yields no request.
    EXPECT_FALSE(compose::quoteRequest(MessageType::ReplyMessage, "c7", "m9"));
    EXPECT_FALSE(compose::quoteRequest(MessageType::NewMessage, "c7", "m9"));
}

TEST(MessageRules, AnswersReadAsSuccessOnlyWhenTheForumSaidSo) {
    struct Case {
        core::Value answer;
        bool accepted;
    };
    // A dictionary is judged by its "result", and a missing one counts as refusal. A bare integer
    // must be exactly 1: 2 fails although it is not zero, and so does the string "1".
    const Case cases[] = {
        {core::Value{{"result", true}}, true},
        {core::Value{{"result", false}, {"result_text", core::Value::data("no")}}, false},
        {core::Value::dict(), false},
        {core::Value(int64_t(1)), true},
        {core::Value(int64_t(0)), false},
        {core::Value(int64_t(2)), false},
        {core::Value("1"), false},
        {core::Value(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(compose::messageAnswerAccepted(c.answer), c.accepted) << c.answer.description();
}

TEST(MessageRules, UsageLogRecordsByMethod) {
    compose::MessageLogInput in;
    in.forumLabel = "Forum-1234";
    in.account = "hana";
    in.accountUserID = "3";
    in.messageTitle = "Hello";
    in.names = {"reader", "oleg"};
    in.conversationID = "c7";
    in.nextMsgPosition = 5;
    in.recipientsUserIdArray = list({core::Value("2"), core::Value("7")});
    const core::Value names = list({core::Value("reader"), core::Value("oleg")});

    // The forum id is the part of the label after the dash, "1234" from "Forum-1234". The message
    // id comes from the answer's "msg_id", and the record closes with an empty array.
    auto pm = compose::messageLogRecord("create_message", core::Value{{"result", true}, {"msg_id", "905"}}, in);
    ASSERT_TRUE(pm);
    EXPECT_TRUE(pm->pmLog);
    EXPECT_EQ(pm->objects, list({core::Value("1234"), core::Value("hana"), core::Value("3"), core::Value("905"),
                                 core::Value("Hello"), names, core::Value::array()}));

    // The integer 42 must arrive in the record as the string "42", and the position 5 likewise as
    // "5".
    auto conv = compose::messageLogRecord("new_conversation", core::Value{{"result", true}, {"conv_id", int64_t(42)}}, in);
    ASSERT_TRUE(conv);
    EXPECT_FALSE(conv->pmLog);
    EXPECT_EQ(conv->objects, list({core::Value("1234"), core::Value("hana"), core::Value("3"), core::Value("42"),
                                   core::Value("Hello"), names, core::Value("5"), in.recipientsUserIdArray}));

    // A reply is logged with its conversation, even when the forum refused it.
    auto reply = compose::messageLogRecord("reply_conversation", core::Value{{"result", false}}, in);
    ASSERT_TRUE(reply);
    // Index 3 is the id's place in the record, the same one that held "905" and "42" above.
    EXPECT_EQ(reply->objects[3], core::Value("c7"));

    // Success without the new id gives no record, because there is nothing to put in the id's
    // place. The last of these answers, a bare 1, counts as accepted but carries no id either.
    EXPECT_FALSE(compose::messageLogRecord("create_message", core::Value{{"result", true}}, in));
    EXPECT_FALSE(compose::messageLogRecord("new_conversation", core::Value{{"result", true}}, in));
    EXPECT_FALSE(compose::messageLogRecord("invite_participant", core::Value{{"result", true}}, in));
    EXPECT_FALSE(compose::messageLogRecord("report_pm", core::Value{{"result", true}}, in));
    EXPECT_FALSE(compose::messageLogRecord("create_message", core::Value(int64_t(1)), in));

    // With nothing after the dash the forum id becomes an empty string and the record is still
    // made. This answer has no "result" at all, so "msg_id" is enough for a record.
    in.forumLabel = "Forum-";
    EXPECT_EQ(compose::messageLogRecord("create_message", core::Value{{"msg_id", "1"}}, in)->objects[0], core::Value(""));
}
