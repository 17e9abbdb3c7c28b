// Containers: a tab bar controller whose first tab is a navigation controller
// with a screen pushed on its root, a toolbar and bar items.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace {

using namespace ui;

// Builds the nesting from the inside out: list screens, then the navigation controllers around two
// of them, then the tab bar controller, whose view alone is added to the page.
std::shared_ptr<View> buildContainersPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    double s = gfx::screenScale();

    auto forums = std::make_shared<gallery::ListScreen>(
        "Forums", std::vector<std::string>{"Announcements", "General Discussion", "Photography", "Marketplace"});
    auto topics = std::make_shared<gallery::ListScreen>("General Discussion", gallery::sampleTopics());
    topics->navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Compose));
    // The equal spaces on both sides of the page label push the two buttons to the edges and keep
    // the label between them.
    topics->setToolbarItems({BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh),
                             BarButtonItem::flexibleSpace(), BarButtonItem::withTitle("Page 1 of 4"),
                             BarButtonItem::flexibleSpace(), BarButtonItem::withSystemItem(BarButtonSystemItem::Action)});
    auto nav = std::make_shared<NavigationController>(forums);
    // With Forums as the root, this push puts topics on top, so the bar shows its title and button
    // along with a way back. It is not animated, so the page is built in its final state.
    nav->pushViewController(topics, false);
    // The toolbar items belong to the topics screen, but the bar that shows them belongs to the
    // navigation controller and is switched on here.
    nav->setToolbarHidden(false);
    // The tab's title and image go on the navigation controller, since that, and not the list
    // inside it, is what the tab bar controller receives.
    nav->tabBarItem().setTitle("Forums");
    nav->tabBarItem().setImage(gallery::icon(gallery::Icon::Forums, s));

    auto fav = std::make_shared<gallery::ListScreen>("Favorites", gallery::sampleTopics());
    auto favNav = std::make_shared<NavigationController>(fav);
    favNav->tabBarItem().setTitle("Favorites");
    favNav->tabBarItem().setImage(gallery::icon(gallery::Icon::Star, s));
    favNav->tabBarItem().setBadgeValue("5");
    // Search and Settings go in as bare screens with no rows and no navigation controller, so
    // their images are set on the screens themselves.
    auto search = std::make_shared<gallery::ListScreen>("Search", std::vector<std::string>{});
    search->tabBarItem().setImage(gallery::icon(gallery::Icon::Search, s));
    auto settings = std::make_shared<gallery::ListScreen>("Settings", std::vector<std::string>{});
    settings->tabBarItem().setImage(gallery::icon(gallery::Icon::Gear, s));

    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, favNav, search, settings});
    View* v = tabs->view();
    v->setFrame(page->bounds());
    v->setAutoresizingMask(FlexibleSize);
    page->addSubview(tabs->viewPtr());
    // The page holds only the view through addSubview; this entry keeps the tab bar controller
    // alive after the local pointer is gone.
    page->keep.push_back(tabs);
    return page;
}

const bool containersPageRegistered = gallery::addPage("containers", 30, buildContainersPage);

}  // namespace
