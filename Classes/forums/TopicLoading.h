// Fetching a forum's three topic lists with `get_topic` (the normal topics
// page by page, the sticky topics, the announcements) and keeping them in the
// cache store per forum and account, with the per-forum facts an answer
// leaves for other screens (may post, may upload, the topic prefixes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "lists/ListLoader.h"
#include "services/ForumRef.h"

namespace forums {

// The three lists of a topic list screen, in sub-tab order.
enum class TopicList : int { Normal = 0, Sticky = 1, Announcements = 2 };

// Topics per page (the list layer reads the setting).
using lists::topicsPerPage;

// The `get_topic` parameters: page `page` of the normal topics covers
// page × L to L × (page + 1) − 1; sticky topics and announcements come in one
// call of [forum, 0, L, "TOP" / "ANN"].
std::vector<core::Value> topicParams(TopicList list, const std::string& forumID, int64_t page, int64_t perPage);

// Tells the forum that one topic is read (worker): `mark_topic_read` with
// [[topic id]] from API level 4 on or where the forum says it has the call,
// else `get_thread_by_unread` with the topic id and the topics per page.
core::Result<core::Value> markTopicReadAtForum(const ForumRef& forum, const core::Value& topicID);

// Whether a page after `page` exists: the pages 0 to `page` cover fewer
// topics than the total. With at least one topic per page this ends.
bool hasMoreTopicPages(int64_t perPage, int64_t page, int64_t total);

// A forum's topic total as the lists use it: the answer's value, never
// below 0.
int64_t topicTotalFromAnswer(const core::Value& total);

// Appends to `list` each topic of `topics` that it does not hold yet (the
// same topic_id; topics without one are always appended), so that a page the
// forum answers twice is not listed twice. Answers how many were appended.
size_t appendNewTopics(core::Value& list, const core::Value& topics);

// The prefix list kept for the composer: the dictionary entries of
// `prefixes`, "[None]" first unless `require_prefix` is true; nothing when no
// entry is a dictionary.
std::optional<core::Value> prefixListForAnswer(const core::Value& answer);

// Keys of the cache store and settings, for the current forum address.
struct TopicListKeys {
    const char* arrayKey;      // the list record
    const char* canPostKey;    // forum information
    const char* canUploadKey;  // forum information
    const char* markName;      // the force-refresh mark's list key
    const char* staleKey;      // the setting other screens set when the list is stale ("" none)
};
const TopicListKeys& topicListKeys(TopicList list);
inline constexpr const char* kTopicTotalKey = "connection_forumTotalTopicNum";
inline constexpr const char* kTopicCounterKey = "connection_forumTopicCounter";
inline constexpr const char* kNeedRefreshTopicsKey = "VTRS_needRefreshTopics";
inline constexpr const char* kPostNewTopicResultKey = "VTRS_PostNewTopicResult";
// "VTRR_hasForceRefreshed:VTRS_topics:<forum id>:<forum address>" and the like.
std::string topicForceRefreshKey(TopicList list, const std::string& forumID, const std::string& forumURL);
std::string topicPrefixKey(const std::string& forumID, const std::string& forumURL);

// What one fetch brought (worker side), for the screen to apply on the main thread.
struct TopicFetch {
    TopicList list = TopicList::Normal;
    int64_t page = 0;
    std::optional<core::Error> error;     // the call failed; nothing stored
    core::Value topics = core::Value::array();  // the answer's topics (empty when none)
    bool hasTotal = false;
    int64_t total = 0;
    std::optional<bool> subscribed;       // the answer's is_subscribed
};

// Runs `get_topic` for the list on the calling thread and stores what the
// answer leaves behind for `forumURL` (can post, can upload, prefixes, total,
// the force-refresh mark). The answer's topics are stored as the list's page
// `page` (the normal list; the others have one page): the first page replaces
// the stored list, a later one is written beside the earlier pages, which
// cachedTopicList reads back as one list. The total stored and answered is never negative.
// `canPostDefault`: what to store when the answer has no can_post (nothing
// when empty).
TopicFetch fetchTopicList(TopicList list, const std::string& forumID, const std::string& forumURL, int64_t page,
                          const std::optional<std::string>& canPostDefault);
// The same for a forum bound when the load began: the call, its re-login
// retry and the records all go to that forum and account.
TopicFetch fetchTopicList(TopicList list, const std::string& forumID, const ForumRef& forum, int64_t page,
                          const std::optional<std::string>& canPostDefault);

// The list record and counter kept for the forum (current account): the
// pages stored, each topic once.
core::Value cachedTopicList(TopicList list, const std::string& forumID, const std::string& forumURL);
// The topic shows unread again in the kept copy of the list (a mark the forum
// refused after the list was left). Main thread.
void keepTopicUnread(TopicList list, const ForumRef& forum, const std::string& forumID, const core::Value& topicID);
// Every topic shows read in the kept copies of the forum's lists (the forum
// marked read after its list was left). Main thread.
void keepForumRead(const ForumRef& forum, const std::string& forumID);
int64_t cachedTopicTotal(const std::string& forumID, const std::string& forumURL);

}  // namespace forums
