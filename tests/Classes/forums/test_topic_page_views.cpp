// The topic list's page views for usage analytics: one when the list appears
// and one per tab switch, named by the directory's forum id and the forum's
// id, and none while usage analytics is off.
#include <gtest/gtest.h>

#include <mutex>

#include "forum_screens_support.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/Screens.h"
#include "ui/NavigationController.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class TopicPageViewsTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        TopicListsTest::SetUp();
        auto pages = pages_;
        ZBDataManager::setPageViewRecorder([pages](const std::string& page) {
            // The connector calls are recorded too ("rpc/..."): only screens count here.
            if (page.rfind("rpc/", 0) == 0) return;
            std::lock_guard<std::mutex> lock(pages->mutex);
            pages->list.push_back(page);
        });
    }
    void TearDown() override {
        ZBDataManager::setPageViewRecorder(nullptr);
        TopicListsTest::TearDown();
    }
    std::vector<std::string> pages() {
        std::lock_guard<std::mutex> lock(pages_->mutex);
        return pages_->list;
    }

    struct Pages {
        std::mutex mutex;
        std::vector<std::string> list;
    };
    std::shared_ptr<Pages> pages_ = std::make_shared<Pages>();
};

TEST_F(TopicPageViewsTest, AppearingAndEachTabSwitchRecordTheForumsPage) {
    ShellState::setUsageAnalyticsEnabled(true);
    core::Value node{{"forum_id", 25}, {"forum_name", "Forum"}};
    auto s = std::dynamic_pointer_cast<ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
    ASSERT_NE(s, nullptr);
    show(s);
    ASSERT_TRUE(waitUntil([&] { return s->isLoaded(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
    const std::string page = "forum-1/forum/25";
    EXPECT_EQ(pages(), std::vector<std::string>{page});

    KXTabBar& tabs = *s->tabBar(TopicList::Normal);
    ASSERT_TRUE(forumtest::tapTab(*screen, tabs, 0));  // the tab shown: nothing
    EXPECT_EQ(pages().size(), 1u);
    ASSERT_TRUE(forumtest::tapTab(*screen, tabs, 1));
    EXPECT_EQ(pages(), (std::vector<std::string>{page, page}));
    ASSERT_TRUE(waitUntil([&] { return s->isLoaded(TopicList::Sticky) && !s->isLoading(TopicList::Sticky); }));

    ShellState::setUsageAnalyticsEnabled(false);
    ASSERT_TRUE(forumtest::tapTab(*screen, *s->tabBar(TopicList::Sticky), 0));
    nav()->popViewController(false);
    screen->advance(0.5);
    show(s);
    EXPECT_EQ(pages().size(), 2u);
}

}  // namespace
