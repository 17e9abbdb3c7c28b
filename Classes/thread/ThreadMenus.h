// The thread page's menus and the record changes behind them, as functions of
// what the page knows: which buttons each sheet and the post menu hold for a
// guest, a member or a moderator, the subscription modes a forum offers, the
// changes a like, an unlike or a thanks makes to a post, the reason a preset
// report sends, and what a moderation result changes on the page.
//
// Every button carries the action it stands for (MenuAction); the page runs
// the action of the button that was tapped, never one found by its title (a
// member called "More" in a liker list is a name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "services/ForumWebAddress.h"
#include "shell/Subscriptions.h"
#include "thread/ThreadLoading.h"

namespace threadpage {

enum class MenuAction {
    // topic sheet
    Refresh,
    Subscribe,
    Unsubscribe,
    Share,
    Moderate,
    CopyURL,
    OpenInBrowser,
    // post menu
    Quote,
    Thanks,
    Like,
    Unlike,
    SharePost,
    More,
    // post "More" sheet
    ModeratePost,  // "Moderate" (moderators) or "Modify"
    Report,
    CopyPost,
    CopyPostURL,
    OpenPostInBrowser,
    ViewProfile,
    // share sheets
    Email,
    Twitter,
    Facebook,
    // topic moderation sheet
    Stick,
    Unstick,
    Delete,
    Undelete,
    Lock,
    Unlock,
    Approve,
    Unapprove,
    Move,
    // post moderation sheet
    Edit,
    DeletePost,
    UndeletePost,
    MovePost,
    ApprovePost,
    UnapprovePost,
    BanUser,
    // liker sheet
    Member,
    MoreMembers,
};

// One button: its title (already shown in the reader's language) and its action.
struct MenuEntry {
    std::string title;
    MenuAction action;
    std::string member;  // Member: the name it stands for
    bool operator==(const MenuEntry&) const = default;
};

// What the menus depend on besides the topic's rights.
struct MenuFacts {
    bool loggedIn = false;
    bool moderator = false;       // account_canModerate
    bool knownForumSystem = true; // plugin_forumIsUnkownForum off
    int64_t pType = 0;            // 4: an announcement
    bool readOnly = false;        // opened from a push notification, or read-only
    bool twitter = false;         // VTRL_canTwitterKey and not VTRL_hideTwitterFuctionsKey
    bool facebook = false;        // VTRL_canComposeFaceBook
    std::string account;          // connection_forumCurrentAccount
    // A page whose addresses may be shown and shared.
    bool linkable() const { return knownForumSystem && pType != 4; }
};

// Whether the post was written by the account (names compared ignoring case).
bool ownPost(const core::Value& post, const std::string& account);
// The post's can_edit when it has one, else whether it is the account's own.
bool editablePost(const core::Value& post, const std::string& account);

// The sheets (without their "Cancel", which every sheet ends with).
std::vector<MenuEntry> topicSheetEntries(const TopicRights& rights, const MenuFacts& facts);
std::vector<MenuEntry> postMenuEntries(const core::Value& post, const TopicRights& rights, const MenuFacts& facts);
std::vector<MenuEntry> moreSheetEntries(const core::Value& post, const MenuFacts& facts);
std::vector<MenuEntry> shareSheetEntries(const MenuFacts& facts);
std::vector<MenuEntry> topicModerationEntries(const TopicRights& rights);
std::vector<MenuEntry> postModerationEntries(const core::Value& post, const MenuFacts& facts);
// The liker sheet: the first five names of the list, then "More" when it
// holds more.
std::vector<MenuEntry> likerSheetEntries(const core::Value& likers);

// ---- subscriptions ----

using shell::kAskSubscriptionType;
using shell::modeTitle;
using shell::offeredModes;
using shell::SubscribePlan;
using shell::subscribePlan;
using shell::subscriptionDone;

// ---- likes and thanks ----

enum class PostMark { Like, Unlike, Thank };
// The member who likes or thanks: the account's name and user id on the forum.
struct Member {
    std::string name;
    int64_t userID = 0;
};
// The post record after the mark (the record as it is, changed).
core::Value markedPost(const core::Value& post, PostMark mark, const Member& me);
// The forum turned the mark down: its answer is a dictionary whose `result`
// is there and false (the facade shows the forum's `result_text`).
bool markRefused(const core::Value& answer);

// ---- reports ----

// The reason a preset report sends: the title, and the signature after three
// line breaks when the signature is on and not empty.
struct SignatureSettings {
    bool enabled = false;      // newEnabledSignature
    int64_t forumValue = 0;    // VTRS_enabledZBSignature:<forum>
    std::string newSignature;  // newSignatureString
    std::string defaultSignature;  // defaultSignatureString
};
std::string reportReason(const std::string& title, const SignatureSettings& signature);

// ---- moderation results ----

struct ModerationFacts {
    int64_t page = 1;
    int64_t replies = 0;  // the topic's replies
    forumweb::ForumSystem system = forumweb::ForumSystem::None;
};

struct ModerationChange {
    bool known = false;  // a result name the page acts on
    AfterModeration after = AfterModeration::Refresh;
    bool stickFlags = false;  // the lists of stuck topics reload
    std::vector<size_t> changedPosts;
};

// Applies the result `name` with the item key it carries to the page's
// posts and topic record: a post result changes the post whose post_id is the
// key (none when it left the page), a ban marks every post of the member named
// by the key, a topic result changes the topic record.
ModerationChange applyModerationResult(const std::string& name, const std::string& key, core::Value& posts,
                                       core::Value& topicInfo, const ModerationFacts& facts);

}  // namespace threadpage
