// The rules of the start screen's saved lists, apart from any screen: the
// sections of the accounts view, the daily refresh, the names offered by
// "Login As", the sideways swipe that toggles editing, how directory and
// identity answers merge into the saved accounts and the history, and the
// saved forum searches.
//
// Records are directory forum records (`id`, `name`, `url`, ...) and saved
// account records (a forum record plus `MultiAccount`, the forum user name,
// and `MultiAccountUserID`). Forums compare by the integer value of `id`;
// two account records are the same account when their ids and their user
// names (exactly, letter case included) are equal.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace directory::accounts {

// ---- the accounts view ----

enum class Section { Local, Cloud, Visited };

// The sections of the accounts view in order: Local when there are saved
// accounts, Cloud when the cloud list has entries and `cloudOn`, Visited
// when the history has entries and `visitedOn`.
std::vector<Section> accountSections(size_t accounts, size_t cloud, size_t history, bool cloudOn, bool visitedOn);
// The header of a section ("" for none): Local shows "Local" only while one
// of the two settings is on.
std::string sectionHeader(Section section, bool cloudOn, bool visitedOn);

// ---- refresh times ----

inline constexpr double kDailyRefreshSeconds = 86400;
// Whether a view last refreshed at `last` (seconds since 1970, 0 = never) is
// due at `now`.
bool dailyRefreshDue(double last, double now);

// ---- forum addresses and records ----

// A record's `id` as an integer (a number or numeric text).
int64_t forumID(const core::Value& record);
// The record's `id` written as a decimal integer ("%d").
std::string forumIDText(const core::Value& record);
// The connector base address of a record ("" without `url`): "http://" in
// front unless it starts with http:// or https:// in any letter case, "/" at
// the end.
std::string recordAddress(const core::Value& record);
bool sameAccount(const core::Value& a, const core::Value& b);

// The history after entering `record`: it replaces the entry of the same
// forum, else goes first.
core::Value historyWithVisit(const core::Value& history, const core::Value& record);

// ---- "Login As" ----

inline constexpr size_t kLoginAsMaxNames = 5;
// The user names of the saved accounts whose address equals `forumAddress`,
// in list order.
std::vector<std::string> loginAsNames(const core::Value& accounts, const std::string& forumAddress);

// What a button of the "Login As" sheet means. The sheet's buttons are
// "Cancel" (index 0), then one per offered name (at most five), then
// "Guest"; the choice is read from the index, never from the title, so an
// account named "Guest" enters as that account.
struct LoginAsChoice {
    enum Kind { Cancel, Guest, Account } kind = Cancel;
    std::string name;
};
std::vector<std::string> loginAsTitles(const std::vector<std::string>& names, const std::string& cancelTitle,
                                       const std::string& guestTitle);
LoginAsChoice loginAsChoice(const std::vector<std::string>& names, int buttonIndex);

// ---- sideways swipe ----

inline constexpr double kSwipeMaxVelocity = 600;
inline constexpr double kSwipeMinDistance = 10;
// The pan may begin: horizontal velocity below 600 points a second and the
// movement more horizontal than vertical.
bool swipeMayBegin(double velocityX, double dx, double dy);
// The ended pan toggles editing: more than 10 points sideways.
bool swipeToggles(double startX, double endX);

// ---- merging answers ----

// The accounts after a forums-by-id answer: each account of a returned
// forum becomes a copy of that forum with the account's user name (its
// other keys, the user id among them, go). Nothing when the answer is not an
// array.
std::optional<core::Value> accountsWithForums(const core::Value& accounts, const core::Value& forums);
// The history after a forums-by-id answer: each returned forum replaces the
// first entry of the same id, whole.
std::optional<core::Value> historyWithForums(const core::Value& history, const core::Value& forums);

// What an identity's accounts answer ({forums, accounts: [{fid, uid,
// username}]}) makes of the lists: each forum replaces the history entry of
// its id or is appended; each account whose fid names one of the answer's
// forums becomes a saved account record (that forum, the user id and name)
// replacing the same account or appended. An account whose fid matches no
// forum is skipped.
struct Restored {
    core::Value history;
    core::Value accounts;
    bool historyChanged = false;
    bool accountsChanged = false;
};
std::optional<Restored> restoreFromIdentity(const core::Value& history, const core::Value& accounts,
                                            const core::Value& answer);

// ---- saved forum searches ----

inline constexpr size_t kMinSearchLength = 2;
// At least two characters once blanks at both ends are removed.
bool searchTextLongEnough(const std::string& text);
// Saves `text`: it replaces in place an entry equal to it ignoring letter
// case, else goes first.
core::Value savedSearchesWith(const core::Value& saved, const std::string& text);
// Removes the first entry equal to `text` ignoring letter case.
core::Value savedSearchesWithout(const core::Value& saved, const std::string& text);
// The suggestion rows for a typed text: the search row's title first, then
// the saved searches containing the text, ignoring letter case.
std::vector<std::string> searchSuggestions(const core::Value& saved, const std::string& typed,
                                           const std::string& searchRowTitle);

}  // namespace directory::accounts
