// The colour screens on the headless screen: a navigation stack with a root
// screen, the theme of a first start, and helpers to push, go back, wait and
// read what the screen shows. Every test starts from erased settings, the
// built-in theme and the display globals' defaults, and leaves them so.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "backend/Headless.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/Screens.h"
#include "shell/ThemeColors.h"
#include "shell_test_support.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace colourtest {

class ColourScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        shell::displayGlobals() = shell::DisplayGlobals{};
        shell::ZBColorManager::applyColorTheme(core::Settings::shared());
        screen = std::make_unique<backend::HeadlessScreen>();
        root = std::make_shared<shell::NamedScreen>("Settings", "Settings");
        nav = std::make_shared<ui::NavigationController>(root);
        ui::setRootViewController(screen->window(), nav);
        screen->advance(0.5);
    }
    void TearDown() override {
        ui::setRootViewController(screen->window(), nullptr);
        nav.reset();
        root.reset();
        EXPECT_TRUE(core::waitForIdle(15));
        screen.reset();
        core::Settings::shared().eraseAll();
        shell::ZBColorManager::ResetColorToDefault(core::Settings::shared());
        core::Settings::shared().eraseAll();
        shell::displayGlobals() = shell::DisplayGlobals{};
        ShellState::resetForTesting();
    }

    void push(const std::shared_ptr<ui::ViewController>& s) {
        nav->pushViewController(s, false);
        screen->advance(0.5);
    }
    void back() {
        nav->popViewController(false);
        screen->advance(0.5);
    }
    bool waitUntil(const std::function<bool()>& condition, double seconds = 15) {
        return shelltest::runScreenUntil(*screen, condition, seconds);
    }
    std::string dump() {
        screen->runTurn();
        return screen->window().dumpTree();
    }
    // The colour of a window pixel, and whether it is within 2 of a colour
    // on every channel.
    uint32_t pixel(double x, double y) { return screen->snapshot().pixelARGB(int(x), int(y)) & 0xffffff; }
    static bool near(uint32_t pixel, const gfx::Color& c) {
        const int rgb[3] = {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
        const double want[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(rgb[i] - int(want[i] * 255 + 0.5)) > 2) return false;
        return true;
    }

    core::Settings& settings = core::Settings::shared();
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::NamedScreen> root;
    std::shared_ptr<ui::NavigationController> nav;
};

// Entries hold 32-bit floats: a thousandth is far closer than any two
// colours of a theme.
inline bool sameColour(const gfx::Color& a, const gfx::Color& b) {
    auto close = [](double x, double y) { return std::abs(x - y) < 1e-3; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

inline std::string colourText(const gfx::Color& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace colourtest
