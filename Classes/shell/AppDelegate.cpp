/*
 * Carries the program from launch to termination. Launch collects an earlier crash and parks a
 * push in the settings; the first activation then registers observers, cleans up, offers the crash
 * report and checks the network. Code that finds the network calls entrance, which builds the tab
 * bar once: this can be the first activation, the delayed recheck, the Retry button or a
 * reachability change. Until then networkChecking keeps a retry screen on the window, below alerts
 * and sheets. Later activations only ask the app lock, and termination clears the caches and saves
 * the settings.
 */
#include "shell/AppDelegate.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "core/Clock.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "net/Reachability.h"
#include "net/Url.h"
#include "services/DirectoryConfig.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AutoRefresh.h"
#include "shell/CrashCapture.h"
#include "content/ZBIconLoader.h"
#include "shell/ForumIcon.h"
#include "shell/PostStyle.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/TabSet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/Overlay.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace shell {

namespace appdetail {

// Does not own the delegate: didFinishLaunching sets it and the destructor clears it, so shared()
// is null before launch and after the delegate is gone.
AppDelegate* g_shared = nullptr;
// Set by the auto-refresh worker, read on the main thread.
std::atomic<bool> g_clearOnExit{false};

// Seconds since 2001-01-01, the reference date of the crash-report subject.
double secondsSinceReferenceDate() {
    using namespace std::chrono;
    // The system clock counts from 1970-01-01, and 978307200 seconds lie between that day and
    // 2001-01-01: a clock at 978307260 gives 60.
    return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

// Alerts and sheets live on the window above the screens.
bool isOverlay(const ui::View& v) { return dynamic_cast<const ui::OverlayView*>(&v) != nullptr; }

// Puts `view` in front of the window's content but below the alerts and
// sheets floating over it: the crash offer may already show when the screen
// that says the network is missing comes, and stays answerable.
void putBelowOverlays(ui::Window& w, const ui::ViewPtr& view) {
    // Inserts at the index of the lowest overlay: with content and an alert on the window, the
    // view takes index 1 and the alert moves to 2. The view may already be on the window and is
    // then raised again, which is why the search passes over it. Returning right after the insert
    // means the list is not read once it has changed.
    const auto& subs = w.subviews();
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i] != view && isOverlay(*subs[i])) {
            w.insertSubview(view, i);
            return;
        }
    }
    w.addSubview(view);
}

void logLine(const std::string& text) { std::fprintf(stderr, "zubrik: %s\n", text.c_str()); }

}  // namespace appdetail

AppDelegate::AppDelegate() : AppDelegate(Options{}) {}

AppDelegate::AppDelegate(Options options) : options_(std::move(options)) {}

// The pointer is cleared only if it still names this delegate, so destroying an older one leaves a
// newer one's registration alone.
AppDelegate::~AppDelegate() {
    if (appdetail::g_shared == this) appdetail::g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() { return appdetail::g_shared; }

// Looked up afresh on each call and possibly null, so callers test it before use.
ui::Window* AppDelegate::window() const { return ui::Application::shared().keyWindow(); }

bool AppDelegate::clearOnExit() { return appdetail::g_clearOnExit; }
void AppDelegate::setClearOnExit(bool on) { appdetail::g_clearOnExit = on; }

// ---- launch ----------------------------------------------------------------------

bool AppDelegate::didFinishLaunching(ui::Application& app, const core::Value& options) {
    appdetail::g_shared = this;
    core::Settings& settings = core::Settings::shared();
    ui::Window* w = app.keyWindow();
    // Without a key window the device counts as neither tablet nor tall phone, with orientation 1.
    device_ = DeviceInfo::current(w && w->deviceKind() == ui::DeviceKind::Tablet,
                                  w && w->deviceKind() == ui::DeviceKind::TallPhone, w ? w->orientation() : 1);

    // A crash of an earlier run left its text behind: it becomes the crash record.
    const std::string crashFile = options_.crashFile.empty() ? CrashCapture::defaultPath() : options_.crashFile;
    (void)CrashCapture::collect(crashFile, settings);
    // Has to follow collect: the handlers are given the same file, so the earlier run's text must
    // be read before they take it over. A failed install is logged and the launch goes on.
    if (options_.installCrashHandlers) {
        CrashHeader header{device_.machine, device_.systemName, device_.systemVersion, device_.displayName,
                           device_.version};
        if (!CrashCapture::install(crashFile, header)) appdetail::logLine("crash capture could not open " + crashFile);
    }

    setLaunchBackground();
    // Stays true until the app first resigns active, which is how didBecomeActive tells the launch
    // activation from later ones.
    fromLaunching_ = true;
    // Grants the first failed network check one delayed recheck before the retry screen appears.
    firstCheckingNetwork_ = true;
    writeDeviceFacts(settings, device_);
    // A push that started the program cannot be opened yet, as there is no tab bar; it waits in
    // the settings until firstActivation has called entrance.
    const core::Value& push = options[ui::kLaunchOptionsRemoteNotificationKey];
    if (push.isDict()) settings.set("pushNotificationUserInfo", push);
    startPushNotifications();
    return true;
}

void AppDelegate::setLaunchBackground() {
    // Stands in for the launch picture while nothing else is on the window.
    if (ui::Window* w = window()) w->setBackgroundColor(shellScreenStyle().launchBackground);
}

void AppDelegate::willResignActive(ui::Application&) { fromLaunching_ = false; }

bool AppDelegate::openURL(ui::Application&, const std::string&) { return true; }

void AppDelegate::didBecomeActive(ui::Application& app) {
    app.setStatusBarHidden(false, false);
    core::Settings& settings = core::Settings::shared();
    settings.set("isDismissingModalViewKey", false);
    settings.set("enableSelectCurrentTabbar", false);
    if (!fromLaunching_) {  // later activations only ask the app lock
        checkAppLock();
        return;
    }
    // One first activation per process.
    if (tabBarController_ || !observations_.empty()) return;
    // firstActivation registers its observers first, so another activation before the app resigns
    // stops at the test above even if the network was missing and no tab bar exists.
    firstActivation();
}

// The order matters: the crash offer goes up before the network check, so the retry screen is
// placed beneath it, and the settings defaults are written before the post style sheet reads them.
void AppDelegate::firstActivation() {
    core::Settings& settings = core::Settings::shared();
    auto& center = core::NotificationCenter::shared();
    // The observers hold the delegate weakly: a notice neither keeps it alive nor reaches it after
    // it is destroyed.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    observations_.push_back(center.addObserver("flash quit forum", nullptr, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->backToForumDir();
    }));
    observations_.push_back(center.addObserver(kZBGetForumLogoOk, nullptr,
                                               [](const core::Notification& n) { setImageWhenLoadOK(n); }));

    observeResumeNotices();
    setClearOnExit(false);
    runStartupCleanup();
    offerCrashReport();

    ShellState::resetCurrentForum();
    CrashCapture::setCurrentForum("");
    makeLogoLoader();
    setDeviceLayoutMetrics(device_);
    ShellState::setUsageAnalyticsEnabled(true);
    // The tracker's id is the maker's setting; nothing is built in.
    trackingID_ = settings.stringForKey(kAnalyticsTrackingIDKey);
    applySettingsDefaults(settings, device_);
    installShellHooks();

    net::Reachability::startMonitoring();
    // Kept apart from observations_ because entrance drops this one alone, while the others stay.
    reachabilityObservation_ = center.addObserver(net::kNetworkReachabilityChangedNotification, nullptr,
                                                  [weak](const core::Notification&) {
                                                      if (auto self = weak.lock()) self->reachabilityChanged();
                                                  });
    // Posts are drawn with the post style sheet, fed from the settings just
    // written.
    installPostStyleSheet();
    // On false, networkChecking has already arranged what comes next, a timed recheck or the retry
    // screen, so nothing more is done here.
    if (!networkChecking()) return;
    entrance();
    // The key is removed before the push is opened, so the next start does not open the same one
    // again. A stored value that is not a dictionary is dropped.
    const core::Value parked = settings.valueForKey("pushNotificationUserInfo");
    settings.remove("pushNotificationUserInfo");
    if (parked.isDict()) openNotification(parked);
}

// Returns the override when one is set, otherwise the named steps in the order they run; the name
// is used for the log line.
std::vector<AppDelegate::CleanupStep> AppDelegate::startupCleanupSteps() {
    if (cleanupOverride_) return *cleanupOverride_;
    // Adapts a function without a result to a step: it reports success unless the function throws,
    // which runStartupCleanup catches.
    auto wrap = [](void (*fn)()) {
        return [fn]() -> core::Status {
            fn();
            return core::okStatus();
        };
    };
    return {
        {"removeCategoryAndDirectoryCache", wrap(&AppDelegate::removeCategoryAndDirectoryCache)},
        {"removeImageFiles", wrap(&AppDelegate::removeImageFiles)},
        {"removeSessionCache", wrap(&AppDelegate::removeSessionCache)},
        {"removeForceRefreshCache", wrap(&AppDelegate::removeForceRefreshCache)},
        {"upgradeVersion", [this]() -> core::Status {
             upgradeVersion();
             return core::okStatus();
         }},
        {"clearKeychain", [this]() -> core::Status {
             clearKeychain();
             return core::okStatus();
         }},
        {"ClearCache", []() -> core::Status {
             ZBCacheManager::sharedInstance().ClearCache();
             return core::okStatus();
         }},
        {"ClearForumConnections", []() -> core::Status {
             ZBCacheManager::sharedInstance().ClearForumConnections();
             return core::okStatus();
         }},
    };
}

// Each step stands alone: one that fails is logged and the others still run.
// Nothing here ever erases the credential store or the settings.
void AppDelegate::runStartupCleanup() {
    for (auto& [name, step] : startupCleanupSteps()) {
        // A returned error and a thrown exception both end up in this status, so a single test
        // below logs either kind and the loop moves on to the next step.
        core::Status done = core::okStatus();
        try {
            done = step();
        } catch (const std::exception& e) {
            done = core::Error("zubrik", 1, e.what());
        } catch (...) {
            done = core::Error("zubrik", 1, "unknown failure");
        }
        if (!done.ok()) appdetail::logLine("start-up clean-up step " + name + " failed: " + done.error().message);
    }
}

// Runs once per settings store. The flag is written after the removal, so a removal that throws is
// tried again at the next start.
void AppDelegate::clearKeychain() {
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("VTRL_isKeychainCleaned")) return;
    PasswordKeeper::sharedInstance().removeAllPasswords();
    settings.set("VTRL_isKeychainCleaned", true);
}

void AppDelegate::upgradeVersion() {
    core::Settings& settings = core::Settings::shared();
    // The key's existence marks the work as done, whatever its value.
    if (settings.exists("Upgraded Logo Cache")) return;
    settings.set("Upgraded Logo Cache", true);
    // Each prefix removes a whole family of keys, whatever follows the colon.
    for (const char* prefix : {"VTRL_favoriteForumLogo:", "VTRD_logo_pic:", "VTRL_favoriteAccountLogo:"}) {
        settings.removeKeysWithPrefix(prefix);
    }
}

// ---- crash report ----------------------------------------------------------------

void AppDelegate::offerCrashReport() {
    core::Settings& settings = core::Settings::shared();
    // The offer needs the crash flag, a working mail program, a report address and a stored crash
    // text; if one is missing, no alert is shown.
    const bool crashed = settings.exists("AppAbnormallyAbort") && settings.boolForKey("AppAbnormallyAbort");
    const bool canMail = ui::MailComposer::canSendMail() && !settings.stringForKey(kCrashReportAddressKey).empty() &&
                         !settings.stringForKey("AppCrashReportSymbols").empty();
    if (crashed && canMail) {
        ZBCacheManager::sharedInstance().ClearLongTermCache();
        crashAlert_ = std::make_shared<ui::AlertView>(
            NSStringZubrik::ZBdisplayInEnglish("Application Crash"),
            NSStringZubrik::ZBdisplayInEnglish("Your previous session was closed unexpectedly. Send a crash report?"),
            NSStringZubrik::ZBdisplayInEnglish("No, thanks"), std::vector<std::string>{NSStringZubrik::ZBdisplayInEnglish("Send Report")});
        crashAlert_->setTag(kCrashReportAlertTag);
        // The answer arrives in alertViewClickedButton, which recognises this alert by its tag.
        crashAlert_->setDelegate(weak_from_this());
        crashAlert_->show();
    }
    // Cleared whether or not the offer was shown, so a crash is offered once; sendCrashReport sets
    // it again when the mail cannot be handed over. The crash text stays stored until the user
    // answers.
    settings.set("AppAbnormallyAbort", false);
    (void)settings.synchronize();
}

void AppDelegate::sendCrashReport() {
    core::Settings& settings = core::Settings::shared();
    ui::MailMessage mail;
    mail.to = {settings.stringForKey(kCrashReportAddressKey)};
    // The number is whole seconds since 2001-01-01, so a report sent exactly one day after that
    // date would end in "86400".
    mail.subject = core::format("%@ Crash Report - %@",
                                {core::Value(device_.displayName),
                                 core::Value(core::format("%.0f", {core::Value(appdetail::secondsSinceReferenceDate())}))});
    std::string forum = settings.stringForKey("AppCrashReportForum");
    if (forum.empty()) forum = "Unknown";
    mail.body = core::format("%@\n\nForum:%@",
                             {core::Value(settings.stringForKey("AppCrashReportSymbols")), core::Value(forum)});
    core::Status sent = ui::MailComposer::compose(mail);
    if (!sent.ok()) {
        // Kept for the next start's offer rather than lost.
        appdetail::logLine("the crash report could not be handed to the mail program: " + sent.error().message);
        // The crash text has not been removed at this point, so with the flag back on
        // offerCrashReport finds both again.
        settings.set("AppAbnormallyAbort", true);
        (void)settings.synchronize();
        return;
    }
    settings.remove("AppCrashReportSymbols");
    (void)settings.synchronize();
}

// Serves two alerts, told apart by tag; an alert with another tag is ignored.
void AppDelegate::alertViewClickedButton(ui::AlertView& alert, int index) {
    if (alert.tag() == kUpdateAppAlertTag) {
        answerUpdateOffer(alert, index);
        updateAlert_.reset();
        return;
    }
    if (alert.tag() != kCrashReportAlertTag) return;
    // Index 1 is Send Report, the one button besides "No, thanks". Any other index drops the
    // stored text, so this crash is not offered again.
    if (index == 1) {
        sendCrashReport();
    } else {
        core::Settings::shared().remove("AppCrashReportSymbols");
        (void)core::Settings::shared().synchronize();
    }
    crashAlert_.reset();
}

// ---- network check ------------------------------------------------------------------

bool AppDelegate::networkChecking() {
    // The directory is the program's first peer: a local one needs no network.
    std::string host;
    // A directory address that does not parse leaves the host empty, and the check is made with
    // that.
    if (auto url = net::Url::parse(DirectoryConfig::current().primaryHost)) host = url->host;
    // Success touches nothing on the window: the caller has to call entrance.
    if (net::Reachability::isReachable(host)) return true;
    ui::Window* w = window();
    if (!w) return false;
    // The first failure shows no message, only the launch background and a timer; a second
    // failure, from the timer or a reachability change, goes on to the retry screen.
    if (firstCheckingNetwork_) {
        firstCheckingNetwork_ = false;
        // The timer callback captures a bare this, so the life_ token goes along as its owner to
        // tie it to the delegate's lifetime.
        std::weak_ptr<int> owner = life_;
        recheckTimer_ = core::MainQueue::shared().after(
            options_.recheckDelay,
            [this] {
                // Finding the network here builds the tab bar at once.
                if (networkChecking()) entrance();
            },
            owner);
        setLaunchBackground();
        return false;
    }
    bool hadRetry = false;
    // A copy, because removeFromSuperview changes the window's list during the loop.
    std::vector<ui::ViewPtr> subs = w->subviews();
    for (const auto& v : subs) {
        if (v->tag() == kSpinnerTag || appdetail::isOverlay(*v)) continue;
        // The button stays and is used again, while an earlier retry screen is removed below and
        // built anew.
        if (v->tag() == kRetryButtonTag) {
            hadRetry = true;
            continue;
        }
        v->removeFromSuperview();
    }
    addNetworkRetryView();
    auto button = retryButton_.lock();
    // retryButton_ is weak, so a new button is made when none was on the window or the old one is
    // gone.
    if (!hadRetry || !button) {
        button = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect,
                                              device_.tablet ? ui::Rect(330, 700, 106, 40) : ui::Rect(107, 295, 106, 40));
        button->setTag(kRetryButtonTag);
        button->setTitle(NSStringZubrik::ZBdisplayInEnglish("Retry"));
        button->addAction(ui::TouchUpInside, [this] { recheckingNetwork(); }, this);
        retryButton_ = button;
    }
    // Placed after the screen so that it lies above it: with one alert up, the screen goes in at 0
    // and the button at 1, leaving the alert on top at 2.
    appdetail::putBelowOverlays(*w, button);
    return false;
}

// Builds the background and its two messages only; networkChecking has removed the previous one
// and adds the button itself.
void AppDelegate::addNetworkRetryView() {
    ui::Window* w = window();
    if (!w) return;
    auto screen = std::make_shared<ui::View>(w->applicationFrame());
    screen->setTag(kRetryScreenTag);
    const ShellScreenStyle style = shellScreenStyle();
    screen->setBackgroundColor(style.launchBackground);
    // Translates the text and allows any number of lines, as both messages contain a line break.
    auto makeLabel = [&style](const std::string& text, const gfx::Font& font, const ui::Rect& frame) {
        auto label = std::make_shared<ui::Label>(NSStringZubrik::ZBdisplayInEnglish(text), frame);
        label->setFont(font);
        label->setTextColor(style.launchText);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(gfx::TextAlign::Center);
        label->setNumberOfLines(0);
        label->setShadowColor(style.launchTextShadow);
        label->setShadowOffset(ui::Size(0, 1));
        return label;
    };
    // The second label sits under the first on every device.
    screen->addSubview(makeLabel("Cannot Connect\nto Network", style.launchTitleFont,
                                 device_.tablet ? ui::Rect(234, 730, 300, 40) : ui::Rect(10, 340, 300, 40)));
    // On a tablet the first label ends at 730 + 40 = 770, where this one starts; on a phone it
    // ends at 380 and this one starts at 385.
    screen->addSubview(makeLabel("You must connect to a network\nto access forums.", style.launchMessageFont,
                                 device_.tablet ? ui::Rect(234, 770, 300, 40) : ui::Rect(10, 385, 300, 82)));
    appdetail::putBelowOverlays(*w, screen);
}

// The action of the Retry button. The button is hidden for the length of the spinner, so it cannot
// be tapped again meanwhile, and the network is checked at once rather than when the spinner
// stops.
void AppDelegate::recheckingNetwork() {
    ui::Window* w = window();
    if (!w) return;
    if (auto button = retryButton_.lock()) button->setHidden(true);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    spinner->setTag(kSpinnerTag);
    spinner->setCenter(device_.tablet ? ui::Point(384, 660) : ui::Point(160, 275));
    appdetail::putBelowOverlays(*w, spinner);
    spinner->startAnimating();
    // Held weakly, so the timer does not keep the spinner alive after it has left the window.
    std::weak_ptr<ui::ActivityIndicatorView> weakSpinner = spinner;
    std::weak_ptr<int> owner = life_;
    spinnerTimer_ = core::MainQueue::shared().after(
        options_.retrySpinnerTime,
        [this, weakSpinner] {
            stopActivityIndicator();
            if (auto s = weakSpinner.lock()) s->stopAnimating();
        },
        owner);
    // Finding the network builds the tab bar at once rather than waiting for
    // the next change notice.
    if (networkChecking()) entrance();
}

// Brings the Retry button back and raises it above the retry screen; the spinner itself is stopped
// by the timer that calls this. Once the button is gone there is nothing to do.
void AppDelegate::stopActivityIndicator() {
    ui::Window* w = window();
    auto button = retryButton_.lock();
    if (!w || !button) return;
    button->setHidden(false);
    appdetail::putBelowOverlays(*w, button);
}

// Also runs when the network is lost, in which case networkChecking puts up the waiting state or
// the retry screen.
void AppDelegate::reachabilityChanged() {
    if (networkChecking()) entrance();
}

// ---- the top-level tab bar --------------------------------------------------------------

void AppDelegate::entrance() {
    ui::Window* w = window();
    // Several paths can find the network one after the other; the first builds the tab bar and the
    // rest return here.
    if (!w || tabBarController_) return;
    // Both timers serve the waiting state, which ends here; a late one would check the network
    // again or bring back the Retry button.
    recheckTimer_.cancel();
    spinnerTimer_.cancel();
    w->setBackgroundColor(shellScreenStyle().screenBackground);
    // Orientations 3 and 4 are the landscape ones: 1 gives portrait true, 3 gives false.
    displayGlobals().portrait = !(w->orientation() == 3 || w->orientation() == 4);
    ShellState::setPortrait(displayGlobals().portrait);

    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({
        navigationFor(makeScreen("ZBNetworkController")),
        navigationFor(makeScreen("ZBSearchForumController")),
        navigationFor(makeScreen("ZBAccountsViewController")),
        navigationFor(makeScreen("ZBSettingsController")),
    });
    core::Settings& settings = core::Settings::shared();
    const core::Value favorites = settings.valueForKey("VTRL_favoritesArray");
    // With saved favourites the accounts tab, index 2, is the starting tab, otherwise the first
    // one.
    int selected = favorites.isArray() && !favorites.empty() ? 2 : 0;
    // The stored tab counts from 1, so a stored 3 selects index 2. A value outside 1 to 4 leaves
    // the choice made from the favourites.
    const int64_t last = settings.integerForKey("VTRL_lastMainViewTabIndex");
    if (last >= 1 && last <= 4) selected = int(last - 1);
    tabs->setSelectedIndex(selected);

    // Alerts and sheets that are up (the crash report offer) stay.
    std::vector<ui::ViewPtr> subs = w->subviews();
    // Clears the retry screen, its button and the spinner before the tab bar goes in.
    for (const auto& v : subs) {
        if (!appdetail::isOverlay(*v)) v->removeFromSuperview();
    }
    // With the tab bar in place, losing the network no longer brings up the retry screen over the
    // user's screens.
    reachabilityObservation_.reset();
    tabBarController_ = tabs;
    ui::setRootViewController(*w, tabs);
    // With the lock on, the PIN screen comes at once, without timing.
    if (settings.boolForKey("appLock")) appLock();
}

// Null before entrance has run, and also when the selected tab is not a navigation controller.
ui::NavigationController* AppDelegate::selectedNavigation() const {
    if (!tabBarController_) return nullptr;
    return dynamic_cast<ui::NavigationController*>(tabBarController_->selectedViewController());
}

// ---- termination ---------------------------------------------------------------------------

void AppDelegate::willTerminate(ui::Application&) {
    // Posted first, before the style sheet, the logo loader and the caches are taken down.
    core::NotificationCenter::shared().post("Stop PM Polling", this);
    KXStyleSheet::setGlobalStyleSheet(nullptr);
    releaseLogoLoader();
    removeCategoryAndDirectoryCache();
    removeImageFiles();
    removeSessionCache();
    removeForceRefreshCache();
    // Read before resetCurrentForum, because the forum's cache is cleared by its address; with no
    // current forum that step is skipped.
    const std::string forum = ShellState::currentForumURL();
    if (!forum.empty()) ZBCacheManager::sharedInstance().ClearForumCache(forum);
    ShellState::resetCurrentForum();
    (void)core::Settings::shared().synchronize();
    // Comes last, so the crash handlers still cover the clean-up above, and only when launch was
    // asked to install them.
    if (options_.installCrashHandlers) CrashCapture::uninstall();
}

}  // namespace shell
