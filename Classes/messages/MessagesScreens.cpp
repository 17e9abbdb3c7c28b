/*
 * Gives the shell a factory for each message screen under its class name, the conversation pair
 * through registerConversationScreens; only the opened message passes its arguments on, the other
 * factories here ignoring theirs.
 */
#include "messages/MessagesScreens.h"

#include "messages/ZBConversationController.h"
#include "messages/ZBDashboardController.h"
#include "messages/ZBMPViewController.h"
#include "messages/ZBPMsController.h"
#include "shell/Screens.h"

namespace messages {

void registerScreens() {
    registerConversationScreens();
    shell::registerScreen("ZBPMsController", [](const core::Value&) { return ZBPMsController::create(); });
    shell::registerScreen("ZBMPViewController", [](const core::Value& args) { return ZBMPViewController::create(args); });
    shell::registerScreen("ZBDashboardController", [](const core::Value&) { return ZBDashboardController::create(); });
}

}  // namespace messages
