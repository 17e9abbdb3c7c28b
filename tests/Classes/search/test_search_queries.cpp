// The search's rules: the calls of plain and advanced searches, paging, the
// answers, saved searches, headers, and moderating a result.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Settings.h"
#include "moderation/ZBModeration.h"
#include "search/SearchQueries.h"

namespace {

using search::ResultTab;

// Starting from Value::dict() means an empty list still yields a dictionary. Entries go in one by
// one through set, so the expected values below are built without relying on Value's own brace
// constructor.
core::Value dict(std::initializer_list<std::pair<const std::string, core::Value>> entries) {
    core::Value v = core::Value::dict();
    for (const auto& [k, x] : entries) v.set(k, x);
    return v;
}

// Length is counted in characters, not bytes: "ßü" takes four bytes in UTF-8 and "日本" six, yet
// both are refused, while one more character lets each through. Spaces count as well, so "  a"
// passes as three characters. A byte count or a trim before counting would break these rows.
TEST(SearchQueries, TwoCharactersDoNotSearch) {
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"a", false}, {"ab", false}, {"abc", true}, {"  a", true}, {"ßü", false}, {"ßüx", true},
        {"日本", false}, {"日本語", true},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(search::keywordsCanSearch(text), ok) << text;
}

// Plain calls pass their parameters by position: keywords, two integers, then the search id when
// there is one. An empty id is left out instead of being sent as an empty string, which is why the
// count is 3 or 4. The method name follows the tab handed in.
TEST(SearchQueries, PlainSearchParameters) {
    search::SearchQuery q;
    q.keywords = "zubrik wiki";
    q.author = "bob";        // plain searches send neither author
    q.forumID = "7";         // nor forum
    struct Case {
        ResultTab tab;
        std::string searchID;
        const char* method;
        size_t count;
    };
    const Case cases[] = {
        {ResultTab::Topics, "", "search_topic", 3},
        {ResultTab::Posts, "", "search_post", 3},
        {ResultTab::Topics, "s-1", "search_topic", 4},
        {ResultTab::Posts, "p-9", "search_post", 4},
    };
    for (const Case& c : cases) {
        const search::SearchCall call = search::plainSearchCall(q, c.tab, c.searchID);
        EXPECT_EQ(call.method, c.method);
        // ASSERT rather than EXPECT, because the lines below index into params; a shorter list
        // ends the test here instead of being read past its end.
        ASSERT_EQ(call.params.size(), c.count);
        // Keywords travel as data, not as a plain string, so the kind is checked first and the
        // bytes after it.
        EXPECT_TRUE(call.params[0].isData());
        EXPECT_EQ(call.params[0].bytes(), "zubrik wiki");
        EXPECT_EQ(call.params[1], core::Value(int64_t(0)));
        EXPECT_EQ(call.params[2], core::Value(int64_t(19)));
        if (c.count == 4) {
            EXPECT_EQ(call.params[3], core::Value(c.searchID));
        }
    }
}

// An advanced search sends a single dictionary. Empty keywords, author, forum id and search id are
// dropped from it, while perpage, page, showposts and titleonly are present even in the barest
// search. Keywords and author go as data, the two ids as ordinary strings.
TEST(SearchQueries, AdvancedSearchParameters) {
    struct Case {
        const char* what;
        search::SearchQuery query;
        ResultTab tab;
        std::string searchID;
        // Pages count from 0 here and from 1 in the call: page 2 is sent as 3, and page 0 as 1.
        int64_t page, perPage;
        core::Value expected;
    };
    // Positional order is keywords, first tab, author, forum id, title only. The first tab is
    // Topics while the case asks for Posts and expects showposts true, so the tab argument decides
    // and not the one stored in the query.
    search::SearchQuery full{"news", ResultTab::Topics, "bob", "12", true};
    search::SearchQuery bare{"", ResultTab::Topics, "", "", false};
    const Case cases[] = {
        {"every member", full, ResultTab::Posts, "id-7", 2, 20,
         dict({{"searchid", "id-7"}, {"keywords", core::Value::data("news")}, {"perpage", int64_t(20)},
               {"page", int64_t(3)}, {"showposts", true}, {"searchuser", core::Value::data("bob")},
               {"forumid", "12"}, {"titleonly", true}})},
        {"first page, nothing optional", bare, ResultTab::Topics, "", 0, 50,
         dict({{"perpage", int64_t(50)}, {"page", int64_t(1)}, {"showposts", false}, {"titleonly", false}})},
    };
    for (const Case& c : cases) {
        const search::SearchCall call = search::advancedSearchCall(c.query, c.tab, c.searchID, c.page, c.perPage);
        EXPECT_EQ(call.method, "search") << c.what;
        ASSERT_EQ(call.params.size(), 1u) << c.what;
        // Comparing the whole dictionary also catches a key that should have been left out; dump
        // shows what was really built.
        EXPECT_EQ(call.params[0], c.expected) << c.what << ": " << call.params[0].dump();
    }
}

TEST(SearchQueries, PagesWhileResultsRemain) {
    // 45 results at 20 a page: pages 1, 2 and 3 are asked, none after.
    int64_t page = 0;
    // Page 1 is asked before any total is known, so the list starts with it and the loop adds only
    // the pages that follow.
    std::vector<int64_t> asked{page + 1};
    while (search::hasMoreResults(20, page, 45)) asked.push_back(++page + 1);
    // After page index 0, 20 of 45 are covered, after index 1, 40, and after index 2, 60, which
    // stops the loop.
    EXPECT_EQ(asked, (std::vector<int64_t>{1, 2, 3}));
    struct Case {
        int64_t perPage, page, total;
        bool more;
    };
    // More remain while (page + 1) * perPage is below the total: index 248 covers 4980 of 5000,
    // index 249 all 5000. The last two rows need their own guard, since the sum alone gives 0 for
    // both, which is below 45; with a page size of 0 a caller would then go on asking forever.
    const Case cases[] = {
        {20, 1, 40, false},  // 40 of 40
        {20, 0, 40, true},   {20, 0, 20, false}, {20, 0, 19, false}, {20, 0, 0, false},
        {20, 249, 5000, false}, {20, 248, 5000, true}, {0, 0, 45, false}, {20, -1, 45, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::hasMoreResults(c.perPage, c.page, c.total), c.more) << c.perPage << " " << c.page << " " << c.total;
}

// Records come from "topics" or "posts" according to tab and kind: a plain post search finds its
// posts under "topics", an advanced one reads only "posts" and gets none from the same answer. The
// total is read for advanced searches alone, from total_post_num or total_topic_num by tab, and
// may arrive as text, so "45" becomes 45.
TEST(SearchQueries, AnswersByTabAndKind) {
    const core::Value a{{"title", "A"}};
    const core::Value b{{"title", "B"}};
    struct Case {
        const char* what;
        core::Value answer;
        ResultTab tab;
        bool advanced;
        bool read;
        size_t records;
        // nullopt means no usable id. An empty string or a number in search_id ends up here too,
        // so a later call never sends such an id back.
        std::optional<std::string> searchID;
        int64_t total;
    };
    const Case cases[] = {
        {"topics", core::Value{{"topics", core::Value(std::vector<core::Value>{a, b})}, {"search_id", "x"}},
         ResultTab::Topics, false, true, 2, "x", 0},
        {"posts under topics, plain", core::Value{{"topics", core::Value(std::vector<core::Value>{a})}},
         ResultTab::Posts, false, true, 1, std::nullopt, 0},
        {"posts under topics, advanced", core::Value{{"topics", core::Value(std::vector<core::Value>{a})}, {"total_post_num", 1}},
         ResultTab::Posts, true, true, 0, std::nullopt, 1},
        {"posts", core::Value{{"posts", core::Value(std::vector<core::Value>{a, b})}, {"total_post_num", "45"}},
         ResultTab::Posts, true, true, 2, std::nullopt, 45},
        {"empty search id kept out", core::Value{{"search_id", ""}, {"total_topic_num", 5000}}, ResultTab::Topics,
         true, true, 0, std::nullopt, 5000},
        {"search id not text", core::Value{{"search_id", 7}}, ResultTab::Topics, false, true, 0, std::nullopt, 0},
        {"plain has no total", core::Value{{"total_topic_num", 45}}, ResultTab::Topics, false, true, 0, std::nullopt, 0},
        {"not a dictionary", core::Value(std::vector<core::Value>{a}), ResultTab::Topics, false, false, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto read = search::readSearchAnswer(c.answer, c.tab, c.advanced);
        ASSERT_EQ(read.has_value(), c.read) << c.what;
        // An answer that is not a dictionary gives no result at all, unlike a dictionary without
        // records, which reads as an empty one. Nothing is left to check, and read must not be
        // dereferenced.
        if (!read) continue;
        EXPECT_EQ(read->records.size(), c.records) << c.what;
        EXPECT_EQ(read->searchID, c.searchID) << c.what;
        EXPECT_EQ(read->total, c.total) << c.what;
    }
}

// Saved searches live in the shared settings, which outlast a single test. Clearing the key before
// and after keeps leftovers out of these tests and their records out of whatever runs next.
class SavedSearches : public ::testing::Test {
protected:
    void SetUp() override { core::Settings::shared().remove(search::kSavedSearchesKey); }
    void TearDown() override { core::Settings::shared().remove(search::kSavedSearchesKey); }
};

// New records go to the front and addSavedSearch tells whether it added one. Adding apple, lower
// and byBob leaves byBob at index 0 and apple at 2. A record already in the list is refused and
// not moved to the front.
TEST_F(SavedSearches, OneRecordPerSearchNewestFirst) {
    search::SearchForm form;
    form.keywords = "Apple";
    form.forumURL = "https://a.example/forum";
    const core::Value apple = search::searchRecordOfForm(form);
    form.keywords = "apple";
    const core::Value lower = search::searchRecordOfForm(form);
    // The form is reused, so this record still has the keywords "apple" and differs from the one
    // before through the advanced rows alone.
    form.advanced = true;
    form.author = "bob";
    const core::Value byBob = search::searchRecordOfForm(form);

    core::Value saved = search::loadSavedSearches();
    // SetUp removed the key, so this is the never-saved case: loading gives an empty array ready
    // to be added to, not a null value.
    EXPECT_TRUE(saved.isArray());
    EXPECT_TRUE(search::addSavedSearch(saved, apple));
    EXPECT_TRUE(search::addSavedSearch(saved, lower));   // case counts
    EXPECT_TRUE(search::addSavedSearch(saved, byBob));   // an author counts
    EXPECT_FALSE(search::addSavedSearch(saved, apple));  // stays where it is
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], byBob);
    EXPECT_EQ(saved[2], apple);
    // A number of equal value is the same record.
    core::Value asDouble = apple;
    // The form stored type as the integer 0; here it is the double 0.0. Apple is last in the list
    // by now, so the match must look beyond the newest record.
    asDouble.set("type", core::Value(0.0));
    EXPECT_FALSE(search::addSavedSearch(saved, asDouble));

    search::storeSavedSearches(saved);
    EXPECT_EQ(search::loadSavedSearches(), saved);
    // A stored value that is not a list loads as no saved searches instead of failing.
    core::Settings::shared().set(search::kSavedSearchesKey, core::Value("garbage"));
    EXPECT_EQ(search::loadSavedSearches().size(), 0u);
}

// Forum, author and title-only rows are kept only when the form is in advanced mode and the forum
// offers advanced search, the second and third members of the form. Otherwise the record holds
// just the text and type 0, even though the rows are filled in; the forum address is dropped with
// them.
TEST_F(SavedSearches, RecordsOfTheForm) {
    struct Case {
        const char* what;
        search::SearchForm form;
        core::Value expected;
    };
    const Case cases[] = {
        {"saved mode ignores the advanced rows", {"news", false, true, true, "bob", "Board", "4", "u"},
         dict({{"str", "news"}, {"type", int64_t(0)}})},
        {"advanced", {"news", true, true, true, "bob", "Board", "4", "u"},
         dict({{"str", "news"}, {"type", int64_t(0)}, {"forumName", "Board"}, {"forumID", "4"}, {"forumURL", "u"},
               {"author", "bob"}, {"titleonly", true}})},
        {"advanced rows on a forum without advanced search", {"news", true, false, true, "", "", "", "u"},
         dict({{"str", "news"}, {"type", int64_t(0)}})},
    };
    for (const Case& c : cases) EXPECT_EQ(search::searchRecordOfForm(c.form), c.expected) << c.what;
}

// A forum id means something only in the forum it came from. When the record's forumURL differs
// from the current forum the id is dropped, but the rest of the query stays. A record without
// forumURL cannot be checked and keeps its id anywhere. Title only also needs advanced search; the
// forum id does not.
TEST(SearchQueries, ForumFilterOnlyInItsOwnForum) {
    const core::Value made = dict({{"str", "news"}, {"type", int64_t(1)}, {"forumID", "4"}, {"forumURL", "https://a"},
                                   {"author", "bob"}, {"titleonly", true}});
    const core::Value older = dict({{"str", "news"}, {"forumID", "4"}});
    struct Case {
        const char* what;
        core::Value record;
        std::string forum;
        bool advanced;
        std::string forumID;
        bool titleOnly;
    };
    const Case cases[] = {
        {"its own forum", made, "https://a", true, "4", true},
        {"another forum", made, "https://b", true, "", true},
        {"older record, any forum", older, "https://b", true, "4", false},
        {"title only needs advanced search", made, "https://a", false, "4", false},
    };
    for (const Case& c : cases) {
        const search::SearchQuery q = search::queryOfRecord(c.record, c.advanced, c.forum);
        EXPECT_EQ(q.forumID, c.forumID) << c.what;
        EXPECT_EQ(q.titleOnly, c.titleOnly) << c.what;
        EXPECT_EQ(q.keywords, "news");
    }
    // Type 1 opens the Posts tab; a record with no type, like older, falls back to Topics.
    EXPECT_EQ(search::queryOfRecord(made, true, "https://a").firstTab, ResultTab::Posts);
    EXPECT_EQ(search::queryOfRecord(older, true, "https://a").firstTab, ResultTab::Topics);
    // The Posts tab's record keeps the filter's forum.
    EXPECT_EQ(search::postsRecordOfQuery(search::queryOfRecord(made, true, "https://a"), "https://a"),
              dict({{"str", "news"}, {"type", int64_t(1)}, {"forumID", "4"}, {"forumURL", "https://a"},
                    {"author", "bob"}}));
    // With no forum id in the query the address is left out too, although it is passed in. Type is
    // 1 even though the query's first tab is Topics.
    EXPECT_EQ(search::postsRecordOfQuery(search::SearchQuery{"x y z", ResultTab::Topics, "", "", false}, "https://a"),
              dict({{"str", "x y z"}, {"type", int64_t(1)}}));
}

// A header appears where the forum (Topics) or topic title (Posts) differs from the row above.
// Only neighbours are compared, so News gets a second header at row 3 after Help interrupts it.
// Row 2 changes forum but not title, hence no header on Posts. Rows 0 and 1 hold the same name as
// data and as text and still count as one run.
TEST(SearchQueries, HeadersGroupRunsOfOneForumOrTopic) {
    const core::Value records(std::vector<core::Value>{
        core::Value{{"forum_name", core::Value::data("News")}, {"topic_title", "T1"}},
        core::Value{{"forum_name", "News"}, {"topic_title", "T1"}},
        core::Value{{"forum_name", "Help"}, {"topic_title", "T1"}},
        core::Value{{"forum_name", "News"}, {"topic_title", "T2"}},
    });
    const bool topics[] = {true, false, true, true};
    const bool posts[] = {true, false, false, true};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(search::resultHasHeader(records, i, ResultTab::Topics), topics[i]) << i;
        EXPECT_EQ(search::resultHasHeader(records, i, ResultTab::Posts), posts[i]) << i;
    }
    // One past the last row answers false instead of reading beyond the list.
    EXPECT_FALSE(search::resultHasHeader(records, 4, ResultTab::Topics));
    EXPECT_EQ(search::resultHeaderText(records[0], ResultTab::Topics), "@ News");
    EXPECT_EQ(search::resultHeaderText(records[3], ResultTab::Posts), "T2");
}

// Keeps the menu's order, so the comparisons below fail on a misplaced entry as well as on a
// missing one.
std::vector<std::string> menuTitles(const core::Value& record, ResultTab tab) {
    std::vector<std::string> out;
    for (const auto& e : search::resultMenu(record, tab)) out.push_back(e.title);
    return out;
}

// Each can_ flag admits an entry and the matching is_ flag picks between it and its opposite. Move
// has no opposite, and Ban User simply disappears once is_ban is set, so a banned author can leave
// the menu empty. Flags may be text: "0" refuses and "1" allows.
TEST(SearchQueries, MenusPerTabAndFlags) {
    using V = std::vector<std::string>;
    const core::Value all{{"topic_id", "5"},  {"post_id", "50"},   {"can_delete", true}, {"can_approve", true},
                          {"can_close", true}, {"can_stick", true}, {"can_move", true},   {"can_ban", true}};
    core::Value flipped = all;
    for (const char* k : {"is_deleted", "is_approved", "is_closed", "is_sticky", "is_ban"}) flipped.set(k, "1");
    // Lock and Stick act on the topic, so without a topic_id they drop out of a post's menu even
    // though the rights are there; Delete, Approve, Move and Ban User remain.
    core::Value postWithoutTopic = all;
    postWithoutTopic.remove("topic_id");
    struct Case {
        const char* what;
        core::Value record;
        ResultTab tab;
        V titles;
    };
    const Case cases[] = {
        {"every right", all, ResultTab::Topics, {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User"}},
        {"every mark", flipped, ResultTab::Topics, {"Undelete", "Unapprove", "Unlock", "Unstick", "Move"}},
        {"post with its topic", all, ResultTab::Posts, {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User"}},
        {"post without its topic", postWithoutTopic, ResultTab::Posts, {"Delete", "Approve", "Move", "Ban User"}},
        {"banned only", core::Value{{"can_ban", true}, {"is_ban", true}}, ResultTab::Topics, {}},
        {"rights as text", core::Value{{"can_delete", "0"}, {"can_move", "1"}}, ResultTab::Posts, {"Move"}},
        {"no rights", core::Value::dict(), ResultTab::Topics, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(menuTitles(c.record, c.tab), c.titles) << c.what;

    // Topic actions of a post act on its topic; the rest on the post.
    using A = search::ResultAction;
    EXPECT_EQ(search::actionItemID(all, ResultTab::Posts, A::Lock), "5");
    EXPECT_EQ(search::actionItemID(all, ResultTab::Posts, A::Unstick), "5");
    EXPECT_EQ(search::actionItemID(all, ResultTab::Posts, A::Delete), "50");
    EXPECT_EQ(search::actionItemID(all, ResultTab::Topics, A::Delete), "5");
    // A numeric id comes back as text, so callers can work with strings throughout.
    EXPECT_EQ(search::actionItemID(core::Value{{"post_id", 77}}, ResultTab::Posts, A::Approve), "77");
    // A ban is addressed by the author's name instead of an id, and a name held as data is turned
    // into text.
    EXPECT_EQ(search::actionItemID(core::Value{{"post_author_name", core::Value::data("bob")}}, ResultTab::Posts, A::Ban),
              "bob");
}

// A finished action is matched by its key, not by row position, and changes every row that carries
// it: topic 2 owns rows 1 and 2, so closing it marks both, also on the Posts tab. Topic results
// compare topic_id, post results post_id, and a ban the author's name, whether text or data.
// Deleting and moving also ask for a new search; undeleting does not.
TEST(SearchQueries, ResultChangesTheRecordItNames) {
    auto list = [] {
        return core::Value(std::vector<core::Value>{
            core::Value{{"topic_id", "1"}, {"post_id", "10"}, {"post_author_name", "ann"}},
            core::Value{{"topic_id", "2"}, {"post_id", "20"}, {"post_author_name", "bob"}},
            core::Value{{"topic_id", "2"}, {"post_id", "21"}, {"post_author_name", core::Value::data("bob")}},
        });
    };
    struct Case {
        const char* result;
        ResultTab tab;
        std::string key;
        std::vector<size_t> changed;
        // A null field marks the cases in which no record may change; there the whole row is
        // compared instead of one member.
        const char* field;
        const char* value;
        bool searchAgain;
    };
    const Case cases[] = {
        {moderation::kDeleteTopicFinished, ResultTab::Topics, "1", {0}, "is_deleted", "1", true},
        {moderation::kUndeleteTopicFinished, ResultTab::Topics, "2", {1, 2}, "is_deleted", "0", false},
        {moderation::kApproveTopicFinished, ResultTab::Topics, "1", {0}, "is_approved", "1", false},
        {moderation::kUnapproveTopicFinished, ResultTab::Topics, "1", {0}, "is_approved", "0", false},
        {moderation::kCloseTopicFinished, ResultTab::Posts, "2", {1, 2}, "is_closed", "1", false},
        {moderation::kOpenTopicFinished, ResultTab::Topics, "1", {0}, "is_closed", "0", false},
        {moderation::kStickTopicFinished, ResultTab::Posts, "1", {0}, "is_sticky", "1", false},
        {moderation::kUnstickTopicFinished, ResultTab::Topics, "2", {1, 2}, "is_sticky", "0", false},
        {moderation::kDeletePostFinished, ResultTab::Posts, "21", {2}, "is_deleted", "1", true},
        {moderation::kUndeletePostFinished, ResultTab::Posts, "20", {1}, "is_deleted", "0", false},
        {moderation::kApprovePostFinished, ResultTab::Posts, "10", {0}, "is_approved", "1", false},
        {moderation::kUnapprovePostFinished, ResultTab::Posts, "10", {0}, "is_approved", "0", false},
        {moderation::kBanUserFinished, ResultTab::Posts, "bob", {1, 2}, "is_deleted", "1", false},
        {moderation::kMoveTopicFinished, ResultTab::Topics, "1", {}, nullptr, nullptr, true},
        {moderation::kMovePostFinished, ResultTab::Posts, "20", {}, nullptr, nullptr, true},
        // A key no record carries changes nothing, whatever was tapped last.
        {moderation::kCloseTopicFinished, ResultTab::Topics, "99", {}, nullptr, nullptr, false},
        // A post result never matches a topic of the same number.
        {moderation::kUndeletePostFinished, ResultTab::Topics, "1", {}, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Each case gets a newly built list, since applyResultChange edits the records in place
        // and marks from one case would show up in the next.
        core::Value records = list();
        const auto code = search::changeCodeOfResult(c.result);
        // Must hold before *code is read below; an unknown result name gives no code.
        ASSERT_TRUE(code) << c.result;
        const search::ChangeOutcome out = search::applyResultChange(records, c.tab, *code, c.key);
        EXPECT_EQ(out.searchAgain, c.searchAgain) << c.result;
        for (size_t i = 0; i < records.size(); ++i) {
            const bool expected = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
            if (c.field) {
                // None of the is_ fields exists in the starting list, so finding the value proves
                // this call wrote it. Rows outside the changed list must fail the same condition,
                // which catches a change that spreads too far.
                EXPECT_EQ(records[i].has(c.field) && records[i][c.field] == core::Value(c.value), expected)
                    << c.result << " row " << i;
            } else {
                EXPECT_EQ(records[i], list()[i]) << c.result << " row " << i;
            }
        }
        // Wrapping in std::string compares the text rather than two pointers. A ban writes two
        // marks, is_deleted checked above and is_ban checked here.
        if (std::string(c.result) == moderation::kBanUserFinished) {
            EXPECT_EQ(records[1]["is_ban"], core::Value("1"));
        }
    }
    EXPECT_FALSE(search::changeCodeOfResult("SOMETHING_ELSE"));
}

}  // namespace
