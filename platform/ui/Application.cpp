/*
 * Moves the application between its four states and passes events on to the delegate and the
 * notification centre. The steps build on one another: becoming active from the background goes
 * through enterForeground(), entering the background goes through resignActive(), and close()
 * chains enterBackground() and terminate(). Status strip settings are stored here first and then
 * pushed to the key window, so they hold while there is none and reach the next window that
 * becomes key. A nesting count decides whether touches are ignored.
 */
#include "ui/Application.h"

#include "core/MainQueue.h"
#include "core/Notifications.h"

namespace ui {

ApplicationDelegate::~ApplicationDelegate() = default;

Application& Application::shared() {
    // Allocated once and not freed, so tokens from ignoreInteractionEventsWhileHeld() can still
    // reach it when they are dropped late in the program's exit.
    static Application* app = new Application();
    return *app;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

void Application::launch(const core::Value& options) {
    if (launched_) return;
    // Set before the delegate runs, so a launch() called from within didFinishLaunching returns at
    // once.
    launched_ = true;
    launchOptions_ = options;
    state_ = ApplicationState::Inactive;
    // The local copy keeps the delegate alive through its own callback, even if it calls
    // setDelegate() there; the other steps do the same.
    auto keep = delegate_;
    if (keep) keep->didFinishLaunching(*this, options);
    core::NotificationCenter::shared().post(kApplicationDidFinishLaunchingNotification, this, options);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // The delegate hears willEnterForeground, with the state at Inactive, before didBecomeActive.
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    auto keep = delegate_;
    if (keep) keep->didBecomeActive(*this);
    core::NotificationCenter::shared().post(kApplicationDidBecomeActiveNotification, this);
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    // Touches in progress are cancelled first, so the delegate saves or pauses with no gesture
    // half done.
    for (Window* w : Window::allWindows()) w->cancelAllTouches();
    auto keep = delegate_;
    if (keep) keep->willResignActive(*this);
    core::NotificationCenter::shared().post(kApplicationWillResignActiveNotification, this);
    // Changed last: the delegate and the observers still read Active while they handle the
    // resignation.
    state_ = ApplicationState::Inactive;
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background || state_ == ApplicationState::NotRunning) return;
    // Does nothing when already inactive, so willResignActive is sent just for a step down from
    // Active.
    resignActive();
    state_ = ApplicationState::Background;
    auto keep = delegate_;
    if (keep) keep->didEnterBackground(*this);
    core::NotificationCenter::shared().post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    auto keep = delegate_;
    if (keep) keep->willEnterForeground(*this);
    core::NotificationCenter::shared().post(kApplicationWillEnterForegroundNotification, this);
}

void Application::terminate() {
    if (state_ == ApplicationState::NotRunning && !launched_) return;
    if (state_ == ApplicationState::Active) resignActive();
    auto keep = delegate_;
    if (keep) keep->willTerminate(*this);
    core::NotificationCenter::shared().post(kApplicationWillTerminateNotification, this);
    state_ = ApplicationState::NotRunning;
    // Cleared so that a later launch() runs in full again.
    launched_ = false;
    // Without a running loop, as when a test calls this directly, there is nothing to stop.
    if (core::MainQueue::shared().loopDepth() > 0) core::MainQueue::shared().stop();
}

void Application::close() {
    if (state_ == ApplicationState::NotRunning) return;
    // From Active the delegate hears willResignActive, didEnterBackground, then willTerminate;
    // from Background just the last.
    enterBackground();
    terminate();
}

void Application::receiveMemoryWarning() {
    auto keep = delegate_;
    if (keep) keep->didReceiveMemoryWarning(*this);
    core::NotificationCenter::shared().post(kApplicationDidReceiveMemoryWarningNotification, this);
}

void Application::openURL(const std::string& url) {
    auto keep = delegate_;
    if (keep) keep->openURL(*this, url);
}

void Application::receiveRemoteNotification(const core::Value& payload) {
    auto keep = delegate_;
    if (keep) keep->didReceiveRemoteNotification(*this, payload);
}

Window* Application::keyWindow() const { return keyWindow_; }

void Application::setKeyWindow(Window* window) {
    if (window == keyWindow_) return;
    keyWindow_ = window;
    // A new key window takes over the stored settings; clearing the key window leaves them stored
    // for the next one.
    if (window) {
        StatusBar& bar = window->statusBar();
        bar.setStyle(statusStyle_);
        bar.setStripHidden(statusHidden_);
        bar.setNetworkActivityIndicatorVisible(activity_);
    }
}

StatusBarStyle Application::statusBarStyle() const { return statusStyle_; }

void Application::setStatusBarStyle(StatusBarStyle style, bool animated) {
    statusStyle_ = style;
    if (keyWindow_) keyWindow_->statusBar().setStyle(style, animated);
}

bool Application::isStatusBarHidden() const { return statusHidden_; }

void Application::setStatusBarHidden(bool hidden, bool animated) {
    statusHidden_ = hidden;
    if (keyWindow_) keyWindow_->statusBar().setStripHidden(hidden, animated);
}

Rect Application::statusBarFrame() const {
    if (!keyWindow_) return Rect();
    return keyWindow_->statusBar().stripFrame();
}

int Application::statusBarOrientation() const { return keyWindow_ ? keyWindow_->orientation() : 1; }

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    activity_ = visible;
    if (keyWindow_) keyWindow_->statusBar().setNetworkActivityIndicatorVisible(visible);
}

bool Application::isNetworkActivityIndicatorVisible() const { return activity_; }

void Application::beginIgnoringInteractionEvents() { ++ignoring_; }

void Application::endIgnoringInteractionEvents() {
    // A surplus end is ignored, so the count stays at zero or above and a later begin still takes
    // effect.
    if (ignoring_ > 0) --ignoring_;
}

// The pointer owns nothing; its deleter does the work by lowering the count. With two tokens held
// the count is 2, and touches return when both are gone.
std::shared_ptr<const void> Application::ignoreInteractionEventsWhileHeld() {
    beginIgnoringInteractionEvents();
    // The application is never destroyed.
    return std::shared_ptr<const void>(this, [](Application* app) { app->endIgnoringInteractionEvents(); });
}

void Application::resetForTesting() {
    delegate_.reset();
    state_ = ApplicationState::NotRunning;
    launchOptions_ = core::Value();
    launched_ = false;
    keyWindow_ = nullptr;
    ignoring_ = 0;
    statusStyle_ = StatusBarStyle::Default;
    statusHidden_ = false;
    activity_ = false;
}

}  // namespace ui
