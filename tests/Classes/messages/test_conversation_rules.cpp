// The conversation rules without a screen: the records a list page asks for,
// stored counts, the row texts, the page of a position, the page call, the
// conversation info, message bodies made ready for the parser, the page
// strip, the composer's participant ids, and how a conversation reads links.
#include <gtest/gtest.h>

#include "cells/TopicCells.h"
#include "core/Value.h"
#include "messages/ConversationRules.h"
#include "services/Records.h"
#include "thread/LinkRouter.h"

namespace {

using core::Value;
using namespace messages;

// Checks the functions behind the conversation list and the conversation page as plain input and
// output, mostly through tables whose rows sit on both sides of a limit. Pages and message
// positions count from 1, while the record ranges sent to the forum count from 0 and include both
// ends; many of the expected numbers follow from that. The tests share two small helpers and no
// state, so they can run in any order. The last one puts the same links through the thread page's
// router with two different contexts.
TEST(ConversationRulesTest, ListPagesAskForTheirRecords) {
    struct Case {
        int64_t counter, perPage;
        RecordRange range;
    };
    // The range starts at counter × page size and ends one short of the next start: counter 2 at
    // 20 a page gives 40 and 40 + 20 − 1 = 59.
    const Case cases[] = {
        {0, 20, {0, 19}},   // the first page
        {1, 20, {20, 39}},  // after one load-more: [L, 2L − 1]
        {2, 20, {40, 59}},
        {1, 10, {10, 19}},
        {0, 0, {0, 19}},    // no setting: 20 a page
        {-1, 20, {0, 19}},  // a broken counter reads as the first page
    };
    for (const Case& c : cases)
        EXPECT_EQ(conversationsRange(c.counter, c.perPage), c.range) << c.counter << " " << c.perPage;
}

TEST(ConversationRulesTest, StoredCountsAreDecimalTextAndNeverNegative) {
    EXPECT_EQ(countValue(12), Value("12"));
    struct Read {
        Value stored;
        int64_t count;
    };
    // Decimal text and integers are both read. Null, other text, an array and raw data count as 0,
    // even data whose only byte is the digit 7.
    const Read reads[] = {{Value("7"), 7}, {Value(int64_t(7)), 7}, {Value(), 0}, {Value("none"), 0},
                          {Value::array(), 0}, {Value::data("7"), 0}};
    for (const Read& r : reads) EXPECT_EQ(storedCount(r.stored), r.count) << r.stored.description();
    // Lowering stops at 0, and a count already below 0 comes back as 0 instead of sinking further.
    const std::pair<int64_t, int64_t> lowers[] = {{5, 4}, {1, 0}, {0, 0}, {-3, 0}};
    for (auto [count, after] : lowers) EXPECT_EQ(lowered(count), after) << count;
}

TEST(ConversationRulesTest, ReplyCountsShortenAtTenThousandAndTenMillion) {
    // Both limits still belong to the shorter unit: 10000 is written out and 10001 becomes 10K;
    // 10000000 is 10000K and one more is 10M. The remainder is dropped, not rounded, so 123456789
    // gives 123M.
    const std::pair<int64_t, const char*> cases[] = {{0, "0"},          {10000, "10000"},   {10001, "10K"},
                                                     {10000000, "10000K"}, {10000001, "10M"}, {123456789, "123M"}};
    for (auto [count, text] : cases) EXPECT_EQ(forums::replyCountText(count), text) << count;
}

// The name is raw data rather than text, so the functions under test have to turn it into text
// themselves.
Value participant(const char* name) { return Value{{"username", Value::data(name)}}; }

TEST(ConversationRulesTest, RowNamesTheLastWriterAndTheOthers) {
    // One participant: no line.
    const Value alone{{"participants", Value{{"10", participant("alice")}}}, {"last_user_id", "10"}};
    // The writer is found by looking up last_user_id among the keys of participants.
    EXPECT_EQ(lastWriterName(alone), "alice");
    EXPECT_EQ(withLine(alone), "");
    // The user and one other who wrote last: the line names only the user.
    const Value two{{"participants", Value{{"10", participant("alice")}, {"11", participant("bob")}}},
                    {"last_user_id", "11"}};
    // The line leaves out whoever wrote last. Here that is bob, id 11, so alice remains.
    EXPECT_EQ(withLine(two), "With: alice");
    const Value three{
        {"participants", Value{{"10", participant("alice")}, {"11", participant("bob")}, {"12", participant("cleo")}}},
        {"last_user_id", int64_t(10)}};
    // last_user_id is an integer here while the participant keys are text, and the two must still
    // match. With alice as the last writer, the line keeps bob and cleo.
    EXPECT_EQ(lastWriterName(three), "alice");
    EXPECT_EQ(withLine(three), "With: bob, cleo");
    // A last writer who is not a participant: no name.
    const Value stranger{{"participants", Value{{"10", participant("alice")}}}, {"last_user_id", "99"}};
    EXPECT_EQ(lastWriterName(stranger), "");
}

TEST(ConversationRulesTest, LeavingTakesTheFirstRecordOfTheConversation) {
    // The ids mix text and integers on purpose. Looking for "2" meets the integer 2 first and
    // removes that record alone; the later record with the text "2" stays.
    const Value list = Value::array({Value{{"conv_id", "1"}}, Value{{"conv_id", int64_t(2)}}, Value{{"conv_id", "2"}}});
    auto shorter = withoutConversation(list, "2");
    ASSERT_TRUE(shorter.has_value());
    EXPECT_EQ(*shorter, Value::array({Value{{"conv_id", "1"}}, Value{{"conv_id", "2"}}}));
    // No value means that nothing was removed, which a caller can tell apart from a list that
    // became empty. A null list gives the same answer.
    EXPECT_FALSE(withoutConversation(list, "3").has_value());
    EXPECT_FALSE(withoutConversation(Value(), "1").has_value());
}

TEST(ConversationRulesTest, PositionOpensItsPage) {
    struct Case {
        int64_t position, perPage, page;
    };
    // The division rounds up: at 20 a page, position 40 is the last of page 2 and 41 the first of
    // page 3. Positions of 0 or less open page 1. A page size of 0 counts as 20, so 41 still gives
    // page 3.
    const Case cases[] = {{40, 20, 2}, {41, 20, 3}, {0, 20, 1},  {1, 20, 1},
                          {20, 20, 1}, {21, 20, 2}, {-4, 20, 1}, {41, 0, 3}};
    for (const Case& c : cases) EXPECT_EQ(pageForPosition(c.position, c.perPage), c.page) << c.position;
}

TEST(ConversationRulesTest, PageCallAsksForItsMessagesAndTheHtmlSwitchOnlyWhenTheForumOffersIt) {
    const Value none = Value::dict();
    const Value offered{{"disable_bbcode", false}};
    const Value disabled{{"disable_bbcode", true}};
    using V = std::vector<Value>;
    // Page 3 at 20 a page starts at (3 − 1) × 20 = 40 and ends at 59. The config has no
    // disable_bbcode entry, so the switch is left off the call although true was passed in.
    EXPECT_EQ(conversationParams("9", 3, 20, none, true), (V{Value("9"), Value(int64_t(40)), Value(int64_t(59))}));
    EXPECT_EQ(conversationParams("9", 1, 20, disabled, true), (V{Value("9"), Value(int64_t(0)), Value(int64_t(19))}));
    EXPECT_EQ(conversationParams("9", 1, 20, offered, true),
              (V{Value("9"), Value(int64_t(0)), Value(int64_t(19)), Value(true)}));
    // Once the entry is present and false, the switch is sent whatever its value: false goes out
    // as a fourth parameter and is not dropped.
    EXPECT_EQ(conversationParams("9", 2, 10, offered, false),
              (V{Value("9"), Value(int64_t(10)), Value(int64_t(19)), Value(false)}));
}

TEST(ConversationRulesTest, InfoTakesRightsWithTheirDefaults) {
    // An answer that names no rights allows inviting and denies the rest. The whole value is
    // compared, so the message list must not be carried over, nor may any further key appear.
    const Value bare = conversationInfo(Value{{"list", Value::array()}, {"total_message_num", int64_t(21)}});
    EXPECT_EQ(bare, (Value{{"total_message_num", int64_t(21)},
                           {"can_invite", true},
                           {"can_edit", false},
                           {"can_close", false},
                           {"is_close", false}}));
    // Rights given by the forum win over the defaults, and the text "1" counts as true for
    // is_close.
    const Value full = conversationInfo(Value{{"conv_title", Value::data("T")},
                                              {"can_invite", false},
                                              {"is_close", "1"},
                                              {"recipient_count", int64_t(3)}});
    EXPECT_FALSE(full["can_invite"].boolValue());
    EXPECT_TRUE(full["is_close"].boolValue());
    EXPECT_EQ(full["recipient_count"].integerValue(), 3);
    EXPECT_FALSE(full.has("list"));
}

TEST(ConversationRulesTest, BodiesLoseOuterBreaksAndLongGaps) {
    // Breaks at both ends are removed, while inner runs of five or seven shrink to two and a run
    // of two stays. In the third row, trimming "\n<br />x\n" first gives "<br />x", which puts the
    // tag at the start where it can be removed too.
    const std::pair<const char*, const char*> cases[] = {
        {"\n\n\n\nabc\n\n\n\n\ndef", "abc\n\ndef"},
        {"<br /><br />abc<br />", "abc"},
        {"\n<br />x\n", "x"},  // the line breaks go first, then the tags
        {"a\n\n\n\n\n\n\nb", "a\n\nb"},
        {"a\n\nb", "a\n\nb"},
        {"", ""},
        {"\n\n", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(normalisedBody(in), out) << in;
}

std::vector<std::string> titles(const threadpage::Strip& s) { return s.titles(); }

TEST(ConversationRulesTest, StripShowsFourPagesEachSideOnPhones) {
    using V = std::vector<std::string>;
    const auto phone = ui::DeviceKind::Phone;
    struct Case {
        int64_t pages, current;
        V titles;
        int selected;
    };
    // A strip holds the first page, the last page and those within four of the current one, with
    // dots where pages are left out. The selected index counts every entry, "Page" being 0: at
    // page 10 of 20 the entries before it are "Page", 1, the dots and 6 to 9, so it is 7. Six
    // pages at 1 need no dots, because 6 follows 5 directly.
    const Case cases[] = {
        {2, 1, {"Page", " 1 ", " 2 "}, 1},  // 21 messages
        {6, 1, {"Page", "1", "2", "3", "4", "5", "6"}, 1},
        {7, 1, {"Page", "1", "2", "3", "4", "5", " . . . ", "7"}, 1},
        {7, 7, {"Page", "1", " . . . ", "3", "4", "5", "6", "7"}, 7},
        {20, 1, {"Page", "1", "2", "3", "4", "5", " . . . ", "20"}, 1},
        {20, 10, {"Page", "1", " . . . ", "6", "7", "8", "9", "10", "11", "12", "13", "14", " . . . ", "20"}, 7},
        {20, 0, {"Page", "1", "2", "3", "4", "5", " . . . ", "20"}, 1},  // below 1 reads as 1
    };
    for (const Case& c : cases) {
        const threadpage::Strip s = conversationStrip(c.pages, c.current, phone);
        EXPECT_EQ(titles(s), c.titles) << c.pages << " pages at " << c.current;
        EXPECT_EQ(s.selectedIndex, c.selected) << c.pages << " pages at " << c.current;
    }
    // 6 pages are written plain on a phone but with blanks on a tablet.
    EXPECT_EQ(titles(conversationStrip(6, 1, ui::DeviceKind::Tablet))[1], " 1 ");
    // A tablet reaches eight pages each side: 2 to 18 around page 10. Page 1 adjoins them, so dots
    // stand only for page 19, and with no dots in front the index equals the page number.
    const threadpage::Strip tablet = conversationStrip(20, 10, ui::DeviceKind::Tablet);
    EXPECT_EQ(titles(tablet), (V{"Page", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                                 "15", "16", "17", "18", " . . . ", "20"}));
    EXPECT_EQ(tablet.selectedIndex, 10);
}

TEST(ConversationRulesTest, ComposerGetsTheOthersIds) {
    const Value participants{{"10", participant("alice")}, {"11", participant("bob")}};
    // The id passed in is left out of the result; an empty id matches nobody, so both stay.
    EXPECT_EQ(composerParticipantIDs(participants, "10"), (std::vector<Value>{Value("11")}));
    EXPECT_EQ(composerParticipantIDs(participants, ""), (std::vector<Value>{Value("10"), Value("11")}));
    EXPECT_TRUE(composerParticipantIDs(Value(), "10").empty());
    // The line leaves the user out by name, unlike the id list above, and shows the last argument
    // when nobody remains.
    auto line = [](const Value& list) {
        return participantsLine(records::ConversationRecord(Value{{"participants", list}}), "alice", "None");
    };
    EXPECT_EQ(line(participants), "Participant(s): bob");
    EXPECT_EQ(line(Value{{"10", participant("alice")}}), "Participant(s): None");
}

TEST(ConversationRulesTest, ParticipantsRowHoldsAvatarsByDevice) {
    // The four counts do not add up from the flags: one alone brings 4 more, the other 10, both
    // together 17. A change to one case therefore says nothing about the others.
    EXPECT_EQ(participantAvatarCount(false, false), 8);
    EXPECT_EQ(participantAvatarCount(false, true), 12);
    EXPECT_EQ(participantAvatarCount(true, false), 18);
    EXPECT_EQ(participantAvatarCount(true, true), 25);
}

// A conversation reads links as the thread page does, less four rules.
TEST(ConversationRulesTest, ConversationReadsLinksItsOwnWay) {
    threadpage::RouteContext thread;
    thread.forumURL = "http://forum.example.com/";
    thread.gotoPost = true;
    // Copied after the shared fields are set, so the two contexts differ in just the four rules
    // switched off below, and a different target can only come from one of them.
    threadpage::RouteContext conversation = thread;
    conversation.baseAnyCase = false;
    conversation.unsupportedPagesOutside = false;
    conversation.systemPostAnchors = false;
    conversation.ipBoardTopicAnywhere = false;
    using T = threadpage::LinkTarget;
    struct Case {
        forumweb::ForumSystem system;
        const char* link;
        T onThread, inConversation;
    };
    // The second row is the control: with the base written exactly, both contexts open the topic.
    // Every other row depends on a rule that the conversation has switched off.
    const Case cases[] = {
        // The base letter for letter.
        {forumweb::ForumSystem::PhpBB, "HTTP://FORUM.EXAMPLE.COM/viewtopic.php?t=5", T::Topic, T::Outside},
        {forumweb::ForumSystem::PhpBB, "http://forum.example.com/viewtopic.php?t=5", T::Topic, T::Topic},
        // The forum's blog pages are read like others.
        {forumweb::ForumSystem::PhpBB, "http://forum.example.com/blogs/viewtopic.php?t=5", T::Outside, T::Topic},
        // System post anchors are not read: the topic opens.
        {forumweb::ForumSystem::PhpBB, "http://forum.example.com/viewtopic.php?t=5#p77", T::Post, T::Topic},
        {forumweb::ForumSystem::SMF, "http://forum.example.com/index.php?topic=5.msg77#msg77", T::Post, T::Topic},
        {forumweb::ForumSystem::MyBB, "http://forum.example.com/showthread.php?tid=5#pid77", T::Post, T::Topic},
        {forumweb::ForumSystem::IPBoard, "http://forum.example.com/index.php?/topic/5-x/#entry77", T::Post, T::Topic},
        // IP.Board topics only from "index.php?/topic/".
        {forumweb::ForumSystem::IPBoard, "http://forum.example.com/forums/topic/5-x/", T::Topic, T::Outside},
    };
    for (const Case& c : cases) {
        // The system decides how a link is read, so both contexts get the flags of the row's
        // system before either one is asked.
        thread.flags = forumweb::ForumSystemFlags::of(c.system);
        conversation.flags = thread.flags;
        EXPECT_EQ(threadpage::routeLink(c.link, thread).target, c.onThread) << c.link;
        EXPECT_EQ(threadpage::routeLink(c.link, conversation).target, c.inConversation) << c.link;
    }
}

}  // namespace
