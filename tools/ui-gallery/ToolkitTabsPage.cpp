// Pages of the toolkit's styled views: badges and labels, styled buttons in
// each control state, tab bars (natural and equal widths, with badges), the
// moderation bar, a scrolled tab strip with both overflow arrows, a tab grid,
// and the flow and grid layouts placing coloured boxes.
#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXLayout.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTButton.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ScrollView.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Size;
using ui::View;

// Builds two gallery pages of styled toolkit views, laid out by hand from top to bottom. A running
// y moves past each heading and row, so changing one row's step shifts what follows it on that
// page. Tab titles go through one helper that makes an item per string in the same order, and the
// badge looks come from the global style sheet. The constants at the end hand both builders to the
// gallery, which calls them with the space a page may fill.
std::vector<std::shared_ptr<KXTabItem>> galleryTabItems(const std::vector<std::string>& titles) {
    std::vector<std::shared_ptr<KXTabItem>> items;
    for (const auto& t : titles) items.push_back(KXTabItem::itemWithTitle(t));
    return items;
}

std::shared_ptr<View> buildToolkitTabsPage(Size size) {
    const double w = size.width;
    auto page = std::make_shared<View>(Rect(0, 0, w, size.height));
    page->setBackgroundColor(Color::grey(0.93));
    auto sheet = KXStyleSheet::globalStyleSheet();
    double y = 8;

    page->addSubview(gallery::heading("BADGES", y, w));
    y += 22;
    // x is set once for both loops, so the ten badges (five styles, two texts each) share one row.
    // Each is measured after it gets its style, and that width plus 6 places the next.
    double x = 16;
    for (const char* name : {"miniBadge", "badge", "largeBadge", "onlineBadge", "newPostBadge"}) {
        for (const char* text : {"7", "99+"}) {
            auto label = KXLabel::labelWithText(text);
            label->setStyle(sheet->styleWithSelector(name));
            label->sizeToFit();
            label->setOrigin(ui::Point(x, y));
            page->addSubview(label);
            x += label->width() + 6;
        }
    }
    y += 36;

    page->addSubview(gallery::heading("BUTTONS: normal, highlighted, selected, disabled", y, w));
    y += 22;
    for (const char* style : {"toolbarButton:", "blackToolbarButton:", "tabRound:"}) {
        x = 16;
        for (int state = 0; state < 4; ++state) {
            auto button = KXTButton::buttonWithStyle(style, "Reply");
            button->sizeToFit();
            // The fitted width counts only above 64: a button that fits in 50 becomes 64 wide, and
            // the next starts 72 further on. The height is 32 whatever sizeToFit gave.
            button->setFrame(Rect(x, y, std::max(64.0, button->width()), 32));
            if (state == 1) button->setHighlighted(true);
            if (state == 2) button->setSelected(true);
            if (state == 3) button->setEnabled(false);
            // Going through std::string compares the characters; == on two const char pointers
            // would compare addresses.
            if (std::string(style) == "tabRound:") button->setBackgroundColor(Color::hex(0x5a7fa8));
            page->addSubview(button);
            x += button->width() + 8;
        }
        y += 38;
    }

    page->addSubview(gallery::heading("TAB BARS: natural, equal widths, moderation", y, w));
    y += 22;
    auto bar = std::make_shared<KXTabBar>(Rect(0, y, w, 41));
    bar->setTabItems(galleryTabItems({"Alerts", "Feeds", "Likes"}));
    // Badges are set on the bar's own items, so setTabItems has to come first or the indexes would
    // refer to nothing.
    bar->tabItems()[0]->setBadgeNumber(7);
    bar->tabItems()[2]->setBadgeNumber(250);
    bar->setSelectedTabIndex(1);
    page->addSubview(bar);
    y += 45;
    auto even = std::make_shared<KXTabBar>(Rect(0, y, w, 41));
    even->setType(1);
    even->setTabItems(galleryTabItems({"by Category", "by Name"}));
    page->addSubview(even);
    y += 45;
    auto moderation = KXTabBar::barForModerationWithFrame(Rect(0, y, w, 41));
    moderation->setTabItems(galleryTabItems({"Deleted", "Moderated", "Reported"}));
    moderation->tabItems()[1]->setBadgeNumber(3);
    page->addSubview(moderation);
    return page;
}

std::shared_ptr<View> buildToolkitStripsPage(Size size) {
    const double w = size.width;
    auto page = std::make_shared<View>(Rect(0, 0, w, size.height));
    page->setBackgroundColor(Color::grey(0.93));
    auto sheet = KXStyleSheet::globalStyleSheet();
    double y = 8;
    page->addSubview(gallery::heading("TAB STRIP (scrolled: both arrows) AND AT THE START", y, w));
    y += 22;
    // Two strips with the same 15 tabs, one moved 120 along and one left at its beginning.
    for (double offset : {120.0, 0.0}) {
        auto strip = std::make_shared<KXTabStrip>(Rect(0, y, w, 41));
        std::vector<std::string> pages;
        for (int i = 1; i <= 14; ++i) pages.push_back(std::to_string(i));
        pages.push_back(" . . . ");
        strip->setTabItems(galleryTabItems(pages));
        strip->layoutIfNeeded();
        strip->scrollView()->setContentOffset(ui::Point(offset, 0));
        strip->setSelectedTabIndex(3);
        page->addSubview(strip);
        y += 45;
    }
    y += 4;

    page->addSubview(gallery::heading("TAB GRID (3 columns)", y, w));
    y += 22;
    auto grid = std::make_shared<KXTabGrid>(Rect(16, y, w - 32, 0));
    grid->setTabItems(galleryTabItems({"Topics", "Posts", "Users", "Forums", "Tags"}));
    // The grid is created with height 0 and takes the height sizeThatFits reports for its width.
    // The items must be in place by then, and y below moves on by the result.
    grid->setHeight(grid->sizeThatFits(Size(grid->width(), 0)).height);
    grid->setSelectedTabIndex(1);
    page->addSubview(grid);
    y += grid->height() + 12;

    page->addSubview(gallery::heading("LAYOUTS (flow, grid of two columns)", y, w));
    y += 22;
    auto flow = std::make_shared<KXView>(Rect(16, y, w / 2 - 24, 90));
    flow->setBackgroundColor(Color::white());
    auto flowLayout = std::make_shared<KXFlowLayout>();
    flowLayout->setPadding(4);
    flowLayout->setSpacing(4);
    flow->setLayout(flowLayout);
    for (int i = 0; i < 6; ++i) {
        // The widths run 14, 20, 26 and repeat, 120 in all. With five gaps of 4 that is 140, more
        // than the 136 this panel has on a page 320 wide, so one row cannot hold them.
        auto box = std::make_shared<View>(Rect(0, 0, 14 + 6 * (i % 3), 16));
        box->setBackgroundColor(Color(0.2 + 0.13 * i, 0.5, 0.9 - 0.12 * i));
        flow->addSubview(box);
    }
    page->addSubview(flow);

    auto cells = std::make_shared<KXView>(Rect(w / 2 + 8, y, w / 2 - 24, 90));
    cells->setBackgroundColor(Color::white());
    auto gridLayout = std::make_shared<KXGridLayout>();
    gridLayout->setColumnCount(2);
    gridLayout->setPadding(4);
    gridLayout->setSpacing(4);
    cells->setLayout(gridLayout);
    for (int i = 0; i < 5; ++i) {
        auto label = KXLabel::labelWithText(std::to_string(i + 1));
        label->setStyle(sheet->styleWithSelector("miniBadge"));
        cells->addSubview(label);
    }
    page->addSubview(cells);
    return page;
}

// These initialisers run before main and exist for the call to addPage. Rank 35 sorts ahead of 36,
// which keeps the two pages in this order.
const bool toolkitTabsRegistered = gallery::addPage("toolkit-tabs", 35, buildToolkitTabsPage);
const bool toolkitStripsRegistered = gallery::addPage("toolkit-strips", 36, buildToolkitStripsPage);

}  // namespace
