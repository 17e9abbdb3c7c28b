#include "forums/ZBTopicsController.h"

#include <algorithm>

#include "content/ZBIconLoader.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "lists/ListRotation.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "shell/ScreenOnMain.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"

namespace forums {

namespace {

// The standard list sizes with the topic list's own: a shorter footer, the
// empty view placed higher in landscape, and a guest's thresholds (no tab
// bar below the list) further down.
shell::ListMetrics topicListMetrics(bool loggedIn) {
    shell::ListMetrics m = shell::ListMetrics::standard();
    m.footerHeight = 120;
    m.emptyLabelTop = {-80, -15};
    m.emptyPictureTop = {-170, -95};
    if (!loggedIn) {
        m.loadMorePortrait = {-318, -438, -814};
        m.loadMoreLandscape = {-195, -195, -588};
    }
    return m;
}

// A count with grouping separators ("5,000").
std::string topicsGroupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

bool topicsLoggedIn() {
    return ZBDataManager::shared().checkLoginStatus();
}

const char* const kTopicsEmptyTexts[3] = {"There are no topics in this forum",
                                          "There are no sticky topics in this forum",
                                          "There are no announcements in this forum"};

}  // namespace

std::shared_ptr<ZBTopicsController> ZBTopicsController::create(const core::Value& args, const std::string& title) {
    return create(shell::ForumNodeArgs::fromValue(args), title);
}

std::shared_ptr<ZBTopicsController> ZBTopicsController::create(const shell::ForumNodeArgs& args,
                                                               const std::string& title) {
    auto screen = std::make_shared<ZBTopicsController>(args, title);
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    screen->observe();
    return screen;
}

ZBTopicsController::ZBTopicsController(const shell::ForumNodeArgs& args, std::string title)
    : ZBTopicsController("ZBTopicsController", args, std::move(title)) {}

ZBTopicsController::ZBTopicsController(std::string className, const shell::ForumNodeArgs& args, std::string title)
    : lists::ListScreenFrame(std::move(className), title) {
    strTitle_ = title.empty() ? std::string("Forum") : title;
    forumID_ = args.node.forumID();
    canSubscribe_ = args.node.canSubscribe();
    isSubscribed_ = args.node.isSubscribed();
    hasHiddenTabbars_ = args.hasHiddenTabbars;
    isLoginStatus_ = topicsLoggedIn();
    metrics_ = topicListMetrics(isLoginStatus_);
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyImageTag};
    core::Settings::shared().set(kNeedRefreshTopicsKey, core::Value(true));
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const bool announce = cache.LoadForumConfigStringForumURL("plugin_forumSupportAnnounce:%@", forum).boolValue();
    const bool system = cache.LoadForumConfigStringForumURL("plugin_isPBForum", forum).boolValue() ||
                        cache.LoadForumConfigStringForumURL("plugin_isIPForum", forum).boolValue() ||
                        cache.LoadForumConfigStringForumURL("plugin_isVBForum", forum).boolValue();
    showsAnnouncements_ = announce && system;
    for (TopicList which : {TopicList::Normal, TopicList::Sticky, TopicList::Announcements})
        addTab(int(which), {kTopicRowHeight, kSectionHeaderHeight});
}

ZBTopicsController::~ZBTopicsController() = default;

lists::ListTab& ZBTopicsController::topics(TopicList which) const {
    return *const_cast<ZBTopicsController*>(this)->listTab(int(which));
}

void ZBTopicsController::observe() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto* self = static_cast<const ui::ViewController*>(this);
    observeNotices();
    for (const std::string& name : moderation::topicResultNames()) {
        // From any sender; only the results of this screen's own actions
        // count, and the list changes on the main thread.
        observations_.push_back(center.addObserver(name, nullptr, [weak, self](const core::Notification& n) {
            const moderation::ZBModerationResult* r = moderation::resultFor(n, self);
            if (!r) return;
            const std::string result = n.name;
            const bool accepted = r->result;
            shell::onMainWhileAlive<ZBTopicsController>(weak, [result, accepted](ZBTopicsController& s) { s.moderationResult(result, accepted); });
        }));
    }
    // Whoever sends them (another topic list included) names the topic by id.
    for (const char* name : {"subscribe_topic", "unsubscribe_topic"}) {
        observations_.push_back(center.addObserver(name, nullptr, [weak](const core::Notification& n) {
            const core::Value info = n.userInfo;
            shell::onMainWhileAlive<ZBTopicsController>(weak, [info](ZBTopicsController& s) { s.ChangeSubscribeStatusWithTopicID(info); });
        }));
    }
}

// ---- view ---------------------------------------------------------------------

void ZBTopicsController::loadView() {
    ListScreenFrame::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().background);
    const ui::Rect frame(0, 0, root->bounds().size.width, root->bounds().size.height);
    const int tags[3] = {kNormalTableTag, kStickyTableTag, kAnnouncementsTableTag};
    for (const auto& list : listTabs()) {
        // Sized by orientation when the screen appears and turns.
        list->table = addListTable(tags[list->kind], list->kind != subTab_);
        list->table->setFrame(frame);
        std::vector<std::string> titles{"Topics", "Stickies"};
        if (showsAnnouncements_) titles.push_back("Announce");
        addSubTabBar(*list, titles, subTab_);
        addRefreshHeader(*list, frame.size.width);
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
    UpdatenormalLoadMoreView();
}

void ZBTopicsController::restoreFromCache() {
    const std::string forum = this->forum().url;
    core::Settings& settings = core::Settings::shared();
    needPrepareCells_ = false;
    for (int i = 0; i < 3; ++i) {
        const TopicList which = TopicList(i);
        core::Value cached = cachedTopicList(which, forumID_, forum);
        if (!cached.isArray()) {
            (void)loader(which).restore(core::Value(), false);
            if (which == TopicList::Normal) loader(which).setPage(0);
            continue;
        }
        // A list is fetched again at its first showing in a run, and when
        // another screen marked it stale.
        bool fresh = settings.boolForKey(topicForceRefreshKey(which, forumID_, forum));
        const char* stale = topicListKeys(which).staleKey;
        if (*stale && settings.boolForKey(stale)) {
            fresh = false;
            settings.set(stale, core::Value(false));
        }
        if (loader(which).restore(std::move(cached), fresh)) needPrepareCells_ = true;
        if (which == TopicList::Normal)
            loader(which).setPage(storednumbers::count(
                ZBCacheManager::sharedInstance().LoadForumInfoKeyKeyForumID(forum, kTopicCounterKey,
                                                                            core::Value(forumID_)),
                0));
    }
    if (settings.boolForKey(kPostNewTopicResultKey)) loader(TopicList::Normal).setLoaded(false);
}

void ZBTopicsController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    restoreFromCache();
    for (shell::ZBTableView* t : frameTables()) t->setFrame(tablesFrame());
    if (loader(TopicList(subTab_)).isLoaded())
        setRightButton();
    else
        setBusyButton();
    UpdateLandScapeMode();
}

void ZBTopicsController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    recordForumPageView();
    if (!loader(TopicList(subTab_)).isLoaded()) {
        // The fresh list no longer holds a topic deleted from its thread page.
        core::Settings::shared().set("DeleteBgRefresh", core::Value(false));
        refreshContent();
        return;
    }
    if (!needPrepareCells_ && core::Settings::shared().boolForKey("DeleteBgRefresh")) {
        // The topic opened last was deleted from its thread page.
        core::Settings::shared().set("DeleteBgRefresh", core::Value(false));
        view()->setUserInteractionEnabled(false);
        reprepareTableData(kTopicRemoved);
        view()->setUserInteractionEnabled(true);
    }
    if (needPrepareCells_) {
        needPrepareCells_ = false;
        showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish("Processing..."));
        setBusyButton();
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Lets the label show before the cells of the restored lists are built.
        core::MainQueue::shared().post(
            [weak] {
                shell::onMainWhileAlive<ZBTopicsController>(weak, [](ZBTopicsController& s) {
                    for (const auto& list : s.listTabs())
                        if (!list->loader.rowsBuilt()) s.PrepareCells(listOf(*list));
                    hideActivityLabel(s);
                    s.setRightButton();
                    s.EmptyCheckOnMain();
                    s.reloadTableData();
                });
            },
            weak);
    }
}

void ZBTopicsController::viewDidDisappear(bool animated) {
    ListScreenFrame::viewDidDisappear(animated);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(getThreadCounter())), kTopicCounterKey, this->forum(), core::Value(forumID_)));
}

void ZBTopicsController::setRightButton() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (rightButtonOpensSheet()) {
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
                shell::onMainWhileAlive<ZBTopicsController>(weak, [](ZBTopicsController& s) { s.presentSheet(); });
            }));
    } else {
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
                shell::onMainWhileAlive<ZBTopicsController>(weak, [](ZBTopicsController& s) { s.refreshContent(); });
            }));
    }
}

void ZBTopicsController::recordForumPageView() const {
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/forum/" + forumID_);
}

void ZBTopicsController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

void ZBTopicsController::setTablesEnabled(bool enabled) {
    if (enabled)
        endLoadingUI();
    else
        beginLoadingUI();
}

void ZBTopicsController::reloadTableData() {
    if (subTab_ < 0 || subTab_ > 2) return;
    if (auto* t = table(TopicList(subTab_))) t->reloadData();
    if (subTab_ == 0) UpdatenormalLoadMoreView();
}

// ---- loading ---------------------------------------------------------------------

void ZBTopicsController::resetLoadedFlags() { markListsUnloaded(); }

void ZBTopicsController::refreshContent() {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    if (loader(which).isLoading()) return;
    setBusyButton();
    std::string text;
    if (which == TopicList::Normal) {
        loader(which).setPage(0);
        text = core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."), {core::Value(strTitle_)});
    } else {
        text = NSStringZubrik::ZBdisplayInEnglish(which == TopicList::Sticky ? "Loading\nSticky Topics..."
                                                                              : "Loading\nAnnouncements...");
    }
    loader(which).setLoaded(false);
    showActivityLabel(*this, text);
    startLoading(which);
}

bool ZBTopicsController::loadMoreTopics() {
    lists::ListLoader& normal = loader(TopicList::Normal);
    if (subTab_ != 0 || normal.isLoading()) return false;
    const int64_t total = cachedTopicTotal(forumID_, this->forum().url);
    if (!hasMoreTopicPages(topicsPerPage(), normal.page(), total)) return false;
    normal.setPage(normal.page() + 1);
    normal.setLoaded(false);
    setBusyButton();
    showActivityLabel(*this,
                      core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."), {core::Value(strTitle_)}));
    if (auto* footer = loadMoreView())
        footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                 int64_t(normal.count()), normal.total());
    startLoading(TopicList::Normal);
    return true;
}

void ZBTopicsController::startLoading(TopicList which) {
    lists::ListLoader& list = loader(which);
    // One load of a list at a time: the flag is claimed in one step.
    if (!list.claim()) return;
    core::Settings& settings = core::Settings::shared();
    bool needFetch = !list.isLoaded();
    if (settings.boolForKey(kNeedRefreshTopicsKey)) {
        settings.set(kNeedRefreshTopicsKey, core::Value(false));
        needFetch = true;
    }
    setTablesEnabled(false);
    if (!needFetch) {
        TopicFetch none;
        none.list = which;
        none.page = getThreadCounter();
        none.topics = core::Value();  // nothing fetched: the list stays
        fetchFinished(std::move(none));
        return;
    }
    const std::string forumID = forumID_;
    const ForumRef forum = this->forum();
    const int64_t page = which == TopicList::Normal ? getThreadCounter() : 0;
    std::optional<core::Error> refused = list.fetch(
        *this,
        [which, forumID, forum, page] {
            return fetchTopicList(which, forumID, forum, page, std::string("1"));
        },
        [](ZBTopicsController& s, TopicFetch fetch) {
            if (fetch.error)
                ZBDataManager::handleErrorAlertErrErrTitleOperation(
                    s.shared_from_this(), *fetch.error, NSStringZubrik::ZBdisplayInEnglish("Topic Error"), 1);
            s.fetchFinished(std::move(fetch));
        },
        "get_topic");
    if (refused) {
        TopicFetch failed;
        failed.list = which;
        failed.page = page;
        failed.error = refused;
        fetchFinished(std::move(failed));
    }
}

void ZBTopicsController::fetchFinished(TopicFetch fetch) {
    ListTab& list = topics(fetch.list);
    lists::ListLoader& loader = list.loader;
    if (fetch.error) {
        if (fetch.list == TopicList::Normal) loader.stepBackFrom(fetch.page);
    } else if (fetch.topics.isArray()) {
        if (fetch.subscribed) isSubscribed_ = *fetch.subscribed;
        if (fetch.list == TopicList::Normal) loader.setTotal(fetch.hasTotal ? fetch.total : 0);
        if (fetch.list == TopicList::Normal && fetch.page > 0) {
            // A later page adds only the topics not held yet, and their rows.
            PrepareCells(fetch.list, loader.appendNewRecords(fetch.topics, "topic_id"));
        } else {
            loader.takePage(fetch.topics, true);
            PrepareCells(fetch.list);
        }
        if (list.refresh) list.refresh->refreshLastUpdatedDate();
    }
    if (fetch.list == TopicList::Normal) core::Settings::shared().set(kPostNewTopicResultKey, core::Value(false));
    loader.finish(fetch.error.has_value());
    if (list.refresh && list.refresh->isLoading() && list.table)
        list.refresh->refreshScrollViewDataSourceDidFinishLoading(*list.table);
    EmptyCheckOnMain();
    reloadTableData();
    hideActivityLabel(*this);
    setTablesEnabled(true);
    setRightButton();
}

void ZBTopicsController::PrepareCells(TopicList which) {
    lists::ListLoader& list = loader(which);
    TopicCellOptions options = currentTopicCellOptions(curW(), forum().url, iconLoader_);
    list.setRows(makeTopicCells(list.records(), options));
    rememberAuthorNames(list.records(), forum().url);
}

void ZBTopicsController::PrepareCells(TopicList which, const core::Value& added) {
    TopicCellOptions options = currentTopicCellOptions(curW(), forum().url, iconLoader_);
    loader(which).addRows(added, [&options](const core::Value& records) {
        rememberAuthorNames(records, options.forumURL);
        return makeTopicCells(records, options);
    });
}

void ZBTopicsController::EmptyCheckOnMain() {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    shell::ZBTableView* t = table(which);
    if (!t) return;
    if (!isTabEmpty(which)) {
        emptyView_.clear(*t);
        return;
    }
    const bool failed = loader(which).hasFailed();
    const std::string text =
        NSStringZubrik::ZBdisplayInEnglish(failed ? lists::kListLoadFailedText : kTopicsEmptyTexts[subTab_]);
    emptyView_.show(*t, text, !failed, metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
}

void ZBTopicsController::UpdatenormalLoadMoreView() {
    const int64_t total = cachedTopicTotal(forumID_, this->forum().url);
    ListTab& normal = topics(TopicList::Normal);
    shell::replaceLoadMoreFooter(normal.footer, normal.table.get(),
                                 hasMoreTopicPages(topicsPerPage(), normal.loader.page(), total), metrics_, curW(), NSStringZubrik::ZBdisplayInEnglish("Topics"),
                                 int64_t(normal.loader.count()), total);
}

// ---- tables ----------------------------------------------------------------------

int ZBTopicsController::topicSection(TopicList) const { return 0; }

bool ZBTopicsController::isTabEmpty(TopicList which) const { return loader(which).records().empty(); }

int ZBTopicsController::topicRowCount(const ListTab& list) {
    return list.loader.rowsBuilt() ? int(list.loader.rows().size()) : 0;
}

int ZBTopicsController::rowCount(ListTab& list, int section) {
    const int rows = showSections(*list.table, topicRowCount(list));
    return section == topicSection(listOf(list)) ? rows : 0;
}

std::string ZBTopicsController::headerText(TopicList which) const {
    const size_t n = size_t(which);
    const lists::ListLoader& list = loader(which);
    static const char* const kPlain[3] = {"Topics", "Sticky Topics", "Announcements"};
    static const char* const kCounted[3] = {"Topics (%@ of %@)", "Sticky Topics (%@ of %@)",
                                            "Announcements (%@ of %@)"};
    // Nothing is known of a list not loaded yet or whose load failed before
    // anything was listed: no count beside it.
    if (!list.isLoaded() || list.hasFailed()) return NSStringZubrik::ZBdisplayInEnglish(kPlain[n]);
    const int64_t count = int64_t(list.records().size());
    // A forum that counts fewer topics than it sent still shows what is held.
    const int64_t total =
        which == TopicList::Normal ? std::max(count, cachedTopicTotal(forumID_, this->forum().url)) : count;
    return core::format(NSStringZubrik::ZBdisplayInEnglish(kCounted[n]),
                        {core::Value(topicsGroupedNumber(count)), core::Value(topicsGroupedNumber(total))});
}

std::shared_ptr<ui::View> ZBTopicsController::headerView(ListTab& list, int) {
    return makeSectionHeader(headerText(listOf(list)), list.table->bounds().size.width);
}

void ZBTopicsController::rowTapped(ListTab& list, const ui::IndexPath& indexPath) {
    if (list.kind == subTab_) openTopicAtRow(indexPath.row);
}

void ZBTopicsController::openTopicAtRow(int row) {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    core::Value& list = loader(which).records();
    if (row < 0 || size_t(row) >= list.size()) return;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    // Announcements, sticky topics, or normal topics at the first unread post
    // when the forum can go there.
    int64_t type = 0;
    if (which == TopicList::Announcements)
        type = 4;
    else if (which == TopicList::Sticky)
        type = 3;
    else if (ZBCacheManager::sharedInstance()
                 .LoadForumConfigValueForumURL("plugin_gotoUnread", this->forum().url)
                 .boolValue())
        type = 2;
    // An unread topic is read once opened; its thread is fetched fresh.
    const bool wasUnread = records::TopicRecord(list[size_t(row)]).hasNewPost();
    if (wasUnread) {
        core::Value record = list[size_t(row)];
        record.set("new_post", core::Value("0"));
        list.setAt(size_t(row), std::move(record));
        if (loader(which).rowsBuilt()) PrepareCells(which);
        saveList(which);
        reloadTableData();
    }
    core::Value dict = list[size_t(row)];
    if (!dict.has("forum_id")) dict.set("forum_id", core::Value(forumID_));
    if (!dict.has("forum_name")) dict.set("forum_name", core::Value(strTitle_));
    UINavigationControllerZubrik::openThread(*nav, UINavigationControllerZubrik::ThreadRequest{dict, type, wasUnread, false});
    moderationTopicIndex_ = row;
}

// ---- scrolling ----------------------------------------------------------------------

double ZBTopicsController::loadMoreOffset(bool portrait, bool tablet, bool tallPhone, bool loggedIn) {
    using Device = shell::ListMetrics::Device;
    const Device device = tablet ? Device::Tablet : tallPhone ? Device::TallPhone : Device::Phone;
    return topicListMetrics(loggedIn).loadMoreThreshold(0, portrait, device);
}

std::optional<shell::PullGesture::LoadMore> ZBTopicsController::pullMore(ListTab& list) {
    if (listOf(list) != TopicList::Normal) return std::nullopt;
    return shell::PullGesture::LoadMore{list.footer.get(), int64_t(list.loader.count()), list.loader.total()};
}

// ---- tabs ----------------------------------------------------------------------------

void ZBTopicsController::tabBarTabSelected(KXTabBar&, int index) {
    if (index == selectedTabIndex_) return;
    recordForumPageView();
    selectedTabIndex_ = index;
    if (index < 0 || index > 2) return;
    subTab_ = index;
    setSelectedTabBarIndex(index);
    if (loader(TopicList(index)).isLoaded() && !loader(TopicList(index)).records().empty()) {
        reloadTableData();
        setRightButton();
    } else {
        refreshContent();
    }
}

void ZBTopicsController::setSelectedTabBarIndex(int index) {
    if (index < 0 || index > 2) return;
    selectedTabIndex_ = index;
    subTab_ = index;
    showOnly(topics(TopicList(index)), index);
}

}  // namespace forums
