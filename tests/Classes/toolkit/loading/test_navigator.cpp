// The navigator on the headless screen: pushing, shared screens, modal and
// popup screens, parent addresses, the delegate, addresses that leave the
// program, fragments, delays and the saved history.
#include <gtest/gtest.h>

#include "NavigatorTestSupport.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "toolkit/loading/KXPopupView.h"
#include "toolkit/loading/NSStringKXNavigation.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

using loadtest::Screen;
using loadtest::screenClass;
using T = KXURLArgType;
namespace VC = UIViewControllerKXCategory;

namespace {

// Records every delegate call; may veto or take screens over.
class RecordingDelegate : public KXNavigatorDelegate {
public:
    // One entry per call, a short word followed by the address or value, so one comparison checks
    // which callbacks ran, their arguments and their order.
    std::vector<std::string> calls;
    bool allow = true;
    bool takeOver = false;
    // Holds a strong reference. A screen that was taken over is not on the navigator's stack, so
    // this keeps it alive for later checks.
    ui::ViewControllerPtr lastScreen;

    // Answering false stops the opening before a screen is made.
    bool navigatorShouldOpenURL(KXNavigator&, const std::string& url) override {
        calls.push_back("should " + url);
        return allow;
    }
    // The controller is null when the address leaves the program instead of becoming a screen,
    // which is logged as "none". Answering true means the delegate deals with the screen and the
    // navigator must not present it.
    bool navigatorWillOpenURLInViewController(KXNavigator&, const std::string& url,
                                              const ui::ViewControllerPtr& controller) override {
        calls.push_back(std::string("will ") + url + (controller ? " screen" : " none"));
        lastScreen = controller;
        return takeOver;
    }
    void navigatorWillOpenUserInfo(KXNavigator&, const std::string& v) override { calls.push_back("user " + v); }
    void navigatorWillOpenPost(KXNavigator&, const std::string& v) override { calls.push_back("post " + v); }
    void navigatorWillOpenTopic(KXNavigator&, const std::string& v) override { calls.push_back("topic " + v); }
    void navigatorWillOpenEmail(KXNavigator&, const std::string& v) override { calls.push_back("email " + v); }
    void navigatorWillOpenLongPress(KXNavigator&, const std::string& v) override { calls.push_back("long " + v); }
};

// A popup screen: shows itself in a popup view over its parent.
class Popup : public Screen {
public:
    bool isPopupViewController() const override { return true; }
    // The holder gets a shared pointer to this popup, so the popup must already be owned by a
    // shared_ptr when it is shown. The small inner view is the content whose removal later closes
    // the popup.
    void showInView(ui::View& view, bool animated) override {
        auto holder = std::make_shared<KXPopupView>(view.bounds());
        holder->setPopupViewController(shared_from_this());
        holder->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10)));
        view.addSubview(holder);
        shownIn = &view;
    }
    // Kept only to compare addresses; it does not own the view.
    ui::View* shownIn = nullptr;
};

class NavigatorOpenTest : public loadtest::NavigatorTest {
protected:
    void SetUp() override {
        NavigatorTest::SetUp();
        cls = screenClass({{"name:", {T::Object}}, {"name:anchor:", {T::Object, T::Object}}});
        map().fromToViewController("zb://screen/(name)", cls);
        map().fromToSharedViewController("zb://shared/(name)", cls);
        map().fromToModalViewController("zb://modal/(name)", cls);
        map().fromToViewController("zb://screen/(name)#(anchor)", cls);
        map().fromParentToViewControllerSelectorTransition("zb://child/(name)", std::string("zb://screen/parent"), cls,
                                                           "", 0);
        auto popupClass = KXURLTargetClass::of<Popup>("Popup");
        map().fromToViewController("zb://popup", popupClass);
        delegate = std::make_shared<RecordingDelegate>();
    }
    // Null when there is no root yet or when the root is another kind of controller, such as a tab
    // bar.
    ui::NavigationController* rootNav() { return dynamic_cast<ui::NavigationController*>(navigator().rootViewController().get()); }
    // Lists the first argument of each stacked screen from bottom to top. A controller that is no
    // Screen, or has no string argument, shows as "?", and without a navigation controller as root
    // the list is empty. Modal and popup screens do not appear, as they are not on this stack.
    std::vector<std::string> stackTitles() {
        std::vector<std::string> titles;
        if (auto* nav = rootNav()) {
            for (const auto& c : nav->viewControllers()) {
                auto* s = dynamic_cast<Screen*>(c.get());
                titles.push_back(s && s->arg<std::string>(0) ? *s->arg<std::string>(0) : "?");
            }
        }
        return titles;
    }
    // Null when nothing opened and also when the result is not a Screen.
    std::shared_ptr<Screen> open(const std::string& url, bool animated = false) {
        return std::dynamic_pointer_cast<Screen>(navigator().openURLAnimated(url, animated));
    }

    std::shared_ptr<KXURLTargetClass> cls;
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace

TEST_F(NavigatorOpenTest, ScreensArePushedOnANavigationControllerMadeAsRoot) {
    EXPECT_EQ(navigator().topViewController(), nullptr);
    // The first opening finds no root, so the navigator makes a navigation controller, sets it as
    // the window's root and puts the screen in it.
    auto one = open("zb://screen/one");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(rootNav(), nullptr);
    EXPECT_EQ(ui::rootViewController(screen->window()), rootNav());
    auto two = open("zb://screen/two", true);
    // The second push is animated, so let it finish before the stack and the top screen are read.
    settle();
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(navigator().topViewController(), two);
    EXPECT_EQ(navigator().visibleViewController(), two);
    EXPECT_EQ(navigator().URL(), "zb://screen/two");
    EXPECT_EQ(VC::navigatorURL(*one), "zb://screen/one");
    EXPECT_EQ(VC::previousViewController(*two), one);
    EXPECT_EQ(navigator().frontViewController(), two);
    EXPECT_EQ(navigator().frontNavigationController().get(), rootNav());
    // The path of a screen is its place in the stack, and back.
    EXPECT_EQ(navigator().pathForObject(two.get()), "1");
    EXPECT_EQ(navigator().objectForPath("1"), two);
    EXPECT_EQ(navigator().objectForPath("0"), one);
    // Only places 0 and 1 exist, and a place beyond the stack gives null.
    EXPECT_EQ(navigator().objectForPath("7"), nullptr);

    // openURLs opens each in turn and answers the last.
    auto last = navigator().openURLs({"zb://screen/three", "zb://screen/four"});
    EXPECT_EQ(navigator().topViewController(), last);
    EXPECT_EQ(stackTitles().size(), 4u);
    // With no addresses there is no last screen to answer.
    EXPECT_EQ(navigator().openURLs({}), nullptr);
}

TEST_F(NavigatorOpenTest, ASharedScreenIsBroughtBackInsteadOfMadeAgain) {
    auto shared = open("zb://shared/a");
    open("zb://screen/x");
    open("zb://screen/y");
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a", "x", "y"}));

    // Opened again with a delay: the same screen comes to the front, it was
    // not newly shown, and the delay begun for it is cancelled again.
    auto again = navigator().openURLParentQueryAnimatedTransitionWithDelay("zb://shared/a", {}, nullptr, true, 0, true);
    EXPECT_EQ(again, shared);
    EXPECT_FALSE(navigator().isDelayed());
    settle();
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(navigator().topViewController(), shared);

    // On top already: nothing changes.
    EXPECT_EQ(open("zb://shared/a"), shared);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a"}));
    // Another address of the same pattern is another screen.
    EXPECT_NE(open("zb://shared/b"), shared);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NavigatorOpenTest, AModalScreenIsPresentedInItsOwnNavigationController) {
    auto base = open("zb://screen/base");
    auto modal = open("zb://modal/m", false);
    ASSERT_NE(modal, nullptr);
    // Presentation has to settle before the presenting screen is asked what it shows.
    settle();
    auto* presented = dynamic_cast<ui::NavigationController*>(base->presentedViewController());
    ASSERT_NE(presented, nullptr);
    // The presented controller is a wrapper made for the modal screen, so the screen itself is
    // found one level further in. The root stack still holds only base.
    EXPECT_EQ(presented->topViewController(), modal.get());
    EXPECT_EQ(navigator().topViewController(), modal);
    EXPECT_EQ(navigator().URL(), "zb://modal/m");
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"base"}));
    // The front screen looks through the modal one too.
    EXPECT_EQ(navigator().frontViewController(), modal);

    // Called on the modal screen itself, not on its wrapper or on base; afterwards base is on top
    // again.
    VC::dismissModalViewController(*modal);
    settle();
    EXPECT_EQ(base->presentedViewController(), nullptr);
    EXPECT_EQ(navigator().topViewController(), base);
}

TEST_F(NavigatorOpenTest, AParentAddressOpensItsScreenFirst) {
    // One call pushes two screens but answers the child, not the parent.
    auto child = open("zb://child/c");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"parent", "c"}));
    // An explicit parent wins over the pattern's.
    navigator().openURLParentAnimated("zb://screen/d", "zb://screen/p2", false);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"parent", "c", "p2", "d"}));
}

TEST_F(NavigatorOpenTest, APopupIsShownOverItsParent) {
    auto base = open("zb://screen/base");
    auto popup = std::dynamic_pointer_cast<Popup>(navigator().openURLAnimated("zb://popup", false));
    ASSERT_NE(popup, nullptr);
    // The popup is drawn inside the view of base and is linked to it in both directions, while the
    // stack does not change.
    EXPECT_EQ(popup->shownIn, base->view());
    EXPECT_EQ(VC::popupViewController(*base), popup);
    EXPECT_EQ(VC::superController(*popup), base);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"base"}));

    // The popup view keeps its controller; removing its content removes it.
    auto* holder = dynamic_cast<KXPopupView*>(base->view()->subviews().back().get());
    ASSERT_NE(holder, nullptr);
    std::weak_ptr<Popup> weakPopup = popup;
    // With the test's own pointer gone, the weak pointer shows whether the view alone keeps the
    // popup alive.
    popup.reset();
    EXPECT_FALSE(weakPopup.expired());
    holder->subviews().front()->removeFromSuperview();
    // Let one turn pass after the content is removed before checking that the popup was released.
    screen->runTurn();
    EXPECT_TRUE(weakPopup.expired());
    EXPECT_EQ(VC::popupViewController(*base), nullptr);
}

TEST_F(NavigatorOpenTest, TheDelegateMayVetoOrTakeScreensOver) {
    navigator().setDelegate(delegate);
    delegate->allow = false;
    // The instance count shows that the veto comes before a screen is made, not merely before it
    // is shown.
    int before = Screen::instances();
    EXPECT_EQ(open("zb://screen/vetoed"), nullptr);
    EXPECT_EQ(Screen::instances(), before);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should zb://screen/vetoed"}));

    delegate->allow = true;
    delegate->takeOver = true;
    delegate->calls.clear();
    auto taken = open("zb://screen/taken");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(delegate->lastScreen, taken);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"should zb://screen/taken", "will zb://screen/taken screen"}));
    // The caller still gets the taken screen, but it was not presented, so not even a root
    // controller was made.
    EXPECT_EQ(navigator().rootViewController(), nullptr);

    // A delegate that does not take over is told and the navigator presents.
    delegate->takeOver = false;
    auto shown = open("zb://screen/shown");
    EXPECT_EQ(navigator().topViewController(), shown);

    // The delegate is not kept alive.
    delegate.reset();
    EXPECT_EQ(navigator().delegate(), nullptr);
}

TEST_F(NavigatorOpenTest, MailAndStoreAddressesGoToTheDesktopBeforeTheDelegateIsAsked) {
    navigator().setDelegate(delegate);
    EXPECT_EQ(open("mailto:someone@example.com"), nullptr);
    EXPECT_EQ(open("https://itunes.apple.com/app/id1"), nullptr);
    EXPECT_EQ(desktop.opened,
              (std::vector<std::string>{"mailto:someone@example.com", "https://itunes.apple.com/app/id1"}));
    // Not even the "should" question was asked, so a delegate cannot veto these addresses.
    EXPECT_TRUE(delegate->calls.empty());
    // Other schemes never leave: with nothing mapping them, nothing opens.
    EXPECT_EQ(open("tel:123"), nullptr);
    EXPECT_EQ(open("file:///etc/passwd"), nullptr);
    EXPECT_EQ(desktop.opened.size(), 2u);
}

TEST_F(NavigatorOpenTest, AnAddressWithoutSchemeIsAWebAddress) {
    navigator().setDelegate(delegate);
    // The veto keeps the openings from going further, while the logged question still shows the
    // completed address.
    delegate->allow = false;
    open("example.com/page");
    open("example.com/page#top");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should http://example.com/page",
                                                         "should http://example.com/page#top"}));
}

TEST_F(NavigatorOpenTest, AFragmentAloneRunsOnTheCurrentScreen) {
    navigator().setDelegate(delegate);
    // No current address: nothing, and the delegate hears nothing.
    EXPECT_EQ(open("#top"), nullptr);
    EXPECT_TRUE(delegate->calls.empty());

    auto one = open("zb://screen/one");
    auto result = open("#top");
    EXPECT_EQ(result, one);
    EXPECT_EQ(one->selector, "name:anchor:");
    EXPECT_EQ(*one->arg<std::string>(0), "one");
    EXPECT_EQ(*one->arg<std::string>(1), "top");
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(delegate->calls.back(), "will zb://screen/one#top screen");

    // A fragment of another address runs on a screen made for that address.
    auto other = open("zb://screen/two#end");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, one);
    EXPECT_EQ(*other->arg<std::string>(1), "end");
}

TEST_F(NavigatorOpenTest, AnUnmappedAddressLeavesOnlyWhenExternalOpeningIsOn) {
    // The reset removes the patterns the fixture added, so that no address is mapped. The window
    // and the delegate have to be set again after it.
    navigator().resetForTesting();
    navigator().setWindow(screen->windowPtr());
    navigator().setDelegate(delegate);
    // With external opening off, the delegate is asked but never told "will", and the desktop
    // receives nothing.
    EXPECT_EQ(open("http://example.com/"), nullptr);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should http://example.com/"}));
    EXPECT_TRUE(desktop.opened.empty());

    // The same address now leaves. The delegate hears "will" with a null controller, because no
    // screen exists for it.
    navigator().setOpensExternalURLs(true);
    delegate->calls.clear();
    EXPECT_EQ(open("http://example.com/"), nullptr);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"should http://example.com/", "will http://example.com/ none"}));
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"http://example.com/"}));
    // Still only web and mail addresses leave.
    map().fromToViewController("x://known", screenClass());
    EXPECT_EQ(open("x://unknown"), nullptr);
    EXPECT_EQ(desktop.opened.size(), 1u);
}

TEST_F(NavigatorOpenTest, ReferencesGoOnlyToTheDelegate) {
    // Without a delegate nothing happens.
    KXNavigatorOpenUserInfo("ann");
    navigator().setDelegate(delegate);
    KXNavigatorOpenUserInfo("ann");
    KXNavigatorOpenPost("12");
    KXNavigatorOpenTopic("34");
    KXNavigatorOpenEmail("a@b.example");
    KXNavigatorOpenLongPressURL("http://x.example/");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"user ann", "post 12", "topic 34", "email a@b.example",
                                                         "long http://x.example/"}));
    // A delegate that answers none of them is fine.
    auto silent = std::make_shared<KXNavigatorDelegate>();
    navigator().setDelegate(silent);
    KXNavigatorOpenTopic("1");
}

TEST_F(NavigatorOpenTest, TheStringHelpersOpenThroughTheNavigator) {
    // Asking for the object behind an address makes the screen without showing it, hence no root
    // controller yet.
    auto made = std::dynamic_pointer_cast<Screen>(NSStringKXCategory::objectValue("zb://screen/v"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(navigator().rootViewController(), nullptr);

    auto opened = NSStringKXCategory::openURL("zb://screen/o");
    EXPECT_EQ(navigator().topViewController(), opened);

    auto web = KXURLTargetClass::of<Screen>("Web");
    // This method records the address as argument 0 and the query as argument 1. Mapped to "*", it
    // catches addresses that no other pattern covers, such as the web address below.
    web->setMethod(kKXInitWithNavigatorURLQuery, loadtest::recording("web", {T::Object, T::Object}));
    map().fromToViewController("*", web);
    auto button = std::make_shared<ui::View>();
    auto fromButton = std::dynamic_pointer_cast<Screen>(NSStringKXCategory::openURLFromButton("http://x.example/", button));
    ASSERT_NE(fromButton, nullptr);
    const KXURLQuery* query = fromButton->arg<KXURLQuery>(1);
    ASSERT_NE(query, nullptr);
    // The button travels in the query under "__target__". It must be read back as
    // shared_ptr<ui::View>, the type it is expected to be stored under.
    const auto* target = query->get<std::shared_ptr<ui::View>>("__target__");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, button);
}

TEST_F(NavigatorOpenTest, DelayedScreensHearWhenTheLastDelayEnds) {
    // Delays nest. Two begins need two ends: the first end leaves one running and tells nobody,
    // and the second tells each waiting screen once.
    navigator().beginDelay();
    navigator().beginDelay();
    // The screens are made while the delay runs, which is what puts them among those told when it
    // ends. They need not be opened.
    auto a = std::dynamic_pointer_cast<Screen>(navigator().viewControllerForURL("zb://screen/a"));
    auto b = std::dynamic_pointer_cast<Screen>(navigator().viewControllerForURL("zb://screen/b"));
    EXPECT_TRUE(navigator().isDelayed());
    navigator().endDelay();
    EXPECT_EQ(a->delayEnded, 0);
    navigator().endDelay();
    EXPECT_FALSE(navigator().isDelayed());
    EXPECT_EQ(a->delayEnded, 1);
    EXPECT_EQ(b->delayEnded, 1);
    // Ends at zero do nothing.
    navigator().endDelay();
    navigator().cancelDelay();
    EXPECT_FALSE(navigator().isDelayed());

    // A cancelled delay tells nobody.
    navigator().beginDelay();
    auto c = std::dynamic_pointer_cast<Screen>(navigator().viewControllerForURL("zb://screen/c"));
    // Cancelling also forgets the waiting screens, so the complete delay that follows does not
    // reach c.
    navigator().cancelDelay();
    navigator().beginDelay();
    navigator().endDelay();
    EXPECT_EQ(c->delayEnded, 0);

    // A delay begun for an opening that a delegate takes over keeps running.
    navigator().setDelegate(delegate);
    delegate->takeOver = true;
    // Unlike the shared screen brought back earlier, a screen taken over leaves its delay running.
    // Whoever takes it over has to call endDelay, and the screen is told then.
    navigator().openURLParentQueryAnimatedTransitionWithDelay("zb://screen/d", {}, nullptr, false, 0, true);
    EXPECT_TRUE(navigator().isDelayed());
    navigator().endDelay();
    EXPECT_EQ(std::dynamic_pointer_cast<Screen>(delegate->lastScreen)->delayEnded, 1);
}

TEST_F(NavigatorOpenTest, AShakeReloadsTheVisibleScreenWhenItHasAModel) {
    auto plain = open("zb://screen/plain");
    // Without a model the reload request does not reach the screen, so its count stays at 0 until
    // the model flag is set.
    navigator().reload();
    EXPECT_EQ(plain->reloads, 0);
    plain->model = true;
    navigator().reload();
    EXPECT_EQ(plain->reloads, 1);
}

TEST_F(NavigatorOpenTest, TabURLsBecomeTabsWrappedInNavigationControllers) {
    auto tabs = std::make_shared<ui::TabBarController>();
    // The middle address matches no pattern and is left out without leaving a gap, so three
    // addresses make two tabs.
    UITabBarControllerKXCategory::setTabURLs(*tabs, {"zb://screen/t1", "zb://nothing", "zb://screen/t2"});
    ASSERT_EQ(tabs->viewControllers().size(), 2u);
    for (const auto& tab : tabs->viewControllers()) {
        auto* nav = dynamic_cast<ui::NavigationController*>(tab.get());
        ASSERT_NE(nav, nullptr);
        EXPECT_NE(dynamic_cast<Screen*>(nav->topViewController()), nullptr);
    }
    auto container = std::make_shared<ui::NavigationController>();
    // A navigation controller is handed back as it is, not wrapped in a second one.
    EXPECT_EQ(UITabBarControllerKXCategory::rootControllerForController(container), container);

    // A tab bar root: its selected tab is the front navigation controller,
    // and a saved path has no step for the tab bar.
    navigator().setRootViewController(tabs);
    // Index 1 is the tab of t2, because the unmapped address took no place.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(navigator().frontNavigationController(), tabs->viewControllers()[1]);
    auto* second = dynamic_cast<ui::NavigationController*>(tabs->viewControllers()[1].get());
    EXPECT_EQ(navigator().topViewController().get(), second->topViewController());
    // The path counts only the place inside the tab's own stack. The screen is the first there, so
    // its path is "0" although its tab has index 1.
    EXPECT_EQ(navigator().pathForObject(second->topViewController()), "0");
}

// ---------------------------------------------------------------- the saved history

namespace {

// Saved history lives in the shared settings and would carry over from one test to the next, so it
// is cleared on both sides. In TearDown this happens before the base fixture is taken down, while
// the navigator is still set up.
class NavigatorHistoryTest : public NavigatorOpenTest {
protected:
    void SetUp() override {
        NavigatorOpenTest::SetUp();
        navigator().resetDefaults();
    }
    void TearDown() override {
        navigator().resetDefaults();
        NavigatorOpenTest::TearDown();
    }
    // Reads the settings directly rather than through the navigator, and is null when nothing was
    // saved.
    core::Value history() { return core::Settings::shared().arrayForKey(KXNavigator::kHistoryKey); }
};

}  // namespace

TEST_F(NavigatorHistoryTest, TerminationSavesTheOpenScreensWhenPersistenceIsOn) {
    auto a = open("zb://screen/a");
    auto b = open("zb://screen/b");
    // A screen's extra state is saved in the same entry as its address, so "scroll" ends up beside
    // "__navigatorURL__".
    b->extraState = core::Value{{"scroll", 120}};
    auto c = open("zb://screen/c");
    // A screen that declines to keep its state is left out of the history, so three open screens
    // give two entries.
    c->keepState = false;

    // Mode 0 saves nothing.
    core::NotificationCenter::shared().post(ui::kApplicationWillTerminateNotification, nullptr);
    EXPECT_TRUE(history().isNull());

    navigator().setPersistenceMode(2);
    core::NotificationCenter::shared().post(ui::kApplicationWillTerminateNotification, nullptr);
    core::Value saved = history();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["__navigatorURL__"].str(), "zb://screen/a");
    EXPECT_EQ(saved[1]["__navigatorURL__"].str(), "zb://screen/b");
    EXPECT_EQ(saved[1]["scroll"].integerValue(), 120);
    EXPECT_EQ(core::Settings::shared().integerForKey(KXNavigator::kHistoryImportantKey), 0);
    EXPECT_TRUE(core::Settings::shared().dateForKey(KXNavigator::kHistoryTimeKey).isDate());

    // One screen marking its state as important is enough to set the flag for the whole history,
    // from 0 to 1.
    a->extraState = core::Value{{"__important__", true}};
    navigator().persistViewControllers();
    EXPECT_EQ(core::Settings::shared().integerForKey(KXNavigator::kHistoryImportantKey), 1);

    // Nothing open: the three keys go.
    navigator().removeAllViewControllers();
    navigator().persistViewControllers();
    EXPECT_FALSE(core::Settings::shared().exists(KXNavigator::kHistoryKey));
    EXPECT_FALSE(core::Settings::shared().exists(KXNavigator::kHistoryTimeKey));
    EXPECT_FALSE(core::Settings::shared().exists(KXNavigator::kHistoryImportantKey));
}

TEST_F(NavigatorHistoryTest, SavedScreensOpenAgainWithTheirState) {
    open("zb://screen/a");
    auto b = open("zb://screen/b");
    b->extraState = core::Value{{"scroll", 7}};
    open("zb://modal/m");
    settle();
    navigator().persistViewControllers();
    // The modal screen is saved after the two stacked ones: a, b and m.
    EXPECT_EQ(history().size(), 3u);
    // Let go of the old screen so that the test does not keep it alive. What the new one receives
    // has to come from the saved entry.
    b.reset();

    navigator().removeAllViewControllers();
    settle();
    // Restoring opens the saved addresses in order and answers the last one, here the modal
    // screen. It is presented modally again, so the root stack holds only a and b.
    auto last = std::dynamic_pointer_cast<Screen>(navigator().restoreViewControllers());
    ASSERT_NE(last, nullptr);
    settle();
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(navigator().topViewController(), last);
    EXPECT_EQ(VC::navigatorURL(*last), "zb://modal/m");
    auto restoredB = std::dynamic_pointer_cast<Screen>(rootNav()->viewControllers()[1]);
    // The saved entry reaches the new screen both as restored state and as frozen state, and its
    // models are not prepared along the way.
    EXPECT_EQ(restoredB->restored["scroll"].integerValue(), 7);
    EXPECT_EQ(restoredB->frozen["scroll"].integerValue(), 7);
    EXPECT_EQ(restoredB->modelsPrepared, 0);
}

TEST_F(NavigatorHistoryTest, AnOldHistoryIsRestoredOnlyWhenImportant) {
    open("zb://screen/a");
    navigator().persistViewControllers();
    // Overwrites the save time with a moment far in the past, so an age limit of 3600 is long
    // exceeded. This must follow persistViewControllers, which writes the time itself.
    core::Settings::shared().set(KXNavigator::kHistoryTimeKey, core::Value::date(1000.0));
    // The open screens are removed first, so that an empty root afterwards proves nothing was
    // restored.
    navigator().removeAllViewControllers();
    navigator().setPersistenceExpirationAge(3600);
    EXPECT_EQ(navigator().restoreViewControllers(), nullptr);
    EXPECT_EQ(navigator().rootViewController(), nullptr);

    // The refused attempt left the history in the settings. Setting the flag is therefore enough
    // for the same old entry to be restored, in spite of its age.
    core::Settings::shared().set(KXNavigator::kHistoryImportantKey, 1);
    EXPECT_NE(navigator().restoreViewControllers(), nullptr);
    EXPECT_EQ(stackTitles(), (std::vector<std::string>{"a"}));
}
