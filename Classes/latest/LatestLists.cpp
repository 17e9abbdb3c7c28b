#include "latest/LatestLists.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/Text.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"

namespace latest {

namespace {

std::string latestText(const core::Value& v) {
    if (v.isString()) return v.str();
    if (v.isData()) return ShellState::getStrFromData(v).value_or(std::string());
    if (v.isNumber()) return v.stringValue();
    return {};
}

std::string latestIDText(const core::Value& v) {
    if (v.isNumber()) return std::to_string(v.integerValue());
    return latestText(v);
}

int64_t notBelowZero(int64_t n) { return n < 0 ? 0 : n; }

}  // namespace

LatestForumFlags LatestForumFlags::of(const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto flag = [&](const char* key) { return cache.LoadForumConfigValueForumURL(key, forumURL).boolValue(); };
    LatestForumFlags f;
    f.canUnread = flag("plugin_canUnread");
    f.hideParticipated = flag("plugin_isDZForum");
    f.getLatestTopic = flag("plugin_getLatestTopic");
    f.gotoUnread = flag("plugin_gotoUnread");
    f.canMarkRead = flag("plugin_canMarkRead");
    // The key holds the characters "%@" themselves.
    f.canSearchId = cache.LoadForumConfigValueForumURL("plugin_APILevelKey", forumURL).integerValue() > 3 ||
                    flag("plugin_forumSupportSearchID:%@");
    return f;
}

bool hasTab(const LatestForumFlags& flags, LatestTab tab) {
    switch (tab) {
        case LatestTab::Unread: return flags.canUnread;
        case LatestTab::Participated: return !flags.hideParticipated;
        case LatestTab::All: return true;
    }
    return false;
}

std::vector<LatestTab> presentTabs(const LatestForumFlags& flags) {
    std::vector<LatestTab> tabs;
    for (LatestTab t : {LatestTab::Unread, LatestTab::Participated, LatestTab::All})
        if (hasTab(flags, t)) tabs.push_back(t);
    return tabs;
}

LatestTab firstSubTab(const LatestForumFlags& flags) {
    if (flags.canUnread) return LatestTab::Unread;
    return flags.hideParticipated ? LatestTab::All : LatestTab::Participated;
}

LatestTab savedSubTab(const core::Value& saved, const LatestForumFlags& flags) {
    const int64_t v = saved.integerValue();
    if (v < 500 || v > 502) return firstSubTab(flags);
    const LatestTab tab = LatestTab(int(v));
    return hasTab(flags, tab) ? tab : firstSubTab(flags);
}

std::vector<std::string> subTabTitles(const LatestForumFlags& flags) {
    if (!flags.canUnread && flags.hideParticipated) return {};
    std::vector<std::string> titles;
    for (LatestTab t : presentTabs(flags))
        titles.push_back(t == LatestTab::Unread ? "Unread" : t == LatestTab::Participated ? "Participated" : "All");
    return titles;
}

std::optional<LatestTab> tabForIndex(int index, const LatestForumFlags& flags) {
    const int sum = index + (flags.canUnread ? 0 : 1);
    if (sum == 0) return LatestTab::Unread;
    if (sum == 1) return flags.hideParticipated ? LatestTab::All : LatestTab::Participated;
    if (sum == 2) return LatestTab::All;
    return std::nullopt;
}

int indexForTab(LatestTab tab, const LatestForumFlags& flags) {
    const std::vector<LatestTab> tabs = presentTabs(flags);
    auto it = std::find(tabs.begin(), tabs.end(), tab);
    return it == tabs.end() ? 0 : int(it - tabs.begin());
}

const char* tabName(LatestTab tab) {
    switch (tab) {
        case LatestTab::Unread: return "unread";
        case LatestTab::Participated: return "participated";
        case LatestTab::All: return "all";
    }
    return "";
}

std::string pageViewName(int index, const LatestForumFlags& flags) {
    const std::vector<LatestTab> tabs = presentTabs(flags);
    if (index < 0 || size_t(index) >= tabs.size()) return {};
    return tabName(tabs[size_t(index)]);
}

LatestCall pageCall(LatestTab tab, const LatestCounters& c, int64_t perPage, const LatestForumFlags& flags,
                    const std::optional<std::string>& searchId, const std::string& accountName) {
    if (perPage < 1) perPage = 20;
    LatestCall call;
    std::vector<core::Value> params;
    switch (tab) {
        case LatestTab::All:
            if (!flags.getLatestTopic) {
                call.method = "get_new_topic";
                return call;
            }
            call.method = "get_latest_topic";
            params = {core::Value(perPage * c.pages), core::Value(perPage * (c.pages + 1) - 1)};
            if (flags.canSearchId && c.pages != 0 && searchId) params.emplace_back(*searchId);
            break;
        case LatestTab::Participated:
            call.method = "get_participated_topic";
            params = {core::Value::data(accountName), core::Value(perPage * c.pages),
                      core::Value(perPage * (c.pages + 1) - 1)};
            if (flags.canSearchId && c.pages != 0 && searchId) params.emplace_back(*searchId);
            break;
        case LatestTab::Unread:
            call.method = "get_unread_topic";
            params = {core::Value(c.stillUnread), core::Value(c.stillUnread + perPage - 1)};
            if (flags.canSearchId && c.stillUnread != 0 && searchId) params.emplace_back(*searchId);
            break;
    }
    call.params = std::move(params);
    return call;
}

LatestPage readPage(LatestTab tab, const core::Value& answer) {
    LatestPage page;
    if (answer.isDict()) {
        page.usable = true;
        const records::TopicListAnswer sent(answer);
        if (auto topics = sent.topics()) page.topics = std::move(*topics);
        page.total = sent.total();
        if (std::string id = sent.searchID(); !id.empty()) page.searchId = std::move(id);
    } else if (answer.isArray() && tab != LatestTab::Participated) {
        page.usable = true;
        page.bareArray = true;
        page.topics = answer;
    }
    // Only records are topics.
    if (page.topics.isArray()) {
        bool allRecords = true;
        for (const core::Value& t : page.topics.items()) allRecords = allRecords && t.isDict();
        if (!allRecords) {
            core::Value kept = core::Value::array();
            for (const core::Value& t : page.topics.items())
                if (t.isDict()) kept.push(t);
            page.topics = std::move(kept);
        }
    }
    return page;
}

bool pageReplaces(LatestTab tab, const LatestCounters& c) {
    return tab == LatestTab::Unread ? c.stillUnread == 0 : c.pages == 0;
}

void countPage(LatestTab tab, LatestCounters& c, const LatestPage& page) {
    const int64_t n = int64_t(page.topics.size());
    const bool first = pageReplaces(tab, c);
    switch (tab) {
        case LatestTab::All:
            c.loaded = first ? n : c.loaded + n;
            c.total = page.bareArray ? c.loaded : page.total;
            break;
        case LatestTab::Participated:
            c.loaded = first ? n : c.loaded + n;
            if (first) c.total = page.total;
            break;
        case LatestTab::Unread:
            if (first) {
                c.loaded = n;
                c.stillUnread = n;
                c.total = page.bareArray ? n : page.total;
            } else {
                c.loaded += n;
                c.stillUnread += n;
                // Topics read since they were loaded left the forum's unread
                // list: they are added back, so the total stays comparable
                // with the topics held.
                c.total = page.bareArray ? c.loaded : page.total + c.loaded - c.stillUnread;
            }
            break;
    }
}

void stepBack(LatestTab tab, LatestCounters& c) {
    if (tab != LatestTab::Unread && c.pages > 0) --c.pages;
}

bool hasMorePages(const LatestCounters& c) { return c.loaded < c.total; }

int64_t unreadBadge(int64_t stillUnread, int64_t total, int64_t loaded) {
    return notBelowZero(stillUnread + notBelowZero(total - loaded));
}

bool showsLoadMoreFooter(LatestTab tab, bool byForum, const LatestCounters& c, const LatestForumFlags& flags) {
    if (byForum || !hasMorePages(c) || c.loaded <= 5) return false;
    return tab != LatestTab::All || flags.getLatestTopic;
}

// ---- forum groups ----

std::string groupForumID(const core::Value& group) { return latestIDText(group["forum_id"]); }

std::string groupName(const core::Value& group) {
    const std::string name = latestText(group["forum_name"]);
    return name.empty() ? std::string("Forum") : name;
}

const core::Value& groupTopics(const core::Value& group) { return group["forum_topics"]; }

size_t topicCount(const core::Value& groups) {
    size_t n = 0;
    for (const core::Value& g : groups.items()) n += groupTopics(g).size();
    return n;
}

int64_t unreadCount(const core::Value& groups) {
    int64_t n = 0;
    for (const core::Value& g : groups.items())
        for (const core::Value& t : groupTopics(g).items()) n += records::TopicRecord(t).hasNewPost() ? 1 : 0;
    return n;
}

namespace {

struct PageTopic {
    const core::Value* record;
    std::string forumID;
    std::string nameKey;  // lower-cased name, for the order
    core::Value forumName;
    double time;
};

core::Value newGroup(const PageTopic& t) {
    core::Value topics = core::Value::array();
    topics.push(*t.record);
    return core::Value{{"forum_id", t.forumID}, {"forum_name", t.forumName}, {"forum_topics", topics}};
}

}  // namespace

core::Value topicsNotHeld(const core::Value& groups, const core::Value& page) {
    std::unordered_set<std::string> held;
    for (const core::Value& g : groups.items())
        for (const core::Value& t : groupTopics(g).items()) held.insert(records::TopicRecord(t).topicID());
    core::Value out = core::Value::array();
    for (const core::Value& t : page.items()) {
        const std::string id = records::TopicRecord(t).topicID();
        if (id.empty() || held.insert(id).second) out.push(t);
    }
    return out;
}

size_t addSortedForumTopics(core::Value& groups, const core::Value& page, bool byForum,
                            const std::string& currentForumName) {
    if (!groups.isArray()) groups = core::Value::array();
    std::vector<PageTopic> topics;
    topics.reserve(page.size());
    for (const core::Value& record : page.items()) {
        const records::TopicRecord topic(record);
        PageTopic t{&record, topic.forumID(), {}, record["forum_name"], 0};
        if (t.forumID.empty()) t.forumID = "0";
        if (!record.has("forum_name")) t.forumName = core::Value::data(currentForumName);
        t.nameKey = core::text::lowercase(latestText(t.forumName));
        t.time = topic.postTime();
        topics.push_back(std::move(t));
    }
    const size_t before = groups.size();
    if (!byForum) {
        std::stable_sort(topics.begin(), topics.end(),
                         [](const PageTopic& a, const PageTopic& b) { return a.time > b.time; });
        // The page only opens groups after the held ones: the merged list is
        // built once at its final size, never grown a group at a time.
        size_t opened = 0;
        for (size_t i = 0; i < topics.size(); ++i)
            if (i == 0 || topics[i - 1].forumID != topics[i].forumID) ++opened;
        std::vector<core::Value> merged;
        merged.reserve(before + opened);
        merged.insert(merged.end(), groups.items().begin(), groups.items().end());
        const PageTopic* previous = nullptr;
        for (const PageTopic& t : topics) {
            if (previous && previous->forumID == t.forumID)
                merged.back().find("forum_topics")->push(*t.record);
            else
                merged.push_back(newGroup(t));
            previous = &t;
        }
        groups = core::Value::array(std::move(merged));
        return before;
    }
    std::stable_sort(topics.begin(), topics.end(),
                     [](const PageTopic& a, const PageTopic& b) { return a.nameKey < b.nameKey; });
    // The last group of each forum, found once per forum.
    std::unordered_map<std::string, size_t> lastOfForum;
    for (size_t i = 0; i < groups.size(); ++i) lastOfForum[groupForumID(groups[i])] = i;
    for (const PageTopic& t : topics) {
        auto it = lastOfForum.find(t.forumID);
        if (it != lastOfForum.end()) {
            groups.at(it->second)->find("forum_topics")->push(*t.record);
        } else {
            lastOfForum[t.forumID] = groups.size();
            groups.push(newGroup(t));
        }
    }
    // The groups stay in the order of their names across pages.
    std::vector<std::pair<std::string, core::Value>> named;
    named.reserve(groups.size());
    for (const core::Value& g : groups.items()) named.emplace_back(core::text::lowercase(latestText(g["forum_name"])), g);
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<core::Value> sorted;
    sorted.reserve(named.size());
    for (auto& entry : named) sorted.push_back(std::move(entry.second));
    groups = core::Value::array(std::move(sorted));
    return 0;
}

void markGroupArrayAsRead(core::Value& groups) {
    for (size_t i = 0; i < groups.size(); ++i) {
        core::Value* topics = groups.at(i)->find("forum_topics");
        if (!topics) continue;
        for (size_t j = 0; j < topics->size(); ++j) topics->at(j)->set("new_post", core::Value("0"));
    }
}

std::optional<TopicPlace> findTopic(const core::Value& groups, const std::string& topicID) {
    for (size_t i = 0; i < groups.size(); ++i) {
        const core::Value& topics = groupTopics(groups[i]);
        for (size_t j = 0; j < topics.size(); ++j)
            if (records::TopicRecord(topics[j]).topicID() == topicID) return TopicPlace{i, j};
    }
    return std::nullopt;
}

core::Value* topicAt(core::Value& groups, const TopicPlace& place) {
    core::Value* group = groups.at(place.section);
    core::Value* topics = group ? group->find("forum_topics") : nullptr;
    return topics ? topics->at(place.row) : nullptr;
}

bool removeTopic(core::Value& groups, const TopicPlace& place) {
    core::Value* group = groups.at(place.section);
    core::Value* topics = group ? group->find("forum_topics") : nullptr;
    if (!topics || place.row >= topics->size()) return false;
    topics->removeAt(place.row);
    if (!topics->empty()) return false;
    groups.removeAt(place.section);
    return true;
}

void storeGroupsPage(const core::Value& groups, size_t from, bool first, int64_t& storedPages, const ForumRef& forum,
                     const std::string& key) {
    core::Value page = core::Value::array();
    for (size_t i = first ? 0 : from; i < groups.size(); ++i) page.push(groups[i]);
    storedPages = first ? 0 : storedPages + 1;
    ZBCacheManager::noteWrite(
        ZBCacheManager::sharedInstance().SaveForumArrayPageForumURLKeyForumID(page, forum, key, core::Value(), storedPages));
}

}  // namespace latest
