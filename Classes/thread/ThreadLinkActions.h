// Acting on a routed link (threadpage::routeLink) from a screen that shows
// posts: the thread page and the full-post viewer share this one road.
//
// A topic or a post of the current forum opens the thread page, a sub-forum
// its forum screen, a member's profile link the profile (only when logged in;
// otherwise nothing happens), and everything else goes to the shell's one
// link opener, which opens web and mail addresses only.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "thread/LinkRouter.h"
#include "toolkit/loading/KXNavigator.h"
#include "ui/Event.h"

namespace ui {
class View;
class ViewController;
}

namespace threadpage {

struct LinkActionContext {
    // The showing screen is read-only or was opened from a notification: the
    // pages opened from it are too.
    bool readOnly = false;
    // The link was long-pressed (the opener asks what to do with it).
    bool longPress = false;
    // Whether the user is logged in to the forum (null: not logged in).
    std::function<bool()> loggedIn;
    // The forum address of the showing screen; "" for the shell's current one.
    std::string forumURL;
};

enum class LinkAction { Thread, Post, Forum, Profile, NotLoggedIn, Opener, Nothing };

// Acts on `route` from `screen` (which must be on a navigation stack);
// answers what it did.
LinkAction actOnRoute(ui::ViewController& screen, const Route& route, const LinkActionContext& context);

// Routes the address with the current forum's context (`fullPostViewer`: the
// viewer's reading) and acts on it.
LinkAction openLinkInThread(ui::ViewController& screen, const std::string& address, const LinkActionContext& context,
                            bool fullPostViewer = false);

// Opens the mail composer for `address`; without a mail account an alert
// says so (over `host` when no window takes it).
void openMailAddress(const std::string& address, ui::View* host);

// The shared navigator hands the links of a screen's text to `delegate` while
// the screen shows: every address maps to the web screen, so each link comes
// to the delegate, which routes it; the navigator keeps what it loads
// (persistence mode 2) and, with `shakeToReload`, reloads on a shake.
void routeNavigatorLinksTo(const std::shared_ptr<KXNavigatorDelegate>& delegate, bool shakeToReload);

// Whether a touch began on a link of a styled text (the label has taken it
// as pressed). The label opens the link when the touch ends, before the row
// under it sees the end; a screen uses this to keep that row unchosen,
// whatever the link does (some, like mailto:, go to the desktop without the
// navigator's delegate hearing of them).
bool touchBeganOnLink(const ui::TouchList& touches);

// The navigator's delegate for links in a screen's styled text: a tapped or
// held link goes to `openLink` (with the long-press mark), an e-mail address
// to `openEmail`; the navigator presents nothing itself. The screen owns it
// (the navigator keeps it weakly), so the calls never outlive the screen.
class TextLinkDelegate : public KXNavigatorDelegate {
public:
    using OpenLink = std::function<void(const std::string& address, bool longPress)>;
    using OpenEmail = std::function<void(const std::string& address)>;
    TextLinkDelegate(OpenLink openLink, OpenEmail openEmail)
        : openLink_(std::move(openLink)), openEmail_(std::move(openEmail)) {}
    bool navigatorWillOpenURLInViewController(KXNavigator&, const std::string& url,
                                              const ui::ViewControllerPtr&) override {
        if (!url.empty()) openLink_(url, false);
        return true;
    }
    void navigatorWillOpenLongPress(KXNavigator&, const std::string& url) override {
        if (!url.empty()) openLink_(url, true);
    }
    void navigatorWillOpenEmail(KXNavigator&, const std::string& address) override { openEmail_(address); }

private:
    OpenLink openLink_;
    OpenEmail openEmail_;
};

}  // namespace threadpage
