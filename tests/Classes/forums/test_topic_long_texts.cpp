// A forum's hostile lengths in the topic list: a title and a preview of 64 KB
// without a single space show their row like any other topic; reply counts
// of four digits and more keep room inside their badge, beside the title.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "count_badge_checks.h"
#include "forum_screens_support.h"
#include "cells/TopicCells.h"
#include "forums/ZBTopicsController.h"
#include "graphics/Text.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "shell_test_support.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;

class TopicLongTextsTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void TearDown() override {
        shelltest::backToAPhonesWindow(screen.get());
        TopicListsTest::TearDown();
    }
};

std::string spacelessTitle(size_t bytes) {
    std::string s;
    for (size_t i = 0; i < bytes; ++i) s += char('a' + i % 26);
    return s;
}

const ui::Label* cellLabel(ui::TableViewCell& cell, int tag) {
    return dynamic_cast<const ui::Label*>(cell.contentView().viewWithTag(tag));
}

}  // namespace

TEST_F(TopicLongTextsTest, SpacelessTitleOf64KBShowsItsRow) {
    const std::string title = spacelessTitle(64 * 1024);
    ASSERT_TRUE(control(R"({"method":"get_topic","answer":{"total_topic_num":2,"topics":[
        {"topic_id":"700","topic_title":{"$b64":")" + title + R"("},"short_content":{"$b64":")" + title + R"("},
         "topic_author_name":{"$b64":"longwinded"},"reply_number":3},
        {"topic_id":"701","topic_title":{"$b64":"A short neighbour"},"topic_author_name":{"$b64":"brief"}}]}})"));
    auto s = openTopicList(24, "Long texts");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->list(TopicList::Normal).size(), 2u);
    (void)screen->snapshot();  // laid out and drawn, as the user sees it

    // Both rows are on screen: the long one first, its neighbour below it.
    auto* table = s->table(TopicList::Normal);
    auto first = table->cellForRowAtIndexPath(ui::IndexPath(0, 0));
    auto second = table->cellForRowAtIndexPath(ui::IndexPath(0, 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(second->frame().y(), first->frame().maxY());
    const ui::Label* longTitle = cellLabel(*first, forums::kTopicTitleTag);
    ASSERT_NE(longTitle, nullptr);
    EXPECT_EQ(longTitle->text(), title);
    // Two lines of the title fill its 38 points, no more.
    const ui::Rect shown = longTitle->textRectForBounds(longTitle->bounds(), longTitle->numberOfLines());
    EXPECT_GT(shown.height(), 30);
    EXPECT_LE(shown.height(), 38);
    EXPECT_LE(shown.width(), longTitle->bounds().width());
    // The preview shows as much as a short preview's box holds.
    const ui::Label* preview = cellLabel(*first, forums::kTopicPreviewTag);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->frame().height(), 38);
    const ui::Label* neighbour = cellLabel(*second, forums::kTopicTitleTag);
    ASSERT_NE(neighbour, nullptr);
    EXPECT_EQ(neighbour->text(), "A short neighbour");

    // The dump of the window shows both rows' titles (a long text quoted by its start).
    const std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("\"" + title.substr(0, 80) + "\xE2\x80\xA6\""), std::string::npos) << dump.substr(0, 4000);
    EXPECT_NE(dump.find("\"A short neighbour\""), std::string::npos);
    EXPECT_NE(dump.find("\"longwinded\""), std::string::npos);
}

// Counts as large as a forum sends, each in a row of its own (a window of a
// tablet's height shows them all): each badge reads its count whole, with
// room on each side, and ends left of its title.
TEST_F(TopicLongTextsTest, LargeReplyCountsKeepRoomInsideTheirBadgeBesideTheTitle) {
    const auto& cases = forumtest::kLargeCounts;
    std::string topics;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i) topics += ",";
        topics += R"({"topic_id":")" + std::to_string(800 + i) + R"(","topic_title":{"$b64":"Count )" +
                  std::to_string(i) + R"("},"topic_author_name":{"$b64":"counter"},"reply_number":)" +
                  std::to_string(cases[i].replies) + "}";
    }
    ASSERT_TRUE(control(R"({"method":"get_topic","answer":{"total_topic_num":)" + std::to_string(std::size(cases)) +
                        R"(,"topics":[)" + topics + "]}}"));
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    ASSERT_TRUE(play(player, R"([{"resize": [800, 1100]}])"));
    auto s = openTopicList(24, "Large counts");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->list(TopicList::Normal).size(), std::size(cases));
    (void)screen->snapshot();  // laid out and drawn, as the user sees it

    auto* table = s->table(TopicList::Normal);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].replies);
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath(0, int(i)));
        ASSERT_NE(cell, nullptr);
        const auto* count = dynamic_cast<const ui::Label*>(cell->contentView().viewWithTag(forums::kTopicCountTag));
        ASSERT_NE(count, nullptr);
        forumtest::expectCountBadgeFits(ui::dumpViewTree(*cell), "forums::TopicBadgeView", "Count [0-9]+", *count,
                                        cases[i]);
    }
}
