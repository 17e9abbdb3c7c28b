// The settings file and cache store of a fresh temporary folder, opened the way
// the program opens them (settings written at once, no delayed flush).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/Files.h"
#include "core/Settings.h"
#include "keychain/Keychain.h"
#include "services/ZBCacheManager.h"
#include "support/TestSupport.h"


// Points the program's folders at `tmp` and opens its settings and cache store
// (keeping its keys in `keys`, else in the program's keychain); a store that
// cannot open fails the calling test.
inline void openLocalStore(const testsupport::TempDir& tmp, std::unique_ptr<core::Settings>& settings,
                           std::unique_ptr<ZBCacheManager>& cache, keychain::Keychain* keys = nullptr) {
    core::Paths::setRoot(tmp.path());
    core::Settings::Options so;
    so.flushDelay = 0;
    settings = std::make_unique<core::Settings>(tmp.file("settings.plist"), so);
    ZBCacheManager::Options co;
    co.settings = settings.get();
    co.keychain = keys;
    auto made = ZBCacheManager::create(co);
    ASSERT_TRUE(made.ok()) << made.error().message;
    cache = std::move(made).value();
}
