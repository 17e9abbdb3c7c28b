// The application shell's process-wide state that the services read, and the
// shell operations they call.
//
// The services sit below the shell: they never include a screen's header.
// What they need of the shell is here: plain values (the current forum, the
// user agent, switches, screen sizes) and hooks that the shell fills in when it
// starts (pushing the forum's tab set, presenting the login form, ...). Until a
// hook is set it does nothing and answers nothing.
//
// Everything here may be used from any thread: values are guarded by one mutex,
// and a hook is copied under it and then called without it (so a hook may read
// or change this state). Hooks that touch views are called on the main thread
// by their callers, as the shell's operations require.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace ui {
class ViewController;
}

namespace ShellState {

// ---- current forum -----------------------------------------------------------

struct CurrentForum {
    std::string url;       // the connector base address, ending with "/"; "" outside a forum
    std::string name;      // the forum's display name
    std::string label;     // "Forum-%@" with the directory id; "" outside a forum
    int64_t forumID = 0;   // the directory forum id; 0 outside a forum
};

CurrentForum currentForum();
std::string currentForumURL();
std::string currentForumName();
std::string currentForumLabel();
int64_t currentForumID();
// Set by the directory and account screens (and an opened push notification)
// before a forum is entered. The address is normalised as a forum address
// ("http://" when it has no scheme, "/" at the end); an empty address leaves no
// forum current.
void setCurrentForum(std::string_view url, std::string_view name, int64_t forumID);
// Called when the forum is left.
void resetCurrentForum();

// ---- user agent and switches ----------------------------------------------------

// The User-Agent text of connector requests ("Zubrik" until the shell chooses one).
std::string userAgent();
void setUserAgent(std::string_view userAgent);

// Usage analytics (off until the shell reads the settings).
bool usageAnalyticsEnabled();
void setUsageAnalyticsEnabled(bool on);

// Display in English: the same switch that core::localizedText reads.
bool displayInEnglish();
void setDisplayInEnglish(bool on);

// The one-shot "push the forum's tab set without animation" flag: set when the
// forum login form closes, cleared by the forum entry before it logs in and by
// the push that honours it.
bool pushWithoutAnimation();
void setPushWithoutAnimation(bool on);
// Reads the flag and clears it in one step.
bool takePushWithoutAnimation();

// ---- screen --------------------------------------------------------------------

struct ScreenMetrics {
    int portraitWidth = 320;
    int portraitHeight = 480;
    int landscapeWidth = 480;
    int landscapeHeight = 320;
};

// Written at the first activation: tablet 768 x 1024; phone 320 x 568 on a tall
// screen, else 320 x 480; sideways the two swap.
void setDeviceMetrics(bool tablet, bool tallPhone);
ScreenMetrics screenMetrics();
// True while the interface is upright (the default).
bool isPortrait();
void setPortrait(bool portrait);
// Width and height in points for the current orientation.
int screenWidth();
int screenHeight();

// ---- AppDelegate operations the services call ---------------------------------------

// True unless the network is unreachable. Inside a forum the forum's own host is
// asked (a forum on this machine needs no network); outside, the Internet.
bool checkNetworkStatus();

// A text comes back unchanged; data is read as UTF-8, else as ISO-2022-JP;
// nothing for anything else or when neither decodes.
std::optional<std::string> getStrFromData(const core::Value& value);

// ---- hooks the shell fills in ------------------------------------------------------

using Screen = std::shared_ptr<ui::ViewController>;
// How a worker names a screen: it never holds one (a screen dies on the main
// thread only); the main thread locks it for the moment it is used.
using WeakScreen = std::weak_ptr<ui::ViewController>;

struct Hooks {
    // ModalAlert passwordForQuestion:prompt: (question, placeholder): a modal
    // prompt with a secure field; the typed text for "OK", nothing for "Cancel".
    // Called on a worker thread; the shell shows the prompt on the main thread.
    std::function<std::optional<std::string>(const std::string& question, const std::string& placeholder)>
        passwordForQuestionPrompt;
    // The forum login form presented modally over the screen (showLabel: the
    // form shows its notice label). Main thread.
    std::function<void(const Screen& screen, bool showLabel)> presentLoginController;
    // AppDelegate pushTabBarViewController: the forum's tab set pushed onto the
    // screen's navigation controller. Main thread.
    std::function<void(const Screen& screen)> pushTabBarViewController;
    // The guest browsing screen pushed onto the screen's navigation controller.
    // Main thread.
    std::function<void(const Screen& screen)> pushGuestViewController;
    // AppDelegate addAccount:forumID:account:password: records a saved account.
    std::function<void(const std::string& forumURL, int64_t forumID, const std::string& account,
                       const std::string& password)>
        addAccountForumIDAccountPassword;
    // AppDelegate removeImageFiles: removes the "TempImage" cache folder.
    std::function<void()> removeImageFiles;
    // The unread message and subscription counts shown as badges on the forum's
    // tab set ("Messages"/"Convos" and "Favorites"). Main thread.
    std::function<void(int64_t unreadMessages, int64_t unreadSubscribed)> updateUnreadBadges;
    // The "Connecting to forum..." overlay over the screen while a forum is
    // entered, and its removal. Main thread.
    std::function<void(const Screen& screen)> showActiveLabel;
    std::function<void(const Screen& screen)> hideActiveLabel;
};

// A copy of the installed hooks (empty ones do nothing).
Hooks hooks();
// Replaces every hook.
void setHooks(Hooks hooks);
// Changes some hooks in place, under the lock: editHooks([](Hooks& h) { h.x = ...; }).
void editHooks(const std::function<void(Hooks&)>& edit);

// Callers: each runs the installed hook, or does nothing / answers nothing.
std::optional<std::string> passwordForQuestionPrompt(std::string_view question, std::string_view placeholder);
void presentLoginController(const Screen& screen, bool showLabel);
void pushTabBarViewController(const Screen& screen);
void pushGuestViewController(const Screen& screen);
void addAccountForumIDAccountPassword(std::string_view forumURL, int64_t forumID, std::string_view account,
                                      std::string_view password);
void removeImageFiles();
void updateUnreadBadges(int64_t unreadMessages, int64_t unreadSubscribed);
void showActiveLabel(const Screen& screen);
void hideActiveLabel(const Screen& screen);

// Back to the state of a fresh process (tests).
void resetForTesting();

}  // namespace ShellState
