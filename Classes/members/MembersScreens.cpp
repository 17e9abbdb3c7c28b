/*
 * Gives the shell factories for the member screens by name: the online list ignores its arguments,
 * the likers' screen is built from the "list" entry of its own.
 */
#include "members/MembersScreens.h"

#include "members/ZBOnlieController.h"
#include "members/ZBPostLikeUserList.h"
#include "members/ZBUserInfoController.h"
#include "shell/Screens.h"

namespace members {

void registerScreens() {
    registerProfileScreen();
    shell::registerScreen("ZBOnlieController", [](const core::Value&) { return ZBOnlieController::create(); });
    shell::registerScreen("ZBPostLikeUserList",
                          [](const core::Value& args) { return ZBPostLikeUserList::initWithArrayList(args["list"]); });
}

}  // namespace members
