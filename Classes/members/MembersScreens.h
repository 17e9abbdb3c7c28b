// The member screens, registered with the shell by class name:
// ZBUserInfoController (a member's profile), ZBOnlieController (who is online)
// and the members who liked a post.
#pragma once

namespace members {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace members
