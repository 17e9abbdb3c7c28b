/*
 * Turns forum answers and moderator results into queue list contents without touching a screen. A
 * fixed table gives each list its connector method and keys; queueCall builds the request,
 * queueRecords takes the rows out of the answer, and queueMenu offers actions from a row's flags.
 * When a result notification arrives, its code from queueChangeCode goes to findQueueRow to locate
 * the row, and applyQueueChange then edits or removes it. The functions keep no state between
 * calls: the groups belong to the caller, and forum settings are read from the cache on request.
 */
#include "moderation/screens/QueueLists.h"

#include "cells/TopicCells.h"
#include "lists/ListScreenFrame.h"
#include "moderation/ZBModeration.h"
#include "services/Records.h"
#include "services/ZBCacheManager.h"

namespace moderation {

namespace {

// Indexed by the numeric value of QueueList, so the rows must stay in the enum's order:
// DeletedPosts is 3 and finds the row with tag 9139. The tags themselves don't follow that order.
// A new list needs its row here, the larger array size and an entry in kAllQueueLists, or
// queueListForTag won't find it.
const QueueListKeys kQueueListKeys[5] = {
    {9140, "m_get_moderate_topic", "topics", "connection_forumModeratedTopics", "VTRS_moderatedTopics:",
     "Loading Moderated Topics...", "There is no pending topics to moderate.", "Topic Error"},
    {9141, "m_get_moderate_post", "posts", "connection_forumModeratedPosts", "VTRS_moderatedPosts:",
     "Loading Moderated Posts...", "There is no pending posts to moderate.", "Topic Error"},
    {9138, "m_get_delete_topic", "topics", "connection_forumDeletedTopics", "VTRS_deletedTopics:",
     "Loading Deleted Topics...", "There are no deleted topics.", "Topic Error"},
    {9139, "m_get_delete_post", "posts", "connection_forumDeletedPosts", "VTRS_deletedPosts:",
     "Loading Deleted Posts...", "There are no deleted posts.", "Topic Error"},
    {9142, "m_get_report_post", "reports", "connection_forumReportedPosts", "VTRS_reportedPosts:",
     "Loading Reported Posts...", "There are no reported posts.", "Post Error"},
};

// A flag the forum left out counts as false, so a missing permission hides its menu entry.
bool queueFlag(const core::Value& record, const char* key) { return record.has(key) && record[key].boolValue(); }

// An id as text, whether the forum sent a number, text or bytes.
std::string idText(const core::Value& record, const char* key) {
    // Numbers become decimal text here, so an id sent as 42 matches the text key "42" carried by a
    // result.
    const core::Value& id = record[key];
    return id.isNumber() ? std::to_string(id.integerValue()) : forums::topicText(record, key);
}

}  // namespace

const QueueListKeys& queueListKeys(QueueList list) { return kQueueListKeys[size_t(list)]; }

Queue queueOf(QueueList list) {
    switch (list) {
        case QueueList::ModeratedTopics:
        case QueueList::ModeratedPosts: return Queue::Moderated;
        case QueueList::DeletedTopics:
        case QueueList::DeletedPosts: return Queue::Deleted;
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        case QueueList::ReportedPosts: break;
    }
    return Queue::Reported;
}

bool isPostList(QueueList list) { return list != QueueList::ModeratedTopics && list != QueueList::DeletedTopics; }

// Only a sub of 1 selects posts; other values fall back to topics. Reported ignores sub.
QueueList queueListFor(Queue queue, int sub) {
    switch (queue) {
        case Queue::Moderated: return sub == 1 ? QueueList::ModeratedPosts : QueueList::ModeratedTopics;
        case Queue::Deleted: return sub == 1 ? QueueList::DeletedPosts : QueueList::DeletedTopics;
        case Queue::Reported: break;
    }
    return QueueList::ReportedPosts;
}

std::optional<QueueList> queueListForTag(int tag) {
    for (QueueList l : kAllQueueLists)
        if (queueListKeys(l).tableTag == tag) return l;
    return std::nullopt;
}

std::string queueMarkKey(QueueList list, const std::string& forumURL) {
    return queueListKeys(list).markName + forumURL;
}

// Reads the cached configuration afresh on each call, so flags already handed out don't follow a
// later change of it.
QueueFlags QueueFlags::of(const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto flag = [&](const char* key) { return cache.LoadForumConfigStringForumURL(key, forumURL).boolValue(); };
    return QueueFlags{flag("plugin_modApprove"), flag("plugin_modDelete"), flag("plugin_modReport")};
}

// The order of these pushes defines the tab positions, and both index conversions below go through
// it. With only Deleted and Reported enabled, Deleted is tab 0 and Reported tab 1.
std::vector<Queue> presentQueues(const QueueFlags& flags) {
    std::vector<Queue> out;
    if (flags.modApprove) out.push_back(Queue::Moderated);
    if (flags.modDelete) out.push_back(Queue::Deleted);
    if (flags.modReport) out.push_back(Queue::Reported);
    return out;
}

std::optional<Queue> queueForTabIndex(int index, const QueueFlags& flags) {
    const std::vector<Queue> queues = presentQueues(flags);
    if (index < 0 || size_t(index) >= queues.size()) return std::nullopt;
    return queues[size_t(index)];
}

int tabIndexForQueue(Queue queue, const QueueFlags& flags) {
    const std::vector<Queue> queues = presentQueues(flags);
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i] == queue) return int(i);
    // A queue that isn't enabled also answers 0, so the caller can't tell it from the first tab.
    return 0;
}

const char* queueTitle(Queue queue) {
    return queue == Queue::Moderated ? "Moderated" : queue == Queue::Deleted ? "Deleted" : "Reported";
}

const char* queueWord(Queue queue) {
    return queue == Queue::Moderated ? "moderated" : queue == Queue::Deleted ? "deleted" : "reported";
}

// Only Reported is paged; the other lists send no parameters and ignore the page. Both indexes are
// inclusive: page 2 asks for 40 to 59, and a negative page counts as page 0.
QueueCall queueCall(QueueList list, int64_t page) {
    QueueCall call{queueListKeys(list).method, {}};
    if (list == QueueList::ReportedPosts) {
        const int64_t first = (page < 0 ? 0 : page) * kReportsPerPage;
        call.params = {core::Value(first), core::Value(first + kReportsPerPage - 1)};
    }
    return call;
}

// Whatever the answer's shape, the result is an array, so callers can loop over it unchecked; an
// empty one may therefore mean no records or an unusable answer.
core::Value queueRecords(QueueList list, const core::Value& answer) {
    if (!answer.isDict()) return core::Value::array();
    const core::Value& listed = answer[queueListKeys(list).answerKey];
    if (listed.isArray()) return listed;
    const records::CallAnswer sent(answer);
    if (list == QueueList::ReportedPosts && sent.posts().isArray()) return sent.posts();
    return core::Value::array();
}

// A full page is the only hint that more exists: 20 records say yes, 19 say no. When the last page
// is exactly full, one further request is made and comes back empty.
bool queueHasMore(QueueList list, size_t count) {
    return list == QueueList::ReportedPosts && count >= size_t(kReportsPerPage);
}

// Edits a copy, leaving the caller's record as it was. The post time only fills in for a missing
// reply time and never replaces one.
core::Value queueRowRecord(const core::Value& record, QueueList list) {
    core::Value row = record;
    if (record.has("post_title")) row.set("topic_title", record["post_title"]);
    if (!isPostList(list) && !record.has("last_reply_time") && record.has("post_time"))
        row.set("last_reply_time", record["post_time"]);
    row.remove("is_subscribed");
    return row;
}

std::string queueAuthorName(const core::Value& record, QueueList list) {
    return forums::topicText(record, isPostList(list) ? "post_author_name" : "topic_author_name");
}

// This is the id sent with delete, approve and move actions, and the one queueResultKey compares
// when the result returns.
std::string queueItemKey(const core::Value& record, QueueList list) {
    return idText(record, isPostList(list) ? "post_id" : "topic_id");
}

const char* queueActionTitle(QueueAction action) {
    switch (action) {
        case QueueAction::Undelete: return "Undelete";
        case QueueAction::Delete: return "Delete";
        case QueueAction::Unapprove: return "Unapprove";
        case QueueAction::Approve: return "Approve";
        case QueueAction::Unlock: return "Unlock";
        case QueueAction::Lock: return "Lock";
        case QueueAction::Unstick: return "Unstick";
        case QueueAction::Stick: return "Stick";
        case QueueAction::Move: return "Move";
        case QueueAction::Ban: break;
    }
    return "Ban User";
}

// Each permission gives at most one entry, and the state flag picks which of the two opposites:
// can_delete without is_deleted offers Delete, with it Undelete. The order of the checks is the
// order of the menu.
std::vector<QueueAction> queueMenu(const core::Value& record, QueueList list) {
    std::vector<QueueAction> out;
    const bool topicKnown = !idText(record, "topic_id").empty();
    if (queueFlag(record, "can_delete"))
        out.push_back(queueFlag(record, "is_deleted") ? QueueAction::Undelete : QueueAction::Delete);
    if (queueFlag(record, "can_approve"))
        out.push_back(queueFlag(record, "is_approved") ? QueueAction::Unapprove : QueueAction::Approve);
    if (queueFlag(record, "can_close") && topicKnown)
        out.push_back(queueFlag(record, "is_closed") ? QueueAction::Unlock : QueueAction::Lock);
    if (queueFlag(record, "can_stick") && topicKnown)
        out.push_back(queueFlag(record, "is_sticky") ? QueueAction::Unstick : QueueAction::Stick);
    if (queueFlag(record, "can_move") && !isPostList(list)) out.push_back(QueueAction::Move);
    // There is no action to lift a ban, so a member already banned gets no entry at all.
    if (queueFlag(record, "can_ban") && !queueFlag(record, "is_ban")) out.push_back(QueueAction::Ban);
    return out;
}

// Undelete and Approve are quiet only in the queue they empty: approving in Moderated shows no
// label, approving a row in Deleted does. Delete is quiet everywhere, while Move takes the default
// and shows it.
bool queueActionShowsActivity(QueueAction action, QueueList list) {
    const Queue queue = queueOf(list);
    switch (action) {
        case QueueAction::Undelete: return queue != Queue::Deleted;
        case QueueAction::Approve: return queue != Queue::Moderated;
        case QueueAction::Delete: return false;
        default: return true;
    }
}

std::optional<int> queueChangeCode(const std::string& notification) {
    if (notification == kMovePostFinished) return std::nullopt;
    return resultCode(notification);
}

// Must choose the same id as queueActionKey does for the matching action, because the key sent out
// comes back in the result; if the two differ, the row is never found. Codes 8 to 11 are lock,
// unlock, stick and unstick.
std::string queueResultKey(const core::Value& record, QueueList list, int code) {
    if (code == 14) return queueAuthorName(record, list);
    if (code >= 8 && code <= 11) return idText(record, "topic_id");
    return queueItemKey(record, list);
}

std::string queueActionKey(const core::Value& record, QueueList list, QueueAction action) {
    switch (action) {
        case QueueAction::Ban: return queueAuthorName(record, list);
        case QueueAction::Unlock:
        case QueueAction::Lock:
        case QueueAction::Unstick:
        case QueueAction::Stick: return idText(record, "topic_id");
        default: return queueItemKey(record, list);
    }
}

std::optional<latest::TopicPlace> findQueueRow(const core::Value& groups, QueueList list, int code,
                                               const std::string& key,
                                               const std::optional<latest::TopicPlace>& remembered) {
    // Without this, an empty key would match the first row whose own id is empty, and the change
    // would land on the wrong record.
    if (key.empty()) return std::nullopt;
    // The remembered place is tried first because several rows can share a key, such as two posts
    // of one topic after a lock. Its bounds and key are checked again, since the list may have
    // changed while the call ran.
    if (remembered && remembered->section < groups.size()) {
        const core::Value& rows = latest::groupTopics(groups[remembered->section]);
        if (remembered->row < rows.size() && queueResultKey(rows[remembered->row], list, code) == key)
            return remembered;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const core::Value& rows = latest::groupTopics(groups[i]);
        for (size_t j = 0; j < rows.size(); ++j)
            if (queueResultKey(rows[j], list, code) == key) return latest::TopicPlace{i, j};
    }
    return std::nullopt;
}

// Whether a row leaves depends on the queue as well as the code: code 4 removes a row from
// Moderated but only sets is_approved in Deleted. Deleting and moving remove it from any list.
QueueChange queueChange(int code, QueueList list) {
    const Queue queue = queueOf(list);
    switch (code) {
        case 0:
        case 2: return {"is_deleted", "1", true};
        case 1:
        case 3: return {"is_deleted", "0", queue == Queue::Deleted};
        case 4:
        case 6: return {"is_approved", "1", queue == Queue::Moderated};
        case 5:
        case 7: return {"is_approved", "0", false};
        case 8: return {"is_closed", "1", false};
        case 9: return {"is_closed", "0", false};
        case 10: return {"is_sticky", "1", false};
        case 11: return {"is_sticky", "0", false};
        case 12: return {nullptr, nullptr, true};
        case 14: return {"is_ban", "1", false};
        default: break;
    }
    // Code 13 and unknown codes change nothing: no field and no removal.
    return {};
}

// Alters the caller's groups in place. The flag is written before the removal because the record
// pointer can't be relied on afterwards, and a move has no field to write. A place that no longer
// holds a record answers as not removed. After a removal, places remembered for later rows may be
// out of date.
AppliedChange applyQueueChange(core::Value& groups, const latest::TopicPlace& place, int code, QueueList list) {
    core::Value* record = latest::topicAt(groups, place);
    if (!record) return {};
    const QueueChange change = queueChange(code, list);
    if (change.field) record->set(change.field, core::Value(change.value));
    if (!change.removes) return {};
    return {true, latest::removeTopic(groups, place)};
}

}  // namespace moderation
