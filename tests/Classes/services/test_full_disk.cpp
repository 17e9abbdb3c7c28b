// A full or read-only disk under the caches folder: a session whose cookie
// list the disk refuses is kept in memory for the run, so the calls after a
// login carry it (instead of losing the login at every call and logging in
// again, endlessly); the refusal is said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/Files.h"
#include "core/StorageTrouble.h"
#include "test_facade_support.h"

using core::Value;

namespace {

class FullDiskTest : public facadetest::ForumTest {
protected:
    void SetUp() override {
        ForumTest::SetUp();
        if (HasFatalFailure()) return;
        configure();
        core::resetStorageRefusedForTesting();
        core::setStorageRefusedHandler([told = told](const core::Error&) { told->fetch_add(1); });
        fake().control(Value{{"action", "clear_log"}});
    }
    void TearDown() override {
        core::resetStorageRefusedForTesting();
        ForumTest::TearDown();
    }
    // From now on every folder of the program lies below a plain file: no
    // folder can be made and no file written there, whoever runs the test.
    void refuseTheDisk() {
        ASSERT_TRUE(testsupport::writeFile(tmp.file("full-disk"), "not a folder"));
        core::Paths::setRoot(tmp.file("full-disk") + "/root");
    }
    std::shared_ptr<std::atomic<int>> told = std::make_shared<std::atomic<int>>(0);
};

TEST_F(FullDiskTest, TheSessionIsKeptInMemoryAndTheRefusalSaidOnce) {
    refuseTheDisk();
    if (HasFatalFailure()) return;
    storeCredentials("alice", "secret");
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
    for (int i = 0; i < 3; ++i) {
        auto inbox = dm->callMethodWithParas("get_inbox_stat");
        ASSERT_TRUE(inbox.ok()) << inbox.error().describe();
    }
    // One login; each later call carried the session the login set.
    const auto methods = fake().methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "login"), 1) << testing::PrintToString(methods);
    const Value log = fake().log();
    for (const Value& entry : log.items()) {
        if (entry["method"].stringValue() != "get_inbox_stat") continue;
        EXPECT_NE(facadetest::header(entry, "Cookie").stringValue().find("zbsid="), std::string::npos);
    }
    EXPECT_GE(core::storageRefusals(), 1);
    EXPECT_EQ(told->load(), 1);
    // Logging out ends the session held in memory too.
    cache->ClearForumCookieAccount(forum(), "alice");
    EXPECT_TRUE(cache->LoadForumCookieAccount(forum(), "alice").empty());
}

// A disk that takes writes again: the file takes over from memory.
TEST_F(FullDiskTest, AListWrittenLaterTakesOverFromMemory) {
    const std::string root = tmp.path();
    refuseTheDisk();
    if (HasFatalFailure()) return;
    const Value first = Value(std::vector<Value>{Value{{"name", "sid"}, {"value", "1"}}});
    EXPECT_FALSE(cache->SaveForumCookieForumURLAccount(first, forum(), "alice"));
    EXPECT_EQ(cache->LoadForumCookieAccount(forum(), "alice"), first);
    core::Paths::setRoot(root);
    const Value second = Value(std::vector<Value>{Value{{"name", "sid"}, {"value", "2"}}});
    EXPECT_TRUE(cache->SaveForumCookieForumURLAccount(second, forum(), "alice"));
    EXPECT_EQ(cache->LoadForumCookieAccount(forum(), "alice"), second);
    EXPECT_EQ(told->load(), 1);
}

}  // namespace
