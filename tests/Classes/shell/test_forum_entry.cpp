// Entering a forum (the fake forum's shell data, in process): as a member (tab
// set by rights and stored order, badges from the unread counts) and as a
// guest; the protected sub-forum prompt; log-off and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/ForumPush.h"
#include "shell/ScriptPlayer.h"
#include "shell/TabSet.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "test_resume_support.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace {

// The helpers look up the navigation stack, the tab set and the alert afresh on each call instead
// of keeping pointers, because entering and leaving the forum replaces those screens during a
// test.
class ForumEntryTest : public resumetest::ResumeFixture {
protected:
    // Each test starts with the app launched and no login stored by this class, so calling enter()
    // without storeLogin() first is the guest case.
    void SetUp() override {
        ResumeFixture::SetUp();
        launchInShellForum();
    }
    // Call this before enter(), which reads the login while it runs. Nothing is checked here: a
    // wrong password is stored just like a good one, and the refusal only shows once the forum is
    // entered.
    void storeLogin(const std::string& user, const std::string& password) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(user),
                                                                                "connection_forumCurrentAccount", forum);
        // The keeper's keys are built from the forum URL directly followed by the user name, so
        // the same name on two forums has two separate entries.
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey(user, PasswordKeeper::nameFieldKey(forum + user));
        keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(forum + user));
    }

    ui::NavigationController* nav() { return app->selectedNavigation(); }

    // Runs the entry from the selected top-level screen on a worker.
    void enter() {
        // The entry starts from the root of the stack, not its top. The worker gets only a weak
        // reference, so a screen that has gone by the time the worker runs is skipped rather than
        // kept alive.
        std::weak_ptr<ui::ViewController> weak = nav()->viewControllers().front();
        // This asserts only that the worker was started. The entry carries on after enter()
        // returns, which is why the tests wait for its result with waitUntil.
        ASSERT_TRUE(core::detach([weak, url = forum] {
                        if (auto s = weak.lock()) {
                            ZBDirManager::startViewForumView(s, url);
                            // The strong reference is handed over to the main thread, so that if
                            // it is the last one the screen is destroyed there and not on the
                            // worker.
                            core::releaseOnMain(std::move(s));
                        }
                    }).ok());
    }

    // Null means the top screen is not a tab set, or there is no navigation at all. The tests
    // therefore use it both ways: non-null for "entered", null for "left" or "never got in".
    shell::ZBTabBarController* tabSet() {
        return nav() ? dynamic_cast<shell::ZBTabBarController*>(nav()->topViewController()) : nullptr;
    }

    // Gives the tabs in display order as one string, such as "Latest,Messages(3)". It dereferences
    // tabSet() unchecked, so wait until that is non-null before calling it.
    std::string tabs() {
        std::string out;
        for (const auto& c : tabSet()->viewControllers()) {
            const auto& item = c->tabBarItem();
            out += (out.empty() ? "" : ",") + item.title();
            // A tab without a badge adds its bare title, so a missing badge reads "People" and not
            // "People()".
            if (item.badgeValue()) out += "(" + *item.badgeValue() + ")";
        }
        return out;
    }

    // Types `text` into the alert's field with the keyboard and taps its
    // button `index`, as the reader answers a password prompt.
    ::testing::AssertionResult typeAndTap(const std::string& text, int index) {
        ui::AlertView* alert = topAlert();
        // A missing alert also leaves the field null, so the single check below covers both cases.
        ui::AlertTextField* field = alert ? alert->textFieldAtIndex(0) : nullptr;
        if (!field) return ::testing::AssertionFailure() << "no field to type in\n" << screen->window().dumpTree();
        // A typing failure is returned as it is and the button is not tapped, so the caller's
        // ASSERT_TRUE stops with the real cause.
        if (auto typed = shelltest::typeAfresh(*screen, *field, text); !typed) return typed;
        return shelltest::tapButtonAt(*screen, *alert, index);
    }
};

TEST_F(ForumEntryTest, AMemberGetsTheTabSetByRightsWithUnreadBadges) {
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; })) << screen->window().dumpTree();
    // The badges are waited for separately from the tab set, since the tabs can be on screen
    // before the unread counts are in.
    ASSERT_TRUE(waitUntil([this] { return tabs().find("(3)") != std::string::npos; })) << tabs();
    EXPECT_EQ(tabs(), "Latest,Forum,Search,Messages(3),Favorites(2),People");
    EXPECT_TRUE(nav()->isNavigationBarHidden());
    // The default passed is true, so a false result proves that the entry stored false; a missing
    // key would fail here.
    EXPECT_FALSE(core::Settings::shared().boolForKey("directory_footprintSupport:" + forum, true));
    // The account joined the saved accounts; the overlay is gone.
    const core::Value accounts = core::Settings::shared().arrayForKey("VTRL_accountsArray");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["MultiAccount"].stringValue(), "demo");
    EXPECT_FALSE(shell::findTextOnScreen(screen->window(), "Connecting to forum...").has_value());
    const auto methods = loggedMethods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "login"), methods.end());
    EXPECT_NE(std::find(methods.begin(), methods.end(), "get_inbox_stat"), methods.end());
}

// The default order is Latest, Forum, Search, Messages, Favorites, People. With People, Favorites
// and Forum stored, those three stay in front and Latest, Search and Messages follow in their
// default order.
TEST_F(ForumEntryTest, TheStoredOrderIsKeptAndMissingTabsAreAppended) {
    core::Value order = core::Value::array();
    for (const char* t : {"People", "Favorites", "Forum"}) order.push(t);
    core::Settings::shared().set("VTRL_tabBarOrder", order);
    // Index 2 counts in the stored order, so the tab expected to be selected is Forum.
    core::Settings::shared().set("VTRL_lastLoginViewTabIndex", int64_t(2));
    storeLogin("demo", "demo");
    enter();
    // The order of the two conditions matters: tabs() may only run once tabSet() is known to be
    // non-null.
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr && tabs().find("(2)") != std::string::npos; }));
    // The first 34 characters end just after the S of Search. Messages is left out because its
    // badge was not waited for and may or may not be there yet.
    EXPECT_EQ(tabs().substr(0, 34), "People,Favorites(2),Forum,Latest,S");
    EXPECT_EQ(tabSet()->selectedIndex(), 2);
    const core::Value stored = core::Settings::shared().arrayForKey("VTRL_tabBarOrder");
    // The completed order is written back: three stored names plus three appended ones, with
    // Latest the first of the added ones at index 3.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[3].stringValue(), "Latest");
}

TEST_F(ForumEntryTest, TheFirstTabsScreenSaysWhereTheUserIs) {
    // The probes have to be registered before enter(), so that they are in place when the tab set
    // creates its screens.
    resumetest::registerProbes({{"ZBSubscribedController", "Favorites"}, {"ZBLatestController", "Latest"}});
    core::Value order = core::Value::array();
    for (const char* t : {"Favorites", "Latest", "Forum"}) order.push(t);
    core::Settings::shared().set("VTRL_tabBarOrder", order);
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; })) << screen->window().dumpTree();
    auto first = resumetest::probe("ZBSubscribedController");
    auto second = resumetest::probe("ZBLatestController");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Favorites is first only because of the stored order, so the prompt goes by position and not
    // by a particular screen.
    EXPECT_EQ(first->count("showWhereAmIPrompt"), 1);
    EXPECT_EQ(second->count("showWhereAmIPrompt"), 0);
    EXPECT_TRUE(first->allOnMainThread);
    shell::clearRegisteredScreens();
    resumetest::probes().clear();
}

// The worker threads' login: only a [name, password] pair reaches the forum;
// a good pair is recorded as an account of the forum it was made for.
TEST_F(ForumEntryTest, TheWorkerLoginTakesANameAndPasswordPair) {
    // Despite its name it wraps any number of items in an array value; the cases below use it with
    // one, two and three.
    auto pair = [](std::vector<core::Value> items) { return core::Value(std::move(items)); };
    struct Case {
        core::Value credentials;
        std::vector<int> results;  // any of these
        // The total of saved accounts after the case, not the number it adds. The settings are not
        // reset between cases, so the good pair has to stay last for the zeros before it to hold.
        size_t accountsAfter;
    };
    // The first three values have the wrong shape and must give 0. The wrong password may give 0
    // or 1, and the good pair must give 2.
    const Case cases[] = {
        {core::Value("demo"), {0}, 0},
        {pair({core::Value("demo")}), {0}, 0},
        {pair({core::Value("demo"), core::Value("demo"), core::Value("demo")}), {0}, 0},
        {pair({core::Value("demo"), core::Value("wrong")}), {0, 1}, 0},
        {pair({core::Value("demo"), core::Value("demo")}), {2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.credentials.size());
        // The worker owns its answer, so it may outlive this pass of the loop.
        auto result = std::make_shared<std::atomic<int>>(-1);
        // The worker captures a copy, because a failed assertion leaves the test, and with it the
        // case array, while the worker may still be running.
        const core::Value credentials = c.credentials;
        // The login runs on a worker because this thread has to stay free to answer the alerts it
        // brings up. The result stays at -1 until the login has returned.
        ASSERT_TRUE(core::detach([result, credentials] {
                        *result = shell::AppDelegate::authorizeWithUserNameAndPassword(credentials);
                    }).ok());
        // Each alert the login brings up is answered with a tap on its first button.
        while (result->load() < 0) {
            // Either event ends the wait, since a login can finish without showing an alert.
            ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr || result->load() >= 0; }));
            if (ui::AlertView* alert = topAlert()) {
                ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
                // Waits until this very alert is gone, otherwise the next pass could tap it again.
                // A different alert following it also ends the wait and is answered in turn.
                ASSERT_TRUE(waitUntil([&] { return topAlert() != alert; }));
            }
        }
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), result->load()), c.results.end()) << result->load();
        const core::Value accounts = core::Settings::shared().arrayForKey("VTRL_accountsArray");
        ASSERT_EQ(accounts.size(), c.accountsAfter);
        if (c.accountsAfter) {
            EXPECT_EQ(accounts[0]["MultiAccount"].stringValue(), "demo");
            EXPECT_EQ(accounts[0]["id"].integerValue(), 1);
        }
    }
    const auto methods = loggedMethods();
    // This forum's connector logs in with authorize_user.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "authorize_user"), 2) << ::testing::PrintToString(methods);
}

TEST_F(ForumEntryTest, AGuestGetsTheGuestScreen) {
    enter();
    // Two screens are the root and the guest screen pushed on top of it.
    ASSERT_TRUE(waitUntil([this] { return nav()->viewControllers().size() == 2; }));
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("screen=ZBGuestViewController"), std::string::npos) << tree;
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum).stringValue(), "");
}

TEST_F(ForumEntryTest, ARefusedLoginPresentsTheLoginForm) {
    storeLogin("demo", "wrong");
    enter();
    // The form is presented by the root screen that enter() started from, not pushed, so the stack
    // itself gains no tab set.
    ASSERT_TRUE(waitUntil([this] { return nav()->viewControllers().front()->presentedViewController() != nullptr; }))
        << ::testing::PrintToString(loggedMethods()) << "\n"
        << screen->window().dumpTree();
    EXPECT_EQ(tabSet(), nullptr);
}

TEST_F(ForumEntryTest, TheProtectedSubForumAsksOnceAndRemembersThePassword) {
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; }));
    tabSet()->setSelectedIndex(1);  // Forum
    auto* forumNav = dynamic_cast<ui::NavigationController*>(tabSet()->selectedViewController());
    ASSERT_NE(forumNav, nullptr);
    ui::ViewController& root = *forumNav->viewControllers().front();
    const core::Value node{{"forum_id", "9"}, {"forum_name", "Staff Room"}, {"is_protected", true}};
    // The key joins forum URL, sub-forum id and user name with colons, so a password is remembered
    // per user and per sub-forum.
    const std::string key = shell::protectedForumKey(forum, core::Value("9"), "demo");
    EXPECT_EQ(key, forum + ":9:demo");

    shell::pushForumViewControllerWithDict(root, node);
    ASSERT_TRUE(waitUntil([this] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Protected Forum");
    // Button 1 submits the typed password; button 0 is Cancel.
    ASSERT_TRUE(typeAndTap("secret", 1));
    ASSERT_TRUE(waitUntil([&] { return forumNav->viewControllers().size() == 2; }));
    EXPECT_EQ(forumNav->topViewController()->title(), "Staff Room");
    EXPECT_EQ(ZBDataManager::searchKeychainCopyMatching(key).value_or(""), "secret");
    EXPECT_EQ(topAlert(), nullptr);

    // The pop is done without animation and must come before the second push: with the first
    // sub-forum still on the stack, the wait for two screens would be met at once and prove
    // nothing.
    forumNav->popViewController(false);
    shell::pushForumViewControllerWithDict(root, node);  // the stored password: no prompt
    ASSERT_TRUE(waitUntil([&] { return forumNav->viewControllers().size() == 2; }));
    // The streamed message is evaluated only when the check fails, and then there is an alert to
    // name.
    EXPECT_EQ(topAlert(), nullptr) << topAlert()->title();
}

TEST_F(ForumEntryTest, AStoredPasswordGoesOnlyWhenTheForumRefusesIt) {
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; }));
    // The Forum tab's navigation is taken by its position in the default order, without selecting
    // the tab.
    auto* forumNav = dynamic_cast<ui::NavigationController*>(tabSet()->viewControllers()[1].get());
    ui::ViewController& root = *forumNav->viewControllers().front();
    const core::Value node{{"forum_id", "9"}, {"forum_name", "Staff Room"}, {"is_protected", true}};
    const std::string key = shell::protectedForumKey(forum, core::Value("9"), "demo");

    // An empty stored password counts as none: the prompt comes.
    ASSERT_TRUE(ZBDataManager::createKeychainValueForIdentifier("", key));
    shell::pushForumViewControllerWithDict(root, node);
    ASSERT_TRUE(waitUntil([this] { return topAlert() != nullptr; }));
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *topAlert(), 0));  // Cancel
    // Time is moved on so the cancelled alert is out of the way before the next wait looks for
    // one.
    screen->advance(0.5);

    // A stale password, refused, then a wrong typed one: it is deleted.
    ASSERT_TRUE(ZBDataManager::createKeychainValueForIdentifier("stale", key));
    shell::pushForumViewControllerWithDict(root, node);
    // The title is checked too, so that the password is typed into the prompt and not into some
    // other alert.
    ASSERT_TRUE(waitUntil([this] { return topAlert() && topAlert()->title() == "Protected Forum"; }));
    ASSERT_TRUE(typeAndTap("wrong", 1));
    // The entry must be gone altogether; an empty string left under the key would still have a
    // value.
    ASSERT_TRUE(waitUntil([&] { return !ZBDataManager::searchKeychainCopyMatching(key).has_value(); }));
    // The forum's own words say why (shown by the facade).
    ASSERT_TRUE(waitUntil([this] { return topAlert() && topAlert()->message() == "The password is not correct."; }))
        << (topAlert() ? topAlert()->title() + "/" + topAlert()->message() : std::string("no alert"));
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *topAlert(), 0));
    screen->advance(0.5);
    // Neither the cancelled prompt nor the refused passwords opened the sub-forum, so only the
    // root is on the stack.
    EXPECT_EQ(forumNav->viewControllers().size(), 1u);

    // The forum cannot be reached: the stored password stays. The failed call
    // counts as a page view once it has ended; after it the check only leaves.
    auto ended = std::make_shared<std::atomic<int>>(0);
    ShellState::setUsageAnalyticsEnabled(true);
    // The recorder serves as the signal that the call has ended, as a failed call leaves nothing
    // on screen to wait for. It shares ownership of the counter, which therefore lives as long as
    // the recorder does.
    ZBDataManager::setPageViewRecorder([ended](const std::string& page) {
        if (page == "rpc/login_forum") ++*ended;
    });
    ASSERT_TRUE(ZBDataManager::createKeychainValueForIdentifier("secret", key));
    // Queued before the push, so that the very next login_forum call is the one left without an
    // answer.
    recorded->forum().answerNext("login_forum", recorded::Answer::none());
    shell::pushForumViewControllerWithDict(root, node);
    // The outcome is kept in a variable and asserted only after the recorder is removed, because a
    // failing ASSERT_TRUE here would return with the recorder still installed.
    const bool called = waitUntil([&] { return ended->load() == 1; });
    ZBDataManager::setPageViewRecorder(nullptr);
    ASSERT_TRUE(called);
    // One more turn lets main-thread work still pending from the check run before the results are
    // read.
    screen->runTurn();
    EXPECT_EQ(ZBDataManager::searchKeychainCopyMatching(key).value_or(""), "secret");
    EXPECT_EQ(forumNav->viewControllers().size(), 1u);
}

TEST_F(ForumEntryTest, LogOffLogsOutOfTheRightForumAndLeaves) {
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; }));
    screen->advance(1.0);  // the push's slide ends
    // Through the More list: its log-off button and the question.
    shell::ScriptPlayer player(*screen, dir.path());
    auto played = player.play(json::parse(R"([{"tap": "More"}, {"tap": "Log Off"}, {"snap": "question"},
                                              {"answer": "Yes"}])").value());
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    // Entering hides the outer navigation bar, so leaving is complete only when the tab set is
    // gone and the bar is back.
    ASSERT_TRUE(waitUntil([this] { return tabSet() == nullptr && !nav()->isNavigationBarHidden(); }));
    const auto methods = loggedMethods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "logout_user"), methods.end());
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_needPopToForumDir"));
    // The current account is cleared for this forum, which is the same state a guest has.
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum).stringValue(), "");
}

TEST_F(ForumEntryTest, TheTitleDoubleTapNoticeLeavesTheForum) {
    storeLogin("demo", "demo");
    enter();
    ASSERT_TRUE(waitUntil([this] { return tabSet() != nullptr; }));
    // The notice is posted directly, so this covers the reaction to it and not the double tap
    // itself.
    core::NotificationCenter::shared().post("flash quit forum");
    ASSERT_TRUE(waitUntil([this] { return tabSet() == nullptr; }));
    EXPECT_EQ(ShellState::currentForumURL(), "");
    EXPECT_FALSE(nav()->isNavigationBarHidden());
}

}  // namespace
