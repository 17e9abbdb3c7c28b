// The pieces list screens compose: the list metrics, the pull gestures, the
// empty-list view, the refresh views and the screen-local notices; the typed
// screen arguments.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Worker.h"
#include "shell/ActivityLabel.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ListChrome.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/Label.h"
#include "ui/PullToRefreshView.h"

using core::Value;

namespace {

// ---- metrics and gestures ------------------------------------------------------

TEST(ListMetricsTest, FramesForTheExtentAndOrientation) {
    // The bool in these calls is true for portrait. The expected values are written out in full,
    // so a change to a metric has to be repeated here on purpose.
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    using D = shell::ListMetrics::Device;
    EXPECT_EQ(m.tableFrame({320, 480}, true, D::Phone), ui::Rect(0, 0, 320, 367));
    EXPECT_EQ(m.tableFrame({480, 320}, false, D::Phone), ui::Rect(0, 0, 480, 220));
    EXPECT_EQ(m.tableFrame({1024, 768}, false, D::Tablet), ui::Rect(0, 0, 1024, 655));
    EXPECT_EQ(m.tabBarFrame(320), ui::Rect(0, 0, 320, 41));
    EXPECT_EQ(m.refreshHeaderFrame(320), ui::Rect(0, -200, 320, 200));
    EXPECT_EQ(m.footerFrame(540, 320), ui::Rect(0, 540, 320, 200));
    // The label keeps 10 points free on both sides: 320 - 20 = 300 in portrait and 480 - 20 = 460
    // in landscape.
    EXPECT_EQ(m.emptyLabelFrame({320, 480}, true), ui::Rect(10, 160, 300, 122));
    EXPECT_EQ(m.emptyLabelFrame({480, 320}, false), ui::Rect(10, 130, 460, 122));
    // Centred across the width: (320 - 64) / 2 = 128. For the 65 point picture below, 127.5 is cut
    // to 127.
    EXPECT_EQ(m.emptyPictureFrame({320, 480}, true, {64, 64}), ui::Rect(128, 70, 64, 64));
    EXPECT_EQ(m.emptyPictureFrame({320, 481}, true, {65, 64}), ui::Rect(127, 70, 65, 64));  // whole points
    EXPECT_EQ(m.titleWidth(320, true), 140);
    EXPECT_EQ(m.titleWidth(480, false), 310);
    // The threshold is the content height less a margin that depends on device and orientation:
    // 1000 - 270 on a phone in portrait, 1000 - 400 on a tall one, 1000 - 814 on a tablet.
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::Phone), 730);
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::TallPhone), 600);
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::Tablet), 186);
    EXPECT_EQ(m.loadMoreThreshold(1000, false, D::Phone), 840);
    EXPECT_EQ(m.loadMoreThreshold(1000, false, D::Tablet), 412);
}

// The gesture keeps two separate armed flags, one for refresh and one for loading more. Scrolling
// sets or clears them and passes the state on to the view it is given; released() reports an armed
// action and uses it up.
TEST(PullGestureTest, ArmsAndDisarmsAndReleasesOnce) {
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    ui::PullToRefreshView header(m.refreshHeaderFrame(320));
    shell::EGORefreshTableBottomView footer(m.footerFrame(0, 320));
    shell::PullGesture pull;

    pull.scrolledDown(-60, m, &header);  // exactly at the threshold: not yet
    EXPECT_FALSE(pull.armedToRefresh());
    pull.scrolledDown(-61, m, &header);
    EXPECT_TRUE(pull.armedToRefresh());
    EXPECT_EQ(header.state(), ui::PullToRefreshState::Pulling);
    // Scrolling back before letting go takes the refresh back, and the header returns to its
    // normal state with it.
    pull.scrolledDown(-10, m, &header);
    EXPECT_FALSE(pull.armedToRefresh());
    EXPECT_EQ(header.state(), ui::PullToRefreshState::Normal);

    // One point past the limit of 500 is enough to arm loading more.
    pull.scrolledUp(501, 500, &footer, 20, 40);
    EXPECT_TRUE(pull.armedToLoadMore());
    EXPECT_EQ(footer.state(), shell::EGORefreshTableBottomView::kStatePulling);
    // A release that may not load more leaves the flag set, so the next permitted release still
    // reports it; the one after that finds nothing.
    EXPECT_EQ(pull.released(false), shell::PullGesture::Release::None);  // more not allowed here
    EXPECT_TRUE(pull.armedToLoadMore());
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::LoadMore);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::None);

    // Both armed: the refresh goes first; more stays armed for the next release.
    pull.scrolledDown(-100, m, nullptr);
    // Arming works without views: null is accepted in place of the header and the footer.
    pull.scrolledUp(600, 500, nullptr, 0, 0);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::Refresh);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::LoadMore);
}

// ---- chrome on a table ------------------------------------------------------------

TEST(ListChromeTest, EmptyViewShowsReplacesAndClears) {
    shell::ZBTableView table(ui::Rect(0, 0, 320, 367));
    // The two numbers are view tags, for the label and for the picture. Later calls on this
    // constant object act on what the table holds under these tags.
    const shell::EmptyListView empty{9962, 1001};
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    empty.show(table, "There are no threads to view.", true, m, {320, 480}, true);
    auto* label = dynamic_cast<ui::Label*>(table.viewWithTag(9962));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "There are no threads to view.");
    EXPECT_EQ(label->frame(), ui::Rect(10, 160, 300, 122));
    // The picture is 96 points wide, which centres it at (320 - 96) / 2 = 112.
    ASSERT_NE(table.viewWithTag(1001), nullptr);
    // The picture at its own size.
    EXPECT_EQ(table.viewWithTag(1001)->frame(), ui::Rect(112, 70, 96, 96));
    EXPECT_NE(ui::dumpViewTree(table).find("image=\"message_no_topic\""), std::string::npos);

    const size_t before = table.subviews().size();
    // Asking for the same text again must leave the label in place, not stack a second one; the
    // pointer comparison below shows that it is the same object.
    empty.show(table, "There are no threads to view.", true, m, {320, 480}, true);  // the same: kept
    EXPECT_EQ(table.subviews().size(), before);
    EXPECT_EQ(table.viewWithTag(9962), label);

    // From here the old `label` pointer may no longer be valid, so the label is looked up by its
    // tag again.
    empty.show(table, "Could not load.", false, m, {320, 480}, true);  // another text, no picture
    ASSERT_NE(dynamic_cast<ui::Label*>(table.viewWithTag(9962)), nullptr);
    EXPECT_EQ(dynamic_cast<ui::Label*>(table.viewWithTag(9962))->text(), "Could not load.");
    EXPECT_EQ(table.viewWithTag(1001), nullptr);

    // Moves the existing label to the landscape frame; neither text nor picture is passed again.
    empty.layout(table, m, {480, 320}, false);
    EXPECT_EQ(table.viewWithTag(9962)->frame(), ui::Rect(10, 130, 460, 122));

    // Takes away just the empty-list views. The table's own header background has to survive it.
    empty.clear(table);
    EXPECT_EQ(table.viewWithTag(9962), nullptr);
    EXPECT_NE(table.viewWithTag(shell::ZBTableView::kHeaderBackgroundTag), nullptr);
}

TEST(ListChromeTest, RefreshHeaderAndLoadMoreFooter) {
    shell::ZBTableView table(ui::Rect(0, 0, 320, 367));
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    auto header = shell::addRefreshHeader(table, m, 320);
    EXPECT_EQ(header->superview(), &table);
    EXPECT_EQ(header->frame(), ui::Rect(0, -200, 320, 200));

    std::shared_ptr<shell::EGORefreshTableBottomView> footer;
    // The footer variable is passed by reference and receives the new view, or null when no footer
    // is wanted or there is no table.
    shell::replaceLoadMoreFooter(footer, &table, true, m, 320, "Topics", 20, 45);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->superview(), &table);
    EXPECT_EQ(footer->type(), "Topics");
    EXPECT_EQ(footer->state(), shell::EGORefreshTableBottomView::kStateNormal);
    // A second owner keeps the replaced footer alive, so that its detachment from the table can be
    // checked.
    auto first = footer;
    shell::replaceLoadMoreFooter(footer, &table, true, m, 320, "Topics", 40, 45);
    EXPECT_EQ(first->superview(), nullptr);  // one footer at a time
    EXPECT_NE(footer, first);
    shell::replaceLoadMoreFooter(footer, &table, false, m, 320, "Topics", 45, 45);
    EXPECT_EQ(footer, nullptr);
    shell::replaceLoadMoreFooter(footer, nullptr, true, m, 320, "Topics", 0, 45);  // no table: none
    EXPECT_EQ(footer, nullptr);
}

// A notice posted from any thread is handled on the main thread, and just by the screen it names
// as sender.
TEST(ListChromeTest, NoticesActOnTheMainThreadForTheirOwnScreenOnly) {
    auto screen = std::make_shared<shell::NamedScreen>("ListScreen", "List");
    auto other = std::make_shared<shell::NamedScreen>("OtherScreen", "Other");
    screen->view()->setFrame(ui::Rect(0, 0, 320, 480));
    other->view()->setFrame(ui::Rect(0, 0, 320, 480));
    // Outlives the screen in this test. At the end the registrations still exist, so a notice for
    // the gone screen has to be dropped by other means than unsubscribing.
    std::vector<core::Observation> observations;
    int reloads = 0;
    shell::observeListNotices(*screen, observations, [&reloads](ui::ViewController&) { ++reloads; });
    auto& center = core::NotificationCenter::shared();

    // Posts from a second thread, where views must not be touched. The last notice names a screen
    // that was not given to observeListNotices.
    std::thread poster([&] {
        center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(screen.get()),
                    Value{{"text", "Loading..."}});
        center.post("ReloadTableData", static_cast<const ui::ViewController*>(screen.get()));
        center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(other.get()),
                    Value{{"text", "Not mine"}});
    });
    poster.join();
    // The main thread was blocked in join until now, so the handlers get their turn while this
    // runs the queue, for 10 seconds at most.
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return reloads == 1; }, 10));
    auto* label = dynamic_cast<KXActivityLabel*>(screen->view()->viewWithTag(shell::kActivityLabelViewTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Loading...");
    EXPECT_EQ(other->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);

    // Posted from the main thread, the notice takes effect at once: the label is gone without
    // another turn of the queue.
    center.post("HideActiveLabel", static_cast<const ui::ViewController*>(screen.get()));
    EXPECT_EQ(screen->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);

    // A notice posted before the screen goes is dropped with it.
    std::thread late([&] { center.post("ReloadTableData", static_cast<const ui::ViewController*>(screen.get())); });
    // Joining first makes sure the notice is already posted when the screen is released on the
    // next line.
    late.join();
    screen.reset();
    core::MainQueue::shared().runOnce();  // the posted notice's turn
    EXPECT_EQ(reloads, 1);
}

}  // namespace

// ---- typed screen arguments ---------------------------------------------------------

namespace {


TEST(ScreenArgsTest, ForumNodeArgsRoundTripThroughTheDictionary) {
    shell::ForumNodeArgs args;
    // The entries mix types on purpose: the number 21 reads back as the id "21", and the text "1"
    // as true.
    args.node = records::ForumNode(Value{{"forum_id", 21}, {"forum_name", Value::data("News")}, {"can_subscribe", "1"}});
    args.hasHiddenTabbars = true;
    const Value made = args.toValue();
    EXPECT_EQ(made["forum_id"].integerValue(), 21);  // the node's own entries stay
    EXPECT_TRUE(made["hasHiddenTabbars"].boolValue());
    // A flag that is false is left out of the dictionary, and reading it back takes a missing
    // entry as false.
    EXPECT_FALSE(made.has("popupAfterUnsubscribe"));

    const shell::ForumNodeArgs back = shell::ForumNodeArgs::fromValue(made);
    EXPECT_EQ(back.node.forumID(), "21");
    EXPECT_EQ(back.node.name(), "News");
    EXPECT_TRUE(back.node.canSubscribe());
    EXPECT_TRUE(back.hasHiddenTabbars);
    EXPECT_FALSE(back.popupAfterUnsubscribe);

    // Whatever makeScreen was handed, the arguments read as absent.
    for (const Value& hostile : {Value(), Value("21"), Value::array()}) {
        // None, text and an array instead of a dictionary give default arguments, not a failure,
        // and these can be turned into a dictionary again.
        const shell::ForumNodeArgs none = shell::ForumNodeArgs::fromValue(hostile);
        EXPECT_EQ(none.node.forumID(), "");
        EXPECT_FALSE(none.hasHiddenTabbars);
        EXPECT_TRUE(none.toValue().isDict());
    }
    EXPECT_TRUE(shell::LoginArgs::fromValue(shell::LoginArgs{true}.toValue()).showLabel);
    EXPECT_FALSE(shell::LoginArgs::fromValue(Value()).showLabel);
}

}  // namespace
