// Helpers for the loading tests: a fake screen that records what the URL map
// and the navigator do to it, target classes for it, and a fixture with a
// headless window, a fresh navigator and a recording desktop opener.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "platform/ui/OpenerRecorder.h"
#include "core/Error.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLMap.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "ui/ViewController.h"

namespace loadtest {

// A screen that keeps what it was made with and what the navigator told it.
class Screen : public ui::ViewController, public KXControllerHooks {
public:
    Screen() { ++instances(); }
    static int& instances() {
        static int n = 0;
        return n;
    }

    std::string selector;       // the method that made or reached it
    KXURLArguments arguments;   // its arguments
    core::Value restored;       // restoreView
    core::Value frozen;         // setFrozenState
    core::Value extraState;     // added by persistView
    bool keepState = true;      // persistView's answer
    int delayEnded = 0;
    int reloads = 0;
    int modelsPrepared = 0;
    bool model = false;

    bool persistView(core::Value& state) override {
        for (const auto& [key, value] : extraState.entries()) state.set(key, value);
        return keepState;
    }
    void restoreView(const core::Value& state) override { restored = state; }
    core::Value frozenState() const override { return frozen; }
    void setFrozenState(const core::Value& state) override { frozen = state; }
    void delayDidEnd() override { ++delayEnded; }
    bool isModelViewController() const override { return model; }
    void reload() override { ++reloads; }
    void prepareModel() override { ++modelsPrepared; }

    // The argument at `index` as a T (null when unset or of another type).
    template <class T>
    const T* arg(size_t index) const {
        return index < arguments.size() ? std::any_cast<T>(&arguments[index]) : nullptr;
    }
};

// A method that records itself on the screen and answers it.
inline KXURLMethod recording(std::string selector, std::vector<KXURLArgType> types) {
    return KXURLMethod{std::move(types), [selector](ui::ViewController& self, const KXURLArguments& args) {
                           auto& screen = dynamic_cast<Screen&>(self);
                           screen.selector = selector;
                           screen.arguments = args;
                           screen.setTitle(selector);
                           return self.shared_from_this();
                       }};
}

// The class "Screen" with the given recording methods.
inline std::shared_ptr<KXURLTargetClass> screenClass(
    const std::vector<std::pair<std::string, std::vector<KXURLArgType>>>& methods = {}) {
    auto cls = KXURLTargetClass::of<Screen>("Screen");
    for (const auto& [selector, types] : methods) cls->setMethod(selector, recording(selector, types));
    return cls;
}

using OpenerRecorder = uitest::OpenerRecorder;

// A headless phone window that the navigator presents into, and a fresh navigator.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<backend::HeadlessScreen>();
        navigator().resetForTesting();
        navigator().setWindow(screen->windowPtr());
        screen->runTurn();
    }
    void TearDown() override {
        navigator().resetForTesting();
        screen->runTurn();
        screen.reset();
    }
    static KXNavigator& navigator() { return KXNavigator::navigator(); }
    KXURLMap& map() { return navigator().URLMap(); }
    // Lets every running transition end.
    void settle(double seconds = 1.0) { screen->advance(seconds); }

    OpenerRecorder desktop;
    std::unique_ptr<backend::HeadlessScreen> screen;
};

}  // namespace loadtest
