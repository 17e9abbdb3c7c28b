/*
 * Ties both search screens to the names the shell opens them by. The form ignores its arguments,
 * while the results screen is built from them.
 */
#include "search/SearchScreens.h"

#include "search/ZBNewSearchController.h"
#include "search/ZBNewSearchResultViewController.h"
#include "shell/Screens.h"

namespace search {

void registerScreens() {
    shell::registerScreen("ZBNewSearchController", [](const core::Value&) { return ZBNewSearchController::create(); });
    // args: the search record.
    shell::registerScreen("ZBNewSearchResultViewController", [](const core::Value& args) {
        return ZBNewSearchResultViewController::initWithSearchInfo(args);
    });
}

}  // namespace search
