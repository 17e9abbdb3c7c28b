// The moderation screens a list opens (the delete dialog, the forum picker of
// a move). They sit above the lists, so a list makes them through these
// makers, which the moderation screens install at start
// (moderation::registerScreens). Main thread only.
//
// Moderation is two layers. This one (`moderation`, below the lists) holds the
// actions (ZBModeration), their result notifications, these makers and the
// one runner of a row menu's action (runRowAction) that the profile, the
// search results and the queues share;
// `moderation_screens` (above the lists) holds ZBModerationController (the
// moderation queues, whose rules without a screen are screens/QueueLists.h),
// ZBMoveController and ZBThreadDeleteController. A moderation result changes
// the row it names by the item key it carries, never a remembered position.
// A topic row's moderation sheet is one builder, forums/ZBTopicsModeration.h
// (makeTopicModerationSheet), shared by a forum's topic list, the Latest lists
// and a forum group's topics.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Value.h"

namespace ui {
class ViewController;
}

namespace moderation {

class ZBModeration;

// The delete dialog for one item over `screen` (the screen that acts and gets
// the result): `info` the item's record, `deleteMode` 1 a topic, 2 a post.
using DeleteDialogMaker = std::function<std::shared_ptr<ui::ViewController>(
    const std::shared_ptr<ui::ViewController>& screen, const core::Value& info, int deleteMode)>;

// A forum picked as a search's filter: its id as the forum sent it, and its name.
struct PickedForum {
    std::string forumID;
    std::string name;
};

// What the forum picker is opened with.
struct MovePickerArgs {
    int moveType = 0;           // 0 a topic, 1 a post into a new topic, 2 the search filter
    std::string itemID{};       // the topic or post
    std::string itemTitle{};    // the topic's title (1: the preset of the new title)
    std::string itemContent{};  // 1: the post's author
    std::string itemForumID{};  // the item's own forum, not offered
    std::shared_ptr<ZBModeration> moderation{};
    // 2: takes the forum picked, or none for "Reset" ("Cancel" calls nothing).
    std::function<void(std::optional<PickedForum>)> filterPicked{};
};
using MovePickerMaker = std::function<std::shared_ptr<ui::ViewController>(const MovePickerArgs& args)>;

struct Dialogs {
    DeleteDialogMaker deleteDialog;
    MovePickerMaker movePicker;
};

void setDialogs(Dialogs dialogs);

// The made screen, or null while no maker is installed.
std::shared_ptr<ui::ViewController> makeDeleteDialog(const std::shared_ptr<ui::ViewController>& screen,
                                                     const core::Value& info, int deleteMode);
std::shared_ptr<ui::ViewController> makeMovePicker(const MovePickerArgs& args);

// Whether deleting the item of `record` in the forum at `forumURL` goes
// through the delete dialog (the forum deletes in two ways or takes reasons,
// or the author may be banned with it) rather than the plain confirmation.
bool deleteOpensDialog(const core::Value& record, const std::string& forumURL);

// The entries of a moderator's menu on a topic or post row of a list.
enum class RowAction { Undelete, Delete, Unapprove, Approve, Unlock, Lock, Unstick, Stick, Move, Ban };

// One row action as the menu's screen asks it.
struct RowActionCall {
    RowAction action = RowAction::Delete;
    // The item acted on: the topic or post (a topic for Lock and Stick, also
    // on a post row), the member for Ban.
    std::string key;
    bool post = false;
    // The row's record (what the delete dialog shows and decides by).
    core::Value record;
    std::string forumURL;
    // The busy label while it runs (a plain delete never shows it).
    bool showActivity = true;
};

// Runs the action through `moderation`: Delete through the delete dialog over
// `screen` when the forum asks for one (deleteOpensDialog), else its plain
// confirmation; Move through the forum picker opened with `move()`.
void runRowAction(ZBModeration& moderation, const std::shared_ptr<ui::ViewController>& screen,
                  const RowActionCall& call, const std::function<MovePickerArgs()>& move);

}  // namespace moderation
