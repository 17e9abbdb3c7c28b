// The cache store's in-memory tables: forum configuration, account rights and
// image information. Each table has its own lock, held for one search and one
// change or copy; a read-modify-write of one key happens inside that single
// locked step, so concurrent settings of different keys are all kept.
#include <algorithm>

#include "services/ZBCacheManager.h"
#include "services/ZBCacheManagerImpl.h"
#include "services/ShellState.h"

namespace {

using core::Value;

// Stands in for a null account in accountName(), so a null account and the text "guest" name the
// same table entry.
constexpr const char* kGuestAccount = "guest";
// Record key of the login-name dictionary's file. LoadForumConfigDictUsers and
// SaveForumConfigDictUsers must use the same one, or a saved dictionary is not found again.
constexpr const char* kUsersDictRecordKey = "forum_usersDict";

std::string ownedString(std::string_view s) { return std::string(s); }

// The account name of an entry: nothing means "guest".
std::string accountName(const Value& account) {
    // Only a null Value becomes the guest name. Any other value is named by its description(), and
    // that text is what findAccount() compares.
    return account.isNull() ? std::string(kGuestAccount) : account.description();
}

// The type is tested first, so str() is asked of strings only, and an entry that holds something
// else under the key never matches.
bool textEquals(const Value& v, std::string_view s) { return v.isString() && v.str() == s; }

// The whole text of the address is compared, so a trailing slash makes a different forum. The
// caller must hold the table's lock for as long as it uses the iterator, because another thread's
// insertion or erasure can invalidate it.
std::vector<Value>::iterator findForum(std::vector<Value>& table, std::string_view url) {
    return std::find_if(table.begin(), table.end(),
                        [&](const Value& e) { return textEquals(e[kZBForumURLKey], url); });
}

// The forum's entry of the table, made (holding only its address) when there is none.
std::vector<Value>::iterator forumEntry(std::vector<Value>& table, std::string_view url) {
    // Iterators taken before this call must not be used after it: push_back may move the whole
    // table, which is why the new entry's iterator is taken afresh from the end.
    auto it = findForum(table, url);
    if (it != table.end()) return it;
    Value entry = Value::dict();
    entry.set(kZBForumURLKey, Value(url));
    table.push_back(std::move(entry));
    return table.end() - 1;
}

// Puts `entry` in place of the one `it` names, or at the end when `it` is the table's end.
void putEntry(std::vector<Value>& table, std::vector<Value>::iterator it, Value entry) {
    // The entry is replaced as a whole, not merged: keys that only the old entry had are gone.
    // `it` must come from a search of this same table under the lock still held.
    if (it != table.end())
        *it = std::move(entry);
    else
        table.push_back(std::move(entry));
}

// Address and account must both match, so one forum can have several entries here, one for each
// account name.
std::vector<Value>::iterator findAccount(std::vector<Value>& table, std::string_view url, std::string_view account) {
    return std::find_if(table.begin(), table.end(), [&](const Value& e) {
        return textEquals(e[kZBForumURLKey], url) && textEquals(e[kZBAccountKey], account);
    });
}

// What a keyed setter accepts. Any still refuses null, and it does not check for text or numbers.
enum class Kind { Any, Array, Dict };

bool acceptable(const Value& value, Kind kind) {
    switch (kind) {
    case Kind::Array: return value.isArray();
    case Kind::Dict: return value.isDict();
    case Kind::Any: return !value.isNull();
    }
    // Reached only by a value that is none of the enumerators, which is then refused.
    return false;
}

// What a load answers when the key or url is empty or there is no entry.
enum class Fallback { EmptyText, EmptyArray, Zero, Nothing };

// Used for an empty key or address and for a missing entry. It is not used when the entry exists
// but lacks the key.
Value fallback(Fallback f) {
    switch (f) {
    case Fallback::EmptyText: return Value("");
    case Fallback::EmptyArray: return Value::array();
    case Fallback::Zero: return Value(0);
    case Fallback::Nothing: return Value();
    }
    return Value();
}

}  // namespace

// ================================================================ forum table

bool ZBCacheManager::SaveForumConfigForumURL(const Value& dict, std::string_view url) {
    if (!dict.isDict() || url.empty()) return false;
    // The copy gets `url` as its address even if the dictionary carries another one, because later
    // searches go by that key. It is prepared before the lock is taken, which keeps the locked
    // part short.
    Value entry = dict;
    entry.set(kZBForumURLKey, Value(url));
    std::lock_guard<std::mutex> lock(impl_->forumLock);
    auto it = findForum(impl_->forums, url);
    // Keys set one by one earlier with setForumKey() survive only if the new dictionary holds them
    // too.
    putEntry(impl_->forums, it, std::move(entry));
    return true;
}

Value ZBCacheManager::LoadForumConfig(std::string_view url) {
    if (url.empty()) return {};
    std::lock_guard<std::mutex> lock(impl_->forumLock);
    auto it = findForum(impl_->forums, url);
    // The returned Value is built before the lock is released, so the iterator is not used outside
    // the locked part.
    return it != impl_->forums.end() ? *it : Value();
}

namespace {

// Sets one key of the forum's entry (made when missing) in one locked step.
bool setForumKey(ZBCacheManager::Impl& impl, const Value& value, std::string_view key, std::string_view url,
                 Kind kind) {
    // All refusals come before forumEntry(), so a refused call leaves no new entry behind. A null
    // value for an unknown forum, for example, answers false and the table keeps its size.
    if (!acceptable(value, kind) || key.empty() || url.empty()) return false;
    std::lock_guard<std::mutex> lock(impl.forumLock);
    auto it = forumEntry(impl.forums, url);
    // Only this key changes; the entry's other keys stay as they were.
    it->set(ownedString(key), value);
    return true;
}

Value getForumKey(ZBCacheManager::Impl& impl, std::string_view key, std::string_view url, Fallback f) {
    if (key.empty() || url.empty()) return fallback(f);
    std::lock_guard<std::mutex> lock(impl.forumLock);
    auto it = findForum(impl.forums, url);
    if (it == impl.forums.end()) return fallback(f);
    // An entry without this key answers whatever the lookup gives, not `f`. A caller of the array
    // or number form can therefore also receive a value of another type, namely the one that was
    // stored.
    return (*it)[key];
}

}  // namespace

bool ZBCacheManager::SaveForumConfigArrayKeyForumURL(const Value& value, std::string_view key, std::string_view url) {
    return setForumKey(*impl_, value, key, url, Kind::Array);
}

// Takes a value of any type except null and stores it unconverted, despite being the string form.
bool ZBCacheManager::SaveForumConfigStringKeyForumURL(const Value& value, std::string_view key,
                                                      std::string_view url) {
    return setForumKey(*impl_, value, key, url, Kind::Any);
}

bool ZBCacheManager::SaveForumConfigValueKeyForumURL(const Value& value, std::string_view key, std::string_view url) {
    return setForumKey(*impl_, value, key, url, Kind::Any);
}

bool ZBCacheManager::SaveForumConfigDictKeyForumURL(const Value& value, std::string_view key, std::string_view url) {
    return setForumKey(*impl_, value, key, url, Kind::Dict);
}

// Does what the bool setters do but names the reason for a refusal. The address is checked first,
// so a call with neither address nor key reports the missing address.
core::Status ZBCacheManager::setForumConfigValue(std::string_view url, std::string_view key, const Value& value) {
    const std::string step = "setting \"" + ownedString(key) + "\" of the forum's configuration";
    if (url.empty()) return ZBCacheError(kZBCacheRefused, step + ": no forum address");
    if (key.empty()) return ZBCacheError(kZBCacheRefused, step + ": no key");
    if (value.isNull()) return ZBCacheError(kZBCacheRefused, step + ": no value");
    // The answer can be ignored: the three checks above cover each reason for which setForumKey()
    // refuses under Kind::Any.
    setForumKey(*impl_, value, key, url, Kind::Any);
    return core::okStatus();
}

// The value stored here decides which account entry setAccountKey() and getAccountKey() work on.
// Changing it points them to another entry and leaves the former account's entry in place.
core::Status ZBCacheManager::setCurrentAccount(std::string_view url, std::string_view account) {
    return setForumConfigValue(url, kZBCurrentAccountKey, Value(account));
}

Value ZBCacheManager::LoadForumConfigStringForumURL(std::string_view key, std::string_view url) {
    return getForumKey(*impl_, key, url, Fallback::EmptyText);
}

Value ZBCacheManager::LoadForumConfigArrayForumURL(std::string_view key, std::string_view url) {
    return getForumKey(*impl_, key, url, Fallback::EmptyArray);
}

Value ZBCacheManager::LoadForumConfigValueForumURL(std::string_view key, std::string_view url) {
    return getForumKey(*impl_, key, url, Fallback::Zero);
}

Value ZBCacheManager::LoadForumConfigDictForumURL(std::string_view key, std::string_view url) {
    return getForumKey(*impl_, key, url, Fallback::Nothing);
}

Value ZBCacheManager::LoadForumConfigDictUsers(std::string_view url) {
    if (url.empty()) return {};
    // The owner is the address followed by "/" and the dictionary's key, which keeps this record
    // apart from those owned by the plain address. The save below must build the same owner.
    Value users = LoadDictFromFileDirNameForumURL(kUsersDictRecordKey, kZBCacheFolderShort,
                                                  ownedString(url) + "/" + kZBUsersDictKey);
    if (!users.isDict()) return {};
    // Replaces the dictionary in memory, so names set since the last SaveForumConfigDictUsers()
    // are dropped. When the file gives no dictionary, this line is not reached and memory stays as
    // it is.
    SaveForumConfigDictKeyForumURL(users, kZBUsersDictKey, url);
    return users;
}

bool ZBCacheManager::SaveForumConfigDictUsers(std::string_view url) {
    if (url.empty()) return false;
    // The forum lock is released again before the file is written. A name set in between reaches
    // the file only with the next save. A forum without entry gives null here, and the file is
    // left alone.
    Value users = LoadForumConfigDictForumURL(kZBUsersDictKey, url);
    if (!users.isDict()) return false;
    return SaveDictToFileFileNameDirNameForumURL(users, kUsersDictRecordKey, kZBCacheFolderShort,
                                                 ownedString(url) + "/" + kZBUsersDictKey);
}

Value ZBCacheManager::LoadForumConfigStringUserForumURL(std::string_view loginName, std::string_view url) {
    if (loginName.empty() || url.empty()) return {};
    // Asks the memory table only; names in the file appear here once LoadForumConfigDictUsers()
    // has brought them in.
    return LoadForumConfigDictForumURL(kZBUsersDictKey, url)[loginName];
}

bool ZBCacheManager::SaveForumConfigStringUserKeyForumURL(const Value& shownName, std::string_view loginName,
                                                          std::string_view url) {
    // A batch of one. A null shown name or an empty login name is skipped there, which makes the
    // count 0 and the answer false.
    return SaveForumConfigStringsUsersForumURL({{ownedString(loginName), shownName}}, url) == 1;
}

size_t ZBCacheManager::SaveForumConfigStringsUsersForumURL(const std::vector<std::pair<std::string, Value>>& names,
                                                           std::string_view url) {
    if (url.empty()) return 0;
    auto kept = [](const std::pair<std::string, Value>& n) { return !n.second.isNull() && !n.first.empty(); };
    // Tested before the lock and before forumEntry(), so a batch with nothing to store creates no
    // entry for the forum.
    if (std::none_of(names.begin(), names.end(), kept)) return 0;
    std::lock_guard<std::mutex> lock(impl_->forumLock);
    auto it = forumEntry(impl_->forums, url);
    // The table is copied once for the whole batch, not once per name.
    Value users = (*it)[kZBUsersDictKey];
    // Covers the first name of a forum as well as a value of another type under this key, which is
    // replaced.
    if (!users.isDict()) users = Value::dict();
    size_t stored = 0;
    for (const auto& n : names) {
        if (!kept(n)) continue;
        users.set(n.first, n.second);
        // Counts accepted pairs, not different names. The pairs ("ann", "Ann"), ("", "X") and
        // ("ann", "Anna") give 2, and "ann" ends up as "Anna".
        ++stored;
    }
    // Put back under the same lock that covered the read, so two batches for one forum cannot
    // overwrite each other's names.
    it->set(kZBUsersDictKey, std::move(users));
    return stored;
}

// Empties the memory table only. Account entries remain, but the current account of each forum is
// forgotten with its entry, so the keyed account methods look under another name until it is set
// again.
void ZBCacheManager::ClearForumConnections() {
    std::lock_guard<std::mutex> lock(impl_->forumLock);
    impl_->forums.clear();
}

void ZBCacheManager::ClearForumConnection(std::string_view url) {
    std::lock_guard<std::mutex> lock(impl_->forumLock);
    auto it = findForum(impl_->forums, url);
    // An unknown address is no error; the table is then unchanged.
    if (it != impl_->forums.end()) impl_->forums.erase(it);
}

// ============================================================== account table

bool ZBCacheManager::SaveAccountConfigForumURLAccount(const Value& dict, std::string_view url, const Value& account) {
    if (!dict.isDict() || url.empty()) return false;
    // The name is worked out once and used for both the entry's own key and the search, so the
    // stored entry is found again under the same account.
    std::string name = accountName(account);
    Value entry = dict;
    entry.set(kZBForumURLKey, Value(url));
    entry.set(kZBAccountKey, Value(name));
    std::lock_guard<std::mutex> lock(impl_->accountLock);
    auto it = findAccount(impl_->accounts, url, name);
    putEntry(impl_->accounts, it, std::move(entry));
    return true;
}

// Takes the account from the caller, unlike the keyed forms below, which use the forum's current
// account.
Value ZBCacheManager::LoadAccountConfigAccount(std::string_view url, const Value& account) {
    if (url.empty()) return {};
    std::string name = accountName(account);
    std::lock_guard<std::mutex> lock(impl_->accountLock);
    auto it = findAccount(impl_->accounts, url, name);
    return it != impl_->accounts.end() ? *it : Value();
}

namespace {

// The forum's current account for the account forms. A forum without entry
// answers the empty text, which then names an account of its own.
std::string currentAccount(ZBCacheManager& manager, std::string_view url) {
    // A forum entry whose current account is null gives "guest"; a stored account gives its own
    // name.
    return accountName(manager.LoadForumConfigStringForumURL(kZBCurrentAccountKey, url));
}

bool setAccountKey(ZBCacheManager& manager, ZBCacheManager::Impl& impl, const Value& value, std::string_view key,
                   std::string_view url, Kind kind) {
    if (!acceptable(value, kind) || key.empty() || url.empty()) return false;
    std::string name = currentAccount(manager, url);  // takes and releases the forum lock
    // Taken only after the forum lock is free, so the two locks are never held together here and
    // need no order. If the current account changes in between, the value still goes to the
    // account whose name was read.
    std::lock_guard<std::mutex> lock(impl.accountLock);
    auto it = findAccount(impl.accounts, url, name);
    if (it == impl.accounts.end()) {
        Value entry = Value::dict();
        entry.set(kZBForumURLKey, Value(url));
        entry.set(kZBAccountKey, Value(name));
        impl.accounts.push_back(std::move(entry));
        // push_back may have moved the table, so the iterator from the search is replaced.
        it = impl.accounts.end() - 1;
    }
    it->set(ownedString(key), value);
    return true;
}

Value getAccountKey(ZBCacheManager& manager, ZBCacheManager::Impl& impl, std::string_view key, std::string_view url,
                    Fallback f) {
    // Tested before currentAccount(), so an empty key or address takes neither lock.
    if (key.empty() || url.empty()) return fallback(f);
    std::string name = currentAccount(manager, url);
    std::lock_guard<std::mutex> lock(impl.accountLock);
    auto it = findAccount(impl.accounts, url, name);
    if (it == impl.accounts.end()) return fallback(f);
    return (*it)[key];
}

}  // namespace

bool ZBCacheManager::SaveAccountConfigArrayKeyForumURL(const Value& value, std::string_view key,
                                                       std::string_view url) {
    return setAccountKey(*this, *impl_, value, key, url, Kind::Array);
}

bool ZBCacheManager::SaveAccountConfigStringKeyForumURL(const Value& value, std::string_view key,
                                                        std::string_view url) {
    return setAccountKey(*this, *impl_, value, key, url, Kind::Any);
}

bool ZBCacheManager::SaveAccountConfigValueKeyForumURL(const Value& value, std::string_view key,
                                                       std::string_view url) {
    return setAccountKey(*this, *impl_, value, key, url, Kind::Any);
}

bool ZBCacheManager::SaveAccountConfigDictKeyForumURL(const Value& value, std::string_view key,
                                                      std::string_view url) {
    return setAccountKey(*this, *impl_, value, key, url, Kind::Dict);
}

Value ZBCacheManager::LoadAccountConfigStringForumURL(std::string_view key, std::string_view url) {
    return getAccountKey(*this, *impl_, key, url, Fallback::EmptyText);
}

Value ZBCacheManager::LoadAccountConfigArrayForumURL(std::string_view key, std::string_view url) {
    return getAccountKey(*this, *impl_, key, url, Fallback::EmptyArray);
}

Value ZBCacheManager::LoadAccountConfigValueForumURL(std::string_view key, std::string_view url) {
    return getAccountKey(*this, *impl_, key, url, Fallback::Zero);
}

Value ZBCacheManager::LoadAccountConfigDictForumURL(std::string_view key, std::string_view url) {
    return getAccountKey(*this, *impl_, key, url, Fallback::Nothing);
}

// ======================================================== image information

bool ZBCacheManager::SaveImageInfoImageURL(const Value& dict, std::string_view imageURL) {
    if (!dict.isDict() || imageURL.empty()) return false;
    Value entry = dict;
    // Images are told apart by address alone, so forums and accounts share one entry for the same
    // image.
    entry.set(kZBImageURLKey, Value(imageURL));
    std::lock_guard<std::mutex> lock(impl_->imageLock);
    auto it = std::find_if(impl_->images.begin(), impl_->images.end(),
                           [&](const Value& e) { return textEquals(e[kZBImageURLKey], imageURL); });
    putEntry(impl_->images, it, std::move(entry));
    return true;
}

Value ZBCacheManager::LoadImageInfo(std::string_view imageURL) {
    if (imageURL.empty()) return {};
    std::lock_guard<std::mutex> lock(impl_->imageLock);
    auto it = std::find_if(impl_->images.begin(), impl_->images.end(),
                           [&](const Value& e) { return textEquals(e[kZBImageURLKey], imageURL); });
    return it != impl_->images.end() ? *it : Value();
}

bool forumConfigFlag(std::string_view key, std::string_view forumURL) {
    // Reads the shared store's memory table, so a flag counts only once the forum's configuration
    // has been put there.
    return ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(key, forumURL).boolValue();
}
