// KXNavigator: the one object through which the toolkit opens a link.
//
// Opening an address: an address that another program opens (the URL map's
// isAppURL: a store page or a mail address) goes to the desktop through
// ui::openExternalURL; an address without a scheme gets "http://" in front,
// and one that is only "#name" the current screen's address. The delegate
// may veto the opening; the URL map then makes (or finds) the screen; the
// delegate may take the screen over, otherwise the navigator presents it
// under its root controller: pushed on a navigation controller, selected in
// a tab bar, presented modally, or shown as a popup over its parent —
// below the screen of the pattern's parent URL when there is one. A shared
// screen already on show is brought to the front instead.
//
// References that are no addresses (a user name, a post or topic id, an
// e-mail address, a long-pressed link) only go to the delegate.
//
// When persistenceMode is not 0, the open screens are saved in the settings
// store ("KXNavigatorHistory", "KXNavigatorHistoryTime",
// "KXNavigatorHistoryImportant") when the application terminates, and
// restoreViewControllers can open them again.
//
// Made on first use and never destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "toolkit/loading/KXURLMap.h"
#include "ui/Window.h"

namespace ui {
class NavigationController;
}

class KXNavigator;

// Every operation is optional: the defaults are what a delegate that does
// not answer it gives.
class KXNavigatorDelegate {
public:
    virtual ~KXNavigatorDelegate();
    // Before the map is asked for any address that stays in the program; false stops the opening.
    virtual bool navigatorShouldOpenURL(KXNavigator& navigator, const std::string& url) { return true; }
    // A screen was made for the address. Answer true to take it over: the
    // navigator then presents nothing. Also told (with null) before an
    // address that no pattern maps is handed to the desktop (opensExternalURLs).
    virtual bool navigatorWillOpenURLInViewController(KXNavigator& navigator, const std::string& url,
                                                      const ui::ViewControllerPtr& controller) {
        return false;
    }
    virtual void navigatorWillOpenUserInfo(KXNavigator& navigator, const std::string& userName) {}
    virtual void navigatorWillOpenPost(KXNavigator& navigator, const std::string& postId) {}
    virtual void navigatorWillOpenTopic(KXNavigator& navigator, const std::string& topicId) {}
    virtual void navigatorWillOpenEmail(KXNavigator& navigator, const std::string& address) {}
    virtual void navigatorWillOpenLongPress(KXNavigator& navigator, const std::string& url) {}
};

// The window the navigator makes when the application has none: a shake
// reloads the visible screen while supportsShakeToReload is on.
class KXNavigatorWindow : public ui::Window {
public:
    using ui::Window::Window;
    void motionBegan(ui::Motion motion, const ui::Event& event) override;
};

class KXNavigator {
public:
    static constexpr const char* kHistoryKey = "KXNavigatorHistory";
    static constexpr const char* kHistoryTimeKey = "KXNavigatorHistoryTime";
    static constexpr const char* kHistoryImportantKey = "KXNavigatorHistoryImportant";

    // The single navigator, made on first use.
    static KXNavigator& navigator();
    // The navigator when it was made already; null before.
    static KXNavigator* existingNavigator();

    KXNavigator(const KXNavigator&) = delete;
    KXNavigator& operator=(const KXNavigator&) = delete;

    // ---- front screens ----
    // A tab bar controller's selected controller (or its first), a
    // navigation controller's top one, else the controller; then the same for
    // whatever that presents modally.
    ui::ViewControllerPtr frontViewControllerForController(const ui::ViewControllerPtr& controller);
    // The root's selected tab for a tab bar root, the root for a navigation root, else null.
    ui::ViewControllerPtr frontNavigationController();
    ui::ViewControllerPtr frontViewController();

    // ---- presenting ----
    // Keeps the controller as root and shows it in window().
    void setRootViewController(ui::ViewControllerPtr controller);
    const ui::ViewControllerPtr& rootViewController() const { return root_; }
    ui::ViewControllerPtr parentForControllerParent(const ui::ViewControllerPtr& controller,
                                                    std::string_view parentURL);
    void presentPopupControllerParentAnimated(const ui::ViewControllerPtr& controller,
                                              const ui::ViewControllerPtr& parent, bool animated);
    void presentModalControllerParentAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                        const ui::ViewControllerPtr& parent, bool animated,
                                                        int transition);
    // Answers true when the screen was newly shown.
    bool presentControllerParentModeAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                       const ui::ViewControllerPtr& parent, int32_t mode,
                                                       bool animated, int transition);
    bool presentControllerParentWithPatternAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                              std::string_view parentURL,
                                                              const KXURLNavigatorPatternPtr& pattern, bool animated,
                                                              int transition);

    // ---- opening ----
    // The full form: address (empty: nothing), parent address (empty: none),
    // query and saved state (null: none), animation, transition number (0:
    // the pattern's), and whether a delay runs while the screen opens.
    // Answers the screen, or null.
    ui::ViewControllerPtr openURLParentQueryStateAnimatedTransitionWithDelay(std::string_view url,
                                                                             std::string_view parentURL,
                                                                             const KXURLQuery* query,
                                                                             const core::Value* state, bool animated,
                                                                             int transition, bool withDelay);
    ui::ViewControllerPtr openURLAnimated(std::string_view url, bool animated);
    ui::ViewControllerPtr openURLAnimatedTransition(std::string_view url, bool animated, int transition);
    ui::ViewControllerPtr openURLParentAnimated(std::string_view url, std::string_view parentURL, bool animated);
    ui::ViewControllerPtr openURLQueryAnimated(std::string_view url, const KXURLQuery* query, bool animated);
    ui::ViewControllerPtr openURLParentQueryAnimated(std::string_view url, std::string_view parentURL,
                                                     const KXURLQuery* query, bool animated);
    ui::ViewControllerPtr openURLParentQueryAnimatedTransition(std::string_view url, std::string_view parentURL,
                                                               const KXURLQuery* query, bool animated, int transition);
    ui::ViewControllerPtr openURLParentQueryAnimatedTransitionWithDelay(std::string_view url,
                                                                        std::string_view parentURL,
                                                                        const KXURLQuery* query, bool animated,
                                                                        int transition, bool withDelay);
    // Opens each, not animated; answers the last screen (null for none).
    ui::ViewControllerPtr openURLs(const std::vector<std::string>& urls);
    // References that only go to the delegate.
    void openUserInfo(const std::string& userName);
    void openPost(const std::string& postId);
    void openTopic(const std::string& topicId);
    void openEmail(const std::string& address);
    void openLongPressURL(const std::string& url);

    // The screen for an address. An address with "#" runs its fragment on the
    // screen of the part before it (the visible screen when that is the
    // current address) and answers what that made, else that screen.
    ui::ViewControllerPtr viewControllerForURLQueryPattern(std::string_view url, const KXURLQuery* query,
                                                           KXURLNavigatorPatternPtr* pattern);
    ui::ViewControllerPtr viewControllerForURL(std::string_view url) {
        return viewControllerForURLQueryPattern(url, nullptr, nullptr);
    }
    ui::ViewControllerPtr viewControllerForURLQuery(std::string_view url, const KXURLQuery* query) {
        return viewControllerForURLQueryPattern(url, query, nullptr);
    }

    // ---- the screens on show ----
    // From the root through modal controllers and each container's top child.
    ui::ViewControllerPtr topViewController();
    // The same, through an active search's results controller where there is one.
    ui::ViewControllerPtr visibleViewController();
    // The top screen's navigator URL; setURL opens an address, animated.
    std::optional<std::string> URL();
    void setURL(std::string_view url);

    // ---- delays ----
    bool isDelayed() const { return delayCount_ > 0; }
    void beginDelay();
    // At the last end, the screens made meanwhile hear delayDidEnd.
    void endDelay();
    void cancelDelay();

    // ---- saving and restoring the open screens ----
    void persistViewControllers();
    ui::ViewControllerPtr restoreViewControllers();
    void persistControllerPath(const ui::ViewControllerPtr& controller, core::Value& path);
    void removeAllViewControllers();
    // The keys from the root down to a controller ("0/1"), innermost first; nothing for no controller.
    std::optional<std::string> pathForObject(const ui::ViewController* controller);
    ui::ViewControllerPtr objectForPath(std::string_view path);
    void resetDefaults();

    // A shake: the visible screen reloads when it has a model.
    void reload();

    // ---- properties ----
    std::shared_ptr<KXNavigatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXNavigatorDelegate> delegate) { delegate_ = std::move(delegate); }
    KXURLMap& URLMap() { return *URLMap_; }
    // The kept window; else the key window (kept); else a new navigator window, made key.
    std::shared_ptr<ui::Window> window();
    // The navigator does not keep a window it did not make alive.
    void setWindow(std::shared_ptr<ui::Window> window);
    double persistenceExpirationAge() const { return persistenceExpirationAge_; }
    void setPersistenceExpirationAge(double age) { persistenceExpirationAge_ = age; }
    int persistenceMode() const { return persistenceMode_; }
    void setPersistenceMode(int mode) { persistenceMode_ = mode; }
    bool supportsShakeToReload() const { return supportsShakeToReload_; }
    void setSupportsShakeToReload(bool on) { supportsShakeToReload_ = on; }
    bool opensExternalURLs() const { return opensExternalURLs_; }
    void setOpensExternalURLs(bool on) { opensExternalURLs_ = on; }

    // Tests: back to a fresh navigator (no root, window, delegate, delay,
    // patterns or kept objects; settings as at creation).
    void resetForTesting();

private:
    KXNavigator();
    ~KXNavigator();
    void applicationWillTerminateNotification();
    void openOutside(const std::string& url);

    std::weak_ptr<KXNavigatorDelegate> delegate_;
    std::unique_ptr<KXURLMap> URLMap_;
    std::weak_ptr<ui::Window> window_;
    std::shared_ptr<ui::Window> ownWindow_;
    ui::ViewControllerPtr root_;
    std::vector<ui::ViewControllerPtr> delayedControllers_;
    int persistenceMode_ = 0;
    double persistenceExpirationAge_ = 0;
    uint8_t delayCount_ = 0;
    bool supportsShakeToReload_ = false;
    bool opensExternalURLs_ = false;
    core::Observation terminateObservation_;
};

// One operation of the single navigator each (styled-text links, table rows, photo views).
ui::ViewControllerPtr KXNavigatorOpenURL(std::string_view url);
void KXNavigatorOpenUserInfo(const std::string& userName);
void KXNavigatorOpenPost(const std::string& postId);
void KXNavigatorOpenTopic(const std::string& topicId);
void KXNavigatorOpenEmail(const std::string& address);
void KXNavigatorOpenLongPressURL(const std::string& url);
