// The message composer's rules that need no screen: what each composer type
// shows and sends, how the names typed into "To:" become the members' user
// names, the suggestions offered while typing, how an answer reads and the
// usage-log records of a sent message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compose/PostRules.h"
#include "core/Error.h"
#include "core/Value.h"

namespace compose {

// The composer types (the number is what openers pass as "MCType").
enum class MessageType : int {
    NewConversation = 0,
    QuoteInConversation = 1,
    ReplyInConversation = 2,
    InviteToConversation = 3,
    NewMessage = 4,
    ReplyMessage = 5,
    QuoteMessage = 6,
    ForwardMessage = 7,
    ReportMessage = 8,
};

// Whether `value` names a composer type; the type otherwise.
std::optional<MessageType> messageTypeOf(int64_t value);

struct MessageTypeRules {
    bool hasTo;               // a "To:" row of recipient names
    bool hasSubject;          // a "Subject:" row
    bool hasBody;             // a body editor
    bool carriesSignature;    // the signature is appended to the body
    bool hasPictures;         // the album button may be offered
    bool hasOptions;          // the options button and the pattern line
    const char* quoteMethod;  // fetched when first shown; null: nothing
    const char* method;       // the connector method of a send
    const char* resultFlag;   // set to YES after a successful send; null: none
    const char* analyticsKind;  // "pm" or "conversation"
};
const MessageTypeRules& messageTypeRules(MessageType type);

// The flags a successful send leaves for the screen below (it resets them).
inline constexpr const char* kNewConversationResultKey = "NewConversationBgRefresh";
inline constexpr const char* kReplyConversationResultKey = "VTRS_ReplyConversationResult";
inline constexpr const char* kReplyMessageResultKey = "VTRS_ReplyMessageResult";
inline constexpr const char* kForwardMessageResultKey = "VTRS_ForwardMessageResult";
inline constexpr const char* kNotificationsOnKey = "NotificationAllNotificationsKey";
inline constexpr const char* kAccountUserIDKey = "accountStr:%@:%@";  // forum address, account name

// ---- recipient names ---------------------------------------------------------

// What a name of the "To:" row stands for, looked up in the forum's name
// table (registered user name -> name shown for the member):
// - a name that is itself a registered user name is that member;
// - else the one member whose shown name it is;
// - a shown name of several members is ambiguous: `candidates` lists their
//   user names in the table's order and nothing is guessed;
// - a name the table does not know goes as typed (the forum decides).
struct RecipientName {
    std::string registered;               // empty while ambiguous
    std::vector<std::string> candidates;  // filled only when ambiguous
    bool ambiguous() const { return !candidates.empty(); }
};
RecipientName registeredNameFor(const core::Value& usersTable, const std::string& name);

// The suggestions for a typed text: nothing for an empty text; else the text
// as typed, then every shown name of the table that contains it (letter case
// ignored), in the table's order. A shown name that belongs to several
// members is offered as each member's user name, so that picking a row
// always names one member.
std::vector<std::string> nameSuggestions(const core::Value& usersTable, const std::string& typed);

// ---- sending -----------------------------------------------------------------

struct MessageSendInput {
    MessageType type = MessageType::NewMessage;
    std::vector<std::string> names;  // registered user names, in the row's order
    std::string subject;             // the "Subject:" row
    std::string body;                // as sent (signature included where it goes)
    std::string conversationID;
    std::string messageID;
    std::string messageTitle;
};

// The method and its parameters by type. Texts go as UTF-8 data, names as a
// list of data, ids as the strings the opener gave. An id the type needs
// that is empty refuses the send (error kComposeMissingID) rather than
// shifting the later parameters into its place.
core::Result<SendRequest> buildMessageRequest(const MessageSendInput& in);

// The quote fetch of a type: method and parameters; nothing when the type
// fetches none or an id it needs is empty.
std::optional<SendRequest> quoteRequest(MessageType type, const std::string& conversationID,
                                        const std::string& messageID);

// A dictionary answer with `result` true, or the number 1, is a success.
bool messageAnswerAccepted(const core::Value& answer);

// ---- usage logs --------------------------------------------------------------

struct MessageLogInput {
    std::string forumLabel;  // "Forum-<directory id>"
    std::string account;
    std::string accountUserID;
    std::string messageTitle;
    std::vector<std::string> names;  // registered names of this send
    std::string conversationID;
    int64_t nextMsgPosition = 0;
    core::Value recipientsUserIdArray;
};

// The log record of a sent message, or nothing when none is logged: the
// method's answer decides which log and which id (reply_conversation: the
// conversation; create_message: the answer's msg_id; new_conversation: the
// answer's conv_id; nothing else is logged, nor an answer without the id).
// `pmLog` tells which of the two the record is for.
struct MessageLogRecord {
    bool pmLog = false;
    core::Value objects;
};
std::optional<MessageLogRecord> messageLogRecord(const std::string& method, const core::Value& answer,
                                                 const MessageLogInput& in);

}  // namespace compose
