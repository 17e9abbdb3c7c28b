// The guest screen: the first screen of a forum entered without a stored
// password. It checks whether the forum admits guests (the configuration is
// read or fetched on a worker), shows the tree to a guest as the forum index
// does (link forums stay in the by-name list), offers Login, Register and
// Open in Browser, opens the login form by itself once when guests see
// nothing, and goes on to the forum's tab set after a login.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "forums/ForumTreeScreen.h"

namespace ui {
class Toolbar;
class Label;
}  // namespace ui

namespace forums {

// The registration address: the forum address without a trailing
// "plugins/kurmatsel/", followed by `reg_url` (on a Kunena forum whose
// reg_url has at most 2 characters, its registration page), one trailing ";"
// dropped.
std::string guestRegistrationAddress(const std::string& forumURL, const core::Value& config, bool kunena);
// What the browser may open: an http or https address unchanged, an address
// without a scheme with "http://" in front; nothing for any other scheme.
std::optional<std::string> guestBrowserAddress(const std::string& address);

class ZBGuestViewController : public ForumTreeScreen {
public:
    static constexpr int kToolbarTag = 9969;
    static constexpr int kStatusLabelTag = 9961;
    // Room between the table's header and the status label.
    static constexpr double kStatusLabelGap = 10;
    static constexpr double kToolbarHeight = 49;

    static std::shared_ptr<ZBGuestViewController> create();
    ZBGuestViewController();
    ~ZBGuestViewController() override;

    bool isFirstTimeLoaded() const { return firstTimeLoad_; }
    bool noForumVisibleForGuest() const { return noForumVisibleForGuest_; }
    bool isCheckingStatus() const { return checkingStatus_; }
    ui::Toolbar* toolbar() const { return toolbar_.get(); }
    // The status label's text ("" when none shows).
    std::string statusText() const;

    void resetLoadedFlags() override;
    void refreshContent() override;
    // The status check: the stored configuration, else get_config on a worker.
    void checkForumStatus();
    void addToolBarItems();
    void loginWithNoAccount();
    void login();
    void presentLoginView();
    void openSafariToRegister();
    void openSafari();
    void backToForumDir();
    // The registration address found by the status check (else the stored one).
    std::string registrationAddress() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    void fetchFinished(const std::optional<core::Error>& error, std::optional<ForumLists> built) override;
    std::string loadingText() const override;
    bool showsSubscriptionMarks() const override;
    // Sideways the tables keep the toolbar's height free below them.
    ui::Rect tablesFrame() const override;
    // The toolbar and the status text placed for the new orientation.
    void listsLaidOut() override;

private:
    void statusChecked(const core::Value& config);
    void showStatus(const std::string& text);
    void removeStatus();
    void pushInLoginViewDelayed();
    void setNavigationBar();

    bool firstTimeLoad_ = false;
    bool noForumVisibleForGuest_ = false;
    bool oneTimePresentLoginView_ = true;
    bool checkingStatus_ = false;
    std::string regURL_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    // Whether the toolbar's items were made with Register; none yet.
    std::optional<bool> toolbarWithRegister_;
    core::ScopedTimer pushTimer_;
};

}  // namespace forums
