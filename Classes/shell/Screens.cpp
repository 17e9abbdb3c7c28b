#include "shell/Screens.h"

#include "services/NSStringZubrik.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"

namespace shell {

ScreenView::ScreenView(const ui::Rect& frame, std::string screenName)
    : View(frame), screenName_(std::move(screenName)) {}

std::string ScreenView::describe() const { return View::describe() + " screen=" + screenName_; }

NamedScreen::NamedScreen(std::string className, std::string title) : className_(std::move(className)) {
    const std::string shown = NSStringZubrik::ZBdisplayInEnglish(title);
    setTitle(shown);
    tabBarItem().setTitle(shown);
}

void NamedScreen::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Rect(0, 0, 320, 480), className_);
    v->setAutoresizingMask(ui::FlexibleSize);
    v->setBackgroundColor(ui::Color::white());
    setView(v);
}

std::shared_ptr<ui::NavigationController> navigationFor(std::shared_ptr<ui::ViewController> root) {
    auto item = root->tabBarItemPtr();
    auto nav = std::make_shared<ui::NavigationController>(std::move(root));
    nav->setTabBarItem(item);
    return nav;
}

}  // namespace shell
