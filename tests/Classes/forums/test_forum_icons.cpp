// Forum rows show the forums' own icons: the built-in picture until the icon
// is in, the icon from the forum's icon records at once when stored, else
// fetched by the screen's icon loader from the pictures served in process; a
// failed fetch stores nothing, so the next build of the row asks again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/content/loader_test_support.h"
#include "content/ZBDownloadGate.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "picture_source.h"
#include "cells/ForumRows.h"
#include "forums/ZBCategoriesController.h"
#include "forums/ZBForumsController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

namespace {

using forums::ForumIconView;
using forums::ZBCategoriesController;
using forums::ZBForumsController;

class ForumIconsTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        pictures.put("icon.png", loadertest::png(20, 20));
        pictures.put("big.png", loadertest::png(90, 60));
        recorded->forum().serveFiles(pictures.server());
    }
    void TearDown() override {
        // Icon workers still fetching pictures end first.
        EXPECT_TRUE(core::waitForIdle(15));
        ForumScreensTest::TearDown();
    }
    // An address no other test asks for (the stored icons outlive a test).
    std::string picture(const std::string& path) const {
        static int n = 0;
        return pictures.url(path) + "?row=" + std::to_string(++n);
    }
    size_t fetches(const std::string& url) const { return pictures.requests(url); }
    static ForumIconView* iconOf(ui::TableViewCell& cell) {
        return dynamic_cast<ForumIconView*>(cell.contentView().viewWithTag(forums::kIconTag));
    }

    recordedtest::PictureSource pictures;
};

TEST_F(ForumIconsTest, ForumIndexRowsShowTheirIconsFetchedOnceAndStored) {
    const std::string small = picture("/files/icon.png"), big = picture("/files/big.png");
    const std::string broken = picture("/html/icon.png");
    nlohmann::json nodes = nlohmann::json::array({
        {{"forum_id", "11"}, {"forum_name", "Small icon"}, {"logo_url", small}, {"sub_only", false}},
        {{"forum_id", "12"}, {"forum_name", "Big icon"}, {"logo_url", big}, {"sub_only", false}},
        {{"forum_id", "13"}, {"forum_name", "Broken icon"}, {"logo_url", broken}, {"sub_only", false}},
        {{"forum_id", "14"}, {"forum_name", "No icon"}, {"logo_url", ""}, {"sub_only", false}},
    });
    ASSERT_TRUE(control(nlohmann::json{{"method", "get_forum"}, {"times", 0}, {"answer", nodes}}.dump()));
    auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
    ASSERT_NE(index, nullptr);
    show(index);
    ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }));
    shell::ZBTableView& table = *index->categoryTable();
    ASSERT_EQ(table.numberOfRowsInSection(0), 4);
    auto cellAt = [&](int row) { return table.cellForRowAtIndexPath(ui::IndexPath{0, row}); };
    auto logoAt = [&](int row) -> std::shared_ptr<ui::ImageView> {
        auto cell = cellAt(row);
        ForumIconView* icon = cell ? iconOf(*cell) : nullptr;
        return icon ? icon->logoView() : nullptr;
    };
    ASSERT_NE(logoAt(0), nullptr);
    // The row without an address keeps its built-in picture and fetches nothing.
    ASSERT_NE(cellAt(3), nullptr);
    ASSERT_NE(iconOf(*cellAt(3)), nullptr);
    EXPECT_EQ(logoAt(3), nullptr);

    const std::string forumURL = ShellState::currentForumURL();
    ASSERT_TRUE(waitUntil([&] {
        // The placeholder (30 wide) gives way to the icons, or to the
        // failure's placeholder (40 wide).
        return logoAt(0)->image().sourcePixelWidth() == 20 && logoAt(1)->image().sourcePixelWidth() == 90 &&
               logoAt(2)->image().sourcePixelWidth() == 40 && fetches(broken) >= 1;
    }));
    struct Case {
        int row;
        std::string url;
        bool stored;
        int width;  // of the picture shown
        gfx::ContentMode mode;
    } cases[] = {
        {0, small, true, 20, gfx::ContentMode::Center},       // smaller than 40 both ways: centred
        {1, big, true, 90, gfx::ContentMode::AspectFill},     // else filled and clipped
        {2, broken, false, 40, gfx::ContentMode::AspectFill},  // the placeholder shown, nothing stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto logo = logoAt(c.row);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(ZBCacheManager::sharedInstance().LoadIconIconURL(forumURL, c.url).has_value(), c.stored);
        EXPECT_EQ(logo->image().sourcePixelWidth(), c.width);
        EXPECT_EQ(logo->contentMode(), c.mode);
        EXPECT_EQ(fetches(c.url), 1u);
    }

    // Rows built again: stored icons come from their records at once, the
    // failed one is fetched again.
    table.reloadData();
    screen->runTurn();
    EXPECT_EQ(logoAt(0)->image().sourcePixelWidth(), 20);
    EXPECT_EQ(logoAt(1)->image().sourcePixelWidth(), 90);
    ASSERT_TRUE(waitUntil([&] { return fetches(broken) == 2; }));
    EXPECT_EQ(fetches(small), 1u);
    EXPECT_EQ(fetches(big), 1u);
}

TEST_F(ForumIconsTest, SubForumRowsFetchThroughTheListsLoaderAndAClosedListIsLeftAlone) {
    const std::string icon = picture("/files/icon.png"), slow = picture("/held/big.png");
    auto child = [](const char* id, const char* name, const std::string& logo) {
        return core::Value{{"forum_id", core::Value(id)}, {"forum_name", core::Value(name)},
                           {"logo_url", core::Value(logo)}};
    };
    core::Value node{{"forum_id", core::Value("101")},
                     {"forum_name", core::Value("Parent")},
                     {"child", core::Value(std::vector<core::Value>{child("102", "With icon", icon),
                                                                    child("103", "Slow icon", slow)})}};
    auto list = std::dynamic_pointer_cast<ZBForumsController>(shell::makeScreen("ZBForumsController", node, "Parent"));
    ASSERT_NE(list, nullptr);
    show(list);
    auto logoAt = [&](int row) -> std::shared_ptr<ui::ImageView> {
        auto cell = list->table()->cellForRowAtIndexPath(ui::IndexPath{0, row});
        ForumIconView* iconView = cell ? iconOf(*cell) : nullptr;
        return iconView ? iconView->logoView() : nullptr;
    };
    ASSERT_NE(logoAt(0), nullptr);
    // Rows start with the placeholder.
    ASSERT_NE(logoAt(1), nullptr);
    EXPECT_EQ(logoAt(1)->image().sourcePixelWidth(), 30);
    ASSERT_TRUE(waitUntil([&] { return logoAt(0)->image().sourcePixelWidth() == 20; }));

    // The list goes before the slow icon arrives: its view is gone and
    // nothing touches it; the icon is still stored for the next list.
    std::weak_ptr<ui::ImageView> slowView = logoAt(1);
    ASSERT_FALSE(slowView.expired());
    nav()->popViewController(false);
    list.reset();
    screen->runTurn();
    EXPECT_TRUE(slowView.expired());
    pictures.release("big.png");
    EXPECT_TRUE(waitUntil([&] {
        return ZBCacheManager::sharedInstance().LoadIconIconURL(ShellState::currentForumURL(), slow).has_value();
    }));
}

}  // namespace
