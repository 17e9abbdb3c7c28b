/*
 * Turns conversation records, counts and page numbers into cache keys, row texts, call parameters
 * and page strips. Record texts are read through records::ConversationRecord, and the list row and
 * the participants row share one name joiner. List pages count from 0 and conversation pages from
 * 1, yet both ask for records by a 0-based start and an end that is itself included. A page size
 * below 1 counts as 20 wherever a range or a position is worked out here.
 */
#include "messages/ConversationRules.h"

#include <climits>

#include "core/Format.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "thread/ThreadLoading.h"

using core::Value;

namespace messages {

std::string conversationListMarkKey(std::string_view forumURL) {
    return "VTRS_conversationList:" + std::string(forumURL);
}

std::string conversationPageMarkKey(std::string_view conversationID, int64_t page) {
    return "VTRR_hasForceRefreshed:" + std::string(conversationID) + ":" + std::to_string(page);
}

std::string lastVisitedConvPageKey(std::string_view forumURL, std::string_view conversationID) {
    return "VTRS_lastVisitedConvPage:" + std::string(forumURL) + ":" + std::string(conversationID);
}

std::string conversationCacheID(std::string_view conversationID) { return "CONV_" + std::string(conversationID); }

std::string recordID(const Value& id) {
    if (id.isString()) return id.stringValue();
    if (id.isNumber()) return std::to_string(id.integerValue());
    return {};
}

std::string groupedCount(int64_t count) {
    std::string digits = std::to_string(count);
    // Commas go in from the right, so the positions still to come on the left don't shift: 1234567
    // becomes 1234,567 at 4, then 1,234,567 at 1. The cast to int lets a short text start below
    // zero and skip the loop. For a negative count the bound is 1, so -123 gets no comma after its
    // sign.
    for (int at = int(digits.size()) - 3; at > (count < 0 ? 1 : 0); at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

int64_t conversationsPerPage() {
    return storednumbers::perPageSetting();
}

int64_t storedCount(const Value& stored) {
    return storednumbers::count(stored, 0);
}

Value countValue(int64_t count) { return Value(std::to_string(count)); }

int64_t lowered(int64_t count) { return count < 1 ? 0 : count - 1; }

// ---- the list -------------------------------------------------------------------------------

RecordRange conversationsRange(int64_t counter, int64_t perPage) {
    // With 20 a page, counter 2 gives 40 to 59 and counter 3 starts at 60, so neighbouring pages
    // neither overlap nor leave a gap. A negative counter reads as the first page.
    const int64_t l = perPage < 1 ? 20 : perPage;
    const int64_t c = counter < 0 ? 0 : counter;
    return {c * l, l * (c + 1) - 1};
}

std::string decodedText(const Value& value) {
    // The decoder is asked first; the plain text is used only when it yields nothing.
    if (auto s = ShellState::getStrFromData(value)) return *s;
    return value.isString() ? value.stringValue() : std::string();
}

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

}  // namespace

std::string lastWriterName(const Value& conversation) {
    const records::ConversationRecord c(conversation);
    return c.participant(c.lastUserID()).userName;
}

// People are left out by name, not by id: with Ann, Bob and Cy, and Bob writing last, the line
// reads "With: Ann, Cy".
std::string withLine(const Value& conversation) {
    const std::vector<records::Participant> participants = records::ConversationRecord(conversation).participants();
    if (participants.size() < 2) return {};
    const std::string writer = lastWriterName(conversation);
    std::vector<std::string> names;
    for (const records::Participant& p : participants)
        if (p.userName != writer) names.push_back(p.userName);
    return core::format(NSStringZubrik::ZBdisplayInEnglish("With: %@"), {Value(joined(names))});
}

bool isUnread(const Value& conversation) { return records::ConversationRecord(conversation).hasNewPost(); }

bool leaveRefused(const Value& answer) { return records::CallAnswer(answer).sentResult() == false; }

// The list passed in stays as it was and a new array is built. An empty array means the only
// conversation was removed, while nullopt means there is no change to store.
std::optional<Value> withoutConversation(const Value& list, const std::string& conversationID) {
    if (!list.isArray()) return std::nullopt;
    Value out = Value::array();
    bool removed = false;
    for (const Value& record : list.items()) {
        // Once one record is dropped the test is skipped, so a later duplicate of the same id
        // stays.
        if (!removed && records::ConversationRecord(record).conversationID() == conversationID) {
            removed = true;
            continue;
        }
        out.push(record);
    }
    if (!removed) return std::nullopt;
    return out;
}

// ---- the pages ------------------------------------------------------------------------------

int64_t pageForPosition(int64_t position, int64_t perPage) {
    const int64_t l = perPage < 1 ? 20 : perPage;
    if (position <= 0) return 1;
    // Rounds up through the remainder, without adding to the position, which could overflow: at 20
    // a page, position 40 is on page 2 and 41 on page 3.
    return position / l + (position % l != 0 ? 1 : 0);
}

int64_t conversationPages(int64_t total, int64_t perPage) { return threadpage::pageCount(total, perPage); }

std::vector<Value> conversationParams(const std::string& conversationID, int64_t page, int64_t perPage,
                                      const Value& storedConfig, bool enableBBcode) {
    const int64_t l = perPage < 1 ? 20 : perPage;
    const int64_t p = page < 1 ? 1 : page;
    // Page 3 at 20 a page asks for 40 to 59.
    std::vector<Value> params{Value(conversationID), Value(l * (p - 1)), Value(l * p - 1)};
    // The key's presence is tested first, so a configuration without it sends three parameters,
    // not four.
    if (storedConfig.isDict() && storedConfig.has("disable_bbcode") && !storedConfig["disable_bbcode"].boolValue())
        params.emplace_back(enableBBcode);
    return params;
}

Value conversationInfo(const Value& answer) {
    Value info = Value::dict();
    for (const char* key : {"conv_title", "recipient_count", "participants", "total_message_num"})
        if (answer.has(key)) info.set(key, answer[key]);
    // These four flags are set even when the answer lacks them, unlike the keys copied above,
    // which stay absent.
    info.set("can_invite", answer.has("can_invite") ? answer["can_invite"].boolValue() : true);
    for (const char* key : {"can_edit", "can_close", "is_close"})
        info.set(key, answer.has(key) && answer[key].boolValue());
    return info;
}

namespace {

// Strips whole copies of the piece, first in front, then at the end. The piece must not be empty,
// as an empty one would match forever.
std::string trimmed(std::string text, std::string_view piece) {
    while (text.size() >= piece.size() && text.compare(0, piece.size(), piece) == 0) text.erase(0, piece.size());
    while (text.size() >= piece.size() && text.compare(text.size() - piece.size(), piece.size(), piece) == 0)
        text.erase(text.size() - piece.size());
    return text;
}

}  // namespace

std::string normalisedBody(std::string body) {
    // Line breaks go before tags, so "\n<br />Hi" becomes "Hi", but a break inside an outer tag
    // stays: "<br />\nHi" becomes "\nHi".
    body = trimmed(trimmed(std::move(body), "\n"), "<br />");
    // The search restarts from the beginning after each replacement, which shortens the text by
    // one, so five breaks shrink to four, three, then two.
    for (size_t at; (at = body.find("\n\n\n")) != std::string::npos;) body.replace(at, 3, "\n\n");
    return body;
}

threadpage::StripWindow conversationStripWindow(ui::DeviceKind device) {
    return device == ui::DeviceKind::Tablet ? threadpage::StripWindow{10, 8, 8} : threadpage::StripWindow{5, 4, 4};
}

threadpage::Strip conversationStrip(int64_t pages, int64_t current, ui::DeviceKind device, std::string_view label) {
    return threadpage::stripFor(pages, current, conversationStripWindow(device), label);
}

// The ids are the dictionary's keys, not fields of its entries; anything but a dictionary gives an
// empty list.
std::vector<Value> composerParticipantIDs(const Value& participants, const std::string& ownUserID) {
    std::vector<Value> out;
    if (!participants.isDict()) return out;
    for (const std::string& key : participants.keys())
        if (key != ownUserID) out.emplace_back(key);
    return out;
}

// When the starter is the only participant, the none text stands in for the names, so the row is
// not left blank after its label.
std::string participantsLine(const records::ConversationRecord& conversation, const std::string& starterName,
                             const std::string& noneText) {
    std::vector<std::string> names;
    for (const records::Participant& p : conversation.participants())
        if (p.userName != starterName) names.push_back(p.userName);
    return core::format(NSStringZubrik::ZBdisplayInEnglish("Participant(s): %@"),
                        {Value(names.empty() ? noneText : joined(names))});
}

int participantAvatarCount(bool tablet, bool landscape) {
    if (tablet) return landscape ? 25 : 18;
    return landscape ? 12 : 8;
}

}  // namespace messages
