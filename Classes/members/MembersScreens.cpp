#include "members/MembersScreens.h"

#include "shell/Screens.h"

namespace members {

void registerScreens() {}

}  // namespace members
