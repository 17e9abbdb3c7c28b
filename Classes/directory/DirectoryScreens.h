// The directory's screens, registered with the shell by class name:
// ZBNetworkController (the top-level category tree), ZBNestedCategoryController
// (a category's sub-categories), ZBEntranceController (a category's forums),
// ZBSearchForumController (the Search tab), ZBAccountsViewController (the
// Accounts tab) and the identity screens the settings open
// (ZBLoginIDViewController, ZBChangeIDPasswordViewController).
#pragma once

namespace directory {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace directory
