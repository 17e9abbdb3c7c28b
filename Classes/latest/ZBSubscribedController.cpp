#include "latest/ZBSubscribedController.h"

#include <algorithm>

#include "cells/ForumRows.h"
#include "cells/ForumTree.h"
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "latest/LatestLists.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/UIImageZubrik.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/Subscriptions.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/UsageLogFacts.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace latest {

namespace {

std::string favText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

void favoritesOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBSubscribedController&)> fn) {
    shell::onMainWhileAlive<ZBSubscribedController>(weak, std::move(fn));
}

std::optional<std::string> modesOf(const core::Value& offer) {
    if (!offer.isString() || offer.str().empty()) return std::nullopt;
    return offer.str();
}
std::optional<std::string> topicModes() { return modesOf(ZBDataManager::topicSubscriptionModes()); }
std::optional<std::string> forumModes() { return modesOf(ZBDataManager::forumSubscriptionModes()); }

std::string topicsMark(const std::string& forumURL) { return "forceRefreshedSubscribed:" + forumURL; }
std::string forumsMark(const std::string& forumURL) { return "forceRefreshedSubscribedForums:" + forumURL; }
std::string localListKey(const std::string& forumURL) { return "VTRL_userLocalSubscribedForums:" + forumURL; }

// The name of a subscription's current mode ("" for none or an unknown one).
std::string currentModeName(const core::Value& record) {
    if (!record.has("subscribe_mode")) return {};
    return shell::modeTitle(record["subscribe_mode"].integerValue());
}

// A row's notification-mode picture, in the row's bottom-left corner; the
// dump names its mode.
class ModePictureView : public ui::ImageView {
public:
    ModePictureView(const gfx::Image& image, std::string name) : ui::ImageView(image), name_(std::move(name)) {}
    std::string describe() const override { return ui::ImageView::describe() + " mode=" + name_; }

private:
    std::string name_;
};

void addModePicture(ui::TableViewCell& cell, const std::string& picture, double rowHeight) {
    const gfx::Image image = UIImageZubrik::getImageWithFileNameAndExtention(picture, "png");
    auto view = std::make_shared<ModePictureView>(image, picture);
    const gfx::Size size = image.size();
    view->setFrame(ui::Rect(0, rowHeight - size.height, size.width, size.height));
    view->setTag(ZBSubscribedController::kModePictureTag);
    cell.contentView().addSubview(view);
}

// Puts the record's mode picture on its row; a row that makes its views when
// shown makes the picture with them.
void withModePicture(ui::TableViewCell& cell, const core::Value& record, double rowHeight) {
    const std::string picture = modePictureName(record["subscribe_mode"]);
    if (picture.empty()) return;
    if (!cell.hasPartsMaker()) {
        addModePicture(cell, picture, rowHeight);
        return;
    }
    cell.setPartsMaker([make = cell.partsMaker(), picture, rowHeight](ui::TableViewCell& c) {
        make(c);
        addModePicture(c, picture, rowHeight);
    });
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBSubscribedController> ZBSubscribedController::create() {
    auto screen = std::make_shared<ZBSubscribedController>();
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    screen->observe();
    screen->observeModerationResults();
    return screen;
}

ZBSubscribedController::ZBSubscribedController() : ListScreenFrame("ZBSubscribedController", "Favorites") {
    flags_ = SubscribedFlags::of(this->forum().url);
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag};
}

ZBSubscribedController::~ZBSubscribedController() { detachTables(frameTables()); }

void ZBSubscribedController::observe() { observeNotices(); }

shell::ZBTableView* ZBSubscribedController::table(FavoritesTab tab) const {
    return tab == FavoritesTab::Topics ? topicsTable_.get() : forumsTable_.get();
}

KXTabBar* ZBSubscribedController::tabBar(FavoritesTab tab) const {
    return tab == FavoritesTab::Topics ? topicsBar_.get() : forumsBar_.get();
}

// ---- view ---------------------------------------------------------------------------

void ZBSubscribedController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    topicsTable_ = addListTable(kTopicsTableTag, false);
    forumsTable_ = addListTable(kForumsTableTag, true);
    rebuildTabBar(FavoritesTab::Topics);
    rebuildTabBar(FavoritesTab::Forums);
    topicRefresh_ = shell::addRefreshHeader(*topicsTable_, metrics_, curW());
    forumRefresh_ = shell::addRefreshHeader(*forumsTable_, metrics_, curW());
    updateLoadMoreView();
    UIViewControllerZubrik::SetTitleViewWidth(*this, favText("Favorites"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBSubscribedController::rebuildTabBar(FavoritesTab tab) {
    shell::ZBTableView* t = table(tab);
    if (!t || !flags_.subTabs) return;  // below API level 3: the topics alone
    std::shared_ptr<KXTabBar>& bar = tab == FavoritesTab::Topics ? topicsBar_ : forumsBar_;
    if (bar) return;
    bar = std::make_shared<KXTabBar>(metrics_.tabBarFrame(curW()));
    bar->setType(1);
    bar->setTabItems({KXTabItem::itemWithTitle(favText("Topics")), KXTabItem::itemWithTitle(favText("Forums"))});
    bar->setSelectedTabIndex(tab == FavoritesTab::Topics ? 0 : 1);
    bar->setDelegate(std::dynamic_pointer_cast<ZBSubscribedController>(shared_from_this()));
    t->setTableHeaderView(bar);
}

std::vector<shell::ZBTableView*> ZBSubscribedController::frameTables() const {
    std::vector<shell::ZBTableView*> out;
    for (const auto& t : {topicsTable_, forumsTable_})
        if (t) out.push_back(t.get());
    return out;
}

void ZBSubscribedController::layoutForOrientation() {
    if (topicsTable_) layoutListTable(*topicsTable_, topicsBar_, topicRefresh_.get());
    if (forumsTable_) layoutListTable(*forumsTable_, forumsBar_, forumRefresh_.get());
    // A row's frames follow the width.
    if (topicsPrepared_) PrepareCells(FavoritesTab::Topics);
    if (forumsPrepared_) PrepareCells(FavoritesTab::Forums);
    postReload();
    updateLoadMoreView();
    UIViewControllerZubrik::SetTitleViewWidth(*this, favText("Favorites"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBSubscribedController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

void ZBSubscribedController::setRightButton() {
    if (topicsLoading_.load() || forumsLoading_.load() || changing_) {
        setBusyButton();
        return;
    }
    if (!flags_.massSubscribe) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock())) s->massSubscribe();
    });
    item->setTitle(favText("Bulk"));
    item->setEnabled(bulkButtonEnabled(sType_, groups_.size(), forums_.size(), flags_.disableSubscribeForum));
    navigationItem().setRightBarButtonItem(item);
}

// ---- appearing ---------------------------------------------------------------------

void ZBSubscribedController::restoreFromCache() {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    if (!topicsLoaded_ && !topicsLoading_.load()) {
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, kTopicsKey, core::Value());
        if (cached.isArray()) {
            groups_ = std::move(cached);
            topicCells_.clear();
            topicsPrepared_ = false;
            topicsLoaded_ = true;
            needPrepareCells_ = true;
            unread_ = cache.LoadForumInfoKeyKeyForumID(forum, "connection_forumSubscribedThreadUnreadCount", {})
                          .integerValue();
            // What was held is not restored: the next page asked is the first.
            counters_.loaded = 0;
            counters_.total =
                cache.LoadForumInfoKeyKeyForumID(forum, "totalSubscribedTopicsCountKey", {}).integerValue();
        }
    }
    if (!forumsLoaded_ && !forumsLoading_.load()) {
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, kForumsKey, core::Value());
        if (cached.isArray()) {
            forums_ = std::move(cached);
            forumCells_.clear();
            forumsPrepared_ = false;
            forumsLoaded_ = true;
            needPrepareCells_ = true;
        }
    }
    // Fetched again at the first showing in a run, and after a subscription
    // changed anywhere.
    if (topicsLoaded_ && (!lists::hasForceRefreshed(topicsMark(forum)) || settings.boolForKey("BookmarkBgRefresh"))) {
        topicsLoaded_ = false;
        settings.set("BookmarkBgRefresh", core::Value(false));
    }
    if (forumsLoaded_ && (!lists::hasForceRefreshed(forumsMark(forum)) || settings.boolForKey("BookmarkBgRefreshForums"))) {
        forumsLoaded_ = false;
        settings.set("BookmarkBgRefreshForums", core::Value(false));
    }
}

void ZBSubscribedController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    needPrepareCells_ = false;
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    restoreFromCache();
    rebuildTabBar(FavoritesTab::Topics);
    rebuildTabBar(FavoritesTab::Forums);
    if (!initialized_) {
        initialized_ = true;
        const std::optional<int64_t> saved = lists::loadSavedSubTab(kSubTabKey, this->forum().url);
        if (saved && *saved != 0 && forumsBar_)
            tabBarTabSelected(*forumsBar_, 1);
        else
            setSelectedTabBarIndex(FavoritesTab::Topics);
    }
    for (const auto& t : {topicsTable_, forumsTable_})
        if (t) t->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

void ZBSubscribedController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (ui::TabBarController* tabs = tabBarController(); tabs && tabs->selectedIndex() <= 3) {
        navigationItem().setLeftBarButtonItem(
            shell::iconBarItem("mainMenu", favText("Menu"), [weak](ui::BarButtonItem&) {
                if (auto s = weak.lock()) shell::AppDelegate::backToForumDir(*s);
            }));
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/favorites/forums");
    const bool loaded = sType_ == FavoritesTab::Topics ? topicsLoaded_ : forumsLoaded_;
    if (!loaded) {
        refreshContent();
        return;
    }
    if (needPrepareCells_) {
        needPrepareCells_ = false;
        setBusyButton();
        postShowLabel(favText("Processing..."));
        // Lets the label show before the rows of the restored lists are built.
        core::MainQueue::shared().post(
            [weak] { favoritesOnMain(weak, [](ZBSubscribedController& s) { s.buildRowsOfRestoredLists(); }); }, weak);
        return;
    }
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("DeleteBgRefresh")) {
        // The topic opened last was deleted or moved from its thread page.
        settings.set("DeleteBgRefresh", core::Value(false));
        const TopicPlace place{size_t(moderationSection_), size_t(moderationRow_)};
        if (topicAt(groups_, place)) dropTopicAt(place);
    }
    setRightButton();
    updateLoadMoreView();
}

void ZBSubscribedController::viewWillDisappear(bool animated) {
    ListScreenFrame::viewWillDisappear(animated);
    postHideLabel();
}

void ZBSubscribedController::buildRowsOfRestoredLists() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    if (topicsLoaded_ && !topicsPrepared_) {
        lists::setForceRefreshed(topicsMark(forum.url));
        setUnreadCount(unread_);
        PrepareCells(FavoritesTab::Topics);
    }
    if (forumsLoaded_ && !forumsPrepared_) {
        lists::setForceRefreshed(forumsMark(forum.url));
        PrepareCells(FavoritesTab::Forums);
    }
    reloadShownTable();
    checkSubscribedCounter();
    postHideLabel();
    setRightButton();
}

// ---- loading -----------------------------------------------------------------------

void ZBSubscribedController::resetLoadedFlags() {
    topicsLoaded_ = false;
    forumsLoaded_ = false;
}

void ZBSubscribedController::refreshContent() {
    if (sType_ == FavoritesTab::Topics) {
        if (topicsLoading_.load()) return;
        topicsLoaded_ = false;
        counters_ = SubscribedCounters{};
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Topics"))}));
        startTopicsLoad(0);
    } else {
        if (forumsLoading_.load()) return;
        forumsLoaded_ = false;
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Forums"))}));
        startForumsLoad();
    }
    setRightButton();
}

bool ZBSubscribedController::loadMore(bool withLabel) {
    // After a restore nothing says where the held topics end: a pull reloads.
    if (sType_ != FavoritesTab::Topics || topicsLoading_.load() || counters_.loaded == 0 ||
        !hasMoreSubscribed(flags_.paged, counters_))
        return false;
    if (withLabel)
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Topics"))}));
    if (footer_)
        footer_->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading, counters_.loaded,
                                                  counters_.total);
    startTopicsLoad(counters_.loaded);
    setRightButton();
    return true;
}

void ZBSubscribedController::startTopicsLoad(int64_t from) {
    const ForumRef forum = ForumRef::of(this->forum().url);
    (void)loadPage(
        *this, topicsLoading_, forum, "get_subscribed_topic", subscribedPageParams(flags_.paged, from),
        [forum, from](ZBSubscribedController& s, core::Result<core::Value> answer) {
            s.topicsArrived(forum, from, std::move(answer));
        },
        "get_subscribed_topic");
}

void ZBSubscribedController::topicsArrived(const ForumRef& forum, int64_t askedFrom,
                                           core::Result<core::Value> answer) {
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), favText("Topic Error"),
                                                            1);
    } else if (const SubscribedPage page = readSubscribedPage(answer.value()); page.usable) {
        if (askedFrom == 0) groups_ = core::Value::array();
        countSubscribedPage(counters_, page, askedFrom);
        const size_t from = addSortedForumTopics(groups_, page.topics, false, ShellState::currentForumName());
        topicsLoaded_ = true;
        lists::setForceRefreshed(topicsMark(forum.url));
        saveTopicsPage(forum, askedFrom == 0, from);
        setUnreadCount(unreadCount(groups_));
        saveTopicCounters(forum);
        if (topicRefresh_) topicRefresh_->refreshLastUpdatedDate();
        PrepareCells(FavoritesTab::Topics);
    }
    logUserSubs();
    if (topicRefresh_ && topicRefresh_->isLoading() && topicsTable_)
        topicRefresh_->refreshScrollViewDataSourceDidFinishLoading(*topicsTable_);
    topicsLoading_.store(false);
    endLoadingUI();
    updateLoadMoreView();
    checkSubscribedCounter();
    reloadShownTable();
    postHideLabel();
    setRightButton();
}

void ZBSubscribedController::logUserSubs() const {
    core::Settings& settings = core::Settings::shared();
    const std::string url = this->forum().url;
    const shell::UsageLogFacts who = shell::usageLogFacts(url);
    SubscribedLogInput in;
    in.forumPushes = settings.boolForKey(ZBKey(kZBForumsPushNotificationKey, url));
    in.notificationsOn = settings.boolForKey("NotificationAllNotificationsKey");
    in.forumHasForumModes = forumModes().has_value();
    in.directoryID = who.directoryID;
    in.uid = who.uid;
    // The directory service's own worker sends it; nothing of the screen is kept.
    if (const std::optional<core::Value> objects = subscribedTopicsLog(groups_, in))
        ZBDirManager().logUserSubsWithObjects(*objects);
}

void ZBSubscribedController::startForumsLoad() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    (void)loadPage(
        *this, forumsLoading_, forum, "get_subscribed_forum", std::vector<core::Value>{},
        [forum](ZBSubscribedController& s, core::Result<core::Value> answer) {
            s.forumsArrived(forum, std::move(answer));
        },
        "get_subscribed_forum");
}

void ZBSubscribedController::forumsArrived(const ForumRef& forum, core::Result<core::Value> answer) {
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), favText("Topic Error"),
                                                            1);
    } else if (answer.value().isDict()) {
        // The forums kept on the device show whether or not the forum
        // offers forum subscriptions.
        forums_ = subscribedForumList(core::Settings::shared().valueForKey(localListKey(forum.url)),
                                      answer.value()["forums"]);
        forumsLoaded_ = true;
        lists::setForceRefreshed(forumsMark(forum.url));
        saveForums(forum);
        if (forumRefresh_) forumRefresh_->refreshLastUpdatedDate();
        PrepareCells(FavoritesTab::Forums);
    }
    if (forumRefresh_ && forumRefresh_->isLoading() && forumsTable_)
        forumRefresh_->refreshScrollViewDataSourceDidFinishLoading(*forumsTable_);
    forumsLoading_.store(false);
    endLoadingUI();
    checkSubscribedCounter();
    reloadShownTable();
    postHideLabel();
    setRightButton();
}

void ZBSubscribedController::saveTopics(const ForumRef& forum) const {
    // On the main thread, in order with the pages written: a whole list
    // written late would empty a page stored after it.
    ZBCacheManager::noteWrite(
        ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(groups_, forum, kTopicsKey, core::Value()));
}

void ZBSubscribedController::saveTopicsPage(const ForumRef& forum, bool first, size_t from) {
    storeGroupsPage(groups_, from, first, storedPages_, forum, kTopicsKey);
}

void ZBSubscribedController::saveForums(const ForumRef& forum) const {
    const core::Value list = forums_;
    (void)core::runInBackground(
        [list, forum] {
            ZBCacheManager::noteWrite(
                ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(list, forum, kForumsKey, core::Value()));
        },
        "favorites-save");
}

void ZBSubscribedController::saveTopicCounters(const ForumRef& forum) const {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(counters_.total)), "totalSubscribedTopicsCountKey", forum, core::Value()));
}

void ZBSubscribedController::setUnreadCount(int64_t count) {
    unread_ = std::max<int64_t>(0, count);
    tabBarItem().setBadgeValue(unread_ >= 1 ? std::optional<std::string>(std::to_string(unread_)) : std::nullopt);
    const ForumRef forum = ForumRef::of(this->forum().url);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    for (const char* key : {"connection_forumSubscribedThreadUnreadCount", "connection_forumUnreadSubscribedNum"})
        ZBCacheManager::noteWrite(
            cache.SaveForumInfoKeyKeyForumURLForumID(core::Value(std::to_string(unread_)), key, forum, core::Value()));
}

// ---- rows --------------------------------------------------------------------------

forums::TopicCellOptions ZBSubscribedController::rowOptions() const {
    forums::TopicCellOptions options = forums::currentTopicCellOptions(curW(), forum().url);
    options.iconLoader = iconLoader_;
    // Every row is a subscription: its corner shows the notification mode.
    options.subscribedMark = false;
    return options;
}

std::shared_ptr<ui::TableViewCell> ZBSubscribedController::topicRow(const core::Value& topic) const {
    auto cell = forums::makeTopicCell(topic, rowOptions());
    // Every subscription has its sheet.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    withModePicture(*cell, topic, forums::kTopicRowHeight);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBSubscribedController::forumRow(const core::Value& record) const {
    forums::ForumRowOptions options;
    options.width = curW();
    options.showSubscribed = false;
    options.iconLoader = iconLoader_;
    auto cell = forums::makeForumRow(record, options);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    withModePicture(*cell, record, forums::kForumRowHeight);
    return cell;
}

void ZBSubscribedController::PrepareCells(FavoritesTab tab) {
    if (tab == FavoritesTab::Topics) {
        topicCells_.clear();
        for (const core::Value& group : groups_.items()) {
            Cells rows;
            for (const core::Value& topic : groupTopics(group).items()) rows.push_back(topicRow(topic));
            topicCells_.push_back(std::move(rows));
        }
        topicsPrepared_ = true;
    } else {
        forumCells_.clear();
        for (const core::Value& record : forums_.items()) forumCells_.push_back(forumRow(record));
        forumsPrepared_ = true;
    }
}

void ZBSubscribedController::updateLoadMoreView() {
    if (!topicsTable_) return;
    shell::replaceLoadMoreFooter(footer_, topicsTable_.get(), showsSubscribedFooter(flags_.paged, counters_), metrics_,
                                 curW(), favText("Topics"), counters_.loaded, counters_.total);
}

void ZBSubscribedController::checkSubscribedCounter() {
    shell::ZBTableView* t = table(sType_);
    if (!t) return;
    const bool topics = sType_ == FavoritesTab::Topics;
    const bool loaded = topics ? topicsLoaded_ : forumsLoaded_;
    const bool empty = topics ? groups_.empty() : forums_.empty();
    if (!loaded || !empty) {
        emptyView_.clear(*t);
    } else {
        emptyView_.show(*t, favText(topics ? "No subscribed topic" : "No subscribed forum"), true, metrics_,
                        lists::rotation::extent(isPortrait_), isPortrait_);
    }
    t->setEditing(false, false);
}

void ZBSubscribedController::reloadShownTable() {
    if (shell::ZBTableView* t = table(sType_)) t->reloadData();
    if (sType_ == FavoritesTab::Topics) updateLoadMoreView();
}

// ---- sub-tabs ------------------------------------------------------------------------

void ZBSubscribedController::tabBarTabSelected(KXTabBar&, int index) {
    lists::saveSubTab(kSubTabKey, this->forum().url, index);
    if (index == selectedTabIndex_) {
        setRightButton();
        return;
    }
    if (index != 0 && index != 1) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/favorites/" +
                                    (index == 0 ? "topics" : "forums"));
    selectedTabIndex_ = index;
    sType_ = index == 1 ? FavoritesTab::Forums : FavoritesTab::Topics;
    setSelectedTabBarIndex(sType_);
    setRightButton();
    const bool topics = sType_ == FavoritesTab::Topics;
    const bool loaded = topics ? topicsLoaded_ : forumsLoaded_;
    const bool empty = topics ? groups_.empty() : forums_.empty();
    const bool prepared = topics ? topicsPrepared_ : forumsPrepared_;
    if (!loaded || empty) {
        refreshContent();
    } else if (prepared) {
        reloadShownTable();
        checkSubscribedCounter();
    } else {
        setBusyButton();
        postShowLabel(favText("Processing..."));
        needPrepareCells_ = false;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        core::MainQueue::shared().post(
            [weak] { favoritesOnMain(weak, [](ZBSubscribedController& s) { s.buildRowsOfRestoredLists(); }); }, weak);
    }
}

void ZBSubscribedController::setSelectedTabBarIndex(FavoritesTab tab) {
    if (topicsTable_) topicsTable_->setHidden(tab != FavoritesTab::Topics);
    if (forumsTable_) forumsTable_->setHidden(tab != FavoritesTab::Forums);
    const int index = tab == FavoritesTab::Topics ? 0 : 1;
    if (KXTabBar* bar = tabBar(tab); bar && bar->selectedTabIndex() != index) bar->setSelectedTabIndex(index);
}

// ---- tables --------------------------------------------------------------------------

int ZBSubscribedController::numberOfSectionsInTableView(ui::TableView& tableView) {
    int sections = 0;
    if (&tableView == topicsTable_.get() && topicsPrepared_) sections = int(topicCells_.size());
    if (&tableView == forumsTable_.get() && forumsPrepared_) sections = forumCells_.empty() ? 0 : 1;
    return showSections(tableView, sections);
}

int ZBSubscribedController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    if (section < 0) return 0;
    if (&tableView == topicsTable_.get())
        return topicsPrepared_ && size_t(section) < topicCells_.size() ? int(topicCells_[size_t(section)].size()) : 0;
    if (&tableView == forumsTable_.get()) return forumsPrepared_ && section == 0 ? int(forumCells_.size()) : 0;
    return 0;
}

std::shared_ptr<ui::TableViewCell> ZBSubscribedController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (indexPath.section >= 0 && indexPath.row >= 0) {
        const size_t section = size_t(indexPath.section), row = size_t(indexPath.row);
        if (&tableView == topicsTable_.get() && topicsPrepared_ && section < topicCells_.size() &&
            row < topicCells_[section].size())
            return topicCells_[section][row];
        if (&tableView == forumsTable_.get() && forumsPrepared_ && section == 0 && row < forumCells_.size())
            return forumCells_[row];
    }
    return std::make_shared<ui::TableViewCell>();
}

double ZBSubscribedController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath&) {
    return &tableView == forumsTable_.get() ? forums::kForumRowHeight : forums::kTopicRowHeight;
}

double ZBSubscribedController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return forums::kSectionHeaderHeight;
}

std::shared_ptr<ui::View> ZBSubscribedController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                  int section) {
    std::string text;
    if (&tableView == forumsTable_.get())
        text = core::format("@ %@", {core::Value(ShellState::currentForumName())});
    else if (section >= 0 && size_t(section) < groups_.size())
        text = core::format("@ %@", {core::Value(groupName(groups_[size_t(section)]))});
    return forums::makeSectionHeader(text, tableView.bounds().size.width);
}

void ZBSubscribedController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                              const ui::IndexPath& indexPath) {
    if (&tableView != table(sType_)) return;
    openRow(indexPath.section, indexPath.row);
}

void ZBSubscribedController::openRow(int section, int row) {
    if (section < 0 || row < 0) return;
    if (sType_ == FavoritesTab::Forums) {
        if (section != 0 || size_t(row) >= forums_.size()) return;
        core::Value node = forums_[size_t(row)];
        // The forum index's node, with its children, when its tree is held.
        const core::Value tree = ZBCacheManager::sharedInstance().LoadForumArrayLongTermKeyForumID(
            this->forum().url, forums::kForumArrayKey, core::Value("-1"));
        if (auto found = forumNodeWithID(tree, node["forum_id"].integerValue())) node = *found;
        shell::pushForumViewControllerWithDict(*this, node);
        return;
    }
    const TopicPlace place{size_t(section), size_t(row)};
    core::Value* record = topicAt(groups_, place);
    if (!record) return;
    moderationSection_ = section;
    moderationRow_ = row;
    const bool unread = (*record)["new_post"].boolValue();
    if (unread) {
        record->set("new_post", core::Value("0"));
        if (size_t(section) < topicCells_.size() && size_t(row) < topicCells_[size_t(section)].size())
            forums::restyleTopicCellAsRead(*topicCells_[size_t(section)][size_t(row)]);
        setUnreadCount(unread_ - 1);
        saveTopics(ForumRef::of(this->forum().url));
    }
    const core::Value dict = *record;
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{dict, flags_.gotoUnread ? 2 : 0, unread, false});
}

void ZBSubscribedController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath) {
    if (&tableView == topicsTable_.get() && sType_ == FavoritesTab::Topics)
        presentTopicSheet(indexPath.section, indexPath.row);
    else if (&tableView == forumsTable_.get() && sType_ == FavoritesTab::Forums && indexPath.section == 0)
        presentForumSheet(indexPath.row);
}

bool ZBSubscribedController::tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.row < 0) return false;
    if (&tableView == topicsTable_.get())
        return topicAt(groups_, TopicPlace{size_t(indexPath.section), size_t(indexPath.row)}) != nullptr;
    return &tableView == forumsTable_.get() && indexPath.section == 0 && size_t(indexPath.row) < forums_.size();
}

ui::TableViewCellEditingStyle ZBSubscribedController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                                           const ui::IndexPath&) {
    return ui::TableViewCellEditingStyle::Delete;
}

std::string ZBSubscribedController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                             const ui::IndexPath&) {
    return favText("Unsubscribe");
}

void ZBSubscribedController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                          ui::TableViewCellEditingStyle,
                                                                          const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.row < 0) return;
    if (&tableView == topicsTable_.get()) {
        if (const core::Value* record = topicAt(groups_, TopicPlace{size_t(indexPath.section), size_t(indexPath.row)}))
            unsubscribeTopic((*record)["topic_id"].stringValue());
    } else if (&tableView == forumsTable_.get() && size_t(indexPath.row) < forums_.size()) {
        unsubscribeForum(forums_[size_t(indexPath.row)]["forum_id"].stringValue());
    }
}

// ---- scrolling -----------------------------------------------------------------------

void ZBSubscribedController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    shell::ZBTableView* t = table(sType_);
    if (!t || static_cast<ui::ScrollView*>(t) != &scrollView || topicsLoading_.load() || forumsLoading_.load()) return;
    // Only the topics page.
    const bool topics = sType_ == FavoritesTab::Topics;
    std::optional<shell::PullGesture::LoadMore> loadMore;
    if (topics) loadMore = shell::PullGesture::LoadMore{footer_.get(), counters_.loaded, counters_.total};
    trackPull(scrollView, topics ? topicRefresh_.get() : forumRefresh_.get(), loadMore);
}

void ZBSubscribedController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const bool more = sType_ == FavoritesTab::Topics && hasMoreSubscribed(flags_.paged, counters_);
    switch (pull_.released(more)) {
        case shell::PullGesture::Release::Refresh:
            core::MainQueue::shared().post(
                [weak] { favoritesOnMain(weak, [](ZBSubscribedController& s) { s.refreshContent(); }); }, weak);
            break;
        case shell::PullGesture::Release::LoadMore: (void)loadMore(true); break;
        case shell::PullGesture::Release::None: break;
    }
}

// ---- sheets and alerts ---------------------------------------------------------------

void ZBSubscribedController::showAlert(const std::string& message, int tag,
                                       std::function<void(ZBSubscribedController&)> yes) {
    alert_ = std::make_shared<ui::AlertView>("", message, favText("Cancel"), std::vector<std::string>{favText("Yes")});
    alert_->setTag(tag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert_->setClickedHandler([weak, yes = std::move(yes)](ui::AlertView& shown, int index) {
        if (shown.buttonTitleAtIndex(index) != favText("Yes")) return;
        if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock())) yes(*s);
    });
    (void)alert_->show();
}

namespace {

// A sheet whose buttons run `actions` in order, then Cancel.
using SheetAction = std::function<void(ZBSubscribedController&)>;
std::shared_ptr<ui::ActionSheet> makeActionSheet(const std::string& title,
                                                 const std::vector<std::pair<std::string, SheetAction>>& items,
                                                 const std::weak_ptr<ui::ViewController>& weak) {
    auto sheet = std::make_shared<ui::ActionSheet>(title);
    std::vector<SheetAction> actions;
    for (const auto& [name, action] : items) {
        sheet->addButtonWithTitle(favText(name.c_str()));
        actions.push_back(action);
    }
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(favText("Cancel")));
    sheet->setClickedHandler([weak, actions](ui::ActionSheet& shown, int index) {
        if (index < 0 || index == shown.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock())) actions[size_t(index)](*s);
    });
    return sheet;
}

}  // namespace

void ZBSubscribedController::presentTopicSheet(int section, int row) {
    if (section < 0 || row < 0) return;
    const core::Value* found = topicAt(groups_, TopicPlace{size_t(section), size_t(row)});
    if (!found) return;
    moderationSection_ = section;
    moderationRow_ = row;
    // The answer acts on the topic the sheet was opened for, wherever it is
    // in the list by then.
    const std::string topicID = (*found)["topic_id"].stringValue();
    std::vector<std::pair<std::string, SheetAction>> items;
    const bool canModerate = moderation_ && topicCanModerate(*found);
    for (const std::string& item : topicSheetItems(topicModes().has_value(), canModerate)) {
        if (item == "Moderate")
            items.emplace_back(item, [topicID](ZBSubscribedController& s) { s.moderateTopicWithInfo(topicID); });
        else if (item == "Unsubscribe")
            items.emplace_back(item, [topicID](ZBSubscribedController& s) { s.unsubscribeTopic(topicID); });
        else if (item == "Email Notification")
            items.emplace_back(item, [topicID](ZBSubscribedController& s) { s.subscribeTopicWithInfo(topicID); });
    }
    const std::string title =
        core::format(favText("Select <%@>"), {core::Value(forums::topicText(*found, "topic_title"))});
    showSheet(makeActionSheet(title, items, weak_from_this()), kTopicSheetTag, RightButton::Kept);
}

void ZBSubscribedController::presentForumSheet(int row) {
    if (row < 0 || size_t(row) >= forums_.size()) return;
    const core::Value& record = forums_[size_t(row)];
    const std::string forumID = record["forum_id"].stringValue();
    std::vector<std::pair<std::string, SheetAction>> items;
    for (const std::string& item : forumSheetItems(forumModes().has_value(), isLocalForum(record))) {
        if (item == "Unsubscribe")
            items.emplace_back(item, [forumID](ZBSubscribedController& s) { s.unsubscribeForum(forumID); });
        else if (item == "Email Notification")
            items.emplace_back(item, [forumID](ZBSubscribedController& s) { s.subscribeForumWithInfo(forumID); });
    }
    const std::string title = core::format(favText("Select <%@>"), {core::Value(forums::forumNodeName(record))});
    showSheet(makeActionSheet(title, items, weak_from_this()), kForumSheetTag, RightButton::Kept);
}

void ZBSubscribedController::subscribeTopicWithInfo(const std::string& topicID) {
    const std::optional<std::string> modes = topicModes();
    const auto place = findTopic(groups_, topicID);
    if (!modes || !place) return;
    const core::Value& topic = *topicAt(groups_, *place);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = shell::makeNotificationModeSheet(
        core::format(favText("Change <%@> Email Notification from \"%@\" to:"),
                     {core::Value(forums::topicText(topic, "topic_title")), core::Value(currentModeName(topic))}),
        *modes, [weak, topicID](int64_t mode) {
            if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock()))
                s->changeTopicMode(topicID, mode);
        });
    showSheet(std::move(sheet), kTopicModeSheetTag, RightButton::Kept);
}

void ZBSubscribedController::subscribeForumWithInfo(const std::string& forumID) {
    const std::optional<std::string> modes = forumModes();
    const std::optional<size_t> index = forumIndex(forumID);
    if (!modes || !index) return;
    const core::Value& record = forums_[*index];
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = shell::makeNotificationModeSheet(
        core::format(favText("Change <%@> Email Notification from \"%@\" to:"),
                     {core::Value(forums::forumNodeName(record)), core::Value(currentModeName(record))}),
        *modes, [weak, forumID](int64_t mode) {
            if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock()))
                s->changeForumMode(forumID, mode);
        });
    showSheet(std::move(sheet), kForumModeSheetTag, RightButton::Kept);
}

void ZBSubscribedController::massSubscribe() {
    const bool topics = sType_ == FavoritesTab::Topics;
    std::vector<std::pair<std::string, SheetAction>> items{
        {"Email Notification",
         [topics](ZBSubscribedController& s) { topics ? s.presentMassSubscribeTopics() : s.presentMassSubscribeForums(); }},
        {"Unsubscribe All",
         [topics](ZBSubscribedController& s) {
             topics ? s.showTopicUnsubscribeAllAlert() : s.showForumUnsubscribeAllAlert();
         }}};
    showSheet(makeActionSheet(favText(topics ? "Bulk Manage my Subscribed Topics:" : "Bulk Manage my Subscribed Forums:"),
                              items, weak_from_this()),
              topics ? kBulkTopicsSheetTag : kBulkForumsSheetTag, RightButton::Kept);
}

namespace {

// The forum's modes as a sheet offers them: all five when it gave none.
std::string bulkModes(const std::optional<std::string>& modes) { return modes ? *modes : std::string("01234"); }

}  // namespace

void ZBSubscribedController::presentMassSubscribeTopics() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    showSheet(shell::makeNotificationModeSheet("", bulkModes(topicModes()),
                                               [weak](int64_t mode) {
                                                   if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(
                                                           weak.lock()))
                                                       s->changeAllTopicsMode(mode);
                                               }),
              kBulkTopicModeSheetTag, RightButton::Kept);
}

void ZBSubscribedController::presentMassSubscribeForums() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    showSheet(shell::makeNotificationModeSheet("", bulkModes(forumModes()),
                                               [weak](int64_t mode) {
                                                   if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(
                                                           weak.lock()))
                                                       s->changeAllForumsMode(mode);
                                               }),
              kBulkForumModeSheetTag, RightButton::Kept);
}

void ZBSubscribedController::showTopicUnsubscribeAllAlert() {
    showAlert(favText("Are you sure want to unsubscribe all topics from this forum?"), kUnsubscribeAllTopicsAlertTag,
              [](ZBSubscribedController& s) { s.unsubscribeAllTopics(); });
}

void ZBSubscribedController::showForumUnsubscribeAllAlert() {
    showAlert(favText("Are you sure want to unsubscribe all sub-forums and categories?"),
              kUnsubscribeAllForumsAlertTag, [](ZBSubscribedController& s) { s.unsubscribeAllForums(); });
}

// ---- the changes ---------------------------------------------------------------------

namespace {

// Whether the forum made a change: a fault shows the step's error alert; a
// refusal (the forum's own text is shown by the call) changes nothing.
bool changeAccepted(ZBSubscribedController& s, const core::Result<core::Value>& answer, const char* errorTitle,
                    int operation, bool (*done)(const core::Value&)) {
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(s.shared_from_this(), answer.error(), favText(errorTitle),
                                                            operation);
        return false;
    }
    return done(answer.value());
}

}  // namespace

bool ZBSubscribedController::runChange(const char* method, std::vector<core::Value> params, const std::string& label,
                                       Done done) {
    if (changing_) return false;
    changing_ = true;
    postShowLabel(label);
    setBusyButton();
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    const std::string name = method;
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, name, params] { return ZBDataManager::shared().callMethodWithParas(forum, name, params); },
        [done](ZBSubscribedController& s, core::Result<core::Value> answer) {
            done(s, std::move(answer));
            s.changeFinished();
        },
        name);
    if (!started.ok()) {
        done(*this, core::Result<core::Value>(started.error()));
        changeFinished();
    }
    return true;
}

void ZBSubscribedController::changeFinished() {
    changing_ = false;
    endLoadingUI();
    postHideLabel();
    setRightButton();
}

std::optional<size_t> ZBSubscribedController::forumIndex(const std::string& forumID) const {
    for (size_t i = 0; i < forums_.size(); ++i)
        if (forums_[i]["forum_id"].stringValue() == forumID) return i;
    return std::nullopt;
}

void ZBSubscribedController::removeForumAt(size_t index) {
    forums_.removeAt(index);
    PrepareCells(FavoritesTab::Forums);
    saveForums(ForumRef::of(this->forum().url));
    checkSubscribedCounter();
    postReload();
}

void ZBSubscribedController::unsubscribeTopic(const std::string& topicID) {
    const auto place = findTopic(groups_, topicID);
    if (!place) return;
    const core::Value id = (*topicAt(groups_, *place))["topic_id"];
    (void)runChange("unsubscribe_topic", {id}, favText("Unsubscribing Thread..."),
                    [topicID](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        s.topicUnsubscribed(topicID, std::move(answer));
                    });
}

void ZBSubscribedController::topicUnsubscribed(const std::string& topicID, core::Result<core::Value> answer) {
        // A refusal leaves the row, the mark and the other lists as they were.
    if (!changeAccepted(*this, answer, "Topic Error", 3, shell::subscriptionDone)) return;
    const ForumRef forum = ForumRef::of(this->forum().url);
    if (const auto place = findTopic(groups_, topicID)) dropTopicAt(*place);
    core::Settings::shared().set("VTRL_topicIsSubscribed:" + topicID + ":" + forum.url, core::Value(int64_t(0)));
    core::NotificationCenter::shared().post(
        "unsubscribe_topic", nullptr,
        core::Value{{"topic_id", core::Value(topicID).integerValue()}, {"is_subscribed", false}});
}

void ZBSubscribedController::dropTopicAt(const TopicPlace& place) {
    const core::Value* record = topicAt(groups_, place);
    if (!record) return;
    if ((*record)["new_post"].boolValue()) setUnreadCount(unread_ - 1);
    (void)removeTopic(groups_, place);
    counters_.loaded = std::max<int64_t>(0, counters_.loaded - 1);
    counters_.total = std::max<int64_t>(0, counters_.total - 1);
    const ForumRef forum = ForumRef::of(this->forum().url);
    PrepareCells(FavoritesTab::Topics);
    saveTopics(forum);
    saveTopicCounters(forum);
    updateLoadMoreView();
    checkSubscribedCounter();
    postReload();
}

void ZBSubscribedController::changeTopicMode(const std::string& topicID, int64_t mode) {
    const auto place = findTopic(groups_, topicID);
    if (!place) return;
    const core::Value id = (*topicAt(groups_, *place))["topic_id"];
    (void)runChange("subscribe_topic", {id, core::Value(mode)}, favText("Changing Notification Type..."),
                    [topicID, mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                                                // A refused change keeps the old mode.
                        if (!changeAccepted(s, answer, "Thread Error", 2, shell::subscriptionDone)) return;
                        core::Settings::shared().set("BookmarkBgRefresh", core::Value(true));
                        const auto at = findTopic(s.groups_, topicID);
                        if (!at) return;
                        topicAt(s.groups_, *at)->set("subscribe_mode", core::Value(mode));
                        if (at->section < s.topicCells_.size() && at->row < s.topicCells_[at->section].size())
                            s.topicCells_[at->section][at->row] = s.topicRow(*topicAt(s.groups_, *at));
                        s.saveTopics(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::unsubscribeForum(const std::string& forumID) {
    const std::optional<size_t> index = forumIndex(forumID);
    if (!index) return;
    const core::Value record = forums_[*index];
    const std::string url = this->forum().url;
    if (isLocalForum(record)) {
        // Kept on the device only: no call.
        core::Settings& settings = core::Settings::shared();
        const core::Value list = settings.valueForKey(localListKey(url));
        core::Value kept = core::Value::array();
        if (list.isArray())
            for (const core::Value& r : list.items())
                if (r["forum_id"].stringValue() != forumID) kept.push(r);
        settings.set(localListKey(url), kept);
        settings.set("VTRL_userLocalSubscribedForumsStatus:" + url + ":" + forumID, core::Value(false));
        removeForumAt(*index);
        return;
    }
    (void)runChange("unsubscribe_forum", {record["forum_id"]}, favText("Unsubscribing Forum..."),
                    [forumID](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        s.forumUnsubscribed(forumID, std::move(answer));
                    });
}

void ZBSubscribedController::forumUnsubscribed(const std::string& forumID, core::Result<core::Value> answer) {
    if (!changeAccepted(*this, answer, "Topic Error", 7, forumSubscriptionDone)) return;
    core::Settings::shared().set("VTRL_forumIsSubscribed:" + forumID + ":" + this->forum().url,
                                 core::Value(false));
    if (const std::optional<size_t> index = forumIndex(forumID)) removeForumAt(*index);
}

void ZBSubscribedController::changeForumMode(const std::string& forumID, int64_t mode) {
    const std::optional<size_t> index = forumIndex(forumID);
    if (!index) return;
    (void)runChange("subscribe_forum", {forums_[*index]["forum_id"], core::Value(mode)},
                    favText("Change Notification Type..."),
                    [forumID, mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Thread Error", 6, forumSubscriptionDone)) return;
                        core::Settings& settings = core::Settings::shared();
                        settings.set("BookmarkBgRefreshForums", core::Value(true));
                        settings.set("VTRL_forumIsSubscribed:" + forumID + ":" + s.forum().url,
                                     core::Value(true));
                        const std::optional<size_t> at = s.forumIndex(forumID);
                        if (!at) return;
                        s.forums_.at(*at)->set("subscribe_mode", core::Value(mode));
                        if (*at < s.forumCells_.size()) s.forumCells_[*at] = s.forumRow(s.forums_[*at]);
                        s.saveForums(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::changeAllTopicsMode(int64_t mode) {
    (void)runChange("subscribe_topic", {core::Value("ALL"), core::Value(mode)}, favText("Changing Notification Type..."),
                    [mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Thread Error", 2, shell::subscriptionDone)) return;
                        core::Settings::shared().set("BookmarkBgRefresh", core::Value(true));
                        for (size_t g = 0; g < s.groups_.size(); ++g)
                            for (size_t t = 0; t < groupTopics(s.groups_[g]).size(); ++t)
                                topicAt(s.groups_, TopicPlace{g, t})->set("subscribe_mode", core::Value(mode));
                        s.PrepareCells(FavoritesTab::Topics);
                        s.saveTopics(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::changeAllForumsMode(int64_t mode) {
    (void)runChange("subscribe_forum", {core::Value("ALL"), core::Value(mode)}, favText("Change Notification Type..."),
                    [mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Thread Error", 6, forumSubscriptionDone)) return;
                        core::Settings::shared().set("BookmarkBgRefreshForums", core::Value(true));
                        for (size_t i = 0; i < s.forums_.size(); ++i)
                            s.forums_.at(i)->set("subscribe_mode", core::Value(mode));
                        s.PrepareCells(FavoritesTab::Forums);
                        s.saveForums(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::unsubscribeAllTopics() {
    (void)runChange("unsubscribe_topic", {core::Value("ALL")}, favText("Unsubscribing Thread..."),
                    [](ZBSubscribedController& s, core::Result<core::Value> answer) {
                                                // The list empties only when the forum ended every
                        // subscription.
                        if (!changeAccepted(s, answer, "Topic Error", 3, shell::subscriptionDone)) return;
                        const ForumRef forum = ForumRef::of(s.forum().url);
                        s.groups_ = core::Value::array();
                        s.counters_ = SubscribedCounters{};
                        s.setUnreadCount(0);
                        s.PrepareCells(FavoritesTab::Topics);
                        s.saveTopics(forum);
                        s.saveTopicCounters(forum);
                        s.checkSubscribedCounter();
                        s.postReload();
                        core::Settings& settings = core::Settings::shared();
                        for (const std::string& key :
                             forumKeys(settings.allKeys(), "VTRL_topicIsSubscribed:", forum.url, true))
                            settings.remove(key);
                        core::NotificationCenter::shared().post("unsubscribe_topic", nullptr,
                                                                core::Value{{"type", "unsubscribe_all_topic"}});
                    });
}

void ZBSubscribedController::unsubscribeAllForums() {
    (void)runChange("unsubscribe_forum", {core::Value("ALL")}, favText("Unsubscribing Forum..."),
                    [](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Topic Error", 7, forumSubscriptionDone)) return;
                        s.forums_ = core::Value::array();
                        s.PrepareCells(FavoritesTab::Forums);
                        s.saveForums(ForumRef::of(s.forum().url));
                        s.checkSubscribedCounter();
                        s.postReload();
                        s.removeForumMarks(s.forum().url);
                        core::NotificationCenter::shared().post("unsubscribeForum", &s,
                                                                core::Value{{"type", "unsubscribe_all_forum"}});
                    });
}

void ZBSubscribedController::removeForumMarks(const std::string& forumURL) {
    core::Settings& settings = core::Settings::shared();
    settings.remove(localListKey(forumURL));
    const std::vector<std::string> keys = settings.allKeys();
    for (const std::string& key : forumKeys(keys, "VTRL_forumIsSubscribed:", forumURL, true)) settings.remove(key);
    for (const std::string& key : forumKeys(keys, "VTRL_userLocalSubscribedForumsStatus:", forumURL, false))
        settings.remove(key);
}

}  // namespace latest
