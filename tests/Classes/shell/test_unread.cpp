// Unread counts against get_inbox_stat (the fake forum's shell data, in
// process): the poller started by entering a forum and stopped by leaving it,
// the badges of the forum's tab set (set on the main thread, not for tabs in
// the More list, not while the tab set is off screen) and the new-message
// announcement.
#include "test_resume_support.h"

#include "core/Worker.h"
#include "services/PasswordKeeper.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/TabSet.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace {

using resumetest::probe;

class UnreadTest : public resumetest::ResumeFixture {
protected:
    void SetUp() override {
        ResumeFixture::SetUp();
        resumetest::registerProbes({{"ZBLatestController", "Latest"}});
        launchInShellForum();
    }

    // Enters the forum as demo (whose unread counts are 3 messages, 2 topics).
    void enterAsDemo() {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("demo"),
                                                                                "connection_forumCurrentAccount", forum);
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey("demo", PasswordKeeper::nameFieldKey(forum + "demo"));
        keeper.setObjectForKey("demo", PasswordKeeper::passwordFieldKey(forum + "demo"));
        std::weak_ptr<ui::ViewController> weak = app->selectedNavigation()->viewControllers().front();
        ASSERT_TRUE(core::detach([weak, url = forum] {
                        if (auto s = weak.lock()) {
                            ZBDirManager::startViewForumView(s, url);
                            core::releaseOnMain(std::move(s));
                        }
                    }).ok());
        // Both counts land: the messages badge and the Favorites badge are set apart.
        ASSERT_TRUE(waitUntil([this] {
            const std::string b = badges();
            return b.find("Messages(3)") != std::string::npos && b.find("Favorites(2)") != std::string::npos;
        })) << badges();
    }

    ui::TabBarController* tabSet() { return shell::forumTabSetOf(app->selectedNavigation()); }

    std::string badges() {
        ui::TabBarController* tabs = tabSet();
        if (!tabs) return "no tab set";
        std::string out;
        for (const auto& c : tabs->viewControllers()) {
            const auto& item = c->tabBarItem();
            out += (out.empty() ? "" : ",") + item.title();
            if (item.badgeValue()) out += "(" + *item.badgeValue() + ")";
        }
        return out;
    }

    void answerInboxStat(int messages, int subscribed) {
        control(core::Value{{"method", "get_inbox_stat"},
                            {"answer", core::Value{{"inbox_unread_count", core::Value{{"$int", messages}}},
                                                   {"subscribed_topic_unread_count", core::Value{{"$int", subscribed}}}}}});
    }

    size_t inboxCalls() {
        const auto methods = loggedMethods();
        return size_t(std::count(methods.begin(), methods.end(), "get_inbox_stat"));
    }

    // A minute of the manual clock: the poller's next look finds a poll due.
    void nextMinute() { screen->clock().advance(61); }
};

TEST_F(UnreadTest, EnteringStartsThePollerWhichUpdatesBadgesAndAnnounces) {
    enterAsDemo();
    EXPECT_TRUE(shell::ZBPollingManager::sharedInstance().isPolling());
    auto latest = probe("ZBLatestController");
    ASSERT_NE(latest, nullptr);

    struct Case {
        int messages;
        int subscribed;
        std::string badges;
        std::string announcement;  // empty: none
    };
    // Six tabs on a phone: the bar shows four, Favorites and People are in
    // the More list and keep their badges.
    const Case cases[] = {
        {4, 2, "Latest,Forum,Search,Messages(4),Favorites(2),People", "You have a new message."},
        {7, 5, "Latest,Forum,Search,Messages(7),Favorites(2),People", "You have 3 new messages."},
        {0, 0, "Latest,Forum,Search,Messages,Favorites(2),People", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badges);
        latest->pmTexts.clear();
        latest->calls.clear();
        answerInboxStat(c.messages, c.subscribed);
        nextMinute();
        ASSERT_TRUE(waitUntil([&] { return badges() == c.badges; })) << badges() << " " << ::testing::PrintToString(loggedMethods());
        ASSERT_TRUE(settleWorkers());
        screen->runTurn();
        if (c.announcement.empty()) {
            EXPECT_TRUE(latest->pmTexts.empty());
        } else {
            EXPECT_EQ(latest->pmTexts, std::vector<std::string>{c.announcement});
            EXPECT_EQ(latest->count("showPMPrompt"), 1);
        }
    }
    // New messages make the inbox and the conversation list reload when next shown.
    core::Settings& s = core::Settings::shared();
    EXPECT_TRUE(s.exists("VTRR_hasForceRefreshed:forceRefreshedInbox:" + forum));
    EXPECT_FALSE(s.boolForKey("VTRR_hasForceRefreshed:forceRefreshedInbox:" + forum, true));
    EXPECT_FALSE(s.boolForKey("VTRR_hasForceRefreshed:VTRS_conversationList:" + forum, true));
    EXPECT_TRUE(latest->allOnMainThread);
}

TEST_F(UnreadTest, LeavingTheForumStopsThePoller) {
    enterAsDemo();
    shell::ZBPollingManager& poller = shell::ZBPollingManager::sharedInstance();
    ASSERT_TRUE(poller.isPolling());
    core::NotificationCenter::shared().post("flash quit forum");
    ASSERT_TRUE(waitUntil([this] { return tabSet() == nullptr; }));
    EXPECT_FALSE(poller.isPolling());
    ASSERT_TRUE(waitUntil([&] { return !poller.isLoopRunning(); }, 3)) << "the loop ends within a second";
    ASSERT_TRUE(settleWorkers());  // a poll started before the stop has ended
    const size_t before = inboxCalls();
    nextMinute();
    screen->runTurn();
    // With the loop ended nothing is left to start a poll: no poll worker runs.
    EXPECT_EQ(shell::AppDelegate::pendingResumeWorkers(), 0);
    EXPECT_EQ(inboxCalls(), before);

    // A restart after the stop runs the loop again; a restart while polling only moves the time.
    core::Settings& s = core::Settings::shared();
    const std::string key = shell::ZBPollingManager::refreshTimeKey("");  // outside any forum now
    poller.RestartPollingMessage();
    EXPECT_TRUE(poller.isPolling());
    s.set(key, 0.0);
    poller.RestartPollingMessage();
    EXPECT_DOUBLE_EQ(s.doubleForKey(key), shell::resumeClockNow());
    // Not logged in: a due poll is skipped but still stamped.
    nextMinute();
    const double due = shell::resumeClockNow();
    ASSERT_TRUE(waitUntil([&] { return s.doubleForKey(key) >= due; }, 5));
    EXPECT_EQ(inboxCalls(), before);
}

TEST_F(UnreadTest, BadgesAreSetOnTheMainThreadAndOnlyOnTheTabSetOnScreen) {
    enterAsDemo();
    shell::ZBPollingManager::sharedInstance().StopPollingMessage();
    // A poll run on a worker: the counts are stored there, the badges wait for the main thread.
    answerInboxStat(9, 1);
    std::weak_ptr<shell::AppDelegate> weak = app;
    shell::detachDelegateWork(weak, &shell::AppDelegate::updateUnreadPMNumberInAnotherThread, "test");
    ASSERT_TRUE(shell::AppDelegate::waitForResumeWorkers(15));
    EXPECT_EQ(badges(), "Latest,Forum,Search,Messages(3),Favorites(2),People");
    screen->runTurn();
    EXPECT_EQ(badges(), "Latest,Forum,Search,Messages(9),Favorites(2),People");  // Favorites is in the More list

    // Off screen (another top-level tab): the counts are stored, the badges stay.
    ui::TabBarController* forumTabs = tabSet();
    app->tabBarController()->setSelectedIndex(1);
    answerInboxStat(12, 4);
    shell::detachDelegateWork(weak, &shell::AppDelegate::pollUnreadPMInAnotherThread, "test");
    ASSERT_TRUE(settleWorkers());
    screen->runTurn();
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumInfoKeyKeyForumID(forum, "connection_forumUnreadPMNum", core::Value())
                  .integerValue(),
              12);
    std::string kept;
    for (const auto& c : forumTabs->viewControllers()) kept += c->tabBarItem().badgeValue().value_or("-");
    EXPECT_EQ(kept, "---92-");
    EXPECT_TRUE(probe("ZBLatestController")->pmTexts.empty());
}

TEST_F(UnreadTest, ATabListedInTheMoreListKeepsItsBadge) {
    core::Value order = core::Value::array();
    for (const char* t : {"Latest", "Favorites", "Forum", "Search", "People", "Messages"}) order.push(t);
    core::Settings::shared().set("VTRL_tabBarOrder", order);
    enterAsDemo();
    ASSERT_TRUE(tabSet()->hasMoreList());
    answerInboxStat(8, 6);
    nextMinute();
    ASSERT_TRUE(waitUntil([this] { return badges().find("Favorites(6)") != std::string::npos; })) << badges();
    EXPECT_EQ(badges(), "Latest,Favorites(6),Forum,Search,People,Messages(3)");
}

}  // namespace
