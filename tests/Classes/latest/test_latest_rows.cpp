// The topic row as the Latest screen builds it: the latest post's author
// and time, reply counts, the prefix badge of a non-Latin prefix, the marks
// placed by the detail button, the read restyle in place, and the group and
// load-more rows.
#include <gtest/gtest.h>

#include "cells/TopicCells.h"
#include "core/Notifications.h"
#include "ui/Application.h"
#include "latest/LatestRows.h"
#include "shell/ScreenStyles.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace {

// Options shared by the tests here, returned by value: a test that needs another setting changes
// its own copy and leaves the others as they are.
forums::TopicCellOptions latestOptions() {
    forums::TopicCellOptions o;
    o.width = 320;
    o.postAuthorKeys = true;
    o.subscribeDetail = true;
    return o;
}

std::string labelText(ui::TableViewCell& cell, int tag) {
    auto* label = dynamic_cast<ui::Label*>(cell.contentView().viewWithTag(tag));
    return label ? label->text() : std::string("<none>");
}

// The lock and sticky marks share one tag, and viewWithTag would give a single view, so the direct
// subviews are walked instead. The frames come out in subview order, and callers rely on the lock
// coming before the sticky mark.
std::vector<ui::Rect> markFrames(ui::TableViewCell& cell) {
    std::vector<ui::Rect> out;
    for (const auto& v : cell.contentView().subviews())
        if (v->tag() == forums::kTopicMarkTag) out.push_back(v->frame());
    return out;
}

TEST(LatestRowsTest, ReplyCounts) {
    struct Case {
        core::Value replies;
        const char* shown;
    };
    // Each unit starts strictly above its limit and drops the remainder: 10000 stays whole while
    // 10001 becomes 10K, and 10000000 is still 10000K while 10000001 becomes 10M.
    const Case cases[] = {{core::Value(10000), "10000"},    {core::Value(10001), "10K"},
                          {core::Value(10000000), "10000K"}, {core::Value(10000001), "10M"},
                          {core::Value(), "0"}};
    for (const Case& c : cases) {
        core::Value record{{"topic_id", "1"}, {"topic_title", "T"}};
        // The null case leaves the key out of the record altogether, so the row must show "0" for
        // a topic without a reply count.
        if (!c.replies.isNull()) record.set("reply_number", c.replies);
        auto cell = forums::makeTopicCell(record, latestOptions());
        EXPECT_EQ(forums::replyCountText(c.replies.integerValue()), c.shown);
        // The row shows the list's text, in a larger unit only when the
        // widest badge could not hold it whole.
        EXPECT_EQ(labelText(*cell, forums::kTopicCountTag),
                  forums::topicCountBadge(c.replies.integerValue(), shell::topicRowStyle().countFont).text)
            << c.shown;
    }
}

TEST(LatestRowsTest, TheLatestPostsAuthorAndTime) {
    // The topic's starter is in the record too, so a row that took the wrong author would show
    // "bert".
    core::Value record{{"topic_id", "1"},
                       {"topic_title", "T"},
                       {"post_author_name", core::Value::data("anna")},
                       {"post_author_display_name", core::Value::data("Anna K.")},
                       {"topic_author_name", core::Value::data("bert")},
                       {"time_string", "2 hours ago"}};
    auto cell = forums::makeTopicCell(record, latestOptions());
    EXPECT_EQ(labelText(*cell, forums::kTopicAuthorTag), "Anna K.");
    EXPECT_EQ(labelText(*cell, forums::kTopicTimeTag), "2 hours ago");
    // Without a display name the row falls back to the post author's account name. The cell is
    // made again because this changes only the record.
    record.remove("post_author_display_name");
    cell = forums::makeTopicCell(record, latestOptions());
    EXPECT_EQ(labelText(*cell, forums::kTopicAuthorTag), "anna");
}

// The cut must count characters, not bytes: each of these letters takes two bytes in UTF-8, so
// eight bytes would leave only four letters. The title label repeats the shortened prefix and
// three spaces before the title.
TEST(LatestRowsTest, ATwelveCharacterNonLatinPrefixShowsItsFirstEight) {
    core::Value record{{"topic_id", "1"},
                       {"topic_title", "Title"},
                       {"prefix", core::Value::data("абвгдежзийкл")}};
    forums::TopicCellOptions o = latestOptions();
    o.prefixSetting = 3;
    auto cell = forums::makeTopicCell(record, o);
    EXPECT_EQ(labelText(*cell, forums::kTopicTitleTag), "абвгдежз   Title");
    // The badge's label is found by its exact text. The title label cannot match by accident,
    // since its text goes on after the prefix.
    bool badgeLabel = false;
    for (const auto& v : cell->contentView().subviews())
        if (auto* l = dynamic_cast<ui::Label*>(v.get()); l && l->text() == "абвгдежз") badgeLabel = true;
    EXPECT_TRUE(badgeLabel);
    o.prefixSetting = 1;  // only in the thread view
    cell = forums::makeTopicCell(record, o);
    EXPECT_EQ(labelText(*cell, forums::kTopicTitleTag), "Title");
}

TEST(LatestRowsTest, MarksFollowTheDetailButton) {
    struct Case {
        const char* name;
        core::Value rights;
        double lockX, stickyX;
        ui::TableViewCellAccessoryType accessory;
    };
    // Either right alone brings the detail button, whether given as the string "1" or as a
    // boolean. The wider button moves the lock from 298 to 294 and the sticky mark from 283 to
    // 276.
    const Case cases[] = {
        {"no rights", core::Value::dict(), 298, 283, ui::TableViewCellAccessoryType::DisclosureIndicator},
        {"may subscribe", core::Value{{"can_subscribe", "1"}}, 294, 276,
         ui::TableViewCellAccessoryType::DetailDisclosureButton},
        {"may close", core::Value{{"can_close", true}}, 294, 276,
         ui::TableViewCellAccessoryType::DetailDisclosureButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Value record{{"topic_id", "1"}, {"topic_title", "T"}, {"is_closed", "1"}, {"is_sticky", 1}};
        for (const auto& [k, v] : c.rights.entries()) record.set(k, v);
        auto cell = forums::makeTopicCell(record, latestOptions());
        const std::vector<ui::Rect> marks = markFrames(*cell);
        // Stops the test here if a mark is missing, since the next lines index both.
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].origin.x, c.lockX);
        EXPECT_EQ(marks[1].origin.x, c.stickyX);
        EXPECT_EQ(marks[0].origin.y, 82);
        EXPECT_EQ(cell->accessoryType(), c.accessory);
    }
    // The forum group's rows: the account's right to moderate places them.
    core::Value record{{"topic_id", "1"}, {"is_closed", "1"}, {"is_sticky", 1}, {"can_subscribe", "1"}};
    // subscribeDetail is not set here. The marks still move to 294 through canModerate, yet the
    // accessory stays a plain indicator although the record has can_subscribe: the two are decided
    // separately.
    forums::TopicCellOptions group;
    group.postAuthorKeys = true;
    group.canModerate = true;
    auto cell = forums::makeTopicCell(record, group);
    EXPECT_EQ(markFrames(*cell)[0].origin.x, 294);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
}

TEST(LatestRowsTest, ReadRestyleInPlace) {
    core::Value record{{"topic_id", "1"}, {"topic_title", "T"}, {"reply_number", 4}, {"new_post", "1"}};
    auto cell = forums::makeTopicCell(record, latestOptions());
    // Looks the badge up afresh on each call, so the checks hold whether the restyle changes the
    // view or puts another in its place.
    auto badge = [&] { return cell->contentView().viewWithTag(forums::kTopicBadgeTag); };
    ASSERT_NE(badge(), nullptr);
    EXPECT_NE(badge()->describe().find("badge=filled"), std::string::npos);
    const ui::Rect before = badge()->frame();
    forums::restyleTopicCellAsRead(*cell);
    EXPECT_NE(badge()->describe().find("badge=outlined"), std::string::npos);
    EXPECT_EQ(badge()->frame(), before);
    auto* count = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(forums::kTopicCountTag));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->textColor(), shell::topicRowStyle().badge);
    EXPECT_EQ(count->text(), "4");
    // The count stays above its badge.
    const auto& subs = cell->contentView().subviews();
    // Later subviews are drawn over earlier ones. A restyle that added a new badge at the end
    // would cover the number, and badgeAt would then exceed countAt.
    size_t badgeAt = 0, countAt = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i].get() == badge()) badgeAt = i;
        if (subs[i].get() == count) countAt = i;
    }
    EXPECT_LT(badgeAt, countAt);
}

// A row read in place and then far from the screen lets its views go; made
// again from its topic, it must still show read (and restyling it twice
// changes nothing more).
TEST(LatestRowsTest, AReadRowStaysReadWhenItsViewsAreMadeAgain) {
    // The record keeps new_post at "1" throughout, so after the views are rebuilt the read look
    // can only come from what the restyle left with the cell.
    core::Value record{{"topic_id", "1"}, {"topic_title", "T"}, {"reply_number", 4}, {"new_post", "1"}};
    auto cell = forums::makeTopicCell(record, latestOptions());
    // Without a parts maker the cell could not build its views again, and the memory warning below
    // would test nothing.
    ASSERT_TRUE(cell->hasPartsMaker());
    auto badge = [&] { return cell->contentView().viewWithTag(forums::kTopicBadgeTag); };
    forums::restyleTopicCellAsRead(*cell);
    ASSERT_NE(badge(), nullptr);
    EXPECT_NE(badge()->describe().find("badge=outlined"), std::string::npos);
    // The memory warning makes the cell drop its views. partsMade() is checked before the next
    // badge() call, because asking for the content view builds them again.
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_FALSE(cell->partsMade());
    EXPECT_NE(badge()->describe().find("badge=outlined"), std::string::npos);
    forums::restyleTopicCellAsRead(*cell);
    EXPECT_NE(badge()->describe().find("badge=outlined"), std::string::npos);
    // Counts the badges after the second restyle: viewWithTag would return one of them and hide a
    // duplicate.
    int badges = 0;
    for (const auto& sub : cell->contentView().subviews())
        if (sub->tag() == forums::kTopicBadgeTag) ++badges;
    EXPECT_EQ(badges, 1);
}

TEST(LatestRowsTest, GroupAndLoadMoreRows) {
    // The two topics are empty records, so the count of 2 must come from the length of the list
    // and not from anything in the topics.
    core::Value group{{"forum_id", "7"},
                      {"forum_name", core::Value::data("Seven")},
                      {"forum_topics", core::Value{std::vector<core::Value>{core::Value::dict(), core::Value::dict()}}}};
    auto cell = latest::makeForumGroupCell(group, 320);
    EXPECT_EQ(labelText(*cell, latest::kGroupCountTag), "2");
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    auto more = latest::makeLoadMoreCell("Load More Unread Topics", 20, 35, 320);
    EXPECT_EQ(labelText(*more, latest::kLoadMoreTitleTag), "Load More Unread Topics");
    EXPECT_EQ(labelText(*more, latest::kLoadMoreCountTag), "20 of 35 Topics Loaded");
    // Changes the title of the existing cell in place; no new row is made for the busy state.
    latest::showLoadMoreBusy(*more, "Loading More Unread Topics...");
    EXPECT_EQ(labelText(*more, latest::kLoadMoreTitleTag), "Loading More Unread Topics...");
}

}  // namespace
