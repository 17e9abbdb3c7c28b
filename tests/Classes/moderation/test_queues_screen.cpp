// The moderation queues screen against the fake forum's queues answered in
// process (forum_data/queues.json: hundreds of waiting, deleted and reported items
// over three forums taking turns), as its moderator: queue tabs by the
// forum's rights, sections per run of one forum, failed loads that keep the
// list and write no mark, pages of reports, the menu of each list, and what
// each action's result does to its row; pulling down and up, turning, and
// the queue bars across the window's width as it changes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "core/Settings.h"
#include "core/Worker.h"
#include "lists/ListScreenFrame.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBModerationController.h"
#include "moderation_test_support.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "tried_windows.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace {

using moderation::QueueList;
using moderation::ZBModerationController;

// The frames of the shown views of a kind in a view-tree dump, leaving out
// whatever sits in a hidden view.
std::vector<ui::Rect> shownFrames(const std::string& dump, const std::string& kind) {
    // The groups are the indent, the kind and four numbers: a line such as "  KXTabBar
    // (0,0,320,40)" gives two spaces, "KXTabBar", then x, y, width and height. Being static, the
    // pattern is compiled only on the first call.
    static const std::regex kFrame(R"(^( *)(\S+) \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\))");
    std::vector<ui::Rect> out;
    std::istringstream in(dump);
    std::string line;
    // The indent of the hidden view whose subtree is being skipped; npos while nothing is skipped.
    size_t hiddenIndent = std::string::npos;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, kFrame)) continue;
        const size_t indent = size_t(m[1].length());
        // Depth is read from the indent alone. With a hidden view at indent 2, lines at 4 or
        // deeper are its descendants and are dropped; the next line at 2 or less ends the skipping
        // and is then examined itself, since it may be shown, hidden or of the wanted kind.
        if (hiddenIndent != std::string::npos) {
            if (indent > hiddenIndent) continue;
            hiddenIndent = std::string::npos;
        }
        // Tested before the kind is compared, so a hidden view of the wanted kind is left out
        // along with its children.
        if (line.find(" hidden") != std::string::npos) {
            hiddenIndent = indent;
            continue;
        }
        if (m[2] == kind) out.emplace_back(std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]));
    }
    return out;
}

// Shared ground for the screen's tests. A test sets the rights and any prepared answer first, then
// calls open(), which returns once the first list has settled. After that it reads the screen's
// own state, the calls the fake forum received, the cache and the view-tree dump, and compares
// them with each other.
class QueuesScreenTest : public modtest::ModerationTest {
protected:
    std::string dataFile() const override { return "queues.json"; }
    bool inProcess() const override { return true; }
    // The base sets up first, because the rights are written to the forum it provides. The three
    // rights are granted by default; a test that wants fewer tabs calls rights() again before
    // open().
    void SetUp() override {
        ModerationTest::SetUp();
        moderation::registerScreens();
        rights(true, true, true);
    }
    // Orientation and the landscape flag are put back before the base tears down, while the screen
    // can still be turned. The flag is global, so a value left at true would carry over into the
    // next test. The null check covers a setup that ended without a screen.
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
        ModerationTest::TearDown();
    }
    // The screen's tabs are chosen from these flags, so they are set before open(); the tests do
    // not change them under a shown screen.
    void rights(bool approve, bool remove, bool report) {
        setForumFlag("plugin_modApprove", approve);
        setForumFlag("plugin_modDelete", remove);
        setForumFlag("plugin_modReport", report);
    }
    // Uses EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
    // value. Null comes back when no screen of this class was made, so callers check the result
    // before using it. A screen that did not settle is still returned, with the failure recorded.
    std::shared_ptr<ZBModerationController> open() {
        auto s = std::dynamic_pointer_cast<ZBModerationController>(shell::makeScreen("ZBModerationController"));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Waits for the whole screen to come to rest, not just for an answer: no queue loading, no
    // background worker alive, the shown list loaded and the activity label gone. A load that
    // failed counts as settled too, which the failed-load test relies on. It can also be true
    // before a newly asked request has started, so steps that expect a call wait for that call
    // first.
    bool settled(ZBModerationController& s) {
        return waitUntil([&] {
            // The queues not on screen are checked as well, as one of them may still be loading
            // after a change of tab.
            for (QueueList l : moderation::kAllQueueLists)
                if (s.isLoading(l)) return false;
            // The shown key is read afresh at each poll, so a change of tab during the wait is
            // followed.
            return core::liveWorkers() == 0 && s.isLoaded(s.shownKey()) &&
                   s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    // Selects a queue tab, then a strip item (-1: none), as taps do.
    void select(ZBModerationController& s, int tab, int strip) {
        // A failed ASSERT in this helper ends only the helper, not the test. The callers therefore
        // check shownKey() right after it.
        ASSERT_TRUE(forumtest::tapTab(*screen, *s.queueBar(s.shownKey()), tab));
        screen->advance(0.2);
        // The queue tap has to settle before the strip is touched: it changes shownKey(), and the
        // strip is looked up by that key below.
        ASSERT_TRUE(settled(s));
        if (strip >= 0) {
            ASSERT_TRUE(forumtest::tapTab(*screen, *s.strip(s.shownKey()), strip));
        }
        screen->advance(0.2);
        ASSERT_TRUE(settled(s));
    }
    // A null bar gives an empty list, so a queue without a strip can be compared by count like the
    // others.
    static std::vector<std::string> tabTitles(KXTabBar* bar) {
        std::vector<std::string> out;
        if (bar)
            for (const auto& item : bar->tabItems()) out.push_back(item->title());
        return out;
    }
    static std::vector<std::string> entries(const ui::ActionSheet& sheet) { return modtest::sheetEntries(sheet); }
    // Section and row count from 0 and are not range-checked. The result is a reference, not a
    // copy, so a test that needs the earlier state takes a copy before it starts an action.
    static const core::Value& record(ZBModerationController& s, QueueList l, size_t section, size_t row) {
        return latest::groupTopics(s.groups(l)[section])[row];
    }
    // Fields reach the record either as raw data or as plain values. Both are brought to a string
    // here, so that an id, a flag such as "1" and a title can be compared in the same way.
    static std::string text(const core::Value& v) { return v.isData() ? std::string(v.bytes()) : v.stringValue(); }
    // The row's sheet, opened with the detail button at the row's end.
    ui::ActionSheet* menuOf(ZBModerationController& s, int section, int row) {
        if (!shelltest::tapRow(*screen, *s.table(s.shownKey()), {section, row}, true)) return nullptr;
        return s.sheet();
    }
    // Opens the row's menu and taps the entry by its title. It returns without waiting for the
    // forum, so the caller waits for the call or the alert it expects.
    void choose(ZBModerationController& s, int section, int row, const std::string& entry) {
        ASSERT_NE(menuOf(s, section, row), nullptr);
        ASSERT_TRUE(forumtest::tapButton(*screen, s.sheet(), entry));
        screen->advance(0.3);
    }
    // Pulls the shown list up past its end, as a reader does for the next
    // page, and waits until the forum was asked (`method`) and the list settled.
    ::testing::AssertionResult pullMore(ZBModerationController& s, const std::string& method) {
        // Counted before the pull, so that calls made earlier in the test do not satisfy the wait.
        const size_t before = calls(method).size();
        shelltest::pullUpPastTheEnd(*screen, *s.table(s.shownKey()));
        // The call is awaited before the settling. Straight after the pull the screen may still
        // look settled, and the old list would then be taken for the result. A page that the forum
        // answers with a fault was asked for as well, so it passes here too.
        if (!waitUntil([&] { return calls(method).size() == before + 1; }))
            return ::testing::AssertionFailure() << "the pull asked no page of " << method << "\n"
                                                 << ui::dumpViewTree(*s.table(s.shownKey()));
        if (!settled(s)) return ::testing::AssertionFailure() << "the list did not settle";
        return ::testing::AssertionSuccess();
    }
    // The mark belongs to one list of one forum, and it tells the screen that its kept list needs
    // no new fetch.
    bool marked(QueueList l) { return lists::hasForceRefreshed(moderation::queueMarkKey(l, forum)); }
    void removeMark(QueueList l) {
        core::Settings::shared().remove(lists::forceRefreshKey(moderation::queueMarkKey(l, forum)));
    }
    // Counts sections, not rows. A list that was never stored counts as 0, which the failed first
    // load relies on.
    size_t cachedGroups(QueueList l) {
        return ZBCacheManager::sharedInstance()
            .LoadForumArrayKeyForumID(forum, moderation::queueListKeys(l).listKey, core::Value())
            .size();
    }
};

// A queue without its right gets no tab, the others keep their order, and the screen opens on the
// first one left. With only deleting and reporting allowed, that is "Deleted", with its topics
// shown first.
TEST_F(QueuesScreenTest, QueueTabsFollowTheForumsRights) {
    struct Case {
        bool approve, remove, report;
        std::vector<std::string> tabs;
        QueueList first;
        // Whether the queue has the second bar with its two items; the reported queue has none.
        bool strip;
    };
    const Case cases[] = {
        {true, true, true, {"Moderated", "Deleted", "Reported"}, QueueList::ModeratedTopics, true},
        {false, true, true, {"Deleted", "Reported"}, QueueList::DeletedTopics, true},
        {false, false, true, {"Reported"}, QueueList::ReportedPosts, false},
    };
    // Each case opens a new screen on the same forum, and the pop at the end takes it away before
    // the next one is built with other rights.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tabs));
        rights(c.approve, c.remove, c.report);
        auto s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->shownKey(), c.first);
        EXPECT_FALSE(s->table(c.first)->isHidden());
        EXPECT_EQ(tabTitles(s->queueBar(c.first)), c.tabs);
        EXPECT_EQ(tabTitles(s->strip(c.first)).size(), c.strip ? 2u : 0u);
        // The reported table's header has no strip: 40 points high.
        EXPECT_EQ(s->table(c.first)->tableHeaderView()->frame().size.height, c.strip ? 82 : 40);
        EXPECT_GT(s->groups(c.first).size(), 0u);
        // The bars sit in the table's header view, so the tab titles are found in the table's own
        // dump.
        const std::string dump = ui::dumpViewTree(*s->table(c.first));
        for (const std::string& tab : c.tabs) EXPECT_NE(dump.find(tab), std::string::npos) << dump;
        (void)nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
}

// A section ends where the forum changes from one item to the next; items are not gathered per
// forum. Forum 30 therefore heads both section 0 and section 3, and merging the two would break
// the order of the queue.
TEST_F(QueuesScreenTest, ForumsTakingTurnsGiveOneSectionPerRun) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    const core::Value& groups = s->groups(QueueList::ModeratedTopics);
    // The fake's items come in runs of three of one forum: 30, 31, 32, 30 ...
    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(latest::groupForumID(groups[0]), "30");
    EXPECT_EQ(latest::groupForumID(groups[1]), "31");
    EXPECT_EQ(latest::groupForumID(groups[2]), "32");
    EXPECT_EQ(latest::groupForumID(groups[3]), "30");
    EXPECT_EQ(latest::groupTopics(groups[0]).size(), 3u);
    EXPECT_EQ(s->cells(QueueList::ModeratedTopics).size(), groups.size());
    // What the moderator sees: the forum headers over their rows, newest first.
    shell::ZBTableView& table = *s->table(QueueList::ModeratedTopics);
    // The dump shows what the table has laid out at its present scroll position, so text further
    // down is missing until the table is scrolled.
    std::string dump = ui::dumpViewTree(table);
    const size_t header = dump.find("\"@ Moderated Forum\"");
    ASSERT_NE(header, std::string::npos) << dump;
    // The quotes belong to the searched text: without the closing one, "Waiting topic 1" would
    // also be found in "Waiting topic 10".
    EXPECT_NE(dump.find("\"Waiting topic 1\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\"@ Archive\""), std::string::npos) << dump;  // further down
    // The first run holds topics 1 to 3, so topic 4 opens the second section. Moving down 300
    // points brings that header and row into the dump.
    table.setContentOffset({0, 300});
    screen->advance(0.2);
    dump = ui::dumpViewTree(table);
    EXPECT_NE(dump.find("\"@ Archive\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Waiting topic 4\""), std::string::npos) << dump;
    // The list and its mark are kept for the next showing.
    EXPECT_TRUE(marked(QueueList::ModeratedTopics));
    EXPECT_EQ(cachedGroups(QueueList::ModeratedTopics), groups.size());
}

// Three loads follow each other: one fails with nothing held, one succeeds, and one fails over a
// held list. Only the successful one may write the mark, since a mark after a failure would keep
// the next showing from fetching.
TEST_F(QueuesScreenTest, AFailedLoadKeepsTheListAndWritesNoMark) {
    ASSERT_TRUE(control(R"({"method":"m_get_moderate_topic","fault":[18,"Queue unavailable"]})"));
    auto s = open();
    ASSERT_NE(s, nullptr);
    // A first load that failed: nothing to show, no mark, the alert says why.
    EXPECT_TRUE(waitForAlert("Topic Error") || waitForAlert("Queue unavailable"));
    EXPECT_EQ(s->groups(QueueList::ModeratedTopics).size(), 0u);
    EXPECT_FALSE(marked(QueueList::ModeratedTopics));
    EXPECT_EQ(cachedGroups(QueueList::ModeratedTopics), 0u);
    // Closes the alert before the table is pulled. The fault was spent on the first load, so this
    // pull gets the normal answer.
    ASSERT_TRUE(answer(0));

    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(s->shownKey())));
    ASSERT_TRUE(settled(*s));
    // The number of sections. The cells are kept as one row list per section, so the same number
    // is expected of cells() and of the cache below.
    const size_t held = s->groups(QueueList::ModeratedTopics).size();
    ASSERT_GT(held, 0u);
    EXPECT_TRUE(marked(QueueList::ModeratedTopics));

    // The shell drops the marks; the next fetch fails: the list stays on
    // screen and in the cache, and no mark is written.
    removeMark(QueueList::ModeratedTopics);
    ASSERT_TRUE(control(R"({"method":"m_get_moderate_topic","fault":[18,"Queue unavailable"]})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(s->shownKey())));
    ASSERT_TRUE(settled(*s));
    // Either text will do: the heading for a failed topic load or the forum's own words.
    EXPECT_TRUE(waitForAlert("Topic Error") || waitForAlert("Queue unavailable"));
    EXPECT_EQ(s->groups(QueueList::ModeratedTopics).size(), held);
    EXPECT_EQ(s->cells(QueueList::ModeratedTopics).size(), held);
    EXPECT_FALSE(marked(QueueList::ModeratedTopics));
    EXPECT_EQ(cachedGroups(QueueList::ModeratedTopics), held);
    const std::string dump = ui::dumpViewTree(*s->table(QueueList::ModeratedTopics));
    EXPECT_NE(dump.find("Waiting topic 1\""), std::string::npos) << dump;
    ASSERT_TRUE(answer(0));
}

TEST_F(QueuesScreenTest, AnEmptyQueueSaysSo) {
    // The answer reports success but carries no list of topics, which differs from a fault: the
    // load counts as done.
    ASSERT_TRUE(control(R"({"method":"m_get_moderate_topic","answer":{"result":true}})"));
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->groups(QueueList::ModeratedTopics).size(), 0u);
    // The cast gives null both when no view carries the tag and when the view is not a label, so
    // it is checked before its text is read.
    auto* label = dynamic_cast<ui::Label*>(s->table(QueueList::ModeratedTopics)->viewWithTag(9975));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "There is no pending topics to moderate.");
    // An answer without the list is a loaded, empty list.
    EXPECT_TRUE(marked(QueueList::ModeratedTopics));
}

// Pages are counted from 0 and hold 20 reports, and the page number moves on only once a page has
// arrived. A failed request therefore leaves both the number and the list as they were, and the
// next pull asks for the same range.
TEST_F(QueuesScreenTest, ReportsComeByPagesAndAFailedPageIsAskedForAgain) {
    rights(false, false, true);
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList r = QueueList::ReportedPosts;
    // topicCount adds up the records over the sections. The number of sections depends on how the
    // forums take turns, so it would not show the page size.
    EXPECT_EQ(latest::topicCount(s->groups(r)), 20u);
    EXPECT_TRUE(s->hasMore(r));
    ASSERT_TRUE(pullMore(*s, "m_get_report_post"));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(latest::topicCount(s->groups(r)), 40u);
    EXPECT_EQ(s->pageOf(r), 1);

    ASSERT_TRUE(control(R"({"method":"m_get_report_post","fault":[18,"Try later"]})"));
    // The forum is asked here although it answers with a fault, so pullMore succeeds; what the
    // failure did to the list is checked afterwards.
    ASSERT_TRUE(pullMore(*s, "m_get_report_post"));
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(waitForAlert("Post Error") || waitForAlert("Try later"));
    ASSERT_TRUE(answer(0));
    // The failed page is not counted: the next pull asks for it again.
    EXPECT_EQ(s->pageOf(r), 1);
    EXPECT_EQ(latest::topicCount(s->groups(r)), 40u);
    ASSERT_TRUE(pullMore(*s, "m_get_report_post"));
    ASSERT_TRUE(settled(*s));
    // Page n asks for items 20n to 20n+19, both ends included: page 2 is [40,59]. It stands twice
    // because the first attempt failed and the second repeated it.
    EXPECT_EQ(calls("m_get_report_post"),
              (std::vector<std::string>{"[0,19]", "[20,39]", "[40,59]", "[40,59]"}));
    EXPECT_EQ(latest::topicCount(s->groups(r)), 60u);
    // A reload starts from the first page again.
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(s->shownKey())));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(latest::topicCount(s->groups(r)), 20u);
    EXPECT_EQ(s->pageOf(r), 0);
}

// The entries follow the list as well as the rights. Deleted lists offer "Undelete" in place of
// "Delete", and only the two topic lists offer "Move". A topic's sheet carries its title, while a
// post's sheet has a fixed one.
TEST_F(QueuesScreenTest, EachListsMenuOffersWhatItsRecordsAllow) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    struct Case {
        // Positions in the queue bar and in the strip below it; -1 is for the reported queue,
        // which has no strip to tap.
        int tab, strip;
        QueueList list;
        std::string title;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {0, 0, QueueList::ModeratedTopics, "Moderate <Waiting topic 1>",
         {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User", "Cancel"}},
        {0, 1, QueueList::ModeratedPosts, "Moderate Post", {"Delete", "Approve", "Lock", "Stick", "Ban User", "Cancel"}},
        {1, 0, QueueList::DeletedTopics, "Moderate <Deleted topic 1>",
         {"Undelete", "Approve", "Lock", "Stick", "Move", "Ban User", "Cancel"}},
        {1, 1, QueueList::DeletedPosts, "Moderate Post", {"Undelete", "Approve", "Lock", "Stick", "Ban User", "Cancel"}},
        {2, -1, QueueList::ReportedPosts, "Moderate Post", {"Delete", "Approve", "Lock", "Stick", "Ban User", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        select(*s, c.tab, c.strip);
        ASSERT_EQ(s->shownKey(), c.list);
        ASSERT_FALSE(s->groups(c.list).empty());
        // Every row has the detail button, whatever its rights.
        EXPECT_EQ(s->cells(c.list)[0][0]->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
        ASSERT_NE(menuOf(*s, 0, 0), nullptr);
        EXPECT_EQ(s->sheet()->title(), c.title);
        EXPECT_EQ(entries(*s->sheet()), c.entries);
        // The back button is hidden while the sheet is open and has to return when it is
        // cancelled, or the moderator could not leave the screen that way.
        EXPECT_TRUE(s->navigationItem().hidesBackButton());
        ASSERT_TRUE(forumtest::tapButton(*screen, s->sheet(), s->sheet()->cancelButtonIndex()));
        screen->advance(0.3);
        EXPECT_FALSE(s->navigationItem().hidesBackButton());
    }
}

// An action changes the list after the forum has agreed: the record either leaves its queue or
// stays with one field set to "1". Whether it leaves depends on the queue too: approving takes an
// item out of the Moderated queue, but a post in the Deleted queue stays there, marked as
// approved.
TEST_F(QueuesScreenTest, EachResultChangesItsRowOnceTheForumAgreed) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* name;
        int tab, strip;
        QueueList list;
        const char* entry;
        const char* method;
        const char* sentKey;  // the record's field whose value is sent first
        // True when the record goes out of the list; then no field is checked and the one below is
        // null.
        bool leaves;
        const char* field;  // set on the record that stays
    };
    // The cases share one screen, so their order matters. Approving the deleted post leaves it in
    // row 0, and the next case undeletes that same row.
    const Case cases[] = {
        {"approve leaves the Moderated queue", 0, 0, QueueList::ModeratedTopics, "Approve", "m_approve_topic",
         "topic_id", true, nullptr},
        {"a post approved in the Deleted queue stays, approved", 1, 1, QueueList::DeletedPosts, "Approve",
         "m_approve_post", "post_id", false, "is_approved"},
        {"undelete leaves the Deleted queue", 1, 1, QueueList::DeletedPosts, "Undelete", "m_undelete_post", "post_id",
         true, nullptr},
        {"lock on a post row locks its topic", 2, -1, QueueList::ReportedPosts, "Lock", "m_close_topic", "topic_id",
         false, "is_closed"},
        {"stick on a post row sticks its topic", 0, 1, QueueList::ModeratedPosts, "Stick", "m_stick_topic",
         "topic_id", false, "is_sticky"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(*s, c.tab, c.strip);
        ASSERT_EQ(s->shownKey(), c.list);
        // A copy, because the action changes the held list and the old ids are still needed for
        // the comparisons below.
        const core::Value before = record(*s, c.list, 0, 0);
        const size_t held = latest::topicCount(s->groups(c.list));
        const size_t sent = calls(c.method).size();
        choose(*s, 0, 0, c.entry);
        // Waits for the call itself first, since the screen can still look settled just after the
        // tap.
        ASSERT_TRUE(waitUntil([&] { return calls(c.method).size() > sent; }));
        ASSERT_TRUE(settled(*s));
        // The change to the row is waited for separately, as the forum's answer may be in before
        // the screen has acted on it.
        ASSERT_TRUE(waitUntil([&] {
            return c.leaves ? latest::topicCount(s->groups(c.list)) == held - 1
                            : text(record(*s, c.list, 0, 0)[c.field]) == "1";
        }));
        // The id is searched for with its quotes, so that 1 is not found inside 10.
        EXPECT_NE(calls(c.method).back().find("\"" + text(before[c.sentKey]) + "\""), std::string::npos)
            << calls(c.method).back();
        if (c.leaves) {
            // The count alone would also fit if another row had been taken out, so the first row
            // must now be a different record.
            EXPECT_NE(text(record(*s, c.list, 0, 0)[moderation::isPostList(c.list) ? "post_id" : "topic_id"]),
                      text(before[moderation::isPostList(c.list) ? "post_id" : "topic_id"]));
        } else {
            EXPECT_EQ(latest::topicCount(s->groups(c.list)), held);
        }
        // The cached copy holds the change too.
        EXPECT_EQ(ZBCacheManager::sharedInstance()
                      .LoadForumArrayKeyForumID(forum, moderation::queueListKeys(c.list).listKey, core::Value()),
                  s->groups(c.list));
    }
}

// A ban takes two alerts, first for the reason and then for the author's earlier posts, and sends
// one call. The record is then marked with is_ban, and the menu built from it no longer offers
// "Ban User", while its other entries stay.
TEST_F(QueuesScreenTest, ABanMarksTheRowAndItsMenuLosesTheEntry) {
    rights(false, false, true);
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList r = QueueList::ReportedPosts;
    // Kept as a string, because both alerts are recognised by the author's name in their text.
    const std::string author = text(record(*s, r, 0, 0)["post_author_name"]);
    choose(*s, 0, 0, "Ban User");
    ASSERT_TRUE(waitForAlert("Ban \"" + author + "\""));
    ASSERT_TRUE(answer(1, std::string("spam")));
    ASSERT_TRUE(waitForAlert("Also delete posts and threads started by " + author + "?"));
    ASSERT_TRUE(answer(0));
    ASSERT_TRUE(waitUntil([&] { return text(record(*s, r, 0, 0)["is_ban"]) == "1"; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("m_ban_user").size(), 1u);
    ASSERT_NE(menuOf(*s, 0, 0), nullptr);
    EXPECT_EQ(entries(*s->sheet()), (std::vector<std::string>{"Delete", "Approve", "Lock", "Stick", "Cancel"}));
    ASSERT_TRUE(forumtest::tapButton(*screen, s->sheet(), s->sheet()->cancelButtonIndex()));
}

// Results no action of this screen gave: another screen's, one naming no
// screen, one naming an item no longer held and a refused one; the queue and
// its rows stay as they were.
TEST_F(QueuesScreenTest, ResultsItDidNotAskForOrCannotPlaceLeaveTheQueueAsItWas) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList l = QueueList::ModeratedTopics;
    // A copy of the whole list, so the comparison at the end also notices a changed field or a
    // different order, not only a missing row.
    const core::Value before = s->groups(l);
    // An id that is really held. In the results that use it, only the sender or the refusal keeps
    // the row in place.
    const std::string third = text(record(*s, l, 0, 2)["topic_id"]);
    // The sender is compared as a bare address. A base part can lie at another address than the
    // whole object, so the pointer is first taken to the view controller base and only then loses
    // its type.
    const void* me = static_cast<const ui::ViewController*>(s.get());
    // Lends an address that belongs to no screen, which differs from naming no sender at all.
    int other = 0;
    moderation::postResult(moderation::kApproveTopicFinished, {&other, true, third, {}});
    moderation::postResult(moderation::kApproveTopicFinished, {nullptr, true, third, {}});
    moderation::postResult(moderation::kApproveTopicFinished, {me, true, "999999", {}});
    moderation::postResult(moderation::kApproveTopicFinished, {me, false, third, {}});
    moderation::postResult(moderation::kMoveTopicFinished, {me, false, third, {"30"}});
    // The posted results must have been handled before anything is compared; otherwise the list
    // would look unchanged merely because nothing had arrived yet.
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(s->groups(l), before);
    const std::string dump = ui::dumpViewTree(*s->table(l));
    EXPECT_NE(dump.find("\"" + text(record(*s, l, 0, 2)["topic_title"]) + "\""), std::string::npos) << dump;
}

// The row to take out is found by the key in the result, not by the place where a menu was last
// opened. Taking the first row here would give the right count but the wrong list, so the ids are
// checked as well as the number.
TEST_F(QueuesScreenTest, AnApprovalTakesOutTheRowItsKeyNames) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList l = QueueList::ModeratedTopics;
    ASSERT_NE(menuOf(*s, 0, 0), nullptr);
    ASSERT_TRUE(forumtest::tapButton(*screen, s->sheet(), s->sheet()->cancelButtonIndex()));
    const std::string first = text(record(*s, l, 0, 0)["topic_id"]);
    const std::string third = text(record(*s, l, 0, 2)["topic_id"]);
    const std::string thirdTitle = text(record(*s, l, 0, 2)["topic_title"]);
    const size_t held = latest::topicCount(s->groups(l));
    // The third row approved from its menu: refused, the row stays; accepted,
    // the row its key names goes (the menu was opened on the first row before).
    ASSERT_TRUE(control(R"({"method":"m_approve_topic","answer":{"result":false}})"));
    choose(*s, 0, 2, "Approve");
    // The call has been made and its worker is gone, so the refusal is complete before its alert
    // is looked for.
    ASSERT_TRUE(waitUntil([&] { return calls("m_approve_topic").size() == 1 && core::liveWorkers() == 0; }));
    ASSERT_TRUE(waitForAlert("The forum did not accept this action.")) << screen->window().dumpTree();
    ASSERT_TRUE(answer(0));
    EXPECT_EQ(latest::topicCount(s->groups(l)), held);
    choose(*s, 0, 2, "Approve");
    ASSERT_TRUE(waitUntil([&] { return calls("m_approve_topic").size() == 2 && core::liveWorkers() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return latest::topicCount(s->groups(l)) == held - 1; }));
    EXPECT_EQ(latest::topicCount(s->groups(l)), held - 1);
    EXPECT_EQ(text(record(*s, l, 0, 0)["topic_id"]), first);
    // Looks through the list's sections for the id, so the topic has not merely moved to another
    // row.
    EXPECT_EQ(latest::findTopic(s->groups(l), third), std::nullopt);
    // Gives the table a turn to lay out its rows again before the dump is taken.
    screen->runTurn();
    const std::string dump = ui::dumpViewTree(*s->table(l));
    EXPECT_EQ(dump.find("\"" + thirdTitle + "\""), std::string::npos) << dump;
}

// The mark and the cached list together decide what happens at opening. With both, the list is
// shown without a call; with the list alone, it is shown and fetched again.
TEST_F(QueuesScreenTest, AListKeptWithItsMarkShowsAgainWithoutAFetch) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    const size_t held = s->groups(QueueList::ModeratedTopics).size();
    (void)nav()->popToRootViewController(false);
    // Gives up the test's own hold on the screen, so that the one opened next has to rely on the
    // cache and the mark, not on the old object.
    s.reset();
    screen->advance(0.5);
    ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));

    // A new tab in the same run: the kept list, its rows built behind the
    // "Processing..." label, and no call.
    auto again = open();
    ASSERT_NE(again, nullptr);
    // Still the one call from the first opening.
    EXPECT_EQ(calls("m_get_moderate_topic").size(), 1u);
    EXPECT_EQ(again->groups(QueueList::ModeratedTopics).size(), held);
    EXPECT_TRUE(again->cellsPrepared(QueueList::ModeratedTopics));
    const std::string dump = ui::dumpViewTree(*again->table(QueueList::ModeratedTopics));
    EXPECT_NE(dump.find("\"Waiting topic 1\""), std::string::npos) << dump;
    (void)nav()->popToRootViewController(false);
    again.reset();
    screen->advance(0.5);

    // Without the mark (the shell drops them at an auto refresh), the list is
    // shown from the cache and fetched again.
    removeMark(QueueList::ModeratedTopics);
    auto third = open();
    ASSERT_NE(third, nullptr);
    // open() returns after the load has settled, so the second call and the mark it wrote are both
    // in place here.
    EXPECT_EQ(calls("m_get_moderate_topic").size(), 2u);
    EXPECT_TRUE(marked(QueueList::ModeratedTopics));
}

TEST_F(QueuesScreenTest, ATapTurnsAnUnreadRowReadAndKeepsItSo) {
    // One unread post among the waiting ones.
    ASSERT_TRUE(control(R"({"method":"m_get_moderate_post","answer":{"posts":[
        {"post_id":"77","topic_id":"7","forum_id":"30","forum_name":{"$b64":"Moderated Forum"},
         "post_title":{"$b64":"Re: Unread one"},"topic_title":{"$b64":"Unread one"},
         "post_author_name":{"$b64":"alice"},"post_time":{"$date":"now-5m"},"new_post":true,"reply_number":4}]}})"));
    auto s = open();
    ASSERT_NE(s, nullptr);
    select(*s, 0, 1);
    ASSERT_EQ(s->shownKey(), QueueList::ModeratedPosts);
    shell::ZBTableView& table = *s->table(QueueList::ModeratedPosts);
    // In this dump a read row has the outlined badge and an unread row does not, so its absence
    // shows that the row is still unread.
    EXPECT_EQ(ui::dumpViewTree(table).find("badge=outlined"), std::string::npos) << ui::dumpViewTree(table);
    ASSERT_TRUE(shelltest::tapRow(*screen, table, {0, 0})) << ui::dumpViewTree(table);
    screen->advance(0.5);
    // The record came with new_post set to true and must hold 0 after the tap, both in the
    // screen's list and in the cached copy; a change to the list alone would be lost at the next
    // showing from the cache.
    EXPECT_EQ(text(record(*s, QueueList::ModeratedPosts, 0, 0)["new_post"]), "0");
    EXPECT_EQ(text(ZBCacheManager::sharedInstance()
                       .LoadForumArrayKeyForumID(forum, "connection_forumModeratedPosts", core::Value())[0]
                                                ["forum_topics"][0]["new_post"]),
              "0");
    // The tap leads to other screens on the stack. They are popped one at a time, each with time
    // to finish, until the queue is on top again.
    while (nav()->viewControllers().back() != s) {
        (void)nav()->popViewController(false);
        screen->advance(0.5);
    }
    ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));
    const std::string dump = ui::dumpViewTree(table);
    EXPECT_NE(dump.find("badge=outlined"), std::string::npos) << dump;
}

// Does with played gestures what the paging test does through its helpers. The calls are compared
// as a full list each time, so a request that should not have been made shows up as well.
TEST_F(QueuesScreenTest, PullingDownReloadsFromTheFirstPageAndPullingUpPages) {
    rights(false, false, true);
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList r = QueueList::ReportedPosts;
    shell::ScriptPlayer player(*screen, dir.path() + "/pull");
    // Pulled up past the last report: the next 20 come.
    const std::string footer = ui::dumpViewTree(*s->table(r));
    EXPECT_NE(footer.find("\"Pull up to load more...\""), std::string::npos) << footer;
    // Far more than the height of the list, so the scroll runs past the last report and asks for
    // the next page.
    ASSERT_TRUE(play(player, R"([{"wheel": [160, 300], "dy": 4000}])"));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("m_get_report_post"), (std::vector<std::string>{"[0,19]", "[20,39]"}));
    EXPECT_EQ(latest::topicCount(s->groups(r)), 40u);
    const std::string more = ui::dumpViewTree(*s->table(r));
    EXPECT_NE(more.find("\"Pull up to load more...\""), std::string::npos) << more;
    // Scrolled on, the moderator sees the reports past the first twenty.
    auto shownReportsPastTwenty = [&] {
        const std::string rows = ui::dumpViewTree(*s->table(r));
        int shown = 0;
        // Adds one for each report of the second page that is found in the dump. Only the rows in
        // view are laid out, so the caller asks for more than none, not for twenty.
        for (int n = 21; n <= 40; ++n)
            shown += rows.find("\"Reported post " + std::to_string(n) + ": its text.\"") != std::string::npos;
        return shown;
    };
    ASSERT_TRUE(play(player, R"([{"wheel": [160, 300], "dy": 400}])"));
    EXPECT_GT(shownReportsPastTwenty(), 0) << ui::dumpViewTree(*s->table(r));
    // Scrolling within the list asks for nothing; only going past its end does.
    EXPECT_EQ(calls("m_get_report_post"), (std::vector<std::string>{"[0,19]", "[20,39]"}));

    // Back at the top (the status bar), a short pull down changes nothing; a
    // long one loads the list again from its first page.
    struct Pull {
        const char* steps;
        // The calls made since the start of the test, not only those of this pull.
        std::vector<std::string> calls;
        size_t held;
    };
    // The order matters: the first entry taps the status bar to reach the top, where the second
    // one starts. A drag of 40 points stays short of a reload and keeps the 40 reports; one of 220
    // points loads [0,19] again and leaves 20.
    const Pull pulls[] = {
        {R"([{"tap": [160, 10]}, {"advance": 1}, {"drag": [[160, 200], [160, 240]], "duration": 0.4}, {"advance": 1}])",
         {"[0,19]", "[20,39]"}, 40},
        {R"([{"drag": [[160, 200], [160, 420]], "duration": 0.4}, {"advance": 1}])",
         {"[0,19]", "[20,39]", "[0,19]"}, 20},
    };
    for (const Pull& pull : pulls) {
        SCOPED_TRACE(pull.steps);
        ASSERT_TRUE(play(player, pull.steps));
        ASSERT_TRUE(settled(*s));
        EXPECT_EQ(calls("m_get_report_post"), pull.calls);
        EXPECT_EQ(latest::topicCount(s->groups(r)), pull.held);
    }
    EXPECT_EQ(s->pageOf(r), 0);
    const std::string dump = ui::dumpViewTree(*s->table(r));
    EXPECT_NE(dump.find("\"Reported post 1: its text.\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\"Reported post 40: its text.\""), std::string::npos) << dump;
}

// Turning lays out the held cells and the table anew but leaves the list alone. The number of
// calls is taken before the first turn and must stay the same through both.
TEST_F(QueuesScreenTest, TurningKeepsTheListAndLaysItOut) {
    // Set before the screen opens, so that it may turn to landscape; TearDown clears it again.
    shell::displayGlobals().landscape = true;
    auto s = open();
    ASSERT_NE(s, nullptr);
    const QueueList m = QueueList::ModeratedTopics;
    const size_t groups = s->groups(m).size();
    ASSERT_GT(groups, 0u);
    const size_t fetched = calls("m_get_moderate_topic").size();
    // Looks the title up at each call, since the cells may be built anew by a turn. It gives -1
    // when there is no title, which the check below turns into a failure.
    auto rowTitleWidth = [&] {
        ui::View* title = s->cells(m)[0][0]->contentView().viewWithTag(forums::kTopicTitleTag);
        return title ? title->frame().size.width : -1.0;
    };
    const double portraitTitle = rowTitleWidth();
    ASSERT_GT(portraitTitle, 0);
    struct Turn {
        int orientation;
        ui::Rect table;
        double title;
        const char* frame;  // the table's frame as the dump shows it
    };
    // The window is 320 by 480 upright. On its side the table gets 480 by 320 - 100 = 220, and
    // upright 320 by 480 - 113 = 367. The title takes up the whole extra width, 480 - 320 = 160,
    // and returns to its first width when turned back.
    const Turn turns[] = {
        {3, ui::Rect(0, 0, 480, 320 - 100), portraitTitle + 160, "ZBTableView (0,0,480,220)"},
        {1, ui::Rect(0, 0, 320, 480 - 113), portraitTitle, "ZBTableView (0,0,320,367)"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.orientation);
        ASSERT_TRUE(screen->rotate(t.orientation));
        screen->advance(0.5);
        EXPECT_EQ(s->isPortrait(), t.orientation == 1);
        EXPECT_EQ(s->table(m)->frame(), t.table);
        EXPECT_EQ(rowTitleWidth(), t.title);
        // The same list, not fetched again.
        EXPECT_EQ(s->groups(m).size(), groups);
        EXPECT_EQ(calls("m_get_moderate_topic").size(), fetched);
        const std::string dump = screen->window().dumpTree();
        EXPECT_NE(dump.find(t.frame), std::string::npos) << dump;
        EXPECT_NE(dump.find("\"Waiting topic 1\""), std::string::npos) << dump;
    }
}

// Tries each pair of window sizes: the screen is opened in one and then taken through the whole
// list, its own size included. That covers both the width given at opening and the one set when
// the window changes later.
TEST_F(QueuesScreenTest, TheTabStripsSpanTheWindowAndFollowItsSize) {
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    auto resize = [&](const shelltest::TriedWindow& window) {
        return play(player, std::string(R"([{"resize": )") + window.resize + "}]");
    };
    // Each strip spans the screen's width from its left edge.
    auto expectStripsSpan = [&](double width) {
        const std::string dump = screen->window().dumpTree();
        for (const char* kind : {"KXTabBar", "KXTabStrip"}) {
            SCOPED_TRACE(kind);
            // Bars of hidden lists are left out by shownFrames, so exactly one bar of each kind
            // must remain, the one the moderator sees.
            const std::vector<ui::Rect> frames = shownFrames(dump, kind);
            ASSERT_EQ(frames.size(), 1u) << dump;
            EXPECT_EQ(frames[0].origin.x, 0) << dump;
            EXPECT_EQ(frames[0].size.width, width) << dump;
        }
    };
    for (const shelltest::TriedWindow& opened : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(opened.resize);
        ASSERT_TRUE(resize(opened));
        auto s = open();
        ASSERT_NE(s, nullptr);
        expectStripsSpan(opened.width);
        // Then the window takes each other size with the screen shown.
        for (const shelltest::TriedWindow& then : shelltest::kTabletAndPhoneWindows) {
            SCOPED_TRACE(then.resize);
            ASSERT_TRUE(resize(then));
            screen->advance(0.5);
            ASSERT_TRUE(settled(*s));
            expectStripsSpan(then.width);
        }
        ASSERT_TRUE(play(player, R"([{"back": true}])"));
        // The screen must have left the top before the next size is set, or the next round would
        // begin with the old one still shown.
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != s.get(); }));
    }
}

}  // namespace
