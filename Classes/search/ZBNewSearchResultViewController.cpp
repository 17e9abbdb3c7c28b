#include "search/ZBNewSearchResultViewController.h"

#include "search/ResultRows.h"

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "lists/ListLoader.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"

namespace search {

namespace {

void resultsOnMain(const std::weak_ptr<ui::ViewController>& weak,
                   std::function<void(ZBNewSearchResultViewController&)> fn) {
    shell::onMainWhileAlive<ZBNewSearchResultViewController>(weak, std::move(fn));
}

const char* const kResultNames[] = {
    moderation::kDeleteTopicFinished,  moderation::kUndeleteTopicFinished, moderation::kDeletePostFinished,
    moderation::kUndeletePostFinished, moderation::kApproveTopicFinished,  moderation::kUnapproveTopicFinished,
    moderation::kApprovePostFinished,  moderation::kUnapprovePostFinished, moderation::kCloseTopicFinished,
    moderation::kOpenTopicFinished,    moderation::kStickTopicFinished,    moderation::kUnstickTopicFinished,
    moderation::kMoveTopicFinished,    moderation::kMovePostFinished,      moderation::kBanUserFinished,
};

}  // namespace

std::shared_ptr<ZBNewSearchResultViewController> ZBNewSearchResultViewController::initWithSearchInfo(
    const core::Value& record) {
    auto screen = std::make_shared<ZBNewSearchResultViewController>(record);
    screen->observe();
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    // The directory's search log hears the words; nothing waits for it.
    const std::string words = screen->query_.keywords;
    if (!words.empty()) (void)core::runInBackground([words] { ZBDirManager().logForumSearch(core::Value(words)); },
                                                    "search log");
    return screen;
}

ZBNewSearchResultViewController::ZBNewSearchResultViewController(const core::Value& record)
    : ListScreenFrame("ZBNewSearchResultViewController", "Search") {
    canAdvancedSearch_ = forumConfigFlag("plugin_forumsAdvancedSearch", this->forum().url);
    query_ = queryOfRecord(record, canAdvancedSearch_, this->forum().url);
    tab_ = query_.firstTab;
    selectedTabIndex_ = int(tab_);
    lists_[0].tab = ResultTab::Topics;
    lists_[1].tab = ResultTab::Posts;
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag};
}

ZBNewSearchResultViewController::~ZBNewSearchResultViewController() {
    for (List& l : lists_)
        if (l.table) {
            l.table->setDataSource({});
            l.table->setDelegate({});
        }
}

void ZBNewSearchResultViewController::observe() {
    observeNotices();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const void* self = this;
    core::NotificationCenter& center = core::NotificationCenter::shared();
    for (const char* name : kResultNames) {
        // From any sender; only this screen's own results count.
        observations_.push_back(center.addObserver(name, nullptr, [weak, self](const core::Notification& n) {
            const moderation::ZBModerationResult* r = moderation::resultFor(n, self);
            if (!r) return;
            const std::string result = n.name;
            const bool accepted = r->result;
            const std::string key = r->key;
            resultsOnMain(weak, [result, accepted, key](ZBNewSearchResultViewController& s) {
                s.moderationResult(result, accepted, key);
            });
        }));
    }
}

// ---- views ---------------------------------------------------------------------------

void ZBNewSearchResultViewController::loadView() {
    ListScreenFrame::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    view()->setBackgroundColor(chrome.background);
    auto self = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(shared_from_this());
    for (List& l : lists_) {
        auto t = std::make_shared<shell::ZBTableView>(tablesFrame());
        t->setTag(l.tab == ResultTab::Topics ? kTopicTableTag : kPostTableTag);
        t->setAutoresizingMask(ui::AutoresizeNone);
        t->setBackgroundColor(chrome.background);
        t->setDataSource(self);
        t->setDelegate(self);
        t->setHidden(l.tab != tab_);
        view()->addSubview(t);
        l.table = t;
        auto bar = std::make_shared<KXTabBar>(metrics_.tabBarFrame(curW()));
        bar->setType(1);
        bar->setTabItems({KXTabItem::itemWithTitle(shownText("Topics")), KXTabItem::itemWithTitle(shownText("Posts"))});
        bar->setDelegate(self);
        bar->setSelectedTabIndex(selectedTabIndex_);
        l.bar = bar;
        t->setTableHeaderView(bar);
        l.refresh = shell::addRefreshHeader(*t, metrics_, curW());
    }
    UIViewControllerZubrik::SetTitleViewWidth(
        *this, core::format(shownText("Search \"%@\""), {core::Value(query_.keywords)}), curW() - 170);
    setRightButton(false);
}

void ZBNewSearchResultViewController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    UpdateLandScapeMode();
}

void ZBNewSearchResultViewController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    for (List& l : lists_)
        if (l.table && l.table->indexPathForSelectedRow())
            l.table->deselectRowAtIndexPath(*l.table->indexPathForSelectedRow(), true);
    if (!list(tab_).loaded && !list(tab_).searching.load()) refreshContent();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/result/" +
                                    (tab_ == ResultTab::Topics ? "topics" : "posts"));
}

void ZBNewSearchResultViewController::setRightButton(bool busy) {
    if (busy) {
        navigationItem().setRightBarButtonItem(shell::reoladingData());
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(weak.lock())) s->refreshContent();
        }));
}

std::vector<shell::ZBTableView*> ZBNewSearchResultViewController::frameTables() const {
    return {lists_[0].table.get(), lists_[1].table.get()};
}

void ZBNewSearchResultViewController::layoutForOrientation() {
    for (List& l : lists_) {
        if (!l.table) continue;
        layoutListTable(*l.table, l.bar, l.refresh.get());
        if (l.cellsPrepared) PrepareCells(l.tab);
    }
    UIViewControllerZubrik::SetTitleViewWidth(
        *this, core::format(shownText("Search \"%@\""), {core::Value(query_.keywords)}), curW() - 170);
}

void ZBNewSearchResultViewController::reloadShownTable() {
    List& l = list(tab_);
    if (!l.table) return;
    l.table->reloadData();
    updateLoadMoreView(tab_);
}

void ZBNewSearchResultViewController::updateLoadMoreView(ResultTab tab) {
    List& l = list(tab);
    if (!l.table) return;
    const bool more = canAdvancedSearch_ && hasMoreResults(lists::topicsPerPage(), l.page, l.total);
    shell::replaceLoadMoreFooter(l.footer, l.table.get(), more, metrics_, curW(),
                                 shownText(tab == ResultTab::Topics ? "Topics" : "Posts"), int64_t(l.records.size()),
                                 l.total);
}

void ZBNewSearchResultViewController::emptyCheck() {
    List& l = list(tab_);
    if (!l.table) return;
    if (!l.records.empty()) {
        emptyView_.clear(*l.table);
        return;
    }
    emptyView_.show(*l.table, shownText("No matches. \nPlease try some different terms."), true, metrics_,
                    lists::rotation::extent(isPortrait_), isPortrait_);
}

forums::TopicCellOptions ZBNewSearchResultViewController::rowOptions() const {
    forums::TopicCellOptions options = forums::currentRecordRowOptions(curW(), forum().url);
    options.iconLoader = iconLoader_;
    options.authorFilter = query_.author;
    return options;
}

void ZBNewSearchResultViewController::PrepareCells(ResultTab tab) {
    List& l = list(tab);
    l.cells = makeResultRows(l.records, tab, rowOptions());
    l.cellsPrepared = true;
}

// ---- searching -------------------------------------------------------------------------

void ZBNewSearchResultViewController::resetLoadedFlags() {
    lists_[0].loaded = false;
    lists_[1].loaded = false;
}

void ZBNewSearchResultViewController::refreshContent() {
    List& l = list(tab_);
    if (l.searching.load()) return;
    l.loaded = false;
    l.page = 0;
    postShowLabel(core::format(shownText("Searching %@..."), {core::Value(query_.keywords)}));
    search(tab_);
}

bool ZBNewSearchResultViewController::loadMore() {
    List& l = list(tab_);
    if (!canAdvancedSearch_ || l.searching.load() || !hasMoreResults(lists::topicsPerPage(), l.page, l.total))
        return false;
    ++l.page;
    l.loaded = false;
    postShowLabel(shownText(tab_ == ResultTab::Topics ? "Loading More Topics..." : "Loading More Posts..."));
    search(tab_);
    return true;
}

void ZBNewSearchResultViewController::search(ResultTab tab) {
    List& l = list(tab);
    const int64_t page = l.page;
    const SearchCall call = canAdvancedSearch_
                                ? advancedSearchCall(query_, tab, l.searchID, page, lists::topicsPerPage())
                                : plainSearchCall(query_, tab, l.searchID);
    const bool started = loadPage(
        *this, l.searching, ForumRef::of(this->forum().url), call.method, call.params,
        [tab, page](ZBNewSearchResultViewController& s, const core::Result<core::Value>& answer) {
            s.searchDone(tab, page, answer);
        },
        "search");
    if (started) setRightButton(true);
}

void ZBNewSearchResultViewController::searchDone(ResultTab tab, int64_t pageAsked,
                                                 const core::Result<core::Value>& answer) {
    List& l = list(tab);
    if (!answer.ok()) {
        // The list keeps what it has; a further page that failed is asked again next time.
        if (pageAsked > 0 && l.page == pageAsked) l.page = pageAsked - 1;
        ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::WeakScreen(weak_from_this()), answer.error(),
                                                            shownText("Service Error"), 1);
    } else if (auto read = readSearchAnswer(answer.value(), tab, canAdvancedSearch_)) {
        if (read->searchID) l.searchID = *read->searchID;
        if (canAdvancedSearch_) l.total = read->total;
        if (l.refresh) l.refresh->refreshLastUpdatedDate();
        // A further page adds the rows of its own records to those built.
        if (canAdvancedSearch_ && pageAsked >= 1 && l.cellsPrepared && l.cells.size() == l.records.size()) {
            (void)addResultPage(l.records, l.cells, read->records, tab, rowOptions());
        } else {
            if (!canAdvancedSearch_ || pageAsked < 1) l.records = core::Value::array();
            for (const core::Value& r : read->records.items()) l.records.push(r);
            PrepareCells(tab);
        }
        if (tab == tab_) emptyCheck();
    }
    l.searching = false;
    l.loaded = true;
    endLoadingUI();
    if (!lists_[0].searching.load() && !lists_[1].searching.load()) setRightButton(false);
    postReload();
    postHideLabel();
}

// ---- tabs ------------------------------------------------------------------------------

void ZBNewSearchResultViewController::tabBarTabSelected(KXTabBar&, int index) {
    if (index == selectedTabIndex_) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/search/" +
                                    (index == 1 ? "posts" : "topics"));
    selectedTabIndex_ = index;
    if (index != 0 && index != 1) return;
    const ResultTab tab = ResultTab(index);
    tab_ = tab;
    setSelectedTabBarIndex(index);
    List& l = list(tab);
    if (l.loaded) {
        if (!l.records.empty()) {
            emptyCheck();
            postReload();
        } else {
            refreshContent();
        }
        return;
    }
    if (tab == ResultTab::Posts) {
        // The first visit of the Posts tab is a search of its own, kept with the saved ones.
        core::Value saved = loadSavedSearches();
        if (addSavedSearch(saved, postsRecordOfQuery(query_, this->forum().url)))
            storeSavedSearches(saved);
    }
    refreshContent();
}

void ZBNewSearchResultViewController::setSelectedTabBarIndex(int index) {
    if (index != 0 && index != 1) return;
    for (List& l : lists_) {
        if (!l.table) continue;
        l.table->setHidden(int(l.tab) != index);
        if (l.bar && l.bar->selectedTabIndex() != index) l.bar->setSelectedTabIndex(index);
    }
}

// ---- the tables --------------------------------------------------------------------------

ZBNewSearchResultViewController::List* ZBNewSearchResultViewController::listOfTable(const ui::TableView& table) {
    for (List& l : lists_)
        if (l.table.get() == &table) return &l;
    return nullptr;
}

int ZBNewSearchResultViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    const List* own = listOfTable(tableView);
    const bool any = own && !own->records.empty();
    tableView.setBackgroundColor(chrome.background);
    tableView.setSeparatorColor(chrome.separator);
    tableView.setSeparatorStyle(any ? ui::TableViewCellSeparatorStyle::SingleLine
                                    : ui::TableViewCellSeparatorStyle::None);
    return int(list(tab_).records.size());
}

int ZBNewSearchResultViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> ZBNewSearchResultViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // The records may be ahead of the rows until they are built again.
    const List& l = list(tab_);
    if (l.cellsPrepared && indexPath.section >= 0 && size_t(indexPath.section) < l.cells.size())
        return l.cells[size_t(indexPath.section)];
    return std::make_shared<ui::TableViewCell>();
}

double ZBNewSearchResultViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return tab_ == ResultTab::Topics ? forums::kTopicRowHeight : forums::kPostRowHeight;
}

double ZBNewSearchResultViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section >= 0 && resultHasHeader(list(tab_).records, size_t(section), tab_) ? forums::kSectionHeaderHeight
                                                                                       : 0;
}

std::shared_ptr<ui::View> ZBNewSearchResultViewController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                         int section) {
    if (section < 0) return nullptr;
    return resultHeaderView(list(tab_).records, size_t(section), tab_, tableView.bounds().size.width);
}

void ZBNewSearchResultViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) {
    if (listOfTable(tableView) != &list(tab_)) return;
    openResult(indexPath.section);
}

void ZBNewSearchResultViewController::openResult(int section) {
    List& l = list(tab_);
    if (section < 0 || size_t(section) >= l.records.size()) return;
    core::Value copy = l.records[size_t(section)];
    bool refresh = false;
    if (copy["new_post"].boolValue()) {
        copy.set("new_post", core::Value("0"));
        l.records.setAt(size_t(section), copy);
        refresh = true;
        if (tab_ == ResultTab::Topics && size_t(section) < l.cells.size())
            forums::restyleTopicCellAsRead(*l.cells[size_t(section)]);
    }
    copy.set("highlight_string", core::Value(query_.keywords));
    const int64_t type = forumConfigFlag("plugin_gotoPost", forum().url) ? 1 : 0;
    moderationTopicIndex_ = section;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    if (tab_ == ResultTab::Topics)
        shell::pushThreadViewControllerWithDict(*nav, copy, type, refresh, true, 1);
    else
        UINavigationControllerZubrik::openThread(*nav,
                                                 UINavigationControllerZubrik::ThreadRequest{copy, type, refresh, true});
}

// ---- pulling -------------------------------------------------------------------------------

void ZBNewSearchResultViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    List& l = list(tab_);
    if (!l.table || static_cast<ui::ScrollView*>(l.table.get()) != &scrollView) return;
    trackPull(scrollView, l.refresh.get(),
              shell::PullGesture::LoadMore{l.footer.get(), int64_t(l.records.size()), l.total});
}

void ZBNewSearchResultViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
    List& l = list(tab_);
    const bool more = canAdvancedSearch_ && hasMoreResults(lists::topicsPerPage(), l.page, l.total);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    switch (pull_.released(more)) {
        case shell::PullGesture::Release::Refresh:
            core::MainQueue::shared().post(
                [weak] { resultsOnMain(weak, [](ZBNewSearchResultViewController& s) { s.refreshContent(); }); }, weak);
            break;
        case shell::PullGesture::Release::LoadMore: (void)loadMore(); break;
        case shell::PullGesture::Release::None: break;
    }
}

// ---- moderating a result ---------------------------------------------------------------

void ZBNewSearchResultViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    List* l = listOfTable(tableView);
    if (!l || l->tab != tab_) return;
    presentModerationSheet(indexPath.section);
}

void ZBNewSearchResultViewController::presentModerationSheet(int section) {
    const List& l = list(tab_);
    if (section < 0 || size_t(section) >= l.records.size()) return;
    const core::Value record = l.records[size_t(section)];
    const ResultTab tab = tab_;
    const std::vector<MenuEntry> entries = resultMenu(record, tab);
    const std::string title = tab == ResultTab::Topics
                                  ? core::format(shownText("Moderate <%@>"),
                                                 {core::Value(forums::topicText(record, "topic_title"))})
                                  : shownText("Moderate Post");
    sheet_ = std::make_shared<ui::ActionSheet>(title);
    for (const MenuEntry& e : entries) sheet_->addButtonWithTitle(shownText(e.title));
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(shownText("Cancel")));
    sheet_->setTag(kModerationSheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak, entries, record, tab](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(weak.lock());
        if (!s || index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= entries.size()) return;
        s->runAction(entries[size_t(index)].action, record, tab);
    });
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    sheet_->setWillDismissHandler([weak](ui::ActionSheet&, int) {
        auto s = weak.lock();
        if (!s) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto right = s->navigationItem().rightBarButtonItem()) right->setEnabled(true);
    });
    moderationTopicIndex_ = section;
    moderationTab_ = tab;
    ui::ViewController* holder = tabBarController();
    sheet_->showInView(holder ? *holder->view() : *view());
}

void ZBNewSearchResultViewController::runAction(ResultAction action, const core::Value& record, ResultTab tab) {
    const std::string id = actionItemID(record, tab, action);
    const bool posts = tab == ResultTab::Posts;
    moderation::ZBModeration& m = *moderation_;
    switch (action) {
        case ResultAction::Undelete:
            posts ? m.undeletePostShowActivity(id, true) : m.undeleteTopicShowActivity(id, true);
            break;
        case ResultAction::Delete: {
            if (!moderation::deleteOpensDialog(record, this->forum().url)) {
                posts ? m.deletePostShowActivity(id, false) : m.deleteTopicShowActivity(id, false);
                break;
            }
            if (auto screen = moderation::makeDeleteDialog(shared_from_this(), record, posts ? 2 : 1)) {
                screen->setHidesBottomBarWhenPushed(true);
                presentViewController(shell::navigationFor(screen), true);
            }
            break;
        }
        case ResultAction::Approve: posts ? m.approvePostShowActivity(id, true) : m.approveTopicShowActivity(id, true); break;
        case ResultAction::Unapprove:
            posts ? m.unapprovePostShowActivity(id, true) : m.unapproveTopicShowActivity(id, true);
            break;
        case ResultAction::Lock: m.closeTopicShowActivity(id, true); break;
        case ResultAction::Unlock: m.openTopicShowActivity(id, true); break;
        case ResultAction::Stick: m.stickTopicShowActivity(id, true); break;
        case ResultAction::Unstick: m.unstickTopicShowActivity(id, true); break;
        case ResultAction::Move: {
            moderation::MovePickerArgs args;
            args.moveType = posts ? 1 : 0;
            args.itemID = id;
            args.itemTitle = forums::topicText(record, "topic_title");
            // A post's picker names the post's author and presets the new
            // topic's title with the post's topic.
            if (posts)
                args.itemContent = forums::topicText(record, "post_author_name");
            else
                args.itemForumID = forums::topicText(record, "forum_id");
            args.moderation = moderation_;
            if (auto picker = moderation::makeMovePicker(args)) presentViewController(shell::navigationFor(picker), true);
            break;
        }
        case ResultAction::Ban: m.banUserShowActivity(id, true); break;
    }
}

void ZBNewSearchResultViewController::moderationResult(const std::string& name, bool accepted,
                                                       const std::string& key) {
    if (!accepted) return;
    const std::optional<int> code = changeCodeOfResult(name);
    if (!code) return;
    if (*code == kTopicStuck || *code == kTopicUnstuck) {
        core::Settings::shared().set("StickBgRefreshStick", core::Value(true));
        core::Settings::shared().set("StickBgRefreshTopics", core::Value(true));
    }
    // The list the menu was opened on; its record is found by the result's key.
    const ResultTab tab = moderationTab_;
    List& l = list(tab);
    const ChangeOutcome outcome = applyResultChange(l.records, tab, *code, key);
    if (!outcome.matched) return;
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(false);
    PrepareCells(tab);
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(true);
    if (outcome.searchAgain && tab == tab_)
        refreshContent();
    else
        postReload();
}

}  // namespace search
