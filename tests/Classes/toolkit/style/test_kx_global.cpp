/*
 * Checks the toolkit's global helpers: collections of plain pointers, orientation and frame
 * arithmetic, keyboard and network state, localized text, number grouping, and the bundle and
 * documents paths. Tests that depend on a window first call open(), which builds a headless
 * screen, and then ask the free functions what they make of it. Others need no screen and run
 * tables of inputs and expected results. Settings, the application, the environment and the
 * resource folders are shared beyond a single test, so the fixtures or the tests themselves put
 * back what they change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "backend/Headless.h"
#include "core/DateFormat.h"
#include "core/Settings.h"
#include "graphics/Resources.h"
#include "net/Http.h"
#include "support/TestSupport.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Application.h"

using gfx::Rect;

namespace {

// A headless phone (or tablet) as the key window, and the tablet setting off.
class GlobalTest : public ::testing::Test {
protected:
    // The settings object is shared, so a tablet value left by earlier code would change the
    // keyboard heights expected here.
    void SetUp() override { core::Settings::shared().remove("IsOniPad"); }
    // Runs even when an ASSERT ends a test early, so the settings written in test bodies are
    // cleared here rather than at the end of each test.
    void TearDown() override {
        screen.reset();
        core::Settings::shared().remove("IsOniPad");
        core::Settings::shared().remove("AppleLanguages");
    }
    // Sets up the screen only; the keyboard helpers take phone or tablet from the "IsOniPad"
    // setting, which a tablet test must set as well.
    void open(ui::DeviceKind kind = ui::DeviceKind::Phone, bool statusBarHidden = false) {
        // The old screen goes first: plain assignment would build the new one while the old still
        // existed.
        screen.reset();
        backend::HeadlessOptions o;
        o.device = kind;
        o.statusBarHidden = statusBarHidden;
        screen = std::make_unique<backend::HeadlessScreen>(o);
    }
    // Null until open() is called, so a test that uses it must open a screen first.
    std::unique_ptr<backend::HeadlessScreen> screen;
};

TEST_F(GlobalTest, NonRetainingCollectionsHoldPlainPointers) {
    auto owner = std::make_shared<int>(7);
    auto list = KXMakeNonRetainingArray<int>();
    list.push_back(owner.get());
    // A count of 1 after push_back shows that a raw pointer was stored; the owner must therefore
    // outlive the list and the dictionary.
    EXPECT_EQ(owner.use_count(), 1);  // the list does not keep it alive
    auto dict = KXMakeNonRetainingDictionary<int>();
    dict["seven"] = owner.get();
    EXPECT_EQ(*dict["seven"], 7);
    EXPECT_EQ(owner.use_count(), 1);
}

TEST_F(GlobalTest, OrientationSupportAndRotation) {
    // Upside down (2) is not supported although it has a rotation of its own below; values outside
    // 1 to 4 must be refused rather than read as some default.
    struct Case {
        int orientation;
        bool supported;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}, {6, false}, {-1, false}};
    for (const Case& c : cases) EXPECT_EQ(KXOrientationIsSupported(c.orientation), c.supported) << c.orientation;

    // Compares the matrix with (cos, sin, −sin, cos), so a quarter turn is about (0, 1, −1, 0).
    // The tolerance is needed because cos(M_PI / 2) is not exactly zero in floating point. Only
    // the resulting turn is compared: −π and π pass alike.
    auto near = [](const gfx::AffineTransform& t, double radians) {
        return std::fabs(t.a - std::cos(radians)) < 1e-12 && std::fabs(t.b - std::sin(radians)) < 1e-12 &&
               std::fabs(t.c + std::sin(radians)) < 1e-12 && std::fabs(t.d - std::cos(radians)) < 1e-12;
    };
    EXPECT_TRUE(near(KXRotationForOrientation(2), -M_PI));
    EXPECT_TRUE(near(KXRotationForOrientation(3), M_PI / 2));
    EXPECT_TRUE(near(KXRotationForOrientation(4), 3 * M_PI / 2));
    // Portrait and unknown values must give the exact identity, hence no tolerance.
    for (int o : {0, 1, 5, 6, 99}) EXPECT_TRUE(KXRotationForOrientation(o).isIdentity()) << o;
}

TEST_F(GlobalTest, KeyboardHeightTable) {
    struct Case {
        int orientation;
        double phone, tablet;
    } cases[] = {{1, 216, 264}, {2, 216, 264}, {3, 160, 352}, {4, 160, 352}, {0, 160, 352}, {5, 160, 352}};
    // Only 1 and 2 take the portrait height; anything else in the table, 0 and 5 included, takes
    // the landscape one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        core::Settings::shared().set("IsOniPad", false);
        EXPECT_EQ(KXKeyboardHeightIn(c.orientation), c.phone);
        // Changed between two calls with the same orientation, so the helper has to read the
        // setting each time and not remember its first answer.
        core::Settings::shared().set("IsOniPad", true);
        EXPECT_EQ(KXKeyboardHeightIn(c.orientation), c.tablet);
    }
}

TEST_F(GlobalTest, FramesOnAPhoneInPortrait) {
    open();
    EXPECT_EQ(KXCurrentInterfaceOrientation(), 1);
    EXPECT_EQ(KXCurrentDeviceOrientation(), 1);
    // The frames below all start at 0, 0: the status strip and the bars reduce the height but do
    // not move the origin.
    EXPECT_EQ(KXOrientedScreenBounds(), Rect(0, 0, 320, 480));
    EXPECT_EQ(KXFrameBelowNavigationBar(), Rect(0, 0, 320, 416));  // 480 − 20 − 44
    EXPECT_EQ(KXFrameBetweenBars(), Rect(0, 0, 320, 372));         // 460 − 88
    EXPECT_EQ(KXFrameAboveKeyboard(), Rect(0, 0, 320, 200));       // 416 − 216
    EXPECT_EQ(KXCurrentBarHeight(), 44);
    EXPECT_EQ(KXStatusAndNavigationBarHeight(), 64);
    EXPECT_EQ(KXCurrentKeyboardHeight(), 216);
}

TEST_F(GlobalTest, FramesOnAPhoneInLandscape) {
    open();
    // An ASSERT, since every number after it assumes the turned screen.
    ASSERT_TRUE(screen->rotate(3));
    EXPECT_EQ(KXCurrentInterfaceOrientation(), 3);
    EXPECT_EQ(KXOrientedScreenBounds(), Rect(0, 0, 480, 320));
    EXPECT_EQ(KXFrameBelowNavigationBar(), Rect(0, 0, 480, 267));  // 320 − 20 − 33
    EXPECT_EQ(KXFrameBetweenBars(), Rect(0, 0, 480, 234));         // 300 − 66
    EXPECT_EQ(KXFrameAboveKeyboard(), Rect(0, 0, 480, 107));       // 267 − 160
    EXPECT_EQ(KXCurrentBarHeight(), 33);
    EXPECT_EQ(KXStatusAndNavigationBarHeight(), 53);  // the strip is 20 thick in every orientation
    ASSERT_TRUE(screen->rotate(2));
    EXPECT_EQ(KXCurrentBarHeight(), 44);  // upside down counts as portrait
}

TEST_F(GlobalTest, FramesOnATabletWithoutStatusStrip) {
    // With the strip hidden only the bar comes off: 1024 − 0 − 44 = 980, and the bar height alone
    // remains as the combined height.
    open(ui::DeviceKind::Tablet, true);
    core::Settings::shared().set("IsOniPad", true);
    EXPECT_EQ(KXOrientedScreenBounds(), Rect(0, 0, 768, 1024));
    EXPECT_EQ(KXFrameBelowNavigationBar(), Rect(0, 0, 768, 980));
    EXPECT_EQ(KXFrameAboveKeyboard(), Rect(0, 0, 768, 716));  // 980 − 264
    EXPECT_EQ(KXStatusAndNavigationBarHeight(), 44);
    ASSERT_TRUE(screen->rotate(4));
    EXPECT_EQ(KXOrientedScreenBounds(), Rect(0, 0, 1024, 768));
    EXPECT_EQ(KXCurrentKeyboardHeight(), 352);
}

TEST_F(GlobalTest, InterfaceOrientationFallbackOnlyWhenTheStripHasNone) {
    open();
    int asked = 0;
    KXSetInterfaceOrientationFallback([&] {
        // The fallback answers 4 while the strip says 1, so using it by mistake would show in the
        // result as well as in the counter.
        ++asked;
        return 4;
    });
    EXPECT_EQ(KXCurrentInterfaceOrientation(), 1);
    EXPECT_EQ(asked, 0);
    // The lambda refers to the local counter, so it must be cleared before the test returns and
    // that counter is gone.
    KXSetInterfaceOrientationFallback({});
}

TEST_F(GlobalTest, ShrinkAndInsetRectRound) {
    // Each of the four numbers is rounded by itself after the subtraction: 100.5 − 10 = 90.5
    // becomes 91, and 50.5 − 20 = 30.5 becomes 31.
    EXPECT_EQ(KXShrinkRect(Rect(0.5, 1.4, 100.5, 50.5), 10, 20), Rect(1, 1, 91, 31));
    // Halves round away from zero on the negative side too: −0.5 gives −1, not 0.
    EXPECT_EQ(KXShrinkRect(Rect(-0.5, -1.5, 10, 10), 0, 0), Rect(-1, -2, 10, 10));
    // The insets run top, left, bottom, right: x = 10 + 6, y = 20 + 5, width = 100 − 6 − 8, height
    // = 50 − 5 − 7.
    EXPECT_EQ(KXInsetRect(Rect(10, 20, 100, 50), gfx::EdgeInsets(5, 6, 7, 8)), Rect(16, 25, 86, 38));
    // Origin and size round separately, so 0.5 becomes 1 while the width 10 − 0.5 = 9.5 goes back
    // up to 10.
    EXPECT_EQ(KXInsetRect(Rect(0, 0, 10, 10), gfx::EdgeInsets(0.5, 0.5, 0, 0)), Rect(1, 1, 10, 10));
}

TEST_F(GlobalTest, KeyboardVisibleOnlyAsADirectSubviewOfAWindow) {
    open();
    EXPECT_FALSE(KXIsKeyboardVisible());
    auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    screen->window().addSubview(holder);
    auto nested = std::make_shared<KXOnScreenKeyboard>(Rect(0, 264, 320, 216));
    holder->addSubview(nested);
    // The holder is already in the window, so being somewhere below a window is not enough.
    EXPECT_FALSE(KXIsKeyboardVisible());
    screen->window().addSubview(nested);
    EXPECT_TRUE(KXIsKeyboardVisible());
    nested->removeFromSuperview();
    EXPECT_FALSE(KXIsKeyboardVisible());
}

TEST_F(GlobalTest, NetworkActivityCountNeverGoesBelowZero) {
    open();
    ui::Application& app = ui::Application::shared();
    // The count is shared, and the steps below only make sense from zero.
    ASSERT_EQ(KXNetworkActivityCount(), 0);
    // Had this taken the count to −1, the next begin would only reach 0 and the spinner would stay
    // hidden.
    KXNetworkActivityEnded();  // an end without a begin is ignored
    EXPECT_EQ(KXNetworkActivityCount(), 0);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());

    KXNetworkActivityBegan();  // one begin shows the spinner again at once
    EXPECT_EQ(KXNetworkActivityCount(), 1);
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(screen->window().statusBar().isNetworkActivityIndicatorVisible());
    KXNetworkActivityBegan();
    KXNetworkActivityEnded();
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());  // still one running
    KXNetworkActivityEnded();
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_EQ(KXNetworkActivityCount(), 0);
}

TEST_F(GlobalTest, LocalizedStringFallsBackToTheKey) {
    EXPECT_EQ(KXToolkitLocalizedString("No Such Toolkit Key 42"), "No Such Toolkit Key 42");
    EXPECT_EQ(KXToolkitLocalizedString(""), "");
}

TEST_F(GlobalTest, ErrorDescriptions) {
    struct Case {
        const char* domain;
        int64_t code;
        const char* text;
    } cases[] = {
        {net::kErrorDomain, net::kErrorTimedOut, "Connection Timed Out"},
        {net::kErrorDomain, net::kErrorNotConnected, "No Internet Connection"},
        {net::kErrorDomain, -1003, "Connection Error"},
        {net::kErrorDomain, 0, "Connection Error"},
        {"gfx.image", -1001, "Error"},
        {"", 0, "Error"},
    };
    // The domain is looked at before the code: an unlisted network code still reads "Connection
    // Error", while −1001 from another domain is just "Error".
    for (const Case& c : cases) EXPECT_EQ(KXErrorDescription(core::Error(c.domain, c.code)), c.text) << c.code;
}

TEST_F(GlobalTest, IntegerGroupingUsesCommasWhateverTheLocale) {
    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer only
    // tells whether the variable was set.
    std::string saved = old ? old : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // German grouping would write 12.345. These checks are EXPECTs, so a failure still reaches the
    // restoring code below.
    EXPECT_EQ(KXFormatIntegerWithGrouping(12345), "12,345");
    // The minus sign does not count as a digit: the groups are 1, 234 and 567.
    EXPECT_EQ(KXFormatIntegerWithGrouping(-1234567), "-1,234,567");
    EXPECT_EQ(KXFormatIntegerWithGrouping(999), "999");
    EXPECT_EQ(KXFormatIntegerWithGrouping(0), "0");
    // A variable that was unset is removed again, which differs from setting it to an empty value.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(GlobalTest, PreferredLocaleFromTheFirstLanguage) {
    core::Settings::shared().remove("AppleLanguages");
    EXPECT_EQ(KXPreferredLocaleName(), "");
    EXPECT_EQ(KXPreferredLocale(), core::date::Locale::current());
    // The first entry wins, and its hyphen becomes an underscore in the locale name.
    core::Settings::shared().set("AppleLanguages", core::Value(std::vector<core::Value>{"de-DE", "en"}));
    EXPECT_EQ(KXPreferredLocaleName(), "de_DE");
    core::Settings::shared().set("AppleLanguages", core::Value(std::vector<core::Value>{"en"}));
    EXPECT_TRUE(KXPreferredLocale()->isEnglish());
    // An empty list must behave like a missing one, with no first entry to read.
    core::Settings::shared().set("AppleLanguages", core::Value::array());
    EXPECT_EQ(KXPreferredLocaleName(), "");
}

TEST_F(GlobalTest, BundleAndDocumentsURLTests) {
    struct Case {
        const char* url;
        bool bundle, documents;
    } cases[] = {
        {"bundle://", true, false},
        {"bundle://KXKit.bundle/images/backIcon.png", true, false},
        {"bundle:/", false, false},  // shorter than the prefix
        {"bundle", false, false},
        {"BUNDLE://x.png", false, false},  // case-sensitive
        {"Bundle://x.png", false, false},
        {"documents://", false, true},
        {"documents://a.png", false, true},
        {"documents:/", false, false},
        {"DOCUMENTS://a.png", false, false},
        {"http://bundle://x", false, false},
        {"", false, false},
    };
    // Both functions see every row, so neither may accept the other's prefix, nor one that appears
    // later in the address.
    for (const Case& c : cases) {
        EXPECT_EQ(KXIsBundleURL(c.url), c.bundle) << c.url;
        EXPECT_EQ(KXIsDocumentsURL(c.url), c.documents) << c.url;
    }
}

// Resource and documents folders pointed at temporary ones for one test.
class ResourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before setRoot below, or TearDown would restore the temporary folder.
        savedRoot_ = gfx::Resources::root();
        std::filesystem::create_directories(dir.file("res/KXKit.bundle/images"));
        std::filesystem::create_directories(dir.file("docs"));
        std::ofstream(dir.file("res/KXKit.bundle/images/a.png")) << "x";
        std::ofstream(dir.file("docs/d.png")) << "x";
        // Lies beside both folders, one level up, as the target for paths that try to leave them.
        std::ofstream(dir.file("secret.png")) << "x";
        gfx::Resources::setRoot(dir.file("res"));
        gfx::Resources::setDocumentsFolder(dir.file("docs"));
    }
    void TearDown() override {
        gfx::Resources::setRoot(savedRoot_);
        gfx::Resources::setDocumentsFolder("");
    }
    // Resolves symbolic links, since the temporary folder may itself be reached through one. It
    // throws for a path that does not exist, so it is used on created files only.
    std::string real(const std::string& p) { return std::filesystem::canonical(p).string(); }
    testsupport::TempDir dir;

private:
    std::string savedRoot_;
};

TEST_F(ResourceFolderTest, PathsResolveInsideTheirFolders) {
    auto bundle = KXPathForBundleResource("KXKit.bundle/images/a.png");
    // Stops here on failure, because the next line dereferences the result.
    ASSERT_TRUE(bundle.ok()) << bundle.error().describe();
    EXPECT_EQ(*bundle, real(dir.file("res/KXKit.bundle/images/a.png")));
    auto docs = KXPathForDocumentsResource("d.png");
    ASSERT_TRUE(docs.ok());
    EXPECT_EQ(*docs, real(dir.file("docs/d.png")));
    // A file that does not exist yet still has its path.
    EXPECT_TRUE(KXPathForDocumentsResource("new/later.png").ok());
}

TEST_F(ResourceFolderTest, PathsLeavingTheirFoldersAreRefused) {
    // Neither link name contains "..", so looking at the text of a path is not enough:
    // "up/secret.png" stays within docs by name but ends at the file outside.
    std::filesystem::create_symlink(dir.file("secret.png"), dir.file("res/link.png"));
    std::filesystem::create_directory_symlink(dir.path(), dir.file("docs/up"));
    // The second path starts inside the bundle, yet its two steps up lead from res/KXKit.bundle to
    // the folder above res.
    for (const char* p : {"../secret.png", "KXKit.bundle/../../secret.png", "/etc/passwd", "link.png", ""}) {
        EXPECT_FALSE(KXPathForBundleResource(p).ok()) << p;
    }
    for (const char* p : {"../secret.png", "up/secret.png", "/etc/passwd", ""}) {
        EXPECT_FALSE(KXPathForDocumentsResource(p).ok()) << p;
    }
}

}  // namespace
