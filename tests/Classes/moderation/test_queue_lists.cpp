// The moderation queues' rules without a screen: the queue tabs a forum's
// rights give, the calls of each list, both answer shapes, the menu of a row
// per list and flags, what each result does to each list, and finding the
// row a result names by its key.
#include <gtest/gtest.h>

#include "json/Json.h"
#include "latest/LatestLists.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/QueueLists.h"

namespace {

using moderation::Queue;
using moderation::QueueAction;
using moderation::QueueFlags;
using moderation::QueueList;

// Checks the queue rules as plain functions over values, mostly with tables of cases. A forum's
// rights give the tabs, a tab's list gives the request, and the answer's records are grouped into
// sections by forum. A row's flags then give its menu. A result notification is turned into a
// code, the code and key find the row, and applyQueueChange edits the groups in place. Each test
// builds its own records, so the tests share no state and can run in any order.
std::vector<std::string> titles(const std::vector<Queue>& queues) {
    std::vector<std::string> out;
    for (Queue q : queues) out.push_back(moderation::queueTitle(q));
    return out;
}

TEST(QueueRulesTest, QueueTabsFollowTheForumsRights) {
    struct Case {
        QueueFlags flags;
        std::vector<std::string> tabs;
        int deletedAt;   // the tab position of Deleted (when present)
        int reportedAt;  // the tab position of Reported (when present)
    };
    // Tab positions count the enabled queues alone, in the fixed order Moderated, Deleted,
    // Reported. With Moderated off, Deleted moves from 1 to 0 and Reported from 2 to 1, so a
    // position means nothing without the flags it was made from.
    const Case cases[] = {
        {{true, true, true}, {"Moderated", "Deleted", "Reported"}, 1, 2},
        {{false, true, true}, {"Deleted", "Reported"}, 0, 1},
        {{false, false, true}, {"Reported"}, -1, 0},
        {{true, false, true}, {"Moderated", "Reported"}, -1, 1},
        {{true, true, false}, {"Moderated", "Deleted"}, 1, -1},
        {{false, false, false}, {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tabs));
        EXPECT_EQ(titles(moderation::presentQueues(c.flags)), c.tabs);
        if (c.deletedAt >= 0) {
            // The mapping is checked both ways, since a queue turned into a position and back has
            // to give the same queue.
            EXPECT_EQ(moderation::tabIndexForQueue(Queue::Deleted, c.flags), c.deletedAt);
            EXPECT_EQ(moderation::queueForTabIndex(c.deletedAt, c.flags), Queue::Deleted);
        }
        if (c.reportedAt >= 0) {
            EXPECT_EQ(moderation::tabIndexForQueue(Queue::Reported, c.flags), c.reportedAt);
            EXPECT_EQ(moderation::queueForTabIndex(c.reportedAt, c.flags), Queue::Reported);
        }
        // A position past the enabled tabs names no queue.
        EXPECT_FALSE(moderation::queueForTabIndex(int(c.tabs.size()), c.flags).has_value());
        EXPECT_FALSE(moderation::queueForTabIndex(-1, c.flags).has_value());
    }
}

TEST(QueueRulesTest, EachListAsksItsMethodAndReportsComeTwentyAtATime) {
    struct Case {
        QueueList list;
        int64_t page;
        std::string method;
        std::string params;
    };
    // A page of reports asks for the range from page * 20 to page * 20 + 19, both ends included,
    // so page 4 gives 80 to 99. The other lists send no parameters.
    const Case cases[] = {
        {QueueList::ModeratedTopics, 0, "m_get_moderate_topic", "[]"},
        {QueueList::ModeratedPosts, 0, "m_get_moderate_post", "[]"},
        {QueueList::DeletedTopics, 0, "m_get_delete_topic", "[]"},
        {QueueList::DeletedPosts, 0, "m_get_delete_post", "[]"},
        {QueueList::ReportedPosts, 0, "m_get_report_post", "[0,19]"},
        {QueueList::ReportedPosts, 1, "m_get_report_post", "[20,39]"},
        {QueueList::ReportedPosts, 4, "m_get_report_post", "[80,99]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " page " + std::to_string(c.page));
        const moderation::QueueCall call = moderation::queueCall(c.list, c.page);
        EXPECT_EQ(call.method, c.method);
        // The parameters are gathered into one array so that their order and types can be compared
        // as a single JSON text.
        core::Value params = core::Value::array();
        for (const auto& p : call.params) params.push(p);
        EXPECT_EQ(json::toJson(params), c.params);
    }
    // For reports, 19 records end the list and 20 mean that another page may follow. A list
    // without pages never has more, not even at 500.
    EXPECT_FALSE(moderation::queueHasMore(QueueList::ReportedPosts, 19));
    EXPECT_TRUE(moderation::queueHasMore(QueueList::ReportedPosts, 20));
    EXPECT_FALSE(moderation::queueHasMore(QueueList::DeletedPosts, 500));
}

TEST(QueueRulesTest, RecordsComeFromTheListsKeyInEitherShape) {
    const core::Value one = core::Value::array({core::Value{{"post_id", "1"}}});
    struct Case {
        QueueList list;
        core::Value answer;
        size_t count;
    };
    // Reports are accepted under "reports" or "posts", while the other lists accept their own key
    // alone.
    const Case cases[] = {
        {QueueList::ModeratedTopics, core::Value{{"topics", one}}, 1},
        {QueueList::ModeratedTopics, core::Value{{"posts", one}}, 0},  // not its key: empty
        {QueueList::DeletedPosts, core::Value{{"posts", one}}, 1},
        {QueueList::ReportedPosts, core::Value{{"reports", one}}, 1},
        {QueueList::ReportedPosts, core::Value{{"posts", one}}, 1},  // an older connector's name
        {QueueList::ReportedPosts, core::Value{{"result", true}}, 0},
        {QueueList::ModeratedPosts, one, 0},  // not a dictionary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(json::toJson(c.answer));
        const core::Value records = moderation::queueRecords(c.list, c.answer);
        // The result is an array even when the key is missing or the answer is no dictionary, so a
        // caller can loop over it without a check.
        EXPECT_TRUE(records.isArray());
        EXPECT_EQ(records.size(), c.count);
    }
}

TEST(QueueRulesTest, ForumsTakingTurnsMakeOneSectionPerRun) {
    // Newest first: A, B, A gives three sections; no forum id lands in "0"
    // with the current forum's name.
    core::Value records = core::Value::array();
    // Without a forum, both the id and the name are left out of the record, which is the case that
    // falls back to "0" and the name passed in.
    auto add = [&](const char* id, std::optional<const char*> forum, double time) {
        core::Value r{{"post_id", id}, {"post_time", core::Value::date(time)}};
        if (forum) {
            r.set("forum_id", core::Value(*forum));
            r.set("forum_name", core::Value::data(std::string("Forum ") + *forum));
        }
        records.push(r);
    };
    // The records are added out of order on purpose. Sorted by time they run 500 (A), 400 (B), 300
    // (A), 100 (no forum).
    add("3", "A", 300);
    add("1", "A", 500);
    add("2", "B", 400);
    add("4", std::nullopt, 100);
    core::Value groups = core::Value::array();
    (void)latest::addSortedForumTopics(groups, records, false, "Home");
    // Forum A appears twice because B's post lies between its two. Merging by forum would give
    // three groups and break the order by time.
    ASSERT_EQ(groups.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> want{
        {"A", "Forum A"}, {"B", "Forum B"}, {"A", "Forum A"}, {"0", "Home"}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(latest::groupForumID(groups[i]), want[i].first);
        EXPECT_EQ(latest::groupName(groups[i]), want[i].second);
    }
}

TEST(QueueRulesTest, TheMenuFollowsTheListAndTheRecordsFlags) {
    // All the rights are given and no state flag is set, so each entry has its first form, such as
    // Lock and not Unlock.
    const core::Value all{{"topic_id", "7"}, {"post_id", "70"}, {"can_delete", true}, {"can_approve", true},
                          {"can_close", true}, {"can_stick", true}, {"can_move", true}, {"can_ban", true}};
    // Changes a copy, so one case's flags do not leak into the next.
    auto with = [&](std::initializer_list<std::pair<const char*, core::Value>> changes) {
        core::Value r = all;
        for (const auto& [k, v] : changes) r.set(k, v);
        return r;
    };
    core::Value noTopic = all;
    noTopic.remove("topic_id");
    struct Case {
        const char* name;
        core::Value record;
        QueueList list;
        std::vector<std::string> entries;
    };
    // The rights decide whether an entry is there, and the state flags decide which of its two
    // titles it has. The text "0" has to count as false and "1" as true, although neither text is
    // empty. Move also depends on the list, Lock and Stick need a topic id, and Ban User goes away
    // once the member is banned.
    const Case cases[] = {
        {"topic list, all rights", all, QueueList::ModeratedTopics,
         {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User"}},
        {"post list: no Move", all, QueueList::ModeratedPosts, {"Delete", "Approve", "Lock", "Stick", "Ban User"}},
        {"flags set", with({{"is_deleted", true}, {"is_approved", true}, {"is_closed", true}, {"is_sticky", "1"}}),
         QueueList::DeletedTopics, {"Undelete", "Unapprove", "Unlock", "Unstick", "Move", "Ban User"}},
        {"flags as texts \"0\"", with({{"is_deleted", "0"}, {"is_approved", "0"}}), QueueList::DeletedTopics,
         {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User"}},
        {"banned already", with({{"is_ban", true}}), QueueList::ReportedPosts,
         {"Delete", "Approve", "Lock", "Stick"}},
        {"post without its topic: no Lock, no Stick", noTopic, QueueList::ReportedPosts,
         {"Delete", "Approve", "Ban User"}},
        {"no rights", core::Value{{"topic_id", "7"}}, QueueList::ModeratedTopics, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (QueueAction a : moderation::queueMenu(c.record, c.list)) got.push_back(moderation::queueActionTitle(a));
        EXPECT_EQ(got, c.entries);
    }
}

TEST(QueueRulesTest, OnlyActionsThatEmptyTheRowOfTheQueueShownRunQuietly) {
    struct Case {
        QueueAction action;
        QueueList list;
        bool busy;
    };
    // An action runs without the activity display when it takes the row out of the list shown:
    // approving in a moderated list, undeleting in a deleted one, or deleting. Where the row
    // stays, as with Approve among the reports, the display is shown.
    const Case cases[] = {
        {QueueAction::Approve, QueueList::ModeratedTopics, false},
        {QueueAction::Approve, QueueList::DeletedPosts, true},
        {QueueAction::Approve, QueueList::ReportedPosts, true},
        {QueueAction::Undelete, QueueList::DeletedTopics, false},
        {QueueAction::Undelete, QueueList::ModeratedPosts, true},
        {QueueAction::Delete, QueueList::ReportedPosts, false},
        {QueueAction::Lock, QueueList::DeletedTopics, true},
        {QueueAction::Ban, QueueList::ModeratedTopics, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(moderation::queueActionTitle(c.action)) + " in list " +
                     std::to_string(int(c.list)));
        EXPECT_EQ(moderation::queueActionShowsActivity(c.action, c.list), c.busy);
    }
}

TEST(QueueRulesTest, EachResultChangesTheRecordOrTakesItOutOfItsQueue) {
    struct Case {
        const char* notification;
        QueueList list;
        const char* field;  // null: none set
        const char* value;
        bool removes;
    };
    using namespace moderation;
    // The same result can act differently by list. Undeleting a topic removes its row from the
    // deleted topics, but in the moderated topics the row stays with is_deleted set to "0". A move
    // sets no field and just removes the row.
    const Case cases[] = {
        {kDeleteTopicFinished, QueueList::ModeratedTopics, "is_deleted", "1", true},
        {kDeletePostFinished, QueueList::ReportedPosts, "is_deleted", "1", true},
        {kUndeleteTopicFinished, QueueList::DeletedTopics, "is_deleted", "0", true},
        {kUndeleteTopicFinished, QueueList::ModeratedTopics, "is_deleted", "0", false},
        {kUndeletePostFinished, QueueList::DeletedPosts, "is_deleted", "0", true},
        {kUndeletePostFinished, QueueList::ModeratedPosts, "is_deleted", "0", false},
        {kApproveTopicFinished, QueueList::ModeratedTopics, "is_approved", "1", true},
        {kApproveTopicFinished, QueueList::DeletedTopics, "is_approved", "1", false},
        {kApprovePostFinished, QueueList::ModeratedPosts, "is_approved", "1", true},
        {kApprovePostFinished, QueueList::ReportedPosts, "is_approved", "1", false},
        {kUnapprovePostFinished, QueueList::DeletedPosts, "is_approved", "0", false},
        {kUnapproveTopicFinished, QueueList::ModeratedTopics, "is_approved", "0", false},
        {kCloseTopicFinished, QueueList::ReportedPosts, "is_closed", "1", false},
        {kOpenTopicFinished, QueueList::DeletedTopics, "is_closed", "0", false},
        {kStickTopicFinished, QueueList::ModeratedPosts, "is_sticky", "1", false},
        {kUnstickTopicFinished, QueueList::ModeratedTopics, "is_sticky", "0", false},
        {kMoveTopicFinished, QueueList::DeletedTopics, nullptr, nullptr, true},
        {kBanUserFinished, QueueList::ReportedPosts, "is_ban", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " in list " + std::to_string(int(c.list)));
        const std::optional<int> code = queueChangeCode(c.notification);
        ASSERT_TRUE(code.has_value());
        // The record has a topic id, a post id and both author names, so one record serves topic,
        // post and ban results alike.
        const core::Value record{{"topic_id", "5"}, {"post_id", "50"}, {"post_author_name", core::Value::data("eve")},
                                 {"topic_author_name", core::Value::data("eve")}};
        // The second row, topic 6, keeps the group alive after a removal and shows that the right
        // row went.
        core::Value groups = core::Value::array({core::Value{
            {"forum_id", "1"}, {"forum_topics", core::Value::array({record, core::Value{{"topic_id", "6"}}})}}});
        const AppliedChange applied = applyQueueChange(groups, {0, 0}, *code, c.list);
        EXPECT_EQ(applied.removed, c.removes);
        EXPECT_FALSE(applied.groupGone);  // another row is left in the group
        // Read after the change: if the row was removed, topic 6 has moved up to place 0;
        // otherwise topic 5 is still there with its new field.
        const core::Value& first = latest::groupTopics(groups[0])[0];
        if (c.removes) {
            EXPECT_EQ(first["topic_id"].stringValue(), "6");
        } else if (c.field) {
            // Compared as text, so the table can use "1" and "0" whatever type the field is stored
            // in.
            EXPECT_EQ(first[c.field].stringValue(), c.value);
        }
    }
    // A moved post is not observed.
    EXPECT_FALSE(queueChangeCode(kMovePostFinished).has_value());
}

TEST(QueueRulesTest, TheLastRowOfAGroupTakesTheGroupWithIt) {
    core::Value groups = core::Value::array(
        {core::Value{{"forum_id", "1"}, {"forum_topics", core::Value::array({core::Value{{"topic_id", "5"}}})}},
         core::Value{{"forum_id", "2"}, {"forum_topics", core::Value::array({core::Value{{"topic_id", "6"}}})}}});
    // Each group has one row, so removing it would leave an empty section. The group is dropped
    // too and reported through groupGone, which lets a caller tell a lost section from a lost row.
    const moderation::AppliedChange applied = moderation::applyQueueChange(groups, {0, 0}, 12, QueueList::DeletedTopics);
    EXPECT_TRUE(applied.removed);
    EXPECT_TRUE(applied.groupGone);
    ASSERT_EQ(groups.size(), 1u);
    // Forum 2 has moved from section 1 to section 0, so a place remembered before the change no
    // longer fits.
    EXPECT_EQ(latest::groupForumID(groups[0]), "2");
}

TEST(QueueRulesTest, AResultFindsItsRowByTheKeyItCarriesNotByTheRememberedPlace) {
    auto post = [](const char* postID, const char* topicID, const char* author) {
        return core::Value{{"post_id", postID}, {"topic_id", topicID}, {"post_author_name", core::Value::data(author)}};
    };
    // Section 0 holds posts 10 and 11 of topic 1, by ann and bob; section 1 holds post 12 of topic
    // 2, by bob. Topic 1 and bob both match two rows, so the remembered place has something to
    // decide.
    const core::Value groups = core::Value::array(
        {core::Value{{"forum_id", "1"}, {"forum_topics", core::Value::array({post("10", "1", "ann"), post("11", "1", "bob")})}},
         core::Value{{"forum_id", "2"}, {"forum_topics", core::Value::array({post("12", "2", "bob")})}}});
    using moderation::findQueueRow;
    using latest::TopicPlace;
    struct Case {
        const char* name;
        int code;
        const char* key;
        std::optional<TopicPlace> remembered;
        std::optional<std::pair<size_t, size_t>> found;
    };
    // The code tells which field the key is compared with: here 2 and 6 use the post id, 8 the
    // topic id and 14 the author. The remembered place is tried first and the other rows after it.
    // So "bob" remembered at {1, 0} gives that row, although {0, 1} matches too and comes earlier.
    const Case cases[] = {
        {"the remembered place holds another post now", 6, "12", TopicPlace{0, 0}, std::make_pair(1, 0)},
        {"the remembered place matches", 6, "11", TopicPlace{0, 1}, std::make_pair(0, 1)},
        {"gone since the menu opened", 6, "99", TopicPlace{0, 0}, std::nullopt},
        {"the remembered place is out of range", 2, "10", TopicPlace{5, 5}, std::make_pair(0, 0)},
        // Lock and stick name the topic: the remembered row of that topic first.
        {"lock: a post of the topic", 8, "1", TopicPlace{0, 1}, std::make_pair(0, 1)},
        {"lock: another topic", 8, "2", TopicPlace{0, 1}, std::make_pair(1, 0)},
        // A ban names the member.
        {"ban: the remembered row's author", 14, "bob", TopicPlace{1, 0}, std::make_pair(1, 0)},
        {"ban: another author", 14, "ann", TopicPlace{1, 0}, std::make_pair(0, 0)},
        {"an empty key names nothing", 14, "", TopicPlace{0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = findQueueRow(groups, QueueList::ReportedPosts, c.code, c.key, c.remembered);
        // This has to be an ASSERT: when a row is found but none is expected, going on would read
        // through an empty c.found.
        ASSERT_EQ(got.has_value(), c.found.has_value());
        if (got) {
            EXPECT_EQ(got->section, c.found->first);
            EXPECT_EQ(got->row, c.found->second);
        }
    }
}

TEST(QueueRulesTest, APostRowShowsItsOwnTitleAndNoSubscription) {
    const core::Value post{{"post_title", core::Value::data("Re: Hello")}, {"topic_title", core::Value::data("Hello")},
                           {"is_subscribed", true}, {"post_time", core::Value::date(100)}};
    // The row display reads topic_title, so a post's own title is put in that field. The
    // subscription mark is dropped, as it belongs to the topic.
    const core::Value row = moderation::queueRowRecord(post, QueueList::ReportedPosts);
    EXPECT_EQ(std::string(row["topic_title"].bytes()), "Re: Hello");
    EXPECT_FALSE(row.has("is_subscribed"));
    EXPECT_FALSE(row.has("last_reply_time"));  // post rows show post_time themselves
    const core::Value topic{{"topic_title", core::Value::data("Hello")}, {"post_time", core::Value::date(100)}};
    // A topic row keeps its title and, having no last_reply_time, gets one from post_time.
    const core::Value topicRow = moderation::queueRowRecord(topic, QueueList::DeletedTopics);
    EXPECT_EQ(std::string(topicRow["topic_title"].bytes()), "Hello");
    EXPECT_TRUE(topicRow["last_reply_time"].isDate());
}

}  // namespace
