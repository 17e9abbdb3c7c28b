// The forum picker of its three kinds over a host screen against the fake
// forum's data, in process: what its rows show (view-tree dumps), where a
// pick goes, the title a moved post needs, the search filter it writes, the
// records it shares with the forum index, and a tree of 5 000 forums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cells/ForumTree.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation_test_support.h"
#include "services/ForumRef.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppSettings.h"
#include "shell/ModalAlert.h"
#include "shell/Screens.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/View.h"

namespace {

using core::Value;
using moderation::ZBMoveController;
using modtest::ResultLog;

Value forumNode(const char* id, const char* name, const char* parent = nullptr) {
    Value n{{"forum_id", Value(id)}, {"forum_name", Value::data(name)}};
    if (parent) n.set("parent_id", Value(parent));
    return n;
}

class ForumPickerTest : public modtest::HostedModerationTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        HostedModerationTest::SetUp();
        // Every test's forum has one address: no tree kept by an earlier
        // test is found.
        ZBCacheManager::sharedInstance().ClearLongTermCache();
    }
    void TearDown() override {
        ZBCacheManager::sharedInstance().ClearLongTermCache();
        shell::displayGlobals().landscape = false;
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        HostedModerationTest::TearDown();
    }

    // The picker of that kind presented over the host, as the lists open it.
    std::shared_ptr<ZBMoveController> openPicker(int type, const std::string& itemID = "",
                                                 const std::string& itemForumID = "") {
        moderation::MovePickerArgs args;
        args.moveType = type;
        args.itemID = itemID;
        args.itemTitle = type == ZBMoveController::kMovePost ? "Posts to moderate" : "Everything allowed";
        args.itemContent = "bob";
        args.itemForumID = itemForumID;
        args.moderation = moderation;
        args.filterPicked = [this](std::optional<moderation::PickedForum> p) { filterPicks.push_back(std::move(p)); };
        auto picker = std::dynamic_pointer_cast<ZBMoveController>(moderation::makeMovePicker(args));
        if (!picker) return nullptr;
        host->presentViewController(shell::navigationFor(picker), false);
        screen->advance(0.5);
        return picker;
    }
    static std::vector<std::string> names(const ZBMoveController& p) {
        std::vector<std::string> out;
        for (const auto& f : p.forums()) out.emplace_back(f.name);
        return out;
    }
    // A tree of thousands of forums is read and sorted on a worker: on a busy
    // machine that may take longer than a small tree's wait allows.
    bool settled(const ZBMoveController& p) {
        return waitUntil([&] { return p.isLoaded() && !p.isLoading(); }, 120);
    }
    // What the search-filter pickers handed back, in order (none: "Reset").
    std::vector<std::optional<moderation::PickedForum>> filterPicks;
    bool closed() {
        return waitUntil([&] { return host->presentedViewController() == nullptr; });
    }
    std::string dump(const ZBMoveController& p) {
        screen->runTurn();
        return ui::dumpViewTree(*p.table());
    }
    static bool shows(const std::string& dump, const std::string& text) {
        return dump.find("\"" + text + "\"") != std::string::npos;
    }
    // The names the rows of a dump show, in the table's order (a dump lists
    // the cells in the order the table keeps them as subviews).
    static std::vector<std::string> rowNames(const std::string& dump) {
        std::vector<std::pair<std::pair<int, int>, std::string>> rows;
        std::istringstream lines(dump);
        std::string line;
        std::pair<int, int> at{-1, -1};
        while (std::getline(lines, line)) {
            if (line.find("TableViewCell (") != std::string::npos) {
                const size_t open = line.rfind('[');
                if (open != std::string::npos && std::sscanf(line.c_str() + open, "[%d, %d]", &at.first, &at.second) == 2)
                    continue;
                at = {-1, -1};
            } else if (at.first >= 0 && line.find("Label (58,5,") != std::string::npos) {
                const size_t q = line.find('"');
                rows.push_back({at, line.substr(q + 1, line.rfind('"') - q - 1)});
                at = {-1, -1};
            }
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.second);
        return out;
    }
    // The row of forums() at that position, as the table has it.
    static ui::IndexPath pathOf(const ZBMoveController& p, int position) {
        const auto sections = p.sections();
        int start = 0;
        for (size_t s = 0; s < sections.size(); ++s) {
            if (position < start + sections[s].second) return {int(s), position - start};
            start += sections[s].second;
        }
        return {-1, -1};
    }
    void keep(const Value& tree) {
        forums::ForumLists lists = forums::buildForumLists(tree, forums::LinkForums::Leave);
        ASSERT_TRUE(forums::storeForumLists(lists, ForumRef::current()).ok());
    }
};

TEST_F(ForumPickerTest, EachKindHasItsPromptTitleAndButtons) {
    struct Case {
        int type;
        const char* prompt;
        const char* title;
        bool reset;
    };
    for (const Case& c : {Case{0, "Select A Forum to Move", "\"Everything allowed\"", false},
                          Case{1, "", "Move bob's post to a new topic at:", false},
                          Case{2, "Advanced Search Filtering", "Only In", true}}) {
        SCOPED_TRACE(c.type);
        auto picker = openPicker(c.type);
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(settled(*picker));
        EXPECT_EQ(picker->navigationItem().prompt(), c.prompt);
        EXPECT_EQ(picker->titleText(), c.title);
        EXPECT_EQ(picker->navigationItem().leftBarButtonItem() != nullptr, c.reset);
        ASSERT_NE(picker->navigationItem().rightBarButtonItem(), nullptr);
        EXPECT_EQ(picker->searchBar()->placeholder(), "Forum Name");
        ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *picker));  // "Cancel"
        ASSERT_TRUE(closed());
    }
}

TEST_F(ForumPickerTest, FirstUseLoadsTheTreeWritesItForTheIndexAndShowsTheRows) {
    ASSERT_FALSE(forums::loadForumLists(forum, forums::LinkForums::Leave).has_value());
    auto picker = openPicker(0, "3001", "30");
    ASSERT_TRUE(settled(*picker));
    EXPECT_EQ(calls("get_forum").size(), 1u);
    EXPECT_EQ(host->view()->viewWithTag(moderation::kModerationLabelTag), nullptr);
    EXPECT_TRUE(picker->table()->isUserInteractionEnabled());
    // The rows a user sees: the forums but the topic's own, the category as
    // the parent line, the icon.
    const std::string d = dump(*picker);
    for (const char* text : {"Archive", "In General", "Bin", "Lounge"}) EXPECT_TRUE(shows(d, text)) << text << "\n" << d;
    EXPECT_FALSE(shows(d, "Moderated Forum")) << d;
    EXPECT_FALSE(shows(d, "General")) << d;
    EXPECT_NE(d.find("icon=subForumIcon"), std::string::npos) << d;
    // The four records are there for the forum index.
    auto kept = forums::loadForumLists(forum, forums::LinkForums::Leave);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->flatten.size(), 4u);
    EXPECT_EQ(kept->names["10"].stringValue(), "General");
    // A second picker takes them: no second download.
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *picker));  // "Cancel"
    ASSERT_TRUE(closed());
    auto again = openPicker(0, "3001", "30");
    EXPECT_TRUE(again->isLoaded());
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(calls("get_forum").size(), 1u);
}

TEST_F(ForumPickerTest, AFailedDownloadSaysForumErrorAndLeavesThePickerUsable) {
    ASSERT_TRUE(control(R"({"method":"get_forum","fault":[18,"Tree gone"]})"));
    auto picker = openPicker(0, "3001", "30");
    ASSERT_TRUE(waitForAlert("Forum Error"));
    EXPECT_EQ(topAlert()->message(), "Tree gone");
    ASSERT_TRUE(answer(0));
    EXPECT_FALSE(picker->isLoaded());
    EXPECT_FALSE(picker->isLoading());
    EXPECT_TRUE(picker->forums().empty());
    EXPECT_TRUE(picker->table()->isUserInteractionEnabled());
    EXPECT_EQ(picker->view()->viewWithTag(moderation::kModerationLabelTag), nullptr);
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *picker));  // "Cancel"
    ASSERT_TRUE(closed());
}

TEST_F(ForumPickerTest, NamesSortWithoutCaseIntoLetterSections) {
    // apple, Banana, about: A holds about and apple, B Banana; no index for
    // three forums.
    keep(Value(std::vector<Value>{forumNode("1", "apple"), forumNode("2", "Banana"), forumNode("3", "about")}));
    auto picker = openPicker(2);
    ASSERT_TRUE(picker->isLoaded());
    using Sections = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(picker->sections(), (Sections{{"A", 2}, {"B", 1}}));
    EXPECT_EQ(picker->forums()[0].name, "about");
    EXPECT_EQ(picker->forums()[1].name, "apple");
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->table()).empty());
    EXPECT_EQ(rowNames(dump(*picker)), (std::vector<std::string>{"about", "apple", "Banana"}));
}

TEST_F(ForumPickerTest, TheSearchFindsNamesHoldingTheTextInListOrder) {
    keep(Value(std::vector<Value>{forumNode("1", "General"), forumNode("2", "Off-topic general"),
                                  forumNode("3", "News"), forumNode("4", "Gardening")}));
    auto picker = openPicker(2);
    picker->searchBar()->setText("gen");
    picker->searchBarTextDidChange(*picker->searchBar(), "gen");
    ASSERT_TRUE(picker->isSearching());
    ASSERT_EQ(picker->table()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(rowNames(dump(*picker)), (std::vector<std::string>{"General", "Off-topic general"}));
    // A result row picks the same forum as the list.
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 1}));
    ASSERT_TRUE(closed());
    ASSERT_EQ(filterPicks.size(), 1u);
    ASSERT_TRUE(filterPicks[0]);
    EXPECT_EQ(filterPicks[0]->forumID, "2");
    EXPECT_EQ(filterPicks[0]->name, "Off-topic general");
}

TEST_F(ForumPickerTest, TheSearchFilterKeepsTheIdAsTheForumSentItAndResetRemovesIt) {
    keep(Value(std::vector<Value>{forumNode("f-12", "Gardening"), forumNode("0031", "News")}));
    auto picker = openPicker(2);
    // Not a number, or a number with leading zeros: sent back as it came.
    for (const char* id : {"f-12", "0031"}) {
        SCOPED_TRACE(id);
        if (!picker) picker = openPicker(2);
        const int at = std::string(id) == "f-12" ? 0 : 1;
        ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), pathOf(*picker, at)));
        ASSERT_TRUE(closed());
        ASSERT_FALSE(filterPicks.empty());
        ASSERT_TRUE(filterPicks.back());
        EXPECT_EQ(filterPicks.back()->forumID, id);
        picker.reset();
    }
    // Cancel keeps the filter; Reset removes it.
    picker = openPicker(2);
    filterPicks.clear();
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *picker));  // "Cancel"
    ASSERT_TRUE(closed());
    EXPECT_TRUE(filterPicks.empty());
    picker = openPicker(2);
    ASSERT_NE(picker->navigationItem().leftBarButtonItem(), nullptr);
    ASSERT_NE(picker->navigationItem().leftBarButtonItem()->view(), nullptr);
    shelltest::tapView(*screen, *picker->navigationItem().leftBarButtonItem()->view());  // "Reset"
    ASSERT_TRUE(closed());
    ASSERT_EQ(filterPicks.size(), 1u);
    EXPECT_FALSE(filterPicks[0]);
}

TEST_F(ForumPickerTest, AMovedPostNeedsATitle) {
    auto picker = openPicker(1, "9302");
    ASSERT_TRUE(settled(*picker));
    ResultLog log;
    // Archive is the first forum.
    ASSERT_EQ(picker->forums()[0].id, "31");
    // "Cancel" at the title: nothing sent, the picker stays.
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
    ASSERT_TRUE(waitForAlert("New Topic Title"));
    ASSERT_NE(topAlert()->textFieldAtIndex(0), nullptr);
    EXPECT_EQ(topAlert()->textFieldAtIndex(0)->text(), "Posts to moderate");
    ASSERT_TRUE(answer(0));
    // "OK" without a title (blanks only): refused, nothing sent, the picker stays.
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
    ASSERT_TRUE(waitForAlert("New Topic Title"));
    ASSERT_TRUE(answer(1, std::string("   ")));
    ASSERT_TRUE(waitForAlert("The new topic needs a title."));
    ASSERT_TRUE(answer(0));
    EXPECT_NE(host->presentedViewController(), nullptr);
    // "OK" with a title: the picker closes and the post moves.
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
    ASSERT_TRUE(waitForAlert("New Topic Title"));
    ASSERT_TRUE(answer(1, std::string("Split off")));
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
    ASSERT_TRUE(closed());
    EXPECT_EQ(calls("m_move_post"), std::vector<std::string>{R"(["9302","",{"base64":"Split off"},"31"])"});
    EXPECT_EQ(log.all()[0].name, moderation::kMovePostFinished);
    EXPECT_EQ(log.all()[0].screen, host.get());
    EXPECT_TRUE(log.all()[0].result);
    EXPECT_EQ(log.all()[0].extras, (std::vector<std::string>{"31", "Split off"}));
}

TEST_F(ForumPickerTest, TheIndexFormOfTheRecordsServesThePicker) {
    // Written as the forum index writes them: link forums left out, each
    // entry with its child list.
    const Value tree(std::vector<Value>{
        Value{{"forum_id", "1"}, {"forum_name", Value::data("Cat")}, {"sub_only", true},
              {"child", std::vector<Value>{forumNode("2", "Roses", "1"), forumNode("3", "Tulips", "1")}}},
        Value{{"forum_id", "4"}, {"forum_name", Value::data("Link")}, {"url", "http://elsewhere.example/"}},
        Value{{"forum_id", "5"}, {"forum_name", Value::data("Herbs")},
              {"child", std::vector<Value>{forumNode("6", "Basil", "5")}}}});
    keep(tree);
    auto picker = openPicker(0, "3001", "3");
    ASSERT_TRUE(picker->isLoaded());
    std::vector<std::string> names;
    for (const auto& e : picker->forums()) names.emplace_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Basil", "Herbs", "Roses"}));
    const std::string d = dump(*picker);
    EXPECT_TRUE(shows(d, "In Herbs")) << d;
    EXPECT_TRUE(shows(d, "In Cat")) << d;
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(calls("get_forum").empty());
}

TEST_F(ForumPickerTest, RotationLaysThePickerOutForTheNewWidth) {
    keep(Value(std::vector<Value>{forumNode("1", "General"), forumNode("2", "News")}));
    auto picker = openPicker(0, "3001", "30");
    shell::displayGlobals().landscape = true;
    struct Step {
        int orientation;
        double width;
    };
    for (const Step& step : {Step{3, 480}, Step{1, 320}}) {
        SCOPED_TRACE(step.orientation);
        ASSERT_TRUE(screen->rotate(step.orientation));
        screen->advance(0.5);
        EXPECT_EQ(picker->isPortrait(), step.orientation == 1);
        EXPECT_EQ(picker->searchBar()->frame(), ui::Rect(0, 0, step.width, 44));
        // The rows a user sees follow the width: name and parent lines.
        const std::string d = dump(*picker);
        const std::string nameFrame = "(58,5," + std::to_string(int(step.width) - 86) + ",20)";
        EXPECT_NE(d.find(nameFrame), std::string::npos) << nameFrame << "\n" << d;
    }
    shell::displayGlobals().landscape = false;
}

TEST_F(ForumPickerTest, PickerListsTheForumsButTheTopicsOwnAndMovesAfterYes) {
    auto picker = openPicker(0, "3001", "30");
    // No tree in the cache yet: asked from the forum.
    ASSERT_TRUE(waitUntil([&] { return picker->isLoaded() && !picker->isLoading(); }));
    EXPECT_EQ(calls("get_forum").size(), 1u);
    // Categories are no destination; the topic's own forum is left out.
    EXPECT_EQ(names(*picker), (std::vector<std::string>{"Archive", "Bin", "Lounge"}));
    ASSERT_EQ(picker->table()->numberOfSections(), 3);
    EXPECT_EQ(picker->table()->numberOfRowsInSection(1), 1);
    // Three forums only: no index.
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->table()).empty());
    auto cell = picker->tableViewCellForRowAtIndexPath(*picker->table(), {0, 0});
    auto* parent = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(3));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->text(), "In General");

    ResultLog log;
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
    ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
    ASSERT_TRUE(answer(0));
    screen->advance(0.5);
    EXPECT_EQ(host->presentedViewController() != nullptr, true);
    EXPECT_TRUE(calls("m_move_topic").empty());
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
    ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
    ASSERT_TRUE(answer(1));
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1 && host->presentedViewController() == nullptr; }));
    EXPECT_EQ(calls("m_move_topic"), std::vector<std::string>{R"(["3001","31"])"});
    EXPECT_EQ(log.all()[0].name, moderation::kMoveTopicFinished);
    EXPECT_EQ(log.all()[0].screen, host.get());
    EXPECT_EQ(log.all()[0].extras, std::vector<std::string>{"31"});
}

TEST_F(ForumPickerTest, PickerReadsTheForumTreeTheForumIndexKeeps) {
    const core::Value tree(std::vector<core::Value>{
        core::Value{{"forum_id", "1"}, {"forum_name", core::Value::data("cat")}, {"sub_only", true},
                    {"child", std::vector<core::Value>{
                                  core::Value{{"forum_id", "2"}, {"forum_name", core::Value::data("banana")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "3"}, {"forum_name", core::Value::data("Apple")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "4"}, {"forum_name", core::Value::data("about")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "5"}, {"forum_name", core::Value::data("eggs")}},
                                  core::Value{{"forum_id", "6"}, {"forum_name", core::Value::data("Éclair")}},
                                  core::Value{{"forum_id", "7"}, {"forum_name", core::Value::data("fig")}},
                                  core::Value{{"forum_id", "8"}, {"forum_name", core::Value::data("gum")}},
                                  core::Value{{"forum_id", "9"}, {"forum_name", core::Value::data("")}},
                                  core::Value{{"forum_id", "10"}, {"forum_name", core::Value::data("7up")}}}}}});
    ASSERT_TRUE(ZBCacheManager::sharedInstance().SaveForumArrayLongTermForumURLKeyForumID(
        tree, ForumRef::of(forum), kZBForumTreeCacheKey, core::Value("-1")));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto picker = openPicker(0, "3001", "2");
    EXPECT_TRUE(picker->isLoaded());
    EXPECT_EQ(names(*picker), (std::vector<std::string>{"", "7up", "about", "Apple", "eggs", "fig", "gum", "Éclair"}));
    // One section per initial, letters compared exactly; the index shows
    // with more than five forums in more than one section.
    using Sections = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(picker->sections(), (Sections{{"#", 1}, {"7", 1}, {"A", 2}, {"E", 1}, {"F", 1}, {"G", 1}, {"É", 1}}));
    EXPECT_EQ(picker->sectionIndexTitlesForTableView(*picker->table()),
              (std::vector<std::string>{ui::kTableViewIndexSearch, "#", "7", "A", "E", "F", "G", "É"}));
    EXPECT_EQ(picker->flatIndex({3, 0}), 4);
    auto cell = picker->tableViewCellForRowAtIndexPath(*picker->table(), {3, 0});
    auto* title = dynamic_cast<ui::Label*>(cell->contentView().subviews().front().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "eggs");

    // A search narrows the list to one section of the names that hold the
    // text, in list order; its rows pick the same forums.
    EXPECT_EQ(picker->searchBar()->tag(), ZBMoveController::kSearchBarTag);
    picker->setSearchText("G");
    ASSERT_EQ(picker->table()->numberOfSections(), 1);
    ASSERT_EQ(picker->table()->numberOfRowsInSection(0), 3);
    std::vector<int> found;
    for (int row = 0; row < 3; ++row) found.push_back(picker->flatIndex({0, row}));
    EXPECT_EQ(found, (std::vector<int>{4, 5, 6}));  // eggs, fig, gum
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->table()).empty());
    picker->setSearchText("");
    EXPECT_EQ(picker->table()->numberOfSections(), 7);
    // The kept tree served: no load started, none reached the forum.
    EXPECT_FALSE(picker->isLoading());
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(calls("get_forum").empty());
    // Cancel closes it and moves nothing.
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *picker));  // "Cancel"
    ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    EXPECT_TRUE(calls("m_move_topic").empty());
}

// A tree of 5 000 forums six deep, names in several scripts and empty ones.
class BigForumPickerTest : public ForumPickerTest {
protected:
    std::string dataFile() const override { return "forum_tree_5000.json"; }
};

TEST_F(BigForumPickerTest, EveryRowPicksItsOwnForumUnnamedOnesInTheHashSection) {
    auto picker = openPicker(2);
    ASSERT_TRUE(settled(*picker));
    const auto sections = picker->sections();
    int rows = 0;
    for (const auto& s : sections) rows += s.second;
    EXPECT_EQ(size_t(rows), picker->forums().size());
    EXPECT_GT(picker->forums().size(), 4000u);
    // The index: the search symbol, then every section.
    EXPECT_EQ(picker->sectionIndexTitlesForTableView(*picker->table()).size(), sections.size() + 1);
    // Every row of every section maps to its own entry, once.
    std::vector<int> seen(picker->forums().size(), 0);
    for (size_t s = 0; s < sections.size(); ++s)
        for (int r = 0; r < sections[s].second; ++r) {
            const int at = picker->flatIndex({int(s), r});
            ASSERT_GE(at, 0);
            ++seen[size_t(at)];
        }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(seen.size()));
    // Unnamed forums sit in "#" and a tap there picks that forum, not another row's.
    int hash = -1;
    for (size_t s = 0; s < sections.size(); ++s)
        if (sections[s].first == "#") hash = int(s);
    ASSERT_NE(hash, -1);
    const int at = picker->flatIndex({hash, 0});
    EXPECT_EQ(picker->forums()[size_t(at)].name, "");
    const std::string wanted(picker->forums()[size_t(at)].id);
    picker->table()->scrollToRowAtIndexPath({hash, 0}, ui::TableViewScrollPosition::Top, false);
    const std::string d = dump(*picker);
    EXPECT_TRUE(shows(d, "Forum")) << d.substr(0, 2000);
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {hash, 0}));
    ASSERT_TRUE(closed());
    ASSERT_EQ(filterPicks.size(), 1u);
    ASSERT_TRUE(filterPicks[0]);
    EXPECT_EQ(filterPicks[0]->forumID, wanted);
}

TEST_F(BigForumPickerTest, TheSearchFindsWhatACaselessMatchOfEachNameFinds) {
    // The names are folded once per list; every key finds, in list order,
    // exactly the forums whose name holds the text without regard to case:
    // other scripts, dotless i, ß against ss, spaces, misses, and again after
    // the list is replaced.
    auto picker = openPicker(2);
    ASSERT_TRUE(settled(*picker));
    auto expected = [&](const std::string& text) {
        std::vector<int> out;
        const auto& forums = picker->forums();
        for (size_t i = 0; i < forums.size(); ++i)
            if (core::text::containsIgnoringCase(forums[i].name, text)) out.push_back(int(i));
        return out;
    };
    auto found = [&] {
        std::vector<int> out;
        for (int row = 0; row < picker->table()->numberOfRowsInSection(0); ++row)
            out.push_back(picker->flatIndex({0, row}));
        return out;
    };
    const char* const texts[] = {"g", "GEN", "general chat 1", "\xD1\x84", "\xD0\xA4\xD0\xBE", "\xC4\xB1", "I", "ss",
                                 "\xC3\x9F", " ", "\xE6\x97\xA5\xE6\x9C\xAC", "\xC3\xB6", "7", "no such forum"};
    size_t nonEmpty = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        picker->setSearchText(text);
        ASSERT_EQ(picker->table()->numberOfSections(), 1);
        const std::vector<int> want = expected(text);
        EXPECT_EQ(found(), want);
        if (!want.empty()) ++nonEmpty;
    }
    EXPECT_GT(nonEmpty, size_t(8));
    // A new list: the search runs over it, not over the names folded before.
    const core::Value tree(std::vector<core::Value>{core::Value{{"forum_id", "1"}, {"forum_name", "Gamma"}},
                                                    core::Value{{"forum_id", "2"}, {"forum_name", "gently"}},
                                                    core::Value{{"forum_id", "3"}, {"forum_name", "Zeta"}}});
    picker->setSearchText("ge");
    picker->showForumLists(forums::buildForumLists(tree, forums::LinkForums::Keep, forums::ChildLists::Drop));
    EXPECT_EQ(found(), (std::vector<int>{1}));
    picker->setSearchText("g");
    EXPECT_EQ(found(), (std::vector<int>{0, 1}));
}

}  // namespace
