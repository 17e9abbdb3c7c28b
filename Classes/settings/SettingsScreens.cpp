/*
 * Hands the shell one factory per settings screen, keyed by class name, so a screen can be opened
 * by name with a core::Value of arguments. Each factory runs when its screen is asked for and
 * picks out just the arguments that screen needs.
 */
#include "settings/SettingsScreens.h"

#include "services/NSStringZubrik.h"
#include "settings/ZBColorPreviewController.h"
#include "settings/ZBColorSchemeSettingsController.h"
#include "settings/ZBAboutViewController.h"
#include "settings/ZBPushOptionController.h"
#include "settings/ZBSettingsController.h"
#include "settings/ZBSettingsOptionController.h"
#include "shell/Screens.h"

namespace settings {

void registerScreens() {
    // args: {"title": the text of the row that opens it}
    shell::registerScreen("ZBColorSchemeSettingsController", [](const core::Value& args) {
        return ZBColorSchemeSettingsController::create(args["title"].stringValue());
    });
    shell::registerScreen("ZBColorPreviewController", [](const core::Value&) {
        auto screen = ZBColorPreviewController::create();
        // The controller's constructor passes an empty title, so it is set here; viewDidAppear
        // later puts it into the loading text.
        screen->setTitle(NSStringZubrik::ZBdisplayInEnglish("Preview"));
        return screen;
    });
    shell::registerScreen("ZBSettingsController",
                          [](const core::Value&) { return std::make_shared<ZBSettingsController>(); });
    // args: {"type": option type, "title": the page's title}.
    shell::registerScreen("ZBSettingsOptionController", [](const core::Value& args) {
        auto page = std::make_shared<ZBSettingsOptionController>(int(args["type"].integerValue()), false);
        // Without a string title the page keeps whatever title its constructor gave it.
        if (args["title"].isString()) page->setTitle(args["title"].str());
        return page;
    });
    // args: a push info record {"push", "url", "name", "username"}.
    shell::registerScreen("ZBPushOptionController",
                          [](const core::Value& args) { return std::make_shared<ZBPushOptionController>(args); });
    // Takes no arguments: the page reads its texts and addresses from the settings store itself.
    shell::registerScreen("ZBAboutViewController",
                          [](const core::Value&) { return std::make_shared<ZBAboutViewController>(); });
}

}  // namespace settings
