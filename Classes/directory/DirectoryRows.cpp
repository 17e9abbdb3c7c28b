/*
 * Builds the pieces the directory screens have in common: headers, category cells, tab roots and
 * tables, and the activity label. It also decides which screen a category record leads to and
 * filters a later page of forums down to the ones not yet listed. Colours and fonts are read from
 * the shell's styles at each call, so views pick up the current style when they are made or
 * restyled. Nothing is kept between calls; views are found again through their tags or their reuse
 * identifier.
 */
#include "directory/DirectoryRows.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cells/ForumRows.h"
#include "core/NumberFormat.h"
#include "directory/ZBEntranceController.h"
#include "directory/ZBNestedCategoryController.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace directory {

std::string forumsCountText(int64_t count) {
    // The pattern is translated before the number goes in, so a translation may place the count
    // anywhere. A translation without the placeholder is returned as it is, without the count.
    std::string format = NSStringZubrik::ZBdisplayInEnglish("%@ forums");
    const std::string number = core::number::groupedCurrent(count);
    const size_t at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, number);
    return format;
}

std::shared_ptr<ui::View> makeForumsCountHeader(double width, int64_t count) {
    return makeTableHeader(width, forumsCountText(count));
}

std::shared_ptr<ui::View> makeTableHeader(double width, const std::string& text) {
    auto header = std::make_shared<KXView>(ui::Rect(0, 0, width, kDirectoryHeaderHeight));
    header->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tableHeader"));
    header->setAutoresizingMask(ui::FlexibleWidth);
    header->addSubview(forums::makeSectionHeaderLabel(text, width));
    return header;
}

std::string displayText(const std::string& text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

std::string recordText(const core::Value& record, const char* key) {
    if (!record.isDict()) return {};
    return ShellState::getStrFromData(record[key]).value_or("");
}

std::shared_ptr<ui::TableViewCell> makeCategoryCell(ui::TableView* reuseFrom, const core::Value& record, double width) {
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    std::shared_ptr<ui::TableViewCell> cell =
        reuseFrom ? reuseFrom->dequeueReusableCellWithIdentifier("TableViewCell") : nullptr;
    ui::Label* label = nullptr;
    // Tag 2 marks the title label, so a reused cell gives its label back without a subclass. A
    // dequeued cell that lacks the label is replaced by a new one below.
    if (cell) label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(2));
    if (!cell || !label) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TableViewCell");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setBackgroundColor(style.clear);
        auto made = std::make_shared<ui::Label>();
        made->setTag(2);
        made->setNumberOfLines(0);
        made->setBackgroundColor(style.clear);
        made->setHighlightedTextColor(style.highlightedText);
        made->setFont(style.titleFont);
        cell->contentView().addSubview(made);
        label = made.get();
    }
    // Colour, text and frame are set for new and reused cells alike, because a reused cell still
    // carries the values of its previous record.
    label->setTextColor(style.title);
    label->setText(NSStringZubrik::ZBdisplayInEnglish(recordText(record, "name")));
    // Measuring against a height of 1000 lets the name wrap freely before the result is capped. At
    // a width of 320 the label is 245 wide; a name needing 38.2 points gets 35 and ends at 16 + 35
    // = 51, inside the 54-point row.
    const double labelWidth = std::max(0.0, width - 75);
    const double height = std::min(35.0, std::ceil(label->sizeThatFits(ui::Size(labelWidth, 1000)).height));
    label->setFrame(ui::Rect(18, 16, labelWidth, height));
    return cell;
}

void tintNavigationBar(ui::ViewController& screen, std::optional<bool> barHidden) {
    ui::NavigationController* nav = screen.navigationController();
    if (!nav) return;
    nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // The test asks whether a value was given, not whether it is true: an optional holding false
    // shows the bar, and an empty one leaves it as it was.
    if (barHidden) nav->setNavigationBarHidden(*barHidden, false);
}

std::shared_ptr<shell::ScreenView> makeTabScreenRoot(const std::string& className) {
    auto root = std::make_shared<shell::ScreenView>(
        ui::Rect(0, 0, ShellState::screenWidth(), ShellState::screenHeight() - 49), className);
    root->setAutoresizingMask(ui::FlexibleSize);
    root->setBackgroundColor(shell::listChromeStyle().background);
    return root;
}

std::shared_ptr<ui::TableView> makeTabScreenTable(int tag, double top,
                                                  std::weak_ptr<ui::TableViewDataSource> dataSource,
                                                  std::weak_ptr<ui::TableViewDelegate> delegate) {
    // The height follows from the screen and not from `top`: on a screen 480 high the root is 431
    // and the table 367, which is 64 less.
    auto table = std::make_shared<ui::TableView>(
        ui::Rect(0, top, ShellState::screenWidth(), ShellState::screenHeight() - 113), ui::TableViewStyle::Plain);
    table->setTag(tag);
    table->setAutoresizingMask(ui::FlexibleWidth);
    table->setBackgroundColor(shell::listChromeStyle().background);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDataSource(std::move(dataSource));
    table->setDelegate(std::move(delegate));
    return table;
}

void styleDirectoryTable(ui::TableView& table, int rows) {
    // Both branches set the separator style, so a table that goes from empty to filled, or back,
    // does not keep the old one.
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    table.setBackgroundColor(chrome.background);
    if (rows > 0) {
        table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
        table.setSeparatorColor(chrome.separator);
    } else {
        table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    }
}

void openCategory(ui::ViewController& from, const core::Value& record, int entranceType) {
    ui::NavigationController* nav = from.navigationController();
    if (!nav || !record.isDict()) return;
    const records::DirectoryRecord category(record);
    const std::string name = category.name();
    std::shared_ptr<ui::ViewController> next;
    // The entrance type matters in the forum list branch alone; the nested screen receives the
    // child records instead. Both branches pass on the forum count.
    if (category.hasChildren()) {
        auto nested = std::make_shared<ZBNestedCategoryController>(category.childList());
        nested->setPublicForumsNumber(category.forumCount());
        next = nested;
    } else {
        auto list = std::make_shared<ZBEntranceController>(entranceType);
        list->setCategoryID(category.id());
        list->setCategoryName(name);
        list->setPublicForumsNumber(category.forumCount());
        next = list;
    }
    next->setTitle(NSStringZubrik::ZBdisplayInEnglish(name));
    nav->pushViewController(next, true);
}

core::Value forumsNotListed(const core::Value& listed, const core::Value& page) {
    // The set starts with the listed ids, and insert reports whether an id is new, so repeats
    // within the page drop out too. With 1 and 2 listed, a page of 2, 3, 3 yields a single 3.
    std::set<int64_t> seen;
    for (const auto& record : listed.items()) seen.insert(records::DirectoryRecord(record).id());
    core::Value fresh = core::Value::array();
    for (const auto& record : page.items())
        if (seen.insert(records::DirectoryRecord(record).id()).second) fresh.push(record);
    return fresh;
}

void showActivityLabel(ui::View& host, const std::string& text) {
    // An earlier label is removed first, so repeated calls replace the label and do not stack
    // several under the same tag.
    hideActivityLabel(host);
    const double width = host.bounds().size.width;
    auto label = std::make_shared<KXActivityLabel>(ui::Rect(0, 0, width, 60), 3, text);
    label->setTag(kDirectoryActivityLabelTag);
    label->setAutoresizingMask(ui::FlexibleWidth);
    // The vertical place comes from the screen's height and not the host's: at 480 it is 240 - 90
    // = 150.
    label->setFrame(ui::Rect(0, std::round(ShellState::screenHeight() / 2 - 90), width, 60));
    host.addSubview(label);
}

// viewWithTag finds one view at a time, so the loop goes on until no view with the tag is left.
void hideActivityLabel(ui::View& host) {
    while (ui::View* label = host.viewWithTag(kDirectoryActivityLabelTag)) label->removeFromSuperview();
}

void replaceActivityLabel(ui::View& host) {
    auto* label = dynamic_cast<KXActivityLabel*>(host.viewWithTag(kDirectoryActivityLabelTag));
    if (!label) return;
    // The text is copied out here because showActivityLabel removes the old label before it makes
    // the new one. The layout pass in between lets it read the host's new width.
    const std::string text = label->text();
    // The host takes its new size first.
    if (ui::View* top = host.window()) top->layoutIfNeeded();
    showActivityLabel(host, text);
}

}  // namespace directory
