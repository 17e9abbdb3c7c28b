/*
 * Registers a factory for each directory screen under its class name, so that the shell can make
 * one from a name and a value holding its arguments. A factory creates a fresh screen and hands
 * over the arguments through the constructor or setters before it returns. Registration has to
 * come before the shell is asked for one of these names.
 */
#include "directory/DirectoryScreens.h"

#include "directory/IdentityScreens.h"
#include "directory/ZBAccountsViewController.h"
#include "directory/ZBEntranceController.h"
#include "directory/ZBNestedCategoryController.h"
#include "directory/ZBNetworkController.h"
#include "directory/ZBSearchForumController.h"
#include "shell/Screens.h"

namespace directory {

void registerScreens() {
    shell::registerScreen("ZBNetworkController",
                          [](const core::Value&) { return std::make_shared<ZBNetworkController>(); });
    // args: {"child": [category records], "count": forums}
    shell::registerScreen("ZBNestedCategoryController", [](const core::Value& args) {
        auto screen = std::make_shared<ZBNestedCategoryController>(args["child"]);
        screen->setPublicForumsNumber(args["count"].integerValue());
        return screen;
    });
    // args: {"type": 0 or 1, "id": category id, "name": category name, "count": forums}
    // or {"type": 2, "search": text} for the directory's search results.
    shell::registerScreen("ZBEntranceController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        const int type = int(args["type"].integerValue());
        // A type outside 0 to 2 gives no screen, so the caller must expect null. The lambda spells
        // out its return type because the null and the screen pointer would otherwise be deduced
        // as different types.
        if (type < 0 || type > 2) return nullptr;
        auto screen = std::make_shared<ZBEntranceController>(type);
        // A search list needs no category, so it returns before the category setters; its text
        // serves as query and title.
        if (type == 2) {
            screen->setSearchStr(args["search"].stringValue());
            screen->setTitle(args["search"].stringValue());
            return screen;
        }
        screen->setCategoryID(args["id"].integerValue());
        screen->setCategoryName(args["name"].stringValue());
        screen->setPublicForumsNumber(args["count"].integerValue());
        return screen;
    });
    shell::registerScreen("ZBSearchForumController",
                          [](const core::Value&) { return std::make_shared<ZBSearchForumController>(); });
    shell::registerScreen("ZBAccountsViewController",
                          [](const core::Value&) { return std::make_shared<ZBAccountsViewController>(); });
    // The identity screens the settings pages open: {"type": 1} for the
    // modal sign-in.
    shell::registerScreen("ZBLoginIDViewController", [](const core::Value& args) {
        // With type 1 the screen gets a Cancel button and closes by dismissal; with another type
        // it is popped.
        return std::make_shared<ZBLoginIDViewController>(int(args["type"].integerValue()));
    });
    shell::registerScreen("ZBChangeIDPasswordViewController",
                          [](const core::Value&) { return std::make_shared<ZBChangeIDPasswordViewController>(); });
}

}  // namespace directory
