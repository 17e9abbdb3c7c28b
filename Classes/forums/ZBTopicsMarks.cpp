// The topic list's subscription marks (kept current from the thread page's
// and the favourites' notifications), marking topics read, and the forum's
// web page.
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "forums/TopicMarks.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsController.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/LinkOpening.h"
#include "shell/ZBTableView.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"

namespace forums {

namespace {

// Whether the forum accepted a call: no error, and no `result` false.
bool topicMarksAccepted(const core::Result<core::Value>& r, std::string* text) {
    // A failed call returns before `text` is touched, so the caller's text stays as it was and the
    // error alone says what went wrong.
    if (!r.ok()) return false;
    const records::CallAnswer answer(r.value());
    if (answer.sentResult() == false) {
        if (text) *text = answer.resultText();
        return false;
    }
    return true;
}

}  // namespace

// Folds a call's result into the outcomes `topicMarksReport` tells apart: accepted, failed with
// `error` set, or refused with the forum's text, which may be empty. Both marking calls build it
// inside their background work, so the handler gets a plain value.
TopicMarkAnswer topicMarkAnswer(const core::Result<core::Value>& r) {
    TopicMarkAnswer answer;
    answer.accepted = topicMarksAccepted(r, &answer.text);
    if (!r.ok()) answer.error = r.error();
    return answer;
}

// `screen` may be null: the completion handlers pass what is left of a list that may have been
// closed. It is only handed on here, never dereferenced.
void topicMarksReport(const std::shared_ptr<ui::ViewController>& screen, const TopicMarkAnswer& answer) {
    if (answer.accepted) return;
    // The error goes first and returns. A failed call also has an empty text, so without the
    // return the refusal's words below would be shown as well.
    if (answer.error) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, *answer.error,
                                                            NSStringZubrik::ZBdisplayInEnglish("Topic Error"), 1);
        return;
    }
    // The forum's own text was shown by the call ("System Message"); only a
    // refusal without one needs words here.
    if (answer.text.empty())
        ZBDataManager::handleErrorWithTextResult(
            NSStringZubrik::ZBdisplayInEnglish("The forum did not mark the topics as read."), true);
}

// Runs `mark` at once when the "markAsReadHint" setting is off, otherwise only after the user
// agrees. `alert` is the caller's own pointer, so the alert lives on after this returns, and a
// later question replaces the earlier one.
void askBeforeMarkingRead(ui::ViewController& screen, std::shared_ptr<ui::AlertView>& alert, int tag,
                          const char* question, std::function<void(ui::ViewController&)> mark) {
    if (!core::Settings::shared().boolForKey("markAsReadHint")) {
        mark(screen);
        return;
    }
    alert = std::make_shared<ui::AlertView>("", NSStringZubrik::ZBdisplayInEnglish(question),
                                            NSStringZubrik::ZBdisplayInEnglish("Cancel"),
                                            std::vector<std::string>{NSStringZubrik::ZBdisplayInEnglish("Yes")});
    alert->setTag(tag);
    // The screen may hold the alert, and the alert holds this handler. A strong pointer here would
    // close that circle and keep both alive.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    alert->setClickedHandler([weak, mark = std::move(mark)](ui::AlertView&, int index) {
        // Index 1 is "Yes", the button after "Cancel"; another index leaves everything unread.
        if (index != 1) return;
        if (auto s = weak.lock()) mark(*s);
    });
    (void)alert->show();
}

// Writes the list's current records over its kept copy, under the key of its kind and this forum's
// ID. Call it after the records have been changed, since it saves them as they stand.
void ZBTopicsController::saveList(TopicList which) {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        loader(which).records(), this->forum(), topicListKeys(which).arrayKey, core::Value(forumID_)));
}

// ---- subscription marks --------------------------------------------------------------

void ZBTopicsController::ChangeSubscribeStatusWithTopicID(const core::Value& info) {
    // Tested before the topic ID, because this kind concerns the whole forum and is handled
    // without reading one.
    if (info["type"].stringValue() == "unsubscribe_all_topic") {
        unsubscribeAllTopic();
        return;
    }
    if (!info.has("topic_id")) return;
    const int64_t id = info["topic_id"].integerValue();
    // Normal and sticky lists are both searched, since the notification doesn't say which one
    // holds the topic. Announcements are not touched.
    for (TopicList which : {TopicList::Normal, TopicList::Sticky}) {
        core::Value& list = loader(which).records();
        for (size_t i = 0; i < list.size(); ++i) {
            if (records::TopicRecord(list[i]).topicNumber() != id) continue;
            // The record is copied, changed and put back with `setAt`, as the other marks below
            // do.
            core::Value record = list[i];
            record.set("is_subscribed", info["is_subscribed"]);
            list.setAt(i, std::move(record));
            // Ends only the inner loop: the other list is still searched. When every copy of a
            // topic is to be marked, the scan runs on to the end of the list.
            if (!marksEveryCopyOfATopic()) break;
        }
    }
    // `subTab_` is checked against 0 to 2 before it is cast, as another value names no list. Rows
    // are prepared again only if they had been built already.
    if (subTab_ >= 0 && subTab_ <= 2 && loader(TopicList(subTab_)).rowsBuilt()) PrepareCells(TopicList(subTab_));
    reloadTableData();
}

void ZBTopicsController::unsubscribeAllTopic() {
    for (TopicList which : {TopicList::Normal, TopicList::Sticky}) {
        core::Value& list = loader(which).records();
        for (size_t i = 0; i < list.size(); ++i) {
            // Topics that aren't subscribed are skipped, so only records that really change are
            // copied and put back.
            if (!records::TopicRecord(list[i]).isSubscribed()) continue;
            core::Value record = list[i];
            record.set("is_subscribed", core::Value("0"));
            list.setAt(i, std::move(record));
        }
    }
    if (subTab_ >= 0 && subTab_ <= 2 && loader(TopicList(subTab_)).rowsBuilt()) PrepareCells(TopicList(subTab_));
    reloadTableData();
}

// ---- marking the forum read --------------------------------------------------------------

void ZBTopicsController::markSubForumAsRead() {
    // No question is asked while an earlier mark is still running.
    // `markTopicsAsReadInAnotherThread` tests the flag again, because it may run well after this
    // check, once the alert is answered.
    if (markingForum_) return;
    askBeforeMarkingRead(*this, markAlert_, kMarkReadAlertTag,
                         "Are you sure to mark all posts under this sub-forum as read?",
                         &ZBTopicsController::markTopicsAsReadInAnotherThread);
}

// Sets the flag, disables the tables and shows the activity label, then calls the forum in the
// background. `markForumReadFinished` undoes all three, so each path on which the list survives
// has to end there.
void ZBTopicsController::markTopicsAsReadInAnotherThread() {
    if (markingForum_ || forumID_.empty()) return;
    markingForum_ = true;
    setTablesEnabled(false);
    showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish("Marking Forum As Read..."));
    // The ID and the forum are copied, because the background work and its handler may run after
    // this controller is gone.
    const std::string forumID = forumID_;
    const ForumRef forum = this->forum();
    // The answer belongs to the data manager: a forum marked read after the
    // list was left is read in the list's kept copies and in the forum rows.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    core::Status started = core::runInBackground(
        ZBDataManager::answerOwner(),
        [forum, forumID] {
            return topicMarkAnswer(ZBDataManager::shared().callMethodWithParas(
                forum, "mark_all_as_read", std::vector<core::Value>{core::Value(forumID)}));
        },
        [weak, forum, forumID](const ZBDataManager&, TopicMarkAnswer answer) {
            const auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock());
            topicMarksReport(s, answer);
            if (s) {
                s->markForumReadFinished(answer.accepted);
            } else if (answer.accepted) {
                // The list is gone, so its kept copies are corrected instead and the same
                // notification is posted, here without a sender.
                keepForumRead(forum, forumID);
                core::NotificationCenter::shared().post("update forum read", nullptr,
                                                        core::Value{{"forum_id", core::Value(forumID)}});
            }
        },
        "mark_all_as_read");
    // If the work did not start, the mark is finished here as refused; otherwise the flag would
    // stay set and the tables disabled.
    if (!started.ok()) markForumReadFinished(false);
}

namespace {

// Every topic of `records` shows read; whether any showed unread.
bool markedRead(core::Value& records) {
    // Stays false when no topic showed unread, which lets `keepForumRead` skip writing a copy that
    // would not differ.
    bool changed = false;
    for (size_t r = 0; r < records.size(); ++r) {
        if (!records::TopicRecord(records[r]).hasNewPost()) continue;
        core::Value record = records[r];
        record.set("new_post", core::Value("0"));
        records.setAt(r, std::move(record));
        changed = true;
    }
    return changed;
}

}  // namespace

// Does for a closed list what `markForumReadFinished` does for an open one, working on the kept
// copies of all three lists. A list without a kept array is passed over, so none is created here.
void keepForumRead(const ForumRef& forum, const std::string& forumID) {
    for (TopicList which : {TopicList::Normal, TopicList::Sticky, TopicList::Announcements}) {
        core::Value kept = cachedTopicList(which, forumID, forum.url);
        if (!kept.isArray() || !markedRead(kept)) continue;
        ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
            kept, forum, topicListKeys(which).arrayKey, core::Value(forumID)));
    }
}

// Runs for both outcomes. A refusal leaves the records alone but still clears the flag, enables
// the tables and hides the label.
void ZBTopicsController::markForumReadFinished(bool accepted) {
    markingForum_ = false;
    if (accepted) {
        for (const auto& tab : listTabs()) {
            (void)markedRead(tab->loader.records());
            // A list whose rows were never built is not saved from here, so its kept copy isn't
            // written over.
            if (tab->loader.rowsBuilt()) {
                PrepareCells(listOf(*tab));
                saveList(listOf(*tab));
            }
        }
        core::NotificationCenter::shared().post("update forum read", static_cast<const ui::ViewController*>(this),
                                                core::Value{{"forum_id", core::Value(forumID_)}});
    }
    reloadTableData();
    setTablesEnabled(true);
    hideActivityLabel(*this);
}

// ---- marking one topic read (the row's swipe) -------------------------------------------

std::optional<std::string> ZBTopicsController::swipeTitle(ListTab& list, const ui::IndexPath& indexPath) {
    const core::Value& records = list.loader.records();
    // The row is checked against the list's size before its record is read. Without a title, as
    // for a topic already read or with no account logged in, there is no text to offer.
    if (!isLoginStatus_ || indexPath.row < 0 || size_t(indexPath.row) >= records.size() ||
        !records::TopicRecord(records[size_t(indexPath.row)]).hasNewPost())
        return std::nullopt;
    return NSStringZubrik::ZBdisplayInEnglish("Mark as Read");
}

void ZBTopicsController::swiped(ListTab& list, const ui::IndexPath& indexPath) {
    markTopicReadAtRow(listOf(list), indexPath.row);
}

// Shows the topic read and saves it before the forum has answered. If the forum refuses,
// `markReadFinished` puts the mark back, or `keepTopicUnread` does so when the list has been left.
void ZBTopicsController::markTopicReadAtRow(TopicList which, int row) {
    lists::ListLoader& list = loader(which);
    if (row < 0 || size_t(row) >= list.records().size()) return;
    core::Value record = list.records()[size_t(row)];
    // The ID is kept for the way back: by the time the answer comes, the list may have been
    // changed and `row` may hold another topic.
    const core::Value topicID = records::TopicRecord(record).topicIDValue();
    record.set("new_post", core::Value("0"));
    list.records().setAt(size_t(row), std::move(record));
    if (list.rowsBuilt()) PrepareCells(which);
    saveList(which);
    reloadTableData();

    const ForumRef forum = this->forum();
    // The answer belongs to the data manager: a mark refused after the list
    // was left is put back in the list's kept copy, and still said.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    core::Status started = core::runInBackground(
        ZBDataManager::answerOwner(),
        [topicID, forum] { return topicMarkAnswer(markTopicReadAtForum(forum, topicID)); },
        [weak, which, topicID, forum, forumID = forumID_](const ZBDataManager&, TopicMarkAnswer answer) {
            const auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock());
            topicMarksReport(s, answer);
            if (s)
                s->markReadFinished(which, topicID, answer.accepted);
            else if (!answer.accepted)
                keepTopicUnread(which, forum, forumID, topicID);
        },
        "mark_topic_read");
    // Work that did not start counts as a refusal, so the mark made above is taken back at once.
    if (!started.ok()) markReadFinished(which, topicID, false);
}

namespace {

// The topic `topicID` in `records` shows unread again; false when it is not there.
bool markedUnread(core::Value& records, const core::Value& topicID) {
    // Topics are compared by number, and the search stops at the first match.
    const int64_t id = topicID.integerValue();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records::TopicRecord(records[i]).topicNumber() != id) continue;
        core::Value record = records[i];
        record.set("new_post", core::Value(true));
        records.setAt(i, std::move(record));
        return true;
    }
    return false;
}

}  // namespace

// The kept copy was already saved as read by `markTopicReadAtRow`, so a refusal has to be written
// back there. Nothing is saved when the topic is no longer in it.
void keepTopicUnread(TopicList which, const ForumRef& forum, const std::string& forumID, const core::Value& topicID) {
    core::Value kept = cachedTopicList(which, forumID, forum.url);
    if (!kept.isArray() || !markedUnread(kept, topicID)) return;
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        kept, forum, topicListKeys(which).arrayKey, core::Value(forumID)));
}

void ZBTopicsController::markReadFinished(TopicList which, const core::Value& topicID, bool accepted) {
    if (accepted) return;
    // The forum still holds the topic unread: so does the list.
    lists::ListLoader& list = loader(which);
    // The topic may have left the list since the swipe; then there is nothing to redraw or save.
    if (!markedUnread(list.records(), topicID)) return;
    if (list.rowsBuilt()) PrepareCells(which);
    saveList(which);
    reloadTableData();
}

// ---- the forum's web page ---------------------------------------------------------------

std::optional<std::string> ZBTopicsController::getSubforumUrlWithSubforumID(const std::string& forumID) const {
    const std::string forum = this->forum().url;
    return subforumWebAddress(forum, forumID, strTitle_, forumSystemFlags(forum));
}

bool ZBTopicsController::OpenSubforumInSafari() {
    ui::NavigationController* nav = navigationController();
    const auto address = getSubforumUrlWithSubforumID(forumID_);
    // Without a navigation controller or a known address nothing is opened, and the caller learns
    // it from the false result.
    if (!nav || !address) return false;
    // The long-press flag is the one last set (this button never sets it).
    UINavigationControllerZubrik::openLink(
        *nav, UINavigationControllerZubrik::LinkRequest{*address, UINavigationControllerZubrik::isLongPress()});
    return true;
}

}  // namespace forums
