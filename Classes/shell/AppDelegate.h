// The application delegate: the life of the process (launch, first
// activation, later activations, termination), the network check with its
// retry screen, the top-level tab bar, the forum's tab set, leaving a forum,
// and the shared housekeeping of settings families, forum history and saved
// accounts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Value.h"
#include "shell/AppSettings.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace core {
class Settings;
}
namespace ui {
class Button;
class NavigationController;
class TabBarController;
class ViewController;
class Window;
}  // namespace ui

namespace shell {

class GCPINViewController;
class GCPINViewControllerDelegate;

inline constexpr int kRetryScreenTag = 9987;
inline constexpr int kRetryButtonTag = 9988;
inline constexpr int kSpinnerTag = 9995;
inline constexpr int kCrashReportAlertTag = 4096;
inline constexpr int kUpdateAppAlertTag = 103;
// Said once per run when the disk refuses a write of the settings or caches.
inline constexpr int kStorageRefusedAlertTag = 105;
inline constexpr const char* kStorageRefusedTitle = "Changes Cannot Be Saved";
inline constexpr const char* kStorageRefusedMessage =
    "The disk is full or read-only. Zubrik goes on with what it holds in memory, but changes made now are lost "
    "when it closes.";
// The setting holding the application's page for the update offer (no built-in value).
inline constexpr const char* kAppStorePageKey = "ZBAppStorePageAddress";

// Settings holding what the maker supplies (no built-in value).
inline constexpr const char* kCrashReportAddressKey = "ZBCrashReportAddress";
inline constexpr const char* kAnalyticsTrackingIDKey = "ZBAnalyticsTrackingID";

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::AlertViewDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    struct Options {
        // Where crash texts are written; empty: CrashCapture::defaultPath().
        std::string crashFile;
        // Off in tests that must not replace the process's handlers.
        bool installCrashHandlers = true;
        // Seconds before the first failed check looks again, and a Retry's wait.
        double recheckDelay = 3;
        double retrySpinnerTime = 10;
    };

    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // The delegate of the running application (null before one is set).
    static AppDelegate* shared();

    // ---- ui::ApplicationDelegate ----
    bool didFinishLaunching(ui::Application& app, const core::Value& options) override;
    void didBecomeActive(ui::Application& app) override;
    void willResignActive(ui::Application& app) override;
    void willTerminate(ui::Application& app) override;
    bool openURL(ui::Application& app, const std::string& url) override;

    // ---- ui::AlertViewDelegate: the dispatcher by tag ----
    void alertViewClickedButton(ui::AlertView& alert, int index) override;

    // ---- start-up ----
    bool isFromLaunching() const { return fromLaunching_; }
    bool isFirstCheckingNetwork() const { return firstCheckingNetwork_; }
    const DeviceInfo& device() const { return device_; }
    // The analytics tracking id read at the first activation.
    const std::string& trackingID() const { return trackingID_; }
    ui::Window* window() const;
    void clearKeychain();
    void upgradeVersion();

    // ---- network check and the top-level tab bar ----
    bool networkChecking();
    void addNetworkRetryView();
    void recheckingNetwork();
    void stopActivityIndicator();
    void reachabilityChanged();
    void entrance();
    ui::TabBarController* tabBarController() const { return tabBarController_.get(); }
    std::shared_ptr<ui::TabBarController> tabBarControllerPtr() const { return tabBarController_; }
    // The navigation controller of the selected top-level tab.
    ui::NavigationController* selectedNavigation() const;

    // ---- leaving a forum ----
    // The shell's own way out ("flash quit forum"): back to the top level.
    void backToForumDir();
    static void backToForumDir(ui::ViewController& from);
    static void logOutUser();
    static void logOutGuest();
    // The forum login for worker threads: `credentials` is [user name,
    // password]. Drops the forum's stored cookie, logs in, and on success
    // records the account for the forum that was current when the call began.
    // Answers 0 failed (also for anything but a two-element array, without a
    // call), 1 refused with the forum's message shown, 2 logged in.
    static int authorizeWithUserNameAndPassword(const core::Value& credentials);

    // ---- settings families, history and accounts ----
    static void removeSessionCache();
    static void removeForceRefreshCache();
    static void removeCategoryAndDirectoryCache();
    static void removeTopicAndThreadCache();
    static void removeImageFiles();
    static void removeLogoFiles();
    static void addForumHistory(const core::Value& record);
    static void addAccountForumIDAccountPassword(std::string_view forumURL, int64_t forumID, std::string_view account,
                                                 std::string_view password);
    // "http://" in front when there is no scheme, "/" at the end.
    static std::string normalizedForumAddress(std::string_view url);

    // The clear-on-exit flag (set by the auto refresh, read when a forum is left).
    static bool clearOnExit();
    static void setClearOnExit(bool on);

    // Test hooks: what the guarded start-up clean-up runs, by name, in order.
    using CleanupStep = std::pair<std::string, std::function<core::Status()>>;
    std::vector<CleanupStep> startupCleanupSteps();
    void setStartupCleanupStepsForTesting(std::vector<CleanupStep> steps) { cleanupOverride_ = std::move(steps); }

    // ---- resume, auto refresh and prompts ----
    void didEnterBackground(ui::Application& app) override;
    void willEnterForeground(ui::Application& app) override;
    // The body of the auto-refresh worker (runs on a worker thread).
    void AutoRefreshThread();
    // The body of the version-check worker (runs on a worker thread).
    void checkAppVersionInAnotherThread();
    void showUpdateAppOnMain();
    void showPrompt();
    // The window changed its size: the portrait flag follows, "STATUS_FRAME_CHANGED" is posted.
    void didChangeStatusBarFrame();
    // The desktop window's size chose another device kind (phone, tall phone,
    // tablet): the device facts in the settings, the layout metrics and the
    // landscape permission follow, before the screens lay out again.
    void didChangeDeviceKind(ui::DeviceKind kind, int orientation);
    // The screen the user sees (main thread).
    ui::ViewController* visibleScreen() const;
    // Resume workers still running (tests wait for none).
    static int pendingResumeWorkers();
    // Any thread: blocks, running no turn of the main loop, until no resume
    // worker runs or `timeoutSeconds` passed; true when none runs.
    static bool waitForResumeWorkers(double timeoutSeconds);

    // ---- unread counts ----
    // Fetches and stores the current forum's two unread counts (worker thread).
    static void getUnreadNumber();
    // On a worker: the counts, then the badges.
    void updateUnreadPMNumberInAnotherThread();
    // The body of one poll (worker thread): counts, badges, the announcement.
    void pollUnreadPMInAnotherThread();
    // The announcement on the current forum screen (main thread).
    void showPM(const std::string& text);
    // The badges of the forum's tab set; tabs listed only in the More list keep theirs (main thread).
    void refreshUnreadBadges(int64_t messages, int64_t subscribed);

    // ---- app lock ----
    void checkAppLock();
    void appLock();
    // A screen opened from a push notice has appeared (any thread).
    void notificationDone();
    bool pinViewValidateCode(GCPINViewController& pinView, const std::string& code);
    // The navigation controller of the PIN screen while the lock shows.
    ui::NavigationController* appLockView() const;
    // ---- push notifications ----
    // Stores the token and registers it with the push service on a worker.
    void didRegisterForRemoteNotificationsWithDeviceToken(std::string_view bytes);
    void didFailToRegisterForRemoteNotificationsWithError(const core::Error& error);
    // A push: an alert while the program is in front (`active`), else opened.
    void didReceiveRemoteNotification(const core::Value& payload, bool active);
    // Switches to the payload's forum and account and presents its screen
    // over the top-level tab bar; the state before comes back when it closes.
    void openNotification(const core::Value& payload);
    void saveCurrentState();
    void recoverCurrentState();
    static void turnOffPushInAnotherThread();

private:
    void firstActivation();
    void observeResumeNotices();
    void runStartupCleanup();
    void offerCrashReport();
    void sendCrashReport();
    void setLaunchBackground();
    void installShellHooks();
    void startPushNotifications();
    bool presentNotificationScreen(std::shared_ptr<ui::ViewController> screen);

    Options options_;
    DeviceInfo device_;
    std::string trackingID_;
    bool fromLaunching_ = false;
    bool firstCheckingNetwork_ = false;
    std::shared_ptr<ui::TabBarController> tabBarController_;
    std::shared_ptr<ui::AlertView> crashAlert_;
    std::weak_ptr<ui::Button> retryButton_;
    core::ScopedTimer recheckTimer_;
    core::ScopedTimer spinnerTimer_;
    std::vector<core::Observation> observations_;
    std::optional<core::Observation> reachabilityObservation_;
    std::optional<std::vector<CleanupStep>> cleanupOverride_;
    std::optional<core::Observation> pushDoneObservation_;
    // The navigation controller of the notification screen last presented.
    std::weak_ptr<ui::NavigationController> notificationNavigation_;
    // Owns the delayed calls and posted work of this delegate.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Resume, unread counts and the app lock.
    std::weak_ptr<ui::NavigationController> appLockView_;
    std::shared_ptr<GCPINViewControllerDelegate> pinDelegate_;
    core::ScopedTimer appLockRetry_;
    std::vector<core::Observation> resumeObservations_;
    std::shared_ptr<ui::AlertView> updateAlert_;
};

}  // namespace shell
