// PasswordKeeper: the credential store.
//
// Every secret the program keeps between runs (the user names and passwords of
// saved forum accounts, the cross-forum identity's e-mail, password, token and
// user id) lives in ONE keychain item as a small map of text keys to text
// values, written as a binary property list. The map is read from the keychain
// at every operation; nothing is cached in memory.
//
// Any thread may call. Reads take no lock; every read-modify-write of the item
// (setObjectForKey, removeObjectForKey, removeAllPasswords) runs under one
// process-wide lock, so two threads writing different keys at once lose
// neither write. Nothing here prints or logs a key's value, ever.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace keychain {
class Keychain;
}

class PasswordKeeper {
public:
    // The fixed identity of the credential item in the keychain. They never
    // change between versions, so an update finds the item again.
    static constexpr const char* kItemService = "Zubrik Credentials";
    static constexpr const char* kItemAccount = "Zubrik PasswordKeeper";

    // Keys of the cross-forum identity.
    static constexpr const char* kZubrikIDEmailField = "Zubrik ID Email Field";
    static constexpr const char* kZubrikIDPasswordField = "Zubrik ID Password Field";
    static constexpr const char* kZubrikIDTokenField = "Zubrik ID Token Field";
    static constexpr const char* kZubrikIDAUIDField = "Zubrik ID AUID Field";

    // The credential key of a forum account: the forum URL (with its trailing
    // "/", as the caller has it) immediately followed by the account name.
    static std::string credentialKey(std::string_view forumURL, std::string_view account);
    // "Name Field:" and "Password Field:" followed by a credential key.
    static std::string nameFieldKey(std::string_view credentialKey);
    static std::string passwordFieldKey(std::string_view credentialKey);

    // The one store, over the program's keychain, made at first use (safely
    // when several threads ask first at once).
    static PasswordKeeper& sharedInstance();

    // A store over the given keychain (tests; the keychain must outlive it).
    explicit PasswordKeeper(keychain::Keychain& keychain);
    PasswordKeeper(const PasswordKeeper&) = delete;
    PasswordKeeper& operator=(const PasswordKeeper&) = delete;

    // The text stored under the key, or nothing (no item, an item that does not
    // decode, no such key, or a value that is not a text).
    std::optional<std::string> objectForKey(std::string_view key) const;
    // Stores the text under the key. When there is no item yet (or its data
    // does not decode) the item is created holding only this key. Keychain
    // failures are not reported (see createKeychainValue / updateKeychainValue).
    void setObjectForKey(std::string_view value, std::string_view key);
    // Removes one key; nothing happens when there is no item.
    void removeObjectForKey(std::string_view key);
    // Empties the map; the item stays, empty. Nothing happens when there is none.
    void removeAllPasswords();
    // The whole map (a dictionary), or nothing when there is no readable item.
    core::Value passwordDict() const;
    // Deletes the item itself; true when it was deleted.
    bool clearKeychain();

    // The map read from the keychain: a dictionary, or nothing when the item is
    // missing or its data is not a property list holding a dictionary.
    core::Value fetchKeychainValue() const;
    // Adds the item holding the map; false when the keychain refuses (for
    // instance because the item exists).
    bool createKeychainValue(const core::Value& map);
    // Replaces the item's data with the map; false when the keychain refuses
    // (for instance because there is no item).
    bool updateKeychainValue(const core::Value& map);

    // A property list's bytes read as a map (nothing when they are not one).
    static core::Value dictionaryFromData(std::string_view data);
    // The map as a binary property list (empty on failure).
    static core::Bytes dataFromDictionary(const core::Value& map);

    // A text for a keychain status code ("Success!", "The item cannot be
    // found.", ..., "Function returned: %d").
    static std::string fetchStatus(int64_t status);

private:
    keychain::Keychain& keychain_;
};
