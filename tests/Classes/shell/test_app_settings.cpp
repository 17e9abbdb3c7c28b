// The settings defaults, the carrying over of an older installation, the
// display globals, the user agent and the reset of all settings.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"

namespace {

// Checks the code that fills and resets the settings store, through what it leaves in that store,
// in the display globals and in ShellState. Each test seeds keys in the shared store, calls the
// shell functions with a chosen device and reads the results back. The store is one object for the
// whole process, so the fixture empties it before and after each test, and resets ShellState
// after.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { core::Settings::shared().eraseAll(); }
    void TearDown() override {
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
    }
    core::Settings& s = core::Settings::shared();
    // The plain phone: neither the tablet flag (first argument) nor the tall-screen flag (second)
    // is set.
    shell::DeviceInfo phone = shell::DeviceInfo::current(false, false, 1);
};

TEST_F(AppSettingsTest, AnOlderInstallationIsCarriedOver) {
    s.set("kLengthKey", int64_t(30));
    s.set("enabledSignature", true);
    s.set("showlastvisited", true);
    // Followed through three places: the old false is carried to newEnableLandScapeMode and from
    // there shows as landscape false in the display globals.
    s.set("enableLandScapeMode", false);
    s.set("imageQuality", int64_t(2));
    shell::applySettingsDefaults(s, phone);
    EXPECT_EQ(s.integerForKey("newKLengthKey"), 30);
    EXPECT_TRUE(s.boolForKey("newEnabledSignature"));
    EXPECT_FALSE(s.boolForKey("newEnableLandScapeMode"));
    EXPECT_EQ(s.integerForKey("newImageQuality"), 0);  // carried, then the final write
    // The old keys must be gone, not just copied; for showlastvisited the removal is all that is
    // checked.
    for (const char* old : {"kLengthKey", "enabledSignature", "showlastvisited", "enableLandScapeMode", "imageQuality"}) {
        EXPECT_FALSE(s.exists(old)) << old;
    }
    EXPECT_FALSE(shell::displayGlobals().landscape);
}

TEST_F(AppSettingsTest, UserAgentByType) {
    struct Case {
        core::Value type;
        core::Value custom;
        const char* before;
        const char* expected;
    } cases[] = {
        {int64_t(0), {}, "", "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) Version/5.1 Mobile/9A334 Safari/7534.48.3 Zubrik/1.0"},
        {int64_t(1), {}, "", "Mozilla/5.0 Firefox/3.5.6 Zubrik/1.0"},
        {int64_t(2), {}, "", "Zubrik"},
        {int64_t(3), "MyAgent/2", "old", "MyAgent/2"},
        {int64_t(3), "", "old", "old"},
        {int64_t(9), {}, "old", "old"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty store, so a customized agent from one row cannot reach
        // the next.
        s.eraseAll();
        s.set("userAgentType", c.type);
        // A null custom leaves the key absent, which is a different case from storing a string in
        // it.
        if (!c.custom.isNull()) s.set("CustomizedUserAgentKey", c.custom);
        s.set("userAgentstring", c.before);
        // Types 0 to 2 replace the stored string with a built one, type 3 takes the customized
        // agent ("MyAgent/2" over "old"), and the unknown type 9 leaves "old" in place.
        EXPECT_EQ(shell::applyUserAgent(s, phone), c.expected) << c.type.integerValue();
        EXPECT_EQ(shell::displayGlobals().userAgent, c.expected);
    }
    // This sees only the last row's outcome, so a row added at the end changes the expected value.
    EXPECT_EQ(ShellState::userAgent(), "old");
}

TEST_F(AppSettingsTest, FontSizesAndTheThreadLayoutFlag) {
    // Indexes 0 to 4 give 12 + 2 * index points, so 3 gives 18; 7 and -1 lie outside and fall back
    // to 14, the size of index 1.
    const std::pair<int64_t, double> sizes[] = {{0, 12}, {1, 14}, {2, 16}, {3, 18}, {4, 20}, {7, 14}, {-1, 14}};
    for (auto [index, points] : sizes) EXPECT_EQ(shell::postFontSizeFor(index), points) << index;
    // The layout the user picked holds from the start of the next run.
    s.set("newKLengthKey", int64_t(20));
    s.set("newThreadLayout", int64_t(1));
    shell::applySettingsDefaults(s, phone);
    EXPECT_TRUE(shell::displayGlobals().threadLayout);
    // The second pass shows that the flag follows the setting each time the defaults are applied,
    // and does not stick once true.
    s.set("newThreadLayout", int64_t(0));
    shell::applySettingsDefaults(s, phone);
    EXPECT_FALSE(shell::displayGlobals().threadLayout);
}

TEST_F(AppSettingsTest, DeviceFactsAndLayoutMetrics) {
    shell::DeviceInfo tablet = shell::DeviceInfo::current(true, false, 3);
    shell::writeDeviceFacts(s, tablet);
    EXPECT_TRUE(s.boolForKey("IsOniPad"));
    EXPECT_TRUE(s.boolForKey("SupportMultiTask"));
    EXPECT_TRUE(s.boolForKey("VTRL_canComposeFaceBook"));
    shell::setDeviceLayoutMetrics(tablet);
    EXPECT_EQ(shell::displayGlobals().screenWidth, 768);
    EXPECT_EQ(shell::displayGlobals().bannerMaxWidth, 1000);
    EXPECT_FALSE(shell::displayGlobals().portrait);
    shell::DeviceInfo tall = shell::DeviceInfo::current(false, true, 3);
    // Written over the tablet's facts in the same store, so only the key specific to the tall
    // phone is checked.
    shell::writeDeviceFacts(s, tall);
    EXPECT_TRUE(s.boolForKey("IsOniPhone5"));
    shell::setDeviceLayoutMetrics(tall);
    EXPECT_EQ(shell::displayGlobals().screenHeight, 568);
    EXPECT_TRUE(shell::displayGlobals().portrait);  // phones count as upright
    // The metrics go to two places, the display globals and ShellState, and both must agree on
    // 568.
    EXPECT_EQ(ShellState::screenMetrics().portraitHeight, 568);
}

TEST_F(AppSettingsTest, ResetKeepsTheSignatureAndForgetsTheSubTabs) {
    shell::applySettingsDefaults(s, phone);
    s.set("newSignatureString", "mine");
    s.set("newKLengthKey", int64_t(99));
    s.set("VTRL_twitterValueKey", false);
    // With this false, applySettingsDefaults alone writes no Twitter default; the reset must still
    // bring VTRL_twitterValueKey back to true, so the old false may not hold it back.
    s.set("VTRL_canTwitterKey", false);
    // The sub-tab keys carry a forum's address after the colon, so the reset has to find them by
    // their prefix.
    s.set("VTRL_lastestSubTabKey:http://f/", int64_t(2));
    s.set("VTRL_dashBoardSubTabKey:http://f/", int64_t(1));
    s.set("VTRL_oneTimeLandingBehavior", true);
    shell::resetAllSettings(s, phone);
    EXPECT_EQ(s.stringForKey("newSignatureString"), "mine");
    EXPECT_EQ(s.integerForKey("newKLengthKey"), 20);
    EXPECT_TRUE(s.boolForKey("VTRL_twitterValueKey"));
    EXPECT_FALSE(s.boolForKey("VTRL_oneTimeLandingBehavior"));
    EXPECT_FALSE(s.exists("VTRL_lastestSubTabKey:http://f/"));
    EXPECT_FALSE(s.exists("VTRL_dashBoardSubTabKey:http://f/"));
    EXPECT_EQ(s.integerForKey("newImageQuality"), 0);
}

TEST_F(AppSettingsTest, TwitterDefaultOnlyWhereTwitterIsThere) {
    s.set("VTRL_canTwitterKey", false);
    shell::applySettingsDefaults(s, phone);
    // The store began empty, so an absent key means that the defaults skipped it; a stored false
    // would fail here.
    EXPECT_FALSE(s.exists("VTRL_twitterValueKey"));
}

}  // namespace
