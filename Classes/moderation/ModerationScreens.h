// The moderation screens the shell makes by class name.
#pragma once

namespace moderation {

// Registers ZBModerationController (the forum's "Moderation" tab) with the
// shell. Main thread, at start.
void registerScreens();

}  // namespace moderation
