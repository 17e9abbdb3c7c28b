/*
 * Opens the delete dialog and the forum picker, and turns a row menu's choice into a call on the
 * moderation object. The two makers sit in one process-wide record that setDialogs fills. The make
 * functions read it and answer null while their maker is empty. runRowAction sends the simple
 * actions straight on and puts a dialog in front of a move and of some deletes. It only starts
 * things: the outcome comes later through the moderation object's own notification.
 */
#include "moderation/ModerationDialogs.h"

#include <optional>
#include <utility>

#include "core/MainQueue.h"
#include "moderation/ZBModeration.h"
#include "shell/Screens.h"
#include "services/Records.h"
#include "services/ZBCacheManager.h"
#include "ui/NavigationController.h"

namespace moderation {
namespace {

// Made on first use, so installing does not depend on the order in which other statics are set up.
Dialogs& installedDialogs() {
    static Dialogs dialogs;
    return dialogs;
}

}  // namespace

// Replaces both makers together: a maker left empty in `dialogs` uninstalls the one held before.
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
    // Must live until the maker has returned, so it is declared outside the `if`. Without a
    // moderation object, or with its screen gone, the picker is made with no forum set here.
    if (auto screen = args.moderation ? args.moderation->screen() : nullptr) forming.emplace(shell::forumOf(*screen));
    return maker(args);
}

bool deleteOpensDialog(const core::Value& record, const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    // The cached forum settings are asked first; the record is looked into only when neither of
    // them is set.
    return cache.LoadForumConfigStringForumURL("VTRS_forumsAdvancedDeleteKey:%@", forumURL).boolValue() ||
           cache.LoadForumConfigStringForumURL("plugin_deleteReason", forumURL).boolValue() ||
           records::TopicRecord(record).canBan();
}

void runRowAction(ZBModeration& m, const std::shared_ptr<ui::ViewController>& screen, const RowActionCall& call,
                  const std::function<MovePickerArgs()>& move) {
    const std::string& key = call.key;
    const bool post = call.post, busy = call.showActivity;
    switch (call.action) {
        case RowAction::Undelete:
            post ? m.undeletePostShowActivity(key, busy) : m.undeleteTopicShowActivity(key, busy);
            break;
        case RowAction::Delete: {
            if (!deleteOpensDialog(call.record, call.forumURL)) {
                post ? m.deletePostShowActivity(key, false) : m.deleteTopicShowActivity(key, false);
                break;
            }
            // With no maker installed nothing opens and nothing is deleted; it does not fall back
            // to the plain confirmation.
            if (auto dialog = makeDeleteDialog(screen, call.record, post ? 2 : 1)) {
                dialog->setHidesBottomBarWhenPushed(true);
                screen->presentViewController(shell::navigationFor(dialog), true);
            }
            break;
        }
        case RowAction::Unapprove:
            post ? m.unapprovePostShowActivity(key, busy) : m.unapproveTopicShowActivity(key, busy);
            break;
        case RowAction::Approve: post ? m.approvePostShowActivity(key, busy) : m.approveTopicShowActivity(key, busy); break;
        case RowAction::Unlock: m.openTopicShowActivity(key, busy); break;
        case RowAction::Lock: m.closeTopicShowActivity(key, busy); break;
        case RowAction::Unstick: m.unstickTopicShowActivity(key, busy); break;
        case RowAction::Stick: m.stickTopicShowActivity(key, busy); break;
        case RowAction::Move:
            // `move` is called for this action alone, so a caller's work to fill the picker's
            // arguments is not done for the others.
            if (auto picker = makeMovePicker(move())) screen->presentViewController(shell::navigationFor(picker), true);
            break;
        case RowAction::Ban: m.banUserShowActivity(key, busy); break;
    }
}

}  // namespace moderation
