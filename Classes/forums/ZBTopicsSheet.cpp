// The topic list's forum sheet and the forum's subscription at the forum.
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "forums/ForumSubscription.h"
#include "forums/ZBTopicsController.h"
#include "lists/ListRotation.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ShellText.h"
#include "shell/Subscriptions.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace forums {

namespace {

bool topicsSheetAnswerAccepted(const core::Result<core::Value>& r) {
    return r.ok() && records::CallAnswer(r.value()).done();
}

}  // namespace

void ZBTopicsController::showSheet(ui::ActionSheet& sheet) {
    ui::ViewController* holder = isLoginStatus_ ? tabBarController() : nullptr;
    sheet.showInView(holder ? *holder->view() : *view());
}

void ZBTopicsController::sheetOpened(ui::ActionSheet& sheet) {
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet.setWillDismissHandler([weak](ui::ActionSheet&, int) {
        auto s = weak.lock();
        if (!s) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto right = s->navigationItem().rightBarButtonItem()) right->setEnabled(true);
    });
}

void ZBTopicsController::presentSheet() {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    std::vector<std::pair<std::string, std::function<void(ZBTopicsController&)>>> entries;
    auto add = [&](const char* title, std::function<void(ZBTopicsController&)> fn) {
        entries.emplace_back(NSStringZubrik::ZBdisplayInEnglish(title), std::move(fn));
    };
    add("Refresh", [](ZBTopicsController& s) { s.refreshContent(); });
    if (subTab_ >= 0 && subTab_ <= 2) {
        const core::Value canPost =
            cache.LoadForumInfoKeyKeyForumID(forum, topicListKeys(TopicList(subTab_)).canPostKey, core::Value(forumID_));
        if (canPost.isNull() ? isLoginStatus_ : canPost.boolValue()) {
            // The upload flag: the list's stored can-upload value, yes when none.
            const core::Value canUpload = cache.LoadForumInfoKeyKeyForumID(
                forum, topicListKeys(TopicList(subTab_)).canUploadKey, core::Value(forumID_));
            const bool upload = canUpload.isNull() || canUpload.boolValue();
            add("New Topic", [upload](ZBTopicsController& s) {
                const core::Value args{
                    {"operationType", 0}, {"canUpload", upload}, {"forum_id", core::Value(s.forumID_)}};
                if (ui::NavigationController* nav = s.navigationController())
                    nav->presentViewController(
                        shell::navigationFor(shell::makeScreenFor(s.forum(), "ZBPostController", args, "New Topic")),
                        true);
            });
        }
    }
    if (cache.LoadForumConfigValueForumURL("plugin_APILevelKey", forum).integerValue() > 2 && canSubscribe_ &&
        isLoginStatus_) {
        if (isSubscribed_)
            add("Unsubscribe", [](ZBTopicsController& s) { s.unsubscribeForum(); });
        else
            add("Subscribe", [](ZBTopicsController& s) { s.subscribeForum(); });
    }
    if (cache.LoadForumConfigValueForumURL("plugin_markSubForumAsRead", forum).boolValue())
        add("Mark as Read", [](ZBTopicsController& s) { s.markSubForumAsRead(); });
    // Hidden when no address rule fits the forum's system.
    if (!cache.LoadForumConfigValueForumURL("plugin_forumIsKunenaForum", forum).boolValue() &&
        getSubforumUrlWithSubforumID(forumID_))
        add("Open in Browser", [](ZBTopicsController& s) { (void)s.OpenSubforumInSafari(); });

    forumSheet_ = std::make_shared<ui::ActionSheet>();
    for (const auto& e : entries) forumSheet_->addButtonWithTitle(e.first);
    forumSheet_->setCancelButtonIndex(forumSheet_->addButtonWithTitle(NSStringZubrik::ZBdisplayInEnglish("Cancel")));
    forumSheet_->setTag(kForumSheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::vector<std::function<void(ZBTopicsController&)>> actions;
    for (auto& e : entries) actions.push_back(std::move(e.second));
    forumSheet_->setClickedHandler([weak, actions](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock());
        if (!s) return;
        if (index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        actions[size_t(index)](*s);
    });
    sheetOpened(*forumSheet_);
    // On a tablet the sheet comes out of the button that opened it.
    const auto right = navigationItem().rightBarButtonItem();
    if (lists::rotation::onTablet() && right && right->view()) {
        forumSheet_->showFromBarButtonItem(*right, true);
        return;
    }
    showSheet(*forumSheet_);
}

void ZBTopicsController::subscribeForum() {
    if (subscribing_ || forumID_.empty()) return;
    const ForumSubscribePlan plan = forumSubscribePlan();
    plan.askMode ? showModeSheet(plan.offer) : subscribeForumWithOption(plan.mode);
}

void ZBTopicsController::showModeSheet(const std::string& modes) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    modeSheet_ = shell::makeNotificationModeSheet(
        core::format(NSStringZubrik::ZBdisplayInEnglish("Subscribe <%@> with notification type:"), {core::Value(strTitle_)}),
        modes, [weak](int64_t mode) {
            if (auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock())) s->subscribeForumWithOption(mode);
        });
    modeSheet_->setTag(kModeSheetTag);
    sheetOpened(*modeSheet_);
    showSheet(*modeSheet_);
}

void ZBTopicsController::subscribeForumWithOption(std::optional<int64_t> option) {
    std::vector<core::Value> params{core::Value(forumID_)};
    if (option) params.emplace_back(*option);
    askForumSubscription(true, std::move(params));
}

void ZBTopicsController::unsubscribeForum() { askForumSubscription(false, {core::Value(forumID_)}); }

void ZBTopicsController::askForumSubscription(bool subscribing, std::vector<core::Value> params) {
    if (subscribing_) return;
    subscribing_ = true;
    showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish(subscribing ? "Subscribing Forum..."
                                                                             : "Unsubscribing Forum..."));
    setBusyButton();
    setTablesEnabled(false);
    const char* method = subscribing ? "subscribe_forum" : "unsubscribe_forum";
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, method, params] { return ZBDataManager::shared().callMethodWithParas(forum, method, params); },
        [subscribing](ZBTopicsController& s, core::Result<core::Value> r) {
            if (!r.ok())
                ZBDataManager::handleErrorAlertErrErrTitleOperation(
                    s.shared_from_this(), r.error(),
                    NSStringZubrik::ZBdisplayInEnglish(subscribing ? "Thread Error" : "Topic Error"),
                    subscribing ? 6 : 7);
            else if (!topicsSheetAnswerAccepted(r))
                shell::sayRefusedSubscription(r.value(), subscribing, shell::Subscribed::Forum);
            s.subscriptionFinished(subscribing, topicsSheetAnswerAccepted(r));
        },
        method);
    if (!started.ok()) subscriptionFinished(subscribing, false);
}

void ZBTopicsController::subscriptionFinished(bool subscribing, bool accepted) {
    subscribing_ = false;
    if (accepted) {
        core::Settings& settings = core::Settings::shared();
        settings.set("VTRL_forumIsSubscribed:" + forumID_ + ":" + this->forum().url,
                     core::Value(subscribing));
        settings.set("BookmarkBgRefreshForums", core::Value(true));
        isSubscribed_ = subscribing;
        // The screen below this one keeps its row's mark current.
        const void* below = nullptr;
        if (ui::NavigationController* nav = navigationController()) {
            const auto& stack = nav->viewControllers();
            for (size_t i = 1; i < stack.size(); ++i)
                if (stack[i].get() == this) below = stack[i - 1].get();
        }
        core::NotificationCenter::shared().post(
            subscribing ? "subscribeForum" : "unsubscribeForum", below,
            core::Value{{"forum_id", core::Value(core::Value(forumID_).integerValue())}, {"is_subscribed", subscribing}});
    }
    setTablesEnabled(true);
    setRightButton();
    hideActivityLabel(*this);
}

}  // namespace forums
