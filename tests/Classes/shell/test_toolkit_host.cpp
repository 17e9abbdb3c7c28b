// The toolkit's host as the shell installs it: the toolkit sees the shell's
// screen width and current forum, its drafts reach the cache store, and the
// settings keys the toolkit and the services both read are the same keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Settings.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "shell/ToolkitHost.h"
#include "toolkit/navigation/KXMessageControllerDraft.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "toolkit/style/KXHost.h"

namespace {

class ToolkitHostTest : public ::testing::Test {
protected:
    void TearDown() override {
        KXHost::setHost({});
        ShellState::resetForTesting();
    }
};

TEST_F(ToolkitHostTest, SharedSettingsKeysAgree) {
    EXPECT_STREQ(kKXHasDraftKey, kZBHasDraftKey);
    EXPECT_STREQ(kKXIsOniPadKey, kZBIsOniPadKey);
}

TEST_F(ToolkitHostTest, NothingInstalledAnswersThePhoneWidthAndNoForum) {
    KXHost::setHost({});
    EXPECT_EQ(KXHost::screenWidth(), 320);
    EXPECT_EQ(KXHost::newScreenForumURL(), "");
    EXPECT_EQ(KXHost::draftStore(), nullptr);
    // Without a store a draft is neither loaded nor kept.
    KXMessageDraft draft("http://nowhere.example/");
    draft.load();
    EXPECT_TRUE(draft.record().isDict());
    EXPECT_EQ(draft.record().size(), 0u);
}

TEST_F(ToolkitHostTest, InstalledHostFollowsTheShellState) {
    shell::installToolkitHost();
    struct Case {
        bool tablet;
        bool portrait;
        int width;
    };
    const Case cases[] = {{false, true, 320}, {false, false, 480}, {true, true, 768}, {true, false, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tablet << c.portrait);
        ShellState::setDeviceMetrics(c.tablet, false);
        ShellState::setPortrait(c.portrait);
        EXPECT_EQ(KXHost::screenWidth(), c.width);
    }
    ShellState::setCurrentForum("forum.example/mobiquo", "Forum", 7);
    EXPECT_EQ(KXHost::newScreenForumURL(), ShellState::currentForumURL());
    EXPECT_EQ(KXHost::newScreenForumURL(), "http://forum.example/mobiquo/");
    ShellState::resetCurrentForum();
    EXPECT_EQ(KXHost::newScreenForumURL(), "");
    EXPECT_NE(KXHost::draftStore(), nullptr);
}

TEST_F(ToolkitHostTest, DraftsGoThroughTheCacheStore) {
    auto made = ZBCacheManager::create();
    ASSERT_TRUE(made.ok()) << made.error().message;
    std::unique_ptr<ZBCacheManager> cache = std::move(made.value());
    const std::string forum = "http://drafts.example/";
    KXHost::editHost([&](KXHost::Host& h) { h.draftStore = std::make_shared<shell::ZBDraftCacheStore>(cache.get()); });

    KXMessageDraft leaving(forum);
    leaving.save(true, false, {"kept body", std::nullopt, std::string("kept subject")});
    EXPECT_EQ(cache->loadDraft(forum)["body"].stringValue(), "kept body");

    KXMessageDraft opening(forum);
    ASSERT_TRUE(opening.isWaiting());
    opening.load();
    EXPECT_EQ(opening.restoredContent().body, "kept body");
    EXPECT_EQ(opening.restoredContent().subject, "kept subject");
    // Handing the draft back clears the shared flag, as the cache store does.
    EXPECT_FALSE(core::Settings::shared().boolForKey(kZBHasDraftKey));
    core::Settings::shared().remove(KXMessageDraft::forumFlagKey(forum));
}

}  // namespace
