/*
 * Decides what a message composer sends and how it reads the reply, holding no state: each
 * function works from its arguments and from one constant table indexed by composer type. Typed
 * names should pass through registeredNameFor before they reach buildMessageRequest, which does no
 * lookup of its own. A quoting type first fetches its text with quoteRequest, then sends through
 * buildMessageRequest. The raw answer then goes to messageAnswerAccepted for success and to
 * messageLogRecord for the usage log.
 */
#include "compose/MessageRules.h"

#include <map>

#include "core/Text.h"
#include "services/Records.h"

namespace compose {

namespace {

// One row per MessageType, in the order of the enum's numbers, because messageTypeRules indexes by
// the cast value. A new type needs its row at the same position, and the upper bound in
// messageTypeOf raised with it. Rows may share a send method: quoting and replying in a
// conversation both send reply_conversation and differ only in the quote fetch.
const MessageTypeRules kMessageTypeRules[] = {
    // To    Subj   Body   Sig    Pics   Opts   quote                     method                 flag
    {true, true, true, true, true, true, nullptr, "new_conversation", kNewConversationResultKey, "conversation"},
    {false, false, true, true, true, true, "get_quote_conversation", "reply_conversation", kReplyConversationResultKey,
     "conversation"},
    {false, false, true, true, true, true, nullptr, "reply_conversation", kReplyConversationResultKey, "conversation"},
    {true, false, false, false, false, false, nullptr, "invite_participant", nullptr, "conversation"},
    {true, true, true, true, true, true, nullptr, "create_message", nullptr, "pm"},
    {true, false, true, true, true, true, nullptr, "create_message", kReplyMessageResultKey, "pm"},
    {true, false, true, true, true, true, "get_quote_pm", "create_message", kReplyMessageResultKey, "pm"},
    {true, false, true, true, true, true, "get_quote_pm", "create_message", kForwardMessageResultKey, "pm"},
    {false, false, true, false, false, true, nullptr, "report_pm", nullptr, "conversation"},
};

core::Value utf8(const std::string& text) { return core::Value::data(text); }

std::string lowered(const std::string& text) { return core::text::lowercase(text); }

// Accepts a shown name held as a string or as raw bytes. Anything else reads as an empty name,
// which can match no typed text, since both lookups below return early on empty input.
std::string shownName(const core::Value& value) {
    if (value.isString()) return value.stringValue();
    if (value.isData()) return value.bytes();
    return {};
}

core::Error missingID(const char* what) {
    return core::Error(kComposeErrorDomain, kComposeMissingID, std::string("Sending the message: no ") + what);
}

core::Value namesList(const std::vector<std::string>& names) {
    std::vector<core::Value> list;
    list.reserve(names.size());
    for (const std::string& n : names) list.push_back(utf8(n));
    return core::Value(std::move(list));
}

}  // namespace

// The gate for numbers that come from outside: 0 to 8 pass, while 9 or -1 gives nothing.
// messageTypeRules does no range check, so a raw number has to come through here first.
std::optional<MessageType> messageTypeOf(int64_t value) {
    if (value < 0 || value > 8) return std::nullopt;
    return static_cast<MessageType>(value);
}

const MessageTypeRules& messageTypeRules(MessageType type) { return kMessageTypeRules[static_cast<int>(type)]; }

// ---- recipient names ---------------------------------------------------------

RecipientName registeredNameFor(const core::Value& usersTable, const std::string& name) {
    RecipientName out;
    // Without a name or a table there is nothing to look up, so the name goes back as typed and is
    // not ambiguous.
    if (name.empty() || !usersTable.isDict()) {
        out.registered = name;
        return out;
    }
    // Owners are collected over the whole table instead of stopping at the first match, because a
    // later key may equal the name and overrides them all. With ann -> "Bob", bob -> "Rob" and the
    // name "bob", the key wins. The name "Bob" has one owner and gives ann; a second member shown
    // as "Bob" would make both candidates.
    std::vector<std::string> owners;
    for (const auto& [key, value] : usersTable.entries()) {
        if (key == name) {
            // A user name is that member, whoever else shows under it.
            out.registered = name;
            return out;
        }
        if (shownName(value) == name) owners.push_back(key);
    }
    if (owners.size() == 1)
        out.registered = owners.front();
    else if (owners.empty())
        out.registered = name;
    else
        out.candidates = std::move(owners);
    return out;
}

std::vector<std::string> nameSuggestions(const core::Value& usersTable, const std::string& typed) {
    std::vector<std::string> out;
    if (typed.empty()) return out;
    out.push_back(typed);
    if (!usersTable.isDict()) return out;
    // Counts how many members share each shown name. This needs a pass of its own, since the first
    // of two equal names must already be known as shared when it is offered. The count respects
    // letter case, though the search below ignores it.
    std::map<std::string, int> owners;
    for (const auto& entry : usersTable.entries()) ++owners[shownName(entry.second)];
    const std::string needle = lowered(typed);
    for (const auto& [key, value] : usersTable.entries()) {
        const std::string shown = shownName(value);
        if (lowered(shown).find(needle) == std::string::npos) continue;
        // With ann -> "Ann", ann2 -> "Ann" and bob -> "Hannes", typing "an" offers "an", "ann",
        // "ann2", "Hannes": the shared name is replaced by its two keys.
        out.push_back(owners[shown] > 1 ? key : shown);
    }
    return out;
}

// ---- sending -----------------------------------------------------------------

core::Result<SendRequest> buildMessageRequest(const MessageSendInput& in) {
    SendRequest r;
    r.method = messageTypeRules(in.type).method;
    // Parameters are positional, so their order within each case is part of the call.
    switch (in.type) {
        case MessageType::NewConversation:
        case MessageType::NewMessage:
            r.params = {namesList(in.names), utf8(in.subject), utf8(in.body)};
            return r;
        case MessageType::QuoteInConversation:
        case MessageType::ReplyInConversation:
            if (in.conversationID.empty()) return missingID("conversation id");
            r.params = {core::Value(in.conversationID), utf8(in.body)};
            return r;
        case MessageType::InviteToConversation:
            if (in.conversationID.empty()) return missingID("conversation id");
            r.params = {namesList(in.names), core::Value(in.conversationID)};
            return r;
        case MessageType::ReplyMessage:
        case MessageType::QuoteMessage:
        case MessageType::ForwardMessage: {
            if (in.messageID.empty()) return missingID("message id");
            // Replying, quoting and forwarding share create_message and the same five parameters;
            // this number is what tells a forward (2) from the other two (1).
            const int64_t action = in.type == MessageType::ForwardMessage ? 2 : 1;
            r.params = {namesList(in.names), utf8(in.messageTitle), utf8(in.body), core::Value(action),
                        core::Value(in.messageID)};
            return r;
        }
        case MessageType::ReportMessage:
            if (in.messageID.empty()) return missingID("message id");
            r.params = {core::Value(in.messageID), utf8(in.body)};
            return r;
    }
    return missingID("composer type");
}

std::optional<SendRequest> quoteRequest(MessageType type, const std::string& conversationID,
                                        const std::string& messageID) {
    const char* method = messageTypeRules(type).quoteMethod;
    // The message id is needed by both quote methods, so it is checked before the type is. The
    // conversation id matters only to the conversation quote, where it goes first.
    if (!method || messageID.empty()) return std::nullopt;
    SendRequest r;
    r.method = method;
    if (type == MessageType::QuoteInConversation) {
        if (conversationID.empty()) return std::nullopt;
        r.params = {core::Value(conversationID), core::Value(messageID)};
    } else {
        r.params = {core::Value(messageID)};
    }
    return r;
}

bool messageAnswerAccepted(const core::Value& answer) {
    if (answer.isDict()) return records::CallAnswer(answer).result();
    if (answer.isNumber()) return answer.integerValue() == 1;
    return false;
}

// ---- usage logs --------------------------------------------------------------

std::optional<MessageLogRecord> messageLogRecord(const std::string& method, const core::Value& answer,
                                                 const MessageLogInput& in) {
    if (!answer.isDict()) return std::nullopt;
    MessageLogRecord record;
    // Stays empty for a method that is not logged as well as for an answer lacking its id, so the
    // one check after the branches covers both.
    std::string id;
    if (method == "reply_conversation") {
        id = in.conversationID;
    } else if (method == "create_message") {
        record.pmLog = true;
        id = records::CallAnswer(answer).messageID().value_or("");
    } else if (method == "new_conversation") {
        if (const auto conv = records::CallAnswer(answer).conversationNumber()) id = std::to_string(*conv);
    }
    if (id.empty()) return std::nullopt;
    // Drops the six characters of "Forum-": "Forum-123" gives "123". A label of six characters or
    // fewer gives an empty id, which also keeps substr within range.
    const std::string fid = in.forumLabel.size() > 6 ? in.forumLabel.substr(6) : std::string();
    std::vector<core::Value> names;
    for (const std::string& n : in.names) names.emplace_back(n);
    // The first six entries are common to both logs. A private message adds an empty array, seven
    // in all; a conversation adds the message position as decimal text and the recipients' ids,
    // eight in all.
    std::vector<core::Value> objects{core::Value(fid), core::Value(in.account), core::Value(in.accountUserID),
                                     core::Value(id), core::Value(in.messageTitle), core::Value(std::move(names))};
    if (record.pmLog) {
        objects.push_back(core::Value::array());
    } else {
        objects.emplace_back(std::to_string(in.nextMsgPosition));
        // Anything other than an array is replaced by an empty one, so the last entry is an array
        // in either case.
        objects.push_back(in.recipientsUserIdArray.isArray() ? in.recipientsUserIdArray : core::Value::array());
    }
    record.objects = core::Value(std::move(objects));
    return record;
}

}  // namespace compose
