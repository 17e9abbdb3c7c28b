// A cache store over a fresh caches folder, with its own settings file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Files.h"
#include "core/Hash.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "keychain/Keychain.h"
#include "services/ZBCacheManager.h"
#include "support/TestSupport.h"

// Forum addresses the tests store records under.
inline const std::string kURL = "http://forum.example.com/plexo/";
inline const std::string kOtherURL = "http://other.example.org/";

class CacheManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::Paths::setRoot(tmp.path());
        core::Settings::Options o;
        o.flushDelay = 0;
        settings = std::make_unique<core::Settings>(tmp.file("settings.plist"), o);
        cache = make();
        ASSERT_TRUE(cache);
    }
    void TearDown() override {
        core::setWriteFaultForTesting(core::WriteFault::None);
        cache.reset();
        settings.reset();
        core::Paths::setRoot("");
    }

    std::unique_ptr<ZBCacheManager> make() {
        ZBCacheManager::Options o;
        o.settings = settings.get();
        o.keychain = keys;
        auto made = ZBCacheManager::create(o);
        if (!made.ok()) return nullptr;
        return std::move(made).value();
    }
    // A new process over the same folders: the in-memory tables start empty.
    void restart() {
        cache.reset();
        cache = make();
        ASSERT_TRUE(cache);
    }

    // The layout, built here independently of the store.
    static std::string folderPath(const std::string& folder) { return core::Paths::cache() + "/" + folder; }
    static std::string ownerPath(const std::string& folder, const std::string& owner) {
        return folderPath(folder) + "/" + core::stringHashSigned(owner);
    }
    static std::string recordPath(const std::string& folder, const std::string& owner, const std::string& key) {
        return ownerPath(folder, owner) + "/" + core::stringHashSigned(key);
    }
    // The parsed file, or nothing.
    static core::Value readPlist(const std::string& path) {
        auto bytes = core::readFile(path, 64u << 20);
        if (!bytes.ok()) return {};
        auto v = core::plist::parse(*bytes);
        return v.ok() ? *v : core::Value();
    }

    void enter(const std::string& url, const core::Value& account) {
        cache->SaveForumConfigStringKeyForumURL(account, kZBCurrentAccountKey, url);
    }
    // The forum at `url` with the account it is entered with now.
    ForumRef forumAt(const std::string& url) { return cache->boundForum(url); }

    testsupport::TempDir tmp;
    std::unique_ptr<core::Settings> settings;
    // The keychain of the run; a test may point `keys` at another and restart.
    keychain::Keychain runKeys{keychain::makeMemoryBackend()};
    keychain::Keychain* keys = &runKeys;
    std::unique_ptr<ZBCacheManager> cache;
};
