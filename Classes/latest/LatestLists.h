// The rules of the Latest screen's three lists, free of any screen: which
// sub-tabs a forum gets, what each asks the forum for page by page, how an
// answer moves the counters, how a page is merged into forum groups (by forum
// or by date), the Unread badge, when the load-more footer shows, and how a
// topic is marked read in a group list.
//
// A group list is an array of forum groups { forum_id, forum_name (bytes),
// forum_topics: [topic records] }.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

struct ForumRef;

namespace latest {

// The sub-tab types, as the settings keep them.
enum class LatestTab : int { Unread = 500, Participated = 501, All = 502 };

// What the forum offers, from its configuration.
struct LatestForumFlags {
    bool canUnread = false;          // plugin_canUnread
    bool hideParticipated = false;   // plugin_isDZForum: no participated list
    bool getLatestTopic = false;     // plugin_getLatestTopic: All pages with get_latest_topic
    bool canSearchId = false;        // the forum keeps a result set per paged query
    bool gotoUnread = false;         // plugin_gotoUnread: topics open at the first unread post
    bool canMarkRead = false;        // plugin_canMarkRead

    // The flags of the forum's configuration.
    static LatestForumFlags of(const std::string& forumURL);
};

bool hasTab(const LatestForumFlags& flags, LatestTab tab);
// The tabs present, in bar order.
std::vector<LatestTab> presentTabs(const LatestForumFlags& flags);
// The sub-tab shown first: Unread, else All without a participated list,
// else Participated.
LatestTab firstSubTab(const LatestForumFlags& flags);
// The saved value when it names a present tab (500 to 502), else the first.
LatestTab savedSubTab(const core::Value& saved, const LatestForumFlags& flags);
// The titles of the sub-tab bar ("Unread", "Participated", "All"): none when
// the forum has neither unread topics nor a participated list.
std::vector<std::string> subTabTitles(const LatestForumFlags& flags);
// The tab of bar index i (i + k: 0 Unread, 1 Participated or All, 2 All,
// with k 1 without unread topics); none beyond.
std::optional<LatestTab> tabForIndex(int index, const LatestForumFlags& flags);
int indexForTab(LatestTab tab, const LatestForumFlags& flags);
// "unread", "participated", "all": the page-view name of a bar index ("" beyond).
std::string pageViewName(int index, const LatestForumFlags& flags);
const char* tabName(LatestTab tab);

// Where a list stands.
struct LatestCounters {
    int64_t pages = 0;        // All / Participated: pages asked for after the first
    int64_t loaded = 0;       // topics held
    int64_t total = 0;        // the total as the lists compare it with `loaded`
    int64_t stillUnread = 0;  // Unread: held topics not read since (the page position)
};

// One connector call.
struct LatestCall {
    std::string method;
    std::optional<std::vector<core::Value>> params;  // none: the call has no parameters
};
// The call for the list's next page (the counters as they stand: the All and
// Participated counters are advanced before a later page).
LatestCall pageCall(LatestTab tab, const LatestCounters& counters, int64_t perPage, const LatestForumFlags& flags,
                    const std::optional<std::string>& searchId, const std::string& accountName);

// What an answer brought.
struct LatestPage {
    bool usable = false;       // a dictionary, or an array the list reads
    bool bareArray = false;    // an older connector's bare array of topics
    core::Value topics = core::Value::array();
    int64_t total = 0;         // total_topic_num (bare array: none)
    std::optional<std::string> searchId;
};
LatestPage readPage(LatestTab tab, const core::Value& answer);

// Whether the page replaces the held list (the first page of a load).
bool pageReplaces(LatestTab tab, const LatestCounters& counters);
// Moves the counters for a page that arrived. A bare array answer counts
// topics: its total is the topics held after it (it offers no further page).
void countPage(LatestTab tab, LatestCounters& counters, const LatestPage& page);
// A later page failed: its counter goes back, so that the next pull asks for
// the same page again and no topics are skipped.
void stepBack(LatestTab tab, LatestCounters& counters);
// Whether a page after the held ones exists.
bool hasMorePages(const LatestCounters& counters);

// Unread badge: (held topics still unread) + (total − held).
int64_t unreadBadge(int64_t stillUnread, int64_t total, int64_t loaded);
// The load-more footer of a list shown by date.
bool showsLoadMoreFooter(LatestTab tab, bool byForum, const LatestCounters& counters, const LatestForumFlags& flags);

// ---- forum groups ----
std::string groupForumID(const core::Value& group);
// The group's forum name as text ("Forum" without one).
std::string groupName(const core::Value& group);
const core::Value& groupTopics(const core::Value& group);
size_t topicCount(const core::Value& groups);
// Held topics whose new_post is true.
int64_t unreadCount(const core::Value& groups);

// Merges a page into the groups. By forum: the page sorted by forum name
// (case-insensitive), each topic appended to the last group of its forum or
// to a new group, and the groups sorted by name. By date: the page sorted
// newest first, a topic joining the group of the topic before it in this page
// when both share the forum, else opening a group at the end. A topic
// without a forum lands in group "0", named `currentForumName`. Answers the
// index of the first group that is new or changed.
// The topics of a page that the groups do not hold yet, each once (by topic
// id; a topic whose id reads as none is always new): a page the forum
// answers again adds nothing.
core::Value topicsNotHeld(const core::Value& groups, const core::Value& page);
size_t addSortedForumTopics(core::Value& groups, const core::Value& page, bool byForum,
                            const std::string& currentForumName);

// Sets new_post "0" on every topic.
void markGroupArrayAsRead(core::Value& groups);

// Where a topic is in the groups.
struct TopicPlace {
    size_t section = 0;
    size_t row = 0;
};
// The first topic whose topic_id is `topicID`.
std::optional<TopicPlace> findTopic(const core::Value& groups, const std::string& topicID);
// The record at a place, for edits.
core::Value* topicAt(core::Value& groups, const TopicPlace& place);
// Removes the topic; answers whether its group went with it.
bool removeTopic(core::Value& groups, const TopicPlace& place);

// Stores a group list page by page under `key` (read back whole): on the
// first page the whole list as page 0, else the groups from `from` as the
// next page — a page merged by date opens groups of its own and never joins
// the ones before it. `storedPages` counts the pages stored after the first.
void storeGroupsPage(const core::Value& groups, size_t from, bool first, int64_t& storedPages, const ForumRef& forum,
                     const std::string& key);

}  // namespace latest
