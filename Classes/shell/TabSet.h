// A forum's tab set: which tabs a forum shows (by its capabilities and the
// account's rights), in the order the user saved, with the unread badges; the
// tab controller that remembers the selected tab and the order; and the push
// of the set onto a top-level tab's navigation stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "services/ForumRef.h"
#include "ui/TabBarController.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace shell {

enum class ForumTab { Dashboard, Latest, Forums, Search, Messages, Favorites, Moderation, Online };

struct ForumRights {
    bool xenForo = false;       // plugin_isXenForoForum
    bool canSearch = false;     // account_canSerach
    bool canPM = false;         // account_canPM
    bool conversation = false;  // plugin_conversation
    bool canModerate = false;   // account_canModerate
    bool modApprove = false;
    bool modDelete = false;
    bool modReport = false;

    // From the forum's configuration and its account's rights.
    static ForumRights of(const std::string& forumURL);
    bool has(ForumTab tab) const;
};

// The title a tab shows (through the display-language switch).
std::string forumTabTitle(ForumTab tab, const ForumRights& rights);

struct ForumTabOrder {
    std::vector<ForumTab> tabs;
    // The stored order after titles of present tabs it lacked were appended.
    core::Value storedOrder;
    bool storedOrderChanged = false;
};

// The tabs in the stored order (`stored`: an array of titles, or nothing for
// the default order). Every present tab the stored order lacks is appended
// and its title added to the stored order; a title that matches no tab makes
// the default order win.
ForumTabOrder orderForumTabs(const ForumRights& rights, const core::Value& stored);

// The forum's tab controller: remembers the selected tab and the tab order.
class ZBTabBarController : public ui::TabBarController, public ui::TabBarControllerDelegate {
public:
    ZBTabBarController();
    // The More list's log-off button and title (after the controller is shared).
    void setUpMoreList();
    void didSelectViewController(ui::TabBarController& tabs, ui::ViewController& controller) override;
    void didEndCustomizingViewControllers(ui::TabBarController& tabs,
                                          const std::vector<std::shared_ptr<ui::ViewController>>& controllers,
                                          bool changed) override;
    // Stores the titles of the tabs in their present order.
    void storeTabOrder();
    // Asks "Are you sure you want to logoff?"; Yes logs off and leaves.
    void logOutForum();
    void logoffAndBackToDir();
    // Only with the landscape option on (else upright only), and then as the
    // screen shown in the selected tab (or in the More list) answers.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
};

// Builds the tab set's navigation controllers for the forum, in tab order,
// badges set; every root screen belongs to that forum.
std::vector<std::shared_ptr<ui::ViewController>> prepareControllersArray(const ForumRef& forum);
// Builds the tab set of the forum just entered (the current one, bound once
// here) and pushes it onto the navigation controller.
void pushTabBarViewController(ui::NavigationController& nav);
// Puts the unread counts on an existing tab set.
void setUnreadBadges(ui::TabBarController& tabs, int64_t messages, int64_t subscribed);

}  // namespace shell
