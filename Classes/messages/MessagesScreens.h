// The message screens, registered with the shell by class name:
// ZBPMsController, ZBMPViewController, ZBConversationListController,
// ZBConversationController and ZBDashboardController.
#pragma once

namespace messages {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace messages
