// The rules of the conversation list and the conversation pages, as plain
// functions: which records a page asks for, how stored counts are read and
// written, the texts of a list row and of a page's participants row, the
// parameters of a page call, a message body made ready for the parser, the
// page strip, and what the composer is opened with.
//
// Any thread: nothing here keeps state.
//
//
// The conversation list (ZBConversationListController, on the list frame with
// one list loader) and the conversation page (ZBConversationController) are
// built on these rules. The page reuses the thread page's pieces rather than
// copies: the strip (threadpage::stripFor with the conversation's StripWindow),
// the paging row and frames (ThreadPaging.h), the link router with the
// conversation's readings as RouteContext fields (baseAnyCase,
// unsupportedPagesOutside, systemPostAnchors, ipBoardTopicAnywhere), the link
// and gallery actions (ThreadLinkActions.h, ZBPageContentTaps.h) and the post
// drawer with a drawing state of its own. Like the thread page it builds only
// the rows on screen, keeping heights and spoiler states per message. Both
// screens reach the message composer by name ("ZBConversationComposeController",
// the dictionary of MessageComposerArgs), never by include. Leaving a
// conversation changes the stored list only once the forum has accepted
// (messages::leaveConversation runs without a screen and tells the list through
// "ZBConversationLeft").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "thread/ThreadPaging.h"
#include "ui/Window.h"

namespace records {
class ConversationRecord;
}

namespace messages {

// ---- stored values ------------------------------------------------------------------------

// Cache-store entries of the list (forum id "-1").
inline constexpr const char* kConversationListKey = "connection_forumConversationList";
inline constexpr const char* kTotalConversationKey = "connection_forumTotalConversationNum";
inline constexpr const char* kUnreadConversationKey = "connection_forumUnreadPMNum";
inline constexpr const char* kConversationsCounterKey = "connection_forumGetConversationsCounter";
// Settings flags between the screens.
inline constexpr const char* kNewConversationRefreshKey = "NewConversationBgRefresh";
inline constexpr const char* kLeaveConversationRefreshKey = "LeaveConversationBgRefresh";
inline constexpr const char* kReplyConversationResultKey = "VTRS_ReplyConversationResult";
inline constexpr const char* kCurrentMessageIDKey = "VTRS_currentMessageID";
inline constexpr const char* kConvIDForJumpKey = "VTRS_convIDForJump";
inline constexpr const char* kConvPageForJumpKey = "VTRS_curConvPageNumForJump";
// Posted on the main thread after the forum accepted a leave made on the
// conversation screen (userInfo "conv_id"): the list takes the stored list again.
inline constexpr const char* kConversationLeftNotification = "ZBConversationLeft";

// The list's force-refresh key: "VTRS_conversationList:" and the forum address.
std::string conversationListMarkKey(std::string_view forumURL);
// A page's force-refresh key: "VTRR_hasForceRefreshed:<conversation id>:<page>".
std::string conversationPageMarkKey(std::string_view conversationID, int64_t page);
// "VTRS_lastVisitedConvPage:<forum address>:<conversation id>".
std::string lastVisitedConvPageKey(std::string_view forumURL, std::string_view conversationID);
// "CONV_<conversation id>": the topic id of the conversation's cache records.
std::string conversationCacheID(std::string_view conversationID);

// A record's id as text (ids come as text or numbers); "" for anything else.
std::string recordID(const core::Value& id);
// "12,345": a count with grouping separators.
std::string groupedCount(int64_t count);
// Records a page: the "newKLengthKey" setting (20 when it is below 1).
int64_t conversationsPerPage();

// A stored count: an integer, or decimal text (as this program writes it);
// anything else reads as 0.
int64_t storedCount(const core::Value& stored);
// How a count is stored: decimal text.
core::Value countValue(int64_t count);
// A count lowered by one, never below 0.
int64_t lowered(int64_t count);

// ---- the list -----------------------------------------------------------------------------

// The records of list page `counter` (0 the first): from counter × L to
// L × (counter + 1) − 1, both included.
struct RecordRange {
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const RecordRange&) const = default;
};
RecordRange conversationsRange(int64_t counter, int64_t perPage);

// A connector text (data or text) as text; "" for anything else.
std::string decodedText(const core::Value& value);
// The name of the participant who wrote last.
std::string lastWriterName(const core::Value& conversation);
// "With: a, b": the participants other than the last writer, in key order;
// "" with fewer than two participants.
std::string withLine(const core::Value& conversation);

// Whether a record's new_post says unread (true, 1, "1", "true").
bool isUnread(const core::Value& conversation);
// The list without the first record of `conversationID`; nothing when the
// list does not hold it.
std::optional<core::Value> withoutConversation(const core::Value& list, const std::string& conversationID);
// Whether the forum turned a leave down (its answer's result is false): the
// conversation is still the account's, and the list keeps it.
bool leaveRefused(const core::Value& answer);
// What says a refused leave when the forum gave no words of its own.
inline constexpr const char* kLeaveRefusedText = "The forum did not let you leave this conversation.";

// ---- the pages ----------------------------------------------------------------------------

// The page that holds the message at 1-based `position`: ⌈position / L⌉, at
// least 1.
int64_t pageForPosition(int64_t position, int64_t perPage);
// The number of pages for `total` messages (0 for none).
int64_t conversationPages(int64_t total, int64_t perPage);

// The parameters of get_conversation for page `page`: the id, L × (page − 1),
// L × page − 1 and, only when the stored configuration holds disable_bbcode
// and it is false, the reader's BBCode choice.
std::vector<core::Value> conversationParams(const std::string& conversationID, int64_t page, int64_t perPage,
                                            const core::Value& storedConfig, bool enableBBcode);

// The conversation info kept with the pages: conv_title, recipient_count,
// participants and total_message_num when present; can_invite (true when
// absent); can_edit, can_close and is_close (false when absent).
core::Value conversationInfo(const core::Value& answer);

// A message body made ready for the parser (after the signature is gone):
// outer line breaks, then outer "<br />" tags trimmed; runs of three line
// breaks become two until none is left.
std::string normalisedBody(std::string body);

// The strip's window: phones show 4 pages on each side of the current one
// (plain numbers above 5 pages), tablets 8 (plain above 10).
threadpage::StripWindow conversationStripWindow(ui::DeviceKind device);
threadpage::Strip conversationStrip(int64_t pages, int64_t current, ui::DeviceKind device,
                                    std::string_view label = "Page");

// The user ids the composer gets: the participants' ids in key order
// without the account's own id.
std::vector<core::Value> composerParticipantIDs(const core::Value& participants, const std::string& ownUserID);

// The participants row: "Participant(s): a, b" of the names other than the
// starter's, or "None" (the texts come in the reader's language).
std::string participantsLine(const records::ConversationRecord& conversation, const std::string& starterName,
                             const std::string& noneText);

// Avatars in the participants row: phones 8 (12 in landscape), tablets 18 (25).
int participantAvatarCount(bool tablet, bool landscape);

}  // namespace messages
