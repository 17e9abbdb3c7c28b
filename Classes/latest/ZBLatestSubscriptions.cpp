// The Latest screen's row sheet and topic subscriptions: subscribing with the
// mode the forum and the settings call for, ending a subscription, and the
// subscription marks of the three lists kept in step with every screen that
// changes one.
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "latest/ZBLatestController.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/ScreenStyles.h"
#include "shell/Subscriptions.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/NavigationBar.h"
#include "ui/TabBarController.h"

namespace latest {

namespace {

std::string subscriptionText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// Gives the modes the forum offers, or nullopt when the offer is missing, not text or empty.
// Callers take nullopt to mean that subscribing carries no mode.
std::optional<std::string> forumTopicModes() {
    const core::Value offer = ZBDataManager::topicSubscriptionModes();
    if (!offer.isString() || offer.str().empty()) return std::nullopt;
    return offer.str();
}

// Compares IDs as numbers, because the subscription notice carries the ID as an integer.
bool sameTopic(const core::Value& record, int64_t topicID) {
    return records::TopicRecord(record).topicNumber() == topicID;
}

}  // namespace

// A tap from a list other than the shown one is ignored, since presentTopicSheet reads its
// position in the shown list.
void ZBLatestController::detailTapped(ListTab& list, const ui::IndexPath& indexPath) {
    if (of(list).tab() != shown_) return;
    presentTopicSheet(indexPath.section, indexPath.row);
}

// Works by date only; sorted by forum, it returns at once. Negative positions are refused before
// the casts to size_t, which would turn -1 into a huge index.
void ZBLatestController::presentTopicSheet(int section, int row) {
    if (isSortByForum_ || section < 0 || row < 0) return;
    List& l = list(shown_);
    const core::Value* found = topicAt(l.groups(), TopicPlace{size_t(section), size_t(row)});
    if (!found) return;
    // A copy, so the title and the subscription state used for the sheet don't depend on the
    // list's storage.
    const core::Value topic = *found;
    moderationSection_ = section;
    moderationRow_ = row;
    const bool subscribed = records::TopicRecord(topic).isSubscribed();
    auto sheet = std::make_shared<ui::ActionSheet>(core::format(
        subscriptionText("Select <%@>"), {core::Value(forums::topicText(topic, "topic_title"))}));
    // Runs parallel to the sheet's buttons: add() appends to both, so a button's index is also its
    // action's index. For an unsubscribed topic and a moderator, Subscribe is 0, Moderate is 1 and
    // Cancel is 2, with two actions.
    std::vector<std::function<void(ZBLatestController&, const core::Value&)>> actions;
    auto add = [&](const char* title, std::function<void(ZBLatestController&, const core::Value&)> fn) {
        sheet->addButtonWithTitle(subscriptionText(title));
        actions.push_back(std::move(fn));
    };
    if (subscribed) {
        add("Unsubscribe", [](ZBLatestController& s, const core::Value& t) { s.unsubscribeTopicWithInfo(t); });
        if (forumTopicModes())
            add("Email Notification",
                [](ZBLatestController& s, const core::Value& t) { s.changeSubscribeNotificationTypeWithInfo(t); });
    } else {
        add("Subscribe", [](ZBLatestController& s, const core::Value& t) { s.subscribeTopicWithInfo(t); });
    }
    if (canModerate_)
        add("Moderate", [](ZBLatestController& s, const core::Value& t) { s.moderateTopicWithInfo(t); });
    // Added last and without an action, so it doesn't shift the indexes of the buttons before it.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(subscriptionText("Cancel")));
    // The answer acts on the topic the sheet was opened for: the lists may
    // have been reloaded while it was up.
    const int64_t topicID = records::TopicRecord(topic).topicNumber();
    const LatestTab tab = shown_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setClickedHandler([weak, actions, topicID, tab](ui::ActionSheet& shown, int index) {
        auto s = std::dynamic_pointer_cast<ZBLatestController>(weak.lock());
        // Checks the index before it is used on actions; a dismissal with a negative index or
        // Cancel does nothing.
        if (!s || index < 0 || index == shown.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        const auto place = findTopic(s->list(tab).groups(), std::to_string(topicID));
        if (!place) return;
        // Copied because the action may change the lists while it is still using the record.
        const core::Value current = *topicAt(s->list(tab).groups(), *place);
        actions[size_t(index)](*s, current);
    });
    showSheet(std::move(sheet), kTopicSheetTag);
}

// Sends an already subscribed topic through subscribeTopicWithInfo again with a marker that forces
// the mode question. The marker is set on a copy, so the list's record, which may be saved,
// doesn't get it.
void ZBLatestController::changeSubscribeNotificationTypeWithInfo(const core::Value& topic) {
    if (!topic.isDict()) return;
    core::Value copy = topic;
    copy.set("type", "change_subscription");
    subscribeTopicWithInfo(copy);
}

// Chooses between three ways: no modes offered subscribes without an option, a plan that needs no
// question uses its mode, and otherwise a sheet asks for one.
void ZBLatestController::subscribeTopicWithInfo(const core::Value& topic) {
    if (!topic.isDict()) return;
    const std::optional<std::string> modes = forumTopicModes();
    if (!modes) {
        subscribeTopicWithOption(topic, std::nullopt);
        return;
    }
    shell::SubscribePlan plan = shell::subscribePlan(modes, shell::defaultSubscriptionType());
    // Changing the type must ask even when the settings already give a default mode, or the same
    // default would be sent again.
    if (topic["type"].isString() && topic["type"].str() == "change_subscription") plan.askMode = true;
    if (!plan.askMode) {
        subscribeTopicWithOption(topic, plan.mode);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = shell::makeNotificationModeSheet(
        core::format(subscriptionText("Subscribe <%@> with notification type:"),
                     {core::Value(forums::topicText(topic, "topic_title"))}),
        *modes, [weak, topic](int64_t mode) {
            // The request starts when a mode is picked, and not at all if the screen has gone by
            // then.
            if (auto s = std::dynamic_pointer_cast<ZBLatestController>(weak.lock()))
                s->subscribeTopicWithOption(topic, mode);
        });
    showSheet(std::move(sheet), kModeSheetTag);
}

void ZBLatestController::subscribeTopicWithOption(const core::Value& topic, std::optional<int64_t> option) {
    if (!topic.isDict()) return;
    changeSubscription(topic, true, option);
}

void ZBLatestController::unsubscribeTopicWithInfo(const core::Value& topic) {
    if (!topic.isDict()) return;
    changeSubscription(topic, false, std::nullopt);
}

// Common path of subscribing and unsubscribing. It puts up the busy state and calls the forum in
// the background; subscriptionFinished takes the busy state down on success, refusal and error
// alike.
void ZBLatestController::changeSubscription(const core::Value& topic, bool subscribe, std::optional<int64_t> option) {
    // One request at a time: a second one is dropped, not queued, until subscriptionFinished
    // clears the flag.
    if (subscribing_) return;
    subscribing_ = true;
    postShowLabel(subscriptionText(subscribe ? "Subscribing Thread..." : "Unsubscribing Thread..."));
    setBusyButton();
    beginLoadingUI();
    const core::Value topicID = records::TopicRecord(topic).topicIDValue();
    // The ID comes first and the mode is added only if there is one: topic 812 with mode 1 sends
    // [812, 1], without a mode [812].
    std::vector<core::Value> params{topicID};
    if (option) params.emplace_back(*option);
    const ForumRef forum = ForumRef::of(this->forum().url);
    const char* method = subscribe ? "subscribe_topic" : "unsubscribe_topic";
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, method, params] { return ZBDataManager::shared().callMethodWithParas(forum, method, params); },
        [topicID, subscribe](ZBLatestController& s, core::Result<core::Value> answer) {
            s.subscriptionFinished(topicID, subscribe, std::move(answer));
        },
        method);
    // When the work can't be started, the error is handed over directly; otherwise subscribing_
    // would stay set and block later requests.
    if (!started.ok()) subscriptionFinished(topicID, subscribe, core::Result<core::Value>(started.error()));
}

// Ends a request begun by changeSubscription. An error, a change made and a refusal are told apart
// first, then the shared cleanup runs for all three.
void ZBLatestController::subscriptionFinished(const core::Value& topicID, bool subscribe,
                                              core::Result<core::Value> answer) {
    subscribing_ = false;
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(
            shared_from_this(), answer.error(), subscriptionText(subscribe ? "Thread Error" : "Topic Error"),
            subscribe ? 2 : 3);
    } else if (shell::subscriptionDone(answer.value())) {
        // Only a change the forum made is kept and announced; a refusal
        // leaves every mark as it was.
        core::Settings& settings = core::Settings::shared();
        settings.set("BookmarkBgRefresh", core::Value(true));
        if (!subscribe)
            settings.set("VTRL_topicIsSubscribed:" + topicID.stringValue() + ":" + this->forum().url,
                         core::Value(int64_t(0)));
        // The rows are not changed here. The notice carries topic_id and is_subscribed, the keys
        // ChangeSubscribeStatusWithTopicID reads to update the lists.
        core::NotificationCenter::shared().post(
            subscribe ? "subscribe_topic" : "unsubscribe_topic", this,
            core::Value{{"topic_id", topicID.integerValue()}, {"is_subscribed", subscribe}});
    } else {
        shell::sayRefusedSubscription(answer.value(), subscribe, shell::Subscribed::Topic);
    }
    endLoadingUI();
    postHideLabel();
    // While the shown list is still loading, the button is left as it is, so the end of this
    // request doesn't hide that load.
    if (!list(shown_).loader.isLoading()) setRightButton();
    postReload();
}

// Sets the mark in the lists that hold the topic. A notice without a topic ID is ignored, as it
// names no row.
void ZBLatestController::ChangeSubscribeStatusWithTopicID(const core::Value& info) {
    if (!info.has("topic_id")) return;
    const int64_t topicID = info["topic_id"].integerValue();
    const bool subscribed = info["is_subscribed"].boolValue();
    const ForumRef forum = ForumRef::of(this->forum().url);
    const forums::TopicCellOptions options = rowOptions();
    for (List& l : allLists()) {
        if (!hasList(l.tab()) || l.groups().empty()) continue;
        std::optional<TopicPlace> place;
        // Both loops end at the first match, so one place per list is updated. A list without the
        // topic is passed over, and the search goes on with the next.
        for (size_t g = 0; g < l.groups().size() && !place; ++g) {
            const core::Value& topics = groupTopics(l.groups()[g]);
            for (size_t t = 0; t < topics.size() && !place; ++t)
                if (sameTopic(topics[t], topicID)) place = TopicPlace{g, t};
        }
        if (!place) continue;
        topicAt(l.groups(), *place)->set("is_subscribed", subscribed);
        saveList(l.tab(), forum);
        redrawRow(l, *place, options);
    }
    postReload();
}

// Clears the mark on all topics of the loaded lists and saves each of these lists once, after its
// last record.
void ZBLatestController::unsubscribeAllTopic() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    for (List& l : allLists()) {
        if (!hasList(l.tab()) || l.groups().empty()) continue;
        for (size_t g = 0; g < l.groups().size(); ++g)
            for (size_t t = 0; t < groupTopics(l.groups()[g]).size(); ++t)
                topicAt(l.groups(), TopicPlace{g, t})->set("is_subscribed", false);
        saveList(l.tab(), forum);
    }
    rowsChanged();
}

// Rebuilds lists whose sections already exist; the others take the new marks from their records
// when they are built.
void ZBLatestController::rowsChanged() {
    for (List& l : allLists())
        if (l.sectionsBuilt) PrepareCells(l.tab());
    postReload();
}

}  // namespace latest
