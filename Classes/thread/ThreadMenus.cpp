/*
 * Builds each sheet and post menu as an ordered list of buttons from a post or topic record and
 * the page's facts, and works out how those records change after a like, a thanks or a moderation
 * result. The list builders only read their inputs, and the order of the pushes is the order of
 * the list. markedPost returns the changed record, while applyModerationResult writes into the
 * posts and topic record it is given and leaves the post changes and the next step to
 * applyModeration. Nothing is remembered between calls, so a menu has to be built again after a
 * record changes.
 */
#include "thread/ThreadMenus.h"

#include <algorithm>

#include "core/Text.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"

namespace threadpage {

namespace {

// For fixed titles, which go through ZBdisplayInEnglish; member stays empty. A person's name must
// not come this way: likerSheetEntries makes its member entries directly, so a name is shown as
// sent.
MenuEntry entry(const char* title, MenuAction action) {
    return MenuEntry{NSStringZubrik::ZBdisplayInEnglish(title), action, {}};
}

}  // namespace

// An empty name on either side is never a match. Without that test, a post with no author would
// belong to a reader with no account.
bool ownPost(const core::Value& post, const std::string& account) {
    const std::string author = records::PostRecord(post).authorName();
    return !author.empty() && !account.empty() && core::text::equalsIgnoringCase(author, account);
}

// The forum's can_edit wins in both directions: when it is false, even the account's own post is
// not editable. Authorship decides only when the forum sent nothing.
bool editablePost(const core::Value& post, const std::string& account) {
    if (const std::optional<bool> edit = records::PostRecord(post).canEdit()) return *edit;
    return ownPost(post, account);
}

std::vector<MenuEntry> topicSheetEntries(const TopicRights& r, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    if (f.loggedIn) {
        out.push_back(entry("Refresh", MenuAction::Refresh));
        // A deleted topic offers neither button, even to a reader who is subscribed to it.
        if (r.canSubscribe && !r.isDeleted)
            out.push_back(r.isSubscribed ? entry("Unsubscribe", MenuAction::Unsubscribe)
                                         : entry("Subscribe", MenuAction::Subscribe));
        if (f.linkable()) out.push_back(entry("Share", MenuAction::Share));
        if (r.canSticky || r.canDelete || r.canClose || r.canApprove || r.canMove || (r.canBan && !r.isBan))
            out.push_back(entry("Moderate", MenuAction::Moderate));
        if (f.linkable()) {
            out.push_back(entry("Copy URL", MenuAction::CopyURL));
            out.push_back(entry("Open in Browser", MenuAction::OpenInBrowser));
        }
        return out;
    }
    // Guests get the link buttons first and Refresh last. On an announcement (pType 4) or an
    // unknown forum system, Refresh is their whole sheet.
    if (f.linkable()) {
        out.push_back(entry("Open in Browser", MenuAction::OpenInBrowser));
        out.push_back(entry("Copy URL", MenuAction::CopyURL));
        out.push_back(entry("Share", MenuAction::Share));
    }
    out.push_back(entry("Refresh", MenuAction::Refresh));
    return out;
}

std::vector<MenuEntry> postMenuEntries(const core::Value& post, const TopicRights& r, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    const records::PostRecord p(post);
    if (f.loggedIn) {
        // Two records decide here: the right to reply belongs to the topic, the deleted state to
        // the post.
        if (r.canReply && !p.isDeleted()) out.push_back(entry("Quote", MenuAction::Quote));
        if (p.canThank()) out.push_back(entry("Thanks", MenuAction::Thanks));
        // canLike() gates both directions, so a liked post without it shows no Unlike either.
        if (p.canLike())
            out.push_back(p.isLiked() ? entry("Unlike", MenuAction::Unlike) : entry("Like", MenuAction::Like));
        if (f.linkable() && !f.readOnly) out.push_back(entry("Share", MenuAction::SharePost));
    } else if (f.linkable()) {
        out.push_back(entry("Share", MenuAction::SharePost));
    }
    if (!f.readOnly) out.push_back(entry("More", MenuAction::More));
    return out;
}

std::vector<MenuEntry> moreSheetEntries(const core::Value& post, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    const records::PostRecord p(post);
    const bool deleted = p.isDeleted();
    if (f.loggedIn) {
        // The moderator fact changes just the title. Both titles carry ModeratePost, so the tap is
        // handled the same way for either.
        if (editablePost(post, f.account) || p.canDelete() || p.canMove())
            out.push_back(entry(f.moderator ? "Moderate" : "Modify", MenuAction::ModeratePost));
        if (!deleted) out.push_back(entry("Report", MenuAction::Report));
        out.push_back(entry("Copy Post", MenuAction::CopyPost));
        if (f.linkable()) {
            out.push_back(entry("Copy URL", MenuAction::CopyPostURL));
            out.push_back(entry("Open in Browser", MenuAction::OpenPostInBrowser));
        }
        out.push_back(entry("View Profile", MenuAction::ViewProfile));
        return out;
    }
    if (!deleted) out.push_back(entry("Report", MenuAction::Report));
    out.push_back(entry("Copy Post", MenuAction::CopyPost));
    if (f.linkable()) out.push_back(entry("Open in Browser", MenuAction::OpenPostInBrowser));
    return out;
}

std::vector<MenuEntry> shareSheetEntries(const MenuFacts& f) {
    // Email does not depend on any setting, so this sheet is never empty.
    std::vector<MenuEntry> out{entry("Email", MenuAction::Email)};
    if (f.twitter) out.push_back(entry("Twitter", MenuAction::Twitter));
    if (f.facebook) out.push_back(entry("Facebook", MenuAction::Facebook));
    return out;
}

// Each right adds one button of its pair, picked by the topic's present state, so Stick and
// Unstick never appear together. The rights must come from the current topic record, or the sheet
// offers the action already done. Without rights the list is empty.
std::vector<MenuEntry> topicModerationEntries(const TopicRights& r) {
    std::vector<MenuEntry> out;
    if (r.canSticky)
        out.push_back(r.isSticky ? entry("Unstick", MenuAction::Unstick) : entry("Stick", MenuAction::Stick));
    if (r.canDelete)
        out.push_back(r.isDeleted ? entry("Undelete", MenuAction::Undelete) : entry("Delete", MenuAction::Delete));
    if (r.canClose)
        out.push_back(r.isClosed ? entry("Unlock", MenuAction::Unlock) : entry("Lock", MenuAction::Lock));
    if (r.canApprove)
        out.push_back(r.isApproved ? entry("Unapprove", MenuAction::Unapprove)
                                   : entry("Approve", MenuAction::Approve));
    if (r.canMove) out.push_back(entry("Move", MenuAction::Move));
    return out;
}

std::vector<MenuEntry> postModerationEntries(const core::Value& post, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    const records::PostRecord p(post);
    // Same order of preference as editablePost, but the fallback to authorship also requires being
    // logged in.
    const bool edit = p.canEdit().value_or(f.loggedIn && ownPost(post, f.account));
    if (edit) out.push_back(entry("Edit", MenuAction::Edit));
    if (p.canDelete())
        out.push_back(p.isDeleted() ? entry("Undelete", MenuAction::UndeletePost)
                                    : entry("Delete", MenuAction::DeletePost));
    if (p.canMove()) out.push_back(entry("Move", MenuAction::MovePost));
    // Approved only when the forum says so.
    if (p.canApprove())
        out.push_back(p.approval().value_or(false) ? entry("Unapprove", MenuAction::UnapprovePost)
                                                   : entry("Approve", MenuAction::ApprovePost));
    if (p.canBan() && !p.isBanned()) out.push_back(entry("Ban User", MenuAction::BanUser));
    return out;
}

std::vector<MenuEntry> likerSheetEntries(const core::Value& likers) {
    std::vector<MenuEntry> out;
    // Five likers give five names and no More; seven give five names and then More, six entries in
    // all.
    const size_t shown = std::min<size_t>(likers.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const std::string name = records::NamedUserRecord(likers[i]).userName();
        // The name is both title and member, so the page can open the right person without reading
        // the title back.
        out.push_back(MenuEntry{name, MenuAction::Member, name});
    }
    if (likers.size() > 5) out.push_back(entry("More", MenuAction::MoreMembers));
    return out;
}

// ---- subscriptions ----

// ---- likes and thanks ----

bool markRefused(const core::Value& answer) {
    // Compared with false rather than negated, so an answer that carries no result does not count
    // as a refusal.
    return records::CallAnswer(answer).sentResult() == false;
}

// Counts and lists are read through p, from the post as it came, and written to out, so the order
// of the writes within a mark does not matter.
core::Value markedPost(const core::Value& post, PostMark mark, const Member& me) {
    core::Value out = post;
    const records::PostRecord p(post);
    const core::Value myEntry{{"username", core::Value::data(me.name)}, {"userid", me.userID}};
    // A post whose list is missing or is not an array starts a new one, so the first liker gives a
    // list of one.
    auto listWithMe = [&](const char* key, const core::Value& sent) {
        core::Value list = sent.isArray() ? sent : core::Value::array();
        list.push(myEntry);
        out.set(key, list);
    };
    switch (mark) {
    case PostMark::Like:
        out.set("is_liked", "1");
        out.set("like_count", p.likesShown() + 1);
        listWithMe("likes_info", p.likeList());
        break;
    case PostMark::Unlike: {
        out.set("is_liked", "0");
        // Held at zero: a post showing 0 likes stays at 0 instead of going to -1.
        out.set("like_count", std::max<int64_t>(0, p.likesShown() - 1));
        core::Value list = p.likeList();
        // Without a list, likes_info is left as it was; only the flag and the count change.
        if (list.isArray()) {
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string id = records::NamedUserRecord(list[i]).userID();
                // The id is text in the record and a number in Member, hence the conversion. An
                // entry without an id is skipped first, so it is never compared with userID, whose
                // default is 0.
                if (!id.empty() && core::Value(id).integerValue() == me.userID) {
                    // Removing shifts the later entries down, so the loop must stop here; going on
                    // would skip one.
                    list.removeAt(i);
                    break;
                }
            }
            out.set("likes_info", list);
        }
        break;
    }
    case PostMark::Thank:
        out.set("can_thank", "0");
        listWithMe("thanks_info", p.thankList());
        // The row counts thanks from thank_count when the forum sent one.
        if (const std::optional<int64_t> thanks = p.sentThankCount()) out.set("thank_count", *thanks + 1);
        break;
    }
    return out;
}

// ---- reports ----

std::string reportReason(const std::string& title, const SignatureSettings& s) {
    // forumValue below 1 means no signature, 1 takes newSignature, and 2 or more takes
    // defaultSignature. An empty choice sends the bare title, without trailing line breaks.
    if (!s.enabled || s.forumValue < 1) return title;
    const std::string& signature = s.forumValue == 1 ? s.newSignature : s.defaultSignature;
    if (signature.empty()) return title;
    return title + "\n\n\n" + signature;
}

// ---- moderation results ----

ModerationChange applyModerationResult(const std::string& name, const std::string& key, core::Value& posts,
                                       core::Value& topicInfo, const ModerationFacts& facts) {
    // One row per result name. A null topicFlag marks a post or ban result, which makes the code
    // below look for a post. A topicFlag that is set marks a topic result, which skips that
    // search. MOVE_TOPIC has a topicFlag but a null value, so it counts as a topic result and
    // writes nothing to the record.
    struct Result {
        const char* name;
        Moderation action;
        const char* topicFlag;  // topic results: the topic record's flag and value
        const char* value;
    };
    static const Result kResults[] = {
        {"DELETE_TOPIC_FINISHED_NOTIFIER", Moderation::DeleteTopic, "is_deleted", "1"},
        {"UNDELETE_TOPIC_FINISHED_NOTIFIER", Moderation::UndeleteTopic, "is_deleted", "0"},
        {"DELETE_POST_FINISHED_NOTIFIER", Moderation::DeletePost, nullptr, nullptr},
        {"UNDELETE_POST_FINISHED_NOTIFIER", Moderation::UndeletePost, nullptr, nullptr},
        {"APPROVE_TOPIC_FINISHED_NOTIFIER", Moderation::ApproveTopic, "is_approved", "1"},
        {"UNAPPROVE_TOPIC_FINISHED_NOTIFIER", Moderation::UnapproveTopic, "is_approved", "0"},
        {"APPROVE_POST_FINISHED_NOTIFIER", Moderation::ApprovePost, nullptr, nullptr},
        {"UNAPPROVE_POST_FINISHED_NOTIFIER", Moderation::UnapprovePost, nullptr, nullptr},
        {"CLOSE_TOPIC_FINISHED_NOTIFIER", Moderation::CloseTopic, "is_closed", "1"},
        {"OPEN_TOPIC_FINISHED_NOTIFIER", Moderation::OpenTopic, "is_closed", "0"},
        {"STICK_TOPIC_FINISHED_NOTIFIER", Moderation::StickTopic, "is_sticky", "1"},
        {"UNSTICK_TOPIC_FINISHED_NOTIFIER", Moderation::UnstickTopic, "is_sticky", "0"},
        {"MOVE_TOPIC_FINISHED_NOTIFIER", Moderation::MoveTopic, "", nullptr},
        {"MOVE_POST_FINISHED_NOTIFIER", Moderation::MovePost, nullptr, nullptr},
        {"BAN_USER_FINISHED_NOTIFIER", Moderation::BanUser, nullptr, nullptr},
    };
    ModerationChange change;
    const Result* found = nullptr;
    for (const Result& r : kResults)
        if (name == r.name) found = &r;
    // An unknown name leaves posts and topicInfo untouched; known stays false, and the caller must
    // test it before using the other fields.
    if (!found) return change;
    change.known = true;
    // The post the result names: by its id, or (a ban) the first post of the
    // member; a topic result names no post.
    int64_t index = -1;
    // Stops at the first match. When no post matches, index stays -1, which applyModeration takes
    // as outside the page and so changes no post.
    for (size_t i = 0; i < posts.size() && index < 0 && !found->topicFlag; ++i) {
        const records::PostRecord post(posts[i]);
        const bool named = found->action == Moderation::BanUser ? post.authorName() == key : post.postID() == key;
        if (named) index = int64_t(i);
    }
    if (found->topicFlag && found->value) {
        // A record that is not a dictionary yet becomes one, so the flag is kept even then.
        if (!topicInfo.isDict()) topicInfo = core::Value::dict();
        topicInfo.set(found->topicFlag, core::Value(found->value));
    }
    // The index also affects the next step: deleting the post at index 0 of page 1 leaves the
    // thread. For a ban one index is enough, since applyModeration marks the author's other posts
    // itself: with authors A, B, A and key A, index is 0 and changedPosts becomes 0 and 2.
    const ModerationOutcome out = applyModeration(posts, index, found->action, facts.replies, facts.page, facts.system);
    // Must run before posts is replaced below, because the old records are what the new ones are
    // compared with.
    for (size_t i = 0; i < posts.size() && i < out.posts.size(); ++i)
        if (!(posts[i] == out.posts[i])) change.changedPosts.push_back(i);
    posts = out.posts;
    change.after = out.next;
    change.stickFlags = found->action == Moderation::StickTopic || found->action == Moderation::UnstickTopic;
    return change;
}

}  // namespace threadpage
