// NSString(KXCategory), its navigator helpers: a text used as an address
// through the shared navigator. (The text helpers of the same category —
// white space, markup, query strings — are in toolkit/style/NSStringKXCategory.h.)
//
// Main thread only.
#pragma once

#include <memory>
#include <string_view>

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace NSStringKXCategory {

// The controller the navigator's URL map gives for the address.
std::shared_ptr<ui::ViewController> objectValue(std::string_view url);
// Opens the address, animated; answers the screen.
std::shared_ptr<ui::ViewController> openURL(std::string_view url);
// The same with the query {"__target__": the button} (a std::shared_ptr<ui::View>).
std::shared_ptr<ui::ViewController> openURLFromButton(std::string_view url, std::shared_ptr<ui::View> button);

}  // namespace NSStringKXCategory
