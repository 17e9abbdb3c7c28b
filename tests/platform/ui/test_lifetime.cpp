// Closures that outlive the call that made them — animation completions,
// posted calls, timers — when their owner dies first: a navigation controller,
// a tab bar controller or a window destroyed while one is pending. Under the
// test build's AddressSanitizer a completion run on a dead owner is a report;
// the checks add the rule itself: a completion runs exactly when its owner
// still lives, and no abandoned transition leaves the touches switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

using namespace ui;
using ctltest::Log;
using ctltest::recorder;
using ctltest::Recorder;

namespace {

constexpr const char* kDestroyed = "--- the victim is gone";

// Whether `entry` was logged after the victim died (what its death itself
// made happen, such as the appearance calls of a container that goes, does
// not count).
bool loggedSinceDestroyed(const Log& log, const std::string& entry) {
    auto mark = std::find(log.begin(), log.end(), kDestroyed);
    return std::find(mark == log.end() ? log.begin() : mark, log.end(), entry) != log.end();
}

// What dies, from the innermost: each victim takes the ones before it along.
enum class Victim { Navigation = 0, TabBar = 1, Window = 2 };

const char* victimName(Victim v) {
    switch (v) {
        case Victim::Navigation: return "navigation controller";
        case Victim::TabBar: return "tab bar controller";
        default: return "window";
    }
}

// A tablet window of its own (the screen's window stays, with the manual
// clock) showing a tab bar controller whose one tab is a navigation
// controller over a recording root screen. The test holds weak references
// only, so that destroying the victim really destroys it.
struct World {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window = std::make_shared<Window>(DeviceKind::Tablet, 0.25);
    std::weak_ptr<Window> weakWindow = window;
    std::weak_ptr<TabBarController> tabs;
    std::weak_ptr<NavigationController> nav;
    std::weak_ptr<Recorder> root;

    World() {
        auto r = recorder("Root", log);
        auto n = std::make_shared<NavigationController>(r);
        auto t = std::make_shared<TabBarController>();
        t->setViewControllers({n});
        setRootViewController(*window, t);
        window->updateIfNeeded();
        root = r;
        nav = n;
        tabs = t;
    }

    // The object that dies (as a responder, to be touched through a raw pointer).
    std::shared_ptr<Responder> victimObject(Victim v) const {
        switch (v) {
            case Victim::Navigation: return nav.lock();
            case Victim::TabBar: return tabs.lock();
            default: return window;
        }
    }

    void destroy(Victim v) {
        switch (v) {
            case Victim::Navigation: tabs.lock()->setViewControllers({}); break;
            case Victim::TabBar: setRootViewController(*window, nullptr); break;
            case Victim::Window: window.reset(); break;
        }
        // Nothing else keeps them: what the victim owned is gone with it.
        EXPECT_TRUE(nav.expired());
        if (v != Victim::Navigation) {
            EXPECT_TRUE(tabs.expired());
        }
        if (v == Victim::Window) {
            EXPECT_TRUE(weakWindow.expired());
        }
        log->push_back(kDestroyed);
    }
};

class LifetimeTest : public ctltest::CtlTest {
protected:
    void TearDown() override {
        settle(1);
        EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
        CtlTest::TearDown();
    }
};

// ---------------------------------------------------------------- animations

struct Started {
    Started() = default;
    Started(std::weak_ptr<const void> o, std::vector<ViewPtr> m, std::vector<std::shared_ptr<void>> h = {})
        : owner(std::move(o)), moving(std::move(m)), helpers(std::move(h)) {}
    // Whom the completion belongs to.
    std::weak_ptr<const void> owner;
    // The views the animation moves (held by the test in one of the runs, so
    // that the animation reaches its end instead of dying with them).
    std::vector<ViewPtr> moving;
    // Delegates and the like that the test keeps.
    std::vector<std::shared_ptr<void>> helpers;
    // Whether the completion ran; nothing when that cannot be seen.
    std::function<std::optional<bool>()> ran = [] { return std::optional<bool>(); };
};

struct AnimationKind {
    const char* name;
    // The innermost victim whose death takes the owner along (a window-level
    // owner lives on while the test holds the moving views).
    Victim ownerLevel;
    std::function<Started(World&)> start;
};

std::function<std::optional<bool>()> hiddenNow(const ViewPtr& view) {
    std::weak_ptr<View> weak = view;
    return [weak]() -> std::optional<bool> {
        auto v = weak.lock();
        if (!v) return std::nullopt;
        return v->isHidden();
    };
}

std::function<std::optional<bool>()> hasLogged(const std::shared_ptr<Log>& log, std::string entry) {
    return [log, entry]() -> std::optional<bool> { return loggedSinceDestroyed(*log, entry); };
}

struct AlertLog : AlertViewDelegate {
    explicit AlertLog(std::shared_ptr<Log> l) : log(std::move(l)) {}
    void didPresentAlertView(AlertView&) override { log->push_back("alert.didPresent"); }
    std::shared_ptr<Log> log;
};

struct SheetLog : ActionSheetDelegate {
    explicit SheetLog(std::shared_ptr<Log> l) : log(std::move(l)) {}
    void didPresentActionSheet(ActionSheet&) override { log->push_back("sheet.didPresent"); }
    std::shared_ptr<Log> log;
};

// A popover floats in an overlay on top of the window's views.
ViewPtr overlayOf(const Window& window) { return window.subviews().empty() ? nullptr : window.subviews().back(); }

ViewPtr presentationHostOf(ViewController& presented) {
    View* host = presented.view()->superview();
    return host ? host->sharedPtr() : nullptr;
}

const std::vector<AnimationKind>& animationKinds() {
    static const std::vector<AnimationKind> kinds = {
        {"navigation bar hide", Victim::Navigation,
         [](World& w) {
             auto nav = w.nav.lock();
             nav->setNavigationBarHidden(true, true);
             ViewPtr bar = nav->navigationBar().sharedPtr();
             Started s{nav, {bar}};
             s.ran = hiddenNow(bar);
             return s;
         }},
        {"navigation bar show", Victim::Navigation,
         [](World& w) {
             auto nav = w.nav.lock();
             nav->setNavigationBarHidden(true, false);
             nav->setNavigationBarHidden(false, true);
             return Started{nav, {nav->navigationBar().sharedPtr()}};
         }},
        {"toolbar show", Victim::Navigation,
         [](World& w) {
             auto nav = w.nav.lock();
             nav->setToolbarHidden(false, true);
             return Started{nav, {nav->toolbar().sharedPtr()}};
         }},
        {"push", Victim::Navigation,
         [](World& w) {
             auto nav = w.nav.lock();
             auto pushed = recorder("Pushed", w.log);
             nav->pushViewController(pushed, true);
             Started s{nav, {pushed->viewPtr(), w.root.lock()->viewPtr()}};
             s.ran = hasLogged(w.log, "Pushed.didAppear");
             return s;
         }},
        {"pop", Victim::Navigation,
         [](World& w) {
             auto nav = w.nav.lock();
             auto pushed = recorder("Pushed", w.log);
             nav->pushViewController(pushed, false);
             ViewPtr pushedView = pushed->viewPtr();
             nav->popViewController(true);
             Started s{nav, {pushedView, w.root.lock()->viewPtr()}};
             s.ran = hasLogged(w.log, "Pushed.didDisappear");
             return s;
         }},
        {"tab bar hide", Victim::TabBar,
         [](World& w) {
             auto tabs = w.tabs.lock();
             auto hiding = recorder("Hiding", w.log);
             hiding->setHidesBottomBarWhenPushed(true);
             w.nav.lock()->pushViewController(hiding, true);
             EXPECT_TRUE(tabs->isTabBarHidden());
             ViewPtr bar = tabs->tabBar().sharedPtr();
             Started s{tabs, {bar, hiding->viewPtr(), w.root.lock()->viewPtr()}};
             std::weak_ptr<TabBarController> weakTabs = tabs;
             auto hidden = hiddenNow(bar);
             // A tab bar controller that lives on and shows its bar again
             // (its tab went) hides the answer.
             s.ran = [weakTabs, hidden]() -> std::optional<bool> {
                 auto t = weakTabs.lock();
                 if (t && !t->isTabBarHidden()) return std::nullopt;
                 return hidden();
             };
             return s;
         }},
        {"status strip hide", Victim::Window,
         [](World& w) {
             StatusBar& strip = w.window->statusBar();
             strip.setStripHidden(true, true);
             ViewPtr view = strip.sharedPtr();
             Started s{view, {view}};
             s.ran = hiddenNow(view);
             return s;
         }},
        {"modal present", Victim::Navigation,
         [](World& w) {
             auto root = w.root.lock();
             auto modal = recorder("Modal", w.log);
             auto done = std::make_shared<bool>(false);
             root->presentViewController(modal, true, [done] { *done = true; });
             Started s{root, {presentationHostOf(*modal), modal->viewPtr()}};
             s.ran = [done]() -> std::optional<bool> { return *done; };
             return s;
         }},
        {"modal dismiss", Victim::Navigation,
         [](World& w) {
             auto root = w.root.lock();
             auto modal = recorder("Modal", w.log);
             root->presentViewController(modal, false);
             auto done = std::make_shared<bool>(false);
             Started s{root, {presentationHostOf(*modal), modal->viewPtr()}};
             root->dismissViewController(true, [done] { *done = true; });
             s.ran = [done]() -> std::optional<bool> { return *done; };
             return s;
         }},
        {"alert fade", Victim::Window,
         [](World& w) {
             auto alert = std::make_shared<AlertView>("Gone?", "The window may go first.", "OK");
             auto delegate = std::make_shared<AlertLog>(w.log);
             alert->setDelegate(delegate);
             alert->showInView(*w.window);
             Started s{alert, {alert}, {delegate}};
             s.ran = hasLogged(w.log, "alert.didPresent");
             return s;
         }},
        {"sheet fade", Victim::Window,
         [](World& w) {
             auto sheet = std::make_shared<ActionSheet>("Share", "Cancel", "", std::vector<std::string>{"Mail"});
             auto delegate = std::make_shared<SheetLog>(w.log);
             sheet->setDelegate(delegate);
             sheet->showInView(*w.window);
             Started s{sheet, {sheet}, {delegate}};
             s.ran = hasLogged(w.log, "sheet.didPresent");
             return s;
         }},
        {"popover fade in", Victim::Window,
         [](World& w) {
             auto content = recorder("Content", w.log);
             auto popover = std::make_shared<PopoverController>(content);
             popover->presentFromRect(Rect(100, 100, 10, 10), *w.window, ArrowAny, true);
             Started s{content, {overlayOf(*w.window)}};
             s.ran = hasLogged(w.log, "Content.didAppear");
             return s;
         }},
        {"popover fade out", Victim::Window,
         [](World& w) {
             auto content = recorder("Content", w.log);
             auto popover = std::make_shared<PopoverController>(content);
             popover->presentFromRect(Rect(100, 100, 10, 10), *w.window, ArrowAny, false);
             ViewPtr overlay = overlayOf(*w.window);
             popover->dismiss(true);
             Started s{overlay, {overlay}};
             s.ran = hasLogged(w.log, "Content.didDisappear");
             return s;
         }},
    };
    return kinds;
}

}  // namespace

// The case found in review, exactly: hide a navigation bar animated, drop
// the controller, let the clock run.
TEST_F(LifetimeTest, HidingTheBarOfADroppedNavigationControllerIsHarmless) {
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window().addSubview(nav->viewPtr());
    screen->runTurn();
    nav->setNavigationBarHidden(true, true);
    std::weak_ptr<NavigationController> weak = nav;
    ViewPtr bar = nav->navigationBar().sharedPtr();
    nav.reset();
    EXPECT_TRUE(weak.expired());
    screen->advance(1);
    EXPECT_FALSE(bar->isHidden());  // the completion did not run
    EXPECT_FALSE(bar->isAnimating());
}

TEST_F(LifetimeTest, AnimationCompletionsRunOnlyWhileTheirOwnersLive) {
    for (const AnimationKind& kind : animationKinds()) {
        for (Victim victim : {Victim::Navigation, Victim::TabBar, Victim::Window}) {
            for (bool keepMoving : {true, false}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + victimName(victim) +
                             (keepMoving ? " dies, the animated views kept" : " dies with its views"));
                World world;
                screen->runTurn();
                world.log->clear();
                Started s = kind.start(world);
                ASSERT_FALSE(s.owner.expired());
                if (!keepMoving) s.moving.clear();
                world.destroy(victim);
                bool ownerDies = victim >= kind.ownerLevel && !(keepMoving && kind.ownerLevel == Victim::Window);
                EXPECT_EQ(s.owner.expired(), ownerDies);
                settle(0.6);
                if (auto ran = s.ran()) {
                    EXPECT_EQ(*ran, !ownerDies);
                }
                EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
                for (const ViewPtr& v : s.moving) EXPECT_FALSE(v->isAnimating());
            }
        }
    }
}

// ---------------------------------------------------------------- posted calls

namespace {

// Whom the pending call belongs to.
using Pending = std::weak_ptr<const void>;

struct PostedKind {
    const char* name;
    // Schedules a call of `victim` (touched through its raw pointer) that sets `ran`.
    std::function<Pending(World&, const std::shared_ptr<Responder>& victim, std::shared_ptr<bool> ran)> schedule;
};

// A call that uses its owner's raw pointer, as a member function's closure does.
std::function<void()> touching(Responder* raw, std::shared_ptr<bool> ran) {
    return [raw, ran] {
        (void)raw->nextResponder();
        *ran = true;
    };
}

ViewPtr rootView(World& w) { return w.root.lock()->viewPtr(); }

const std::vector<PostedKind>& postedKinds() {
    static const std::vector<PostedKind> kinds = {
        {"post", [](World&, const std::shared_ptr<Responder>& victim, std::shared_ptr<bool> ran) {
             core::MainQueue::shared().post(touching(victim.get(), ran), victim);
             return Pending(victim);
         }},
        {"delayed call", [](World&, const std::shared_ptr<Responder>& victim, std::shared_ptr<bool> ran) {
             core::MainQueue::shared().after(0.2, touching(victim.get(), ran), victim);
             return Pending(victim);
         }},
        {"repeating timer", [](World&, const std::shared_ptr<Responder>& victim, std::shared_ptr<bool> ran) {
             core::MainQueue::shared().every(0.2, touching(victim.get(), ran), victim);
             return Pending(victim);
         }},
        {"completion of an animation without changes",
         [](World& w, const std::shared_ptr<Responder>& victim, std::shared_ptr<bool> ran) {
             auto call = touching(victim.get(), ran);
             View::animate(0.3, [] {}, victim, [call](bool) { call(); });
             return Pending(victim);
         }},
        {"completion of a removed explicit animation",
         [](World& w, const std::shared_ptr<Responder>&, std::shared_ptr<bool> ran) {
             ViewPtr view = rootView(w);
             BasicAnimation spin;
             spin.value = AnimatedValue::Rotation;
             spin.repeatCount = -1;
             spin.completion = [raw = view.get(), ran](bool) {
                 (void)raw->nextResponder();
                 *ran = true;
             };
             view->addAnimation("spin", spin);
             view->removeAnimation("spin");  // the completion is posted
             return Pending(view);
         }},
        {"spinner timer", [](World& w, const std::shared_ptr<Responder>&, std::shared_ptr<bool>) {
             auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
             rootView(w)->addSubview(spinner);
             spinner->startAnimating();
             return Pending(spinner);
         }},
        {"long-press timer", [](World& w, const std::shared_ptr<Responder>&, std::shared_ptr<bool> ran) {
             ViewPtr view = rootView(w);
             auto press = std::make_shared<LongPressGestureRecognizer>([ran](GestureRecognizer&) { *ran = true; });
             view->addGestureRecognizer(press);
             Point inside = view->convertPointTo(Point(view->bounds().midX(), view->bounds().midY()), nullptr);
             w.window->handleTouchDown(7, inside, core::MainQueue::shared().now());
             return Pending(press);
         }},
    };
    return kinds;
}

}  // namespace

TEST_F(LifetimeTest, PostedCallsRunOnlyWhileTheirOwnersLive) {
    for (const PostedKind& kind : postedKinds()) {
        for (Victim victim : {Victim::Navigation, Victim::TabBar, Victim::Window}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + victimName(victim) + " dies");
            auto ran = std::make_shared<bool>(false);
            World world;
            screen->runTurn();
            Pending p = kind.schedule(world, world.victimObject(victim), ran);
            ASSERT_FALSE(p.expired());
            world.destroy(victim);
            bool ownerAlive = !p.expired();
            settle(0.6);
            EXPECT_EQ(*ran, ownerAlive);
        }
    }
}

// The window's own pending calls: the strip's spinner and a trackpad pinch's end.
TEST_F(LifetimeTest, AWindowsOwnTimersDieWithIt) {
    auto w = std::make_shared<Window>(DeviceKind::Phone, 1.0);
    w->statusBar().setNetworkActivityIndicatorVisible(true);
    ScrollEvent wheel;
    wheel.windowLocation = Point(100, 100);
    wheel.lines = 1;
    wheel.modifiers = ModCtrl;
    w->handleScroll(wheel);
    std::weak_ptr<Window> weak = w;
    w.reset();
    EXPECT_TRUE(weak.expired());
    settle(2);
}

// ---------------------------------------------------------------- delegates

namespace {

struct BarLog : NavigationBarDelegate, TabBarDelegate {
    int pops = 0;
    int selects = 0;
    bool shouldPopItem(NavigationBar&, NavigationItem&) override {
        ++pops;
        return true;
    }
    void didSelectItem(TabBar&, TabBarItem&) override { ++selects; }
};

}  // namespace

TEST_F(LifetimeTest, BarDelegatesAreHeldWeakly) {
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 44));
    window().addSubview(bar);
    bar->setItems({std::make_shared<NavigationItem>("One"), std::make_shared<NavigationItem>("Two")});
    auto tabs = std::make_shared<TabBar>(Rect(0, 400, 320, 49));
    window().addSubview(tabs);
    tabs->setItems({std::make_shared<TabBarItem>("A"), std::make_shared<TabBarItem>("B")});
    screen->runTurn();

    auto delegate = std::make_shared<BarLog>();
    bar->setDelegate(delegate);
    tabs->setDelegate(delegate);
    EXPECT_EQ(bar->delegate(), delegate);
    EXPECT_TRUE(bar->tapBackButton());
    screen->tap(ctltest::centreOf(*tabs) + Point(80, 0));
    EXPECT_EQ(delegate->pops, 1);
    EXPECT_EQ(delegate->selects, 1);

    // A delegate that has died is not asked: the bars go on by themselves.
    std::weak_ptr<BarLog> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(bar->delegate(), nullptr);
    bar->pushNavigationItem(std::make_shared<NavigationItem>("Three"));
    screen->runTurn();
    EXPECT_TRUE(bar->tapBackButton());
    EXPECT_EQ(bar->items().size(), 1u);
    screen->tap(ctltest::centreOf(*tabs) - Point(80, 0));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    bar->removeFromSuperview();
    tabs->removeFromSuperview();
}

// ---------------------------------------------------------------- the main thread

#ifndef NDEBUG

TEST_F(LifetimeTest, ViewsAndControllersRefuseOtherThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    auto offMain = [](std::function<void()> fn) {
        std::thread t(std::move(fn));
        t.join();
    };
    EXPECT_DEATH(offMain([&] { view->setFrame(Rect(0, 0, 20, 20)); }), "called off the main thread");
    EXPECT_DEATH(offMain([&] { window().addSubview(view); }), "called off the main thread");
    EXPECT_DEATH(offMain([&] { view->setNeedsDisplay(); }), "setNeedsDisplay called off the main thread");
    EXPECT_DEATH(offMain([&] { nav->pushViewController(std::make_shared<ViewController>(), false); }),
                 "pushViewController called off the main thread");
    EXPECT_DEATH(offMain([&] { window().setOrientation(3); }), "setOrientation called off the main thread");
    // The main thread itself passes.
    view->setFrame(Rect(0, 0, 20, 20));
    nav->pushViewController(std::make_shared<ViewController>(), false);
}

#endif
