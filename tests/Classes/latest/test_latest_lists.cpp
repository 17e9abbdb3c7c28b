// The rules of the Latest screen's lists: sub-tabs by the forum's flags and
// the saved value, page parameters with and without search ids, counters
// (Unread paging by its topics still unread), the badge, the load-more
// footer, grouping by forum and by date, and finding and removing a topic.
#include <gtest/gtest.h>

#include "json/Json.h"
#include "latest/LatestLists.h"

namespace {

using latest::LatestCounters;
using latest::LatestForumFlags;
using latest::LatestTab;

// Topics, answers, flags and counters are built by hand and passed straight to the functions of
// the latest namespace, with no screen or forum involved. Answers go through readPage before
// countPage adds them to the counters, and those counters in turn decide the next call, the badge
// and the footer. Topic arrays go through addSortedForumTopics, whose groups are then searched,
// counted and trimmed. Calls and groups are flattened to short strings, so one comparison covers
// content and order together. Each test makes its own values, so the tests may run in any order.
core::Value topicOf(const std::string& id, const std::string& forumID, const std::string& forumName, double time,
                    bool unread = true) {
    core::Value t{{"topic_id", id}, {"post_time", core::Value::date(time)}, {"new_post", unread ? "1" : "0"}};
    // An empty ID or name leaves its key out altogether, which is how a topic without a forum is
    // made. The name is stored as data, not as a string.
    if (!forumID.empty()) t.set("forum_id", core::Value(forumID));
    if (!forumName.empty()) t.set("forum_name", core::Value::data(forumName));
    return t;
}

std::string callText(const latest::LatestCall& call) {
    // A call without parameters gives the bare method name, which differs from one with an empty
    // array, written "[]".
    if (!call.params) return call.method;
    core::Value params = core::Value::array();
    // A data parameter is decoded through groupName and put in angle brackets, so "<anna>" in an
    // expected text proves that the user name went out as data and not as a plain string.
    for (const core::Value& p : *call.params) params.push(p.isData() ? core::Value("<" + latest::groupName(core::Value{{"forum_name", p}}) + ">") : p);
    return call.method + json::toJson(params);
}

TEST(LatestListsTest, SubTabsByFlagsAndSavedValue) {
    struct Case {
        bool canUnread, hideParticipated;
        int64_t saved;
        LatestTab expected;
        size_t titles;
    };
    // Saved values 500, 501 and 502 stand for Unread, Participated and All. A value outside them,
    // or one whose tab the forum does not show, falls to the first tab shown: 500 without
    // canUnread gives Participated, and 501 with Participated hidden gives Unread. When All is the
    // only tab left there are no titles at all, hence 0 and not 1.
    const Case cases[] = {
        {true, false, 0, LatestTab::Unread, 3},          {true, false, 503, LatestTab::Unread, 3},
        {true, false, 501, LatestTab::Participated, 3},  {true, false, 502, LatestTab::All, 3},
        {true, false, 499, LatestTab::Unread, 3},        {false, false, 0, LatestTab::Participated, 2},
        {false, false, 500, LatestTab::Participated, 2}, {false, false, 502, LatestTab::All, 2},
        {true, true, 501, LatestTab::Unread, 2},         {false, true, 500, LatestTab::All, 0},
        {false, true, 0, LatestTab::All, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.canUnread) + std::to_string(c.hideParticipated) + " " + std::to_string(c.saved));
        LatestForumFlags f;
        f.canUnread = c.canUnread;
        f.hideParticipated = c.hideParticipated;
        EXPECT_EQ(latest::savedSubTab(core::Value(c.saved), f), c.expected);
        EXPECT_EQ(latest::subTabTitles(f).size(), c.titles);
    }
}

// A bar index counts only the tabs that are shown, so All sits at 2 with three tabs and at 1 when
// either of the others is missing. An index past the last tab gives nullopt, or an empty page
// name, and does not fall back to a tab.
TEST(LatestListsTest, BarIndexesAndTypes) {
    LatestForumFlags all3;
    all3.canUnread = true;
    LatestForumFlags noUnread;
    LatestForumFlags noParticipated;
    noParticipated.canUnread = true;
    noParticipated.hideParticipated = true;
    EXPECT_EQ(latest::tabForIndex(0, all3), LatestTab::Unread);
    EXPECT_EQ(latest::tabForIndex(2, all3), LatestTab::All);
    EXPECT_EQ(latest::tabForIndex(3, all3), std::nullopt);
    EXPECT_EQ(latest::tabForIndex(0, noUnread), LatestTab::Participated);
    EXPECT_EQ(latest::tabForIndex(1, noUnread), LatestTab::All);
    EXPECT_EQ(latest::tabForIndex(2, noUnread), std::nullopt);
    EXPECT_EQ(latest::tabForIndex(1, noParticipated), LatestTab::All);
    EXPECT_EQ(latest::indexForTab(LatestTab::All, all3), 2);
    EXPECT_EQ(latest::indexForTab(LatestTab::All, noUnread), 1);
    EXPECT_EQ(latest::indexForTab(LatestTab::All, noParticipated), 1);
    EXPECT_EQ(latest::pageViewName(1, noUnread), "all");
    EXPECT_EQ(latest::pageViewName(5, noUnread), "");
    EXPECT_EQ(latest::subTabTitles(noUnread), (std::vector<std::string>{"Participated", "All"}));
}

TEST(LatestListsTest, PageParameters) {
    LatestForumFlags ids;
    ids.getLatestTopic = true;
    ids.canSearchId = true;
    LatestForumFlags noIds = ids;
    noIds.canSearchId = false;
    LatestForumFlags newTopic;

    struct Case {
        const char* name;
        LatestTab tab;
        LatestForumFlags flags;
        LatestCounters counters;
        std::optional<std::string> searchId;
        std::string expected;
    };
    // Counters are listed as pages, loaded, total, stillUnread. All and Participated start at
    // pages times 20, so 2 pages give 40 to 59. Unread starts at stillUnread instead: with 20
    // loaded and 3 since read, the forum's unread list has moved up by 3, and starting at 20 would
    // skip topics, so 17 to 36 is asked. A search id goes along only after the first page, and
    // only if the forum supports ids and one is held.
    const Case cases[] = {
        {"all first", LatestTab::All, ids, {0, 0, 0, 0}, std::nullopt, "get_latest_topic[0,19]"},
        {"all second", LatestTab::All, ids, {1, 20, 100, 0}, "s1", "get_latest_topic[20,39,\"s1\"]"},
        {"all third", LatestTab::All, ids, {2, 40, 100, 0}, "s2", "get_latest_topic[40,59,\"s2\"]"},
        {"all first keeps no id", LatestTab::All, ids, {0, 0, 0, 0}, "old", "get_latest_topic[0,19]"},
        {"all without ids", LatestTab::All, noIds, {1, 20, 100, 0}, "s1", "get_latest_topic[20,39]"},
        {"all second, no id held", LatestTab::All, ids, {1, 20, 100, 0}, std::nullopt, "get_latest_topic[20,39]"},
        {"new topics", LatestTab::All, newTopic, {3, 20, 100, 0}, "s1", "get_new_topic"},
        {"participated", LatestTab::Participated, ids, {1, 20, 100, 0}, "p1",
         "get_participated_topic[\"<anna>\",20,39,\"p1\"]"},
        {"unread first", LatestTab::Unread, ids, {0, 0, 0, 0}, "u0", "get_unread_topic[0,19]"},
        {"unread after 3 of 20 read", LatestTab::Unread, ids, {0, 20, 50, 17}, "u1",
         "get_unread_topic[17,36,\"u1\"]"},
        {"unread without ids", LatestTab::Unread, noIds, {0, 20, 50, 17}, "u1", "get_unread_topic[17,36]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callText(latest::pageCall(c.tab, c.counters, 20, c.flags, c.searchId, "anna")), c.expected);
    }
}

// Every page numbers its topics from "0", so two pages repeat the same IDs. That does not disturb
// the counting tests, since countPage adds up topics without comparing IDs.
latest::LatestPage pageOf(int64_t n, int64_t total, std::optional<std::string> searchId = std::nullopt) {
    core::Value topics = core::Value::array();
    for (int64_t i = 0; i < n; ++i) topics.push(topicOf(std::to_string(i), "1", "F", double(i)));
    core::Value answer{{"topics", topics}, {"total_topic_num", total}};
    if (searchId) answer.set("search_id", core::Value(*searchId));
    return latest::readPage(LatestTab::Unread, answer);
}

TEST(LatestListsTest, UnreadCountsAddBackTopicsReadSinceTheyLoaded) {
    LatestCounters c;
    latest::countPage(LatestTab::Unread, c, pageOf(20, 50, "u1"));
    EXPECT_EQ(c.loaded, 20);
    EXPECT_EQ(c.stillUnread, 20);
    EXPECT_EQ(c.total, 50);
    c.stillUnread -= 3;  // three opened, none removed
    // The forum's new total of 47 no longer includes the 3 topics read meanwhile. Loaded minus
    // stillUnread was 20 - 17 = 3 before this page, and adding that back keeps the total at 50,
    // comparable with the 40 loaded. stillUnread itself grows from 17 to 37.
    latest::countPage(LatestTab::Unread, c, pageOf(20, 47));
    EXPECT_EQ(c.loaded, 40);
    EXPECT_EQ(c.stillUnread, 37);
    EXPECT_EQ(c.total, 47 + 3);
}

TEST(LatestListsTest, BareArrayAnswersCountTopicsNotGroups) {
    core::Value bare = core::Value::array();
    // Seven topics spread over 3 forum IDs, so a count of groups would give 3 where 7 is expected.
    for (int i = 0; i < 7; ++i) bare.push(topicOf(std::to_string(i), std::to_string(i % 3), "F", i));
    const latest::LatestPage page = latest::readPage(LatestTab::Unread, bare);
    ASSERT_TRUE(page.usable);
    EXPECT_TRUE(page.bareArray);
    LatestCounters c;
    latest::countPage(LatestTab::Unread, c, page);
    EXPECT_EQ(c.total, 7);
    // With no total in the answer, the topics received become the total; loaded equals total and
    // paging stops.
    EXPECT_FALSE(latest::hasMorePages(c));
    // A participated list answers only dictionaries.
    EXPECT_FALSE(latest::readPage(LatestTab::Participated, bare).usable);
    EXPECT_FALSE(latest::readPage(LatestTab::All, core::Value("x")).usable);
}

// Putting pages back lets the next try ask for the same range instead of the one after it. The
// count stops at 0, so a second step back cannot give a negative start.
TEST(LatestListsTest, AFailedLaterPagePutsItsCounterBack) {
    LatestCounters c{1, 20, 60, 0};
    latest::stepBack(LatestTab::All, c);
    EXPECT_EQ(c.pages, 0);
    latest::stepBack(LatestTab::All, c);
    EXPECT_EQ(c.pages, 0);
    LatestCounters u{0, 20, 60, 17};
    latest::stepBack(LatestTab::Unread, u);
    EXPECT_EQ(u.stillUnread, 17);  // Unread pages by its unread topics: nothing to put back
}

TEST(LatestListsTest, BadgeFormula) {
    struct Case {
        int64_t stillUnread, total, loaded, badge;
    };
    // The badge is stillUnread plus the topics not yet loaded: 17 + (35 - 20) = 32. When more are
    // loaded than the total says, as with 8 of 3, the difference counts as 0 and the badge stays
    // at 5.
    for (const Case& c : {Case{20, 35, 20, 35}, Case{17, 35, 20, 32}, Case{0, 0, 0, 0}, Case{5, 3, 8, 5},
                          Case{0, 100, 40, 60}}) {
        EXPECT_EQ(latest::unreadBadge(c.stillUnread, c.total, c.loaded), c.badge)
            << c.stillUnread << " " << c.total << " " << c.loaded;
    }
}

TEST(LatestListsTest, LoadMoreFooter) {
    LatestForumFlags f;
    f.getLatestTopic = true;
    LatestForumFlags newTopic;
    struct Case {
        const char* name;
        LatestTab tab;
        bool byForum;
        int64_t loaded, total;
        const LatestForumFlags* flags;
        bool shows;
    };
    // The footer needs at least 6 topics loaded, more still to come, and a list by date. All also
    // needs getLatestTopic, because get_new_topic takes no range to page with; Unread and
    // Participated show it without that flag.
    const Case cases[] = {
        {"5 of 40", LatestTab::All, false, 5, 40, &f, false},
        {"6 of 40", LatestTab::All, false, 6, 40, &f, true},
        {"all loaded", LatestTab::All, false, 40, 40, &f, false},
        {"grouped", LatestTab::All, true, 20, 40, &f, false},
        {"new topics only", LatestTab::All, false, 20, 40, &newTopic, false},
        {"unread by date", LatestTab::Unread, false, 20, 40, &newTopic, true},
        {"participated 6", LatestTab::Participated, false, 6, 7, &newTopic, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatestCounters counters;
        counters.loaded = c.loaded;
        counters.total = c.total;
        EXPECT_EQ(latest::showsLoadMoreFooter(c.tab, c.byForum, counters, *c.flags), c.shows);
    }
}

// Writes each group as ID:name[topic IDs], in list order. The comma after each topic and the space
// after each group are part of the expected strings.
std::string groupsText(const core::Value& groups) {
    std::string out;
    for (const core::Value& g : groups.items()) {
        out += latest::groupForumID(g) + ":" + latest::groupName(g) + "[";
        for (const core::Value& t : latest::groupTopics(g).items()) out += t["topic_id"].stringValue() + ",";
        out += "] ";
    }
    return out;
}

TEST(LatestListsTest, GroupingByForumJoinsPagesAndKeepsNamesInOrder) {
    core::Value groups = core::Value::array();
    core::Value page1{std::vector<core::Value>{topicOf("1", "7", "zeta", 5), topicOf("2", "3", "Alpha", 4),
                                               topicOf("3", "7", "zeta", 3)}};
    core::Value page2{std::vector<core::Value>{topicOf("4", "9", "beta", 2), topicOf("5", "7", "zeta", 1)}};
    latest::addSortedForumTopics(groups, page1, true, "Home");
    latest::addSortedForumTopics(groups, page2, true, "Home");
    // Groups are ordered by name and not by ID, so beta from the second page goes in before the
    // zeta group already there. Topic 5 joins that zeta group behind 1 and 3 instead of opening
    // another.
    EXPECT_EQ(groupsText(groups), "3:Alpha[2,] 9:beta[4,] 7:zeta[1,3,5,] ");
    EXPECT_EQ(latest::topicCount(groups), 5u);
}

TEST(LatestListsTest, GroupingByDateNeverJoinsEarlierGroups) {
    core::Value groups = core::Value::array();
    // Newest first after sorting: A (30), B (20), A (10).
    core::Value page{std::vector<core::Value>{topicOf("a2", "1", "A", 10), topicOf("a1", "1", "A", 30),
                                              topicOf("b1", "2", "B", 20)}};
    // The result is the index of the first group this page added, which is 0 for an empty list.
    // Forum A appears twice because B's topic falls between its two by time.
    EXPECT_EQ(latest::addSortedForumTopics(groups, page, false, "Home"), 0u);
    EXPECT_EQ(groupsText(groups), "1:A[a1,] 2:B[b1,] 1:A[a2,] ");
    // The next page's first topic of forum A opens a new group.
    core::Value next{std::vector<core::Value>{topicOf("a3", "1", "A", 5), topicOf("a4", "1", "A", 4)}};
    // Three groups were there before, so the new one has index 3. It stays apart from the last
    // group although both are forum A, while a3 and a4, neighbours within one page, share it.
    EXPECT_EQ(latest::addSortedForumTopics(groups, next, false, "Home"), 3u);
    EXPECT_EQ(groupsText(groups), "1:A[a1,] 2:B[b1,] 1:A[a2,] 1:A[a3,a4,] ");
}

TEST(LatestListsTest, ATopicWithoutForumLandsInGroupZero) {
    for (bool byForum : {true, false}) {
        core::Value groups = core::Value::array();
        core::Value page{std::vector<core::Value>{topicOf("1", "", "", 1)}};
        latest::addSortedForumTopics(groups, page, byForum, "Home Forum");
        EXPECT_EQ(groupsText(groups), "0:Home Forum[1,] ");
        // The home name is passed as a plain string but stored as data, the same form in which
        // topicOf gives forum names.
        EXPECT_TRUE(groups[0]["forum_name"].isData());
    }
}

TEST(LatestListsTest, FindMarkAndRemove) {
    core::Value groups = core::Value::array();
    core::Value page{std::vector<core::Value>{topicOf("11", "1", "A", 3), topicOf("12", "2", "B", 2),
                                              topicOf("13", "2", "B", 1, false)}};
    // By date this gives A with 11 and B with 12 and 13; 13 is already read, so 2 are unread.
    latest::addSortedForumTopics(groups, page, false, "Home");
    EXPECT_EQ(latest::unreadCount(groups), 2);
    auto place = latest::findTopic(groups, "12");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->section, 1u);
    EXPECT_EQ(place->row, 0u);
    EXPECT_FALSE(latest::findTopic(groups, "99"));
    // The result tells whether the whole group went, not whether a topic was removed. A caller
    // that also deletes table rows needs this to choose between a row and a section.
    EXPECT_FALSE(latest::removeTopic(groups, *place));  // "13" stays in B
    // Removing a group moves the later ones up, so B is now section 0 and a place found earlier no
    // longer fits.
    EXPECT_TRUE(latest::removeTopic(groups, latest::TopicPlace{0, 0}));  // A goes with its only topic
    EXPECT_EQ(groupsText(groups), "2:B[13,] ");
    latest::markGroupArrayAsRead(groups);
    EXPECT_EQ(latest::unreadCount(groups), 0);
}

}  // namespace
