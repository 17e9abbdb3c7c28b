#include "forums/ForumScreens.h"

#include "forums/ZBCategoriesController.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBGuestViewController.h"
#include "forums/ZBLoginController.h"
#include "forums/ZBSubForumsController.h"
#include "forums/ZBTopicsController.h"
#include "services/NSStringZubrik.h"
#include "shell/Screens.h"

namespace forums {

namespace {

std::string forumScreensNodeTitle(const core::Value& args) {
    std::string name = forumNodeName(args);
    return name.empty() ? std::string("Forum") : name;
}

}  // namespace

void registerScreens() {
    shell::registerScreen("ZBCategoriesController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return ZBCategoriesController::create();
    });
    for (const char* name : {"ZBForumsController"}) {
        const std::string className = name;
        shell::registerScreen(className, [className](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
            return ZBForumsController::create(className, args, forumScreensNodeTitle(args));
        });
    }
    shell::registerScreen("ZBGuestViewController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return ZBGuestViewController::create();
    });
    shell::registerScreen("ZBTopicsController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return ZBTopicsController::create(args, forumScreensNodeTitle(args));
    });
    shell::registerScreen("ZBLoginController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<ZBLoginController>(args["showLabel"].boolValue());
    });
    shell::registerScreen("ZBSubForumsController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return ZBSubForumsController::initWithContentArrayTitle(args["child"], forumScreensNodeTitle(args), args);
    });
}

}  // namespace forums
