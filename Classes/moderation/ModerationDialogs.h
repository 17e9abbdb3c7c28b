// The moderation screens a list opens (the delete dialog, the forum picker of
// a move). They sit above the lists, so a list makes them through these
// makers, which the moderation screens install at start
// (moderation::registerScreens). Main thread only.
//
// Moderation is two layers. This one (`moderation`, below the lists) holds the
// actions (ZBModeration), their result notifications and these makers;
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

// What the forum picker is opened with.
struct MovePickerArgs {
    int moveType = 0;           // 0 a topic, 1 a post into a new topic, 2 the search filter
    std::string itemID{};       // the topic or post
    std::string itemTitle{};    // the topic's title (1: the preset of the new title)
    std::string itemContent{};  // 1: the post's author
    std::string itemForumID{};  // the item's own forum, not offered
    std::shared_ptr<ZBModeration> moderation{};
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

}  // namespace moderation
