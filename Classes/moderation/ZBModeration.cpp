/*
 * Sends a moderator's actions on topics, posts and members to the forum and spreads the outcome.
 * The public actions pack their parameters and pass them, with an entry of the action table, to
 * run, which calls the connector on a worker and returns to the main thread. There finished posts
 * a notification with the item's key and then calls the completion; when the screen has gone, the
 * lists concerned are marked stale instead. Deleting and banning ask first, and their handlers
 * hold this object only weakly. Overlapping actions share one busy count and one saved bar button,
 * so beginBusy and endBusy must stay paired.
 */
#include "moderation/ZBModeration.h"

#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/ModalAlert.h"
#include "shell/Screens.h"
#include "shell/ShellText.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

namespace moderation {

using NSStringZubrik::ZBdisplayInEnglish;

// One action: its connector method, busy text, result name and error alert.
struct ZBModeration::Action {
    // Opposite actions can share a method and differ only in a parameter: m_approve_topic goes out
    // with 1 to approve and with 2 to unapprove.
    const char* method;
    const char* label;
    // Names the result for listeners and also decides in markListsStale which lists are marked, so
    // changing it changes both.
    const char* notification;
    const char* errorTitle;
    // Handed to the error handling together with the title; the forum call itself does not use it.
    int64_t operation;
};

namespace detail {

using Action = ZBModeration::Action;
// askThenDelete recognises a topic by the address of this very object, so pass it by reference and
// never as a copy.
const Action kDeleteTopic{"m_delete_topic", "Deleting Thread...", kDeleteTopicFinished, "Topic Error", 9};
const Action kUndeleteTopic{"m_undelete_topic", "Undeleting Thread...", kUndeleteTopicFinished, "Topic Error", 9};
const Action kApproveTopic{"m_approve_topic", "Approving Thread...", kApproveTopicFinished, "Topic Error", 9};
const Action kUnapproveTopic{"m_approve_topic", "Unapproving Thread...", kUnapproveTopicFinished, "Topic Error", 9};
const Action kCloseTopic{"m_close_topic", "Locking Thread...", kCloseTopicFinished, "Topic Error", 9};
const Action kOpenTopic{"m_close_topic", "Unlocking Thread...", kOpenTopicFinished, "Topic Error", 9};
const Action kStickTopic{"m_stick_topic", "Sticking Thread...", kStickTopicFinished, "Topic Error", 8};
const Action kUnstickTopic{"m_stick_topic", "Unsticking Thread...", kUnstickTopicFinished, "Topic Error", 9};
const Action kMoveTopic{"m_move_topic", "Moving Thread...", kMoveTopicFinished, "Topic Error", 1};
const Action kBanUser{"m_ban_user", "Banning User...", kBanUserFinished, "User Error", 1};
const Action kDeletePost{"m_delete_post", "Deleting Post...", kDeletePostFinished, "Post Error", 9};
const Action kUndeletePost{"m_undelete_post", "Undeleting Post...", kUndeletePostFinished, "Post Error", 9};
const Action kApprovePost{"m_approve_post", "Approving Post...", kApprovePostFinished, "Post Error", 9};
const Action kUnapprovePost{"m_approve_post", "Unapproving Post...", kUnapprovePostFinished, "Post Error", 9};
const Action kMovePost{"m_move_post", "Moving Post...", kMovePostFinished, "Post Error", 1};

// Shows what went wrong when the facade's alerts did not: a fault outside
// the alert table, a transport failure other than the network's own alert,
// or a refusal without the forum's own text (the call road shows that one).
void reportModerationFailure(const ShellState::Screen& target, const core::Result<core::Value>& r,
                             const Action& action) {
    const std::string title = ZBdisplayInEnglish(action.errorTitle);
    if (!r.ok()) {
        const core::Error& e = r.error();
        // This handles the faults the alert table knows. The test that follows asks the same table
        // whether it had an entry, so that no second alert is put on top.
        ZBDataManager::handleErrorAlertErrErrTitleOperation(target, e, title, action.operation);
        if (ForumCallError::isReloginFailed(e) || ForumCallError::alertForError(e, title, action.operation)) return;
        // Domain and code are not enough to tell the network's own alert: the message has to match
        // too. A missing answer with another message goes on to the alert below.
        if (e.domain == kForumCallErrorDomain && e.code == kForumCallNoAnswer &&
            e.message == ForumCallError::networkError().message)
            return;  // the network alert has been shown
        ZBAlerts::showAlert(title, e.message.empty() ? ZBdisplayInEnglish("Failed to request the server.") : e.message,
                            {ZBdisplayInEnglish("OK")}, 0, false);
        return;
    }
    // A refusal arrives as a successful call whose answer says no, so it is dealt with apart from
    // the faults above.
    const core::Value& answer = r.value();
    if (!records::CallAnswer(answer).resultText().empty()) return;
    ZBAlerts::showAlert(title, ZBdisplayInEnglish("The forum did not accept this action."), {ZBdisplayInEnglish("OK")},
                        0, false);
}

void markListsStale(const Action& action, const std::string& forumURL, const std::string& key) {
    // What the screen that sent it would have marked: the stickies of a
    // stuck or unstuck topic; every list holding a topic that is gone (by
    // its id: the row the reader opened last may be another topic by now).
    const std::string_view result = action.notification;
    // The string_view makes these comparisons go by characters; two plain char pointers would be
    // compared by address. Results such as locking or approving match neither branch and mark
    // nothing. A ban sent by banAuthorOfDeletedItem for a topic carries the delete name, so it
    // counts as a topic gone.
    if (result == kStickTopicFinished || result == kUnstickTopicFinished)
        markStickiesChanged();
    else if (result == kDeleteTopicFinished || result == kMoveTopicFinished)
        markTopicGone(forumURL, key);
}

}  // namespace detail

// The results that concern a topic row, with the ban among them; the five post results are left
// out. Positions here differ from those in resultNames and must not be used as result codes.
const std::vector<std::string>& topicResultNames() {
    static const std::vector<std::string> names{
        kDeleteTopicFinished, kUndeleteTopicFinished, kApproveTopicFinished, kUnapproveTopicFinished,
        kCloseTopicFinished,  kOpenTopicFinished,     kStickTopicFinished,   kUnstickTopicFinished,
        kMoveTopicFinished,   kBanUserFinished};
    return names;
}

// The position of a name is its code in resultCode: kDeleteTopicFinished is 0, kDeletePostFinished
// 2 and kBanUserFinished 14. Inserting or reordering names shifts the codes, so a new one belongs
// at the end.
const std::vector<std::string>& resultNames() {
    static const std::vector<std::string> names{
        kDeleteTopicFinished,    kUndeleteTopicFinished, kDeletePostFinished, kUndeletePostFinished,
        kApproveTopicFinished,   kUnapproveTopicFinished, kApprovePostFinished, kUnapprovePostFinished,
        kCloseTopicFinished,     kOpenTopicFinished,     kStickTopicFinished, kUnstickTopicFinished,
        kMoveTopicFinished,      kMovePostFinished,      kBanUserFinished};
    return names;
}

// An unknown name gives no value rather than 0, because 0 is the code of a deleted topic.
std::optional<int> resultCode(const std::string& name) {
    const std::vector<std::string>& names = resultNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return std::nullopt;
}

// Only raises the two flags. Setting them again while they are still up changes nothing, so
// several actions in a row need no care.
void markStickiesChanged() {
    core::Settings::shared().set("StickBgRefreshStick", core::Value(true));
    core::Settings::shared().set("StickBgRefreshTopics", core::Value(true));
}

// The topic may have been a sticky or a bookmark, so those lists are marked too. The notice names
// the forum beside the id, as the same id can stand for another topic in another forum.
void markTopicGone(const std::string& forumURL, const std::string& topicID) {
    markStickiesChanged();
    core::Settings::shared().set("BookmarkBgRefresh", core::Value(true));
    core::NotificationCenter::shared().post(kTopicGoneNotice, nullptr,
                                            core::Value{{"forum", forumURL}, {"topic_id", topicID}});
}

// Lets a screen pick out the results of its own actions, since every listener of a name is told.
// The screen's address is only compared, never followed, and a null `screen` matches nothing.
const ZBModerationResult* resultFor(const core::Notification& n, const void* screen) {
    const ZBModerationResult* r = n.payloadAs<ZBModerationResult>();
    return r && screen && r->screen == screen ? r : nullptr;
}

// Sends the result in two forms: the typed payload that resultFor reads, and a flat array of
// outcome, key and extras. Moving post "12" to forum "5" under the title "Hi" gives true, "12",
// "5", "Hi".
void postResult(const std::string& name, const ZBModerationResult& result) {
    core::Notification n;
    n.name = name;
    n.payload = result;
    core::Value info = core::Value::array();
    info.push(core::Value(result.result));
    info.push(core::Value(result.key));
    for (const auto& e : result.extras) info.push(core::Value(e));
    n.userInfo = std::move(info);
    core::NotificationCenter::shared().post(n);
}

std::shared_ptr<ZBModeration> ZBModeration::initWithViewController(const std::shared_ptr<ui::ViewController>& screen) {
    return std::make_shared<ZBModeration>(screen);
}

// The screen is held weakly, so this object does not keep it alive; each use has to lock it and
// cope with null.
ZBModeration::ZBModeration(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}

ZBModeration::~ZBModeration() {
    // The alert is touched on the main thread only. Its handlers lock a weak reference to this
    // object, which has already expired here, so none of them can start an action from the
    // destructor.
    if (alert_ && core::MainQueue::isMainThread() && alert_->isVisible())
        alert_->dismissWithClickedButtonIndex(-1, false);
}

void ZBModeration::showActiveLabelWithText(ui::ViewController& screen, const std::string& text) {
    shell::showActivityLabelOn(screen, text);
}

void ZBModeration::hideActiveLabel(ui::ViewController& screen) { shell::hideActivityLabelOn(screen); }

// May be called again while an earlier action still runs; each call needs its own endBusy.
void ZBModeration::beginBusy(ui::ViewController& screen, const std::string& text) {
    showActiveLabelWithText(screen, text);
    // Only the first action saves the button. With a second one the bar already shows the busy
    // item, and saving that would bring it back for good at the end.
    if (busyCount_++ == 0) savedRight_ = screen.navigationItem().rightBarButtonItem();
    screen.navigationItem().setRightBarButtonItem(shell::reoladingData());
    if (screen.isViewLoaded()) screen.view()->setUserInteractionEnabled(false);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void ZBModeration::endBusy(ui::ViewController& screen) {
    // Of two running actions the first to end takes the count from 2 to 1 and leaves the screen
    // busy; the second takes it to 0 and restores it. Call this only after a beginBusy: with a
    // count of 0 it would go on and set a bar button that was never saved.
    if (busyCount_ > 0 && --busyCount_ > 0) return;
    hideActiveLabel(screen);
    // Moved out so that the next busy period starts with nothing saved. A screen that had no right
    // button gets none back.
    std::shared_ptr<ui::BarButtonItem> right = std::move(savedRight_);
    savedRight_.reset();
    if (right) right->setEnabled(true);
    screen.navigationItem().setRightBarButtonItem(right);
    if (screen.isViewLoaded()) screen.view()->setUserInteractionEnabled(true);
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
}

// The one road to the forum for all actions. `key` is the item whose row the result names, and
// `extras` follow it in the result; neither is sent. Call it on the main thread, as it touches the
// screen.
void ZBModeration::run(const Action& action, std::vector<core::Value> params, std::string key,
                       std::vector<std::string> extras, bool showActivity) {
    auto screen = screen_.lock();
    // With the screen already gone nothing is sent, and neither a notification nor the completion
    // follows.
    if (!screen) return;
    if (showActivity) beginBusy(*screen, ZBdisplayInEnglish(action.label));
    // Copied because the caller's object may be gone before the worker runs:
    // banAuthorOfDeletedItem passes a local one.
    const Action a = action;
    // The screen's own forum, whatever forum the shell has entered since,
    // with the account in use on it now.
    const ForumRef forum = ForumRef::of(shell::forumOf(*screen).url);
    // The answer keeps this object until it is back on the main thread
    // (where the last reference may go), and belongs to the data manager,
    // which outlives the screen: a screen left before the forum answered no
    // longer changes, but the lists still learn of an accepted change, and
    // a refusal or a fault is still said. The worker never holds the screen.
    std::shared_ptr<ZBModeration> self = shared_from_this();
    std::weak_ptr<ui::ViewController> weakScreen = screen_;
    // whenScreenGone_ is copied into the answer here, so a later change to it does not reach an
    // action already sent; completion_ is read only when the answer is applied.
    core::Status started = core::runInBackground(
        ZBDataManager::answerOwner(),
        [forum, a, params] { return ZBDataManager::shared().callModerationMethodWithParas(forum, a.method, params); },
        [self, weakScreen, a, key, extras, showActivity, forum, gone = whenScreenGone_](const ZBDataManager&,
                                                                                       core::Result<core::Value> r) {
            // Both must hold: the call came through, and the forum's answer says the action was
            // done.
            const bool accepted = r.ok() && records::CallAnswer(r.value()).result();
            const std::shared_ptr<ui::ViewController> s = weakScreen.lock();
            // Said before anything else and also without a screen, so the reason for a failure is
            // on its way before listeners hear of the result.
            if (!accepted) detail::reportModerationFailure(s, r, a);
            if (!s) {
                if (!accepted) return;
                // Needed only when the screen is gone, because no result is posted then. With a
                // living screen, those who listen for the result update their own rows.
                detail::markListsStale(a, forum.url, key);
                if (gone) gone(a.notification, key);
                return;
            }
            // The screen is restored before the result goes out. The other way round, a bar button
            // set by a listener or the completion would be overwritten by the saved one.
            if (showActivity) self->endBusy(*s);
            self->finished(a.notification, ZBModerationResult{s.get(), accepted, key, extras});
        },
        action.method);
    // No answer will come when the worker did not start, so the busy state is undone here and the
    // action is reported as not accepted. Listeners and the completion then run before the caller
    // gets control back.
    if (!started.ok()) {
        if (showActivity) endBusy(*screen);
        finished(action.notification, ZBModerationResult{screen.get(), false, key, extras});
    }
}

// Listeners hear first and the completion last, so the completion finds the lists already told.
void ZBModeration::finished(const std::string& notification, const ZBModerationResult& result) {
    postResult(notification, result);
    if (completion_) completion_(notification, result);
}

void ZBModeration::showAlert(std::shared_ptr<ui::AlertView> alert) {
    // One alert at a time: a question still open is taken down before its successor is kept, as
    // alert_ could no longer reach it afterwards.
    if (alert_ && alert_->isVisible()) alert_->dismissWithClickedButtonIndex(-1, false);
    alert_ = std::move(alert);
    // An alert that could not be shown is let go, so alert_ does not hold one the user never saw.
    if (!alert_->show()) alert_.reset();
}

// Gets the user's consent and, where the forum takes one, a reason before the delete is sent. It
// returns at once; the delete follows from the prompt's answer or the alert's handler, if this
// object still lives by then.
void ZBModeration::askThenDelete(const Action& action, const std::string& id, bool showActivity) {
    const bool topic = &action == &detail::kDeleteTopic;
    auto screen = screen_.lock();
    // With the screen gone there is no forum to ask for the setting, and the plain question is
    // taken.
    const bool wantsReason = screen && forumConfigFlag("plugin_deleteReason", shell::forumOf(*screen).url);
    std::weak_ptr<ZBModeration> weakSelf = weak_from_this();
    if (wantsReason) {
        // The prompt waits on a worker; the main thread stays free meanwhile.
        const std::string question = ZBdisplayInEnglish("Reason for Deletion");
        const std::string prompt = ZBdisplayInEnglish("Reason");
        (void)core::runInBackground(
            weakSelf, [question, prompt] { return shell::ModalAlert::ask(question, "", prompt); },
            [id, showActivity, topic](ZBModeration& self, std::optional<std::string> reason) {
                // No value means the prompt was cancelled. An empty reason is still an answer and
                // goes on to delete.
                if (!reason) return;
                if (topic)
                    self.deleteTopicWithIDReasonShowActivity(id, *reason, showActivity);
                else
                    self.deletePostWithIDReasonShowActivity(id, *reason, showActivity);
            },
            "delete reason");
        return;
    }
    auto alert = std::make_shared<ui::AlertView>(
        "", ZBdisplayInEnglish(topic ? "Are you sure you want to delete this topic?"
                                     : "Are you sure you want to delete this post?"),
        ZBdisplayInEnglish("Cancel"), std::vector<std::string>{ZBdisplayInEnglish("Yes")});
    alert->setTag(topic ? kDeleteTopicAlertTag : kDeletePostAlertTag);
    // The handler has its own copy of the id and a weak reference, since the alert is held by this
    // object and a strong one would keep both alive in a circle.
    alert->setClickedHandler([weakSelf, id, showActivity, topic](ui::AlertView&, int index) {
        auto self = weakSelf.lock();
        // Index 1 is "Yes"; any other index leaves the topic or post as it is.
        if (!self || index != 1) return;
        if (topic)
            self->deleteTopicWithIDReasonShowActivity(id, "", showActivity);
        else
            self->deletePostWithIDReasonShowActivity(id, "", showActivity);
    });
    showAlert(std::move(alert));
}

// ---- topics ----------------------------------------------------------------------------

void ZBModeration::deleteTopicShowActivity(const std::string& topicID, bool showActivity) {
    askThenDelete(detail::kDeleteTopic, topicID, showActivity);
}

void ZBModeration::deleteTopicWithIDReasonShowActivity(const std::string& topicID, const std::string& reason,
                                                       bool showActivity) {
    // The confirmation and the reason prompt both end here with mode 1. A caller that needs
    // another mode uses the variant that takes one.
    deleteTopicWithIDModeReasonShowActivity(topicID, 1, reason, showActivity);
}

void ZBModeration::deleteTopicWithIDModeReasonShowActivity(const std::string& topicID, int mode,
                                                           const std::string& reason, bool showActivity) {
    // The order is fixed by the connector: id, mode, reason. The reason goes out as data while the
    // id stays a string.
    run(detail::kDeleteTopic, {core::Value(topicID), core::Value(mode), core::Value::data(reason)}, topicID, {},
        showActivity);
}

void ZBModeration::undeleteTopicShowActivity(const std::string& topicID, bool showActivity) {
    // The reason is sent although it is empty, so the call keeps its number of parameters.
    run(detail::kUndeleteTopic, {core::Value(topicID), core::Value::data("")}, topicID, {}, showActivity);
}

void ZBModeration::approveTopicShowActivity(const std::string& topicID, bool showActivity) {
    run(detail::kApproveTopic, {core::Value(topicID), core::Value(1)}, topicID, {}, showActivity);
}

void ZBModeration::unapproveTopicShowActivity(const std::string& topicID, bool showActivity) {
    run(detail::kUnapproveTopic, {core::Value(topicID), core::Value(2)}, topicID, {}, showActivity);
}

void ZBModeration::closeTopicShowActivity(const std::string& topicID, bool showActivity) {
    // The numbers follow the method's name: for m_close_topic 2 closes and 1 opens. Approving and
    // sticking are the other way about, with 1 for the action that sets and 2 for the one that
    // takes back.
    run(detail::kCloseTopic, {core::Value(topicID), core::Value(2)}, topicID, {}, showActivity);
}

void ZBModeration::openTopicShowActivity(const std::string& topicID, bool showActivity) {
    run(detail::kOpenTopic, {core::Value(topicID), core::Value(1)}, topicID, {}, showActivity);
}

void ZBModeration::stickTopicShowActivity(const std::string& topicID, bool showActivity) {
    run(detail::kStickTopic, {core::Value(topicID), core::Value(1)}, topicID, {}, showActivity);
}

void ZBModeration::unstickTopicShowActivity(const std::string& topicID, bool showActivity) {
    run(detail::kUnstickTopic, {core::Value(topicID), core::Value(2)}, topicID, {}, showActivity);
}

void ZBModeration::moveTopicForumIDShowActivity(const std::string& topicID, const std::string& forumID,
                                                bool showActivity) {
    // The target forum is sent and also returned as an extra, so a listener can tell where the
    // topic went without remembering the request.
    run(detail::kMoveTopic, {core::Value(topicID), core::Value(forumID)}, topicID, {forumID}, showActivity);
}

// ---- posts -----------------------------------------------------------------------------

void ZBModeration::deletePostShowActivity(const std::string& postID, bool showActivity) {
    askThenDelete(detail::kDeletePost, postID, showActivity);
}

void ZBModeration::deletePostWithIDReasonShowActivity(const std::string& postID, const std::string& reason,
                                                      bool showActivity) {
    // Mode 1 as for a topic, for the confirmation and the prompt alike.
    deletePostWithIDModeReasonShowActivity(postID, 1, reason, showActivity);
}

void ZBModeration::deletePostWithIDModeReasonShowActivity(const std::string& postID, int mode,
                                                          const std::string& reason, bool showActivity) {
    // Same parameters as deleting a topic; the method and the result name are what make it a post.
    run(detail::kDeletePost, {core::Value(postID), core::Value(mode), core::Value::data(reason)}, postID, {},
        showActivity);
}

void ZBModeration::undeletePostShowActivity(const std::string& postID, bool showActivity) {
    run(detail::kUndeletePost, {core::Value(postID), core::Value::data("")}, postID, {}, showActivity);
}

void ZBModeration::approvePostShowActivity(const std::string& postID, bool showActivity) {
    run(detail::kApprovePost, {core::Value(postID), core::Value(1)}, postID, {}, showActivity);
}

void ZBModeration::unapprovePostShowActivity(const std::string& postID, bool showActivity) {
    run(detail::kUnapprovePost, {core::Value(postID), core::Value(2)}, postID, {}, showActivity);
}

void ZBModeration::movePostToForumAsThreadShowActivity(const std::string& postID, const std::string& forumID,
                                                       const std::string& title, bool showActivity) {
    // Trimming is only for this test: a title of blanks is refused, while " Hi " is sent with its
    // blanks.
    if (core::text::trim(title).empty()) {
        // The post would become a topic without a title: refused here.
        auto screen = screen_.lock();
        if (!screen) return;
        ZBAlerts::showAlert(ZBdisplayInEnglish(detail::kMovePost.errorTitle),
                            ZBdisplayInEnglish("The new topic needs a title."), {ZBdisplayInEnglish("OK")}, 0, false);
        // Refused without a call, yet still reported with the extras a real move would carry, so
        // whoever waits for the result gets one. No busy state was begun, so there is none to end.
        finished(kMovePostFinished, ZBModerationResult{screen.get(), false, postID, {forumID, title}});
        return;
    }
    // The forum comes last here, unlike in a topic's move, where it follows the id. The extras
    // have their own order, forum and then title.
    run(detail::kMovePost, {core::Value(postID), core::Value(""), core::Value::data(title), core::Value(forumID)},
        postID, {forumID, title}, showActivity);
}

// ---- members ---------------------------------------------------------------------------

void ZBModeration::banUserShowActivity(const std::string& name, bool showActivity) {
    // Asks twice: a reason through the prompt, then whether the member's content goes too. The
    // weak reference is taken here because the second alert's handler needs it after the prompt's
    // callback has ended.
    std::weak_ptr<ZBModeration> weakSelf = weak_from_this();
    const std::string question = core::format(ZBdisplayInEnglish("Ban \"%@\""), {core::Value(name)});
    const std::string prompt = ZBdisplayInEnglish("Reason");
    (void)core::runInBackground(
        weakSelf, [question, prompt] { return shell::ModalAlert::ask(question, "", prompt); },
        [weakSelf, name, showActivity](ZBModeration& self, std::optional<std::string> reason) {
            // Cancelling the prompt is the way out of the ban, because both buttons of the next
            // alert go through with it.
            if (!reason) return;
            auto alert = std::make_shared<ui::AlertView>(
                "", core::format(ZBdisplayInEnglish("Also delete posts and threads started by %@?"), {core::Value(name)}),
                ZBdisplayInEnglish("No"), std::vector<std::string>{ZBdisplayInEnglish("Yes")});
            alert->setTag(kBanDeleteAlertTag);
            // The reason is copied into the handler, since `reason` ends with this callback while
            // the alert waits. "No" at index 0 sends 1 to the forum and "Yes" at index 1 sends 2.
            alert->setClickedHandler([weakSelf, name, r = *reason, showActivity](ui::AlertView&, int index) {
                // "No" still bans; it only keeps the member's content.
                if (auto s = weakSelf.lock())
                    s->banUserReasonDeleteShowActivity(core::Value(name), r, index != 0, showActivity);
            });
            self.showAlert(std::move(alert));
        },
        "ban reason");
}

void ZBModeration::banUserReasonDeleteShowActivity(const core::Value& name, const std::string& reason,
                                                   bool alsoDelete, bool showActivity) {
    // The text form serves as the result's key and is empty when the name cannot be turned into
    // text. A name that came as data goes back to the forum unchanged, so no conversion can alter
    // it; a plain string is wrapped as data first.
    const std::string text = ShellState::getStrFromData(name).value_or(std::string());
    const core::Value sent = name.isData() ? name : core::Value::data(text);
    run(detail::kBanUser, {sent, core::Value(alsoDelete ? 2 : 1), core::Value::data(reason)}, text, {}, showActivity);
}

// Deletes an item by banning its author together with the content, and reports it as the deletion
// of that item.
void ZBModeration::banAuthorOfDeletedItem(const core::Value& name, const std::string& reason,
                                          const std::string& itemKey, bool post, bool showActivity) {
    Action a = detail::kBanUser;
    // Only the result name of the copy changes; the method, busy text and error title stay those
    // of a ban. Listeners therefore handle it like any other deleted topic or post.
    a.notification = post ? kDeletePostFinished : kDeleteTopicFinished;
    const std::string text = ShellState::getStrFromData(name).value_or(std::string());
    const core::Value sent = name.isData() ? name : core::Value::data(text);
    // The key is the item's and not the member's name, so the lists find the row to remove. The 2
    // is the value that also deletes, as in banUserReasonDeleteShowActivity.
    run(a, {sent, core::Value(2), core::Value::data(reason)}, itemKey, {}, showActivity);
}

}  // namespace moderation
