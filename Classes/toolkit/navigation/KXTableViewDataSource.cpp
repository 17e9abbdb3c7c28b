/*
 * Turns the objects of a list into table cells and row heights, and finds, counts and removes
 * those objects by index path. The base class asks its subclass for a row's object, picks a cell
 * class by testing that object against an ordered list of choices, then reuses or makes a cell and
 * hands it the object. KXListDataSource keeps one optional list for a single section.
 * KXSectionedDataSource keeps a list of lists with optional titles, and whether titles are present
 * decides if it works with many sections or with one.
 */
#include "toolkit/navigation/KXTableViewDataSource.h"

#include <algorithm>
#include <functional>

#include "toolkit/navigation/KXTableContentCell.h"
#include "toolkit/navigation/KXTableItemCell.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/Control.h"
#include "ui/TextView.h"

namespace {

// One row of a choice list: a test and the cell class to use when it passes. The class is held as
// a function, so its record is built only when a row first wins.
struct KXCellChoice {
    std::function<bool(const KXObject&)> test;
    const KXTableCellClass& (*cellClass)();
};

template <class Item>
bool kxIsItem(const KXObject& object) {
    return object.itemAs<Item>() != nullptr;
}

template <class View>
bool kxIsView(const KXObject& object) {
    return object.viewAs<View>() != nullptr;
}

// Table items; the first row that accepts the object wins, so kinds come
// before the kinds they derive from.
const std::vector<KXCellChoice>& kxItemCellChoices() {
    // Built once and shared by every data source. The KXTableItem row has to stay last: higher up
    // it would also take the more specific items and give them plain text cells.
    static const std::vector<KXCellChoice> choices = {
        {kxIsItem<KXTableMoreButton>, &KXCellClassOf<KXTableMoreButtonCell>},
        {kxIsItem<KXTableSubtextItem>, &KXCellClassOf<KXTableSubtextItemCell>},
        {kxIsItem<KXTableRightCaptionItem>, &KXCellClassOf<KXTableRightCaptionItemCell>},
        {kxIsItem<KXTableCaptionItem>, &KXCellClassOf<KXTableCaptionItemCell>},
        {kxIsItem<KXTableSubtitleItem>, &KXCellClassOf<KXTableSubtitleItemCell>},
        {kxIsItem<KXTableMessageItem>, &KXCellClassOf<KXTableMessageItemCell>},
        {kxIsItem<KXTableImageItem>, &KXCellClassOf<KXTableImageItemCell>},
        {kxIsItem<KXTableStyledTextItem>, &KXCellClassOf<KXStyledTextTableItemCell>},
        {kxIsItem<KXTableActivityItem>, &KXCellClassOf<KXTableActivityItemCell>},
        {kxIsItem<KXTableControlItem>, &KXCellClassOf<KXTableControlCell>},
        {kxIsItem<KXTableViewItem>, &KXCellClassOf<KXTableFlushViewCell>},
        {kxIsItem<KXTableItem>, &KXCellClassOf<KXTableTextItemCell>},
    };
    return choices;
}

// Everything else, and nothing.
const std::vector<KXCellChoice>& kxObjectCellChoices() {
    // The control row must precede the general view row, which would otherwise take those views as
    // well. The last row accepts anything, so plain values and an empty object get the base
    // KXTableViewCell.
    static const std::vector<KXCellChoice> choices = {
        {[](const KXObject& o) { return o.styledText() != nullptr; }, &KXCellClassOf<KXStyledTextTableCell>},
        {[](const KXObject& o) {
             return kxIsView<ui::Control>(o) || kxIsView<ui::TextView>(o) || kxIsView<KXTextEditor>(o);
         },
         &KXCellClassOf<KXTableControlCell>},
        {kxIsView<ui::View>, &KXCellClassOf<KXTableFlushViewCell>},
        {[](const KXObject&) { return true; }, &KXCellClassOf<KXTableViewCell>},
    };
    return choices;
}

}  // namespace

// ---- KXObject ----

std::string KXObject::description() const {
    // The first kind present answers, in the order item, styled text, view, value. An object
    // holding none of them gives "(null)".
    if (item_) return std::string("<") + item_->className() + ">";
    if (styledText_) return styledText_->description();
    if (view_) return "<View>";
    if (value_.isNull()) return "(null)";
    return value_.description();
}

// ---- KXTableViewDataSource ----

KXTableViewDataSource::KXTableViewDataSource() = default;
KXTableViewDataSource::~KXTableViewDataSource() = default;

// The object decides the cell class, and the class name doubles as the reuse identifier, so a
// dequeued cell comes from the pool of its own kind.
std::shared_ptr<ui::TableViewCell> KXTableViewDataSource::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    KXObject object = tableViewObjectForRowAtIndexPath(tableView, indexPath);
    const KXTableCellClass& cellClass = tableViewCellClassForObject(tableView, object);
    const std::string& identifier = cellClass.name;
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = cellClass.make(ui::TableViewCellStyle::Default, identifier);
    // New and reused cells both take the object here. The cast lets a cell of another type
    // registered under this identifier pass through unfilled.
    if (auto* itemCell = dynamic_cast<KXTableViewCell*>(cell.get())) itemCell->setObject(object);
    // Called after setObject, so an override sees the cell already filled and can adjust it.
    tableViewCellWillAppearAtIndexPath(tableView, *cell, indexPath);
    return cell;
}

// Items and all other objects have separate choice lists, and the first passing test wins. The
// base cell at the end serves an item that no row accepts.
const KXTableCellClass& KXTableViewDataSource::tableViewCellClassForObject(ui::TableView& tableView,
                                                                           const KXObject& object) {
    const auto& choices = object.item() ? kxItemCellChoices() : kxObjectCellChoices();
    for (const KXCellChoice& choice : choices) {
        if (choice.test(object)) return choice.cellClass();
    }
    return KXCellClassOf<KXTableViewCell>();
}

// A text item answers its text, or an empty string when it has none. Other items and objects fall
// back to their description.
std::string KXTableViewDataSource::tableViewLabelForObject(ui::TableView& tableView, const KXObject& object) {
    if (object.item()) {
        if (auto text = object.itemAs<KXTableTextItem>()) return text->text() ? *text->text() : std::string();
    }
    return object.description();
}

// Uses the same class choice as the cell path, so the height fits the cell that will be shown. No
// cell is made for it.
double KXTableViewDataSource::tableViewHeightForRowByObject(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) {
    KXObject object = tableViewObjectForRowAtIndexPath(tableView, indexPath);
    return tableViewCellClassForObject(tableView, object).rowHeightForObject(tableView, object);
}

// A model set in model_ wins; otherwise the data source is its own model. The returned pointer
// shares ownership with the data source and so keeps it alive. It is null when no shared_ptr owns
// this object, as during construction.
KXModelPtr KXTableViewDataSource::model() {
    if (model_) return model_;
    std::shared_ptr<KXTableViewDataSource> self = weak_from_this().lock();
    return self ? KXModelPtr(self, static_cast<KXModel*>(this)) : nullptr;
}

// ---- KXListDataSource ----

KXListDataSource::KXListDataSource() = default;
KXListDataSource::KXListDataSource(std::vector<KXObject> items) : items_(std::move(items)) {}
KXListDataSource::~KXListDataSource() = default;

std::shared_ptr<KXListDataSource> KXListDataSource::dataSourceWithItems(std::vector<KXObject> items) {
    return std::make_shared<KXListDataSource>(std::move(items));
}

// Creates the list on first access, so callers can add to it directly. The other methods treat a
// list that was never created as having no rows.
std::vector<KXObject>& KXListDataSource::items() {
    if (!items_) items_.emplace();
    return *items_;
}

int KXListDataSource::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    return items_ ? static_cast<int>(items_->size()) : 0;
}

KXObject KXListDataSource::tableViewObjectForRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& indexPath) {
    // The section is ignored, since there is only one. A row outside the list answers an empty
    // object, which the default class choice turns into a base cell 44 points high.
    if (!items_ || indexPath.row < 0 || indexPath.row >= static_cast<int>(items_->size())) return {};
    return (*items_)[static_cast<size_t>(indexPath.row)];
}

std::optional<ui::IndexPath> KXListDataSource::tableViewIndexPathForObject(ui::TableView& tableView,
                                                                           const KXObject& object) {
    if (!items_) return std::nullopt;
    // The first equal object wins, so a duplicate further down is never reported. A match at
    // position 2 gives section 0, row 2.
    auto it = std::find(items_->begin(), items_->end(), object);
    if (it == items_->end()) return std::nullopt;
    return ui::IndexPath(0, static_cast<int>(it - items_->begin()));
}

namespace {

// Compares pointers, not contents. Items without user info are skipped, so a null userInfo matches
// nothing; among several matches the lowest row is returned.
std::optional<int> kxRowWithUserInfo(const std::vector<KXObject>& items, const std::shared_ptr<void>& userInfo) {
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i].item();
        if (item && item->userInfo() && item->userInfo() == userInfo) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ui::IndexPath> KXListDataSource::indexPathOfItemWithUserInfo(
    const std::shared_ptr<void>& userInfo) const {
    if (!items_) return std::nullopt;
    if (auto row = kxRowWithUserInfo(*items_, userInfo)) return ui::IndexPath(0, *row);
    return std::nullopt;
}

// ---- KXSectionedDataSource ----

KXSectionedDataSource::KXSectionedDataSource() = default;

// Absent lists become an empty set of lists, but absent titles stay absent: that is what selects
// the single untitled section.
KXSectionedDataSource::KXSectionedDataSource(std::optional<std::vector<std::vector<KXObject>>> sectionItems,
                                             std::optional<std::vector<std::string>> sections)
    : items_(sectionItems ? std::move(*sectionItems) : std::vector<std::vector<KXObject>>()),
      sections_(std::move(sections)) {}

// The braces wrap the items as the one and only inner list. No titles are set, so they show as a
// single untitled section.
KXSectionedDataSource::KXSectionedDataSource(std::vector<KXObject> items) : items_{std::move(items)} {}

KXSectionedDataSource::~KXSectionedDataSource() = default;

// Each string opens a section and the objects after it become its rows: "A", x, y, "B" gives A
// with two rows and B with none. Objects ahead of the first string belong to no section and are
// left out, and both vectors end up the same length.
std::shared_ptr<KXSectionedDataSource> KXSectionedDataSource::dataSourceWithObjects(
    const std::vector<KXObject>& objects) {
    std::vector<std::string> titles;
    std::vector<std::vector<KXObject>> sectionItems;
    for (const KXObject& object : objects) {
        if (object.value().isString()) {
            titles.push_back(object.value().stringValue());
            sectionItems.emplace_back();
        } else if (!sectionItems.empty()) {
            sectionItems.back().push_back(object);
        }
    }
    return std::make_shared<KXSectionedDataSource>(std::move(sectionItems), std::move(titles));
}

std::shared_ptr<KXSectionedDataSource> KXSectionedDataSource::dataSourceWithArrays(
    std::vector<std::string> titles, std::vector<std::vector<KXObject>> arrays) {
    return std::make_shared<KXSectionedDataSource>(std::move(arrays), std::move(titles));
}

// Answers null for a section without a list, which callers read as no rows. With titles the bound
// is the number of lists: given three titles and two lists, section 2 answers null. Without titles
// only the first list counts. The pointer refers into items_ and must not be kept across a change
// to it.
const std::vector<KXObject>* KXSectionedDataSource::sectionItems(int section) const {
    if (sections_) {
        if (section < 0 || section >= static_cast<int>(items_.size())) return nullptr;
        return &items_[static_cast<size_t>(section)];
    }
    if (section != 0 || items_.empty()) return nullptr;
    return &items_.front();
}

int KXSectionedDataSource::numberOfSectionsInTableView(ui::TableView& tableView) {
    // Titles set the number of sections, not lists. Without titles there is one section even when
    // there are no items.
    return sections_ ? static_cast<int>(sections_->size()) : 1;
}

int KXSectionedDataSource::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    // Without titles the section asked for is replaced by 0, so the row count comes from the first
    // list.
    const std::vector<KXObject>* list = sectionItems(sections_ ? section : 0);
    return list ? static_cast<int>(list->size()) : 0;
}

std::optional<std::string> KXSectionedDataSource::tableViewTitleForHeaderInSection(ui::TableView& tableView,
                                                                                   int section) {
    if (!sections_ || sections_->empty()) return std::nullopt;
    if (section < 0 || section >= static_cast<int>(sections_->size())) return std::nullopt;
    return (*sections_)[static_cast<size_t>(section)];
}

KXObject KXSectionedDataSource::tableViewObjectForRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    // Picks the list by the same rule as the row count, so each row counted there has its object
    // here.
    const std::vector<KXObject>* list = sectionItems(sections_ ? indexPath.section : 0);
    if (!list || indexPath.row < 0 || indexPath.row >= static_cast<int>(list->size())) return {};
    return (*list)[static_cast<size_t>(indexPath.row)];
}

std::optional<ui::IndexPath> KXSectionedDataSource::tableViewIndexPathForObject(ui::TableView& tableView,
                                                                                const KXObject& object) {
    // Without titles the search stops after the first list, because rows of later lists are not
    // shown. Within that limit the first match wins, by section and then by row.
    size_t sectionCount = sections_ ? items_.size() : std::min<size_t>(items_.size(), 1);
    for (size_t s = 0; s < sectionCount; ++s) {
        auto it = std::find(items_[s].begin(), items_[s].end(), object);
        if (it != items_[s].end()) return ui::IndexPath(static_cast<int>(s), static_cast<int>(it - items_[s].begin()));
    }
    return std::nullopt;
}

std::optional<ui::IndexPath> KXSectionedDataSource::indexPathOfItemWithUserInfo(
    const std::shared_ptr<void>& userInfo) const {
    // The same limit as in tableViewIndexPathForObject: an untitled source searches its first list
    // only.
    size_t sectionCount = sections_ ? items_.size() : std::min<size_t>(items_.size(), 1);
    for (size_t s = 0; s < sectionCount; ++s) {
        if (auto row = kxRowWithUserInfo(items_[s], userInfo)) return ui::IndexPath(static_cast<int>(s), *row);
    }
    return std::nullopt;
}

// Answers true only when the whole section went, so the caller can tell a section deletion from a
// row deletion. False covers both a removed row in a section that remains and a path that matches
// nothing. Removing (1, 0) from a section of one row answers true; from a section of two rows it
// answers false.
bool KXSectionedDataSource::removeItemAtIndexPath(const ui::IndexPath& indexPath, bool andSectionIfEmpty) {
    // The flag is carried for callers; an emptied titled section always goes.
    if (sections_ && !sections_->empty()) {
        if (indexPath.section < 0 || indexPath.section >= static_cast<int>(items_.size())) return false;
        auto& list = items_[static_cast<size_t>(indexPath.section)];
        if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return false;
        list.erase(list.begin() + indexPath.row);
        if (list.empty()) {
            // This erase ends the life of the list that the reference above names, so list must
            // not be used after it. Later sections move down by one index.
            items_.erase(items_.begin() + indexPath.section);
            // There may be more lists than titles, so the title is erased only if this section has
            // one. Removing both at the same index keeps the remaining titles beside their lists.
            if (indexPath.section < static_cast<int>(sections_->size())) {
                sections_->erase(sections_->begin() + indexPath.section);
            }
            return true;
        }
        return false;
    }
    // Without titles the single section stays even when its last row goes, so the answer is false
    // in every case here.
    if (indexPath.section == 0 && !items_.empty()) {
        auto& list = items_.front();
        if (indexPath.row >= 0 && indexPath.row < static_cast<int>(list.size())) list.erase(list.begin() + indexPath.row);
    }
    return false;
}
