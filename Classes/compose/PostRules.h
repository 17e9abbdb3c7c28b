// The post composer's rules that need no screen: what each operation shows,
// which connector method a send calls with which parameters, how an answer
// reads, the signature, text insertion at the saved caret, the inline tags of
// forum attachments and their renumbering inside a quoted text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"

namespace core {
class Settings;
}

namespace compose {

// The operation a composer is built for (its number is what openers pass).
enum class PostOperation : int { NewTopic = 0, Reply = 1, Quote = 2, Edit = 3, Report = 4 };

// Whether `value` names an operation; the operation otherwise.
std::optional<PostOperation> postOperationOf(int64_t value);

// What the screen shows for an operation (before the display-language switch).
struct OperationTexts {
    const char* title;      // "New Topic", "Reply to Topic", "Quote", "Edit Post", "Report Post"
    const char* sendTitle;  // "Send", "Save", "Report"
    const char* busyText;   // "Sending...", "Saving...", "Reporting..."
    bool hasSubject;        // a subject field (new topics only)
    bool hasOptions;        // the options panel (all but reports)
};
const OperationTexts& operationTexts(PostOperation op);

// The id a prefix list's "[None]" entry carries; sent as no prefix.
inline constexpr const char* kNoPrefixID = "ZB_DUMMYID";

// Settings keys ("%@": the current forum address unless said otherwise).
inline constexpr const char* kPrefixArrayKey = "VTRS_prefixArray:%@:%@";  // forum id, forum address
inline constexpr const char* kSelectedPrefixIDKey = "VTRS_selectedPrefixID:%@";
inline constexpr const char* kSelectedPrefixNameKey = "VTRS_selectedPrefixName:%@";
inline constexpr const char* kEnabledSignatureKey = "VTRS_enabledZBSignature:%@";
inline constexpr const char* kEnableHostedPicturesKey = "VTRS_enableZBAttachment:%@";
inline constexpr const char* kNewEnabledSignatureKey = "newEnabledSignature";
inline constexpr const char* kNewSignatureStringKey = "newSignatureString";
inline constexpr const char* kDefaultSignatureStringKey = "defaultSignatureString";
inline constexpr const char* kPostCancelConfirmKey = "postCancelConfirm";
inline constexpr const char* kAttachmentNumberKey = "attachmentnumber";
inline constexpr const char* kHasAttachedImageKey = "VTRS_hasAttachedImage";
inline constexpr const char* kAttachedImageKey = "VTRS_attachedImage";
inline constexpr const char* kUploadToHostKey = "VTRS_uploadToZubrik";

// The flags a successful send leaves for the screen below (it resets them).
inline constexpr const char* kPostNewTopicResultKey = "VTRS_PostNewTopicResult";
inline constexpr const char* kReplyTopicResultKey = "VTRS_ReplyTopicResult";
inline constexpr const char* kEditPostResultKey = "VTRS_EditPostResult";
// The flag of an operation; null for a report.
const char* resultFlagKey(PostOperation op);

// Empty once blanks and line breaks are trimmed.
bool isBlank(std::string_view text);

// The signature appended to a new topic, reply or quote of the forum:
// nothing when newEnabledSignature is off or the forum's value is below 1;
// the user's own text for 1, the default text above 1.
std::string signatureFor(const core::Settings& settings, std::string_view forumURL);
// The body with the signature after three line breaks (unchanged when the
// signature is empty).
std::string withSignature(std::string body, const std::string& signature);

// Everything a send needs, read on the main thread.
struct SendInput {
    PostOperation op = PostOperation::NewTopic;
    int64_t apiLevel = 0;
    std::string forumID;
    std::string topicID;
    core::Value postID;  // the post the composer was opened on
    std::string rawTitle;
    std::string subject;
    std::string body;
    std::string prefixID;  // kNoPrefixID counts as none
    std::vector<std::string> attachmentIDs;
    std::string groupID;
};

struct SendRequest {
    std::string method;
    std::vector<core::Value> params;
};

inline constexpr const char* kComposeErrorDomain = "compose";
enum ComposeErrorCode : int64_t {
    // An id the method needs is empty: nothing is sent (the parameters
    // would otherwise shift into each other's places).
    kComposeMissingID = 1,
};

// The method and its parameters by operation and API level; an error when an
// id the method needs is missing.
core::Result<SendRequest> buildSendRequest(const SendInput& in);

// How a send's answer reads.
enum class SendOutcome { Accepted, AwaitingApproval, Refused };
// A dictionary with result true is accepted (awaiting approval with state 1);
// a dictionary with result missing or false is refused; a report answered
// with a bare boolean follows that boolean; anything else is refused.
SendOutcome readSendAnswer(PostOperation op, const core::Value& answer);

// Text insertion at a saved selection (character positions). The location
// and the length are clamped to the text.
struct CharRange {
    size_t location = 0;
    size_t length = 0;
};
struct Insertion {
    std::string text;
    CharRange caret;  // behind the inserted text, empty
};
Insertion insertAt(const std::string& body, CharRange selection, const std::string& inserted);

// The number of characters (code points) of a UTF-8 text.
size_t charCount(std::string_view text);

// Forum systems by their inline attachment tag.
enum class InlineTagKind { None, VBulletin, XenForo, IPBoard, MyBB, Kunena, PhpBB };
// The forum's kind from its configuration flags, tested in the forum's order.
InlineTagKind inlineTagKindFor(std::string_view forumURL);
// The tag of an attachment ("" for forums without tags).
std::string inlineTag(InlineTagKind kind, const std::string& id, const std::string& fileName,
                      const std::string& position);

// phpBB attachment tags ([attachment=N]…[/attachment], any case) inside a
// quoted text renumbered: N + 1 when `up`, else N − 1 but never below 0.
std::string renumberQuotedAttachments(const std::string& text, bool up);

// The attachment cap rule shared by the composer and the picture preview:
// n = VTRS_maxAttachments (login stores the connector's 0 as 100 and a
// missing value as -1; a key never written reads as 0, no cap known).
// Negative: no forum attachments at all; 0: no cap; above 0: fewer than n.
bool attachmentAllowed(int64_t maxAttachments, size_t count);

// The usage log of a sent post: a new topic is logged whatever the answer
// (its id and title from the answer and the subject when the composer has
// none), a reply or a quote when the forum answered with a dictionary. The
// reply log names the title, the post and the author's id only when the
// directory sends the push notices (the forum does not push itself and
// notifications are on) and a post id came back. Nothing of the body.
struct PostLogInput {
    PostOperation op = PostOperation::Reply;
    std::string directoryID, topicID, topicTitle, subject, account, uid;
    bool forumPushes = false;
    bool notificationsOn = true;
};
struct PostLogRecord {
    bool newTopic = false;
    std::string forumID, topicID, title, postID, authorID, author;
};
// `answer`: null when the call failed.
std::optional<PostLogRecord> postLogRecord(const PostLogInput& in, const core::Value* answer);

}  // namespace compose
