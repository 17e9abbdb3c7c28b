// The forum lists' tour (scripts/tour-forums.json) against the demo forum:
// the guest screen by category and by name, a forum opened (its tab strip
// walked to Stickies and back) and closed, the login form, and the forum
// index after the login.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "forum_screens_support.h"
#include "services/ShellState.h"
#include "shell/ScriptPlayer.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class ForumTourTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
};

TEST_F(ForumTourTest, WalksTheDemoForum) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-forums.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    // What the forum entry does for a guest.
    ShellState::pushGuestViewController(nav()->viewControllers().front());
    screen->advance(0.5);
    shell::ScriptPlayer player(*screen, std::getenv("ZB_FORUM_TOUR_OUT") ? std::getenv("ZB_FORUM_TOUR_OUT") : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    // Every snapshot wrote a picture and a view tree.
    EXPECT_EQ(player.written().size(), 18u);
    auto dumpOf = [&](const std::string& snap) {
        for (const auto& path : player.written()) {
            if (path.find(snap + ".txt") == std::string::npos) continue;
            std::ifstream in(path);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return std::string();
    };
    EXPECT_NE(dumpOf("forum-index-by-name").find("ZBCategoriesController"), std::string::npos);
    // Back from the Stickies tab, the topic rows are in the shown table again.
    const std::string again = dumpOf("guest-topic-list-again");
    for (const char* title : {"How do I attach a photo to a reply?", "Login keeps asking for my password"}) {
        EXPECT_NE(again.find(std::string("\"") + title + "\""), std::string::npos) << title << "\n" << again;
    }
    EXPECT_NE(again.find("\"Topics (2 of 2)\""), std::string::npos) << again;
    // A forum with children: the children's rows above its own topics.
    const std::string page = dumpOf("sub-forum-page");
    EXPECT_NE(page.find("screen=ZBSubForumsController"), std::string::npos) << page;
    EXPECT_NE(page.find("\"Plugins\""), std::string::npos) << page;
    EXPECT_NE(page.find("\"Building the reader from source\""), std::string::npos) << page;
}

}  // namespace
