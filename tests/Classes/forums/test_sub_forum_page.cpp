// The sub-forum page against the fake forum's data, in process: the forum's children as a first
// section above its topics in every state of the topic list, the rows and
// their taps, the subscription marks of the rows, and the category list's
// close after unsubscribing when the favourites opened it.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Notifications.h"
#include "core/Settings.h"
#include "forum_screens_support.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "forums/TopicLoading.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBSubForumsController.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBSubscribedController.h"
#include "forums/ZBTopicsController.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationBar.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBSubForumsController;
using forums::ZBTopicsController;
using latest::ZBLatestController;
using latest::ZBSubscribedController;

// The fake forum's topic lists, answered in process: forum 20 has no
// topics, 24 has 21; the children name forums of the same tree, so that they
// can be subscribed.
class SubForumPageTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        forumtest::TopicListsTest::SetUp();
        // The Favorites and Latest screens open categories too.
        latest::registerScreens();
    }

    // Builds one forum node from `extra` plus the id and the name. The id and a non-empty name are
    // set last, so they win over the same keys in `extra`. An empty name leaves "forum_name" out
    // altogether, which is how a test gets a nameless forum.
    static core::Value child(int id, const std::string& name, core::Value extra = core::Value::dict()) {
        core::Value node = extra;
        node.set("forum_id", id);
        if (!name.empty()) node.set("forum_name", core::Value::data(name));
        return node;
    }

    // Row 0 is forum 21 and row 1 is forum 22. Only 22 carries "can_subscribe", so the
    // subscription tests open and mark row 1 and use row 0 as the row that must stay unmarked.
    static core::Value twoChildren() {
        return core::Value(std::vector<core::Value>{child(21, "One Forum"),
                                                     child(22, "Nineteen Forum", core::Value{{"can_subscribe", true}})});
    }

    // Makes the page by class name through the shell, as a pushed screen would be made, but does
    // not show it. The cast gives null if the shell answers with another type. Tests that need a
    // page before its topics settle, or one that never goes on screen, start here.
    std::shared_ptr<ZBSubForumsController> makePage(int forumID, const core::Value& children) {
        core::Value node{{"forum_id", forumID},
                         {"forum_name", core::Value::data("Parent Forum")},
                         {"can_subscribe", true},
                         {"child", children}};
        return std::dynamic_pointer_cast<ZBSubForumsController>(shell::makeScreen("ZBSubForumsController", node));
    }

    // Makes the page, shows it and waits for its topics. A fatal ASSERT is not possible in a
    // function that returns a value, so a failure is recorded and the page, possibly null, is
    // still handed back; a caller that goes on to use it should check it first.
    std::shared_ptr<ZBSubForumsController> openPage(int forumID, const core::Value& children) {
        auto s = makePage(forumID, children);
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }

    // Waits for the end of a load and for the activity label to leave the view. The failing cases
    // pass through here as well, so a list whose request was refused has to count as loaded too,
    // or they would time out.
    bool settled(ZBTopicsController& s) {
        return waitUntil([&] {
            return s.isLoaded(TopicList::Normal) && !s.isLoading(TopicList::Normal) &&
                   s.view()->viewWithTag(forums::kActivityLabelTag) == nullptr;
        });
    }

    // Pops without animation until `depth` controllers remain. Pass a depth counted before a push,
    // or 1 to return to the root; nothing happens to the stack if it is already that short.
    void popTo(size_t depth) {
        while (nav()->viewControllers().size() > depth) nav()->popViewController(false);
        screen->advance(0.3);
    }

    // Looks only at the direct subviews and takes the first label, so for a forum row's content
    // view the name label has to come before other labels. A null view and a view without a label
    // both give an empty string.
    static std::string labelText(const ui::View* view) {
        if (!view) return {};
        for (const auto& v : view->subviews())
            if (auto* l = dynamic_cast<ui::Label*>(v.get())) return l->text();
        return {};
    }

    // The text of the empty-list label inside the normal table. A missing label and a label
    // without text both read as "", so an expected "" means only that no message is shown.
    static std::string emptyText(ZBTopicsController& s) {
        auto* label = dynamic_cast<ui::Label*>(s.table(TopicList::Normal)->viewWithTag(ZBTopicsController::kEmptyLabelTag));
        return label ? label->text() : std::string();
    }

    // The cell lines of a view-tree dump ("TableViewCell (x,y,w,h) [s, r] …").
    static std::vector<std::string> cellLines(const std::string& dump) {
        std::vector<std::string> lines;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);)
            if (line.find("TableViewCell (") != std::string::npos) lines.push_back(line);
        return lines;
    }
    // The cells of `section` the dump shows.
    static int shownRowsOfSection(const std::string& dump, int section) {
        // The mark starts at the parenthesis that closes the frame and ends after the section's
        // comma. For section 1 it is ") [1, ", which does not match a cell of section 10.
        const std::string mark = ") [" + std::to_string(section) + ", ";
        int rows = 0;
        // Each comparison adds 0 or 1. Only cells present in the dump are counted, so this is the
        // section's full row count only while all its rows are on screen.
        for (const std::string& line : cellLines(dump)) rows += line.find(mark) != std::string::npos;
        return rows;
    }
    // The height of the cell the dump shows at `path` (-1: not shown).
    static double shownRowHeight(const std::string& dump, const ui::IndexPath& path) {
        // The closing bracket belongs to the mark: without it, row 1 would also match rows 10 to
        // 19.
        const std::string mark = ") [" + std::to_string(path.section) + ", " + std::to_string(path.row) + "]";
        for (const std::string& line : cellLines(dump)) {
            if (line.find(mark) == std::string::npos) continue;
            const size_t close = line.find(") [");
            // The height is the last number of the frame. In "TableViewCell (0,44,320,60) [0, 2]"
            // the search runs backwards from the closing parenthesis, so it finds the comma before
            // 60 and not the one inside the index path; atof then reads 60 and stops at the
            // parenthesis.
            const size_t comma = line.rfind(',', close);
            return std::atof(line.c_str() + comma + 1);
        }
        return -1;
    }
    // The sections and rows the dump's table line tells.
    static std::pair<int, int> shownSectionsAndRows(const std::string& dump) {
        // Takes the first match of each word, so the dump has to begin at the table itself. The
        // rows are the total over all sections, not those on screen. If either word is missing the
        // answer is {-1, -1}, which no expected pair equals.
        const size_t sections = dump.find(" sections="), rows = dump.find(" rows=");
        if (sections == std::string::npos || rows == std::string::npos) return {-1, -1};
        // 10 and 6 are the lengths of " sections=" and " rows=", so atoi starts at the first digit
        // and stops after the last.
        return {std::atoi(dump.c_str() + sections + 10), std::atoi(dump.c_str() + rows + 6)};
    }
    // Whether the dump shows a view with the text (a line break shows as "\n").
    static bool showsText(const std::string& dump, const std::string& text) {
        // The quotes on both sides make this a match of the whole text: "Topics" is not found in a
        // dump that shows only "Topics (20 of 21)". The tests rely on this to tell a header
        // without a count from one with it.
        std::string quoted = "\"";
        for (const char ch : text) quoted += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        return dump.find(quoted + "\"") != std::string::npos;
    }

    // Whether the child's row on screen shows the subscription mark.
    static bool rowMarked(ZBSubForumsController& s, int row) {
        // A row without a cell counts as unmarked. A false result therefore does not prove that
        // the row is on screen; tests that need this check the cell itself.
        auto cell = s.table(TopicList::Normal)->cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell && cell->contentView().viewWithTag(forums::kSubscribedMarkTag) != nullptr;
    }

    // Opens the child of row `row` (a leaf forum) from the page and waits
    // until its topic list settled.
    std::shared_ptr<ZBTopicsController> openChild(ZBSubForumsController& s, int row) {
        // The depth is taken before the tap, so the wait ends only when one more controller is on
        // the stack. A child that is a category opens another kind of screen, for which the cast
        // below gives null.
        const size_t depth = nav()->viewControllers().size();
        EXPECT_TRUE(shelltest::tapRow(*screen, *s.table(TopicList::Normal), ui::IndexPath{0, row}));
        EXPECT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == depth + 1; }));
        auto leaf = std::dynamic_pointer_cast<ZBTopicsController>(nav()->viewControllers().back());
        EXPECT_NE(leaf, nullptr);
        if (leaf) {
            EXPECT_TRUE(settled(*leaf));
        }
        return leaf;
    }

    // The parameters of each logged call of `method`, as text. Subscribing to forum 22 with mode 1
    // reads ["22",1].
    std::vector<std::string> calls(const std::string& method) { return loggedParams(method); }

    // Logs in first, then stores the forum's configuration and parses it, so that the parse sees
    // the new values. With null for `forumModes` the configuration has no "subscribe_forum_mode"
    // key. An ASSERT that fails in here leaves only this helper, not the test that called it.
    void logInAtApiLevel4(const char* forumModes) {
        loginAs("demo", "demo");
        core::Value config{{"is_open", 1}, {"api_level", 4}, {"subscribe_topic_mode", "0123"}};
        if (forumModes) config.set("subscribe_forum_mode", forumModes);
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey",
                                                                               forum);
    }
};

// Each case opens a fresh page and reads the whole table from one dump: the sections, the rows,
// the headers, the empty text and the row heights. The children's section exists even without
// children, so the topics are section 1 in every case.
TEST_F(SubForumPageTest, ChildrenComeFirstInEveryStateOfTheTopics) {
    struct Case {
        const char* name;
        int forumID;
        bool withChildren;
        bool fail;
        int topicRows;
        const char* topicsHeader;
        const char* empty;  // the empty-list text, "" for none
    };
    // Forum 24 has 21 topics and the first load brings 20 of them, hence 20 rows and "Topics (20
    // of 21)". The empty text is expected only where there are neither topics nor children; with
    // children above, the list is not empty even after a failed load.
    const Case cases[] = {
        {"topics", 24, true, false, 20, "Topics (20 of 21)", ""},
        {"no topics", 20, true, false, 0, "Topics (0 of 0)", ""},
        {"no topics, no children", 20, false, false, 0, "Topics (0 of 0)", "There are no topics in this forum"},
        // Nothing is known of the topics of a forum never reached: no count.
        {"failed", 23, true, true, 0, "Topics", ""},
        {"failed, no children", 22, false, true, 0, "Topics",
         "The topics could not be loaded.\nPull down to try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault has to be in place before the page opens, because opening the page is what
        // sends get_topic.
        if (c.fail) {
            ASSERT_TRUE(control(R"({"method":"get_topic","fault":[5,"Server busy"]})"));
        }
        const core::Value children = c.withChildren ? twoChildren() : core::Value::array();
        auto s = openPage(c.forumID, children);
        ASSERT_NE(s, nullptr);
        screen->runTurn();
        const std::string dump = ui::dumpViewTree(*s->table(TopicList::Normal));
        const int forumRows = c.withChildren ? 2 : 0;
        // For the first case this is two sections and 2 + 20 = 22 rows. Without children and
        // topics it is still two sections, with 0 rows.
        EXPECT_EQ(shownSectionsAndRows(dump), std::make_pair(2, forumRows + c.topicRows)) << dump;
        EXPECT_EQ(shownRowsOfSection(dump, 0), forumRows) << dump;
        EXPECT_TRUE(showsText(dump, "Parent Forum")) << dump;
        EXPECT_TRUE(showsText(dump, c.topicsHeader)) << dump;
        EXPECT_EQ(emptyText(*s), c.empty);
        // An empty expectation is skipped here: showsText would otherwise search for a pair of
        // quotes with nothing between them.
        if (*c.empty) {
            EXPECT_TRUE(showsText(dump, c.empty)) << dump;
        }
        // The two heights show which kind of cell stands at the top of each section, something the
        // row counts alone would not tell.
        if (c.withChildren) {
            EXPECT_EQ(shownRowHeight(dump, {0, 0}), forums::kForumRowHeight) << dump;
        }
        if (c.topicRows) {
            EXPECT_EQ(shownRowHeight(dump, {1, 0}), forums::kTopicRowHeight) << dump;
        }
        // The other tabs keep one section of topics.
        EXPECT_EQ(shownSectionsAndRows(ui::dumpViewTree(*s->table(TopicList::Sticky))).first, 1);
        // Back to the root and an empty queue, so that neither the page nor an answer scripted for
        // this case carries over into the next one.
        popTo(1);
        ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    }
}

// Holds the get_topic answer at a gate, to look at the page between the request and its answer.
// openPage cannot be used here: it waits for the topics to settle, which they do not do while the
// gate is closed.
TEST_F(SubForumPageTest, ChildrenShowWhileTheTopicsAreStillLoading) {
    ASSERT_TRUE(control(R"({"method":"get_topic","hold":"topics"})"));
    auto s = makePage(24, twoChildren());
    show(s);
    // Once the request is in the log, the page is certain to have started loading; looking earlier
    // could catch it before it asked.
    ASSERT_TRUE(waitUntil([&] { return !calls("get_topic").empty(); }));
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    screen->runTurn();
    EXPECT_TRUE(s->isLoading(TopicList::Normal));
    std::string dump = ui::dumpViewTree(table);
    // The two rows are the children alone. The topics section is already there, with its header
    // still without a count and no empty text.
    EXPECT_EQ(shownSectionsAndRows(dump), std::make_pair(2, 2)) << dump;
    EXPECT_EQ(shownRowsOfSection(dump, 0), 2) << dump;
    EXPECT_TRUE(showsText(dump, "Topics")) << dump;
    EXPECT_EQ(emptyText(*s), "");
    // A guest gets the busy item while loading, then the forum sheet.
    auto busy = s->navigationItem().rightBarButtonItem();
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->systemItem().has_value());
    ASSERT_TRUE(control(R"({"action":"release","gate":"topics"})"));
    ASSERT_TRUE(settled(*s));
    screen->runTurn();
    dump = ui::dumpViewTree(table);
    // The same table after the release: the two children stay and 20 topics join them, 2 + 20 =
    // 22.
    EXPECT_EQ(shownSectionsAndRows(dump), std::make_pair(2, 22)) << dump;
    EXPECT_EQ(shownRowsOfSection(dump, 0), 2) << dump;
    auto right = s->navigationItem().rightBarButtonItem();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->systemItem(), ui::BarButtonSystemItem::Action);
}

TEST_F(SubForumPageTest, ChildRowsShowNameIconAndSubscriptionMark) {
    const core::Value children(std::vector<core::Value>{
        child(21, "", core::Value{{"new_post", true}}),
        child(22, "Plain", core::Value{{"logo_url", ""}, {"is_subscribed", true}}),
        child(23, "With logo", core::Value{{"logo_url", "http://127.0.0.1:1/none.png"}}),
    });
    auto s = openPage(20, children);
    struct Case {
        int row;
        const char* name;
        const char* icon;  // the built-in icon, "" for the forum's own
        bool marked;
    };
    const Case cases[] = {
        {0, "Forum", "newSubForumIcon", false},
        {1, "Plain", "subForumIcon", true},
        {2, "With logo", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto cell = s->table(TopicList::Normal)->cellForRowAtIndexPath(ui::IndexPath{0, c.row});
        ASSERT_NE(cell, nullptr) << screen->window().dumpTree();
        EXPECT_EQ(labelText(&cell->contentView()), c.name);
        auto* icon = dynamic_cast<forums::ForumIconView*>(cell->contentView().viewWithTag(forums::kIconTag));
        ASSERT_NE(icon, nullptr);
        // For a forum with its own logo, only the presence of the logo view is checked, so the
        // picture does not have to load.
        if (*c.icon)
            EXPECT_EQ(icon->iconName(), c.icon);
        else
            EXPECT_NE(icon->logoView(), nullptr);
        EXPECT_EQ(rowMarked(*s, c.row), c.marked);
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The dark theme's unread icon, on the page opened again.
    core::Settings::shared().set("colorStyle", core::Value(3));
    popTo(1);
    s = openPage(20, children);
    ASSERT_NE(s, nullptr);
    auto dark = s->table(TopicList::Normal)->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_NE(dark, nullptr) << screen->window().dumpTree();
    auto* icon = dynamic_cast<forums::ForumIconView*>(dark->contentView().viewWithTag(forums::kIconTag));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->iconName(), "subForumIconForDark");
}

// The kind of screen follows from the node: "sub_only" gives the category list even though the
// node has children, a non-empty "child" array gives another sub-forum page, and a missing or
// empty array gives the plain topic list.
TEST_F(SubForumPageTest, TappingARowOpensItsNodeThroughTheShell) {
    const core::Value leaf = child(21, "Leaf");
    const core::Value grandChildren(std::vector<core::Value>{leaf});
    const core::Value children(std::vector<core::Value>{
        child(10, "Category", core::Value{{"sub_only", true}, {"child", grandChildren}}),
        child(24, "Forum with children", core::Value{{"child", grandChildren}}),
        child(22, "Leaf forum"),
        child(23, "Empty children", core::Value{{"child", core::Value::array()}}),
    });
    auto s = openPage(20, children);
    const size_t depth = nav()->viewControllers().size();
    const char* const expected[] = {"ZBForumsController", "ZBSubForumsController", "ZBTopicsController",
                                    "ZBTopicsController"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(TopicList::Normal), ui::IndexPath{0, row}));
        ASSERT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == depth + 1; }));
        auto* opened = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->className(), expected[row]);
        EXPECT_EQ(opened->title(), forums::forumNodeName(children[size_t(row)]));
        // A tap on a forum row leaves its index path in selectedIdx, and it is still set while the
        // opened screen is on top. A tap on a topic row leaves it unset, as the next test checks.
        ASSERT_TRUE(s->selectedIdx().has_value());
        EXPECT_EQ(s->selectedIdx()->section, 0);
        EXPECT_EQ(s->selectedIdx()->row, row);
        // The page has to be on top again before the next turn of the loop taps one of its rows.
        popTo(depth);
    }
}

TEST_F(SubForumPageTest, TopicRowsKeepTheTopicListsBehaviourInTheSecondSection) {
    logInAtApiLevel4("0123");
    auto s = openPage(24, twoChildren());
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    // Forum rows have no swipe; an unread topic has.
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 1}));
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    EXPECT_EQ(ui::dumpViewTree(table).find("\"Mark as Read\""), std::string::npos);
    // Finds the first unread topic. Its index in the list is also its row in section 1, because
    // the children have a section of their own and shift nothing. -1 stands for no unread topic
    // and fails the check below.
    int unread = -1;
    for (size_t i = 0; i < s->list(TopicList::Normal).size() && unread < 0; ++i)
        if (s->list(TopicList::Normal)[i]["new_post"].boolValue()) unread = int(i);
    ASSERT_GE(unread, 0);
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {1, unread}));
    EXPECT_EQ(table.rowShowingDeleteConfirmation(), (ui::IndexPath{1, unread}));
    EXPECT_NE(ui::dumpViewTree(table).find("\"Mark as Read\""), std::string::npos) << ui::dumpViewTree(table);

    // A tap on the swiped row puts its button away; the next tap opens the
    // topic's thread page (at the latest post, without asking).
    core::Settings::shared().set("newLandingBehavior", core::Value(0));
    const size_t depth = nav()->viewControllers().size();
    // The title is kept now because the topic is gone from the list by the time the rows are
    // compared with it.
    const std::string opened = records::TopicRecord(s->list(TopicList::Normal)[3]).title();
    ASSERT_TRUE(shelltest::tapRow(*screen, table, ui::IndexPath{1, unread}));
    screen->advance(0.5);
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    // The depth has not changed, so the first tap only closed the swiped row and opened nothing.
    ASSERT_EQ(nav()->viewControllers().size(), depth);
    ASSERT_TRUE(shelltest::tapRow(*screen, table, ui::IndexPath{1, 3}));
    ASSERT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == depth + 1; }));
    auto* page = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), "ZBPageController");
    // This is the index in the topic list, so the two forum rows above are not counted in it.
    EXPECT_EQ(s->moderationTopicIndex(), 3);
    EXPECT_FALSE(s->selectedIdx().has_value());

    // The thread page deleted its topic: back on the page, the topic leaves
    // the list and takes its row out of the topics section.
    core::Settings::shared().set("DeleteBgRefresh", core::Value(true));
    ui::View* back = nav()->navigationBar().backButton();
    ASSERT_NE(back, nullptr);
    shelltest::tapView(*screen, *back);
    // Waits until the page is on top and the transition is over; the removal is then waited for
    // separately, as the list goes from 20 topics to 19.
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == s.get() && !nav()->isTransitioning(); }));
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() == 19u; }));
    screen->advance(0.5);
    std::string dump = ui::dumpViewTree(table);
    for (const auto& row : forumtest::topicRowsOfDump(dump)) EXPECT_NE(row.title, opened) << dump;
    // A dump holds only the cells on screen, so the table goes back to the top before the forum
    // rows are counted.
    ASSERT_TRUE(shelltest::scrollToTop(*screen, table));
    dump = ui::dumpViewTree(table);
    EXPECT_EQ(shownSectionsAndRows(dump), std::make_pair(2, 21)) << dump;  // two forums, 19 topics
    EXPECT_EQ(shownRowsOfSection(dump, 0), 2) << dump;
}

// Goes through each subscription mode from the child's own screen and checks after every step that
// the page underneath follows, both in its node data and in the row's mark. The default type 6
// makes the mode sheet appear; the mode string "01234" gives it five buttons.
TEST_F(SubForumPageTest, SubscribingAChildFromItsScreenMarksItsRow) {
    logInAtApiLevel4("01234");
    core::Settings::shared().set("DefaultSubscriptionType", core::Value(6));
    auto s = openPage(24, twoChildren());
    auto leaf = openChild(*s, 1);
    ASSERT_NE(leaf, nullptr);
    const char* const modeTitles[] = {"No Notification", "Instantly", "Daily", "Weekly", "Only when offline"};
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        // The log is emptied in each round so that the comparison below sees exactly one call.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        ASSERT_TRUE(chooseOnForumSheet(*leaf, "Subscribe"));
        ASSERT_NE(leaf->modeSheet(), nullptr);
        ASSERT_EQ(leaf->modeSheet()->buttonTitleAtIndex(mode), modeTitles[mode]);
        ASSERT_TRUE(forumtest::tapButton(*screen, leaf->modeSheet(), mode));
        ASSERT_TRUE(waitUntil([&] { return leaf->isSubscribed(); }));
        // The button's index is sent as the mode: the fourth button, "Weekly", sends ["22",3].
        EXPECT_EQ(calls("subscribe_forum"), std::vector<std::string>{"[\"22\"," + std::to_string(mode) + "]"});
        EXPECT_TRUE(s->subForumArray()[1]["is_subscribed"].boolValue());
        EXPECT_TRUE(rowMarked(*s, 1));
        // The sibling must stay unmarked: the change belongs to the opened row alone.
        EXPECT_FALSE(rowMarked(*s, 0));
        ASSERT_TRUE(chooseOnForumSheet(*leaf, "Unsubscribe"));
        ASSERT_TRUE(waitUntil([&] { return !leaf->isSubscribed(); }));
        EXPECT_FALSE(s->subForumArray()[1]["is_subscribed"].boolValue());
        EXPECT_FALSE(rowMarked(*s, 1));
    }
    // A refusal changes nothing, and says so (the forum gave no words of its own).
    ASSERT_TRUE(control(R"({"method":"subscribe_forum","answer":{"result":false}})"));
    ASSERT_TRUE(chooseOnForumSheet(*leaf, "Subscribe"));
    ASSERT_TRUE(forumtest::tapButton(*screen, leaf->modeSheet(), 1));  // "Instantly"
    ASSERT_TRUE(waitUntil([&] { return !calls("subscribe_forum").empty() && !forums::isActivityLabelShown(*leaf); }));
    EXPECT_FALSE(rowMarked(*s, 1));
    EXPECT_FALSE(leaf->isSubscribed());
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Thread Error");
    EXPECT_EQ(topAlert()->message(), "The forum did not subscribe you to this forum.");
    // The alert is closed before the test ends, and the wait below makes sure that it is gone.
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
}

TEST_F(SubForumPageTest, RowsStayShownAfterAChildIsSubscribed) {
    // The subscription reloads the page's table under the child's screen;
    // back on the page, the children and the topics are cells in its view
    // tree, and a tap on a topic row finds that row's cell.
    logInAtApiLevel4("01234");
    auto s = openPage(24, twoChildren());
    const size_t depth = nav()->viewControllers().size();
    core::Settings::shared().set("DefaultSubscriptionType", core::Value(1));  // no mode sheet
    auto leaf = openChild(*s, 1);
    ASSERT_NE(leaf, nullptr);
    ASSERT_TRUE(chooseOnForumSheet(*leaf, "Subscribe"));
    ASSERT_TRUE(waitUntil([&] { return leaf->isSubscribed() && !forums::isActivityLabelShown(*leaf); }));
    ASSERT_TRUE(s->subForumArray()[1]["is_subscribed"].boolValue());
    popTo(depth);
    shell::ZBTableView* table = s->table(TopicList::Normal);
    screen->runTurn();
    const std::string dump = ui::dumpViewTree(*table);
    ASSERT_FALSE(table->visibleCells().empty()) << dump;
    // The table's two accounts of what is visible have to agree, and each cell it names has to be
    // its real subview. A cell that the table still knows but no longer holds would fail here.
    EXPECT_EQ(table->visibleCells().size(), table->indexPathsForVisibleRows().size());
    for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table) << dump;
    for (const char* text : {"One Forum", "Nineteen Forum", "Topic 1 of forum 24", "Topic 2 of forum 24"})
        EXPECT_NE(dump.find(std::string("\"") + text + "\""), std::string::npos) << text << "\n" << dump;
    const ui::IndexPath firstTopic{ZBSubForumsController::kTopicsSection, 0};
    const ui::Rect r = table->rectForRowAtIndexPath(firstTopic);
    // Takes the middle of the first topic's row from the table's coordinates to the window's and
    // asks the window which view lies there, as a touch would.
    ui::View* hit = screen->window().hitTest(table->convertPointTo(ui::Point(r.midX(), r.midY()), nullptr));
    ASSERT_NE(hit, nullptr);
    // The page's cells are indexed by topic, so cell 0 belongs to the first topic and not to the
    // first child.
    EXPECT_TRUE(hit->isDescendantOf(s->cells(TopicList::Normal)[0].get())) << hit->describe();
    // The subscribed child's row shows its mark.
    auto shownChild = table->cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_NE(shownChild, nullptr);
    EXPECT_EQ(shownChild->superview(), table);
    EXPECT_NE(shownChild->contentView().viewWithTag(forums::kSubscribedMarkTag), nullptr);
}

// The forum notifications carry the reporting page as their sender, and a page follows those sent
// in its own name. The exception is the report that all forums were unsubscribed, which counts
// whoever sends it.
TEST_F(SubForumPageTest, MarksFollowOnlyChangesReportedToThisPage) {
    auto s = openPage(20, twoChildren());
    // This page is never shown. It is kept only for its address, as a sender that is not the page
    // under test.
    auto other = makePage(20, twoChildren());
    auto& center = core::NotificationCenter::shared();
    // The notification takes the sender as a bare pointer, so the page is converted to
    // ui::ViewController first. With several base classes, a pointer to another base could hold a
    // different address and would not compare equal.
    const void* self = static_cast<const ui::ViewController*>(s.get());
    const void* elsewhere = static_cast<const ui::ViewController*>(other.get());
    const core::Value info{{"forum_id", 22}, {"is_subscribed", true}};

    // No row opened yet: nothing to mark.
    center.post("subscribeForum", self, info);
    screen->runTurn();
    EXPECT_FALSE(rowMarked(*s, 1));

    // Opens the child in row 1; the same notification that had no effect above can mark the row
    // from here on.
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(TopicList::Normal), ui::IndexPath{0, 1}));
    screen->advance(0.5);
    struct Case {
        const char* name;
        const void* sender;
        core::Value info;
        bool row0;
        bool row1;
    };
    // The cases run in order on one page, and each starts from the marks the last one left. The
    // foreign unsubscribe therefore expects row 1 still marked, and the subscription just before
    // the last case gives the report for all forums a mark to remove.
    const Case cases[] = {
        {"subscribeForum", elsewhere, info, false, false},  // about another page's row
        {"subscribeForum", nullptr, info, false, false},
        {"subscribeForum", self, info, false, true},
        {"unsubscribeForum", elsewhere, info, false, true},
        {"unsubscribeForum", self, info, false, false},
        {"subscribeForum", self, info, false, true},
        {"unsubscribeForum", elsewhere, core::Value{{"type", "unsubscribe_all_forum"}}, false, false},
    };
    for (const Case& c : cases) {
        center.post(c.name, c.sender, c.info);
        screen->runTurn();
        EXPECT_EQ(rowMarked(*s, 0), c.row0) << c.name;
        EXPECT_EQ(rowMarked(*s, 1), c.row1) << c.name;
    }
}

// A list can hold a topic twice (pages that shifted while loading): the
// sub-forum page marks every copy, the plain topic list the first.
TEST_F(SubForumPageTest, TopicSubscriptionReachesEveryCopyOnTheSubForumPage) {
    struct Case {
        const char* className;
        size_t marked;
    };
    // Both classes get the same node and the same scripted answer, so the class is the only thing
    // that can change the count.
    for (const Case& c : {Case{"ZBTopicsController", 1}, Case{"ZBSubForumsController", 2}}) {
        SCOPED_TRACE(c.className);
        // Topic 900 comes first and third with 901 between them. All three entries have to stay in
        // the list, which is checked before anything is posted.
        ASSERT_TRUE(control(R"({"method":"get_topic","answer":{"total_topic_num":3,"topics":[
            {"topic_id":"900","topic_title":{"$b64":"Twice"}},
            {"topic_id":"901","topic_title":{"$b64":"Once"}},
            {"topic_id":"900","topic_title":{"$b64":"Twice"}}]}})"));
        core::Value node{{"forum_id", 20}, {"forum_name", core::Value::data("Copies")}, {"child", twoChildren()}};
        // The sub-forum page is a ZBTopicsController too, so one pointer type serves both classes.
        auto s = std::dynamic_pointer_cast<ZBTopicsController>(shell::makeScreen(c.className, node));
        ASSERT_NE(s, nullptr);
        show(s);
        ASSERT_TRUE(settled(*s));
        ASSERT_EQ(s->list(TopicList::Normal).size(), 3u);
        // Posted without a sender: unlike the forum notifications above, this one is matched by
        // its topic id and does not need to come from a particular page.
        core::NotificationCenter::shared().post("subscribe_topic", nullptr,
                                                core::Value{{"topic_id", "900"}, {"is_subscribed", true}});
        screen->runTurn();
        size_t marked = 0;
        // Counts the marks in the list's data, not in the cells. For 900, 901, 900 that is 1 on
        // the plain list and 2 on the sub-forum page.
        for (const auto& t : s->list(TopicList::Normal).items()) marked += t["is_subscribed"].boolValue() ? 1 : 0;
        EXPECT_EQ(marked, c.marked);
        popTo(1);
    }
}

// A category list opened from the favourites closes once its subscription
// ends, whatever the forum answered; opened from elsewhere it stays. The
// opener shows its list's rows before the category is pushed.
TEST_F(SubForumPageTest, CategoryOpenedFromTheFavouritesClosesAfterUnsubscribing) {
    // No forum modes are configured here, and the steps below accordingly tap "Subscribe" once and
    // choose no mode.
    logInAtApiLevel4(nullptr);
    // The member's Favorites: the first three topics of the forum.
    ASSERT_TRUE(control(R"({"action":"settings","subscribed":{"topics":3}})"));
    const core::Value category{{"forum_id", 10},
                               {"forum_name", core::Value::data("Paging")},
                               {"sub_only", true},
                               {"can_subscribe", true},
                               {"child", twoChildren()}};
    struct Case {
        const char* opener;
        const char* answer;  // scripted unsubscribe_forum answer, nullptr for the forum's own
        bool local;          // unsubscribed on the device
        bool closes;
        std::vector<const char*> shown;  // texts of the opener's list
    };
    // The member's three Favorites topics; the Latest screen's first tab, the
    // unread topics (a third of the forum's), newest first.
    const std::vector<const char*> subscribedTopics = {"Pinned rules", "Forum news", "Topic 1 of forum 21"};
    const Case cases[] = {
        {"ZBSubscribedController", nullptr, false, true, subscribedTopics},
        {"ZBSubscribedController", R"({"method":"unsubscribe_forum","answer":{"result":false}})", false, true,
         subscribedTopics},
        {"ZBSubscribedController", nullptr, true, true, subscribedTopics},
        {"ZBLatestController", nullptr, false, false, {"Topic 27 of forum 25", "20 of 1,685 Topics Loaded"}},
    };
    // An empty title stands for both a missing item and one without a title, so waiting for a
    // non-empty title waits until the button is ready to use.
    auto rightTitle = [](ui::ViewController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        return item ? item->title() : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener) + (c.answer ? " refused" : "") + (c.local ? " local" : ""));
        auto opener = shell::makeScreen(c.opener, {}, "Opener");
        show(opener);
        auto favorites = std::dynamic_pointer_cast<ZBSubscribedController>(opener);
        auto latest = std::dynamic_pointer_cast<ZBLatestController>(opener);
        // Exactly one of the two casts fits the opener. The other pointer is null, and the wait
        // below uses this to ask each screen in its own way whether its list has loaded.
        ASSERT_TRUE(favorites || latest);
        ASSERT_TRUE(waitUntil([&] {
            if (favorites) return favorites->isTopicsLoaded() && !favorites->isTopicsLoading();
            return latest->isLoaded(latest->shownKey()) && !latest->isLoading(latest->shownKey());
        }));
        screen->runTurn();
        // Taken before the category is pushed, while the opener's own list is still the screen on
        // show.
        const std::string dump = screen->window().dumpTree();
        for (const char* text : c.shown)
            EXPECT_NE(dump.find(std::string("\"") + text + "\""), std::string::npos) << text << "\n" << dump;
        const size_t depth = nav()->viewControllers().size();
        // Subscribed on the device: the category as a forum that does not
        // subscribe at the forum.
        core::Value opened = category;
        // With "can_subscribe" false the subscription is kept on the device, so no
        // unsubscribe_forum call is made and there is none to wait for further down.
        if (c.local) opened.set("can_subscribe", false);
        // The opener is passed along with the node. It is the only thing that decides
        // popupAfterUnsubscribe, which is checked below before any button is tapped.
        shell::pushForumViewControllerWithDict(*opener, opened);
        screen->advance(0.5);
        ASSERT_EQ(nav()->viewControllers().size(), depth + 1);
        auto list = std::dynamic_pointer_cast<forums::ZBForumsController>(nav()->viewControllers().back());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->popupAfterUnsubscribe(), c.closes);
        // Subscribed first where the button offers it, then unsubscribed with it.
        ASSERT_TRUE(waitUntil([&] { return !rightTitle(*list).empty(); }));
        if (rightTitle(*list) == "Subscribe") {
            ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
            ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Unsubscribe" && !forums::isActivityLabelShown(*list); }));
        }
        ASSERT_EQ(rightTitle(*list), "Unsubscribe");
        if (c.answer) {
            ASSERT_TRUE(control(c.answer));
        }
        // Earlier cases have logged unsubscribe_forum calls. Without an empty log, the wait after
        // the tap could end on one of those.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
        if (!c.local) {
            ASSERT_TRUE(waitUntil([&] { return !calls("unsubscribe_forum").empty() && !forums::isActivityLabelShown(*list); }));
        }
        screen->advance(0.5);
        // When the list closes, the opener is on top again at `depth`; otherwise the category
        // stays above it. The refused case closes as well, before its alert is answered.
        EXPECT_EQ(nav()->viewControllers().size(), c.closes ? depth : depth + 1);
        if (c.answer) {
            // The refusal, without words of the forum's own, is said; the reader closes it.
            ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
            EXPECT_EQ(topAlert()->message(), "The forum did not unsubscribe you from this forum.");
            ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
            ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
        }
        popTo(1);
    }
}

}  // namespace
