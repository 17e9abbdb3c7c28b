/*
 * Runs the tables, pulls, sheets and rotation that list screens share. A table's callback finds
 * its ListTab by the table's address, then answers from the rows built for that list or calls a
 * hook the screen can fill in. Scrolling reaches the shown list alone, and a pull ends either in a
 * refresh posted to the main queue or in loading more at once. Loads are counted over the whole
 * screen, so beginLoadingUI and endLoadingUI must come in pairs. A turn updates isPortrait_ before
 * the tables are laid out, because their frames are computed from it.
 */
#include "lists/ListScreenFrame.h"

#include "content/ZBIconLoader.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "shell/AutoRefresh.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"
#include "ui/Application.h"

namespace lists {

std::string forceRefreshKey(const std::string& listKey) { return "VTRR_hasForceRefreshed:" + listKey; }

bool hasForceRefreshed(const std::string& listKey) {
    return core::Settings::shared().boolForKey(forceRefreshKey(listKey));
}

void setForceRefreshed(const std::string& listKey) {
    core::Settings::shared().set(forceRefreshKey(listKey), core::Value(true));
}

// A stored value that is not a string gives an empty name, which loadSavedSubTab and saveSubTab
// take as no account: nothing is read or written then.
std::string currentAccountName(const std::string& forumURL) {
    const core::Value name =
        ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL);
    return name.isString() ? name.str() : std::string();
}

namespace {

// Builds the settings key of a saved sub-tab, so that each pair of account and forum has its own
// choice. The pattern "Tab%@:%@" with account "ann" and forum "f" gives "Tabann:f"; a pattern with
// one placeholder takes the account and leaves the forum out.
std::string subTabKey(const char* pattern, const std::string& account, const std::string& forumURL) {
    // "%@:%@" filled in order: the account, then the forum.
    std::string key = pattern;
    for (const std::string* part : {&account, &forumURL}) {
        const size_t at = key.find("%@");
        if (at == std::string::npos) break;
        key.replace(at, 2, *part);
    }
    return key;
}

}  // namespace

std::optional<int64_t> loadSavedSubTab(const char* pattern, const std::string& forumURL) {
    const std::string account = currentAccountName(forumURL);
    if (account.empty()) return std::nullopt;
    const std::string key = subTabKey(pattern, account, forumURL);
    // A choice never saved answers nullopt, so the caller can tell it from a saved 0 and use its
    // own default.
    if (!core::Settings::shared().exists(key)) return std::nullopt;
    return core::Settings::shared().integerForKey(key);
}

void saveSubTab(const char* pattern, const std::string& forumURL, int64_t value) {
    const std::string account = currentAccountName(forumURL);
    if (account.empty()) return;
    core::Settings::shared().set(subTabKey(pattern, account, forumURL), core::Value(value));
}

ListScreenFrame::ListScreenFrame(std::string className, std::string title)
    : shell::NamedScreen(std::move(className), std::move(title)), metrics_(shell::ListMetrics::standard()) {
    // The orientation taken here is what UpdateLandScapeMode later compares with the flag, so a
    // turn made before the view loads is still noticed afterwards.
    isPortrait_ = ShellState::isPortrait();
    iconLoader_ = ZBIconLoader::initWithURLString(this->forum().url);
}

ListScreenFrame::~ListScreenFrame() {
    // Tables are shared objects and may outlive the screen in someone else's hands, so they are
    // cut loose from it before its members go.
    for (const auto& tab : tabs_)
        if (tab->table) {
            tab->table->setDataSource({});
            tab->table->setDelegate({});
        }
    if (iconLoader_) iconLoader_->ThreadCancel();
    // Answers are not delivered to a screen that is gone, so endLoadingUI will not run for loads
    // still open. The indicator is put out here, and left alone when this screen had none running.
    if (loadsRunning_ > 0) ui::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void ListScreenFrame::postShowLabel(const std::string& text) const {
    core::NotificationCenter::shared().post("ShowLabelWithText", static_cast<const ui::ViewController*>(this),
                                            core::Value{{"text", text}});
}

void ListScreenFrame::postHideLabel() const {
    core::NotificationCenter::shared().post("HideActiveLabel", static_cast<const ui::ViewController*>(this));
}

void ListScreenFrame::postReload() const {
    core::NotificationCenter::shared().post("ReloadTableData", static_cast<const ui::ViewController*>(this));
}

void ListScreenFrame::observeNotices() {
    // The handler works on the screen it is handed and captures nothing, so the observation does
    // not keep the screen alive.
    shell::observeListNotices(*this, observations_, [](ui::ViewController& s) {
        if (auto* frame = dynamic_cast<ListScreenFrame*>(&s)) frame->reloadShownTable();
    });
}

// Shows a sheet and takes the back button away (and the right button's use, if asked) until the
// sheet goes. One sheet is current at a time: sheet_ names it, and the dismiss handler gives the
// buttons back only if the sheet going is still that one.
void ListScreenFrame::showSheet(std::shared_ptr<ui::ActionSheet> sheet, int tag, RightButton right) {
    const bool disablesRight = right == RightButton::DisabledWhileUp;
    sheet->setTag(tag);
    navigationItem().setHidesBackButton(true);
    if (auto item = navigationItem().rightBarButtonItem(); item && disablesRight) item->setEnabled(false);
    // The screen owns the sheet and the sheet owns this handler; a strong reference here would
    // close a circle and keep both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setWillDismissHandler([weak, disablesRight](ui::ActionSheet& going, int) {
        auto s = std::dynamic_pointer_cast<ListScreenFrame>(weak.lock());
        // A sheet its answer replaced (a row sheet's "Moderate") leaves the
        // buttons to the one now shown.
        if (!s || s->sheet_.get() != &going) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto item = s->navigationItem().rightBarButtonItem(); item && disablesRight) item->setEnabled(true);
    });
    // sheet_ is set before the sheet is shown, since the dismiss handler compares against it. When
    // an answer opens a second sheet, sheet_ already names the second as the first one goes.
    sheet_ = std::move(sheet);
    // Inside a tab bar controller the sheet goes into that controller's view, otherwise into the
    // screen's own.
    ui::ViewController* holder = tabBarController();
    sheet_->showInView(holder ? *holder->view() : *view());
}

void ListScreenFrame::trackPull(const ui::ScrollView& scrollView, ui::PullToRefreshView* header,
                                const std::optional<shell::PullGesture::LoadMore>& loadMore) {
    pull_.scrolled(scrollView, metrics_, isPortrait_, header, loadMore);
}

void ListScreenFrame::trackPull(const ui::ScrollView& scrollView, ui::PullToRefreshView* header,
                                shell::EGORefreshTableBottomView* footer, int64_t current, int64_t total) {
    std::optional<shell::PullGesture::LoadMore> loadMore;
    // Without a footer loadMore stays empty, so the gesture is told of no further page to pull
    // for.
    if (footer) loadMore = shell::PullGesture::LoadMore{footer, current, total};
    trackPull(scrollView, header, loadMore);
}

// Counts a load in and locks the tables. Every table of the screen stops taking touches, not just
// the one whose list loads; the matching endLoadingUI frees them.
void ListScreenFrame::beginLoadingUI() {
    ZB_ASSERT_MAIN_THREAD();
    ++loadsRunning_;
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    for (shell::ZBTableView* t : frameTables())
        if (t) t->setUserInteractionEnabled(false);
}

void ListScreenFrame::endLoadingUI() {
    ZB_ASSERT_MAIN_THREAD();
    // The check keeps an unmatched end from taking the count below zero. With two lists loading,
    // the first end takes 2 to 1 and changes nothing on screen; the second reaches 0 and frees the
    // tables.
    if (loadsRunning_ > 0) --loadsRunning_;
    if (loadsRunning_ > 0) return;  // another list still loads
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    for (shell::ZBTableView* t : frameTables())
        if (t) t->setUserInteractionEnabled(true);
}

// Makes a table and puts it in the view, with the screen as data source and delegate. The screen
// must already be held by a shared_ptr, so this cannot be called from a constructor. The caller
// has to store the result in its ListTab: until then listOfTable does not find it and its
// callbacks get the answers for an unknown table.
std::shared_ptr<shell::ZBTableView> ListScreenFrame::addListTable(int tag, bool hidden) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    auto t = std::make_shared<shell::ZBTableView>(tablesFrame());
    t->setTag(tag);
    // Automatic resizing is off because layoutListTable sets the frame itself on a turn.
    t->setAutoresizingMask(ui::AutoresizeNone);
    t->setBackgroundColor(chrome.background);
    t->setSeparatorColor(chrome.separator);
    auto self = std::dynamic_pointer_cast<ListScreenFrame>(shared_from_this());
    t->setDataSource(self);
    t->setDelegate(self);
    t->setHidden(hidden);
    view()->addSubview(t);
    return t;
}

void ListScreenFrame::detachTables(const std::vector<shell::ZBTableView*>& tables) {
    for (shell::ZBTableView* t : tables) {
        if (!t) continue;
        t->setDataSource({});
        t->setDelegate({});
    }
}

void ListScreenFrame::deselectTables() {
    // The selection is optional and is tested before it is dereferenced; a table with no selected
    // row is left as it is.
    for (shell::ZBTableView* t : frameTables())
        if (t && t->indexPathForSelectedRow()) t->deselectRowAtIndexPath(*t->indexPathForSelectedRow(), true);
}

// Answers `sections` unchanged, so that a data source can return its count through this call. With
// 0 sections the separator lines go, leaving nothing drawn across an empty list.
int ListScreenFrame::showSections(ui::TableView& tableView, int sections) {
    tableView.setSeparatorStyle(sections > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                             : ui::TableViewCellSeparatorStyle::None);
    tableView.setSeparatorColor(shell::listChromeStyle().separator);
    tableView.setBackgroundColor(shell::listChromeStyle().background);
    return sections;
}

ui::Rect ListScreenFrame::tablesFrame() const {
    const gfx::Size extent = lists::rotation::extent(isPortrait_);
    return metrics_.tableFrame(extent, isPortrait_, shell::ListMetrics::currentDevice());
}

// Lays the screen out again when the orientation or the device metrics changed, and does nothing
// otherwise. The view is checked before laidOut_ is asked, because changed() also records the new
// size: asked too early, it would use up a change that no layout had followed. A turn from one
// landscape side to the other leaves the flag as it was and so needs no layout.
void ListScreenFrame::UpdateLandScapeMode() {
    if (!isViewLoaded()) return;
    // Another device kind lays the screen out again in any orientation.
    const bool resized = laidOut_.changed();
    if (!lists::rotation::landscapeAllowed() && !resized) return;
    const bool portrait = lists::rotation::orientationFlag();
    if (portrait == isPortrait_ && !resized) return;
    // This comes before the layout: tablesFrame and layoutListTable both read isPortrait_. The
    // rows are reloaded last, when the tables have their new frames.
    isPortrait_ = portrait;
    layoutForOrientation();
    lists::rotation::replaceActivityLabel(*this);
    reloadShownTable();
}

void ListScreenFrame::layoutListTable(shell::ZBTableView& table, const std::shared_ptr<KXTabBar>& bar,
                                      ui::PullToRefreshView* refresh) {
    table.setFrame(tablesFrame());
    if (bar) {
        // The bar takes its new width first and is then set as the header again, so that the table
        // places it at that size.
        bar->setFrame(metrics_.tabBarFrame(curW()));
        table.setTableHeaderView(bar);
    }
    emptyView_.layout(table, metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
    if (refresh) refresh->setFrame(metrics_.refreshHeaderFrame(curW()));
}

bool ListScreenFrame::shouldAutorotateToInterfaceOrientation(int orientation) {
    return lists::rotation::shouldAutorotate(orientation);
}

unsigned ListScreenFrame::supportedInterfaceOrientations() { return lists::rotation::kSupportedOrientations; }

void ListScreenFrame::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    lists::rotation::recordOrientation(orientation);
    UpdateLandScapeMode();
}

// ---- the lists ---------------------------------------------------------------------

ListTab* ListScreenFrame::listTab(int kind) {
    for (const auto& tab : tabs_)
        if (tab->kind == kind) return tab.get();
    return nullptr;
}

const ListTab* ListScreenFrame::listTab(int kind) const {
    for (const auto& tab : tabs_)
        if (tab->kind == kind) return tab.get();
    return nullptr;
}

// Clears the loaded mark alone. Records, rows and the page reached stay, so the lists can go on
// showing what they hold until they are fetched again.
void ListScreenFrame::markListsUnloaded() {
    for (const auto& tab : tabs_) tab->loader.setLoaded(false);
}

// Compares addresses, so a list whose table is not made yet never matches. Null means the table
// belongs to none of the lists, and the callbacks below then fall back to a default.
ListTab* ListScreenFrame::listOfTable(const ui::TableView& table) {
    for (const auto& tab : tabs_)
        if (tab->table.get() == &table) return tab.get();
    return nullptr;
}

void ListScreenFrame::reloadShownTable() {
    ListTab* shown = shownListTab();
    if (!shown || !shown->table) return;
    shown->table->reloadData();
    // The hook runs after reloadData, so the screen's own follow-up sees the table with its
    // current rows.
    listReloaded(*shown);
}

// The default takes the first list whose table is not hidden, which is right while showOnly keeps
// a single table visible. A screen that keeps the shown list's key overrides it and may answer a
// list that has no table yet, hence the null check in reloadShownTable.
ListTab* ListScreenFrame::shownListTab() {
    for (const auto& tab : tabs_)
        if (tab->table && !tab->table->isHidden()) return tab.get();
    return nullptr;
}

std::vector<shell::ZBTableView*> ListScreenFrame::frameTables() const {
    std::vector<shell::ZBTableView*> out;
    for (const auto& tab : tabs_)
        if (tab->table) out.push_back(tab->table.get());
    return out;
}

void ListScreenFrame::layoutForOrientation() {
    for (const auto& tab : tabs_) {
        if (!tab->table) continue;
        // A list with `header` set passes no bar, so layoutListTable leaves the table's header
        // view alone; listLaidOut is then the place to lay it out.
        layoutListTable(*tab->table, tab->header ? nullptr : tab->bar, tab->refresh.get());
        listLaidOut(*tab);
    }
    listsLaidOut();
}

// A grouped list counts its sections, empty ones included. A flat list is one section while it has
// rows, and none when it is empty or its rows are stale: 20 records after invalidateRows() count
// as 0 until setRows runs.
int ListScreenFrame::sectionCount(ListTab& list) {
    if (list.sectionsBuilt) return int(list.sections.size());
    return list.loader.rowsBuilt() && !list.loader.rows().empty() ? 1 : 0;
}

// Follows the same choice as sectionCount and rowAt; the three must agree, or the table asks for
// rows that are not there. A section outside the range has 0 rows.
int ListScreenFrame::rowCount(ListTab& list, int section) {
    if (section < 0) return 0;
    if (list.sectionsBuilt)
        return size_t(section) < list.sections.size() ? int(list.sections[size_t(section)].size()) : 0;
    return section == 0 && list.loader.rowsBuilt() ? int(list.loader.rows().size()) : 0;
}

// Answers a blank cell, never null, for an index with no row behind it, as when the rows went
// stale after the table last counted them. Negative numbers are turned away before the casts to
// size_t, where -1 would become a huge index.
std::shared_ptr<ui::TableViewCell> ListScreenFrame::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.row < 0) return std::make_shared<ui::TableViewCell>();
    const size_t section = size_t(indexPath.section), row = size_t(indexPath.row);
    if (list.sectionsBuilt) {
        if (section < list.sections.size() && row < list.sections[section].size()) return list.sections[section][row];
    } else if (section == 0 && list.loader.rowsBuilt() && row < list.loader.rows().size()) {
        return list.loader.rows()[row];
    }
    return std::make_shared<ui::TableViewCell>();
}

void ListScreenFrame::pulledDown() {
    // The frame does not require a screen to be refreshable: one that is not a RefreshableScreen
    // ignores the pull, unless it overrides this.
    if (auto* screen = dynamic_cast<shell::RefreshableScreen*>(this)) screen->refreshContent();
}

// ---- the tables -------------------------------------------------------------------------

int ListScreenFrame::numberOfSectionsInTableView(ui::TableView& tableView) {
    ListTab* list = listOfTable(tableView);
    // The qualified call runs the base class's own default instead of coming back to this
    // override. The callbacks below treat a table outside tabs_ in the same manner, or answer with
    // an empty result.
    return list ? sectionCount(*list) : ui::TableViewDataSource::numberOfSectionsInTableView(tableView);
}

int ListScreenFrame::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    ListTab* list = listOfTable(tableView);
    return list ? rowCount(*list, section) : 0;
}

std::shared_ptr<ui::TableViewCell> ListScreenFrame::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    return list ? rowAt(*list, indexPath) : std::make_shared<ui::TableViewCell>();
}

double ListScreenFrame::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    return list ? rowHeight(*list, indexPath) : ui::TableViewDelegate::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

double ListScreenFrame::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    ListTab* list = listOfTable(tableView);
    return list ? headerHeight(*list, section) : ui::TableViewDelegate::tableViewHeightForHeaderInSection(tableView, section);
}

std::shared_ptr<ui::View> ListScreenFrame::tableViewViewForHeaderInSection(ui::TableView& tableView, int section) {
    ListTab* list = listOfTable(tableView);
    return list ? headerView(*list, section) : ui::TableViewDelegate::tableViewViewForHeaderInSection(tableView, section);
}

std::optional<std::string> ListScreenFrame::tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) {
    ListTab* list = listOfTable(tableView);
    return list ? headerTitle(*list, section) : ui::TableViewDataSource::tableViewTitleForHeaderInSection(tableView, section);
}

std::vector<std::string> ListScreenFrame::sectionIndexTitlesForTableView(ui::TableView& tableView) {
    ListTab* list = listOfTable(tableView);
    return list ? indexTitles(*list) : ui::TableViewDataSource::sectionIndexTitlesForTableView(tableView);
}

int ListScreenFrame::tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string& title,
                                                                 int index) {
    ListTab* list = listOfTable(tableView);
    return list ? sectionForIndexTitle(*list, title, index)
                : ui::TableViewDataSource::tableViewSectionForSectionIndexTitleAtIndex(tableView, title, index);
}

void ListScreenFrame::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (ListTab* list = listOfTable(tableView)) rowTapped(*list, indexPath);
}

void ListScreenFrame::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    if (ListTab* list = listOfTable(tableView)) detailTapped(*list, indexPath);
}

bool ListScreenFrame::tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    if (!list) return ui::TableViewDataSource::tableViewCanEditRowAtIndexPath(tableView, indexPath);
    // One hook decides the whole swipe: a title from swipeTitle makes the row editable, gives it
    // the Delete style and labels the button, while nullopt switches the swipe off. Overrides must
    // answer alike for the same row in these calls.
    return swipeTitle(*list, indexPath).has_value();
}

ui::TableViewCellEditingStyle ListScreenFrame::tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    if (!list) return ui::TableViewDelegate::tableViewEditingStyleForRowAtIndexPath(tableView, indexPath);
    return swipeTitle(*list, indexPath) ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

std::string ListScreenFrame::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    std::optional<std::string> title = list ? swipeTitle(*list, indexPath) : std::nullopt;
    return title.value_or("Delete");
}

void ListScreenFrame::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                   ui::TableViewCellEditingStyle,
                                                                   const ui::IndexPath& indexPath) {
    ListTab* list = listOfTable(tableView);
    // swiped is called with numbers of 0 or more, but the row may still lie past the end of the
    // list, so an override has to check the upper bound.
    if (list && indexPath.section >= 0 && indexPath.row >= 0) swiped(*list, indexPath);
}

void ListScreenFrame::scrollViewDidScroll(ui::ScrollView& scrollView) {
    ListTab* list = shownListTab();
    // Both sides are compared as ScrollView pointers. A shown list without a table gives null
    // here, which matches no scroll view, so the scroll is ignored.
    if (!list || static_cast<ui::ScrollView*>(list->table.get()) != &scrollView || !pullsNow(*list)) return;
    // There are two kinds of header: one follows the scroll itself and reports through
    // pullToRefreshDidTriggerRefresh; the other is moved by pull_, which decides at the release.
    if (list->refreshPullsItself) {
        if (list->refresh) list->refresh->refreshScrollViewDidScroll(scrollView);
        return;
    }
    trackPull(scrollView, list->refresh.get(), pullMore(*list));
}

void ListScreenFrame::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool) {
    ListTab* list = shownListTab();
    if (list && list->refreshPullsItself) {
        if (list->refresh && static_cast<ui::ScrollView*>(list->table.get()) == &scrollView && pullsNow(*list))
            list->refresh->refreshScrollViewDidEndDragging(scrollView);
        return;
    }
    // pull_ is told of the release even when no list shows, with loading more ruled out. A refresh
    // waits for the queue, while loading more starts within this call.
    switch (pull_.released(list && mayLoadMore(*list))) {
        case shell::PullGesture::Release::Refresh: postPulledDown(); break;
        case shell::PullGesture::Release::LoadMore: loadMoreOfShown(); break;
        case shell::PullGesture::Release::None: break;
    }
}

void ListScreenFrame::pullToRefreshDidTriggerRefresh(ui::PullToRefreshView&) { postPulledDown(); }

void ListScreenFrame::postPulledDown() {
    // After the gesture's own turn ends, while the screen lives.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    core::MainQueue::shared().post(
        [weak] {
            if (auto s = std::dynamic_pointer_cast<ListScreenFrame>(weak.lock())) s->pulledDown();
        },
        weak);
}

void ListScreenFrame::addRefreshHeader(ListTab& list, double width, bool pullsItself) {
    // The list's table must exist by now, as it is dereferenced.
    list.refresh = shell::addRefreshHeader(*list.table, metrics_, width);
    list.refreshPullsItself = pullsItself;
    // Only a header that pulls itself reports to the screen. The other kind gets its refresh from
    // pull_.released, and needs no delegate for it.
    if (pullsItself) list.refresh->setDelegate(std::dynamic_pointer_cast<ListScreenFrame>(shared_from_this()));
}

std::shared_ptr<KXTabBar> ListScreenFrame::makeSubTabBar(double width, const std::vector<std::string>& titles,
                                                         int selected, FirstChoice first) {
    auto bar = std::make_shared<KXTabBar>(metrics_.tabBarFrame(width));
    bar->setType(1);
    std::vector<std::shared_ptr<KXTabItem>> items;
    for (const std::string& title : titles)
        items.push_back(KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish(title)));
    bar->setTabItems(items);
    auto delegate = std::dynamic_pointer_cast<KXTabDelegate>(shared_from_this());
    // With FirstChoice::Told the delegate is in place before the first selection and hears of it
    // like a tap. Otherwise it is set afterwards, so that opening the screen does not count as a
    // choice.
    if (first == FirstChoice::Told) bar->setDelegate(delegate);
    bar->setSelectedTabIndex(selected);
    bar->setDelegate(delegate);
    return bar;
}

KXTabBar& ListScreenFrame::addSubTabBar(ListTab& list, const std::vector<std::string>& titles, int selected,
                                        FirstChoice first) {
    // The bar is kept in the list as well as in the table, so that showOnly can move its selection
    // and a turn can give it a new frame.
    list.bar = makeSubTabBar(curW(), titles, selected, first);
    list.table->setTableHeaderView(list.bar);
    return *list.bar;
}

// Shows one list's table and hides the others, then brings the bars to the same tab. Each list can
// have its own bar, so with Bars::Every all of them move to barIndex, and otherwise just the shown
// list's bar does.
void ListScreenFrame::showOnly(const ListTab& shown, int barIndex, Bars bars) {
    for (const auto& list : tabs_)
        if (list->table) list->table->setHidden(list.get() != &shown);
    // Raised while code moves the bars, so that a choice reported meanwhile can be told from a
    // tap; it must be lowered again before the user can touch a bar.
    barsFollowing_ = true;
    for (const auto& list : tabs_) {
        const bool follows = bars == Bars::Every || list.get() == &shown;
        // A bar already on barIndex is not set again. If the user tapped tab 2 on the shown bar,
        // that bar is left alone and the others move to 2.
        if (follows && list->bar && list->bar->selectedTabIndex() != barIndex) list->bar->setSelectedTabIndex(barIndex);
    }
    barsFollowing_ = false;
}

}  // namespace lists
