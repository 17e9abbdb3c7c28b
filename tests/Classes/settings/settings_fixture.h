// The fixture of the settings screen tests: a headless window whose root is
// a navigation controller holding the settings root, with the settings at
// their first-start defaults, an in-memory credential store, and helpers to
// wait, read the view tree and reach the pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "backend/Headless.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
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
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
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

    // Brings each row of the table into view in turn and hands its cell to
    // `visit`, until that answers true.
    static void visitRows(ui::TableView& table, const std::function<bool(ui::TableViewCell&)>& visit) {
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                table.scrollToRowAtIndexPath(ui::IndexPath(s, r), ui::TableViewScrollPosition::Middle, false);
                table.layoutIfNeeded();
                if (auto cell = table.cellForRowAtIndexPath(ui::IndexPath(s, r)); cell && visit(*cell)) return;
            }
    }
    // The switch tagged `tag` in the table's rows, its row brought into view (null: none).
    static ui::Switch* switchTagged(ui::TableView& table, int tag) {
        ui::Switch* found = nullptr;
        visitRows(table, [&](ui::TableViewCell& cell) {
            found = dynamic_cast<ui::Switch*>(cell.contentView().viewWithTag(tag));
            return found != nullptr;
        });
        return found;
    }
    // The tags of the switches in the table's rows, in row order.
    static std::vector<int> switchTags(ui::TableView& table) {
        std::vector<int> tags;
        visitRows(table, [&](ui::TableViewCell& cell) {
            for (const auto& v : cell.contentView().subviews())
                if (dynamic_cast<ui::Switch*>(v.get())) tags.push_back(v->tag());
            return false;
        });
        return tags;
    }
    // Taps the switch tagged `tag` (its row brought into view), which turns
    // it to the other state.
    void flip(ui::TableView& table, int tag) {
        ui::Switch* sw = switchTagged(table, tag);
        ASSERT_NE(sw, nullptr) << dump();
        shelltest::tapView(*screen, *sw);
        screen->advance(0.1);
    }
    // What the store holds, key by key, to tell which keys a step changed.
    static std::map<std::string, std::string> storedSettings() {
        std::map<std::string, std::string> out;
        const core::Settings& settings = core::Settings::shared();
        for (const std::string& key : settings.allKeys()) out[key] = json::toJson(settings.valueForKey(key));
        return out;
    }
    // The keys written or removed since `before`, sorted.
    static std::vector<std::string> changedSettings(const std::map<std::string, std::string>& before) {
        const auto now = storedSettings();
        std::vector<std::string> changed;
        for (const auto& [key, value] : now)
            if (auto was = before.find(key); was == before.end() || was->second != value) changed.push_back(key);
        for (const auto& [key, value] : before)
            if (!now.count(key)) changed.push_back(key);
        std::sort(changed.begin(), changed.end());
        return changed;
    }

    std::string dump() { return screen->window().dumpTree(); }
    bool shows(const std::string& text) { return shell::findTextOnScreen(screen->window(), text).has_value(); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<settings::ZBSettingsController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace settingstest
