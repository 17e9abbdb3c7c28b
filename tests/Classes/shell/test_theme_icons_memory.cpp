// The colour theme step of start-up, forum icons (shown from bytes and
// fetched into the cache store) and the allocator thresholds set at start.
#include <gtest/gtest.h>

#include <map>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "net/Http.h"
#include "services/ZBCacheManager.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ForumIcon.h"
#include "shell/ShellMemory.h"
#include "shell/ThemeColors.h"
#include "toolkit/style/KXStyleSheet.h"
#include "shell_test_support.h"
#include "ui/ImageView.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using shell::ThemeColors;
using shell::ZBColorManager;

bool themeSameColor(const gfx::Color& a, const gfx::Color& b) {
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

core::Value themeEntry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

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
    EXPECT_TRUE(themeSameColor(t.GlobalNavBarColor, gfx::Color(0.5, 0.58, 0.69)));
    EXPECT_TRUE(themeSameColor(t.GlobalForumBGColor, gfx::Color::white()));
    EXPECT_TRUE(themeSameColor(t.GlobalSeparateLineColor, gfx::Color::grey(0.85)));
    EXPECT_TRUE(themeSameColor(t.themeSecondaryTextColor, b.themeSecondaryTextColor));
    EXPECT_TRUE(themeSameColor(t.themeTimeTextColor, gfx::Color(0.34, 0.42, 0.58)));
    // Entries already stored are the user's: a first-start check leaves them.
    settings.set("GlobalTitleColor", themeEntry(0.1, 0.2, 0.3));
    ZBColorManager::InitialColorReference(settings);
    EXPECT_TRUE(themeSameColor(gfx::Color(settings.valueForKey("GlobalTitleColor")["Red"].doubleValue(), 0.2, 0.3),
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
        {"custom",
         {{"GlobalNavBarColor", themeEntry(0.2, 0.4, 0.6)},
          {"GlobalTitleColor", themeEntry(0.9, 0.9, 0.9)},
          {"GlobalTextColor", themeEntry(0.7, 0.1, 0.1)}},
         true,
         gfx::Color(0.2, 0.4, 0.6),
         gfx::Color(0.9, 0.9, 0.9),
         gfx::Color(0.7, 0.1, 0.1),
         gfx::Color(0.7, 0.1, 0.1)},
        {"custom with a broken entry",
         {{"GlobalNavBarColor", core::Value("red")}, {"GlobalTitleColor", themeEntry(2, -1, 0.5)}},
         true,
         b.GlobalNavBarColor,
         gfx::Color(1, 0, 0.5),
         b.GlobalTextColor,
         b.GlobalTextColor},
        {"custom colours off",
         {{"GlobalNavBarColor", themeEntry(0.2, 0.4, 0.6)}},
         false,
         b.GlobalNavBarColor,
         b.GlobalTitleColor,
         b.GlobalTextColor,
         b.themeSecondaryTextColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        settings.eraseAll();
        for (const auto& [key, value] : c.entries) settings.set(key, value);
        settings.set("enableCustomColor", c.custom);
        const auto sheetBefore = KXStyleSheet::globalStyleSheet();
        ZBColorManager::applyColorTheme(settings);
        const ThemeColors t = shell::themeColors();
        EXPECT_TRUE(themeSameColor(t.GlobalNavBarColor, c.nav));
        EXPECT_TRUE(themeSameColor(t.GlobalTitleColor, c.title));
        EXPECT_TRUE(themeSameColor(t.GlobalTextColor, c.text));
        EXPECT_TRUE(themeSameColor(t.themeSecondaryTextColor, c.secondary));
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
    for (std::string_view bytes :
         {std::string_view(""), std::string_view("<html>not found</html>"), std::string_view("\x89PNG\r\n\x1a\n", 8)}) {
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

// ---- loading a sub-forum icon through the running program ----

namespace {

class IconLoadTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ShellState::setCurrentForum(forum, "Icons", 4);
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("sid=42"),
                                                                                "connection_forumCurrentCookie", forum);
    }
    static std::string png(int w, int h) {
        auto bytes = gfx::Image::filled(w, h, gfx::Color(0, 0, 1)).encodePNG();
        return bytes.ok() ? *bytes : std::string();
    }
    const std::string forum = "http://board.example.com/forum/";
};

TEST_F(IconLoadTest, AnIconIsFetchedStoredAndShownOrTheDefaultIsStored) {
    struct Case {
        const char* label;
        std::string url;
        std::string address;  // requested and stored under
        int status;
        std::string body;
        bool image;
        const char* cookie;  // expected Cookie header ("" for none)
    };
    const Case cases[] = {
        {"small icon in the forum's domain", "http://www.board.example.com/icons/a b&amp;c.png",
         "http://www.board.example.com/icons/a%20b&c.png", 200, png(30, 30), true, "sid=42"},
        {"icon elsewhere", "https://cdn.example.net/i.png", "https://cdn.example.net/i.png", 200, png(30, 60), true,
         ""},
        {"an error page", "https://cdn.example.net/missing.png", "https://cdn.example.net/missing.png", 404,
         "<html>gone</html>", false, ""},
        {"not an image", "https://cdn.example.net/page.png", "https://cdn.example.net/page.png", 200, "<html>", false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
        net::Request seen;
        std::vector<std::string> posted;
        core::Observation watch = core::NotificationCenter::shared().addObserver(
            shell::kForumLogoLoadedNotification, nullptr,
            [&](const core::Notification& n) { posted.push_back(n.userInfo[0].stringValue()); });
        shell::getImageFromURL(view, c.url, 40, [&](const net::Request& r) -> core::Result<net::Response> {
            seen = r;
            net::Response answer;
            answer.status = c.status;
            answer.body = c.body;
            return answer;
        });
        screen->runTurn();
        EXPECT_EQ(seen.url, c.address);
        EXPECT_EQ(seen.headers.value("Cookie"), c.cookie);
        EXPECT_EQ(seen.headers.value("Referer"), forum);
        EXPECT_FALSE(seen.headers.value("User-Agent").empty());
        EXPECT_EQ(posted, std::vector<std::string>{c.address});
        auto stored = ZBCacheManager::sharedInstance().LoadIconIconURL(forum, c.address);
        ASSERT_TRUE(stored.has_value());
        if (c.image) {
            EXPECT_EQ(*stored, c.body);
            // The delegate's observer showed the stored icon.
            EXPECT_EQ(view->image().size().width, 30);
            EXPECT_EQ(view->contentMode(),
                      c.body == png(30, 30) ? gfx::ContentMode::Center : gfx::ContentMode::AspectFill);
        } else {
            // The default icon, so that the next list does not ask again.
            auto decoded = gfx::Image::decode(*stored);
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded->size().width, 30);
        }
    }
}

TEST_F(IconLoadTest, AViewGoneBeforeTheIconArrivesIsLeftAlone) {
    auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
    std::weak_ptr<ui::ImageView> weak = view;
    shell::getImageFromURL(weak, "https://cdn.example.net/late.png", 40,
                           [&](const net::Request&) -> core::Result<net::Response> {
                               view.reset();
                               net::Response answer;
                               answer.status = 200;
                               answer.body = png(20, 20);
                               return answer;
                           });
    screen->runTurn();
    EXPECT_TRUE(
        ZBCacheManager::sharedInstance().LoadIconIconURL(forum, "https://cdn.example.net/late.png").has_value());
}

}  // namespace
