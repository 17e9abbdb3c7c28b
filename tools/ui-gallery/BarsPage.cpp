// Bars: navigation bars (back button, title, items, prompt, styles), toolbars
// with the system items, and a tab bar with badges.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/TabBar.h"
#include "ui/Toolbar.h"

namespace {

using namespace ui;
using Sys = BarButtonSystemItem;

// Stacks the samples from top to bottom. y is the top of the next view, and each block adds its
// own height plus a gap after placing itself, so a new block must do the same. Starting at 8, the
// navigation bars land at 28, 78 and 158, the toolbars at 228 and 278, and the tab bar at 350,
// ending at 399; the page's height is not consulted.
std::shared_ptr<View> buildBarsPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(style::groupBackground());
    double w = size.width, y = 8;

    page->addSubview(gallery::heading("NAVIGATION BARS", y, w));
    y += 20;
    auto bar = std::make_shared<NavigationBar>(Rect(0, y, w, 44));
    // The frame fixes the width for now; the mask lets the bar follow the page if that is resized
    // later.
    bar->setAutoresizingMask(FlexibleWidth);
    auto below = std::make_shared<NavigationItem>("Forums");
    auto top = std::make_shared<NavigationItem>("Latest Topics");
    top->setRightBarButtonItem(BarButtonItem::withSystemItem(Sys::Compose));
    // The items form a stack with the last one on top: Latest Topics is the one shown, and Forums
    // below it gives the back button.
    bar->setItems({below, top});
    page->addSubview(bar);
    y += 50;

    // 30 taller than the plain bar, to make room for the prompt line above the title; the step
    // after it grows by the same 30, from 50 to 80.
    auto prompted = std::make_shared<NavigationBar>(Rect(0, y, w, 74));
    prompted->setAutoresizingMask(FlexibleWidth);
    auto p = std::make_shared<NavigationItem>("Messages");
    p->setPrompt("Signed in as guest");
    p->setLeftBarButtonItem(BarButtonItem::withSystemItem(Sys::Edit));
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray, Rect(0, 0, 24, 24));
    spinner->startAnimating();
    p->setRightBarButtonItem(BarButtonItem::withCustomView(spinner));
    prompted->setItems({p});
    page->addSubview(prompted);
    y += 80;

    auto dark = std::make_shared<NavigationBar>(Rect(0, y, w, 44));
    dark->setAutoresizingMask(FlexibleWidth);
    dark->setTintColor(Color::hex(0x2C3E50));
    auto d1 = std::make_shared<NavigationItem>("Back");
    // This item has no title because the segmented control set as its title view takes that place.
    auto d2 = std::make_shared<NavigationItem>();
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"Posts", "Topics"}, Rect(0, 0, 140, 30));
    seg->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    seg->setTintColor(Color::white());
    // Indexes start at zero, so this selects Topics.
    seg->setSelectedSegmentIndex(1);
    d2->setTitleView(seg);
    d2->setRightBarButtonItem(BarButtonItem::withSystemItem(Sys::Done));
    dark->setItems({d1, d2});
    page->addSubview(dark);
    y += 50;

    page->addSubview(gallery::heading("TOOLBARS", y, w));
    y += 20;
    auto tb = std::make_shared<Toolbar>(Rect(0, y, w, 44));
    tb->setAutoresizingMask(FlexibleWidth);
    // A function rather than one stored item, so that every gap in the toolbars asks for its own
    // space.
    auto flex = [] { return BarButtonItem::flexibleSpace(); };
    // Five flexible spaces between six buttons share the width left over, which spreads the
    // buttons evenly from edge to edge.
    tb->setItems({BarButtonItem::withSystemItem(Sys::Refresh), flex(), BarButtonItem::withSystemItem(Sys::Stop), flex(),
                  BarButtonItem::withSystemItem(Sys::Action), flex(), BarButtonItem::withSystemItem(Sys::Compose),
                  flex(), BarButtonItem::withSystemItem(Sys::Play), flex(), BarButtonItem::withSystemItem(Sys::Pause)});
    page->addSubview(tb);
    y += 50;
    auto tb2 = std::make_shared<Toolbar>(Rect(0, y, w, 44));
    tb2->setAutoresizingMask(FlexibleWidth);
    tb2->setBarStyle(BarStyle::Black);
    // Held in a variable, unlike the other buttons, because it has to be disabled before it goes
    // into the list.
    auto disabled = BarButtonItem::withTitle("Save");
    disabled->setEnabled(false);
    // Two flexible spaces make three groups: Cancel and Save at the left, the winding buttons
    // between, Done at the right. The spaces are equal, so the middle group is off centre when the
    // outer groups differ in width.
    tb2->setItems({BarButtonItem::withSystemItem(Sys::Cancel), disabled, flex(),
                   BarButtonItem::withSystemItem(Sys::Rewind), BarButtonItem::withSystemItem(Sys::FastForward),
                   flex(), BarButtonItem::withSystemItem(Sys::Done)});
    page->addSubview(tb2);
    y += 52;

    page->addSubview(gallery::heading("TAB BAR", y, w));
    y += 20;
    auto tabs = std::make_shared<TabBar>(Rect(0, y, w, 49));
    tabs->setAutoresizingMask(FlexibleWidth);
    // The icons are requested at the screen's scale, so their pixels match the display's.
    double s = gfx::screenScale();
    auto forums = std::make_shared<TabBarItem>("Forums", gallery::icon(gallery::Icon::Forums, s));
    auto fav = std::make_shared<TabBarItem>("Favorites", gallery::icon(gallery::Icon::Star, s));
    fav->setBadgeValue("3");
    auto msgs = std::make_shared<TabBarItem>("Messages", gallery::icon(gallery::Icon::Chat, s));
    msgs->setBadgeValue("12");
    auto people = std::make_shared<TabBarItem>("People", gallery::icon(gallery::Icon::People, s));
    tabs->setItems({forums, fav, msgs, people});
    // The selection is a plain pointer to one of the items just handed to setItems, so it comes
    // after that call.
    tabs->setSelectedItem(forums.get());
    page->addSubview(tabs);
    return page;
}

const bool barsPageRegistered = gallery::addPage("bars", 20, buildBarsPage);

}  // namespace
