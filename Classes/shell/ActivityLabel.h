// The loading label of a list screen: a black-bezel KXActivityLabel with the
// text, tag 9995, across the screen's view a little above its middle; at
// most one per screen (a second request keeps the first label and its text).
// Main thread.
#pragma once

#include <string>

namespace ui {
class ViewController;
}

namespace shell {

inline constexpr int kActivityLabelViewTag = 9995;

void showActivityLabelOn(ui::ViewController& screen, const std::string& text);
void hideActivityLabelOn(ui::ViewController& screen);

}  // namespace shell
