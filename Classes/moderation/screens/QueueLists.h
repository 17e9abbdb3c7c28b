// The rules of the moderation queues, free of any screen: the five lists
// (Moderated topics and posts, Deleted topics and posts, Reported posts),
// which queue tabs a forum gets, what each list asks the forum for, how an
// answer becomes forum groups, what a row's menu offers, and how a result of
// a moderator's action changes the list.
//
// A group list is an array of forum groups { forum_id, forum_name,
// forum_topics: [records] } (see latest/LatestLists.h): one group per run of
// consecutive records of one forum, newest first.
//
// A later page builds rows only for the groups it opened or changed
// (latest::addSortedForumTopics answers the first of them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "latest/LatestLists.h"
#include "moderation/ModerationDialogs.h"

namespace moderation {

// The three queues (the screen's sType) and the lists inside them.
enum class Queue : int { Moderated = 0, Deleted = 1, Reported = 2 };
enum class QueueList : int { ModeratedTopics = 0, ModeratedPosts, DeletedTopics, DeletedPosts, ReportedPosts };
inline constexpr QueueList kAllQueueLists[] = {QueueList::ModeratedTopics, QueueList::ModeratedPosts,
                                               QueueList::DeletedTopics, QueueList::DeletedPosts,
                                               QueueList::ReportedPosts};

// What each list asks, keeps and shows.
struct QueueListKeys {
    int tableTag;
    const char* method;       // the connector method
    const char* answerKey;    // the records' key in the answer
    const char* listKey;      // the cached copy's key
    const char* markName;     // the force-refresh name, followed by the forum address
    const char* loadingText;
    const char* emptyText;
    const char* errorTitle;
};
const QueueListKeys& queueListKeys(QueueList list);
Queue queueOf(QueueList list);
bool isPostList(QueueList list);
// The list of a queue with sub-list 0 (Topics) or 1 (Posts); Reported has posts only.
QueueList queueListFor(Queue queue, int sub);
// The list whose table has this tag.
std::optional<QueueList> queueListForTag(int tag);
// The settings name of a list's force-refresh mark for a forum (see lists::forceRefreshKey).
std::string queueMarkKey(QueueList list, const std::string& forumURL);

// Which queues a forum's configuration enables.
struct QueueFlags {
    bool modApprove = false;  // plugin_modApprove: Moderated
    bool modDelete = false;   // plugin_modDelete: Deleted
    bool modReport = false;   // plugin_modReport: Reported
    static QueueFlags of(const std::string& forumURL);
};
// The enabled queues in tab order (Moderated, Deleted, Reported).
std::vector<Queue> presentQueues(const QueueFlags& flags);
// The queue of a tab position; none beyond the enabled tabs.
std::optional<Queue> queueForTabIndex(int index, const QueueFlags& flags);
// The tab position of a queue (its place among the enabled ones).
int tabIndexForQueue(Queue queue, const QueueFlags& flags);
// "Moderated", "Deleted", "Reported" and the page-view words "moderated"...
const char* queueTitle(Queue queue);
const char* queueWord(Queue queue);

// ---- loading ----
// Reported posts are asked for 20 at a time: the page's first and last index.
inline constexpr int64_t kReportsPerPage = 20;
struct QueueCall {
    std::string method;
    std::vector<core::Value> params;
};
QueueCall queueCall(QueueList list, int64_t page);
// The records of an answer: the array under the list's key (the Reported
// list also takes an answer that names them "posts"); empty otherwise.
core::Value queueRecords(QueueList list, const core::Value& answer);
// Whether a further page may exist after an answer of `count` records.
bool queueHasMore(QueueList list, size_t count);

// ---- rows ----
// The record as the topic row shows it in a queue: a post's title as the
// row's title, a topic's time from post_time when it has no reply time, no
// subscription mark.
core::Value queueRowRecord(const core::Value& record, QueueList list);
// The author's login name of a record of the list.
std::string queueAuthorName(const core::Value& record, QueueList list);
// The item's id as the list acts on it: topic_id in topic lists, post_id in post lists.
std::string queueItemKey(const core::Value& record, QueueList list);

// ---- the row's menu ----
using QueueAction = moderation::RowAction;
const char* queueActionTitle(QueueAction action);
// The item an action names: the member's login name for a ban, the row's
// topic for lock and stick, the list's item key otherwise.
std::string queueActionKey(const core::Value& record, QueueList list, QueueAction action);
// The entries, in order, for a record of the list. Lock and Stick act on the
// row's topic: a post row without topic_id does not offer them.
std::vector<QueueAction> queueMenu(const core::Value& record, QueueList list);
// Whether the action shows the busy label while it runs: not for those that
// take the item out of the queue shown.
bool queueActionShowsActivity(QueueAction action, QueueList list);

// ---- results ----
// The change of a result notification: 0 delete topic … 12 move topic, 14 ban
// (13, a post moved, is not observed). None for other names.
std::optional<int> queueChangeCode(const std::string& notification);
// The key a result of `code` names a row of the list by: the member's login
// name for a ban, topic_id for lock and stick, the list's item key otherwise.
std::string queueResultKey(const core::Value& record, QueueList list, int code);
// The row the result names: the remembered row when its key matches, else the
// first row whose key matches; none when the list no longer holds it.
std::optional<latest::TopicPlace> findQueueRow(const core::Value& groups, QueueList list, int code,
                                               const std::string& key,
                                               const std::optional<latest::TopicPlace>& remembered);
// What a change does to the row's record and whether the row leaves the list.
struct QueueChange {
    const char* field = nullptr;  // the flag set, none for a move
    const char* value = nullptr;  // "1" or "0"
    bool removes = false;
};
QueueChange queueChange(int code, QueueList list);
// Applies the change at `place`; answers whether the row left and whether its
// group went with it.
struct AppliedChange {
    bool removed = false;
    bool groupGone = false;
};
AppliedChange applyQueueChange(core::Value& groups, const latest::TopicPlace& place, int code, QueueList list);

}  // namespace moderation
