/*
 * Holds the list logic behind forum accounts, visit history, the login choice, swipes and saved
 * searches, as functions over plain values. List updates work on a copy and return it, so storing
 * the result is left to the caller. Forums are matched by numeric id and accounts by id plus
 * MultiAccount, so one forum may appear under several names. Input that is not an array counts as
 * an empty list for the stored side, while a server answer of the wrong shape gives no result at
 * all.
 */
#include "directory/AccountRecords.h"

#include <cmath>
#include <cstdlib>

#include "core/Text.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ZBDirManager.h"

namespace directory::accounts {

namespace {

bool hasText(const core::Value& v) { return v.isString() && !v.str().empty(); }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts and
// A9 does not, giving 1.
size_t codePoints(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The first entry of `list` with the forum id of `record`, or nothing.
std::optional<size_t> indexOfForum(const core::Value& list, int64_t id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (forumID(list[i]) == id) return i;
    return std::nullopt;
}

}  // namespace

// A section appears when it has rows and, except for Local, its switch is on. The order of the
// tests is the order on screen.
std::vector<Section> accountSections(size_t accounts, size_t cloud, size_t history, bool cloudOn, bool visitedOn) {
    std::vector<Section> sections;
    if (accounts > 0) sections.push_back(Section::Local);
    if (cloud > 0 && cloudOn) sections.push_back(Section::Cloud);
    if (history > 0 && visitedOn) sections.push_back(Section::Visited);
    return sections;
}

// Local gets a heading just when another kind of section is switched on, even if that section has
// no rows.
std::string sectionHeader(Section section, bool cloudOn, bool visitedOn) {
    switch (section) {
        case Section::Local: return cloudOn || visitedOn ? "Local" : "";
        case Section::Cloud: return "Cloud";
        case Section::Visited: return "Previously Visited";
    }
    return "";
}

// Due from the exact moment the interval has passed. In this negated form a NaN time also counts
// as due.
bool dailyRefreshDue(double last, double now) { return !(last + kDailyRefreshSeconds > now); }

// The id may be a string or a number. A string is read up to its first non-digit, so "12" gives 12
// and text without leading digits gives 0.
int64_t forumID(const core::Value& record) {
    const core::Value& id = record["id"];
    if (id.isString()) return std::strtoll(id.str().c_str(), nullptr, 10);
    return id.integerValue();
}

std::string forumIDText(const core::Value& record) { return std::to_string(forumID(record)); }

std::string recordAddress(const core::Value& record) {
    if (!hasText(record["url"])) return "";
    return ZBDirManager::getURLFromForumConfig(record);
}

bool sameAccount(const core::Value& a, const core::Value& b) {
    return forumID(a) == forumID(b) && a["MultiAccount"].stringValue() == b["MultiAccount"].stringValue();
}

// A known forum is refreshed at its present position; a new one goes to the front.
core::Value historyWithVisit(const core::Value& history, const core::Value& record) {
    core::Value out = history.isArray() ? history : core::Value::array();
    if (auto at = indexOfForum(out, forumID(record)))
        out.setAt(*at, record);
    else
        out.insert(0, record);
    return out;
}

// Addresses are compared exactly, after both went through the same derivation. The order of the
// names matters, because loginAsChoice maps a button back by position.
std::vector<std::string> loginAsNames(const core::Value& accounts, const std::string& forumAddress) {
    std::vector<std::string> names;
    if (!accounts.isArray() || forumAddress.empty()) return names;
    for (const core::Value& account : accounts.items()) {
        if (!account.isDict() || !hasText(account["url"])) continue;
        if (recordAddress(account) != forumAddress) continue;
        names.push_back(account["MultiAccount"].stringValue());
    }
    return names;
}

std::vector<std::string> loginAsTitles(const std::vector<std::string>& names, const std::string& cancelTitle,
                                       const std::string& guestTitle) {
    // Button 0 is cancel, then come the names up to the limit, then guest. loginAsChoice has to
    // apply the same limit and order.
    std::vector<std::string> titles{cancelTitle};
    for (size_t i = 0; i < names.size() && i < kLoginAsMaxNames; ++i) titles.push_back(names[i]);
    titles.push_back(guestTitle);
    return titles;
}

// With two names, buttons 1 and 2 are accounts and 3 is guest; 0, negative and larger indexes mean
// cancel.
LoginAsChoice loginAsChoice(const std::vector<std::string>& names, int buttonIndex) {
    const int shown = int(std::min(names.size(), kLoginAsMaxNames));
    if (buttonIndex >= 1 && buttonIndex <= shown) return {LoginAsChoice::Account, names[size_t(buttonIndex - 1)]};
    if (buttonIndex == shown + 1) return {LoginAsChoice::Guest, {}};
    return {LoginAsChoice::Cancel, {}};
}

// The movement must be more horizontal than vertical: 30 by 20 gives 1.5 and passes, 20 by 20
// gives 1 and does not. A dy of 0 is handled first to avoid the division.
bool swipeMayBegin(double velocityX, double dx, double dy) {
    if (!(velocityX < kSwipeMaxVelocity)) return false;
    if (dy == 0) return dx != 0;
    return std::fabs(dx) / std::fabs(dy) > 1;
}

bool swipeToggles(double startX, double endX) { return std::fabs(endX - startX) > kSwipeMinDistance; }

std::optional<core::Value> accountsWithForums(const core::Value& accounts, const core::Value& forums) {
    if (!forums.isArray()) return std::nullopt;
    core::Value out = accounts.isArray() ? accounts : core::Value::array();
    for (const core::Value& forum : forums.items()) {
        if (!forum.isDict()) continue;
        const int64_t id = forumID(forum);
        // Runs on after a match, since several accounts can belong to the same forum.
        for (size_t i = 0; i < out.size(); ++i) {
            if (forumID(out[i]) != id) continue;
            core::Value replaced = forum;
            // The fresh forum record replaces the old one whole, so the account's name has to be
            // carried over or the entry would lose its identity.
            if (out[i].has("MultiAccount")) replaced.set("MultiAccount", out[i]["MultiAccount"]);
            out.setAt(i, std::move(replaced));
        }
    }
    return out;
}

// Refreshes forums already in the history; those not yet visited are not added.
std::optional<core::Value> historyWithForums(const core::Value& history, const core::Value& forums) {
    if (!forums.isArray()) return std::nullopt;
    core::Value out = history.isArray() ? history : core::Value::array();
    for (const core::Value& forum : forums.items()) {
        if (!forum.isDict()) continue;
        if (auto at = indexOfForum(out, forumID(forum))) out.setAt(*at, forum);
    }
    return out;
}

// Merges the answer in two passes: its forums into the history, then its linked accounts into the
// account list. A linked account is used when the same answer also holds its forum, as the account
// record is built from that forum.
std::optional<Restored> restoreFromIdentity(const core::Value& history, const core::Value& accounts,
                                            const core::Value& answer) {
    if (!answer.isDict()) return std::nullopt;
    Restored r;
    r.history = history.isArray() ? history : core::Value::array();
    r.accounts = accounts.isArray() ? accounts : core::Value::array();
    const records::IdentityAnswer sent(answer);
    const core::Value& forums = sent.forumList();
    if (forums.isArray() && !forums.empty()) {
        for (const core::Value& forum : forums.items()) {
            if (!forum.isDict()) continue;
            if (auto at = indexOfForum(r.history, forumID(forum)))
                r.history.setAt(*at, forum);
            else
                r.history.push(forum);
        }
        r.historyChanged = true;
    }
    const core::Value& linked = sent.accountList();
    if (!linked.isArray()) return r;
    for (const core::Value& entry : linked.items()) {
        if (!entry.isDict()) continue;
        const records::LinkedAccountRecord account(entry);
        const std::optional<std::string> fid = account.forumID();
        const std::optional<std::string> uid = account.userID();
        const std::optional<std::string> username = account.userName();
        if (!fid || !forums.isArray()) continue;
        const core::Value* forum = nullptr;
        // Ids are compared as text after parsing, so a forum id stored as 12 or as "12" matches
        // the account's "12".
        for (const core::Value& f : forums.items())
            if (f.isDict() && forumIDText(f) == *fid) {
                forum = &f;
                break;
            }
        if (!forum) continue;
        core::Value record = *forum;
        if (uid) record.set("MultiAccountUserID", *uid);
        // Has to be set before the search below, because sameAccount compares this name.
        if (username) record.set("MultiAccount", *username);
        bool replaced = false;
        for (size_t i = 0; i < r.accounts.size() && !replaced; ++i)
            if (sameAccount(r.accounts[i], record)) {
                r.accounts.setAt(i, record);
                replaced = true;
            }
        // An unknown account goes to the end; a known one has been replaced in place.
        if (!replaced) r.accounts.push(std::move(record));
        r.accountsChanged = true;
    }
    return r;
}

// Measured after trimming and in code points, so surrounding blanks do not help and an accented
// letter counts once.
bool searchTextLongEnough(const std::string& text) {
    return codePoints(NSStringZubrik::trimStringTrimed(core::Value(text), " ")) >= kMinSearchLength;
}

core::Value savedSearchesWith(const core::Value& saved, const std::string& text) {
    core::Value out = saved.isArray() ? saved : core::Value::array();
    for (size_t i = 0; i < out.size(); ++i)
        if (core::text::equalsIgnoringCase(out[i].stringValue(), text)) {
            // With "Jeep" saved, searching "jeep" keeps the entry's place but takes the new
            // spelling, so no second entry appears.
            out.setAt(i, text);
            return out;
        }
    out.insert(0, text);
    return out;
}

core::Value savedSearchesWithout(const core::Value& saved, const std::string& text) {
    core::Value out = saved.isArray() ? saved : core::Value::array();
    for (size_t i = 0; i < out.size(); ++i)
        if (core::text::equalsIgnoringCase(out[i].stringValue(), text)) {
            out.removeAt(i);
            // Stops at the first match; removal has shifted the later indexes.
            break;
        }
    return out;
}

std::vector<std::string> searchSuggestions(const core::Value& saved, const std::string& typed,
                                           const std::string& searchRowTitle) {
    // Row 0 is the search row itself, so matching saved searches start at row 1, in their saved
    // order.
    std::vector<std::string> rows{searchRowTitle};
    if (!saved.isArray()) return rows;
    for (const core::Value& entry : saved.items())
        if (core::text::containsIgnoringCase(entry.stringValue(), typed)) rows.push_back(entry.stringValue());
    return rows;
}

}  // namespace directory::accounts
