// The colour theme step of start-up, forum icons (shown from bytes and
// fetched into the cache store) and the allocator thresholds set at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "net/Http.h"
#include "services/ZBCacheManager.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ForumIcon.h"
#include "shell/Screens.h"
#include "shell/ShellMemory.h"
#include "shell/ThemeColors.h"
#include "graphics/Pictures.h"
#include "shell/WindowIcon.h"
#include "toolkit/style/KXStyleSheet.h"
#include "shell_test_support.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"
#include "ui/ImageView.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using shell::ThemeColors;
using shell::ZBColorManager;

bool themeSameColor(const gfx::Color& a, const gfx::Color& b) {
    // The tolerance takes up rounding in the channels, yet is far below one step of an 8-bit
    // channel (1/255, about 0.004), so a colour one step off still fails.
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

core::Value themeEntry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { core::Settings::shared().eraseAll(); }
    // The palette is read without naming a settings store, so a custom theme would outlive its
    // test. The reset runs on emptied settings to bring the built-in colours back, and the second
    // erase removes whatever the reset may have stored.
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
    // The fallback given is true, so the check passes only when the start has really stored false.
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
    // The stored red must still read 0.1; green and blue are given as the same constants on both
    // sides.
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
    // In a custom theme the secondary text takes the colour of the main text, even where that one
    // falls back to the built-in value. An entry that is no dictionary, or is missing, gives the
    // built-in colour; channels out of range are clamped, so (2, -1, 0.5) becomes (1, 0, 0.5).
    // With the option off the stored entries are ignored and the secondary text has its own colour
    // again.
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
        // Without this the text colour stored by the first case would still be there for the
        // second, which expects the built-in one.
        settings.eraseAll();
        for (const auto& [key, value] : c.entries) settings.set(key, value);
        settings.set("enableCustomColor", c.custom);
        // Taken before the theme is applied, so that the last check of the round can tell a new
        // sheet from the old one.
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
    // An icon is centred only when both sides are smaller than the box. 30x60 is too tall for 40,
    // and 40x20 is exactly as wide as the box, which already counts as filling it.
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
        // The view stays 44 wide whatever box size is passed. The 40x20 icon would fit inside the
        // view with room to spare, yet it must fill: the choice goes by the size argument and not
        // by the frame.
        ui::ImageView view(ui::Rect(0, 0, 44, 44));
        ASSERT_TRUE(shell::setImageFromData(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()),
                                            view, c.size));
        // The view gets the picture in its own size; fitting it to the box is left to the content
        // mode.
        EXPECT_EQ(view.image().size().width, c.w);
        EXPECT_EQ(view.contentMode(), c.mode);
        EXPECT_EQ(view.clipsToBounds(), c.clips);
    }
}

TEST(ForumIconTest, BytesThatAreNoImageLeaveTheViewAsItWas) {
    ui::ImageView view(ui::Rect(0, 0, 44, 44));
    view.setImage(shell::forumIconPlaceholder(44));
    // ScaleToFill is neither of the two modes a successful call sets, so a mode changed before the
    // bytes were found to be bad would show here.
    view.setContentMode(gfx::ContentMode::ScaleToFill);
    // No bytes, a text, and the eight-byte PNG signature with nothing after it: the last one looks
    // like a PNG from its start but holds no picture to decode.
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
        // A limit of 1 refuses the fallback threshold as well as the large one, which is how the
        // last case ends with nothing set.
        int refuseMmapAbove;  // the C library refuses larger mmap thresholds (0: accepts all)
        bool refuseTrim;
        bool refuseArenas;
        size_t mmap, trim;
        int arenas;
    };
    // The older library takes at most 32 MiB (32 << 20), so the large threshold is refused and the
    // fallback must be tried next. A setting refused for good is reported as 0, and a refused
    // arena cap does not undo the two thresholds.
    const Case cases[] = {
        {"current glibc", 0, false, false, shell::kShellMmapThreshold, shell::kShellTrimThreshold, shell::kShellArenaMax},
        {"older glibc", 32 << 20, false, false, shell::kShellMmapThresholdFallback, shell::kShellTrimThreshold,
         shell::kShellArenaMax},
        {"arena cap refused", 0, false, true, shell::kShellMmapThreshold, shell::kShellTrimThreshold, 0},
        {"nothing taken", 1, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<int, int> set;
        // The callback has the shape of mallopt, returning 1 for taken and 0 for refused. Going
        // through it leaves the allocator of the test program untouched and records each value
        // that was accepted.
        const shell::AllocatorThresholds got = shell::raiseAllocatorThresholds([&](int option, int value) {
            if (option == M_MMAP_THRESHOLD && c.refuseMmapAbove && value > c.refuseMmapAbove) return 0;
            if (option == M_TRIM_THRESHOLD && c.refuseTrim) return 0;
            if (option == M_ARENA_MAX && c.refuseArenas) return 0;
            set[option] = value;
            return 1;
        });
        EXPECT_EQ(got.mmapThreshold, c.mmap);
        EXPECT_EQ(got.trimThreshold, c.trim);
        EXPECT_EQ(got.arenaMax, c.arenas);
        // A refused setting has no record to compare. For the others the reported value must be
        // the one the setter last accepted, so reporting the large threshold after falling back
        // would fail.
        if (c.mmap) {
            EXPECT_EQ(size_t(set[M_MMAP_THRESHOLD]), c.mmap);
        }
        if (c.trim) {
            EXPECT_EQ(size_t(set[M_TRIM_THRESHOLD]), c.trim);
        }
        if (c.arenas) {
            EXPECT_EQ(set[M_ARENA_MAX], c.arenas);
        }
    }
#else
    // Without glibc the result stays zero even though this setter would accept everything.
    const shell::AllocatorThresholds got = shell::raiseAllocatorThresholds([](int, int) { return 1; });
    EXPECT_EQ(got.mmapThreshold, 0u);
    EXPECT_EQ(got.trimThreshold, 0u);
    EXPECT_EQ(got.arenaMax, 0);
#endif
}

}  // namespace

// ---- loading a sub-forum icon through the running program ----

namespace {

// The icon loader against the local picture server, with the delegate's
// observer of "get forum logo ok" in place.
class IconLoadTest : public shelltest::AppFixture {
protected:
    // The server and its folder are made once and shared by the tests of the suite. If the server
    // does not start, the assertion leaves before the pictures are written. The space in "my
    // pic.png" is there for the escaping of the request path.
    static void SetUpTestSuite() {
        server_ = new testsupport::FakeServer();
        folder_ = new testsupport::TempDir();
        ASSERT_TRUE(server_->start(testsupport::sourceDir() + "/tests/Classes/content/fakes/picture_server.py",
                                   {"--dir", folder_->path()}))
            << server_->error();
        testsupport::writeFile(folder_->file("small.png"), png(30, 30));
        testsupport::writeFile(folder_->file("tall.png"), png(30, 60));
        testsupport::writeFile(folder_->file("my pic.png"), png(30, 30));
    }
    static void TearDownTestSuite() {
        // The server goes before the folder, as it serves files out of it.
        delete server_;
        delete folder_;
        server_ = nullptr;
        folder_ = nullptr;
    }
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        // This exact address, with its closing slash, is the key for the stored cookie and the
        // stored icons, and is also the referer the requests must carry.
        forum = server_->baseUrl() + "/forum/";
        ShellState::setCurrentForum(forum, "Icons", 4);
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("sid=42"),
                                                                                "connection_forumCurrentCookie", forum);
    }
    static std::string png(int w, int h) {
        auto bytes = gfx::Image::filled(w, h, gfx::Color(0, 0, 1)).encodePNG();
        return bytes.ok() ? *bytes : std::string();
    }
    // The request lines of a path so far.
    static std::vector<std::string> requests(const std::string& path) {
        std::vector<std::string> out;
        // The space after the path makes it match whole: a request for the same file with a query
        // added is not counted.
        for (const auto& line : server_->lines())
            if (line.rfind("REQ " + path + " ", 0) == 0) out.push_back(line);
        return out;
    }
    // The request lines of a path once `count` of them are there: the server's
    // log comes through a pipe read on a thread of its own, so a line can trail
    // the answer the program already has. What is there after ten seconds otherwise.
    std::vector<std::string> requestsOnceThere(const std::string& path, size_t count) {
        (void)waitUntil([&] { return requests(path).size() >= count; }, 10);
        return requests(path);
    }
    // Runs the icon road on a worker, as the forum lists do, until it ends.
    void fetch(const std::shared_ptr<ZBIconLoader>& loader, const std::shared_ptr<ui::ImageView>& view,
               const std::string& url) {
        // The request waits for nothing: the download runs on the worker road.
        loader->getSubForumIconFromNetwork("Forum", view, url, 40);
        // The worker must be done before the screen moves on: only then is the notice of a stored
        // icon waiting for the main thread, and the next turn can show it.
        ASSERT_TRUE(core::waitForIdle(10));
        screen->advance(0.05);
    }

    static testsupport::FakeServer* server_;
    static testsupport::TempDir* folder_;
    std::string forum;
};

testsupport::FakeServer* IconLoadTest::server_ = nullptr;
testsupport::TempDir* IconLoadTest::folder_ = nullptr;

TEST_F(IconLoadTest, AnIconIsFetchedStoredAndShownAndAFailureStoresNothing) {
    struct Case {
        const char* label;
        std::string url;   // as the forum gives it; stored under this
        std::string path;  // as requested
        bool image;
        int width;
        gfx::ContentMode mode;
        const char* cookie;  // the Cookie header seen ("" for none)
    };
    const std::string here = server_->baseUrl();
    // The same server under another host name. The loader takes it for a foreign host, so the
    // forum's cookie must not go along.
    const std::string elsewhere = server_->baseUrl("http", "localhost");
    // The first address shows both changes made for the request: "&amp;" becomes "&" and the space
    // becomes "%20", while the icon is still stored under the address as given. The failures come
    // in two kinds, an error page and an answer that is no image.
    const Case cases[] = {
        {"small icon on the forum's host", here + "/files/my pic.png?a=1&amp;b=2", "/files/my%20pic.png?a=1&b=2", true,
         30, gfx::ContentMode::Center, "sid=42"},
        {"icon on another host", elsewhere + "/files/tall.png", "/files/tall.png", true, 30,
         gfx::ContentMode::AspectFill, ""},
        {"an error page", elsewhere + "/missing/small.png", "/missing/small.png", false, 0, gfx::ContentMode::Center,
         ""},
        {"not an image", here + "/html/small.png", "/html/small.png", false, 0, gfx::ContentMode::Center, "sid=42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto loader = ZBIconLoader::initWithURLString(forum);
        auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
        std::vector<std::string> posted;
        // Declared after the list its callback writes to, so it is destroyed before that list.
        core::Observation watch = core::NotificationCenter::shared().addObserver(
            kZBGetForumLogoOk, nullptr, [&](const core::Notification& n) {
                if (auto* p = n.payloadAs<ZBForumIconLoaded>()) posted.push_back(p->url);
            });
        // The server's log runs on through the suite, so requests are counted from here and not
        // from zero.
        const size_t before = requests(c.path).size();
        fetch(loader, view, c.url);
        const auto lines = requestsOnceThere(c.path, before + 1);
        ASSERT_EQ(lines.size(), before + 1);
        // The fields are matched as one run: with an empty cookie the text sought is "cookie=
        // referer=", which fails if any cookie was sent. The referer is the forum's address for
        // the foreign host too.
        EXPECT_NE(lines.back().find(std::string("cookie=") + c.cookie + " referer=" + forum + " ua="),
                  std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().back(), '=');  // a user agent goes with it
        auto stored = ZBCacheManager::sharedInstance().LoadIconIconURL(forum, c.url);
        EXPECT_EQ(stored.has_value(), c.image);
        EXPECT_EQ(posted.size(), c.image ? 1u : 0u);
        // Holds for failures as well: the view began without an image, so it must have been given
        // some picture even when the download brought none.
        ASSERT_FALSE(view->image().isNull());
        if (c.image) {
            // The delegate's observer showed the stored icon.
            EXPECT_EQ(view->image().size().width, c.width);
            EXPECT_EQ(view->contentMode(), c.mode);
        }
        // Nothing stored for a failure: the next list asks again.
        if (!c.image) {
            // The same loader is used again, so neither the store nor the loader may remember the
            // address as failed.
            fetch(loader, view, c.url);
            EXPECT_EQ(requestsOnceThere(c.path, before + 2).size(), before + 2);
        }
    }
}

TEST_F(IconLoadTest, TheObserverShowsTheStoredIconOnlyWhileTheViewLives) {
    // Nothing is fetched here: the icon is put into the store first, and the notification alone
    // must bring it into the view.
    const std::string url = "http://icons.example/cached.png";
    (void)ZBCacheManager::sharedInstance().SaveIconIconDataIconURL(forum, png(20, 20), url);
    auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
    std::weak_ptr<ui::ImageView> weak = view;
    // Posted from a worker: shown on the main thread.
    std::thread worker([&] {
        core::Notification n;
        n.name = kZBGetForumLogoOk;
        n.payload = ZBForumIconLoaded{url, weak, forum};
        core::NotificationCenter::shared().post(n);
    });
    // After the join the post has returned, so a view still empty shows that the observer left the
    // work to the main thread; the turn that follows does it.
    worker.join();
    EXPECT_TRUE(view->image().isNull());
    screen->runTurn();
    EXPECT_EQ(view->image().size().width, 20);
    // A view gone before the main thread runs is left alone.
    auto gone = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
    // The thread gets only a weak pointer, so the test holds the one owning reference and the
    // reset below really ends the view.
    std::thread late([&, w = std::weak_ptr<ui::ImageView>(gone)] {
        core::Notification n;
        n.name = kZBGetForumLogoOk;
        n.payload = ZBForumIconLoaded{url, w, forum};
        core::NotificationCenter::shared().post(n);
    });
    late.join();
    // The order matters: the notification is posted while the view lives, and the view goes before
    // the main thread gets to it. The turn then has to pass without touching it.
    gone.reset();
    screen->runTurn();
}

TEST_F(IconLoadTest, OneLogoLoaderLivesFromStartToTermination) {
    auto first = shell::logoLoader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shell::logoLoader(), first);  // every list shares the one loader
    std::weak_ptr<ZBLogoLoader> weak = first;
    // The test's own reference has to go first, or the weak pointer would not expire when the
    // shell releases its loader.
    first.reset();
    shell::releaseLogoLoader();
    EXPECT_TRUE(weak.expired());
    // Asking again after the release makes a new loader instead of giving null.
    EXPECT_NE(shell::logoLoader(), nullptr);
}

// The bar buttons drawn as icons of the picture table keep their names: the
// item's title (what dumps, scripts and accessibility read) and its action.
TEST(BarIcons, ShowTheTablesPictureUnderTheirName) {
    for (const auto& [picture, title] : {std::pair{"mainMenu", "Menu"}, std::pair{"markRead", "Mark Read"}}) {
        SCOPED_TRACE(picture);
        int taps = 0;
        auto item = shell::iconBarItem(picture, title, [&taps](ui::BarButtonItem&) { ++taps; });
        auto listed = gfx::Image::named(picture);
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(item->image().size(), listed->size());
        EXPECT_FALSE(item->image().isNull());
        EXPECT_EQ(item->title(), title);
        EXPECT_EQ(item->displayTitle(), title);
        // One trigger must run the action given at creation exactly once; the counter outlives the
        // item, which holds a reference to it.
        item->trigger();
        EXPECT_EQ(taps, 1);
    }
    // A picture the table does not have: the title shows instead.
    auto plain = shell::iconBarItem("noSuchPicture", "Menu", {});
    EXPECT_TRUE(plain->image().isNull());
    EXPECT_EQ(plain->displayTitle(), "Menu");
}

// The window's icon is the picture table's "Icon" at the size asked for
// (within 16 to 1024 pixels): a blue rounded tile, clear at its corners, with
// a white speech bubble; the same pixels as the table's picture.
TEST(WindowIcon, IsTheTablesIconAtTheSizeAsked) {
    // 8 and 4096 lie outside the range and come back as 16 and 1024 pixels.
    for (int asked : {8, 16, 64, 256, 4096}) {
        const int side = std::clamp(asked, 16, 1024);
        SCOPED_TRACE(asked);
        gfx::Image icon = shell::windowIcon(asked);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixelWidth(), side);
        EXPECT_EQ(icon.pixelHeight(), side);
        // Points are given on a 64-unit grid and scaled to the real side: (32, 58) is pixel (128,
        // 232) at 256 and (8, 14) at 16. The far corner is given as 63.9 because 64 would land one
        // pixel past the edge.
        auto at = [&](double x, double y) { return icon.pixelARGB(int(x * side / 64), int(y * side / 64)); };
        // The top byte of an ARGB pixel is its alpha, so zero means fully clear.
        EXPECT_EQ(at(0, 0) >> 24, 0u);
        EXPECT_EQ(at(63.9, 63.9) >> 24, 0u);
        const uint32_t tile = at(32, 58);
        EXPECT_EQ(tile >> 24, 0xffu);
        EXPECT_GT(tile & 0xff, (tile >> 16) & 0xff);  // more blue than red
        EXPECT_EQ(at(16, 20) & 0xffffff, 0xffffffu);
    }
    // At scale 1 the 64 points asked for are 64 pixels, so both pictures can be compared pixel by
    // pixel.
    auto listed = gfx::Pictures::image("Icon", gfx::PictureRequest{gfx::Size(64, 64), 1, std::nullopt});
    ASSERT_TRUE(listed.ok());
    const gfx::Image icon = shell::windowIcon(64);
    // Steps of 7 run from 0 to 63, so the hundred pixels compared include all four edges.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) EXPECT_EQ(icon.pixelARGB(x, y), listed->pixelARGB(x, y)) << x << "," << y;
}

}  // namespace
