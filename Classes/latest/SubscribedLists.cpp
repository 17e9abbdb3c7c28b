#include "latest/SubscribedLists.h"

#include "services/Records.h"
#include "services/ZBCacheManager.h"

namespace latest {

SubscribedFlags SubscribedFlags::from(int64_t apiLevel, bool subscribeLoad, bool massSubscribe,
                                      bool disableSubscribeForum, bool gotoUnread) {
    SubscribedFlags f;
    f.subTabs = apiLevel >= 3;
    f.paged = subscribeLoad || apiLevel >= 4;
    f.massSubscribe = massSubscribe;
    f.disableSubscribeForum = disableSubscribeForum;
    f.gotoUnread = gotoUnread;
    return f;
}

SubscribedFlags SubscribedFlags::of(const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    // Some keys hold the characters "%@" themselves.
    auto flag = [&](const char* key) { return cache.LoadForumConfigValueForumURL(key, forumURL).boolValue(); };
    return from(cache.LoadForumConfigValueForumURL("plugin_APILevelKey", forumURL).integerValue(),
                flag("VTRS_forumSubscribeLoadMoreKey:%@"), flag("plugin_forumSupportMassSubscribe:%@"),
                flag("plugin_disableSubscribeForum"), flag("plugin_gotoUnread"));
}

std::optional<std::vector<core::Value>> subscribedPageParams(bool paged, int64_t loaded) {
    if (!paged) return std::nullopt;
    return std::vector<core::Value>{core::Value(loaded), core::Value(loaded + kSubscribedTopicsPerPage - 1)};
}

SubscribedPage readSubscribedPage(const core::Value& answer) {
    SubscribedPage page;
    if (!answer.isDict()) return page;
    page.usable = true;
    const records::TopicListAnswer sent(answer);
    if (auto topics = sent.topics()) page.topics = std::move(*topics);
    page.total = sent.total();
    return page;
}

void countSubscribedPage(SubscribedCounters& counters, const SubscribedPage& page, int64_t askedFrom) {
    const int64_t size = int64_t(page.topics.size());
    counters.loaded = askedFrom == 0 ? size : counters.loaded + size;
    counters.total = size == 0 ? counters.loaded : page.total;
}

bool hasMoreSubscribed(bool paged, const SubscribedCounters& counters) {
    return paged && counters.loaded < counters.total;
}

bool showsSubscribedFooter(bool paged, const SubscribedCounters& counters) {
    return paged && counters.loaded > 5 && counters.loaded < counters.total;
}

core::Value subscribedForumList(const core::Value& localForums, const core::Value& answerForums) {
    core::Value out = core::Value::array();
    for (const core::Value* list : {&localForums, &answerForums})
        if (list->isArray())
            for (const core::Value& record : list->items())
                if (record.isDict()) out.push(record);
    return out;
}

bool isLocalForum(const core::Value& record) { return record["local"].boolValue(); }

bool topicCanModerate(const core::Value& topic) {
    for (const char* right : {"can_approve", "can_close", "can_move", "can_delete"})
        if (topic[right].boolValue()) return true;
    return false;
}

std::vector<std::string> topicSheetItems(bool forumHasTopicModes, bool canModerate) {
    std::vector<std::string> items{"Unsubscribe"};
    if (forumHasTopicModes) items.emplace_back("Email Notification");
    if (canModerate) items.emplace_back("Moderate");
    return items;
}

std::optional<core::Value> subscribedTopicsLog(const core::Value& groups, const SubscribedLogInput& in) {
    if (in.forumPushes || !in.notificationsOn || !groups.isArray() || groups.size() == 0 || in.uid.empty())
        return std::nullopt;
    core::Value ids = core::Value::array();
    for (size_t g = 0; g < groups.size(); ++g) {
        const core::Value& topics = groups[g]["forum_topics"];
        for (size_t t = 0; t < topics.size(); ++t) {
            const records::TopicRecord topic(topics[t]);
            if (in.forumHasForumModes && topic.subscribeMode() != 1) continue;
            ids.push(core::Value(std::to_string(topic.topicNumber())));
        }
    }
    return core::Value(std::vector<core::Value>{core::Value(in.directoryID), core::Value(in.uid), ids});
}

std::vector<std::string> forumSheetItems(bool forumHasForumModes, bool local) {
    std::vector<std::string> items{"Unsubscribe"};
    if (forumHasForumModes && !local) items.emplace_back("Email Notification");
    return items;
}

bool bulkButtonEnabled(FavoritesTab tab, size_t topicGroups, size_t forums, bool disableSubscribeForum) {
    if (tab == FavoritesTab::Topics) return topicGroups > 0;
    return forums > 0 && !disableSubscribeForum;
}

bool forumSubscriptionDone(const core::Value& answer) { return records::CallAnswer(answer).done(); }

std::string modePictureName(const core::Value& mode) {
    if (mode.isNull() || (!mode.isNumber() && !mode.isString())) return {};
    switch (mode.integerValue()) {
        case 0: return "notification_none";
        case 1: return "notification_instant";
        case 2: return "notification_daily";
        case 3: return "notification_weekly";
        default: return {};
    }
}

std::vector<std::string> forumKeys(const std::vector<std::string>& keys, const std::string& prefix,
                                   const std::string& forumURL, bool addressLast) {
    std::vector<std::string> out;
    if (forumURL.empty()) return out;
    const std::string head = addressLast ? prefix : prefix + forumURL + ":";
    const std::string tail = addressLast ? ":" + forumURL : std::string();
    for (const std::string& key : keys) {
        if (key.size() <= head.size() + tail.size()) continue;
        if (key.compare(0, head.size(), head) != 0) continue;
        if (key.compare(key.size() - tail.size(), tail.size(), tail) != 0) continue;
        const std::string id = key.substr(head.size(), key.size() - head.size() - tail.size());
        if (id.find(':') == std::string::npos) out.push_back(key);
    }
    return out;
}

std::optional<core::Value> forumNodeWithID(const core::Value& tree, int64_t id) {
    if (!tree.isArray()) return std::nullopt;
    for (const core::Value& node : tree.items()) {
        const records::ForumNode forum(node);
        if (forum.forumNumber() == id && node.has("forum_id")) return node;
        if (auto found = forumNodeWithID(forum.childList(), id)) return found;
    }
    return std::nullopt;
}

}  // namespace latest
