// The style sheet registry: lookup by name and state, the cache and its keys,
// memory warnings, the global sheet, and a subclass that replaces a builder.
#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "core/Notifications.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyleText.h"
#include "ui/Application.h"

using gfx::Color;
using gfx::EdgeInsets;

namespace {

// A sheet with builders that count their calls and remember the state.
class CountingSheet : public KXStyleSheet {
public:
    int plainCalls = 0, stateCalls = 0, nullCalls = 0;
    unsigned lastState = 99;
    CountingSheet() {
        setBuilder("plain", [this](unsigned) {
            ++plainCalls;
            return std::make_shared<KXStyle>();
        });
        setBuilder("tab:", [this](unsigned state) {
            ++stateCalls;
            lastState = state;
            return std::make_shared<KXStyle>();
        });
        setBuilder("nothing:", [this](unsigned) {
            ++nullCalls;
            return KXStylePtr();
        });
    }
};

// What the application's sheet does: replaces one builder of the default
// sheet, adds its own names and overrides a colour.
class AppSheet : public KXDefaultStyleSheet {
public:
    AppSheet() {
        setBuilder("toolbarButton:", [this](unsigned state) {
            return toolbarButtonForState(state, KXRoundedRectangleShape::shapeWithRadius(4.5), navigationBarTintColor(),
                                         gfx::Font::boldSystem(13));
        });
        setBuilder("floated", [](unsigned) {
            return KXBoxStyle::styleWithMargin(EdgeInsets(0, 0, 5, 5), EdgeInsets(), gfx::Size(), 2, nullptr);
        });
    }
    gfx::Color linkTextColor() const override { return Color(0.1, 0.2, 0.3); }
    gfx::Color navigationBarTintColor() const override { return Color::rgb255(30, 60, 120); }
};

// Restores an empty global slot after each test.
class StyleSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        styletest::useTestFont();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
    void TearDown() override { KXStyleSheet::setGlobalStyleSheet(nullptr); }
};

}  // namespace

TEST_F(StyleSheetTest, CacheKeys) {
    EXPECT_EQ(KXStyleSheet::cacheKey("tab:", 0), "tab:");
    EXPECT_EQ(KXStyleSheet::cacheKey("tab:", 1), "tab:1");
    EXPECT_EQ(KXStyleSheet::cacheKey("tab:", 4), "tab:4");
    EXPECT_EQ(KXStyleSheet::cacheKey("tab:", 5), "tab:5");
    EXPECT_EQ(KXStyleSheet::cacheKey("badge", 2), "badge2");  // a name without colon keeps the state in its key
}

TEST_F(StyleSheetTest, UnknownNamesGiveNothingAndStoreNothing) {
    CountingSheet sheet;
    for (unsigned state : {0u, 1u, 4u}) {
        EXPECT_EQ(sheet.styleWithSelector("noSuchStyle:", state), nullptr);
        EXPECT_EQ(sheet.styleWithSelector("noSuchStyle:", state), nullptr);
    }
    EXPECT_EQ(sheet.styleWithSelector("noSuchStyle"), nullptr);
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);
}

TEST_F(StyleSheetTest, CachesUnderNameAndStateAndSharesTheObject) {
    CountingSheet sheet;
    KXStylePtr normal = sheet.styleWithSelector("tab:");
    ASSERT_TRUE(normal);
    EXPECT_EQ(sheet.lastState, 0u);
    EXPECT_TRUE(sheet.hasCachedStyle("tab:"));
    EXPECT_EQ(sheet.styleWithSelector("tab:", 0), normal);  // identical object
    EXPECT_EQ(sheet.stateCalls, 1);

    KXStylePtr highlighted = sheet.styleWithSelector("tab:", 1);
    EXPECT_EQ(sheet.lastState, 1u);
    EXPECT_NE(highlighted, normal);
    EXPECT_TRUE(sheet.hasCachedStyle("tab:1"));
    KXStylePtr selected = sheet.styleWithSelector("tab:", 4);
    EXPECT_TRUE(sheet.hasCachedStyle("tab:4"));
    EXPECT_EQ(sheet.styleWithSelector("tab:", 4), selected);
    EXPECT_EQ(sheet.styleWithSelector("tab:", 1), highlighted);
    EXPECT_EQ(sheet.stateCalls, 3);
    EXPECT_EQ(sheet.cachedStyleCount(), 3u);

    // A plain name is built once per key too.
    KXStylePtr plain = sheet.styleWithSelector("plain");
    EXPECT_EQ(sheet.styleWithSelector("plain"), plain);
    EXPECT_EQ(sheet.plainCalls, 1);
}

TEST_F(StyleSheetTest, ABuilderThatAnswersNothingIsAskedEveryTime) {
    CountingSheet sheet;
    EXPECT_EQ(sheet.styleWithSelector("nothing:", 1), nullptr);
    EXPECT_EQ(sheet.styleWithSelector("nothing:", 1), nullptr);
    EXPECT_EQ(sheet.nullCalls, 2);
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);
}

TEST_F(StyleSheetTest, MemoryWarningEmptiesTheCache) {
    CountingSheet sheet;
    KXStylePtr before = sheet.styleWithSelector("tab:", 4);
    sheet.styleWithSelector("plain");
    ASSERT_EQ(sheet.cachedStyleCount(), 2u);

    ui::Application::shared().receiveMemoryWarning();
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);
    KXStylePtr after = sheet.styleWithSelector("tab:", 4);
    EXPECT_NE(after, before);  // newly built
    EXPECT_EQ(sheet.stateCalls, 2);

    // From any sender.
    int dummy = 0;
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification, &dummy);
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);

    // freeMemory does the same directly.
    sheet.styleWithSelector("plain");
    sheet.freeMemory();
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);
}

TEST_F(StyleSheetTest, AGoneSheetNoLongerObservesMemoryWarnings) {
    core::NotificationCenter& center = core::NotificationCenter::shared();
    const size_t before = center.observerCount();
    {
        CountingSheet sheet;
        sheet.styleWithSelector("plain");
        EXPECT_EQ(center.observerCount(), before + 1);
    }
    EXPECT_EQ(center.observerCount(), before);
    ui::Application::shared().receiveMemoryWarning();  // must not reach the destroyed sheet

    // A sheet made afterwards still hears the warning.
    CountingSheet later;
    later.styleWithSelector("plain");
    ASSERT_EQ(later.cachedStyleCount(), 1u);
    ui::Application::shared().receiveMemoryWarning();
    EXPECT_EQ(later.cachedStyleCount(), 0u);
}

TEST_F(StyleSheetTest, GlobalSheetIsMadeOnDemandAndReplaceable) {
    std::shared_ptr<KXStyleSheet> first = KXStyleSheet::globalStyleSheet();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXDefaultStyleSheet>(first));
    EXPECT_EQ(KXStyleSheet::globalStyleSheet(), first);

    // Installing the installed sheet leaves it in place.
    KXStyleSheet::setGlobalStyleSheet(first);
    EXPECT_EQ(KXStyleSheet::globalStyleSheet(), first);

    // Nothing, then asked again: a new default sheet, not the one before.
    KXStyleSheet::setGlobalStyleSheet(nullptr);
    std::shared_ptr<KXStyleSheet> second = KXStyleSheet::globalStyleSheet();
    EXPECT_NE(second, first);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXDefaultStyleSheet>(second));

    auto app = std::make_shared<AppSheet>();
    KXStyleSheet::setGlobalStyleSheet(app);
    EXPECT_EQ(KXStyleSheet::globalStyleSheet(), app);
}

TEST_F(StyleSheetTest, AReplacedSheetKeepsItsOwnCache) {
    auto old = std::make_shared<CountingSheet>();
    KXStyleSheet::setGlobalStyleSheet(old);
    KXStylePtr kept = KXStyleSheet::globalStyleSheet()->styleWithSelector("plain");
    KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXDefaultStyleSheet>());
    EXPECT_EQ(old->styleWithSelector("plain"), kept);
    EXPECT_EQ(KXStyleSheet::globalStyleSheet()->styleWithSelector("plain"), nullptr);
}

TEST_F(StyleSheetTest, ASubclassReplacesOneBuilderAndKeepsTheRest) {
    auto app = std::make_shared<AppSheet>();
    KXStyleSheet::setGlobalStyleSheet(app);
    KXDefaultStyleSheet plain;

    // The replaced toolbar button: the app's tint and its font.
    KXStylePtr button = app->styleWithSelector("toolbarButton:", 0);
    ASSERT_TRUE(button);
    auto text = button->firstStyleOfClass<KXTextStyle>();
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->font());
    EXPECT_EQ(*text->font(), gfx::Font::boldSystem(13));
    auto fill = button->firstStyleOfClass<KXReflectiveFillStyle>();
    ASSERT_TRUE(fill);
    EXPECT_EQ(*fill->color(), app->toolbarButtonColorWithTintColor(Color::rgb255(30, 60, 120), 0));
    // The default sheet's own toolbar button has no font of its own.
    auto defaultText = plain.styleWithSelector("toolbarButton:", 0)->firstStyleOfClass<KXTextStyle>();
    ASSERT_TRUE(defaultText);
    EXPECT_FALSE(defaultText->font());

    // Its own name, and the default sheet's names still answered.
    auto floated = std::dynamic_pointer_cast<KXBoxStyle>(app->styleWithSelector("floated"));
    ASSERT_TRUE(floated);
    EXPECT_EQ(floated->position(), 2);
    EXPECT_EQ(floated->margin(), EdgeInsets(0, 0, 5, 5));
    EXPECT_EQ(plain.styleWithSelector("floated"), nullptr);
    EXPECT_TRUE(app->styleWithSelector("tab:", 4));

    // An overridden colour reaches the styles built from it.
    auto link = app->styleWithSelector("linkText:")->firstStyleOfClass<KXTextStyle>();
    EXPECT_EQ(*link->color(), Color(0.1, 0.2, 0.3));
    // …and the theme fallbacks that read it.
    EXPECT_EQ(app->tabBarPageTextColor(), Color(0.1, 0.2, 0.3));
}

TEST_F(StyleSheetTest, BuildersCanBeRemovedAndBuiltWithoutTheCache) {
    CountingSheet sheet;
    EXPECT_TRUE(sheet.hasBuilder("plain"));
    KXStylePtr a = sheet.buildStyle("plain");
    KXStylePtr b = sheet.buildStyle("plain");
    EXPECT_NE(a, b);
    EXPECT_EQ(sheet.cachedStyleCount(), 0u);
    sheet.setBuilder("plain", nullptr);
    EXPECT_FALSE(sheet.hasBuilder("plain"));
    EXPECT_EQ(sheet.styleWithSelector("plain"), nullptr);
    EXPECT_EQ(sheet.buildStyle("unknown"), nullptr);
}
