// A forum's hostile lengths in the topic list: a title and a preview of 64 KB
// without a single space show their row like any other topic.
#include <gtest/gtest.h>

#include <string>

#include "forum_screens_support.h"
#include "cells/TopicCells.h"
#include "forums/ZBTopicsController.h"
#include "shell/ZBTableView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;

class TopicLongTextsTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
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
