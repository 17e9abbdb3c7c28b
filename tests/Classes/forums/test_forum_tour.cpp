// The forum lists' tour (scripts/tour-forums.json) against the demo forum:
// the guest screen by category and by name, a forum opened (its tab strip
// walked to Stickies and back) and closed, the login form, and the forum
// index after the login.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "forum_screens_support.h"
#include "cells/TopicCells.h"
#include "forums/ZBTopicsController.h"
#include "graphics/Text.h"
#include "services/ShellState.h"
#include "shell/ScriptPlayer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class ForumTourTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
};

TEST_F(ForumTourTest, WalksTheDemoForum) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-forums.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    // What the forum entry does for a guest.
    ShellState::pushGuestViewController(nav()->viewControllers().front());
    screen->advance(0.5);
    shell::ScriptPlayer player(*screen, std::getenv("ZB_FORUM_TOUR_OUT") ? std::getenv("ZB_FORUM_TOUR_OUT") : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    // Every snapshot wrote a picture and a view tree.
    EXPECT_EQ(player.written().size(), 18u);
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };
    EXPECT_NE(dumpOf("forum-index-by-name").find("ZBCategoriesController"), std::string::npos);
    // Back from the Stickies tab, the topic rows are in the shown table again.
    const std::string again = dumpOf("guest-topic-list-again");
    for (const char* title : {"How do I attach a photo to a reply?", "Login keeps asking for my password"}) {
        EXPECT_NE(again.find(std::string("\"") + title + "\""), std::string::npos) << title << "\n" << again;
    }
    EXPECT_NE(again.find("\"Topics (4 of 4)\""), std::string::npos) << again;
    // A forum with children: the children's rows above its own topics.
    const std::string page = dumpOf("sub-forum-page");
    EXPECT_NE(page.find("screen=ZBSubForumsController"), std::string::npos) << page;
    EXPECT_NE(page.find("\"Plugins\""), std::string::npos) << page;
    EXPECT_NE(page.find("\"Building the reader from source\""), std::string::npos) << page;
}

// The demo forum's busiest forum as a guest sees it: three pages of topics,
// each row with the whole of its author, time, preview and reply count.
class DemoTopicListTest : public forumtest::TopicListsTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
};

TEST_F(DemoTopicListTest, EveryRowShowsItsAuthorTimePreviewAndReplyCountWhole) {
    auto s = openTopicList(5, "Off-Topic");
    ASSERT_NE(s, nullptr);
    int pages = 1;
    // The reader pulls up past the list's end until no page more is asked.
    auto asked = [&] { return loggedParams("get_topic").size(); };
    while (shelltest::pullUpAsksAPage(*screen, *s->table(forums::TopicList::Normal), asked)) {
        ASSERT_TRUE(topicListSettled(*s));
        ++pages;
    }
    EXPECT_EQ(pages, 3);
    const core::Value& list = s->list(forums::TopicList::Normal);
    const auto& cells = s->cells(forums::TopicList::Normal);
    ASSERT_EQ(list.size(), 60u);
    ASSERT_EQ(cells.size(), 60u);
    auto label = [](const ui::TableViewCell& cell, int tag) -> const ui::Label& {
        return dynamic_cast<const ui::Label&>(*cell.contentView().viewWithTag(tag));
    };
    auto whole = [](const ui::Label& l) {
        gfx::TextOptions one;
        one.width = l.frame().width();
        one.maxLines = 1;
        one.lineBreak = gfx::LineBreak::TruncateTail;
        return !gfx::TextLayout(l.text(), l.font(), one).isTruncated();
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        const core::Value& record = list[i];
        SCOPED_TRACE(forums::topicText(record, "topic_title"));
        const std::string name = forums::topicText(record, "topic_author_name");
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(label(*cells[i], forums::kTopicAuthorTag).text(),
                  record.has("topic_author_display_name") ? forums::topicText(record, "topic_author_display_name")
                                                           : name);
        const ui::Label& time = label(*cells[i], forums::kTopicTimeTag);
        EXPECT_FALSE(time.text().empty());
        EXPECT_TRUE(whole(time)) << time.text();
        EXPECT_FALSE(label(*cells[i], forums::kTopicPreviewTag).text().empty());
        EXPECT_EQ(label(*cells[i], forums::kTopicPreviewTag).text(), forums::topicText(record, "short_content"));
        const ui::Label& count = label(*cells[i], forums::kTopicCountTag);
        EXPECT_EQ(count.text(), std::to_string(record["reply_number"].integerValue()));
        EXPECT_TRUE(whole(count)) << count.text();
    }
    // What the screen shows: its rows with those texts.
    const std::string dump = screen->window().dumpTree();
    const auto rows = forumtest::topicRowsOfDump(dump);
    EXPECT_GE(rows.size(), 3u) << dump;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.author.empty()) << row.title;
        EXPECT_FALSE(row.time.empty()) << row.title;
        EXPECT_FALSE(row.preview.empty()) << row.title;
        EXPECT_FALSE(row.count.empty()) << row.title;
    }
}

}  // namespace
