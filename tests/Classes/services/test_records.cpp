// The typed record views over answers as a forum sends them (decoded from
// XML-RPC) and over hostile ones: wrong types, base64 where text is plain,
// missing fields, records that are not dictionaries.
#include "services/Records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/XMLRPCDecoder.h"

using core::Value;

namespace {

// Wraps a complete `<value>` fragment in the response envelope and runs it through XMLRPCDecoder,
// so a test reads the value types the decoder produces rather than hand-built ones. The fragment
// must bring its own `<value>` tags, as nothing is added around it but `<param>`. A decoding
// failure is reported without ending the test, and the caller then gets a null Value.
Value recordsDecoded(const std::string& valueXml) {
    const std::string doc =
        "<?xml version=\"1.0\"?><methodResponse><params><param>" + valueXml + "</param></params></methodResponse>";
    // The document is a named local declared before the decoder, so it is still alive for as long
    // as the decoder is, whether or not the decoder copies it.
    XMLRPCDecoder decoder(doc);
    auto result = decoder.decode();
    EXPECT_TRUE(result.ok());
    // value() is asked for only after a successful decode. On failure the null Value makes the
    // caller's own checks fail as well, which keeps the cause visible above them.
    return result.ok() ? result.value() : Value();
}

// Builds one struct member. Name and value are joined in unescaped, which is what lets callers
// nest whole structs and arrays as the value; text holding & or < would have to be escaped by the
// caller.
std::string recordsMember(const std::string& name, const std::string& value) {
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}

// "Hello" and "こんにちは" (UTF-8) in base64, and the same Japanese text in ISO-2022-JP.
const char* const kRecordsHello64 = "SGVsbG8=";
// Twenty base64 characters without padding carry 15 bytes: three UTF-8 bytes for each of the five
// characters.
const char* const kRecordsJapanese64 = "44GT44KT44Gr44Gh44Gv";
// Comparisons against this are byte by byte, so the literal must stay UTF-8 in the compiled
// program for the tests that expect decoded Japanese text to pass.
const std::string kRecordsJapanese = "こんにちは";

// Ids and flags are deliberately sent in mixed forms. topic_id comes as a string and forum_id as
// an int, yet both must read as text; can_delete comes as the string "1" and must count as true
// just like the real boolean in new_post.
TEST(RecordsTest, TopicFromADecodedAnswer) {
    const Value topic = recordsDecoded(
        "<value><struct>" + recordsMember("topic_id", "<string>123</string>") +
        recordsMember("forum_id", "<int>7</int>") + recordsMember("topic_title", std::string("<base64>") + kRecordsJapanese64 + "</base64>") +
        recordsMember("prefix", std::string("<base64>") + kRecordsHello64 + "</base64>") +
        recordsMember("topic_author_name", "<string>ann</string>") + recordsMember("reply_number", "<int>41</int>") +
        recordsMember("new_post", "<boolean>1</boolean>") + recordsMember("is_approved", "<boolean>0</boolean>") +
        recordsMember("can_delete", "<string>1</string>") +
        recordsMember("last_reply_time", "<dateTime.iso8601>20240102T03:04:05+00:00</dateTime.iso8601>") +
        "</struct></value>");
    const records::TopicRecord r(topic);
    EXPECT_TRUE(r.isRecord());
    EXPECT_EQ(r.topicID(), "123");
    EXPECT_EQ(r.forumID(), "7");
    EXPECT_EQ(r.title(), kRecordsJapanese);
    EXPECT_EQ(r.prefix(), "Hello");
    EXPECT_EQ(r.topicAuthorName(), "ann");
    // The count is optional so that "not sent" stays distinct from a real 0; the comparison needs
    // an engaged optional holding 41.
    EXPECT_EQ(r.replyNumber(), std::optional<int64_t>(41));
    EXPECT_TRUE(r.hasNewPost());
    EXPECT_FALSE(r.isApproved());
    EXPECT_TRUE(r.canDelete());
    // can_move is not in the record, and a right that was not sent reads as refused. Approval has
    // the opposite default: it reads as granted when missing.
    EXPECT_FALSE(r.canMove());
    // Seconds since 1970 in UTC: 1704153600 is the start of 2 January 2024, and 3 h 4 min 5 s add
    // 11045, giving 1704164645. The +00:00 in the sent date makes the result independent of the
    // machine's own zone.
    EXPECT_DOUBLE_EQ(r.lastReplyTime(), 1704164645.0);
    EXPECT_EQ(r.value(), topic);  // the record itself is kept as it came
}

// One field value with the result expected from each of two readers, so the places where they
// differ show up side by side. An empty expected string means the reader must refuse that kind of
// value.
struct RecordTextCase {
    const char* what;
    Value field;
    std::string text;
    std::string id;
};

// The two readers accept different kinds. text() takes strings and base64 but no numbers; idText()
// takes strings and whole numbers but no base64. The plain string is therefore the one row where
// both give something.
TEST(RecordsTest, TextAndIdReadersTakeWhatTheForumSent) {
    // The ISO-2022-JP bytes are all below 0x80, so they would also pass as valid UTF-8. The row
    // holds only if the escape sequences (ESC $ B to enter the two-byte set, ESC ( B to leave it)
    // are recognised and converted. The bytes FF FE 80 fit neither encoding and must give empty
    // text, not raw bytes. For ids, 42.0 becomes "42" without a decimal part, while 4.5 is no id
    // at all.
    const std::vector<RecordTextCase> cases = {
        {"plain string", Value("abc"), "abc", "abc"},
        {"base64 UTF-8", Value::data("Hello"), "Hello", ""},
        {"base64 ISO-2022-JP", Value::data("\x1b$B$3$s$K$A$O\x1b(B"), kRecordsJapanese, ""},
        {"base64 neither", Value::data("\xFF\xFE\x80"), "", ""},
        {"empty base64", Value::data(""), "", ""},
        {"integer", Value(int64_t(42)), "", "42"},
        {"whole double", Value(42.0), "", "42"},
        {"fractional double", Value(4.5), "", ""},
        {"boolean", Value(true), "", ""},
        {"array", Value::array(), "", ""},
        {"dictionary", Value{{"a", 1}}, "", ""},
        {"nothing", Value(), "", ""},
    };
    for (const RecordTextCase& c : cases) {
        // The row's name is added to the message because a failure would otherwise show two
        // strings without saying which case they came from. EXPECT lets the remaining rows run.
        EXPECT_EQ(records::text(c.field), c.text) << c.what;
        EXPECT_EQ(records::idText(c.field), c.id) << c.what;
    }
}

// Five values that are no dictionary (null, text, number, array, base64) go through several record
// types. None may fail on them: each reader must return the same default it gives for a field that
// was not sent.
TEST(RecordsTest, HostileRecordsReadAsAbsentFields) {
    // Every element is spelled as a Value because a braced list in a range-for needs a single
    // element type. The list lives until the loop ends, so the reference stays valid throughout
    // the body.
    for (const Value& hostile : {Value(), Value("topic"), Value(int64_t(3)), Value::array(), Value::data("x")}) {
        const records::TopicRecord t(hostile);
        EXPECT_FALSE(t.isRecord());
        EXPECT_EQ(t.title(), "");
        EXPECT_EQ(t.topicID(), "");
        // A missing count is an empty optional, not 0, so a caller can tell "unknown" from "no
        // replies".
        EXPECT_FALSE(t.replyNumber().has_value());
        EXPECT_TRUE(t.isApproved());  // absent: not greyed
        const records::ForumNode f(hostile);
        EXPECT_TRUE(f.children().empty());
        EXPECT_FALSE(f.hasChildren());
        // The defaults differ on purpose from field to field: smilies and attachments are on
        // unless the forum says otherwise, while the edit right stays undecided as an empty
        // optional. Changing one of them alters how a post with few fields is treated.
        const records::PostRecord p(hostile);
        EXPECT_TRUE(p.attachments().empty());
        EXPECT_TRUE(p.allowsSmilies());
        EXPECT_FALSE(p.canEdit().has_value());
        EXPECT_TRUE(p.showsAttachments());
        EXPECT_TRUE(records::MessageRecord(hostile).recipients().empty());
        EXPECT_TRUE(records::MemberRecord(hostile).customFields().empty());
    }
}

// Here the record itself is a proper dictionary and single fields have the wrong kind. One bad
// field must fall back to its own default without spoiling the others or stopping the read.
TEST(RecordsTest, WrongTypesInsideARecord) {
    const Value topic{{"topic_id", Value::array()},
                      {"topic_title", Value{{"nested", "x"}}},
                      {"reply_number", Value::array()},
                      {"icon_url", Value::data("http://x/")},
                      {"last_reply_time", Value("20240102T03:04:05")},
                      {"new_post", Value("0")},
                      {"is_closed", Value("yes")}};
    const records::TopicRecord r(topic);
    EXPECT_EQ(r.topicID(), "");
    // A nested dictionary is not searched for text; its inner "x" must not surface as the title.
    EXPECT_EQ(r.title(), "");
    EXPECT_FALSE(r.replyNumber().has_value());  // an array is no count
    EXPECT_EQ(r.iconURL(), "");                  // addresses are plain strings only
    // The string looks like a date, but the topic reader wants a decoded date value and answers 0
    // otherwise. MemberRecord::registrationTime() is more lenient and accepts the same text.
    EXPECT_EQ(r.lastReplyTime(), 0);             // a date only as a date
    // "0" is a non-empty string, so a reader that merely tested for content would call it true.
    // Flags sent as text go by what the text says.
    EXPECT_FALSE(r.hasNewPost());
    // The counterpart to the array above: a count sent as numeric text is still a count, "12"
    // giving 12.
    EXPECT_EQ(records::TopicRecord(Value{{"reply_number", "12"}}).replyNumber(), std::optional<int64_t>(12));
}

// The parent sends its id as text and the child as a number, and its name as base64 where the
// child's is plain, so one node tree covers both forms. The second child is a plain string and
// tests how the child list treats strays.
TEST(RecordsTest, ForumNodeAndItsChildren) {
    const Value node{{"forum_id", "5"},
                     {"forum_name", Value::data("General")},
                     {"sub_only", true},
                     {"logo_url", "http://f/logo.png"},
                     {"child", Value::array({Value{{"forum_id", 6}, {"forum_name", "Sub"}, {"url", "http://x/"}},
                                             Value("not a node")})}};
    const records::ForumNode f(node);
    EXPECT_EQ(f.forumID(), "5");
    // The same id read as a number, for callers that compare or store numeric ids; forumID() above
    // gives the text form of that one field.
    EXPECT_EQ(f.forumNumber(), 5);
    EXPECT_EQ(f.name(), "General");
    EXPECT_TRUE(f.isSubOnly());
    EXPECT_TRUE(f.hasChildren());
    EXPECT_EQ(f.logoURL(), "http://f/logo.png");
    const auto children = f.children();
    // ASSERT rather than EXPECT: a shorter list must end the test here, since the lines below
    // index into it. The count is 2 because children() keeps the entry that is no node.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].forumID(), "6");
    EXPECT_TRUE(children[0].isLink());
    // The stray string stays in the list as a node whose isRecord() is false, so positions match
    // the list as sent. A caller walking the children has to expect such nodes. Attachments and
    // likes behave differently and drop them.
    EXPECT_FALSE(children[1].isRecord());
    // The child is a link because it carries a url. The parent has a logo_url but no url, and that
    // must not be enough.
    EXPECT_FALSE(f.isLink());
}

// Attachments arrive in two spellings, with the kind under content_type or under type, and likes
// with the id under userid or user_id. Each list also ends in an entry that is no dictionary,
// which must disappear from the result.
TEST(RecordsTest, PostAttachmentsLikesAndSmilies) {
    const Value post{
        {"post_id", 9},
        {"post_content", Value::data("[b]hi[/b]")},
        {"allow_smilies", false},
        {"can_edit", "0"},
        {"attachment_authority", 1},
        {"attachments", Value::array({Value{{"content_type", "image"}, {"url", "http://a/1.png"}},
                                      Value{{"type", "pdf"}, {"url", "http://a/2.pdf"}, {"thumbnail_url", "http://a/t"}},
                                      Value("junk")})},
        {"likes_info", Value::array({Value{{"username", Value::data("bob")}, {"userid", "3"}},
                                     Value{{"username", "eve"}, {"user_id", 4}}, Value(7)})}};
    const records::PostRecord p(post);
    EXPECT_EQ(p.postID(), "9");
    EXPECT_EQ(p.content(), "[b]hi[/b]");
    EXPECT_FALSE(p.allowsSmilies());
    // An engaged optional holding false: the forum did say no. An empty optional would mean the
    // forum said nothing, so testing has_value() alone would misread this post.
    EXPECT_EQ(p.canEdit(), std::optional<bool>(false));
    // attachment_authority works the opposite way from the can_ fields: the value 1 means the
    // attachments are not shown, and a post without the field shows them.
    EXPECT_FALSE(p.showsAttachments());
    const auto attachments = p.attachments();
    // Three entries were sent and "junk" is dropped, leaving two. The check has to stop the test
    // on a mismatch because the following lines index the vector.
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_TRUE(attachments[0].isImage());
    // The first attachment has no thumbnail_url, so its own url stands in for the preview. The
    // second one has both and must keep the two apart.
    EXPECT_EQ(attachments[0].thumbnailURL(), "http://a/1.png");
    EXPECT_FALSE(attachments[1].isImage());
    EXPECT_EQ(attachments[1].contentType(), "pdf");
    EXPECT_EQ(attachments[1].thumbnailURL(), "http://a/t");
    const auto likes = p.likes();
    // The bare number 7 is left out, so the positions in likes() need not match those in the list
    // as sent.
    ASSERT_EQ(likes.size(), 2u);
    EXPECT_EQ(likes[0].userName, "bob");
    EXPECT_EQ(likes[0].userID, "3");
    EXPECT_EQ(likes[1].userName, "eve");
    EXPECT_EQ(likes[1].userID, "4");
    // When both spellings are present, allow_smilie decides: "1" there wins over false in
    // allow_smilies.
    EXPECT_TRUE(records::PostRecord(Value{{"allow_smilie", "1"}, {"allow_smilies", false}}).allowsSmilies());
}

// A recipient can be a dictionary with login and display name, or just the name itself, here in
// base64. The number 5 is neither and is left out, so three entries give two recipients.
TEST(RecordsTest, MessageRecipientsInBothShapes) {
    const Value message{{"msg_id", "77"},
                        {"msg_state", 1},
                        {"msg_subject", Value::data(kRecordsJapanese)},
                        {"msg_to", Value::array({Value{{"username", "ann"}, {"display_name", Value::data("Ann")}},
                                                 Value::data("bob"), Value(5)})}};
    const records::MessageRecord m(message);
    EXPECT_EQ(m.messageID(), "77");
    // State 1 is unread. The last check in this test uses "2", which must read as not unread;
    // since it is sent as text, it also shows that the state is compared by value and not by type.
    EXPECT_TRUE(m.isUnread());
    EXPECT_EQ(m.subject(), kRecordsJapanese);
    const auto to = m.recipients();
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].userName, "ann");
    EXPECT_EQ(to[0].displayName, "Ann");
    EXPECT_EQ(to[1].userName, "bob");
    // A bare name fills the login name alone. The display name stays empty and is not copied from
    // it, so a caller that wants something to show has to choose the fallback itself.
    EXPECT_EQ(to[1].displayName, "");
    EXPECT_FALSE(records::MessageRecord(Value{{"msg_state", "2"}}).isUnread());
}

// The id is a number, the post count is text and the display name is base64 with a character
// outside ASCII, so each must be converted to the type its reader returns.
TEST(RecordsTest, MemberProfile) {
    const Value member{{"user_id", 12},
                       {"display_name", Value::data("Zoë")},
                       {"post_count", "300"},
                       {"accept_pm", true},
                       {"custom_fields_list",
                        Value::array({Value{{"name", "Town"}, {"value", Value::data("Minsk")}}, Value::array()})}};
    const records::MemberRecord m(member);
    EXPECT_EQ(m.userID(), "12");
    EXPECT_EQ(m.displayName(), "Zoë");
    EXPECT_EQ(m.postCount(), 300);
    EXPECT_TRUE(m.acceptsMessages());
    const auto fields = m.customFields();
    // The second entry of the list is an array and not a dictionary, so one custom field remains
    // of two. customFieldList() would still count both.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "Town");
    EXPECT_EQ(fields[0].value, "Minsk");
}

// One record holding the fields of both the topic's author and the post's author, with the name
// that a row should show for each.
struct ShownNameCase {
    const char* what;
    Value record;
    std::string topicAuthor, postAuthor;
};

// What decides is whether a display name was sent, not whether it is usable. With no such field
// the login name is shown. A display name that is empty, or the number 4, still counts as sent and
// gives an empty name instead of falling back to "ann".
TEST(RecordsTest, RowsShowTheDisplayNameWhenSentElseTheLoginName) {
    const std::vector<ShownNameCase> cases = {
        {"display names sent", Value{{"topic_author_name", "ann"}, {"topic_author_display_name", Value::data("Ann")},
                                     {"post_author_name", "bob"}, {"post_author_display_name", "Bob"}},
         "Ann", "Bob"},
        {"no display names", Value{{"topic_author_name", "ann"}, {"post_author_name", Value::data("bob")}}, "ann", "bob"},
        // Sent but empty: the forum hides the name, the row shows none.
        {"empty display names", Value{{"topic_author_name", "ann"}, {"topic_author_display_name", ""},
                                      {"post_author_name", "bob"}, {"post_author_display_name", Value::data("")}},
         "", ""},
        {"display name of the wrong kind", Value{{"topic_author_name", "ann"}, {"topic_author_display_name", 4}}, "", ""},
        {"not a record", Value::array(), "", ""},
    };
    for (const ShownNameCase& c : cases) {
        const records::TopicRecord t(c.record);
        EXPECT_EQ(t.shownTopicAuthorName(), c.topicAuthor) << c.what;
        EXPECT_EQ(t.shownPostAuthorName(), c.postAuthor) << c.what;
    }
}

// A single granted right is enough. Being allowed to subscribe, or the topic being closed, must
// not count, or ordinary readers would be taken for moderators.
TEST(RecordsTest, AnyModeratorRightCounts) {
    EXPECT_FALSE(records::TopicRecord(Value{{"can_subscribe", true}, {"is_closed", true}}).hasModerationRight());
    // Rights that are present but refused, as "0" or false, grant nothing: the values are looked
    // at, not just the keys.
    EXPECT_FALSE(records::TopicRecord(Value{{"can_delete", "0"}, {"can_ban", false}}).hasModerationRight());
    // Each right is sent alone, so the loop fails for exactly the one that drops out of the check,
    // and the message names it.
    for (const char* right : {"can_approve", "can_close", "can_delete", "can_stick", "can_ban", "can_move"})
        EXPECT_TRUE(records::TopicRecord(Value{{right, "1"}}).hasModerationRight()) << right;
    // A prefix counts by its presence, so an empty one still makes hasPrefix() true. Callers must
    // not take that as a promise of text to show.
    EXPECT_TRUE(records::TopicRecord(Value{{"prefix", ""}}).hasPrefix());
    EXPECT_FALSE(records::TopicRecord(Value{{"topic_title", "t"}}).hasPrefix());
}

// Smilies are on when the message says nothing and off only after an explicit refusal, in line
// with the default for posts.
TEST(RecordsTest, MessageSmiliesAndRecipientCount) {
    EXPECT_TRUE(records::MessageRecord(Value{{"msg_id", "1"}}).allowsSmilies());
    EXPECT_FALSE(records::MessageRecord(Value{{"allow_smilie", "0"}}).allowsSmilies());
    EXPECT_TRUE(records::MessageRecord(Value{{"allow_smilie", true}}).allowsSmilies());
    // Every entry of the list counts, even one that names nobody.
    const records::MessageRecord m(Value{{"msg_to", Value::array({Value("ann"), Value(5), Value{{"username", "cy"}}})}});
    EXPECT_EQ(m.recipientCount(), 3u);
    // The list holds "ann", 5 and a dictionary for "cy". recipientCount() gives 3, but
    // recipients() drops the 5 and gives 2, so the count must not be used as a bound for indexing
    // recipients().
    EXPECT_EQ(m.recipients().size(), 2u);
    // A plain string is not a list of recipients: the answer is 0, neither 1 for the name nor 3
    // for its letters.
    EXPECT_EQ(records::MessageRecord(Value{{"msg_to", "ann"}}).recipientCount(), 0u);
}

// Participants come as a dictionary keyed by user id, not as a list, so the id of each is taken
// from its key. The three entries are a full one, one with an unusable icon and a string in place
// of a dictionary.
TEST(RecordsTest, ConversationFromADecodedAnswer) {
    const Value conversation = recordsDecoded(
        "<value><struct>" + recordsMember("conv_id", "<int>31</int>") +
        recordsMember("conv_subject", std::string("<base64>") + kRecordsJapanese64 + "</base64>") +
        recordsMember("last_user_id", "<int>9</int>") + recordsMember("reply_count", "<int>4</int>") +
        recordsMember("new_post", "<boolean>1</boolean>") +
        recordsMember("participants",
                      "<struct>" +
                          recordsMember("9", "<struct>" +
                                                 recordsMember("username", std::string("<base64>") +
                                                                               kRecordsHello64 + "</base64>") +
                                                 recordsMember("icon_url", "<string>http://f/a.png</string>") +
                                                 "</struct>") +
                          recordsMember("2", "<struct>" + recordsMember("username", "<string>ann</string>") +
                                                 recordsMember("icon_url", "<int>3</int>") + "</struct>") +
                          recordsMember("5", "<string>stray</string>") + "</struct>") +
        "</struct></value>");
    const records::ConversationRecord c(conversation);
    EXPECT_EQ(c.conversationID(), "31");
    EXPECT_EQ(c.subject(), kRecordsJapanese);
    EXPECT_EQ(c.replyCount(), 4);
    EXPECT_TRUE(c.hasNewPost());
    const auto all = c.participants();
    // The keys were sent as 9, 2, 5, so neither a sorted map nor dropping the stray string would
    // satisfy the checks that follow.
    ASSERT_EQ(all.size(), 3u);  // in the order sent
    EXPECT_EQ(all[0].userID, "9");
    EXPECT_EQ(all[0].userName, "Hello");
    EXPECT_EQ(all[0].iconURL, "http://f/a.png");
    EXPECT_EQ(all[1].userName, "ann");
    EXPECT_EQ(all[1].iconURL, "");  // an address of the wrong kind is none
    // The stray entry keeps the id from its key although its content is unusable, leaving a
    // participant with an id and an empty name.
    EXPECT_EQ(all[2].userID, "5");
    EXPECT_EQ(all[2].userName, "");
    // last_user_id is sent as the number 9 while the dictionary key is the text "9". The lookup
    // works because lastUserID() returns the id in text form.
    EXPECT_EQ(c.participant(c.lastUserID()).userName, "Hello");
    // An unknown id yields an empty participant and no error, so the caller can show the result
    // without checking first; it cannot tell "unknown" from "known but nameless" this way.
    EXPECT_EQ(c.participant("404").userName, "");
    // A participants field in list form carries no user ids, so participants() gives nobody even
    // though the list is not empty.
    EXPECT_TRUE(records::ConversationRecord(Value{{"participants", Value::array({Value("ann")})}}).participants().empty());

    // A message carries just the author's id, no name. The name comes from looking that id up in
    // the conversation's participants, which the last check does with "9" to reach "Hello".
    const records::ConversationMessage m(Value{{"msg_id", 8}, {"msg_author_id", "9"}, {"msg_content", Value::data("Hi")}});
    EXPECT_EQ(m.messageID(), "8");
    EXPECT_EQ(m.content(), "Hi");
    EXPECT_EQ(c.participant(m.authorID()).userName, "Hello");
}

}  // namespace

// The answers of the calls that say whether they were done, as forums send
// them: ids as text or numbers, the approval state, words of their own,
// and nothing usable at all.
TEST(RecordsTest, CallAnswersReadAsSent) {
    // Rows are filled by position, so the order of these members matters: the three flags, the
    // three text ids, the conversation and the post. A new member in the middle would shift the
    // values of each row below.
    struct Case {
        const char* what;
        Value answer;
        bool result, hasText, awaits;
        // nullopt means the field was not sent, while an engaged empty string means it was sent
        // without a usable id. The upload row with group_id "" depends on that difference.
        std::optional<std::string> attachment, group, message;
        std::optional<int64_t> conversation;
        // The post number is not optional: 0 stands for both "not sent" and "no post", so a caller
        // cannot tell these apart through postNumber().
        int64_t post;
    };
    // The rows worth noting: state 1 awaits approval but state 0 does not, so the field's presence
    // is not enough. An empty result_text does not count as words from the forum. conv_id "31" is
    // sent as text and read as the number 31.
    const std::vector<Case> cases = {
        {"a reply made", recordsDecoded("<value><struct>" + recordsMember("result", "<boolean>1</boolean>") +
                                        recordsMember("post_id", "<string>77</string>") + "</struct></value>"),
         true, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 77},
        {"a post waiting for approval",
         Value{{"result", true}, {"state", int64_t(1)}, {"post_id", int64_t(5)}}, true, false, true, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, 5},
        {"state 0", Value{{"result", true}, {"state", int64_t(0)}}, true, false, false, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, 0},
        {"a refusal in the forum's words", Value{{"result", false}, {"result_text", Value::data("No.")}}, false, true,
         false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
        {"a refusal with empty words", Value{{"result", false}, {"result_text", Value::data("")}}, false, false,
         false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
        {"an upload, ids as numbers", Value{{"result", true}, {"attachment_id", int64_t(12)}, {"group_id", int64_t(3)}},
         true, false, false, std::string("12"), std::string("3"), std::nullopt, std::nullopt, 0},
        {"an upload, ids as text", Value{{"result", "1"}, {"attachment_id", "a-9"}, {"group_id", ""}}, true, false,
         false, std::string("a-9"), std::string(""), std::nullopt, std::nullopt, 0},
        {"a message made", Value{{"result", true}, {"msg_id", "m1"}}, true, false, false, std::nullopt, std::nullopt,
         std::string("m1"), std::nullopt, 0},
        {"a message id as a number", Value{{"msg_id", int64_t(40)}}, false, false, false, std::nullopt, std::nullopt,
         std::string("40"), std::nullopt, 0},
        {"a conversation made", Value{{"conv_id", "31"}}, false, false, false, std::nullopt, std::nullopt,
         std::nullopt, int64_t(31), 0},
        {"a bare boolean", Value(true), false, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         0},
        {"nothing", Value(), false, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const records::CallAnswer a(c.answer);
        // result() reads the field of a dictionary, so the bare boolean true gives false here.
        // done(), tested further down, is the reader that also accepts a bare value.
        EXPECT_EQ(a.result(), c.result) << c.what;
        EXPECT_EQ(a.hasResultText(), c.hasText) << c.what;
        EXPECT_EQ(a.awaitsApproval(), c.awaits) << c.what;
        EXPECT_EQ(a.attachmentID(), c.attachment) << c.what;
        EXPECT_EQ(a.groupID(), c.group) << c.what;
        EXPECT_EQ(a.messageID(), c.message) << c.what;
        EXPECT_EQ(a.conversationNumber(), c.conversation) << c.what;
        EXPECT_EQ(a.postNumber(), c.post) << c.what;
    }
}

TEST(RecordsTest, TopicPrefixesReadAsSent) {
    // The id is text in this prefix and a number in the next one; prefixID() turns both into text,
    // so "4" and 4 compare alike.
    const records::PrefixRecord text(Value{{"prefix_id", "q"}, {"prefix_display_name", Value::data("Question")}});
    EXPECT_EQ(text.prefixID(), "q");
    EXPECT_EQ(text.displayName(), "Question");
    const records::PrefixRecord number(Value{{"prefix_id", int64_t(4)}, {"prefix_display_name", "Fix"}});
    EXPECT_EQ(number.prefixID(), "4");
    EXPECT_TRUE(number.prefixIDValue().isInt());  // kept as sent in the settings
    // A string instead of a dictionary must give empty texts and must not be taken as the prefix's
    // own name, even though it is readable text.
    const records::PrefixRecord none(Value("prefix"));
    EXPECT_EQ(none.prefixID(), "");
    EXPECT_EQ(none.displayName(), "");
}

// The members of a likes or thanks list: the login name as text or base64,
// the id under either name the forums use.
TEST(RecordsTest, LikersReadTheirNameAndEitherId) {
    // The expected name and id for one list entry. Empty stands for a missing field as well as for
    // one of an unusable kind, since the reader does not tell them apart.
    struct Case {
        const char* what;
        Value entry;
        std::string name, id;
    };
    // userid is tried first and user_id used when the first gives no id. With 1 and 2 sent
    // together the id is "1"; with true under userid, which is no id, the reader goes on to "3"
    // under user_id. Stopping at the mere presence of userid would lose that id.
    const std::vector<Case> cases = {
        {"userid as text", Value{{"username", Value::data("Ann")}, {"userid", "7"}}, "Ann", "7"},
        {"user_id as a number", Value{{"username", "bob"}, {"user_id", int64_t(8)}}, "bob", "8"},
        {"both: userid first", Value{{"userid", int64_t(1)}, {"user_id", int64_t(2)}}, "", "1"},
        {"an unusable userid: user_id", Value{{"userid", true}, {"user_id", "3"}}, "", "3"},
        {"a number for the name", Value{{"username", int64_t(5)}}, "", ""},
        {"a list for the id", Value{{"userid", Value::array()}}, "", ""},
        {"missing", Value::dict(), "", ""},
        {"not a record", Value("ann"), "", ""},
    };
    for (const Case& c : cases) {
        const records::NamedUserRecord u(c.entry);
        EXPECT_EQ(u.userName(), c.name) << c.what;
        EXPECT_EQ(u.userID(), c.id) << c.what;
    }
    // A post's lists read each entry the same way; entries that are no record are left out.
    const records::PostRecord post(Value{{"likes_info", Value::array({cases[0].entry, Value("x"), cases[1].entry})}});
    ASSERT_EQ(post.likes().size(), 2u);
    // This entry was third in the list as sent and is second here, because the string "x" between
    // the two was dropped. Its id 8 comes from the second table row.
    EXPECT_EQ(post.likes()[1].userID, "8");
    EXPECT_EQ(post.likeList().size(), 3u);  // the list itself as sent
}

// A profile (get_user_info) over well-formed and malformed answers.
TEST(RecordsTest, MemberProfileFieldsAsSent) {
    // The optionals separate three answers: yes, no and not said. The last member counts the
    // custom field list as sent, so it includes entries that are no records.
    struct Case {
        const char* what;
        Value record;
        bool hasDisplayName;
        std::string displayName, icon;
        bool joined;
        std::optional<bool> acceptsPM, canBan, banned;
        size_t fields;
    };
    // Kept outside the table because it is used twice: as the first row, and at the end for the
    // exact registration time that the table does not compare.
    const Value decoded = recordsDecoded(
        "<value><struct>" + recordsMember("display_name", std::string("<base64>") + kRecordsJapanese64 + "</base64>") +
        recordsMember("icon_url", "<string>http://x/a.png</string>") +
        recordsMember("reg_time", "<dateTime.iso8601>20240102T03:04:05+00:00</dateTime.iso8601>") +
        recordsMember("accept_pm", "<boolean>0</boolean>") + recordsMember("can_ban", "<boolean>1</boolean>") +
        "</struct></value>");
    // A member's address is accepted in base64, unlike a topic's icon_url, and the date may be
    // text without a zone. The number 1704164645 is still refused as a date, although it matches
    // the time in the first row. A display name sent as 5 makes hasDisplayName() true while
    // displayName() is empty.
    const std::vector<Case> cases = {
        {"decoded", decoded, true, kRecordsJapanese, "http://x/a.png", true, false, true, std::nullopt, 0},
        {"a date as zone-less text, base64 address",
         Value{{"reg_time", "20240102T03:04:05"}, {"icon_url", Value::data("http://x/b.png")}}, false, "",
         "http://x/b.png", true, std::nullopt, std::nullopt, std::nullopt, 0},
        {"numbers for texts, text flags",
         Value{{"display_name", int64_t(5)}, {"icon_url", int64_t(1)}, {"accept_pm", "1"}, {"is_ban", "0"}}, true, "",
         "", false, true, std::nullopt, false, 0},
        {"a date that is no date", Value{{"reg_time", int64_t(1704164645)}}, false, "", "", false, std::nullopt,
         std::nullopt, std::nullopt, 0},
        {"custom fields as sent, one not a record",
         Value{{"custom_fields_list", Value::array({Value{{"name", "Town"}}, Value("x")})}}, false, "", "", false,
         std::nullopt, std::nullopt, std::nullopt, 2},
        {"custom fields not a list", Value{{"custom_fields_list", "Town"}}, false, "", "", false, std::nullopt,
         std::nullopt, std::nullopt, 0},
        {"missing", Value::dict(), false, "", "", false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"not a record", Value::array(), false, "", "", false, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const records::MemberRecord m(c.record);
        EXPECT_EQ(m.hasDisplayName(), c.hasDisplayName) << c.what;
        EXPECT_EQ(m.displayName(), c.displayName) << c.what;
        EXPECT_EQ(m.iconURL(), c.icon) << c.what;
        // The table compares only whether a date was found. Its value is checked once below, on
        // the row whose date states its own zone.
        EXPECT_EQ(m.registrationTime().has_value(), c.joined) << c.what;
        EXPECT_EQ(m.messagesAccepted(), c.acceptsPM) << c.what;
        EXPECT_EQ(m.banRight(), c.canBan) << c.what;
        EXPECT_EQ(m.banMark(), c.banned) << c.what;
        EXPECT_EQ(m.customFieldList().size(), c.fields) << c.what;
    }
    EXPECT_DOUBLE_EQ(*records::MemberRecord(decoded).registrationTime(), 1704164645.0);
}

TEST(RecordsTest, CustomFieldsReadTheirNameAndValue) {
    // Name and value are read separately, so an unusable value must not take the name down with
    // it.
    struct Case {
        const char* what;
        Value field;
        std::string name, value;
    };
    // Custom fields follow the text rule: the number 40 for "Age" gives an empty value, not "40".
    // A form that sends numbers therefore shows its name with nothing beside it.
    const std::vector<Case> cases = {
        {"texts", Value{{"name", "Town"}, {"value", "Minsk"}}, "Town", "Minsk"},
        {"base64", Value{{"name", Value::data("Town")}, {"value", Value::data("Minsk")}}, "Town", "Minsk"},
        {"a number for the value", Value{{"name", "Age"}, {"value", int64_t(40)}}, "Age", ""},
        {"missing value", Value{{"name", "Town"}}, "Town", ""},
        {"not a record", Value("Town"), "", ""},
    };
    for (const Case& c : cases) {
        const records::CustomFieldRecord f(c.field);
        EXPECT_EQ(f.name(), c.name) << c.what;
        EXPECT_EQ(f.fieldValue(), c.value) << c.what;
    }
}

// The who-is-online answer: its counts as counts and the members that are records.
TEST(RecordsTest, OnlineAnswerCountsAndMembers) {
    // The counts are expected as Values and not as integers, because a count that cannot be used
    // must come back as null and not as 0.
    struct Case {
        const char* what;
        Value answer;
        Value memberCount, guestCount;
        std::vector<std::string> names;
    };
    // "5" sent as text comes back as the integer 5, while -3, a list and the largest 64-bit number
    // all become null. In the names, {} means no members and {""} means one member without a
    // readable name: a record with user_name 3 is kept, whereas "x" and the array are dropped.
    const std::vector<Case> cases = {
        {"two members",
         Value{{"member_count", int64_t(2)},
               {"guest_count", "5"},
               {"list", Value::array({Value{{"user_name", Value::data("ann")}}, Value{{"user_name", "bob"}}})}},
         Value(int64_t(2)), Value(int64_t(5)), {"ann", "bob"}},
        {"counts out of range or of another kind",
         Value{{"member_count", int64_t(-3)}, {"guest_count", Value::array({Value(int64_t(4))})}}, Value(), Value(),
         {}},
        {"counts beyond any forum",
         Value{{"member_count", INT64_MAX}, {"guest_count", Value("9223372036854775807")}}, Value(), Value(), {}},
        {"entries that are no record left out",
         Value{{"list", Value::array({Value("x"), Value{{"user_name", int64_t(3)}}, Value::array()})}}, Value(),
         Value(), {""}},
        {"a list that is no list", Value{{"list", Value{{"user_name", "ann"}}}}, Value(), Value(), {}},
        {"missing", Value::dict(), Value(), Value(), {}},
        {"not a record", Value(true), Value(), Value(), {}},
    };
    for (const Case& c : cases) {
        const records::OnlineAnswer a(c.answer);
        EXPECT_EQ(a.memberCount(), c.memberCount) << c.what;
        EXPECT_EQ(a.guestCount(), c.guestCount) << c.what;
        // Collecting the names first lets one comparison check the number of members, their order
        // and their text together, with no indexing that a short list could break.
        std::vector<std::string> names;
        for (const records::MemberRecord& m : a.members()) names.push_back(m.userName());
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// What a send, an upload or a mark answered: the result when sent, and the
// ids of what it made by the id rule (a value that is no id reads empty).
TEST(RecordsTest, SendAndUploadAnswersOverMalformedValues) {
    // Each column is optional: nullopt for a field that was not sent. For the ids an empty string
    // means that something was sent which is no id.
    struct Case {
        const char* what;
        Value answer;
        std::optional<bool> result;
        std::optional<std::string> topic, post, attachment;
    };
    // The id rule refuses base64, so data "12" gives an empty text although the bytes spell a
    // number. Arrays and booleans do the same. The result is more lenient: "0" reads as false and
    // the number 1 as true.
    const std::vector<Case> cases = {
        {"a topic made", Value{{"result", true}, {"topic_id", "12"}, {"post_id", int64_t(40)}}, true,
         std::string("12"), std::string("40"), std::nullopt},
        {"a refusal as text", Value{{"result", "0"}}, false, std::nullopt, std::nullopt, std::nullopt},
        {"a result as a number", Value{{"result", int64_t(1)}}, true, std::nullopt, std::nullopt, std::nullopt},
        {"base64 ids", Value{{"topic_id", Value::data("12")}, {"attachment_id", Value::data("9")}}, std::nullopt,
         std::string(""), std::nullopt, std::string("")},
        {"wrong types for ids", Value{{"post_id", Value::array()}, {"attachment_id", true}}, std::nullopt,
         std::nullopt, std::string(""), std::string("")},
        {"missing", Value::dict(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"not a record", Value("ok"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const records::CallAnswer a(c.answer);
        // Unlike result(), which answers false when nothing was sent, sentResult() leaves that
        // case empty, so a caller can treat silence differently from a refusal.
        EXPECT_EQ(a.sentResult(), c.result) << c.what;
        EXPECT_EQ(a.topicID(), c.topic) << c.what;
        EXPECT_EQ(a.postID(), c.post) << c.what;
        EXPECT_EQ(a.attachmentID(), c.attachment) << c.what;
    }
}

// The post fields the page's menus and marks read.
TEST(RecordsTest, PostApprovalAndThanksCountAsSent) {
    // Both expectations are optional because these readers report what was sent and fill in no
    // default.
    struct Case {
        const char* what;
        Value post;
        std::optional<bool> approval;
        std::optional<int64_t> thanks;
    };
    // A count has to be a number in range, or text spelling one: "4" gives 4, but "-2", a list and
    // the largest 64-bit number are treated as if nothing had been sent.
    const std::vector<Case> cases = {
        {"sent", Value{{"is_approved", true}, {"thank_count", int64_t(3)}}, true, 3},
        {"as text", Value{{"is_approved", "0"}, {"thank_count", "4"}}, false, 4},
        {"a list for the count", Value{{"thank_count", Value::array()}}, std::nullopt, std::nullopt},
        {"a count beyond any forum", Value{{"thank_count", INT64_MAX}}, std::nullopt, std::nullopt},
        {"a negative count", Value{{"thank_count", "-2"}}, std::nullopt, std::nullopt},
        {"missing", Value::dict(), std::nullopt, std::nullopt},
        {"not a record", Value(int64_t(1)), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const records::PostRecord p(c.post);
        // isApproved() answers true for a record without the field; approval() leaves it empty.
        // Use this one where "not said" has to be kept apart from "approved".
        EXPECT_EQ(p.approval(), c.approval) << c.what;
        // The same field has a second reader, thankCount(), which gives 0 where this one gives no
        // value.
        EXPECT_EQ(p.sentThankCount(), c.thanks) << c.what;
    }
}

// The counts a screen shows or adds to (a post's likes and thanks, a
// member's posts, a conversation's replies, a box's unread messages, the
// dashboard's new alerts) read as stored counts: 0 for a negative one, one
// beyond any forum (which adding one to would overflow) and anything that is
// no number.
TEST(RecordsTest, ShownCountsReadAsStoredCounts) {
    // Pairs a field name with a plain function that builds the right view and reads the count, so
    // six views can share one set of inputs.
    struct Reader {
        const char* key;
        int64_t (*read)(const Value&);
    };
    // These lambdas capture nothing, which is what lets them convert to the function pointer
    // above. The conversion also needs the exact return type, so each count reader has to return
    // int64_t itself and not merely something convertible to it.
    const Reader readers[] = {
        {"like_count", [](const Value& r) { return records::PostRecord(r).likeCount(); }},
        {"thank_count", [](const Value& r) { return records::PostRecord(r).thankCount(); }},
        {"post_count", [](const Value& r) { return records::MemberRecord(r).postCount(); }},
        {"reply_count", [](const Value& r) { return records::ConversationRecord(r).replyCount(); }},
        {"total_unread_count", [](const Value& r) { return records::MessageBoxAnswer(r).unreadCount(); }},
        {"new_alerts", [](const Value& r) { return records::DashboardAnswer(r).newAlertCount(); }},
    };
    // The upper limit lies between two rows: 2147483647, the largest signed 32-bit number, is
    // kept, and 2147483648 reads as 0. Values out of range are replaced by 0 and not cut to the
    // limit. Base64 "12" also gives 0, although the same digits as plain text give 12.
    const std::pair<Value, int64_t> cases[] = {
        {Value(int64_t(12)), 12},          {Value("12"), 12},
        {Value(int64_t(2147483647)), 2147483647},
        {Value(int64_t(-5)), 0},           {Value("-5"), 0},
        {Value(INT64_MAX), 0},             {Value("9223372036854775807"), 0},
        {Value(int64_t(2147483648)), 0},   {Value("many"), 0},
        {Value::data("12"), 0},            {Value{{"n", int64_t(3)}}, 0},
        {Value::array({Value(int64_t(3))}), 0},
    };
    // Every reader meets every value, 6 times 12 comparisons, so a view that converted its count
    // in some way of its own would stand out. The message prints the field name and the value
    // sent.
    for (const Reader& r : readers)
        for (const auto& [sent, read] : cases) EXPECT_EQ(r.read(Value{{r.key, sent}}), read) << r.key << " " << sent.dump();
}

namespace {

// A page of topics as list calls answer it, well formed and malformed: the
// topics only when they are a list, the total as a stored count, the search
// id as text or a number, the rights kept as sent.
TEST(RecordsTest, TopicListAnswerOverMalformedValues) {
    // Several columns keep "not sent" apart from "sent but unusable": topics is empty when there
    // is no list but 0 for an empty list, and hasTotal is separate from the total itself.
    struct Case {
        const char* what;
        Value answer;
        std::optional<size_t> topics;
        bool hasTotal;
        int64_t total;
        std::string searchID;
        std::optional<bool> subscribed;
        // The posting right is compared as the raw Value, so its type counts: the text "1" must
        // not have become a boolean.
        std::optional<Value> canPost;
        size_t prefixes;
        bool requiresPrefix;
    };
    // A total of a wrong kind still makes hasTotal true and reads as 0, as the array, the base64
    // "9" and the -5 show. The search id is read more widely than topic ids: text, a number or
    // base64. Of the two prefixes in the first row the plain string "x" is dropped, and a
    // dictionary in place of the prefix list gives none.
    const std::vector<Case> cases = {
        {"decoded from the wire",
         recordsDecoded("<value><struct>" +
                        recordsMember("topics", "<array><data><value><struct>" +
                                                    recordsMember("topic_id", "<string>1</string>") +
                                                    "</struct></value></data></array>") +
                        recordsMember("total_topic_num", "<int>45</int>") +
                        recordsMember("search_id", "<string>s-1</string>") +
                        recordsMember("is_subscribed", "<boolean>1</boolean>") +
                        recordsMember("can_post", "<boolean>0</boolean>") +
                        recordsMember("prefixes", "<array><data><value><struct>" +
                                                      recordsMember("prefix_id", "<string>q</string>") +
                                                      "</struct></value><value><string>x</string></value></data></array>") +
                        recordsMember("require_prefix", "<boolean>1</boolean>") + "</struct></value>"),
         1u, true, 45, "s-1", true, Value(false), 1u, true},
        {"numbers sent as text", Value{{"total_topic_num", "12"}, {"is_subscribed", "0"}, {"can_post", "1"}},
         std::nullopt, true, 12, "", false, Value("1"), 0u, false},
        {"a search id as a number", Value{{"search_id", int64_t(77)}}, std::nullopt, false, 0, "77", std::nullopt,
         std::nullopt, 0u, false},
        {"base64 text", Value{{"search_id", Value::data("Hello")}, {"total_topic_num", Value::data("9")}},
         std::nullopt, true, 0, "Hello", std::nullopt, std::nullopt, 0u, false},
        {"wrong types",
         Value{{"topics", "none"},
               {"total_topic_num", Value::array()},
               {"search_id", Value{{"a", 1}}},
               {"prefixes", Value{{"prefix_id", "q"}}},
               {"require_prefix", Value::array()}},
         std::nullopt, true, 0, "", std::nullopt, std::nullopt, 0u, false},
        {"a total out of range", Value{{"topics", Value::array()}, {"total_topic_num", int64_t(-5)}}, 0u, true, 0,
         "", std::nullopt, std::nullopt, 0u, false},
        {"missing fields", Value::dict(), std::nullopt, false, 0, "", std::nullopt, std::nullopt, 0u, false},
        {"a bare list, no dictionary", Value::array({Value{{"topic_id", "1"}}}), std::nullopt, false, 0, "",
         std::nullopt, std::nullopt, 0u, false},
    };
    for (const Case& c : cases) {
        const records::TopicListAnswer a(c.answer);
        // Read once and kept, so that the check for a value and the size below refer to the same
        // result.
        const std::optional<Value> topics = a.topics();
        EXPECT_EQ(topics ? std::optional<size_t>(topics->size()) : std::nullopt, c.topics) << c.what;
        EXPECT_EQ(a.hasTotal(), c.hasTotal) << c.what;
        EXPECT_EQ(a.total(), c.total) << c.what;
        EXPECT_EQ(a.searchID(), c.searchID) << c.what;
        EXPECT_EQ(a.subscribed(), c.subscribed) << c.what;
        EXPECT_EQ(a.canPostValue(), c.canPost) << c.what;
        // No row sends an upload right, so this must stay empty in each of them. It would fail if
        // a missing right were filled in as false, or taken from can_post.
        EXPECT_FALSE(a.canUploadValue().has_value()) << c.what;
        EXPECT_EQ(a.prefixes().size(), c.prefixes) << c.what;
        EXPECT_EQ(a.requiresPrefix(), c.requiresPrefix) << c.what;
    }
}

// Topic and forum ids read as text, as a number and as sent (what a call is
// handed back), over every shape a forum may send.
TEST(RecordsTest, IdsAsTextNumbersAndAsSent) {
    // One id with its text form and its number form. The third form, the value as sent, is
    // compared with the input itself.
    struct Case {
        const char* what;
        Value id;
        std::string text;
        int64_t number;
    };
    // The two forms disagree on a boolean: it is no id as text, but its number is 1. Code that
    // takes a number above 0 as proof of an id would accept it. Base64 "12" gives neither form.
    const std::vector<Case> cases = {
        {"text", Value("12"), "12", 12},
        {"a number", Value(int64_t(12)), "12", 12},
        {"base64 text", Value::data("12"), "", 0},
        {"a boolean", Value(true), "", 1},
        {"a list", Value::array(), "", 0},
        {"missing", Value(), "", 0},
    };
    for (const Case& c : cases) {
        // The same id is put under four keys so that one table can test topics, messages and
        // forums. For the "missing" row an empty dictionary is built, because a dictionary holding
        // null under each key would test a field sent as null and not an absent one.
        const Value record = c.id.isNull() ? Value::dict()
                                           : Value{{"topic_id", c.id}, {"forum_id", c.id}, {"post_id", c.id},
                                                   {"msg_id", c.id}};
        const records::TopicRecord topic(record);
        EXPECT_EQ(topic.topicID(), c.text) << c.what;
        EXPECT_EQ(topic.topicNumber(), c.number) << c.what;
        // The raw value must keep its type, so 12 stays a number and "12" stays text. A missing id
        // compares equal to the null Value in the table.
        EXPECT_EQ(topic.topicIDValue(), c.id) << c.what;
        EXPECT_EQ(topic.postID(), c.text) << c.what;
        EXPECT_EQ(topic.postIDValue(), c.id) << c.what;
        const records::MessageRecord message(record);
        EXPECT_EQ(message.messageID(), c.text) << c.what;
        EXPECT_EQ(message.messageIDValue(), c.id) << c.what;
        const records::ForumNode forum(record);
        EXPECT_EQ(forum.forumID(), c.text) << c.what;
        EXPECT_EQ(forum.forumIDValue(), c.id) << c.what;
    }
    // The child list as sent, whatever it holds; none for a record that is no dictionary.
    EXPECT_EQ(records::ForumNode(Value{{"child", Value::array({Value("x")})}}).childList().size(), 1u);
    // childList() hands back the field without checking it, here a string, so the caller has to
    // test for a list before walking it.
    EXPECT_TRUE(records::ForumNode(Value{{"child", "none"}}).childList().isString());
    EXPECT_TRUE(records::ForumNode(Value("node")).childList().isNull());
}

// What a thread page opened from a record or a landing answer takes: the
// title and prefix only when sent as base64, the counts as stored counts.
TEST(RecordsTest, PageOpeningFieldsOverMalformedValues) {
    // The last number is the post count read with a fallback of 1, which is why its expected value
    // is 1 and not 0 wherever the field is missing or unusable.
    struct Case {
        const char* what;
        Value record;
        std::optional<std::string> title, prefix;
        int64_t replies, postsOrOne;
    };
    // The plain texts "T" and "P" give nothing, although title() and prefix() would read them;
    // these two readers insist on base64. Empty bytes count as nothing too. The counts follow
    // other rules: "3" as text is accepted, -2 becomes 0, and a base64 "9" is refused, so the post
    // count falls back to 1.
    const std::vector<Case> cases = {
        {"decoded from the wire",
         recordsDecoded("<value><struct>" +
                        recordsMember("topic_title", std::string("<base64>") + kRecordsJapanese64 + "</base64>") +
                        recordsMember("prefix", std::string("<base64>") + kRecordsHello64 + "</base64>") +
                        recordsMember("reply_number", "<int>14</int>") +
                        recordsMember("total_post_num", "<int>15</int>") + "</struct></value>"),
         kRecordsJapanese, std::string("Hello"), 14, 15},
        {"plain text and counts as text",
         Value{{"topic_title", "T"}, {"prefix", "P"}, {"reply_number", "3"}, {"total_post_num", "4"}}, std::nullopt,
         std::nullopt, 3, 4},
        {"empty bytes", Value{{"topic_title", Value::data("")}, {"prefix", Value::data("")}}, std::nullopt,
         std::nullopt, 0, 1},
        {"wrong types and counts out of range",
         Value{{"topic_title", Value::array()},
               {"prefix", int64_t(1)},
               {"reply_number", int64_t(-2)},
               {"total_post_num", Value::data("9")}},
         std::nullopt, std::nullopt, 0, 1},
        {"missing fields", Value::dict(), std::nullopt, std::nullopt, 0, 1},
        {"not a dictionary", Value::data("title"), std::nullopt, std::nullopt, 0, 1},
    };
    for (const Case& c : cases) {
        const records::TopicRecord topic(c.record);
        EXPECT_EQ(topic.encodedTitle(), c.title) << c.what;
        EXPECT_EQ(topic.encodedPrefix(), c.prefix) << c.what;
        EXPECT_EQ(topic.replyCount(), c.replies) << c.what;
        // The argument is what to return when the answer has no usable total_post_num. The call
        // sits in the same loop because thread answers and topic records are tested on the same
        // dictionaries here.
        EXPECT_EQ(records::ThreadAnswer(c.record).postCount(1), c.postsOrOne) << c.what;
    }
}

// The dashboard's entries and its count of new alerts.
TEST(RecordsTest, DashboardEntriesOverMalformedValues) {
    // The expected alert count belongs to a second view, DashboardAnswer, that is built from the
    // same value as the entry.
    struct Case {
        const char* what;
        Value entry;
        std::string topic, post, icon;
        int64_t newAlerts;
    };
    const std::vector<Case> cases = {
        {"decoded from the wire",
         recordsDecoded("<value><struct>" + recordsMember("topic_id", "<string>12</string>") +
                        recordsMember("post_id", "<int>40</int>") +
                        recordsMember("icon_url", "<base64>aHR0cDovL2Eu</base64>") +
                        recordsMember("new_alerts", "<int>3</int>") + "</struct></value>"),
         "12", "40", "http://a.", 3},
        {"plain text and a count as text",
         Value{{"topic_id", "7"}, {"icon_url", "http://b/"}, {"new_alerts", "5"}}, "7", "", "http://b/", 5},
        {"wrong types",
         Value{{"topic_id", Value::array()},
               {"post_id", true},
               {"icon_url", int64_t(1)},
               {"new_alerts", Value::dict()}},
         "", "", "", 0},
        {"missing fields", Value::dict(), "", "", "", 0},
        {"not a dictionary", Value("alert"), "", "", "", 0},
    };
    for (const Case& c : cases) {
        const records::DashboardEntry entry(c.entry);
        EXPECT_EQ(entry.topicID(), c.topic) << c.what;
        EXPECT_EQ(entry.postID(), c.post) << c.what;
        EXPECT_EQ(entry.iconURL(), c.icon) << c.what;
        EXPECT_EQ(records::DashboardAnswer(c.entry).newAlertCount(), c.newAlerts) << c.what;
    }
}

// Whether a call was done, and the forum's words: a dictionary's result, or a
// bare number; the words as text or base64, nothing else.
TEST(RecordsTest, CallDoneAndTheForumsWords) {
    // One answer with both things a caller needs after a call: whether it was done, and what to
    // show the user if it was not.
    struct Case {
        const char* what;
        Value answer;
        bool done;
        std::string words;
    };
    // Where the "1" stands matters: as the result field of a dictionary it means done, but as the
    // whole answer it does not, while a bare 1 or true does. A list holding true is not opened.
    // result_text sent as the number 5 gives no words.
    const std::vector<Case> cases = {
        {"done", Value{{"result", true}}, true, ""},
        {"done, as text", Value{{"result", "1"}}, true, ""},
        {"refused in plain words", Value{{"result", false}, {"result_text", "No."}}, false, "No."},
        {"refused in base64 words", Value{{"result", int64_t(0)}, {"result_text", Value::data("Nein.")}}, false,
         "Nein."},
        {"words as a number", Value{{"result_text", int64_t(5)}}, false, ""},
        {"a bare true number", Value(int64_t(1)), true, ""},
        {"a bare true boolean", Value(true), true, ""},
        {"a bare false number", Value(int64_t(0)), false, ""},
        {"a bare text", Value("1"), false, ""},
        {"a list", Value::array({Value(true)}), false, ""},
        {"nothing", Value(), false, ""},
    };
    for (const Case& c : cases) {
        const records::CallAnswer a(c.answer);
        EXPECT_EQ(a.done(), c.done) << c.what;
        EXPECT_EQ(a.resultText(), c.words) << c.what;
    }
}

}  // namespace

namespace {

// The directory's forums and categories (JSON) over malformed values: the
// address, extension and folder only as plain text, numbers as numbers or
// numeric text, picture hosting yes unless it is said no.
TEST(RecordsTest, DirectoryRecordsOverMalformedValues) {
    // Expected readings for one directory entry. The picture flag is the one whose default is
    // true, so rows that do not mention it still expect true there.
    struct Case {
        const char* what;
        Value record;
        int64_t id;
        std::string name, url, ext, folder;
        int64_t count;
        bool children, pictures, vigLink;
        int64_t signature;
    };
    // The name may be base64 but the address may not: the same row gives "Birds" and an empty url.
    // Picture hosting is on when missing and off for false or "no". A child list has to hold
    // something before hasChildren() is true, so an empty list counts the same as none.
    const std::vector<Case> cases = {
        {"well formed",
         Value{{"id", int64_t(12)}, {"name", "Birds"}, {"url", "http://f/"}, {"ext", "php"}, {"plexo_dir", "mb"},
               {"count", int64_t(3)}, {"child", Value::array({Value{{"id", 13}}})}, {"hosted_image_support", false},
               {"viglink_support", true}, {"zubrik_signature", int64_t(2)}},
         12, "Birds", "http://f/", "php", "mb", 3, true, false, true, 2},
        {"numbers as text", Value{{"id", "12"}, {"count", "3"}, {"viglink_support", "1"}, {"zubrik_signature", "1"}},
         12, "", "", "", "", 3, false, true, true, 1},
        {"a number for text", Value{{"name", int64_t(5)}, {"url", int64_t(5)}, {"ext", int64_t(1)}}, 0, "", "", "",
         "", 0, false, true, false, 0},
        {"base64 text", Value{{"name", Value::data("Birds")}, {"url", Value::data("http://f/")}}, 0, "Birds", "", "",
         "", 0, false, true, false, 0},
        {"wrong types",
         Value{{"id", Value::array()}, {"plexo_dir", Value{{"a", 1}}}, {"child", "none"}, {"hosted_image_support", "no"}},
         0, "", "", "", "", 0, false, false, false, 0},
        {"an empty category list", Value{{"child", Value::array()}}, 0, "", "", "", "", 0, false, true, false, 0},
        {"missing fields", Value::dict(), 0, "", "", "", "", 0, false, true, false, 0},
        {"not a dictionary", Value("forum"), 0, "", "", "", "", 0, false, true, false, 0},
    };
    for (const Case& c : cases) {
        const records::DirectoryRecord r(c.record);
        EXPECT_EQ(r.id(), c.id) << c.what;
        EXPECT_EQ(r.name(), c.name) << c.what;
        EXPECT_EQ(r.url(), c.url) << c.what;
        EXPECT_EQ(r.extension(), c.ext) << c.what;
        EXPECT_EQ(r.connectorFolder(), c.folder) << c.what;
        EXPECT_EQ(r.forumCount(), c.count) << c.what;
        EXPECT_EQ(r.hasChildren(), c.children) << c.what;
        EXPECT_EQ(r.hostsPictures(), c.pictures) << c.what;
        EXPECT_EQ(r.supportsVigLink(), c.vigLink) << c.what;
        EXPECT_EQ(r.signature(), c.signature) << c.what;
    }
    // A list page: the list only when it is one, the count as a number.
    const records::DirectoryListAnswer page(Value{{"list", Value::array({Value{{"id", 1}}})}, {"count", "40"}});
    EXPECT_EQ(page.list().size(), 1u);
    EXPECT_EQ(page.count(), 40);
    // Three ways of having no list: a wrong type, no field, and no dictionary at all. Each must
    // still yield an empty array, so that callers can loop over it without testing for null.
    for (const Value& answer : {Value{{"list", "none"}, {"count", Value::array()}}, Value::dict(), Value::array()}) {
        EXPECT_TRUE(records::DirectoryListAnswer(answer).list().isArray());
        EXPECT_TRUE(records::DirectoryListAnswer(answer).list().empty());
        EXPECT_EQ(records::DirectoryListAnswer(answer).count(), 0);
    }
    // The Twitter account is kept as sent, whatever it holds; none when absent.
    const std::vector<std::pair<Value, std::optional<Value>>> twitter = {
        {Value{{"twitter", "@birds"}}, Value("@birds")},
        {Value{{"twitter", int64_t(0)}}, Value(int64_t(0))},
        {Value{{"twitter", Value::array()}}, Value::array()},
        {Value::dict(), std::nullopt},
        {Value("forum"), std::nullopt},
    };
    // The comparison is on optional Values, so the number 0 and the empty array must come back as
    // engaged values. Reading "present" as "not empty" would lose both.
    for (const auto& [record, sent] : twitter)
        EXPECT_EQ(records::DirectoryRecord(record).twitter(), sent) << record.description();
}

}  // namespace

namespace {

// get_config's fields read before a forum is shown, over malformed values:
// the open mark as the guest screen reads it ("1"/"0" for a boolean or a
// number, a text as sent) and as a number; the registration page as text.
TEST(RecordsTest, ConfigAnswerOverMalformedValues) {
    // The same open mark is expected twice, as text and as a boolean, because the two readers can
    // disagree about it.
    struct Case {
        const char* what;
        Value answer;
        std::string openText;
        bool open, guests;
        std::string registration;
    };
    // With "yes" the text is kept as sent but isOpen() is false, since the word is no number. A
    // double of 2.5 is not zero, so it reads as "1" and as open. Base64 is refused for the open
    // mark, giving empty text and closed, yet accepted for the registration page.
    const std::vector<Case> cases = {
        {"decoded from the wire",
         recordsDecoded("<value><struct>" + recordsMember("is_open", "<boolean>1</boolean>") +
                        recordsMember("guest_okay", "<boolean>1</boolean>") +
                        recordsMember("reg_url", "<string>ucp.php?mode=register</string>") + "</struct></value>"),
         "1", true, true, "ucp.php?mode=register"},
        {"closed, as a number", Value{{"is_open", int64_t(0)}, {"guest_okay", int64_t(0)}}, "0", false, false, ""},
        {"open as a double", Value{{"is_open", 2.5}}, "1", true, false, ""},
        {"marks as text", Value{{"is_open", "1"}, {"guest_okay", "1"}}, "1", true, true, ""},
        {"an open mark of other words", Value{{"is_open", "yes"}}, "yes", false, false, ""},
        {"base64 text", Value{{"is_open", Value::data("1")}, {"reg_url", Value::data("register.php")}}, "", false,
         false, "register.php"},
        {"wrong types",
         Value{{"is_open", Value::array()}, {"guest_okay", Value{{"a", 1}}}, {"reg_url", int64_t(5)}}, "", false,
         false, ""},
        {"missing fields", Value::dict(), "", false, false, ""},
        {"not a dictionary", Value("config"), "", false, false, ""},
    };
    for (const Case& c : cases) {
        const records::ConfigAnswer a(c.answer);
        EXPECT_EQ(a.openText(), c.openText) << c.what;
        EXPECT_EQ(a.isOpen(), c.open) << c.what;
        EXPECT_EQ(a.guestsAllowed(), c.guests) << c.what;
        EXPECT_EQ(a.registrationPath(), c.registration) << c.what;
    }
}

// The directory's session answers and an account restore's linked accounts
// over malformed values: texts and numbers are kept (a number in decimal),
// anything else is none.
TEST(RecordsTest, IdentityAnswersOverMalformedValues) {
    using Text = std::optional<std::string>;
    // token and accountID belong to the session view and the other three to the linked account
    // view; both views are built from the same dictionary in the loop below.
    struct Case {
        const char* what;
        Value answer;
        Text token, accountID;
        Text forumID, userID, userName;  // read from the same record as a linked account
    };
    // Forum and user ids are normalised as numbers: "0007" becomes "7", "13x" becomes "13" from
    // its leading digits, and "abc" becomes "0" rather than nothing, while an empty text is none.
    // Token and user name keep their text, and a number for the name is written in decimal. A
    // boolean true reads as "1", but base64 is refused in each field here.
    const std::vector<Case> cases = {
        {"as the directory sends them",
         Value{{"token", "t-1"}, {"au_id", int64_t(42)}, {"fid", int64_t(7)}, {"uid", "13"}, {"username", "ann"}},
         "t-1", "42", "7", "13", "ann"},
        {"numbers as text", Value{{"au_id", "42"}, {"fid", "0007"}, {"uid", "13x"}, {"username", int64_t(99)}},
         std::nullopt, "42", "7", "13", "99"},
        {"text without a number", Value{{"fid", "abc"}, {"uid", ""}}, std::nullopt, std::nullopt, "0",
         std::nullopt, std::nullopt},
        {"a boolean", Value{{"token", true}, {"fid", true}}, "1", std::nullopt, "1", std::nullopt, std::nullopt},
        {"base64 text", Value{{"token", Value::data("t-1")}, {"fid", Value::data("7")}, {"username", Value::data("ann")}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"wrong types",
         Value{{"token", Value::array()}, {"au_id", Value::dict()}, {"uid", Value::array()}, {"username", Value()}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"missing fields", Value::dict(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"not a dictionary", Value("t-1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const records::IdentityAnswer session(c.answer);
        EXPECT_EQ(session.token(), c.token) << c.what;
        EXPECT_EQ(session.accountID(), c.accountID) << c.what;
        const records::LinkedAccountRecord account(c.answer);
        EXPECT_EQ(account.forumID(), c.forumID) << c.what;
        EXPECT_EQ(account.userID(), c.userID) << c.what;
        EXPECT_EQ(account.userName(), c.userName) << c.what;
    }
    // The restore's lists as sent, whatever they hold.
    const records::IdentityAnswer restore(Value{{"forums", Value::array({Value{{"id", 1}}})}, {"accounts", "none"}});
    // Both lists come back unchecked: the accounts field is the string "none" and stays one. When
    // the answer is no dictionary the result is null, so a caller must test the type before
    // looping.
    EXPECT_EQ(restore.forumList().size(), 1u);
    EXPECT_TRUE(restore.accountList().isString());
    EXPECT_TRUE(records::IdentityAnswer(Value::array()).forumList().isNull());
}

// The lists of get_subscribed_forum and of a reported-posts page, as sent.
TEST(RecordsTest, ForumAndPostListsAsSent) {
    struct Case {
        // One pair of expectations serves two different answers, as each row sends the same kind
        // of value under forums and under posts.
        const char* what;
        Value answer;
        bool isList;
        size_t size;
    };
    // The string "x" stays in the list and is counted, because entries are not filtered here. In
    // the last row the answer itself is a list, and it must not be mistaken for the list inside.
    const std::vector<Case> cases = {
        {"a list", Value{{"forums", Value::array({Value{{"forum_id", "1"}}, Value("x")})},
                         {"posts", Value::array({Value{{"post_id", "1"}}, Value("x")})}},
         true, 2},
        {"a dictionary for a list", Value{{"forums", Value::dict()}, {"posts", Value::dict()}}, false, 0},
        {"missing", Value::dict(), false, 0},
        {"not a dictionary", Value::array({Value::dict()}), false, 0},
    };
    for (const Case& c : cases) {
        const records::SubscribedForumsAnswer subscribed(c.answer);
        const core::Value& forums = subscribed.forumList();
        EXPECT_EQ(forums.isArray(), c.isList) << c.what;
        EXPECT_EQ(forums.size(), c.size) << c.what;
        // The reported posts are read through the same CallAnswer view that other tests use for
        // results and ids.
        const records::CallAnswer page(c.answer);
        EXPECT_EQ(page.posts().isArray(), c.isList) << c.what;
        EXPECT_EQ(page.posts().size(), c.size) << c.what;
    }
}

}  // namespace

namespace {

// The message boxes and their pages over malformed values: a box's type as
// text, its id kept as sent; a page's list only when it is one, the total as
// a stored count.
TEST(RecordsTest, MessageBoxesOverMalformedValues) {
    // Each answer is read twice, as the overview of boxes and as one page of messages, so the
    // number of boxes and the number of messages are separate columns.
    struct Case {
        const char* what;
        Value answer;
        size_t boxes;
        std::string firstType;
        std::optional<Value> firstID;
        size_t messages;
        int64_t total, unread;
    };
    // Boxes are taken from list, and from posts when there is no list. An empty list still wins,
    // so the SENT box under posts is ignored. In the row of wrong types the string "INBOX" is
    // dropped as a box but counted as a message, giving 1 box and 2 messages; the box left has a
    // number for its type, which reads as empty text.
    const std::vector<Case> cases = {
        {"decoded from the wire",
         recordsDecoded("<value><struct>" +
                        recordsMember("list", "<array><data><value><struct>" +
                                                  recordsMember("box_id", "<string>0</string>") +
                                                  recordsMember("box_type", "<base64>SU5CT1g=</base64>") +
                                                  recordsMember("msg_id", "<string>5</string>") +
                                                  "</struct></value></data></array>") +
                        recordsMember("total_message_count", "<int>31</int>") +
                        recordsMember("total_unread_count", "<int>2</int>") + "</struct></value>"),
         1u, "INBOX", Value("0"), 1u, 31, 2},
        {"boxes under posts, a number for an id",
         Value{{"posts", Value::array({Value{{"box_type", "SENT"}, {"box_id", int64_t(4)}}})}}, 1u, "SENT",
         Value(int64_t(4)), 0u, 0, 0},
        {"a list first, posts ignored",
         Value{{"list", Value::array()}, {"posts", Value::array({Value{{"box_type", "SENT"}}})}}, 0u, "",
         std::nullopt, 0u, 0, 0},
        {"counts as text", Value{{"total_message_count", "12"}, {"total_unread_count", "3"}}, 0u, "", std::nullopt,
         0u, 12, 3},
        {"wrong types",
         Value{{"list", Value::array({Value("INBOX"), Value{{"box_type", int64_t(1)}}})},
               {"total_message_count", int64_t(-4)},
               {"total_unread_count", Value::array()}},
         1u, "", std::nullopt, 2u, 0, 0},
        {"a list that is none", Value{{"list", "none"}}, 0u, "", std::nullopt, 0u, 0, 0},
        {"missing fields", Value::dict(), 0u, "", std::nullopt, 0u, 0, 0},
        {"not a dictionary", Value::array({Value{{"box_type", "INBOX"}}}), 0u, "", std::nullopt, 0u, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<records::MessageBoxRecord> boxes = records::BoxInfoAnswer(c.answer).boxes();
        // Has to end the test on a mismatch, because the first box is read by index right after.
        // One bad row therefore hides those behind it.
        ASSERT_EQ(boxes.size(), c.boxes) << c.what;
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].boxType(), c.firstType) << c.what;
            // An optional raw Value: "0" stays text and 4 stays a number, and a box without an id
            // gives an empty optional.
            EXPECT_EQ(boxes[0].boxID(), c.firstID) << c.what;
        }
        const records::MessageBoxAnswer page(c.answer);
        // Checked in every row, including "none" and the answer that is no dictionary: list()
        // replaces whatever is not a list by an empty one, so its size can be used directly.
        EXPECT_TRUE(page.list().isArray()) << c.what;
        EXPECT_EQ(page.list().size(), c.messages) << c.what;
        EXPECT_EQ(page.total(), c.total) << c.what;
        EXPECT_EQ(page.unreadCount(), c.unread) << c.what;
    }
}

// A conversation's rights and counts and the conversation list's counts over
// malformed values.
TEST(RecordsTest, ConversationRightsAndCountsOverMalformedValues) {
    // Columns for two views over one dictionary: the rights, the message total and the
    // participants of a conversation, and the unread and conversation counts of the list.
    struct Case {
        const char* what;
        Value record;
        bool invite, edit, close, closed;
        int64_t total, unread, conversations;
        size_t participants;
    };
    // Rights are refused unless granted, and text flags are read by value, so "1" grants the
    // invitation and "0" leaves the conversation open. The counts follow the stored-count rule: -1
    // and base64 "40" both read as 0.
    const std::vector<Case> cases = {
        {"well formed",
         Value{{"can_invite", true}, {"can_edit", true}, {"can_close", true}, {"is_close", true},
               {"total_message_num", int64_t(9)}, {"unread_count", int64_t(2)}, {"conversation_count", int64_t(40)},
               {"participants", Value{{"7", Value{{"username", "ann"}}}}}},
         true, true, true, true, 9, 2, 40, 1},
        {"flags and counts as text",
         Value{{"can_invite", "1"}, {"is_close", "0"}, {"total_message_num", "9"}, {"unread_count", "2"}}, true,
         false, false, false, 9, 2, 0, 0},
        {"wrong types",
         Value{{"can_edit", Value::array()}, {"total_message_num", Value::dict()}, {"unread_count", int64_t(-1)},
               {"conversation_count", Value::data("40")}, {"participants", Value::array({Value("ann")})}},
         false, false, false, false, 0, 0, 0, 1},
        {"missing fields", Value::dict(), false, false, false, false, 0, 0, 0, 0},
        {"not a dictionary", Value(int64_t(1)), false, false, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const records::ConversationRecord details(c.record);
        EXPECT_EQ(details.canInvite(), c.invite) << c.what;
        EXPECT_EQ(details.canEdit(), c.edit) << c.what;
        EXPECT_EQ(details.canClose(), c.close) << c.what;
        EXPECT_EQ(details.isClosed(), c.closed) << c.what;
        EXPECT_EQ(details.totalMessages(), c.total) << c.what;
        // This counts the field as sent. A participants list holding "ann" therefore gives 1 here,
        // although participants() would return nobody for the same record.
        EXPECT_EQ(details.participantList().size(), c.participants) << c.what;
        const records::ConversationListAnswer page(c.record);
        EXPECT_EQ(page.unreadCount(), c.unread) << c.what;
        EXPECT_EQ(page.conversationCount(), c.conversations) << c.what;
    }
}

}  // namespace
