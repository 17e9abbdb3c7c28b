// Moderating post results end to end against the moderation forum's search
// data in process, on the manual clock, as its moderator: each action from a post row's menu reaches the forum (topic
// actions with the post's topic), and its result shows on the row and in the
// row's next menu; a delete searches again and the forum's answer shows the
// post deleted. Moving a post goes through the forum picker, which names the
// post's author and asks the new topic's title; the search runs again and
// shows the post in its new topic. A refusal and a fault change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cells/TopicCells.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation_test_support.h"
#include "search_test_support.h"
#include "search/SearchQueries.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using search::ResultTab;
using search::ZBNewSearchResultViewController;

class SearchModerationTest : public searchtest::SearchFixture<modtest::ModerationTest> {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        SearchFixture::SetUp();
        setAdvanced(false);
        // The picker keeps the forum tree under the forum's address: none
        // is left from another test.
        ZBCacheManager::sharedInstance().ClearLongTermCache();
    }
    void TearDown() override {
        ZBCacheManager::sharedInstance().ClearLongTermCache();
        SearchFixture::TearDown();
    }
    // The results of a plain search of posts, shown.
    std::shared_ptr<ZBNewSearchResultViewController> openPosts() {
        core::Value record = core::Value::dict();
        record.set("str", core::Value("post"));
        record.set("type", core::Value(int64_t(1)));
        return openResults(record);
    }
    // A row's menu, opened with a tap on the row's detail button.
    ::testing::AssertionResult openMenu(ZBNewSearchResultViewController& s, int row) {
        if (!tapDetailButton(*s.table(ResultTab::Posts), ui::IndexPath{row, 0}) || !s.moderationSheet())
            return ::testing::AssertionFailure() << "no menu for row " << row << "\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }
    // The menu's entries of a row, the menu closed again with its Cancel.
    std::vector<std::string> menuOf(ZBNewSearchResultViewController& s, int row) {
        if (!openMenu(s, row)) return {};
        std::vector<std::string> out = modtest::sheetEntries(*s.moderationSheet());
        EXPECT_TRUE(tapText("Cancel"));
        screen->advance(0.3);
        return out;
    }
    // The entry tapped in a row's menu.
    void choose(ZBNewSearchResultViewController& s, int row, const std::string& entry) {
        ASSERT_TRUE(openMenu(s, row));
        ASSERT_TRUE(tapText(entry));
        screen->advance(0.3);
    }
    // The view tree of a shown row, as the table holds it.
    std::string rowDump(ZBNewSearchResultViewController& s, int row) {
        screen->advance(0.1);
        auto cell = s.tableViewCellForRowAtIndexPath(*s.table(ResultTab::Posts), ui::IndexPath{row, 0});
        return cell ? ui::dumpViewTree(*cell) : std::string();
    }
    bool greyed(ZBNewSearchResultViewController& s, int row) {
        auto cell = s.tableViewCellForRowAtIndexPath(*s.table(ResultTab::Posts), ui::IndexPath{row, 0});
        auto* excerpt = cell ? dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(forums::kTopicPreviewTag))
                             : nullptr;
        return excerpt && excerpt->font().isItalic();
    }
    // The forum picker presented over the screen, once it shows the forums.
    moderation::ZBMoveController* shownPicker(ZBNewSearchResultViewController& s) {
        moderation::ZBMoveController* picker = nullptr;
        const bool shown = waitUntil([&] {
            picker = forumtest::loadedMovePicker(s);
            return picker && picker->table() != nullptr;
        });
        return shown ? picker : nullptr;
    }
    // "Move" tapped in a row's menu, the forum's row tapped in the picker and
    // the new topic's title typed ("OK"); the picker's rows as the user saw them.
    ::testing::AssertionResult moveThroughPicker(ZBNewSearchResultViewController& s, int row,
                                                 const std::string& forumID, const std::string& title,
                                                 std::string* pickerDump = nullptr, std::string* preset = nullptr,
                                                 std::string* pickerBar = nullptr) {
        if (auto opened = openMenu(s, row); !opened) return opened;
        if (auto tapped = tapText("Move"); !tapped) return tapped;
        moderation::ZBMoveController* picker = shownPicker(s);
        if (!picker) return ::testing::AssertionFailure() << "no forum picker\n" << screen->window().dumpTree();
        screen->runTurn();
        if (pickerDump) *pickerDump = ui::dumpViewTree(*picker->table());
        if (pickerBar && picker->navigationController())
            *pickerBar = ui::dumpViewTree(picker->navigationController()->navigationBar());
        const auto& shown = picker->forums();
        const auto at = std::find_if(shown.begin(), shown.end(), [&](const auto& f) { return f.id == forumID; });
        if (at == shown.end()) return ::testing::AssertionFailure() << "the picker lists no forum " << forumID;
        // The row of that forum in the lettered sections.
        int left = int(at - shown.begin());
        ui::IndexPath path{-1, -1};
        const auto sections = picker->sections();
        for (size_t i = 0; i < sections.size() && path.section < 0; ++i) {
            if (left < sections[i].second) path = ui::IndexPath{int(i), left};
            left -= sections[i].second;
        }
        if (!tapRow(*picker->table(), path))
            return ::testing::AssertionFailure() << "the picker shows no row for " << forumID;
        if (!waitForAlert("New Topic Title"))
            return ::testing::AssertionFailure() << "no title asked\n" << screen->window().dumpTree();
        if (preset && topAlert()->textFieldAtIndex(0)) *preset = topAlert()->textFieldAtIndex(0)->text();
        if (!answer(1, title)) return ::testing::AssertionFailure() << "the title prompt stayed";
        return ::testing::AssertionSuccess();
    }
    static std::string flag(const core::Value& record, const char* key) {
        const core::Value& v = record[key];
        return v.isData() ? std::string(v.bytes()) : v.stringValue();
    }
};

TEST_F(SearchModerationTest, EachPostResultShowsOnItsRowAndInItsMenu) {
    auto s = openPosts();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->shownKey(), ResultTab::Posts);
    // The forum's own posts first: 9301 by alice and 9302 by bob, both in topic 3020.
    const core::Value& posts = s->records(ResultTab::Posts);
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(flag(posts[0], "post_id"), "9301");
    EXPECT_EQ(flag(posts[1], "post_id"), "9302");
    EXPECT_EQ(menuOf(*s, 0), (std::vector<std::string>{"Delete", "Approve", "Lock", "Stick", "Move", "Ban User",
                                                       "Cancel"}));
    EXPECT_EQ(rowDump(*s, 0).find("picture=lock"), std::string::npos);

    struct Step {
        int row;
        const char* entry;
        const char* method;
        const char* sent;  // the start of the parameters sent
        const char* key;   // the record's key that changed, and its value on every post of...
        const char* value;
        const char* menuEntry;  // ...and what the row's menu offers then in the entry's place
    };
    const Step steps[] = {
        {0, "Lock", "m_close_topic", "[\"3020\",2", "is_closed", "1", "Unlock"},
        {1, "Stick", "m_stick_topic", "[\"3020\",1", "is_sticky", "1", "Unstick"},
        {0, "Approve", "m_approve_post", "[\"9301\",1", "is_approved", "1", "Unapprove"},
        {0, "Unapprove", "m_approve_post", "[\"9301\",2", "is_approved", "0", "Approve"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        const size_t before = calls(step.method).size();
        choose(*s, step.row, step.entry);
        ASSERT_TRUE(waitUntil([&] { return flag(s->records(ResultTab::Posts)[size_t(step.row)], step.key) == step.value; }))
            << screen->window().dumpTree();
        ASSERT_TRUE(settled(*s));
        const std::vector<std::string> sent = calls(step.method);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().rfind(step.sent, 0), 0u) << sent.back();
        const std::vector<std::string> menu = menuOf(*s, step.row);
        EXPECT_NE(std::find(menu.begin(), menu.end(), step.menuEntry), menu.end()) << ::testing::PrintToString(menu);
    }
    // Lock and Stick name the topic: both of its posts show the marks.
    for (int row : {0, 1}) {
        const std::string dump = rowDump(*s, row);
        EXPECT_NE(dump.find("picture=lock"), std::string::npos) << dump;
        EXPECT_NE(dump.find("picture=sticky"), std::string::npos) << dump;
    }

    // A ban greys every post of that author and takes the entry from the menu.
    EXPECT_FALSE(greyed(*s, 0));
    choose(*s, 0, "Ban User");
    ASSERT_TRUE(waitForAlert("Ban \"alice\""));
    ASSERT_TRUE(answer(1, std::string("spam")));
    ASSERT_TRUE(waitForAlert("Also delete posts and threads started by alice?"));
    ASSERT_TRUE(answer(0));
    ASSERT_TRUE(waitUntil([&] { return flag(s->records(ResultTab::Posts)[0], "is_ban") == "1"; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(greyed(*s, 0));
    EXPECT_FALSE(greyed(*s, 1));
    EXPECT_EQ(menuOf(*s, 0), (std::vector<std::string>{"Undelete", "Approve", "Unlock", "Unstick", "Move", "Cancel"}));

    // Undeleted: the row is drawn plain again.
    choose(*s, 0, "Undelete");
    ASSERT_TRUE(waitUntil([&] { return flag(s->records(ResultTab::Posts)[0], "is_deleted") == "0"; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("m_undelete_post").back().rfind("[\"9301\"", 0), 0u);
    EXPECT_FALSE(greyed(*s, 0));

    // Searched again: the forum's answer knows the ban (no dialog for the
    // delete then), and deleting searches again and shows what the forum says.
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(ResultTab::Posts)));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(flag(s->records(ResultTab::Posts)[0], "is_ban"), "1");
    choose(*s, 0, "Delete");
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(answer(1));
    ASSERT_TRUE(waitUntil([&] { return calls("m_delete_post").size() == 1 && calls("search_post").size() >= 3; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("m_delete_post")[0].rfind("[\"9301\"", 0), 0u) << calls("m_delete_post")[0];
    EXPECT_EQ(flag(s->records(ResultTab::Posts)[0], "is_deleted"), "1");
    EXPECT_TRUE(greyed(*s, 0));
}

TEST_F(SearchModerationTest, ARefusalOrAFaultChangesNothing) {
    auto s = openPosts();
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* what;
        const char* script;  // the forum's scripted answer
        const char* entry;
        const char* method;
    };
    const Case cases[] = {
        {"refused", R"({"action": "queue", "method": "m_close_topic", "answer": {"result": false, "result_text": "Not now."}})",
         "Lock", "m_close_topic"},
        {"fault", R"({"action": "queue", "method": "m_approve_post", "fault": [5, "Busy."]})", "Approve",
         "m_approve_post"},
        {"move refused", R"({"action": "queue", "method": "m_move_post", "answer": {"result": false, "result_text": "Not now."}})",
         "Move", "m_move_post"},
        {"move fault", R"({"action": "queue", "method": "m_move_post", "fault": [5, "Busy."]})", "Move",
         "m_move_post"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const core::Value before = s->records(ResultTab::Posts);
        const std::string rowBefore = rowDump(*s, 0);
        const std::vector<std::string> menuBefore = menuOf(*s, 0);
        const size_t searches = calls("search_post").size();
        ASSERT_TRUE(control(c.script));
        if (std::string(c.entry) == "Move")
            ASSERT_TRUE(moveThroughPicker(*s, 0, "31", "Split off"));
        else
            choose(*s, 0, c.entry);
        ASSERT_TRUE(waitUntil([&] { return calls(c.method).size() == 1 && topAlert() != nullptr; }))
            << screen->window().dumpTree();
        ASSERT_TRUE(answer(0));
        ASSERT_TRUE(settled(*s));
        // Not searched again; the picker closed before it moved.
        EXPECT_EQ(calls("search_post").size(), searches);
        EXPECT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        EXPECT_EQ(s->records(ResultTab::Posts), before);
        EXPECT_EQ(rowDump(*s, 0), rowBefore);
        EXPECT_EQ(menuOf(*s, 0), menuBefore);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    }
}

TEST_F(SearchModerationTest, AMovedPostShowsInItsNewTopicOnceSearchedAgain) {
    auto s = openPosts();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->shownKey(), ResultTab::Posts);
    const core::Value& posts = s->records(ResultTab::Posts);
    ASSERT_GE(posts.size(), 2u);
    ASSERT_EQ(flag(posts[0], "post_id"), "9301");
    EXPECT_EQ(flag(posts[0], "topic_title"), "Posts to moderate");
    auto tableDump = [&] {
        screen->runTurn();
        return ui::dumpViewTree(*s->table(ResultTab::Posts));
    };
    EXPECT_EQ(tableDump().find("\"Split off\""), std::string::npos);
    const size_t searches = calls("search_post").size();

    // The picker names the post's author (not its text) in its title, lists
    // every forum a post can go to (the post's own forum too: it moves into a
    // new topic) and asks the title, preset with the post's topic.
    std::string pickerDump, preset, pickerBar;
    ASSERT_TRUE(moveThroughPicker(*s, 0, "31", "Split off", &pickerDump, &preset, &pickerBar));
    EXPECT_NE(pickerBar.find("Move alice's post to a new topic at:"), std::string::npos) << pickerBar;
    EXPECT_EQ(pickerBar.find("First post"), std::string::npos) << pickerBar;
    EXPECT_EQ(pickerBar.find("Select A Forum to Move"), std::string::npos) << pickerBar;
    for (const char* name : {"Archive", "Bin", "Lounge", "Moderated Forum"})
        EXPECT_NE(pickerDump.find(std::string("\"") + name + "\""), std::string::npos) << name << "\n" << pickerDump;
    EXPECT_EQ(pickerDump.find("\"General\""), std::string::npos) << pickerDump;  // a category, never a row
    EXPECT_EQ(preset, "Posts to moderate");

    // Moved: the picker has closed and the search runs again.
    ASSERT_TRUE(waitUntil([&] { return calls("m_move_post").size() == 1 && calls("search_post").size() > searches; }))
        << screen->window().dumpTree();
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
    EXPECT_EQ(calls("m_move_post"), std::vector<std::string>{R"(["9301","",{"base64":"Split off"},"31"])"});
    EXPECT_EQ(calls("search_post").size(), searches + 1);
    // The forum's answer: 9302 stays in its topic, 9301 heads the new one in Archive.
    const core::Value& after = s->records(ResultTab::Posts);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(flag(after[0], "post_id"), "9302");
    EXPECT_EQ(flag(after[0], "topic_title"), "Posts to moderate");
    EXPECT_EQ(flag(after[1], "post_id"), "9301");
    EXPECT_EQ(flag(after[1], "topic_title"), "Split off");
    EXPECT_EQ(flag(after[1], "forum_id"), "31");
    EXPECT_NE(flag(after[1], "topic_id"), "3020");
    // Shown: the new topic heads a section of its own after the old topic's.
    const std::string dump = tableDump();
    EXPECT_NE(dump.find("\"Split off\""), std::string::npos) << dump;
    ui::TableView& t = *s->table(ResultTab::Posts);
    auto header = [&](int section) {
        auto v = s->tableViewViewForHeaderInSection(t, section);
        return v ? ui::dumpViewTree(*v) : std::string();
    };
    EXPECT_NE(header(0).find("\"Posts to moderate\""), std::string::npos) << header(0);
    EXPECT_NE(header(1).find("\"Split off\""), std::string::npos) << header(1);
}

}  // namespace
