// The post style sheet and the post drawer's values as the shell sets them:
// at start-up, when the font size setting changes, when settings are reset
// and when the theme changes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "content/TextTestStyleSheet.h"
#include "content/ZBContentDrawer.h"
#include "core/Settings.h"
#include "shell/AppSettings.h"
#include "shell/PostStyle.h"
#include "shell/ThemeColors.h"
#include "shell_test_support.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyleText.h"

namespace {

using shelltest::AppFixture;

core::Value postStyleEntry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

bool postStyleSame(const gfx::Color& a, const gfx::Color& b) {
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6;
}

// The post sheet installed now (a test fails with an exception when another sheet is).
std::shared_ptr<TextTestStyleSheet> installedPostSheet() {
    auto sheet = std::dynamic_pointer_cast<TextTestStyleSheet>(KXStyleSheet::globalStyleSheet());
    if (!sheet) throw std::runtime_error("the global style sheet is not the post style sheet");
    return sheet;
}

// The point size of the search-hit style: the post font size.
double searchHitPointSize() {
    auto style = installedPostSheet()->styleWithSelector("highLightText");
    for (const KXStyle* s = style.get(); s; s = s->next().get())
        if (const auto* text = dynamic_cast<const KXTextStyle*>(s); text && text->font())
            return text->font()->pointSize();
    throw std::runtime_error("no text style in highLightText");
}

// The spoiler button's label colour and the bottom colour of its gradient.
std::pair<gfx::Color, gfx::Color> spoilerButtonColours() {
    auto style = installedPostSheet()->styleWithSelector("spoilerButton:", 0);
    std::optional<gfx::Color> label, bottom;
    for (const KXStyle* s = style.get(); s; s = s->next().get()) {
        if (const auto* g = dynamic_cast<const KXLinearGradientFillStyle*>(s)) bottom = g->color2();
        if (const auto* t = dynamic_cast<const KXTextStyle*>(s)) label = t->color();
    }
    if (!label || !bottom) throw std::runtime_error("spoiler button without label colour or gradient");
    return {*label, *bottom};
}

class PostStyleStartTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
        TextTestStyleSheet::setPostTheme({});
        ZBPostDrawingState::shared() = ZBPostDrawingState();
    }
};

TEST_F(PostStyleStartTest, StartUpInstallsThePostStyleSheetWithTheSettingsAndResetAndThemeReinstallIt) {
    core::Settings& s = core::Settings::shared();
    s.set("newKLengthKey", int64_t(20));  // a later run: the user's choices stay
    s.set("FontSize", int64_t(3));
    s.set("newShowQuoteImg", false);
    launch(true);
    ASSERT_NE(app->tabBarController(), nullptr);
    const auto atStart = installedPostSheet();
    EXPECT_DOUBLE_EQ(searchHitPointSize(), 18);
    // The built-in palette: the buttons' label in the title colour, their
    // gradient down to the thread background at 70 % brightness.
    const shell::ThemeColors builtIn = shell::ThemeColors::builtIn();
    auto [label, bottom] = spoilerButtonColours();
    EXPECT_TRUE(postStyleSame(label, builtIn.GlobalTitleColor));
    EXPECT_TRUE(postStyleSame(bottom, gfx::Color(0.89, 0.9, 0.92).multiplyHSV(1, 1, 0.7)));
    // What the post drawer reads.
    const ZBPostDrawingState& drawing = ZBPostDrawingState::shared();
    EXPECT_TRUE(drawing.hideQuoteImages);
    EXPECT_DOUBLE_EQ(drawing.maxDrawnHeight, 1960);
    EXPECT_TRUE(postStyleSame(drawing.textColor, gfx::Color::black()));
    EXPECT_TRUE(postStyleSame(drawing.titleColor, gfx::Color::grey(0.5)));

    // Resetting all settings brings the normal size back to the posts.
    shell::resetAllSettings(s, shell::DeviceInfo::current(false, false, 1));
    EXPECT_DOUBLE_EQ(searchHitPointSize(), 14);
    EXPECT_FALSE(ZBPostDrawingState::shared().hideQuoteImages);

    // A theme change installs a fresh post sheet built with the new colours.
    const auto beforeTheme = installedPostSheet();
    s.set("enableCustomColor", true);
    s.set("GlobalTitleColor", postStyleEntry(0.2, 0.3, 0.4));
    s.set("GlobalTextColor", postStyleEntry(0.6, 0.1, 0.1));
    s.set("GlobalThreadBGColor", postStyleEntry(0.5, 1, 0.5));
    shell::ZBColorManager::LoadCurrentColorStyle(s);
    const auto afterTheme = installedPostSheet();
    EXPECT_NE(afterTheme, beforeTheme);
    std::tie(label, bottom) = spoilerButtonColours();
    EXPECT_TRUE(postStyleSame(label, gfx::Color(0.2, 0.3, 0.4)));
    EXPECT_TRUE(postStyleSame(bottom, gfx::Color(0.35, 0.7, 0.35)));
    EXPECT_TRUE(postStyleSame(ZBPostDrawingState::shared().textColor, gfx::Color(0.6, 0.1, 0.1)));
    EXPECT_TRUE(postStyleSame(ZBPostDrawingState::shared().titleColor, gfx::Color(0.2, 0.3, 0.4)));
    EXPECT_DOUBLE_EQ(searchHitPointSize(), 14);  // the size stays with the theme

    // Back to the built-in palette: a fresh sheet again.
    shell::ZBColorManager::ResetColorToDefault(s);
    EXPECT_NE(installedPostSheet(), afterTheme);
    std::tie(label, bottom) = spoilerButtonColours();
    EXPECT_TRUE(postStyleSame(label, builtIn.GlobalTitleColor));
    EXPECT_TRUE(postStyleSame(ZBPostDrawingState::shared().textColor, gfx::Color::black()));
}

}  // namespace

namespace {

TEST_F(PostStyleStartTest, AFontSizeChoiceReachesThePostStylesAtOnce) {
    launch(true);
    core::Settings& s = core::Settings::shared();
    EXPECT_DOUBLE_EQ(searchHitPointSize(), 14);
    const struct {
        int64_t setting;
        double points;
    } cases[] = {{4, 20}, {0, 12}, {7, 14}, {2, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto before = installedPostSheet();
        s.set("FontSize", c.setting);
        shell::fontSizeSettingChanged(s);
        EXPECT_NE(installedPostSheet(), before);
        EXPECT_DOUBLE_EQ(searchHitPointSize(), c.points);
        EXPECT_DOUBLE_EQ(shell::displayGlobals().postFontSize, c.points);
        EXPECT_DOUBLE_EQ(shell::displayGlobals().postFontSizePlusOne, c.points + 1);
        // The translator's font size classes follow it too (size 6 is twice
        // the post font size).
        auto big = installedPostSheet()->styleWithSelector("fontSize6");
        ASSERT_TRUE(big);
        EXPECT_DOUBLE_EQ(dynamic_cast<const KXTextStyle&>(*big).font()->pointSize(), 2 * c.points);
    }
    // The theme stays as it was.
    auto [label, bottom] = spoilerButtonColours();
    EXPECT_TRUE(postStyleSame(label, shell::ThemeColors::builtIn().GlobalTitleColor));
    (void)bottom;
}

}  // namespace
