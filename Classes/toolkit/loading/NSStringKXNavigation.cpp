/*
 * Hands a text to the shared navigator as an address, to look up its controller or to open it
 * animated.
 */
#include "toolkit/loading/NSStringKXNavigation.h"

#include "toolkit/loading/KXNavigator.h"

namespace NSStringKXCategory {

std::shared_ptr<ui::ViewController> objectValue(std::string_view url) {
    return KXNavigator::navigator().URLMap().objectForURL(url);
}

std::shared_ptr<ui::ViewController> openURL(std::string_view url) {
    return KXNavigator::navigator().openURLAnimated(url, true);
}

std::shared_ptr<ui::ViewController> openURLFromButton(std::string_view url, std::shared_ptr<ui::View> button) {
    KXURLQuery query;
    query.set("__target__", std::move(button));
    // The query lives on this stack frame, so its pointer is good only during the call.
    return KXNavigator::navigator().openURLQueryAnimated(url, &query, true);
}

}  // namespace NSStringKXCategory
