/*
 * Hands the shell one factory per screen class name, so a screen can be created from its name and
 * a core::Value of arguments. Two factories ignore the arguments; the others read them through the
 * shell's typed records, and where a node is passed its name becomes the title.
 */
#include "forums/ForumScreens.h"

#include "forums/ZBCategoriesController.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBGuestViewController.h"
#include "forums/ZBLoginController.h"
#include "forums/ZBSubForumsController.h"
#include "forums/ZBTopicsController.h"
#include "services/NSStringZubrik.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"

namespace forums {

namespace {

// A node without a name still gets a title: an empty name gives "Forum", while a node named "News"
// keeps "News".
std::string forumScreensNodeTitle(const shell::ForumNodeArgs& args) {
    std::string name = args.node.name();
    return name.empty() ? std::string("Forum") : name;
}

}  // namespace

void registerScreens() {
    shell::registerScreen("ZBCategoriesController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return ZBCategoriesController::create();
    });
    for (const char* name : {"ZBForumsController"}) {
        // The factory outlives this loop, so it captures its own string rather than the loop's
        // pointer.
        const std::string className = name;
        shell::registerScreen(className, [className](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
            return ZBForumsController::create(className, args, forumScreensNodeTitle(shell::ForumNodeArgs::fromValue(args)));
        });
    }
    shell::registerScreen("ZBGuestViewController", [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
        return ZBGuestViewController::create();
    });
    shell::registerScreen("ZBTopicsController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        const shell::ForumNodeArgs typed = shell::ForumNodeArgs::fromValue(args);
        return ZBTopicsController::create(typed, forumScreensNodeTitle(typed));
    });
    shell::registerScreen("ZBLoginController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<ZBLoginController>(shell::LoginArgs::fromValue(args).showLabel);
    });
    shell::registerScreen("ZBSubForumsController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        // The child list supplies the rows and the node itself the title; the whole record goes
        // along as the third argument.
        return ZBSubForumsController::initWithContentArrayTitle(args["child"],
                                                                forumScreensNodeTitle(shell::ForumNodeArgs::fromValue(args)), args);
    });
}

}  // namespace forums
