#include "members/MemberRows.h"

#include "shell/Screens.h"
#include "ui/NavigationController.h"

namespace members {

void openMemberProfile(ui::NavigationController& nav, const std::string& loginName, bool hasHiddenTabbars,
                       const core::Value& record) {
    if (loginName.empty()) return;
    core::Value args{{"isOther", true}, {"hasHiddenTabbars", hasHiddenTabbars}, {"userName", loginName}};
    if (record.isDict() && record.has("can_ban")) args.set("canBeBanned", record["can_ban"].boolValue());
    if (record.isDict() && record.has("is_ban")) args.set("isBanned", record["is_ban"].boolValue());
    nav.pushViewController(shell::makeScreen("ZBUserInfoController", args, loginName), true);
}

}  // namespace members
