// The People tab's tour (scripts/tour-online.json) against the fake forum:
// who is online paged to its end, and then a post's likers listed from the
// thread page's likes sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "members/MembersScreens.h"
#include "members/ZBOnlieController.h"
#include "members/ZBPostLikeUserList.h"
#include "services/ZBCacheManager.h"
#include "shell/ForumPush.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "thread/ZBPageController.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

// Drives the online list and the likers list through scripted taps against the fake forum, then
// checks the controllers' own data and the logged requests. One ScriptPlayer serves both halves:
// it first plays the script file on the online list, then inline steps on a thread page shown over
// the same fixture. Login and the forum settings come first, then the screen registrations, then
// the screens themselves.
class OnlineTourTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "online.json"; }
};

TEST_F(OnlineTourTest, PagesWhoIsOnlineAndListsAPostsLikers) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-online.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    loginAs("alice", "secret");
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    (void)cache.SaveForumConfigStringKeyForumURL(core::Value("1"), "VTRS_forumsAdvancedOnlineUsersKey:%@", forum);
    (void)cache.SaveForumConfigStringKeyForumURL(core::Value("1"), "plugin_forumSupportAvatarPHP:%@", forum);
    // Registration comes before makeScreen, which finds the controller by its name.
    members::registerScreens();
    threadpage::registerScreens();
    auto people = std::dynamic_pointer_cast<members::ZBOnlieController>(shell::makeScreen("ZBOnlieController"));
    ASSERT_NE(people, nullptr);
    show(people);

    // Setting the variable sends the tour's output to a chosen folder; otherwise it goes under the
    // test's own directory.
    const char* out = std::getenv("ZB_ONLINE_TOUR_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree() << "\n"
                             << ::testing::PrintToString(loggedMethods());
    // Two pages of 20 are asked for and no third: the 22 members below fill page one and leave 2
    // for page two, which ends the list.
    EXPECT_EQ(shelltest::fakeForumLoggedParams(fake.port(), "get_online_users"),
              (std::vector<std::string>{"[1,20]", "[2,20]"}));
    EXPECT_EQ(people->onlineList().members.size(), 22u);
    EXPECT_TRUE(people->onlineList().hasMe());

    // The thread page of the liked post: its likes sheet, then "More".
    shell::ThreadPageArgs args;
    args.topicID = "20";
    args.forumID = "2";
    args.number = 1;
    args.landingBehavior = 1;
    show(shell::threadPageScreen(args));
    // The sheet counts six likes but names five, so the full list has to be opened through "More"
    // before gina is waited for.
    ASSERT_TRUE(play(player, R"([
        {"comment": "The likes of the first post: the sheet names five, More lists them all."},
        {"wait": "6 likes", "timeout": 15},
        {"tap": "6 likes"},
        {"wait": "6 people liked this post."},
        {"answer": "More"},
        {"advance": 1},
        {"wait": "User List", "timeout": 15},
        {"wait": "gina"},
        {"snap": "post-likers"}
    ])"));
    // The likers list was pushed last, so it is at the back of the stack; the stack keeps
    // ownership and this pointer only borrows it.
    auto* likers = dynamic_cast<members::ZBPostLikeUserList*>(nav()->viewControllers().back().get());
    ASSERT_NE(likers, nullptr);
    EXPECT_EQ(likers->userListArray().size(), 6u);
}

}  // namespace
