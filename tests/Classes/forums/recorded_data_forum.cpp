/*
 * Answers a forum's connector calls inside the test process from a JSON data file and keeps what
 * the calls change. The constructor loads the file, adds the records it asks to have generated and
 * registers a handler per method; the handlers share one State. A call first meets the wrapper
 * that handle installs, which sends a standing scripted answer when there is one; otherwise a
 * State method finds the caller by session cookie, checks rights, locks the mutex, reads or
 * changes the data and shapes the reply with record or wireValue. A change therefore shows in
 * later answers. The mutex is not recursive, so helpers that lock for themselves must run before
 * their caller locks, and those marked "Under the lock" after it.
 */
#include "recorded_data_forum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <variant>

#include "core/Text.h"
#include "crypto/Crypto.h"
#include "drawn_pictures.h"
#include "json/Json.h"
#include "support/Door.h"
#include "support/FakeServer.h"

namespace recordedtest {

namespace {

// The wire kind of each field of a record kind, as the fake forum types them:
// "id" (a text), "str", "b64", "bool", "int", "[kind]" (a list of records),
// "-" (never sent); fields not named go as they are.
using FieldTypes = std::map<std::string, std::string>;

// The tables are built on the first call and live until the process ends, so the reference
// returned stays valid. Besides the types named above, "date" is in use: typedValue reads such a
// field with dateOf. An unknown kind gives the empty table, and record then sends its fields
// through wireValue.
const FieldTypes& fieldTypes(const std::string& kind) {
    // A text field left out of its table goes out as a plain string instead of base64, so a new
    // base64 field needs an entry here. The "-" entries are bookkeeping keys, such as a topic's
    // "posts" or a post's "author", from which other methods make the fields that are sent.
    // "[forum]" under "child" makes record call itself down the tree.
    static const std::map<std::string, FieldTypes> kinds = {
        {"forum",
         {{"forum_id", "id"}, {"parent_id", "id"}, {"forum_name", "b64"}, {"description", "b64"},
          {"sub_only", "bool"}, {"url", "str"}, {"logo_url", "str"}, {"new_post", "bool"},
          {"is_subscribed", "bool"}, {"can_subscribe", "bool"}, {"is_protected", "bool"},
          {"child", "[forum]"}, {"password", "-"}, {"members_only", "-"}}},
        {"topic",
         {{"topic_id", "id"}, {"forum_id", "id"}, {"topic_title", "b64"}, {"prefix", "b64"}, {"forum_name", "b64"},
          {"short_content", "b64"}, {"topic_author_id", "id"}, {"topic_author_name", "b64"},
          {"topic_author_display_name", "b64"}, {"last_reply_author_name", "b64"},
          {"last_reply_author_display_name", "b64"}, {"post_author_name", "b64"}, {"post_author_display_name", "b64"},
          {"post_time", "date"}, {"last_reply_time", "date"}, {"reply_number", "int"}, {"view_number", "int"},
          {"icon_url", "str"}, {"new_post", "bool"}, {"is_subscribed", "bool"}, {"can_subscribe", "bool"},
          {"is_closed", "bool"}, {"is_sticky", "bool"}, {"is_deleted", "bool"}, {"is_approved", "bool"},
          {"can_reply", "bool"}, {"is_announcement", "-"}, {"posts", "-"}, {"author", "-"}, {"generated_posts", "-"},
          {"first_unread", "-"}}},
        {"post",
         {{"post_id", "id"}, {"topic_id", "id"}, {"forum_id", "id"}, {"post_title", "b64"}, {"post_content", "b64"},
          {"post_author_id", "id"}, {"post_author_name", "b64"}, {"post_author_display_name", "b64"},
          {"post_time", "date"}, {"time_string", "b64"}, {"icon_url", "str"}, {"like_count", "int"},
          {"thank_count", "int"}, {"is_online", "bool"}, {"is_deleted", "bool"}, {"is_approved", "bool"},
          {"can_edit", "bool"}, {"can_like", "bool"}, {"is_liked", "bool"}, {"author", "-"}, {"likes", "-"},
          {"thanks", "-"}, {"likes_info", "[liker]"}, {"thanks_info", "[liker]"}, {"can_thank", "bool"},
          {"attachment_authority", "int"}, {"can_delete", "bool"}, {"can_approve", "bool"}, {"can_move", "bool"},
          {"can_ban", "bool"}, {"is_ban", "bool"}, {"attachments", "[attachment]"}}},
        {"attachment",
         {{"content_type", "str"}, {"url", "str"}, {"thumbnail_url", "str"}, {"filename", "b64"},
          {"filesize", "int"}, {"attachment_id", "-"}, {"size", "-"}}},
        {"liker", {{"username", "b64"}, {"userid", "id"}}},
        {"login",
         {{"result", "bool"}, {"result_text", "b64"}, {"user_id", "id"}, {"username", "b64"},
          {"user_name", "b64"}, {"login_name", "b64"}, {"display_name", "b64"}, {"email", "b64"},
          {"icon_url", "str"}, {"can_whosonline", "bool"}, {"can_search", "bool"}, {"can_pm", "bool"},
          {"can_send_pm", "bool"}, {"can_upload_avatar", "bool"}, {"can_moderate", "bool"},
          {"max_attachment", "int"}, {"max_jpg_size", "int"}, {"post_count", "int"}}},
    };
    // Static, because the function returns a reference; a local table would be gone when the
    // caller reads it.
    static const FieldTypes none;
    auto it = kinds.find(kind);
    return it == kinds.end() ? none : it->second;
}

// Fills "{forum}" with the forum's address, so a data file can name pages of a forum whose address
// is made up at run time. With the text "{forum}a.png" the result is the address followed directly
// by "a.png"; the address brings its own final slash.
std::string forumText(const core::Value& v, const std::string& forumURL) {
    std::string out = v.isString() ? v.str() : v.stringValue();
    // The search goes on behind the inserted address. Starting again at the same place would never
    // end if the address itself held the placeholder. Seven is the length of "{forum}".
    for (auto at = out.find("{forum}"); at != std::string::npos; at = out.find("{forum}", at + forumURL.size()))
        out.replace(at, 7, forumURL);
    return out;
}

// "now" or "now-2d3h15m" (weeks, days, hours, minutes, seconds): the seconds
// before the first in-process forum was made, or nothing for another text.
std::optional<double> relativeMoment(const std::string& text) {
    // Set once, at the first call, and kept for the whole process. Two reads of "now-2h" some
    // seconds apart therefore give the same moment, and differences between relative times come
    // out exact, which secondsAgo relies on.
    static const double start = double(std::time(nullptr));
    if (text.rfind("now", 0) != 0) return std::nullopt;
    if (text.size() == 3) return start;
    // Refuses a bare "now-" and words that merely begin with "now", so that dateOf goes on to read
    // them as a calendar date.
    if (text[3] != '-' || text.size() == 4) return std::nullopt;
    double ago = 0;
    // Minus one means that no digit was read since the last unit. That tells "now-d", which is
    // refused, from "now-0d", which is a valid zero days.
    int64_t number = -1;
    // Digits gather in `number` until a unit letter turns them into seconds. For "now-2d3h15m" the
    // sum is 2 * 86400 + 3 * 3600 + 15 * 60 = 184500 seconds. The units may come in any order and
    // may repeat, since they are simply added up.
    for (size_t i = 4; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number * 10) + (c - '0');
            continue;
        }
        static const std::map<char, double> units = {{'w', 7 * 86400}, {'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
        auto unit = units.find(c);
        if (unit == units.end() || number < 0) return std::nullopt;
        ago += double(number) * unit->second;
        number = -1;
    }
    // Digits left over without a unit, as in "now-15", make the whole text unreadable; they are
    // not taken as seconds.
    if (number >= 0) return std::nullopt;
    return start - ago;
}

// A data file's date ("2024-03-02T10:00:00+00:00", "…Z", a time before the
// start such as "now-2h", or seconds since 1970) as a date value.
core::Value dateOf(const core::Value& v) {
    // A number is taken as seconds since 1970 as it stands, before any text is parsed.
    if (v.isNumber()) return core::Value::date(v.doubleValue());
    const std::string text = v.stringValue();
    if (auto moment = relativeMoment(text)) return core::Value::date(*moment);
    std::tm t{};
    int zoneHours = 0, zoneMinutes = 0;
    char sign = '+';
    // The count of fields read tells the forms apart: 6 is a time without a zone, 7 with the sign
    // "Z" is UTC, and 9 is a full offset such as "+02:00". The separate %c takes the sign away
    // from the hours, so the offset's two numbers are read without it.
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                                 &t.tm_hour, &t.tm_min, &t.tm_sec, &sign, &zoneHours, &zoneMinutes);
    // Fewer than six fields is no complete time. More than six must be either "Z" or a complete
    // offset, so a half offset such as "+02" is refused. The failure is reported to the running
    // test and a null value is returned, which lets the caller go on.
    if (read < 6 || (read > 6 && sign != 'Z' && read < 9)) {
        ADD_FAILURE() << "the in-process forum reads no date from \"" << text << "\"";
        return {};
    }
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // The offset in minutes, negative west of Greenwich. Without an offset, or with "Z", it is 0.
    const int zone = sign == '-' ? -(zoneHours * 60 + zoneMinutes) : (read == 9 ? zoneHours * 60 + zoneMinutes : 0);
    // timegm reads the fields as UTC whatever the machine's time zone is, and the offset is then
    // taken off: 10:00 at "+02:00" has a zone of 120 minutes, so 7200 seconds are subtracted and
    // the result is 08:00 UTC.
    return core::Value::date(double(::timegm(&t)) - zone * 60.0);
}

// {"$b64": …} and its kin: the value of the kind named, or nothing.
std::optional<core::Value> forced(const core::Value& v, const std::string& forumURL) {
    // A tag must be the dictionary's sole entry. A record with two or more keys is ordinary data
    // even when one of them begins with "$".
    if (!v.isDict() || v.size() != 1) return std::nullopt;
    const auto& [tag, inner] = v.entries().front();
    if (tag == "$b64") return core::Value::data(forumText(inner, forumURL));
    if (tag == "$hex") {
        // Bytes no JSON text can hold (invalid UTF-8, NUL): two hex digits each.
        const std::string digits = inner.stringValue();
        std::string bytes;
        // Takes the digits in pairs, so "c328" gives the two bytes C3 and 28. An odd last digit is
        // left out. std::stoi throws when a pair does not begin with a hexadecimal digit.
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(char(std::stoi(digits.substr(i, 2), nullptr, 16)));
        return core::Value::data(std::move(bytes));
    }
    if (tag == "$str") return core::Value(forumText(inner, forumURL));
    if (tag == "$int") return core::Value(inner.integerValue());
    if (tag == "$bool") return core::Value(inner.boolValue());
    if (tag == "$double") return core::Value(inner.doubleValue());
    if (tag == "$date") return dateOf(inner);
    // An unknown tag fails the test but the value is still treated as an ordinary dictionary
    // afterwards, since nothing is returned for it. A single-entry dictionary whose key has no "$"
    // passes without a report.
    if (tag.size() > 1 && tag[0] == '$') ADD_FAILURE() << "the in-process forum does not send " << tag;
    return std::nullopt;
}

// Declared ahead because typedValue and record call each other: a list field holds records, and a
// record's fields are typed values.
core::Value record(const std::string& kind, const core::Value& in, const std::string& forumURL);

// Turns one field into the value sent, by the type the table gives it. Types are tried one after
// the other, and a field without a type ends at wireValue, which keeps the JSON type and still
// fills "{forum}" in texts.
core::Value typedValue(const std::string& type, const core::Value& v, const std::string& forumURL) {
    // A tagged value wins over the table, so a data file can send a field in another form than
    // usual: {"$str": "x"} in a "b64" field goes out as a plain string.
    if (auto f = forced(v, forumURL)) return *f;
    // An id goes out as text even when the file has a number. A Boolean becomes "True" or "False",
    // the spelling Python gives it.
    if (type == "id") return core::Value(v.isBool() ? (v.boolValue() ? "True" : "False") : v.stringValue());
    if (type == "str") return core::Value(forumText(v, forumURL));
    if (type == "b64") return core::Value::data(forumText(v, forumURL));
    if (type == "bool") return core::Value(v.boolValue());
    if (type == "int") return core::Value(v.integerValue());
    if (type == "date") return dateOf(v);
    // The brackets are cut off to get the kind: "[forum]" has 7 characters, and the 5 from
    // position 1 on are "forum". The size check keeps an empty pair of brackets from naming an
    // empty kind.
    if (type.size() > 2 && type.front() == '[') {
        core::Value out = core::Value::array();
        for (const auto& item : v.items()) out.push(record(type.substr(1, type.size() - 2), item, forumURL));
        return out;
    }
    return wireValue(v, forumURL);
}

// Builds the answer's form of one data-file record. It is applied last, after a view has been
// completed with derived fields, because it drops the bookkeeping keys those fields are derived
// from.
core::Value record(const std::string& kind, const core::Value& in, const std::string& forumURL) {
    const FieldTypes& types = fieldTypes(kind);
    core::Value out = core::Value::dict();
    for (const auto& [key, value] : in.entries()) {
        auto it = types.find(key);
        const std::string type = it == types.end() ? std::string() : it->second;
        // Three sorts of fields are left out: those typed "-", those that are null, and those
        // whose name starts with "_", such as the "_data" mark the constructor puts on the file's
        // own messages. A null in the file thus means that the field is absent from the answer.
        if (type == "-" || value.isNull() || (!key.empty() && key[0] == '_')) continue;
        out.set(key, typedValue(type, value, forumURL));
    }
    return out;
}

// Changes only the ASCII letters. The bytes of other UTF-8 characters lie outside A to Z and pass
// unchanged, so a text stays valid, while names that differ in the case of an accented letter
// remain different.
std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Reads a flag the way the data files write it. Of texts only "1", "true" and "yes" in any case
// count as true, so "0", "no" and "on" are false; other values use their own Boolean reading.
bool truthy(const core::Value& v) {
    if (v.isString()) {
        const std::string s = lowercase(v.str());
        return s == "1" || s == "true" || s == "yes";
    }
    return v.boolValue();
}

// The text of a parameter as the fake reads it (data as UTF-8).
std::string textOf(const core::Value& v) { return v.isData() ? v.bytes() : v.stringValue(); }

// The text without blanks, tabs and line ends at both ends. A text of nothing else gives "", which
// callers use as the test for an empty body, subject or title.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// "&", "<" and ">" as HTML entities (the forum's answers escape text so).
std::string htmlEscaped(const std::string& text) { return recorded::RecordedForum::escaped(text); }

// Post bodies. A forum keeps BBCode; its connector sends the tags the reader
// translates itself (links, mail, pictures, plain quotes, spoilers, videos,
// indents) as written. Its other formatting goes out as HTML elements when
// the call asked for HTML, and is left out otherwise.
const std::regex& bodyTag() {
    // Group 1 is the slash of a closing tag, group 2 the name or "*", group 3 the value behind
    // "=". Group 3 stays unmatched when there is no "=", which is how "[quote]" is told from
    // "[quote=]". Brackets around ordinary words, such as "[see note]", do not match because of
    // the blank.
    static const std::regex tag(R"(\[(/?)([A-Za-z]+[0-9]*|\*)(?:=([^\]]*))?\])");
    return tag;
}
bool readersTag(const std::string& name) {
    // The whole name must match, so "img2" and "timg" belong to the reader while "urls" does not.
    static const std::regex tags("url|email|t?img[0-9]*|quote|spoiler|hide|youtube|indent", std::regex::icase);
    return std::regex_match(name, tags);
}
// The formatting a forum renders, as HTML open and close ("" drops the tag
// and keeps its text).
const std::map<std::string, std::pair<std::string, std::string>>& renderedTags() {
    // "color" is not in this table because its element needs the tag's value; renderedBody handles
    // it in a branch of its own, and previewText names it separately for the same reason. A pair
    // of empty texts removes the tag in HTML answers too.
    static const std::map<std::string, std::pair<std::string, std::string>> tags = {
        {"b", {"<b>", "</b>"}}, {"i", {"<i>", "</i>"}}, {"u", {"", ""}},      {"s", {"", ""}},
        {"size", {"", ""}},     {"font", {"", ""}},     {"center", {"", ""}}, {"left", {"", ""}},
        {"right", {"", ""}},    {"code", {"", ""}},     {"sub", {"", ""}},    {"sup", {"", ""}}};
    return tags;
}
// A tag's value without its blanks, then without the quotation `marks`
// (each in turn) at both ends.
std::string unquoted(const std::string& value, const std::string& marks) {
    // The marks are removed in the order given, one pass each. With the marks " and ' a value
    // written as "'anna'" loses the outer pair and then the inner one and gives anna, while
    // '"anna"' keeps its double quotes, because their turn had passed when the single ones went.
    std::string out = trimmed(value);
    for (char mark : marks) {
        const auto first = out.find_first_not_of(mark);
        out = first == std::string::npos ? "" : out.substr(first, out.find_last_not_of(mark) - first + 1);
    }
    return out;
}

// A BBCode body as the connector sends it: the reader's own tags kept,
// "[quote=name]" as a plain quote that names its author, lists as bulleted
// (or numbered) lines; bold, italics and colours as HTML elements when
// `html`, else left out. In HTML every other character is escaped and line
// breaks are <br />.
std::string renderedBody(std::string body, bool html) {
    // Line feeds around list tags belong to the list, not to the text.
    body = std::regex_replace(body, std::regex(R"(\s*\[\*\])"), "[*]");
    // Together with its neighbours this makes the line breaks around a list independent of how the
    // file wrote them. "[list]", "[*]a", "[*]b", "[/list]" on four lines become
    // "[list][*]a[*]b[/list]" and one line feed; the "[*]" branch below then adds a break between
    // the items.
    body = std::regex_replace(body, std::regex(R"((\[list(?:=[^\]]*)?\])\s*)", std::regex::icase), "$1");
    // One line feed is put behind the list whether or not the body had one, so the text after it
    // starts on a line of its own. One at the very end is trimmed away later.
    body = std::regex_replace(body, std::regex(R"(\s*\[/list\]\n?)", std::regex::icase), "[/list]\n");
    // A chunk of the output. `markup` marks chunks that are already in their final form; the
    // others are escaped when the parts are joined for HTML. Without the distinction, the elements
    // added here would be escaped along with the writer's text.
    struct Part {
        bool markup;
        std::string text;
    };
    std::vector<Part> parts;
    // A stack, so that after an inner list closes the outer one goes on with its own numbering.
    std::vector<std::optional<int>> lists;  // per open list: the next number, or none for bullets
    // The number of colour elements opened and not yet closed. It keeps a stray closing tag from
    // producing an end without a start.
    int colours = 0;
    auto text = [&](const std::string& chunk) {
        if (!chunk.empty()) parts.push_back({false, chunk});
    };
    auto markup = [&](const std::string& chunk) {
        if (!chunk.empty()) parts.push_back({true, chunk});
    };
    // Looks at the last chunk written. Nothing written yet counts as a line start, so a body that
    // begins with a list does not get a line feed in front of its first bullet.
    auto atLineStart = [&] {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            if (!it->text.empty()) return endsWith(it->text, "\n") || endsWith(it->text, "<br />");
        return true;
    };
    size_t last = 0;
    // The iterator refers to `body` while it runs, so the body must not be changed inside this
    // loop; the output is gathered in `parts` instead.
    for (std::sregex_iterator m(body.begin(), body.end(), bodyTag()), end; m != end; ++m) {
        // The plain text between the previous tag and this one. An empty stretch adds no part.
        text(body.substr(last, size_t(m->position()) - last));
        last = size_t(m->position() + m->length());
        const bool closing = (*m)[1].length() > 0;
        const std::string name = lowercase((*m)[2].str());
        const bool valued = (*m)[3].matched;
        const std::string value = (*m)[3].str();
        if (name == "quote" && !closing && valued) {
            // The author's name goes in as text, not as markup, so a name with "&" or "<" is
            // escaped in HTML. [quote="anna"]hi[/quote] without HTML becomes "[quote]anna wrote:",
            // a line feed and "hi[/quote]". An empty value, as in "[quote=]", leaves just the
            // plain quote tag.
            const std::string author = unquoted(value, "\"'");
            markup("[quote]");
            if (!author.empty()) {
                if (html) markup("<b>");
                text(author + " wrote:");
                if (html) markup("</b>");
                text("\n");
            }
        } else if (readersTag(name)) {
            // The tag itself is kept for the reader. In HTML it is escaped here, because it is
            // pushed as markup and would otherwise carry an unescaped "&" from an address in its
            // value.
            markup(html ? htmlEscaped(m->str()) : m->str());
        } else if (name == "list") {
            // A closing tag without an open list is dropped, which also keeps pop_back from
            // running on an empty stack.
            if (closing && !lists.empty()) lists.pop_back();
            // Only the value "1" starts a numbered list. Other values, such as "a", give bullets
            // like a list without a value.
            if (!closing) lists.push_back(valued && trimmed(value) == "1" ? std::optional<int>(1) : std::nullopt);
        } else if (name == "*") {
            // An item starts on a line of its own, unless the output already is at a line start.
            if (!atLineStart()) text("\n");
            // The counter lives in the stack entry and is raised in place, so the items read "1.
            // ", "2. " and so on. An item outside a list has no entry to count in and gets a
            // bullet.
            if (!lists.empty() && lists.back()) text(std::to_string((*lists.back())++) + ". ");
            else text("\u2022 ");
        } else if (name == "color") {
            // An element is opened only for HTML and a tag that has a value, and closed only while
            // one is open. In the other cases the tag disappears and its text stays.
            if (html && !closing && !value.empty()) {
                markup("<font color=\"" + htmlEscaped(unquoted(value, "\"")) + "\">");
                ++colours;
            } else if (html && closing && colours) {
                markup("</font>");
                --colours;
            }
        } else if (auto rendered = renderedTags().find(name); rendered != renderedTags().end()) {
            // The tags of the table. For an answer that is not HTML nothing is added, so the tag
            // vanishes and the text around it joins up.
            if (html) markup(closing ? rendered->second.second : rendered->second.first);
        } else {
            text(m->str());  // no tag of this forum: plain text
        }
    }
    // The rest after the last tag, which is the whole body when no tag was found.
    text(body.substr(last));
    // Closes the colour elements the writer left open, so that they do not run on into whatever
    // the reader shows next.
    if (html)
        for (; colours > 0; --colours) markup("</font>");
    std::string out;
    // The one place where text is escaped. Markup chunks are copied as they are.
    for (const Part& part : parts) out += html && !part.markup ? htmlEscaped(part.text) : part.text;
    // Three or more line feeds shrink to two, which leaves one blank line. Dropped tags and lists
    // can leave such runs behind, so this has to come after the parts are joined.
    out = trimmed(std::regex_replace(out, std::regex("\n{3,}"), "\n\n"));
    if (!html) return out;
    std::string lines;
    // Line breaks become elements last: earlier, the escaping above would have changed them too,
    // and the search for runs of line feeds would not have found them.
    for (char c : out) lines += c == '\n' ? std::string("<br />") : std::string(1, c);
    return lines;
}

// The plain start of a body, as topic lists show it: no quotes, pictures or
// tags, blanks collapsed, cut at a word within `limit` characters.
std::string previewText(const std::string& body, size_t limit = 200) {
    // Matches a quote that holds no further opening quote tag. The negative lookahead stops the
    // match at a nested one, so the innermost quote is found first.
    static const std::regex innermostQuote(R"(\[quote(?:=[^\]]*)?\](?:(?!\[quote)[\s\S])*?\[/quote\])",
                                           std::regex::icase);
    // The back reference makes the closing tag repeat the opening name, so "[img]" is not ended by
    // "[/timg]". The address between the tags goes with them.
    static const std::regex picture(R"(\[(t?img[0-9]*)\][\s\S]*?\[/\1\])", std::regex::icase);
    // A link without a value shows its address, so that is kept as text. A link with a value needs
    // no rule here: the tags are removed below and its text remains.
    static const std::regex link(R"(\[url\]([\s\S]*?)\[/url\])", std::regex::icase);
    std::string text = body;
    // Peels nested quotes from the inside out until a pass changes nothing.
    // "[quote]a[quote]b[/quote]c[/quote]d" becomes "[quote]a c[/quote]d" and then " d". A blank
    // takes the place of each quote so that the words on both sides do not run together.
    for (std::string shorter; (shorter = std::regex_replace(text, innermostQuote, " ")) != text;) text = shorter;
    text = std::regex_replace(std::regex_replace(text, picture, " "), link, "$1");
    std::string untagged;
    size_t last = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), bodyTag()), end; m != end; ++m) {
        untagged += text.substr(last, size_t(m->position()) - last);
        last = size_t(m->position() + m->length());
        const std::string name = lowercase((*m)[2].str());
        // Items keep a bullet and list tags become a blank. Tags this forum knows disappear, and
        // unknown ones stay as text, as they do in renderedBody.
        if (name == "*") untagged += " \u2022 ";
        else if (name == "list") untagged += " ";
        else if (!readersTag(name) && name != "color" && !renderedTags().count(name)) untagged += m->str();
    }
    untagged += text.substr(last);
    std::string words;
    std::istringstream in(untagged);
    // Reading word by word drops leading blanks and turns runs of blanks and line ends into one
    // blank.
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    // Characters, not bytes: the limit counts what a reader sees.
    std::vector<size_t> starts;
    // Notes the byte at which each character starts. In UTF-8 the bytes that continue a character
    // have the top bits 10, so the others are the starts.
    for (size_t i = 0; i < words.size(); ++i)
        if ((static_cast<unsigned char>(words[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= limit) return words;
    // The first byte past the limit. The index is valid because the text has more than `limit`
    // characters here, and cutting there cannot split a character.
    const size_t limitAt = starts[limit];
    // The last blank before the limit, where a whole word ends.
    const size_t cut = words.rfind(' ', limitAt - 1);
    // The blank is used only when it lies past half the limit; otherwise one long word would leave
    // very little. With a limit of 10, "one two three" has a blank at 7, past 5, and gives "one
    // two..."; in "alpha beta gamma" the blank at 5 is not past 5, so the first ten characters are
    // kept and the result is "alpha beta...".
    std::string head = words.substr(0, cut != std::string::npos && cut > starts[limit / 2] ? cut : limitAt);
    while (!head.empty() && std::string(" ,.;:").find(head.back()) != std::string::npos) head.pop_back();
    // The dots come on top of the limit, so a shortened preview can be up to three characters
    // longer than `limit`.
    return head + "...";
}


// A data file; one with "extends" (a file beside it) is that file with this
// one's entries put over it ("config" key by key).
core::Value loadData(const std::string& name, int depth = 0) {
    // The name is taken relative to the directory of the forum data files.
    const std::string path = testsupport::FakeServer::fakesDir() + "/forum_data/" + name;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    // A file that cannot be opened, holds no valid JSON or is not an object fails the test. The
    // empty dictionary returned lets the constructor run to its end, giving a forum without
    // members or topics.
    if (!in || !parsed.ok() || !parsed->isDict()) {
        ADD_FAILURE() << "cannot read " << path;
        return core::Value::dict();
    }
    core::Value data = *parsed;
    const std::string parent = data["extends"].stringValue();
    if (parent.empty()) return data;
    // The depth limit ends files that extend one another in a circle, which would otherwise
    // recurse without end. A slash is refused because the parent has to lie in the same directory.
    // In both cases the file is used without its parent.
    if (depth > 4 || parent.find('/') != std::string::npos) {
        ADD_FAILURE() << "extends: a data file beside this one, at most five deep: " << parent;
        return data;
    }
    // The parent is complete, with its own parent merged in, before this file's entries are put
    // over it.
    core::Value merged = loadData(parent, depth + 1);
    for (const auto& [key, value] : data.entries()) {
        if (key == "extends") continue;
        if (key == "config" && value.isDict()) {
            // Only "config" is merged by key: a parent's {a: 1, b: 2} under {b: 3} gives {a: 1, b:
            // 3}. Any other entry replaces the parent's whole, so a file with its own "topics" has
            // none of the parent's.
            core::Value config = merged["config"];
            for (const auto& [k, v] : value.entries()) config.set(k, v);
            merged.set("config", config);
        } else {
            merged.set(key, value);
        }
    }
    return merged;
}

// Puts the number in place of "{n}": "General {n}" with 5 gives "General 5". The search goes on
// behind the number.
std::string withNumber(std::string text, const std::string& number) {
    for (auto at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + number.size()))
        text.replace(at, 3, number);
    return text;
}

// The plain topics that "generated_topics" asks for ({forum id: count}),
// numbered from 1, after the file's own.
std::vector<core::Value> generatedTopics(const core::Value& data) {
    std::vector<core::Value> topics = data["topics"].items();
    for (const auto& [forumID, count] : data["generated_topics"].entries()) {
        // The key of the JSON object is a text, so it is read as a number for the ids, while the
        // text itself goes into the title.
        const int64_t id = core::Value(forumID).integerValue();
        for (int64_t i = 1; i <= count.integerValue(); ++i) {
            char replyTime[32];
            // Days run from 1 to 28, so they exist in each month: topic 1 falls on the 2nd, topic
            // 27 on the 28th and topic 28 on the 1st again. The list is therefore not in order of
            // time.
            std::snprintf(replyTime, sizeof replyTime, "2024-03-%02dT10:00:00+00:00", int(1 + i % 28));
            // The id joins forum and number: topic 3 of forum 12 is 1200003. Ids of different
            // forums stay apart as long as a forum has fewer than 100000 generated topics. Topic 3
            // also has 111 replies (3 * 37), the author "user3" and is unread, as is each third
            // one; all of it follows from the number, so a test can expect exact values.
            topics.push_back(core::Value{{"topic_id", id * 100000 + i},
                                         {"forum_id", id},
                                         {"topic_title", "Topic " + std::to_string(i) + " of forum " + forumID},
                                         {"topic_author_name", "user" + std::to_string(i % 7)},
                                         {"short_content", "Preview of topic " + std::to_string(i)},
                                         {"reply_number", (i * 37) % 1200},
                                         {"last_reply_time", replyTime},
                                         {"new_post", i % 3 == 0}});
        }
    }
    return topics;
}

// The seconds before the start that "now" or "now-2d3h" names; nothing for
// another text.
std::optional<int64_t> secondsAgo(const std::string& text) {
    // Both moments are counted from the same start, so their difference is the age alone, without
    // the time the test has been running. Blanks inside are removed first, so "now - 2h" is
    // understood as well. An absolute date has no age here and gives nothing.
    const auto now = relativeMoment("now");
    const auto then = relativeMoment(core::text::replaceAll(trimmed(text), " ", ""));
    if (!then) return std::nullopt;
    return int64_t(*now - *then);
}

// Adds the posts that a topic's "generated_posts" asks for, after its own:
// {"count": n, "authors": [names, taken in turn], "texts": [texts, in turn;
// "{n}" is the post's number in the topic; a text may be a whole post
// record], "deleted": [numbers of posts marked deleted], "until": a time}.
// Their times run evenly from the topic's last own post to "until" ("now").
void generatePosts(std::vector<core::Value>& topics) {
    for (core::Value& topic : topics) {
        // Taken out as a value before the topic is changed by the set at the end of the loop.
        const core::Value spec = topic["generated_posts"];
        if (spec.empty()) continue;
        std::vector<core::Value> posts = topic["posts"].items();
        const int64_t count = spec["count"].integerValue();
        // A missing or empty list is replaced by one entry, since the posts pick from it with a
        // remainder and the list's size must not be 0.
        const std::vector<core::Value> authors =
            spec["authors"].empty() ? std::vector<core::Value>{core::Value("demo")} : spec["authors"].items();
        const std::vector<core::Value> texts =
            spec["texts"].empty() ? std::vector<core::Value>{core::Value("{n}")} : spec["texts"].items();
        // The numbers count from 1 over the whole topic, the file's own posts included.
        std::set<int64_t> deleted;
        for (const core::Value& n : spec["deleted"].items()) deleted.insert(n.integerValue());
        // The age in seconds of the last own post. It stays empty when the topic has no posts or
        // the last one has an absolute date, and is then chosen below.
        std::optional<int64_t> since =
            posts.empty() ? std::nullopt : secondsAgo(posts.back()["post_time"].stringValue());
        const int64_t until =
            secondsAgo(spec.has("until") ? spec["until"].stringValue() : std::string("now")).value_or(0);
        // Without a usable own post the new ones lie an hour apart, ending at "until".
        if (!since) since = until + count * 3600;
        // Post ids are the topic's id times 10000 plus the post's index: in topic 12 with two own
        // posts the first generated one is 120002. Within the first 10000 posts the ids of two
        // topics do not meet.
        const int64_t firstID = topic["topic_id"].integerValue() * 10000;
        const int64_t own = int64_t(posts.size());
        for (int64_t i = 0; i < count; ++i) {
            // Steps evenly from the age `since` to the age `until`. With 7200, 0 and four posts
            // the ages are 5400, 3600, 1800 and 0, so the last post falls exactly on "until" and
            // none repeats the time of the own post. With a count of 0 the loop does not run and
            // nothing is divided.
            const int64_t ago = int64_t(double(*since) - double(*since - until) * double(i + 1) / double(count));
            const std::string number = std::to_string(own + i + 1);
            const core::Value& text = texts[size_t(i) % texts.size()];
            const core::Value made = text.isDict() ? text : core::Value{{"post_content", text}};
            // The number is put in through the JSON text, so "{n}" works in each field of a post
            // record, not just in its body.
            auto post = json::parse(core::text::replaceAll(json::toJson(made), "{n}", number));
            if (!post.ok()) {
                ADD_FAILURE() << "generated_posts: a text that is no post: " << json::toJson(text);
                continue;
            }
            // An author in the text's own record wins; the list fills in when there is none.
            if ((*post)["author"].stringValue().empty()) post->set("author", authors[size_t(i) % authors.size()]);
            post->set("post_id", firstID + own + i);
            // The age is not let below zero, because relativeMoment does not read a second minus
            // sign.
            post->set("post_time", "now-" + std::to_string(std::max<int64_t>(0, ago)) + "s");
            if (deleted.count(own + i + 1)) post->set("is_deleted", true);
            posts.push_back(*post);
        }
        topic.set("posts", core::Value(posts));
    }
}

// Numbers the attachments that have no id, from 9001 on.
void numberAttachments(std::vector<core::Value>& topics) {
    // Raised before use, so the first number given is 9001. The count runs on over all topics,
    // which keeps the given ids different from one another.
    int64_t next = 9000;
    for (core::Value& topic : topics) {
        // find gives access to the stored list, so the ids are written into the topic itself. The
        // null checks skip topics without posts and posts without attachments.
        core::Value* posts = topic.find("posts");
        for (size_t i = 0; posts && i < posts->size(); ++i) {
            core::Value* attachments = posts->at(i)->find("attachments");
            for (size_t j = 0; attachments && j < attachments->size(); ++j)
                if (!(*attachments)[j].has("attachment_id")) attachments->at(j)->set("attachment_id", ++next);
        }
    }
}

// A title or name as one piece of a web address: blanks become "-",
// everything but letters, digits and "-._~" is percent-encoded.
std::string addressPiece(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte is taken as unsigned: std::isalnum must not be given a negative value, and the
    // shift below needs 0 to 255 to index the sixteen hex digits.
    for (unsigned char c : text) {
        // Blanks are changed before the test, so they pass as "-" and are not encoded. "Tea &
        // cake" gives "Tea-%26-cake".
        if (c == ' ') c = '-';
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The web addresses of a forum system's own pages and files (topic, post,
// board, attachment, thumbnail), by the prefix of the config's version.
const std::vector<std::string>* addressGrammar(const std::string& version) {
    // The version's beginning is compared with the prefixes in this order and the first match
    // decides. Two different prefixes lead to "smf".
    static const std::vector<std::pair<std::string, std::string>> prefixes = {
        {"dz", "dz"}, {"ip", "ip"}, {"sm-2", "smf"}, {"pb", "pb"}, {"vb", "vb"},   {"sm20", "smf"},
        {"xf", "xf"}, {"mb", "mb"}, {"kn", "kn"},    {"bb", "bb"}, {"yk", "yk"}, {"pr", "pr"}};
    // The five patterns stand in the order topic, post, board, attachment, thumbnail; webAddress
    // picks one by its position, so a new system needs all five in that order. {t}, {p}, {f} and
    // {a} are the ids of topic, post, board and attachment, {slug}, {name} and {file} texts made
    // by addressPiece.
    static const std::map<std::string, std::vector<std::string>> grammars = {
        {"vb",
         {"showthread.php?t={t}", "showpost.php?p={p}", "forumdisplay.php?f={f}", "attachment.php?attachmentid={a}",
          "attachment.php?attachmentid={a}&thumb=1"}},
        {"pb",
         {"viewtopic.php?t={t}", "viewtopic.php?p={p}#p{p}", "viewforum.php?f={f}", "download/file.php?id={a}",
          "download/file.php?id={a}&t=1"}},
        {"ip",
         {"index.php?/topic/{t}-{slug}", "index.php?/topic/{t}-{slug}/page__view__findpost__p__{p}",
          "index.php?/forum/{f}-{name}", "index.php?app=core&module=attach&section=attach&attach_id={a}",
          "index.php?app=core&module=attach&section=attach&attach_id={a}&thumb=1"}},
        {"smf",
         {"index.php?topic={t}", "index.php?topic={t}.msg{p}#msg{p}", "index.php?board={f}.0",
          "index.php?action=dlattach;topic={t}.0;attach={a}", "index.php?action=dlattach;topic={t}.0;attach={a};image"}},
        {"xf",
         {"index.php?threads/{slug}.{t}/", "index.php?threads/{slug}.{t}/#post-{p}", "index.php?forums/{name}.{f}/",
          "index.php?attachments/{file}.{a}/", "index.php?attachments/{file}.{a}/?thumb=1"}},
        {"mb",
         {"showthread.php?tid={t}", "showthread.php?tid={t}&pid={p}#pid{p}", "forumdisplay.php?fid={f}",
          "attachment.php?aid={a}", "attachment.php?thumbnail={a}"}},
    };
    for (const auto& [prefix, system] : prefixes) {
        if (version.rfind(prefix, 0) != 0) continue;
        auto it = grammars.find(system);
        // A system whose prefix is known but which has no patterns gives null, like an unknown
        // version. withAddresses then leaves its placeholders as written.
        return it == grammars.end() ? nullptr : &it->second;
    }
    return nullptr;
}

// The forum tree with the nodes "generated_forums" asks for ({"count": n,
// "depth": d}) after the file's own: the first d nodes one chain, every later
// node under one spread over the tree or, every tenth, at the top; every
// seventh above the last level a category. Names in turn from several
// scripts, some empty; ids from 100001.
core::Value withGeneratedForums(const core::Value& data) {
    // One literal is split in two where a letter that is also a hex digit follows an escape: a hex
    // escape in C++ takes in as many hex digits as follow, so the letter would become part of the
    // number.
    static const char* const names[] = {
        "General {n}",  "general chat {n}", "\xC3\x96tzi {n}", "\xC3\x89" "clair {n}",
        "\xD0\xA4\xD0\xBE\xD1\x80\xD1\x83\xD0\xBC {n}",
        "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC {n}",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E {n}", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 {n}",
        "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA {n}",
        "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 {n}", "{n} numbers", "", "  ",
        "\xC4\xB1stanbul {n}", "_under {n}", "zebra {n}"};
    const core::Value spec = data["generated_forums"];
    core::Value roots = data["forums"].isArray() ? data["forums"] : core::Value::array();
    if (spec.isNull()) return roots;
    const int64_t count = spec["count"].integerValue();
    // A depth below 1, or none given, counts as 1, which makes all generated nodes top nodes.
    const int64_t depth = std::max<int64_t>(1, spec["depth"].integerValue());
    // The nodes are kept in a flat list and point to their children by index. Indexes stay right
    // when the vector grows and moves its elements; pointers would not.
    struct Made {
        core::Value record;
        int64_t level = 0;
        std::vector<size_t> children;
    };
    std::vector<Made> made;
    // `parents` holds the nodes that may still take children, which are those above the last
    // level; `tops` holds the roots.
    std::vector<size_t> tops, parents;
    const size_t nameCount = sizeof names / sizeof names[0];
    for (int64_t n = 1; n <= count; ++n) {
        Made m;
        // Names are picked by n modulo 16, so node 1 takes the second name and becomes "general
        // chat 1". Each fourth node is unread.
        m.record = core::Value{{"forum_id", 100000 + n},
                               {"forum_name", withNumber(names[size_t(n) % nameCount], std::to_string(n))},
                               {"new_post", n % 4 == 0}};
        std::optional<size_t> parent;
        // The first `depth` nodes hang under one another, so the asked depth is reached however
        // the rest falls. With depth 3, nodes 1 to 3 form the chain; node 4 then has nodes 1 and 2
        // to choose from, 4 * 7919 is even, and it goes under node 1. The choice depends on n
        // alone, so the tree is the same in each run.
        if (n <= depth)
            parent = made.empty() ? std::nullopt : std::optional<size_t>(made.size() - 1);
        else if (n % 10 != 0 && !parents.empty())
            parent = parents[size_t((n * 7919) % int64_t(parents.size()))];
        m.level = parent ? made[*parent].level + 1 : 1;
        const size_t at = made.size();
        if (parent)
            made[*parent].children.push_back(at);
        else
            tops.push_back(at);
        // A node on the last level is not offered as a parent, which keeps the tree from growing
        // deeper than asked.
        if (m.level < depth) {
            parents.push_back(at);
            if (n % 7 == 0) m.record.set("sub_only", true);
        }
        made.push_back(std::move(m));
    }
    // Children are made after their parent: build the records from the last up.
    for (size_t i = made.size(); i-- > 0;) {
        // A node's children have higher indexes and are finished by now, so their records already
        // hold their own children when they are nested here.
        if (made[i].children.empty()) continue;
        core::Value child = core::Value::array();
        for (size_t c : made[i].children) child.push(made[c].record);
        made[i].record.set("child", child);
    }
    for (size_t t : tops) roots.push(made[t].record);
    return roots;
}

// A parameter as the fake's log shows it: base64 as {"base64": text}, dates
// as {"date": text}.
core::Value loggable(const core::Value& v) {
    // The log is written as JSON, which has no type for bytes or dates, so both are wrapped in a
    // one-key object that names the type. Lists and dictionaries are walked down to their values.
    if (v.isData()) return core::Value{{"base64", v.bytes()}};
    if (v.isDate()) return core::Value{{"date", recorded::RecordedForum::connectorDate(v.dateValue())}};
    if (v.isArray()) {
        core::Value out = core::Value::array();
        for (const auto& item : v.items()) out.push(loggable(item));
        return out;
    }
    if (v.isDict()) {
        core::Value out = core::Value::dict();
        for (const auto& [key, item] : v.entries()) out.set(key, loggable(item));
        return out;
    }
    return v;
}

// The moderation queues' records that the data's "queue_fill" asks for
// ({"topics", "deleted_topics", "posts", "deleted_posts", "reports": counts,
// "forums": ids}): waiting and deleted topics, unapproved and deleted posts
// (in topics of their own) and reported posts with their reports, over the
// forums in runs of three, one minute apart, newest first.
void fillQueues(core::Value& data, std::vector<core::Value>& topics) {
    const core::Value fill = data["queue_fill"];
    if (!fill.isDict()) return;
    static const char* const authors[] = {"alice", "bob", "carol", "dave", "erin"};
    std::vector<int64_t> forums;
    for (const core::Value& id : fill["forums"].items()) forums.push_back(id.integerValue());
    // Without "forums" three ids are assumed. A list that is present but empty gets one id,
    // because the forum is picked with a remainder by the list's size.
    if (!fill.has("forums")) forums = {30, 31, 32};
    if (forums.empty()) forums.push_back(30);
    core::Value reports = data["reports"].isArray() ? data["reports"] : core::Value::array();
    // New ids start above the highest one in use, and not below these two values, so generated
    // records do not take the id of a record from the file. This is why generated posts must be in
    // the topics before this function runs.
    int64_t nextTopic = 50000, nextPost = 500000, minute = 0;
    for (const core::Value& topic : topics) {
        nextTopic = std::max(nextTopic, topic["topic_id"].integerValue());
        for (const core::Value& post : topic["posts"].items()) nextPost = std::max(nextPost, post["post_id"].integerValue());
    }
    ++nextTopic;
    ++nextPost;
    // `minute` is raised with each post made, so a post made later is a minute older and the
    // queue's order follows the order of creation. The flags are put over the fields just set.
    auto newPost = [&](const std::string& author, const std::string& text, const core::Value& flags) {
        core::Value post{{"post_id", nextPost++},
                         {"author", author},
                         {"post_time", "now-" + std::to_string(++minute) + "m"},
                         {"post_content", text}};
        for (const auto& [key, v] : flags.entries()) post.set(key, v);
        return post;
    };
    auto newTopic = [&](int64_t index, const std::string& title, const core::Value& flags, std::vector<core::Value> posts) {
        // Three topics in a row share a forum: with forums 30, 31 and 32 the indexes 0 to 2 go to
        // 30, 3 to 5 to 31, 6 to 8 to 32, and 9 is back at 30.
        core::Value topic{{"topic_id", nextTopic++},
                          {"forum_id", forums[size_t((index / 3) % int64_t(forums.size()))]},
                          {"topic_title", title},
                          {"posts", core::Value(std::move(posts))}};
        for (const auto& [key, v] : flags.entries()) topic.set(key, v);
        topics.push_back(topic);
    };
    auto author = [&](int64_t i) { return std::string(authors[size_t(i) % (sizeof authors / sizeof authors[0])]); };
    // `key` names both the count in "queue_fill" and the queue; `flag` and `value` are what puts a
    // record into it. An empty flag, used for the reports, marks nothing.
    struct Kind {
        const char *key, *title, *flag;
        bool value;
    };
    // Here the topic itself carries the flag and has one ordinary post, which gives the queue its
    // author, time and preview.
    for (const Kind& k : {Kind{"topics", "Waiting topic", "is_approved", false}, Kind{"deleted_topics", "Deleted topic", "is_deleted", true}}) {
        for (int64_t i = 0; i < fill[k.key].integerValue(); ++i) {
            const std::string title = std::string(k.title) + " " + std::to_string(i + 1);
            newTopic(i, title, core::Value{{k.flag, k.value}},
                     {newPost(author(i), title + ", its first post.", core::Value::dict())});
        }
    }
    for (const Kind& k : {Kind{"posts", "Waiting post", "is_approved", false}, Kind{"deleted_posts", "Deleted post", "is_deleted", true},
                          Kind{"reports", "Reported post", "", false}}) {
        const std::string lower = lowercase(k.title);
        for (int64_t i = 0; i < fill[k.key].integerValue(); ++i) {
            const std::string n = std::to_string(i + 1);
            core::Value opener = newPost(author(i), "The topic of " + lower + " " + n + ".", core::Value::dict());
            // The topic opens with an ordinary post and the second one is the post for the queue.
            // Its author is two names further on, so the first topic is opened by alice and its
            // queued post is carol's.
            core::Value post = newPost(author(i + 2), std::string(k.title) + " " + n + ": its text.",
                                       *k.flag ? core::Value{{k.flag, k.value}} : core::Value::dict());
            // A report is a record of its own that refers to the post by id; reportedPosts joins
            // the two again.
            if (std::string(k.key) == "reports")
                reports.push(core::Value{{"post_id", post["post_id"].stringValue()}, {"reason", "Report " + n}});
            newTopic(i, "Topic of " + lower + " " + n, core::Value::dict(), {opener, post});
        }
    }
    // Written back even when no reports were asked for, so "reports" is a list from here on.
    data.set("reports", reports);
}

// The conversations "conversation_sets" asks for, after the file's own:
// {"conv_id", "title", "participants", "count" (messages, written in turn by
// the participants, seven minutes apart), "texts" ("{n}": the message's
// number), "unread_for", "closed", "can_invite", "age_minutes"}.
void generateConversations(core::Value& data) {
    core::Value all = data["conversations"].isArray() ? data["conversations"] : core::Value::array();
    for (const core::Value& spec : data["conversation_sets"].items()) {
        const int64_t count = spec.has("count") ? spec["count"].integerValue() : 1;
        // An empty list of people or texts is replaced by one entry, because the messages pick
        // from both with a remainder.
        const core::Value people = spec["participants"].empty() ? core::Value::array({core::Value("demo")}) : spec["participants"];
        const core::Value texts = spec["texts"].empty() ? core::Value::array({core::Value("Message {n}.")}) : spec["texts"];
        core::Value messages = core::Value::array();
        // Ages fall toward the end: three messages are 21, 14 and 7 minutes old plus
        // "age_minutes", so the list runs from oldest to newest and the last message is the one
        // that dates the conversation.
        for (int64_t i = 0; i < count; ++i)
            messages.push(core::Value{
                {"msg_id", i + 1},
                {"from", people[size_t(i) % people.size()]},
                {"body", core::text::replaceAll(texts[size_t(i) % texts.size()].stringValue(), "{n}", std::to_string(i + 1))},
                {"time", "now-" + std::to_string((count - i) * 7 + spec["age_minutes"].integerValue()) + "m"}});
        core::Value conv{{"conv_id", spec["conv_id"]},
                         {"title", spec.has("title") ? spec["title"] : core::Value("Conversation")},
                         {"participants", people},
                         {"messages", messages},
                         {"unread_for", spec["unread_for"].isArray() ? spec["unread_for"] : core::Value::array()},
                         {"closed", truthy(spec["closed"])}};
        if (spec.has("can_invite")) conv.set("can_invite", truthy(spec["can_invite"]));
        all.push(conv);
    }
    data.set("conversations", all);
}

// An uploaded form as the upload script reads it: text fields by name, the
// files in order (their bytes as sent, and unpacked when the part says
// "Content-Encoding: gzip"), and what is wrong in the body's make-up, by the
// names Python's email package gives its defects. `error` names a body that
// holds no form at all.
struct UploadedFile {
    // `raw` holds the bytes as sent and `data` the unpacked ones. They are equal for a part that
    // is not packed, so a reader of the file's content uses `data` without asking.
    std::string field, filename, disposition, contentType, contentEncoding, raw, data;
};
struct UploadedForm {
    // By name, so a field sent twice keeps its last value. Files are a list instead, because their
    // order and repeated names matter.
    std::map<std::string, std::string> fields;
    std::vector<UploadedFile> files;
    std::string boundary;
    std::vector<std::string> defects;
    std::string error;
};

// The parameter `name` of a header value ("form-data; name=\"x\""), quoted or not.
std::optional<std::string> headerParam(const std::string& value, const std::string& name) {
    // Cuts the value at semicolons and compares each name in lower case, so `name` must be given
    // in lower case. For form-data; name="x"; filename="a.jpg" and the name "filename" it returns
    // a.jpg; the first piece has no "=" and is passed over.
    std::istringstream pieces(value);
    for (std::string piece; std::getline(pieces, piece, ';');) {
        const std::string p = trimmed(piece);
        const auto eq = p.find('=');
        if (eq == std::string::npos || lowercase(trimmed(p.substr(0, eq))) != name) continue;
        std::string v = trimmed(p.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

// Nothing when the body is not sent as multipart/form-data.
std::optional<UploadedForm> readUpload(const std::string& contentType, const std::string& body) {
    // The type may go on with parameters, so just its beginning is compared. Nothing returned
    // means another kind of body; a form that cannot be read comes back with `error` set.
    if (lowercase(contentType).rfind("multipart/form-data", 0) != 0) return std::nullopt;
    UploadedForm form;
    form.boundary = headerParam(contentType, "boundary").value_or("");
    if (form.boundary.empty()) {
        form.error = "the body holds no parts";
        return form;
    }
    const std::string delimiter = "--" + form.boundary;
    // The first delimiter stands at the very start or at the start of a later line. Text in front
    // of it is skipped, as multipart bodies may have a preamble.
    size_t at = body.rfind(delimiter + "\r\n", 0) == 0 ? 0 : body.find("\r\n" + delimiter + "\r\n");
    if (at == std::string::npos) {
        form.defects.push_back("StartBoundaryNotFoundDefect");
        form.error = "the body holds no parts";
        return form;
    }
    // A match inside the body begins with the line end before the delimiter; those two bytes are
    // passed first. After the next line `at` is the first byte of the first part's headers.
    if (at != 0) at += 2;
    at += delimiter.size() + 2;
    bool closed = false;
    while (at <= body.size()) {
        // The line end before a delimiter belongs to the delimiter, so it is part of the search
        // and stays out of the file's bytes. A file that itself ends in a line end keeps that one.
        const size_t next = body.find("\r\n" + delimiter, at);
        const std::string part = body.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const size_t split = part.find("\r\n\r\n");
        // Without the blank line the whole part is read as headers and its data is empty. The
        // defect is noted and reading goes on, in contrast to `error`, which ends it.
        if (split == std::string::npos) form.defects.push_back("MissingHeaderBodySeparatorDefect");
        const std::string head = split == std::string::npos ? part : part.substr(0, split);
        std::map<std::string, std::string> headers;
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            // std::getline cuts at the line feed and leaves the carriage return of the pair
            // behind.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                form.defects.push_back("InvalidHeaderDefect");
                continue;
            }
            // Header names are stored in lower case, since their case carries no meaning; the
            // lookups below use lower case names.
            headers[lowercase(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
        }
        const std::string data = split == std::string::npos ? "" : part.substr(split + 4);
        const std::string disposition = headers["content-disposition"];
        const std::string name = headerParam(disposition, "name").value_or("");
        // A "filename" parameter makes a part a file, even an empty one; a part without it is a
        // text field.
        if (const auto filename = headerParam(disposition, "filename")) {
            UploadedFile file{name, *filename, disposition, headers["content-type"], headers["content-encoding"],
                              data, data};
            if (lowercase(file.contentEncoding).find("gzip") != std::string::npos) {
                // A part that claims to be gzip but cannot be unpacked makes the whole upload
                // unreadable, and the form is returned at once with the parts read so far.
                auto unpacked = crypto::gzipDecompress(data);
                if (!unpacked.ok()) {
                    form.error = "the file " + *filename + " is no gzip stream";
                    return form;
                }
                file.data = *unpacked;
            }
            form.files.push_back(std::move(file));
        } else {
            form.fields[name] = data;
        }
        if (next == std::string::npos) break;
        // Behind the delimiter come either "--", which ends the form, or a line end and the next
        // part. Anything else is noted as a defect, and reading still goes on two bytes later.
        at = next + 2 + delimiter.size();
        if (body.compare(at, 2, "--") == 0) {
            closed = true;
            break;
        }
        if (body.compare(at, 2, "\r\n") != 0) form.defects.push_back("InvalidMultipartContentTransferEncodingDefect");
        at += 2;
    }
    // A body that stops after a part, without the final delimiter, is read in full and marked.
    if (!closed) form.defects.push_back("CloseBoundaryNotFoundDefect");
    return form;
}

// An upload as the fake's log shows it: its method, boundary, defects, the
// form (fields, and the files with their bytes in base64) and the whole body
// in base64.
core::Value loggableUpload(const recorded::Call& call) {
    // The whole body is logged before the form is read, so a test can look at the bytes of an
    // upload that could not be parsed.
    core::Value entry{{"kind", "upload"}, {"body_b64", crypto::base64Encode(call.body)}};
    const std::optional<UploadedForm> form = readUpload(call.contentType, call.body);
    if (!form || !form->error.empty()) {
        entry.set("error", "upload: " + (form ? form->error : std::string("not multipart/form-data")));
        return entry;
    }
    core::Value fields = core::Value::dict();
    for (const auto& [name, text] : form->fields) fields.set(name, text);
    core::Value files = core::Value::array();
    for (const UploadedFile& f : form->files) {
        // An absent header and an empty one both read as "", and are logged as null.
        auto orNull = [](const std::string& text) { return text.empty() ? core::Value() : core::Value(text); };
        // "size" and "data_b64" describe the unpacked file. "raw_gzip" looks at the bytes as sent,
        // 1F 8B being the first two of each gzip stream, and so tells whether the file was packed
        // whatever its header says.
        files.push(core::Value{{"field", f.field},
                               {"filename", f.filename},
                               {"disposition", f.disposition},
                               {"content_type", orNull(f.contentType)},
                               {"content_encoding", orNull(f.contentEncoding)},
                               {"size", int64_t(f.data.size())},
                               {"data_b64", crypto::base64Encode(f.data)},
                               {"raw_gzip", f.raw.rfind("\x1f\x8b", 0) == 0}});
    }
    core::Value defects = core::Value::array();
    for (const std::string& d : form->defects) defects.push(core::Value(d));
    entry.set("method", call.method);
    entry.set("boundary", form->boundary);
    entry.set("defects", defects);
    entry.set("upload", core::Value{{"fields", fields}, {"files", files}});
    return entry;
}

// A forum address not given before in this process.
std::string newForumAddress() {
    // Counted up atomically, so forums made on different threads get different addresses too. The
    // first is "forum1".
    static std::atomic<int> made{0};
    return "http://forum" + std::to_string(++made) + ".test/";
}

}  // namespace

core::Value wireValue(const core::Value& value, const std::string& forumURL) {
    // Tags are looked at first and on each level, so one value deep inside an answer can have its
    // type set while the rest keeps its JSON type. In contrast to record there is no table here:
    // texts stay plain strings.
    if (auto f = forced(value, forumURL)) return *f;
    if (value.isDict()) {
        core::Value out = core::Value::dict();
        // Null members are left out. In a list, below, they are dropped as well, so the items
        // after one move up.
        for (const auto& [key, v] : value.entries())
            if (!v.isNull()) out.set(key, wireValue(v, forumURL));
        return out;
    }
    if (value.isArray()) {
        core::Value out = core::Value::array();
        for (const auto& v : value.items())
            if (!v.isNull()) out.push(wireValue(v, forumURL));
        return out;
    }
    if (value.isString()) return core::Value(forumText(value, forumURL));
    return value;
}

struct DataForum::State {
    // Guards the data that handlers change while calls may arrive on several threads. userOf,
    // userNamed, config, membersOnly and what builds on them (readRefusal, moderatorRefusal,
    // passwordMatches) lock it for themselves; calling one while holding it would lock a thread
    // against itself.
    std::mutex mutex;
    std::string url;
    // The merged data file. Config, members, reports, messages and conversations are read from
    // here, whereas forums and topics are worked on in the two members below, which include the
    // generated ones.
    core::Value data;
    core::Value originalConfig;       // the file's config, for a "reset"
    core::Value forums;               // the tree, generated nodes included
    std::vector<core::Value> topics;  // the file's topics and the generated ones
    // One member can have several tokens, one per login. Logging out ends them all together.
    std::map<std::string, core::Value> sessions;  // cookie token -> user record
    std::set<std::string> modSessions;            // tokens whose moderator login passed
    int nextSession = 0;
    std::string messagesKey;  // the settings and member the generated boxes were made for
    std::set<std::string> handled;                       // the methods answered here
    std::map<std::string, recorded::Answer> standing;     // scripted for every call ("times": 0) until cleared
    // Member marks, by user name (and forum id).
    std::set<std::pair<std::string, std::string>> subscribed, unsubscribed;
    std::set<std::string> allRead;
    std::set<std::pair<std::string, std::string>> readTopics;  // user name, topic id
    std::map<std::string, std::string> gates;  // a scripted hold's gate -> its method
    std::map<std::string, int64_t> banned;     // user name -> the last m_ban_user mode
    int64_t lastAttachment = 1000;             // the id of the last upload_attach answered
    std::map<std::pair<std::string, std::string>, bool> topicMarks;  // user name, topic id -> subscribed
    core::Value settings = core::Value::dict();  // the control's "settings": latest_lists, subscribed, hold_pictures
    bool servesPictures = false;                  // DataForum::servePictures was called
    std::vector<std::string> picturesAsked;       // paths of the post pictures (images/) served
    // Post pictures wait here while "hold_pictures" is set, until "release" of the gate "pictures".
    std::shared_ptr<testsupport::Door> picturesGate = std::make_shared<testsupport::Door>();
    // Lets the held pictures go; the next ones held wait at a new gate. Under the lock.
    void openPicturesGate() {
        picturesGate->open();
        picturesGate = std::make_shared<testsupport::Door>();
    }
    // A member's changes of the Favorites records of one kind: ids
    // unsubscribed, modes chosen, and the Latest lists' topics subscribed (in
    // the order subscribed).
    struct SubscribedChanges {
        // Checked against the generated records. Subscriptions of the file's own topics and forums
        // are kept in topicMarks, subscribed and unsubscribed instead; `modes` serves both sorts.
        std::set<std::string> gone;
        std::map<std::string, int64_t> modes;
        std::vector<std::string> added;
    };
    std::map<std::pair<std::string, std::string>, SubscribedChanges> subscribedChanges;  // user name, kind

    std::string cookieName() const {
        const std::string name = data["session_cookie"].stringValue();
        return name.empty() ? "zbsid" : name;
    }
    std::string tokenOf(const recorded::Call& call) const {
        // With the default name, the cookie text "a=1; zbsid=session2" gives "session2". The "="
        // is part of the prefix, so a cookie whose name merely starts the same is not taken. If
        // the name comes twice the last value counts.
        const std::string prefix = cookieName() + "=";
        std::string token;
        std::istringstream parts(call.cookie);
        for (std::string part; std::getline(parts, part, ';');) {
            const auto start = part.find_first_not_of(' ');
            if (start != std::string::npos && part.compare(start, prefix.size(), prefix) == 0)
                token = part.substr(start + prefix.size());
        }
        return token;
    }
    // The user of the call's session cookie (nothing for a guest).
    core::Value userOf(const recorded::Call& call) {
        const std::string token = tokenOf(call);
        std::lock_guard<std::mutex> lock(mutex);
        // A call without the cookie has an empty token, which no login stores, so it is a guest's.
        // The same goes for a token whose session was ended by logout_user or a "reset".
        auto it = sessions.find(token);
        return it == sessions.end() ? core::Value() : it->second;
    }
    core::Value userNamed(const std::string& name) {
        // The locking form of memberNamed, for callers that do not hold the mutex yet. Inside a
        // locked section memberNamed has to be used.
        std::lock_guard<std::mutex> lock(mutex);
        return memberNamed(name);
    }
    // The member of that name (any case), or nothing. Under the lock.
    core::Value memberNamed(const std::string& name) const {
        // Names are compared without regard to ASCII case, and the first match is taken, so two
        // members whose names differ in case alone cannot both be reached.
        for (const auto& user : data["users"].items())
            if (lowercase(user["username"].stringValue()) == lowercase(name)) return user;
        return {};
    }
    core::Value config() {
        std::lock_guard<std::mutex> lock(mutex);
        return data["config"];
    }
    bool membersOnly() {
        std::lock_guard<std::mutex> lock(mutex);
        // The file's own "members_only" decides when present. Otherwise the config's "guest_okay"
        // does, and a config that says nothing counts as 1, so guests may read.
        if (data.has("members_only")) return truthy(data["members_only"]);
        const core::Value guests = data["config"]["guest_okay"];
        return !truthy(guests.isNull() ? core::Value(int64_t(1)) : guests);
    }
    bool passwordMatches(const core::Value& user, const std::string& sent) {
        // The data files used in process keep plain passwords.
        EXPECT_FALSE(truthy(config()["support_md5"])) << "the in-process forum compares plain passwords";
        return sent == user["password"].stringValue();
    }

    // The answer of a member-only method to a guest.
    static recorded::Answer guestRefused() {
        return recorded::Answer::faultOf(20, "No privilege: please log in to view this forum.");
    }
    static recorded::Answer answer(core::Value v, const core::Value& user) {
        // loggedIn is set from the user given, so a handler passes the caller even where its
        // answer does not depend on him, and a null value where the answer goes to nobody logged
        // in.
        recorded::Answer a = recorded::Answer::of(std::move(v));
        a.loggedIn = !user.isNull();
        return a;
    }
    // A refusal of the methods that read the forum: members only on a forum
    // of members.
    std::optional<recorded::Answer> readRefusal(const core::Value& user) {
        if (user.isNull() && membersOnly()) return guestRefused();
        return std::nullopt;
    }

    recorded::Answer login(const recorded::Call& call, const std::string& resultKey) {
        // login and authorize_user share this method and differ in the key of the result. Both
        // send the name first and the password second, as text or as base64 data.
        const std::string name = textOf(call.every[0]);
        const core::Value user = name.empty() ? core::Value() : userNamed(name);
        if (user.isNull() || !passwordMatches(user, textOf(call.every[1]))) {
            core::Value refused{{resultKey, false}};
            const core::Value text = data.has("login_refused_text") ? data["login_refused_text"]
                                                                    : core::Value("Invalid user name or password.");
            // An empty "login_refused_text" in the file sends the refusal without a text; without
            // that key the usual sentence is sent.
            if (!text.stringValue().empty()) refused.set("result_text", text);
            return answer(record("login", refused, url), core::Value());
        }
        std::string token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The counter makes each token new, so an older session of the same member stays valid
            // beside this one.
            token = "session" + std::to_string(++nextSession);
            sessions[token] = user;
        }
        const std::string userName = user["username"].stringValue();
        // The answer is built in layers, a later one winning: these fields from the member's
        // record, then the file's "login_defaults", then the member's own "login". A file can thus
        // give rights to everybody and take one away from a single member.
        core::Value out{{resultKey, true},
                        {"user_id", user["user_id"]},
                        {"username", userName},
                        {"display_name", user.has("display_name") ? user["display_name"] : core::Value(userName)},
                        {"post_count", user["post_count"]}};
        if (const std::string icon = avatarOf(user); !icon.empty()) out.set("icon_url", icon);
        for (const auto& [key, v] : data["login_defaults"].entries()) out.set(key, v);
        for (const auto& [key, v] : user["login"].entries()) out.set(key, v);
        // record types the fields, for example the names as base64 and the rights as Booleans; the
        // result key goes through with the Boolean it has.
        recorded::Answer a = answer(record("login", out, url), user);
        // The token reaches the client in this cookie, and tokenOf finds it again in later calls.
        a.setCookie = cookieName() + "=" + token + "; path=/; HttpOnly";
        return a;
    }

    // Accepted for the logged-in moderator whose password matches; later
    // moderation calls of that session pass.
    recorded::Answer loginMod(const recorded::Call& call) {
        // The lookups and the password check come before the lock because they take it themselves.
        const core::Value caller = userOf(call);
        const std::string name = textOf(call.every[0]);
        const core::Value user = name.empty() ? core::Value() : userNamed(name);
        // Four things are needed: a known name, a logged-in caller who is that same member, the
        // right password and the "moderator" mark. A moderator's name and password sent from
        // another member's session are refused.
        const bool ok = !user.isNull() && !caller.isNull() && user["username"] == caller["username"] &&
                        passwordMatches(user, textOf(call.every[1])) && truthy(user["moderator"]);
        if (!ok) return answer(core::Value{{"result", false}, {"result_text", core::Value::data("Moderator login failed.")}}, caller);
        std::lock_guard<std::mutex> lock(mutex);
        // The session is remembered, not the member, so a moderator who logs in again has to pass
        // login_mod again.
        modSessions.insert(tokenOf(call));
        return answer(core::Value{{"result", true}}, caller);
    }

    // Nothing when the caller may moderate, else the answer to send: a
    // session passes login_mod first, unless the file has
    // "mod_login_required": false (then any member marked "moderator" acts).
    std::optional<recorded::Answer> moderatorRefusal(const recorded::Call& call, const core::Value& user) {
        if (user.isNull()) return guestRefused();
        // Without the entry login_mod is required, as it is with a true value. Only an explicit
        // false changes to the check of the member's mark.
        const core::Value required = data["mod_login_required"];
        if (required.isNull() || truthy(required)) {
            std::lock_guard<std::mutex> lock(mutex);
            // "is_login_mod" false tells the client that this session has not passed login_mod.
            // The refusals for other reasons that moderation calls send carry true there.
            if (!modSessions.count(tokenOf(call)))
                return answer(core::Value{{"result", false}, {"is_login_mod", false}}, user);
        } else if (!truthy(user["moderator"])) {
            return answer(core::Value{{"result", false},
                                      {"result_text", core::Value::data("You are not a moderator.")},
                                      {"is_login_mod", true}},
                          user);
        }
        return std::nullopt;
    }

    // The tree as a user sees it: nodes of members only left out for a
    // guest, each node's parent id, and the user's marks.
    core::Value tree(const core::Value& nodes, const core::Value& parentID, const core::Value& user) {
        core::Value out = core::Value::array();
        const std::string name = user["username"].stringValue();
        for (const auto& node : nodes.items()) {
            // Leaving a node out leaves out everything under it as well, since its children are
            // visited only further down.
            if (user.isNull() && truthy(node["members_only"])) continue;
            // The marks go into a copy. The stored tree is shared by all callers and must not take
            // on one member's view.
            core::Value copy = node;
            // A parent id written in the file wins over the real parent. The top nodes get the -1
            // that get_forum passes in.
            if (!copy.has("parent_id")) copy.set("parent_id", parentID);
            const core::Value children = tree(node["child"], node["forum_id"], user);
            // A node whose children were all hidden loses its "child" and looks like one that has
            // none.
            if (children.empty())
                copy.remove("child");
            else
                copy.set("child", children);
            if (!user.isNull()) {
                const auto key = std::make_pair(name, node["forum_id"].stringValue());
                // A change made in this run comes first, in either direction; without one the
                // file's own "is_subscribed" stays. New posts are hidden once the member marked
                // everything as read.
                if (subscribed.count(key)) copy.set("is_subscribed", true);
                else if (unsubscribed.count(key)) copy.set("is_subscribed", false);
                if (allRead.count(name)) copy.set("new_post", false);
            }
            out.push(copy);
        }
        return out;
    }

    static const core::Value* findForum(const core::Value& nodes, const std::string& id) {
        for (const auto& node : nodes.items()) {
            // Goes down the first branch before the next one and compares ids as text, so a number
            // and its text in the file are the same forum. The result points into the tree given,
            // or is null.
            if (node["forum_id"].stringValue() == id) return &node;
            if (const core::Value* found = findForum(node["child"], id)) return found;
        }
        return nullptr;
    }

    // The user's subscription of the forum made here: true, false, or nothing.
    core::Value forumMark(const core::Value& user, const std::string& forumID) const {
        const auto key = std::make_pair(user["username"].stringValue(), forumID);
        if (subscribed.count(key)) return true;
        if (unsubscribed.count(key)) return false;
        return {};
    }

    static std::string topicKind(const core::Value& topic) {
        // An announcement that is also sticky counts as an announcement, so a topic is in exactly
        // one of the three lists. "" is an ordinary topic and equals the mode of a call that sends
        // none.
        if (truthy(topic["is_announcement"])) return "ANN";
        if (truthy(topic["is_sticky"])) return "TOP";
        return "";
    }

    // A topic as the lists send it: a topic made of posts completed from
    // them as a forum does (author, first and last post times, replies,
    // preview); what the record says itself wins.
    core::Value topicView(const core::Value& topic, const core::Value& user) const {
        core::Value out = core::Value::dict();
        // Everything derived from the posts is set first, and the record's own entries are laid
        // over it afterwards. A topic without posts is sent as the file has it.
        const std::vector<core::Value> posts = topic["posts"].items();
        if (!posts.empty()) {
            const core::Value &first = posts.front(), &last = posts.back();
            if (!first["author"].stringValue().empty())
                out = authorFields(first["author"].stringValue(), "topic_author");
            if (first.has("post_time")) out.set("post_time", first["post_time"]);
            if (last.has("post_time")) out.set("last_reply_time", last["post_time"]);
            if (!last["author"].stringValue().empty()) out.set("last_reply_author_name", last["author"]);
            // The first post is the topic itself, so a topic of one post has 0 replies.
            out.set("reply_number", int64_t(posts.size()) - 1);
            if (first["post_content"].isString()) out.set("short_content", previewText(first["post_content"].str()));
        }
        for (const auto& [key, v] : topic.entries()) out.set(key, v);
        if (!user.isNull()) {
            if (!out.has("can_subscribe")) out.set("can_subscribe", true);
            const std::string name = user["username"].stringValue();
            // Reading can only take the mark away: a topic that is not new in the file does not
            // become new here.
            if (truthy(out["new_post"]) &&
                (allRead.count(name) || readTopics.count({name, topic["topic_id"].stringValue()})))
                out.set("new_post", false);
            // The member's own change wins over the file's "is_subscribed", false as well as true.
            auto mark = topicMarks.find({name, topic["topic_id"].stringValue()});
            if (mark != topicMarks.end()) out.set("is_subscribed", mark->second);
        }
        return out;
    }

    // [forum_id, start, last, (mode "TOP" or "ANN")]: the forum's topics of
    // that kind from start to last (0-based, both included).
    recorded::Answer topicList(const recorded::Call& call) {
        const core::Value user = userOf(call);
        // Comes before the lock, since membersOnly takes it.
        if (auto refused = readRefusal(user)) return *refused;
        const std::string forumID = textOf(call.every[0]);
        std::lock_guard<std::mutex> lock(mutex);
        const core::Value* node = findForum(forums, forumID);
        if (!node) return recorded::Answer::faultOf(4, "The forum does not exist.");
        const std::string mode = textOf(call.every[3]);
        const int64_t start = std::max<int64_t>(0, call.every[1].integerValue());
        // Without a last index, or with one before the start, the page holds 20 topics.
        int64_t last = call.every.size() > 2 ? call.every[2].integerValue() : start + 19;
        if (last < start) last = start + 19;
        core::Value listed = core::Value::array();
        int64_t total = 0;
        for (const core::Value& topic : topics) {
            if (topic["forum_id"].stringValue() != forumID || topicKind(topic) != mode) continue;
            // The window is counted over the matching topics alone. With start 20 and last 39 the
            // 21st to the 40th match are built, while `total` runs on to the number of all
            // matches, which the client needs for paging.
            if (total >= start && total <= last) listed.push(record("topic", topicView(topic, user), url));
            ++total;
        }
        core::Value out{{"can_post", true}, {"topics", listed}};
        // The sticky and announcement lists are sent without a total.
        if (mode.empty()) out.set("total_topic_num", total);
        if (!user.isNull()) {
            const core::Value mark = forumMark(user, forumID);
            if (!mark.isNull()) out.set("is_subscribed", mark);
        }
        // The forum's "topic_answer" in the file is laid over the answer last, so it can change or
        // add any field, "can_post" for example.
        const core::Value merged = wireValue((*node)["topic_answer"], url);
        for (const auto& [key, v] : merged.entries()) out.set(key, v);
        return answer(out, user);
    }

    // The Latest lists' and the Favorites' choices: the control's settings
    // over the data file's entry.
    core::Value chosen(const std::string& key, const core::Value& defaults) const {
        // The test's settings and the file's entry are not mixed: a setting that is not empty
        // replaces the file's entry whole, and either is then laid over the defaults. An empty
        // setting falls back to the file.
        const core::Value& set = settings[key];
        const core::Value& choice = set.isDict() && !set.empty() ? set : data[key];
        core::Value out = defaults;
        for (const auto& [k, v] : choice.entries()) out.set(k, v);
        return out;
    }
    bool latestSeries() const {
        const core::Value& set = settings["latest_lists"];
        // The presence of "topics" decides, not its value: a count of 0 gives an empty generated
        // list, while leaving it out shows the file's own topics.
        return (set.isDict() && !set.empty() ? set : data["latest_lists"]).has("topics");
    }
    core::Value latestSpec() const {
        // Used for the keys that neither the settings nor the file name. "fields" is put over the
        // generated topics, so a test can give them all the same extra field.
        return chosen("latest_lists", core::Value{{"topics", int64_t(0)},
                                                  {"subforums", int64_t(40)},
                                                  {"search_ids", true},
                                                  {"bare_array", false},
                                                  {"fields", core::Value::dict()}});
    }
    core::Value subscribedSpec() const {
        // "refuse" lists method names whose changes are turned down, and "shape" chooses between a
        // dictionary and a bare number as the answer to a change.
        return chosen("subscribed", core::Value{{"topics", int64_t(0)},
                                                {"forums", int64_t(0)},
                                                {"shape", "result"},
                                                {"refuse", core::Value::array()},
                                                {"fields", core::Value::dict()}});
    }
    static void addFields(core::Value& record, const core::Value& fields) {
        for (const auto& [k, v] : fields.entries()) record.set(k, v);
    }
    static double seconds(const core::Value& date) {
        // A record without a time counts as 0 and so comes last in a list sorted newest first.
        const core::Value d = date.isNull() ? core::Value() : dateOf(date);
        return d.isDate() ? d.dateValue() : 0.0;
    }
    // Newest first, keeping the order of equal times.
    static void newestFirst(std::vector<core::Value>& records) {
        // The stable sort keeps file order among equal times, so pages cut from the list do not
        // change from call to call.
        std::stable_sort(records.begin(), records.end(), [](const core::Value& a, const core::Value& b) {
            return seconds(a["post_time"]) > seconds(b["post_time"]);
        });
    }

    // Topic i of a generated series ("Latest", "Subscribed"): newest first,
    // a minute apart (for the Latest series topic 0 is the newest by days).
    static core::Value seriesTopic(const std::string& series, int64_t i, int64_t board, int64_t replies) {
        char name[32], time[40];
        // The number has two digits with a leading zero, so board names sort like their numbers up
        // to 99.
        std::snprintf(name, sizeof name, "Board %02d", int(board));
        if (i == 0 && series == "Latest")
            std::snprintf(time, sizeof time, "2024-03-01T10:00:00+00:00");
        else
            std::snprintf(time, sizeof time, "2024-02-%02dT%02d:%02d:00+00:00", int(28 - (i / 1440) % 28),
                          int(23 - (i / 60) % 24), int(59 - i % 60));
        const std::string kind = lowercase(series);
        return core::Value{{"topic_id", 900000 + i},
                           {"forum_id", board},
                           {"forum_name", name},
                           {"topic_title", series + " topic " + std::to_string(i)},
                           {"post_author_name", "user" + std::to_string(i % 7)},
                           {"short_content", "Preview of " + kind + " topic " + std::to_string(i)},
                           {"reply_number", replies},
                           {"post_time", time},
                           {"new_post", i % 3 == 0}};
    }
    static core::Value latestTopic(int64_t i, int64_t subforums, bool unread) {
        // Neighbouring topics lie in different boards, going round after `subforums` of them; at
        // least 1 is used so that the remainder is defined. The reply count follows from the
        // number too, topic 40 having 1480 modulo 1200, which is 280.
        core::Value r = seriesTopic("Latest", i, 1 + i % std::max<int64_t>(1, subforums), (i * 37) % 1200);
        if (unread) r.set("new_post", true);
        return r;
    }

    // A topic of the file as the Latest lists send it: its forum's name, and
    // its last reply's time as the post time.
    core::Value ownLatestRecord(const core::Value& topic, const core::Value& user) const {
        core::Value view = topicView(topic, user);
        // The name is filled in only when the file's topic has none and its forum is in the tree.
        if (const core::Value* node = findForum(forums, topic["forum_id"].stringValue()))
            if (!view.has("forum_name")) view.set("forum_name", (*node)["forum_name"]);
        // A Latest list is sorted and dated by the last reply, so that time takes the place of the
        // first post's.
        if (!view["last_reply_time"].isNull()) view.set("post_time", view["last_reply_time"]);
        return view;
    }

    // [start, last, (search id)] (participated: [user name, start, last, …]):
    // the file's topics but the announcements, newest first, or the
    // generated series the settings ask for.
    recorded::Answer latestList(const recorded::Call& call, const std::string& method, bool memberOnly, bool unread,
                                bool paged) {
        const core::Value user = userOf(call);
        if (memberOnly && user.isNull()) return guestRefused();
        // get_participated_topic sends the user name first, which moves start and last one place
        // on.
        const size_t first = method == "get_participated_topic" ? 1 : 0;
        // get_new_topic is not paged: its parameters are not looked at and it gives the first 20.
        auto param = [&](size_t i, int64_t fallback) {
            return paged && call.every.size() > i ? call.every[i].integerValue() : fallback;
        };
        const int64_t start = std::max<int64_t>(0, param(first, 0));
        int64_t last = param(first + 1, 19);
        if (last < start) last = start + 19;
        std::lock_guard<std::mutex> lock(mutex);
        const core::Value spec = latestSpec();
        std::vector<core::Value> records;
        int64_t total = 0;
        // Worked out under the lock, because it reads the marks that subscription calls change.
        // For a guest it is empty.
        const std::set<std::string> mine = user.isNull() ? std::set<std::string>() : subscribedTopicIDs(user);
        if (latestSeries()) {
            total = std::max<int64_t>(0, spec["topics"].integerValue());
            // Only the topics of the page are generated, so a series of many thousands costs no
            // more than its page.
            for (int64_t i = start; i < std::min(total, last + 1); ++i) {
                core::Value r = latestTopic(i, spec["subforums"].integerValue(), unread);
                addFields(r, spec["fields"]);
                if (!user.isNull()) {
                    // The series does not store marks, so a member's subscription is looked up for
                    // each record sent.
                    r.set("can_subscribe", true);
                    r.set("is_subscribed", mine.count(r["topic_id"].stringValue()) > 0);
                }
                records.push_back(r);
            }
            // With "bare_array" the topics are sent as a plain list without totals or a search id.
            // The participated list keeps its dictionary regardless.
            if (truthy(spec["bare_array"]) && method != "get_participated_topic") {
                core::Value out = core::Value::array();
                for (const core::Value& r : records) out.push(record("topic", r, url));
                return answer(out, user);
            }
        } else {
            std::vector<core::Value> all;
            // The in-process topics have no posts, so nobody took part in one.
            if (method != "get_participated_topic") {
                for (const core::Value& topic : topics) {
                    if (truthy(topic["is_announcement"])) continue;
                    core::Value r = ownLatestRecord(topic, user);
                    // The mark in the member's view is tested, not the file's, so a topic read
                    // during this run leaves the unread list.
                    if (unread && !truthy(r["new_post"])) continue;
                    if (mine.count(r["topic_id"].stringValue())) r.set("is_subscribed", true);
                    all.push_back(std::move(r));
                }
            }
            newestFirst(all);
            total = int64_t(all.size());
            // The whole list has to be built and sorted before the page is cut, as the position of
            // a topic depends on all the times.
            for (int64_t i = start; i <= last && i < total; ++i) records.push_back(all[size_t(i)]);
        }
        core::Value listed = core::Value::array();
        for (const core::Value& r : records) listed.push(record("topic", r, url));
        core::Value out{{"topics", listed}, {"total_topic_num", total}};
        if (paged && truthy(spec["search_ids"])) out.set("search_id", method + "-" + std::to_string(start));
        return answer(out, user);
    }

    // The Favorites: subscribed topic i and forum j of the settings' counts;
    // the first ones are the file's own.
    core::Value subscribedTopicRecord(int64_t i) const {
        core::Value r = seriesTopic("Subscribed", i, 1 + (i / 3) % 5, (i * 11) % 400);
        // Ids are turned into text here, while seriesTopic makes numbers.
        r.set("topic_id", r["topic_id"].stringValue());
        r.set("forum_id", r["forum_id"].stringValue());
        r.set("can_subscribe", true);
        r.set("is_subscribed", true);
        r.set("subscribe_mode", i % 4);
        // The first records take id, forum and title of the file's topics in order, so opening one
        // of them leads to a thread that exists. Time, replies and preview stay generated. Records
        // past the file's topics keep their made-up ids.
        if (size_t(i) < topics.size()) {
            const core::Value& topic = topics[size_t(i)];
            r.set("topic_id", topic["topic_id"].stringValue());
            r.set("forum_id", topic["forum_id"].stringValue());
            r.set("topic_title", topic["topic_title"].stringValue());
            if (const core::Value* node = findForum(forums, topic["forum_id"].stringValue()))
                r.set("forum_name", (*node)["forum_name"]);
        }
        return r;
    }
    static void forumIDs(const core::Value& nodes, std::vector<std::string>& out) {
        for (const auto& node : nodes.items()) {
            // A node comes before its children, so the list has the order in which the tree is
            // drawn.
            out.push_back(node["forum_id"].stringValue());
            forumIDs(node["child"], out);
        }
    }
    core::Value subscribedForumRecord(int64_t j, const std::vector<std::string>& nodes) const {
        // Forums past the end of the tree get made-up ids from 700 on, plus their index; the
        // others take id and name from the tree.
        core::Value r{{"forum_id", std::to_string(700 + j)},
                      {"forum_name", "Subscribed forum " + std::to_string(j)},
                      {"new_post", j % 4 == 0},
                      {"subscribe_mode", j % 4}};
        if (size_t(j) < nodes.size()) {
            r.set("forum_id", nodes[size_t(j)]);
            if (const core::Value* node = findForum(forums, nodes[size_t(j)])) r.set("forum_name", (*node)["forum_name"]);
        }
        return r;
    }
    // The Latest series' topic of that id as a subscribed record, or nothing.
    core::Value latestListTopic(const std::string& topicID) const {
        // The inverse of seriesTopic's id: "900012" is topic 12. An id outside the series, for
        // instance one from the file, gives nothing and so tells changeSubscribed that the topic
        // is not one of these.
        const int64_t i = core::Value(topicID).integerValue() - 900000;
        const core::Value spec = latestSpec();
        if (topicID.empty() || i < 0 || i >= spec["topics"].integerValue()) return {};
        core::Value r = latestTopic(i, spec["subforums"].integerValue(), false);
        addFields(r, spec["fields"]);
        r.set("topic_id", r["topic_id"].stringValue());
        r.set("forum_id", r["forum_id"].stringValue());
        r.set("can_subscribe", true);
        r.set("is_subscribed", true);
        return r;
    }
    SubscribedChanges& changesOf(const core::Value& user, const std::string& kind) {
        // The entry is made when it is first asked for, so a member without changes simply has
        // empty lists.
        return subscribedChanges[{user["username"].stringValue(), kind}];
    }
    static std::string idKey(const std::string& kind) { return kind + "_id"; }

    // The member's records of a kind that the settings make (and the Latest
    // series' topics subscribed), as they stand now.
    std::vector<core::Value> generatedSubscribed(const core::Value& user, const std::string& kind) {
        const core::Value spec = subscribedSpec();
        // A negative count is treated as 0. The same code serves topics and forums, with `kind`
        // choosing the count, the record and the id's key.
        const int64_t count = std::max<int64_t>(0, spec[kind == "topic" ? "topics" : "forums"].integerValue());
        std::vector<std::string> nodes;
        if (kind == "forum") forumIDs(forums, nodes);
        std::vector<core::Value> made;
        std::set<std::string> held;
        for (int64_t i = 0; i < count; ++i) {
            made.push_back(kind == "topic" ? subscribedTopicRecord(i) : subscribedForumRecord(i, nodes));
            held.insert(made.back()[idKey(kind)].stringValue());
        }
        SubscribedChanges& changes = changesOf(user, kind);
        // Topics subscribed from the Latest lists join the generated ones unless one with that id
        // is there already. One that no longer lies in the series, after the settings made it
        // shorter, is skipped.
        for (const std::string& key : changes.added) {
            if (held.count(key)) continue;
            core::Value r = latestListTopic(key);
            if (!r.isNull()) made.push_back(r);
        }
        // Sorted only when something joined. The generated records by themselves stay in the order
        // of their numbers, which the paging tests count on.
        if (int64_t(made.size()) > count) newestFirst(made);
        std::vector<core::Value> out;
        for (core::Value& r : made) {
            if (kind == "topic") addFields(r, spec["fields"]);
            const std::string key = r[idKey(kind)].stringValue();
            // Records the member unsubscribed stay away, and a chosen mode replaces the generated
            // one. Both are applied on each read, so they hold after the settings change.
            if (changes.gone.count(key)) continue;
            auto mode = changes.modes.find(key);
            if (mode != changes.modes.end()) r.set("subscribe_mode", mode->second);
            out.push_back(r);
        }
        return out;
    }
    // Those, then the file's own topics (or forums) the member subscribed here.
    std::vector<core::Value> subscribedRecords(const core::Value& user, const std::string& kind) {
        // Generated records come first and the file's own follow, so the two groups are not sorted
        // together.
        std::vector<core::Value> out = generatedSubscribed(user, kind);
        std::set<std::string> held;
        for (const core::Value& r : out) held.insert(r[idKey(kind)].stringValue());
        std::vector<core::Value> own;
        const std::string name = user["username"].stringValue();
        if (kind == "topic") {
            for (const core::Value& topic : topics) {
                const std::string key = topic["topic_id"].stringValue();
                auto mark = topicMarks.find({name, key});
                // `held` keeps out a topic that the generated records already stand for. Only a
                // mark set to true counts; one set to false was unsubscribed.
                if (held.count(key) || mark == topicMarks.end() || !mark->second) continue;
                core::Value r = ownLatestRecord(topic, user);
                r.set("topic_id", key);
                r.set("forum_id", topic["forum_id"].stringValue());
                r.set("can_subscribe", true);
                r.set("is_subscribed", true);
                own.push_back(r);
            }
            newestFirst(own);
        } else {
            std::vector<std::string> ids;
            forumIDs(forums, ids);
            for (const std::string& key : ids) {
                if (held.count(key) || !subscribed.count({name, key})) continue;
                // The ids were just read from this tree, so the node is found and can be used
                // without a null check.
                const core::Value* node = findForum(forums, key);
                own.push_back(core::Value{{"forum_id", key},
                                          {"forum_name", (*node)["forum_name"]},
                                          {"new_post", truthy((*node)["new_post"])},
                                          {"is_subscribed", true}});
            }
        }
        const SubscribedChanges& changes = changesOf(user, kind);
        for (core::Value& r : own) {
            auto mode = changes.modes.find(r[idKey(kind)].stringValue());
            // A subscription made without a mode is sent with mode 0.
            r.set("subscribe_mode", mode == changes.modes.end() ? int64_t(0) : mode->second);
            out.push_back(r);
        }
        return out;
    }
    std::set<std::string> subscribedTopicIDs(const core::Value& user) {
        std::set<std::string> out;
        for (const core::Value& r : subscribedRecords(user, "topic")) out.insert(r["topic_id"].stringValue());
        return out;
    }

    // get_subscribed_topic ([start, last] or nothing) and get_subscribed_forum.
    recorded::Answer subscribedList(const recorded::Call& call, const std::string& kind) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const std::vector<core::Value> records = subscribedRecords(user, kind);
        core::Value listed = core::Value::array();
        const int64_t total = int64_t(records.size());
        // Without parameters the whole list is sent. Paging applies to topics alone; forums come
        // complete.
        int64_t start = 0, last = total - 1;
        if (kind == "topic" && !call.every.empty()) {
            start = std::max<int64_t>(0, call.every[0].integerValue());
            // A missing last index means a page of 20.
            last = call.every.size() > 1 ? call.every[1].integerValue() : start + 19;
        }
        for (int64_t i = start; i <= last && i < total; ++i) listed.push(record(kind, records[size_t(i)], url));
        if (kind == "topic") return answer(core::Value{{"total_topic_num", total}, {"topics", listed}}, user);
        return answer(core::Value{{"total_forums_num", total}, {"forums", listed}}, user);
    }

    recorded::Answer subscriptionAnswer(bool accepted, const std::string& text, const core::Value& user) const {
        // In the "bare" shape the answer is the number 1 or 0 and the text of a refusal is not
        // sent.
        if (subscribedSpec()["shape"].stringValue() == "bare") return answer(core::Value(int64_t(accepted ? 1 : 0)), user);
        if (accepted) return answer(core::Value{{"result", true}}, user);
        return answer(core::Value{{"result", false}, {"result_text", text}}, user);
    }

    // [topic id or "ALL", (mode)]: the file's own topics' marks.
    recorded::Answer changeTopicMark(const core::Value& user, const std::string& wanted, bool subscribe) {
        // Ids are gathered first and marked afterwards. An unknown id is refused, but "ALL"
        // succeeds even on a forum without topics.
        std::vector<std::string> chosen;
        for (const core::Value& topic : topics)
            if (wanted == "ALL" || topic["topic_id"].stringValue() == wanted) chosen.push_back(topic["topic_id"].stringValue());
        if (chosen.empty() && wanted != "ALL")
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("The topic does not exist.")}},
                          user);
        for (const std::string& id : chosen) topicMarks[{user["username"].stringValue(), id}] = subscribe;
        return answer(core::Value{{"result", true}}, user);
    }
    // The file's own forums' marks.
    recorded::Answer changeForumMark(const core::Value& user, const std::string& wanted, bool subscribe) {
        if (!findForum(forums, wanted))
            return answer(core::Value{{"result", false}, {"result_text", "No such forum."}}, user);
        // The forum goes into one set and out of the other, so a member's forum is in at most one
        // of them. In neither, the file's own mark counts.
        const auto key = std::make_pair(user["username"].stringValue(), wanted);
        (subscribe ? subscribed : unsubscribed).insert(key);
        (subscribe ? unsubscribed : subscribed).erase(key);
        return answer(core::Value{{"result", true}}, user);
    }
    recorded::Answer changeOwnMark(const core::Value& user, const std::string& kind, const std::string& wanted,
                                   bool subscribe) {
        if (kind == "topic") return changeTopicMark(user, wanted, subscribe);
        if (wanted != "ALL") return changeForumMark(user, wanted, subscribe);
        std::vector<std::string> ids;
        forumIDs(forums, ids);
        // Each id comes from the tree, so the single changes cannot be refused and their answers
        // are not looked at.
        for (const std::string& id : ids) changeForumMark(user, id, subscribe);
        return answer(core::Value{{"result", true}}, user);
    }

    // (un)subscribe_topic and (un)subscribe_forum: [id or "ALL", (mode)]. The
    // Favorites' records first, a Latest series' topic joins or leaves them,
    // any other id is the file's own topic or forum.
    recorded::Answer changeSubscribed(const recorded::Call& call, const std::string& kind, bool subscribe) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const core::Value spec = subscribedSpec();
        // Checked before anything is changed, by the name of the called method, so a test can
        // refuse subscribing while unsubscribing still works.
        for (const core::Value& refused : spec["refuse"].items())
            if (refused.stringValue() == call.method) return subscriptionAnswer(false, "The forum refused the change.", user);
        // From here the id is looked for in three places in turn: the generated records, the
        // Latest series, and the file's own topics or forums. The first that knows it takes the
        // change.
        const std::string wanted = textOf(call.every[0]);
        std::vector<std::string> chosen;
        for (const core::Value& r : generatedSubscribed(user, kind))
            if (wanted == "ALL" || r[idKey(kind)].stringValue() == wanted) chosen.push_back(r[idKey(kind)].stringValue());
        SubscribedChanges& changes = changesOf(user, kind);
        const std::optional<int64_t> mode =
            call.every.size() > 1 ? std::optional<int64_t>(call.every[1].integerValue()) : std::nullopt;
        if (chosen.empty() && wanted != "ALL") {
            if (kind != "topic" || latestListTopic(wanted).isNull()) {
                recorded::Answer a = changeOwnMark(user, kind, wanted, subscribe);
                // The mode is kept only when the change was accepted; a refused one leaves no
                // trace.
                if (subscribe && mode && a.value.isDict() && a.value["result"].boolValue()) changes.modes[wanted] = *mode;
                return a;
            }
            auto at = std::find(changes.added.begin(), changes.added.end(), wanted);
            if (subscribe) {
                // A topic is listed once even when it is subscribed again. It is also taken out of
                // `gone`, or generatedSubscribed would go on hiding it.
                if (at == changes.added.end()) changes.added.push_back(wanted);
                changes.gone.erase(wanted);
                if (mode) changes.modes[wanted] = *mode;
            } else if (at != changes.added.end()) {
                changes.added.erase(at);
            }
            return subscriptionAnswer(true, "", user);
        }
        // Unsubscribing hides the record; subscribing again to one that is listed can only change
        // its mode.
        for (const std::string& key : chosen) {
            if (!subscribe) changes.gone.insert(key);
            else if (mode) changes.modes[key] = *mode;
        }
        // "ALL" covers the file's own topics or forums too, which the generated records do not
        // contain.
        if (wanted == "ALL") changeOwnMark(user, kind, wanted, subscribe);
        return subscriptionAnswer(true, "", user);
    }

    // The path (after the forum's address) of a topic, post, board,
    // attachment or attachment thumbnail with that id, or nothing when the
    // forum has no such thing or its system no grammar here. Under the lock.
    std::optional<std::string> webAddress(const std::string& kind, const std::string& id) const {
        const std::vector<std::string>* grammar = addressGrammar(data["config"]["version"].stringValue());
        if (!grammar) return std::nullopt;
        std::map<std::string, std::string> values;
        // In the order of the patterns in addressGrammar, since `index` picks the pattern. An
        // unknown kind gives an index of 5, past the last one, and is refused at the end.
        const std::vector<std::string> kinds = {"topic", "post", "board", "attachment", "thumbnail"};
        const size_t index = size_t(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
        if (kind == "board") {
            const core::Value* node = findForum(forums, id);
            if (!node) return std::nullopt;
            values = {{"f", (*node)["forum_id"].stringValue()},
                      {"name", addressPiece(lowercase((*node)["forum_name"].stringValue()))}};
        }
        for (const core::Value& topic : topics) {
            // `values` doubles as the sign that the thing was found. For a board it is already
            // filled here, and the loop ends at once.
            if (!values.empty()) break;
            const std::vector<std::string> topicValues = {topic["topic_id"].stringValue(),
                                                          addressPiece(topic["topic_title"].stringValue()),
                                                          topic["forum_id"].stringValue()};
            // A topic's pattern has no post in it, so "p" is left empty.
            if (kind == "topic" && topicValues[0] == id)
                values = {{"t", topicValues[0]}, {"slug", topicValues[1]}, {"f", topicValues[2]}, {"p", ""}};
            for (const core::Value& post : topic["posts"].items()) {
                if (!values.empty()) break;
                if (kind == "post" && post["post_id"].stringValue() == id)
                    values = {{"t", topicValues[0]}, {"slug", topicValues[1]}, {"f", topicValues[2]}, {"p", id}};
                // Positions above 2 are the attachment and its thumbnail; both use the same id and
                // differ in the pattern.
                for (const core::Value& attachment : post["attachments"].items())
                    if (index > 2 && attachment["attachment_id"].stringValue() == id)
                        values = {{"a", id}, {"t", topicValues[0]},
                                  {"file", addressPiece(core::text::replaceAll(
                                               attachment.has("filename") ? attachment["filename"].stringValue() : "file",
                                               ".", "-"))}};
            }
        }
        if (values.empty() || index >= kinds.size()) return std::nullopt;
        // Puts the values into the pattern: with the "pb" patterns, post 12 gives
        // "viewtopic.php?p=12#p12". The result does not include the forum's address.
        std::string path = (*grammar)[index];
        for (const auto& [key, value] : values) path = core::text::replaceAll(path, "{" + key + "}", value);
        return path;
    }
    // The text with "{topic:ID}", "{post:ID}", "{board:ID}", "{attachment:ID}"
    // and "{thumbnail:ID}" as the web addresses of those pages and files
    // ("{forum}" and the path; left as written when there is none).
    std::string withAddresses(const std::string& text) const {
        // Only digits are accepted as an id, so other text in braces is left alone.
        static const std::regex placeholder(R"(\{(topic|post|board|attachment|thumbnail):([0-9]+)\})");
        std::string out;
        size_t last = 0;
        for (std::sregex_iterator m(text.begin(), text.end(), placeholder), end; m != end; ++m) {
            out += text.substr(last, size_t(m->position()) - last);
            last = size_t(m->position() + m->length());
            const auto path = webAddress((*m)[1].str(), (*m)[2].str());
            // The address begins with "{forum}" instead of the real one. It therefore has to be
            // called before forumText, which fills that in; `filled` does the two in this order.
            out += path ? "{forum}" + *path : m->str();
        }
        return out + text.substr(last);
    }
    // An attachment as a thread page sends it: its address and, for a
    // picture, a thumbnail's, in the forum's own grammar; a file's size (its
    // "size", else 1 KiB). Nothing here serves the files.
    core::Value attachmentView(const core::Value& attachment) const {
        core::Value out = core::Value::dict();
        // The addresses are left out of the copy because they are worked out below, where
        // placeholders in them are filled.
        for (const auto& [key, v] : attachment.entries())
            if (key != "url" && key != "thumbnail_url") out.set(key, v);
        if (!out.has("content_type")) out.set("content_type", "image");
        const std::string id = attachment["attachment_id"].stringValue();
        const std::string address = attachment["url"].stringValue();
        out.set("url", withAddresses(address.empty() ? "{attachment:" + id + "}" : address));
        const bool picture = out["content_type"].stringValue() == "image";
        if (picture) {
            const std::string thumbnail = attachment["thumbnail_url"].stringValue();
            out.set("thumbnail_url", withAddresses(thumbnail.empty() ? "{thumbnail:" + id + "}" : thumbnail));
        }
        // The size is that of the bytes this forum would serve. For a picture it means drawing it,
        // so it is given only once the forum serves pictures. A size in the file's own record is
        // kept.
        if (!out.has("filesize") && (!picture || servesPictures))
            out.set("filesize", int64_t(attachmentBytes(attachment, false).size()));
        return out;
    }

    // The avatar address a forum sends for a member: the record's own, none
    // when it says "avatar": false, else the picture this forum draws for the name.
    static std::string avatarOf(const core::Value& user) {
        // The result may begin with "{forum}", so the caller has to fill it: record does that for
        // an "icon_url", and avatarNamed for fields built by hand.
        if (!user["icon_url"].stringValue().empty()) return user["icon_url"].stringValue();
        if (user["avatar"].isBool() && !user["avatar"].boolValue()) return "";
        return "{forum}avatars/" + core::text::percentEncode(user["username"].stringValue()) + ".png";
    }
    // The author fields of a member's post ("post_author_name" …): the name,
    // the member's id and shown name when it is one, and the avatar address:
    // the member's own, or, once the forum serves pictures, the one it draws
    // (until then a download that fails is tried again as the manual clock
    // runs on). Under the lock.
    core::Value authorFields(const std::string& name, const std::string& prefix) const {
        // `prefix` makes the same code serve a topic's and a post's author. A name that belongs to
        // no member is sent alone, without an id or an avatar.
        core::Value out{{prefix + "_name", name}};
        const core::Value user = memberNamed(name);
        if (user.isNull()) return out;
        out.set(prefix + "_id", user["user_id"]);
        if (!user["display_name"].stringValue().empty()) out.set(prefix + "_display_name", user["display_name"]);
        const std::string icon = servesPictures ? avatarOf(user) : user["icon_url"].stringValue();
        if (!icon.empty()) out.set("icon_url", icon);
        return out;
    }
    // What an attachment's address serves: a picture drawn from its file
    // name (a small one for the thumbnail), or the bytes of a file (its
    // "size", default 1 KiB, of text naming it).
    static std::string attachmentBytes(const core::Value& attachment, bool thumbnail) {
        const std::string name = attachment.has("filename") ? attachment["filename"].stringValue() : "file";
        if (!attachment.has("content_type") || attachment["content_type"].stringValue() == "image")
            return *drawn::picture(thumbnail ? "thumbs" : "images", name);
        // The line is repeated past the wanted size and then cut, so two files of different names
        // have different bytes and the size is exact.
        const std::string line = "Attachment " + name + " of the fake forum.\n";
        const size_t size = size_t(attachment.has("size") ? attachment["size"].integerValue() : 1024);
        std::string out;
        while (out.size() < size) out += line;
        return out.substr(0, size);
    }
    // The attachment (and whether its thumbnail) at a target after the
    // forum's address (path and query); nothing when none is there. Under the lock.
    std::optional<std::pair<core::Value, bool>> attachmentAt(const std::string& target) const {
        // Works out each attachment's address and compares it with the whole target, query
        // included, because in some systems the query alone tells a thumbnail from its picture. An
        // address that could not be made is an empty optional, which equals no target.
        for (const core::Value& topic : topics)
            for (const core::Value& post : topic["posts"].items())
                for (const core::Value& attachment : post["attachments"].items())
                    for (const bool thumbnail : {false, true})
                        if (webAddress(thumbnail ? "thumbnail" : "attachment", attachment["attachment_id"].stringValue()) ==
                            target)
                            return std::make_pair(attachment, thumbnail);
        return std::nullopt;
    }
    // A GET of the forum's pictures and files, as the fake serves them:
    // attachments at their addresses, <forum>avatars/NAME.png, .gif (an
    // animated avatar) and images/NAME.png or thumbs/NAME.png drawn from the
    // name; other addresses of the forum are not found, and the rest of the
    // web is not the forum's. Post pictures are noted, and wait while held.
    std::optional<net::Response> serve(const net::Request& request) {
        // An address that does not start with this forum's is left to others by returning nothing.
        // Inside the forum an unknown address is answered with a 404 instead.
        if (request.url.compare(0, url.size(), url) != 0) return std::nullopt;
        const std::string target = request.url.substr(url.size());
        net::Response response;
        response.url = request.url;
        response.status = 200;
        auto found = [&](std::string bytes, const std::string& type) {
            response.headers.add("Content-Type", type);
            response.body = std::move(bytes);
            return response;
        };
        std::optional<std::pair<core::Value, bool>> attachment;
        {
            // Locked just for the search. Drawing, and above all waiting for a held picture,
            // happen without the mutex; a request that waited while holding it would block the
            // "release" command that is to let it go.
            std::lock_guard<std::mutex> lock(mutex);
            attachment = attachmentAt(target);
        }
        if (attachment) {
            const bool picture = !attachment->first.has("content_type") ||
                                 attachment->first["content_type"].stringValue() == "image";
            return found(attachmentBytes(attachment->first, attachment->second),
                         picture ? "image/png" : "application/octet-stream");
        }
        const std::string path = target.substr(0, target.find_first_of("?#"));
        const auto slash = path.find('/');
        const auto dot = path.rfind('.');
        // Asks for a directory, a dot behind it and at least one character between, as in
        // "avatars/anna.png".
        if (slash != std::string::npos && dot != std::string::npos && dot > slash + 1) {
            const std::string kind = path.substr(0, slash), quoted = path.substr(slash + 1, dot - slash - 1);
            const std::string extension = path.substr(dot), name = core::text::percentDecode(quoted);
            // Names that reach into a further directory and names of more than 200 bytes are not
            // drawn and end as not found. The slash is looked for before decoding, so an encoded
            // one may be part of a name.
            if (quoted.find('/') == std::string::npos && name.size() <= 200) {
                if (kind == "avatars" && extension == ".gif") return found(drawn::avatarGIF(name), "image/gif");
                if (extension == ".png")
                    if (std::optional<std::string> drawnPicture = drawn::picture(kind, name)) {
                        // Passes on the path from the host's slash on: the search starts two
                        // characters behind "//", so those slashes are not taken for it. Avatars
                        // and thumbnails are neither noted nor held.
                        if (kind == "images") held(request.url.substr(request.url.find('/', request.url.find("//") + 2)));
                        return found(std::move(*drawnPicture), "image/png");
                    }
            }
        }
        response.status = 404;
        return found("<html><body>Not found</body></html>", "text/html");
    }
    // Notes a post picture's path and waits while pictures are held.
    void held(const std::string& path) {
        // The gate is picked under the lock and passed after it. The request keeps its own
        // reference, so it waits at the right gate even when a new one has been put in place
        // meanwhile.
        std::shared_ptr<testsupport::Door> gate;
        {
            std::lock_guard<std::mutex> lock(mutex);
            picturesAsked.push_back(path.substr(0, path.find_first_of("?#")));
            if (truthy(settings["hold_pictures"])) gate = picturesGate;
        }
        // Waits until the gate is opened by a "release" of "pictures", by a "reset" or by the
        // forum's end.
        if (gate) gate->pass();
    }
    // likes_info / thanks_info entries for member names.
    core::Value likers(const core::Value& names) const {
        core::Value out = core::Value::array();
        for (const core::Value& name : names.items()) {
            const core::Value user = memberNamed(name.stringValue());
            // A name that belongs to no member is sent with the user id 0.
            out.push(core::Value{{"username", name.stringValue()},
                                 {"userid", user.isNull() ? core::Value(int64_t(0)) : user["user_id"]}});
        }
        return out;
    }
    // A post as a thread page sends it: its author's fields, its title ("Re: "
    // and the topic's after the first post), likes and thanks with the members
    // who gave them, a member's rights (like and thank others' posts, edit
    // one's own), and the body. What the data file says itself wins.
    core::Value postView(const core::Value& user, const core::Value& topic, const core::Value& post, bool html,
                         int64_t index) const {
        const std::string author = post["author"].stringValue();
        // Builds the post in layers: derived fields first, the file's own over them, and last the
        // ids, attachments and body, which must have their final form. A post without an author
        // gets no author fields.
        core::Value out = author.empty() ? core::Value::dict() : authorFields(author, "post_author");
        if (!author.empty() && truthy(memberNamed(author)["online"])) out.set("is_online", true);
        const std::string title = topic["topic_title"].stringValue();
        out.set("post_title", index == 0 ? title : "Re: " + title);
        const core::Value likes = post["likes"], thanks = post["thanks"];
        if (!likes.empty()) {
            out.set("like_count", int64_t(likes.size()));
            out.set("likes_info", likers(likes));
        }
        if (!thanks.empty()) {
            out.set("thank_count", int64_t(thanks.size()));
            out.set("thanks_info", likers(thanks));
        }
        if (!user.isNull()) {
            const std::string me = lowercase(user["username"].stringValue());
            // Rights follow from who asks: the author may edit, and others may like and thank. A
            // guest gets none of these fields.
            const bool own = !author.empty() && lowercase(author) == me;
            out.set("can_edit", own);
            out.set("can_like", !own);
            out.set("can_thank", !own);
            bool liked = false;
            for (const core::Value& name : likes.items()) liked = liked || lowercase(name.stringValue()) == me;
            out.set("is_liked", liked);
        }
        // From here the file's own fields win over the derived ones, so a file can forbid liking a
        // single post, for example.
        for (const auto& [key, v] : post.entries()) out.set(key, v);
        // Topic and forum come from the topic the post is in now, whatever the record says, so a
        // moved topic's posts name the right forum.
        out.set("topic_id", topic["topic_id"].stringValue());
        out.set("forum_id", topic["forum_id"]);
        if (!post["attachments"].empty()) {
            core::Value attachments = core::Value::array();
            for (const core::Value& attachment : post["attachments"].items())
                attachments.push(attachmentView(attachment));
            out.set("attachments", attachments);
        }
        if (post["post_content"].isString())
            out.set("post_content", withAddresses(renderedBody(post["post_content"].str(), html)));
        // Drops "author", "likes" and "thanks", which are kept for this code's use, and fills
        // "{forum}" in the addresses put in above.
        return record("post", out, url);
    }
    // The answer of the thread calls: the topic's flags (members may reply to
    // open topics and subscribe, and see their subscription), its forum's
    // name, total_post_num, `count` posts from `start` and the 1-based
    // `position` when given. Under the lock.
    core::Value threadAnswer(const core::Value& user, const core::Value& topic, int64_t start, int64_t count, bool html,
                             std::optional<int64_t> position) const {
        const std::vector<core::Value> posts = topic["posts"].items();
        core::Value view = topic;
        const bool member = !user.isNull();
        // A right written in the topic's own record wins. Otherwise members may reply unless the
        // topic is closed, and guests may not.
        if (!view.has("can_reply")) view.set("can_reply", member && !truthy(topic["is_closed"]));
        if (!view.has("can_subscribe")) view.set("can_subscribe", member);
        if (member) {
            auto mark = topicMarks.find({user["username"].stringValue(), topic["topic_id"].stringValue()});
            if (mark != topicMarks.end()) view.set("is_subscribed", mark->second);
        }
        // The table types "posts" as "-", so the raw posts do not go out here; the finished page
        // is added further down.
        core::Value out = record("topic", view, url);
        if (const core::Value* node = findForum(forums, topic["forum_id"].stringValue()))
            out.set("forum_name", core::Value::data(forumText((*node)["forum_name"], url)));
        out.set("total_post_num", int64_t(posts.size()));
        if (position) out.set("position", *position);
        core::Value listed = core::Value::array();
        // The window is cut to the posts that exist, so a start past the end gives an empty page
        // with the right total.
        for (int64_t i = std::max<int64_t>(0, start); i < std::min<int64_t>(int64_t(posts.size()), start + count); ++i)
            listed.push(postView(user, topic, posts[size_t(i)], html, i));
        out.set("posts", listed);
        return out;
    }
    // The return-HTML flag of the thread calls: a Boolean true (absent: BBCode).
    static bool wantsHTML(const core::Value& v) { return v.isBool() && v.boolValue(); }
    const core::Value* topicNamed(const std::string& topicID) const {
        // The pointer leads into `topics` and is good while the lock is held and no topic is added
        // or removed.
        for (const core::Value& topic : topics)
            if (topic["topic_id"].stringValue() == topicID) return &topic;
        return nullptr;
    }
    // The topic holding the post, and the post's index in it; nothing when
    // no topic holds it.
    std::optional<std::pair<core::Value*, size_t>> postNamed(const std::string& postID) {
        for (core::Value& topic : topics) {
            // The index is returned in place of a pointer to the post, as the callers need it for
            // the page and the position too.
            const std::vector<core::Value> posts = topic["posts"].items();
            for (size_t i = 0; i < posts.size(); ++i)
                if (posts[i]["post_id"].stringValue() == postID) return std::make_pair(&topic, i);
        }
        return std::nullopt;
    }
    static recorded::Answer postMissing() { return recorded::Answer::faultOf(4, "The post does not exist."); }

    // get_thread [topic_id, start, last, (return HTML)]: the posts from start
    // to last (0-based, both included). get_thread_by_unread [topic_id,
    // per_page, (return HTML)]: the page that holds the first unread post (a
    // topic's "first_unread" index while it has new posts), else the last
    // post. get_thread_by_post [post_id, per_page, (return HTML)]: the page
    // around the post. Both of these with the post's 1-based position.
    recorded::Answer thread(const recorded::Call& call, const std::string& method) {
        const core::Value user = userOf(call);
        if (auto refused = readRefusal(user)) return *refused;
        const core::Value& p = call.every;
        // get_thread has one parameter more than the other two, so its HTML flag is the fourth
        // instead of the third.
        const bool html = wantsHTML(p[method == "get_thread" ? 3 : 2]);
        std::lock_guard<std::mutex> lock(mutex);
        if (method == "get_thread_by_post") {
            const auto found = postNamed(textOf(p[0]));
            if (!found) return postMissing();
            // At least one post per page, since the page's start is found with a remainder by this
            // number.
            const int64_t perPage = std::max<int64_t>(1, p[1].isNull() ? 20 : p[1].integerValue());
            const int64_t index = int64_t(found->second);
            // Goes back to the start of the page: the post at index 45 with 20 per page lies on
            // the page from 40, and its position is sent as 46, counted from 1.
            return answer(threadAnswer(user, *found->first, index - index % perPage, perPage, html, index + 1), user);
        }
        const core::Value* topic = topicNamed(textOf(p[0]));
        if (!topic) return recorded::Answer::faultOf(4, "The topic does not exist.");
        if (method == "get_thread") {
            const int64_t start = std::max<int64_t>(0, p[1].integerValue());
            // A missing last index, or one before the start, means 20 posts.
            int64_t last = p[2].isNull() ? start + 19 : p[2].integerValue();
            if (last < start) last = start + 19;
            return answer(threadAnswer(user, *topic, start, last + 1 - start, html, std::nullopt), user);
        }
        const int64_t perPage = std::max<int64_t>(1, p[1].isNull() ? 20 : p[1].integerValue());
        const int64_t count = int64_t((*topic)["posts"].size());
        // The last post is the place to open when nothing is unread.
        int64_t index = count - 1;
        // Guests have no unread posts. A "first_unread" past the end is brought back to the last
        // post, so the page is not empty.
        if (!user.isNull() && truthy((*topic)["new_post"]))
            index = std::min((*topic).has("first_unread") ? (*topic)["first_unread"].integerValue() : index, count - 1);
        // A topic without posts would give -1; with 0 the page starts at the beginning.
        index = std::max<int64_t>(0, index);
        return answer(threadAnswer(user, *topic, index - index % perPage, perPage, html, index + 1), user);
    }

    // like_post, unlike_post, thank_post [post_id]: members mark others'
    // posts; the post's "likes" or "thanks" (member names) feed the next
    // thread answers.
    recorded::Answer markPost(const recorded::Call& call, const std::string& key, bool add) {
        return changeMembersPost(call, [&](const core::Value& user, core::Value* post) {
            const std::string me = user["username"].stringValue();
            // A member's own post is refused before its list is touched.
            if (lowercase((*post)["author"].stringValue()) == lowercase(me))
                return answer(core::Value{{"result", false},
                                          {"result_text", core::Value::data("You cannot do this to your own post.")}},
                              user);
            // The list is rebuilt without the caller and the name is then added when asked, so
            // liking twice counts once, and taking back a like that was not given succeeds without
            // a change.
            core::Value names = core::Value::array();
            for (const core::Value& name : (*post)[key].items())
                if (lowercase(name.stringValue()) != lowercase(me)) names.push(name);
            if (add) names.push(core::Value(me));
            post->set(key, names);
            return answer(core::Value{{"result", true}}, user);
        });
    }
    // A member's change of the post the call names first: a guest is
    // refused, an unknown post faults; `change` answers, under the lock.
    using PostChange = std::function<recorded::Answer(const core::Value& user, core::Value* post)>;
    recorded::Answer changeMembersPost(const recorded::Call& call, const PostChange& change) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = postNamed(textOf(call.every[0]));
        if (!found) return postMissing();
        // find and at lead to the stored post, so what `change` sets stays. Working on a copy
        // would answer success and change nothing.
        return change(user, found->first->find("posts")->at(found->second));
    }
    // reply_post [forum_id, topic_id, subject, body, (attachment ids, group
    // id)] and reply_topic [topic_id, empty, body, subject]: members add a
    // post (the body as written) at the topic's end; an empty body is refused.
    // The next thread pages and lists show it.
    recorded::Answer reply(const recorded::Call& call, size_t topicAt, size_t bodyAt) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* topic = nullptr;
        // The two methods send their parameters in different places, so the positions of topic id
        // and body come from the registration in the constructor.
        for (core::Value& t : topics)
            if (t["topic_id"].stringValue() == textOf(call.every[topicAt])) topic = &t;
        if (!topic) return recorded::Answer::faultOf(4, "The topic does not exist.");
        const std::string body = textOf(call.every[bodyAt]);
        // A body of nothing but blanks counts as empty. Otherwise it is stored as written, with
        // its blanks.
        if (trimmed(body).empty())
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("The post is empty.")}},
                          user);
        const int64_t postID = addPost(*topic, user, body);
        return answer(core::Value{{"result", true}, {"post_id", std::to_string(postID)}, {"state", int64_t(0)}}, user);
    }
    // report_post [post_id, reason b64]: members; kept in "reports".
    recorded::Answer reportPost(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        // The post is looked up only to refuse an unknown one; the report keeps the id, and
        // reportedPosts finds the post again when the queue is read.
        if (!postNamed(textOf(call.every[0]))) return postMissing();
        core::Value reports = data["reports"].isArray() ? data["reports"] : core::Value::array();
        reports.push(core::Value{{"post_id", textOf(call.every[0])}, {"reason", textOf(call.every[1])}});
        data.set("reports", reports);
        return answer(core::Value{{"result", true}}, user);
    }

    // A moderator's change of a topic (the first parameter) or of a post;
    // `change` answers an error text, or "" when done.
    using Change = std::function<std::string(const recorded::Call&, core::Value& item)>;
    recorded::Answer moderate(const recorded::Call& call, bool post, const Change& change) {
        const core::Value user = userOf(call);
        // Refused before the lock, which moderatorRefusal takes itself.
        if (auto refused = moderatorRefusal(call, user)) return *refused;
        const std::string wanted = textOf(call.every[0]);
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* item = nullptr;
        for (core::Value& topic : topics) {
            // One method serves topics and posts; `post` tells which of the two the first
            // parameter names. The search gives a pointer to the stored record, so the change is
            // kept.
            if (!post && topic["topic_id"].stringValue() == wanted) item = &topic;
            if (post && !item) {
                if (core::Value* posts = topic.find("posts"))
                    for (size_t i = 0; i < posts->size() && !item; ++i)
                        if ((*posts)[i]["post_id"].stringValue() == wanted) item = posts->at(i);
            }
        }
        if (!item)
            return answer(core::Value{{"result", false},
                                      {"result_text", core::Value::data(post ? "The post does not exist."
                                                                             : "The topic does not exist.")},
                                      {"is_login_mod", true}},
                          user);
        // `change` may add or remove topics, which can move the whole vector. `item` must not be
        // used after this call.
        const std::string error = change(call, *item);
        if (!error.empty())
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data(error)}, {"is_login_mod", true}},
                          user);
        return answer(core::Value{{"result", true}, {"is_login_mod", true}}, user);
    }
    static Change setTo(const std::string& key, bool value) {
        // The lambda outlives this call, so it holds copies of key and value. The call's
        // parameters are ignored.
        return [key, value](const recorded::Call&, core::Value& item) -> std::string {
            item.set(key, value);
            return "";
        };
    }
    // Sets `key` after the mode parameter ({mode: value}).
    static Change setFlag(const std::string& key, std::map<int64_t, bool> values) {
        return [key, values](const recorded::Call& call, core::Value& item) -> std::string {
            // Which number means what differs between the methods: 1 approves and 2 takes it back,
            // while for closing 2 closes and 1 opens. A number not in the map changes nothing and
            // is refused.
            auto it = values.find(call.every[1].integerValue());
            if (it == values.end()) return "Unknown mode.";
            item.set(key, it->second);
            return "";
        };
    }
    // The destination of a move: a forum of the tree that is no category.
    bool isDestination(const std::string& forumID) const {
        const core::Value* node = findForum(forums, forumID);
        // Categories hold forums and no topics, so they are refused like a forum that does not
        // exist.
        return node && !truthy((*node)["sub_only"]);
    }
    // [post id, topic id ("" for a new topic), new title b64, forum id]: the
    // post leaves its topic for a new one in that forum.
    std::string movePost(const recorded::Call& call, const std::string& postID) {
        const std::string title = textOf(call.every[2]);
        const std::string forumID = textOf(call.every[3]);
        // Both checks come before the first change, so a refused move leaves the topics as they
        // were.
        if (!isDestination(forumID)) return "The destination forum does not exist.";
        if (title.find_first_not_of(" \t\r\n") == std::string::npos) return "The new topic needs a title.";
        int64_t newID = 0;
        core::Value moved;
        // One pass does two things: it finds the highest topic id for the new topic and takes the
        // post out of the topic that has it. Topics without "posts" are not given an empty list.
        for (core::Value& topic : topics) {
            newID = std::max(newID, topic["topic_id"].integerValue());
            core::Value kept = core::Value::array();
            for (const core::Value& p : topic["posts"].items()) {
                if (p["post_id"].stringValue() == postID) moved = p;
                else kept.push(p);
            }
            if (topic.has("posts")) topic.set("posts", kept);
        }
        // Adding may move the topics in memory, and with them the post the caller's reference
        // points to. The post was copied out above, and nothing is read from the old place
        // afterwards.
        topics.push_back(core::Value{{"topic_id", newID + 1},
                                     {"forum_id", core::Value(forumID).integerValue()},
                                     {"topic_title", title},
                                     {"posts", core::Value(std::vector<core::Value>{moved})}});
        return "";
    }

    // Search. With "search_totals" in the file the results are generated as
    // the fake's are: that many for the keywords (lower case; else 20), runs
    // of three sharing a board, every fourth unread, the first ones the
    // file's own topics (or their posts), a moderator's carrying the rights
    // (and every fifth generated one deleted). Refusals as a forum sends
    // them: "refused" and keywords of fewer than 3 characters.
    static std::optional<recorded::Answer> searchRefusal(const std::string& keywords) {
        if (lowercase(trimmed(keywords)) == "refused") return recorded::Answer::faultOf(21, "You cannot search this forum.");
        // Characters, not bytes.
        const auto characters = std::count_if(keywords.begin(), keywords.end(),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        if (characters < 3) return recorded::Answer::faultOf(22, "Please enter at least 3 characters.");
        return std::nullopt;
    }
    int64_t searchTotal(const std::string& keywords) const {
        // The key is the search text in lower case without outer blanks, so "Meeting " and
        // "meeting" have the same total.
        const core::Value& total = data["search_totals"][lowercase(trimmed(keywords))];
        return total.isNull() ? 20 : total.integerValue();
    }
    std::string forumNameOf(const std::string& forumID, const std::string& fallback) const {
        const core::Value* node = findForum(forums, forumID);
        return node ? (*node)["forum_name"].stringValue() : fallback;
    }
    // The file's posts, topic by topic.
    std::vector<std::pair<const core::Value*, const core::Value*>> ownPosts() const {
        // The pairs point into `topics`, so they are good only under the lock and until a topic or
        // post is added or removed.
        std::vector<std::pair<const core::Value*, const core::Value*>> out;
        for (const core::Value& topic : topics)
            for (const core::Value& post : topic["posts"].items()) out.emplace_back(&topic, &post);
        return out;
    }
    // Fills result i from the file's own topic or post; false when it has none.
    bool searchOwnRecord(core::Value& r, size_t i, bool posts) const {
        const core::Value* topic = nullptr;
        // In a search for posts result i is the i-th post of the file, else its i-th topic. The
        // fields set here replace the generated ones; what the file does not say stays generated.
        if (posts) {
            const auto own = ownPosts();
            if (i >= own.size()) return false;
            const core::Value& post = *own[i].second;
            topic = own[i].first;
            const std::string content = post["post_content"].stringValue();
            // The body is sent as it is, without taking out tags, so a file with BBCode in its
            // posts would give previews the screens do not expect. The test fails to point that
            // out.
            EXPECT_EQ(content.find('['), std::string::npos) << "the in-process forum searches plain posts only";
            r.set("post_id", post["post_id"].stringValue());
            // "author" is read second and so wins when a post has both keys.
            for (const char* key : {"post_author_name", "author"})
                if (post.has(key)) r.set("post_author_name", post[key].stringValue());
            if (!content.empty()) r.set("short_content", content);
            if (post.has("post_time")) r.set("post_time", post["post_time"]);
            for (const char* key : {"is_deleted", "is_approved"})
                if (post.has(key)) r.set(key, truthy(post[key]));
            for (const char* key : {"is_closed", "is_sticky"})
                if (truthy((*topic)[key])) r.set(key, true);
        } else {
            if (i >= topics.size()) return false;
            topic = &topics[i];
            for (const char* key : {"is_deleted", "is_approved", "is_closed", "is_sticky"})
                if (topic->has(key)) r.set(key, truthy((*topic)[key]));
            if (!(*topic)["topic_author_name"].stringValue().empty())
                r.set("post_author_name", (*topic)["topic_author_name"].stringValue());
        }
        r.set("topic_id", (*topic)["topic_id"].stringValue());
        r.set("forum_id", (*topic)["forum_id"].stringValue());
        r.set("topic_title", (*topic)["topic_title"].stringValue());
        // Falls back to the generated board name when the topic's forum is not in the tree.
        r.set("forum_name", forumNameOf((*topic)["forum_id"].stringValue(), r["forum_name"].stringValue()));
        return true;
    }
    // Result i of a generated search; a search in one forum (`forumID`, a
    // number) or by one author gives that forum's or author's results.
    core::Value searchRecord(int64_t i, const std::string& keywords, bool posts, const std::string& author,
                             const std::string& forumID, const core::Value& user) const {
        // Results 0 to 2 are in board 1, 3 to 5 in board 2, and after board 5 it starts again with
        // board 1. In a search of one forum all of them lie in that one.
        const int64_t board = forumID.empty() ? 1 + (i / 3) % 5 : core::Value(forumID).integerValue();
        char boardName[32], time[40];
        std::snprintf(boardName, sizeof boardName, "Board %02d", int(board));
        std::snprintf(time, sizeof time, "2024-02-%02dT10:%02d:00+00:00", int(1 + i % 28), int(i % 60));
        const std::string n = std::to_string(i);
        core::Value r{{"topic_id", std::to_string(700000 + i)},
                      {"forum_id", std::to_string(board)},
                      {"forum_name", forumID.empty() ? std::string(boardName) : forumNameOf(forumID, boardName)},
                      {"topic_title", "Result " + n + " for " + keywords},
                      {"post_author_name", author.empty() ? "user" + std::to_string(i % 7) : author},
                      {"short_content", "Text of result " + n + " about " + keywords},
                      {"post_time", time}};
        // The file's records stand in front only in a search without limits. With a forum or an
        // author given they might belong elsewhere, so the results are then all generated.
        const bool own = forumID.empty() && author.empty() && searchOwnRecord(r, size_t(i), posts);
        if (posts) {
            // A post from the file brought its own id; the others get one made from their number.
            if (!r.has("post_id")) r.set("post_id", std::to_string(800000 + i));
        } else {
            r.set("reply_number", (i * 13) % 300);
            r.set("new_post", i % 4 == 0);
        }
        // Looked up by the result's final author, after the file's record was put in.
        const bool isBanned = banned.count(r["post_author_name"].stringValue()) > 0;
        if (truthy(user["moderator"])) {
            for (const char* right : {"can_delete", "can_approve", "can_close", "can_stick", "can_move"})
                r.set(right, true);
            r.set("can_ban", !isBanned);
            // Results 4, 9, 14 and so on show as deleted to a moderator, unless they come from the
            // file. Others do not see the mark.
            if (!own && i % 5 == 4) r.set("is_deleted", true);
        }
        if (isBanned) r.set("is_ban", true);
        return record("topic", r, url);
    }
    // [user name b64, mode 1 ban / 2 ban and delete the user's topics, reason
    // b64]: the member's posts show banned from now on.
    recorded::Answer banUser(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (auto refused = moderatorRefusal(call, user)) return *refused;
        const std::string name = textOf(call.every[0]);
        const int64_t mode = call.every[1].integerValue();
        // Both the name and the mode are checked before the lock and before any change.
        if (name.empty() || (mode != 1 && mode != 2))
            return answer(core::Value{{"result", false},
                                      {"result_text", core::Value::data("Nobody to ban.")},
                                      {"is_login_mod", true}},
                          user);
        std::lock_guard<std::mutex> lock(mutex);
        // The ban is kept apart from the members' records, since the generated search results have
        // authors who are no members. The posts of the topics are marked as well, because the
        // thread pages read the mark from there.
        banned[name] = mode;
        for (core::Value& topic : topics) {
            if (core::Value* posts = topic.find("posts"))
                for (size_t i = 0; i < posts->size(); ++i)
                    if (lowercase((*posts)[i]["author"].stringValue()) == lowercase(name)) posts->at(i)->set("is_ban", true);
            if (mode == 2 && topic["topic_author_name"].stringValue() == name) topic.set("is_deleted", true);
        }
        return answer(core::Value{{"result", true}, {"is_login_mod", true}}, user);
    }
    // The moderation queues, read from the forum's state, so that an action
    // shows in the next fetch; records newest first with their forum's name
    // and the caller's rights. Under the lock.
    static double queueMoment(const core::Value& r) {
        // A topic without a first post's time is placed by its last reply.
        return seconds(r["post_time"].isNull() ? r["last_reply_time"] : r["post_time"]);
    }
    std::string queueForumName(const core::Value& topic) const {
        const core::Value* node = findForum(forums, topic["forum_id"].stringValue());
        return node ? (*node)["forum_name"].stringValue() : "";
    }
    core::Value queueTopicRecord(const core::Value& topic, const core::Value& user) const {
        core::Value view = topicView(topic, user);
        // The subscription fields that topicView adds for a member have no place in a moderation
        // queue.
        view.remove("is_subscribed");
        view.remove("can_subscribe");
        if (!view.has("forum_name")) view.set("forum_name", queueForumName(topic));
        if (!view.has("post_time") && view.has("last_reply_time")) view.set("post_time", view["last_reply_time"]);
        // The caller got past moderatorRefusal, so each right is given unless the topic's record
        // says otherwise.
        for (const char* right : {"can_delete", "can_approve", "can_close", "can_stick", "can_move", "can_ban"})
            if (!view.has(right)) view.set(right, true);
        const std::string author = view["topic_author_name"].stringValue();
        // Comes after the rights, so that a banned author cannot be banned again.
        if (!author.empty() && banned.count(author)) {
            view.set("is_ban", true);
            view.set("can_ban", false);
        }
        return record("topic", view, url);
    }
    core::Value queuePostRecord(const core::Value& topic, const core::Value& post) const {
        const std::string author =
            post.has("author") ? post["author"].stringValue() : post["post_author_name"].stringValue();
        // A post from the file may have its author under either key; the ban is looked up by the
        // name found.
        const bool isBanned = !author.empty() && banned.count(author);
        core::Value out = author.empty() ? core::Value::dict() : authorFields(author, "post_author");
        const std::string title = topic["topic_title"].stringValue();
        out.set("post_id", post["post_id"]);
        out.set("topic_id", topic["topic_id"]);
        out.set("post_title", post.has("post_title") ? post["post_title"] : core::Value("Re: " + title));
        out.set("forum_id", topic["forum_id"]);
        if (!post["post_time"].isNull()) out.set("post_time", post["post_time"]);
        out.set("is_deleted", truthy(post["is_deleted"]));
        for (const char* right : {"can_delete", "can_approve", "can_close", "can_stick"}) out.set(right, true);
        out.set("can_ban", !isBanned);
        if (post.has("is_approved")) out.set("is_approved", truthy(post["is_approved"]));
        if (isBanned) out.set("is_ban", true);
        for (const char* key : {"is_closed", "is_sticky"})
            if (truthy(topic[key])) out.set(key, true);
        // The table makes base64 and dates of the fields known for posts. Those added afterwards
        // are not in it and would go out as plain strings, so they are set in their final form.
        core::Value r = record("post", out, url);
        // Fields a post record does not type.
        r.set("topic_title", core::Value::data(title));
        r.set("forum_name", core::Value::data(queueForumName(topic)));
        r.set("short_content", core::Value::data(post["post_content"].isString() ? previewText(post["post_content"].str()) : ""));
        r.set("reply_number", std::max<int64_t>(0, int64_t(topic["posts"].size()) - 1));
        return r;
    }
    recorded::Answer queueTopics(const recorded::Call& call, const std::function<bool(const core::Value&)>& wanted) {
        const core::Value user = userOf(call);
        if (auto refused = moderatorRefusal(call, user)) return *refused;
        std::lock_guard<std::mutex> lock(mutex);
        // Pointers are gathered and sorted, so no topic is copied before its record is built.
        std::vector<const core::Value*> found;
        for (const core::Value& topic : topics)
            if (wanted(topic)) found.push_back(&topic);
        // A topic is placed by its first post when it has one, so a late reply does not bring it
        // to the front of the queue.
        auto moment = [](const core::Value* t) {
            return (*t)["posts"].empty() ? queueMoment(*t) : queueMoment((*t)["posts"][0]);
        };
        std::stable_sort(found.begin(), found.end(), [&](auto a, auto b) { return moment(a) > moment(b); });
        core::Value listed = core::Value::array();
        for (const core::Value* topic : found) listed.push(queueTopicRecord(*topic, user));
        return answer(core::Value{{"topics", listed}, {"total_topic_num", int64_t(found.size())}}, user);
    }
    using TopicPost = std::pair<const core::Value*, const core::Value*>;
    // The posts `wanted` keeps, newest first. Under the lock.
    std::vector<TopicPost> queuedPosts(const std::function<bool(const core::Value&, const core::Value&)>& wanted) const {
        std::vector<TopicPost> found;
        // Built on ownPosts, so the queue holds posts of each topic, those added by replies
        // included.
        for (const auto& [topic, post] : ownPosts())
            if (wanted(*topic, *post)) found.emplace_back(topic, post);
        std::stable_sort(found.begin(), found.end(),
                         [](const TopicPost& a, const TopicPost& b) { return queueMoment(*a.second) > queueMoment(*b.second); });
        return found;
    }
    recorded::Answer queuePosts(const recorded::Call& call,
                                const std::function<bool(const core::Value&, const core::Value&)>& wanted) {
        const core::Value user = userOf(call);
        if (auto refused = moderatorRefusal(call, user)) return *refused;
        std::lock_guard<std::mutex> lock(mutex);
        core::Value listed = core::Value::array();
        const std::vector<TopicPost> found = queuedPosts(wanted);
        for (const auto& [topic, post] : found) listed.push(queuePostRecord(*topic, *post));
        return answer(core::Value{{"posts", listed}, {"total_post_num", int64_t(found.size())}}, user);
    }
    // m_get_report_post [start, last]: the reports of posts not deleted,
    // start to last (both counted); a start or last that is no count faults.
    recorded::Answer reportedPosts(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (auto refused = moderatorRefusal(call, user)) return *refused;
        auto index = [&](size_t i, int64_t fallback) -> std::optional<int64_t> {
            // A missing parameter takes the default. One that is there has to consist of digits,
            // so "-1" and "abc" are turned down, and the two faults below tell the client what was
            // wrong.
            if (call.every.size() <= i || call.every[i].isNull()) return fallback;
            const core::Value& v = call.every[i];
            const std::string text = v.isNumber() ? std::to_string(v.integerValue()) : textOf(v);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
            return core::Value(text).integerValue();
        };
        const auto start = index(0, 0);
        // The default for last depends on start, so it is asked for only when start could be read.
        const auto last = start ? index(1, *start + 19) : std::nullopt;
        if (!start || !last) return recorded::Answer::faultOf(-32602, "start and last must be non-negative numbers");
        if (*last < *start) return recorded::Answer::faultOf(-32602, "last comes before start");
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<TopicPost, std::string>> entries;
        for (const core::Value& report : data["reports"].items()) {
            // Joins each report with its post by id. A report of a deleted post, or of a post that
            // no longer exists, is left out and does not count in the total. Two reports of one
            // post give two entries.
            for (const auto& [topic, post] : ownPosts()) {
                if ((*post)["post_id"].stringValue() != report["post_id"].stringValue()) continue;
                if (!truthy((*post)["is_deleted"])) entries.push_back({{topic, post}, report["reason"].stringValue()});
                break;
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return queueMoment(*a.first.second) > queueMoment(*b.first.second);
        });
        core::Value listed = core::Value::array();
        // Cuts the page after the sorting; last counts as part of it.
        for (int64_t i = *start; i <= *last && i < int64_t(entries.size()); ++i) {
            core::Value r = queuePostRecord(*entries[size_t(i)].first.first, *entries[size_t(i)].first.second);
            r.set("report_reason", core::Value::data(entries[size_t(i)].second));
            listed.push(r);
        }
        // With "queues_bare_reports" in the file the list is sent under "posts" instead of
        // "reports".
        return answer(core::Value{{truthy(data["queues_bare_reports"]) ? "posts" : "reports", listed},
                                  {"total_report_num", int64_t(entries.size())}},
                      user);
    }
    // Private messages and the dashboard. The boxes hold the file's own
    // "messages" (an inbox message shows to the members its "to" names) and
    // what members sent with create_message (the sender's sent box, newest on
    // top); or, when the settings' (or the file's "messages_spec") "messages"
    // ask for them, generated ones standing alone, made for the member who
    // asks: "inbox", "sent", "unread" (the newest of the inbox), "info_shape"
    // ("list" or "posts"), "refuse_delete". Under the lock.
    core::Value messagesChosen() const {
        // As with the other settings, one that is not empty replaces the file's entry whole.
        const core::Value& set = settings["messages"];
        if (set.isDict() && !set.empty()) return set;
        return data["messages_spec"].isDict() ? data["messages_spec"] : core::Value::dict();
    }
    core::Value messagesSpec() const {
        core::Value out{{"inbox", int64_t(0)}, {"sent", int64_t(0)}, {"unread", int64_t(0)},
                        {"info_shape", "list"}, {"refuse_delete", false}};
        const core::Value chosen = messagesChosen();
        for (const auto& [key, v] : chosen.entries()) out.set(key, v);
        return out;
    }
    std::vector<std::string> otherMembers(const std::string& own) const {
        std::vector<std::string> out;
        for (const core::Value& user : data["users"].items()) {
            const std::string name = user["username"].stringValue();
            if (!name.empty() && lowercase(name) != lowercase(own)) out.push_back(name);
        }
        // At least one name is returned, because the generated messages and alerts choose from the
        // list with a remainder.
        if (out.empty()) out.push_back("someone");
        return out;
    }
    static std::string messageBody(int64_t i, const std::string& sender) {
        const std::string n = std::to_string(i);
        // Five kinds of text in turn: a plain one with a signature, a quote, a picture, hidden
        // text, and a link with blank lines around it. The number decides, so message 7 is the
        // third kind and shows view-7.
        switch (i % 5) {
            case 0: return "Hello,\n\nthis is message " + n + " from " + sender + ".\n\nSent from my iPhone using Zubrik";
            case 1: return "[quote=" + sender + "]What did you think of the meeting?[/quote]\nIt went well (message " + n + ").";
            case 2:
                return "Look at this picture:\n[img]{forum}images/view-" + std::to_string(i % 9) +
                       ".png[/img]\nNice, isn't it?";
            case 3: return "Visible first.\n[spoiler]The hidden part of message " + n + ".[/spoiler]\nVisible after.";
            default:
                return "\n\n[b]Links[/b]: [url={forum}showthread.php?t=1]a topic[/url]\n\n\n\n\nand the end of " + n + ".\n\n";
        }
    }
    // The member's generated boxes, made once per settings and member.
    void generateMessages(const std::string& own) {
        const core::Value spec = messagesSpec();
        const int64_t inbox = spec["inbox"].integerValue(), sent = spec["sent"].integerValue(),
                      unread = spec["unread"].integerValue();
        // The key joins the three counts and the member's name. While it stays the same the boxes
        // are left alone, so read states and deletions last; another count or another member makes
        // them new.
        const std::string key = json::toJson(core::Value::array({core::Value(inbox), core::Value(sent), core::Value(unread), core::Value(own)}));
        if (messagesKey == key) return;
        core::Value kept = core::Value::array();
        // Only generated messages are thrown away. The file's own and those sent by members are
        // carried over.
        for (const core::Value& m : data["messages"].items())
            if (!truthy(m["generated"])) kept.push(m);
        const std::vector<std::string> others = otherMembers(own);
        for (const auto& [box, count] : {std::make_pair(std::string("inbox"), inbox), std::make_pair(std::string("sent"), sent)}) {
            for (int64_t i = 0; i < count; ++i) {
                const std::string other = others[size_t(i) % others.size()];
                // Each third message is addressed to a group of up to three. In the sent box the
                // group are the recipients; in the inbox its first member is the sender and the
                // others are recipients beside the member.
                std::vector<std::string> group{other};
                if (i % 3 == 0)
                    for (const std::string& o : others)
                        if (o != other && group.size() < 3) group.push_back(o);
                // The first `unread` inbox messages have state 1. Of the rest, number 5 and each
                // seventh after it get 3, number 6 and each eleventh after it get 4 unless the
                // rule before applies, and the others get 2.
                const int64_t state = box == "inbox" && i < unread ? 1 : i % 7 == 5 ? 3 : i % 11 == 6 ? 4 : 2;
                core::Value to = core::Value::array();
                if (box == "inbox") {
                    to.push(core::Value(own));
                    for (size_t g = 1; g < group.size(); ++g) to.push(core::Value(group[g]));
                } else {
                    for (const std::string& g : group) to.push(core::Value(g));
                }
                // The two boxes count their ids from different numbers, so an id names one
                // message. Message 3 is "now-3h21m": an hour older per number, and 3 * 7 minutes.
                kept.push(core::Value{{"generated", true},
                                      {"msg_id", (box == "inbox" ? 500000 : 600000) + i},
                                      {"box", box},
                                      {"from", box == "inbox" ? other : own},
                                      {"to", to},
                                      {"subject", (i % 4 == 1 ? "RE: Meeting " : "Meeting ") + std::to_string(i)},
                                      {"body", messageBody(i, box == "inbox" ? other : own)},
                                      {"state", state},
                                      {"sent", "now-" + std::to_string(i) + "h" + std::to_string((i * 7) % 60) + "m"}});
            }
        }
        data.set("messages", kept);
        // Set after the messages are stored, so the key describes what is really there.
        messagesKey = key;
    }
    std::vector<core::Value> boxMessages(const std::string& own, const std::string& box) {
        // The boxes are brought up to date first, so each reader of a box sees the current
        // settings without a call of its own.
        generateMessages(own);
        const bool generated = !messagesChosen().empty();
        std::vector<core::Value> sentHere, filed;
        for (const core::Value& m : data["messages"].items()) {
            // While generated messages are asked for, the file's own step aside; their mark was
            // set by the constructor. Messages sent by members have no such mark and stay.
            if (generated && truthy(m["_data"])) continue;
            if (m["box"].stringValue() == box) {
                // In the inbox a message belongs to the members it names, or to everybody when it
                // names none. The other box is not checked by recipient.
                bool addressed = !m.has("to") || box != "inbox";
                for (const core::Value& name : m["to"].items()) addressed = addressed || lowercase(name.stringValue()) == lowercase(own);
                // Messages with a "box" are filed there. Those that create_message stored have
                // none and show in their sender's sent box instead.
                if (addressed) filed.push_back(m);
            } else if (!m.has("box") && box == "sent" && lowercase(m["from"].stringValue()) == lowercase(own)) {
                sentHere.push_back(m);
            }
        }
        // New messages are added at the end of the list, so their order is turned round to have
        // the newest on top; the filed ones follow in the order they have.
        std::reverse(sentHere.begin(), sentHere.end());
        sentHere.insert(sentHere.end(), filed.begin(), filed.end());
        return sentHere;
    }
    int64_t unreadInbox(const std::string& own) {
        int64_t unread = 0;
        // State 1 is an unread message. One without a state counts as 2 here, as it does in
        // messageHeader.
        for (const core::Value& m : boxMessages(own, "inbox"))
            unread += (m.has("state") ? m["state"].integerValue() : 2) == 1;
        return unread;
    }
    core::Value* messageNamed(const std::string& id) {
        // Leads to the stored message, so a state set through it stays. It looks through all
        // members' messages by id.
        core::Value* all = data.find("messages");
        for (size_t i = 0; all && i < all->size(); ++i)
            if ((*all)[i]["msg_id"].stringValue() == id) return all->at(i);
        return nullptr;
    }
    static recorded::Answer messageMissing() { return recorded::Answer::faultOf(4, "The message does not exist."); }
    // A data-file text as the forum sends it: "{forum}" and the pages'
    // placeholders filled.
    std::string filled(const std::string& text) const { return forumText(core::Value(withAddresses(text)), url); }
    // A body in a quote tag of its author, as the quote calls send it.
    std::string quoted(const std::string& author, const std::string& body) const {
        return filled("[quote=" + author + "]" + body + "[/quote]\n");
    }
    core::Value person(const std::string& name) const {
        core::Value out{{"username", core::Value::data(name)}};
        const core::Value user = memberNamed(name);
        if (!user["display_name"].stringValue().empty()) out.set("display_name", core::Value::data(user["display_name"].stringValue()));
        return out;
    }
    std::string avatarNamed(const std::string& name) const {
        const core::Value user = name.empty() ? core::Value() : memberNamed(name);
        // Filled here, because the fields this goes into are built by hand and do not pass through
        // record, which would replace "{forum}".
        return user.isNull() ? "" : forumText(core::Value(avatarOf(user)), url);
    }
    core::Value messageHeader(const core::Value& m) const {
        const std::string sender = m["from"].stringValue();
        core::Value to = core::Value::array();
        for (const core::Value& name : m["to"].items()) to.push(person(name.stringValue()));
        // Built in its final form, with base64 texts and a text id. The preview comes from the
        // filled body, so an address in it is the real one.
        core::Value out{{"msg_id", m["msg_id"].stringValue()},
                        {"msg_state", m.has("state") ? m["state"].integerValue() : int64_t(2)},
                        {"msg_from", core::Value::data(sender)},
                        {"msg_to", to},
                        {"msg_subject", core::Value::data(m["subject"].stringValue())},
                        {"short_content", core::Value::data(previewText(filled(m["body"].stringValue())))},
                        {"sent_date", dateOf(m.has("sent") ? m["sent"] : core::Value("now"))}};
        const core::Value user = memberNamed(sender);
        if (!user["display_name"].stringValue().empty())
            out.set("msg_from_display_name", core::Value::data(user["display_name"].stringValue()));
        if (const std::string icon = avatarNamed(sender); !icon.empty()) out.set("icon_url", icon);
        return out;
    }
    // get_box_info []: the inbox, drafts and sent boxes.
    recorded::Answer boxInfo(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const std::string own = user["username"].stringValue();
        // boxMessages is counted rather than a stored number, so the counts follow messages sent,
        // read and deleted.
        const int64_t inbox = int64_t(boxMessages(own, "inbox").size()), sent = int64_t(boxMessages(own, "sent").size());
        // Drafts are listed and stay empty. The ids "1" and "2" are those that get_box accepts.
        const core::Value boxes = core::Value::array({core::Value{{"box_id", "1"}, {"box_name", core::Value::data("Inbox")}, {"box_type", "INBOX"},
                                      {"msg_count", inbox}, {"unread_count", unreadInbox(own)}},
                          core::Value{{"box_id", "9"}, {"box_name", core::Value::data("Drafts")}, {"box_type", "DRAFTS"},
                                      {"msg_count", int64_t(0)}, {"unread_count", int64_t(0)}},
                          core::Value{{"box_id", "2"}, {"box_name", core::Value::data("Sent")}, {"box_type", "SENT"},
                                      {"msg_count", sent}, {"unread_count", int64_t(0)}}});
        // The setting names the key under which the boxes are sent, "list" or "posts", so both
        // forms of the answer can be tried.
        return answer(core::Value{{"result", true}, {messagesSpec()["info_shape"].stringValue(), boxes}}, user);
    }
    // get_box [box id, start, last] (none: the inbox's first page).
    recorded::Answer box(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        // A call without a box id reads the inbox. The id is checked before the lock, as that
        // needs no data.
        const std::string boxID = call.every.empty() || call.every[0].isNull() ? "1" : textOf(call.every[0]);
        if (boxID != "1" && boxID != "2") return recorded::Answer::faultOf(4, "The box does not exist.");
        const int64_t start = std::max<int64_t>(0, call.every.size() > 1 ? call.every[1].integerValue() : 0);
        const int64_t last = call.every.size() > 2 ? call.every[2].integerValue() : start + 19;
        std::lock_guard<std::mutex> lock(mutex);
        const std::string own = user["username"].stringValue();
        const std::vector<core::Value> records = boxMessages(own, boxID == "2" ? "sent" : "inbox");
        core::Value page = core::Value::array();
        // Only the messages of the page are turned into headers; the total counts the whole box.
        for (int64_t i = start; i <= last && i < int64_t(records.size()); ++i) page.push(messageHeader(records[size_t(i)]));
        core::Value out{{"result", true}, {"total_message_count", int64_t(records.size())}, {"list", page}};
        if (boxID == "1") out.set("total_unread_count", unreadInbox(own));
        return answer(out, user);
    }
    // get_message [id, (box id), (html)]: the whole message, read from now on.
    recorded::Answer message(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        // A message can be opened without its box having been listed, so the generated ones have
        // to be made here as well.
        generateMessages(user["username"].stringValue());
        core::Value* m = messageNamed(call.every.empty() ? "" : textOf(call.every[0]));
        if (!m) return messageMissing();
        const core::Value& lastParam = call.every.empty() ? core::Value() : call.every[call.every.size() - 1];
        // The box id in the middle may be absent, so the HTML flag is taken from the last
        // parameter, and only if it is a Boolean. A lone id is not mistaken for it.
        const bool html = call.every.size() >= 2 && lastParam.isBool() && lastParam.boolValue();
        // Opening an unread message makes it read, and the next count of unread ones is lower.
        if (m->has("state") && (*m)["state"].integerValue() == 1) m->set("state", int64_t(2));
        core::Value out = messageHeader(*m);
        // A header's preview and state are of use in a list; the whole message is sent without
        // them.
        out.remove("short_content");
        out.remove("msg_state");
        const std::string body = filled((*m)["body"].stringValue());
        // Without HTML the body goes out with its tags as written, since the reader translates
        // them himself.
        out.set("text_body", core::Value::data(html ? renderedBody(body, true) : body));
        out.set("is_online", (*m)["msg_id"].integerValue() % 2 == 0);
        out.set("allow_smilie", true);
        return answer(out, user);
    }
    // delete_message [id, (box id)]: refused when the settings say so.
    recorded::Answer deleteMessage(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        generateMessages(user["username"].stringValue());
        const std::string id = call.every.empty() ? "" : textOf(call.every[0]);
        // An unknown message faults even when deleting is refused, so the refusal is sent for
        // existing ones alone.
        if (!messageNamed(id)) return messageMissing();
        if (truthy(messagesSpec()["refuse_delete"]))
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("You may not delete this message.")}},
                          user);
        core::Value kept = core::Value::array();
        // The list is built anew without the message and stored. As the generation key is
        // unchanged, a deleted generated message does not come back.
        for (const core::Value& m : data["messages"].items())
            if (m["msg_id"].stringValue() != id) kept.push(m);
        data.set("messages", kept);
        return answer(core::Value{{"result", true}}, user);
    }
    // report_pm [id, reason]: kept in "reports".
    recorded::Answer reportMessage(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const std::string id = call.every.empty() ? "" : textOf(call.every[0]);
        if (!messageNamed(id)) return messageMissing();
        core::Value reports = data["reports"].isArray() ? data["reports"] : core::Value::array();
        reports.push(core::Value{{"msg_id", id}, {"reason", call.every.size() > 1 ? textOf(call.every[1]) : ""}});
        data.set("reports", reports);
        return answer(core::Value{{"result", true}}, user);
    }
    // get_quote_pm [id]: the message wrapped in a quote tag of its sender.
    recorded::Answer quoteMessage(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const core::Value* m = messageNamed(call.every.empty() ? "" : textOf(call.every[0]));
        if (!m) return messageMissing();
        return answer(core::Value{{"msg_id", (*m)["msg_id"].stringValue()},
                                  {"msg_subject", core::Value::data((*m)["subject"].stringValue())},
                                  {"text_body", core::Value::data(quoted((*m)["from"].stringValue(), (*m)["body"].stringValue()))}},
                      user);
    }
    // The recipients' names of the parameter (a list), or the refusal that
    // names the unknown ones. Under the lock.
    std::variant<std::vector<std::string>, recorded::Answer> recipients(const core::Value& list, const core::Value& user) const {
        std::vector<std::string> names, unknown;
        for (const core::Value& n : list.items()) {
            // The names are kept as sent, while the check ignores case. One unknown name refuses
            // the whole list, and the text names all the unknown ones, so no message goes to a
            // part of them.
            names.push_back(textOf(n));
            if (memberNamed(names.back()).isNull()) unknown.push_back(names.back());
        }
        if (!names.empty() && unknown.empty()) return names;
        std::string listed;
        // An empty list is refused as well, and then names "(none)".
        for (const std::string& n : unknown.empty() ? std::vector<std::string>{"(none)"} : unknown)
            listed += (listed.empty() ? "" : ", ") + n;
        return answer(core::Value{{"result", false}, {"result_text", core::Value::data("Unknown recipient: " + listed)}}, user);
    }
    // create_message [names, subject, body, (action 1 reply / 2 forward, message id)]:
    // the message shows on top of the sender's sent box.
    recorded::Answer createMessage(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        auto names = recipients(call.every.empty() ? core::Value() : call.every[0], user);
        // The refusal is one of the two values the variant can hold. Past this line it holds the
        // names, so the std::get below cannot throw.
        if (auto* refused = std::get_if<recorded::Answer>(&names)) return *refused;
        auto param = [&](size_t i) { return call.every.size() > i ? call.every[i] : core::Value(); };
        const int64_t action = param(3).integerValue();
        // A new message has the action 0 and needs no other. A reply or a forward has to name a
        // message that exists.
        if (action && !messageNamed(textOf(param(4)))) return messageMissing();
        // Ids go on from the highest one in use, and from 901 at the least.
        int64_t id = 900;
        for (const core::Value& m : data["messages"].items()) id = std::max(id, m["msg_id"].integerValue());
        ++id;
        core::Value to = core::Value::array();
        for (const std::string& n : std::get<std::vector<std::string>>(names)) to.push(core::Value(n));
        core::Value all = data["messages"].isArray() ? data["messages"] : core::Value::array();
        // Stored without a "box", which is how boxMessages tells messages sent here from those of
        // the file.
        all.push(core::Value{{"msg_id", id}, {"to", to}, {"subject", textOf(param(1))}, {"body", textOf(param(2))},
                             {"action", action}, {"reply_to", textOf(param(4))}, {"from", user["username"].stringValue()}});
        data.set("messages", all);
        return answer(core::Value{{"result", true}, {"msg_id", std::to_string(id)}}, user);
    }
    // get_dashboard [pull]: the settings' (or the file's) "dashboard":
    // "alerts", "feed", "likes" (how many entries) and "new_alerts".
    recorded::Answer dashboard(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const core::Value& set = settings["dashboard"];
        const core::Value chosen = set.isDict() && !set.empty() ? set : data["dashboard"];
        const std::vector<std::string> others = otherMembers(user["username"].stringValue());
        core::Value out{{"new_alerts", chosen["new_alerts"].integerValue()}};
        for (const std::string kind : {"alerts", "feed", "likes"}) {
            core::Value entries = core::Value::array();
            // Each list has as many entries as its key in the settings says; a kind that is not
            // mentioned stays empty but is still sent.
            for (int64_t i = 0; i < chosen[kind].integerValue(); ++i) {
                const std::string who = others[size_t(i) % others.size()], n = std::to_string(i);
                const std::string text =
                    kind == "alerts" ? "[USERNAME]" + who + "[/USERNAME] replied to the thread [TOPIC]Meeting " + n + "[/TOPIC]."
                    : kind == "feed" ? "[USERNAME]" + who + "[/USERNAME] posted [POST]a new post[/POST] in [TOPIC]Topic " + n + "[/TOPIC]."
                                     : "[USERNAME]" + who + "[/USERNAME] liked your post in [TOPIC]Meeting " + n + "[/TOPIC].";
                // Numbers 5, 11, 17 and so on have an empty text, so a list also shows how an
                // entry without one looks. Entries are 13 minutes apart: 1, 14, 27 minutes old.
                core::Value entry{{"message", core::Value::data(i % 6 == 5 ? "" : text)},
                                  {"topic_id", std::to_string(900000 + i)},
                                  {"post_id", std::to_string(950000 + i)},
                                  {"username", core::Value::data(who)},
                                  {"post_time", dateOf(core::Value("now-" + std::to_string(i * 13 + 1) + "m"))}};
                // Some entries carry a ready-made time text beside the date, starting with number
                // 1, 14 minutes old.
                if (i % 4 == 1) entry.set("time_string", core::Value::data(std::to_string(i * 13 + 1) + " minutes ago"));
                if (const std::string icon = avatarNamed(who); !icon.empty()) entry.set("icon_url", icon);
                entries.push(entry);
            }
            out.set(kind, entries);
        }
        return answer(out, user);
    }
    // Conversations (the data's "conversations"): {"conv_id", "title",
    // "participants", "messages": [{"msg_id", "body", "from", "time"}],
    // "unread_for", "closed", "can_invite", "left": {name: mode}}. Under the lock.
    static std::vector<std::string> conversationMembers(const core::Value& conv) {
        std::vector<std::string> names;
        for (const core::Value& n : conv["participants"].items()) names.push_back(n.stringValue());
        // Whoever wrote the first message belongs to the conversation even when the list of
        // participants does not name him, and is put in front. new_conversation relies on this and
        // stores the recipients alone.
        const std::string starter = conv["messages"].empty() ? "" : conv["messages"][0]["from"].stringValue();
        if (!starter.empty() && std::find(names.begin(), names.end(), starter) == names.end())
            names.insert(names.begin(), starter);
        // Those who left are taken out at the end, so the starter can leave too. The stored
        // participants are not changed by leaving.
        names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return conv["left"].has(n); }),
                    names.end());
        return names;
    }
    std::string conversationUserID(const std::string& name) const {
        const core::Value user = memberNamed(name);
        // A name that belongs to no member stands as its own id, so messages and participants can
        // still be matched by id.
        return user.isNull() ? name : user["user_id"].stringValue();
    }
    core::Value conversationParticipants(const core::Value& conv) const {
        core::Value out = core::Value::dict();
        for (const std::string& name : conversationMembers(conv)) {
            core::Value entry{{"username", core::Value::data(name)}};
            if (const std::string icon = avatarNamed(name); !icon.empty()) entry.set("icon_url", icon);
            // Participants are sent as a dictionary with the user id as key; the "last_user_id"
            // and "msg_author_id" of the answers refer to these keys.
            out.set(conversationUserID(name), entry);
        }
        return out;
    }
    static core::Value conversationTime(const core::Value& message) {
        return dateOf(message["time"].stringValue().empty() ? core::Value("now") : message["time"]);
    }
    core::Value* conversationNamed(const std::string& id) {
        core::Value* all = data.find("conversations");
        for (size_t i = 0; all && i < all->size(); ++i)
            if ((*all)[i]["conv_id"].stringValue() == id) return all->at(i);
        return nullptr;
    }
    static recorded::Answer conversationMissing() { return recorded::Answer::faultOf(4, "The conversation does not exist."); }
    // The conversation of that id the member is in, or nothing.
    core::Value* memberConversation(const std::string& id, const core::Value& user) {
        core::Value* conv = conversationNamed(id);
        // A conversation the member is not in, or has left, looks just like one that does not
        // exist.
        if (!conv) return nullptr;
        const std::vector<std::string> members = conversationMembers(*conv);
        return std::find(members.begin(), members.end(), user["username"].stringValue()) == members.end() ? nullptr : conv;
    }
    // get_conversations [start, end]: the member's conversations.
    recorded::Answer conversations(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        const std::string me = user["username"].stringValue();
        // The parameters are read before the lock; without them the first 20 conversations are
        // sent.
        const int64_t start = call.every.size() > 0 ? call.every[0].integerValue() : 0;
        const int64_t end = call.every.size() > 1 ? call.every[1].integerValue() : start + 19;
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<core::Value> mine;
        for (const core::Value& c : data["conversations"].items()) {
            const std::vector<std::string> members = conversationMembers(c);
            if (std::find(members.begin(), members.end(), me) != members.end()) mine.push_back(c);
        }
        // The newest first.
        auto ago = [](const core::Value& c) -> int64_t {
            // The age of the last message, so the smallest comes first. An empty conversation, one
            // whose last message has no time, and one with an absolute time all count as age 0 and
            // stand in front.
            if (c["messages"].empty()) return 0;
            const core::Value& last = c["messages"][c["messages"].size() - 1];
            return secondsAgo(last["time"].stringValue().empty() ? std::string("now") : last["time"].stringValue()).value_or(0);
        };
        std::stable_sort(mine.begin(), mine.end(), [&](const core::Value& a, const core::Value& b) { return ago(a) < ago(b); });
        int64_t unread = 0;
        auto unreadFor = [&](const core::Value& c) {
            for (const core::Value& n : c["unread_for"].items())
                if (n.stringValue() == me) return true;
            return false;
        };
        // Counted over all the member's conversations, not just the page, because the number is
        // shown for the whole list.
        for (const core::Value& c : mine) unread += unreadFor(c);
        core::Value list = core::Value::array();
        for (int64_t i = std::max<int64_t>(0, start); i <= end && i < int64_t(mine.size()); ++i) {
            const core::Value& conv = mine[size_t(i)];
            // An empty conversation has no last message; the caller is then named as its writer,
            // and the time becomes "now" because there is none.
            const core::Value last = conv["messages"].empty() ? core::Value{{"from", me}}
                                                              : conv["messages"][conv["messages"].size() - 1];
            list.push(core::Value{{"conv_id", conv["conv_id"].stringValue()},
                                  {"conv_subject", core::Value::data(conv["title"].stringValue())},
                                  {"reply_count", std::max<int64_t>(0, int64_t(conv["messages"].size()) - 1)},
                                  {"new_post", unreadFor(conv)},
                                  {"participants", conversationParticipants(conv)},
                                  {"last_user_id", conversationUserID(last["from"].stringValue())},
                                  {"last_conv_time", conversationTime(last)}});
        }
        return answer(core::Value{{"list", list}, {"conversation_count", int64_t(mine.size())}, {"unread_count", unread}},
                      user);
    }
    // get_conversation [id, start, end, (return html)]: the messages start
    // to end, the title, participants and rights; reading marks it read.
    recorded::Answer conversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        const std::string me = user["username"].stringValue();
        const int64_t start = call.every.size() > 1 ? call.every[1].integerValue() : 0;
        const int64_t end = call.every.size() > 2 ? call.every[2].integerValue() : start + 19;
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* conv = memberConversation(call.every.empty() ? "" : textOf(call.every[0]), user);
        if (!conv) return conversationMissing();
        // Writers are online when the data's "online" list names them. That is a different list
        // from the "online" mark in a member's record, which the thread pages use.
        std::set<std::string> online;
        for (const core::Value& n : data["online"].items()) online.insert(n.stringValue());
        // Taken before the conversation is changed below.
        const core::Value messages = (*conv)["messages"];
        core::Value list = core::Value::array();
        for (int64_t i = std::max<int64_t>(0, start); i <= end && i < int64_t(messages.size()); ++i) {
            const core::Value& m = messages[size_t(i)];
            list.push(core::Value{{"msg_id", m["msg_id"].stringValue()},
                                  {"msg_author_id", conversationUserID(m["from"].stringValue())},
                                  {"msg_content", core::Value::data(filled(m["body"].stringValue()))},
                                  {"post_time", conversationTime(m)},
                                  {"is_online", online.count(m["from"].stringValue()) > 0}});
        }
        core::Value stillUnread = core::Value::array();
        // Removes the caller alone, so other members keep their unread mark. It happens whichever
        // page was asked for.
        for (const core::Value& n : (*conv)["unread_for"].items())
            if (n.stringValue() != me) stillUnread.push(n);
        conv->set("unread_for", stillUnread);
        core::Value out{{"conv_title", core::Value::data((*conv)["title"].stringValue())},
                        {"participants", conversationParticipants(*conv)},
                        {"total_message_num", int64_t(messages.size())},
                        {"recipient_count", int64_t(conversationMembers(*conv).size())},
                        {"can_edit", false},
                        {"can_close", false},
                        {"is_close", truthy((*conv)["closed"])},
                        {"list", list}};
        // Sent only when the conversation says something about it, so a client's handling of the
        // absent field can be tried as well.
        if (conv->has("can_invite")) out.set("can_invite", truthy((*conv)["can_invite"]));
        return answer(out, user);
    }
    // delete_conversation [id, mode]: the member leaves (1 takes later messages, 2 ignores them).
    recorded::Answer leaveConversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* conv = memberConversation(call.every.empty() ? "" : textOf(call.every[0]), user);
        if (!conv) return conversationMissing();
        // A missing mode and a 0 both count as 1.
        const int64_t mode = call.every.size() > 1 && call.every[1].integerValue() ? call.every[1].integerValue() : 1;
        if (mode != 1 && mode != 2)
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("Unknown leaving mode.")}}, user);
        core::Value left = (*conv)["left"].isDict() ? (*conv)["left"] : core::Value::dict();
        // Written under the member's name. conversationMembers leaves out names found here, so the
        // conversation disappears from the member's list while the others keep it.
        left.set(user["username"].stringValue(), mode);
        conv->set("left", left);
        return answer(core::Value{{"result", true}}, user);
    }
    // new_conversation [names, subject, body].
    recorded::Answer newConversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        auto names = recipients(call.every.empty() ? core::Value() : call.every[0], user);
        if (auto* refused = std::get_if<recorded::Answer>(&names)) return *refused;
        // Ids go on from the highest one in use, starting at 701.
        int64_t id = 700;
        for (const core::Value& c : data["conversations"].items()) id = std::max(id, c["conv_id"].integerValue());
        ++id;
        core::Value participants = core::Value::array();
        for (const std::string& n : std::get<std::vector<std::string>>(names)) participants.push(core::Value(n));
        core::Value all = data["conversations"].isArray() ? data["conversations"] : core::Value::array();
        // The first message has no time and so counts as sent now. The sender is not among the
        // participants here; conversationMembers adds the writer of the first message.
        all.push(core::Value{
            {"conv_id", id},
            {"participants", participants},
            {"title", call.every.size() > 1 ? textOf(call.every[1]) : ""},
            {"messages", core::Value::array({core::Value{{"msg_id", int64_t(1)},
                                                         {"body", call.every.size() > 2 ? textOf(call.every[2]) : ""},
                                                         {"from", user["username"].stringValue()}}})}});
        data.set("conversations", all);
        return answer(core::Value{{"result", true}, {"conv_id", id}}, user);
    }
    // reply_conversation [id, body]: an empty body is refused.
    recorded::Answer replyConversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* conv = conversationNamed(call.every.empty() ? "" : textOf(call.every[0]));
        if (!conv) return conversationMissing();
        const std::string body = call.every.size() > 1 ? textOf(call.every[1]) : "";
        if (trimmed(body).empty())
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("The message is empty.")}}, user);
        core::Value messages = (*conv)["messages"];
        // Messages are numbered from 1 in the order they were written, and none is removed here,
        // so the size plus one is a new number.
        messages.push(core::Value{{"msg_id", int64_t(messages.size()) + 1}, {"body", body}, {"from", user["username"].stringValue()}});
        conv->set("messages", messages);
        return answer(core::Value{{"result", true}}, user);
    }
    // invite_participant [names, id]: the names join the conversation.
    recorded::Answer inviteToConversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        auto names = recipients(call.every.empty() ? core::Value() : call.every[0], user);
        if (auto* refused = std::get_if<recorded::Answer>(&names)) return *refused;
        // The names come first in this call and the conversation second, the other way round from
        // the other conversation calls.
        core::Value* conv = conversationNamed(call.every.size() > 1 ? textOf(call.every[1]) : "");
        if (!conv) return conversationMissing();
        core::Value participants = (*conv)["participants"];
        for (const std::string& n : std::get<std::vector<std::string>>(names)) {
            bool held = false;
            // Somebody who is in the list already is not added again, so inviting twice changes
            // nothing.
            for (const core::Value& p : participants.items()) held = held || p.stringValue() == n;
            if (!held) participants.push(core::Value(n));
        }
        conv->set("participants", participants);
        return answer(core::Value{{"result", true}}, user);
    }
    // get_quote_conversation [id, message id]: the message in a quote tag of its author.
    recorded::Answer quoteConversation(const recorded::Call& call) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        core::Value* conv = conversationNamed(call.every.empty() ? "" : textOf(call.every[0]));
        if (!conv) return conversationMissing();
        const std::string wanted = call.every.size() > 1 ? textOf(call.every[1]) : "";
        // The message is looked for in this conversation alone, since the numbering starts at 1 in
        // each of them.
        for (const core::Value& m : (*conv)["messages"].items())
            if (m["msg_id"].stringValue() == wanted)
                return answer(core::Value{{"text_body", core::Value::data(quoted(m["from"].stringValue(), m["body"].stringValue()))}},
                              user);
        return messageMissing();
    }
    // Members' profiles: a reader's refusal, the fault of a name that is no
    // member's, else what `made` answers for the member the first parameter
    // names (text or base64) and the caller.
    recorded::Answer profileCall(const recorded::Call& call,
                                 const std::function<core::Value(const core::Value& member, const core::Value& caller)>& made) {
        const core::Value caller = userOf(call);
        if (auto refused = readRefusal(caller)) return *refused;
        // `made` runs under the lock, so it may use helpers such as memberNamed and topicView but
        // none that lock for themselves.
        std::lock_guard<std::mutex> lock(mutex);
        const std::string wanted = call.every.empty() ? "" : textOf(call.every[0]);
        const core::Value member = wanted.empty() ? core::Value() : memberNamed(wanted);
        if (member.isNull()) return recorded::Answer::faultOf(4, "The member was not found.");
        return answer(made(member, caller), caller);
    }
    // Whether the caller's login rights ("login_defaults" and the member's
    // "login") let it moderate. Under the lock.
    bool mayModerate(const core::Value& user) const {
        if (user.isNull()) return false;
        // The same two layers as in the login answer, the member's own over the defaults, so the
        // profile agrees with what the member was told at login.
        core::Value rights = data["login_defaults"].isDict() ? data["login_defaults"] : core::Value::dict();
        for (const auto& [key, v] : user["login"].entries()) rights.set(key, v);
        return truthy(rights["can_moderate"]);
    }
    // get_user_info [name]: the member's record; the keys its "omit" names left out.
    core::Value userInfo(const core::Value& member, const core::Value& caller) const {
        const std::string name = member["username"].stringValue();
        // A moderator may ban others but not himself, so the right is withheld on the own profile.
        const bool own = !caller.isNull() && lowercase(caller["username"].stringValue()) == lowercase(name);
        // The values are put in their final form here, since profiles do not pass through record.
        core::Value out{{"user_id", member["user_id"].stringValue()},
                        {"username", core::Value::data(name)},
                        {"post_count", member["post_count"].integerValue()},
                        {"reg_time", dateOf(member.has("reg_time") ? member["reg_time"]
                                                                   : core::Value("2012-05-04T09:30:00+00:00"))},
                        {"is_online", truthy(member["online"])},
                        {"accept_pm", member.has("accept_pm") ? truthy(member["accept_pm"]) : true},
                        {"can_ban", mayModerate(caller) && !own},
                        {"is_ban", truthy(member["is_ban"])}};
        for (const char* key : {"display_name", "display_text"})
            if (!member[key].stringValue().empty()) out.set(key, core::Value::data(forumText(member[key], url)));
        if (const std::string icon = avatarNamed(name); !icon.empty()) out.set("icon_url", icon);
        if (member.has("custom_fields")) {
            core::Value fields = core::Value::array();
            for (const core::Value& f : member["custom_fields"].items())
                fields.push(core::Value{{"name", core::Value::data(f["name"].stringValue())},
                                        {"value", core::Value::data(f["value"].stringValue())}});
            out.set("custom_fields_list", fields);
        }
        // Comes last, so it can take out any field set above, the required ones included, and show
        // how a screen copes without them.
        for (const core::Value& key : member["omit"].items()) out.remove(key.stringValue());
        return out;
    }
    // Made-up item i of a profile list: its board ("Board 01" to "03") and a
    // time in February at the hour given.
    static std::pair<std::string, std::string> madeUpBoardAndTime(int64_t i, int hour) {
        char board[32], time[40];
        // Item 0 is in "Board 01" on the 28th at minute 0, item 1 in "Board 02" on the 27th at
        // minute 1, and item 3 is back in the first board. Up to item 27 the list runs from newest
        // to oldest.
        std::snprintf(board, sizeof board, "Board %02d", int(1 + i % 3));
        std::snprintf(time, sizeof time, "2024-02-%02dT%02d:%02d:00+00:00", int(28 - i % 28), hour, int(i % 60));
        return {board, time};
    }
    // get_user_topic [name]: the topics the member started, then the
    // member's "generated_topics" (at most 500) made-up ones.
    core::Value userTopics(const core::Value& member, const core::Value& caller) const {
        const std::string name = member["username"].stringValue();
        core::Value out = core::Value::array();
        for (const core::Value& topic : topics) {
            const std::vector<core::Value> posts = topic["posts"].items();
            // A topic made of posts is credited to the author of its first post, one without posts
            // to the name in its record.
            const std::string author =
                posts.empty() ? topic["topic_author_name"].stringValue() : posts.front()["author"].stringValue();
            if (lowercase(author) == lowercase(name)) out.push(record("topic", topicView(topic, caller), url));
        }
        // Clamped to 0 to 500, so a wrong number in the file cannot make an endless answer.
        const int64_t count = std::clamp<int64_t>(member["generated_topics"].integerValue(), 0, 500);
        for (int64_t i = 0; i < count; ++i) {
            const auto [board, time] = madeUpBoardAndTime(i, 10);
            const std::string n = std::to_string(i);
            out.push(record("topic",
                            core::Value{{"topic_id", 700000 + i},
                                        {"forum_id", 1 + i % 3},
                                        {"forum_name", board},
                                        {"topic_title", name + "'s topic " + n},
                                        {"topic_author_name", name},
                                        {"last_reply_author_name", name},
                                        {"short_content", "Preview of " + name + "'s topic " + n},
                                        {"reply_number", i % 40},
                                        {"last_reply_time", time},
                                        {"new_post", i % 4 == 0}},
                            url));
        }
        return out;
    }
    // get_user_reply_post [name]: the member's posts as profile lists send
    // them, then the member's "generated_posts" (at most 500), each with the
    // flags of its "post_rights".
    core::Value userPosts(const core::Value& member, const core::Value&) const {
        const std::string name = member["username"].stringValue();
        core::Value out = core::Value::array();
        for (const core::Value& topic : topics) {
            const std::vector<core::Value> posts = topic["posts"].items();
            for (const core::Value& post : posts) {
                if (lowercase(post["author"].stringValue()) != lowercase(name)) continue;
                const core::Value* node = findForum(forums, topic["forum_id"].stringValue());
                // Lists of a profile are built by hand: ids as text, names and titles as base64.
                // The record for posts does not know the topic's title or the forum's name as it
                // is needed here.
                core::Value r{{"post_id", post["post_id"].stringValue()},
                              {"topic_id", topic["topic_id"].stringValue()},
                              {"forum_id", topic["forum_id"].stringValue()},
                              {"topic_title", core::Value::data(forumText(topic["topic_title"], url))},
                              {"forum_name", core::Value::data(node ? forumText((*node)["forum_name"], url) : "")},
                              {"short_content", core::Value::data(previewText(post["post_content"].stringValue()))},
                              {"reply_number", std::max<int64_t>(0, int64_t(posts.size()) - 1)},
                              {"new_post", false}};
                if (!post["post_time"].isNull()) r.set("post_time", dateOf(post["post_time"]));
                // Rights and marks are sent only when the post has them; an absent one is not sent
                // as false.
                for (const char* key : {"can_delete", "can_approve", "can_move", "can_ban", "is_deleted", "is_approved",
                                        "is_ban", "can_close", "can_stick"})
                    if (post.has(key)) r.set(key, truthy(post[key]));
                out.push(r);
            }
        }
        const int64_t count = std::clamp<int64_t>(member["generated_posts"].integerValue(), 0, 500);
        for (int64_t i = 0; i < count; ++i) {
            const auto [board, time] = madeUpBoardAndTime(i, 11);
            // Two posts in a row share a topic: posts 800004 and 800005 are both in topic 700002.
            core::Value r{{"post_id", std::to_string(800000 + i)},
                          {"topic_id", std::to_string(700000 + i / 2)},
                          {"forum_id", std::to_string(1 + i % 3)},
                          {"topic_title", core::Value::data(name + "'s topic " + std::to_string(i / 2))},
                          {"forum_name", core::Value::data(board)},
                          {"short_content", core::Value::data("Reply " + std::to_string(i) + " by " + name)},
                          {"reply_number", i % 25},
                          {"post_time", dateOf(core::Value(time))},
                          {"new_post", false}};
            // Laid over the made-up post, so one entry in the member's record gives all of them
            // the same rights.
            for (const auto& [key, v] : member["post_rights"].entries()) r.set(key, truthy(v));
            out.push(r);
        }
        return out;
    }
    // One page of a search: results start to last (0-based, both included).
    recorded::Answer searchPage(const recorded::Call& call, const std::string& method, const std::string& keywords,
                                int64_t start, int64_t last, bool posts, const std::string& author = "",
                                const std::string& forumID = "") {
        const core::Value user = userOf(call);
        // Both refusals come before the lock: the first takes it, and the second needs no data.
        if (auto refused = readRefusal(user)) return *refused;
        if (auto refused = searchRefusal(keywords)) return *refused;
        start = std::max<int64_t>(0, start);
        std::lock_guard<std::mutex> lock(mutex);
        // Searching real texts is not done here, so a file has to say how many results there are.
        // Without that entry the test fails, though an answer is still made.
        EXPECT_TRUE(data.has("search_totals")) << "the in-process forum searches only files with \"search_totals\"";
        // A forum id that is no number names no forum of the board: nothing found.
        const bool noForum = !forumID.empty() && forumID.find_first_not_of("0123456789") != std::string::npos;
        const int64_t total = noForum ? 0 : searchTotal(keywords);
        core::Value records = core::Value::array();
        // Builds the results of the page alone; a last index past the total is cut to it, so the
        // last page is simply shorter.
        for (int64_t i = start; i < std::min(total, last + 1); ++i)
            records.push(searchRecord(i, keywords, posts, author, forumID, user));
        core::Value out = core::Value::dict();
        out.set("search_id", method + "-" + keywords);
        out.set(posts ? "total_post_num" : "total_topic_num", total);
        out.set(posts ? "posts" : "topics", records);
        return answer(out, user);
    }

    // A post of the member at the topic's end, as written; the next thread
    // pages and lists show it. Its id follows the highest one so far. Under
    // the lock.
    int64_t addPost(core::Value& topic, const core::Value& user, const std::string& body) {
        // The highest id given so far is remembered in the data. Counting the posts alone would
        // give an id again after its topic was removed, and would miss the post of a topic that is
        // not in the list yet.
        int64_t postID = data["last_post_id"].integerValue();
        for (const core::Value& t : topics)
            for (const core::Value& post : t["posts"].items()) postID = std::max(postID, post["post_id"].integerValue());
        ++postID;
        data.set("last_post_id", postID);
        std::vector<core::Value> posts = topic["posts"].items();
        posts.push_back(core::Value{{"post_id", postID},
                                    {"author", user["username"].stringValue()},
                                    {"post_content", body},
                                    {"post_time", "now-0s"}});
        // topicView lets the record's own fields win over those worked out from the posts, so
        // these two have to be brought up to date here or a list would go on showing the old ones.
        topic.set("reply_number", int64_t(posts.size()) - 1);
        topic.set("last_reply_time", "now-0s");
        topic.set("posts", core::Value(posts));
        return postID;
    }
    // new_topic [forum_id, subject, body, prefix id, (attachment ids, group
    // id)] and create_topic [forum_id, subject, empty, body, (empty, prefix
    // id)]: members start a topic of one post at the head of the forum's
    // list; an unknown forum faults, an empty subject is refused.
    recorded::Answer startTopic(const recorded::Call& call, size_t bodyAt, size_t prefixAt) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        const std::string forumID = textOf(call.every[0]);
        const std::string subject = textOf(call.every[1]), body = textOf(call.every[bodyAt]);
        std::lock_guard<std::mutex> lock(mutex);
        // The forum is looked for before the subject is checked, so a call with both wrong gets
        // the fault.
        if (!findForum(forums, forumID)) return recorded::Answer::faultOf(4, "The forum does not exist.");
        if (trimmed(subject).empty())
            return answer(core::Value{{"result", false}, {"result_text", core::Value::data("The subject is empty.")}},
                          user);
        int64_t topicID = 0;
        for (const core::Value& t : topics) topicID = std::max(topicID, t["topic_id"].integerValue());
        ++topicID;
        // An id of digits is stored as a number, as in the file; another is kept as text. The
        // comparisons in the lists use the text of either.
        const bool numbered = !forumID.empty() && std::all_of(forumID.begin(), forumID.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        core::Value topic{{"topic_id", topicID},
                          {"forum_id", numbered ? core::Value(core::Value(forumID).integerValue()) : core::Value(forumID)},
                          {"topic_title", subject},
                          {"topic_author_name", user["username"].stringValue()},
                          {"short_content", core::text::cut(body, 200)},
                          {"reply_number", int64_t(0)},
                          {"prefix_id", textOf(call.every[prefixAt])},
                          {"last_reply_time", "now-0s"}};
        // The topic is still a local value here and joins the list when complete. Adding the post
        // after the insertion would change this copy and not the one stored.
        addPost(topic, user, body);
        topics.insert(topics.begin(), topic);
        return answer(core::Value{{"result", true}, {"topic_id", std::to_string(topicID)}, {"state", int64_t(0)}},
                      user);
    }
    // get_quote_post [post_id]: the post in a quote tag of its author, and
    // get_raw_post [post_id] (`raw`, members only): the post's title (its
    // topic's when it has none) and its text as written.
    recorded::Answer postText(const recorded::Call& call, bool raw) {
        const core::Value user = userOf(call);
        // Raw text is for editing and needs a member; a quote may be fetched by a guest.
        if (raw && user.isNull()) return guestRefused();
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = postNamed(textOf(call.every[0]));
        if (!found) return postMissing();
        const core::Value post = (*found->first)["posts"][found->second];
        const std::string body = post["post_content"].stringValue();
        std::string title;
        // The title is looked up for editing alone. In a quote it is sent empty.
        if (raw) title = post["post_title"].stringValue();
        if (raw && title.empty()) title = (*found->first)["topic_title"].stringValue();
        return answer(core::Value{{"post_id", post["post_id"].stringValue()},
                                  {"post_title", core::Value::data(title)},
                                  {"post_content", core::Value::data(raw ? filled(body)
                                                                         : quoted(post["author"].stringValue(), body))}},
                      user);
    }
    // save_raw_post [post_id, title, body]: members; the post takes the body,
    // and the title when one is sent.
    recorded::Answer saveRawPost(const recorded::Call& call) {
        return changeMembersPost(call, [&](const core::Value& user, core::Value* post) {
            // The new text replaces the old one as it is. Title and body are the second and third
            // parameters, and an empty title keeps the old one.
            post->set("post_content", textOf(call.every[2]));
            if (!textOf(call.every[1]).empty()) post->set("post_title", textOf(call.every[1]));
            return answer(core::Value{{"result", true}, {"state", int64_t(0)}}, user);
        });
    }
    // upload_attach, a multipart form (method_name, forum_id, (group_id) and
    // the file: "fileupload" on a phpBB forum, else "attachment[]"): members;
    // the file must be a JPEG. Answers the attachment's id (counted from
    // 1001), the group (the one sent, else the id + 5000), the file name and
    // size. A body that is no form faults as the upload script does.
    recorded::Answer uploadAttachment(const recorded::Call& call) {
        const std::optional<UploadedForm> form = readUpload(call.contentType, call.body);
        // An unreadable body faults before the caller is looked at, so a guest who sends one gets
        // this fault and not the refusal.
        if (!form || !form->error.empty())
            return recorded::Answer::faultOf(-32700, "upload: " + (form ? form->error : std::string("no form")));
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        // Reads the version through config, which locks, so it stands before the lock below.
        const bool phpBB = config()["version"].stringValue().rfind("pb", 0) == 0;
        const std::string field = phpBB ? "fileupload" : "attachment[]";
        const UploadedFile* file = nullptr;
        for (const UploadedFile& f : form->files)
            if (f.field == field) {
                file = &f;
                break;
            }
        if (!file) return recorded::Answer::faultOf(10, "No file was uploaded in the field " + field + ".");
        // Looks at the unpacked bytes, so an image sent as gzip is accepted. These three bytes
        // start each JPEG file.
        if (file->data.rfind("\xff\xd8\xff", 0) != 0)
            return recorded::Answer::faultOf(10, "The image format is invalid (expected JPEG).");
        std::lock_guard<std::mutex> lock(mutex);
        const int64_t id = ++lastAttachment;
        auto group = form->fields.find("group_id");
        // The first upload gets the attachment 1001 and, when it names no group, the group 6001. A
        // client sends that group with the next file to keep them together.
        const std::string groupID =
            group != form->fields.end() && !group->second.empty() ? group->second : std::to_string(id + 5000);
        return answer(core::Value{{"result", true},
                                  {"attachment_id", std::to_string(id)},
                                  {"group_id", groupID},
                                  {"filename", core::Value::data(file->filename)},
                                  {"filesize", int64_t(file->data.size())}},
                      user);
    }
};

DataForum::DataForum(const std::string& dataFile, std::string forumURL)
    : state_(std::make_shared<State>()), forum_(forumURL.empty() ? newForumAddress() : std::move(forumURL)) {
    // Taken from the forum rather than the parameter, which may be empty and has been moved from.
    state_->url = forum_.url();
    state_->data = loadData(dataFile);
    state_->originalConfig = state_->data["config"];
    // The file's messages are marked before anybody can send one, so boxMessages can later tell
    // the two apart. The leading "_" keeps the mark out of records.
    if (core::Value* own = state_->data.find("messages"))
        for (size_t i = 0; i < own->size(); ++i) own->at(i)->set("_data", true);
    // The order of these steps matters. Posts are generated into topics that exist, the queues
    // take ids above all posts made so far, and attachments are numbered last so that those of
    // generated posts are included.
    state_->forums = withGeneratedForums(state_->data);
    state_->topics = generatedTopics(state_->data);
    generatePosts(state_->topics);
    fillQueues(state_->data, state_->topics);
    generateConversations(state_->data);
    numberAttachments(state_->topics);

    // The handlers hold this shared pointer and not the DataForum, so the state lives as long as a
    // handler that uses it.
    std::shared_ptr<State> s = state_;
    handle("get_config", [s](const recorded::Call& call) {
        return State::answer(wireValue(s->config(), s->url), s->userOf(call));
    });
    handle("login", [s](const recorded::Call& call) { return s->login(call, "result"); });
    handle("authorize_user", [s](const recorded::Call& call) { return s->login(call, "authorize_result"); });
    handle("login_mod", [s](const recorded::Call& call) { return s->loginMod(call); });
    handle("logout_user", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (!user.isNull()) {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Ends each session of that member, not just the one that called. The iterator is
            // advanced through the result of erase, since erasing makes the old one unusable.
            for (auto it = s->sessions.begin(); it != s->sessions.end();)
                it = it->second["username"] == user["username"] ? s->sessions.erase(it) : std::next(it);
        }
        // Answered without a user, because the caller is a guest from now on. A guest who logs out
        // gets the same answer.
        return State::answer(core::Value{{"result", true}}, core::Value());
    });
    // [forum_id, password b64]: a sub-forum's "password" unlocks it.
    handle("login_forum", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        std::lock_guard<std::mutex> lock(s->mutex);
        const core::Value* node = State::findForum(s->forums, textOf(call.every[0]));
        if (!node) return recorded::Answer::faultOf(4, "The forum does not exist.");
        if (textOf(call.every[1]) == (*node)["password"].stringValue())
            return State::answer(core::Value{{"result", true}}, user);
        return State::answer(
            core::Value{{"result", false}, {"result_text", core::Value::data("The password is not correct.")}}, user);
    });
    // [options, user name b64, (password b64)]: accepted for a known member
    // whose password matches, when one is sent.
    handle("update_push_status", [s](const recorded::Call& call) {
        // The options come first and have to be a dictionary. Their content is not read.
        if (!call.every[0].isDict())
            return recorded::Answer::faultOf(-32602, "update_push_status expects an option struct first");
        const std::string name = textOf(call.every[1]);
        const core::Value member = name.empty() ? core::Value() : s->userNamed(name);
        // Without a third parameter the name alone is enough. userNamed and passwordMatches both
        // lock, so this handler does not.
        const bool known = !member.isNull() && (call.every.size() < 3 || s->passwordMatches(member, textOf(call.every[2])));
        return State::answer(core::Value{{"result", known}}, s->userOf(call));
    });
    handle("get_forum", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (auto refused = s->readRefusal(user)) return *refused;
        std::lock_guard<std::mutex> lock(s->mutex);
        // The top nodes get the parent id -1. The tree is first cut to what the user may see and
        // then typed, since record drops the "members_only" mark that decides it.
        const core::Value nodes = s->tree(s->forums, core::Value(int64_t(-1)), user);
        core::Value out = core::Value::array();
        for (const auto& node : nodes.items()) out.push(record("forum", node, s->url));
        return State::answer(out, user);
    });
    handle("get_topic", [s](const recorded::Call& call) { return s->topicList(call); });
    for (const std::string method : {"get_thread", "get_thread_by_unread", "get_thread_by_post"})
        handle(method, [s, method](const recorded::Call& call) { return s->thread(call, method); });
    struct Mark {
        const char* method;
        const char* key;
        bool add;
    };
    for (const Mark& m : {Mark{"like_post", "likes", true}, Mark{"unlike_post", "likes", false},
                          Mark{"thank_post", "thanks", true}})
        handle(m.method, [s, m](const recorded::Call& call) { return s->markPost(call, m.key, m.add); });
    handle("report_post", [s](const recorded::Call& call) { return s->reportPost(call); });
    // The numbers are the positions of the topic id and the body in the two calls: second and
    // fourth for reply_post, first and third for reply_topic.
    handle("reply_post", [s](const recorded::Call& call) { return s->reply(call, 1, 3); });
    handle("reply_topic", [s](const recorded::Call& call) { return s->reply(call, 0, 2); });
    // Here they are the positions of the body and the prefix id. Forum and subject are the first
    // two parameters in both calls.
    handle("new_topic", [s](const recorded::Call& call) { return s->startTopic(call, 2, 3); });
    handle("create_topic", [s](const recorded::Call& call) { return s->startTopic(call, 3, 5); });
    handle("get_quote_post", [s](const recorded::Call& call) { return s->postText(call, false); });
    handle("get_raw_post", [s](const recorded::Call& call) { return s->postText(call, true); });
    handle("save_raw_post", [s](const recorded::Call& call) { return s->saveRawPost(call); });
    handle("upload_attach", [s](const recorded::Call& call) { return s->uploadAttachment(call); });
    // [attachment_id, forum_id, group_id, post_id]: members.
    handle("remove_attachment", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        return State::answer(core::Value{{"result", true}, {"group_id", textOf(call.every[2])}}, user);
    });
    handle("mark_all_as_read", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        std::lock_guard<std::mutex> lock(s->mutex);
        // Holds for topics and forums alike, as tree and topicView both look the member up here.
        // Posts that arrive later do not take the mark back.
        s->allRead.insert(user["username"].stringValue());
        return State::answer(core::Value{{"result", true}}, user);
    });
    // [[topic ids]]: the topics lose their new_post for the member.
    handle("mark_topic_read", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        std::lock_guard<std::mutex> lock(s->mutex);
        // The ids are kept per member, so another member still sees the topics as new.
        for (const core::Value& id : call.every[0].items())
            s->readTopics.insert({user["username"].stringValue(), textOf(id)});
        return State::answer(core::Value{{"result", true}}, user);
    });
    for (const std::string kind : {"topic", "forum"}) {
        handle("subscribe_" + kind,
                          [s, kind](const recorded::Call& call) { return s->changeSubscribed(call, kind, true); });
        handle("unsubscribe_" + kind,
                          [s, kind](const recorded::Call& call) { return s->changeSubscribed(call, kind, false); });
        handle("get_subscribed_" + kind,
                          [s, kind](const recorded::Call& call) { return s->subscribedList(call, kind); });
    }
    // `memberOnly` refuses guests, `unread` keeps to topics with new posts, and `paged` says
    // whether start and last are read.
    struct Latest {
        const char* method;
        bool memberOnly, unread, paged;
    };
    for (const Latest& l : {Latest{"get_latest_topic", false, false, true}, Latest{"get_unread_topic", true, true, true},
                            Latest{"get_participated_topic", true, false, true},
                            Latest{"get_new_topic", false, false, false}}) {
        handle(l.method, [s, l](const recorded::Call& call) {
            return s->latestList(call, l.method, l.memberOnly, l.unread, l.paged);
        });
    }
    handle("get_inbox_stat", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        // The numbers come from the member's record in the file and do not follow the messages
        // read in this run.
        return State::answer(core::Value{{"inbox_unread_count", user["unread_pm"].integerValue()},
                                         {"subscribed_topic_unread_count", user["unread_subscribed"].integerValue()}},
                             user);
    });

    // [keywords b64, start, last, (search id)]
    for (const bool posts : {false, true}) {
        const std::string method = posts ? "search_post" : "search_topic";
        handle(method, [s, method, posts](const recorded::Call& call) {
            // Without a range the first 20 results are sent.
            const int64_t start = call.every[1].isNull() ? 0 : call.every[1].integerValue();
            const int64_t last = call.every[2].isNull() ? 19 : call.every[2].integerValue();
            return s->searchPage(call, method, textOf(call.every[0]), start, last, posts);
        });
    }
    // [{searchid, keywords b64, perpage, page (from 1), showposts, searchuser b64, forumid, titleonly}]
    handle("search", [s](const recorded::Call& call) {
        const core::Value& query = call.every[0];
        if (!query.isDict()) return recorded::Answer::faultOf(23, "Bad search.");
        // A page needs at least one result and pages count from 1, so both numbers are raised to 1
        // when they are lower.
        const int64_t perpage = std::max<int64_t>(1, query.has("perpage") ? query["perpage"].integerValue() : 20);
        const int64_t page = std::max<int64_t>(1, query.has("page") ? query["page"].integerValue() : 1);
        // Page 3 with 10 per page starts at result 20 and ends at 29, counted from 0.
        const int64_t start = (page - 1) * perpage;
        return s->searchPage(call, "search", textOf(query["keywords"]), start, start + perpage - 1,
                             truthy(query["showposts"]), textOf(query["searchuser"]), textOf(query["forumid"]));
    });

    using Topic = const core::Value&;
    handle("m_get_moderate_topic", [s](const recorded::Call& call) {
        return s->queueTopics(call, [](Topic t) {
            // A topic waits only when it says that it is not approved; one without the mark counts
            // as approved. A deleted one is left to the other queue, so it is not shown in both.
            return t.has("is_approved") && !truthy(t["is_approved"]) && !truthy(t["is_deleted"]);
        });
    });
    handle("m_get_delete_topic", [s](const recorded::Call& call) {
        return s->queueTopics(call, [](Topic t) { return truthy(t["is_deleted"]); });
    });
    handle("m_get_moderate_post", [s](const recorded::Call& call) {
        return s->queuePosts(call, [](Topic, Topic p) {
            // The same rule for posts. The state of the topic around a post is not looked at.
            return p.has("is_approved") && !truthy(p["is_approved"]) && !truthy(p["is_deleted"]);
        });
    });
    handle("m_get_delete_post", [s](const recorded::Call& call) {
        return s->queuePosts(call, [](Topic, Topic p) { return truthy(p["is_deleted"]); });
    });
    handle("m_get_report_post", [s](const recorded::Call& call) { return s->reportedPosts(call); });
    handle("get_box_info", [s](const recorded::Call& call) { return s->boxInfo(call); });
    handle("get_box", [s](const recorded::Call& call) { return s->box(call); });
    handle("get_message", [s](const recorded::Call& call) { return s->message(call); });
    handle("delete_message", [s](const recorded::Call& call) { return s->deleteMessage(call); });
    handle("report_pm", [s](const recorded::Call& call) { return s->reportMessage(call); });
    handle("get_quote_pm", [s](const recorded::Call& call) { return s->quoteMessage(call); });
    handle("create_message", [s](const recorded::Call& call) { return s->createMessage(call); });
    handle("get_dashboard", [s](const recorded::Call& call) { return s->dashboard(call); });
    handle("get_conversations", [s](const recorded::Call& call) { return s->conversations(call); });
    handle("get_conversation", [s](const recorded::Call& call) { return s->conversation(call); });
    handle("delete_conversation", [s](const recorded::Call& call) { return s->leaveConversation(call); });
    handle("new_conversation", [s](const recorded::Call& call) { return s->newConversation(call); });
    handle("reply_conversation", [s](const recorded::Call& call) { return s->replyConversation(call); });
    handle("invite_participant", [s](const recorded::Call& call) { return s->inviteToConversation(call); });
    handle("get_quote_conversation", [s](const recorded::Call& call) { return s->quoteConversation(call); });
    using Profile = core::Value (State::*)(const core::Value& member, const core::Value& caller) const;
    // A table of member functions, so the three profile calls share profileCall's checks and
    // differ in what they build. The cast in each pair fixes the common pointer type.
    for (const auto& [method, made] : {std::pair<const char*, Profile>{"get_user_info", &State::userInfo},
                                       std::pair<const char*, Profile>{"get_user_topic", &State::userTopics},
                                       std::pair<const char*, Profile>{"get_user_reply_post", &State::userPosts}})
        handle(method, [s, made = made](const recorded::Call& call) {
            return s->profileCall(call, [&](const core::Value& member, const core::Value& caller) {
                return ((*s).*made)(member, caller);
            });
        });
    handle("m_ban_user", [s](const recorded::Call& call) { return s->banUser(call); });
    // Moderation: members only; the changes are kept, so the next lists show them.
    using Change = State::Change;
    const std::vector<std::pair<std::string, Change>> topicActions = {
        {"m_delete_topic",
         [s](const recorded::Call& call, core::Value& topic) -> std::string {
             // Mode 1 marks the topic as deleted and keeps it for the queue and for
             // m_undelete_topic; mode 2 removes it for good.
             const int64_t mode = call.every[1].integerValue();
             if (mode != 1 && mode != 2) return "Unknown mode.";
             if (mode == 2) {
                 // The id is copied first, because remove_if moves topics over one another and
                 // `topic` is a reference to one of them. After the erase that reference must not
                 // be used.
                 const std::string id = topic["topic_id"].stringValue();
                 s->topics.erase(std::remove_if(s->topics.begin(), s->topics.end(),
                                                [&](const core::Value& t) { return t["topic_id"].stringValue() == id; }),
                                 s->topics.end());
             } else {
                 topic.set("is_deleted", true);
             }
             return "";
         }},
        {"m_undelete_topic", State::setTo("is_deleted", false)},
        {"m_approve_topic", State::setFlag("is_approved", {{1, true}, {2, false}})},
        {"m_close_topic", State::setFlag("is_closed", {{2, true}, {1, false}})},
        {"m_stick_topic", State::setFlag("is_sticky", {{1, true}, {2, false}})},
        {"m_move_topic",
         [s](const recorded::Call& call, core::Value& topic) -> std::string {
             const std::string forumID = textOf(call.every[1]);
             // Checked before the topic is changed, so a refused move leaves it where it was.
             if (!s->isDestination(forumID)) return "The destination forum does not exist.";
             topic.set("forum_id", core::Value(forumID).integerValue());
             return "";
         }},
    };
    // The handler keeps its own copy of the change, since the list it comes from ends with the
    // constructor.
    for (const auto& [name, change] : topicActions)
        handle(name, [s, change = change](const recorded::Call& call) { return s->moderate(call, false, change); });
    const std::vector<std::pair<std::string, Change>> postActions = {
        {"m_delete_post", State::setFlag("is_deleted", {{1, true}, {2, true}})},
        {"m_undelete_post", State::setTo("is_deleted", false)},
        {"m_approve_post", State::setFlag("is_approved", {{1, true}, {2, false}})},
        {"m_move_post",
         [s](const recorded::Call& call, core::Value& post) -> std::string {
             // The id is passed as a text of its own, so it stays readable while movePost takes
             // the post out of its topic.
             return s->movePost(call, post["post_id"].stringValue());
         }},
    };
    for (const auto& [name, change] : postActions)
        handle(name, [s, change = change](const recorded::Call& call) { return s->moderate(call, true, change); });
}

DataForum::~DataForum() {
    // Lets go the picture requests that still wait, which hold the state through their handler and
    // would otherwise wait on with nobody left to release them.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->openPicturesGate();
}

void DataForum::handle(const std::string& method, std::function<recorded::Answer(const recorded::Call&)> handler) {
    std::shared_ptr<State> s = state_;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Remembered so that control can accept a standing answer for known methods alone; the
        // wrapper that would send it exists only for these.
        s->handled.insert(method);
    }
    forum_.handleCall(method, [s, method, handler = std::move(handler)](const recorded::Call& call) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            auto standing = s->standing.find(method);
            // The standing answer is copied out under the lock. The handler runs after the lock is
            // given back, because it takes the lock itself.
            if (standing != s->standing.end()) return standing->second;
        }
        return handler(call);
    });
}

void DataForum::servePictures() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // From now on authors get drawn avatars and pictures a size, so answers given before this
        // call can differ from later ones. It is set before the files are served.
        state_->servesPictures = true;
    }
    std::shared_ptr<State> s = state_;
    forum_.serveFiles([s](const net::Request& request) { return s->serve(request); });
}

std::vector<std::string> DataForum::picturesAsked() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->picturesAsked;
}

void DataForum::changeConfig(const core::Value& set, const std::vector<std::string>& remove, const core::Value& replace) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Applied in a set order: the replacement or the present config first, then the keys to set,
    // then the keys to remove. A key named in both lists ends up removed.
    core::Value config = replace.isDict() ? replace : state_->data["config"];
    for (const auto& [key, v] : set.entries()) config.set(key, v);
    for (const std::string& key : remove) config.remove(key);
    state_->data.set("config", config);
}

void DataForum::answerNext(const std::string& method, const core::Value& value) {
    // The value goes through wireValue, so it may use "{forum}" and the "$" tags as the data files
    // do. It needs no record kind, and its texts go out as plain strings.
    forum_.answerNext(method, recorded::Answer::of(wireValue(value, url())));
}

namespace {

// The fake's unreadable answers by name: an error page, an empty body, a
// script's error text and a methodResponse without a value.
std::optional<recorded::Answer> unreadableAnswer(const std::string& kind) {
    // An unknown name gives nothing; control uses that to check a command before it acts on it.
    if (kind == "html")
        return recorded::Answer::unreadable(
            "<html><head><title>500 Internal Server Error</title></head><body>"
            "<h1>Internal Server Error</h1><p>The server encountered an error<br></body></html>",
            "text/html");
    if (kind == "empty") return recorded::Answer::unreadable("");
    if (kind == "nonxml") return recorded::Answer::unreadable("Fatal error: Allowed memory size exhausted in plexo.php on line 42");
    if (kind == "novalue")
        return recorded::Answer::unreadable(
            "<?xml version=\"1.0\"?>\n<methodResponse><params><param></param></params></methodResponse>\n");
    return std::nullopt;
}

}  // namespace

bool DataForum::control(const std::string& command) {
    auto parsed = json::parse(command);
    if (!parsed.ok() || !parsed->isDict()) {
        ADD_FAILURE() << "not a control command: " << command;
        return false;
    }
    const core::Value c = *parsed;
    // A command without an action scripts an answer, the most frequent use.
    const std::string action = c.has("action") ? c["action"].stringValue() : "queue";
    if (action == "clear_log") {
        forum_.clearLog();
        return true;
    }
    if (action == "clear_queue") {
        forum_.clearNext();
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Scripted answers are kept in two places: those for a number of calls in forum_, those
        // for all calls here. Both are cleared.
        state_->standing.clear();
        return true;
    }
    if (action == "config") {
        std::vector<std::string> remove;
        for (const core::Value& key : c["remove"].items()) remove.push_back(key.stringValue());
        changeConfig(c["set"], remove, c["replace"]);
        return true;
    }
    if (action == "reset") {
        // The gates are taken out under the lock and released after it, so no call into forum_ is
        // made while the mutex is held.
        std::map<std::string, std::string> gates;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            gates.swap(state_->gates);
            state_->openPicturesGate();
            state_->picturesAsked.clear();
            state_->sessions.clear();
            state_->modSessions.clear();
            state_->lastAttachment = 1000;
            state_->standing.clear();
            // Sessions, settings, scripted answers, the attachment count and the config go back to
            // the start. Topics, messages, conversations and the members' marks keep their
            // changes.
            state_->settings = core::Value::dict();
            state_->data.set("config", state_->originalConfig);
        }
        for (const auto& gate : gates) forum_.release(gate.second);
        forum_.clearNext();
        forum_.clearLog();
        return true;
    }
    if (action == "settings") {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Each key replaces the setting of that name whole. An unknown key stops the command, and
        // the ones before it stay set.
        for (const auto& [key, v] : c.entries()) {
            if (key == "action") continue;
            if (key != "latest_lists" && key != "subscribed" && key != "hold_pictures" && key != "messages" &&
                key != "dashboard") {
                ADD_FAILURE() << "the in-process forum has no setting \"" << key << "\": " << command;
                return false;
            }
            state_->settings.set(key, v);
        }
        return true;
    }
    if (action == "release") {
        std::string method;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            // "pictures" is the name of the gate for held pictures; other names were given by a
            // "hold" command and stand for a method.
            if (c["gate"].stringValue() == "pictures") state_->openPicturesGate();
            method = state_->gates[c["gate"].stringValue()];
            state_->gates.erase(c["gate"].stringValue());
        }
        // A gate that nobody named gives an empty method, and nothing is released. The command
        // still succeeds.
        if (!method.empty()) forum_.release(method);
        return true;
    }
    const std::string method = c["method"].stringValue();
    const int64_t times = c.has("times") ? c["times"].integerValue() : 1;
    // The keys are checked before anything is scripted, so a misspelt one fails the test instead
    // of having no effect. It also makes sure that the kind of an unreadable answer is known,
    // which the later use relies on.
    for (const auto& [key, v] : c.entries()) {
        if (key != "action" && key != "method" && key != "times" && key != "answer" && key != "fault" && key != "hold" &&
            !(key == "malformed" && (v.stringValue() == "drop_connection" || unreadableAnswer(v.stringValue())))) {
            ADD_FAILURE() << "the in-process forum does not script \"" << key << "\": " << command;
            return false;
        }
    }
    if (action != "queue" || method.empty() || method == "*" || times < 0) {
        ADD_FAILURE() << "the in-process forum scripts one answer of a named method: " << command;
        return false;
    }
    if (c.has("hold")) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Notes which method waits at the gate, so that a release can name the gate alone.
        state_->gates[c["hold"].stringValue()] = method;
    }
    if (c.has("hold")) forum_.hold(method);
    // When a command has several of them, an unreadable answer comes before a fault and a fault
    // before a plain answer.
    std::optional<recorded::Answer> scripted;
    if (c.has("malformed")) {
        const std::string kind = c["malformed"].stringValue();
        // The optional can be read without a check, because unknown kinds were turned away above.
        scripted = kind == "drop_connection" ? recorded::Answer::droppedConnection() : *unreadableAnswer(kind);
    } else if (c.has("fault")) {
        const core::Value& f = c["fault"];
        // A fault may be written as [code, text] or as {"code": …, "string": …}.
        const bool listed = f.isArray();
        scripted = recorded::Answer::faultOf(listed ? f[0].integerValue() : f["code"].integerValue(),
                                             listed ? f[1].stringValue() : f["string"].stringValue());
    } else if (c.has("answer")) {
        scripted = recorded::Answer::of(wireValue(c["answer"], url()));
    }
    // A command that only holds a method scripts nothing: the method waits and then gives its
    // usual answer.
    if (!scripted) return true;
    if (times == 0) {
        // Every call until the queue is cleared.
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A standing answer is sent by the wrapper that handle installs, so for a method without
        // one it would have no effect and is refused.
        if (!state_->handled.count(method)) {
            ADD_FAILURE() << "the in-process forum scripts every call only of the methods it answers: " << command;
            return false;
        }
        state_->standing[method] = *scripted;
        return true;
    }
    // The same answer is put in line `times` times; after those calls the method answers from the
    // data again.
    for (int64_t i = 0; i < times; ++i) forum_.answerNext(method, *scripted);
    return true;
}

std::vector<core::Value> DataForum::uploads() const {
    std::vector<core::Value> out;
    // Goes through the calls in the log and picks the multipart ones by their content type, so a
    // "clear_log" empties this list too.
    for (const recorded::Call& call : forum_.calls())
        if (lowercase(call.contentType).rfind("multipart/form-data", 0) == 0) out.push_back(loggableUpload(call));
    return out;
}

std::vector<std::string> DataForum::loggedParams(const std::string& method) const {
    std::vector<std::string> out;
    // The parameters of a call are written as one JSON list, in the order of the calls.
    for (const recorded::Call& call : forum_.calls(method)) out.push_back(json::toJson(loggable(call.every)));
    return out;
}

}  // namespace recordedtest
