#include "moderation/screens/ZBModerationController.h"

#include "moderation/ModerationDialogs.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "services/NSStringZubrik.h"

namespace moderation {

ZBModerationController::ZBModerationController()
    : shell::NamedScreen("ZBModerationController", "Moderation") {}

void registerScreens() {
    shell::registerScreen("ZBModerationController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<ZBModerationController>();
    });
    installDialogs();
}

void installDialogs() {
    setDialogs(Dialogs{
        .deleteDialog = [](const std::shared_ptr<ui::ViewController>& screen, const core::Value& info,
                           int deleteMode) -> std::shared_ptr<ui::ViewController> {
            auto dialog = ZBThreadDeleteController::initWithViewController(screen);
            dialog->setInfo(info);
            dialog->setDeleteMode(deleteMode);
            return dialog;
        },
        .movePicker = [](const MovePickerArgs& args) -> std::shared_ptr<ui::ViewController> {
            auto picker = ZBMoveController::initWithMoveType(args.moveType);
            picker->setItemID(args.itemID);
            picker->setItemTitle(args.itemTitle);
            picker->setItemContent(args.itemContent);
            picker->setItemForumID(args.itemForumID);
            picker->setModeration(args.moderation);
            return picker;
        },
    });
}

}  // namespace moderation
