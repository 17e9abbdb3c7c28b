#include "shell/ScreenOnMain.h"
#include "latest/ZBLatestController.h"

#include <algorithm>

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "forums/TopicLoading.h"
#include "forums/TopicMarks.h"
#include "latest/LatestRows.h"
#include "latest/TopicReadNotice.h"
#include "latest/ZBLatestTopicsController.h"
#include "latest/ZBSubscribedController.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"

namespace latest {

namespace {

// What each list keeps in the cache store and shows.
struct LatestListKeys {
    const char* listKey;
    const char* pagesKey;   // "" for Unread (it pages by its unread topics)
    const char* loadedKey;
    const char* totalKey;
    const char* unreadKey;  // Unread only
    const char* markName;   // the force-refresh mark, followed by the forum address
    const char* loadingText;
    const char* loadingMoreText;
    const char* loadMoreText;
    const char* emptyText;
};

const LatestListKeys kLatestKeys[3] = {
    {"connection_forumLatestGroupUnreadArray", "", "connection_forumLatestUnreadLoaded",
     "connection_forumLatestUnreadTopic", "connection_forumLatestUnreadUnread", "forceRefreshedUnread:",
     "Loading Unread Topics...", "Loading More Unread Topics...", "Load More Unread Topics",
     "There are no new threads to view."},
    {"connection_forumLatestGroupParticipatedArray", "connection_forumLatestParticipatedCounter",
     "connection_forumLatestParticipatedLoaded", "connection_forumLatestParticipatedTopic", "",
     "forceRefreshedParticipated:", "Loading Participated Topics...", "Loading More Participated Topics...",
     "Load More Participated Topics", "There are no participated threads to view"},
    {"connection_forumLatestGroupAllArray", "connection_forumLatestAllCounter", "connection_forumLatestAllLoaded",
     "connection_forumLatestAllTopic", "", "forceRefreshedAll:", "Loading Latest Topics...",
     "Loading More Topics...", "Load More Topics", "There are no threads to view."},
};

const LatestListKeys& keysOf(LatestTab tab) { return kLatestKeys[size_t(int(tab) - 500)]; }

std::string markKey(LatestTab tab, const std::string& forumURL) { return keysOf(tab).markName + forumURL; }

int tableTag(LatestTab tab) {
    return tab == LatestTab::Unread ? ZBLatestController::kUnreadTableTag
           : tab == LatestTab::Participated ? ZBLatestController::kParticipatedTableTag
                                            : ZBLatestController::kAllTableTag;
}

std::string shown(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

void latestOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBLatestController&)> fn) {
    shell::onMainWhileAlive<ZBLatestController>(weak, std::move(fn));
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBLatestController> ZBLatestController::create() {
    auto screen = std::make_shared<ZBLatestController>();
    screen->observe();
    screen->bindModeration();
    return screen;
}

ZBLatestController::ZBLatestController() : KeyedListScreen("ZBLatestController", "Latest", LatestTab::All) {
    flags_ = LatestForumFlags::of(this->forum().url);
    shown_ = firstSubTab(flags_);
    isSortByForum_ = core::Settings::shared().boolForKey("sortLatest");
    for (LatestTab t : {LatestTab::Unread, LatestTab::Participated, LatestTab::All})
        addTab<List>(int(t), {.header = forums::kSectionHeaderHeight});
    emptyView_ = shell::EmptyListView{kEmptyLabelTag};
}

ZBLatestController::~ZBLatestController() = default;

void ZBLatestController::observe() {
    observeNotices();
    // Any screen that opens a topic says so; the lists change on the main thread.
    observations_.push_back(observeTopicRead(*this));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Subscriptions changed on any screen (this one included) show in every list.
    for (const char* name : {"subscribe_topic", "unsubscribe_topic"}) {
        observations_.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [weak](const core::Notification& n) {
                const core::Value info = n.userInfo;
                const bool all = info["type"].isString() && info["type"].str() == "unsubscribe_all_topic";
                latestOnMain(weak, [info, all](ZBLatestController& s) {
                    all ? s.unsubscribeAllTopic() : s.ChangeSubscribeStatusWithTopicID(info);
                });
            }));
    }
    observations_.push_back(moderation::observeTopicGone<ZBLatestController>(
        *this, [](ZBLatestController& s, const std::string& topicID) { s.topicGone(topicID); }));
}

void ZBLatestController::topicGone(const std::string& topicID) {
    const std::string forum = this->forum().url;
    for (List& l : allLists()) {
        if (!hasList(l.tab()) || !findTopic(l.groups(), topicID)) continue;
        l.loader.setLoaded(false);
        core::Settings::shared().set(lists::forceRefreshKey(markKey(l.tab(), forum)), core::Value(false));
    }
}

// ---- view ---------------------------------------------------------------------------

void ZBLatestController::loadView() {
    ListScreenFrame::loadView();
    ui::View* root = view();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    root->setBackgroundColor(chrome.background);
    for (List& l : allLists()) {
        if (!hasList(l.tab())) continue;
        auto t = addListTable(tableTag(l.tab()), l.tab() != shown_);
        l.table = t;
        rebuildTabBar(l);
        addRefreshHeader(l, curW());
        updateLoadMoreView(l.tab());
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, shown("Latest"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBLatestController::rebuildTabBar(List& l) {
    if (!l.table) return;
    const std::vector<std::string> titles = subTabTitles(flags_);
    if (titles.empty()) return;  // the All list alone: no bar
    if (!l.bar) addSubTabBar(l, titles, indexForTab(l.tab(), flags_)).setTag(kSubTabBarTag);
    if (flags_.canUnread && !l.bar->tabItems().empty())
        l.bar->tabItems()[0]->setBadgeNumber(int(std::min<int64_t>(unreadBadgeNumber_, 1 << 30)));
}

void ZBLatestController::listLaidOut(ListTab& list) {
    // A row's frames follow the width.
    if (list.sectionsBuilt) PrepareCells(of(list).tab());
    updateLoadMoreView(of(list).tab());
}

void ZBLatestController::listsLaidOut() {
    updateBadge();
    UIViewControllerZubrik::SetTitleViewWidth(*this, shown("Latest"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBLatestController::setRightButton() {
    // The shown list is in: no busy item; the forum that can mark everything
    // read gets the button that does.
    if (!flags_.canMarkRead) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(shell::iconBarItem("markRead", shown("Mark Read"), [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBLatestController>(weak.lock())) s->markBoardAsRead();
    }));
}

// ---- marking every topic read -----------------------------------------------------------

void ZBLatestController::markBoardAsRead() {
    if (markingAll_) return;
    forums::askBeforeMarkingRead(*this, markAlert_, kMarkAllReadAlertTag,
                                 "Are you sure to mark all the unread posts as read?",
                                 &ZBLatestController::markAllTopicsAsRead);
}

void ZBLatestController::markAllTopicsAsRead() {
    if (markingAll_) return;
    markingAll_ = true;
    postShowLabel(shown("Marking Forums As Read..."));
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum] {
            return forums::topicMarkAnswer(
                ZBDataManager::shared().callMethodWithParas(forum, "mark_all_as_read", std::vector<core::Value>{}));
        },
        [](ZBLatestController& s, forums::TopicMarkAnswer answer) {
            forums::topicMarksReport(s.shared_from_this(), answer);
            s.markAllTopicsAsReadFinished(answer.accepted);
        },
        "mark_all_as_read");
    if (!started.ok()) markAllTopicsAsReadFinished(false);
}

void ZBLatestController::markAllTopicsAsReadFinished(bool accepted) {
    // A refused or failed call leaves every topic as the forum still has it.
    if (accepted) markEveryListRead();
    markingAll_ = false;
    postReload();
    checkEmptyLabel();
    endLoadingUI();
    postHideLabel();
}

void ZBLatestController::markEveryListRead() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    for (List& l : allLists()) {
        if (!hasList(l.tab())) continue;
        if (l.tab() == LatestTab::Unread) {
            // Nothing is unread any more.
            l.groups() = core::Value::array();
            l.counters.total = 0;
            l.counters.loaded = 0;
            l.counters.stillUnread = 0;
            saveCounters(l.tab(), forum);
        } else {
            markGroupArrayAsRead(l.groups());
        }
        if (l.sectionsBuilt) PrepareCells(l.tab());
        saveList(l.tab(), forum);
    }
    updateBadge();
}

void ZBLatestController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

// ---- appearing ---------------------------------------------------------------------

void ZBLatestController::restoreFromCache() {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    for (List& l : allLists()) {
        if (!hasList(l.tab()) || l.loader.isLoaded() || l.loader.isLoading()) continue;
        const LatestListKeys& k = keysOf(l.tab());
        core::Value pages = cache.LoadForumArrayPagesKeyForumID(forum, k.listKey, core::Value());
        if (pages.isArray()) {
            // Read back whole: the first page's record, then the later pages.
            l.groups() = std::move(*pages.at(0));
            for (size_t p = 1; p < pages.size(); ++p)
                for (const core::Value& group : pages[p].items()) l.groups().push(group);
            l.storedPages = int64_t(pages.size()) - 1;
            l.sections.clear();
            l.sectionsBuilt = false;
            l.loader.setLoaded(true);
            needPrepareCells_ = true;
            auto counter = [&](const char* key) {
                return *key ? cache.LoadForumInfoKeyKeyForumID(forum, key, core::Value()).integerValue() : int64_t(0);
            };
            l.counters.pages = counter(k.pagesKey);
            l.counters.loaded = counter(k.loadedKey);
            l.counters.total = counter(k.totalKey);
            l.counters.stillUnread = counter(k.unreadKey);
        }
        // Fetched again at the first showing in a run.
        if (l.loader.isLoaded() && !lists::hasForceRefreshed(markKey(l.tab(), forum))) l.loader.setLoaded(false);
    }
}

void ZBLatestController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    needPrepareCells_ = false;
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    for (List& l : allLists()) rebuildTabBar(l);
    restoreFromCache();
    if (list(shown_).loader.isLoaded())
        setRightButton();
    else
        setBusyButton();
    if (!initialized_) {
        initialized_ = true;
        LatestTab tab = firstSubTab(flags_);
        if (auto saved = lists::loadSavedSubTab(kSubTabKey, this->forum().url))
            tab = savedSubTab(core::Value(*saved), flags_);
        if (KXTabBar* bar = list(tab).bar.get()) {
            // Through the bar, as a tap: the tab is saved, shown and loaded.
            if (bar->selectedTabIndex() != indexForTab(tab, flags_) ||
                selectedTabIndex_ != indexForTab(tab, flags_)) {
                tabBarTabSelected(*bar, indexForTab(tab, flags_));
            }
        } else {
            shown_ = tab;
            setSelectedTabBarIndex(tab);
        }
    }
    for (List& l : allLists())
        if (l.table) l.table->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

void ZBLatestController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (ui::TabBarController* tabs = tabBarController(); tabs && tabs->selectedIndex() <= 3) {
        navigationItem().setLeftBarButtonItem(
            shell::iconBarItem("mainMenu", shown("Menu"), [weak](ui::BarButtonItem&) {
                if (auto s = weak.lock()) shell::AppDelegate::backToForumDir(*s);
            }));
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/latest/" +
                                    tabName(shown_));
    List& l = list(shown_);
    if (!l.loader.isLoaded()) {
        updateBadge();
        refreshContent();
        return;
    }
    if (needPrepareCells_) {
        needPrepareCells_ = false;
        setBusyButton();
        postShowLabel(shown("Processing..."));
        // Lets the label show before the rows of the restored lists are built.
        core::MainQueue::shared().post([weak] { latestOnMain(weak, [](ZBLatestController& s) {
                                           s.buildRowsOfRestoredLists();
                                       }); },
                                       weak);
        return;
    }
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("DeleteBgRefresh")) {
        // The topic opened last was deleted from its thread page.
        settings.set("DeleteBgRefresh", core::Value(false));
        view()->setUserInteractionEnabled(false);
        const TopicPlace place{size_t(moderationSection_), size_t(moderationRow_)};
        if (!isSortByForum_ && topicAt(l.groups(), place)) {
            const bool gone = removeTopic(l.groups(), place);
            removeRow(l, place, gone);
            l.counters.loaded = std::max<int64_t>(0, l.counters.loaded - 1);
            l.counters.total = std::max<int64_t>(0, l.counters.total - 1);
            saveList(l.tab(), ForumRef::of(this->forum().url));
            saveCounters(l.tab(), ForumRef::of(this->forum().url));
            postReload();
        }
        view()->setUserInteractionEnabled(true);
    }
}

void ZBLatestController::buildRowsOfRestoredLists() {
    for (List& l : allLists())
        if (l.loader.isLoaded() && !l.sectionsBuilt) PrepareCells(l.tab());
    updateBadge();
    reloadShownTable();
    checkEmptyLabel();
    postHideLabel();
    setRightButton();
}

// ---- loading -----------------------------------------------------------------------

void ZBLatestController::resetLoadedFlags() { markListsUnloaded(); }

void ZBLatestController::refreshContent() {
    if (!hasList(shown_)) return;
    List& l = list(shown_);
    if (l.loader.isLoading()) return;
    setBusyButton();
    l.loader.setLoaded(false);
    if (l.tab() == LatestTab::Unread) {
        l.counters.stillUnread = 0;
    } else {
        l.counters.pages = 0;
        l.counters.loaded = 0;
    }
    l.searchId.reset();  // a reload starts without one
    postShowLabel(shown(keysOf(l.tab()).loadingText));
    startLoad(l.tab());
}

bool ZBLatestController::loadMore(bool withLabel) {
    List& l = list(shown_);
    if (!hasList(shown_) || l.loader.isLoading() || !hasMorePages(l.counters)) return false;
    if (l.tab() == LatestTab::All && !flags_.getLatestTopic) return false;  // one page only
    if (l.tab() != LatestTab::Unread) ++l.counters.pages;
    if (withLabel) postShowLabel(shown(keysOf(l.tab()).loadingText));
    if (l.footer)
        l.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading, l.counters.loaded,
                                                   l.counters.total);
    startLoad(l.tab());
    return true;
}

void ZBLatestController::startLoad(LatestTab tab) {
    List& l = list(tab);
    const ForumRef forum = ForumRef::of(this->forum().url);
    const LatestCall call = pageCall(tab, l.counters, forums::topicsPerPage(), flags_, l.searchId,
                                     lists::currentAccountName(forum.url));
    const LatestCounters asked = l.counters;
    const bool started = loadPage(
        *this, static_cast<ListTab&>(l), forum, call.method, call.params,
        [tab, forum, asked](ZBLatestController& s, core::Result<core::Value> answer) {
            s.pageArrived(tab, forum, asked, std::move(answer));
        },
        call.method);
    if (!started && tab != LatestTab::Unread && !pageReplaces(tab, asked)) stepBack(tab, l.counters);
}

void ZBLatestController::pageArrived(LatestTab tab, const ForumRef& forum, const LatestCounters& asked,
                                     core::Result<core::Value> answer) {
    List& l = list(tab);
    const bool firstPage = pageReplaces(tab, asked);
    std::optional<size_t> rowsFrom;
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), shown("Topic Error"),
                                                            1);
        // The next pull asks for the same page: no topics are skipped.
        if (!firstPage) stepBack(tab, l.counters);
        // A failed first load says so rather than showing an empty list.
        // The All list is fetched again at its next showing.
        const bool wasLoaded = l.loader.isLoaded();
        l.loader.finish(firstPage);
        if (tab == LatestTab::All) l.loader.setLoaded(wasLoaded);
    } else {
        const LatestPage page = readPage(tab, answer.value());
        if (page.usable) {
            const bool replace = pageReplaces(tab, l.counters);
            countPage(tab, l.counters, page);
            if (replace) {
                l.groups() = core::Value::array();
                l.sections.clear();
                l.sectionsBuilt = false;
            }
            rowsFrom = addSortedForumTopics(l.groups(), topicsNotHeld(l.groups(), page.topics), isSortByForum_,
                                            ShellState::currentForumName());
            l.loader.finish(false);
            lists::setForceRefreshed(markKey(tab, forum.url));
            if (l.refresh) l.refresh->refreshLastUpdatedDate();
            if (flags_.canSearchId) l.searchId = page.searchId;
            savePage(tab, forum, replace, *rowsFrom);
            forums::rememberPostAuthorNames(page.topics, forum.url);
        } else if (tab != LatestTab::All) {
            l.loader.setLoaded(true);
        }
    }
    saveCounters(tab, forum);
    if (rowsFrom && l.sectionsBuilt && !isSortByForum_) {
        // Groups of earlier pages are never joined by date: only the new
        // groups need rows.
        noteModerationRights(l.groups());
        (void)buildGroupRows(l.sections, l.groups(), *rowsFrom, rowOptions());
    } else if (l.loader.isLoaded()) {
        PrepareCells(tab);
    }
    if (tab == LatestTab::Unread) updateBadge();
    if (l.refresh && l.refresh->isLoading() && l.table) l.refresh->refreshScrollViewDataSourceDidFinishLoading(*l.table);
    l.loader.endLoading();
    endLoadingUI();
    updateLoadMoreView(tab);
    checkEmptyLabel();
    reloadShownTable();
    postHideLabel();
    if (!list(shown_).loader.isLoading()) setRightButton();
}

void ZBLatestController::saveList(LatestTab tab, const ForumRef& forum) const {
    // On the main thread, in order with the pages written: a whole list
    // written late would empty a page stored after it. The pages stored stay
    // counted (their parts are emptied, not removed).
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        list(tab).groups(), forum, keysOf(tab).listKey, core::Value()));
}

void ZBLatestController::savePage(LatestTab tab, const ForumRef& forum, bool first, size_t from) {
    // Sorted by forum a later page can join and re-sort earlier groups: the
    // whole list is written again.
    if (!first && isSortByForum_) {
        saveList(tab, forum);
        return;
    }
    List& l = list(tab);
    storeGroupsPage(l.groups(), from, first, l.storedPages, forum, keysOf(tab).listKey);
}

void ZBLatestController::saveCounters(LatestTab tab, const ForumRef& forum) const {
    const LatestListKeys& k = keysOf(tab);
    const LatestCounters& c = list(tab).counters;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto put = [&](const char* key, int64_t v) {
        if (*key)
            ZBCacheManager::noteWrite(
                cache.SaveForumInfoKeyKeyForumURLForumID(core::Value(std::to_string(v)), key, forum, core::Value()));
    };
    put(k.pagesKey, c.pages);
    put(k.loadedKey, c.loaded);
    put(k.totalKey, c.total);
    put(k.unreadKey, c.stillUnread);
}

void ZBLatestController::PrepareCells(LatestTab tab) {
    List& l = list(tab);
    noteModerationRights(l.groups());
    l.sections.clear();
    if (!isSortByForum_) (void)buildGroupRows(l.sections, l.groups(), 0, rowOptions());
    l.sectionsBuilt = true;
}

forums::TopicCellOptions ZBLatestController::rowOptions() const {
    forums::TopicCellOptions options = forums::currentTopicCellOptions(curW(), forum().url, iconLoader_);
    options.postAuthorKeys = true;
    options.subscribeDetail = true;
    return options;
}

void ZBLatestController::updateBadge() {
    if (!flags_.canUnread) return;
    const List& u = list(LatestTab::Unread);
    unreadBadgeNumber_ = unreadBadge(unreadCount(u.groups()), u.counters.total, u.counters.loaded);
    for (List& l : allLists())
        if (l.bar && !l.bar->tabItems().empty())
            l.bar->tabItems()[0]->setBadgeNumber(int(std::min<int64_t>(unreadBadgeNumber_, 1 << 30)));
}

void ZBLatestController::updateLoadMoreView(LatestTab tab) {
    List& l = list(tab);
    if (!l.table) return;
    shell::replaceLoadMoreFooter(l.footer, l.table.get(), showsLoadMoreFooter(tab, isSortByForum_, l.counters, flags_),
                                 metrics_, curW(), shown("Topics"), l.counters.loaded, l.counters.total);
}

void ZBLatestController::checkEmptyLabel() {
    List& l = list(shown_);
    if (!l.table) return;
    if (!l.groups().empty() || (!l.loader.isLoaded() && !l.loader.hasFailed())) {
        emptyView_.clear(*l.table);
        return;
    }
    const std::string text = shown(l.loader.hasFailed() ? lists::kListLoadFailedText : keysOf(l.tab()).emptyText);
    emptyView_.show(*l.table, text, !l.loader.hasFailed(), metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
}

void ZBLatestController::listReloaded(ListTab& list) { updateLoadMoreView(kindOf(list)); }

// ---- sub-tabs ------------------------------------------------------------------------

void ZBLatestController::tabBarTabSelected(KXTabBar&, int index) {
    if (index == selectedTabIndex_) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/latest/" +
                                    pageViewName(index, flags_));
    selectedTabIndex_ = index;
    const std::optional<LatestTab> tab = tabForIndex(index, flags_);
    if (!tab || !hasList(*tab)) return;
    shown_ = *tab;
    lists::saveSubTab(kSubTabKey, this->forum().url, int(*tab));
    setSelectedTabBarIndex(*tab);
    List& l = list(*tab);
    if (!l.loader.isLoaded() || l.groups().empty()) {
        refreshContent();
    } else if (!l.sectionsBuilt) {
        setBusyButton();
        postShowLabel(shown("Processing..."));
        needPrepareCells_ = false;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        core::MainQueue::shared().post([weak] { latestOnMain(weak, [](ZBLatestController& s) {
                                           s.buildRowsOfRestoredLists();
                                       }); },
                                       weak);
    } else {
        reloadShownTable();
        checkEmptyLabel();
    }
}

void ZBLatestController::setSelectedTabBarIndex(LatestTab tab) {
    showOnly(list(tab), indexForTab(tab, flags_));
    updateBadge();
}

// ---- reading -------------------------------------------------------------------------

void ZBLatestController::restyleRead(List& l, const TopicPlace& place) {
    if (place.section < l.sections.size() && place.row < l.sections[place.section].size())
        forums::restyleTopicCellAsRead(*l.sections[place.section][place.row]);
}

void ZBLatestController::removeRow(List& l, const TopicPlace& place, bool groupGone) {
    if (place.section >= l.sections.size()) return;
    Cells& rows = l.sections[place.section];
    if (place.row < rows.size()) rows.erase(rows.begin() + std::ptrdiff_t(place.row));
    if (groupGone) l.sections.erase(l.sections.begin() + std::ptrdiff_t(place.section));
}

void ZBLatestController::MarkReadTopic(int64_t topicID) {
    const std::string id = std::to_string(topicID);
    const ForumRef forum = ForumRef::of(this->forum().url);
    auto visited = [&](LatestTab tab) {
        const List& l = list(tab);
        return hasList(tab) && l.loader.isLoaded() && !l.groups().empty() && l.sectionsBuilt;
    };
    if (visited(LatestTab::Unread)) {
        List& u = list(LatestTab::Unread);
        if (auto place = findTopic(u.groups(), id)) {
            core::Value* record = topicAt(u.groups(), *place);
            if (!records::TopicRecord(*record).hasNewPost()) return;  // read already: nothing changes anywhere
            record->set("new_post", core::Value("0"));
            u.counters.stillUnread = std::max<int64_t>(0, u.counters.stillUnread - 1);
            if (core::Settings::shared().boolForKey("autoRemoveEnabled")) {
                u.counters.loaded = std::max<int64_t>(0, u.counters.loaded - 1);
                u.counters.total = std::max<int64_t>(0, u.counters.total - 1);
                removeRow(u, *place, removeTopic(u.groups(), *place));
            } else {
                restyleRead(u, *place);
            }
            updateBadge();
            saveList(LatestTab::Unread, forum);
            saveCounters(LatestTab::Unread, forum);
        }
    }
    if (visited(LatestTab::Participated)) {
        List& p = list(LatestTab::Participated);
        if (auto place = findTopic(p.groups(), id)) {
            core::Value* record = topicAt(p.groups(), *place);
            if (!records::TopicRecord(*record).hasNewPost()) return;
            record->set("new_post", core::Value("0"));
            restyleRead(p, *place);
            saveList(LatestTab::Participated, forum);
        }
    }
    if (visited(LatestTab::All)) {
        List& a = list(LatestTab::All);
        if (auto place = findTopic(a.groups(), id)) {
            core::Value* record = topicAt(a.groups(), *place);
            if (records::TopicRecord(*record).hasNewPost()) record->set("new_post", core::Value("0"));
            restyleRead(a, *place);
            saveList(LatestTab::All, forum);
        }
    }
    postReload();
}

// ---- tables --------------------------------------------------------------------------

std::array<std::reference_wrapper<ZBLatestController::List>, 3> ZBLatestController::allLists() {
    return {list(LatestTab::Unread), list(LatestTab::Participated), list(LatestTab::All)};
}

int ZBLatestController::sectionCount(ListTab& list) {
    List& l = of(list);
    int sections = 0;
    if (l.sectionsBuilt) sections = isSortByForum_ ? (l.groups().empty() ? 0 : 1) : int(l.sections.size());
    return showSections(*l.table, sections);
}

int ZBLatestController::rowCount(ListTab& list, int section) {
    List& l = of(list);
    if (!l.sectionsBuilt || section < 0) return 0;
    if (isSortByForum_) return section == 0 ? int(l.groups().size()) + (hasMorePages(l.counters) ? 1 : 0) : 0;
    return size_t(section) < l.sections.size() ? int(l.sections[size_t(section)].size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ZBLatestController::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    List& l = of(list);
    if (l.sectionsBuilt && isSortByForum_ && indexPath.section >= 0 && indexPath.row >= 0) {
        const size_t row = size_t(indexPath.row);
        if (row < l.groups().size()) return makeForumGroupCell(l.groups()[row], curW());
        return makeLoadMoreCell(keysOf(l.tab()).loadMoreText, l.counters.loaded, l.counters.total, curW());
    }
    return ListScreenFrame::rowAt(list, indexPath);
}

double ZBLatestController::rowHeight(ListTab&, const ui::IndexPath&) {
    return isSortByForum_ ? kGroupRowHeight : forums::kTopicRowHeight;
}

std::shared_ptr<ui::View> ZBLatestController::headerView(ListTab& list, int section) {
    const List& l = of(list);
    std::string text;
    if (isSortByForum_) {
        if (section == 0) text = ShellState::currentForumName();
    } else if (section >= 0 && size_t(section) < l.groups().size()) {
        text = core::format("@ %@", {core::Value(groupName(l.groups()[size_t(section)]))});
    }
    return forums::makeSectionHeader(text, l.table ? l.table->bounds().size.width : curW());
}

void ZBLatestController::rowTapped(ListTab& list, const ui::IndexPath& indexPath) {
    if (of(list).tab() != shown_) return;
    openRow(indexPath.section, indexPath.row);
}

void ZBLatestController::openRow(int section, int row) {
    List& l = list(shown_);
    if (!l.table || row < 0 || section < 0) return;
    ui::NavigationController* nav = navigationController();
    if (isSortByForum_) {
        if (size_t(row) < l.groups().size()) {
            if (nav) nav->pushViewController(ZBLatestTopicsController::create(l.groups()[size_t(row)]), true);
            return;
        }
        // The load-more row: no loading label, its own spinner.
        const ui::IndexPath path{0, row};
        l.table->deselectRowAtIndexPath(path, true);
        if (auto cell = l.table->cellForRowAtIndexPath(path)) showLoadMoreBusy(*cell, keysOf(l.tab()).loadingMoreText);
        (void)loadMore(false);
        return;
    }
    const TopicPlace place{size_t(section), size_t(row)};
    core::Value* record = topicAt(l.groups(), place);
    if (!record) return;
    moderationSection_ = section;
    moderationRow_ = row;
    const bool unread = records::TopicRecord(*record).hasNewPost();
    const core::Value dict = *record;
    if (nav)
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{dict, flags_.gotoUnread ? 2 : 0, unread, true});
    if (unread)
        postTopicRead(records::TopicRecord(dict).topicIDValue());
}

// ---- marking one topic read (the row's swipe) -------------------------------------------

std::optional<std::string> ZBLatestController::swipeTitle(ListTab& list, const ui::IndexPath& indexPath) {
    if (isSortByForum_ || indexPath.section < 0 || indexPath.row < 0) return std::nullopt;
    const core::Value* record =
        topicAt(of(list).groups(), TopicPlace{size_t(indexPath.section), size_t(indexPath.row)});
    if (!record || !records::TopicRecord(*record).hasNewPost()) return std::nullopt;
    return shown("Mark as Read");
}

void ZBLatestController::swiped(ListTab& list, const ui::IndexPath& indexPath) {
    const core::Value* record =
        topicAt(of(list).groups(), TopicPlace{size_t(indexPath.section), size_t(indexPath.row)});
    if (!record) return;
    const core::Value topicID = records::TopicRecord(*record).topicIDValue();
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The lists show the topic read once the forum has marked it so; a
    // refusal or a failed call says so and the row stays unread.
    (void)core::runInBackground(
        core::weakOwner(*this),
        [forum, topicID] { return forums::topicMarkAnswer(forums::markTopicReadAtForum(forum, topicID)); },
        [topicID](ZBLatestController& s, forums::TopicMarkAnswer answer) {
            forums::topicMarksReport(s.shared_from_this(), answer);
            if (answer.accepted) postTopicRead(topicID);
        },
        "mark_topic_read");
}

// ---- scrolling -----------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBLatestController::pullMore(ListTab& list) {
    const List& l = of(list);
    return shell::PullGesture::LoadMore{l.footer.get(), l.counters.loaded, l.counters.total};
}

bool ZBLatestController::mayLoadMore(ListTab& list) { return !isSortByForum_ && hasMorePages(of(list).counters); }

// ---- registration --------------------------------------------------------------------

void registerScreens() {
    shell::registerScreen("ZBLatestController", [](const core::Value&) { return ZBLatestController::create(); });
    shell::registerScreen("ZBSubscribedController", [](const core::Value&) { return ZBSubscribedController::create(); });
}

}  // namespace latest
