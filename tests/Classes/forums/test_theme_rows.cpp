// The rows of the lists drawn in the theme's colours: a row built after a
// theme change shows the new colours on screen, one built before keeps its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/Headless.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Settings.h"
#include "shell/ThemeColors.h"
#include "ui/Label.h"

namespace {

using shell::ZBColorManager;

// Rows are built by the real factories, placed in a headless window and judged by pixels read back
// from a snapshot. The theme lives in state shared by the whole process, so each test starts and
// ends by resetting it.
class ThemeRowsTest : public ::testing::Test {
protected:
    // The store is emptied before the theme is applied from it, so a preset saved earlier cannot
    // colour the first rows.
    void SetUp() override {
        core::Settings::shared().eraseAll();
        ZBColorManager::applyColorTheme(core::Settings::shared());
    }
    // Erasing a second time leaves the shared store empty, whatever the reset wrote into it.
    void TearDown() override {
        core::Settings::shared().eraseAll();
        ZBColorManager::ResetColorToDefault(core::Settings::shared());
        core::Settings::shared().eraseAll();
    }

    // An unread topic row (filled count badge) at the top of the screen.
    std::shared_ptr<ui::TableViewCell> showTopicRow(double y) {
        forums::TopicCellOptions o;
        o.width = 320;
        const core::Value record{{"topic_title", "Spring meeting"}, {"reply_number", 1}, {"new_post", true}};
        auto cell = forums::makeTopicCell(record, o);
        cell->setFrame(ui::Rect(0, y, 320, forums::kTopicRowHeight));
        screen.window().addSubview(cell);
        screen.runTurn();
        return cell;
    }
    // The badge's fill, left of its count text.
    uint32_t badgePixel(const ui::TableViewCell& cell) {
        const ui::View* badge = cell.contentView().viewWithTag(forums::kTopicBadgeTag);
        EXPECT_NE(badge, nullptr);
        // Converting to nullptr gives window coordinates, which then serve directly as pixel
        // indexes. No scale factor is applied, so this holds only for a screen at scale 1.
        const ui::Rect f = badge->convertRectTo(badge->bounds(), nullptr);
        return screen.snapshot().pixelARGB(int(f.x() + 4), int(f.y() + f.height() / 2)) & 0xffffff;
    }
    // Each channel may differ by up to 2 steps of 255. For 0.58 the wanted value is int(147.9 +
    // 0.5) = 148, so 146 to 150 pass.
    static bool near(uint32_t pixel, const gfx::Color& c) {
        const int rgb[3] = {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
        const double want[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(rgb[i] - int(want[i] * 255 + 0.5)) > 2) return false;
        return true;
    }

    // As a fixture member it is made anew for each test, before SetUp runs.
    backend::HeadlessScreen screen;
};

TEST_F(ThemeRowsTest, ATopicRowBuiltAfterAPresetChangeShowsItsColours) {
    auto before = showTopicRow(80);
    EXPECT_TRUE(near(badgePixel(*before), gfx::Color(0.5, 0.58, 0.69))) << std::hex << badgePixel(*before);
    const auto* title = dynamic_cast<const ui::Label*>(before->contentView().viewWithTag(forums::kTopicTitleTag));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textColor(), shell::ThemeColors::builtIn().GlobalTitleColor);

    struct Case {
        const char* name;
        void (*apply)(core::Settings&);
        gfx::Color nav, title;
    };
    const Case cases[] = {
        {"Green", ZBColorManager::SetColorToGreenStyle, {0.02, 0.288, 0.345}, {0, 0.325, 0.408}},
        {"Dark", ZBColorManager::SetColorToDarkStyle, {0.07, 0.07, 0.058}, {0.5, 0.706, 0.804}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply(core::Settings::shared());
        // The list builds its rows again (as on a reload): the new row shows
        // the preset; the row built before keeps the built-in colours.
        auto after = showTopicRow(200);
        // The preset's bar colour fills the unread badge. Green's {0.02, 0.288, 0.345} comes to
        // about (5, 73, 88) in the snapshot.
        EXPECT_TRUE(near(badgePixel(*after), c.nav)) << std::hex << badgePixel(*after);
        EXPECT_TRUE(near(badgePixel(*before), gfx::Color(0.5, 0.58, 0.69))) << std::hex << badgePixel(*before);
        const auto* newTitle = dynamic_cast<const ui::Label*>(after->contentView().viewWithTag(forums::kTopicTitleTag));
        ASSERT_NE(newTitle, nullptr);
        EXPECT_EQ(newTitle->text(), "Spring meeting");
        const gfx::Color shown = newTitle->textColor();
        // The tolerance is far finer than one 8-bit step (1/255, about 0.0039), so even a
        // neighbouring shade would fail.
        EXPECT_NEAR(shown.r, c.title.r, 1e-4);
        EXPECT_NEAR(shown.g, c.title.g, 1e-4);
        EXPECT_NEAR(shown.b, c.title.b, 1e-4);
        // The next case puts its row at the same y of 200, so this one has to leave the window
        // first.
        after->removeFromSuperview();
    }
    // Back to the built-in palette: rows are as before any change.
    ZBColorManager::ResetColorToDefault(core::Settings::shared());
    auto reset = showTopicRow(200);
    EXPECT_TRUE(near(badgePixel(*reset), gfx::Color(0.5, 0.58, 0.69))) << std::hex << badgePixel(*reset);
}

TEST_F(ThemeRowsTest, ForumRowTitlesAndSectionHeadersFollowTheTheme) {
    const core::Value node{{"forum_name", "Allotments"}, {"new_post", true}};
    forums::ForumRowOptions o;
    o.width = 320;
    auto label = [](const ui::TableViewCell& cell) {
        for (const auto& v : cell.contentView().subviews())
            if (auto* l = dynamic_cast<const ui::Label*>(v.get())) return l;
        // The cast gives both returns the type const ui::Label*, which the lambda needs to deduce
        // a single return type.
        return static_cast<const ui::Label*>(nullptr);
    };
    auto builtIn = forums::makeForumRow(node, o);
    ASSERT_NE(label(*builtIn), nullptr);
    EXPECT_EQ(label(*builtIn)->text(), "Allotments");
    EXPECT_EQ(label(*builtIn)->textColor(), gfx::Color::grey(0.3));
    // A section header's background is the same built-in colour that fills the unread badge.
    EXPECT_EQ(forums::makeSectionHeader("Garden", 320)->backgroundColor(), gfx::Color(0.5, 0.58, 0.69));

    ZBColorManager::SetColorToPurpleStyle(core::Settings::shared());
    auto purple = forums::makeForumRow(node, o);
    const gfx::Color title = label(*purple)->textColor();
    EXPECT_NEAR(title.r, 0.294, 1e-4);
    EXPECT_NEAR(title.g, 0.223, 1e-4);
    EXPECT_NEAR(title.b, 0.416, 1e-4);
    const auto header = forums::makeSectionHeader("Garden", 320)->backgroundColor();
    // The background is optional, so its presence is asserted before the channels are read through
    // it.
    ASSERT_TRUE(header.has_value());
    EXPECT_NEAR(header->r, 0.322, 1e-4);
    EXPECT_NEAR(header->b, 0.479, 1e-4);
}

}  // namespace
