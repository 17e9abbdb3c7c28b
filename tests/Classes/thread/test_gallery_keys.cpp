// The picture gallery and the desktop's keys: a picture tapped in a post
// opens the gallery over the screen, and Escape closes it as "Done" does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "thread_test_support.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ScriptPlayer.h"
#include "shell_test_support.h"
#include "thread/ZBThreadExtController.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace gallerykeystest {

using core::Value;

class GalleryKeysTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ASSERT_NE(app->selectedNavigation(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        shell::displayGlobals().hideQuoteImages = false;
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30));
        AppFixture::TearDown();
    }
    ::testing::AssertionResult play(shell::ScriptPlayer& player, const std::string& steps) {
        auto parsed = json::parse(steps);
        if (!parsed.ok()) return ::testing::AssertionFailure() << "not a script: " << steps;
        const core::Status played = player.play(*parsed);
        if (!played.ok())
            return ::testing::AssertionFailure() << played.error().message << "\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }

    recorded::RecordedForum forum;
};

TEST_F(GalleryKeysTest, EscapeClosesTheGallery) {
    // A post with one picture nobody answers for, in the full-post viewer.
    const Value post(std::vector<Value>{Value{{"str", "A picture:"}}, Value{{"img", "http://127.0.0.1:1/a.jpg"}}});
    auto viewer = ZBThreadExtController::initWithContentArrayURL(post, "http://forum.test/p/9");
    viewer->setTopicTitle("1 of 1");
    viewer->setHidesBottomBarWhenPushed(true);
    ui::NavigationController& nav = *app->selectedNavigation();
    nav.pushViewController(viewer, false);
    ASSERT_TRUE(waitUntil([&] { return nav.topViewController() == viewer.get() && viewer->isViewAppearing(); }));
    screen->advance(0.5);

    auto buttons = threadtest::galleryButtons(*viewer->contentScrollView());
    ASSERT_EQ(buttons.size(), 1u) << screen->window().dumpTree();
    const ui::Rect at = buttons[0]->convertRectTo(buttons[0]->bounds(), nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/keys");
    ASSERT_TRUE(play(player, "[{\"tap\": [" + std::to_string(int(at.midX())) + ", " + std::to_string(int(at.midY())) +
                                 "]}]"));
    ASSERT_NE(viewer->presentedViewController(), nullptr) << screen->window().dumpTree();
    std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("ZBPhotoThumbnailScrubber"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Done\""), std::string::npos) << dump;

    ASSERT_TRUE(play(player, R"([{"key": "Escape"}])"));
    EXPECT_TRUE(waitUntil([&] { return viewer->presentedViewController() == nullptr; }));
    dump = screen->window().dumpTree();
    EXPECT_EQ(dump.find("ZBPhotoThumbnailScrubber"), std::string::npos) << dump;
    // The viewer is in front again, its picture still there.
    EXPECT_EQ(nav.topViewController(), viewer.get());
    EXPECT_EQ(threadtest::galleryButtons(*viewer->contentScrollView()).size(), 1u);
}

}  // namespace gallerykeystest
