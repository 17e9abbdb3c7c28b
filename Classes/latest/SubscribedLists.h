// The rules of the Favorites tab's two lists, free of any screen: what the
// forum's configuration allows (sub-tabs, pages, bulk changes), the call for
// the next page of subscribed topics and how its answer moves the counters,
// when the load-more footer shows, the forums list with the locally kept
// forums first, the items of the row and bulk sheets, when the bulk button is
// enabled, which answers count as the forum's acceptance, and which settings
// keys belong to one forum.
//
//
// The Favorites tab (ZBSubscribedController, on the list frame) groups its
// topics with latest::addSortedForumTopics (by date) and draws them with
// forums::makeTopicCell, its forums with forums::makeForumRow; the mode sheets
// are shell::makeNotificationModeSheet. A subscription change is one call at a
// time on a worker owned by the screen; the list, the marks and the
// "unsubscribe_topic" notice to the Latest lists change only when the forum
// accepts. A settings key belongs to one forum when it holds an id between the
// prefix and ":" + the forum's address, never a key of another forum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace latest {

// The sub-tab types.
enum class FavoritesTab : int { Topics = 500, Forums = 501 };

inline constexpr int64_t kSubscribedTopicsPerPage = 20;

// What the forum's configuration offers the Favorites tab.
struct SubscribedFlags {
    bool subTabs = false;                // API level 3 or more: Topics and Forums
    bool paged = false;                  // subscribed topics come page by page
    bool massSubscribe = false;          // the bulk button
    bool disableSubscribeForum = false;  // no forum subscriptions on the server
    bool gotoUnread = false;             // topics open at their first unread post

    // `apiLevel`: plugin_APILevelKey; `subscribeLoad`: the subscribe_load entry.
    static SubscribedFlags from(int64_t apiLevel, bool subscribeLoad, bool massSubscribe, bool disableSubscribeForum,
                                bool gotoUnread);
    static SubscribedFlags of(const std::string& forumURL);
};

// Where the Topics list stands.
struct SubscribedCounters {
    int64_t loaded = 0;  // topics received since the list was last loaded from its start
    int64_t total = 0;   // the forum's total of subscribed topics
};

// The parameters of get_subscribed_topic: [loaded, loaded + 19] when paged,
// none otherwise.
std::optional<std::vector<core::Value>> subscribedPageParams(bool paged, int64_t loaded);

// What an answer of get_subscribed_topic brought.
struct SubscribedPage {
    bool usable = false;  // a dictionary
    core::Value topics = core::Value::array();
    int64_t total = 0;
};
SubscribedPage readSubscribedPage(const core::Value& answer);

// Moves the counters for a page asked at `askedFrom`: a page from 0 replaces
// the list; an empty page sets the total to what is held (no further page).
void countSubscribedPage(SubscribedCounters& counters, const SubscribedPage& page, int64_t askedFrom);
// A later page exists.
bool hasMoreSubscribed(bool paged, const SubscribedCounters& counters);
// The load-more footer: paged, more than 5 held and fewer than the total.
bool showsSubscribedFooter(bool paged, const SubscribedCounters& counters);

// The forums list: the locally kept forums first, then the answer's
// `forums`; every record a dictionary.
core::Value subscribedForumList(const core::Value& localForums, const core::Value& answerForums);
// A record kept on the device only (never sent to the forum).
bool isLocalForum(const core::Value& record);

// The items of a row sheet before Cancel.
std::vector<std::string> topicSheetItems(bool forumHasTopicModes, bool canModerate);
std::vector<std::string> forumSheetItems(bool forumHasForumModes, bool local);
// A topic record the account may moderate (any of the moderation rights).
bool topicCanModerate(const core::Value& topic);

// What the usage log of subscribed topics sends after a load: [directory
// id, user id, topic ids as integer texts]. None when the forum pushes its
// own notices, notifications are off, nothing is held or the user id is
// unknown. The ids are every held topic in list order, or, when the forum
// offers forum notification modes, the topics notified instantly (mode 1).
struct SubscribedLogInput {
    bool forumPushes = false;
    bool notificationsOn = false;
    bool forumHasForumModes = false;
    std::string directoryID, uid;
};
std::optional<core::Value> subscribedTopicsLog(const core::Value& groups, const SubscribedLogInput& in);

// The bulk button's state on the shown sub-tab.
bool bulkButtonEnabled(FavoritesTab tab, size_t topicGroups, size_t forums, bool disableSubscribeForum);

// A forum subscription answer the forum accepted: a dictionary whose
// `result` is true, or a true number.
bool forumSubscriptionDone(const core::Value& answer);

// The picture of a subscription mode on a row ("" for none: 4 or more, or
// no mode).
std::string modePictureName(const core::Value& mode);

// The keys among `keys` that belong to `forumURL`: `prefix` + an id +
// ":" + the address (`addressLast`), or `prefix` + the address + ":" + an
// id; the id is not empty and holds no ':', so another forum's address that
// ends or begins like this one never matches.
std::vector<std::string> forumKeys(const std::vector<std::string>& keys, const std::string& prefix,
                                   const std::string& forumURL, bool addressLast);

// The first node of a forum tree whose forum_id has the integer value `id`,
// a node's children searched right after it; none when absent.
std::optional<core::Value> forumNodeWithID(const core::Value& tree, int64_t id);

}  // namespace latest
