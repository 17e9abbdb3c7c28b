/*
 * Decides what the message boxes, the viewer and the dashboard ask of a forum and how its answers
 * read, without holding any state between calls. A box takes its ids from boxIDsOf, turns one into
 * a page request with getBoxParams and places the answer with pagePlace. The viewer goes from
 * getMessageParams over personOf and replyTitle to composerArgs, whose dictionary opens the
 * composer. applyResultMarks is the one function here that changes what its caller passes in.
 */
#include "messages/ZBMPRules.h"

#include "core/Format.h"
#include "core/Text.h"
#include "services/Records.h"
#include "services/ShellState.h"

namespace messages {

BoxIDs boxIDsOf(const core::Value& answer) {
    BoxIDs ids;
    for (const records::MessageBoxRecord& box : records::BoxInfoAnswer(answer).boxes()) {
        std::optional<core::Value> id = box.boxID();
        // An entry without an id is skipped before its type is read, so it cannot wipe out an id
        // found earlier.
        if (!id) continue;
        const std::string type = box.boxType();
        if (type == "INBOX") ids.inbox = std::move(id);
        else if (type == "SENT" || type == "OUTBOX") ids.sent = std::move(id);
    }
    return ids;
}

std::vector<core::Value> getBoxParams(const std::optional<core::Value>& boxID, int64_t start) {
    if (!boxID) return {};
    // Both indexes count from 0 and the last one is inclusive: start 20 asks for records 20 to 39.
    return {*boxID, core::Value(start), core::Value(start + kMessagesPerPage - 1)};
}

PagePlace pagePlace(int64_t askedStart, size_t held) {
    if (askedStart <= 0) return PagePlace::Replace;
    // With 40 records held, a page asked from 40 is appended; one asked from 20 is dropped, as
    // those records are already there.
    return askedStart == int64_t(held) ? PagePlace::Append : PagePlace::Drop;
}

// With 30 on the server, 5 loaded records show no footer and 6 do.
bool showsLoadMoreFooter(int64_t loaded, int64_t total) { return loaded < total && loaded > 5; }

bool canLoadMorePages(bool pmLoadMoreEntry, int64_t apiLevel) { return pmLoadMoreEntry || apiLevel >= 4; }

Person personOf(const core::Value& record, Box box) {
    const records::MessageRecord message(record);
    Person p;
    std::string shown;
    if (box == Box::Inbox) {
        p.userName = message.from();
        shown = message.fromDisplayName();
    } else {
        const std::vector<records::MessageRecipient> to = message.recipients();
        // Both names stay empty here, so callers must cope with a person without a user name.
        if (to.empty()) return p;
        p.userName = to.front().userName;
        shown = to.front().displayName;
    }
    p.hasDisplayName = !shown.empty();
    p.shownName = p.hasDisplayName ? shown : p.userName;
    return p;
}

size_t recipientCount(const core::Value& record) { return records::MessageRecord(record).recipientCount(); }

std::string othersLine(const core::Value& record, Box box) {
    const size_t count = recipientCount(record);
    if (box != Box::Sent || count < 2) return "";
    // The first recipient is named by personOf, so 3 recipients read "and 2 other(s)".
    return core::format("and %@ other(s)", {core::Value(int64_t(count) - 1)});
}

std::string recordTime(const core::Value& record, const char* dateKey, const std::string& formatted) {
    const std::string ready = records::MessageRecord(record).timeString();
    if (!ready.empty()) return ready;
    return record[dateKey].isDate() ? formatted : std::string();
}

std::string boxHeaderText(Box box, int64_t total, int64_t unread) {
    if (box == Box::Inbox)
        return core::format("%@ messages (%@ unread)", {core::Value(total), core::Value(unread)});
    return core::format("%@ messages", {core::Value(total)});
}

std::string messagesTitle(const std::string& messagesWord, int64_t unread) {
    if (unread <= 0) return messagesWord;
    return core::format("%@ (%@)", {core::Value(messagesWord), core::Value(unread)});
}

bool applyResultMarks(core::Value& list, int64_t selected, bool& reply, bool& forward) {
    // A selection outside the list changes nothing and leaves both marks set.
    if (selected < 0 || size_t(selected) >= list.size()) return false;
    core::Value record = list[size_t(selected)];
    bool changed = false;
    if (reply && records::MessageRecord(record).state() != 3) {
        record.set("msg_state", core::Value(int64_t(3)));
        reply = false;
        changed = true;
    }
    // Tested after the reply on the same record, so with both marks set the state goes to 3 and
    // then ends at 4.
    if (forward && records::MessageRecord(record).state() != 4) {
        record.set("msg_state", core::Value(int64_t(4)));
        forward = false;
        changed = true;
    }
    if (changed) list.setAt(size_t(selected), std::move(record));
    return changed;
}

std::vector<core::Value> deleteParams(const core::Value& record, const std::optional<core::Value>& boxID,
                                      int64_t apiLevel, bool smfForum) {
    std::vector<core::Value> params{records::MessageRecord(record).messageIDValue()};
    if (apiLevel > 2 && smfForum && boxID) params.push_back(*boxID);
    return params;
}

std::optional<std::string> deleteRefusal(const core::Value& answer) {
    const records::CallAnswer sent(answer);
    // An answer that yields no result at all counts as a success; only an explicit false refuses.
    if (sent.sentResult().value_or(true)) return std::nullopt;
    return sent.resultText();
}

bool wantsHTML(const core::Value& forumConfig, bool enableBBcode) {
    const bool disabled = forumConfig.has("disable_bbcode") ? forumConfig["disable_bbcode"].boolValue() : true;
    return !disabled && enableBBcode;
}

std::vector<core::Value> getMessageParams(const std::string& msgID, const std::optional<core::Value>& boxID,
                                          int64_t apiLevel, bool html) {
    std::vector<core::Value> params{core::Value(msgID)};
    // The parameters are positional: from level 3 the second place is the box id's, so the HTML
    // flag goes too when there is none. With a box id and HTML, level 4 gives id, box id, true;
    // level 2 gives id, true.
    if (!boxID) return params;
    if (apiLevel >= 3) params.push_back(*boxID);
    if (html) params.push_back(core::Value(true));
    return params;
}

std::optional<std::string> replyTitle(const std::string& subject) {
    if (subject.empty()) return std::nullopt;
    // Found anywhere in the subject, not just at its start, so "Fwd: re: lunch" stays as it is.
    if (core::text::containsIgnoringCase(subject, "Re:")) return subject;
    return "Re:" + subject;
}

std::vector<std::string> replyToAllRecipients(const core::Value& record, const std::string& ownAccount) {
    std::vector<std::string> names;
    const records::MessageRecord message(record);
    const std::string from = message.from();
    if (!from.empty()) names.push_back(from);
    for (const records::MessageRecipient& to : message.recipients()) {
        // Names are compared exactly, case included. The sender above is not held against the own
        // account.
        if (to.userName.empty() || to.userName == ownAccount) continue;
        names.push_back(to.userName);
    }
    return names;
}

std::vector<std::string> viewerSheetButtons(bool canSendPM, bool noReply, size_t recipients, bool reportPM) {
    // The viewer's sheet handler picks the action by comparing these English strings, so a changed
    // wording has to change there as well.
    std::vector<std::string> buttons;
    if (canSendPM) buttons.push_back("Forward");
    if (canSendPM && !noReply) {
        buttons.push_back("Reply");
        if (recipients > 1) buttons.push_back("Reply to All");
    }
    if (reportPM && !noReply) buttons.push_back("Report");
    return buttons;
}

std::string reportReason(const std::string& reason, int64_t forumSignature, bool signatureOn,
                         const std::string& signature) {
    if (forumSignature >= 1 && signatureOn && !signature.empty()) return reason + "\n\n\n" + signature;
    return reason;
}

core::Value composerArgs(int type, const ComposerFields& fields) {
    core::Value args{{"MCType", core::Value(int64_t(type))}};
    if (!fields.messageID.empty()) args.set("messageID", core::Value(fields.messageID));
    // Set even when the string is empty: a missing key means no title was given, which an empty
    // title is not.
    if (fields.title) args.set("messageTitle", core::Value(*fields.title));
    if (fields.body) args.set("messageBody", core::Value(*fields.body));
    if (!fields.recipients.empty()) {
        core::Value names = core::Value::array();
        for (const std::string& n : fields.recipients) names.push(core::Value(n));
        args.set("recipients", std::move(names));
    }
    return args;
}

std::string dashboardTabBadge(int64_t newAlerts) { return newAlerts >= 1 ? std::to_string(newAlerts) : ""; }

int dashboardType(const std::optional<int64_t>& saved) {
    // The bounds rely on the three types being consecutive: 501 stands, 499 and 503 become 500.
    if (!saved || *saved < kAlertsType || *saved > kLikesType) return kAlertsType;
    return int(*saved);
}

std::vector<core::Value> dashboardParams(bool pulled) { return {core::Value(pulled)}; }

const char* dashboardEmptyText(int type) {
    switch (type) {
        case kFeedsType: return "There are no feeds.";
        case kLikesType: return "There are no likes.";
        default: return "There are no alerts.";
    }
}

core::Value answerList(const core::Value& answer, const char* key) {
    return answer[key].isArray() ? answer[key] : core::Value::array();
}

}  // namespace messages
