// The tab bar controller's More list: six tabs on a phone (seven on a tablet
// fit on the bar) so the bar shows its first tabs and "More"; the list shows
// the rest, with a badge. A second page shows the Edit screen.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/MoreListController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace {

using namespace ui;

std::shared_ptr<TabBarController> buildTabs(gallery::ControllerHost& page) {
    double s = gfx::screenScale();
    struct Tab {
        const char* title;
        gallery::Icon icon;
    };
    const Tab list[] = {{"Dashboard", gallery::Icon::Star},   {"Latest", gallery::Icon::Chat},
                        {"Forums", gallery::Icon::Forums},    {"Search", gallery::Icon::Search},
                        {"Messages", gallery::Icon::Chat},    {"Favorites", gallery::Icon::Star},
                        {"Moderation", gallery::Icon::Gear},  {"Online", gallery::Icon::People},
                        {"Profile", gallery::Icon::People}};
    std::vector<ViewControllerPtr> tabs;
    for (const auto& t : list) {
        auto screen = std::make_shared<gallery::ListScreen>(t.title, gallery::sampleTopics());
        auto nav = std::make_shared<NavigationController>(screen);
        nav->setTitle(t.title);
        nav->tabBarItem().setImage(gallery::icon(t.icon, s));
        if (std::string(t.title) == "Messages") nav->tabBarItem().setBadgeValue("2");
        tabs.push_back(nav);
    }
    auto controller = std::make_shared<TabBarController>();
    controller->setViewControllers(tabs);
    controller->moreNavigationController().navigationBar().setTintColor(Color(0.5, 0.58, 0.69));
    View* v = controller->view();
    v->setFrame(page.bounds());
    v->setAutoresizingMask(FlexibleSize);
    page.addSubview(controller->viewPtr());
    page.keep.push_back(controller);
    return controller;
}

std::shared_ptr<View> buildMoreListPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    auto tabs = buildTabs(*page);
    tabs->setSelectedIndex(TabBarController::kMoreListIndex);
    return page;
}

std::shared_ptr<View> buildMoreEditPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    auto tabs = buildTabs(*page);
    tabs->setSelectedIndex(TabBarController::kMoreListIndex);
    // The Edit screen, shown in place (the gallery page is not a window).
    auto edit = std::make_shared<TabCustomizeController>(tabs.get(), tabs->viewControllers(), tabs->maximumVisibleTabs());
    auto nav = std::make_shared<NavigationController>(edit);
    nav->navigationBar().setTintColor(Color(0.5, 0.58, 0.69));
    View* v = nav->view();
    v->setFrame(Rect(0, 0, size.width, size.height - 49));
    v->setAutoresizingMask(FlexibleSize);
    page->addSubview(nav->viewPtr());
    page->keep.push_back(nav);
    return page;
}

const bool listRegistered = gallery::addPage("more-list", 44, buildMoreListPage);
const bool editRegistered = gallery::addPage("more-edit", 45, buildMoreEditPage);

}  // namespace
