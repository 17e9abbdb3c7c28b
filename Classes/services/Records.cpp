/*
 * Reads typed values out of loosely typed server answers, where the same field may arrive as text,
 * encoded bytes, a number or not at all. The views look up keys in the value they wrap and check
 * its type before converting; a mismatch yields an empty text, an empty list, a fallback or no
 * value. Shared helpers carry most of this: text() decodes names, recordsIn() turns lists into
 * views, and the count readers build on storedCount(). Nothing is written back or cached, so each
 * call reads the wrapped value again.
 */
#include "services/Records.h"

#include <cmath>
#include <cstdlib>

#include "core/DateFormat.h"
#include "services/NSStringZubrik.h"
#include "services/StoredNumbers.h"

namespace records {

std::string text(const core::Value& v) {
    if (v.isString()) return v.str();
    // Bytes that cannot be decoded give an empty text, which a caller cannot tell from a missing
    // field.
    if (v.isData()) return NSStringZubrik::getStrFromData(v.bytes()).value_or(std::string());
    return {};
}

std::string idText(const core::Value& v) {
    if (v.isString()) return v.str();
    if (v.isInt()) return std::to_string(v.integerValue());
    // A whole number sent as a double still names the record.
    if (v.isDouble()) {
        const double d = v.doubleValue();
        // Below 9.0e15, under 2^53, a double holds whole numbers exactly and the cast cannot
        // overflow. So 12.0 gives "12", while 12.5 gives an empty text instead of a wrong id.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return std::to_string(int64_t(d));
    }
    return {};
}

double date(const core::Value& v) { return v.isDate() ? v.dateValue() : 0; }

namespace {

// The dictionary entries of a list, each through its view (none when it is no list).
template <class View>
std::vector<View> recordsIn(const core::Value& list) {
    std::vector<View> out;
    if (!list.isArray()) return out;
    // Entries that are not dictionaries are skipped, so a position in the result may differ from
    // the position in the list.
    for (const core::Value& entry : list.items())
        if (entry.isDict()) out.emplace_back(entry);
    return out;
}

}  // namespace

std::optional<bool> RecordView::optionalFlag(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    return v_[key].boolValue();
}

std::optional<int64_t> RecordView::optionalNumber(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    const core::Value& n = v_[key];
    if (!n.isNumber() && !n.isString()) return std::nullopt;
    return n.integerValue();
}

std::optional<core::Value> TopicListAnswer::topics() const {
    // No value means there was no topic list at all; an empty array is still returned as a list.
    if (!v_["topics"].isArray()) return std::nullopt;
    return v_["topics"];
}

int64_t RecordView::storedCount(std::string_view key, int64_t fallback) const {
    return storednumbers::count(v_[key], fallback);
}

std::optional<int64_t> RecordView::optionalCount(std::string_view key) const {
    // The fallback -1 lies outside the valid counts, so a count of 0 survives as a real value.
    const int64_t n = storedCount(key, -1);
    if (n < 0) return std::nullopt;
    return n;
}

int64_t PostRecord::likesShown() const {
    const int64_t n = likeCount();
    // A positive count wins over the list, which may be shorter: count 5 with two listed gives 5,
    // count 0 with three listed gives 3.
    return n > 0 ? n : int64_t(likes().size());
}

int64_t PostRecord::thanksShown() const {
    const int64_t n = thankCount();
    return n > 0 ? n : int64_t(thanks().size());
}

core::Value RecordView::countValue(std::string_view key) const {
    const std::optional<int64_t> n = optionalCount(key);
    return n ? core::Value(*n) : core::Value();
}

std::optional<std::string> RecordView::encodedText(std::string_view key) const {
    const core::Value& v = v_[key];
    // Only non-empty bytes count here; a plain text under the key gives nothing, unlike in text().
    if (!v.isData() || v.bytes().empty()) return std::nullopt;
    return NSStringZubrik::getStrFromData(v.bytes());
}

int64_t ThreadAnswer::position() const { return storednumbers::place(v_["position"], 0); }

int64_t TopicListAnswer::total() const { return storedCount("total_topic_num"); }

std::vector<core::Value> TopicListAnswer::prefixes() const {
    std::vector<core::Value> out;
    for (const RecordView& entry : recordsIn<RecordView>(v_["prefixes"])) out.push_back(entry.value());
    return out;
}

std::string ConfigAnswer::openText() const {
    const core::Value& open = v_["is_open"];
    // Numbers are reduced to "1" or "0" so that callers compare a single text form.
    if (open.isNumber()) return open.boolValue() ? "1" : "0";
    return str("is_open");
}

namespace {

// A text as sent, a number in decimal; none for anything else.
std::optional<std::string> textOrNumber(const core::Value& v) {
    if (v.isString() || v.isNumber()) return v.stringValue();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> IdentityAnswer::sentText(std::string_view key) const { return textOrNumber(v_[key]); }

std::optional<std::string> LinkedAccountRecord::userName() const { return textOrNumber(v_["username"]); }

std::optional<std::string> LinkedAccountRecord::decimal(std::string_view key) const {
    const core::Value& v = v_[key];
    if (v.isString()) {
        // Tested first because strtoll would turn an empty text into "0", a seemingly real value.
        if (v.str().empty()) return std::nullopt;
        // Going through a number normalizes the text: "007" becomes "7" and "42abc" becomes "42".
        // Text without leading digits becomes "0", and values out of range stop at the limits of
        // long long.
        return std::to_string(std::strtoll(v.str().c_str(), nullptr, 10));
    }
    if (v.isNumber()) return std::to_string(v.integerValue());
    return std::nullopt;
}

std::vector<ForumNode> ForumNode::children() const {
    std::vector<ForumNode> out;
    const core::Value& child = v_["child"];
    if (!child.isArray()) return out;
    out.reserve(child.size());
    // Unlike recordsIn(), this keeps entries of every type, so the result matches the list in size
    // and order. Only one level is built; deeper nodes come from calling children() on the
    // results.
    for (const core::Value& node : child.items()) out.emplace_back(node);
    return out;
}

bool PostRecord::allowsSmilies() const {
    // The singular key takes precedence when both are present, and smilies are allowed when
    // neither is.
    if (has("allow_smilie")) return flag("allow_smilie");
    if (has("allow_smilies")) return flag("allow_smilies");
    return true;
}

std::vector<AttachmentRecord> PostRecord::attachments() const { return recordsIn<AttachmentRecord>(v_["attachments"]); }

std::vector<NamedUser> PostRecord::namedUsers(std::string_view key) const {
    std::vector<NamedUser> out;
    const core::Value& list = v_[key];
    if (!list.isArray()) return out;
    for (const core::Value& u : list.items()) {
        if (u.isDict()) out.push_back(NamedUserRecord(u).user());
    }
    return out;
}

std::vector<MessageRecipient> MessageRecord::recipients() const {
    std::vector<MessageRecipient> out;
    const core::Value& list = v_["msg_to"];
    if (!list.isArray()) return out;
    for (const core::Value& r : list.items()) {
        // A recipient may be a dictionary or a bare name; a bare name leaves the display name
        // empty, and other types are dropped.
        if (r.isDict())
            out.push_back(MessageRecipient{text(r["username"]), text(r["display_name"])});
        else if (r.isString() || r.isData())
            out.push_back(MessageRecipient{text(r), {}});
    }
    return out;
}

namespace {

Participant participantOf(const std::string& userID, const core::Value& entry) {
    // A malformed entry keeps its user id with empty texts, so the participant still appears in
    // the list.
    if (!entry.isDict()) return {userID, {}, {}};
    const core::Value& icon = entry["icon_url"];
    return {userID, text(entry["username"]), icon.isString() ? icon.str() : std::string()};
}

}  // namespace

std::vector<Participant> ConversationRecord::participants() const {
    std::vector<Participant> out;
    const core::Value& all = v_["participants"];
    if (!all.isDict()) return out;
    for (const std::string& id : all.keys()) out.push_back(participantOf(id, all[id]));
    return out;
}

Participant ConversationRecord::participant(const std::string& userID) const {
    const core::Value& all = v_["participants"];
    // An unknown user gives a participant whose id is empty too, which sets it apart from a known
    // id with a malformed entry.
    if (!all.isDict() || !all.has(userID)) return {};
    return participantOf(userID, all[userID]);
}

std::vector<MemberRecord::CustomField> MemberRecord::customFields() const {
    std::vector<CustomField> out;
    const core::Value& list = v_["custom_fields_list"];
    if (!list.isArray()) return out;
    for (const core::Value& f : list.items())
        if (f.isDict()) out.push_back(CustomField{CustomFieldRecord(f).name(), CustomFieldRecord(f).fieldValue()});
    return out;
}

std::vector<MessageBoxRecord> BoxInfoAnswer::boxes() const {
    // Once "list" is found, "posts" is not consulted, even if "list" turns out not to be an array.
    return recordsIn<MessageBoxRecord>(has("list") ? v_["list"] : v_["posts"]);
}

std::vector<MemberRecord> OnlineAnswer::members() const { return recordsIn<MemberRecord>(v_["list"]); }

std::optional<double> MemberRecord::registrationTime() const {
    const core::Value& joined = v_["reg_time"];
    if (joined.isDate()) return joined.dateValue();
    if (joined.isString()) return core::date::parseIso8601(joined.str(), core::date::Zone::Ignore);
    // No value, rather than the 0 that date() gives, keeps an unknown registration time from
    // passing as a real one.
    return std::nullopt;
}

}  // namespace records
