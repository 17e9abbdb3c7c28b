/*
 * Shows one forum's tree in two tables, by category and by name, both fed from lists_. layout_
 * decides the sections of the first table; shownFlatten_ and nameRows_ hold what the second shows
 * after filterText_ is applied, so they have to be rebuilt whenever the lists or the filter
 * change. A fetch goes from getForumsInAnotherThread through a worker to fetchFinished, which
 * swaps the lists in and then reloads the table in view. isSearching_ switches the by-name table
 * to a bare search field without index, section headers or pull to refresh.
 */
#include "forums/ForumTreeScreen.h"

#include "content/ZBIconLoader.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "lists/ListRotation.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ForumPush.h"
#include "shell/ListChrome.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace forums {

namespace {

constexpr double kTreeNameHeaderHeight = 80;
const std::vector<std::string> kTreeTabTitles{"by Category", "by Name"};

}  // namespace

// Both tabs have to be added before the cache is read, because loadCachedLists marks the tree as
// loaded on the by-category tab's loader.
ForumTreeScreen::ForumTreeScreen(std::string className, std::string title, LinkForums links, size_t maxSections)
    : lists::ListScreenFrame(std::move(className), std::move(title)), links_(links), maxSections_(maxSections) {
    addTab(kByCategory, {.row = kForumRowHeight});
    addTab(kByName, {.row = kForumRowHeight});
    loadCachedLists();
}

ForumTreeScreen::~ForumTreeScreen() = default;

// Lets const accessors reach the mutable tabs. The result is dereferenced unchecked, so the mode
// must be one of the two kinds added in the constructor.
lists::ListTab& ForumTreeScreen::listOf(int mode) const {
    return *const_cast<ForumTreeScreen*>(this)->listTab(mode);
}

std::string ForumTreeScreen::forceRefreshKey() const { return forceRefreshKeyFor(forum().url); }

// The key names both forum and account, so each account has its own mark on the same forum: forum
// "f" with account "a" ends in "get_forum:f/a".
std::string ForumTreeScreen::forceRefreshKeyFor(const std::string& forum) {
    const std::string account =
        ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum).stringValue();
    return "VTRR_hasForceRefreshed:VTRS_get_forum:" + forum + "/" + account;
}

bool ForumTreeScreen::loadCachedLists() {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string forum = this->forum().url;
    const core::Value minusOne("-1");
    core::Value tree = cache.LoadForumArrayLongTermKeyForumID(forum, kForumArrayKey, minusOne);
    // An empty cached array counts as no tree, which leaves the loaded mark unset.
    if (!tree.isArray() || tree.empty()) return false;
    // The by-name list and its sections are rebuilt from the tree, so rows
    // always match the sections whatever an older cache holds.
    applyLists(buildForumLists(tree, links_));
    this->tree().setLoaded(true);
    return true;
}

// Rebuilds everything derived from the lists, in order: the category layout reads the new tree,
// and the name rows read the new flat list. No table is reloaded here, so a caller with tables on
// screen must do that next, as fetchFinished does. The current filter is applied to the new lists,
// so a running search survives a fetch.
void ForumTreeScreen::applyLists(ForumLists lists) {
    lists_ = std::move(lists);
    checkSubonly(lists_.tree, layout_, maxSections_);
    refreshShownNames();
}

void ForumTreeScreen::refreshShownNames() {
    // The filter works on a scratch copy holding just the flat list. lists_ keeps every entry, so
    // a shorter or cleared filter can bring rows back without a fetch.
    ForumLists shown;
    shown.flatten = lists_.flatten;
    filterForumLists(shown, filterText_);
    shownFlatten_ = std::move(shown.flatten);
    // The section rows are positions in shownFlatten_, so the two must be replaced together.
    nameRows_ = sectionRows(shownFlatten_);
}

void ForumTreeScreen::loadView() {
    ListScreenFrame::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().background);
    // The tables keep the frame the list layout gives them for the
    // orientation; the screen's later placement does not resize them again.
    for (int mode : {kByCategory, kByName}) {
        ListTab& list = listOf(mode);
        list.table = addListTable(mode == kByCategory ? kCategoryTableTag : kNameTableTag, mode == kByName);
        // A minimum of zero lets the letter index appear however few rows there are.
        list.table->setSectionIndexMinimumDisplayRowCount(0);
    }
    ListTab& category = byCategory();
    category.bar = makeSubTabBar(category.table->bounds().size.width, kTreeTabTitles, 0);
    category.table->setTableHeaderView(category.bar);
    byName().table->setTableHeaderView(makeNameTableHeader(1));
    for (ListTab* list : {&category, &byName()}) addRefreshHeader(*list, list->table->bounds().size.width, true);
}

// Builds a fresh tab bar and search field on each call and replaces the ones held in the list and
// in searchBar_. Text typed in the earlier field is not carried over, so callers use this outside
// a search. It relies on shared_from_this for the delegate, so it can't run from the constructor.
std::shared_ptr<ui::View> ForumTreeScreen::makeNameTableHeader(int selectedTab) {
    ListTab& list = byName();
    const double w = list.table->bounds().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, w, kTreeNameHeaderHeight));
    header->setAutoresizingMask(ui::FlexibleWidth);
    list.bar = makeSubTabBar(w, kTreeTabTitles, selectedTab);
    header->addSubview(list.bar);
    // The field starts at 40, below the tab bar, inside the header's height of 80.
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 40, w, ui::SearchBar::kHeight));
    searchBar_->setTag(kSearchBarTag);
    searchBar_->setTintColor(shell::listChromeStyle().navBar);
    searchBar_->setDelegate(std::dynamic_pointer_cast<ForumTreeScreen>(shared_from_this()));
    header->addSubview(searchBar_);
    list.header = header;
    return header;
}

ui::PullToRefreshView* ForumTreeScreen::refreshViewFor(int mode) const { return listOf(mode).refresh.get(); }

// Reloads just the table in view; switchView reloads the other one when it comes up, so it needs
// no reload while hidden.
void ForumTreeScreen::reloadTableData() {
    if (ui::TableView* t = listOf(viewMode_).table.get()) t->reloadData();
}

void ForumTreeScreen::setTablesEnabled(bool enabled) {
    for (shell::ZBTableView* t : frameTables()) t->setUserInteractionEnabled(enabled);
}

void ForumTreeScreen::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    UpdateLandScapeMode();
}

// ---- rotation and layout -------------------------------------------------------

ui::Rect ForumTreeScreen::tablesFrame() const {
    return metrics_.tableFrame(lists::rotation::extent(isPortrait()), isPortrait(),
                               lists::rotation::onTablet() ? shell::ListMetrics::Device::Tablet
                                                           : shell::ListMetrics::Device::Phone);
}

void ForumTreeScreen::layoutForOrientation() {
    if (ui::Window* window = view()->window()) window->layoutIfNeeded();
    ListScreenFrame::layoutForOrientation();
}

void ForumTreeScreen::listLaidOut(ListTab& list) {
    if (list.kind == kByCategory) {
        if (list.bar) list.bar->setHidden(isSearching_);
        return;
    }
    if (!isSearching_) {
        // The header is rebuilt for the new width, with the tab of the current view selected.
        list.table->setTableHeaderView(makeNameTableHeader(viewMode_ == kByName ? 1 : 0));
        return;
    }
    // Room above the keyboard while it is up.
    const gfx::Size e = lists::rotation::extent(isPortrait());
    // For a portrait extent 480 high, the table gets 480 - 234 = 246 with the keyboard up and 480
    // - 69 = 411 without it. Landscape takes off 180 or 75.
    const double cut = showKeyboard_ ? (isPortrait() ? 234 : 180) : (isPortrait() ? 69 : 75);
    list.table->setFrame(ui::Rect(0, 0, e.width, e.height - cut));
    if (searchBar_) {
        searchBar_->setFrame(ui::Rect(0, 0, e.width, ui::SearchBar::kHeight));
        list.table->setTableHeaderView(searchBar_);
    }
}

void ForumTreeScreen::resetLoadedFlags() { tree().setLoaded(false); }

void ForumTreeScreen::refreshContent() {
    tree().setLoaded(false);
    getForumsInAnotherThread();
}

core::Error ForumTreeScreen::answerNotUnderstoodError() {
    return core::Error(kForumCallErrorDomain, kForumCallUndecodable,
                       NSStringZubrik::ZBdisplayInEnglish(kAnswerNotUnderstoodText));
}

bool ForumTreeScreen::isAnswerNotUnderstood(const core::Error& error) {
    return error.is(kForumCallErrorDomain, kForumCallUndecodable);
}

std::string ForumTreeScreen::loadingText() const {
    return core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."),
                        {core::Value(NSStringZubrik::ZBdisplayInEnglish("Forum"))});
}

// Starts a fetch if the loader can be claimed. From then on the tables ignore touches and the
// loading label is up, until fetchFinished undoes all three; an override of fetchFinished has to
// keep that.
void ForumTreeScreen::getForumsInAnotherThread() {
    if (!tree().claim()) return;
    setTablesEnabled(false);
    showActivityLabel(*this, loadingText());
    const LinkForums links = links_;
    // Taken before the worker starts, so the mark belongs to the account that was current when the
    // fetch began, even if it changes meanwhile.
    const std::string markKey = forceRefreshKey();
    // The forum asked: its records are written even if another forum is entered meanwhile.
    const ForumRef forum = ForumRef::of(this->forum().url);
    struct Fetched {
        std::optional<core::Error> error;
        std::optional<ForumLists> built;
    };
    // The worker's function captures copies and never touches the screen, which may be gone before
    // the answer arrives. Only the second function, which is handed the screen, changes its state.
    std::optional<core::Error> refused = tree().fetch(
        *this,
        [links, markKey, forum] {
            core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(forum, "get_forum");
            Fetched fetched;
            if (!answer.ok()) {
                fetched.error = answer.error();
            } else if (answer.value().isArray()) {
                fetched.built = buildForumLists(answer.value(), links);
                ZBCacheManager::noteWrite(storeForumLists(*fetched.built, forum));
                // The mark is set only for an answer that was a list, after its lists were passed
                // to storage; a failed call leaves it as it was.
                core::Settings::shared().set(markKey, core::Value(true));
            } else {
                // A text, a number or a record where the tree belongs.
                fetched.error = answerNotUnderstoodError();
            }
            return fetched;
        },
        [](ForumTreeScreen& s, Fetched fetched) { s.fetchFinished(fetched.error, std::move(fetched.built)); },
        "get_forum");
    // A refused fetch never reaches the completion above, so it is finished here; otherwise the
    // loader would stay claimed and the tables disabled.
    if (refused) fetchFinished(refused, std::nullopt);
}

// The base ignores the error itself: without built lists the old rows and the loaded mark stay as
// they are, and only the loading state is cleared. With lists, they are swapped in before the
// reload below, so the table never asks for rows of a tree that is gone.
void ForumTreeScreen::fetchFinished(const std::optional<core::Error>&, std::optional<ForumLists> built) {
    tree().endLoading();
    if (built) {
        applyLists(std::move(*built));
        for (shell::ZBTableView* t : frameTables()) t->removeLabelsExceptHeaderBackground();
        tree().setLoaded(true);
        for (const auto& list : listTabs())
            if (list->refresh) list->refresh->refreshLastUpdatedDate();
    }
    // Runs after failures too, so that a pulled refresh header closes either way.
    for (const auto& list : listTabs())
        if (list->table && list->refresh && list->refresh->isLoading())
            list->refresh->refreshScrollViewDataSourceDidFinishLoading(*list->table);
    reloadTableData();
    setTablesEnabled(true);
    hideActivityLabel(*this);
}

// ---- tables ----------------------------------------------------------------

const core::Value* ForumTreeScreen::nodeAtIndexPath(const ui::TableView& table, const ui::IndexPath& path) const {
    if (table.tag() == kCategoryTableTag) return layout_.nodeAt(lists_.tree, path.section, path.row);
    if (table.tag() == kNameTableTag) {
        // A position at or past the end of the shown entries means there is no such row.
        const size_t pos = nameRows_.position(path.section, path.row);
        if (pos >= shownFlatten_.size()) return nullptr;
        return &shownFlatten_[pos];
    }
    return nullptr;
}

int ForumTreeScreen::sectionCount(ListTab& list) {
    // A sectioned tree of 3 categories gives 3 sections with their children as rows; an
    // unsectioned one gives a single section whose 3 rows are the top nodes. rowCount and
    // headerView follow the same split and must change with it.
    int count = 0;
    if (list.kind == kByCategory)
        count = lists_.tree.empty() ? 0 : (layout_.sectioned() ? int(lists_.tree.size()) : 1);
    else
        count = int(nameRows_.sectionCount());
    return showSections(*list.table, count);
}

int ForumTreeScreen::rowCount(ListTab& list, int section) {
    if (list.kind == kByCategory) {
        if (!layout_.sectioned()) return section == 0 ? int(lists_.tree.size()) : 0;
        if (section < 0 || size_t(section) >= lists_.tree.size()) return 0;
        return int(records::ForumNode(lists_.tree[size_t(section)]).childList().size());
    }
    if (section < 0 || size_t(section) >= nameRows_.sectionCount()) return 0;
    return int(nameRows_.rows[size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> ForumTreeScreen::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(*list.table, indexPath);
    if (!node) return nullptr;
    ForumRowOptions options;
    options.width = list.table->bounds().size.width;
    options.nameTable = list.kind == kByName;
    options.searching = options.nameTable && isSearching_;
    options.showSubscribed = showsSubscriptionMarks();
    options.iconLoader = iconLoader_;
    return makeForumRow(*node, options);
}

std::vector<std::string> ForumTreeScreen::indexTitles(ListTab& list) {
    if (list.kind != kByName || viewMode_ != kByName || isSearching_) return {};
    // The titles are fixed at 28: the search symbol, 26 letters and the section for names without
    // a letter. They don't depend on which sections exist, so sectionForLetter has to map each one
    // to a section.
    std::vector<std::string> titles{ui::kTableViewIndexSearch};
    for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
    titles.emplace_back(kNoNameSection);
    return titles;
}

int ForumTreeScreen::sectionForIndexTitle(ListTab& list, const std::string& title, int) {
    if (title == ui::kTableViewIndexSearch) {
        // The search symbol stands for no section: the table is scrolled to its top, where the
        // search field is, and -1 tells it not to jump.
        list.table->setContentOffset(ui::Point(0, 0));
        return -1;
    }
    return nameRows_.sectionForLetter(title);
}

double ForumTreeScreen::headerHeight(ListTab& list, int) {
    if (list.kind == kByName && isSearching_) return 0;
    return kSectionHeaderHeight;
}

std::shared_ptr<ui::View> ForumTreeScreen::headerView(ListTab& list, int section) {
    const double w = list.table->bounds().size.width;
    if (list.kind == kByCategory) {
        if (layout_.sectioned()) {
            if (section < 0 || size_t(section) >= lists_.tree.size()) return nullptr;
            return makeSectionHeader(forumNodeName(lists_.tree[size_t(section)]), w);
        }
        return makeSectionHeader(ShellState::currentForumName(), w);
    }
    if (isSearching_ || section < 0 || size_t(section) >= nameRows_.sectionCount()) return nullptr;
    return makeSectionHeader(nameRows_.letters[size_t(section)], w);
}

void ForumTreeScreen::rowTapped(ListTab& list, const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(*list.table, indexPath);
    if (!node) return;
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    selectedIndex_ = indexPath;
    // A copy, because openNode can be overridden and the node's list might be replaced while it
    // runs.
    const core::Value chosen = *node;
    openNode(chosen);
}

void ForumTreeScreen::openNode(const core::Value& node) { shell::pushForumViewControllerWithDict(*this, node); }

bool ForumTreeScreen::showsSubscriptionMarks() const { return true; }

// ---- tabs ----------------------------------------------------------------------

void ForumTreeScreen::tabBarTabSelected(KXTabBar&, int index) {
    // Reported even when the tab is already selected, so an override also hears repeated taps.
    viewChosen(index);
    if (index == selectedTabIndex_) return;
    selectedTabIndex_ = index;
    switchView(index);
}

void ForumTreeScreen::viewChosen(int) {}

void ForumTreeScreen::switchView(int index) {
    // Before loadView there are no tables to show or hide, so the call is dropped, as is one for
    // the current view or an unknown index.
    if (!categoryTable() || index == viewMode_ || (index != kByCategory && index != kByName)) return;
    viewMode_ = index;
    for (const auto& list : listTabs()) list->table->setHidden(list->kind != index);
    // Each table has its own tab bar, so the one coming into view may still show the other tab as
    // selected.
    if (KXTabBar* bar = listOf(index).bar.get(); bar && bar->selectedTabIndex() != index)
        bar->setSelectedTabIndex(index);
    reloadTableData();
}

// ---- search ----------------------------------------------------------------------

bool ForumTreeScreen::searchBarShouldBeginEditing(ui::SearchBar&) { return tree().isLoaded(); }

void ForumTreeScreen::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true);
    showKeyboard_ = true;
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // Moving the field below ends with becomeFirstResponder, which can report the start of editing
    // again; this check keeps the move from running twice.
    if (isSearching_) return;
    isSearching_ = true;
    // The search field alone heads the table while searching.
    ListTab& names = byName();
    // Holds the field while it is taken out of the old header and made the table's header by
    // itself.
    auto keep = searchBar_;
    keep->removeFromSuperview();
    keep->setFrame(ui::Rect(0, 0, names.table->bounds().size.width, ui::SearchBar::kHeight));
    names.table->setTableHeaderView(keep);
    if (names.refresh) {
        // The refresh header is dropped for the length of the search; Cancel adds a new one.
        names.refresh->removeFromSuperview();
        names.refresh.reset();
    }
    reloadTableData();
    (void)keep->becomeFirstResponder();
}

void ForumTreeScreen::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { searchForumWithString(text); }

void ForumTreeScreen::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    searchForumWithString(bar.text());
    (void)bar.resignFirstResponder();
}

// Brings back the navigation bar hidden when editing began, but leaves isSearching_ and the filter
// alone, so the matches stay on screen once the keyboard goes.
bool ForumTreeScreen::searchBarShouldEndEditing(ui::SearchBar&) {
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    return true;
}

void ForumTreeScreen::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    // Cleared first, because the index, section headers and row options read it during the reload
    // below.
    isSearching_ = false;
    showKeyboard_ = false;
    (void)bar.resignFirstResponder();
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    // The filter must be empty before the names are rebuilt, or the last matches would remain as
    // the whole list.
    filterText_.clear();
    refreshShownNames();
    ListTab& names = byName();
    // This replaces searchBar_ with a new, empty field, so the bar passed in is not used from here
    // on.
    names.table->setTableHeaderView(makeNameTableHeader(1));
    reloadTableData();
    addRefreshHeader(names, names.table->bounds().size.width, true);
}

// Each change filters the whole list anew rather than the previous matches, so going from "ab"
// back to "a" widens the result again.
void ForumTreeScreen::searchForumWithString(const std::string& text) {
    filterText_ = text;
    refreshShownNames();
    reloadTableData();
}

}  // namespace forums
