// The fixture of the settings screen tests: a headless window whose root is
// a navigation controller holding the settings root, with the settings at
// their first-start defaults, an in-memory credential store, and helpers to
// wait, read the view tree and reach the pages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "backend/Headless.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "keychain/Keychain.h"
#include "services/ShellState.h"
#include "settings/SettingsScreens.h"
#include "settings/ZBSettingsController.h"
#include "settings/ZBSettingsOptionController.h"
#include "shell/AppSettings.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/ThemeColors.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace settingstest {

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        keychain::Keychain::useInMemory();
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        shell::displayGlobals() = shell::DisplayGlobals{};
        core::Settings& settings = core::Settings::shared();
        settings.set("SupportMultiTask", true);
        settings.set("IsOniPad", false);
        settings.set("IsOniOS5", true);
        shell::applySettingsDefaults(settings, shell::DeviceInfo::current(false, false, 1));
        settings::registerScreens();
        screen = std::make_unique<backend::HeadlessScreen>();
    }

    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30));
        nav.reset();
        root.reset();
        screen.reset();
        shell::clearRegisteredScreens();
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        shell::displayGlobals() = shell::DisplayGlobals{};
        shell::ZBColorManager::ResetColorToDefault(core::Settings::shared());
        core::Settings::shared().eraseAll();
    }

    // Shows the settings root in the window.
    void showRoot() {
        root = std::make_shared<settings::ZBSettingsController>();
        nav = std::make_shared<ui::NavigationController>(root);
        ui::setRootViewController(screen->window(), nav);
        screen->advance(0.5);
    }

    // Pushes option page `type` the way the root opens it and waits for it.
    std::shared_ptr<settings::ZBSettingsOptionController> pushPage(int type, const std::string& title = "Page") {
        auto page = std::make_shared<settings::ZBSettingsOptionController>(type, false);
        page->setTitle(title);
        nav->pushViewController(page, false);
        screen->advance(0.5);
        return page;
    }

    void popPage() {
        nav->popViewController(false);
        screen->advance(0.5);
    }

    // Runs turns (moving the manual clock a little) until the condition holds.
    bool waitUntil(const std::function<bool()>& condition, double seconds = 20) {
        return shelltest::runScreenUntil(*screen, condition, seconds);
    }

    std::string dump() { return screen->window().dumpTree(); }
    bool shows(const std::string& text) { return shell::findTextOnScreen(screen->window(), text).has_value(); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<settings::ZBSettingsController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace settingstest
