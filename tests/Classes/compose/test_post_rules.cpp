// The composer's rules without a screen: the call of each operation and API
// level, how answers read, insertion at the caret, quoted attachment tags, the
// attachment cap and the signature.
#include <gtest/gtest.h>

#include <cstdio>

#include "compose/PostRules.h"
#include "core/Settings.h"

using namespace compose;

namespace {

// Renders a parameter list as one line of text, so a single string comparison checks the number,
// order and kind of the parameters. Data is marked "b:", arrays are put in brackets and everything
// else is marked "t:" with its string value. An empty parameter still leaves its mark, as in "b: |
// b:Body", so a dropped one can't pass for an empty one.
std::string describeParams(const std::vector<core::Value>& params) {
    std::string out;
    for (const core::Value& p : params) {
        // Every branch below appends at least two characters, so the text is empty only before the
        // first parameter, even if that parameter is itself empty.
        if (!out.empty()) out += " | ";
        if (p.isData())
            out += "b:" + p.bytes();
        else if (p.isArray()) {
            out += "[";
            // Each item is followed by a comma, the last one too, so a1 and a2 give "[a1,a2,]".
            // Items lose their kind here: only their string values are compared.
            for (const core::Value& i : p.items()) out += i.stringValue() + ",";
            out += "]";
        } else
            out += "t:" + p.stringValue();
    }
    return out;
}

}  // namespace

// Runs one fixed set of ids and texts through buildSendRequest and varies only the operation, API
// level, prefix, attachments and group. The expected strings pin the whole call, so adding, moving
// or retyping a parameter fails the matching rows.
TEST(PostRules, EachOperationAndApiLevelCallsItsMethodWithItsParameters) {
    struct Case {
        PostOperation op;
        int64_t api;
        std::string prefix;
        std::vector<std::string> attachments;
        std::string group;
        std::string method;
        std::string params;
    };
    // Levels 0 to 2 use create_topic and reply_topic; levels 3 and 4 use new_topic and reply_post.
    // A prefix given at level 2 adds two parameters, an empty text and then the id. Attachments
    // show up as an array at level 4, and the group follows them only when it isn't empty. The
    // edit rows expect the same call at levels 0 and 4.
    const Case cases[] = {
        {PostOperation::NewTopic, 0, "", {}, "", "create_topic", "t:10 | b:Sub | b: | b:Body"},
        {PostOperation::NewTopic, 2, "7", {}, "", "create_topic", "t:10 | b:Sub | b: | b:Body | t: | t:7"},
        // "[None]" is a chosen prefix: an empty id after the empty text.
        {PostOperation::NewTopic, 2, kNoPrefixID, {}, "", "create_topic", "t:10 | b:Sub | b: | b:Body | t: | t:"},
        {PostOperation::NewTopic, 3, "", {}, "", "new_topic", "t:10 | b:Sub | b:Body | t:"},
        {PostOperation::NewTopic, 3, kNoPrefixID, {}, "", "new_topic", "t:10 | b:Sub | b:Body | t:"},
        {PostOperation::NewTopic, 4, "7", {"a1", "a2"}, "12", "new_topic", "t:10 | b:Sub | b:Body | t:7 | [a1,a2,] | t:12"},
        {PostOperation::NewTopic, 4, "7", {"a1", "a2"}, "", "new_topic", "t:10 | b:Sub | b:Body | t:7 | [a1,a2,]"},
        // Old calls carry no attachments.
        {PostOperation::NewTopic, 1, "", {"a1"}, "12", "create_topic", "t:10 | b:Sub | b: | b:Body"},
        {PostOperation::Reply, 0, "", {"a1"}, "", "reply_topic", "t:301 | b: | b:Body | b:Sub"},
        {PostOperation::Quote, 2, "", {}, "", "reply_topic", "t:301 | b: | b:Body | b:Sub"},
        {PostOperation::Reply, 3, "", {}, "", "reply_post", "t:10 | t:301 | b:Sub | b:Body"},
        {PostOperation::Quote, 4, "", {"a1"}, "9", "reply_post", "t:10 | t:301 | b:Sub | b:Body | [a1,] | t:9"},
        {PostOperation::Edit, 0, "", {}, "", "save_raw_post", "t:555 | b:Raw | b:Body"},
        {PostOperation::Edit, 4, "", {"a1"}, "", "save_raw_post", "t:555 | b:Raw | b:Body"},
        {PostOperation::Report, 4, "", {}, "", "report_post", "t:555 | b:Body"},
    };
    for (const Case& c : cases) {
        SendInput in;
        in.op = c.op;
        in.apiLevel = c.api;
        // The forum, topic and post ids all differ, so the number in an expected string tells
        // which id was used: 10, 301 or 555.
        in.forumID = "10";
        in.topicID = "301";
        in.postID = core::Value("555");
        // Differs from the subject so that the edit rows prove which title is sent: they expect
        // "Raw", while topics and replies expect "Sub".
        in.rawTitle = "Raw";
        in.subject = "Sub";
        in.body = "Body";
        in.prefixID = c.prefix;
        in.attachmentIDs = c.attachments;
        in.groupID = c.group;
        core::Result<SendRequest> r = buildSendRequest(in);
        // Must stop the test on failure, because the lines below read the value of the result.
        ASSERT_TRUE(r.ok()) << c.method;
        EXPECT_EQ(r.value().method, c.method) << int(c.op) << " api " << c.api;
        EXPECT_EQ(describeParams(r.value().params), c.params) << int(c.op) << " api " << c.api;
    }
}

TEST(PostRules, EmptyIdsRefuseToSendRatherThanShiftParameters) {
    struct Case {
        PostOperation op;
        int64_t api;
        std::string forumID, topicID;
        core::Value postID;
    };
    // Each row empties one id that its operation needs and keeps the others filled. A reply needs
    // its topic at levels 0 and 4, a quote at level 4 needs the forum as well, and for an edit an
    // absent post id and an empty string both count as missing.
    const Case cases[] = {
        {PostOperation::NewTopic, 4, "", "301", core::Value("1")},
        {PostOperation::NewTopic, 0, "", "301", core::Value("1")},
        {PostOperation::Reply, 4, "10", "", core::Value("1")},
        {PostOperation::Reply, 0, "10", "", core::Value("1")},
        {PostOperation::Quote, 4, "", "301", core::Value("1")},
        {PostOperation::Edit, 4, "10", "301", core::Value()},
        {PostOperation::Edit, 4, "10", "301", core::Value("")},
        {PostOperation::Report, 4, "10", "301", core::Value()},
    };
    for (const Case& c : cases) {
        SendInput in;
        in.op = c.op;
        in.apiLevel = c.api;
        in.forumID = c.forumID;
        in.topicID = c.topicID;
        in.postID = c.postID;
        in.body = "Body";
        core::Result<SendRequest> r = buildSendRequest(in);
        ASSERT_FALSE(r.ok()) << int(c.op);
        EXPECT_TRUE(r.error().is(kComposeErrorDomain, kComposeMissingID));
        // Checks only a fragment of the message, so the rest of the wording can change without
        // breaking the test.
        EXPECT_NE(r.error().message.find("Sending the post"), std::string::npos);
    }
    // A numeric post id is an id.
    SendInput in;
    in.op = PostOperation::Edit;
    // The number zero passes, so the check is for an absent or empty id, not for a zero one. The
    // forum and topic ids stay unset here, which shows that an edit needs neither.
    in.postID = core::Value(0);
    EXPECT_TRUE(buildSendRequest(in).ok());
}

TEST(PostRules, AnswersReadAsTheForumMeantThem) {
    struct Case {
        PostOperation op;
        core::Value answer;
        SendOutcome outcome;
    };
    // A reply is accepted only through a true "result" in a keyed answer; "state" 1 then turns it
    // into awaiting approval, but without "result" it counts for nothing. A bare true is refused
    // for a reply and accepted for a report, so the operation has to be passed along with the
    // answer.
    const Case cases[] = {
        {PostOperation::Reply, core::Value{{"result", true}}, SendOutcome::Accepted},
        {PostOperation::Reply, core::Value{{"result", true}, {"state", 1}}, SendOutcome::AwaitingApproval},
        {PostOperation::Reply, core::Value{{"result", true}, {"state", 0}}, SendOutcome::Accepted},
        {PostOperation::Reply, core::Value{{"result", false}}, SendOutcome::Refused},
        {PostOperation::Reply, core::Value{{"state", 1}}, SendOutcome::Refused},
        {PostOperation::Reply, core::Value(true), SendOutcome::Refused},
        {PostOperation::NewTopic, core::Value("ok"), SendOutcome::Refused},
        {PostOperation::Report, core::Value(true), SendOutcome::Accepted},
        // A report answered with false failed.
        {PostOperation::Report, core::Value(false), SendOutcome::Refused},
        {PostOperation::Report, core::Value{{"result", false}}, SendOutcome::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(readSendAnswer(c.op, c.answer), c.outcome) << int(c.op);
}

TEST(PostRules, InsertionReplacesTheSelectionAndClampsToTheText) {
    struct Case {
        std::string body;
        CharRange selection;
        std::string text;
        std::string result;
        size_t caret;
    };
    // In the first row the selection {4, 4} covers "word"; the 12 inserted characters take its
    // place and the caret lands at 4 + 12 = 16.
    const Case cases[] = {
        {"see word here", {4, 4}, "[URL]x[/URL]", "see [URL]x[/URL] here", 16},
        {"body", {0, 0}, "<", "<body", 1},
        {"body", {4, 0}, ">", "body>", 5},
        // Beyond the end: at the end; a length past the end stops there.
        {"body", {99, 3}, "!", "body!", 5},
        {"body", {2, 99}, "!", "bo!", 3},
        // Positions count characters, not bytes.
        {"żółw ok", {5, 2}, "no", "żółw no", 7},
        {"", {0, 0}, "x", "x", 1},
    };
    // In the "żółw ok" row the first three letters take two bytes each in UTF-8, so character 5 is
    // byte 8. Taking 5 as a byte offset would cut the third letter in half.
    for (const Case& c : cases) {
        const Insertion done = insertAt(c.body, c.selection, c.text);
        EXPECT_EQ(done.text, c.result) << c.body;
        EXPECT_EQ(done.caret.location, c.caret) << c.body;
        // The caret comes back as an empty range behind the inserted text, so nothing stays
        // selected.
        EXPECT_EQ(done.caret.length, 0u);
    }
}

TEST(PostRules, QuotedAttachmentTagsAreRenumberedWithAnyDigitsNeverBelowZero) {
    struct Case {
        std::string text;
        bool up;
        std::string result;
    };
    // Up adds one and down subtracts one, stopping at 0. Going from 9 to 10 makes the text longer,
    // so a replacement can't assume equal width. The tag name matches in any letter case and keeps
    // its spelling. A closing tag has to come after its opening one: in the "no end" row the
    // earlier closing tag doesn't serve the second opening.
    const Case cases[] = {
        {"[attachment=0]a.jpg[/attachment]", true, "[attachment=1]a.jpg[/attachment]"},
        {"[attachment=9]a[/attachment] [ATTACHMENT=12]b[/Attachment]", true,
         "[attachment=10]a[/attachment] [ATTACHMENT=13]b[/Attachment]"},
        {"[attachment=10]a[/attachment]", false, "[attachment=9]a[/attachment]"},
        {"[attachment=0]a[/attachment]", false, "[attachment=0]a[/attachment]"},
        // Not a tag: left alone.
        {"[attachment=x]a[/attachment] [attachment=3]no end", true, "[attachment=x]a[/attachment] [attachment=3]no end"},
        {"text [attachment=1]a[/attachment] text", true, "text [attachment=2]a[/attachment] text"},
    };
    for (const Case& c : cases) EXPECT_EQ(renumberQuotedAttachments(c.text, c.up), c.result) << c.text;
}

TEST(PostRules, InlineTagsPerForumSystem) {
    EXPECT_EQ(inlineTag(InlineTagKind::VBulletin, "5", "a.jpg", "0"), "[ATTACH]5[/ATTACH]");
    EXPECT_EQ(inlineTag(InlineTagKind::XenForo, "5", "a.jpg", "0"), "[ATTACH=full]5[/ATTACH]");
    EXPECT_EQ(inlineTag(InlineTagKind::IPBoard, "5", "a.jpg", "0"), "[attachment=5:a.jpg]");
    EXPECT_EQ(inlineTag(InlineTagKind::MyBB, "5", "a.jpg", "0"), "[attachment=5]");
    // Same shape as the PhpBB tag below, but the number comes from the second argument here and
    // from the last one there. The values 5 and 2 differ so that a mix-up shows.
    EXPECT_EQ(inlineTag(InlineTagKind::Kunena, "5", "a.jpg", "0"), "[attachment=5]a.jpg[/attachment]");
    EXPECT_EQ(inlineTag(InlineTagKind::PhpBB, "5", "a.jpg", "2"), "[attachment=2]a.jpg[/attachment]");
    EXPECT_EQ(inlineTag(InlineTagKind::None, "5", "a.jpg", "2"), "");
}

TEST(PostRules, OneAttachmentCapRule) {
    struct Case {
        int64_t max;
        size_t count;
        bool allowed;
    };
    // 0 is a key never written (login stores the connector's 0 as 100): no cap.
    const Case cases[] = {{-1, 0, false}, {0, 0, true}, {0, 50, true}, {1, 0, true},
                          {1, 1, false}, {3, 2, true}, {3, 3, false}, {100, 99, true}};
    // The count is what the post already holds before one more is added: with a cap of 3, a count
    // of 2 still allows another and 3 doesn't. A negative cap allows none at all.
    for (const Case& c : cases) EXPECT_EQ(attachmentAllowed(c.max, c.count), c.allowed) << c.max << " " << c.count;
}

TEST(PostRules, SignatureFollowsTheForumValueAndTheSetting) {
    const std::string path = ::testing::TempDir() + "compose_signature.plist";
    core::Settings settings(path);
    const std::string forum = "http://f.example/";
    settings.set("newSignatureString", core::Value("mine"));
    settings.set("defaultSignatureString", core::Value("Sent from Zubrik"));
    struct Case {
        bool on;
        int64_t level;
        std::string expected;
    };
    // Level 1 picks the user's own text and level 2 the default one; 0 and -1 give nothing. The
    // general switch wins over the level, as the row with false and 2 shows.
    const Case cases[] = {{true, 0, ""}, {true, 1, "mine"}, {true, 2, "Sent from Zubrik"}, {false, 2, ""}, {true, -1, ""}};
    for (const Case& c : cases) {
        settings.set("newEnabledSignature", core::Value(c.on));
        // The forum address is part of the key, so the level belongs to one forum while the switch
        // above applies to all of them.
        settings.set("VTRS_enabledZBSignature:" + forum, core::Value(c.level));
        EXPECT_EQ(signatureFor(settings, forum), c.expected) << c.on << " " << c.level;
    }
    EXPECT_EQ(withSignature("b", "s"), "b\n\n\ns");
    // An empty signature adds no blank lines either, so the body stays exactly as typed.
    EXPECT_EQ(withSignature("b", ""), "b");
    EXPECT_TRUE(isBlank(" \n\t\r "));
    EXPECT_FALSE(isBlank(" x "));
    std::remove(path.c_str());
}

TEST(PostRules, UsageLogOfASentPost) {
    PostLogInput base;
    base.directoryID = "12";
    base.topicID = "301";
    base.topicTitle = "Hello";
    base.subject = "Fresh";
    base.account = "hana";
    base.uid = "7";
    const core::Value reply{{"result", true}, {"post_id", "3010009"}};
    const core::Value topic{{"result", true}, {"topic_id", "44"}};
    struct Case {
        const char* name;
        PostOperation op;
        bool pushes, notificationsOn;
        std::string topicTitle;
        // Null stands for a send that failed. The rows point at the values declared around this
        // type, so those must outlive the table.
        const core::Value* answer;
        bool logged;
        PostLogRecord want;
    };
    const core::Value refused{{"result", false}};
    const core::Value bare(true);
    // A reply record gets its title, post id and author id only if the forum doesn't push,
    // notifications are on and the answer has a post id; otherwise these stay empty. A failed
    // reply isn't logged, but a failed new topic is, with the input's topic id 301 in place of the
    // answer's 44.
    const Case cases[] = {
        {"a reply, the directory pushes", PostOperation::Reply, false, true, "Hello", &reply, true,
         {false, "12", "301", "Hello", "3010009", "7", "hana"}},
        {"a quote, the forum pushes", PostOperation::Quote, true, true, "Hello", &reply, true,
         {false, "12", "301", "", "", "", "hana"}},
        {"a reply, notifications off", PostOperation::Reply, false, false, "Hello", &reply, true,
         {false, "12", "301", "", "", "", "hana"}},
        {"a reply refused without a post id", PostOperation::Reply, false, true, "Hello", &refused, true,
         {false, "12", "301", "", "", "", "hana"}},
        {"a reply that failed", PostOperation::Reply, false, true, "Hello", nullptr, false, {}},
        {"a reply answered by a bare value", PostOperation::Reply, false, true, "Hello", &bare, false, {}},
        {"a new topic: its id and subject", PostOperation::NewTopic, false, true, "", &topic, true,
         {true, "12", "44", "Fresh", "", "7", "hana"}},
        {"a new topic that failed", PostOperation::NewTopic, false, true, "", nullptr, true,
         {true, "12", "301", "Fresh", "", "7", "hana"}},
        {"an edit", PostOperation::Edit, false, true, "Hello", &reply, false, {}},
        {"a report", PostOperation::Report, false, true, "Hello", &reply, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostLogInput in = base;
        in.op = c.op;
        in.forumPushes = c.pushes;
        in.notificationsOn = c.notificationsOn;
        in.topicTitle = c.topicTitle;
        const std::optional<PostLogRecord> r = postLogRecord(in, c.answer);
        // Stops on a mismatch, so the record is never read when there is none. Rows that expect no
        // record leave at the next line, and their empty expected record is never compared.
        ASSERT_EQ(r.has_value(), c.logged);
        if (!r) continue;
        EXPECT_EQ(r->newTopic, c.want.newTopic);
        // Compares the six texts as one list, so a failure shows the whole record and a value that
        // landed in the wrong field is easy to spot.
        EXPECT_EQ(std::vector<std::string>({r->forumID, r->topicID, r->title, r->postID, r->authorID, r->author}),
                  std::vector<std::string>({c.want.forumID, c.want.topicID, c.want.title, c.want.postID,
                                            c.want.authorID, c.want.author}));
    }
}
