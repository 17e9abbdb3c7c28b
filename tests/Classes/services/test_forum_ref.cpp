// A forum bound once per operation: calls, uploads and cache records of a
// ForumRef go to (and are kept under) that forum and account whatever is
// current meanwhile; the saves of a bound forum say why they failed. The
// forums answer in process (a recorded transport).
#include <gtest/gtest.h>

#include <memory>

#include "Classes/shell/recorded_forum.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "keychain/Keychain.h"
#include "net/Reachability.h"
#include "services/ForumRef.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "support/TestSupport.h"
#include "test_local_store.h"

namespace {

using core::Value;

// Makes forum B the current one while the tests bind to forum A, so a call or record that follows
// the current forum instead of the bound one shows up under the wrong address.
class ForumRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the answer to whether the network is reachable, so the result does not depend on
        // the machine running the test.
        net::Reachability::setOverride(true);
        openLocalStore(tmp, settings, cache);
        if (HasFatalFailure()) return;
        ZBDataManager::Options o;
        // The context borrows these objects; the fixture keeps owning them and must outlast the
        // manager's use of them.
        o.context.settings = settings.get();
        o.context.cache = cache.get();
        o.context.passwordKeeper = &keeper;
        dm = std::make_unique<ZBDataManager>(o);
        ShellState::setCurrentForum(b, "Forum B", 2);
    }
    void TearDown() override {
        // Dropped before the cache and settings it points to. The calls after it put process-wide
        // state back for the next test.
        dm.reset();
        net::Reachability::setOverride(std::nullopt);
        ShellState::resetForTesting();
        cache.reset();
        settings.reset();
        core::Paths::setRoot("");
    }

    // Members are initialised in the order they are declared, so the address must stand before the
    // recorded forum built from it, and the keychain before its keeper.
    const std::string a = "http://forum-a.test/";
    const std::string b = "http://forum-b.test/";
    testsupport::TempDir tmp;
    recorded::RecordedForum forum{a};
    keychain::Keychain keychain{keychain::makeMemoryBackend()};
    PasswordKeeper keeper{keychain};
    std::unique_ptr<core::Settings> settings;
    std::unique_ptr<ZBCacheManager> cache;
    std::unique_ptr<ZBDataManager> dm;
};

TEST_F(ForumRefTest, ACallOfABoundForumGoesThereWhicheverForumIsCurrent) {
    forum.answer("get_forum", Value::array({Value{{"forum_id", "1"}}}));
    const ForumRef bound{a, ""};
    // Guards the premise: if A were current, the address check below would pass without proving
    // anything.
    ASSERT_NE(ShellState::currentForumURL(), a);
    auto answer = dm->callMethodWithParas(bound, "get_forum");
    ASSERT_TRUE(answer.ok()) << answer.error().describe();
    EXPECT_EQ(answer->size(), 1u);
    ASSERT_EQ(forum.calls().size(), 1u);
    EXPECT_EQ(forum.calls()[0].url, a + "plexo/plexo.php");
    // The form without a forum binds the current one.
    (void)dm->callMethodWithParas("get_forum");
    // The answer was ignored above because only the address matters: the second recorded call went
    // to B.
    ASSERT_EQ(forum.calls().size(), 2u);
    EXPECT_EQ(forum.calls()[1].url, b + "plexo/plexo.php");
}

TEST_F(ForumRefTest, AnUploadGoesToTheBoundForumsUploadScript) {
    forum.answer("upload_avatar", Value{{"result", true}});
    // Encodes a small real image, so the upload carries valid PNG bytes.
    const std::string png = *gfx::Image::filled(4, 4, gfx::Color::rgb255(1, 2, 3)).encodePNG();
    auto answer = dm->callMethodWithParas(ForumRef{a, ""}, "upload_avatar", std::vector<Value>{Value::data(png)});
    ASSERT_TRUE(answer.ok()) << answer.error().describe();
    ASSERT_EQ(forum.methods(), std::vector<std::string>{"upload_avatar"});
    // The same bound forum, but files go to upload.php where ordinary calls go to plexo.php.
    EXPECT_EQ(forum.calls()[0].url, a + "plexo/upload.php");
}

// An empty reference must not fall back to the current forum, though B is set: the call ends in
// the default error and nothing is sent.
TEST_F(ForumRefTest, ACallForNoForumSendsNothing) {
    auto answer = dm->callMethodWithParas(ForumRef{}, "get_forum");
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().is(ZBDataManager::defaultError().domain, ZBDataManager::defaultError().code));
    EXPECT_TRUE(forum.calls().empty());
}

TEST_F(ForumRefTest, ABoundForumKeepsItsAccountWhenTheAccountInUseChanges) {
    ASSERT_TRUE(cache->setCurrentAccount(a, "alice").ok());
    // Reads the account in use at this moment and keeps it in the reference; later changes of
    // account do not reach it.
    const ForumRef bound = ForumRef::of(a, dm->context());
    EXPECT_EQ(bound, (ForumRef{a, "alice"}));
    EXPECT_EQ(bound.ownerKey(), a + "/alice");
    // The user logs in as someone else while the answer travels.
    ASSERT_TRUE(cache->setCurrentAccount(a, "bob").ok());
    // Saved through the reference, so the record lands under alice although bob is now in use. The
    // loads below that take a plain address look up the account in use instead.
    ASSERT_TRUE(cache->SaveForumArrayForumURLKeyForumID(Value::array({Value("t1")}), bound, "topics", Value("7")).ok());
    EXPECT_EQ(cache->LoadForumArrayKeyForumID(bound, "topics", Value("7")).size(), 1u);
    // The account in use (bob) has no such record; alice's is where it came from.
    EXPECT_TRUE(cache->LoadForumArrayKeyForumID(a, "topics", Value("7")).isNull());
    EXPECT_EQ(cache->ForumOwnerKey(a), a + "/bob");
    // With alice in use again, the plain address finds the record, which shows it was filed under
    // her and not lost.
    ASSERT_TRUE(cache->setCurrentAccount(a, "alice").ok());
    EXPECT_EQ(cache->LoadForumArrayKeyForumID(a, "topics", Value("7")).size(), 1u);
}

TEST_F(ForumRefTest, SavesOfABoundForumSayWhyTheyFailed) {
    const ForumRef forumA{a, ""};
    const Value d{{"k", "v"}};
    const Value list = Value::array({Value(1)});
    // One refused save. The call is stored as a function so that it runs inside the loop, under
    // the trace that names its row.
    struct Case {
        const char* what;
        std::function<core::Status()> save;
        const char* step;  // what the message begins with
        const char* rule;  // what it names
    };
    // Each row breaks one precondition and keeps its other arguments valid, so the message can
    // only name that rule. The lambdas capture the locals above by reference, which is fine as
    // they run before the test returns.
    const Case cases[] = {
        {"no forum", [&] { return cache->SaveForumArrayForumURLKeyForumID(list, ForumRef{}, "k", {}); },
         "saving the forum list \"k\"", "no forum address"},
        {"no key", [&] { return cache->SaveForumDictLongTermForumURLKeyForumID(d, forumA, "", {}); },
         "saving the forum dictionary \"\" for long", "no key"},
        {"not an array", [&] { return cache->SaveForumArrayLongTermForumURLKeyForumID(d, forumA, "k", {}); },
         "saving the forum list \"k\" for long", "not an array"},
        {"info without value", [&] { return cache->SaveForumInfoKeyKeyForumURLForumID({}, "n", forumA, {}); },
         "saving \"n\" of the forum information", "no value"},
        {"page without topic", [&] { return cache->SaveTopicPageForumURLTopicIDPageNum(list, forumA, {}, Value(1)); },
         "saving the thread page", "no topic id or page number"},
        {"message without id", [&] { return cache->SaveForumMessageForumURLMessageID(d, forumA, {}); },
         "saving the message", "no message id"},
        {"account of no forum", [&] { return cache->setCurrentAccount("", "alice"); },
         "setting \"connection_forumCurrentAccount\" of the forum's configuration", "no forum address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const core::Status s = c.save();
        // Ends the whole test at the first save that is wrongly accepted, since there is no error
        // to inspect.
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().is(kZBCacheErrorDomain, kZBCacheRefused)) << s.error().describe();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(s.error().message.rfind(c.step, 0), 0u) << s.error().message;
        EXPECT_NE(s.error().message.find(c.rule), std::string::npos) << s.error().message;
    }
    // A file system that refuses the record: the step and the file system's reason.
    ASSERT_TRUE(core::createDirectories(core::Paths::cache()).ok());
    // A plain file sits where the cache needs a folder, so making the folder fails. Unlike removed
    // permissions, this also works when the tests run as root.
    ASSERT_TRUE(core::writeFileAtomic(core::Paths::cache() + "/" + kZBCacheFolderShort, "a file, not a folder").ok());
    const core::Status refused = cache->SaveForumDictForumURLKeyForumID(d, forumA, "k", {});
    ASSERT_FALSE(refused.ok());
    // The arguments are valid this time, so the code is the one for a failed write and not the one
    // for a refusal.
    EXPECT_TRUE(refused.error().is(kZBCacheErrorDomain, kZBCacheWriteFailed)) << refused.error().describe();
    EXPECT_EQ(refused.error().message.rfind("saving the forum dictionary \"k\": making the record's folder", 0), 0u)
        << refused.error().message;
}

}  // namespace
