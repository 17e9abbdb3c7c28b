#include <gtest/gtest.h>

#include "CtlTestUtil.h"
#include "ui/Clipboard.h"
#include "ui/MenuController.h"

using namespace ui;

namespace {

// A view that may be first responder (as the thread page is for its post menu)
// and counts the touches that reach it.
class Page : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const TouchList&, const Event&) override { ++touches; }
    int touches = 0;
};

class MenuTest : public ctltest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        page = std::make_shared<Page>(Rect(0, 0, 320, 480));
        root->addSubview(page);
        other = std::make_shared<Page>(Rect(0, 400, 320, 80));
        root->addSubview(other);
        screen->runTurn();
    }
    void TearDown() override {
        menu().reset();
        ViewTreeTest::TearDown();
    }
    MenuController& menu() { return MenuController::shared(); }
    std::vector<MenuItem> postItems() {
        return {MenuItem("Quote", [this] { chosen.push_back("Quote"); }),
                MenuItem("Thanks", [this] { chosen.push_back("Thanks"); }),
                MenuItem("Share", [this] { chosen.push_back("Share"); })};
    }

    std::shared_ptr<Page> page, other;
    std::vector<std::string> chosen;
};

}  // namespace

TEST_F(MenuTest, ShowsOnlyWithItemsATargetAndAFirstResponder) {
    menu().setMenuItems(postItems());
    menu().setTargetRect(Rect(0, 200, 320, 60), *page);
    menu().setMenuVisible(true);
    EXPECT_FALSE(menu().isMenuVisible());  // no first responder
    ASSERT_TRUE(page->becomeFirstResponder());
    menu().setMenuItems({});
    menu().setMenuVisible(true);
    EXPECT_FALSE(menu().isMenuVisible());  // no items: nothing shows
    menu().setMenuItems(postItems());
    menu().setMenuVisible(true, true);
    ASSERT_TRUE(menu().isMenuVisible());
    screen->advance(0.3);
    // Above the row, arrow down, centred on it, within the window.
    Rect f = menu().menuFrame();
    EXPECT_LE(f.maxY(), 200.5);
    EXPECT_NEAR(f.midX(), 160, 1);
    EXPECT_EQ(menu().visibleArrowDirection(), MenuArrowDirection::Down);
    auto items = menu().itemFrames();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_LT(items[0].maxX(), items[1].maxX());
    // A view-tree dump names the items, in order.
    const std::string tree = screen->window().dumpTree();
    const size_t quote = tree.find("MenuItemButton"), thanks = tree.find("\"Thanks\""), share = tree.find("\"Share\"");
    EXPECT_LT(quote, tree.find("\"Quote\"")) << tree;
    EXPECT_LT(tree.find("\"Quote\""), thanks) << tree;
    EXPECT_LT(thanks, share) << tree;
    EXPECT_NE(share, std::string::npos) << tree;
    // The strip is drawn dark (nearly opaque over the white page), with white titles.
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(int(items[0].x() + 3), int(items[0].midY())), 0x272727, 10));
    EXPECT_GT(ctltest::countNear(img, items[1], 0xffffff, 40), 10);
    // No room above: below, arrow up.
    menu().setTargetRect(Rect(0, 10, 320, 40), *page);
    f = menu().menuFrame();
    EXPECT_GE(f.y(), 50 - 0.5);
    EXPECT_EQ(menu().visibleArrowDirection(), MenuArrowDirection::Up);
    // A direction asked for wins.
    menu().setArrowDirection(MenuArrowDirection::Down);
    menu().setTargetRect(Rect(0, 300, 320, 40), *page);
    EXPECT_EQ(menu().visibleArrowDirection(), MenuArrowDirection::Down);
}

// The titles of the shown menu as a view-tree dump shows them drawn.
static std::vector<std::string> drawnTitles(const std::string& tree) {
    std::vector<std::string> out;
    for (size_t at = tree.find("MenuItemButton"); at != std::string::npos; at = tree.find("MenuItemButton", at + 1)) {
        const size_t open = tree.find('"', at), close = tree.find('"', open + 1);
        if (open != std::string::npos && close != std::string::npos && tree.find('\n', at) > open)
            out.push_back(tree.substr(open + 1, close - open - 1));
    }
    return out;
}

// The longest post menu fits its titles whole on a phone's narrow window,
// where the room around them is smaller, as on a tablet's; titles that could
// not fit even so are cut, and the strip stays within the window.
TEST_F(MenuTest, TitlesAreDrawnWholeWhenTheyFitTheWindow) {
    const std::vector<std::string> post{"Quote", "Thanks", "Unlike", "Share", "More"};
    const std::vector<std::string> tooLong(5, "A command far too long");
    struct Case {
        const char* what;
        DeviceKind device;
        const std::vector<std::string>& titles;
        bool whole;
    };
    for (const Case& c : {Case{"phone", DeviceKind::Phone, post, true}, Case{"tablet", DeviceKind::Tablet, post, true},
                          Case{"phone, too long", DeviceKind::Phone, tooLong, false}}) {
        SCOPED_TRACE(c.what);
        (void)window().setDeviceLayout(c.device, 1);
        screen->runTurn();
        ASSERT_TRUE(page->becomeFirstResponder());
        std::vector<MenuItem> items;
        for (const std::string& t : c.titles) items.emplace_back(t, [] {});
        menu().setMenuItems(items);
        menu().setTargetRect(Rect(0, 200, 320, 60), *page);
        menu().setMenuVisible(true);
        ASSERT_TRUE(menu().isMenuVisible());
        const std::string tree = screen->window().dumpTree();
        const std::vector<std::string> drawn = drawnTitles(tree);
        ASSERT_EQ(drawn.size(), c.titles.size()) << tree;
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (c.whole) {
                EXPECT_EQ(drawn[i], c.titles[i]) << tree;
            } else {
                EXPECT_NE(drawn[i], c.titles[i]) << tree;
                EXPECT_NE(drawn[i].find("\u2026"), std::string::npos) << tree;
            }
        }
        const Rect f = menu().menuFrame();
        EXPECT_GE(f.minX(), 0);
        EXPECT_LE(f.maxX(), window().bounds().width());
        menu().setMenuVisible(false);
    }
}

TEST_F(MenuTest, ChoosingAnItemHidesTheMenuThenRunsIt) {
    ASSERT_TRUE(page->becomeFirstResponder());
    bool visibleWhenRun = true;
    std::vector<MenuItem> items = postItems();
    items[1].action = [&] {
        visibleWhenRun = menu().isMenuVisible();
        chosen.push_back("Thanks");
    };
    menu().setMenuItems(items);
    menu().setTargetRect(Rect(0, 200, 320, 60), *page);
    menu().setMenuVisible(true);
    auto frames = menu().itemFrames();
    screen->tap(Point(frames[1].midX(), frames[1].midY()));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Thanks"}));
    EXPECT_FALSE(visibleWhenRun);
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_EQ(page->touches, 0);
    // The items stay for the next showing.
    EXPECT_EQ(menu().menuItems().size(), 3u);
    EXPECT_FALSE(menu().performItem(0));
    menu().setMenuVisible(true);
    EXPECT_TRUE(menu().performItem(2));
    EXPECT_FALSE(menu().performItem(7));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Thanks", "Share"}));
}

TEST_F(MenuTest, HidesWhenTouchedElsewhereOrTheFocusOrTargetGoes) {
    ASSERT_TRUE(page->becomeFirstResponder());
    menu().setMenuItems(postItems());
    menu().setTargetRect(Rect(0, 200, 320, 60), *page);

    // A touch elsewhere hides it and still reaches the view below.
    menu().setMenuVisible(true);
    screen->tap(Point(160, 440));
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_EQ(other->touches, 1);

    // The first responder changes.
    menu().setMenuVisible(true);
    ASSERT_TRUE(other->becomeFirstResponder());
    screen->runTurn();
    EXPECT_FALSE(menu().isMenuVisible());

    // The target leaves the window.
    ASSERT_TRUE(page->becomeFirstResponder());
    auto target = std::make_shared<View>(Rect(0, 100, 320, 50));
    page->addSubview(target);
    menu().setTargetRect(target->bounds(), *target);
    menu().setMenuVisible(true);
    ASSERT_TRUE(menu().isMenuVisible());
    target->removeFromSuperview();
    screen->runTurn();
    EXPECT_FALSE(menu().isMenuVisible());

    // Hidden on demand.
    menu().setTargetRect(Rect(0, 200, 320, 60), *page);
    menu().setMenuVisible(true);
    menu().setMenuVisible(false, true);
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_TRUE(menu().menuFrame().isEmpty());
}

TEST_F(MenuTest, EachHeadlessScreenHasAFreshClipboard) {
    Clipboard::general().setText("from this test");
    EXPECT_TRUE(Clipboard::general().hasText());
    screen.reset();
    EXPECT_FALSE(Clipboard::general().hasText());
    backend::HeadlessScreen again;
    EXPECT_EQ(Clipboard::general().text(), "");
}
