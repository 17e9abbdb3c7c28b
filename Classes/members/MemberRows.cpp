#include "members/MemberRows.h"

#include "core/Settings.h"
#include "lists/ListScreenFrame.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/NavigationController.h"

namespace members {

std::shared_ptr<shell::ZBTableView> addMemberTable(lists::ListScreenFrame& screen, int tag) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    screen.view()->setBackgroundColor(chrome.background);
    auto self = std::dynamic_pointer_cast<lists::ListScreenFrame>(screen.shared_from_this());
    auto table = std::make_shared<shell::ZBTableView>(screen.tablesFrame());
    table->setTag(tag);
    table->setAutoresizingMask(ui::AutoresizeNone);
    table->setBackgroundColor(chrome.background);
    table->setSeparatorColor(chrome.separator);
    table->setDataSource(self);
    table->setDelegate(self);
    screen.view()->addSubview(table);
    return table;
}

void detachMemberTable(shell::ZBTableView* table) {
    if (!table) return;
    table->setDataSource({});
    table->setDelegate({});
}

void openMemberProfile(ui::NavigationController& nav, const std::string& loginName, bool hasHiddenTabbars,
                       const core::Value& record) {
    if (loginName.empty()) return;
    core::Value args{{"isOther", true}, {"hasHiddenTabbars", hasHiddenTabbars}, {"userName", loginName}};
    if (record.isDict() && record.has("can_ban")) args.set("canBeBanned", record["can_ban"].boolValue());
    if (record.isDict() && record.has("is_ban")) args.set("isBanned", record["is_ban"].boolValue());
    nav.pushViewController(shell::makeScreen("ZBUserInfoController", args, loginName), true);
}

}  // namespace members
