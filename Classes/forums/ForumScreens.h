// The forum list screens, registered with the shell by class name.
#pragma once

namespace forums {

// Registers ZBCategoriesController, ZBForumsController, ZBSubForumsController,
// ZBGuestViewController and ZBLoginController (main thread, at start).
void registerScreens();

}  // namespace forums
