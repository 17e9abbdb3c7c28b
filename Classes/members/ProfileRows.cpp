/*
 * Works out, from plain records, flags and names, what a member's profile shows and how a
 * moderation result changes it. The General table's rows follow from the viewer's rights, the
 * custom fields and the load state, while topic and post records are reshaped for the common row.
 * In moderation, a menu action yields the key that is sent, and applyResult later looks for the
 * record by that key, so both sides must agree on which id an action goes by. Lists are changed in
 * place, and the answer tells the caller which positions to redraw.
 */
#include "members/ProfileRows.h"

#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/NumberFormat.h"
#include "core/Text.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/UIImageZubrik.h"
#include "shell/ThemeColors.h"
#include "ui/ImagePickerController.h"

namespace members {

namespace {

// Callers pass the fixed pattern through here before filling in a name, so the lookup sees "Send
// message to %@" and never a text with a member's name in it.
std::string ruleText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

std::string filled(const std::string& pattern, const std::vector<std::string>& parts) {
    std::vector<core::Value> values;
    for (const std::string& p : parts) values.emplace_back(p);
    return core::formatArgs(pattern, values);
}

}  // namespace

bool isOwnProfileName(const std::string& name, const std::string& account) {
    // Needed for a guest, whose empty account would otherwise equal an empty name. applyResult
    // passes a ban's key as the account, so an empty key matches nobody there either.
    if (account.empty()) return false;
    return core::text::casefold(name) == core::text::casefold(account);
}

void applyUserInfo(ProfileFlags& flags, const core::Value& answer, int64_t apiLevel) {
    const records::MemberRecord member(answer);
    // Messages can only be closed here, never reopened: a refusal at level 3 clears the flag, the
    // same refusal at level 2 leaves it as the opener set it.
    if (apiLevel > 2 && member.messagesAccepted() == false) flags.acceptPM = false;
    if (const std::optional<bool> right = member.banRight()) flags.canBeBanned = *right;
    if (const std::optional<bool> mark = member.banMark()) flags.isBanned = *mark;
}

// ---- cache records and marks ------------------------------------------------------------------

std::string topicsListKey(const std::string& userName) {
    // The name goes in exactly as given, without folding its case, so Ann and ann lead to two
    // different records. Readers and writers must pass the same spelling.
    return filled("connection_forumUserTopics_user:%@", {userName});
}
std::string postsListKey(const std::string& userName) { return filled("connection_forumUserPosts_user:%@", {userName}); }
std::string generalMarkKey(const std::string& userName, const std::string& forumURL) {
    // The forum's address is part of the mark, so members of the same name on two forums are
    // refreshed independently.
    return filled("VTRS_userDict:%@:%@", {userName, forumURL});
}
std::string topicsMarkKey(const std::string& userName, const std::string& forumURL) {
    return filled("VTRS_userTopic:%@:%@", {userName, forumURL});
}
std::string postsMarkKey(const std::string& userName, const std::string& forumURL) {
    return filled("VTRS_userPosts:%@:%@", {userName, forumURL});
}

// ---- General table ------------------------------------------------------------------------------

std::vector<ActionRow> actionRows(const ActionRights& r) {
    // A ban hides every other action, even the own profile's picture change. Otherwise the order
    // of the tests below is the order on screen: another member who accepts messages and can be
    // banned gives SendMessage, then Ban, provided the account may send messages.
    if (r.isBanned) return {ActionRow::Banned};
    std::vector<ActionRow> rows;
    if (!r.isOther && r.canUploadAvatar) rows.push_back(ActionRow::ChangePicture);
    if (r.isOther && r.acceptPM && r.accountCanPM) rows.push_back(ActionRow::SendMessage);
    if (r.canBeBanned) rows.push_back(ActionRow::Ban);
    return rows;
}

std::string actionRowText(ActionRow row, const std::string& memberName) {
    switch (row) {
        case ActionRow::Banned: return filled(ruleText("%@ has been banned"), {memberName});
        case ActionRow::ChangePicture: return ruleText("Change Profile Picture");
        case ActionRow::SendMessage: return filled(ruleText("Send message to %@"), {memberName});
        case ActionRow::Ban: return filled(ruleText("Ban \"%@\""), {memberName});
    }
    // Reached only by a value outside the enum, as each named row returns above.
    return {};
}

std::vector<GeneralSection> generalSections(const core::Value& customFields, const std::string& displayText) {
    std::vector<GeneralSection> out{GeneralSection::Actions, GeneralSection::Facts};
    // Additional appears when either source has something, and Other only when both do. Fields
    // alone or text alone give three sections, both give four, neither gives two. Whoever fills
    // Additional must make the same test, because its content is the text only when there are no
    // fields.
    const bool fields = customFields.isArray() && !customFields.empty();
    if (fields || !displayText.empty()) out.push_back(GeneralSection::Additional);
    if (fields && !displayText.empty()) out.push_back(GeneralSection::Other);
    return out;
}

std::string generalSectionTitle(GeneralSection section) {
    switch (section) {
        case GeneralSection::Additional: return ruleText("Additional Information");
        case GeneralSection::Other: return ruleText("Other Information");
        default: return {};
    }
}

std::vector<FactRow> factRows(const core::Value& record, const std::string& userName, GeneralState state) {
    std::vector<FactRow> rows{{ruleText("Name"), {}}, {ruleText("Member Since"), {}}, {ruleText("Posts"), {}}};
    // Until the record is loaded it is not read at all: the three captions stay and each value
    // becomes the state's word, so the table keeps its height while loading.
    if (state != GeneralState::Loaded) {
        for (FactRow& r : rows) r.value = ruleText(state == GeneralState::Failed ? "Error" : "Loading...");
        return rows;
    }
    const records::MemberRecord member(record);
    // The indexes below rely on the order in which the rows were built above. A missing
    // registration time leaves the Member Since value empty.
    rows[0].value = member.hasDisplayName() ? member.displayName() : userName;
    if (const std::optional<double> since = member.registrationTime())
        rows[1].value = core::date::formatStyle(*since, core::date::Style::Long, core::date::Style::None,
                                                *core::date::Locale::current());
    rows[2].value = core::number::groupedCurrent(member.postCount());
    return rows;
}

std::vector<FactRow> customFieldRows(const core::Value& customFields, GeneralState state) {
    std::vector<FactRow> rows;
    if (!customFields.isArray()) return rows;
    for (const core::Value& field : customFields.items()) {
        const records::CustomFieldRecord sent(field);
        FactRow row{sent.name(), sent.fieldValue()};
        // Failure is tested first, so Error replaces even a value that was sent. While loading,
        // the fields at hand are shown as they are.
        if (state == GeneralState::Failed)
            row.value = ruleText("Error");
        else if (row.value.empty())
            row.value = ruleText("N/A");
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- topic and post rows ----------------------------------------------------------------------

core::Value rowRecordForTopic(const core::Value& topic) {
    core::Value out = topic;
    const records::TopicRecord t(topic);
    // The row shows the latest replier first.
    for (auto shown : {&records::TopicRecord::lastReplyAuthorDisplayName, &records::TopicRecord::lastReplyAuthorName,
                      &records::TopicRecord::topicAuthorName, &records::TopicRecord::postAuthorName}) {
        // The first name that is not empty wins and fills both author fields, so whichever of them
        // the row reads, it finds the same person. With no display name but a last replier bob,
        // both become bob; with no name at all the record keeps its own fields.
        const std::string name = (t.*shown)();
        if (name.empty()) continue;
        out.set("topic_author_name", core::Value(name));
        out.set("topic_author_display_name", core::Value(name));
        break;
    }
    // The post's time stands in only if the record has no last_reply_time key; a key that is
    // present but empty still blocks it.
    if (t.timeString().empty() && !topic.has("last_reply_time") && topic.has("post_time"))
        out.set("last_reply_time", topic["post_time"]);
    return out;
}

core::Value rowRecordForPost(const core::Value& post, const std::string& userName, const std::string& memberIcon) {
    core::Value out = post;
    out.set("topic_author_name", core::Value(userName));
    out.set("topic_author_display_name", core::Value(userName));
    // A post row is about the profile's member, and a replier left in the record could be shown in
    // the member's place.
    out.remove("last_reply_author_name");
    out.remove("last_reply_author_display_name");
    // Only a missing key is filled in; an icon_url that is present but empty stays empty.
    if (!post.has("icon_url") && !memberIcon.empty()) out.set("icon_url", core::Value(memberIcon));
    if (!post.has("reply_number")) out.set("reply_number", core::Value(int64_t(0)));
    // The last reply's time belongs to the topic, not to this post.
    out.remove("last_reply_time");
    return out;
}

// ---- moderation -----------------------------------------------------------------------------------

std::vector<MenuEntry> moderationMenu(const core::Value& record, ProfileTab tab) {
    const records::TopicRecord r(record);
    std::vector<MenuEntry> out;
    auto add = [&](const char* title, MenuAction a) { out.push_back({ruleText(title), a}); };
    // In each pair the right decides whether an entry appears and the present state decides which,
    // so a row never offers both Delete and Undelete.
    if (r.canDelete()) r.isDeleted() ? add("Undelete", MenuAction::Undelete) : add("Delete", MenuAction::Delete);
    // A record that says nothing about approval counts as approved, so it is offered Unapprove.
    if (r.canApprove())
        r.approval().value_or(true) ? add("Unapprove", MenuAction::Unapprove) : add("Approve", MenuAction::Approve);
    if (r.canClose()) r.isClosed() ? add("Unlock", MenuAction::Unlock) : add("Lock", MenuAction::Lock);
    if (r.canStick()) r.isSticky() ? add("Unstick", MenuAction::Unstick) : add("Stick", MenuAction::Stick);
    if (r.canMove() && tab == ProfileTab::Topics) add("Move", MenuAction::Move);
    if (r.canBan() && !r.isBanned()) add("Ban User", MenuAction::Ban);
    return out;
}

namespace {

bool isTopicAction(MenuAction a) {
    return a == MenuAction::Unlock || a == MenuAction::Lock || a == MenuAction::Unstick || a == MenuAction::Stick ||
           a == MenuAction::Move;
}

// The id of a record that a result's key names: the topic's, or on the
// posts tab the post's for a post result.
std::string keyOf(const core::Value& record, ProfileTab tab, int code) {
    // Must stay the counterpart of actionKey. Locking from a post row sends the topic's id, so a
    // lock result is compared with topic ids even on the Posts tab, while a delete result there is
    // compared with post ids.
    switch (code) {
        case kLockTopic:
        case kUnlockTopic:
        case kStickTopic:
        case kUnstickTopic:
        case kMoveTopic: return records::TopicRecord(record).topicID();
        default:
            return tab == ProfileTab::Posts ? records::PostRecord(record).postID() : records::TopicRecord(record).topicID();
    }
}

}  // namespace

std::string actionKey(const core::Value& record, ProfileTab tab, MenuAction action, const std::string& userName) {
    // A ban is the one action that goes by a person's name; it is settled before the ids, which
    // would name a topic or a post.
    if (action == MenuAction::Ban)
        return tab == ProfileTab::Posts ? userName : records::TopicRecord(record).lastReplyAuthorName();
    if (isTopicAction(action) || tab != ProfileTab::Posts) return records::TopicRecord(record).topicID();
    return records::PostRecord(record).postID();
}

// A profile's lists hold no post a move would take into a new topic.
std::optional<int> resultCode(const std::string& notification) {
    if (notification == moderation::kMovePostFinished) return std::nullopt;
    return moderation::resultCode(notification);
}

const std::vector<std::string>& resultNames() {
    // Built on the first call and kept, so the returned reference stays valid. Filtering through
    // resultCode ensures that each observed name has a code.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const std::string& name : moderation::resultNames())
            if (resultCode(name)) out.push_back(name);
        return out;
    }();
    return names;
}

ResultChange applyResult(core::Value& list, ProfileTab tab, int code, const std::string& key,
                         const std::string& userName, const forumweb::ForumSystemFlags& forum) {
    ResultChange change;
    if (code == kBanMember) {
        // Set before the list is looked at, so the caller learns of the ban even on the General
        // tab or when no list is there.
        change.memberBanned = isOwnProfileName(key, userName);
        if (!list.isArray() || tab == ProfileTab::General) return change;
        for (size_t i = 0; i < list.size(); ++i) {
            // On Posts every row is the profile's member's, so one comparison decides for all of
            // them. On Topics each row is judged by its last replier, the same name actionKey
            // sends, and several rows may match.
            const bool byMember = tab == ProfileTab::Posts
                                      ? change.memberBanned
                                      : isOwnProfileName(records::TopicRecord(list[i]).lastReplyAuthorName(), key);
            if (!byMember) continue;
            core::Value r = list[i];
            r.set("is_ban", core::Value("1"));
            list.setAt(i, std::move(r));
            change.changed.push_back(i);
        }
        return change;
    }
    // An empty key would match the first record that lacks an id and mark the wrong row.
    if (!list.isArray() || tab == ProfileTab::General || key.empty()) return change;
    std::optional<size_t> at;
    for (size_t i = 0; i < list.size() && !at; ++i)
        if (keyOf(list[i], tab, code) == key) at = i;
    if (!at) return change;
    const char* mark = nullptr;
    const char* value = "1";
    bool leaves = false;
    switch (code) {
        case kDeleteTopic:
        case kDeletePost:
            mark = "is_deleted";
            leaves = forum.smf || forum.oldSmf || forum.ip;
            break;
        case kUndeleteTopic:
        case kUndeletePost: mark = "is_deleted", value = "0"; break;
        case kApproveTopic:
        case kApprovePost: mark = "is_approved"; break;
        case kUnapproveTopic:
        case kUnapprovePost: mark = "is_approved", value = "0"; break;
        case kLockTopic: mark = "is_closed"; break;
        case kUnlockTopic: mark = "is_closed", value = "0"; break;
        case kStickTopic: mark = "is_sticky"; break;
        case kUnstickTopic: mark = "is_sticky", value = "0"; break;
        // A move sets no mark, so mark is still null here and the leaving branch below has to
        // return before mark is used.
        case kMoveTopic: leaves = true; break;
        default: return change;
    }
    if (leaves) {
        // The position reported is the one before removal: after taking out row 3, the former row
        // 4 is row 3.
        list.removeAt(*at);
        change.removed = at;
        return change;
    }
    // The record is copied, changed and put back, so the list itself changes only through setAt.
    core::Value r = list[*at];
    r.set(mark, core::Value(value));
    list.setAt(*at, std::move(r));
    change.changed.push_back(*at);
    return change;
}

// ---- avatar upload --------------------------------------------------------------------------------

gfx::Image pickedAvatar(const ui::ImagePickerInfo& info) {
    // Both sides must fit: 320 by 200 keeps the original, 321 by 100 takes the edited square, or
    // the original after all if there is no edited one.
    const gfx::Image& original = info.originalImage;
    if (!original.isNull() && original.size().width <= kEditedAvatarAbove &&
        original.size().height <= kEditedAvatarAbove)
        return original;
    if (!info.editedImage.isNull()) return info.editedImage;
    return original;
}

gfx::Image avatarToSend(const gfx::Image& picture) {
    // Returned before its size is asked for, so the caller still has to check for a null picture.
    // An 80 by 80 picture passes unchanged below, while 81 by 40 is redrawn.
    if (picture.isNull()) return picture;
    if (picture.size().width <= kAvatarSide && picture.size().height <= kAvatarSide) return picture;
    return UIImageZubrik::imageMaxSaveSize(picture, kAvatarSide);
}

}  // namespace members
