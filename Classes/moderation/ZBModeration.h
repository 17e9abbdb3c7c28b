// A moderator's actions on topics, posts and members, bound to one screen.
//
//   moderation_ = moderation::ZBModeration::initWithViewController(screen);
//   moderation_->closeTopicShowActivity(topicID, true);
//
// Each action may ask first (a reason, a confirmation), sends one connector
// method through the forum call facade on a worker, shows a failure through
// the facade's alerts and then announces the outcome with a result
// notification ("CLOSE_TOPIC_FINISHED_NOTIFIER"…) whose object is the array
// [screen, result, key, ...]: a ZBModerationResult in the notification's
// payload, the same values after the screen ([result, key, ...]) in its user
// information. Lists observe the names from any sender and act on a result
// only when it names them (resultFor).
//
// The result is always the forum's answer, posted once the call has ended:
// with showActivity the screen shows the busy text and item meanwhile,
// without it nothing shows. A result is posted only while the screen lives.
// Main thread for every operation; the prompts wait on the worker.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "shell/ScreenOnMain.h"

namespace ui {
class AlertView;
class BarButtonItem;
class ViewController;
}  // namespace ui

namespace moderation {

// Names of the result notifications.
inline constexpr const char* kDeleteTopicFinished = "DELETE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kUndeleteTopicFinished = "UNDELETE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kApproveTopicFinished = "APPROVE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kUnapproveTopicFinished = "UNAPPROVE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kCloseTopicFinished = "CLOSE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kOpenTopicFinished = "OPEN_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kStickTopicFinished = "STICK_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kUnstickTopicFinished = "UNSTICK_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kMoveTopicFinished = "MOVE_TOPIC_FINISHED_NOTIFIER";
inline constexpr const char* kBanUserFinished = "BAN_USER_FINISHED_NOTIFIER";
inline constexpr const char* kDeletePostFinished = "DELETE_POST_FINISHED_NOTIFIER";
inline constexpr const char* kUndeletePostFinished = "UNDELETE_POST_FINISHED_NOTIFIER";
inline constexpr const char* kApprovePostFinished = "APPROVE_POST_FINISHED_NOTIFIER";
inline constexpr const char* kUnapprovePostFinished = "UNAPPROVE_POST_FINISHED_NOTIFIER";
inline constexpr const char* kMovePostFinished = "MOVE_POST_FINISHED_NOTIFIER";

// The ten topic results a topic list observes.
const std::vector<std::string>& topicResultNames();
// Every result name, the post moves' included.
const std::vector<std::string>& resultNames();
// The change a result reports, by its name: 0 delete topic, 1 undelete topic,
// 2 delete post, 3 undelete post, 4 approve topic, 5 unapprove topic,
// 6 approve post, 7 unapprove post, 8 lock, 9 unlock, 10 stick, 11 unstick,
// 12 move topic, 13 move post, 14 ban. None for another name.
std::optional<int> resultCode(const std::string& name);
// A topic was stuck or unstuck: the forum's own topic lists fetch their
// stickies and topics again when they show next.
void markStickiesChanged();
// A topic left its forum (deleted, moved, or its first post gone) while no
// screen that showed it was there to drop it: the topic lists and Favorites
// fetch again when they show next, and the topic's id is told to the living
// lists that keep their own marks (kTopicGoneNotice).
void markTopicGone(const std::string& forumURL, const std::string& topicID);
// The notice of markTopicGone: user information {"forum", "topic_id"}.
inline constexpr const char* kTopicGoneNotice = "TOPIC_GONE_NOTIFIER";

// Alert tags of the questions.
inline constexpr int kDeleteTopicAlertTag = 0xE000;
inline constexpr int kDeletePostAlertTag = 0xDF00;
inline constexpr int kBanDeleteAlertTag = 0xDE00;
// The busy text's tag on the screen's view (the shell's loading label).
inline constexpr int kModerationLabelTag = 9995;

// The object of a result notification: [screen, result, key, extras...].
struct ZBModerationResult {
    const void* screen = nullptr;  // the screen's identity, never dereferenced
    bool result = false;
    std::string key;                  // the topic id, post id or member name
    std::vector<std::string> extras;  // move: the forum id (and the new title)
};

// The result when the notification carries one naming `screen`; null for a
// result of another screen or a notification without one.
const ZBModerationResult* resultFor(const core::Notification& n, const void* screen);
// Posts a result notification on this thread.
void postResult(const std::string& name, const ZBModerationResult& result);

// Observes the results `names` of the actions `screen` asked for itself
// (from any sender; a result naming another screen is passed over):
// `fn(screen, name, result)` runs on the main thread while the screen lives.
template <class Screen>
void observeOwnResults(Screen& screen, const std::vector<std::string>& names,
                       std::vector<core::Observation>& observations,
                       std::function<void(Screen&, const std::string&, const ZBModerationResult&)> fn) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    const void* self = static_cast<const ui::ViewController*>(&screen);
    for (const std::string& name : names) {
        observations.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [weak, self, fn](const core::Notification& n) {
                const ZBModerationResult* r = resultFor(n, self);
                if (!r) return;
                shell::onMainWhileAlive<Screen>(weak, [fn, name = n.name, result = *r](Screen& s) { fn(s, name, result); });
            }));
    }
}

// Hands each topic of the screen's own forum that markTopicGone named to
// `fn(screen, topicID)`, on the main thread while the screen lives.
template <class Screen>
[[nodiscard]] core::Observation observeTopicGone(Screen& screen, std::function<void(Screen&, const std::string&)> fn) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    return core::NotificationCenter::shared().addObserver(
        kTopicGoneNotice, nullptr, [weak, fn](const core::Notification& n) {
            const std::string forum = n.userInfo["forum"].stringValue();
            const std::string topicID = n.userInfo["topic_id"].stringValue();
            shell::onMainWhileAlive<Screen>(weak, [fn, forum, topicID](Screen& s) {
                if (s.forum().url == forum) fn(s, topicID);
            });
        });
}

class ZBModeration : public std::enable_shared_from_this<ZBModeration> {
public:
    static std::shared_ptr<ZBModeration> initWithViewController(const std::shared_ptr<ui::ViewController>& screen);
    explicit ZBModeration(std::weak_ptr<ui::ViewController> screen);
    ~ZBModeration();

    // ---- topics ----
    // Asks for a reason when the forum takes reasons ("Cancel" ends it), else
    // for a confirmation ("Yes" goes on).
    void deleteTopicShowActivity(const std::string& topicID, bool showActivity);
    void deleteTopicWithIDReasonShowActivity(const std::string& topicID, const std::string& reason,
                                             bool showActivity);
    // `mode`: 1 soft, 2 for good (forums with advanced deletion).
    void deleteTopicWithIDModeReasonShowActivity(const std::string& topicID, int mode, const std::string& reason,
                                                 bool showActivity);
    void undeleteTopicShowActivity(const std::string& topicID, bool showActivity);
    void approveTopicShowActivity(const std::string& topicID, bool showActivity);
    void unapproveTopicShowActivity(const std::string& topicID, bool showActivity);
    void closeTopicShowActivity(const std::string& topicID, bool showActivity);
    void openTopicShowActivity(const std::string& topicID, bool showActivity);
    void stickTopicShowActivity(const std::string& topicID, bool showActivity);
    void unstickTopicShowActivity(const std::string& topicID, bool showActivity);
    void moveTopicForumIDShowActivity(const std::string& topicID, const std::string& forumID, bool showActivity);

    // ---- posts ----
    void deletePostShowActivity(const std::string& postID, bool showActivity);
    void deletePostWithIDReasonShowActivity(const std::string& postID, const std::string& reason, bool showActivity);
    void deletePostWithIDModeReasonShowActivity(const std::string& postID, int mode, const std::string& reason,
                                                bool showActivity);
    void undeletePostShowActivity(const std::string& postID, bool showActivity);
    void approvePostShowActivity(const std::string& postID, bool showActivity);
    void unapprovePostShowActivity(const std::string& postID, bool showActivity);
    // A blank title is refused: nothing is sent, the alert says so and the
    // result is false.
    void movePostToForumAsThreadShowActivity(const std::string& postID, const std::string& forumID,
                                             const std::string& title, bool showActivity);

    // ---- members ----
    // Asks 'Ban "name"' for a reason ("Cancel" ends it), then whether the
    // member's posts and topics go too ("No" still bans).
    void banUserShowActivity(const std::string& name, bool showActivity);
    // `name` is sent as it came (text or data, as the connector sent it).
    void banUserReasonDeleteShowActivity(const core::Value& name, const std::string& reason, bool alsoDelete,
                                         bool showActivity);

    // The delete dialog's "Spam Cleaner": bans the item's author and deletes
    // all their content (m_ban_user mode 2); the result is announced as the
    // deletion of the item (DELETE_TOPIC / DELETE_POST with `itemKey`).
    void banAuthorOfDeletedItem(const core::Value& name, const std::string& reason, const std::string& itemKey,
                                bool post, bool showActivity);

    // The question on screen (delete confirmation or the second ban
    // question), null when none.
    ui::AlertView* pendingAlert() const { return alert_.get(); }
    std::shared_ptr<ui::ViewController> screen() const { return screen_.lock(); }

    // The acting screen hears every result of this object's actions here as
    // well as through the result notification (main thread, right after it):
    // the notification's name and the result. Only while the screen lives.
    using Completion = std::function<void(const std::string& notification, const ZBModerationResult& result)>;
    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    // What an accepted change still does when the screen was left before the
    // forum answered (the notification's name and the item key): the one set
    // when the action is sent goes with it. It must hold nothing of the
    // screen; it runs on the main thread.
    using WhenScreenGone = std::function<void(const std::string& notification, const std::string& key)>;
    void setWhenScreenGone(WhenScreenGone fn) { whenScreenGone_ = std::move(fn); }

    // The busy text on the screen's view (one at a time) and its removal.
    static void showActiveLabelWithText(ui::ViewController& screen, const std::string& text);
    static void hideActiveLabel(ui::ViewController& screen);

    struct Action;

private:
    void run(const Action& action, std::vector<core::Value> params, std::string key, std::vector<std::string> extras,
             bool showActivity);
    void askThenDelete(const Action& action, const std::string& id, bool showActivity);
    void showAlert(std::shared_ptr<ui::AlertView> alert);
    // The busy state while calls with showActivity run: how many, and the
    // right button that was there before the first. Main thread only.
    void beginBusy(ui::ViewController& screen, const std::string& text);
    void endBusy(ui::ViewController& screen);

    // The result notification, then the completion.
    void finished(const std::string& notification, const ZBModerationResult& result);

    std::weak_ptr<ui::ViewController> screen_;
    Completion completion_;
    WhenScreenGone whenScreenGone_;
    std::shared_ptr<ui::AlertView> alert_;
    int busyCount_ = 0;
    std::shared_ptr<ui::BarButtonItem> savedRight_;
};

}  // namespace moderation
