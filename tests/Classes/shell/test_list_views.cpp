// The list table, the load-more footer and the forum screens' title view.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "shell_test_support.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

// The header background is a strip parked above the table's content. It has to be as tall as the
// screen's long side, so that a pull downwards uncovers bar colour and not a gap.
TEST(ZBTableViewTest, HeaderBackgroundSpansTheLongSideAboveTheFirstRow) {
    // The device metrics are shared by the whole program. They are set before the table is built
    // and put back at the end for the tests that follow.
    ShellState::setDeviceMetrics(false, true);
    shell::ZBTableView table(ui::Rect(0, 0, 320, 400));
    ui::View* bg = table.viewWithTag(shell::ZBTableView::kHeaderBackgroundTag);
    ASSERT_NE(bg, nullptr);
    // That it is a label matters to the next test: removing the table's labels has to spare this
    // one.
    EXPECT_NE(dynamic_cast<ui::Label*>(bg), nullptr);
    // The frame starts at -568 and is 568 tall, so its lower edge lies at 0, exactly where the
    // content begins.
    EXPECT_EQ(bg->frame(), ui::Rect(0, -568, 320, 568));
    EXPECT_EQ(bg->backgroundColor(), shell::listChromeStyle().navBar);
    ShellState::setDeviceMetrics(false, false);
}

TEST(ZBTableViewTest, RemovingLabelsKeepsTheHeaderBackgroundAndOtherViews) {
    auto table = std::make_shared<shell::ZBTableView>(ui::Rect(0, 0, 320, 400));
    auto status = std::make_shared<ui::Label>("No forum");
    auto image = std::make_shared<ui::ImageView>();
    table->addSubview(status);
    table->addSubview(image);
    table->addSubview(std::make_shared<ui::Label>("Second"));
    table->removeLabelsExceptHeaderBackground();
    // The test holds its own pointer to the label, so the label outlives its removal and can still
    // be asked for its superview.
    EXPECT_EQ(status->superview(), nullptr);
    EXPECT_EQ(image->superview(), table.get());
    EXPECT_NE(table->viewWithTag(shell::ZBTableView::kHeaderBackgroundTag), nullptr);

    // From a worker the removal runs on the main thread while the worker waits.
    auto late = std::make_shared<ui::Label>("Late");
    table->addSubview(late);
    // A plain bool is enough here, because it is read after join(), which orders the worker's
    // write before the read.
    bool done = false;
    std::thread worker([&] {
        table->removeLabelsExceptHeaderBackground();
        done = true;
    });
    // The main thread has to serve its queue before it joins. With join() first, the worker would
    // wait for the main thread and the main thread for the worker.
    EXPECT_TRUE(core::MainQueue::shared().runUntil([&] { return late->superview() == nullptr; }, 5));
    worker.join();
    EXPECT_TRUE(done);
}

TEST(EGORefreshTableBottomViewTest, StatesShowTheirTexts) {
    shell::EGORefreshTableBottomView footer(ui::Rect(0, 0, 320, 65));
    // A new footer starts in state 1, with zero counts and no word for what it counts. setType
    // later puts that word between the total and "Loaded".
    EXPECT_EQ(footer.state(), 1);
    EXPECT_EQ(footer.statusLabel().text(), "Pull up to load more...");
    EXPECT_EQ(footer.lastUpdatedLabel().text(), "0 of 0 Loaded");
    footer.setType("Topics");
    struct Case {
        int state;
        const char* status;
        const char* count;
        bool spinning;
        bool arrowHidden;
    } cases[] = {
        {0, "Release to load more...", "20 of 1,234 Topics Loaded", false, false},
        {2, "Loading...", "", true, true},
        {1, "Pull up to load more...", "20 of 1,234 Topics Loaded", false, false},
    };
    // One footer goes through 0, 2 and 1 in this order. The last row therefore also proves that
    // leaving the loading state stops the spinner and brings back the arrow and the count text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The total is written with a thousands separator, so 1234 shows as "1,234". While
        // loading, the count line is empty whatever numbers are passed.
        footer.setStateCurrentNumberTotalNumber(c.state, 20, 1234);
        EXPECT_EQ(footer.state(), c.state);
        EXPECT_EQ(footer.statusLabel().text(), c.status);
        EXPECT_EQ(footer.lastUpdatedLabel().text(), c.count);
        EXPECT_EQ(footer.activityView().isAnimating(), c.spinning);
        EXPECT_EQ(footer.arrowImage().isHidden(), c.arrowHidden);
    }
}

TEST(EGORefreshTableBottomViewTest, ArrowTurnsWhenPulledAndBackWithoutAnimationAfterLoading) {
    shell::EGORefreshTableBottomView footer(ui::Rect(0, 0, 320, 65));
    footer.setStateCurrentNumberTotalNumber(0, 1, 2);
    // Half a turn points the arrow the other way while the footer waits for release.
    EXPECT_DOUBLE_EQ(footer.arrowAngle(), M_PI);
    footer.setStateCurrentNumberTotalNumber(2, 1, 2);
    footer.setStateCurrentNumberTotalNumber(1, 1, 2);
    // From loading the arrow shows upright at once.
    EXPECT_DOUBLE_EQ(footer.arrowAngle(), 0);
    // No time is advanced in this test, so the transform has to be the identity matrix as soon as
    // the call returns.
    EXPECT_TRUE(footer.arrowImage().transform() == gfx::AffineTransform::identity());
    // setState only records.
    footer.setState(2);
    // The text is still the one from the last full call with state 1. Changing state() alone
    // leaves the labels behind, so a caller that wants them to follow has to pass the counts too.
    EXPECT_EQ(footer.statusLabel().text(), "Pull up to load more...");
}

TEST(TitleViewFit, PhoneTitlesStepDownAndTabletsKeepTwenty) {
    using UIViewControllerZubrik::fitTitle;
    // The two flags after the width stand for tablet and landscape. With the first set, even 200
    // wide letters stay at 20; with the second, the smallest size drops from 14 to 12.
    const double w = 150;
    auto shortFit = fitTitle("Forum", w, false, false);
    EXPECT_EQ(shortFit.fontSize, 20);
    EXPECT_EQ(shortFit.height, 40);
    // A title that fits at full size gets 10 points more than the width asked for, here 160. The
    // longest title below gets exactly 150.
    EXPECT_EQ(shortFit.width, w + 10);
    EXPECT_EQ(fitTitle("", w, false, false).fontSize, 20);
    EXPECT_EQ(fitTitle(std::string(200, 'W'), w, true, false).fontSize, 20);
    EXPECT_EQ(fitTitle(std::string(200, 'W'), w, true, false).height, 50);
    // Longer titles never get a larger font than shorter ones, and the
    // longest ends on two lines at 14 (12 in landscape).
    double last = 21;
    // The limit starts at 21, just above the largest size, so the first title passes. Each fit
    // then becomes the limit for the next, longer one; equal sizes are allowed, since neighbouring
    // lengths may share a step.
    for (size_t n : {8, 14, 18, 24, 30, 40, 60, 120}) {
        std::string t;
        // Every sixth character is a space, which makes words of five letters and gives the title
        // places to wrap.
        for (size_t i = 0; i < n; ++i) t += (i % 6 == 5) ? ' ' : 'm';
        const auto fit = fitTitle(t, w, false, false);
        EXPECT_LE(fit.fontSize, last) << n;
        last = fit.fontSize;
    }
    std::string longest(300, 'm');
    for (size_t i = 5; i < longest.size(); i += 6) longest[i] = ' ';
    const auto upright = fitTitle(longest, w, false, false);
    EXPECT_EQ(upright.fontSize, 14);
    EXPECT_EQ(upright.lines, 2);
    EXPECT_EQ(upright.width, w);
    EXPECT_EQ(fitTitle(longest, w, false, true).fontSize, 12);
}

class TitleViewTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        enterForum();
    }
    // The forum entered and its first screen shown with its title view.
    void enterForum() {
        ShellState::setCurrentForum("http://forum.example/", "Example Forum", 3);
        // Each call makes a new controller and drops the fixture's hold on the previous one. An
        // observer tied to the old controller has to be registered again after this.
        screenVC = std::make_shared<shell::NamedScreen>("ZBCategoriesController", "Forum");
        app->selectedNavigation()->pushViewController(screenVC, false);
        screen->advance(0.5);
        UIViewControllerZubrik::SetTitleViewWidth(*screenVC, "Example Forum", 150);
        screen->advance(0.1);
    }
    void login() {
        const std::string forum = ShellState::currentForumURL();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("ann"),
                                                                                "connection_forumCurrentAccount", forum);
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey("ann", PasswordKeeper::nameFieldKey(forum + "ann"));
        keeper.setObjectForKey("pw", PasswordKeeper::passwordFieldKey(forum + "ann"));
        // The title view is set again after the account is stored, so that its prompt can name the
        // account: "ann @ Example Forum".
        UIViewControllerZubrik::SetTitleViewWidth(*screenVC, "Example Forum", 150);
    }
    int alertsShown() {
        int n = 0;
        // The walk calls itself for each subview, which a lambda held in auto could not do by
        // name; hence std::function. Alerts that are in the tree but not visible are left out of
        // the count.
        std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
            if (auto* a = dynamic_cast<const ui::AlertView*>(&v); a && a->isVisible()) ++n;
            for (const auto& s : v.subviews()) walk(*s);
        };
        walk(screen->window());
        return n;
    }
    // Taps the title view in its middle (`taps` times at once: 2 is a double
    // tap), as a finger does; the title moves down while the prompt shows.
    void tapTitle(int taps = 1) {
        // A title view set anew shows once the bar has laid it out.
        ASSERT_TRUE(shelltest::runScreenUntil(*screen, [&] {
            auto* shown = UIViewControllerZubrik::titleViewOf(*screenVC);
            return shown && shown->window();
        })) << screen->window().dumpTree();
        auto* tv = UIViewControllerZubrik::titleViewOf(*screenVC);
        // The rectangle is worked out anew for each tap, because an earlier tap may have moved the
        // title.
        const ui::Rect r = tv->convertRectTo(tv->bounds(), nullptr);
        screen->tap(gfx::Point(r.midX(), r.midY()), taps);
    }
    std::shared_ptr<shell::NamedScreen> screenVC;
};

TEST_F(TitleViewTest, TitleViewHoldsTitlePromptAndHiddenMessage) {
    login();
    auto* tv = UIViewControllerZubrik::titleViewOf(*screenVC);
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->titleLabel().text(), "Example Forum");
    EXPECT_EQ(tv->viewWithTag(UIViewControllerZubrik::kPromptLabelTag), &tv->promptLabel());
    EXPECT_EQ(tv->promptLabel().text(), "ann @ Example Forum");
    // The prompt ends at 0, right above the title view. Its middle is at -90 + 165 = 75, half of
    // the 150 points the fixture asks for.
    EXPECT_EQ(tv->promptLabel().frame(), ui::Rect(-90, -30, 330, 30));
    EXPECT_TRUE(tv->messageLabel().isHidden());
}

TEST_F(TitleViewTest, TapShowsWhereAmIForThreeSecondsOnlyWhenLoggedIn) {
    // A guest's tap shows nothing.
    tapTitle();
    EXPECT_TRUE(screenVC->navigationItem().prompt().empty());

    login();
    tapTitle();
    EXPECT_FALSE(screenVC->navigationItem().prompt().empty());
    // The two steps enclose the three seconds: at 2.5 the prompt still shows, at 3.5 it is gone.
    screen->advance(2.5);
    EXPECT_FALSE(screenVC->navigationItem().prompt().empty());
    screen->advance(1);
    EXPECT_TRUE(screenVC->navigationItem().prompt().empty());
    // A second tap while shown hides it at once (the taps far enough apart
    // not to make a double tap).
    tapTitle();
    EXPECT_FALSE(screenVC->navigationItem().prompt().empty());
    screen->advance(1);
    // Only one second has passed since the prompt appeared, so it is this tap that hides it and
    // not the timer.
    tapTitle();
    EXPECT_TRUE(screenVC->navigationItem().prompt().empty());

    UIViewControllerZubrik::setPMNotification(*screenVC, "1 new message");
    // The message text is stored first and shown by this call. It takes the place of the account
    // prompt and goes away after the same time.
    UIViewControllerZubrik::showPMPrompt(*screenVC);
    auto* tv = UIViewControllerZubrik::titleViewOf(*screenVC);
    EXPECT_FALSE(tv->messageLabel().isHidden());
    EXPECT_TRUE(tv->promptLabel().isHidden());
    EXPECT_EQ(tv->messageLabel().text(), "1 new message");
    screen->advance(3.5);
    EXPECT_TRUE(screenVC->navigationItem().prompt().empty());
}

TEST_F(TitleViewTest, DoubleTapTipsOnceAndAlwaysLeaves) {
    int quits = 0;
    auto obs = core::NotificationCenter::shared().addObserver(
        "flash quit forum", screenVC.get(), [&](const core::Notification&) { ++quits; });
    tapTitle(2);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(core::Settings::shared().boolForKey(UIViewControllerZubrik::kOneTimeAlertQuitForumKey));
    screen->advance(0.5);
    // The count is kept for comparison with the second double tap, which has to find the one-time
    // key already set.
    const int afterFirst = alertsShown();
    EXPECT_GE(afterFirst, 1);
    // The reader answers the tip and enters the forum again; the next double
    // tap leaves with no tip.
    ASSERT_TRUE(shelltest::tapText(*screen, "Okay"));
    // The tip has to be gone before the forum is entered again, or it would be counted as an alert
    // of the second double tap.
    ASSERT_TRUE(shelltest::runScreenUntil(*screen, [&] { return alertsShown() == 0; }));
    // The observer listens to the old controller, which enterForum is about to replace, so it is
    // removed first and added again for the new one.
    obs.remove();
    enterForum();
    obs = core::NotificationCenter::shared().addObserver(
        "flash quit forum", screenVC.get(), [&](const core::Notification&) { ++quits; });
    tapTitle(2);
    EXPECT_EQ(quits, 2);
    screen->advance(0.5);
    EXPECT_LE(alertsShown(), afterFirst);
    EXPECT_EQ(alertsShown(), 0);
}

TEST_F(TitleViewTest, DoubleTapOnTheTitleViewLeavesTheForum) {
    // With the key set beforehand, the tip counts as given and the double tap goes straight to
    // leaving.
    core::Settings::shared().set(UIViewControllerZubrik::kOneTimeAlertQuitForumKey, core::Value(true));
    int quits = 0;
    auto obs = core::NotificationCenter::shared().addObserver(
        "flash quit forum", screenVC.get(), [&](const core::Notification&) { ++quits; });
    tapTitle(2);
    screen->advance(0.5);
    // Still exactly one after half a second: the two taps together announce a single departure.
    EXPECT_EQ(quits, 1);
}

}  // namespace
