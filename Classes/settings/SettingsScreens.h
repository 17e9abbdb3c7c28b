// The settings screens, registered with the shell by class name:
// ZBSettingsController (the root) and ZBSettingsOptionController (an option
// page) and the pages they push.
#pragma once

namespace settings {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace settings
