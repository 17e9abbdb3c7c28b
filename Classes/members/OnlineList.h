// The rules of the who-is-online list, apart from the screen: which call
// asks for a page, how an answer changes the list, where the signed-in user's
// own record goes, what the header and each row's activity text say.
//
// Values only; the screen applies what they answer on the main thread.
//
//
// The online list (ZBOnlieController, the People tab) and a post's likers
// (ZBPostLikeUserList, pushed by name by the thread page with {"list": likers})
// are list screens on the list frame. The load worker reads the answer into
// values; the list, its kept rows and the own record change on the main thread
// only. Both show avatars through the shell's avatar road (shell/AvatarRoad.h,
// which the saved accounts use too; MemberAvatars.h only names it for these
// lists and says where a member's picture comes from). A row opens a profile
// through members::openMemberProfile (ZBUserInfoController by name, the
// member's name as its "userName" argument).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace members {

inline constexpr int64_t kOnlinePageSize = 20;
inline constexpr const char* kNoActivityText = "Sorry, content not available.";

// Whether the forum pages its online list: yes unless its advanced setting
// ("VTRS_forumsAdvancedOnlineUsersKey:%@") is false as a flag and at most 3 as
// a number.
bool onlinePaging(const core::Value& advancedSetting);

// The parameters of get_online_users: the page (from 1) and its size when
// paging, none otherwise.
std::optional<std::vector<core::Value>> onlineCallParams(bool paging, int64_t page);

// What one answer of get_online_users brings, read on the worker: the members
// in answer order and the activity markup of each (same order).
struct OnlinePage {
    core::Value memberCount;  // as answered (null when missing or not a count)
    core::Value guestCount;
    core::Value list = core::Value::array();
    std::vector<std::string> activity;
};
// Reads an answer (anything not a dictionary reads as an empty page); the
// activity texts are translated for the forum at `forumURL` (the list's).
OnlinePage readOnlinePage(const core::Value& answer, const std::string& forumURL = {});

// The activity markup of a record: its decoded display_text through the
// dashboard translation (with its topic_id), the first part's markup; or
// kNoActivityText (as shown) when the text is empty.
std::string activityMarkup(const core::Value& record, const std::string& forumURL = {});

// The list as the screen shows it.
struct OnlineList {
    core::Value members = core::Value::array();  // the own record taken out
    std::vector<std::string> activity;             // per member
    core::Value me;                                // the own record, or null
    core::Value memberCount;                       // of the last answer
    core::Value guestCount;
    int64_t loaded = 0;  // members received since page 1 (the page sizes summed)
    int64_t total = 0;   // member_count of the last answer
    int64_t page = 1;    // the page to ask for
    bool canLoadMore = false;

    bool hasMe() const { return me.isDict() && !me["user_name"].isNull(); }
};

// Applies a page: page 1 replaces the members, a later page adds to them.
// `account` is the signed-in user's name: the first record with that name
// (decoded, without regard to case) becomes the own record and leaves the
// members. A member listed already (the same user id, else login name) is
// left out; a later page that adds nobody ends the list. Answers the index of the first member
// the page added.
size_t applyOnlinePage(OnlineList& list, OnlinePage page, int64_t pageNumber, const std::string& account);

// Whether a record is the signed-in user's (decoded user_name, case ignored).
bool isOwnRecord(const core::Value& record, const std::string& account);
// Whether the answer's list holds the signed-in user.
bool pageHoldsAccount(const core::Value& list, const std::string& account);

// The own record from get_user_info when the user is not in the list:
// user_name the account, and display_text, user_id, icon_url when given.
core::Value ownRecordFromUserInfo(const std::string& account, const core::Value& answer);

// The members section's header: "1,234 members, 5 guests" (a missing count
// shows as 0), the words through the display-language switch.
std::string onlineHeaderText(const core::Value& memberCount, const core::Value& guestCount);

// Where a row's avatar comes from.
struct AvatarSource {
    std::string address;  // empty: the placeholder
    bool ownAddress = false;  // the record's icon_url (else the avatar script)
};
AvatarSource avatarSourceFor(const core::Value& record, const std::string& forumURL, bool avatarScript);

// A record's shown name: the decoded display_name, else the decoded user_name.
std::string shownName(const core::Value& record);
// A record's login name (decoded user_name).
std::string loginName(const core::Value& record);

}  // namespace members
