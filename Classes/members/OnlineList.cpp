/*
 * Turns a forum's answers on who is online into the list a screen shows. An answer is first read
 * into a page of plain values, and that page is then merged into the kept list, which sets the
 * signed-in user's record apart and drops members already there. Pages must be applied in order
 * from page 1, since only page 1 empties the members and restarts the count of those received.
 */
#include "members/OnlineList.h"

#include <unordered_set>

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
    // Text that the translation turns into no parts gets the same notice as empty text; a first
    // part without a string gives empty markup instead.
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
        // Both lists grow in step, so index i means the same member in each; applyOnlinePage pairs
        // them by that index.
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
    // Without this a guest would own any record that lacks a user name, as both names would be
    // empty.
    if (account.empty()) return false;
    return core::text::lowercase(loginName(record)) == core::text::lowercase(account);
}

bool pageHoldsAccount(const core::Value& list, const std::string& account) {
    for (size_t i = 0; i < list.size(); ++i)
        if (isOwnRecord(list[i], account)) return true;
    return false;
}

namespace {

// Who a record names: its user id, else its login name; empty for neither.
std::string memberKey(const core::Value& record) {
    const records::MemberRecord member(record);
    // The prefixes keep an id apart from a name with the same text: id 42 gives id:42, a member
    // called 42 without an id gives name:42.
    if (std::string id = member.userID(); !id.empty()) return "id:" + id;
    if (std::string name = member.userName(); !name.empty()) return "name:" + name;
    return {};
}

}  // namespace

size_t applyOnlinePage(OnlineList& list, OnlinePage page, int64_t pageNumber, const std::string& account) {
    list.memberCount = page.memberCount;
    list.guestCount = page.guestCount;
    // Counts what the forum sent, own record and repeats included, so loaded can exceed the number
    // of members listed.
    const int64_t received = int64_t(page.list.size());
    if (pageNumber <= 1) {
        list.members = core::Value::array();
        list.activity.clear();
        list.loaded = received;
    } else {
        list.loaded += received;
    }
    list.total = page.memberCount.integerValue();
    const size_t from = list.members.size();
    // A member listed already is not listed twice: a later page the forum
    // answers again adds nobody, and ends the list.
    std::unordered_set<std::string> listed;
    for (const core::Value& m : list.members.items()) listed.insert(memberKey(m));
    // A page that lacks the own record leaves list.me as it was, even when it is page 1.
    bool meFound = false;
    for (size_t i = 0; i < page.list.size(); ++i) {
        if (!meFound && isOwnRecord(page.list[i], account)) {
            // Shown only in "Me", replacing what was known of it.
            meFound = true;
            list.me = page.list[i];
            continue;
        }
        const std::string key = memberKey(page.list[i]);
        // A record with neither id nor name cannot be compared, so it is always added.
        if (!key.empty() && !listed.insert(key).second) continue;
        list.members.push(page.list[i]);
        list.activity.push_back(i < page.activity.size() ? page.activity[i] : std::string());
    }
    // On page 1, twenty records received leave more to load and nineteen do not. A later page must
    // also have added a member, or a forum that repeats its last full page would be asked again
    // without end.
    list.canLoadMore = received >= kOnlinePageSize && (pageNumber <= 1 || list.members.size() > from);
    return from;
}

core::Value ownRecordFromUserInfo(const std::string& account, const core::Value& answer) {
    if (!answer.isDict()) return {};
    // The name comes from the account and not from the answer, so OnlineList::hasMe holds even
    // when the answer brings none of the three keys.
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
