// Unread counts: fetching them for the current forum, the badges of the
// forum's tab set, the new-message announcement and the poller.
#include "shell/UnreadPoller.h"

#include <string>

#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/AutoRefresh.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace shell {

namespace unreaddetail {

constexpr double kPollPeriod = 60;

struct Counts {
    int64_t messages = 0;
    int64_t subscribed = 0;
};

Counts storedCounts(const std::string& url) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    return {cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadPMNum", core::Value()).integerValue(),
            cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadSubscribedNum", core::Value()).integerValue()};
}

// Hands the counts to the delegate's badges on the main thread.
void postBadges(const std::weak_ptr<AppDelegate>& weak, Counts counts) {
    core::MainQueue::shared().post(
        [weak, counts] {
            if (auto self = weak.lock()) self->refreshUnreadBadges(counts.messages, counts.subscribed);
        },
        weak);
}

}  // namespace unreaddetail

// ---- the delegate's side -----------------------------------------------------------------

void AppDelegate::getUnreadNumber() { ZBDirManager::getUnreadNumber(); }

// Each run binds the forum once: the counts asked, stored and shown are all
// of the forum current when the run began, whatever the user enters meanwhile.
void AppDelegate::updateUnreadPMNumberInAnotherThread() {
    const ForumRef forum = ForumRef::current();
    ZBDirManager::getUnreadNumber(forum);
    unreaddetail::postBadges(weak_from_this(), unreaddetail::storedCounts(forum.url));
}

void AppDelegate::pollUnreadPMInAnotherThread() {
    const ForumRef forum = ForumRef::current();
    const int64_t old = unreaddetail::storedCounts(forum.url).messages;
    ZBDirManager::getUnreadNumber(forum);
    const unreaddetail::Counts now = unreaddetail::storedCounts(forum.url);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    unreaddetail::postBadges(weak, now);
    if (now.messages <= old) return;
    const int64_t added = now.messages - old;
    const std::string text =
        added == 1 ? NSStringZubrik::ZBdisplayInEnglish("You have a new message.")
                   : core::format(NSStringZubrik::ZBdisplayInEnglish("You have %d new messages."), {core::Value(added)});
    core::MainQueue::shared().post(
        [weak, text] {
            if (auto self = weak.lock()) self->showPM(text);
        },
        weak);
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRR_hasForceRefreshed:forceRefreshedInbox:" + forum.url, false);
    settings.set("VTRR_hasForceRefreshed:VTRS_conversationList:" + forum.url, false);
}

void AppDelegate::refreshUnreadBadges(int64_t messages, int64_t subscribed) {
    ui::TabBarController* tabs = forumTabSetOf(selectedNavigation());
    if (!tabs) return;
    using NSStringZubrik::ZBdisplayInEnglish;
    const auto& controllers = tabs->viewControllers();
    // Tabs the bar lists only inside its More list keep their badge.
    size_t shown = controllers.size();
    if (tabs->hasMoreList()) shown = std::min(shown, size_t(std::max(0, tabs->maximumVisibleTabs())));
    auto badge = [](int64_t count) {
        return count >= 1 ? std::optional<std::string>(core::format("%d", {core::Value(count)})) : std::nullopt;
    };
    for (size_t i = 0; i < shown; ++i) {
        ui::TabBarItem& item = controllers[i]->tabBarItem();
        const std::string& title = item.title();
        if (title == ZBdisplayInEnglish("Messages") || title == ZBdisplayInEnglish("Convos")) {
            item.setBadgeValue(badge(messages));
        } else if (title == ZBdisplayInEnglish("Favorites")) {
            item.setBadgeValue(badge(subscribed));
        }
    }
}

void AppDelegate::showPM(const std::string& text) {
    if (!forumTabSetOf(selectedNavigation())) return;
    auto* screen = dynamic_cast<PromptingScreen*>(visibleScreen());
    if (!screen) return;
    screen->setPMNotification(text);
    screen->showPMPrompt();
}

// ---- the poller ------------------------------------------------------------------------------

ZBPollingManager& ZBPollingManager::sharedInstance() {
    // Never destroyed: its loop thread may still be asleep when the program ends.
    static ZBPollingManager* instance = new ZBPollingManager();
    return *instance;
}

ZBPollingManager::ZBPollingManager() {
    auto& center = core::NotificationCenter::shared();
    observations_.push_back(
        center.addObserver("Restart PM Polling", nullptr, [this](const core::Notification&) { RestartPollingMessage(); }));
    observations_.push_back(
        center.addObserver("Stop PM Polling", nullptr, [this](const core::Notification&) { StopPollingMessage(); }));
}

std::string ZBPollingManager::refreshTimeKey(const std::string& forumURL) { return "VTRL_PMRefreshTime:" + forumURL; }

void ZBPollingManager::setPollHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void ZBPollingManager::RestartPollingMessage() {
    const std::string forumURL = ForumRef::current().url;
    core::Settings::shared().set(refreshTimeKey(forumURL), resumeClockNow());
    std::lock_guard<std::mutex> lock(mutex_);
    forumURL_ = forumURL;
    if (isPolling_.exchange(true)) return;  // polling: only the time moved
    looks_ = core::MainQueue::shared().every(1.0, [this] { PollingCurrentMessage(); }, this);
}

void ZBPollingManager::StopPollingMessage() {
    std::lock_guard<std::mutex> lock(mutex_);
    isPolling_.store(false);
    looks_.cancel();
}

bool ZBPollingManager::isLoopRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return looks_.isActive();
}

void ZBPollingManager::PollingCurrentMessage() {
    if (!isPolling_.load()) return;
    core::Settings& settings = core::Settings::shared();
    std::string forumURL;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        forumURL = forumURL_;
    }
    const std::string key = refreshTimeKey(forumURL);
    const double now = resumeClockNow();
    if (!(settings.doubleForKey(key) + unreaddetail::kPollPeriod < now)) return;
    // The account in use is read at each look: a login after the restart counts.
    if (ZBDataManager::shared().checkLoginStatus(ForumRef::of(forumURL))) {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handler = handler_;
        }
        if (handler) handler();
    }
    settings.set(key, now);
}

}  // namespace shell
