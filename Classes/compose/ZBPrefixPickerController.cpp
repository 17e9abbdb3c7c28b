/*
 * Shows one forum's prefix records as a single list of rows and writes the chosen one to the
 * settings. Building a cell compares its record with the stored id and remembers the row that
 * matches; a tap moves the checkmark and stores that row at once. Done goes through the same
 * storing step before the screen closes. The remembered row is what links cell building, taps and
 * Done.
 */
#include "compose/ZBPrefixPickerController.h"

#include "compose/ComposeStyles.h"
#include "compose/PostRules.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "services/Records.h"

namespace compose {

namespace {

std::string displayName(const core::Value& record) {
    return records::PrefixRecord(record).displayName();
}

std::string prefixIDOf(const core::Value& record) {
    return records::PrefixRecord(record).prefixID();
}

}  // namespace

// A value that is not an array is replaced by an empty one, so the row count and the lookups can
// rely on a list; the table then has no rows.
ZBPrefixPickerController::ZBPrefixPickerController(core::Value prefixArray)
    : NamedScreen("ZBPrefixPickerController", "Choose A Prefix"),
      prefixArray_(prefixArray.isArray() ? std::move(prefixArray) : core::Value::array()) {}

ZBPrefixPickerController::~ZBPrefixPickerController() = default;

void ZBPrefixPickerController::loadView() {
    NamedScreen::loadView();
    auto self = std::dynamic_pointer_cast<ZBPrefixPickerController>(shared_from_this());
    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
    // The button belongs to this screen's own navigation item, so a strong capture in its handler
    // would make the screen keep itself alive.
    std::weak_ptr<ZBPrefixPickerController> weak = self;
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->dismissController();
        }));
}

int ZBPrefixPickerController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(prefixArray_.items().size());
}

std::shared_ptr<ui::TableViewCell> ZBPrefixPickerController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    const core::Value& record = prefixArray_.items().at(static_cast<size_t>(path.row));
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->textLabel().setText(displayName(record));
    const std::string stored =
        core::Settings::shared().stringForKey(ZBKey(kSelectedPrefixIDKey, forum().url));
    // The empty check matters when nothing is stored yet: without it a record with an empty id
    // would count as the chosen one.
    if (!stored.empty() && stored == prefixIDOf(record)) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
        cell->textLabel().setTextColor(composeStyle().markedPrefixText);
        marked_ = path.row;
    }
    return cell;
}

void ZBPrefixPickerController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // The old mark is cleared before the new one is set. Tapping the marked row again, say row 2
    // with row 2 marked, takes its checkmark off and puts it back; in the other order it would end
    // up unmarked.
    if (marked_) {
        if (auto old = table.cellForRowAtIndexPath(ui::IndexPath{0, *marked_})) {
            old->setAccessoryType(ui::TableViewCellAccessoryType::None);
            old->textLabel().setTextColor(composeStyle().prefixText);
        }
    }
    if (auto cell = table.cellForRowAtIndexPath(path)) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
        cell->textLabel().setTextColor(composeStyle().markedPrefixText);
    }
    marked_ = path.row;
    table.deselectRowAtIndexPath(path, true);
    store(path.row);
}

void ZBPrefixPickerController::store(int row) const {
    // Done asks for row 0 when no row is marked, and an empty list has no such row; the settings
    // then stay as they were.
    if (prefixArray_.items().empty()) return;
    const core::Value& record = prefixArray_.items().at(static_cast<size_t>(row));
    core::Settings& settings = core::Settings::shared();
    const std::string forum = this->forum().url;
    settings.set(ZBKey(kSelectedPrefixIDKey, forum), core::Value(prefixIDOf(record)));
    settings.set(ZBKey(kSelectedPrefixNameKey, forum), core::Value(displayName(record)));
}

void ZBPrefixPickerController::dismissController() {
    store(marked_.value_or(0));
    if (ui::NavigationController* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

}  // namespace compose
