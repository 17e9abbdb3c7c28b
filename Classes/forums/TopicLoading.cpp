/*
 * Loads one page of a forum's topics, stores what the answer brought, and later rebuilds the list
 * from the store. fetchTopicList sends the call with the range from topicParams, then writes the
 * posting flags, prefixes, total and topics under the keys that topicListKeys gives for the list.
 * cachedTopicList and cachedTopicTotal read the same records back, so writer and reader must pass
 * the same forum id and address. The state shared between them lives in ZBCacheManager and
 * core::Settings. markTopicReadAtForum stands apart and stores nothing itself.
 */
#include "forums/TopicLoading.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/Settings.h"
#include "services/Records.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

namespace forums {

namespace {

// Both topicParams and hasMoreTopicPages fall back to this value; with different fallbacks the
// range asked for and the test for a further page would disagree.
constexpr int64_t kTopicDefaultPerPage = 20;

// The rows stand in the numeric order of TopicList, because topicListKeys uses the enum value as
// the index. Reordering either one alone would send a list to another list's records.
const TopicListKeys kTopicKeys[3] = {
    {"connection_forumTopicArray", "connection_forumGetTopicCanPost", "connection_forumGetTopicCanUpload",
     "VTRS_topics", "StickBgRefreshTopics"},
    {"connection_forumStickyArray", "connection_forumGetStickyCanPost", "connection_forumGetStickyCanUpload",
     "VTRS_stickyTopics", "StickBgRefreshStick"},
    {"connection_forumAnnouncementArray", "connection_forumGetAnnounCanPost", "connection_forumGetAnnounCanUpload",
     "VTRS_announcements", ""},
};

}  // namespace

// Pages count from 0 and both ends of the range are inclusive: page 2 at 20 per page asks for 40
// to 59. The sticky and announcement lists ignore the page.
std::vector<core::Value> topicParams(TopicList list, const std::string& forumID, int64_t page, int64_t perPage) {
    if (perPage < 1) perPage = kTopicDefaultPerPage;
    if (list == TopicList::Normal)
        return {core::Value(forumID), core::Value(page * perPage), core::Value(perPage * (page + 1) - 1)};
    return {core::Value(forumID), core::Value(int64_t(0)), core::Value(perPage),
            core::Value(list == TopicList::Sticky ? "TOP" : "ANN")};
}

// With 20 per page and a total of 45, page 1 gives 40 < 45 and another page follows, while page 2
// gives 60 and ends the list. The comparison is strict, so a total of exactly 40 ends at page 1.
bool hasMoreTopicPages(int64_t perPage, int64_t page, int64_t total) {
    if (perPage < 1) perPage = kTopicDefaultPerPage;
    if (page < 0) page = 0;
    return perPage * (page + 1) < total;
}

int64_t topicTotalFromAnswer(const core::Value& total) { return storednumbers::count(total, 0); }

// Input that is not an array leaves the list untouched, even when the list itself is not an array
// yet.
size_t appendNewTopics(core::Value& list, const core::Value& topics) {
    if (!topics.isArray()) return 0;
    if (!list.isArray()) list = core::Value::array();
    // A topic without a readable id is never taken for another.
    std::unordered_set<std::string> held;
    for (const core::Value& topic : list.items())
        if (std::string id = records::TopicRecord(topic).topicID(); !id.empty()) held.insert(std::move(id));
    size_t appended = 0;
    for (const core::Value& topic : topics.items()) {
        const std::string id = records::TopicRecord(topic).topicID();
        // The insert also records the new id, so a repeat inside the incoming page is dropped too:
        // with 7 held, incoming 7, 8, 8 appends a single 8 and answers 1.
        if (!id.empty() && !held.insert(id).second) continue;
        list.push(topic);
        ++appended;
    }
    return appended;
}

std::optional<core::Value> prefixListForAnswer(const core::Value& answer) {
    const records::TopicListAnswer page(answer);
    core::Value list = core::Value::array(page.prefixes());
    // Comes before the required test, so an answer without usable prefixes gives nothing even when
    // it demands one, and fetchTopicList then removes the stored list.
    if (list.empty()) return std::nullopt;
    // When a prefix is required, the list goes out without the "[None]" entry, so choosing no
    // prefix is not offered.
    if (page.requiresPrefix()) return list;
    core::Value none{{"prefix_id", "ZB_DUMMYID"},
                     {"prefix_display_name", core::Value::data("[None]")}};
    core::Value out = core::Value::array();
    out.push(none);
    for (const core::Value& entry : list.items()) out.push(entry);
    return out;
}

// The cast is within bounds just for the three declared values of TopicList.
const TopicListKeys& topicListKeys(TopicList list) { return kTopicKeys[int(list)]; }

std::string topicForceRefreshKey(TopicList list, const std::string& forumID, const std::string& forumURL) {
    return std::string("VTRR_hasForceRefreshed:") + topicListKeys(list).markName + ":" + forumID + ":" + forumURL;
}

std::string topicPrefixKey(const std::string& forumID, const std::string& forumURL) {
    return "VTRS_prefixArray:" + forumID + ":" + forumURL;
}

TopicFetch fetchTopicList(TopicList list, const std::string& forumID, const std::string& forumURL, int64_t page,
                          const std::optional<std::string>& canPostDefault) {
    return fetchTopicList(list, forumID, ForumRef::of(forumURL), page, canPostDefault);
}

// Blocks until the forum answers. Both failure paths return before the first write, so the earlier
// records and the refresh mark survive a failed call.
TopicFetch fetchTopicList(TopicList list, const std::string& forumID, const ForumRef& forum, int64_t page,
                          const std::optional<std::string>& canPostDefault) {
    TopicFetch fetch;
    fetch.list = list;
    fetch.page = page;
    const std::string& forumURL = forum.url;
    core::Result<core::Value> result = ZBDataManager::shared().callMethodWithParas(
        forum, "get_topic", topicParams(list, forumID, page, topicsPerPage()));
    if (!result.ok()) {
        fetch.error = result.error();
        return fetch;
    }
    const core::Value& answer = result.value();
    // The call went through but the reply has no usable shape, so it is reported as a failure with
    // the default error.
    if (!answer.isDict()) {
        fetch.error = ZBDataManager::defaultError();
        return fetch;
    }
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value fid(forumID);
    const TopicListKeys& keys = topicListKeys(list);
    const records::TopicListAnswer sent(answer);
    // The answer's own value wins over the default. With neither present, the value stored earlier
    // stays.
    if (auto canPost = sent.canPostValue())
        ZBCacheManager::noteWrite(cache.SaveForumInfoKeyKeyForumURLForumID(*canPost, keys.canPostKey, forum, fid));
    else if (canPostDefault)
        ZBCacheManager::noteWrite(
            cache.SaveForumInfoKeyKeyForumURLForumID(core::Value(*canPostDefault), keys.canPostKey, forum, fid));
    // There is no default for uploads: a silent answer leaves the stored flag as it was.
    if (auto canUpload = sent.canUploadValue())
        ZBCacheManager::noteWrite(cache.SaveForumInfoKeyKeyForumURLForumID(*canUpload, keys.canUploadKey, forum, fid));
    core::Settings& settings = core::Settings::shared();
    // Just the normal list's answer decides the prefixes. Removing the key when none came keeps an
    // older prefix list from outliving the forum's change.
    if (list == TopicList::Normal) {
        if (auto prefixes = prefixListForAnswer(answer))
            settings.set(topicPrefixKey(forumID, forumURL), *prefixes);
        else
            settings.remove(topicPrefixKey(forumID, forumURL));
    }
    if (auto subscribed = sent.subscribed()) fetch.subscribed = *subscribed;
    // Without topics in the answer, fetch.topics stays an empty array, and that empty page is
    // still written below.
    if (auto topics = sent.topics()) fetch.topics = std::move(*topics);
    if (list == TopicList::Normal) {
        // An answer without a total leaves the stored one alone, and hasTotal stays false so that
        // the screen can tell this from a total of 0.
        if (sent.hasTotal()) {
            fetch.hasTotal = true;
            fetch.total = sent.total();
            ZBCacheManager::noteWrite(
                cache.SaveForumInfoKeyKeyForumURLForumID(core::Value(fetch.total), kTopicTotalKey, forum, fid));
        }
    }
    // A later page is written on its own: the list's earlier pages stay as written.
    ZBCacheManager::noteWrite(cache.SaveForumArrayPageForumURLKeyForumID(
        fetch.topics, forum, keys.arrayKey, fid, list == TopicList::Normal ? page : 0));
    // Set after a usable answer for whichever page was asked, and separately for each list, forum
    // and address.
    settings.set(topicForceRefreshKey(list, forumID, forumURL), core::Value(true));
    return fetch;
}

core::Value cachedTopicList(TopicList list, const std::string& forumID, const std::string& forumURL) {
    core::Value pages = ZBCacheManager::sharedInstance().LoadForumArrayPagesKeyForumID(
        forumURL, topicListKeys(list).arrayKey, core::Value(forumID));
    // A value that is not an array is handed back as it is, so callers have to test the result
    // before using it as a list.
    if (!pages.isArray()) return pages;
    // Read back as the screen held it: the first page as the forum answered
    // it, a topic a later page brought again listed once.
    core::Value topics = std::move(*pages.at(0));
    for (size_t page = 1; page < pages.size(); ++page) (void)appendNewTopics(topics, pages[page]);
    return topics;
}

int64_t cachedTopicTotal(const std::string& forumID, const std::string& forumURL) {
    return topicTotalFromAnswer(
        ZBCacheManager::sharedInstance().LoadForumInfoKeyKeyForumID(forumURL, kTopicTotalKey, core::Value(forumID)));
}

core::Result<core::Value> markTopicReadAtForum(const ForumRef& forum, const core::Value& topicID) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const int64_t api = cache.LoadForumConfigValueForumURL("plugin_APILevelKey", forum.url).integerValue();
    // The per-forum flag is read just when the API level is below 4.
    const bool hasMarkRead =
        api >= 4 || cache.LoadForumConfigStringForumURL("plugin_forumSupportMarkTopicRead:%@", forum.url).boolValue();
    ZBDataManager& dm = ZBDataManager::shared();
    // The brackets nest on purpose: the outer vector is the parameter list, the inner one the list
    // of topic ids, here with a single entry.
    if (hasMarkRead)
        return dm.callMethodWithParas(forum, "mark_topic_read",
                                      std::vector<core::Value>{core::Value(std::vector<core::Value>{topicID})});
    return dm.callMethodWithParas(forum, "get_thread_by_unread", std::vector<core::Value>{topicID, core::Value(topicsPerPage())});
}

}  // namespace forums
