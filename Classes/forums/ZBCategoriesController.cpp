/*
 * Shows the forum index and keeps its read and subscription marks in step with the forum.
 * Appearing decides whether the tree must be fetched again: viewWillAppear may clear the loaded
 * state, and viewDidAppear then starts the fetch or redraws. Marking all read runs from the button
 * through an optional question to a background call, and ends in markAllFinished on success and
 * failure alike. Notices from other screens change lists_.tree and lists_.flatten together where
 * they concern a single forum, since both views show it.
 */
#include "forums/ZBCategoriesController.h"

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forums/ForumMarks.h"
#include "cells/ForumRows.h"
#include "forums/TopicMarks.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/Screens.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ScreenOnMain.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/TabBarController.h"

namespace forums {

// Observing starts after make_shared because weak_from_this yields nothing inside a constructor. A
// screen made by the constructor alone receives no notices.
std::shared_ptr<ZBCategoriesController> ZBCategoriesController::create() {
    auto screen = std::make_shared<ZBCategoriesController>();
    screen->observe();
    return screen;
}

ZBCategoriesController::ZBCategoriesController()
    : ForumTreeScreen("ZBCategoriesController", NSStringZubrik::ZBdisplayInEnglish("Forum"), LinkForums::Leave, 3) {}

ZBCategoriesController::~ZBCategoriesController() = default;

void ZBCategoriesController::observe() {
    observeScreenNotifications();
    observeForumMarks(*this, observations_);
}

// An empty key means there is no account to keep the choice for; both users of the key test for
// that before touching the settings.
std::string ZBCategoriesController::storedViewKey(const ForumRef& forum) {
    if (forum.account.empty()) return {};
    return "VTRL_forumSubTabKey:" + forum.account + ":" + forum.url;
}

void ZBCategoriesController::viewChosen(int index) {
    const std::string key = storedViewKey(forum());
    if (!key.empty()) core::Settings::shared().set(key, core::Value(int64_t(index)));
}

// Can run many times for one screen, so each button is compared with what the bar already holds
// before it is made or removed.
void ZBCategoriesController::setNavigationBar() {
    const int w = ShellState::screenWidth();
    UIViewControllerZubrik::SetTitleViewWidth(*this, NSStringZubrik::ZBdisplayInEnglish("Forum"),
                                              ShellState::isPortrait() ? w - 180 : w - 170);
    // The button's handler is kept by the bar item, which belongs to this screen; a strong pointer
    // here would let the screen keep itself alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::TabBarController* tabs = tabBarController();
    // The buttons are made once and kept while they stay the same: the bar is
    // set again when the tree arrives, and a button made anew then would take
    // the one being pressed from under the finger, losing the tap.
    if (tabs && tabs->selectedIndex() <= 3 && !navigationItem().leftBarButtonItem()) {
        navigationItem().setLeftBarButtonItem(
            shell::iconBarItem("mainMenu", NSStringZubrik::ZBdisplayInEnglish("Menu"), [weak](ui::BarButtonItem&) {
                if (auto s = weak.lock()) shell::AppDelegate::backToForumDir(*s);
            }));
    }
    // Read anew on each call, because the stored configuration can differ once the tree has
    // arrived.
    const bool canMark = ZBCacheManager::sharedInstance()
                             .LoadForumConfigValueForumURL("plugin_canMarkRead", forum().url)
                             .boolValue();
    const bool markShown = navigationItem().rightBarButtonItem() != nullptr;
    // Nothing happens when the button already matches canMark. A button disabled by a running mark
    // therefore stays disabled when the bar is set again.
    if (canMark && !markShown) {
        navigationItem().setRightBarButtonItem(shell::iconBarItem(
            "markRead", NSStringZubrik::ZBdisplayInEnglish("Mark Read"), [weak](ui::BarButtonItem&) {
                if (auto s = std::dynamic_pointer_cast<ZBCategoriesController>(weak.lock())) s->markBoardAsRead();
            }));
    } else if (!canMark && markShown) {
        navigationItem().setRightBarButtonItem(nullptr);
    }
}

void ZBCategoriesController::viewWillAppear(bool animated) {
    ForumTreeScreen::viewWillAppear(animated);
    setNavigationBar();
    core::Settings& settings = core::Settings::shared();
    // Clearing the loaded state here is what makes viewDidAppear fetch. It happens while automatic
    // refresh is on, which is the default, and the force-refresh mark is not set.
    if (tree().isLoaded() && settings.boolForKey("autoRefreshForum", true) && !settings.boolForKey(forceRefreshKey()))
        tree().setLoaded(false);
    // The stored view is restored on the first appearance only, so that later appearances keep the
    // view the user is on. Any stored index other than 0 selects view 1.
    if (!initialized_) {
        initialized_ = true;
        const std::string key = storedViewKey(forum());
        if (!key.empty() && settings.integerForKey(key) != 0) {
            selectedTabIndex_ = 1;
            switchView(1);
        }
    }
}

void ZBCategoriesController::viewDidAppear(bool animated) {
    ForumTreeScreen::viewDidAppear(animated);
    if (tree().isLoaded()) {
        // Redraws for read marks that markSubForumRead changed, perhaps while another screen was
        // in front. The flag is cleared first, so one change costs one reload.
        if (needRefreshTable_) {
            needRefreshTable_ = false;
            reloadTableData();
        }
        return;
    }
    getForumsInAnotherThread();
}

// The base class takes the built lists first; the alerts and the bar come after the screen's state
// is settled.
void ZBCategoriesController::fetchFinished(const std::optional<core::Error>& error, std::optional<ForumLists> built) {
    ForumTreeScreen::fetchFinished(error, std::move(built));
    if (error && isAnswerNotUnderstood(*error)) {
        // No alert of the error table says it: this one does.
        ZBDataManager::showOKErrorAlertWithTargetErrTitleErrContentAndTag(
            shared_from_this(), NSStringZubrik::ZBdisplayInEnglish("Forum Error"),
            NSStringZubrik::ZBdisplayInEnglish(kAnswerNotUnderstoodText), 0);
    } else if (error) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *error,
                                                            NSStringZubrik::ZBdisplayInEnglish("Forum Error"), 1);
    }
    // Checks the mark-read button against the configuration again, but leaves a bar that was never
    // set up to viewWillAppear.
    if (navigationItem().titleView()) setNavigationBar();
}

void ZBCategoriesController::markBoardAsRead() {
    if (marking_) return;
    askBeforeMarkingRead(*this, markAlert_, kMarkReadAlertTag, "Are you sure to mark all the unread posts as read?",
                         &ZBCategoriesController::markAllTopicsAsReadInAnotherThread);
}

void ZBCategoriesController::markAllTopicsAsReadInAnotherThread() {
    // Tested again because this can be reached from the question's Yes, some time after
    // markBoardAsRead made its own test.
    if (marking_) return;
    marking_ = true;
    showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish("Marking Forums As Read..."));
    setTablesEnabled(false);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    // The worker gets its own copy and never reads the screen, which may be gone before the forum
    // answers.
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this), [forum] { return ZBDataManager::shared().callMethodWithParas(forum, "mark_all_as_read"); },
        [](ZBCategoriesController& s, core::Result<core::Value> answer) {
            // Two kinds of failure meet here: a failed call gives the error's message, a refusal
            // gives the forum's text, which may be empty.
            bool ok = false;
            std::string message;
            if (!answer.ok()) {
                message = answer.error().message;
            } else {
                const records::CallAnswer sent(answer.value());
                ok = sent.done();
                if (!ok) message = sent.resultText();
            }
            s.markAllFinished(ok, message);
        },
        "mark_all_read");
    // If the work could not start, no answer will come to end it, so the marking state, the tables
    // and the button are released here.
    if (!started.ok()) markAllFinished(false, started.error().message);
}

// Undoes everything markAllTopicsAsReadInAnotherThread set up, whatever the outcome. The read
// marks change just on success, so a failure leaves the unread forums showing.
void ZBCategoriesController::markAllFinished(bool succeeded, const std::string& message) {
    marking_ = false;
    if (succeeded) {
        clearAllReadMarks(lists_.tree);
        for (size_t i = 0; i < lists_.flatten.size(); ++i) updateForumsReadStatus(*lists_.flatten.at(i));
        refreshShownNames();
    }
    reloadTableData();
    setTablesEnabled(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(true);
    hideActivityLabel(*this);
    // An empty message, as from a refusal without a text, is replaced by a general sentence so
    // that the alert always says something.
    if (!succeeded) {
        auto alert = std::make_shared<ui::AlertView>(
            NSStringZubrik::ZBdisplayInEnglish("Mark Read Failed"),
            message.empty() ? NSStringZubrik::ZBdisplayInEnglish("The forum did not mark the forums as read.") : message,
            NSStringZubrik::ZBdisplayInEnglish("OK"));
        (void)alert->show();
    }
}

// Changes both lists, stopping in the flat one at the first entry that takes the change. The table
// is not redrawn here: needRefreshTable_ leaves that to the next viewDidAppear.
void ZBCategoriesController::markSubForumRead(const core::Value& info) {
    if (!info.isDict() || !info.has("forum_id")) return;
    const int64_t id = info["forum_id"].integerValue();
    bool changed = updateSubforumReadStatusInList(lists_.tree, id);
    for (size_t i = 0; i < lists_.flatten.size(); ++i) {
        if (updateSubforumReadStatus(*lists_.flatten.at(i), id)) {
            changed = true;
            break;
        }
    }
    if (!changed) return;
    refreshShownNames();
    needRefreshTable_ = true;
}

void ZBCategoriesController::setSubscribed(const core::Value& info, bool subscribed) {
    if (!info.isDict() || !info.has("forum_id")) return;
    const int64_t id = info["forum_id"].integerValue();
    // Both results are taken before the test. Joining the calls with || would skip the second list
    // whenever the first one changed.
    const bool inTree = setSubscribedForForumID(lists_.tree, id, subscribed);
    const bool inNames = setSubscribedForForumID(lists_.flatten, id, subscribed);
    if (!inTree && !inNames) return;
    refreshShownNames();
    // Only the tree is written to the long-term record, so a change found in the flat list alone
    // needs no save.
    if (inTree)
        ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayLongTermForumURLKeyForumID(
            lists_.tree, forum(), kForumArrayKey, core::Value("-1")));
    reloadTableData();
}

void ZBCategoriesController::SubscribeForumWithInfo(const core::Value& info) { setSubscribed(info, true); }

void ZBCategoriesController::UnsubscribeForumWithInfo(const core::Value& info) {
    // Tested before the forum id, because setSubscribed would drop a notice for all forums that
    // carries no id.
    if (info.isDict() && info["type"].stringValue() == "unsubscribe_all_forum") {
        unsubscribeAllForum();
        return;
    }
    setSubscribed(info, false);
}

void ZBCategoriesController::unsubscribeAllForum() {
    // Unlike setSubscribed there is no test for a change: the tree is redrawn and saved each time.
    unsubscribeAllTopLevel(lists_.tree);
    reloadTableData();
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayLongTermForumURLKeyForumID(
        lists_.tree, forum(), kForumArrayKey, core::Value("-1")));
}

}  // namespace forums
