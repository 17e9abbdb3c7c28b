// The colour theme step of start-up, forum icons in image views and the
// allocator thresholds set at start.
#include <gtest/gtest.h>

#include <map>

#include "core/Settings.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ForumIcon.h"
#include "shell/ShellMemory.h"
#include "shell/ThemeColors.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/ImageView.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using shell::ThemeColors;
using shell::ZBColorManager;

bool sameColor(const gfx::Color& a, const gfx::Color& b) {
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

core::Value entry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { core::Settings::shared().eraseAll(); }
    void TearDown() override {
        core::Settings::shared().eraseAll();
        ZBColorManager::ResetColorToDefault(core::Settings::shared());
        core::Settings::shared().eraseAll();
    }
    core::Settings& settings = core::Settings::shared();
};

TEST_F(ThemeTest, AFirstStartWritesTheBuiltInEntriesAndUsesTheBuiltInPalette) {
    ShellState::resetForTesting();
    shell::applySettingsDefaults(settings, shell::DeviceInfo::current(false, false, 1));
    for (const char* key : ZBColorManager::kEntryKeys) EXPECT_TRUE(settings.valueForKey(key).isDict()) << key;
    EXPECT_FALSE(settings.boolForKey("enableCustomColor", true));
    const ThemeColors t = shell::themeColors();
    const ThemeColors b = ThemeColors::builtIn();
    EXPECT_TRUE(sameColor(t.GlobalNavBarColor, gfx::Color(0.5, 0.58, 0.69)));
    EXPECT_TRUE(sameColor(t.GlobalForumBGColor, gfx::Color::white()));
    EXPECT_TRUE(sameColor(t.GlobalSeparateLineColor, gfx::Color::grey(0.85)));
    EXPECT_TRUE(sameColor(t.themeSecondaryTextColor, b.themeSecondaryTextColor));
    EXPECT_TRUE(sameColor(t.themeTimeTextColor, gfx::Color(0.34, 0.42, 0.58)));
    // Entries already stored are the user's: a first-start check leaves them.
    settings.set("GlobalTitleColor", entry(0.1, 0.2, 0.3));
    ZBColorManager::InitialColorReference(settings);
    EXPECT_TRUE(sameColor(gfx::Color(settings.valueForKey("GlobalTitleColor")["Red"].doubleValue(), 0.2, 0.3),
                          gfx::Color(0.1, 0.2, 0.3)));
}

TEST_F(ThemeTest, ACustomThemeComesFromTheStoredEntries) {
    struct Case {
        const char* label;
        std::map<std::string, core::Value> entries;
        bool custom;
        gfx::Color nav, title, text, secondary;
    };
    const ThemeColors b = ThemeColors::builtIn();
    const Case cases[] = {
        {"custom", {{"GlobalNavBarColor", entry(0.2, 0.4, 0.6)}, {"GlobalTitleColor", entry(0.9, 0.9, 0.9)},
                    {"GlobalTextColor", entry(0.7, 0.1, 0.1)}},
         true, gfx::Color(0.2, 0.4, 0.6), gfx::Color(0.9, 0.9, 0.9), gfx::Color(0.7, 0.1, 0.1), gfx::Color(0.7, 0.1, 0.1)},
        {"custom with a broken entry", {{"GlobalNavBarColor", core::Value("red")}, {"GlobalTitleColor", entry(2, -1, 0.5)}},
         true, b.GlobalNavBarColor, gfx::Color(1, 0, 0.5), b.GlobalTextColor, b.GlobalTextColor},
        {"custom colours off", {{"GlobalNavBarColor", entry(0.2, 0.4, 0.6)}}, false, b.GlobalNavBarColor,
         b.GlobalTitleColor, b.GlobalTextColor, b.themeSecondaryTextColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        settings.eraseAll();
        for (const auto& [key, value] : c.entries) settings.set(key, value);
        settings.set("enableCustomColor", c.custom);
        const auto sheetBefore = KXStyleSheet::globalStyleSheet();
        ZBColorManager::applyColorTheme(settings);
        const ThemeColors t = shell::themeColors();
        EXPECT_TRUE(sameColor(t.GlobalNavBarColor, c.nav));
        EXPECT_TRUE(sameColor(t.GlobalTitleColor, c.title));
        EXPECT_TRUE(sameColor(t.GlobalTextColor, c.text));
        EXPECT_TRUE(sameColor(t.themeSecondaryTextColor, c.secondary));
        // Views built after the change get styles of a fresh sheet.
        EXPECT_NE(KXStyleSheet::globalStyleSheet(), sheetBefore);
    }
}

TEST(ForumIconTest, AnIconSmallerThanItsBoxIsCentredElseItFillsAndClips) {
    struct Case {
        int w, h;
        double size;
        gfx::ContentMode mode;
        bool clips;
    };
    const Case cases[] = {
        {30, 30, 40, gfx::ContentMode::Center, false},
        {30, 60, 40, gfx::ContentMode::AspectFill, true},
        {40, 20, 40, gfx::ContentMode::AspectFill, true},
        {90, 90, 44, gfx::ContentMode::AspectFill, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto png = gfx::Image::filled(c.w, c.h, gfx::Color(1, 0, 0)).encodePNG();
        ASSERT_TRUE(png.ok());
        ui::ImageView view(ui::Rect(0, 0, 44, 44));
        ASSERT_TRUE(shell::setImageFromData(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()),
                                            view, c.size));
        EXPECT_EQ(view.image().size().width, c.w);
        EXPECT_EQ(view.contentMode(), c.mode);
        EXPECT_EQ(view.clipsToBounds(), c.clips);
    }
}

TEST(ForumIconTest, BytesThatAreNoImageLeaveTheViewAsItWas) {
    ui::ImageView view(ui::Rect(0, 0, 44, 44));
    view.setImage(shell::forumIconPlaceholder(44));
    view.setContentMode(gfx::ContentMode::ScaleToFill);
    for (std::string_view bytes : {std::string_view(""), std::string_view("<html>not found</html>"),
                                   std::string_view("\x89PNG\r\n\x1a\n", 8)}) {
        EXPECT_FALSE(shell::setImageFromData(bytes, view, 40.0));
        EXPECT_EQ(view.image().size().width, 44);
        EXPECT_EQ(view.contentMode(), gfx::ContentMode::ScaleToFill);
    }
}

TEST(AllocatorThresholdsTest, RaisesBothAndFallsBackWhereTheLargeMmapThresholdIsRefused) {
#if defined(__GLIBC__)
    struct Case {
        const char* label;
        int refuseMmapAbove;  // the C library refuses larger mmap thresholds (0: accepts all)
        bool refuseTrim;
        size_t mmap, trim;
    };
    const Case cases[] = {
        {"current glibc", 0, false, shell::kShellMmapThreshold, shell::kShellTrimThreshold},
        {"older glibc", 32 << 20, false, shell::kShellMmapThresholdFallback, shell::kShellTrimThreshold},
        {"nothing taken", 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<int, int> set;
        const shell::AllocatorThresholds got = shell::raiseAllocatorThresholds([&](int option, int value) {
            if (option == M_MMAP_THRESHOLD && c.refuseMmapAbove && value > c.refuseMmapAbove) return 0;
            if (option == M_TRIM_THRESHOLD && c.refuseTrim) return 0;
            set[option] = value;
            return 1;
        });
        EXPECT_EQ(got.mmapThreshold, c.mmap);
        EXPECT_EQ(got.trimThreshold, c.trim);
        if (c.mmap) {
            EXPECT_EQ(size_t(set[M_MMAP_THRESHOLD]), c.mmap);
        }
        if (c.trim) {
            EXPECT_EQ(size_t(set[M_TRIM_THRESHOLD]), c.trim);
        }
    }
#else
    const shell::AllocatorThresholds got = shell::raiseAllocatorThresholds([](int, int) { return 1; });
    EXPECT_EQ(got.mmapThreshold, 0u);
    EXPECT_EQ(got.trimThreshold, 0u);
#endif
}

}  // namespace
