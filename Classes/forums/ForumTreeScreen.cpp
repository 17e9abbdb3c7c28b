#include "forums/ForumTreeScreen.h"

#include "content/ZBIconLoader.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "lists/ListRotation.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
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

std::shared_ptr<KXTabBar> treeScreenTabBar(double width, int selected) {
    auto bar = std::make_shared<KXTabBar>(shell::ListMetrics::standard().tabBarFrame(width));
    bar->setType(1);
    bar->setTabItems({KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish("by Category")),
                      KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish("by Name"))});
    if (selected != 0) bar->setSelectedTabIndex(selected);
    return bar;
}

}  // namespace

ForumTreeScreen::ForumTreeScreen(std::string className, std::string title, LinkForums links, size_t maxSections)
    : shell::NamedScreen(std::move(className), std::move(title)), links_(links), maxSections_(maxSections) {
    loadCachedLists();
    iconLoader_ = ZBIconLoader::initWithURLString(this->forum().url);
}

ForumTreeScreen::~ForumTreeScreen() {
    if (iconLoader_) iconLoader_->ThreadCancel();
    for (auto* t : {categoryTable_.get(), nameTable_.get()}) {
        if (!t) continue;
        t->setDataSource({});
        t->setDelegate({});
    }
}

std::string ForumTreeScreen::forceRefreshKey() const { return forceRefreshKeyFor(forum().url); }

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
    if (!tree.isArray() || tree.empty()) return false;
    // The by-name list and its sections are rebuilt from the tree, so rows
    // always match the sections whatever an older cache holds.
    applyLists(buildForumLists(tree, links_));
    tree_.setLoaded(true);
    return true;
}

void ForumTreeScreen::applyLists(ForumLists lists) {
    lists_ = std::move(lists);
    checkSubonly(lists_.tree, layout_, maxSections_);
    refreshShownNames();
}

void ForumTreeScreen::refreshShownNames() {
    ForumLists shown;
    shown.flatten = lists_.flatten;
    filterForumLists(shown, filterText_);
    shownFlatten_ = std::move(shown.flatten);
    nameRows_ = sectionRows(shownFlatten_);
}

void ForumTreeScreen::loadView() {
    shell::NamedScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().background);
    const ui::Rect frame(0, 0, root->bounds().size.width, root->bounds().size.height);
    auto self = std::dynamic_pointer_cast<ForumTreeScreen>(shared_from_this());

    categoryTable_ = std::make_shared<shell::ZBTableView>(frame);
    categoryTable_->setTag(kCategoryTableTag);
    nameTable_ = std::make_shared<shell::ZBTableView>(frame);
    nameTable_->setTag(kNameTableTag);
    for (auto* t : {categoryTable_.get(), nameTable_.get()}) {
        t->setAutoresizingMask(ui::FlexibleSize);
        t->setBackgroundColor(shell::listChromeStyle().background);
        t->setSeparatorColor(shell::listChromeStyle().separator);
        t->setSectionIndexMinimumDisplayRowCount(0);
        t->setDataSource(self);
        t->setDelegate(self);
        root->addSubview(t == categoryTable_.get() ? std::static_pointer_cast<ui::View>(categoryTable_)
                                                   : std::static_pointer_cast<ui::View>(nameTable_));
    }
    nameTable_->setHidden(true);
    categoryTabs_ = treeScreenTabBar(frame.size.width, 0);
    categoryTabs_->setDelegate(self);
    categoryTable_->setTableHeaderView(categoryTabs_);
    nameTable_->setTableHeaderView(makeNameTableHeader(1));
    categoryRefresh_ = makeRefreshView(*categoryTable_);
    nameRefresh_ = makeRefreshView(*nameTable_);
}

std::shared_ptr<ui::View> ForumTreeScreen::makeNameTableHeader(int selectedTab) {
    const double w = nameTable_->bounds().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, w, kTreeNameHeaderHeight));
    header->setAutoresizingMask(ui::FlexibleWidth);
    nameTabs_ = treeScreenTabBar(w, selectedTab);
    nameTabs_->setDelegate(std::dynamic_pointer_cast<ForumTreeScreen>(shared_from_this()));
    header->addSubview(nameTabs_);
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 40, w, ui::SearchBar::kHeight));
    searchBar_->setTag(kSearchBarTag);
    searchBar_->setTintColor(shell::listChromeStyle().navBar);
    searchBar_->setDelegate(std::dynamic_pointer_cast<ForumTreeScreen>(shared_from_this()));
    header->addSubview(searchBar_);
    return header;
}

std::shared_ptr<ui::PullToRefreshView> ForumTreeScreen::makeRefreshView(ui::TableView& table) {
    auto refresh = shell::addRefreshHeader(table, shell::ListMetrics::standard(), table.bounds().size.width);
    refresh->setDelegate(std::dynamic_pointer_cast<ForumTreeScreen>(shared_from_this()));
    return refresh;
}

ui::PullToRefreshView* ForumTreeScreen::refreshViewFor(int mode) const {
    return mode == 0 ? categoryRefresh_.get() : nameRefresh_.get();
}

ui::TableView* ForumTreeScreen::currentTable() const {
    return viewMode_ == 0 ? static_cast<ui::TableView*>(categoryTable_.get()) : nameTable_.get();
}

void ForumTreeScreen::reloadTableData() {
    if (ui::TableView* t = currentTable()) t->reloadData();
}

void ForumTreeScreen::setTablesEnabled(bool enabled) {
    for (auto* t : {categoryTable_.get(), nameTable_.get()})
        if (t) t->setUserInteractionEnabled(enabled);
}

void ForumTreeScreen::observeScreenNotifications() {
    shell::observeListNotices(*this, observations_, [](ui::ViewController& s) {
        if (auto* tree = dynamic_cast<ForumTreeScreen*>(&s)) tree->reloadTableData();
    });
}

void ForumTreeScreen::viewWillAppear(bool animated) {
    shell::NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    UpdateLandScapeMode();
}

// ---- rotation and layout -------------------------------------------------------

gfx::Size ForumTreeScreen::currentExtent() const { return lists::rotation::extent(isPortrait_); }

ui::Rect ForumTreeScreen::tablesFrame() const {
    return shell::ListMetrics::standard().tableFrame(currentExtent(), isPortrait_,
                                                     lists::rotation::onTablet() ? shell::ListMetrics::Device::Tablet
                                                                              : shell::ListMetrics::Device::Phone);
}

void ForumTreeScreen::UpdateLandScapeMode() {
    if (!categoryTable_) return;
    // Another device kind lays the screen out again in any orientation.
    const bool resized = laidOut_.changed();
    if (!lists::rotation::landscapeAllowed() && !resized) return;
    const bool portrait = lists::rotation::orientationFlag();
    if (portrait == isPortrait_ && !resized) return;
    isPortrait_ = portrait;
    // The views take the window's new size first, so that what is placed
    // here is not stretched again afterwards.
    if (ui::Window* window = view()->window()) window->layoutIfNeeded();
    const gfx::Size e = currentExtent();
    const ui::Rect frame = tablesFrame();
    categoryTable_->setFrame(frame);
    if (categoryTabs_) {
        categoryTabs_->setFrame(shell::ListMetrics::standard().tabBarFrame(e.width));
        categoryTabs_->setHidden(isSearching_);
        categoryTable_->setTableHeaderView(categoryTabs_);
    }
    if (!isSearching_) {
        nameTable_->setFrame(frame);
        nameTable_->setTableHeaderView(makeNameTableHeader(viewMode_ == 1 ? 1 : 0));
    } else {
        // Room above the keyboard while it is up.
        const double cut = showKeyboard_ ? (isPortrait_ ? 234 : 180) : (isPortrait_ ? 69 : 75);
        nameTable_->setFrame(ui::Rect(0, 0, e.width, e.height - cut));
        if (searchBar_) {
            searchBar_->setFrame(ui::Rect(0, 0, e.width, ui::SearchBar::kHeight));
            nameTable_->setTableHeaderView(searchBar_);
        }
    }
    layoutForOrientation();
    lists::rotation::replaceActivityLabel(*this);
    reloadTableData();
    for (auto* r : {categoryRefresh_.get(), nameRefresh_.get()})
        if (r) r->setFrame(shell::ListMetrics::standard().refreshHeaderFrame(e.width));
}

bool ForumTreeScreen::shouldAutorotateToInterfaceOrientation(int orientation) {
    return lists::rotation::shouldAutorotate(orientation);
}

unsigned ForumTreeScreen::supportedInterfaceOrientations() { return lists::rotation::kSupportedOrientations; }

void ForumTreeScreen::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    lists::rotation::recordOrientation(orientation);
    UpdateLandScapeMode();
}

void ForumTreeScreen::resetLoadedFlags() { tree_.setLoaded(false); }

void ForumTreeScreen::refreshContent() {
    tree_.setLoaded(false);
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

void ForumTreeScreen::getForumsInAnotherThread() {
    if (!tree_.claim()) return;
    setTablesEnabled(false);
    showActivityLabel(*this, loadingText());
    const LinkForums links = links_;
    const std::string markKey = forceRefreshKey();
    // The forum asked: its records are written even if another forum is entered meanwhile.
    const ForumRef forum = ForumRef::of(this->forum().url);
    struct Fetched {
        std::optional<core::Error> error;
        std::optional<ForumLists> built;
    };
    std::optional<core::Error> refused = tree_.fetch(
        *this,
        [links, markKey, forum] {
            core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(forum, "get_forum");
            Fetched fetched;
            if (!answer.ok()) {
                fetched.error = answer.error();
            } else if (answer.value().isArray()) {
                fetched.built = buildForumLists(answer.value(), links);
                ZBCacheManager::noteWrite(storeForumLists(*fetched.built, forum));
                core::Settings::shared().set(markKey, core::Value(true));
            } else {
                // A text, a number or a record where the tree belongs.
                fetched.error = answerNotUnderstoodError();
            }
            return fetched;
        },
        [](ForumTreeScreen& s, Fetched fetched) { s.fetchFinished(fetched.error, std::move(fetched.built)); },
        "get_forum");
    if (refused) fetchFinished(refused, std::nullopt);
}

void ForumTreeScreen::fetchFinished(const std::optional<core::Error>&, std::optional<ForumLists> built) {
    tree_.endLoading();
    if (built) {
        applyLists(std::move(*built));
        if (categoryTable_) categoryTable_->removeLabelsExceptHeaderBackground();
        if (nameTable_) nameTable_->removeLabelsExceptHeaderBackground();
        tree_.setLoaded(true);
        for (auto* r : {categoryRefresh_.get(), nameRefresh_.get()})
            if (r) r->refreshLastUpdatedDate();
    }
    if (categoryTable_ && categoryRefresh_ && categoryRefresh_->isLoading())
        categoryRefresh_->refreshScrollViewDataSourceDidFinishLoading(*categoryTable_);
    if (nameTable_ && nameRefresh_ && nameRefresh_->isLoading())
        nameRefresh_->refreshScrollViewDataSourceDidFinishLoading(*nameTable_);
    reloadTableData();
    setTablesEnabled(true);
    hideActivityLabel(*this);
}

// ---- tables ----------------------------------------------------------------

const core::Value* ForumTreeScreen::nodeAtIndexPath(const ui::TableView& table, const ui::IndexPath& path) const {
    if (table.tag() == kCategoryTableTag) {
        const core::Value& tree = lists_.tree;
        if (layout_.sectioned()) {
            if (path.section < 0 || size_t(path.section) >= tree.size()) return nullptr;
            const core::Value& children = tree[size_t(path.section)]["child"];
            if (path.row < 0 || size_t(path.row) >= children.size()) return nullptr;
            return &children[size_t(path.row)];
        }
        if (path.section != 0 || path.row < 0 || size_t(path.row) >= tree.size()) return nullptr;
        return &tree[size_t(path.row)];
    }
    if (table.tag() == kNameTableTag) {
        const size_t pos = nameRows_.position(path.section, path.row);
        if (pos >= shownFlatten_.size()) return nullptr;
        return &shownFlatten_[pos];
    }
    return nullptr;
}

int ForumTreeScreen::numberOfSectionsInTableView(ui::TableView& tableView) {
    int count = 0;
    if (tableView.tag() == kCategoryTableTag)
        count = lists_.tree.empty() ? 0 : (layout_.sectioned() ? int(lists_.tree.size()) : 1);
    else if (tableView.tag() == kNameTableTag)
        count = int(nameRows_.sectionCount());
    tableView.setSeparatorStyle(count > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                          : ui::TableViewCellSeparatorStyle::None);
    return count;
}

int ForumTreeScreen::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    if (tableView.tag() == kCategoryTableTag) {
        if (!layout_.sectioned()) return section == 0 ? int(lists_.tree.size()) : 0;
        if (section < 0 || size_t(section) >= lists_.tree.size()) return 0;
        return int(lists_.tree[size_t(section)]["child"].size());
    }
    if (tableView.tag() == kNameTableTag) {
        if (section < 0 || size_t(section) >= nameRows_.sectionCount()) return 0;
        return int(nameRows_.rows[size_t(section)].size());
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> ForumTreeScreen::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(tableView, indexPath);
    if (!node) return nullptr;
    ForumRowOptions options;
    options.width = tableView.bounds().size.width;
    options.nameTable = tableView.tag() == kNameTableTag;
    options.searching = options.nameTable && isSearching_;
    options.showSubscribed = showsSubscriptionMarks();
    options.iconLoader = iconLoader_;
    return makeForumRow(*node, options);
}

std::vector<std::string> ForumTreeScreen::sectionIndexTitlesForTableView(ui::TableView& tableView) {
    if (tableView.tag() != kNameTableTag || viewMode_ != 1 || isSearching_) return {};
    std::vector<std::string> titles{ui::kTableViewIndexSearch};
    for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
    titles.emplace_back(kNoNameSection);
    return titles;
}

int ForumTreeScreen::tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string& title,
                                                                 int) {
    if (title == ui::kTableViewIndexSearch) {
        tableView.setContentOffset(ui::Point(0, 0));
        return -1;
    }
    return nameRows_.sectionForLetter(title);
}

double ForumTreeScreen::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kForumRowHeight;
}

double ForumTreeScreen::tableViewHeightForHeaderInSection(ui::TableView& tableView, int) {
    if (tableView.tag() == kNameTableTag && isSearching_) return 0;
    return kSectionHeaderHeight;
}

std::shared_ptr<ui::View> ForumTreeScreen::tableViewViewForHeaderInSection(ui::TableView& tableView, int section) {
    const double w = tableView.bounds().size.width;
    if (tableView.tag() == kCategoryTableTag) {
        if (layout_.sectioned()) {
            if (section < 0 || size_t(section) >= lists_.tree.size()) return nullptr;
            return makeSectionHeader(forumNodeName(lists_.tree[size_t(section)]), w);
        }
        return makeSectionHeader(ShellState::currentForumName(), w);
    }
    if (tableView.tag() == kNameTableTag && !isSearching_) {
        if (section < 0 || size_t(section) >= nameRows_.sectionCount()) return nullptr;
        return makeSectionHeader(nameRows_.letters[size_t(section)], w);
    }
    return nullptr;
}

void ForumTreeScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(tableView, indexPath);
    if (!node) return;
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    selectedIndex_ = indexPath;
    const core::Value chosen = *node;
    openNode(chosen);
}

void ForumTreeScreen::openNode(const core::Value& node) { shell::pushForumViewControllerWithDict(*this, node); }

bool ForumTreeScreen::showsSubscriptionMarks() const { return true; }

// ---- pull to refresh ---------------------------------------------------------

void ForumTreeScreen::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (isSearching_) return;
    ui::PullToRefreshView* refresh = scrollView.tag() == kCategoryTableTag ? categoryRefresh_.get()
                                     : scrollView.tag() == kNameTableTag   ? nameRefresh_.get()
                                                                           : nullptr;
    if (!refresh) return;
    refresh->refreshScrollViewDidScroll(scrollView);
    looseToRefresh_ = refresh->state() == ui::PullToRefreshState::Pulling;
}

void ForumTreeScreen::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool) {
    if (isSearching_) return;
    ui::PullToRefreshView* refresh = scrollView.tag() == kCategoryTableTag ? categoryRefresh_.get()
                                     : scrollView.tag() == kNameTableTag   ? nameRefresh_.get()
                                                                           : nullptr;
    if (refresh) refresh->refreshScrollViewDidEndDragging(scrollView);
    looseToRefresh_ = false;
}

void ForumTreeScreen::pullToRefreshDidTriggerRefresh(ui::PullToRefreshView&) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    core::MainQueue::shared().post(
        [weak] {
            if (auto s = std::dynamic_pointer_cast<ForumTreeScreen>(weak.lock())) s->refreshContent();
        },
        weak);
}

// ---- tabs ----------------------------------------------------------------------

void ForumTreeScreen::tabBarTabSelected(KXTabBar&, int index) {
    viewChosen(index);
    if (index == selectedTabIndex_) return;
    selectedTabIndex_ = index;
    switchView(index);
}

void ForumTreeScreen::viewChosen(int) {}

void ForumTreeScreen::switchView(int index) {
    if (!categoryTable_) return;
    if (index == 1 && viewMode_ == 0) {
        viewMode_ = 1;
        categoryTable_->setHidden(true);
        nameTable_->setHidden(false);
        if (nameTabs_ && nameTabs_->selectedTabIndex() != 1) nameTabs_->setSelectedTabIndex(1);
    } else if (index == 0 && viewMode_ == 1) {
        viewMode_ = 0;
        categoryTable_->setHidden(false);
        nameTable_->setHidden(true);
        if (categoryTabs_->selectedTabIndex() != 0) categoryTabs_->setSelectedTabIndex(0);
    } else {
        return;
    }
    reloadTableData();
}

// ---- search ----------------------------------------------------------------------

bool ForumTreeScreen::searchBarShouldBeginEditing(ui::SearchBar&) { return tree_.isLoaded(); }

void ForumTreeScreen::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true);
    showKeyboard_ = true;
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (isSearching_) return;
    isSearching_ = true;
    // The search field alone heads the table while searching.
    auto keep = searchBar_;
    keep->removeFromSuperview();
    keep->setFrame(ui::Rect(0, 0, nameTable_->bounds().size.width, ui::SearchBar::kHeight));
    nameTable_->setTableHeaderView(keep);
    if (nameRefresh_) {
        nameRefresh_->removeFromSuperview();
        nameRefresh_.reset();
    }
    reloadTableData();
    (void)keep->becomeFirstResponder();
}

void ForumTreeScreen::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { searchForumWithString(text); }

void ForumTreeScreen::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    searchForumWithString(bar.text());
    (void)bar.resignFirstResponder();
}

bool ForumTreeScreen::searchBarShouldEndEditing(ui::SearchBar&) {
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    return true;
}

void ForumTreeScreen::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    isSearching_ = false;
    showKeyboard_ = false;
    (void)bar.resignFirstResponder();
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    filterText_.clear();
    refreshShownNames();
    nameTable_->setTableHeaderView(makeNameTableHeader(1));
    reloadTableData();
    nameRefresh_ = makeRefreshView(*nameTable_);
}

void ForumTreeScreen::searchForumWithString(const std::string& text) {
    filterText_ = text;
    refreshShownNames();
    reloadTableData();
}

}  // namespace forums
