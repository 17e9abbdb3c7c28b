// The moderation screens the shell makes by class name.
#pragma once

namespace moderation {

// Registers ZBModerationController (the forum's "Moderation" tab) with the
// shell and installs the dialogs below. Main thread, at start.
void registerScreens();

// Installs the makers of the delete dialog (ZBThreadDeleteController) and the
// move picker (ZBMoveController) that the lists open (moderation/ModerationDialogs.h).
void installDialogs();

}  // namespace moderation
