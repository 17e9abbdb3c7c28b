// What the member lists share: their table and opening a member's profile.
#pragma once

#include <memory>
#include <string>

#include "core/Value.h"

namespace ui {
class NavigationController;
}
namespace shell {
class ZBTableView;
}
namespace lists {
class ListScreenFrame;
}

namespace members {


// Pushes the profile of `loginName` (nothing for an empty name): the name as
// its "userName" argument, ZBUserInfoController by name as another
// member's profile, with the record's can_ban and is_ban when it has them.
// The list's table in the screen's view (made in loadView): the list frame,
// the list colours, the screen as data source and delegate.
std::shared_ptr<shell::ZBTableView> addMemberTable(lists::ListScreenFrame& screen, int tag);
// The table forgets the screen (from the screen's destructor).
void detachMemberTable(shell::ZBTableView* table);

void openMemberProfile(ui::NavigationController& nav, const std::string& loginName, bool hasHiddenTabbars,
                       const core::Value& record = {});

}  // namespace members
