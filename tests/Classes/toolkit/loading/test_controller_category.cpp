// The controller categories: neighbours in a stack, logical parents and
// popups, the clean-up at destruction, the container operations, pops with
// the inverse transition and the bars.
#include <gtest/gtest.h>

#include "NavigatorTestSupport.h"
#include "toolkit/loading/KXPopupView.h"
#include "toolkit/loading/KXRequestQueueHook.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

using loadtest::Screen;
using loadtest::screenClass;
namespace VC = UIViewControllerKXCategory;
namespace Nav = UINavigationControllerKXCategory;

namespace {

// Checks the functions that tie screens to their stacks, parents, popups, addresses and
// transitions, with recording screens in a headless window. The fixture adds a suspender hook to
// the navigator's fixture: it appends true to `queue` when the request queue is held and false
// when it is released, so a test can read the order of holds. stack() puts a navigation controller
// with plain pushed screens into the window as its root. Transitions run on the headless screen's
// time, so a test advances it to look at a frame half-way and settles to reach the end.
class CategoryTest : public loadtest::NavigatorTest {
protected:
    void SetUp() override {
        NavigatorTest::SetUp();
        KXSetRequestQueueSuspender([this](bool suspended) { queue.push_back(suspended); });
    }
    void TearDown() override {
        // The hook captures this fixture. It is taken away before the navigator is reset, so
        // nothing done during the reset or later can write into `queue`.
        KXSetRequestQueueSuspender({});
        NavigatorTest::TearDown();
    }
    // A navigation controller as the window's root with `count` screens.
    std::shared_ptr<ui::NavigationController> stack(int count) {
        auto nav = std::make_shared<ui::NavigationController>();
        for (int i = 0; i < count; ++i) nav->pushViewController(std::make_shared<Screen>(), false);
        navigator().setRootViewController(nav);
        screen->runTurn();
        return nav;
    }
    std::vector<bool> queue;
};

}  // namespace

TEST_F(CategoryTest, NeighboursInTheStack) {
    auto nav = stack(3);
    const auto& s = nav->viewControllers();
    EXPECT_EQ(VC::previousViewController(*s[0]), nullptr);
    EXPECT_EQ(VC::previousViewController(*s[1]), s[0]);
    EXPECT_EQ(VC::previousViewController(*s[2]), s[1]);
    EXPECT_EQ(VC::nextViewController(*s[0]), s[1]);
    EXPECT_EQ(VC::nextViewController(*s[2]), nullptr);
    // Outside any stack, or alone in one.
    auto loose = std::make_shared<Screen>();
    EXPECT_EQ(VC::previousViewController(*loose), nullptr);
    EXPECT_EQ(VC::nextViewController(*loose), nullptr);
    // This stack is never put into the window: the neighbours come from the stack alone.
    auto single = std::make_shared<ui::NavigationController>(std::make_shared<Screen>());
    EXPECT_EQ(VC::nextViewController(*single->viewControllers()[0]), nullptr);
}

TEST_F(CategoryTest, ThePlatformParentWinsOverTheLogicalOne) {
    auto nav = stack(1);
    auto child = nav->viewControllers()[0];
    auto other = std::make_shared<Screen>();
    VC::setSuperController(*child, other);
    EXPECT_EQ(VC::superController(*child), nav);

    auto loose = std::make_shared<Screen>();
    EXPECT_EQ(VC::superController(*loose), nullptr);
    VC::setSuperController(*loose, other);
    EXPECT_EQ(VC::superController(*loose), other);
    VC::setSuperController(*loose, nullptr);
    EXPECT_EQ(VC::superController(*loose), nullptr);
    // The logical parent is not kept alive.
    VC::setSuperController(*loose, other);
    other.reset();
    EXPECT_EQ(VC::superController(*loose), nullptr);
}

TEST_F(CategoryTest, APopupReadsNullOnceItIsGone) {
    auto parent = std::make_shared<Screen>();
    auto popup = std::make_shared<Screen>();
    VC::setPopupViewController(*parent, popup);
    EXPECT_EQ(VC::popupViewController(*parent), popup);
    // The parent does not own its popup. Dropping the last strong pointer is enough for the parent
    // to read null, without a call that clears it.
    popup.reset();
    EXPECT_EQ(VC::popupViewController(*parent), nullptr);
    VC::setPopupViewController(*parent, nullptr);
    EXPECT_EQ(VC::popupViewController(*parent), nullptr);
}

TEST_F(CategoryTest, NavigatorURLsComeAndGo) {
    auto s = std::make_shared<Screen>();
    EXPECT_EQ(VC::navigatorURL(*s), std::nullopt);
    // Only the original address is set, yet navigatorURL answers it as well, and it reads nullopt
    // again once the original is cleared.
    VC::setOriginalNavigatorURL(*s, std::string("zb://a"));
    EXPECT_EQ(VC::navigatorURL(*s), "zb://a");
    EXPECT_EQ(VC::originalNavigatorURL(*s), "zb://a");
    VC::setOriginalNavigatorURL(*s, std::nullopt);
    EXPECT_EQ(VC::navigatorURL(*s), std::nullopt);
}

TEST_F(CategoryTest, ADestroyedScreenIsForgottenByTheMapOnlyForItself) {
    map().fromToSharedViewController("zb://shared", screenClass());
    auto first = map().objectForURL("zb://shared");
    // The address ties the screen to its entry in the map, so its destruction below concerns that
    // entry.
    VC::setOriginalNavigatorURL(*first, std::string("zb://shared"));
    EXPECT_EQ(map().storedObjectForURL("zb://shared"), first);
    // Another screen is kept for the address meanwhile: the first one's
    // destruction must not drop it.
    map().removeObjectForURL("zb://shared");
    auto second = map().objectForURL("zb://shared");
    ASSERT_NE(second, first);
    // The map gave up its pointer with removeObjectForURL, so this destroys the first screen while
    // the map holds the second under the same address. An entry dropped by address alone, without
    // comparing the object, would lose the second one here.
    first.reset();
    EXPECT_EQ(map().storedObjectForURL("zb://shared"), second);
    EXPECT_EQ(map().objectForURL("zb://shared"), second);
}

TEST_F(CategoryTest, ContainersAnswerTheSubcontrollerOperations) {
    auto nav = stack(3);
    // A copy of the list, since the pops and pushes below change the stack while `s` has to keep
    // its order and its screens alive.
    const auto s = nav->viewControllers();
    EXPECT_TRUE(VC::canContainControllers(*nav));
    EXPECT_FALSE(VC::canContainControllers(*s[0]));
    EXPECT_EQ(VC::topSubcontroller(*nav), s[2]);
    EXPECT_EQ(VC::topSubcontroller(*s[0]), nullptr);
    // A screen's key is its index in the stack written as text, so s[1] gives "1" and "2" leads
    // back to s[2]. "3" is one past the end and gives null. A controller that is not in the stack
    // has no key.
    EXPECT_EQ(VC::keyForSubcontroller(*nav, s[1].get()), "1");
    EXPECT_EQ(VC::keyForSubcontroller(*nav, nav.get()), std::nullopt);
    EXPECT_EQ(VC::keyForSubcontroller(*s[0], s[1].get()), std::nullopt);
    EXPECT_EQ(VC::subcontrollerForKey(*nav, "2"), s[2]);
    EXPECT_EQ(VC::subcontrollerForKey(*nav, "abc"), s[0]);  // no number reads 0
    EXPECT_EQ(VC::subcontrollerForKey(*nav, "3"), nullptr);
    EXPECT_EQ(VC::subcontrollerForKey(*s[0], "0"), nullptr);

    // Bringing to front pops back; a plain controller passes pushes on.
    VC::bringControllerToFrontAnimated(*nav, s[1].get(), false);
    EXPECT_EQ(nav->topViewController(), s[1].get());
    auto pushed = std::make_shared<Screen>();
    // s[1] is no container, so the new screen goes onto the stack that holds s[1]: from two
    // screens to three, and back to two after the removal.
    VC::addSubcontrollerAnimatedTransition(*s[1], pushed, false, 0);
    EXPECT_EQ(nav->topViewController(), pushed.get());
    VC::removeFromSupercontrollerAnimated(*pushed, false);
    EXPECT_EQ(nav->topViewController(), s[1].get());
    // A loose controller has nobody to pass to.
    auto loose = std::make_shared<Screen>();
    // Nothing is checked afterwards; the call only has to return.
    VC::addSubcontrollerAnimatedTransition(*loose, std::make_shared<Screen>(), false, 0);

    auto tabs = std::make_shared<ui::TabBarController>();
    auto t0 = std::make_shared<Screen>(), t1 = std::make_shared<Screen>();
    tabs->setViewControllers({t0, t1});
    EXPECT_TRUE(VC::canContainControllers(*tabs));
    EXPECT_EQ(VC::topSubcontroller(*tabs), t0);
    // t1 is already one of the tabs, so adding it makes it the selected one.
    VC::addSubcontrollerAnimatedTransition(*tabs, t1, true, 3);
    EXPECT_EQ(VC::topSubcontroller(*tabs), t1);
    VC::bringControllerToFrontAnimated(*tabs, t0.get(), true);
    EXPECT_EQ(VC::topSubcontroller(*tabs), t0);
    // A tab bar gives its children no keys: a saved path has no step for it.
    EXPECT_EQ(VC::keyForSubcontroller(*tabs, t0.get()), std::nullopt);
    EXPECT_EQ(VC::subcontrollerForKey(*tabs, "0"), nullptr);
}

TEST_F(CategoryTest, InvertedTransitionsSwapInPairs) {
    // Each pair holds a transition and its expected inverse. 1 and 2 swap, 3 and 4 swap, and
    // values outside that range, such as 5 and -1, give 0 just as 0 itself does.
    int cases[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 0}, {-1, 0}};
    for (auto& c : cases) EXPECT_EQ(Nav::invertTransition(c[0]), c[1]) << c[0];
}

TEST_F(CategoryTest, APopOfAScreenOpenedWithACurlRunsTheInverseCurl) {
    auto cls = screenClass();
    // The transition is given with the pattern only. Neither the open nor the pop below is told of
    // it, so both have to find it from the screen or its address.
    map().fromToViewControllerTransition("zb://curl", cls, 3);
    map().fromToViewController("zb://plain", cls);
    // A plain screen goes in first, so that the curled one has a screen beneath it to return to
    // when it is popped.
    navigator().openURLAnimated("zb://plain", false);
    auto* nav = dynamic_cast<ui::NavigationController*>(navigator().rootViewController().get());
    ASSERT_NE(nav, nullptr);
    // Half-way through, the screen is below its place and not beside it;
    // the queue is held for the 0.7 s of the transition.
    auto expectVerticalTransition = [&](const ui::ViewControllerPtr& moving) {
        // Must be called right after an animated open or pop, when the hold is already logged and
        // the release is not. 0.35 s is half of the transition; settle then adds 1 s, which
        // carries it past 0.7 s and brings the release. The log is cleared at the end so that the
        // next call starts from an empty one.
        EXPECT_EQ(queue, (std::vector<bool>{true}));
        screen->advance(0.35);
        EXPECT_GT(moving->view()->presentationFrame().y(), 0);
        EXPECT_EQ(moving->view()->presentationFrame().x(), 0);
        settle();
        EXPECT_EQ(queue, (std::vector<bool>{true, false}));
        queue.clear();
    };

    // Opened animated with the pattern's curl: the screen rises.
    auto curled = navigator().openURLAnimated("zb://curl", true);
    expectVerticalTransition(curled);
    EXPECT_EQ(curled->view()->frame().origin, ui::Point(0, 0));

    // The back pop: the inverse curl — the screen falls away, it does not slide right.
    EXPECT_EQ(nav->popViewController(true), curled);
    // `curled` keeps the popped screen alive, so its frame can still be read while it falls away.
    expectVerticalTransition(curled);

    // Not animated: the platform's pop, nothing held.
    navigator().openURLAnimated("zb://curl", false);
    // Whatever the open has logged is dropped, so that only the pop counts.
    queue.clear();
    EXPECT_NE(nav->popViewController(false), nullptr);
    EXPECT_TRUE(queue.empty());

    // A screen without a transition slides as usual.
    auto plain = navigator().openURLAnimated("zb://plain", false);
    nav->popViewController(true);
    // A moment inside the platform's slide. x above 0 with y at 0 is the opposite of what the
    // curls show, which tells the two apart.
    screen->advance(0.15);
    EXPECT_GT(plain->view()->presentationFrame().x(), 0);
    EXPECT_EQ(plain->view()->presentationFrame().y(), 0);
    EXPECT_TRUE(queue.empty());
    settle();
}

TEST_F(CategoryTest, ShowingBarsHidesAndShowsTheStripAndTheNavigationBar) {
    auto nav = stack(1);
    auto& top = *nav->viewControllers()[0];
    // Without animation the alpha can be read at once; the animated call below needs settle first.
    VC::showBarsAnimated(top, false, false);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(nav->navigationBar().alpha(), 0);
    VC::showBarsAnimated(top, true, true);
    settle();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(nav->navigationBar().alpha(), 1);
}

TEST_F(CategoryTest, HooksReachOnlyScreensThatAnswerThem) {
    auto plain = std::make_shared<ui::ViewController>();
    core::Value state = core::Value::dict();
    // A plain ui::ViewController has no KXControllerHooks, so the calls fall back on defaults:
    // persistView answers true and adds nothing, a frozen state is not kept and reads null, and
    // restoreView and delayDidEnd simply return.
    EXPECT_TRUE(VC::persistView(*plain, state));
    EXPECT_TRUE(state.empty());
    VC::restoreView(*plain, state);
    VC::setFrozenState(*plain, core::Value{{"a", 1}});
    EXPECT_TRUE(VC::frozenState(*plain).isNull());
    VC::delayDidEnd(*plain);

    auto s = std::make_shared<Screen>();
    VC::setFrozenState(*s, core::Value{{"a", 1}});
    EXPECT_EQ(VC::frozenState(*s)["a"].integerValue(), 1);
    VC::delayDidEnd(*s);
    EXPECT_EQ(s->delayEnded, 1);
    s->keepState = false;
    // The screen's own false comes through, so the true above is only the default for screens
    // without hooks.
    EXPECT_FALSE(VC::persistView(*s, state));
}

TEST(KXPopupView, LeavesItsSuperviewWhenItsContentGoes) {
    auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto popup = std::make_shared<KXPopupView>(ui::Rect(0, 0, 50, 50));
    auto content = std::make_shared<ui::View>();
    auto controller = std::make_shared<ui::ViewController>();
    popup->setPopupViewController(controller);
    EXPECT_EQ(popup->popupViewController(), controller);
    popup->addSubview(content);
    host->addSubview(popup);
    EXPECT_EQ(popup->superview(), host.get());
    // Taking out the only content makes the popup leave the host too. The test holds its own
    // pointers to both views, so they outlive the removal and can be used again below.
    content->removeFromSuperview();
    EXPECT_EQ(popup->superview(), nullptr);
    EXPECT_TRUE(popup->subviews().empty());
    // Not in a view: nothing to leave.
    popup->addSubview(content);
    content->removeFromSuperview();
    EXPECT_EQ(popup->superview(), nullptr);
}
