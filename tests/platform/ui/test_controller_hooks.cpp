// The process-wide hooks of controllers: the step that runs at every
// controller's destruction and the step that may take over pops.
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

using namespace ui;

namespace {

// Clears both hooks after each test, since they are static and would stay in force for whatever
// runs next. The tests install lambdas that hold references to locals of the test body, and those
// are gone by the time TearDown runs.
class HookTest : public ctltest::CtlTest {
protected:
    void TearDown() override {
        ViewController::setDestructionHook({});
        NavigationController::setPopHook({});
        CtlTest::TearDown();
    }
    std::shared_ptr<ctltest::Log> log = std::make_shared<ctltest::Log>();
};

}  // namespace

TEST_F(HookTest, EveryDestroyedControllerPassesTheDestructionHook) {
    std::vector<const ViewController*> destroyed;
    ViewController::setDestructionHook([&](const ViewController* c) { destroyed.push_back(c); });
    auto a = ctltest::recorder("A", log);
    const ViewController* address = a.get();
    auto nav = std::make_shared<NavigationController>(a);
    // From here the navigation controller alone keeps the child alive, so resetting it destroys
    // both.
    a.reset();
    EXPECT_TRUE(destroyed.empty());
    nav.reset();
    // The container first, then its child.
    ASSERT_EQ(destroyed.size(), 2u);
    // The address is only compared, since the controller it pointed to no longer exists.
    EXPECT_EQ(destroyed[1], address);

    // An empty function uninstalls the hook, so destroying b leaves the count at 2.
    ViewController::setDestructionHook({});
    { auto b = std::make_shared<ViewController>(); }
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(HookTest, ThePopHookMayTakeOverEveryPop) {
    auto root = ctltest::recorder("Root", log);
    auto next = ctltest::recorder("Next", log);
    auto nav = std::make_shared<NavigationController>(root);
    setRootViewController(window(), nav);
    nav->pushViewController(next, false);
    screen->runTurn();

    std::vector<bool> asked;
    // Returning false leaves the pop to the controller; returning true means the hook did it and
    // handed the popped controller back through the last argument. The pop with a transition does
    // not ask the hook again, or asked would hold more than one entry.
    NavigationController::setPopHook([&](NavigationController& n, bool animated, ViewControllerPtr& popped) {
        asked.push_back(animated);
        if (!animated) return false;  // the platform's pop
        popped = n.popViewController(NavigationTransition::Down, 0.2);
        return true;
    });
    // The back button goes through the hook too.
    EXPECT_TRUE(nav->navigationBar().tapBackButton());
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_EQ(nav->topViewController(), root.get());
    settle();

    // The test's own pointer kept next alive through the first pop, so it can be pushed again.
    nav->pushViewController(next, false);
    EXPECT_EQ(nav->popViewController(false), next);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(nav->topViewController(), root.get());
    setRootViewController(window(), nullptr);
}
