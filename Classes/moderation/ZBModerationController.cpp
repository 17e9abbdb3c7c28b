/*
 * Names and titles the screen and registers a maker under its class name, so the shell can build a
 * fresh one; the maker ignores its argument.
 */
#include "moderation/ZBModerationController.h"

#include "moderation/ModerationScreens.h"
#include "services/NSStringZubrik.h"

namespace moderation {

ZBModerationController::ZBModerationController()
    : shell::NamedScreen("ZBModerationController", "Moderation") {}

void registerScreens() {
    shell::registerScreen("ZBModerationController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<ZBModerationController>();
    });
}

}  // namespace moderation
