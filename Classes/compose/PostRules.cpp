/*
 * Holds the post composer's rules for each operation: texts, result flags, the request to send,
 * the reading of its answer and the log record. A body is prepared with signatureFor and
 * withSignature, or edited by insertAt with a tag from inlineTag, before buildSendRequest packs
 * it. readSendAnswer then sorts the reply. The functions keep no state here; only signatureFor and
 * inlineTagKindFor consult stored settings or forum configuration.
 */
#include "compose/PostRules.h"

#include <algorithm>
#include <cctype>

#include "core/Settings.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/Records.h"

namespace compose {

namespace {

// Rows follow the numbers of PostOperation, because operationTexts indexes by the cast value
// without a range check. postOperationOf lets only 0 to 4 through.
const OperationTexts kOperationTexts[] = {
    {"New Topic", "Send", "Sending...", true, true},
    {"Reply to Topic", "Send", "Sending...", false, true},
    {"Quote", "Send", "Sending...", false, true},
    {"Edit Post", "Save", "Saving...", false, true},
    {"Report Post", "Report", "Reporting...", false, false},
};

core::Value utf8Bytes(const std::string& text) { return core::Value::data(text); }

// Ids may come as strings or as other values. Only null and the empty string count as missing, so
// a number passes, even 0.
bool idMissing(const core::Value& id) {
    if (id.isNull()) return true;
    if (id.isString()) return id.stringValue().empty();
    return false;
}

// Byte offset of the character at `chars` (clamped to the end).
size_t byteOffset(const std::string& text, size_t chars) {
    // Steps over one lead byte and then its UTF-8 continuation bytes (10xxxxxx), so a cut never
    // falls inside a character. In "aéb" the character at 2 starts at byte 3, as "é" takes two
    // bytes.
    size_t i = 0;
    while (i < text.size() && chars > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

// Only the text is lowered, so the word must be given in lower case or it will never match.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

}  // namespace

std::optional<PostOperation> postOperationOf(int64_t value) {
    if (value < 0 || value > 4) return std::nullopt;
    return static_cast<PostOperation>(value);
}

const OperationTexts& operationTexts(PostOperation op) { return kOperationTexts[static_cast<int>(op)]; }

// Reply and quote share one flag, since both add a post to a topic. A report leaves none, so
// callers must expect null.
const char* resultFlagKey(PostOperation op) {
    switch (op) {
        case PostOperation::NewTopic: return kPostNewTopicResultKey;
        case PostOperation::Reply:
        case PostOperation::Quote: return kReplyTopicResultKey;
        case PostOperation::Edit: return kEditPostResultKey;
        case PostOperation::Report: return nullptr;
    }
    return nullptr;
}

bool isBlank(std::string_view text) {
    // Empty text counts as blank too, because all_of holds for an empty range.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string signatureFor(const core::Settings& settings, std::string_view forumURL) {
    // The general switch is tested first and overrides the level stored per forum. Level 1 takes
    // the user's signature setting, anything higher the default one, and below 1 there is none.
    if (!settings.boolForKey(kNewEnabledSignatureKey)) return {};
    const int64_t level = settings.integerForKey(ZBKey(kEnabledSignatureKey, forumURL));
    if (level < 1) return {};
    return settings.stringForKey(level == 1 ? kNewSignatureStringKey : kDefaultSignatureStringKey);
}

std::string withSignature(std::string body, const std::string& signature) {
    if (signature.empty()) return body;
    // Three line breaks leave two empty lines before the signature. Without a signature the body
    // stays exactly as it was.
    return body + "\n\n\n" + signature;
}

// Builds the call for an operation, choosing the older methods below API level 3. Parameters are
// positional, so a missing required id is an error instead of a gap.
core::Result<SendRequest> buildSendRequest(const SendInput& in) {
    const bool noPrefix = in.prefixID.empty() || in.prefixID == kNoPrefixID;
    const std::string prefix = noPrefix ? std::string() : in.prefixID;
    auto missing = [](const char* what) {
        return core::Error(kComposeErrorDomain, kComposeMissingID, std::string("Sending the post: no ") + what);
    };
    // Adds the attachment ids as one list, then the group id if there is one. A group id without
    // attachments is left out. Only the level 3 calls use this, and it must run last, as it
    // appends to the finished parameters.
    auto addAttachments = [&](std::vector<core::Value>& p) {
        if (in.attachmentIDs.empty()) return;
        std::vector<core::Value> ids;
        for (const std::string& id : in.attachmentIDs) ids.emplace_back(id);
        p.emplace_back(std::move(ids));
        if (!in.groupID.empty()) p.emplace_back(in.groupID);
    };
    SendRequest r;
    switch (in.op) {
        case PostOperation::NewTopic:
            if (in.forumID.empty()) return missing("forum id");
            if (in.apiLevel < 3) {
                r.method = "create_topic";
                // The empty data holds a place between subject and body. With prefix "5" the list
                // becomes forum id, subject, empty, body, empty string, "5".
                r.params = {core::Value(in.forumID), utf8Bytes(in.subject), utf8Bytes(""), utf8Bytes(in.body)};
                // The "[None]" entry is a chosen prefix too: it goes as an empty id.
                if (!in.prefixID.empty()) {
                    r.params.emplace_back(std::string());
                    r.params.emplace_back(prefix);
                }
            } else {
                r.method = "new_topic";
                // Here the prefix has a fixed place before the attachments, so it is sent even
                // when empty.
                r.params = {core::Value(in.forumID), utf8Bytes(in.subject), utf8Bytes(in.body), core::Value(prefix)};
                addAttachments(r.params);
            }
            return r;
        case PostOperation::Reply:
        case PostOperation::Quote:
            if (in.topicID.empty()) return missing("topic id");
            if (in.apiLevel < 3) {
                r.method = "reply_topic";
                // The older call takes the body before the subject, the newer one below the
                // subject first.
                r.params = {core::Value(in.topicID), utf8Bytes(""), utf8Bytes(in.body), utf8Bytes(in.subject)};
            } else {
                if (in.forumID.empty()) return missing("forum id");
                r.method = "reply_post";
                r.params = {core::Value(in.forumID), core::Value(in.topicID), utf8Bytes(in.subject), utf8Bytes(in.body)};
                addAttachments(r.params);
            }
            return r;
        case PostOperation::Edit:
            if (idMissing(in.postID)) return missing("post id");
            r.method = "save_raw_post";
            // The post id is passed on as the value it came as, not turned into a string.
            r.params = {in.postID, utf8Bytes(in.rawTitle), utf8Bytes(in.body)};
            return r;
        case PostOperation::Report:
            if (idMissing(in.postID)) return missing("post id");
            r.method = "report_post";
            r.params = {in.postID, utf8Bytes(in.body)};
            return r;
    }
    return missing("operation");
}

SendOutcome readSendAnswer(PostOperation op, const core::Value& answer) {
    if (answer.isDict()) {
        // The order matters: a refusal is settled first, so only a successful answer can be
        // reported as awaiting approval.
        const records::CallAnswer sent(answer);
        if (!sent.result()) return SendOutcome::Refused;
        if (sent.awaitsApproval()) return SendOutcome::AwaitingApproval;
        return SendOutcome::Accepted;
    }
    // A report answered with a bare boolean: false is a refusal too.
    if (op == PostOperation::Report && answer.isBool())
        return answer.boolValue() ? SendOutcome::Accepted : SendOutcome::Refused;
    // Any other kind of answer counts as a refusal, including a bare boolean for an operation
    // other than a report.
    return SendOutcome::Refused;
}

// Counts UTF-8 characters by skipping continuation bytes, the same rule byteOffset follows, so
// that positions from the two agree.
size_t charCount(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

Insertion insertAt(const std::string& body, CharRange selection, const std::string& inserted) {
    const size_t total = charCount(body);
    // Both values are clamped to the text. Limiting the length to what is left after the location
    // also keeps their sum from overflowing.
    const size_t location = std::min(selection.location, total);
    const size_t length = std::min(selection.length, total - location);
    const size_t from = byteOffset(body, location);
    const size_t to = byteOffset(body, location + length);
    Insertion out;
    out.text = body.substr(0, from) + inserted + body.substr(to);
    // The caret lands after the inserted text, counted in characters: replacing the "é" of "héllo"
    // (location 1, length 1) with "a" gives "hallo" and caret 2.
    out.caret = CharRange{location + charCount(inserted), 0};
    return out;
}

InlineTagKind inlineTagKindFor(std::string_view forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::pair<const char*, InlineTagKind> order[] = {
        {"plugin_isVBForum", InlineTagKind::VBulletin},      {"plugin_isXenForoForum", InlineTagKind::XenForo},
        {"plugin_isIPForum", InlineTagKind::IPBoard},        {"plugin_forumIsMBForum", InlineTagKind::MyBB},
        {"plugin_forumIsKunenaForum", InlineTagKind::Kunena}, {"plugin_isPBForum", InlineTagKind::PhpBB},
    };
    // The first flag that is set decides, so the order of the list matters if a forum has several.
    for (const auto& [flag, kind] : order)
        if (cache.LoadForumConfigValueForumURL(flag, forumURL).boolValue()) return kind;
    return InlineTagKind::None;
}

// Each forum software has its own form. Only phpBB uses the position, and it leaves the id out:
// position "0" and "a.png" give [attachment=0]a.png[/attachment]. The file name is ignored where
// the form has no room for it.
std::string inlineTag(InlineTagKind kind, const std::string& id, const std::string& fileName,
                      const std::string& position) {
    switch (kind) {
        case InlineTagKind::VBulletin: return "[ATTACH]" + id + "[/ATTACH]";
        case InlineTagKind::XenForo: return "[ATTACH=full]" + id + "[/ATTACH]";
        case InlineTagKind::IPBoard: return "[attachment=" + id + ":" + fileName + "]";
        case InlineTagKind::MyBB: return "[attachment=" + id + "]";
        case InlineTagKind::Kunena: return "[attachment=" + id + "]" + fileName + "[/attachment]";
        case InlineTagKind::PhpBB: return "[attachment=" + position + "]" + fileName + "[/attachment]";
        case InlineTagKind::None: return {};
    }
    return {};
}

// Shifts the number in each closed [attachment=N] tag by one, copying everything else unchanged.
// With `up`, [attachment=2]a.png[/attachment] gets 3, otherwise 1; 0 stays 0 on the way down.
std::string renumberQuotedAttachments(const std::string& text, bool up) {
    static constexpr std::string_view kOpen = "[attachment=";
    static constexpr std::string_view kClose = "[/attachment]";
    // A lower-case copy of equal length, so that an offset found in it is valid in the original
    // text too.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!startsWithNoCase(text, i, kOpen)) {
            out += text[i++];
            continue;
        }
        const size_t digits = i + kOpen.size();
        size_t end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // Requires plain digits directly followed by "]", so a form such as [attachment=12:a.png]
        // is left alone. At most 18 digits keeps both stoll and the added one within long long. On
        // a mismatch one byte is copied and the scan goes on.
        if (end == digits || end - digits > 18 || end >= text.size() || text[end] != ']') {
            out += text[i++];
            continue;
        }
        const size_t closing = lower.find(kClose, end);
        if (closing == std::string::npos) {
            out += text[i++];
            continue;
        }
        const long long n = std::stoll(text.substr(digits, end - digits));
        const long long renumbered = up ? n + 1 : std::max(0LL, n - 1);
        out += text.substr(i, kOpen.size());
        out += std::to_string(renumbered);
        // Copies from the "]" through the closing tag in its original letter case and resumes
        // after it, so nothing inside is renumbered.
        out += text.substr(end, closing + kClose.size() - end);
        i = closing + kClose.size();
    }
    return out;
}

bool attachmentAllowed(int64_t maxAttachments, size_t count) {
    // Negative means no attachments at all and zero means no limit. Otherwise `count` is the
    // number already there: with a maximum of 3, a third is allowed at 2 and a fourth refused at
    // 3.
    if (maxAttachments < 0) return false;
    if (maxAttachments == 0) return true;
    return count < static_cast<size_t>(maxAttachments);
}

std::optional<PostLogRecord> postLogRecord(const PostLogInput& in, const core::Value* answer) {
    const bool dict = answer && answer->isDict();
    // A null pointer is replaced by an empty value, so the fields below can be read without
    // testing the pointer again.
    const records::CallAnswer sent(answer ? *answer : core::Value());
    PostLogRecord r;
    r.forumID = in.directoryID;
    r.topicID = in.topicID;
    r.author = in.account;
    if (in.op == PostOperation::NewTopic) {
        r.newTopic = true;
        // A new topic has its id only in the answer, which therefore replaces the input's id when
        // present. This branch makes a record whatever the answer was.
        if (const std::string id = sent.topicID().value_or(""); !id.empty()) r.topicID = id;
        r.title = in.topicTitle.empty() ? in.subject : in.topicTitle;
        r.authorID = in.uid;
        return r;
    }
    // Edits and reports are not logged, nor is a reply whose answer is no dictionary.
    if ((in.op != PostOperation::Reply && in.op != PostOperation::Quote) || !dict) return std::nullopt;
    const std::string postID = sent.postID().value_or("");
    // Title, post id and author id are filled in only if the answer names the post, the forum does
    // not push by itself and notifications are on. Otherwise the record still goes back, with just
    // forum, topic and author.
    if (!postID.empty() && !in.forumPushes && in.notificationsOn) {
        r.title = in.topicTitle;
        r.postID = std::to_string(sent.postNumber());
        r.authorID = in.uid;
    }
    return r;
}

}  // namespace compose
