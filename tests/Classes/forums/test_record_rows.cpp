// The rows of search results, a member's lists and the moderation queues:
// topic rows with the post's author and time, and post rows.
#include <gtest/gtest.h>

#include "cells/TopicCells.h"
#include "core/DateFormat.h"
#include "ui/Label.h"

namespace {

// Looks the tag up in the cell's content view and gives null when nothing there carries it.
// PostRowLayout relies on that null to show that a part was left out of the row.
const ui::View* rowSubview(const ui::TableViewCell& cell, int tag) { return cell.contentView().viewWithTag(tag); }

std::string rowLabelText(const ui::TableViewCell& cell, int tag) {
    auto* label = dynamic_cast<const ui::Label*>(rowSubview(cell, tag));
    return label ? label->text() : std::string("<none>");
}

// For checks on font and frame rather than text. The result is null for a missing view and for one
// that is not a label, so callers assert on it before using it.
const ui::Label* rowLabel(const ui::TableViewCell& cell, int tag) {
    return dynamic_cast<const ui::Label*>(rowSubview(cell, tag));
}

// The marks share one tag, so a lookup by tag could not tell them apart; this walks the content
// view's direct subviews and keeps their order. MarkPositionsLieInsideEachRow indexes the result
// by that order: lock, sticky, subscribed.
std::vector<ui::Rect> rowMarkFrames(const ui::TableViewCell& cell) {
    std::vector<ui::Rect> out;
    for (const auto& v : cell.contentView().subviews())
        if (v->tag() == forums::kTopicMarkTag) out.push_back(v->frame());
    return out;
}

// The common starting point for the rows here: post author keys on, signature removed. Tests
// change single fields of the returned copy, such as canModerate, showAvatars or withoutSignature,
// before making a cell.
forums::TopicCellOptions recordOptions(double width = 320) {
    forums::TopicCellOptions o;
    o.width = width;
    o.postAuthorKeys = true;
    o.withoutSignature = true;
    return o;
}

using Maker = std::shared_ptr<ui::TableViewCell> (*)(const core::Value&, const forums::TopicCellOptions&);
// Lets one loop run the same record through both makers. The name does more than label failures:
// tests compare it with "post" or "topic" to pick the expected height or greying, so a renamed
// entry would silently get the other kind's expectations.
struct RowKind {
    const char* name;
    Maker make;
};
const RowKind kRowKinds[] = {{"topic", forums::makeTopicCell}, {"post", forums::makePostCell}};

// Larger counts are rounded down to their unit: 10001 gives "10K" and 10000001 gives "10M". Counts
// that arrive as text, such as "9999", come out unchanged.
TEST(RecordRows, ReplyBadgeTexts) {
    // The row's badge shows the list's text where it fits the badge, else
    // the next larger unit: a count is never cut.
    const std::pair<core::Value, const char*> cases[] = {
        {core::Value(10000), "10K"},       {core::Value(10001), "10K"},   {core::Value(10000000), "10M"},
        {core::Value(10000001), "10M"},    {core::Value(), "0"},          {core::Value("9999"), "9999"},
        {core::Value("123"), "123"},
    };
    for (const auto& [n, text] : cases) {
        core::Value rec{{"topic_title", "T"}};
        // A null case value means the key is left out altogether, and such a row must still show
        // "0".
        if (!n.isNull()) rec.set("reply_number", n);
        auto cell = forums::makeTopicCell(rec, recordOptions());
        EXPECT_EQ(rowLabelText(*cell, forums::kTopicCountTag), text) << n.dump();
    }
}

TEST(RecordRows, AuthorAndTimeFallbacks) {
    // The date lies far from either end of the year, so no time zone shift can move it out of
    // 2024, the only part the test looks for.
    const double when = *core::date::parseIso8601("20240305T10:00:00", core::date::Zone::Ignore);
    struct Case {
        const char* what;
        core::Value record;
        const char* author;
        bool readyTime;  // the record's own time text, else the formatted date
    };
    const Case cases[] = {
        {"login name only", core::Value{{"post_author_name", "bob"}, {"time_string", "2 hours ago"}}, "bob", true},
        {"display name wins", core::Value{{"post_author_name", "bob"}, {"post_author_display_name", core::Value::data("Bob B.")}, {"time_string", "now"}}, "Bob B.", true},
        {"empty display name is shown", core::Value{{"post_author_name", "bob"}, {"post_author_display_name", ""}, {"time_string", "now"}}, "", true},
        {"empty time text", core::Value{{"post_author_name", "bob"}, {"time_string", ""}, {"post_time", core::Value::date(when)}}, "bob", false},
        {"no time text", core::Value{{"post_author_name", "bob"}, {"post_time", core::Value::date(when)}}, "bob", false},
        // The topic's own author is not the post's.
        {"topic author ignored", core::Value{{"topic_author_name", "carol"}, {"post_author_name", "bob"}}, "bob", true},
    };
    // One expected author and time serves both kinds, since a topic row made with these options
    // must name the post's author just as a post row does.
    for (const RowKind& kind : kRowKinds)
        for (const Case& c : cases) {
            auto cell = kind.make(c.record, recordOptions());
            EXPECT_EQ(rowLabelText(*cell, forums::kTopicAuthorTag), c.author) << kind.name << ": " << c.what;
            const std::string time = rowLabelText(*cell, forums::kTopicTimeTag);
            if (c.readyTime) {
                EXPECT_EQ(time, c.record["time_string"].isNull() ? "" : c.record["time_string"].str()) << c.what;
            } else {
                EXPECT_NE(time.find("2024"), std::string::npos) << kind.name << ": " << c.what << " -> " << time;
            }
        }
}

// Marks are 14 wide and placed from the right edge. At width 320 a moderator's row has the sticky
// mark at 276 to 290 and the lock from 294; other rows have 283 to 297 and 298. A change to either
// offset must keep the two from overlapping.
TEST(RecordRows, MarkPositionsLieInsideEachRow) {
    struct Case {
        bool moderator;
        double width;
        double lockX, stickyX;
    };
    const Case cases[] = {
        {true, 320, 320 - 26, 320 - 44},
        {false, 320, 320 - 22, 320 - 37},
        {true, 1024, 1024 - 26, 1024 - 44},
        {false, 480, 480 - 22, 480 - 37},
    };
    // The flags mix booleans with the text "1", so both forms have to switch a mark on.
    const core::Value rec{{"is_closed", true}, {"is_sticky", "1"}, {"is_subscribed", true}, {"short_content", "x"}};
    for (const RowKind& kind : kRowKinds) {
        const double height = std::string(kind.name) == "post" ? forums::kPostRowHeight : forums::kTopicRowHeight;
        for (const Case& c : cases) {
            forums::TopicCellOptions o = recordOptions(c.width);
            o.canModerate = c.moderator;
            auto cell = kind.make(rec, o);
            const auto marks = rowMarkFrames(*cell);
            // Stops the test here on a wrong count, because the lines below index three marks.
            ASSERT_EQ(marks.size(), 3u) << kind.name;
            EXPECT_EQ(marks[0].origin.x, c.lockX) << kind.name << " " << c.moderator;
            EXPECT_EQ(marks[1].origin.x, c.stickyX) << kind.name << " " << c.moderator;
            // The subscribed mark sits at the left edge, so neither the width nor the moderator
            // setting moves it.
            EXPECT_EQ(marks[2].origin, ui::Point(2, 0)) << kind.name;
            for (const ui::Rect& m : marks) {
                EXPECT_EQ(m.size, ui::Size(14, 14));
                EXPECT_GE(m.origin.y, 0) << kind.name;
                EXPECT_LE(m.origin.y + m.size.height, height) << kind.name << " mark below the row";
            }
        }
    }
    // Only the sticky mark: it takes the lock's place.
    auto sticky = forums::makePostCell(core::Value{{"is_sticky", true}}, recordOptions());
    // With no lock in the row, the sticky mark moves from 283 to 298, so the space at the right is
    // not left empty.
    ASSERT_EQ(rowMarkFrames(*sticky).size(), 1u);
    EXPECT_EQ(rowMarkFrames(*sticky)[0].origin.x, 320 - 22);
}

// Deletion greys both kinds of row, while a missing approval greys only topic rows. A flag sent as
// text counts by its value: "0" is not deleted, though the key is present.
TEST(RecordRows, GreyRules) {
    struct Case {
        const char* what;
        core::Value record;
        bool topicGreyed, postGreyed;
    };
    const Case cases[] = {
        {"plain", core::Value{{"short_content", "x"}}, false, false},
        {"deleted", core::Value{{"short_content", "x"}, {"is_deleted", true}}, true, true},
        {"deleted as text", core::Value{{"short_content", "x"}, {"is_deleted", "1"}}, true, true},
        {"not deleted", core::Value{{"short_content", "x"}, {"is_deleted", "0"}}, false, false},
        {"unapproved", core::Value{{"short_content", "x"}, {"is_approved", false}}, true, false},
        {"approved", core::Value{{"short_content", "x"}, {"is_approved", true}}, false, false},
    };
    for (const Case& c : cases)
        for (const RowKind& kind : kRowKinds) {
            const bool greyed = std::string(kind.name) == "topic" ? c.topicGreyed : c.postGreyed;
            auto cell = kind.make(c.record, recordOptions());
            // Greying is read from the italic font, and all three labels must agree, so a row
            // styled only in part fails.
            for (int tag : {forums::kTopicPreviewTag, forums::kTopicAuthorTag, forums::kTopicTimeTag}) {
                const ui::Label* label = rowLabel(*cell, tag);
                ASSERT_NE(label, nullptr) << tag;
                EXPECT_EQ(label->font().isItalic(), greyed) << kind.name << ": " << c.what << " tag " << tag;
            }
        }
}

// The detail button depends on the record's rights alone: the outcome is the same with canModerate
// on or off. One right out of the six is enough.
TEST(RecordRows, AccessoryByModerationRights) {
    const char* const rights[] = {"can_approve", "can_close", "can_delete", "can_stick", "can_ban", "can_move"};
    for (const RowKind& kind : kRowKinds)
        for (bool moderator : {false, true}) {
            forums::TopicCellOptions o = recordOptions();
            o.canModerate = moderator;
            // Subscribing is no moderation right, so this record keeps the plain arrow even though
            // can_subscribe is true.
            core::Value none{{"can_subscribe", true}};
            for (const char* right : rights) none.set(right, false);
            EXPECT_EQ(kind.make(none, o)->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator)
                << kind.name << " " << moderator;
            // Rights that are absant count the same as rights set to false.
            EXPECT_EQ(kind.make(core::Value::dict(), o)->accessoryType(),
                      ui::TableViewCellAccessoryType::DisclosureIndicator);
            for (const char* right : rights) {
                core::Value rec{{right, "1"}};
                EXPECT_EQ(kind.make(rec, o)->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton)
                    << kind.name << " " << right;
            }
        }
}

// The excerpt runs from the left inset to 28 short of the row's right edge. At width 320 that is
// 320 - 48 - 28 = 244 with an avatar and 284 without, where the inset drops to 8. Its height
// follows the text up to 52.
TEST(RecordRows, PostRowLayout) {
    const std::string longText(2000, 'w');
    struct Case {
        bool avatars;
        double width;
        std::string excerpt;
        double left;
        double maxHeight;
    };
    const Case cases[] = {
        {true, 320, "short", 48, 52},
        {false, 320, "short", 8, 52},
        {true, 768, longText, 48, 52},
        {true, 320, "", 48, 0},
    };
    for (const Case& c : cases) {
        forums::TopicCellOptions o = recordOptions(c.width);
        o.showAvatars = c.avatars;
        // The title and reply count are supplied on purpose: a post row must ignore them and build
        // no title, badge or count view.
        core::Value rec{{"short_content", core::Value::data(c.excerpt)}, {"topic_title", "Not shown"}, {"reply_number", 4}};
        auto cell = forums::makePostCell(rec, o);
        EXPECT_EQ(rowSubview(*cell, forums::kTopicTitleTag), nullptr);
        EXPECT_EQ(rowSubview(*cell, forums::kTopicBadgeTag), nullptr);
        EXPECT_EQ(rowSubview(*cell, forums::kTopicCountTag), nullptr);
        EXPECT_EQ(rowSubview(*cell, forums::kTopicAvatarTag) != nullptr, c.avatars);
        const ui::Label* excerpt = rowLabel(*cell, forums::kTopicPreviewTag);
        ASSERT_NE(excerpt, nullptr);
        EXPECT_EQ(excerpt->text(), c.excerpt);
        EXPECT_EQ(excerpt->frame().origin, ui::Point(c.left, 24));
        EXPECT_EQ(excerpt->frame().width(), c.width - c.left - 28);
        // An empty excerpt still gets its label, only with no height, so code that looks it up by
        // tag finds it.
        if (c.excerpt.empty()) {
            EXPECT_EQ(excerpt->frame().height(), 0);
        } else {
            EXPECT_GT(excerpt->frame().height(), 0);
        }
        EXPECT_LE(excerpt->frame().height(), c.maxHeight);
        // The long text would need more room even at width 768, so it must land exactly on the
        // limit, not merely below it.
        if (c.excerpt == longText) {
            EXPECT_EQ(excerpt->frame().height(), 52);
        }
        EXPECT_EQ(excerpt->font().pointSize(), 14);
        EXPECT_EQ(rowSubview(*cell, forums::kTopicAuthorTag)->frame().origin.x, c.left);
    }
}

// Only the signature line goes; the two line breaks before it stay in the label's text. With
// withoutSignature off, the text is shown whole.
TEST(RecordRows, ExcerptLosesTheProgramSignatureOnlyWhenAsked) {
    const std::string signed_ = "Nice find\n\nSent from my iPhone using Zubrik";
    const core::Value rec{{"short_content", core::Value::data(signed_)}};
    for (const RowKind& kind : kRowKinds) {
        EXPECT_EQ(rowLabelText(*kind.make(rec, recordOptions()), forums::kTopicPreviewTag), "Nice find\n\n")
            << kind.name;
        forums::TopicCellOptions keep = recordOptions();
        keep.withoutSignature = false;
        EXPECT_EQ(rowLabelText(*kind.make(rec, keep), forums::kTopicPreviewTag), signed_) << kind.name;
    }
    // Another program's signature stays.
    const core::Value other{{"short_content", "Hi\n\nSent from my phone using Other"}};
    EXPECT_EQ(rowLabelText(*forums::makePostCell(other, recordOptions()), forums::kTopicPreviewTag),
              "Hi\n\nSent from my phone using Other");
}

// Row i must belong to record i in both lists, as each row is checked against the record at its
// own index.
TEST(RecordRows, BuildKeepsRecordOrderAndWidth) {
    core::Value records = core::Value::array();
    for (const char* name : {"a", "b", "c"}) records.push(core::Value{{"post_author_name", name}});
    forums::TopicCellOptions o = recordOptions(480);
    const auto posts = forums::makePostCells(records, o);
    const auto topics = forums::makeTopicCells(records, o);
    ASSERT_EQ(posts.size(), 3u);
    ASSERT_EQ(topics.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rowLabelText(*posts[i], forums::kTopicAuthorTag), records[i]["post_author_name"].str());
        EXPECT_EQ(rowLabelText(*topics[i], forums::kTopicAuthorTag), records[i]["post_author_name"].str());
        // The time label ends 10 short of the right edge, at 470 here, which shows that the width
        // option reaches cells made in bulk too.
        EXPECT_EQ(rowSubview(*posts[i], forums::kTopicTimeTag)->frame().maxX(), 480 - 10);
    }
    EXPECT_TRUE(forums::makePostCells(core::Value::array(), o).empty());
}

}  // namespace
