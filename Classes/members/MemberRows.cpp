/*
 * Packs a member's name and ban details into screen arguments, then pushes the profile screen made
 * from them.
 */
#include "members/MemberRows.h"

#include "services/Records.h"
#include "shell/Screens.h"
#include "ui/NavigationController.h"

namespace members {

void openMemberProfile(ui::NavigationController& nav, const std::string& loginName, bool hasHiddenTabbars,
                       const core::Value& record) {
    if (loginName.empty()) return;
    core::Value args{{"isOther", true}, {"hasHiddenTabbars", hasHiddenTabbars}, {"userName", loginName}};
    const records::MemberRecord member(record);
    // Each ban argument is set only when the record gives a value, so a false stays distinct from
    // an unknown.
    if (const std::optional<bool> right = member.banRight()) args.set("canBeBanned", *right);
    if (const std::optional<bool> mark = member.banMark()) args.set("isBanned", *mark);
    nav.pushViewController(shell::makeScreen("ZBUserInfoController", args, loginName), true);
}

}  // namespace members
