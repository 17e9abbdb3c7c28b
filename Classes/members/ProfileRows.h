// The rules of a member's profile that need no screen: whose profile it is,
// what the member's record changes in the opener's flags, the cache record
// names and force-refresh marks of the three tabs, the General table's
// sections and rows, the moderation menu of a topic or post row and what a
// moderation result changes in a list, and the picture an avatar upload
// sends.
//
//
// The screen (ZBUserInfoController, a list screen on the list frame) keeps these
// rules and only holds the lists. The member is fixed when the screen is made. A
// moderation result finds its row by the key the action sent (topic id, post id,
// member), never by the row touched last. A worker stores a tab's answer in the
// cache store (member names only ever inside record names, which the store
// hashes) and the screen takes it on the main thread. Topic and post rows are
// the common topic row (forums::makeTopicCell).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "members/MemberStyles.h"
#include "moderation/ModerationDialogs.h"
#include "services/ForumWebAddress.h"

namespace ui {
struct ImagePickerInfo;
}

namespace members {

enum class ProfileTab { General = 0, Topics = 1, Posts = 2 };

// The own profile: the name is the account's, whatever the letter case. No
// account (a guest) owns no profile.
bool isOwnProfileName(const std::string& name, const std::string& account);

// What the opener may set and the member's record may change.
struct ProfileFlags {
    bool acceptPM = true;
    bool canBeBanned = false;
    bool isBanned = false;
};
// A get_user_info answer applied: accept_pm false closes messages only on a
// forum whose connector level is above 2; can_ban and is_ban count only when
// present, so absent keys keep the opener's values.
void applyUserInfo(ProfileFlags& flags, const core::Value& answer, int64_t apiLevel);

// ---- cache records and marks --------------------------------------------------------------
// The member's name goes into record names only; the cache store hashes them
// into file names, so no name ever becomes a path.
std::string topicsListKey(const std::string& userName);
std::string postsListKey(const std::string& userName);
// The force-refresh marks' list keys (the mark is "VTRR_hasForceRefreshed:"
// followed by one of these).
std::string generalMarkKey(const std::string& userName, const std::string& forumURL);
std::string topicsMarkKey(const std::string& userName, const std::string& forumURL);
std::string postsMarkKey(const std::string& userName, const std::string& forumURL);

// ---- General table --------------------------------------------------------------------------
enum class ActionRow { Banned, ChangePicture, SendMessage, Ban };
struct ActionRights {
    bool isOther = true;
    bool acceptPM = true;
    bool accountCanPM = false;  // account_canPM and account_canSendPM both "1"
    bool canUploadAvatar = false;
    bool canBeBanned = false;
    bool isBanned = false;
};
std::vector<ActionRow> actionRows(const ActionRights& rights);
std::string actionRowText(ActionRow row, const std::string& memberName);

// Sections: the header with the actions, the facts, then "Additional
// Information" (the custom fields, or the display text when there are none)
// and "Other Information" (the display text after custom fields).
enum class GeneralSection { Actions, Facts, Additional, Other };
std::vector<GeneralSection> generalSections(const core::Value& customFields, const std::string& displayText);
std::string generalSectionTitle(GeneralSection section);

// How far the General tab is.
enum class GeneralState { Loading, Loaded, Failed };
struct FactRow {
    std::string caption;
    std::string value;
};
// Name, Member Since and Posts from the member's cached record.
std::vector<FactRow> factRows(const core::Value& record, const std::string& userName, GeneralState state);
// One row per custom field ("N/A" for a missing or empty value).
std::vector<FactRow> customFieldRows(const core::Value& customFields, GeneralState state);

// ---- topic and post rows ---------------------------------------------------------------------
// The records as the common topic row reads them: a post row takes its
// title, author (the member), avatar (the member's when it has none) and time.
core::Value rowRecordForPost(const core::Value& post, const std::string& userName, const std::string& memberIcon);
core::Value rowRecordForTopic(const core::Value& topic);

// ---- moderation -----------------------------------------------------------------------------
using MenuAction = moderation::RowAction;
struct MenuEntry {
    std::string title;
    MenuAction action;
};
// The menu of a row by its record's flags, "Cancel" not included.
std::vector<MenuEntry> moderationMenu(const core::Value& record, ProfileTab tab);
// The key an action sends: the topic id for topic actions (Lock and Stick on
// a post row included), the post id for post actions on the Posts tab, the
// member for a ban (the topic's last replier on Topics, the profile's member
// on Posts).
std::string actionKey(const core::Value& record, ProfileTab tab, MenuAction action, const std::string& userName);

// The change codes of a result.
enum ResultCode {
    kDeleteTopic = 0, kUndeleteTopic = 1, kDeletePost = 2, kUndeletePost = 3,
    kApproveTopic = 4, kUnapproveTopic = 5, kApprovePost = 6, kUnapprovePost = 7,
    kLockTopic = 8, kUnlockTopic = 9, kStickTopic = 10, kUnstickTopic = 11,
    kMoveTopic = 12, kMovePost = 13, kBanMember = 14,
};
// The result notification's code, none for another name.
std::optional<int> resultCode(const std::string& notification);
// The names the screen observes.
const std::vector<std::string>& resultNames();

struct ResultChange {
    std::vector<size_t> changed;   // positions whose record changed
    std::optional<size_t> removed; // the position whose record left the list
    bool memberBanned = false;     // the profile's own member was banned
};
// A result applied to a list: the record is found by the result's key (the
// field the action sent: topic_id, post_id, or the author for a ban) — never
// by the row last tapped. Deletes remove the row on SMF and IP.Board forums,
// a move always; a ban marks every row of that member.
ResultChange applyResult(core::Value& list, ProfileTab tab, int code, const std::string& key,
                         const std::string& userName, const forumweb::ForumSystemFlags& forum);

// ---- avatar upload ----------------------------------------------------------------------------
inline constexpr int kAvatarSide = 80;
inline constexpr int kEditedAvatarAbove = 320;
// The picker's picture: the original, or the centred square when the
// original is wider or taller than 320; null when the answer has neither.
gfx::Image pickedAvatar(const ui::ImagePickerInfo& info);
// What goes to the forum: unchanged up to 80 pixels a side, else redrawn with
// its longer side 80.
gfx::Image avatarToSend(const gfx::Image& picture);

}  // namespace members
