// The topic list's pure rules: paging parameters, the reply-count text, the
// prefix list kept for the composer, the load-more threshold, and the cells.
#include <gtest/gtest.h>

#include <cstdio>

#include "backend/Headless.h"
#include "cells/TopicCells.h"
#include "core/DateFormat.h"
#include "forums/TopicLoading.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsController.h"
#include "graphics/Text.h"
#include "ui/Label.h"

namespace {

using forums::TopicList;

// Parameters are the forum id, then the first and last topic index, both inclusive, with pages
// counted from 0. Page 1 at 20 per page starts at 1 * 20 = 20 and ends at 20 + 20 - 1 = 39. Sticky
// topics and announcements add a mode word and ignore the page: sticky page 5 still asks from 0.
TEST(TopicPaging, GetTopicParametersPerPage) {
    struct Case {
        TopicList list;
        int64_t page;
        int64_t perPage;
        std::vector<core::Value> params;
    };
    const Case cases[] = {
        {TopicList::Normal, 0, 20, {"7", 0, 19}},
        {TopicList::Normal, 1, 20, {"7", 20, 39}},
        {TopicList::Normal, 249, 20, {"7", 4980, 4999}},
        {TopicList::Normal, 2, 1, {"7", 2, 2}},
        {TopicList::Normal, 1, 0, {"7", 20, 39}},    // below 1 counts as 20
        {TopicList::Normal, 1, -3, {"7", 20, 39}},
        {TopicList::Sticky, 5, 20, {"7", 0, 20, "TOP"}},  // the last index is L itself, no paging
        {TopicList::Announcements, 0, 20, {"7", 0, 20, "ANN"}},
    };
    for (const Case& c : cases) {
        const auto params = forums::topicParams(c.list, "7", c.page, c.perPage);
        // Both sides are compared as whole lists, so a missing or extra mode word fails as well as
        // a wrong index.
        EXPECT_EQ(core::Value(params), core::Value(c.params))
            << int(c.list) << " page " << c.page << " per page " << c.perPage;
    }
}

// The setting may be missing, a number or text. Numeric text is read as its number, text without
// one falls back to 20, and 1 is the smallest size taken as it stands.
TEST(TopicPaging, PerPageSettingBelowOneCountsAsTwenty) {
    EXPECT_EQ(forums::topicsPerPage(core::Value()), 20);
    EXPECT_EQ(forums::topicsPerPage(core::Value(0)), 20);
    EXPECT_EQ(forums::topicsPerPage(core::Value(-1)), 20);
    EXPECT_EQ(forums::topicsPerPage(core::Value("abc")), 20);
    EXPECT_EQ(forums::topicsPerPage(core::Value("50")), 50);
    EXPECT_EQ(forums::topicsPerPage(core::Value(1)), 1);
}

// More pages exist while (page + 1) * perPage is less than the total. With 20 per page and 21
// topics, page 0 covers 20, so there is more, while page 1 covers 40 and ends it. An exact fit
// ends too: page 249 covers 5000 of 5000. A size of 0 again counts as 20.
TEST(TopicPaging, MorePagesOnlyWhilePagesCoverLessThanTheTotal) {
    struct Case {
        int64_t perPage, page, total;
        bool more;
    };
    const Case cases[] = {
        {20, 0, 0, false},   {20, 0, 1, false},  {20, 0, 19, false}, {20, 0, 20, false},
        {20, 0, 21, true},   {20, 1, 21, false}, {20, 1, 40, false}, {20, 0, 40, true},
        {20, 248, 5000, true}, {20, 249, 5000, false}, {0, 0, 21, true}, {0, 1, 21, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forums::hasMoreTopicPages(c.perPage, c.page, c.total), c.more)
            << c.perPage << " " << c.page << " " << c.total;
    // Whatever the setting, asking page after page ends.
    for (int64_t perPage : {int64_t(-5), int64_t(0), int64_t(1), int64_t(20)}) {
        int64_t page = 0;
        // The guard turns an endless loop into a failed test. The longest honest run is one topic
        // per page, which stops at page 4999, well under 10000; sizes below 1 count as 20 and stop
        // at page 249.
        int guard = 0;
        while (forums::hasMoreTopicPages(perPage, page, 5000) && guard < 10000) ++page, ++guard;
        EXPECT_LT(guard, 10000) << perPage;
    }
}

// A unit is used only above its limit, and the division cuts rather than rounds. 10000 stays in
// full, 10001 and 10999 both give 10K, and 10000000 is still 10000K because only larger counts
// move on to M. The last case lies beyond the 32-bit range.
TEST(TopicCells, ReplyCountText) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},         {10000, "10000"},      {10001, "10K"},
        {10999, "10K"},     {10000000, "10000K"}, {10000001, "10M"},     {2500000000, "2500M"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(forums::replyCountText(n), text) << n;
}

TEST(TopicLoading, PrefixListForTheComposer) {
    const core::Value question{{"prefix_id", "q"}, {"prefix_display_name", core::Value::data("Question")}};
    // An empty optional leaves require_prefix out of the answer altogether, which is a different
    // input from sending false.
    auto answerWith = [&](core::Value prefixes, std::optional<bool> require) {
        core::Value a{{"prefixes", std::move(prefixes)}};
        if (require) a.set("require_prefix", *require);
        return a;
    };
    // Not required (or not said): "[None]" first.
    for (std::optional<bool> require : {std::optional<bool>(), std::optional<bool>(false)}) {
        // The entry "x" is not a dictionary and is dropped, so the two entries left are the added
        // "[None]" and the question.
        auto list = forums::prefixListForAnswer(answerWith(core::Value(std::vector<core::Value>{question, "x"}), require));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0]["prefix_id"].str(), "ZB_DUMMYID");
        EXPECT_EQ((*list)[0]["prefix_display_name"].bytes(), "[None]");
        EXPECT_EQ((*list)[1], question);
    }
    // With a prefix required there is no "[None]" to choose, so only the forum's own entry
    // remains.
    auto required = forums::prefixListForAnswer(answerWith(core::Value(std::vector<core::Value>{question}), true));
    ASSERT_TRUE(required);
    EXPECT_EQ(required->size(), 1u);
    // No dictionary entry: nothing kept, also when required.
    EXPECT_FALSE(forums::prefixListForAnswer(answerWith(core::Value::array(), true)));
    EXPECT_FALSE(forums::prefixListForAnswer(answerWith(core::Value(std::vector<core::Value>{"a", 3}), false)));
    // An answer without a prefixes key gives no list, just as an empty one does.
    EXPECT_FALSE(forums::prefixListForAnswer(core::Value::dict()));
}

// On a tablet the login makes no difference. On a phone in portrait both height and login count:
// logging out lowers the offset by 38 on a tall phone (-400 to -438) and by 48 on a short one
// (-270 to -318). In landscape the logged-in value is -160 for both heights.
TEST(TopicScreen, LoadMoreThresholdTable) {
    struct Case {
        bool portrait, tablet, tall, loggedIn;
        double k;
    };
    const Case cases[] = {
        {true, true, false, true, -814},   {true, true, false, false, -814}, {true, false, true, true, -400},
        {true, false, false, true, -270},  {true, false, true, false, -438}, {true, false, false, false, -318},
        {false, true, false, true, -588},  {false, true, false, false, -588}, {false, false, true, true, -160},
        {false, false, false, true, -160}, {false, false, false, false, -195},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forums::ZBTopicsController::loadMoreOffset(c.portrait, c.tablet, c.tall, c.loggedIn), c.k)
            << c.portrait << c.tablet << c.tall << c.loggedIn;
}

// ---- cells ----

const ui::View* topicSubview(const ui::TableViewCell& cell, int tag) { return cell.contentView().viewWithTag(tag); }

std::string topicLabelText(const ui::TableViewCell& cell, int tag) {
    auto* label = dynamic_cast<const ui::Label*>(topicSubview(cell, tag));
    return label ? label->text() : std::string("<none>");
}

// Frames come back in subview order, which the caller relies on to tell the lock mark from the one
// to its left.
std::vector<ui::Rect> topicMarkFrames(const ui::TableViewCell& cell) {
    std::vector<ui::Rect> out;
    for (const auto& v : cell.contentView().subviews())
        if (v->tag() == forums::kTopicMarkTag) out.push_back(v->frame());
    return out;
}

TEST(TopicCells, CountBadgeMarksAndAccessory) {
    forums::TopicCellOptions o;
    o.width = 320;
    // No reply_number, read: "0" in an outlined badge.
    auto plain = forums::makeTopicCell(core::Value{{"topic_title", core::Value::data("Hello")}}, o);
    EXPECT_EQ(topicLabelText(*plain, forums::kTopicCountTag), "0");
    EXPECT_NE(topicSubview(*plain, forums::kTopicBadgeTag)->describe().find("badge=outlined"), std::string::npos);
    EXPECT_EQ(topicLabelText(*plain, forums::kTopicTitleTag), "Hello");
    EXPECT_EQ(plain->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_TRUE(topicMarkFrames(*plain).empty());

    // Unread, closed, sticky, with a moderation right.
    core::Value rec{{"topic_title", "T"},  {"reply_number", 10001}, {"new_post", true},
                    {"is_closed", true},   {"is_sticky", "1"},      {"can_close", true}};
    // The record's own can_close right gives the detail button on both passes. The canModerate
    // option only moves the marks.
    for (bool moderator : {false, true}) {
        o.canModerate = moderator;
        auto cell = forums::makeTopicCell(rec, o);
        EXPECT_EQ(topicLabelText(*cell, forums::kTopicCountTag), "10K");
        EXPECT_NE(topicSubview(*cell, forums::kTopicBadgeTag)->describe().find("badge=filled"), std::string::npos);
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
        const auto marks = topicMarkFrames(*cell);
        ASSERT_EQ(marks.size(), 2u);
        // The lock's x is 294 for a moderator and 298 otherwise. The second mark then lies at 294
        // - 18 = 276 or 298 - 15 = 283.
        const double lockX = moderator ? 320 - 26 : 320 - 22;
        EXPECT_EQ(marks[0].origin.x, lockX);
        EXPECT_EQ(marks[1].origin.x, lockX - (moderator ? 18 : 15));
        EXPECT_EQ(marks[0].origin.y, 82);
    }
    // A moderation right present but false keeps the indicator.
    auto noRight = forums::makeTopicCell(core::Value{{"can_delete", false}}, o);
    // canModerate is still true here from the loop's last pass, so it is the record's false right
    // that keeps the plain indicator.
    EXPECT_EQ(noRight->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
}

// What a label shows of its text on one line within its frame: the whole of
// it, or a cut text ending in "…".
bool topicLabelFits(const ui::Label& label) {
    // The label's text is laid out again in its own font, limited to one line of the frame's
    // width. Truncation in that layout means the row would show a cut text.
    gfx::TextOptions one;
    one.width = label.frame().width();
    one.maxLines = 1;
    one.lineBreak = gfx::LineBreak::TruncateTail;
    return !gfx::TextLayout(label.text(), label.font(), one).isTruncated();
}

// A reference cast throws std::bad_cast on a view of another type, so callers can use the result
// without a null check.
const ui::Label& topicLabel(const ui::TableViewCell& cell, int tag) {
    return dynamic_cast<const ui::Label&>(*topicSubview(cell, tag));
}

// The widest times the row shows: each month on a two-digit day at a
// two-digit hour, in this year (no year) and the last (with it), and today.
std::vector<double> topicSampleTimes(double now) {
    // The list holds 73 times: this one, then 2 years of 12 months at 3 clock times each.
    std::vector<double> times{now - 60};
    for (const char* year : {"2025", "2026"})
        for (int month = 1; month <= 12; ++month)
            for (const char* clock : {"T10:00:00", "T12:59:00", "T23:59:00"}) {
                char text[32];
                // Month 1 of 2025 gives "20250128T10:00:00". Day 28 exists in every month and has
                // two digits.
                std::snprintf(text, sizeof text, "%s%02d28%s", year, month, clock);
                times.push_back(*core::date::parseIso8601(text, core::date::Zone::Ignore));
            }
    return times;
}

TEST(TopicCells, TimesAndCountsFitTheirLabelsOnEveryDeviceAndScale) {
    // Four minutes past midnight, so the sample one minute earlier still falls on the same day.
    // The date also makes 2026 the current year and 2025 the last one for the samples.
    const double now = *core::date::parseIso8601("20261215T00:04:00", core::date::Zone::Ignore);
    // The values sit on both sides of the unit limits and reach both ends of the 64-bit range.
    // INT64_MIN matters because its negation does not fit in an int64_t.
    const int64_t counts[] = {0,        9,        99,        999,        1204,      9999,       10000,
                              10001,    99999,    999999,    1000000,    9999999,   10000000,   10000001,
                              99999999, 2147483647, INT64_MAX, -1,        -9999,     INT64_MIN};
    struct Device {
        ui::DeviceKind kind;
        std::vector<double> widths;  // portrait, landscape
    } devices[] = {{ui::DeviceKind::Phone, {320, 480}}, {ui::DeviceKind::TallPhone, {320, 568}},
                   {ui::DeviceKind::Tablet, {768, 1024}}};
    for (const Device& device : devices) {
        for (double scale : {1.0, 2.0}) {
            backend::HeadlessOptions options;
            options.device = device.kind;
            options.scale = scale;
            // Device and scale are fixed when the screen is made, so every combination gets its
            // own.
            backend::HeadlessScreen screen(options);
            for (double width : device.widths) {
                for (bool avatars : {true, false}) {
                    forums::TopicCellOptions o;
                    o.width = width;
                    o.now = now;
                    o.showAvatars = avatars;
                    core::Value records = core::Value::array();
                    for (double t : topicSampleTimes(now))
                        records.push(core::Value{{"topic_author_name", core::Value::data("Ana Lúcia Ødegård-Wiśniewska")},
                                                 {"last_reply_time", core::Value::date(t)}});
                    // Even counts are marked unread and odd ones read, so both badge styles are
                    // measured. These records carry no time, while the time records above carry no
                    // count.
                    for (int64_t n : counts) records.push(core::Value{{"reply_number", n}, {"new_post", n % 2 == 0}});
                    auto cells = forums::makeTopicCells(records, o);
                    // The widest time and the widest count drawn in the window
                    // at this scale (the text metrics do not depend on it).
                    for (size_t row : {size_t(1), cells.size() - 4}) {
                        cells[row]->setFrame(ui::Rect(0, 0, width, forums::kTopicRowHeight));
                        screen.window().addSubview(cells[row]);
                    }
                    screen.runTurn();
                    // Every row is measured, including those never put in the window, because the
                    // label frames are set when a cell is built.
                    for (size_t i = 0; i < cells.size(); ++i) {
                        const ui::TableViewCell& cell = *cells[i];
                        SCOPED_TRACE(testing::Message() << "width " << width << " scale " << scale << " avatars "
                                                        << avatars << " row " << i);
                        const ui::Label& time = topicLabel(cell, forums::kTopicTimeTag);
                        EXPECT_TRUE(topicLabelFits(time)) << time.text() << " in " << time.frame().width();
                        EXPECT_EQ(time.frame().maxX(), width - 10);
                        EXPECT_GE(time.frame().width(), 130);
                        // The author's name ends before the time's text begins.
                        const ui::Label& author = topicLabel(cell, forums::kTopicAuthorTag);
                        if (!time.text().empty()) {
                            // The limit comes from the width of the time's text, not from its
                            // label, which is at least 130 wide. The author's name may therefore
                            // reach into the empty left part of that label.
                            EXPECT_LE(author.frame().maxX(), width - 10 - gfx::lineWidth(time.text(), time.font()))
                                << time.text();
                        }
                        const ui::Label& count = topicLabel(cell, forums::kTopicCountTag);
                        EXPECT_TRUE(topicLabelFits(count)) << count.text() << " in " << count.frame().width();
                        // Fitting the bare text is not enough: the padding on both sides has to
                        // fit inside the badge too.
                        EXPECT_LE(gfx::lineWidth(count.text(), count.font()) + 2 * forums::kTopicBadgePadding,
                                  count.frame().width())
                            << count.text();
                        // The badge stays in the avatar column, left of the title.
                        const ui::Rect badge = topicSubview(cell, forums::kTopicBadgeTag)->frame();
                        EXPECT_EQ(badge, count.frame());
                        EXPECT_GE(badge.x(), 0);
                        EXPECT_LE(badge.maxX(), 47);
                        // The avatar column is 47 wide, so its middle is 23.5. A wider badge has
                        // to grow equally to both sides to stay centred there.
                        EXPECT_EQ(badge.midX(), 23.5);
                    }
                    // The screen serves the following passes as well, so these rows leave its
                    // window before new ones are added.
                    for (const auto& cell : cells) cell->removeFromSuperview();
                }
            }
        }
    }
}

// Unlike replyCountText, the badge moves to the next unit as soon as the text would be too wide.
// 10000 becomes 10K here although the plain text keeps all its digits, 9999999 skips 9999K for 9M,
// and 2147483647 skips 2147M for 2G. Digits are cut, not rounded.
TEST(TopicCells, CountsKeepTheListsTextWhereTheBadgeCanHoldIt) {
    // Badge width is measured from the text in a given font, so the results below depend on this
    // one.
    const gfx::Font font = gfx::Font::boldSystem(14);
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},      {1204, "1204"},         {9999, "9999"},    {-1, "-1"},
        // Five digits need more than the avatar column: the next unit.
        {10000, "10K"},    {10001, "10K"},    {999999, "999K"},       {9999999, "9M"},   {10000001, "10M"},
        {2147483647, "2G"}, {INT64_MAX, "9E"},
    };
    for (const auto& [n, text] : cases) {
        const forums::TopicCountBadge badge = forums::topicCountBadge(n, font);
        EXPECT_EQ(badge.text, text) << n;
        EXPECT_GE(badge.width, forums::kTopicBadgeWidth) << n;
        EXPECT_LE(badge.width, forums::kTopicBadgeMaxWidth) << n;
    }
    // Short counts keep the badge's own width.
    EXPECT_EQ(forums::topicCountBadge(99, font).width, forums::kTopicBadgeWidth);
    // Four digits still fit in full, but only by widening the badge beyond its normal width.
    EXPECT_GT(forums::topicCountBadge(1204, font).width, forums::kTopicBadgeWidth);
}

// The cut counts characters, not bytes. "Ä" takes two bytes in UTF-8, so cutting after eight bytes
// would lose the "h" that is expected here. Three spaces separate prefix and title.
TEST(TopicCells, PrefixCutToEightCharactersAndOnlyWhenAsked) {
    core::Value rec{{"topic_title", "Title"}, {"prefix", core::Value::data("ÄbcdefghijkL")}};
    forums::TopicCellOptions o;
    for (int setting : {0, 1, 2, 3}) {
        o.prefixSetting = setting;
        auto cell = forums::makeTopicCell(rec, o);
        // Settings 2 and 3 put the prefix in front of the title; 0 and 1 leave the title alone.
        const bool shown = setting == 2 || setting == 3;
        EXPECT_EQ(topicLabelText(*cell, forums::kTopicTitleTag), shown ? "Äbcdefgh   Title" : "Title") << setting;
    }
}

TEST(TopicCells, DeletedOrUnapprovedInGreyItalicsAndAvatarsHidden) {
    forums::TopicCellOptions o;
    o.showAvatars = false;
    // Each record has one reason for italics: deleted, or explicitly not approved. The first is
    // unread as well, which must not change the title's style back.
    for (const core::Value& rec : {core::Value{{"is_deleted", true}, {"new_post", true}},
                                   core::Value{{"is_approved", false}}}) {
        auto cell = forums::makeTopicCell(rec, o);
        auto* title = dynamic_cast<const ui::Label*>(topicSubview(*cell, forums::kTopicTitleTag));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->font().isItalic()) << rec.dump();
        // With avatars off the view is not made at all, rather than hidden. The badge and the
        // author's name then take the positions checked below.
        EXPECT_EQ(topicSubview(*cell, forums::kTopicAvatarTag), nullptr);
        EXPECT_EQ(topicSubview(*cell, forums::kTopicBadgeTag)->frame().origin.y, 29);
        EXPECT_EQ(topicSubview(*cell, forums::kTopicAuthorTag)->frame().origin.x, 8);
    }
    // An is_approved that is present and true must not count as unapproved, so the value decides
    // and not the key.
    auto approved = forums::makeTopicCell(core::Value{{"is_approved", true}}, o);
    EXPECT_FALSE(dynamic_cast<const ui::Label*>(topicSubview(*approved, forums::kTopicTitleTag))->font().isItalic());
    EXPECT_TRUE(forums::makeTopicCells(core::Value::array(), o).empty());
}

}  // namespace

namespace {

TEST(TopicWebAddress, RulesBySystem) {
    using forums::ForumSystemFlags;
    // Starting from default flags, each case switches on only the systems it names, which lets the
    // table build its flags inline.
    auto flags = [](auto set) {
        ForumSystemFlags f;
        set(f);
        return f;
    };
    const std::string b = "https://example.com/forum/";
    struct Case {
        const char* what;
        std::string url;
        ForumSystemFlags flags;
        std::string name;
        // An empty optional means that no rule applies, as when no system flag is set.
        std::optional<std::string> address;
    };
    // Where a system puts the name in the address, it is lower-cased and its spaces become
    // hyphens: "General Talk" gives general-talk. Other characters are percent-encoded as UTF-8,
    // so "&" gives %26 and "Ü", lower-cased first, gives %C3%BC. When vb and vb3 are both set, the
    // vb3 form wins. A plugin folder at the end of the forum's URL is removed before the page name
    // is added.
    const Case cases[] = {
        {"vBulletin 4", b, flags([](ForumSystemFlags& f) { f.vb = true; }), "General Talk",
         b + "forumdisplay.php?12-general-talk"},
        {"vBulletin 3", b, flags([](ForumSystemFlags& f) { f.vb = f.vb3 = true; }), "General Talk",
         b + "forumdisplay.php?f=12"},
        {"IP.Board", b, flags([](ForumSystemFlags& f) { f.ip = true; }), "General Talk",
         b + "index.php?/forum/12-general-talk"},
        {"phpBB", b, flags([](ForumSystemFlags& f) { f.pb = true; }), "x", b + "viewforum.php?f=12"},
        {"old SMF", b, flags([](ForumSystemFlags& f) { f.oldSmf = true; }), "x", b + "index.php?board=12.0"},
        {"SMF", b, flags([](ForumSystemFlags& f) { f.smf = true; }), "x", b + "index.php?board=12.0"},
        {"XenForo", b, flags([](ForumSystemFlags& f) { f.xenForo = true; }), "General Talk",
         b + "index.php?forums/general-talk.12/"},
        {"MyBB", b, flags([](ForumSystemFlags& f) { f.mb = true; }), "x", b + "forumdisplay.php?fid=12"},
        {"plugin tail cut", b + "plugins/kurmatsel/", flags([](ForumSystemFlags& f) { f.pb = true; }), "x",
         b + "viewforum.php?f=12"},
        {"name an address cannot hold", b, flags([](ForumSystemFlags& f) { f.vb = true; }), "Q&A #1 / Ünï",
         b + "forumdisplay.php?12-q%26a-%231-%2F-%C3%BCn%C3%AF"},
        {"no rule", b, ForumSystemFlags{}, "x", std::nullopt},
    };
    // The id is "12" throughout, so the cases differ only in URL, flags and name.
    for (const Case& c : cases)
        EXPECT_EQ(forums::subforumWebAddress(c.url, "12", c.name, c.flags), c.address) << c.what;
}

}  // namespace
