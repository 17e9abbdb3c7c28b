// The profile's tour (scripts/tour-members.json) against the fake forum: a
// moderator opens a member's profile from a thread page, switches its tabs,
// opens a message to her, bans her, and changes the own picture from the
// profile the likers list opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "compose/ZBConversationComposeController.h"
#include "core/Settings.h"
#include <filesystem>
#include "forum_screens_support.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "net/Http.h"
#include "members/MembersScreens.h"
#include "members/ZBUserInfoController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ForumPush.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "thread/ZBPageController.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using core::Value;

// Plays a scripted tour of the member screens against the fake forum, then checks it from two
// sides: the text dumps written along the way and the calls the forum logged. SetUp makes the fake
// forum the current one and registers the screens, which has to happen before the test asks for a
// thread page. The test plays the steps in two halves, since the picture chooser can be given its
// folder only once a step has opened it. TearDown replaces the stored config and clears the
// registered screens before the base fixture goes down.
class ProfileTourTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "members_tour.json"; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        forum = "http://127.0.0.1:" + std::to_string(fake.port()) + "/";
        ShellState::setCurrentForum(forum, "Members tour", 1);
        Value record{{"id", "1"}, {"name", "Members tour"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", Value(std::vector<Value>{record}));
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(Value(""),
                                                                              "connection_forumCurrentAccount", forum);
        Value config{{"is_open", 1}, {"api_level", 4}, {"version", "pb-menus"}};
        // The config goes into the settings first: parseForumConfig takes no argument, so it can
        // only work from what has been set up before it.
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        threadpage::registerScreens();
        members::registerScreens();
        compose::registerMessageComposer();
    }
    void TearDown() override {
        // This config has no version entry. The data manager is shared by the whole process, so
        // without the second store and parse the "pb-menus" setup could reach later tests.
        Value config{{"is_open", 1}, {"api_level", 4}};
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config);
        ZBDataManager::sharedInstance()->parseForumConfig();
        shell::clearRegisteredScreens();
        ForumScreensTest::TearDown();
    }
};

TEST_F(ProfileTourTest, WalksAProfile) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-members.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    loginAs("mod", "mod-pw");
    // A picture of 100 x 50 where the chooser looks.
    const std::string pictures = dir.path() + "/pictures";
    std::filesystem::create_directories(pictures);
    {
        // Sides of 100 and 50 make the scaling visible: the forum should end up with 80 x 40,
        // which is 0.8 of each side with the 2:1 shape kept.
        const core::Bytes png = *gfx::Image::filled(100, 50, gfx::Color::rgb255(30, 120, 200)).encodePNG();
        // The stream lives only in this block, so the file is flushed and closed before the
        // chooser reads it.
        std::ofstream out(pictures + "/portrait.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    shell::ThreadPageArgs a;
    a.topicID = "503";
    a.number = 1;
    a.landingBehavior = 1;
    a.topicTitle = "Liked topic";
    a.forumID = "10";
    auto page = shell::threadPageScreen(a);
    ASSERT_NE(page, nullptr);
    show(page);

    // The chooser is pointed at the pictures above once it opens: the steps
    // are played in two parts around that.
    const std::vector<Value>& steps = script->items();
    // Index of the first step that taps "Change Profile Picture". Without such a step it ends at
    // steps.size(), and the assertion stops the test before the ranges below are built.
    size_t split = 0;
    while (split < steps.size() && steps[split]["tap"].stringValue() != "Change Profile Picture") ++split;
    ASSERT_LT(split, steps.size());
    shell::ScriptPlayer player(*screen, std::getenv("ZB_MEMBERS_TOUR_OUT") ? std::getenv("ZB_MEMBERS_TOUR_OUT")
                                                                           : dir.path() + "/tour");
    // The end of the range is exclusive, so the + 1 keeps the tap itself in the first half: with
    // split at 12, steps 0 to 12 run here and the second half starts at 13.
    core::Status played = player.play(Value::array(std::vector<Value>(steps.begin(), steps.begin() + long(split) + 1)));
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    auto* own = dynamic_cast<members::ZBUserInfoController*>(nav()->topViewController());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->picker(), nullptr);
    own->picker()->setRootFolder(pictures);
    played = player.play(Value::array(std::vector<Value>(steps.begin() + long(split) + 1, steps.end())));
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();

    // Returns the whole text of the first written file whose path contains the name followed by
    // ".txt", or an empty string when none does.
    auto dumpOf = [&](const std::string& snap) {
        for (const auto& path : player.written()) {
            if (path.find(snap + ".txt") == std::string::npos) continue;
            std::ifstream in(path);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return std::string();
    };
    const std::string general = dumpOf("profile-general");
    // The quotes belong to the searched text, so "Hana" has to be a complete string in the dump
    // and not part of a longer label. Quotes inside a label appear escaped.
    for (const char* text : {"\"Hana\"", "\"Send message to Hana\"", "\"Ban \\\"Hana\\\"\"", "\"4,321\""})
        EXPECT_NE(general.find(text), std::string::npos) << text << "\n" << general;
    EXPECT_NE(dumpOf("profile-topics").find("\"@ Board 01\""), std::string::npos) << dumpOf("profile-topics");
    EXPECT_NE(dumpOf("message-composer").find("hana"), std::string::npos) << dumpOf("message-composer");
    const std::string banned = dumpOf("profile-banned");
    EXPECT_EQ(banned.find("\"Send message to Hana\""), std::string::npos) << banned;
    EXPECT_NE(dumpOf("own-profile").find("\"My Topics\""), std::string::npos) << dumpOf("own-profile");

    const int port = fake.port();
    // Comparing with a list of one entry also proves that the call was made exactly once.
    EXPECT_EQ(shelltest::fakeForumLoggedParams(port, "get_user_topic"),
              std::vector<std::string>{R"([{"base64":"hana"}])"});
    EXPECT_EQ(shelltest::fakeForumLoggedParams(port, "m_ban_user"),
              std::vector<std::string>{R"([{"base64":"hana"},1,{"base64":"spam"}])"});
    // The forum got the picture as a PNG of 80 x 40 and serves it as the
    // member's avatar from now on.
    const std::vector<std::string> methods = shelltest::fakeForumLoggedMethods(port);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "upload_avatar"), 1);
    net::Request r;
    r.url = forum + "avatars/mod.png";
    r.timeout = 10;
    // Fetched straight from the forum, so the size checked is that of the picture it now serves,
    // not of one held by the app.
    auto served = net::perform(r);
    ASSERT_TRUE(served.ok());
    ASSERT_EQ(served->status, 200);
    auto sent = gfx::Image::decode(std::string_view(reinterpret_cast<const char*>(served->body.data()), served->body.size()));
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(sent->pixelWidth(), 80);
    EXPECT_EQ(sent->pixelHeight(), 40);
    // The profile was loaded again after the upload.
    EXPECT_GE(shelltest::fakeForumLoggedParams(port, "get_user_info").size(), 3u);
}

}  // namespace
