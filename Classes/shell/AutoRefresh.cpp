// Going to the background and coming back: the stamps the auto refresh and the
// app lock measure from, the auto refresh of the current forum, the daily
// version check with its update offer, the "where am I" hint and the reaction
// to a change of the window's size.
#include "shell/AutoRefresh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "core/Clock.h"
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
#include "shell/AppSettings.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/UnreadPoller.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace shell {

namespace autorefreshdetail {

// Workers started through detachDelegateWork and not yet ended. It is atomic because it is raised
// and read outside the mutex as well.
std::atomic<int> g_resumeWorkers{0};
// Signals each resume worker's end (AppDelegate::waitForResumeWorkers).
std::mutex g_resumeMutex;
std::condition_variable g_resumeEnded;

// The count drops under the mutex because a waiter tests it while holding that mutex. Without the
// lock the change and the signal could fall between the waiter's test and its sleep, and it would
// then sleep on until its timeout. Signalling after the lock is released lets the woken thread
// take the mutex at once.
void resumeWorkerEnded() {
    {
        std::lock_guard<std::mutex> lock(g_resumeMutex);
        g_resumeWorkers.fetch_sub(1);
    }
    g_resumeEnded.notify_all();
}

}  // namespace autorefreshdetail

// Runs a delegate method on a background worker that waitForResumeWorkers can wait for. The worker
// holds only a weak reference until it starts, so work queued for a delegate that has gone away
// does nothing.
void detachDelegateWork(const std::weak_ptr<AppDelegate>& weak, void (AppDelegate::*member)(), const char* name) {
    // Counted before the start, not inside the worker, so a wait that begins right after this call
    // already sees it.
    autorefreshdetail::g_resumeWorkers.fetch_add(1);
    // The delegate is no screen: the worker keeps it for the call, and lets
    // it go on the main thread.
    core::Status started = core::runInBackground(
        [weak, member] {
            // Declared first so that it is destroyed last: the count drops only after the delegate
            // reference has been handed to the main thread, and it drops as well when the delegate
            // was already gone.
            struct Done {
                ~Done() { autorefreshdetail::resumeWorkerEnded(); }
            } done;
            if (auto self = weak.lock()) {
                ((*self).*member)();
                core::releaseOnMain(std::move(self));
            }
        },
        name);
    // The lambda never ran, so its Done object never existed; the count raised above has to be
    // taken back here or a later wait would run to its timeout.
    if (!started.ok()) {
        autorefreshdetail::resumeWorkerEnded();
        std::fprintf(stderr, "zubrik: could not start %s: %s\n", name, started.error().message.c_str());
    }
}

namespace autorefreshdetail {

// One day, in seconds.
constexpr double kVersionCheckPeriod = 86400;

}  // namespace autorefreshdetail

RefreshableScreen::~RefreshableScreen() = default;
PromptingScreen::~PromptingScreen() = default;

// The mix-in is not itself a view controller, so this casts across to the ui::ViewController side
// of the same object. A class that has no such side gets no prompt; the two methods below work the
// same way.
void TitlePromptingScreen::showWhereAmIPrompt() {
    if (auto* screen = dynamic_cast<ui::ViewController*>(this)) UIViewControllerZubrik::showWhereAmIPrompt(*screen);
}

void TitlePromptingScreen::setPMNotification(const std::string& text) {
    if (auto* screen = dynamic_cast<ui::ViewController*>(this)) UIViewControllerZubrik::setPMNotification(*screen, text);
}

void TitlePromptingScreen::showPMPrompt() {
    if (auto* screen = dynamic_cast<ui::ViewController*>(this)) UIViewControllerZubrik::showPMPrompt(*screen);
}

// The clock for every stamp that has to be compared later, including the app lock's. Stamps and
// the "now" they are tested against must both come from here, or a manual clock would be measured
// against wall time.
double resumeClockNow() {
    std::shared_ptr<core::Clock> clock = core::MainQueue::shared().clock();
    if (!clock || !clock->isManual()) return core::secondsSince1970();
    // A manual clock counts from an arbitrary origin: anchor it to the wall
    // clock once, then let it alone move the time.
    static std::mutex mutex;
    // Held weakly so that the anchor does not keep a replaced clock alive. A different clock, or
    // one that has since been destroyed, no longer matches and is anchored anew.
    static std::weak_ptr<core::Clock> anchored;
    static double offset = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (anchored.lock() != clock) {
        anchored = clock;
        // With the wall clock at 1,000,000 and the manual clock at 40 the offset is 999,960; once
        // the manual clock is moved to 100, the answer is 1,000,060, however long that really
        // took.
        offset = core::secondsSince1970() - clock->now();
    }
    return offset + clock->now();
}

// Stored choice to seconds: 15, 30 or 60 minutes. Any other choice, 0 included, gives 0, which
// makes the refresh or the lock due as soon as the clock has moved past the stamp.
double intervalForChoice(int64_t choice) {
    switch (choice) {
        case 1: return 900;
        case 2: return 1800;
        case 3: return 3600;
        default: return 0;
    }
}

// Null when nothing is selected or when the top screen is not a tab set, so callers have to test
// the result.
ui::TabBarController* forumTabSetOf(ui::NavigationController* selectedTopLevel) {
    if (!selectedTopLevel) return nullptr;
    return dynamic_cast<ui::TabBarController*>(selectedTopLevel->topViewController());
}

// Looks through the forum's tab set when one is on top; otherwise the top screen itself is the
// answer, which can be null.
ui::ViewController* visibleScreenOf(ui::NavigationController* selectedTopLevel) {
    if (!selectedTopLevel) return nullptr;
    ui::ViewController* top = selectedTopLevel->topViewController();
    auto* tabs = dynamic_cast<ui::TabBarController*>(top);
    if (!tabs) return top;
    return selectedScreenOf(*tabs);
}

ui::ViewController* selectedScreenOf(ui::TabBarController& tabs) {
    const int index = tabs.selectedIndex();
    // Tabs past the visible ones are shown inside the "more" list. With 5 visible tabs, index 6 is
    // answered from that list's navigation, not from the tab's own controller.
    if (index >= tabs.maximumVisibleTabs() && tabs.hasMoreList()) return tabs.moreNavigationController().topViewController();
    ui::ViewController* selected = tabs.selectedViewController();
    if (auto* nav = dynamic_cast<ui::NavigationController*>(selected)) selected = nav->topViewController();
    return selected;
}

int AppDelegate::pendingResumeWorkers() { return autorefreshdetail::g_resumeWorkers.load(); }

// Answers true once no worker is left and false if some are still running at the timeout. A
// negative timeout counts as 0, which just tests the count. Workers started during the wait are
// waited for too.
bool AppDelegate::waitForResumeWorkers(double timeoutSeconds) {
    using namespace autorefreshdetail;
    std::unique_lock<std::mutex> lock(g_resumeMutex);
    return g_resumeEnded.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                                  [] { return g_resumeWorkers.load() == 0; });
}

ui::ViewController* AppDelegate::visibleScreen() const { return visibleScreenOf(selectedNavigation()); }

// ---- background and foreground ------------------------------------------------------

void AppDelegate::didEnterBackground(ui::Application&) {
    core::Settings& settings = core::Settings::shared();
    const std::string forum = ShellState::currentForumURL();
    // One reading serves both stamps, so the refresh and the lock measure from the same moment.
    const double now = resumeClockNow();
    // Kept per forum URL: AutoRefreshThread reads the stamp of the forum it is bound to, so
    // leaving one forum does not put off the refresh of another. The lock has a single stamp for
    // the whole program.
    settings.set("VTRL_refreshCacheTime:" + forum, now);
    settings.set("VTRL_lockRefreshTime", now);
    const core::Value accounts = settings.valueForKey("VTRL_accountsArray");
    const core::Value forums = settings.valueForKey("VTRL_forumsArray");
    // Either a non-empty list of accounts or one of forums is enough; a value of another type
    // counts as empty. The stored tab index is then 3, otherwise 1.
    const bool known = (accounts.isArray() && !accounts.empty()) || (forums.isArray() && !forums.empty());
    settings.set("VTRL_lastMainViewTabIndex", int64_t(known ? 3 : 1));
    (void)ZBCacheManager::sharedInstance().LoadForumConfigDictUsers(forum);
}

void AppDelegate::willEnterForeground(ui::Application&) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Started on every return; the worker itself decides whether the setting is on and the
    // interval has passed.
    detachDelegateWork(weak, &AppDelegate::AutoRefreshThread, "ZBAutoRefresh");
    // The rating and follow prompts and the warning about a traffic-compressing
    // app have nothing to open on this platform and are left out.
    core::Settings& settings = core::Settings::shared();
    const double now = resumeClockNow();
    const double last = settings.doubleForKey("VTRL_checkAppVersionRefreshTime");
    // Due from exactly one day after the last check: a stamp of 1,000 makes it due at 87,400.
    if (last + autorefreshdetail::kVersionCheckPeriod <= now) {
        // Stamped before the worker starts, so a quick second return does not start another check.
        // A check that fails is therefore not repeated until the next day.
        settings.set("VTRL_checkAppVersionRefreshTime", now);
        detachDelegateWork(weak, &AppDelegate::checkAppVersionInAnotherThread, "ZBVersionCheck");
    }
    // Shown at once on the screen already there, without waiting for the workers started above.
    showPrompt();
}

void AppDelegate::AutoRefreshThread() {
    core::Settings& settings = core::Settings::shared();
    if (!settings.boolForKey("newAutoRefreshEnabled")) return;
    // The forum is bound once: every step refreshes the forum the user was in
    // when the program came back, whatever is entered meanwhile.
    const ForumRef bound = ForumRef::current();
    const std::string& forum = bound.url;
    if (forum.empty()) {
        std::fprintf(stderr, "zubrik: Not in any forum, not need to refresh\n");
        return;
    }
    std::shared_ptr<ZBDataManager> data = ZBDataManager::sharedInstance();
    if (!data) return;
    data->resetNetworkErrorAlertFlag();
    const double stamp = settings.doubleForKey("VTRL_refreshCacheTime:" + forum);
    const double interval = intervalForChoice(settings.integerForKey("newAutoRefreshTime"));
    // Strictly later than stamp plus interval: with a stamp of 10,000 and choice 2, nothing
    // happens at 11,800 and the refresh runs at 11,801.
    if (!(stamp + interval < resumeClockNow())) return;

    // Only these server-side steps depend on the forum being open; the cache calls and the reload
    // of the screen below happen either way.
    if (data->isForumOpen(bound)) {
        ZBDirManager dir;
        dir.getAndStoreThreadADsInanotherThread(forum);
        dir.logSessionInAnotherThreadWithForumIDIsMember(
            core::Value(core::format("%d", {core::Value(ShellState::currentForumID())})), true);
        data->parseForumConfig(bound);
        // The unread count is asked only for a logged-in user, and on a worker of its own. That
        // worker is counted while this one still is, so waitForResumeWorkers cannot see zero
        // between the two.
        if (data->checkLoginStatus(bound))
            detachDelegateWork(weak_from_this(), &AppDelegate::updateUnreadPMNumberInAnotherThread, "ZBUnreadCounts");
    }
    setClearOnExit(true);
    removeForceRefreshCache();
    // Views belong to the main thread: the visible screen is found and
    // reloaded there while this worker waits.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    (void)core::MainQueue::shared().postAndWait([weak] {
        // Locked again on the main thread, since this code runs there and must not rely on the
        // worker's hold on the delegate.
        auto self = weak.lock();
        if (!self) return;
        // A screen that cannot refresh itself, or no screen at all, gives null here and is left as
        // it is.
        auto* screen = dynamic_cast<RefreshableScreen*>(self->visibleScreen());
        if (!screen) return;
        screen->resetLoadedFlags();
        screen->refreshContent();
    });
}

// ---- the version check --------------------------------------------------------------

void AppDelegate::checkAppVersionInAnotherThread() {
    ZBDirManager dir;
    // Any other result, a failed check among them, ends without a word to the user.
    if (dir.checkAppVersion() != ZBAppVersionCheck::NewerAvailable) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    (void)core::MainQueue::shared().postAndWait([weak] {
        if (auto self = weak.lock()) self->showUpdateAppOnMain();
    });
}

void AppDelegate::showUpdateAppOnMain() {
    using NSStringZubrik::ZBdisplayInEnglish;
    // The member keeps the alert alive after this method returns; a second offer replaces the
    // first one held here.
    updateAlert_ = std::make_shared<ui::AlertView>(
        ZBdisplayInEnglish("Zubrik Update"),
        core::format(ZBdisplayInEnglish("The newer version of %@ is available. Would you like to update?"),
                     {core::Value(device_.displayName)}),
        ZBdisplayInEnglish("Cancel"), std::vector<std::string>{ZBdisplayInEnglish("Update")});
    // Lets the delegate tell this alert's answer from those of other alerts.
    updateAlert_->setTag(kUpdateAppAlertTag);
    updateAlert_->setDelegate(weak_from_this());
    updateAlert_->show();
}

void answerUpdateOffer(ui::AlertView& alert, int index) {
    // The button is recognised by its title, made by the same call as when the alert was built, so
    // the code does not depend on how the alert numbers Cancel.
    if (alert.buttonTitleAtIndex(index) != NSStringZubrik::ZBdisplayInEnglish("Update")) return;
    const std::string page = core::Settings::shared().stringForKey(kAppStorePageKey);
    // The page comes from the settings; with none stored the offer is dropped with a note in the
    // log.
    if (page.empty()) {
        std::fprintf(stderr, "zubrik: no application page is set (%s); nothing to open\n", kAppStorePageKey);
        return;
    }
    core::Status opened = ui::openExternalURL(page);
    if (!opened.ok()) std::fprintf(stderr, "zubrik: the application page could not be opened: %s\n",
                                   opened.error().message.c_str());
}

// ---- prompts and the window's size -----------------------------------------------------

void AppDelegate::showPrompt() {
    // A visible screen without the prompting interface, or none, simply shows no hint.
    if (auto* screen = dynamic_cast<PromptingScreen*>(visibleScreen())) screen->showWhereAmIPrompt();
}

void AppDelegate::didChangeStatusBarFrame() {
    const int orientation = ui::Application::shared().statusBarOrientation();
    const bool portrait = !(orientation == 3 || orientation == 4);
    // Both copies are set before the notice is posted, so an observer reading either of them gets
    // the new value.
    displayGlobals().portrait = portrait;
    ShellState::setPortrait(portrait);
    core::NotificationCenter::shared().post("STATUS_FRAME_CHANGED");
}

void AppDelegate::didChangeDeviceKind(ui::DeviceKind kind, int orientation) {
    // Built afresh, so a tablet flag or model from the earlier window shape does not linger.
    device_ = DeviceInfo::current(kind == ui::DeviceKind::Tablet, kind == ui::DeviceKind::TallPhone, orientation);
    core::Settings& settings = core::Settings::shared();
    // The facts are stored first because the landscape flag at the end reads IsOniPad back from
    // the settings.
    writeDeviceFacts(settings, device_);
    setDeviceLayoutMetrics(device_);
    // A tablet always turns; a phone as the landscape setting says.
    displayGlobals().landscape = settings.boolForKey("IsOniPad") || settings.boolForKey("newEnableLandScapeMode");
}

// Call once per delegate: each call adds another set of observers. The handlers hold the delegate
// weakly, since it owns the observations and a strong capture would keep it alive through its own
// member.
void AppDelegate::observeResumeNotices() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    resumeObservations_.push_back(center.addObserver(
        ui::kWindowDeviceKindDidChangeNotification, nullptr, [weak](const core::Notification& n) {
            auto self = weak.lock();
            ui::Window* window = self ? self->window() : nullptr;
            // Notices from any other window are ignored, as are those that arrive after the
            // delegate or its window is gone.
            if (!window || n.object != window) return;
            self->didChangeDeviceKind(window->deviceKind(), window->orientation());
        }));
    resumeObservations_.push_back(center.addObserver(
        ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr, [weak](const core::Notification&) {
            if (auto self = weak.lock()) self->didChangeStatusBarFrame();
        }));
    // Clears the flag that held the app lock back while a notice was opening its screen, and then
    // checks the lock again.
    resumeObservations_.push_back(
        center.addObserver("notificationDoneKey", nullptr, [weak](const core::Notification&) {
            if (auto self = weak.lock()) self->notificationDone();
        }));
    // Each poll runs through detachDelegateWork, so it counts as a resume worker and
    // waitForResumeWorkers covers it too.
    ZBPollingManager::sharedInstance().setPollHandler([weak] {
        detachDelegateWork(weak, &AppDelegate::pollUnreadPMInAnotherThread, "ZBPoll");
    });
}

}  // namespace shell
