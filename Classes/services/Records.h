// Typed, read-only views of the records a forum answers with: forum nodes,
// topics, posts, attachments, private messages and members. The dictionaries
// stay what is stored and handed around; a view reads one field by a named
// member instead of a key string, so a misspelt field does not compile.
//
// Every reader takes whatever the forum sent: a text field is a string or
// base64 bytes (UTF-8, else ISO-2022-JP) and anything else reads as empty; an
// id is a decimal string or an integer; a flag is a boolean, a number or a
// "1"/"0" text; a record that is not a dictionary reads as all fields absent.
// A view holds its own copy of the record (the copy shares the storage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"

namespace records {

// A text field: a string as it is, base64 bytes decoded; empty otherwise.
std::string text(const core::Value& v);
// An id field: a string as it is, an integer in decimal; empty otherwise.
std::string idText(const core::Value& v);
// A date field's seconds since 1970, or 0 when it is not a date.
double date(const core::Value& v);

// The common base: the record and the typed reads of one field.
class RecordView {
public:
    explicit RecordView(core::Value record) : v_(std::move(record)) {}
    // The record itself (for storage and the interfaces that take dictionaries).
    const core::Value& value() const { return v_; }
    // Whether the record is a dictionary at all.
    bool isRecord() const { return v_.isDict(); }

protected:
    bool has(std::string_view key) const { return v_.isDict() && v_.has(key); }
    std::string textField(std::string_view key) const { return text(v_[key]); }
    std::string idField(std::string_view key) const { return idText(v_[key]); }
    bool flag(std::string_view key) const { return v_[key].boolValue(); }
    // A flag that is true when absent.
    bool flagOrTrue(std::string_view key) const { return !has(key) || v_[key].boolValue(); }
    std::optional<bool> optionalFlag(std::string_view key) const;
    int64_t number(std::string_view key) const { return v_[key].integerValue(); }
    std::optional<int64_t> optionalNumber(std::string_view key) const;
    std::string str(std::string_view key) const { return v_[key].isString() ? v_[key].str() : std::string(); }
    double dateField(std::string_view key) const { return date(v_[key]); }
    // A count kept as a stored number (`fallback` when absent or out of range).
    int64_t storedCount(std::string_view key, int64_t fallback = 0) const;
    // The same, none when absent or out of range; and as a value, null then.
    std::optional<int64_t> optionalCount(std::string_view key) const;
    core::Value countValue(std::string_view key) const;
    // A text sent as base64 bytes, decoded; none for plain text, empty or
    // undecodable bytes and anything else.
    std::optional<std::string> encodedText(std::string_view key) const;
    // A field as sent, whatever it holds; none when absent.
    std::optional<core::Value> sentValue(std::string_view key) const {
        if (!has(key)) return std::nullopt;
        return v_[key];
    }

    core::Value v_;
};

// An answer holding one list of records under `list` (a message box, the
// conversations, an opened conversation, a directory page).
class ListAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The list as sent, when it is one; an empty list otherwise.
    core::Value list() const { return v_["list"].isArray() ? v_["list"] : core::Value::array(); }
};

// A forum of the forum tree (get_forum, subscribed forums).
class ForumNode : public RecordView {
public:
    using RecordView::RecordView;
    std::string forumID() const { return idField("forum_id"); }
    int64_t forumNumber() const { return number("forum_id"); }
    // The id as sent (handed on to calls).
    const core::Value& forumIDValue() const { return v_["forum_id"]; }
    std::string name() const { return textField("forum_name"); }
    // The child forums (none for a leaf or a child list of another kind).
    std::vector<ForumNode> children() const;
    // The child list as sent (walked in place by the tree's flattening).
    const core::Value& childList() const { return v_["child"]; }
    bool hasChildren() const { return v_["child"].isArray() && !v_["child"].empty(); }
    // A category without topics of its own.
    bool isSubOnly() const { return flag("sub_only"); }
    // A link forum's address (empty for a real forum).
    std::string linkURL() const { return str("url"); }
    bool isLink() const { return !linkURL().empty(); }
    std::string logoURL() const { return str("logo_url"); }
    bool hasNewPost() const { return flag("new_post"); }
    bool isSubscribed() const { return flag("is_subscribed"); }
    bool canSubscribe() const { return flag("can_subscribe"); }
    bool isProtected() const { return flag("is_protected"); }
};

// The answer of get_subscribed_forum: the forums the user follows.
class SubscribedForumsAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The forum list as sent (null when absent).
    const core::Value& forumList() const { return v_["forums"]; }
};

// A forum's configuration as get_config answers it: the fields read before
// the forum is shown (the rest is kept as sent, as the forum's flags).
class ConfigAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The registration page, from the forum's base: text or base64 bytes.
    std::string registrationPath() const { return textField("reg_url"); }
    // Whether the forum is open as the guest screen reads it: "1" or "0" for
    // a boolean or a number, a text as sent, empty for anything else.
    std::string openText() const;
    // Open as a number: anything but a missing, zero or non-numeric value.
    bool isOpen() const { return number("is_open") != 0; }
    bool guestsAllowed() const { return flag("guest_okay"); }
};

// A topic of a topic list, latest-type list, subscription list, search or queue.
class TopicRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string topicID() const { return idField("topic_id"); }
    // The id as a number (0 when it is none), and as sent (handed on to calls).
    int64_t topicNumber() const { return number("topic_id"); }
    const core::Value& topicIDValue() const { return v_["topic_id"]; }
    std::string forumID() const { return idField("forum_id"); }
    std::string title() const { return textField("topic_title"); }
    std::string prefix() const { return textField("prefix"); }
    // The title and prefix as a page opened from the record takes them: only
    // when sent as base64 bytes.
    std::optional<std::string> encodedTitle() const { return encodedText("topic_title"); }
    std::optional<std::string> encodedPrefix() const { return encodedText("prefix"); }
    std::string forumName() const { return textField("forum_name"); }
    // The post a search result or a pushed topic lands on, and its id as sent.
    std::string postID() const { return idField("post_id"); }
    const core::Value& postIDValue() const { return v_["post_id"]; }
    std::string shortContent() const { return textField("short_content"); }
    std::string topicAuthorName() const { return textField("topic_author_name"); }
    std::string topicAuthorDisplayName() const { return textField("topic_author_display_name"); }
    std::string postAuthorName() const { return textField("post_author_name"); }
    std::string postAuthorDisplayName() const { return textField("post_author_display_name"); }
    std::string lastReplyAuthorName() const { return textField("last_reply_author_name"); }
    std::string lastReplyAuthorDisplayName() const { return textField("last_reply_author_display_name"); }
    // The name a row shows: the display name when the record has one (even
    // an empty one), else the login name.
    std::string shownTopicAuthorName() const {
        return has("topic_author_display_name") ? topicAuthorDisplayName() : topicAuthorName();
    }
    std::string shownPostAuthorName() const {
        return has("post_author_display_name") ? postAuthorDisplayName() : postAuthorName();
    }
    // Whether the record carries a prefix field at all (it may be empty).
    bool hasPrefix() const { return has("prefix"); }
    std::string timeString() const { return textField("time_string"); }
    double lastReplyTime() const { return dateField("last_reply_time"); }
    double postTime() const { return dateField("post_time"); }
    // Absent when the list did not say (the thread is then asked for it).
    std::optional<int64_t> replyNumber() const { return optionalNumber("reply_number"); }
    // The replies as a stored count (0 when absent or out of range).
    int64_t replyCount() const { return storedCount("reply_number"); }
    int64_t subscribeMode() const { return number("subscribe_mode"); }
    std::string iconURL() const { return str("icon_url"); }
    bool hasNewPost() const { return flag("new_post"); }
    bool isSubscribed() const { return flag("is_subscribed"); }
    bool canSubscribe() const { return flag("can_subscribe"); }
    bool isClosed() const { return flag("is_closed"); }
    bool isSticky() const { return flag("is_sticky"); }
    bool isDeleted() const { return flag("is_deleted"); }
    bool isBanned() const { return flag("is_ban"); }
    // Greyed only when the field is present and false.
    bool isApproved() const { return flagOrTrue("is_approved"); }
    // The approval mark as sent (none when absent).
    std::optional<bool> approval() const { return optionalFlag("is_approved"); }
    bool canDelete() const { return flag("can_delete"); }
    bool canApprove() const { return flag("can_approve"); }
    bool canClose() const { return flag("can_close"); }
    bool canStick() const { return flag("can_stick"); }
    bool canMove() const { return flag("can_move"); }
    bool canBan() const { return flag("can_ban"); }
    // Any right of a moderator over the topic.
    bool hasModerationRight() const {
        return canApprove() || canClose() || canDelete() || canStick() || canBan() || canMove();
    }
};

// A page of topics as a topic list answers (a forum's topics, the latest,
// unread and participated lists, subscriptions): the topics and the list's
// own fields.
class TopicListAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The topics, when the answer holds a list of them.
    std::optional<core::Value> topics() const;
    // The list's total as a stored count (0 when absent or out of range).
    bool hasTotal() const { return has("total_topic_num"); }
    int64_t total() const;
    // The id that continues a search-backed list: text (plain or base64) or a number.
    std::string searchID() const {
        const std::string id = textField("search_id");
        return id.empty() ? idField("search_id") : id;
    }
    // Whether the user follows the forum (none when the answer does not say).
    std::optional<bool> subscribed() const { return optionalFlag("is_subscribed"); }
    // The posting and upload rights as sent (kept so per forum); none when absent.
    std::optional<core::Value> canPostValue() const { return sentValue("can_post"); }
    std::optional<core::Value> canUploadValue() const { return sentValue("can_upload"); }
    // The prefixes offered: the dictionary entries of `prefixes`, in order.
    std::vector<core::Value> prefixes() const;
    bool requiresPrefix() const { return flag("require_prefix"); }
};

// An attachment of a post.
class AttachmentRecord : public RecordView {
public:
    using RecordView::RecordView;
    // `content_type`, else `type`.
    std::string contentType() const { return has("content_type") ? str("content_type") : str("type"); }
    bool isImage() const { return contentType() == "image"; }
    std::string url() const { return str("url"); }
    // The thumbnail's address, else the attachment's own.
    std::string thumbnailURL() const { return has("thumbnail_url") ? str("thumbnail_url") : url(); }
};

// One user named in a likes or thanks list.
struct NamedUser {
    std::string userName;
    std::string userID;
};

// An entry of a likes or thanks list as sent: the member's login name and id
// (forums name it `userid` or `user_id`: the first that reads as an id).
class NamedUserRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string userName() const { return textField("username"); }
    std::string userID() const {
        std::string id = idField("userid");
        return id.empty() ? idField("user_id") : id;
    }
    NamedUser user() const { return {userName(), userID()}; }
};

// A post of a thread page (search results, member posts and queues add the
// topic's fields).
class PostRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string postID() const { return idField("post_id"); }
    std::string content() const { return textField("post_content"); }
    std::string authorName() const { return textField("post_author_name"); }
    std::string authorDisplayName() const { return textField("post_author_display_name"); }
    std::string timeString() const { return textField("time_string"); }
    double postTime() const { return dateField("post_time"); }
    std::string iconURL() const { return str("icon_url"); }
    // The likes and thanks as stored counts (0 when absent or out of range).
    int64_t likeCount() const { return storedCount("like_count"); }
    int64_t thankCount() const { return storedCount("thank_count"); }
    // The likes and thanks a row shows: the count when it reads as one above
    // 0, else the members listed.
    int64_t likesShown() const;
    int64_t thanksShown() const;
    // Attachments are shown when this is absent or 0.
    bool showsAttachments() const { return number("attachment_authority") == 0; }
    bool isOnline() const { return flag("is_online"); }
    bool isDeleted() const { return flag("is_deleted"); }
    bool isApproved() const { return flagOrTrue("is_approved"); }
    // The approval mark as sent (none when absent).
    std::optional<bool> approval() const { return optionalFlag("is_approved"); }
    bool isBanned() const { return flag("is_ban"); }
    // Absent: the forum leaves it to whether the post is the user's own.
    std::optional<bool> canEdit() const { return optionalFlag("can_edit"); }
    bool canDelete() const { return flag("can_delete"); }
    bool canMove() const { return flag("can_move"); }
    bool canApprove() const { return flag("can_approve"); }
    bool canBan() const { return flag("can_ban"); }
    bool canLike() const { return flag("can_like"); }
    bool isLiked() const { return flag("is_liked"); }
    bool canThank() const { return flag("can_thank"); }
    // `allow_smilie` or `allow_smilies`; yes when both are absent.
    bool allowsSmilies() const;
    std::vector<AttachmentRecord> attachments() const;
    std::vector<NamedUser> likes() const { return namedUsers("likes_info"); }
    std::vector<NamedUser> thanks() const { return namedUsers("thanks_info"); }
    // The likes or thanks list as sent (a member is added to or taken out of it).
    const core::Value& likeList() const { return v_["likes_info"]; }
    const core::Value& thankList() const { return v_["thanks_info"]; }
    // The thanks count, when the forum sent one that reads as a stored count.
    std::optional<int64_t> sentThankCount() const { return optionalCount("thank_count"); }
    // The topic's fields, in lists of posts across topics.
    std::string topicID() const { return idField("topic_id"); }
    std::string topicTitle() const { return textField("topic_title"); }
    std::string forumID() const { return idField("forum_id"); }
    std::string forumName() const { return textField("forum_name"); }
    std::string postTitle() const { return textField("post_title"); }
    std::string shortContent() const { return textField("short_content"); }

    // ---- the thread page's rows ----
    // The id as a number (a post's web address), and as sent.
    int64_t postNumber() const { return number("post_id"); }
    const core::Value& postIDValue() const { return v_["post_id"]; }
    // The post's time, when the forum sent it as a date.
    std::optional<double> postDate() const {
        if (!v_["post_time"].isDate()) return std::nullopt;
        return v_["post_time"].dateValue();
    }
    // The attachment list as sent (the content parser's attachment part).
    const core::Value& attachmentList() const { return v_["attachments"]; }

private:
    std::vector<NamedUser> namedUsers(std::string_view key) const;
};

// A recipient of a private message.
struct MessageRecipient {
    std::string userName;
    std::string displayName;
};

// A private message: a box's header or the opened message.
class MessageRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string messageID() const { return idField("msg_id"); }
    // The id as sent (handed on to calls).
    const core::Value& messageIDValue() const { return v_["msg_id"]; }
    // 1 unread, 2 read, 3 replied, 4 forwarded.
    int64_t state() const { return number("msg_state"); }
    bool isUnread() const { return state() == 1; }
    std::string from() const { return textField("msg_from"); }
    std::string fromDisplayName() const { return textField("msg_from_display_name"); }
    // `msg_to`: records of user and display name, or bare names.
    std::vector<MessageRecipient> recipients() const;
    std::string subject() const { return textField("msg_subject"); }
    std::string shortContent() const { return textField("short_content"); }
    std::string textBody() const { return textField("text_body"); }
    std::string iconURL() const { return str("icon_url"); }
    std::string timeString() const { return textField("time_string"); }
    double sentDate() const { return dateField("sent_date"); }
    bool isOnline() const { return flag("is_online"); }
    // Yes when the field is absent.
    bool allowsSmilies() const { return flagOrTrue("allow_smilie"); }
    // The entries of `msg_to`, whatever each is.
    size_t recipientCount() const { return v_["msg_to"].isArray() ? v_["msg_to"].size() : 0; }
};

// A page of a message box (get_box): the messages and the box's counts.
class MessageBoxAnswer : public ListAnswer {
public:
    using ListAnswer::ListAnswer;
    int64_t total() const { return storedCount("total_message_count"); }
    int64_t unreadCount() const { return storedCount("total_unread_count"); }
};

// A box of the message boxes (get_box_info): its type and its id as sent.
class MessageBoxRecord : public RecordView {
public:
    using RecordView::RecordView;
    // "INBOX", "SENT", "OUTBOX"...: text or base64 bytes.
    std::string boxType() const { return textField("box_type"); }
    // The id as sent, handed back to get_box (none when absent).
    std::optional<core::Value> boxID() const { return sentValue("box_id"); }
};

// The message boxes (get_box_info): the dictionaries of `list`, or of
// `posts` when there is no `list`.
class BoxInfoAnswer : public RecordView {
public:
    using RecordView::RecordView;
    std::vector<MessageBoxRecord> boxes() const;
};

// A member taking part in a conversation.
struct Participant {
    std::string userID;
    std::string userName;
    std::string iconURL;
};

// A conversation: a row of the conversation list, or the details of the
// opened one (its messages are `ConversationMessage`s).
class ConversationRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string conversationID() const { return idField("conv_id"); }
    std::string subject() const { return textField("conv_subject"); }
    // The opened conversation's title.
    std::string title() const { return textField("conv_title"); }
    std::string lastUserID() const { return idField("last_user_id"); }
    std::string timeString() const { return textField("time_string"); }
    double lastTime() const { return dateField("last_conv_time"); }
    int64_t replyCount() const { return storedCount("reply_count"); }
    bool hasNewPost() const { return flag("new_post"); }
    // The opened conversation's rights and state.
    bool canInvite() const { return flag("can_invite"); }
    bool canEdit() const { return flag("can_edit"); }
    bool canClose() const { return flag("can_close"); }
    bool isClosed() const { return flag("is_close"); }
    // Its messages as a stored count.
    int64_t totalMessages() const { return storedCount("total_message_num"); }
    // The participants as sent (keyed by user id).
    const core::Value& participantList() const { return v_["participants"]; }
    // The participants, in the order the forum listed them (by user id).
    std::vector<Participant> participants() const;
    // One participant by user id (empty fields for one not taking part).
    Participant participant(const std::string& userID) const;
};

// A page of the conversation list: the conversations and the counts.
class ConversationListAnswer : public ListAnswer {
public:
    using ListAnswer::ListAnswer;
    int64_t unreadCount() const { return storedCount("unread_count"); }
    int64_t conversationCount() const { return storedCount("conversation_count"); }
};

// A message of an opened conversation.
class ConversationMessage : public RecordView {
public:
    using RecordView::RecordView;
    std::string messageID() const { return idField("msg_id"); }
    // The id as sent (a gallery keys its rows by it).
    const core::Value& messageIDValue() const { return v_["msg_id"]; }
    std::string authorID() const { return idField("msg_author_id"); }
    std::string content() const { return textField("msg_content"); }
    std::string timeString() const { return textField("time_string"); }
    double postTime() const { return dateField("post_time"); }
};

// An entry of the dashboard's alerts, feed or likes (get_dashboard).
class DashboardEntry : public RecordView {
public:
    using RecordView::RecordView;
    std::string topicID() const { return idField("topic_id"); }
    std::string postID() const { return idField("post_id"); }
    // The avatar's address: plain text or base64 bytes.
    std::string iconURL() const { return textField("icon_url"); }
};

// The dashboard's answer (get_dashboard): its count of new alerts.
class DashboardAnswer : public RecordView {
public:
    using RecordView::RecordView;
    int64_t newAlertCount() const { return storedCount("new_alerts"); }
};

// An entry of a profile's custom fields (`custom_fields_list`).
class CustomFieldRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string name() const { return textField("name"); }
    std::string fieldValue() const { return textField("value"); }
};

// A member: a profile (get_user_info) or a who-is-online entry.
class MemberRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string userID() const { return idField("user_id"); }
    // The login name (who is online).
    std::string userName() const { return textField("user_name"); }
    std::string displayName() const { return textField("display_name"); }
    // Whether the record carries a display name at all (it may be empty).
    bool hasDisplayName() const { return has("display_name"); }
    std::string displayText() const { return textField("display_text"); }
    // The avatar's address: plain text or base64 bytes.
    std::string iconURL() const { return textField("icon_url"); }
    bool isOnline() const { return flag("is_online"); }
    // A date, or the connector's text of one without a zone (read as sent,
    // zone ignored); none otherwise.
    std::optional<double> registrationTime() const;
    int64_t postCount() const { return storedCount("post_count"); }
    bool acceptsMessages() const { return flag("accept_pm"); }
    bool canBan() const { return flag("can_ban"); }
    bool isBanned() const { return flag("is_ban"); }
    // The rights as sent (none when absent).
    std::optional<bool> messagesAccepted() const { return optionalFlag("accept_pm"); }
    std::optional<bool> banRight() const { return optionalFlag("can_ban"); }
    std::optional<bool> banMark() const { return optionalFlag("is_ban"); }
    // The topic an online member is reading.
    std::string topicID() const { return idField("topic_id"); }
    struct CustomField {
        std::string name;
        std::string value;
    };
    std::vector<CustomField> customFields() const;
    // The custom fields as sent (an empty array when there is no list).
    core::Value customFieldList() const {
        return v_["custom_fields_list"].isArray() ? v_["custom_fields_list"] : core::Value::array();
    }
};

// The who-is-online answer (get_online_users).
class OnlineAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The counts as stored counts (null when absent or out of range).
    core::Value memberCount() const { return countValue("member_count"); }
    core::Value guestCount() const { return countValue("guest_count"); }
    // The members listed: the dictionary entries of `list`, in order.
    std::vector<MemberRecord> members() const;
};

// ---- the directory (JSON: strings, numbers and booleans) ----

// A forum or a category of the directory, as its lists and searches send them.
class DirectoryRecord : public RecordView {
public:
    using RecordView::RecordView;
    int64_t id() const { return number("id"); }
    std::string name() const { return textField("name"); }
    // The forum's address and its connector's extension and folder: plain
    // text only (empty otherwise).
    std::string url() const { return str("url"); }
    std::string extension() const { return str("ext"); }
    std::string connectorFolder() const { return str("plexo_dir"); }
    // The forums a category holds, and its sub-categories as sent.
    int64_t forumCount() const { return number("count"); }
    const core::Value& childList() const { return v_["child"]; }
    bool hasChildren() const { return v_["child"].isArray() && !v_["child"].empty(); }
    // Picture hosting: yes when absent.
    bool hostsPictures() const { return flagOrTrue("hosted_image_support"); }
    bool supportsVigLink() const { return flag("viglink_support"); }
    int64_t signature() const { return number("zubrik_signature"); }
    // The forum's Twitter account as sent (none when absent), kept as it is.
    std::optional<core::Value> twitter() const { return sentValue("twitter"); }
};

// A page of a directory list: its records (the dictionaries of `list`) and
// the count of all of them.
class DirectoryListAnswer : public ListAnswer {
public:
    using ListAnswer::ListAnswer;
    int64_t count() const { return number("count"); }
};

// The directory's answer to a sign-in, a password change or an account
// restore: the session it opens, and the forums and accounts kept for the user.
class IdentityAnswer : public RecordView {
public:
    using RecordView::RecordView;
    // The session's token and account id: a text as sent, a number (or a
    // boolean) in decimal; none otherwise.
    std::optional<std::string> token() const { return sentText("token"); }
    std::optional<std::string> accountID() const { return sentText("au_id"); }
    // The forums and linked accounts as sent (null when absent).
    const core::Value& forumList() const { return v_["forums"]; }
    const core::Value& accountList() const { return v_["accounts"]; }

private:
    std::optional<std::string> sentText(std::string_view key) const;
};

// An account linked to the user's identity, as an account restore lists it.
class LinkedAccountRecord : public RecordView {
public:
    using RecordView::RecordView;
    // The forum's and the user's ids in decimal: a number, or a text's
    // leading number ("0" when it has none); none when absent, empty or of
    // another kind.
    std::optional<std::string> forumID() const { return decimal("fid"); }
    std::optional<std::string> userID() const { return decimal("uid"); }
    // The login name: a text as sent, a number in decimal; none otherwise.
    std::optional<std::string> userName() const;

private:
    std::optional<std::string> decimal(std::string_view key) const;
};

// ---- answers and choices of the composers and the thread page's calls ----

// The answer of a call that says whether it was done (a post sent, a
// report, a message, an upload or a removed attachment, the post fetched
// for a share): its result, the forum's own words and the ids of what it
// made (an id that is sent but reads as none is empty).
class CallAnswer : public RecordView {
public:
    using RecordView::RecordView;
    bool result() const { return flag("result"); }
    // Done: a dictionary's result, or an answer that is a bare true number.
    bool done() const { return v_.isDict() ? result() : v_.isNumber() && v_.boolValue(); }
    // The result as sent (none when absent).
    std::optional<bool> sentResult() const { return optionalFlag("result"); }
    // Whether the forum said something of its own: a result_text that reads
    // as a text with something in it (what the call road shows as the
    // forum's message; an empty one shows nothing), and what.
    bool hasResultText() const { return !resultText().empty(); }
    std::string resultText() const { return textField("result_text"); }
    // A post sent that waits for a moderator (state 1).
    bool awaitsApproval() const { return !sent("state").isNull() && number("state") == 1; }
    int64_t postNumber() const { return number("post_id"); }
    // The topic and post a send made, as sent (none when absent).
    std::optional<std::string> topicID() const { return sentID("topic_id"); }
    std::optional<std::string> postID() const { return sentID("post_id"); }
    // The attachment an upload made and the group it joined, when sent.
    std::optional<std::string> attachmentID() const { return sentID("attachment_id"); }
    std::optional<std::string> groupID() const { return sentID("group_id"); }
    // The message create_message made: a text as sent, else its description.
    std::optional<std::string> messageID() const {
        const core::Value& id = sent("msg_id");
        if (id.isNull()) return std::nullopt;
        return id.isString() ? id.stringValue() : id.description();
    }
    // The conversation new_conversation made, as a number.
    std::optional<int64_t> conversationNumber() const {
        if (sent("conv_id").isNull()) return std::nullopt;
        return number("conv_id");
    }
    // The posts a get_thread answer holds.
    const core::Value& posts() const { return sent("posts"); }

private:
    const core::Value& sent(std::string_view key) const { return v_[key]; }
    std::optional<std::string> sentID(std::string_view key) const {
        if (sent(key).isNull()) return std::nullopt;
        return idText(sent(key));
    }
};

// A page of a thread (get_thread and the calls that land on a post or the
// first unread one): the posts and the topic's own fields.
class ThreadAnswer : public CallAnswer {
public:
    using CallAnswer::CallAnswer;
    // Where the call landed, as a stored place (0 when none or out of range).
    int64_t position() const;
    // The topic's posts as a number (0 when absent or not a number).
    int64_t totalPosts() const { return number("total_post_num"); }
    // The topic's posts as a stored count (`fallback` when absent or out of range).
    int64_t postCount(int64_t fallback) const { return storedCount("total_post_num", fallback); }
    // Whether the user follows the topic: `is_subscribed`, else the older
    // `issubscribed`; none when neither is sent.
    std::optional<bool> subscribed() const {
        if (auto s = optionalFlag("is_subscribed")) return s;
        return optionalFlag("issubscribed");
    }
    // The forum and topic ids as numbers, when sent.
    std::optional<int64_t> forumNumber() const { return sentNumber("forum_id"); }
    std::optional<int64_t> topicNumber() const { return sentNumber("topic_id"); }

private:
    std::optional<int64_t> sentNumber(std::string_view key) const {
        if (!has(key)) return std::nullopt;
        return number(key);
    }
};

// A topic prefix a forum offers (get_config's prefixes).
class PrefixRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::string prefixID() const { return prefixIDValue().isNull() ? std::string() : prefixIDValue().stringValue(); }
    // The id as sent (kept so in the settings).
    const core::Value& prefixIDValue() const { return v_[std::string_view("prefix_id")]; }
    std::string displayName() const { return textField("prefix_display_name"); }
};

}  // namespace records
