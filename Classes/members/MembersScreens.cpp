#include "members/MembersScreens.h"

#include "members/ZBUserInfoController.h"
#include "shell/Screens.h"

namespace members {

void registerScreens() { registerProfileScreen(); }

}  // namespace members
