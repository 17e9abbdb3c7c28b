// The default style sheet: its colours, fonts and colour theme, the named
// styles per control state, their sizes, and a few of them drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "StyleTestSupport.h"
#include "core/Settings.h"
#include "support/TestSupport.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/UIColorCategory.h"

using gfx::Color;
using gfx::EdgeInsets;
using gfx::Font;
using gfx::Size;
using styletest::colorNear;
using styletest::sameColor;

namespace {

Color rgb(int r, int g, int b) { return Color::rgb255(r, g, b); }
// Expected colours are worked out with the same UIColorCategory function that changes hue,
// saturation and value, so the tests below pin the factors a colour is derived with, not the
// arithmetic of the function itself.
Color mul(Color c, double h, double s, double v) { return UIColorCategory::multiplyHue(c, h, s, v); }

// Builds a theme entry in the form the settings store keeps: a dictionary with the channels as
// fractions from 0 to 1. Tests that need a partial or textual entry write the core::Value out by
// hand instead.
core::Value entry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

// The kinds of a chain's links, outermost first: "shape>inset>fill>text".
std::string kinds(const KXStylePtr& style) {
    // Walks the next() links from the head and joins one word per link. A raw pointer is enough
    // for the walk because the caller's shared pointer keeps the chain alive. A null style gives
    // an empty string, which matches no row of the table in ChainsPerState.
    std::string out;
    for (const KXStyle* s = style.get(); s; s = s->next().get()) {
        const char* k = "style";
        // The inner shadow has to be asked for before the shadow: it is a subclass, so the shadow
        // cast would succeed on it as well and both would read "shadow". A link of a class that is
        // not listed here keeps the word "style".
        if (dynamic_cast<const KXInnerShadowStyle*>(s)) k = "innerShadow";
        else if (dynamic_cast<const KXShadowStyle*>(s)) k = "shadow";
        else if (dynamic_cast<const KXShapeStyle*>(s)) k = "shape";
        else if (dynamic_cast<const KXInsetStyle*>(s)) k = "inset";
        else if (dynamic_cast<const KXBoxStyle*>(s)) k = "box";
        else if (dynamic_cast<const KXSolidFillStyle*>(s)) k = "fill";
        else if (dynamic_cast<const KXLinearGradientFillStyle*>(s)) k = "gradient";
        else if (dynamic_cast<const KXReflectiveFillStyle*>(s)) k = "reflective";
        else if (dynamic_cast<const KXSolidBorderStyle*>(s)) k = "border";
        else if (dynamic_cast<const KXFourBorderStyle*>(s)) k = "edges";
        else if (dynamic_cast<const KXBevelBorderStyle*>(s)) k = "bevel";
        else if (dynamic_cast<const KXLinearGradientBorderStyle*>(s)) k = "gradientBorder";
        else if (dynamic_cast<const KXTextStyle*>(s)) k = "text";
        else if (dynamic_cast<const KXImageStyle*>(s)) k = "image";
        else if (dynamic_cast<const KXPartStyle*>(s)) k = "part";
        else if (dynamic_cast<const KXContentStyle*>(s)) k = "content";
        else if (dynamic_cast<const KXBlendStyle*>(s)) k = "blend";
        else if (dynamic_cast<const KXMaskStyle*>(s)) k = "mask";
        // The separator goes in front of each word but the first, so a chain of one link reads
        // "image" with no ">" at either end.
        if (!out.empty()) out += ">";
        out += k;
    }
    return out;
}

// Finds the link nearest the head that is a T, counting the head itself. Where a chain holds two
// links of a kind, such as the two insets of a selected tab, this is the outer one. Subclasses
// match too. The answer is null when the style is null or has no such link.
template <class T>
std::shared_ptr<T> first(const KXStylePtr& s) {
    return s ? s->firstStyleOfClass<T>() : nullptr;
}

// Gives each test its own settings file in a temporary folder and a sheet that reads from it, so a
// theme set in one test cannot show up in another. Only the global style sheet is shared between
// tests, and it is cleared before and after each one.
class DefaultSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test font is put in place before the sheet exists, so that whatever the sheet or a
        // test measures later uses it.
        styletest::useTestFont();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
        // The settings come first because the sheet is handed a plain pointer to them.
        settings_ = std::make_unique<core::Settings>(dir_.file("settings.plist"));
        sheet_ = std::make_shared<KXDefaultStyleSheet>(settings_.get());
    }
    void TearDown() override { KXStyleSheet::setGlobalStyleSheet(nullptr); }

    // Switches the custom colours on and writes six entries. No two of them are the same colour,
    // so a getter that reads the wrong entry fails its test. It may be called after the sheet was
    // made, because the sheet notices writes to the store.
    void setTheme() {
        settings_->set("enableCustomColor", true);
        settings_->set("KXTableSectionHeaderColor", entry(0.2, 0.3, 0.4));
        settings_->set("KXTabSelectedTextColor", entry(0.9, 0.1, 0.1));
        settings_->set("KXTabUnselectTextColor", entry(0.1, 0.9, 0.1));
        settings_->set("KXTabSelectedColor", entry(0.5, 0.5, 0.9));
        settings_->set("KXTabStripColor", entry(0.1, 0.2, 0.25));
        settings_->set("KXTabPageStripColor", entry(0.3, 0.4, 0.5));
    }

    // The order of these members matters: they are destroyed from the last to the first. The sheet
    // goes before the settings it points to, and the settings go before the folder that holds
    // their file.
    testsupport::TempDir dir_;
    std::unique_ptr<core::Settings> settings_;
    std::shared_ptr<KXDefaultStyleSheet> sheet_;
};

}  // namespace

// ---------------------------------------------------------------- colours, fonts, theme

TEST_F(DefaultSheetTest, BuiltInColours) {
    const KXDefaultStyleSheet& s = *sheet_;
    // Each pair is what the sheet answers and what it should answer with no theme set. A failure
    // names the pair by its position, counted from 0, so a new pair in the middle shifts the
    // numbers after it.
    const std::pair<Color, Color> expect[] = {
        {s.textColor(), Color::black()},
        {s.tabSelectTextColor(), Color(0.26, 0.34, 0.45)},
        {s.tabUnselectTextColor(), Color::white()},
        {s.tabUnselectShadowColor(), Color(0, 0, 0, 0.8)},
        {s.highlightedTextColor(), Color::white()},
        {s.placeholderTextColor(), rgb(180, 180, 180)},
        {s.timestampTextColor(), rgb(36, 112, 216)},
        {s.linkTextColor(), rgb(87, 107, 149)},
        {s.moreLinkTextColor(), rgb(36, 112, 216)},
        {s.selectedTextColor(), Color::white()},
        {s.photoCaptionTextColor(), Color::white()},
        {s.navigationBarTintColor(), rgb(119, 140, 168)},
        {s.toolbarTintColor(), rgb(109, 132, 162)},
        {s.searchBarTintColor(), rgb(200, 200, 200)},
        {s.screenBackgroundColor(), Color(0, 0, 0, 0.8)},
        {s.backgroundColor(), Color::white()},
        {s.tableActivityTextColor(), rgb(99, 109, 125)},
        {s.tableErrorTextColor(), rgb(96, 103, 111)},
        {s.tableSubTextColor(), rgb(79, 89, 105)},
        {s.tableTitleTextColor(), rgb(99, 109, 125)},
        {s.tableSeparatorColor(), Color::grey(0.9)},
        {s.searchTableBackgroundColor(), rgb(235, 235, 235)},
        {s.searchTableSeparatorColor(), Color::grey(0.85)},
        {s.tabTintColor(), rgb(228, 230, 235)},
        {s.tabBarSelectedColor(), rgb(231, 233, 235)},
        {s.tabBarTintSelectColor(), rgb(228, 230, 235)},
        {s.tabBarTintColor(), rgb(119, 140, 168)},
        {s.tabBarTextColor(), rgb(87, 107, 149)},
        {s.tabBarPageTextColor(), rgb(87, 107, 149)},
        {s.tabBarTintColorNew(), Color(0.19, 0.31, 0.54)},
        {s.messageFieldTextColor(), Color::grey(0.5)},
        {s.messageFieldSeparatorColor(), Color::grey(0.7)},
        {s.thumbnailBackgroundColor(), Color::grey(0.95)},
        {s.postButtonColor(), rgb(117, 144, 181)},
    };
    for (size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(i);
        // The tolerance of 1e-9 allows for rounding in the channel arithmetic but is far finer
        // than one step of 1/255, so a channel that is off by one still fails.
        EXPECT_TRUE(sameColor(expect[i].first, expect[i].second, 1e-9));
    }
    EXPECT_TRUE(sameColor(s.testColor(), Color::white(), 1e-9));
    // These four getters answer with no colour at all, which is different from a transparent or
    // black one. Code that uses them has to test for that before reading a channel.
    EXPECT_FALSE(s.tableHeaderTextColor());
    EXPECT_FALSE(s.tableHeaderShadowColor());
    EXPECT_FALSE(s.tableHeaderTintColor());
    EXPECT_FALSE(s.tablePlainBackgroundColor());
    // Only the opacity is pinned here; the channels of the grouped background are left open.
    EXPECT_EQ(s.tableGroupedBackgroundColor().a, 1);
    auto [top, bottom] = s.tableHeaderGradientColors();
    EXPECT_EQ(top, Color(0.55, 0.61, 0.65));
    EXPECT_EQ(bottom, Color(0.73, 0.77, 0.79));
}

TEST_F(DefaultSheetTest, Fonts) {
    const KXDefaultStyleSheet& s = *sheet_;
    const std::pair<Font, Font> expect[] = {
        {s.font(), Font::system(14)},
        {s.buttonFont(), Font::boldSystem(12)},
        {s.tableFont(), Font::boldSystem(17)},
        {s.tableSmallFont(), Font::boldSystem(15)},
        {s.tableTitleFont(), Font::boldSystem(13)},
        {s.tableTimestampFont(), Font::system(13)},
        {s.tableButtonFont(), Font::boldSystem(13)},
        {s.tableSummaryFont(), Font::system(17)},
        {s.tableHeaderPlainFont(), Font::boldSystem(16)},
        {s.tableHeaderGroupedFont(), Font::boldSystem(18)},
        {s.photoCaptionFont(), Font::boldSystem(12)},
        {s.messageFont(), Font::system(15)},
        {s.messageContentFont(), Font::system(17)},
        {s.errorTitleFont(), Font::boldSystem(18)},
        {s.errorSubtitleFont(), Font::boldSystem(12)},
        {s.activityLabelFont(), Font::system(15)},
        {s.activityBannerFont(), Font::boldSystem(11)},
    };
    for (size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expect[i].first, expect[i].second);
        // Equality alone compares the two fonts with each other; this also makes sure that the
        // sheet's font is marked as a system font.
        EXPECT_TRUE(expect[i].first.isSystem());
    }
    EXPECT_EQ(s.tableSelectionStyle(), 1);
}

// Covers the getters that answer an entry as it stands, those that derive a colour from one, and
// those the theme must leave alone. The sheet was made before the theme was written, so the test
// also shows that colours are looked up when asked for and not fixed in the constructor.
TEST_F(DefaultSheetTest, ThemeColoursWithCustomColourOn) {
    setTheme();
    const KXDefaultStyleSheet& s = *sheet_;
    // The f suffixes matter: 0.1 stored as a double and read as a float comes back as about
    // 0.1000000015, so the expected colours go through float as well.
    const Color strip(0.1f, 0.2f, 0.25f), page(0.3f, 0.4f, 0.5f);  // read as floats
    EXPECT_TRUE(sameColor(s.tabSelectTextColor(), Color(0.9f, 0.1f, 0.1f)));
    EXPECT_TRUE(sameColor(s.tabUnselectTextColor(), Color(0.1f, 0.9f, 0.1f)));
    EXPECT_TRUE(sameColor(s.tabUnselectShadowColor(), Color(0, 0, 0, 0.5)));
    EXPECT_TRUE(sameColor(s.tabBarSelectedColor(), Color(0.5f, 0.5f, 0.9f)));
    EXPECT_TRUE(sameColor(s.tabBarTintColor(), strip));
    // The tab tint comes from the page strip and not from the tab strip: the page's value 0.5 ×
    // 1.5 gives 0.75, with hue and saturation kept.
    EXPECT_TRUE(sameColor(s.tabTintColor(), mul(page, 1, 1, 1.5)));
    EXPECT_TRUE(sameColor(s.tabBarTintSelectColor(), mul(strip, 1, 1, 3.5)));
    // The text colours are darker versions of the strip they stand on: value 0.25 × 0.4 = 0.1 for
    // the tab bar and 0.5 × 0.4 = 0.2 for the page strip.
    EXPECT_TRUE(sameColor(s.tabBarTextColor(), mul(strip, 1, 1, 0.4)));
    EXPECT_TRUE(sameColor(s.tabBarPageTextColor(), mul(page, 1, 1, 0.4)));
    // ×3.5 on value 0.25 is 0.875: within range here; on a brighter strip it is not limited.
    settings_->set("KXTabStripColor", entry(0.2, 0.4, 0.6));
    // Blue is the largest channel of the new strip, so its value is 0.6, and 0.6 × 3.5 = 2.1. Code
    // that uses this colour has to cope with channels above 1.
    EXPECT_NEAR(UIColorCategory::value(s.tabBarTintSelectColor()), 0.6f * 3.5, 1e-6);
    EXPECT_GT(s.tabBarTintSelectColor().b, 1.0);

    auto [top, bottom] = s.tableHeaderGradientColors();
    EXPECT_TRUE(sameColor(top, Color(0.2f, 0.3f, 0.4f)));
    // Only the top colour is stored. The bottom one is derived from it by raising the value: 0.4 ×
    // 1.2 = 0.48.
    EXPECT_TRUE(sameColor(bottom, mul(Color(0.2f, 0.3f, 0.4f), 1, 1, 1.2)));

    // Colours outside the theme do not change.
    EXPECT_EQ(s.linkTextColor(), rgb(87, 107, 149));
    EXPECT_EQ(s.navigationBarTintColor(), rgb(119, 140, 168));
    EXPECT_EQ(s.tabBarTintColorNew(), Color(0.19, 0.31, 0.54));

    // Switched off again: the built-in values, whatever the entries say.
    settings_->set("enableCustomColor", false);
    // No reload is needed for this: the entries are still in the store, but the switch alone
    // decides whether they count.
    EXPECT_EQ(s.tabBarTintColor(), rgb(119, 140, 168));
    EXPECT_EQ(s.tabUnselectShadowColor(), Color(0, 0, 0, 0.8));
}

// Only the switch is set here, with no entries behind it. An absent entry does not fall back to
// the built-in colour; it reads as black, and partial or textual entries are read channel by
// channel.
TEST_F(DefaultSheetTest, MissingThemeEntriesReadAsBlack) {
    settings_->set("enableCustomColor", true);
    const KXDefaultStyleSheet& s = *sheet_;
    EXPECT_TRUE(sameColor(s.tabBarTintColor(), Color::black()));
    // This one and the next are derived by a factor on the value. Black has the value 0, so
    // whatever the factor is, it stays black.
    EXPECT_TRUE(sameColor(s.tabTintColor(), Color::black()));
    EXPECT_TRUE(sameColor(s.tabBarTextColor(), Color::black()));
    EXPECT_TRUE(sameColor(s.tabSelectTextColor(), Color::black()));
    // A partial entry: the missing numbers read as 0.
    settings_->set("KXTabSelectedColor", core::Value{{"Red", 1}});
    EXPECT_TRUE(sameColor(s.tabBarSelectedColor(), Color(1, 0, 0)));
    // Numbers given as text still count.
    settings_->set("KXTabSelectedColor", core::Value{{"Red", "0.5"}, {"Green", 1}, {"Blue", 0}});
    EXPECT_TRUE(sameColor(s.tabBarSelectedColor(), Color(0.5, 1, 0)));
}

// A getter follows the store at once, but a style takes its colours when it is built and is then
// kept in the sheet's cache. A change of theme therefore reaches a named style only after
// freeMemory.
TEST_F(DefaultSheetTest, ThemeReachesTheStylesBuiltAfterIt) {
    setTheme();
    const Color strip(0.1f, 0.2f, 0.25f);
    auto bar = sheet_->styleWithSelector("tabBar");
    EXPECT_EQ(kinds(bar), "fill>edges");
    EXPECT_TRUE(sameColor(*first<KXSolidFillStyle>(bar)->color(), strip));
    // Factors of 0 for hue and saturation leave a plain grey, so only the strip's value survives
    // in the edge: 0.25 × 0.7 = 0.175 in each channel.
    EXPECT_TRUE(sameColor(*first<KXFourBorderStyle>(bar)->bottom(), mul(strip, 0, 0, 0.7)));

    auto header = sheet_->styleWithSelector("tableHeader");
    auto g = first<KXLinearGradientFillStyle>(header);
    // The first colour of the header's gradient is the top one, the section header entry
    // unchanged.
    EXPECT_TRUE(sameColor(*g->color1(), Color(0.2f, 0.3f, 0.4f)));

    // State 0 is a tab that is not selected, so its text takes the unselected colour, and its
    // shadow is the lighter one that goes with a custom theme: opacity 0.5 instead of 0.8.
    auto other = sheet_->styleWithSelector("tab:", 0);
    auto text = first<KXTextStyle>(other);
    EXPECT_TRUE(sameColor(*text->color(), Color(0.1f, 0.9f, 0.1f)));
    EXPECT_TRUE(sameColor(*text->shadowColor(), Color(0, 0, 0, 0.5)));

    // The cached style keeps its colours until the cache is emptied.
    settings_->set("enableCustomColor", false);
    // Comparing the pointers shows that this is the same object as before and not a new chain that
    // happens to look alike.
    EXPECT_EQ(sheet_->styleWithSelector("tabBar"), bar);
    sheet_->freeMemory();
    EXPECT_EQ(*first<KXSolidFillStyle>(sheet_->styleWithSelector("tabBar"))->color(), rgb(119, 140, 168));
}

// Uses a sheet made without a settings pointer, which reads the process-wide store in place of the
// fixture's own.
TEST_F(DefaultSheetTest, TheSharedSettingsStoreIsTheDefault) {
    core::Settings::shared().set("enableCustomColor", true);
    core::Settings::shared().set("KXTabStripColor", entry(0.25, 0.5, 0.75));
    KXDefaultStyleSheet shared;
    // The values 0.25, 0.5 and 0.75 are exact as floats, so no f suffix is needed on the expected
    // colour.
    EXPECT_TRUE(sameColor(shared.tabBarTintColor(), Color(0.25, 0.5, 0.75)));
    // The shared store outlives this test, so both keys are taken out again; left in, they would
    // colour later tests that use it. With the switch gone the sheet is back to its built-in
    // colours, which the last check confirms.
    core::Settings::shared().remove("enableCustomColor");
    core::Settings::shared().remove("KXTabStripColor");
    EXPECT_EQ(shared.tabBarTintColor(), rgb(119, 140, 168));
}

// ---------------------------------------------------------------- named styles

TEST_F(DefaultSheetTest, EveryNamedStyleBuildsDrawsAndSizesInEveryState) {
    // The delegate supplies text and an image so that the text and image links have something to
    // measure and draw. The label is short because the width is checked against a limit further
    // down.
    styletest::Delegate d;
    d.text = "Tab 12";
    d.image = gfx::Image::filled(16, 16, Color(0, 0.5, 0));
    for (const std::string& name : KXDefaultStyleSheet::styleNames()) {
        // The state is a set of bits: 1 is highlighted, 2 disabled and 4 selected. The values 3
        // and 5 are combinations, which matter because some styles test a bit and others compare
        // the whole number.
        for (unsigned state : {0u, 1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(name + " " + std::to_string(state));
            KXStylePtr style = sheet_->styleWithSelector(name, state);
            ASSERT_TRUE(style);
            Size size = styletest::chainSize(style, &d, Font::system(14));
            // These limits are wide on purpose. They catch a negative width or a runaway size,
            // while the exact sizes are checked in SizesOfContentStyles.
            EXPECT_GE(size.width, 0);
            EXPECT_LT(size.width, 400);
            EXPECT_LT(size.height, 400);
            gfx::Image img = styletest::drawChain(style, Size(120, 44), &d, Font::system(14));
            EXPECT_FALSE(img.isNull());
        }
    }
    // Without a lower limit on the number of names, an empty or shortened list would let the loop
    // above pass with little or nothing tested.
    EXPECT_GE(KXDefaultStyleSheet::styleNames().size(), 57u);
    // Helpers that take no state are not style names.
    EXPECT_EQ(sheet_->styleWithSelector("badgeWithFontSize:"), nullptr);
    EXPECT_EQ(sheet_->styleWithSelector("selectionFillStyle:"), nullptr);
}

// The order of the links is part of the look: an inset, for example, moves the frame only for what
// comes after it. Each row therefore spells out the whole chain and not just the kinds it
// contains.
TEST_F(DefaultSheetTest, ChainsPerState) {
    struct Case {
        const char* name;
        unsigned state;
        const char* chain;
    };
    // Rows with a combined state show how a style reads its state. State 5 holds the bits 1 and 4:
    // "thumbView:" still gets its highlight fill because it tests the bit, while "tab:" falls back
    // to the unselected chain because it compares with 4. Changing one kind of test into the other
    // breaks these rows.
    const Case cases[] = {
        {"linkText:", 0, "text"},
        {"linkText:", 1, "inset>shape>fill>inset>text"},
        {"linkText:", 3, "text"},  // exactly 1 only
        {"linkHighlighted", 0, "shape>fill"},
        {"thumbView:", 0, "image>border"},
        {"thumbView:", 1, "image>border>fill"},
        {"thumbView:", 5, "image>border>fill"},  // the bit 1
        {"thumbView:", 4, "image>border"},
        {"toolbarButton:", 0, "shape>inset>shadow>reflective>bevel>inset>bevel>box>image>text"},
        {"searchTextField", 0, "shape>inset>shadow>fill>innerShadow>bevel"},
        {"searchBar", 0, "gradient>edges"},
        {"blackSearchBar", 0, "gradient>edges>edges"},
        {"tableHeader", 0, "gradient>inset>edges>text"},
        {"pickerCell:", 0, "shape>inset>gradient>gradientBorder"},
        {"pickerCell:", 4, "shape>inset>gradient>edges"},
        {"pickerCell:", 5, "shape>inset>gradient>edges"},  // the bit 4
        {"searchTableShadow", 0, "gradient>edges"},
        {"blackBezel", 0, "shape>fill"},
        {"whiteBezel", 0, "shape>fill>border"},
        {"blackBanner", 0, "fill>edges>edges"},
        {"badge", 0, "shape>inset>shadow>reflective>inset>border>box>text"},
        {"onlineBadge", 0, "shape>inset>shadow>reflective>inset>border>box>text"},
        {"tabBar", 0, "fill>edges"},
        {"tabBarNew", 0, "fill>edges"},
        {"tabStrip", 0, "gradient>edges"},
        {"tabGrid", 0, "shape>inset>shadow>gradient>border"},
        {"tabGridTabCenter:", 4, "shape>fill>innerShadow>box>part>text"},
        {"tabGridTabCenter:", 0, "shape>bevel>box>part>text"},
        {"tabGridTabImage:", 1, "image"},
        {"tab:", 4, "shape>inset>gradient>inset>edges>box>text"},
        {"tab:", 0, "inset>box>text"},
        {"tab:", 5, "inset>box>text"},  // exactly 4 only
        {"tabForModeration:", 4, "shape>inset>gradient>inset>edges>box>text"},
        {"tabRound:", 4, "shape>inset>gradient>inset>box>text"},
        {"tabRound:", 1, "box>text"},
        {"tabRoundNew:", 4, "shape>inset>shadow>reflective>innerShadow>inset>box>text"},
        {"tabRoundNew:", 0, "box>text"},
        {"tabOverflowLeft", 0, "image"},
        {"rounded", 0, "shape>content"},
        {"postTextEditor", 0, "inset>shape>fill"},
        {"photoCaption", 0, "fill>edges>box>text"},
        {"photoStatusLabel", 0, "fill>box>text"},
        {"pageDot:", 4, "box>shape>fill"},
        {"launcherButton:", 0, "part>text"},
        {"launcherButtonImage:", 0, "box>shape>image"},
        {"launcherButtonImage:", 1, "box>shape>image>blend>fill"},
        {"launcherButtonImage:", 4, "box>shape>image>blend>fill"},
        {"launcherButtonImage:", 5, "box>shape>image"},  // exactly 1 or 4
        {"launcherCloseButtonImage:", 0, "box>image"},
        {"launcherCloseButton:", 0, "shape>inset>shadow>fill>inset>border>part"},
        {"launcherPageDot:", 0, "box>shape>fill"},
        {"textBar", 0, "gradient>edges>edges"},
        {"textBarFooter", 0, "gradient>edges>edges"},
        {"textBarTextField", 0, "inset>shape>inset>shadow>fill>innerShadow>bevel"},
        {"textBarPostButton:", 0, "shape>inset>shadow>reflective>gradientBorder>inset>box>text"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.state));
        EXPECT_EQ(kinds(sheet_->styleWithSelector(k.name, k.state)), k.chain);
    }
}

TEST_F(DefaultSheetTest, OverflowArrowsComeFromTheToolkitBundle) {
    for (const char* name : {"tabOverflowLeft", "tabOverflowRight"}) {
        SCOPED_TRACE(name);
        // The cast is made on the head of the chain, so it also requires the image link to come
        // first, with no box or shape around it.
        auto image = std::dynamic_pointer_cast<KXImageStyle>(sheet_->styleWithSelector(name));
        ASSERT_TRUE(image);
        // Mode 4 centres the picture at its own size, which is what the pixel check below relies
        // on; a scaling mode would fill the larger box.
        EXPECT_EQ(image->contentMode(), 4);
        ASSERT_FALSE(image->image().isNull());
        EXPECT_EQ(image->image().size(), Size(12, 20));
        // Drawn centred in a larger box: ink only inside the 12 × 20 box at (14, 10).
        gfx::Image img = styletest::drawChain(image, Size(40, 40));
        // The box starts at ((40 − 12) / 2, (40 − 20) / 2) = (14, 10), so it covers columns 14 to
        // 25 and rows 10 to 29.
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Pixels less than half opaque are passed over, so that soft edges count neither
                // as ink nor as a spill.
                if (img.pixel(x, y).a < 0.5) continue;
                (x >= 14 && x < 26 && y >= 10 && y < 30) ? ++inside : ++outside;
            }
        }
        // The picture has 240 pixels and the chevron covers only part of it, so this asks for a
        // visible mark without fixing its exact shape.
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(DefaultSheetTest, TabStylesPerState) {
    auto selected = sheet_->styleWithSelector("tab:", 4);
    auto selectedShape = std::dynamic_pointer_cast<KXRoundedRectangleShape>(first<KXShapeStyle>(selected)->shape());
    ASSERT_TRUE(selectedShape);
    // The upper corners are rounded and the lower right one is square, which gives the tab a flat
    // foot.
    EXPECT_EQ(selectedShape->topLeftRadius(), 4.5);
    EXPECT_EQ(selectedShape->topRightRadius(), 4.5);
    EXPECT_EQ(selectedShape->bottomRightRadius(), 0);
    auto edges = first<KXFourBorderStyle>(selected);
    // The edge is a grey made from the tab bar tint: its value is 168 / 255, about 0.66, and × 0.7
    // that gives about 0.46 in each channel.
    const Color edge = mul(rgb(119, 140, 168), 0, 0, 0.7);
    EXPECT_TRUE(sameColor(*edges->top(), edge));
    // Only the presence of a bottom edge is checked here; it is what sets this style apart from
    // the moderation tab below.
    EXPECT_TRUE(edges->bottom().has_value());
    auto text = first<KXTextStyle>(selected);
    EXPECT_EQ(*text->font(), Font::boldSystem(14));
    EXPECT_EQ(*text->color(), Color(0.26, 0.34, 0.45));
    EXPECT_EQ(text->minimumFontSize(), 8);
    EXPECT_EQ(*text->shadowColor(), Color(1, 1, 1, 0.8));
    EXPECT_EQ(text->shadowOffset(), Size(0, -1));
    auto g = first<KXLinearGradientFillStyle>(selected);
    // The value 235 / 255, about 0.92, doubles to about 1.84. The factor goes into the gradient as
    // it is, so the colour lies above the normal range.
    EXPECT_TRUE(sameColor(*g->color1(), mul(rgb(231, 233, 235), 1, 1, 2)));

    // Moderation tabs: no bottom edge when selected, a darker shadow otherwise.
    EXPECT_FALSE(first<KXFourBorderStyle>(sheet_->styleWithSelector("tabForModeration:", 4))->bottom());
    EXPECT_EQ(*first<KXTextStyle>(sheet_->styleWithSelector("tabForModeration:", 0))->shadowColor(),
              Color(0, 0, 0, 0.6));
    EXPECT_EQ(*first<KXTextStyle>(sheet_->styleWithSelector("tab:", 0))->shadowColor(), Color(0, 0, 0, 0.8));

    // The other state's padding and inset.
    auto other = sheet_->styleWithSelector("tab:", 1);
    // State 1 gets the same chain as state 0, since only 4 means selected here. The inset is the
    // head of that chain, so it can be cast directly, and its 5 points at the top make the tab
    // start lower.
    EXPECT_EQ(std::dynamic_pointer_cast<KXInsetStyle>(other)->inset(), EdgeInsets(5, 1, 1, 1));
    EXPECT_EQ(first<KXBoxStyle>(other)->padding(), EdgeInsets(6, 12, 2, 12));
}

// The corner number chooses which corners of a grid tab are rounded, so that the outer tabs
// together form one rounded block. The number is passed straight to the builder here, and then
// through a named style.
TEST_F(DefaultSheetTest, GridTabShapesByCorner) {
    struct Case {
        int corner;
        double tl, tr, br, bl;
    };
    // The numbers 1 to 4 go clockwise from the top left and round one corner each. 5 rounds the
    // two left corners and 6 the two right ones. The radii in a row are in the order top left, top
    // right, bottom right, bottom left.
    const Case cases[] = {{1, 8, 0, 0, 0}, {2, 0, 8, 0, 0}, {3, 0, 0, 8, 0}, {4, 0, 0, 0, 8},
                          {5, 8, 0, 0, 8}, {6, 0, 8, 8, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.corner);
        auto shape = std::dynamic_pointer_cast<KXRoundedRectangleShape>(
            first<KXShapeStyle>(sheet_->tabGridTab(0, k.corner))->shape());
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->topLeftRadius(), k.tl);
        EXPECT_EQ(shape->topRightRadius(), k.tr);
        EXPECT_EQ(shape->bottomRightRadius(), k.br);
        EXPECT_EQ(shape->bottomLeftRadius(), k.bl);
    }
    // Numbers outside 1 to 6 are not an error: they give the shared plain rectangle, the very same
    // object, which is why the pointers are compared.
    for (int corner : {0, 7, -1, 100}) {
        EXPECT_EQ(first<KXShapeStyle>(sheet_->tabGridTab(4, corner))->shape().get(), KXRectangleShape::shape().get());
    }
    // The named grid tabs pass their corners.
    auto left = std::dynamic_pointer_cast<KXRoundedRectangleShape>(
        first<KXShapeStyle>(sheet_->styleWithSelector("tabGridTabLeft:", 0))->shape());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->bottomLeftRadius(), 8);
    // The image part is a left-aligned image.
    auto part = sheet_->styleWithSelector("tabGridTabTopLeft:", 4)->styleForPart("image");
    // styleForPart answers the part link, not what it draws. The part's own chain hangs off
    // style(), apart from the main chain, and its head is the image.
    ASSERT_TRUE(part);
    EXPECT_EQ(std::dynamic_pointer_cast<KXImageStyle>(part->style())->contentMode(), 7);
}

// The fill of a toolbar button is derived from the bar's tint. The branch depends on the state and
// on how saturated and how bright the tint is, so one tint of each sort is tried.
TEST_F(DefaultSheetTest, ToolbarButtonColours) {
    const KXDefaultStyleSheet& s = *sheet_;
    // For this tint the normal fill has a saturation of about 0.29 × 1.6 = 0.47 and a value of
    // about 0.66 × 0.97 = 0.64.
    const Color nav = rgb(119, 140, 168);  // saturation about 0.29, value 0.66
    // Normal: saturation below 0.5.
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(nav, 0), mul(nav, 1, 1.6, 0.97)));
    // The disabled state keeps the normal fill. What tells a disabled button apart is the text
    // colour, checked further down.
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(nav, 2), mul(nav, 1, 1.6, 0.97)));
    // Highlighted or selected on a light grey-ish tint: saturation × 2.3.
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(nav, 1), mul(nav, 1, 2.3, 0.64)));
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(nav, 4), mul(nav, 1, 2.3, 0.64)));
    // A dark tint brightens when highlighted.
    const Color dark = rgb(10, 10, 10);
    // Multiplying would hardly change a tint this dark, so a fixed amount is added to the value:
    // 10 / 255 + 0.2 is about 0.24.
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(dark, 1), UIColorCategory::addHue(dark, 0, 0, 0.2)));
    // State 5 is highlighted and selected at once and still takes the highlighted branch, so the
    // colour must be chosen by the bits and not by comparing with 1 or 4.
    EXPECT_NEAR(UIColorCategory::value(s.toolbarButtonColorWithTintColor(dark, 5)), 10 / 255.0 + 0.2, 1e-9);
    // A saturated tint.
    const Color blue = rgb(20, 60, 200);
    // This tint has a saturation of 0.9. Highlighting it leaves the saturation alone and only
    // darkens it, from a value of about 0.78 to 0.31.
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(blue, 1), mul(blue, 1, 1, 0.4)));
    EXPECT_TRUE(sameColor(s.toolbarButtonColorWithTintColor(blue, 0), mul(blue, 1, 1.25, 0.75)));
    // Text: grey when the disabled bit is set.
    EXPECT_EQ(s.toolbarButtonTextColorForState(0), Color::white());
    EXPECT_EQ(s.toolbarButtonTextColorForState(2), Color::grey(0.4));
    // State 3 is highlighted and disabled together; being disabled decides the text colour.
    EXPECT_EQ(s.toolbarButtonTextColorForState(3), Color::grey(0.4));

    // The builder uses them: bevel from the fill, shapes per family member.
    auto button = sheet_->styleWithSelector("toolbarButton:", 1);
    const Color f = s.toolbarButtonColorWithTintColor(nav, 1);
    EXPECT_TRUE(sameColor(*first<KXReflectiveFillStyle>(button)->color(), f));
    auto bevel = first<KXBevelBorderStyle>(button);
    // Both bevel colours are worked out from the finished fill and not from the tint, so they
    // change with the state as the fill does.
    EXPECT_TRUE(sameColor(*bevel->highlight(), mul(f, 1, 0.9, 0.7)));
    EXPECT_TRUE(sameColor(*bevel->shadow(), mul(f, 1, 0.5, 0.6)));
    EXPECT_EQ(bevel->lightSource(), 270);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXRoundedLeftArrowShape>(
        first<KXShapeStyle>(sheet_->styleWithSelector("toolbarBackButton:", 0))->shape()));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXRoundedRightArrowShape>(
        first<KXShapeStyle>(sheet_->styleWithSelector("blackToolbarForwardButton:", 0))->shape()));
    auto grey = sheet_->styleWithSelector("grayToolbarButton:", 0);
    // The grey family differs in the tint it starts from; the fill then goes through the same
    // function as the other buttons.
    EXPECT_TRUE(sameColor(*first<KXReflectiveFillStyle>(grey)->color(),
                          s.toolbarButtonColorWithTintColor(rgb(40, 40, 40), 0)));
    EXPECT_EQ(*first<KXTextStyle>(sheet_->styleWithSelector("toolbarButton:", 2))->color(), Color::grey(0.4));
}

// These styles compare the whole state with one number, so a combined state falls through to the
// normal look. The toolbar buttons above test bits and behave differently for the same states.
TEST_F(DefaultSheetTest, StylesThatTestOnlyExactStates) {
    // textBarPostButton: state 3 is neither highlighted nor disabled.
    auto post3 = sheet_->styleWithSelector("textBarPostButton:", 3);
    // State 3 holds both bits 1 and 2, yet the fill and the text are those of a normal button,
    // because neither comparison is met.
    EXPECT_EQ(*first<KXReflectiveFillStyle>(post3)->color(), rgb(31, 100, 206));
    EXPECT_EQ(*first<KXTextStyle>(post3)->color(), Color::white());
    EXPECT_EQ(*first<KXReflectiveFillStyle>(sheet_->styleWithSelector("textBarPostButton:", 1))->color(),
              rgb(19, 61, 126));
    // A disabled post button keeps white text but at half opacity, unlike the toolbar buttons,
    // whose text turns grey.
    EXPECT_EQ(*first<KXTextStyle>(sheet_->styleWithSelector("textBarPostButton:", 2))->color(), Color(1, 1, 1, 0.5));
    // pageDot: white only for exactly 4.
    EXPECT_EQ(*first<KXSolidFillStyle>(sheet_->styleWithSelector("pageDot:", 4))->color(), Color::white());
    EXPECT_EQ(*first<KXSolidFillStyle>(sheet_->styleWithSelector("pageDot:", 5))->color(), rgb(77, 77, 77));
    // The picker border's blue is passed on over 1.
    auto border = first<KXLinearGradientBorderStyle>(sheet_->styleWithSelector("pickerCell:", 0));
    // 283 / 255 is about 1.11. The channel is compared as it was given, so a limit to 1 anywhere
    // between the builder and the border would fail here.
    EXPECT_NEAR(border->color1()->b, 283 / 255.0, 1e-12);
    EXPECT_GT(border->color1()->b, 1);
}

TEST_F(DefaultSheetTest, TableHeaderAndCaptionText) {
    auto text = first<KXTextStyle>(sheet_->styleWithSelector("tableHeader"));
    EXPECT_EQ(*text->font(), Font::boldSystem(18));
    EXPECT_EQ(text->minimumFontSize(), 19);  // kept above the font's own size
    EXPECT_EQ(*text->color(), Color::white());
    EXPECT_EQ(*text->shadowColor(), Color(0, 0, 0, 0.49));
    EXPECT_EQ(text->shadowOffset(), Size(0, 1));
    EXPECT_EQ(text->textAlignment(), 0);
    EXPECT_EQ(text->verticalAlignment(), 0);
    EXPECT_EQ(text->lineBreakMode(), 0);
    EXPECT_EQ(text->numberOfLines(), 1);
    auto edges = first<KXFourBorderStyle>(sheet_->styleWithSelector("tableHeader"));
    EXPECT_EQ(*edges->top(), Color(0, 0, 0, 0.25));
    EXPECT_EQ(*edges->bottom(), Color(0, 0, 0, 0.25));
    // An edge with no colour is absent, not transparent: the header has lines at the top and
    // bottom but none on the left.
    EXPECT_FALSE(edges->left());

    auto caption = first<KXTextStyle>(sheet_->styleWithSelector("photoCaption"));
    EXPECT_EQ(*caption->font(), Font::boldSystem(12));
    EXPECT_EQ(caption->textAlignment(), 1);
    EXPECT_EQ(caption->lineBreakMode(), 4);
    EXPECT_EQ(caption->numberOfLines(), 6);
    EXPECT_EQ(*first<KXTextStyle>(sheet_->styleWithSelector("photoStatusLabel"))->font(), Font::boldSystem(17));
}

// Compares exact sizes. Each expected size is the measured text plus the room the links take:
// padding on both sides, then the space a shadow or an arrow point needs. The text is measured
// with the font the style itself sets, or with the one passed in.
TEST_F(DefaultSheetTest, SizesOfContentStyles) {
    styletest::Delegate d;
    d.text = "8";
    // Badge: padding (1, 7, 2, 7) and the shadow of blur 3, offset (0, 4):
    // b = 2, width + 4, height + 4 + 4 + 2.
    const Size eight = gfx::measureLine("8", Font::boldSystem(15));
    // The width gets 7 + 7 of padding and 2 + 2 for the shadow. The height gets 1 + 2 of padding
    // and 10 for the shadow, most of it from the offset of 4.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("badge"), &d),
              Size(eight.width + 14 + 4, eight.height + 3 + 10));
    const Size small = gfx::measureLine("8", Font::boldSystem(12));
    // The small badge differs from the normal one in its font only; padding and shadow add the
    // same amounts.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("miniBadge"), &d),
              Size(small.width + 14 + 4, small.height + 3 + 10));
    // Online badge: padding (1, 7, 0, 7); blur 2 offset (0, 3): b = 1, height + 2 + 3 + 1.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("onlineBadge"), &d),
              Size(small.width + 14 + 2, small.height + 1 + 6));

    d.text = "Back";
    // Back button: the arrow's left inset floor(4.5) = 4, padding 8 all round, the etched shadow + 1.
    const Size back = gfx::measureLine("Back", Font::system(14));
    // The width gets 8 + 8 of padding and 4 for the arrow point. The height gets 8 + 8 and 1 for
    // the shadow under the text.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("toolbarBackButton:"), &d, Font::system(14)),
              Size(back.width + 16 + 4, back.height + 16 + 1));

    d.text = "Inbox";
    const Size inbox = gfx::measureLine("Inbox", Font::boldSystem(14));
    // The padding adds 12 + 12 to the width and 6 + 2 to the height. The selected and the
    // unselected tab come out at the same size, so selecting a tab does not move its neighbours.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("tab:", 4), &d), Size(inbox.width + 24, inbox.height + 8));
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("tab:", 0), &d), Size(inbox.width + 24, inbox.height + 8));
    const Size round = gfx::measureLine("Inbox", Font::boldSystem(13));
    // This padding widens the tab by 20 and adds nothing to the height, which is that of the text
    // alone.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("tabRound:", 4), &d), Size(round.width + 20, round.height));
    // tabRoundNew's selected shadow (blur 0, offset (0, 1)) adds a point.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("tabRoundNew:", 4), &d),
              Size(round.width + 20, round.height + 1));

    // Page dots: padding (6, 6, 0, 0) only.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("pageDot:"), &d), Size(6, 6));
    // The launcher's close-button image: 10 × 10.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("launcherCloseButtonImage:"), &d), Size(10, 10));
    // Bars have no content.
    EXPECT_EQ(styletest::chainSize(sheet_->styleWithSelector("tabBar"), &d), Size());
}

// ---------------------------------------------------------------- pixels

TEST_F(DefaultSheetTest, BadgeDrawsARedPillWithAWhiteRimTextAndShadow) {
    styletest::Delegate d;
    d.text = "8";
    KXStylePtr badge = sheet_->styleWithSelector("badge");
    const Size size = styletest::chainSize(badge, &d);
    // A bitmap has whole pixels, so the size is rounded up; rounding down could cut off the end of
    // the pill or its shadow.
    const double w = std::ceil(size.width), h = std::ceil(size.height);
    gfx::Image img = styletest::drawChain(badge, Size(w, h), &d);
    // Body: the frame less the shadow's room (2 left and right, 10 below),
    // inset by 1; the white rim 2 points wide around it.
    const double bodyBottom = h - 10;
    // Column 6 is past the rim and to the left of the centred digit, so the pixel shows the fill
    // alone. The limits on red and green are loose because the test is about the hue and not the
    // exact shade.
    const Color red = img.pixel(6, int(bodyBottom / 2) + 3);  // lower half: plain fill
    EXPECT_GT(red.r, 0.75);
    EXPECT_LT(red.g, 0.2);
    EXPECT_TRUE(colorNear(img.pixel(int(w / 2), 1), Color::white(), 0.1));  // the rim at the top
    // White text in the middle.
    bool white = false;
    // The search covers nine columns around the middle and leaves out the rows near the top and
    // bottom of the body. The rim is white as well and would otherwise be taken for the text.
    for (int y = 3; y < bodyBottom - 2; ++y) {
        for (int x = int(w / 2) - 4; x <= int(w / 2) + 4; ++x) {
            Color p = img.pixel(x, y);
            // The limit is high so that a soft edge of the digit, a mix of white and red, does not
            // count; at least one pixel has to be fully white.
            if (p.r > 0.95 && p.g > 0.95 && p.b > 0.95 && p.a > 0.95) white = true;
        }
    }
    EXPECT_TRUE(white);
    // The shadow below the rim: dark and partly transparent.
    const Color below = img.pixel(int(w / 2), int(bodyBottom) + 3);
    // Nothing but the shadow is drawn below the body, so the opacity here is the shadow's own. It
    // has to be visible and nearly black.
    EXPECT_GT(below.a, 0.15);
    EXPECT_LT(styletest::brightness(below), 0.2);
    // Outside the pill's round end, nothing.
    EXPECT_LT(img.pixel(0, 0).a, 0.05);
}

// Draws the bars before and after the theme is set, which checks the way from the store through
// the sheet and its styles down to the pixels.
TEST_F(DefaultSheetTest, TabStripAndBarsFollowTheTheme) {
    gfx::Image plain = styletest::drawChain(sheet_->styleWithSelector("tabBar"), Size(60, 20));
    // Row 5 lies in the fill. Row 19, the last of 20, holds the bottom edge, a grey of about 0.46.
    EXPECT_TRUE(colorNear(plain.pixel(30, 5), rgb(119, 140, 168)));
    EXPECT_TRUE(colorNear(plain.pixel(30, 19), mul(rgb(119, 140, 168), 0, 0, 0.7)));

    setTheme();
    // The first drawing left the tab bar in the cache with the built-in colours. Without this call
    // the second drawing would use that chain again and show no theme.
    sheet_->freeMemory();
    gfx::Image themed = styletest::drawChain(sheet_->styleWithSelector("tabBar"), Size(60, 20));
    EXPECT_TRUE(colorNear(themed.pixel(30, 5), Color(0.1, 0.2, 0.25)));

    // The strip's gradient runs from the tint × 1.2 value to the tint.
    gfx::Image strip = styletest::drawChain(sheet_->styleWithSelector("tabStrip"), Size(60, 40));
    const Color tint = sheet_->tabTintColor();
    // The tint is the page strip with its value raised to 0.75, so the gradient starts at 0.75 ×
    // 1.2 = 0.9.
    EXPECT_TRUE(colorNear(strip.pixel(30, 0), mul(tint, 1, 1, 1.2), 0.03));
    // Row 37 is close to the end of the gradient but not at it, so a little of the lighter start
    // is still mixed in and the tolerance is wider.
    EXPECT_TRUE(colorNear(strip.pixel(30, 37), tint, 0.04));
}

// The palette is loaded from the store when a colour is first asked for and then kept. The counter
// shows how often that happened, and the test follows it through repeated reads, a write, an
// unrelated write and an explicit reload.
TEST_F(DefaultSheetTest, ThePaletteIsReadOnceUntilTheStoreChanges) {
    setTheme();
    const KXDefaultStyleSheet& s = *sheet_;
    const Color strip(0.1f, 0.2f, 0.25f);
    EXPECT_TRUE(sameColor(s.tabBarTintColor(), strip));
    // The count is taken after a first colour has been read, so that load is already in it. The
    // checks below use differences from this number, so they do not depend on how many loads came
    // before.
    uint64_t loads = s.paletteLoadCount();
    // The answers are thrown away on purpose. The calls cover plain and derived colours, the pair
    // of gradient colours and the switch itself, all of which have to be served by the palette
    // already loaded.
    for (int i = 0; i < 50; ++i) {
        s.tabBarTintColor();
        s.tabTintColor();
        s.tableHeaderGradientColors();
        s.customColorEnabled();
    }
    EXPECT_EQ(s.paletteLoadCount(), loads);
    // Any write to the store is seen at the next colour, once.
    settings_->set("KXTabStripColor", entry(0.6, 0.4, 0.2));
    EXPECT_TRUE(sameColor(s.tabBarTintColor(), Color(0.6f, 0.4f, 0.2f)));
    EXPECT_TRUE(sameColor(s.tabBarTextColor(), mul(Color(0.6f, 0.4f, 0.2f), 1, 1, 0.4)));
    // Two colours were read after the write but the count went up by one: the first read refreshed
    // the palette and the second found it up to date.
    EXPECT_EQ(s.paletteLoadCount(), loads + 1);
    // A memory-only key counts as a change too (it may shadow a stored one).
    settings_->set("VTRS_unrelated", 1);
    // The value is not needed; the call is there because the count is checked only after a colour
    // has been asked for.
    s.tabBarTintColor();
    EXPECT_EQ(s.paletteLoadCount(), loads + 2);
    // Asked for explicitly.
    sheet_->reloadPalette();
    s.tabBarTintColor();
    // Nothing in the store changed since the last read, so this third load can only come from the
    // reload that was asked for.
    EXPECT_EQ(s.paletteLoadCount(), loads + 3);
    // Entries outside the palette are still read from the store.
    settings_->set("GlobalNavBarColor", entry(0.5, 0.5, 0.5));
    // themeColor takes any entry by its name and reads its numbers as floats too; 0.5 is exact in
    // either form.
    EXPECT_TRUE(sameColor(s.themeColor("GlobalNavBarColor"), Color(0.5f, 0.5f, 0.5f)));
}
