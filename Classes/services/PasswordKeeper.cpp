#include "services/PasswordKeeper.h"

#include <cstring>
#include <mutex>

#include "core/Format.h"
#include "core/Plist.h"
#include "keychain/Keychain.h"

namespace {

// One lock for every read-modify-write of the item, whichever store object runs
// it: two objects over the same keychain must not lose each other's writes.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

// Overwrites bytes that held secrets before their memory is given back.
void wipe(std::string& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// A plist parse cap far above what a handful of accounts needs.
constexpr size_t kMaxItemBytes = 1u << 20;

}  // namespace

std::string PasswordKeeper::credentialKey(std::string_view forumURL, std::string_view account) {
    std::string key(forumURL);
    key.append(account);
    return key;
}

std::string PasswordKeeper::nameFieldKey(std::string_view credentialKey) {
    return "Name Field:" + std::string(credentialKey);
}

std::string PasswordKeeper::passwordFieldKey(std::string_view credentialKey) {
    return "Password Field:" + std::string(credentialKey);
}

PasswordKeeper& PasswordKeeper::sharedInstance() {
    static PasswordKeeper instance(keychain::Keychain::shared());
    return instance;
}

PasswordKeeper::PasswordKeeper(keychain::Keychain& keychain) : keychain_(keychain) {}

// ---- the map in the keychain ---------------------------------------------------------

core::Value PasswordKeeper::dictionaryFromData(std::string_view data) {
    auto parsed = core::plist::parse(data, kMaxItemBytes);
    if (!parsed.ok() || !parsed.value().isDict()) return {};
    return std::move(parsed).value();
}

core::Bytes PasswordKeeper::dataFromDictionary(const core::Value& map) {
    const core::Value dict = map.isDict() ? map : core::Value::dict();
    auto bytes = core::plist::toBinary(dict);
    if (!bytes.ok()) return {};
    return std::move(bytes).value();
}

core::Value PasswordKeeper::fetchKeychainValue() const {
    auto found = keychain_.get(kItemService, kItemAccount);
    if (!found.ok()) return {};
    core::Bytes data = std::move(found).value();
    core::Value map = dictionaryFromData(data);
    wipe(data);
    return map;
}

namespace {

// Writes the map's bytes with `write` (an add or an update of the item) and
// wipes them; false when the map does not encode or the write fails.
template <class Write>
bool writeWiped(core::Bytes data, Write write) {
    if (data.empty()) return false;
    const bool ok = write(data).ok();
    wipe(data);
    return ok;
}

}  // namespace

bool PasswordKeeper::createKeychainValue(const core::Value& map) {
    return writeWiped(dataFromDictionary(map),
                      [this](const core::Bytes& data) { return keychain_.add(kItemService, kItemAccount, data); });
}

bool PasswordKeeper::updateKeychainValue(const core::Value& map) {
    return writeWiped(dataFromDictionary(map),
                      [this](const core::Bytes& data) { return keychain_.update(kItemService, kItemAccount, data); });
}

// ---- operations --------------------------------------------------------------------------

std::optional<std::string> PasswordKeeper::objectForKey(std::string_view key) const {
    const core::Value map = fetchKeychainValue();
    const core::Value& v = map[key];
    if (!v.isString()) return std::nullopt;
    return v.str();
}

void PasswordKeeper::setObjectForKey(std::string_view value, std::string_view key) {
    std::lock_guard lock(writeMutex());
    core::Value map = fetchKeychainValue();
    if (map.isDict()) {
        map.set(std::string(key), core::Value(value));
        updateKeychainValue(map);
        return;
    }
    // No item yet, or one whose data does not decode: a fresh map of this key.
    // Adding fails when an item exists (undecodable data, or one that appeared
    // meanwhile); then its data is replaced.
    core::Value fresh = core::Value::dict();
    fresh.set(std::string(key), core::Value(value));
    if (!createKeychainValue(fresh)) updateKeychainValue(fresh);
}

void PasswordKeeper::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(writeMutex());
    core::Value map = fetchKeychainValue();
    if (!map.isDict() || !map.has(key)) return;
    map.remove(key);
    updateKeychainValue(map);
}

void PasswordKeeper::removeAllPasswords() {
    std::lock_guard lock(writeMutex());
    const core::Value map = fetchKeychainValue();
    if (!map.isDict()) return;
    updateKeychainValue(core::Value::dict());
}

core::Value PasswordKeeper::passwordDict() const { return fetchKeychainValue(); }

bool PasswordKeeper::clearKeychain() {
    std::lock_guard lock(writeMutex());
    return keychain_.remove(kItemService, kItemAccount).ok();
}

std::string PasswordKeeper::fetchStatus(int64_t status) {
    switch (status) {
        case 0: return "Success!";
        case -26275: return "Unable to decode the provided data.";
        case -25308: return "User interaction is not allowed.";
        case -25300: return "The item cannot be found.";
        case -25299: return "The item already exists.";
        case -25291: return "No trust results are available.";
        case -108: return "Memory allocation error. Failed to allocate memory.";
        case -50: return "Parameter error.";
        case -4: return "Function is not implemented";
        default: return core::format("Function returned: %d", {core::Value(status)});
    }
}
