// The sub-tab bar the list frame puts over a screen's lists: the titles in
// equal tabs as the list's table header, the tab the screen opens on, and
// when the screen hears of a choice (every tap; the tab it opens on only
// when the screen asks for that).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "core/Worker.h"
#include "lists/ListScreenFrame.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

// A screen of two lists, each under its own bar, opened on the second.
class TwoListScreen : public lists::ListScreenFrame, public KXTabDelegate {
public:
    using ListScreenFrame::FirstChoice;

    explicit TwoListScreen(FirstChoice first) : ListScreenFrame("TwoListScreen", "Two Lists"), first_(first) {
        addTab(0);
        addTab(1);
    }
    void loadView() override {
        ListScreenFrame::loadView();
        for (const auto& list : listTabs()) {
            list->table = addListTable(700 + list->kind, list->kind != kOpenedOn);
            addSubTabBar(*list, {"Topics", "Posts"}, kOpenedOn, first_);
        }
    }
    void tabBarTabSelected(KXTabBar&, int index) override { heard.push_back(index); }

    static constexpr int kOpenedOn = 1;
    std::vector<int> heard;
    KXTabBar& bar(int kind) { return *listTab(kind)->bar; }
    shell::ZBTableView& table(int kind) { return *listTab(kind)->table; }

protected:
    void reloadShownTable() override {}

private:
    FirstChoice first_;
};

class SubTabBarTest : public ::testing::Test {
protected:
    void SetUp() override { screen = std::make_unique<backend::HeadlessScreen>(); }
    void TearDown() override {
        if (screen) ui::setRootViewController(screen->window(), nullptr);
        nav.reset();
        shown.reset();
        EXPECT_TRUE(core::waitForIdle(15));
        screen.reset();
    }
    void open(TwoListScreen::FirstChoice first) {
        shown = std::make_shared<TwoListScreen>(first);
        nav = std::make_shared<ui::NavigationController>(shown);
        ui::setRootViewController(screen->window(), nav);
        settle();
    }
    void settle() {
        screen->runTurn();
        ASSERT_TRUE(core::waitForIdle(15));
        screen->runTurn();
    }
    void tap(ui::View& view) {
        screen->tap(view.convertPointTo(gfx::Point(view.bounds().midX(), view.bounds().midY()), nullptr));
        settle();
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<TwoListScreen> shown;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(SubTabBarTest, EachListShowsTheBarOverItsTableOnTheTabTheScreenOpensOn) {
    open(TwoListScreen::FirstChoice::Quiet);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        KXTabBar& bar = shown->bar(kind);
        EXPECT_EQ(shown->table(kind).tableHeaderView().get(), &bar);
        EXPECT_EQ(bar.type(), 1);
        ASSERT_EQ(bar.tabViews().size(), 2u);
        EXPECT_EQ(bar.tabViews()[0]->titleForState(ui::StateNormal), "Topics");
        EXPECT_EQ(bar.tabViews()[1]->titleForState(ui::StateNormal), "Posts");
        EXPECT_FALSE(bar.tabViews()[0]->isSelected());
        EXPECT_TRUE(bar.tabViews()[1]->isSelected());
        // Equal tabs across the screen.
        EXPECT_DOUBLE_EQ(bar.tabViews()[0]->frame().size.width, bar.tabViews()[1]->frame().size.width);
    }
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("Topics"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Posts"), std::string::npos) << tree;
}

TEST_F(SubTabBarTest, TheScreenHearsTheTabItOpensOnOnlyWhenItAsks) {
    struct Case {
        const char* name;
        TwoListScreen::FirstChoice first;
        std::vector<int> heardOnOpening;
    };
    const std::vector<Case> cases = {
        {"quiet", TwoListScreen::FirstChoice::Quiet, {}},
        // One bar a list, each telling of its own opening tab.
        {"told", TwoListScreen::FirstChoice::Told, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.first);
        EXPECT_EQ(shown->heard, c.heardOnOpening);
        // A tap on the other tab of the shown list's bar is heard either way.
        tap(*shown->bar(TwoListScreen::kOpenedOn).tabViews()[0]);
        std::vector<int> afterTap = c.heardOnOpening;
        afterTap.push_back(0);
        EXPECT_EQ(shown->heard, afterTap);
        EXPECT_TRUE(shown->bar(TwoListScreen::kOpenedOn).tabViews()[0]->isSelected());
    }
}

}  // namespace
