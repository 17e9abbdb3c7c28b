// The screens the shell places in its tab bars. Each belongs to the part of
// the program that fills it; until then it is a titled screen of its own class
// whose view names it in view-tree dumps.
#pragma once

#include <memory>
#include <string>

#include "ui/View.h"
#include "ui/ViewController.h"

namespace shell {

// The root view of a screen: describes itself with the screen's class name.
class ScreenView : public ui::View {
public:
    ScreenView(const ui::Rect& frame, std::string screenName);
    const std::string& screenName() const { return screenName_; }
    std::string describe() const override;

private:
    std::string screenName_;
};

// A screen with a class name, a title (shown in its navigation bar and on its
// tab item, through the display-language switch) and a white view.
class NamedScreen : public ui::ViewController {
public:
    NamedScreen(std::string className, std::string title);
    const std::string& className() const { return className_; }
    void loadView() override;

private:
    std::string className_;
};

#define ZB_SHELL_SCREEN(Name, Title)                              \
    class Name : public NamedScreen {                             \
    public:                                                       \
        Name() : NamedScreen(#Name, Title) {}                     \
    }

// Top-level tabs.
ZB_SHELL_SCREEN(ZBNetworkController, "Directory");
ZB_SHELL_SCREEN(ZBSearchForumController, "Search");
ZB_SHELL_SCREEN(ZBAccountsViewController, "Accounts");
ZB_SHELL_SCREEN(ZBSettingsController, "Settings");
// A forum's tabs.
ZB_SHELL_SCREEN(ZBDashboardController, "Dashboard");
ZB_SHELL_SCREEN(ZBLatestController, "Latest");
ZB_SHELL_SCREEN(ZBCategoriesController, "Forum");
ZB_SHELL_SCREEN(ZBNewSearchController, "Search");
ZB_SHELL_SCREEN(ZBConversationListController, "Convos");
ZB_SHELL_SCREEN(ZBPMsController, "Messages");
ZB_SHELL_SCREEN(ZBSubscribedController, "Favorites");
ZB_SHELL_SCREEN(ZBModerationController, "Moderation");
ZB_SHELL_SCREEN(ZBOnlieController, "People");
ZB_SHELL_SCREEN(ZBUserInfoController, "Profile");
// Screens a forum opens.
ZB_SHELL_SCREEN(ZBGuestViewController, "Guest");
ZB_SHELL_SCREEN(ZBLoginController, "Login");

#undef ZB_SHELL_SCREEN

// A sub-forum list, sub-forum page or topic list opened from a forum node.
class ZBForumNodeScreen : public NamedScreen {
public:
    ZBForumNodeScreen(std::string className, std::string title, int64_t forumID)
        : NamedScreen(std::move(className), std::move(title)), forumID_(forumID) {}
    int64_t forumID() const { return forumID_; }

private:
    int64_t forumID_;
};

// A navigation controller around a root screen; its tab item is the root's.
std::shared_ptr<ui::NavigationController> navigationFor(std::shared_ptr<ui::ViewController> root);

}  // namespace shell
