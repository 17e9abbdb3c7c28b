#include "settings/SettingsScreens.h"

#include "services/NSStringZubrik.h"
#include "settings/ZBColorPreviewController.h"
#include "settings/ZBColorSchemeSettingsController.h"
#include "shell/Screens.h"

namespace settings {

void registerScreens() {
    // args: {"title": the text of the row that opens it}
    shell::registerScreen("ZBColorSchemeSettingsController", [](const core::Value& args) {
        return ZBColorSchemeSettingsController::create(args["title"].stringValue());
    });
    shell::registerScreen("ZBColorPreviewController", [](const core::Value&) {
        auto screen = ZBColorPreviewController::create();
        screen->setTitle(NSStringZubrik::ZBdisplayInEnglish("Preview"));
        return screen;
    });
}

}  // namespace settings
