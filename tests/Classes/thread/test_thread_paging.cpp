// The thread page's paging: the page chosen when it is shown, the strip's
// items and frames per device and orientation, what a tab does, the
// pagination row, the jump check and the table's frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Text.h"
#include "thread/ThreadPaging.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ScrollView.h"

using namespace threadpage;
using ui::DeviceKind;

namespace {

// Flattens a strip into one line so that a whole layout can be compared and read as a string. The
// star follows the full title, blanks included, so a selected " 1 " comes out as " 1 *". A
// selectedIndex that matches no item leaves no star, which makes a lost selection show up as a
// failed comparison.
std::string joined(const Strip& s) {
    std::string out;
    for (size_t i = 0; i < s.items.size(); ++i) {
        if (i) out += "|";
        out += s.items[i].title;
        if (int(i) == s.selectedIndex) out += "*";
    }
    return out;
}

// The cases sit on both sides of each threshold. Blanks surround the numbers up to 5 pages on
// phones and up to 10 on tablets. The leading gap appears from page 6 on phones and page 11 on
// tablets.
TEST(ThreadStrip, ItemsPerDevice) {
    struct Case {
        const char* what;
        int64_t pages;
        int64_t current;
        DeviceKind device;
        const char* items;  // titles joined by "|", the selected one marked "*"
    };
    // A phone shows three pages before the current one and four after, a tablet eight on either
    // side, with page 1 and the last page kept at the ends. For page 10 of 20 on a phone that is 7
    // to 14, a gap, then 20. For page 5 of 10 the window ends at 9 and 10 follows directly, since
    // 5 + 5 < 10 is false and no gap is added.
    const Case cases[] = {
        {"phone, 20 pages, page 10", 20, 10, DeviceKind::Phone,
         "Page|1| . . . |7|8|9|10*|11|12|13|14| . . . |20"},
        {"phone, 6 pages, page 6", 6, 6, DeviceKind::Phone, "Page|1| . . . |3|4|5|6*"},
        {"phone, 5 pages, page 1: blanks around", 5, 1, DeviceKind::Phone, "Page| 1 *| 2 | 3 | 4 | 5 "},
        {"tall phone as a phone", 5, 1, DeviceKind::TallPhone, "Page| 1 *| 2 | 3 | 4 | 5 "},
        {"two pages (21 posts)", 2, 1, DeviceKind::Phone, "Page| 1 *| 2 "},
        {"phone, page 5 is not far yet", 9, 5, DeviceKind::Phone, "Page|1|2|3|4|5*|6|7|8|9"},
        {"phone, page 6 is", 12, 6, DeviceKind::Phone, "Page|1| . . . |3|4|5|6*|7|8|9|10| . . . |12"},
        {"phone, the gap after needs c + 5 < pages", 10, 5, DeviceKind::Phone, "Page|1|2|3|4|5*|6|7|8|9|10"},
        {"phone, the first page of 50", 50, 1, DeviceKind::Phone, "Page|1*|2|3|4|5| . . . |50"},
        {"phone, the last page of 50", 50, 50, DeviceKind::Phone, "Page|1| . . . |47|48|49|50*"},
        {"a page beyond the last", 3, 5, DeviceKind::Phone, "Page| 1 | 2 | 3 | 4 | 5 *"},
        {"page 0 counts as 1", 3, 0, DeviceKind::Phone, "Page| 1 *| 2 | 3 "},
        {"tablet, 30 pages, page 15", 30, 15, DeviceKind::Tablet,
         "Page|1| . . . |7|8|9|10|11|12|13|14|15*|16|17|18|19|20|21|22|23| . . . |30"},
        {"tablet, 10 pages: blanks around", 10, 1, DeviceKind::Tablet,
         "Page| 1 *| 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 "},
        {"tablet, 11 pages", 11, 1, DeviceKind::Tablet, "Page|1*|2|3|4|5|6|7|8|9| . . . |11"},
        {"tablet, page 10 is not far", 12, 10, DeviceKind::Tablet, "Page|1|2|3|4|5|6|7|8|9|10*|11|12"},
        {"tablet, page 11 is", 12, 11, DeviceKind::Tablet, "Page|1| . . . |3|4|5|6|7|8|9|10|11*|12"},
    };
    for (const Case& c : cases) EXPECT_EQ(joined(stripFor(c.pages, c.current, c.device)), c.items) << c.what;
}

// The limits are the fullest strips: the "Page" label, page 1, a gap, the window, a gap and the
// last page. That is 5 + 8 = 13 on phones and 5 + 17 = 22 on tablets. Widening a window means
// changing these numbers too.
TEST(ThreadStrip, NeverMoreThanThirteenItemsOnPhonesAndTwentyTwoOnTablets) {
    for (DeviceKind device : {DeviceKind::Phone, DeviceKind::Tablet}) {
        const size_t most = device == DeviceKind::Tablet ? 22 : 13;
        for (int64_t pages = 1; pages <= 60; ++pages) {
            for (int64_t c = 1; c <= pages; ++c) {
                const Strip s = stripFor(pages, c, device);
                // The ASSERT forms end the test at the first bad pair of pages and current page,
                // so a broken rule does not print a failure for each of the many combinations.
                ASSERT_LE(s.items.size(), most) << pages << " " << c;
                // The selected item is the current page; pages ascend; the last page is there.
                ASSERT_EQ(s.items[size_t(s.selectedIndex)].page, c);
                int64_t previous = 0;
                for (const StripItem& item : s.items) {
                    // The label and the gaps carry no page number of their own, so they are left
                    // out of the ordering check.
                    if (item.kind != StripItem::Kind::Page) continue;
                    // Strictly greater, starting from 0, also rules out duplicates, such as page 1
                    // or the last page being added again when the window already holds it.
                    ASSERT_GT(item.page, previous);
                    // Short strips have titles with blanks, so " 2 " must still read as the number
                    // 2.
                    ASSERT_EQ(core::Value(item.title).integerValue(), item.page);
                    previous = item.page;
                }
                ASSERT_EQ(previous, pages);
            }
        }
    }
}

// The arguments are the titles now on screen, the title now selected, and the strip wanted. Pages
// 10 and 11 of 20 give different windows, so the titles differ even when the selected title is the
// same. With no titles on screen yet, a rebuild is needed.
TEST(ThreadStrip, RebuiltOnlyWhenTitlesOrSelectionChange) {
    const Strip s = stripFor(20, 10, DeviceKind::Phone);
    EXPECT_FALSE(stripNeedsRebuild(s.titles(), "10", s));
    EXPECT_TRUE(stripNeedsRebuild(s.titles(), "9", s));
    EXPECT_TRUE(stripNeedsRebuild(stripFor(20, 11, DeviceKind::Phone).titles(), "10", s));
    EXPECT_TRUE(stripNeedsRebuild({}, "", s));
}

// The label asks for a rebuild at the current page and a gap opens the jump with the current page.
// A page number shows that page unless it is already current.
TEST(ThreadStrip, WhatATapDoes) {
    const Strip s = stripFor(20, 10, DeviceKind::Phone);  // Page|1|...|7|8|9|10|11|12|13|14|...|20
    struct Case {
        int index;
        TabTap expected;
    };
    // Index 5 is page 9, because the label, page 1 and the gap take indexes 0 to 2 and the window
    // starts at 7. Index 13 is one past the last item and -1 is before the first; both must do
    // nothing rather than read outside the items.
    const Case cases[] = {
        {0, {TabAction::Rebuild, 10}},   {1, {TabAction::ShowPage, 1}}, {2, {TabAction::OpenJump, 10}},
        {5, {TabAction::ShowPage, 9}},   {6, {TabAction::Nothing, 0}},  {11, {TabAction::OpenJump, 10}},
        {12, {TabAction::ShowPage, 20}}, {13, {TabAction::Nothing, 0}}, {-1, {TabAction::Nothing, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(tabTap(s, c.index, 10), c.expected) << c.index;
    // " 2 " is page 2 too.
    EXPECT_EQ(tabTap(stripFor(3, 1, DeviceKind::Phone), 2, 1), (TabTap{TabAction::ShowPage, 2}));
    // Index 1 is page 1, which is already current, so the result equals a default TabTap.
    EXPECT_EQ(tabTap(stripFor(3, 1, DeviceKind::Phone), 1, 1), TabTap{});
}

// A tab measured as 12 points a character and 20 of padding.
double fakeTabWidth(const StripItem& item) { return 20 + 12 * double(core::text::length(item.title)); }

TEST(ThreadStrip, FramesPerDeviceAndOrientation) {
    struct Case {
        DeviceKind device;
        bool landscape;
        double width;
    };
    const Case cases[] = {
        {DeviceKind::Phone, false, 320},     {DeviceKind::Phone, true, 480},  {DeviceKind::TallPhone, false, 320},
        {DeviceKind::TallPhone, true, 568}, {DeviceKind::Tablet, false, 768}, {DeviceKind::Tablet, true, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(screenWidth(c.device, c.landscape), c.width);
        // The items do not depend on the orientation; the frames' width does.
        const Strip strip = stripFor(20, 10, c.device);
        EXPECT_EQ(strip, stripFor(20, 10, c.device));
        // The width function is passed in, so the frames can be checked without fonts or real
        // views.
        const StripLayout layout = layoutStrip(strip, c.width, fakeTabWidth);
        EXPECT_EQ(layout.frame, gfx::Rect(0, 0, c.width, 41));
        ASSERT_EQ(layout.itemFrames.size(), strip.items.size());
        // Tabs start 10 points in and follow each other without spacing. The same 10 points are
        // added after the last one to give the content width.
        double x = 10;
        for (size_t i = 0; i < strip.items.size(); ++i) {
            EXPECT_EQ(layout.itemFrames[i], gfx::Rect(x, 0, fakeTabWidth(strip.items[i]), 41)) << i;
            x += fakeTabWidth(strip.items[i]);
        }
        EXPECT_EQ(layout.contentWidth, x + 10);
        // The comparison is strict: content exactly as wide as the screen does not count as
        // overflowing.
        EXPECT_EQ(layout.overflowRight, x + 10 > c.width);
    }
    // The phone strip of 20 pages is wider than a portrait phone, the tablet's fits.
    EXPECT_TRUE(layoutStrip(stripFor(20, 10, DeviceKind::Phone), 320, fakeTabWidth).overflowRight);
    // With the fake widths this strip is 10 + 68 + 3 * 56 + 10 = 256 points, well under 768.
    EXPECT_FALSE(layoutStrip(stripFor(3, 1, DeviceKind::Tablet), 768, fakeTabWidth).overflowRight);
}

TEST(ThreadStrip, FramesMatchTheToolkitsStripLaidOut) {
    // The same items in the toolkit's strip, laid out with its tab style: the
    // pure frames, fed the tabs' own widths, are the frames the strip gives.
    for (auto [device, width] : {std::pair{DeviceKind::Phone, 320.0}, std::pair{DeviceKind::Tablet, 1024.0}}) {
        // Page 15 of 30 has a gap on both sides on either device, so the longest form of the strip
        // is compared.
        const Strip strip = stripFor(30, 15, device);
        auto real = std::make_shared<KXTabStrip>(gfx::Rect(0, 0, width, kStripHeight));
        std::vector<std::shared_ptr<KXTabItem>> items;
        for (const std::string& title : strip.titles()) items.push_back(KXTabItem::itemWithTitle(title));
        real->setTabItems(items);
        // Layout is run by hand because nothing here puts the strip on a screen, and the tab
        // frames are read right after.
        real->layoutSubviews();
        ASSERT_EQ(real->tabViews().size(), strip.items.size());
        size_t i = 0;
        // The callback ignores its item and counts calls instead, so it relies on layoutStrip
        // asking for each width exactly once and in order. A second call per item would shift the
        // widths and run past the end of tabViews.
        const StripLayout layout = layoutStrip(strip, width, [&](const StripItem&) {
            return real->tabViews()[i++]->frame().width();
        });
        // The widths come from the real tabs and agree by construction; what this proves is the
        // positions, the heights and the margins.
        for (size_t k = 0; k < strip.items.size(); ++k)
            EXPECT_EQ(layout.itemFrames[k], real->tabViews()[k]->frame()) << strip.items[k].title;
        EXPECT_EQ(layout.contentWidth, real->scrollView()->contentSize().width);
        EXPECT_EQ(layout.frame, real->frame());
    }
}

// ---- the page shown ----------------------------------------------------------------------

TEST(ThreadPageChoice, WhichPageIsShown) {
    struct Case {
        const char* what;
        PageChoiceState state;
        PageChoice expected;  // total, changed, strip, page
    };
    // Builds a state on page 1 with the given total, then lets the callback change only the fields
    // a case is about.
    auto state = [](int64_t total, auto change) {
        PageChoiceState s;
        s.total = total;
        s.currentPage = 1;
        change(s);
        return s;
    };
    // The order of precedence is a sent reply, the remembered page, the last page, then the
    // current page. A reply also adds one to the total before the page is worked out: 45 becomes
    // 46, which at 20 a page is page 3, and 20 becomes 21, which brings in the strip.
    const Case cases[] = {
        {"20 posts: no strip", state(20, [](PageChoiceState&) {}), {20, false, false, 1}},
        {"21 posts: the strip", state(21, [](PageChoiceState&) {}), {21, false, true, 1}},
        {"a reply on 20 posts makes 21 and lands on page 2",
         state(20, [](PageChoiceState& s) { s.replySent = true; }), {21, true, true, 2}},
        {"a reply beats the remembered page", state(45, [](PageChoiceState& s) {
             s.replySent = true;
             s.rememberedPage = 1;
         }),
         {46, true, true, 3}},
        {"the remembered page beats the last page", state(45, [](PageChoiceState& s) {
             s.rememberedPage = 2;
             s.needShowLastPage = true;
         }),
         {45, false, true, 2}},
        {"the last page", state(45, [](PageChoiceState& s) { s.needShowLastPage = true; }),
         {45, false, true, 3}},
        {"else the current page", state(45, [](PageChoiceState& s) { s.currentPage = 2; }),
         {45, false, true, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(choosePage(c.state), c.expected) << c.what;
    // A first count of 0 falls back to the second plus one, so 44 gives 45; otherwise the first
    // count is used as it is.
    EXPECT_EQ(postCountForPaging(0, 44), 45);
    EXPECT_EQ(postCountForPaging(12, 44), 12);
}

// ---- the pagination row and jumps ------------------------------------------------------------

TEST(ThreadPagination, ButtonsAndHeight) {
    // The first two fields are the pages the previous and next buttons lead to, empty at either
    // end. The row is 50 high when there is only one page and 100 once there is a button.
    EXPECT_EQ(paginationRow(1, 1), (PaginationRow{{}, {}, 50, 1, 1}));
    EXPECT_EQ(paginationRow(1, 3), (PaginationRow{{}, 2, 100, 1, 3}));
    EXPECT_EQ(paginationRow(2, 3), (PaginationRow{1, 3, 100, 2, 3}));
    EXPECT_EQ(paginationRow(3, 3), (PaginationRow{2, {}, 100, 3, 3}));
    EXPECT_EQ(pageCount(45, 20), 3);
    EXPECT_EQ(pageCount(40, 20), 2);
    EXPECT_EQ(pageCount(0, 20), 0);
    // A page size of 0 must not divide by zero; the result is the same 50 pages that a size of 20
    // gives.
    EXPECT_EQ(pageCount(1000, 0), 50);
    EXPECT_EQ(lastPage(1000, 20), 50);
    // With no posts pageCount is 0, yet lastPage stays at 1 so that there is still a valid page to
    // show.
    EXPECT_EQ(lastPage(0, 20), 1);
    EXPECT_TRUE(stripShown(21, 20));
    EXPECT_FALSE(stripShown(20, 20));
}

TEST(ThreadJump, InvalidPageNumbersAreRefused) {
    struct Case {
        const char* typed;
        int64_t pages;
        std::optional<int64_t> page;
    };
    // Valid pages run from 1 to the page count inclusive, so with 0 pages even "1" is refused. A
    // leading blank is accepted, while empty text, letters and a number too large for 64 bits are
    // refused.
    const Case cases[] = {
        {"11", 10, {}}, {"10", 10, 10}, {"1", 10, 1}, {"0", 10, {}}, {"-3", 10, {}},
        {"", 10, {}},   {"abc", 10, {}}, {" 4", 10, 4}, {"1", 0, {}},  {"99999999999999999999", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const core::Result<int64_t> r = checkJump(c.typed, c.pages);
        // This has to be an ASSERT, since the branches below read the value or the error according
        // to what was expected.
        ASSERT_EQ(r.ok(), c.page.has_value());
        if (c.page) {
            EXPECT_EQ(r.value(), *c.page);
        } else {
            EXPECT_EQ(r.error().domain, kPagingErrorDomain);
            EXPECT_EQ(r.error().userInfo["title"], core::Value("Invalid Page Number"));
            EXPECT_EQ(r.error().message, "This thread has " + std::to_string(c.pages) + " pages.");
        }
    }
}

// ---- frames ----------------------------------------------------------------------------------

TEST(ThreadFrames, TableAndReplyBarPerDeviceAndOrientation) {
    struct Case {
        DeviceKind device;
        bool landscape;
        bool replyBar;
        double gap;
        gfx::Rect table;
    };
    // The height taken off differs by device and orientation. With and without the bar it differs
    // by 43, 49 or 41 points, not by the bar's own 44, so neither figure can be derived from the
    // other.
    const Case cases[] = {
        {DeviceKind::Phone, false, true, 0, {0, 0, 320, 480 - 108}},
        {DeviceKind::Phone, false, false, 0, {0, 0, 320, 480 - 65}},
        {DeviceKind::TallPhone, false, true, 0, {0, 0, 320, 568 - 108}},
        {DeviceKind::Phone, true, true, 0, {0, 0, 480, 320 - 94}},
        {DeviceKind::Phone, true, false, 0, {0, 0, 480, 320 - 45}},
        {DeviceKind::TallPhone, true, false, 0, {0, 0, 568, 320 - 45}},
        {DeviceKind::Tablet, false, true, 0, {0, 0, 768, 1024 - 107}},
        {DeviceKind::Tablet, false, false, 0, {0, 0, 768, 1024 - 66}},
        {DeviceKind::Tablet, true, true, 0, {0, 0, 1024, 768 - 107}},
        {DeviceKind::Tablet, true, false, 0, {0, 0, 1024, 768 - 66}},
        {DeviceKind::Phone, false, true, 20, {0, 0, 320, 480 - 108 - 20}},
        {DeviceKind::Phone, true, true, 20, {0, 0, 480, 320 - 94}},  // the gap counts in portrait only
    };
    for (const Case& c : cases) {
        const gfx::Rect t = tableFrame(c.device, c.landscape, c.replyBar, c.gap);
        EXPECT_EQ(t, c.table) << int(c.device) << c.landscape << c.replyBar << c.gap;
        // The bar is placed from the table's frame alone: a table 372 high puts it at y 372.
        // Changing the table's height therefore moves the bar with it.
        EXPECT_EQ(replyBarFrame(t), gfx::Rect(0, t.height(), t.width(), 44));
    }
}

}  // namespace
