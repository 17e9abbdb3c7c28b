#include "thread/ThreadMenus.h"

#include <algorithm>

#include "core/Text.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"

namespace threadpage {

namespace {

MenuEntry entry(const char* title, MenuAction action) {
    return MenuEntry{NSStringZubrik::ZBdisplayInEnglish(title), action, {}};
}

std::string menuIdText(const core::Value& v) {
    if (v.isString()) return v.stringValue();
    if (v.isNull()) return {};
    return std::to_string(v.integerValue());
}

}  // namespace

std::string recordText(const core::Value& v) {
    if (auto s = ShellState::getStrFromData(v)) return *s;
    return v.isString() ? v.stringValue() : std::string();
}

bool ownPost(const core::Value& post, const std::string& account) {
    const std::string author = recordText(post["post_author_name"]);
    return !author.empty() && !account.empty() && core::text::equalsIgnoringCase(author, account);
}

bool editablePost(const core::Value& post, const std::string& account) {
    if (post.has("can_edit")) return post["can_edit"].boolValue();
    return ownPost(post, account);
}

std::vector<MenuEntry> topicSheetEntries(const TopicRights& r, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    if (f.loggedIn) {
        out.push_back(entry("Refresh", MenuAction::Refresh));
        if (r.canSubscribe && !r.isDeleted)
            out.push_back(r.isSubscribed ? entry("Unsubscribe", MenuAction::Unsubscribe)
                                         : entry("Subscribe", MenuAction::Subscribe));
        if (f.linkable()) out.push_back(entry("Share", MenuAction::Share));
        if (r.canSticky || r.canDelete || r.canClose || r.canApprove || r.canMove || (r.canBan && !r.isBan))
            out.push_back(entry("Moderate", MenuAction::Moderate));
        if (f.linkable()) {
            out.push_back(entry("Copy URL", MenuAction::CopyURL));
            out.push_back(entry("Open in Safari", MenuAction::OpenInBrowser));
        }
        return out;
    }
    if (f.linkable()) {
        out.push_back(entry("Open in Safari", MenuAction::OpenInBrowser));
        out.push_back(entry("Copy URL", MenuAction::CopyURL));
        out.push_back(entry("Share", MenuAction::Share));
    }
    out.push_back(entry("Refresh", MenuAction::Refresh));
    return out;
}

std::vector<MenuEntry> postMenuEntries(const core::Value& post, const TopicRights& r, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    if (f.loggedIn) {
        if (r.canReply && !post["is_deleted"].boolValue()) out.push_back(entry("Quote", MenuAction::Quote));
        if (post["can_thank"].boolValue()) out.push_back(entry("Thanks", MenuAction::Thanks));
        if (post["can_like"].boolValue())
            out.push_back(post["is_liked"].boolValue() ? entry("Unlike", MenuAction::Unlike)
                                                       : entry("Like", MenuAction::Like));
        if (f.linkable() && !f.readOnly) out.push_back(entry("Share", MenuAction::SharePost));
    } else if (f.linkable()) {
        out.push_back(entry("Share", MenuAction::SharePost));
    }
    if (!f.readOnly) out.push_back(entry("More", MenuAction::More));
    return out;
}

std::vector<MenuEntry> moreSheetEntries(const core::Value& post, const MenuFacts& f) {
    std::vector<MenuEntry> out;
    const bool deleted = post["is_deleted"].boolValue();
    if (f.loggedIn) {
        if (editablePost(post, f.account) || post["can_delete"].boolValue() || post["can_move"].boolValue())
            out.push_back(entry(f.moderator ? "Moderate" : "Modify", MenuAction::ModeratePost));
        if (!deleted) out.push_back(entry("Report", MenuAction::Report));
        out.push_back(entry("Copy Post", MenuAction::CopyPost));
        if (f.linkable()) {
            out.push_back(entry("Copy URL", MenuAction::CopyPostURL));
            out.push_back(entry("Open in Safari", MenuAction::OpenPostInBrowser));
        }
        out.push_back(entry("View Profile", MenuAction::ViewProfile));
        return out;
    }
    if (!deleted) out.push_back(entry("Report", MenuAction::Report));
    out.push_back(entry("Copy Post", MenuAction::CopyPost));
    if (f.linkable()) out.push_back(entry("Open in Safari", MenuAction::OpenPostInBrowser));
    return out;
}

std::vector<MenuEntry> shareSheetEntries(const MenuFacts& f) {
    std::vector<MenuEntry> out{entry("Email", MenuAction::Email)};
    if (f.twitter) out.push_back(entry("Twitter", MenuAction::Twitter));
    if (f.facebook) out.push_back(entry("Facebook", MenuAction::Facebook));
    return out;
}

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
    const bool edit = post.has("can_edit") ? post["can_edit"].boolValue() : (f.loggedIn && ownPost(post, f.account));
    if (edit) out.push_back(entry("Edit", MenuAction::Edit));
    if (post["can_delete"].boolValue())
        out.push_back(post["is_deleted"].boolValue() ? entry("Undelete", MenuAction::UndeletePost)
                                                     : entry("Delete", MenuAction::DeletePost));
    if (post["can_move"].boolValue()) out.push_back(entry("Move", MenuAction::MovePost));
    if (post["can_approve"].boolValue())
        out.push_back(post["is_approved"].boolValue() ? entry("Unapprove", MenuAction::UnapprovePost)
                                                      : entry("Approve", MenuAction::ApprovePost));
    if (post["can_ban"].boolValue() && !post["is_ban"].boolValue()) out.push_back(entry("Ban User", MenuAction::BanUser));
    return out;
}

std::vector<MenuEntry> likerSheetEntries(const core::Value& likers) {
    std::vector<MenuEntry> out;
    const size_t shown = std::min<size_t>(likers.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const std::string name = recordText(likers[i]["username"]);
        out.push_back(MenuEntry{name, MenuAction::Member, name});
    }
    if (likers.size() > 5) out.push_back(entry("More", MenuAction::MoreMembers));
    return out;
}

// ---- subscriptions ----

// ---- likes and thanks ----

bool markRefused(const core::Value& answer) {
    return answer.isDict() && answer.has("result") && !answer["result"].boolValue();
}

core::Value markedPost(const core::Value& post, PostMark mark, const Member& me) {
    core::Value out = post;
    const core::Value myEntry{{"username", core::Value::data(me.name)}, {"userid", me.userID}};
    auto listWithMe = [&](const char* key) {
        core::Value list = post[key].isArray() ? post[key] : core::Value::array();
        list.push(myEntry);
        out.set(key, list);
    };
    switch (mark) {
    case PostMark::Like:
        out.set("is_liked", "1");
        out.set("like_count", post["like_count"].integerValue() + 1);
        listWithMe("likes_info");
        break;
    case PostMark::Unlike: {
        out.set("is_liked", "0");
        out.set("like_count", std::max<int64_t>(0, post["like_count"].integerValue() - 1));
        core::Value list = post["likes_info"];
        if (list.isArray()) {
            for (size_t i = 0; i < list.size(); ++i) {
                const core::Value& e = list[i];
                const core::Value& id = e.has("userid") ? e["userid"] : e["user_id"];
                if (!id.isNull() && id.integerValue() == me.userID) {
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
        listWithMe("thanks_info");
        // The row counts thanks from thank_count when the forum sent one.
        if (post.has("thank_count")) out.set("thank_count", post["thank_count"].integerValue() + 1);
        break;
    }
    return out;
}

// ---- reports ----

std::string reportReason(const std::string& title, const SignatureSettings& s) {
    if (!s.enabled || s.forumValue < 1) return title;
    const std::string& signature = s.forumValue == 1 ? s.newSignature : s.defaultSignature;
    if (signature.empty()) return title;
    return title + "\n\n\n" + signature;
}

// ---- moderation results ----

ModerationChange applyModerationResult(const std::string& name, const std::string& key, core::Value& posts,
                                       core::Value& topicInfo, const ModerationFacts& facts) {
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
    if (!found) return change;
    change.known = true;
    // The post the result names: by its id, or (a ban) the first post of the
    // member; a topic result names no post.
    int64_t index = -1;
    for (size_t i = 0; i < posts.size() && index < 0 && !found->topicFlag; ++i) {
        const bool named = found->action == Moderation::BanUser ? recordText(posts[i]["post_author_name"]) == key
                                                                : menuIdText(posts[i]["post_id"]) == key;
        if (named) index = int64_t(i);
    }
    if (found->topicFlag && found->value) {
        if (!topicInfo.isDict()) topicInfo = core::Value::dict();
        topicInfo.set(found->topicFlag, core::Value(found->value));
    }
    const ModerationOutcome out = applyModeration(posts, index, found->action, facts.replies, facts.page, facts.system);
    for (size_t i = 0; i < posts.size() && i < out.posts.size(); ++i)
        if (!(posts[i] == out.posts[i])) change.changedPosts.push_back(i);
    posts = out.posts;
    change.after = out.next;
    change.stickFlags = found->action == Moderation::StickTopic || found->action == Moderation::UnstickTopic;
    return change;
}

}  // namespace threadpage
