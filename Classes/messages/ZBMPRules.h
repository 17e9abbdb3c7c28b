// The rules of the message boxes, the message viewer and the dashboard that
// need no screen: the calls' parameters, how a record reads (names, time,
// recipients), the reply titles and addressees, the load-more footer, the
// result marks left by the composer, and the dashboard's badges and sub-tabs.
//
// Pure functions. Any thread.
//
//
// The boxes (ZBPMsController) and the dashboard (ZBDashboardController) are on
// the list frame; the viewer (ZBMPViewController) draws its body with the post
// drawer and its own ZBPostDrawingState (spoiler states kept for the viewer's
// life) and routes links through the thread page's router read as a message
// viewer (threadpage::readAsMessageViewer). The message composer is reached by
// name with the dictionary of its arguments (composerArgs), never by include.
// - A box appends a page only when it starts where the held records end
//   (pagePlace); a box that starts over replaces them, so no page shows twice.
// - The dashboard's loading flag belongs to the running load:
//   resetLoadedFlags clears only the loaded flag.
// - Every reply is addressed to user names (replyPMwithQuote sends usernameStr,
//   replyToAllRecipients the decoded names), never to the display name the
//   header shows: a forum refuses any name but a user name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "messages/ConversationRules.h"

namespace messages {

// ---- boxes ---------------------------------------------------------------------

inline constexpr int64_t kMessagesPerPage = 20;
inline constexpr const char* kInboxIDKey = "VTRS_inboxID:";          // + forum address
inline constexpr const char* kSentIDKey = "VTRS_sentID:";            // + forum address
inline constexpr const char* kNoReplyButtonKey = "VTRS_PMNoReplyButton";
inline constexpr const char* kSentBoxRefreshKey = "SentBoxRefresh";
inline constexpr const char* kReplyResultKey = "VTRS_ReplyMessageResult";
inline constexpr const char* kForwardResultKey = "VTRS_ForwardMessageResult";
inline constexpr const char* kMessageSubTabKey = "VTRL_messageSubTabKey:%@:%@";
inline constexpr const char* kPmLoadMoreKey = "VTRS_forumPmLoadMoreKey:%@";  // the literal key

enum class Box { Inbox = 0, Sent = 1 };

// The box ids named by a get_box_info answer (its "list", else "posts"):
// "INBOX" for the inbox, "SENT" or "OUTBOX" for the sent box (a later entry
// wins); other types are skipped.
struct BoxIDs {
    std::optional<core::Value> inbox;
    std::optional<core::Value> sent;
};
BoxIDs boxIDsOf(const core::Value& answer);

// get_box's parameters: the box id, then the first and last index of the page
// starting at `start`; none at all without a box id.
std::vector<core::Value> getBoxParams(const std::optional<core::Value>& boxID, int64_t start);

// Where a page answered for `askedStart` goes in a box holding `held`
// records: Replace (the first page), Append (the page after the held ones),
// or Drop (the box changed meanwhile: appending would show a page twice).
enum class PagePlace { Replace, Append, Drop };
PagePlace pagePlace(int64_t askedStart, size_t held);

// The load-more footer: more on the server and more than five loaded.
bool showsLoadMoreFooter(int64_t loaded, int64_t total);

// The forum pages its boxes: its own entry says so, or its API level is 4 or more.
bool canLoadMorePages(bool pmLoadMoreEntry, int64_t apiLevel);

// The person a row or the message header names: in the inbox the sender
// (msg_from, shown as msg_from_display_name when present); in the sent box
// the first recipient (a dictionary's username / display_name, or a bare
// value holding the user name); an empty recipient list names nobody.
struct Person {
    std::string userName;
    std::string shownName;
    bool hasDisplayName = false;
};
Person personOf(const core::Value& record, Box box);

// "and %@ other(s)" for a sent message to 2 or more recipients; "" otherwise.
std::string othersLine(const core::Value& record, Box box);

// The record's time: time_string when it says something, else `formatted`
// of sent_date (the caller formats; "" when there is no date).
std::string recordTime(const core::Value& record, const char* dateKey, const std::string& formatted);

// The section header of a box: "%@ messages (%@ unread)" for the inbox,
// "%@ messages" for the sent box.
std::string boxHeaderText(Box box, int64_t total, int64_t unread);

// The screen's title: "Messages (n)" while messages are unread, else "Messages".
std::string messagesTitle(const std::string& messagesWord, int64_t unread);

// The composer's result marks applied to the record opened last: a reply
// makes it state 3, a forward state 4; each mark applied is cleared
// (`reply`/`forward` answer whether it is still set). Answers whether the
// list changed.
bool applyResultMarks(core::Value& list, int64_t selected, bool& reply, bool& forward);

// delete_message's parameters: the message id, and the box id on SMF forums
// above API level 2.
std::vector<core::Value> deleteParams(const core::Value& record, const std::optional<core::Value>& boxID,
                                      int64_t apiLevel, bool smfForum);

// A delete_message answer that refuses: an error, or a result that is false.
// The refusal's text ("" when the forum gave none).
std::optional<std::string> deleteRefusal(const core::Value& answer);

// ---- viewer --------------------------------------------------------------------

// HTML is asked for when the forum's get_config says disable_bbcode is false
// (a missing one counts as true) and the user has BBCode on.
bool wantsHTML(const core::Value& forumConfig, bool enableBBcode);

// get_message's parameters: below API level 3 the message id (and true when
// HTML is wanted); from level 3 also the box id before the flag. Without a
// box id (opened from a notification) only the message id.
std::vector<core::Value> getMessageParams(const std::string& msgID, const std::optional<core::Value>& boxID,
                                          int64_t apiLevel, bool html);

// The reply title: the subject itself when it holds "Re:" in any case,
// else "Re:" + subject; none for an empty subject.
std::optional<std::string> replyTitle(const std::string& subject);

// Reply to all: the sender first, then every recipient (by user name) that
// is not the own account, in order.
std::vector<std::string> replyToAllRecipients(const core::Value& record, const std::string& ownAccount);

// The number of recipients of a record (msg_to).
size_t recipientCount(const core::Value& record);

// The body as the viewer parses it: normalisedBody (messages/ConversationRules.h)
// of the decoded text_body without its signature.

// The viewer's action sheet, in order, before "Cancel".
std::vector<std::string> viewerSheetButtons(bool canSendPM, bool noReply, size_t recipients, bool reportPM);

// A preset report reason with the signature appended ("\n\n\n%@") when the
// forum's signature entry is 1 or more, the user's switch is on and the
// signature is not empty.
std::string reportReason(const std::string& reason, int64_t forumSignature, bool signatureOn,
                         const std::string& signature);

// The message composer's arguments (its screen is opened by name): the
// composer type and what it is given.
inline constexpr int kComposeNewMessage = 4;
inline constexpr int kComposeReply = 5;
inline constexpr int kComposeReplyWithQuote = 6;
inline constexpr int kComposeForward = 7;
inline constexpr int kComposeReport = 8;
struct ComposerFields {
    std::string messageID;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::vector<std::string> recipients;
};
core::Value composerArgs(int type, const ComposerFields& fields);

// ---- dashboard -----------------------------------------------------------------

inline constexpr int kAlertsType = 500;
inline constexpr int kFeedsType = 501;
inline constexpr int kLikesType = 502;
inline constexpr const char* kDashSubTabKey = "VTRL_dashBoardSubTabKey:%@:%@";

// The tab item's badge for new_alerts: "%d" at 1 or more, none otherwise.
std::string dashboardTabBadge(int64_t newAlerts);
// A saved sub-tab value: 500 to 502 stand, anything else is Alerts.
int dashboardType(const std::optional<int64_t>& saved);
// get_dashboard's one parameter: true only for a pull.
std::vector<core::Value> dashboardParams(bool pulled);
// The empty-list text of a dashboard list.
const char* dashboardEmptyText(int type);
// The list of an answer under `key` (an array; anything else is empty).
core::Value answerList(const core::Value& answer, const char* key);

}  // namespace messages
