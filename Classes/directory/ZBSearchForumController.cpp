/*
 * Runs the saved-search list, the suggestions and the step into a result list. The search bar's
 * events set isSearching_ and rebuild suggestions_, while the two tables share this object as data
 * source and delegate and are told apart by their tags. The ways into a search meet in searchText,
 * which checks the length, saves if asked, ends editing and pushes the result screen. Changes to
 * saved_ are written to the settings at once. After a change to saved_, suggestions_ or
 * isSearching_, updateEmptyState has to run so that the empty message and the separators match.
 */
#include "directory/ZBSearchForumController.h"

#include <algorithm>
#include <cmath>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "directory/AccountRecords.h"
#include "directory/DirectoryRows.h"
#include "directory/ZBEntranceController.h"
#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "shell/ListChrome.h"
#include "shell/ScreenStyles.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace directory {

namespace {

constexpr const char* kSavedSearchesKey = "VTRL_savedForumSearches";

// Replaces the first "%@" only and does not scan the inserted value, so a typed "%@" stays as
// text. "Search: %@" with "cars" gives "Search: cars"; a format without the mark comes back
// unchanged.
std::string fill(std::string format, const std::string& value) {
    const size_t at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

// Entries that are not strings are dropped here, and the next storeSaved writes the list without
// them.
ZBSearchForumController::ZBSearchForumController() : NamedScreen("ZBSearchForumController", "Search") {
    const core::Value stored = core::Settings::shared().arrayForKey(kSavedSearchesKey);
    saved_ = core::Value::array();
    for (const core::Value& entry : stored.items())
        if (entry.isString()) saved_.push(entry);
}

ZBSearchForumController::~ZBSearchForumController() = default;

void ZBSearchForumController::loadView() {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    const double w = ShellState::screenWidth();
    auto root = makeTabScreenRoot("ZBSearchForumController");
    // shared_from_this needs the screen to be owned by a shared_ptr already, so it can't be loaded
    // as a plain stack object.
    auto self = std::static_pointer_cast<ZBSearchForumController>(shared_from_this());

    savedTable_ = makeTabScreenTable(*this, kSavedSearchesTableTag, 44);
    root->addSubview(savedTable_);
    // The suggestions cover the saved searches while the bar is edited.
    resultsTable_ = makeTabScreenTable(*this, kSearchSuggestionsTableTag, 44);
    resultsTable_->setHidden(true);
    root->addSubview(resultsTable_);

    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 0, w, 44));
    searchBar_->setTag(kForumSearchBarTag);
    searchBar_->setPlaceholder(displayText("Lookup forums from Zubrik Network"));
    searchBar_->searchField().setAutocapitalizationType(ui::AutocapitalizationType::None);
    searchBar_->searchField().setAutocorrectionType(ui::AutocorrectionType::No);
    // The screen owns the bar, so the bar gets only a weak reference back; a strong one would keep
    // both alive.
    searchBar_->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(self));
    root->addSubview(searchBar_);
    // The bar and the tables are laid out for each orientation here
    // (layoutForOrientation, on appearing and turning) and never stretch
    // with the view: turned while another tab showed, the view takes the
    // new size only after it was laid out for that size, and stretching
    // would add the turn's width twice.
    for (ui::View* v : {static_cast<ui::View*>(savedTable_.get()), static_cast<ui::View*>(resultsTable_.get()),
                        static_cast<ui::View*>(searchBar_.get())})
        v->setAutoresizingMask(ui::AutoresizeNone);

    auto picture = std::make_shared<ui::ImageView>();
    picture->setTag(shell::kEmptyListPictureTag);
    // Only the size matters in this frame: layoutForOrientation reads it back and works out the
    // position.
    if (auto image = gfx::Image::named("message_no_topic")) {
        picture->setImage(*image);
        picture->setFrame(ui::Rect(0, 0, image->size().width, image->size().height));
    }
    picture->setHidden(true);
    root->addSubview(picture);
    auto label = std::make_shared<ui::Label>(displayText("Please enter at least 2 characters to search."));
    label->setTag(kSearchEmptyLabelTag);
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setFont(chrome.emptyFont);
    label->setTextColor(shell::directoryRowStyle().message);
    label->setBackgroundColor(chrome.clear);
    label->setHidden(true);
    root->addSubview(label);
    // The view is set before the layout, because layoutForOrientation returns early without a
    // loaded view and finds the label and picture through it.
    setView(root);
    layoutForOrientation();
}

// Places the parts from the current screen size. For a portrait screen of 320 by 480 the saved
// table starts at 44 and is 480 - 113 = 367 high, and the message label sits at 240 - 30 = 210
// with a width of 300.
void ZBSearchForumController::layoutForOrientation() {
    if (!isViewLoaded()) return;
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    const bool portrait = ShellState::isPortrait();
    savedTable_->setFrame(ui::Rect(0, 44, w, h - (portrait ? 113 : 100)));
    // During editing the suggestion table keeps the frame that searchBarTextDidBeginEditing gave
    // it.
    if (!isSearching_) resultsTable_->setFrame(savedTable_->frame());
    searchBar_->setFrame(ui::Rect(0, 0, w, 44));
    if (ui::View* label = view()->viewWithTag(kSearchEmptyLabelTag))
        label->setFrame(ui::Rect(10, std::round(h / 2 - (portrait ? 30 : 10)), w - 20, 122));
    if (ui::View* picture = view()->viewWithTag(shell::kEmptyListPictureTag)) {
        const ui::Size size = picture->frame().size;
        picture->setFrame(ui::Rect(std::round((w - size.width) / 2), std::round(h / 2 - (portrait ? 126 : 96)),
                                   size.width, size.height));
    }
    // Cells take their label width from the table when they are built, so a new width needs a
    // reload.
    savedTable_->reloadData();
    updateEmptyState();
}

void ZBSearchForumController::viewWillAppear(bool) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    // The result list shows the bar again.
    tintNavigationBar(*this, true);
    setTitle(displayText("Search"));
    view()->setBackgroundColor(chrome.background);
    savedTable_->setBackgroundColor(chrome.background);
    resultsTable_->setBackgroundColor(chrome.background);
    searchBar_->setTintColor(chrome.navBar);
    // The delayed block holds the screen weakly, so a screen closed within the half second is not
    // kept alive by it.
    std::weak_ptr<ZBSearchForumController> weak = std::static_pointer_cast<ZBSearchForumController>(shared_from_this());
    (void)core::MainQueue::shared().after(
        0.5,
        [weak] {
            auto self = weak.lock();
            if (!self || !self->savedTable_) return;
            if (auto selected = self->savedTable_->indexPathForSelectedRow())
                self->savedTable_->deselectRowAtIndexPath(*selected, true);
        },
        weak);
    layoutForOrientation();
}

// With no saved searches there is nothing to pick from, so the bar takes the focus straight away,
// also on coming back to the tab.
void ZBSearchForumController::viewDidAppear(bool) {
    if (saved_.empty() && searchBar_) searchBar_->becomeFirstResponder();
}

void ZBSearchForumController::willAnimateRotationToInterfaceOrientation(int, double) {
    layoutForOrientation();
}

void ZBSearchForumController::storeSaved() {
    core::Settings::shared().set(kSavedSearchesKey, saved_);
}

// Writes the list but leaves the table alone; searchText brings it up to date through
// endSearching, whose layout step reloads it.
void ZBSearchForumController::addSavedSearchesObject(const std::string& text) {
    saved_ = accounts::savedSearchesWith(saved_, text);
    storeSaved();
}

// The table is not touched here either: the swipe handler deletes the row itself once this
// returns.
void ZBSearchForumController::removeSavedSearchesObject(const std::string& text) {
    saved_ = accounts::savedSearchesWithout(saved_, text);
    storeSaved();
}

bool ZBSearchForumController::checkSearchStringLength(const std::string& text) {
    return accounts::searchTextLongEnough(text);
}

void ZBSearchForumController::showSearchLengthAlert() {
    auto alert = std::make_shared<ui::AlertView>("", displayText("Please enter at least 2 characters to search."),
                                                 displayText("OK"));
    alert->show();
}

// Title and search text are set before the push, so the result list has its text by the time it
// appears. Outside a navigation stack the call does nothing.
void ZBSearchForumController::openSearchTopicsViewController(const std::string& text) {
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    auto list = std::make_shared<ZBEntranceController>(2);
    list->setTitle(fill(displayText("Search: %@"), text));
    list->setSearchStr(text);
    nav->pushViewController(list, true);
}

// The length is checked before anything changes: a text that is too short is not saved, and
// editing goes on behind the alert. Saving comes before endSearching because that call reloads the
// saved table, which then shows the new entry.
void ZBSearchForumController::searchText(const std::string& text, bool save) {
    if (!checkSearchStringLength(text)) {
        showSearchLengthAlert();
        return;
    }
    if (save) {
        addSavedSearchesObject(text);
        endSearching();
    }
    openSearchTopicsViewController(text);
}

void ZBSearchForumController::searchTyped() { searchText(searchBar_ ? searchBar_->text() : std::string(), true); }

// Row 0 holds a label such as Search "cars" rather than a search term, so its term is read from
// the bar. The other rows are used as they stand.
void ZBSearchForumController::chooseSuggestion(int row) {
    if (row < 0 || size_t(row) >= suggestions_.size()) return;
    // The first row searches the typed text, even when a saved search matches it.
    searchText(row == 0 ? (searchBar_ ? searchBar_->text() : std::string()) : suggestions_[size_t(row)], true);
}

void ZBSearchForumController::chooseSavedSearch(int row) {
    if (row < 0 || size_t(row) >= saved_.size()) return;
    // Opened without saving again: its place does not change.
    searchText(saved_[size_t(row)].stringValue(), false);
}

// Reloads the rows only. Callers follow it with updateEmptyState, since the separators depend on
// whether suggestions_ is empty.
void ZBSearchForumController::updateSuggestions(const std::string& typed) {
    suggestions_ = accounts::searchSuggestions(saved_, typed, fill(displayText("Search \"%@\""), typed));
    if (resultsTable_) resultsTable_->reloadData();
}

// The flag is cleared first because the layout at the end reads it: only then does the suggestion
// table get the saved table's frame back and the empty message may show. The bar's text is left in
// place; Cancel clears it beforehand.
void ZBSearchForumController::endSearching() {
    isSearching_ = false;
    if (searchBar_) {
        searchBar_->setShowsCancelButton(false);
        searchBar_->resignFirstResponder();
    }
    if (resultsTable_) resultsTable_->setHidden(true);
    layoutForOrientation();
}

// The picture and message show only when nothing is saved and the bar is not being edited. Each
// table draws separators only while it is the one in use and has entries, so no lines cross an
// empty list.
void ZBSearchForumController::updateEmptyState() {
    if (!isViewLoaded()) return;
    const bool empty = saved_.empty();
    for (int tag : {shell::kEmptyListPictureTag, kSearchEmptyLabelTag})
        if (ui::View* v = view()->viewWithTag(tag)) v->setHidden(!empty || isSearching_);
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    auto separators = [&](ui::TableView& table, bool on) {
        table.setSeparatorStyle(on ? ui::TableViewCellSeparatorStyle::SingleLine
                                   : ui::TableViewCellSeparatorStyle::None);
        table.setSeparatorColor(chrome.separator);
    };
    separators(*savedTable_, !isSearching_ && !empty);
    separators(*resultsTable_, isSearching_ && !suggestions_.empty());
}

int ZBSearchForumController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int) {
    if (tableView.tag() == kSearchSuggestionsTableTag) return int(suggestions_.size());
    return int(saved_.size());
}

// Builds a new cell per call, and a row past the end of its list gets an empty text. The label is
// 20 narrower than the table, 300 for a width of 320, and never goes below zero.
std::shared_ptr<ui::TableViewCell> ZBSearchForumController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    const double width = tableView.bounds().width();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SearchCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(style.clear);
    const bool suggestion = tableView.tag() == kSearchSuggestionsTableTag;
    const size_t row = size_t(indexPath.row);
    const std::string text = suggestion ? (row < suggestions_.size() ? suggestions_[row] : std::string())
                                        : (row < saved_.size() ? saved_[row].stringValue() : std::string());
    auto label = std::make_shared<ui::Label>(text, ui::Rect(10, 10, std::max(0.0, width - 20), 34));
    label->setTag(kSearchRowLabelTag);
    label->setFont(style.titleFont);
    label->setNumberOfLines(0);
    label->setBackgroundColor(style.clear);
    label->setHighlightedTextColor(style.highlightedText);
    label->setTextColor(style.title);
    cell->contentView().addSubview(label);
    return cell;
}

bool ZBSearchForumController::tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath&) {
    return tableView.tag() == kSavedSearchesTableTag;
}

ui::TableViewCellEditingStyle ZBSearchForumController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath&) {
    return tableView.tag() == kSavedSearchesTableTag ? ui::TableViewCellEditingStyle::Delete
                                                     : ui::TableViewCellEditingStyle::None;
}

void ZBSearchForumController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                           ui::TableViewCellEditingStyle style,
                                                                           const ui::IndexPath& indexPath) {
    if (tableView.tag() != kSavedSearchesTableTag || style != ui::TableViewCellEditingStyle::Delete) return;
    if (indexPath.row < 0 || size_t(indexPath.row) >= saved_.size()) return;
    // The entry leaves saved_ before its row leaves the table, because the row count is read from
    // saved_: after deleting one of three rows the table must be told two.
    removeSavedSearchesObject(saved_[size_t(indexPath.row)].stringValue());
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    // Removing the last search also removes the header, and the reload makes the table ask for the
    // header again.
    if (saved_.empty()) tableView.reloadData();
    updateEmptyState();
}

double ZBSearchForumController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kSearchRowHeight;
}

// This condition has to stay the same as in tableViewViewForHeaderInSection, or the table would
// reserve space for a missing header or give a header no height.
double ZBSearchForumController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int) {
    return tableView.tag() == kSavedSearchesTableTag && !saved_.empty() ? kDirectoryHeaderHeight : 0;
}

std::shared_ptr<ui::View> ZBSearchForumController::tableViewViewForHeaderInSection(ui::TableView& tableView, int) {
    if (tableView.tag() != kSavedSearchesTableTag || saved_.empty()) return nullptr;
    return makeTableHeader(tableView.bounds().width(), displayText("Swipe to Remove Searches"));
}

void ZBSearchForumController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
    if (tableView.tag() == kSearchSuggestionsTableTag)
        chooseSuggestion(indexPath.row);
    else
        chooseSavedSearch(indexPath.row);
}

// Sets the flag before the updates below, which read it. Both tables get a fixed, shorter height
// by device and orientation: with a portrait width of 320, held upright, they are 250 high and run
// from 44 to 294; from a portrait width of 768 the upright height is 750.
void ZBSearchForumController::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    isSearching_ = true;
    bar.setShowsCancelButton(true);
    const bool tablet = ShellState::screenMetrics().portraitWidth >= 768;
    const bool portrait = ShellState::isPortrait();
    const double h = tablet ? (portrait ? 750 : 535) : (portrait ? 250 : 135);
    const double w = ShellState::screenWidth();
    savedTable_->setFrame(ui::Rect(0, 44, w, h));
    resultsTable_->setFrame(ui::Rect(0, 44, w, h));
    resultsTable_->setHidden(false);
    // The bar may still hold the text of an earlier search, so the suggestions are built from it
    // now rather than at the first keystroke.
    updateSuggestions(bar.text());
    updateEmptyState();
}

void ZBSearchForumController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    updateSuggestions(text);
    updateEmptyState();
}

void ZBSearchForumController::searchBarSearchButtonClicked(ui::SearchBar&) {
    searchTyped();
}

// Drops the typed text without saving it. The old suggestions stay behind the hidden table until
// the next edit rebuilds them.
void ZBSearchForumController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.setText("");
    endSearching();
}

}  // namespace directory
