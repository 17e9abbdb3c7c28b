// The directory's screens, registered with the shell by class name:
// ZBNetworkController (the top-level category tree), ZBNestedCategoryController
// (a category's sub-categories), ZBEntranceController (a category's forums),
// ZBSearchForumController (the Search tab), ZBAccountsViewController (the
// Accounts tab) and the identity screens the settings open
// (ZBLoginIDViewController, ZBChangeIDPasswordViewController).
//
// The category tree and the forum lists are list screens on the list frame
// (lists::ListScreenFrame): screen-local notices, tables off while a load
// runs, the pull gestures and the load-more footer, the layout per orientation.
// The settings pages use this folder for the identity screens; nothing below it
// uses it.
#pragma once

namespace directory {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace directory
