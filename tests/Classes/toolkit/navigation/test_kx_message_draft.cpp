// The composer's per-forum drafts and the shared "draft waiting" flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "services/ZBCacheManager.h"
#include "shell/ToolkitHost.h"
#include "toolkit/navigation/KXMessageControllerDraft.h"

namespace {

// Checks when a draft counts as waiting, what loading gives back and what leaving a composer does
// to the stored record. Drafts are mostly saved through one object and read through a fresh one,
// so only the cache record and the flags in the settings connect the two. A draft has to be loaded
// before its restored content is read. The two forum addresses separate what is kept per forum
// from the flag that all of them share.
const char* const kDraftForumA = "http://a.example/forum";
const char* const kDraftForumB = "http://b.example/forum";

class KXMessageDraftTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = ZBCacheManager::create();
        ASSERT_TRUE(made.ok()) << made.error().message;
        cache = std::move(made.value());
        clearFlags();
    }
    void TearDown() override {
        clearFlags();
        cache.reset();
    }
    // Names the shared flag and the flags of the two forums used here. A test with a third forum
    // has to add its key, or its flag stays in the process-wide settings.
    static void clearFlags() {
        core::Settings::shared().remove(kZBHasDraftKey);
        core::Settings::shared().remove(KXMessageDraft::forumFlagKey(kDraftForumA));
        core::Settings::shared().remove(KXMessageDraft::forumFlagKey(kDraftForumB));
    }
    // Makes a new draft object and a new store on the same cache, so a record written by one can
    // be found by the next.
    KXMessageDraft composer(const char* forum) {
        return KXMessageDraft(forum, std::make_shared<shell::ZBDraftCacheStore>(cache.get()));
    }

    std::unique_ptr<ZBCacheManager> cache;
};

TEST_F(KXMessageDraftTest, SavedDraftIsOfferedAndRestored) {
    KXMessageDraft first = composer(kDraftForumA);
    EXPECT_FALSE(first.isWaiting());
    first.save(true, false, {"Hello there", std::vector<std::string>{"ann", "bob", "ann"}, std::string("Plans")});
    EXPECT_TRUE(core::Settings::shared().boolForKey(kZBHasDraftKey));

    KXMessageDraft next = composer(kDraftForumA);
    ASSERT_TRUE(next.isWaiting());
    next.load();
    // Loading takes down the shared flag and the forum's own one, so the draft is offered once.
    EXPECT_FALSE(core::Settings::shared().boolForKey(kZBHasDraftKey));
    EXPECT_FALSE(next.isWaiting());
    KXMessageDraftContent restored = next.restoredContent();
    EXPECT_EQ(restored.body, "Hello there");
    ASSERT_TRUE(restored.receivers);
    EXPECT_EQ(*restored.receivers, (std::vector<std::string>{"ann", "bob"})) << "a repeated name comes once";
    EXPECT_EQ(restored.subject, std::optional<std::string>("Plans"));
}

TEST_F(KXMessageDraftTest, AnsweringNoInAnotherForumKeepsThisForumsDraftOffered) {
    composer(kDraftForumA).save(true, false, {"Draft for A", std::nullopt, std::nullopt});
    // The shared flag makes forum B offer too; answering there (No or Yes)
    // loads B's record, which does not exist.
    KXMessageDraft inB = composer(kDraftForumB);
    ASSERT_TRUE(inB.isWaiting());
    inB.load();
    EXPECT_EQ(inB.restoredContent().body, "");
    EXPECT_FALSE(core::Settings::shared().boolForKey(kZBHasDraftKey));
    // With the shared flag down and no flag of its own, B has nothing left to offer.
    EXPECT_FALSE(composer(kDraftForumB).isWaiting());
    // Forum A still offers its own draft.
    KXMessageDraft inA = composer(kDraftForumA);
    // The shared flag is down too; A's own flag alone keeps the offer alive.
    ASSERT_TRUE(inA.isWaiting());
    inA.load();
    EXPECT_EQ(inA.restoredContent().body, "Draft for A");
}

TEST_F(KXMessageDraftTest, LeavingRules) {
    struct Case {
        bool modified;
        bool discard;
        std::string body;
        bool waitingAfter;
    };
    const Case cases[] = {
        {false, false, "text", false},  // nothing changed: no draft waits
        {true, true, "text", false},    // sent or discarded
        {true, false, "", true},        // empty body: the earlier flag stays
        {true, false, "text", true},
    };
    for (const Case& c : cases) {
        // Raises the flag before each case. The two false results therefore show it being taken
        // down, and the empty body passes because it leaves this flag alone.
        composer(kDraftForumA).save(true, false, {"earlier", std::nullopt, std::nullopt});
        KXMessageDraft d = composer(kDraftForumA);
        d.save(c.modified, c.discard, {c.body, std::nullopt, std::nullopt});
        EXPECT_EQ(d.isWaiting(), c.waitingAfter) << c.modified << c.discard << c.body;
        EXPECT_EQ(core::Settings::shared().boolForKey(kZBHasDraftKey), c.waitingAfter);
    }
}

TEST_F(KXMessageDraftTest, LoadedRecordKeepsKeysThatAreNotOverwritten) {
    composer(kDraftForumA).save(true, false, {"first", std::nullopt, std::string("Subject")});
    KXMessageDraft d = composer(kDraftForumA);
    // Loading fills the record that the next save changes, so a key that save does not write keeps
    // its stored value.
    d.load();
    // An untouched subject (empty here) does not replace the stored one.
    d.save(true, false, {"second", std::nullopt, std::string()});
    EXPECT_EQ(d.record()["posttitle"].stringValue(), "Subject");
    EXPECT_EQ(d.record()["body"].stringValue(), "second");
    // A third object reads the record back from the cache, which shows that the merged result was
    // stored and not just held by the second object.
    KXMessageDraft again = composer(kDraftForumA);
    again.load();
    EXPECT_EQ(again.restoredContent().subject, std::optional<std::string>("Subject"));
    EXPECT_EQ(again.restoredContent().body, "second");
}

}  // namespace
