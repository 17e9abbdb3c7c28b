// The application: its life (launch, active, background, terminate, memory
// warnings), its delegate, its windows and the status strip settings, and the
// end of the responder chain.
//
// Life: launch() calls the delegate's didFinishLaunching with the launch
// options; the backend then makes the application active. Losing the focus
// resigns active; minimising (or hiding) resigns and enters the background;
// restoring enters the foreground and becomes active again; closing the window
// (or stop) terminates. Each step calls the delegate and posts its
// notification (object: the application) after the delegate ran, as the
// platform does. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "ui/Responder.h"
#include "ui/Window.h"

namespace ui {

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ui.ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ui.ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActiveNotification = "ui.ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ui.ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ui.ApplicationWillEnterForeground";
inline constexpr const char* kApplicationWillTerminateNotification = "ui.ApplicationWillTerminate";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "ui.ApplicationDidReceiveMemoryWarning";
// userInfo {"orientation": new, "previous": old}.
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "ui.ApplicationDidChangeStatusBarOrientation";

// Launch option keys (the options are a dictionary Value).
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "remoteNotification";
inline constexpr const char* kLaunchOptionsURLKey = "url";

enum class ApplicationState { NotRunning, Inactive, Active, Background };

class Application;

// What the program's shell implements; every call has an empty default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate();
    // After the main window exists; false is noted but changes nothing.
    virtual bool didFinishLaunching(Application& app, const core::Value& options) { return true; }
    virtual void didBecomeActive(Application& app) {}
    virtual void willResignActive(Application& app) {}
    virtual void didEnterBackground(Application& app) {}
    virtual void willEnterForeground(Application& app) {}
    virtual void willTerminate(Application& app) {}
    virtual void didReceiveMemoryWarning(Application& app) {}
    // An address handed to the running program (command line or local socket).
    virtual bool openURL(Application& app, const std::string& url) { return false; }
    // A push payload handed to the running program.
    virtual void didReceiveRemoteNotification(Application& app, const core::Value& payload) {}
};

class Application : public Responder {
public:
    // The program's application, created at first use.
    static Application& shared();

    // The delegate (kept alive by the application).
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    ApplicationDelegate* delegate() const { return delegate_.get(); }

    ApplicationState state() const { return state_; }
    const core::Value& launchOptions() const { return launchOptions_; }

    // ---- life (backends and tests drive these) ----
    // Calls didFinishLaunching (once; later calls do nothing) and posts its notice.
    void launch(const core::Value& options = {});
    // Each does nothing when the state already is where it leads.
    void becomeActive();
    void resignActive();
    void enterBackground();   // resigns first when active
    void enterForeground();   // to inactive; becomeActive follows
    // willTerminate and its notice, then the main queue's loop is asked to stop.
    void terminate();
    // The user closed the window or quit (Ctrl+Q, Ctrl+W): the program saves
    // what it saves on going to the background (enterBackground), then
    // terminates. Does nothing once terminated.
    void close();
    void receiveMemoryWarning();
    void openURL(const std::string& url);
    void receiveRemoteNotification(const core::Value& payload);

    // ---- windows ----
    Window* keyWindow() const;
    void setKeyWindow(Window* window);
    std::vector<Window*> windows() const { return Window::allWindows(); }

    // ---- status strip (of the key window) ----
    StatusBarStyle statusBarStyle() const;
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden, bool animated = false);
    Rect statusBarFrame() const;
    int statusBarOrientation() const;
    // The spinner in the strip; the shell wires it to the network layer's count.
    void setNetworkActivityIndicatorVisible(bool visible);
    bool isNetworkActivityIndicatorVisible() const;

    // While on, touches are dropped (an animated transition in progress); nests.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    // Begins ignoring and answers a token that ends it when its last copy is
    // dropped. A transition keeps it in its completion: a completion dropped
    // unrun (its owner died) then does not leave the touches switched off.
    std::shared_ptr<const void> ignoreInteractionEventsWhileHeld();

    // Back to a fresh, not-running application without delegate (tests).
    void resetForTesting();

    Responder* nextResponder() const override { return nullptr; }

private:
    Application() = default;
    void setState(ApplicationState s);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::NotRunning;
    core::Value launchOptions_;
    bool launched_ = false;
    Window* keyWindow_ = nullptr;
    int ignoring_ = 0;
    // Settings kept for windows made later.
    StatusBarStyle statusStyle_ = StatusBarStyle::Default;
    bool statusHidden_ = false;
    bool activity_ = false;
    friend class Window;
};

}  // namespace ui
