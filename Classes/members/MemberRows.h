// What the member lists share: opening a member's profile.
#pragma once

#include <memory>
#include <string>

#include "core/Value.h"

namespace ui {
class NavigationController;
}

namespace members {

// Pushes the profile of `loginName` (nothing for an empty name): the name as
// its "userName" argument, ZBUserInfoController by name as another
// member's profile, with the record's can_ban and is_ban when it has them.
void openMemberProfile(ui::NavigationController& nav, const std::string& loginName, bool hasHiddenTabbars,
                       const core::Value& record = {});

}  // namespace members
