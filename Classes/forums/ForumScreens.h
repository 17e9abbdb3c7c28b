// The forum list screens, registered with the shell by class name.
#pragma once

namespace forums {

// Registers ZBCategoriesController, ZBForumsController, ZBSubForumsController,
// ZBGuestViewController, ZBLoginController and ZBTopicsController (main
// thread, at start).
void registerScreens();

}  // namespace forums
