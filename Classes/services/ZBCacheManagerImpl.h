// Inside the cache store: the tables, the locks and the record-file primitives
// shared by ZBCacheManager.cpp (files) and ZBCacheManagerConfig.cpp (tables).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/ZBCacheManager.h"

struct ZBCacheManager::Impl {
    explicit Impl(Options o) : options(o) {}

    core::Settings& settings();

    // ---- in-memory tables, one lock each ----
    std::mutex forumLock;
    std::vector<core::Value> forums;  // ForumCacheLists
    std::mutex accountLock;
    std::vector<core::Value> accounts;  // AccountCacheLists
    std::mutex imageLock;
    std::vector<core::Value> images;  // ImageInfoCacheLists
    // Cookie lists whose file could not be written (a full or read-only
    // disk), by forum address and record key: the session goes on from here
    // for the rest of the run, and a later write that succeeds takes over.
    std::mutex cookieLock;
    std::map<std::string, core::Value, std::less<>> unsavedCookies;
    // The key that seals the cookie lists' files: asked of the keychain once
    // (a refusal is not asked again, so a dismissed unlock prompt does not come
    // back at every call); nothing when there is none.
    std::optional<core::Bytes> cookieBoxKey();
    // The list sealed as a record value (data), or nothing without a key.
    std::optional<core::Value> sealedCookies(const core::Value& list);
    // The list in a sealed record value, or nothing when it does not open.
    core::Value openedCookies(const core::Value& record);

    std::mutex cookieBoxKeyLock;
    bool cookieBoxKeyAsked = false;
    std::optional<core::Bytes> cookieBoxKeyBytes;

    // ---- files ----
    // Serialises every write, removal and folder clearing.
    std::mutex fileWriteLock;
    // Owner folders written in this run (under fileWriteLock): the first write
    // into one removes the temporary files that a crash left there.
    std::set<std::string> openedFolders;

    // "<caches>/<folder>/<hash(owner)>", or nothing when the folder name is not
    // one plain path component.
    static std::optional<std::string> ownerDirectory(std::string_view folder, std::string_view owner);

    // Writes `payload` (a dictionary, an array or data) as the record of
    // (folder, owner, key); the error says which step failed.
    core::Status writeRecord(std::string_view folder, std::string_view owner, std::string_view key,
                     const core::Value& payload);
    // The record's value, or nothing when there is no file, it is damaged or it
    // belongs to other keys.
    core::Value readRecord(std::string_view folder, std::string_view owner, std::string_view key);
    // Removes the record's file unless it holds another record.
    void removeRecord(std::string_view folder, std::string_view owner, std::string_view key);
    // Reads, changes and writes one record as one step under the file lock.
    // `change` gets the current value (nothing when there is none) and answers
    // false to leave the file alone (an error of kZBCacheRefused).
    core::Status updateRecord(std::string_view folder, std::string_view owner, std::string_view key,
                      const std::function<bool(core::Value&)>& change);
    // Removes a folder (and everything below it) under the file lock.
    void removeFolder(const std::string& path);

    Options options;

private:
    core::Status writeRecordLocked(const std::string& dir, std::string_view owner, std::string_view key,
                           const core::Value& payload);
};
