// The search form and its results against the forum's search data in
// process, on the manual clock: the
// calls of plain and advanced searches, paging to the end, a failed page,
// the Posts tab's first visit, the rows and headers a user sees, opening a
// result and moderating one, the forum filter chosen in the picker, and the
// busy label through a turn while a search runs.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cells/ForumTree.h"
#include "core/Settings.h"
#include "shell/AppSettings.h"
#include "ui/TabBar.h"
#include "ui/TextField.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "search_test_support.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "search/SearchQueries.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchController.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/ForumRef.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/ActionSheet.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/KeyCommands.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/SearchBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Window.h"

namespace {

using search::ResultTab;
using search::ZBNewSearchResultViewController;

class SearchScreensTest : public searchtest::SearchFixture<forumtest::ForumScreensTest> {
protected:
    bool inProcess() const override { return true; }
    void TearDown() override {
        // A held answer goes, so that no worker waits past the test.
        if (recorded) (void)control(R"({"action": "reset"})");
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
        SearchFixture::TearDown();
    }
    std::shared_ptr<search::ZBNewSearchController> showForm() {
        auto form =
            std::dynamic_pointer_cast<search::ZBNewSearchController>(shell::makeScreen("ZBNewSearchController"));
        EXPECT_NE(form, nullptr);
        if (form) show(form);
        return form;
    }
    // The shown screen's right bar button (Go!, Refresh), tapped.
    ::testing::AssertionResult tapRightButton() {
        auto item = nav()->topViewController()->navigationItem().rightBarButtonItem();
        if (!item || !item->view()) return ::testing::AssertionFailure() << "no right bar button";
        tapView(*item->view());
        return ::testing::AssertionSuccess();
    }
    // The form's Saved / Advanced switch, tapped on the half that names the mode.
    ::testing::AssertionResult tapMode(search::ZBNewSearchController& form, bool advanced) {
        std::function<ui::SegmentedControl*(ui::View&)> find = [&](ui::View& v) -> ui::SegmentedControl* {
            if (auto* c = dynamic_cast<ui::SegmentedControl*>(&v)) return c;
            for (const auto& sub : v.subviews())
                if (auto* c = find(*sub)) return c;
            return nullptr;
        };
        ui::SegmentedControl* modes = find(*form.view());
        if (!modes || !modes->window()) return ::testing::AssertionFailure() << "no mode switch\n" << screen->window().dumpTree();
        const ui::Rect r = modes->convertRectTo(modes->bounds(), nullptr);
        screen->tap(gfx::Point(r.x() + r.width() * (advanced ? 0.75 : 0.25), r.y() + r.height() / 2));
        screen->runTurn();
        return ::testing::AssertionSuccess();
    }
    // Taps into the form's text field of that tag, where it shows.
    ::testing::AssertionResult tapField(search::ZBNewSearchController& form, int tag) {
        auto* field = dynamic_cast<ui::TextField*>(form.table()->viewWithTag(tag));
        if (!field || !field->window()) return ::testing::AssertionFailure() << "no field " << tag << " shows";
        const ui::Rect r = field->convertRectTo(field->bounds(), nullptr);
        screen->tap(gfx::Point(r.x() + 20, r.y() + r.height() / 2));
        screen->runTurn();
        if (!field->isFirstResponder())
            return ::testing::AssertionFailure() << "field " << tag << " took no keyboard\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }
    // Types the keywords over what the keyword field holds, as a user does.
    ::testing::AssertionResult typeKeywords(search::ZBNewSearchController& form, const std::string& words) {
        form.table()->scrollToRowAtIndexPath(ui::IndexPath{0, 0}, ui::TableViewScrollPosition::Top, false);
        screen->runTurn();
        auto tapped = tapField(form, search::ZBNewSearchController::kKeywordFieldTag);
        if (!tapped) return tapped;
        return shelltest::playSteps(*screen, R"([{"key": "ctrl+a"}, {"type": ")" + words + R"("}])");
    }
    // The results of the form's search for `words` (typed, then Go!), settled.
    std::shared_ptr<ZBNewSearchResultViewController> searchFromForm(search::ZBNewSearchController& form,
                                                                    const char* words) {
        EXPECT_TRUE(typeKeywords(form, words));
        return tapGo();
    }
    // The results of the form's search as it stands, after a tap on Go!, settled.
    std::shared_ptr<ZBNewSearchResultViewController> tapGo() {
        EXPECT_TRUE(tapRightButton());
        std::shared_ptr<ZBNewSearchResultViewController> results;
        EXPECT_TRUE(waitUntil([&] {
            results = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(
                std::shared_ptr<ui::ViewController>(nav()->topViewController()->shared_from_this()));
            return results != nullptr;
        })) << screen->window().dumpTree();
        if (results) {
            EXPECT_TRUE(settled(*results));
        }
        return results;
    }
    // The results' sub-tab of that title, tapped.
    ::testing::AssertionResult showTab(ZBNewSearchResultViewController& s, const char* title) {
        auto tapped = tapText(title);
        if (tapped && !settled(s)) return ::testing::AssertionFailure() << "the " << title << " tab did not settle";
        return tapped;
    }
    // Pulls the shown list's next page in and waits until it settled.
    ::testing::AssertionResult pullNextPage(ZBNewSearchResultViewController& s) {
        shelltest::pullUpPastTheEnd(*screen, *s.table(s.shownKey()));
        if (!settled(s)) return ::testing::AssertionFailure() << "no settling after the pull\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }
    // Whether the shown list offers a further page (its footer shows).
    bool offersMore(ZBNewSearchResultViewController& s) {
        return ui::dumpViewTree(*s.table(s.shownKey())).find("EGORefreshTableBottomView") != std::string::npos;
    }
    // Swipes the saved search of that row away with its Delete button.
    ::testing::AssertionResult deleteSaved(search::ZBNewSearchController& form, int row) {
        auto swiped = shelltest::swipeRow(*screen, *form.table(), ui::IndexPath{2, row});
        if (!swiped) return swiped;
        return tapText("Delete");
    }
    // Lets a table change finish fading.
    void finishUpdates(ui::TableView& table) {
        for (int i = 0; i < 20 && table.isAnimatingUpdates(); ++i) screen->advance(0.1);
        EXPECT_FALSE(table.isAnimatingUpdates());
    }
    // Types into the forum picker's search field, as a user does.
    ::testing::AssertionResult typeInPickerSearch(moderation::ZBMoveController& picker, const std::string& text) {
        ui::SearchBar* bar = picker.searchBar();
        if (!bar || !bar->window()) return ::testing::AssertionFailure() << "the picker shows no search field";
        // A presentation still running drops touches, as it does for a finger.
        if (!waitUntil([] { return !ui::Application::shared().isIgnoringInteractionEvents(); }))
            return ::testing::AssertionFailure() << "the picker never takes touches";
        tapView(bar->searchField());
        if (!bar->searchField().isFirstResponder())
            return ::testing::AssertionFailure() << "the search field took no keyboard\n" << screen->window().dumpTree();
        return shelltest::playSteps(*screen, R"([{"key": "ctrl+a"}, {"type": ")" + text + R"("}])");
    }
};

core::Value record(const std::string& words, int type = 0) {
    core::Value r = core::Value::dict();
    r.set("str", core::Value(words));
    r.set("type", core::Value(int64_t(type)));
    return r;
}

TEST_F(SearchScreensTest, PlainSearchesAskTheFirstTwentyAndReplace) {
    loginAs("demo", "demo");
    setAdvanced(false);
    struct Case {
        const char* words;
        size_t shown;
    };
    const Case cases[] = {{"nothing", 0}, {"nineteen", 19}, {"twenty", 20}, {"fortyfive", 20}, {"many", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        auto s = openResults(record(c.words));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->records(ResultTab::Topics).size(), c.shown);
        // A plain search never pages: no footer, and a pull past the end asks nothing.
        EXPECT_FALSE(offersMore(*s));
        if (c.shown > 0) {
            ASSERT_TRUE(pullNextPage(*s));
            EXPECT_EQ(logged("search_topic").size(), 1u);
        }
        // Searching again (the Refresh button) sends the search id and replaces the list.
        ASSERT_TRUE(tapRightButton());
        ASSERT_TRUE(settled(*s));
        EXPECT_EQ(s->records(ResultTab::Topics).size(), c.shown);
        const std::string id = std::string("\"search_topic-") + c.words + "\"";
        const std::string words = std::string("{\"base64\":\"") + c.words + "\"}";
        EXPECT_EQ(logged("search_topic"),
                  (std::vector<std::string>{"[" + words + ",0,19]", "[" + words + ",0,19," + id + "]"}));
        const std::string dump = screen->window().dumpTree();
        EXPECT_EQ(dump.find("No matches.") != std::string::npos, c.shown == 0) << dump;
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(SearchScreensTest, AdvancedSearchesPageToTheTotal) {
    loginAs("demo", "demo");
    setAdvanced(true);
    struct Case {
        const char* words;
        std::vector<int> pages;
        size_t records;
    };
    const Case cases[] = {
        {"fortyfive", {1, 2, 3}, 45}, {"forty", {1, 2}, 40}, {"twenty", {1}, 20}, {"nothing", {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        auto s = openResults(record(c.words));
        ASSERT_NE(s, nullptr);
        for (size_t page = 1; offersMore(*s); ++page) {
            ASSERT_LT(page, c.pages.size()) << "a footer past the last page";
            ASSERT_TRUE(pullNextPage(*s));
        }
        const std::vector<std::string> calls = logged("search");
        ASSERT_EQ(calls.size(), c.pages.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_NE(calls[i].find("\"page\":" + std::to_string(c.pages[i])), std::string::npos) << calls[i];
            EXPECT_NE(calls[i].find("\"perpage\":20"), std::string::npos) << calls[i];
            EXPECT_NE(calls[i].find("\"showposts\":false"), std::string::npos) << calls[i];
            // The second page on carries the search id of the first answer.
            EXPECT_EQ(calls[i].find("\"searchid\":\"search-") != std::string::npos, i > 0) << calls[i];
        }
        EXPECT_EQ(s->records(ResultTab::Topics).size(), c.records);
        EXPECT_EQ(s->total(ResultTab::Topics), int64_t(c.records));
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// The forum out of reach: the results say they could not be loaded (neither a
// blank list nor "No matches"), and a pull once it answers again lists them.
TEST_F(SearchScreensTest, AFailedSearchSaysSoAndAPullSearchesAgain) {
    loginAs("demo", "demo");
    setAdvanced(true);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "search", "malformed": "drop_connection"})"));
    auto s = openResults(record("fortyfive"));
    ASSERT_NE(s, nullptr);
    const char* failed = "The results could not be loaded.";
    std::string shown = screen->window().dumpTree();
    EXPECT_NE(shown.find(failed), std::string::npos) << shown;
    EXPECT_EQ(shown.find("No matches."), std::string::npos) << shown;
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(ResultTab::Topics)));
    ASSERT_TRUE(settled(*s));
    shown = screen->window().dumpTree();
    EXPECT_EQ(shown.find(failed), std::string::npos) << shown;
    EXPECT_NE(shown.find("Text of result 0 about fortyfive"), std::string::npos) << shown;
    EXPECT_EQ(s->records(ResultTab::Topics).size(), 20u);
}

TEST_F(SearchScreensTest, AFailedFurtherPageIsAskedForAgain) {
    loginAs("demo", "demo");
    setAdvanced(true);
    auto s = openResults(record("fortyfive"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "search", "fault": [5, "Busy."]})"));
    shelltest::pullUpPastTheEnd(*screen, *s->table(ResultTab::Topics));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"answer": 0}])"));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(s->pageCounter(ResultTab::Topics), 0);
    EXPECT_EQ(s->records(ResultTab::Topics).size(), 20u);
    for (int pulls = 0; offersMore(*s); ++pulls) {
        ASSERT_LT(pulls, 3);
        ASSERT_TRUE(pullNextPage(*s));
    }
    std::vector<int> pages;
    for (const std::string& call : logged("search"))
        pages.push_back(std::stoi(call.substr(call.find("\"page\":") + 7)));
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(s->records(ResultTab::Topics).size(), 45u);
}

// A forum answering a further page with results it sent already: each result
// is listed once, whichever tab, and the rows follow the records.
TEST_F(SearchScreensTest, AFurtherPageRepeatingResultsListsEachOnce) {
    loginAs("demo", "demo");
    setAdvanced(true);
    auto results = [](const char* listKey, const char* idKey, int first, int last) {
        core::Value list = core::Value::array();
        for (int i = first; i < last; ++i)
            list.push(core::Value{{idKey, "r" + std::to_string(i)},
                                  {"topic_id", "t" + std::to_string(i)},
                                  {"forum_name", core::Value::data("Hostile forum")},
                                  {"topic_title", core::Value::data("Hostile " + std::to_string(i))},
                                  {"post_author_name", core::Value::data("bob")}});
        const bool topics = std::string(listKey) == "topics";
        return core::Value{{"result", true},
                           {"search_id", "hostile"},
                           {topics ? "total_topic_num" : "total_post_num", int64_t(60)},
                           {listKey, list}};
    };
    struct Case {
        const char* what;
        ResultTab tab;
        const char* listKey;
        const char* idKey;
        int secondFirst, secondLast;  // the second page's results
        size_t listed;
    };
    const Case cases[] = {
        {"topics: the first page again", ResultTab::Topics, "topics", "topic_id", 0, 20, 20},
        {"topics: overlapping the first", ResultTab::Topics, "topics", "topic_id", 10, 30, 30},
        {"posts: the first page again", ResultTab::Posts, "posts", "post_id", 0, 20, 20},
        {"posts: overlapping the first", ResultTab::Posts, "posts", "post_id", 15, 35, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(R"({"action": "clear_queue"})"));
        for (const core::Value& page : {results(c.listKey, c.idKey, 0, 20),
                                        results(c.listKey, c.idKey, c.secondFirst, c.secondLast)})
            recorded->answerNext("search", page);
        auto s = openResults(record("hostile", c.tab == ResultTab::Posts ? 1 : 0));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->shownKey(), c.tab);
        ASSERT_TRUE(offersMore(*s));
        ASSERT_TRUE(pullNextPage(*s));
        std::set<std::string> ids;
        for (const core::Value& r : s->records(c.tab).items()) ids.insert(r[c.idKey].stringValue());
        EXPECT_EQ(ids.size(), c.listed);
        EXPECT_EQ(s->records(c.tab).size(), c.listed);
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *s->table(c.tab)));
        const std::string tree = ui::dumpViewTree(*s->table(c.tab));
        EXPECT_NE(tree.find("Hostile 0"), std::string::npos) << tree;
        // The last row is the last new result.
        ui::TableView& table = *s->table(c.tab);
        const int sections = table.numberOfSections();
        int rows = 0;
        for (int i = 0; i < sections; ++i) rows += table.numberOfRowsInSection(i);
        EXPECT_EQ(size_t(rows), c.listed);
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(SearchScreensTest, PostsTabFirstVisitIsSavedOnceAndSearchesPosts) {
    loginAs("demo", "demo");
    setAdvanced(false);
    auto s = openResults(record("twenty"));
    ASSERT_NE(s, nullptr);
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(showTab(*s, "Posts"));
        EXPECT_EQ(s->shownKey(), ResultTab::Posts);
        ASSERT_TRUE(showTab(*s, "Topics"));
        EXPECT_EQ(s->shownKey(), ResultTab::Topics);
    }
    const core::Value saved = search::loadSavedSearches();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], record("twenty", 1));
    EXPECT_EQ(logged("search_post").size(), 1u);
    EXPECT_EQ(s->records(ResultTab::Posts).size(), 20u);
    // The saved search opens on the Posts tab.
    auto again = openResults(saved[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->shownKey(), ResultTab::Posts);
    EXPECT_EQ(logged("search_post").size(), 2u);
}

TEST_F(SearchScreensTest, RowsAndForumHeadersAsShown) {
    loginAs("demo", "demo");
    setAdvanced(false);
    auto s = openResults(record("fortyfive"));
    ASSERT_NE(s, nullptr);
    const std::string dump = screen->window().dumpTree();
    // The data file's own topics first, then generated runs of one board.
    for (const char* text : {"@ Moderated Forum", "Everything allowed", "Locked deleted approved"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    ui::TableView* t = s->table(ResultTab::Topics);
    ASSERT_NE(t, nullptr);
    // A row further down, as it shows once scrolled to.
    auto header = s->tableViewViewForHeaderInSection(*t, 8);
    ASSERT_NE(header, nullptr);
    EXPECT_NE(ui::dumpViewTree(*header).find("@ Board 03"), std::string::npos) << ui::dumpViewTree(*header);
    EXPECT_EQ(s->tableViewViewForHeaderInSection(*t, 10), nullptr);
    auto cell = s->tableViewCellForRowAtIndexPath(*t, ui::IndexPath{8, 0});
    ASSERT_NE(cell, nullptr);
    const std::string row = ui::dumpViewTree(*cell);
    for (const char* text : {"Result 8 for fortyfive", "Text of result 8 about fortyfive", "user1"})
        EXPECT_NE(row.find(text), std::string::npos) << text << "\n" << row;
    // Headers only where the forum changes.
    std::vector<bool> headers;
    for (int i = 0; i < 12; ++i) headers.push_back(s->tableViewHeightForHeaderInSection(*t, i) > 0);
    EXPECT_EQ(headers, (std::vector<bool>{true, false, false, false, false, false, false, true, true, true, false,
                                          false}));
}

// The advanced form's "Only In" row opens the forum picker; the forum found
// there by its name becomes the form's filter: the row names it, the search
// sent carries its id and the results show under that forum's header.
TEST_F(SearchScreensTest, TheForumChosenInThePickerFiltersTheSearch) {
    loginAs("demo", "demo");
    setAdvanced(true);
    moderation::installDialogs();
    // The picker fetches the forum tree afresh (the cache is the forum's address).
    ZBCacheManager::sharedInstance().ClearLongTermCache();
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(typeKeywords(*form, "twenty"));
    ASSERT_TRUE(tapMode(*form, true));
    ui::TableView& table = *form->table();
    finishUpdates(table);
    auto onlyIn = [&] {
        screen->runTurn();
        auto cell = form->tableViewCellForRowAtIndexPath(table, ui::IndexPath{3, 0});
        return cell ? ui::dumpViewTree(*cell) : std::string();
    };
    EXPECT_NE(onlyIn().find("\"All Categories\""), std::string::npos) << onlyIn();

    ASSERT_TRUE(tapRow(table, ui::IndexPath{3, 0})) << screen->window().dumpTree();
    moderation::ZBMoveController* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = forumtest::loadedMovePicker(*form)) && core::liveWorkers() == 0; }))
        << screen->window().dumpTree();
    screen->runTurn();
    const std::string bar = ui::dumpViewTree(picker->navigationController()->navigationBar());
    for (const char* text : {"Advanced Search Filtering", "Only In", "Reset"})
        EXPECT_NE(bar.find(text), std::string::npos) << text << "\n" << bar;
    EXPECT_EQ(logged("get_forum").size(), 1u);
    // Found by a part of its name typed in its search field, and tapped.
    ASSERT_TRUE(typeInPickerSearch(*picker, "arch"));
    ASSERT_EQ(picker->table()->numberOfRowsInSection(0), 1) << ui::dumpViewTree(*picker->table());
    EXPECT_NE(ui::dumpViewTree(*picker->table()).find("\"Archive\""), std::string::npos);
    ASSERT_TRUE(tapRow(*picker->table(), ui::IndexPath{0, 0})) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return form->presentedViewController() == nullptr; })) << screen->window().dumpTree();
    screen->advance(0.5);
    ASSERT_TRUE(form->filterForum());
    EXPECT_EQ(form->filterForum()->forumID, "31");
    EXPECT_NE(onlyIn().find("\"Archive\""), std::string::npos) << onlyIn();

    auto results = tapGo();
    ASSERT_NE(results, nullptr);
    const std::vector<std::string> sent = logged("search");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("\"forumid\":\"31\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("\"page\":1"), std::string::npos) << sent[0];
    // Every result lies in that forum: one header, naming it.
    const core::Value& topics = results->records(ResultTab::Topics);
    ASSERT_EQ(topics.size(), 20u);
    for (const core::Value& r : topics.items())
        EXPECT_EQ(r["forum_id"].isData() ? std::string(r["forum_id"].bytes()) : r["forum_id"].stringValue(), "31");
    const std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("\"@ Archive\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Result 0 for twenty\""), std::string::npos) << dump;
    ui::TableView& shown = *results->table(ResultTab::Topics);
    for (int i = 1; i < 20; ++i) EXPECT_EQ(results->tableViewHeightForHeaderInSection(shown, i), 0) << i;
    ZBCacheManager::sharedInstance().ClearLongTermCache();
}

TEST_F(SearchScreensTest, TheBusyLabelFollowsATurnWhileASearchRuns) {
    loginAs("demo", "demo");
    setAdvanced(false);
    shell::displayGlobals().landscape = true;
    auto s = openResults(record("twenty"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->records(ResultTab::Topics).size(), 20u);
    auto busyLabel = [&] { return dynamic_cast<KXActivityLabel*>(s->view()->viewWithTag(shell::kActivityLabelViewTag)); };
    auto titleWidth = [&] {
        auto cell = s->tableViewCellForRowAtIndexPath(*s->table(ResultTab::Topics), ui::IndexPath{0, 0});
        ui::View* title = cell ? cell->contentView().viewWithTag(forums::kTopicTitleTag) : nullptr;
        return title ? title->frame().size.width : -1.0;
    };
    const double portraitTitle = titleWidth();
    ASSERT_GT(portraitTitle, 0);

    // The forum holds its answer: the search runs while the screen turns.
    ASSERT_TRUE(control(R"({"action": "queue", "method": "search_topic", "hold": "turning"})"));
    ASSERT_TRUE(tapRightButton());
    ASSERT_TRUE(waitUntil([&] { return busyLabel() != nullptr && s->isSearching(ResultTab::Topics); }));
    struct Turn {
        int orientation;
        double width;
    };
    // Each way round the label spans the width, centred on the screen's height.
    for (const Turn& t : {Turn{3, 480}, Turn{1, 320}, Turn{4, 480}}) {
        SCOPED_TRACE(t.orientation);
        ASSERT_TRUE(screen->rotate(t.orientation));
        screen->advance(0.5);
        EXPECT_EQ(s->isPortrait(), t.width == 320);
        EXPECT_TRUE(s->isSearching(ResultTab::Topics));
        KXActivityLabel* label = busyLabel();
        ASSERT_NE(label, nullptr) << screen->window().dumpTree();
        EXPECT_EQ(label->text(), "Searching twenty...");
        const ui::Rect frame = label->frame();
        EXPECT_EQ(frame.origin.x, 0);
        EXPECT_EQ(frame.size.width, t.width);
        EXPECT_EQ(frame.origin.y, s->view()->bounds().size.height / 2 - 90);
        EXPECT_EQ(s->view()->bounds().size.width, t.width);
        // One label, and the user sees it.
        const std::string dump = screen->window().dumpTree();
        const size_t first = dump.find("KXActivityLabel (");
        ASSERT_NE(first, std::string::npos) << dump;
        EXPECT_EQ(dump.find("KXActivityLabel (", first + 1), std::string::npos) << dump;
        const std::string line = dump.substr(first, dump.find('\n', first) - first);
        EXPECT_NE(line.find("\"Searching twenty...\""), std::string::npos) << line;
        // The rows held are rebuilt at the new width.
        EXPECT_EQ(titleWidth(), portraitTitle + (t.width - 320));
    }

    // The answer takes the label away; the rows stay laid out for landscape.
    ASSERT_TRUE(control(R"({"action": "release", "gate": "turning"})"));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(busyLabel(), nullptr);
    EXPECT_EQ(screen->window().dumpTree().find("KXActivityLabel"), std::string::npos);
    EXPECT_EQ(s->records(ResultTab::Topics).size(), 20u);
    EXPECT_EQ(titleWidth(), portraitTitle + 160);
    // A later turn brings no label back.
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(0.5);
    EXPECT_EQ(busyLabel(), nullptr);
    EXPECT_EQ(titleWidth(), portraitTitle);
}

TEST_F(SearchScreensTest, ModeratingAResultChangesTheRowItNames) {
    loginAs("mod", "mod");
    setAdvanced(false);
    auto s = openResults(record("twenty"));
    ASSERT_NE(s, nullptr);
    // The menu of the first result (topic 3001) from its row's detail button,
    // then another row opened before the answer comes.
    ASSERT_TRUE(tapDetailButton(*s->table(ResultTab::Topics), ui::IndexPath{0, 0})) << screen->window().dumpTree();
    ui::ActionSheet* sheet = s->moderationSheet();
    ASSERT_NE(sheet, nullptr) << screen->window().dumpTree();
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"Delete", "Approve", "Lock", "Stick", "Move", "Ban User", "Cancel"}));
    ASSERT_TRUE(control(R"({"action": "queue", "method": "m_close_topic", "hold": "locking"})"));
    ASSERT_TRUE(tapText("Lock"));
    ASSERT_TRUE(waitUntil([&] { return ui::frontAlertOrSheet(screen->window()) == nullptr; }));
    // The screen takes no touch while "Locking Thread..." shows, so the
    // other row is opened through the screen's own call.
    s->openResult(5);  // another row becomes the last tapped
    nav()->popToViewController(s.get(), false);
    ASSERT_TRUE(control(R"({"action": "release", "gate": "locking"})"));
    ASSERT_TRUE(waitUntil([&] {
        return s->records(ResultTab::Topics)[0]["is_closed"] == core::Value("1") && core::liveWorkers() == 0;
    })) << screen->window().dumpTree();
    EXPECT_EQ(logged("m_close_topic"), (std::vector<std::string>{"[\"3001\",2]"}));
    EXPECT_FALSE(s->records(ResultTab::Topics)[5].has("is_closed"));
}

TEST_F(SearchScreensTest, AnUnreadResultOpensItsThreadAndReadsAsRead) {
    loginAs("demo", "demo");
    setAdvanced(false);
    auto s = openResults(record("twenty"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->records(ResultTab::Topics)[0]["new_post"].boolValue());
    ASSERT_TRUE(tapRow(*s->table(ResultTab::Topics), ui::IndexPath{0, 0}));
    EXPECT_EQ(s->records(ResultTab::Topics)[0]["new_post"], core::Value("0"));
    // The record itself never carries the words: the opened copy does.
    EXPECT_FALSE(s->records(ResultTab::Topics)[0].has("highlight_string"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != s.get() && core::liveWorkers() == 0; }));
    auto* page = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), "ZBPageController");
    // The row shows the read badge at once.
    nav()->popToViewController(s.get(), false);
    auto cell = s->tableViewCellForRowAtIndexPath(*s->table(ResultTab::Topics), ui::IndexPath{0, 0});
    EXPECT_NE(ui::dumpViewTree(*cell).find("badge=outlined"), std::string::npos) << ui::dumpViewTree(*cell);
}

// A search the forum refuses (its fault 21): the member is logged in again
// and the search asked once more; refused again, the alert of that fault
// shows and the results screen stays empty.
TEST_F(SearchScreensTest, ASearchTheForumRefusesEndsInAnAlert) {
    loginAs("demo", "demo");
    setAdvanced(false);
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(typeKeywords(*form, "refused"));
    ASSERT_TRUE(tapRightButton());
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && core::liveWorkers() == 0; }))
        << screen->window().dumpTree();
    const std::string alert = ui::dumpViewTree(*topAlert());
    for (const char* text : {"\"User Error\"", "\"Only login user can request this feature\""})
        EXPECT_NE(alert.find(text), std::string::npos) << text << "\n" << alert;
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"answer": 0}])"));
    auto* results = dynamic_cast<ZBNewSearchResultViewController*>(nav()->topViewController());
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(settled(*results));
    EXPECT_TRUE(results->records(ResultTab::Topics).empty());
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(logged("search_topic").size(), 2u);
}

TEST_F(SearchScreensTest, FormSavesEachSearchOnceAndNeedsThreeCharacters) {
    loginAs("demo", "demo");
    setAdvanced(false);
    auto form = std::dynamic_pointer_cast<search::ZBNewSearchController>(shell::makeScreen("ZBNewSearchController"));
    ASSERT_NE(form, nullptr);
    show(form);
    auto go = form->navigationItem().rightBarButtonItem();
    ASSERT_NE(go, nullptr);
    // Typed a key at a time, then one taken back.
    struct Key {
        const char* step;
        const char* shown;
        bool enabled;
    };
    const Key keys[] = {{R"({"type": "a"})", "a", false},
                        {R"({"type": "b"})", "ab", false},
                        {R"({"type": "c"})", "abc", true},
                        {R"({"key": "Backspace"})", "ab", false}};
    ASSERT_TRUE(tapField(*form, search::ZBNewSearchController::kKeywordFieldTag));
    for (const Key& k : keys) {
        ASSERT_TRUE(shelltest::playSteps(*screen, std::string("[") + k.step + "]"));
        EXPECT_EQ(go->isEnabled(), k.enabled) << k.shown;
        EXPECT_NE(screen->window().dumpTree().find(std::string("\"") + k.shown + "\""), std::string::npos) << k.shown;
    }
    // Return with two characters: nothing.
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"key": "Return"}])"));
    EXPECT_EQ(nav()->topViewController(), form.get());
    const std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("Advanced Search Options are not available in this forum."), std::string::npos) << dump;

    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(searchFromForm(*form, "twenty"), nullptr);
        nav()->popViewController(false);
        screen->advance(0.5);
    }
    EXPECT_EQ(search::loadSavedSearches().size(), 1u);
    EXPECT_EQ(form->savedSearches().size(), 1u);
    EXPECT_NE(screen->window().dumpTree().find("Saved Searches"), std::string::npos);
    ASSERT_TRUE(deleteSaved(*form, 0));
    finishUpdates(*form->table());
    EXPECT_EQ(search::loadSavedSearches().size(), 0u);
    EXPECT_NE(screen->window().dumpTree().find("Advanced Search Options are not available"), std::string::npos);
}

// The forum picked in a search form goes out with that form's searches, its
// id as the forum sent it; a form made later (as entering a forum makes the
// Search tab anew) starts with every forum, whatever an earlier form picked.
TEST_F(SearchScreensTest, TheForumFilterGoesOutAsTheTextThePickerHandedBack) {
    loginAs("demo", "demo");
    setAdvanced(true);
    moderation::installDialogs();
    // The forum tree the picker offers: ids as three forums may send them.
    auto node = [](core::Value id, const char* name) {
        return core::Value{{"forum_id", std::move(id)}, {"forum_name", core::Value::data(name)}};
    };
    const forums::ForumLists lists = forums::buildForumLists(
        core::Value(std::vector<core::Value>{node(core::Value("0031"), "Board"), node(core::Value("f-12"), "Garden"),
                                             node(core::Value(int64_t(31)), "Archive")}),
        forums::LinkForums::Leave);
    ASSERT_TRUE(forums::storeForumLists(lists, ForumRef::current()).ok());
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(tapMode(*form, true));
    finishUpdates(*form->table());
    auto onlyIn = [&] {
        screen->runTurn();
        auto cell = form->tableViewCellForRowAtIndexPath(*form->table(), ui::IndexPath{3, 0});
        return cell ? ui::dumpViewTree(*cell) : std::string();
    };
    // Taps "Only In" and the forum of that name in the picker.
    auto pick = [&](const char* name) {
        ASSERT_TRUE(tapRow(*form->table(), ui::IndexPath{3, 0})) << screen->window().dumpTree();
        moderation::ZBMoveController* picker = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (picker = forumtest::loadedMovePicker(*form)) && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        ASSERT_TRUE(typeInPickerSearch(*picker, name));
        ASSERT_EQ(picker->table()->numberOfRowsInSection(0), 1) << ui::dumpViewTree(*picker->table());
        ASSERT_TRUE(tapRow(*picker->table(), ui::IndexPath{0, 0})) << screen->window().dumpTree();
        ASSERT_TRUE(waitUntil([&] { return form->presentedViewController() == nullptr; }));
        screen->advance(0.5);
    };
    struct Case {
        const char* name;  // the forum tapped in the picker
        const char* sent;  // the search's forumid and the saved record's forumID
    };
    // Leading zeros and letters stay; a number reads as its decimal text.
    const Case cases[] = {{"Board", "0031"}, {"Garden", "f-12"}, {"Archive", "31"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        pick(c.name);
        EXPECT_NE(onlyIn().find(std::string("\"") + c.name + "\""), std::string::npos) << onlyIn();
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        ASSERT_NE(searchFromForm(*form, "twenty"), nullptr);
        const std::vector<std::string> calls = logged("search");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find(std::string("\"forumid\":\"") + c.sent + "\""), std::string::npos) << calls[0];
        const core::Value saved = search::loadSavedSearches();
        ASSERT_GE(saved.size(), 1u);
        EXPECT_EQ(saved[0]["forumID"], core::Value(c.sent));
        EXPECT_EQ(saved[0]["forumName"], core::Value(c.name));
        nav()->popViewController(false);
        screen->advance(0.5);
    }

    // A new form: every forum, and its search names none.
    nav()->popToRootViewController(false);
    screen->advance(0.5);
    form = showForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(tapMode(*form, true));
    finishUpdates(*form->table());
    EXPECT_NE(onlyIn().find("\"All Categories\""), std::string::npos) << onlyIn();
    ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    ASSERT_NE(searchFromForm(*form, "forty"), nullptr);
    const std::vector<std::string> calls = logged("search");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].find("forumid"), std::string::npos) << calls[0];
}

TEST_F(SearchScreensTest, SwitchingModesAndDeletingFadeSectionsInAndOut) {
    loginAs("demo", "demo");
    setAdvanced(true);
    core::Value saved = core::Value::array();
    saved.push(record("twenty"));
    saved.push(record("forty"));
    search::storeSavedSearches(saved);
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    ui::TableView& table = *form->table();
    auto dump = [&] { return screen->window().dumpTree(); };
    // Each step: what the form does, then the sections, texts shown and not shown.
    struct Step {
        const char* what;
        std::function<void()> act;
        int sections;
        std::vector<const char*> shown, gone;
    };
    const Step steps[] = {
        {"advanced from the saved list", [&] { EXPECT_TRUE(tapMode(*form, true)); }, 5,
         {"\"Search By Title\"", "\"Only In\"", "\"Posted by\"", "\"All Categories\""},
         {"\"Saved Searches\"", "\"twenty\""}},
        {"back to the saved list", [&] { EXPECT_TRUE(tapMode(*form, false)); }, 3, {"\"Saved Searches\"", "\"twenty\""},
         {"\"Posted by\"", "\"Only In\""}},
        {"one saved search deleted", [&] { EXPECT_TRUE(deleteSaved(*form, 0)); }, 3, {"\"Saved Searches\"", "\"forty\""},
         {"\"twenty\""}},
        {"the last one deleted", [&] { EXPECT_TRUE(deleteSaved(*form, 0)); }, 2, {"\"There is no Saved Searches.\""},
         {"\"Saved Searches\"", "\"forty\""}},
        {"advanced from the empty list", [&] { EXPECT_TRUE(tapMode(*form, true)); }, 5, {"\"Posted by\""},
         {"\"There is no Saved Searches.\""}},
        {"back to the empty list", [&] { EXPECT_TRUE(tapMode(*form, false)); }, 2, {"\"There is no Saved Searches.\""},
         {"\"Posted by\""}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(table.isAnimatingUpdates());  // faded, not redrawn at once
        EXPECT_EQ(table.numberOfSections(), step.sections);
        finishUpdates(table);
        const std::string shown = dump();
        for (const char* text : step.shown) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
        for (const char* text : step.gone) EXPECT_EQ(shown.find(text), std::string::npos) << text << "\n" << shown;
    }
    EXPECT_EQ(search::loadSavedSearches().size(), 0u);
}

TEST_F(SearchScreensTest, TheFormLaysItselfOutForEachOrientation) {
    loginAs("demo", "demo");
    setAdvanced(true);
    shell::displayGlobals().landscape = true;
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(typeKeywords(*form, "twenty"));
    ASSERT_TRUE(tapMode(*form, true));
    finishUpdates(*form->table());
    // The keyword field is W - 35 wide, the mode switch W - 16.
    struct Turn {
        int orientation;
        bool portrait;
        const char* field;
        const char* control;
    };
    const Turn turns[] = {
        {1, true, "(10,10,285,24)", "(8,0,304,46)"},
        {3, false, "(10,10,445,24)", "(8,0,464,46)"},
        {1, true, "(10,10,285,24)", "(8,0,304,46)"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.orientation);
        if (screen->window().orientation() != t.orientation) {
            ASSERT_TRUE(screen->rotate(t.orientation));
        }
        screen->advance(0.5);
        EXPECT_EQ(form->isPortrait(), t.portrait);
        const std::string dump = screen->window().dumpTree();
        EXPECT_NE(dump.find(std::string("TextField ") + t.field), std::string::npos) << dump;
        EXPECT_NE(dump.find(std::string("SegmentedControl ") + t.control), std::string::npos) << dump;
        // The title keeps the words.
        EXPECT_NE(dump.find("Search \\\"twenty\\\""), std::string::npos) << dump;
    }
}

TEST_F(SearchScreensTest, ATapOutsideTheFieldsPutsTheKeyboardAway) {
    loginAs("demo", "demo");
    setAdvanced(true);
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    // No saved searches: the keyboard comes up in the keyword field at once.
    auto* keywords = dynamic_cast<ui::TextField*>(form->table()->viewWithTag(search::ZBNewSearchController::kKeywordFieldTag));
    ASSERT_NE(keywords, nullptr);
    EXPECT_TRUE(keywords->isFirstResponder()) << screen->window().dumpTree();
    const gfx::Point outside(160, 400);  // below the form's rows
    screen->tap(outside);
    screen->advance(0.3);
    EXPECT_FALSE(keywords->isFirstResponder());
    EXPECT_EQ(screen->window().dumpTree().find("first-responder"), std::string::npos) << screen->window().dumpTree();
    // The author field of the advanced rows, likewise.
    ASSERT_TRUE(tapMode(*form, true));
    finishUpdates(*form->table());
    form->table()->scrollToRowAtIndexPath(ui::IndexPath{4, 0}, ui::TableViewScrollPosition::Bottom, false);
    screen->advance(0.3);
    auto* author = dynamic_cast<ui::TextField*>(form->table()->viewWithTag(search::ZBNewSearchController::kAuthorFieldTag));
    ASSERT_NE(author, nullptr) << screen->window().dumpTree();
    ASSERT_TRUE(tapField(*form, search::ZBNewSearchController::kAuthorFieldTag));
    const std::optional<gfx::Rect> header = shell::findTextOnScreen(screen->window(), "Posted by");
    ASSERT_TRUE(header.has_value()) << screen->window().dumpTree();
    screen->tap(gfx::Point(header->x() + 5, header->y() + header->height() / 2));
    screen->advance(0.3);
    EXPECT_FALSE(author->isFirstResponder());
    form->table()->scrollToRowAtIndexPath(ui::IndexPath{0, 0}, ui::TableViewScrollPosition::Top, false);
    screen->advance(0.3);
    // A tap in a field still gives it the keyboard.
    const ui::Rect inField = keywords->convertRectTo(keywords->bounds(), nullptr);
    screen->tap(gfx::Point(inField.x() + 20, inField.y() + 10));
    screen->advance(0.3);
    EXPECT_TRUE(keywords->isFirstResponder()) << screen->window().dumpTree();
}

TEST_F(SearchScreensTest, TheSearchTabHasItsPicture) {
    loginAs("demo", "demo");
    auto form = showForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tabBarItem().title(), "Search");
    EXPECT_FALSE(form->tabBarItem().image().isNull());
}

}  // namespace
