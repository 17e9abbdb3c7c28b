#include "moderation/ModerationDialogs.h"

#include <optional>
#include <utility>

#include "core/MainQueue.h"
#include "moderation/ZBModeration.h"
#include "shell/Screens.h"
#include "services/ZBCacheManager.h"

namespace moderation {
namespace {

Dialogs& installedDialogs() {
    static Dialogs dialogs;
    return dialogs;
}

}  // namespace

void setDialogs(Dialogs dialogs) { installedDialogs() = std::move(dialogs); }

std::shared_ptr<ui::ViewController> makeDeleteDialog(const std::shared_ptr<ui::ViewController>& screen,
                                                     const core::Value& info, int deleteMode) {
    ZB_ASSERT_MAIN_THREAD();
    const DeleteDialogMaker& maker = installedDialogs().deleteDialog;
    return maker ? maker(screen, info, deleteMode) : nullptr;
}

std::shared_ptr<ui::ViewController> makeMovePicker(const MovePickerArgs& args) {
    ZB_ASSERT_MAIN_THREAD();
    const MovePickerMaker& maker = installedDialogs().movePicker;
    if (!maker) return nullptr;
    // The picker belongs to the forum of the screen the moderation acts for.
    std::optional<shell::FormingForum> forming;
    if (auto screen = args.moderation ? args.moderation->screen() : nullptr) forming.emplace(shell::forumOf(*screen));
    return maker(args);
}

bool deleteOpensDialog(const core::Value& record, const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    return cache.LoadForumConfigStringForumURL("VTRS_forumsAdvancedDeleteKey:%@", forumURL).boolValue() ||
           cache.LoadForumConfigStringForumURL("plugin_deleteReason", forumURL).boolValue() ||
           (record.has("can_ban") && record["can_ban"].boolValue());
}

}  // namespace moderation
