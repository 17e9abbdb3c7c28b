#include "members/OnlineList.h"

#include "content/ZBContentParser.h"
#include "core/NumberFormat.h"
#include "core/Text.h"
#include "members/MemberAvatars.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"

namespace members {

bool onlinePaging(const core::Value& advancedSetting) {
    return advancedSetting.boolValue() || advancedSetting.integerValue() > 3;
}

std::optional<std::vector<core::Value>> onlineCallParams(bool paging, int64_t page) {
    if (!paging) return std::nullopt;
    return std::vector<core::Value>{core::Value(page), core::Value(kOnlinePageSize)};
}

std::string activityMarkup(const core::Value& record, const std::string& forumURL) {
    const records::MemberRecord member(record);
    const std::string text = member.displayText();
    if (text.empty()) return NSStringZubrik::ZBdisplayInEnglish(kNoActivityText);
    const core::Value parts = ZBContentParser::sharedInstance().parseDashboardContentTopicIDPostID(
        text, member.topicID(), {}, forumURL);
    if (parts.empty()) return NSStringZubrik::ZBdisplayInEnglish(kNoActivityText);
    const core::Value& first = parts[0]["str"];
    return first.isString() ? first.str() : std::string();
}

OnlinePage readOnlinePage(const core::Value& answer, const std::string& forumURL) {
    OnlinePage page;
    const records::OnlineAnswer online(answer);
    if (!online.isRecord()) return page;
    page.memberCount = online.memberCount();
    page.guestCount = online.guestCount();
    for (const records::MemberRecord& member : online.members()) {
        page.list.push(member.value());
        page.activity.push_back(activityMarkup(member.value(), forumURL));
    }
    return page;
}

std::string loginName(const core::Value& record) { return records::MemberRecord(record).userName(); }

std::string shownName(const core::Value& record) {
    const std::string shown = records::MemberRecord(record).displayName();
    return shown.empty() ? loginName(record) : shown;
}

bool isOwnRecord(const core::Value& record, const std::string& account) {
    if (account.empty()) return false;
    return core::text::lowercase(loginName(record)) == core::text::lowercase(account);
}

bool pageHoldsAccount(const core::Value& list, const std::string& account) {
    for (size_t i = 0; i < list.size(); ++i)
        if (isOwnRecord(list[i], account)) return true;
    return false;
}

size_t applyOnlinePage(OnlineList& list, OnlinePage page, int64_t pageNumber, const std::string& account) {
    list.memberCount = page.memberCount;
    list.guestCount = page.guestCount;
    const int64_t received = int64_t(page.list.size());
    if (pageNumber <= 1) {
        list.members = core::Value::array();
        list.activity.clear();
        list.loaded = received;
    } else {
        list.loaded += received;
    }
    list.canLoadMore = received >= kOnlinePageSize;
    list.total = page.memberCount.integerValue();
    const size_t from = list.members.size();
    bool meFound = false;
    for (size_t i = 0; i < page.list.size(); ++i) {
        if (!meFound && isOwnRecord(page.list[i], account)) {
            // Shown only in "Me", replacing what was known of it.
            meFound = true;
            list.me = page.list[i];
            continue;
        }
        list.members.push(page.list[i]);
        list.activity.push_back(i < page.activity.size() ? page.activity[i] : std::string());
    }
    return from;
}

core::Value ownRecordFromUserInfo(const std::string& account, const core::Value& answer) {
    if (!answer.isDict()) return {};
    core::Value me{{"user_name", account}};
    for (const char* key : {"display_text", "user_id", "icon_url"})
        if (answer.has(key)) me.set(key, answer[key]);
    return me;
}

std::string onlineHeaderText(const core::Value& memberCount, const core::Value& guestCount) {
    auto count = [](const core::Value& n, const char* word) {
        return core::number::grouped(n.isNull() ? 0 : n.integerValue()) + " " + NSStringZubrik::ZBdisplayInEnglish(word);
    };
    return count(memberCount, "members") + ", " + count(guestCount, "guests");
}

AvatarSource avatarSourceFor(const core::Value& record, const std::string& forumURL, bool avatarScript) {
    const records::MemberRecord member(record);
    const std::string icon = member.iconURL();
    if (!icon.empty()) return {icon, true};
    const std::string id = member.userID();
    if (!avatarScript || id.empty()) return {};
    return {avatarScriptAddress(forumURL, id), false};
}

}  // namespace members
