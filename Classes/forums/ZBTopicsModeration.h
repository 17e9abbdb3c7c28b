// The moderation sheet of one topic row and the codes its results are
// applied with, shared by every list of topic rows: a forum's topic list, the
// Latest screen's lists and a forum group's topics. Main thread only.
//
//   sheet_ = forums::makeTopicModerationSheet(record, {.screen = weak, .moderation = moderation_,
//                                                     .currentRecord = [weak, id] { ... }});
//   sheet_->showInView(...);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Value.h"

namespace ui {
class ActionSheet;
class ViewController;
}  // namespace ui
namespace moderation {
class ZBModeration;
}

namespace forums {

// The codes by which a topic list applies a result to a row.
enum TopicResultCode : int {
    kTopicDeleted = 0, kTopicUndeleted = 1, kTopicApproved = 4, kTopicUnapproved = 5, kTopicLocked = 8,
    kTopicUnlocked = 9, kTopicStuck = 10, kTopicUnstuck = 11, kTopicRemoved = 12, kAuthorBanned = 14,
    kTopicSubscribed = 15, kTopicUnsubscribed = 16,
};

// The code of a topic result notification ("CLOSE_TOPIC_FINISHED_NOTIFIER" →
// kTopicLocked); none for any other name.
std::optional<int> topicResultCode(const std::string& notification);

// Sets the flag a result changes ("is_closed" "1" for kTopicLocked…; deleting
// marks "is_deleted"); false for a code that changes no flag (move, ban).
bool markTopicForResult(core::Value& record, int code);

inline constexpr int kTopicModerationSheetTag = 9318;

// What a list hands the sheet. Nothing here keeps the list alive.
struct TopicModerationHost {
    // Presents the move picker and the delete dialog, and is the dialog's screen.
    std::weak_ptr<ui::ViewController> screen{};
    // Acts; its results name the screen.
    std::weak_ptr<moderation::ZBModeration> moderation{};
    // A record without forum_id is moved out of this forum.
    std::string listForumID{};
    // "Ban User" bans the latest post's author (lists of latest posts) rather
    // than the topic's starter.
    bool banPostAuthor = false;
    // The record the chosen entry acts on, looked up again when it is chosen;
    // none when the topic has left the list meanwhile (nothing happens then).
    std::function<std::optional<core::Value>()> currentRecord{};
};

// "Moderate <title>" with the entries the record's rights and state allow, in
// the order Delete/Undelete, Approve/Unapprove, Lock/Unlock, Stick/Unstick,
// Move, Ban User (not for a banned author), then "Cancel"; tagged
// kTopicModerationSheetTag. Every action waits for the forum's answer before
// a list changes: the busy text shows meanwhile.
std::shared_ptr<ui::ActionSheet> makeTopicModerationSheet(const core::Value& record, TopicModerationHost host);

}  // namespace forums
