/*
 * Runs the Favorites screen: subscribed topics grouped by forum, and subscribed forums, as two
 * lists of which one is shown at a time. On appearing, both are restored from the cache; then the
 * shown list is fetched if it is not loaded, or rows are built for the restored records. A fetched
 * page goes into the records first, then to the cache, and then into rows; loadEnded() closes the
 * load whether it succeeded or not. Subscription changes sent to the forum go one at a time
 * through runChange() and touch the lists only once the forum has accepted them. Because answers
 * come later, topics and forums are found again by ID instead of by a remembered row. Rows are
 * built from the records, so changed records need new rows before the table reloads.
 */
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
#include "services/Records.h"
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

// Folds a missing, non-string or empty offer into one answer, so callers ask a single question:
// does this forum offer notification modes at all?
std::optional<std::string> modesOf(const core::Value& offer) {
    if (!offer.isString() || offer.str().empty()) return std::nullopt;
    return offer.str();
}
std::optional<std::string> topicModes() { return modesOf(ZBDataManager::topicSubscriptionModes()); }
std::optional<std::string> forumModes() { return modesOf(ZBDataManager::forumSubscriptionModes()); }

// The forum's URL is part of the key, so a fetch in one forum does not count as done for another,
// and topics and forums are marked apart. pageTaken() sets these marks and restoreFromCache()
// reads them.
std::string topicsMark(const std::string& forumURL) { return "forceRefreshedSubscribed:" + forumURL; }
std::string forumsMark(const std::string& forumURL) { return "forceRefreshedSubscribedForums:" + forumURL; }
// The setting holding the forums that were subscribed on the device alone. forumsArrived() merges
// it into the forum's answer, unsubscribeForum() takes one entry out, and removeForumMarks() drops
// it whole.
std::string localListKey(const std::string& forumURL) { return "VTRL_userLocalSubscribedForums:" + forumURL; }

// The name of a subscription's current mode ("" for none or an unknown one).
std::string currentModeName(const core::Value& record) {
    // A record without the field has no mode, which has to be told before subscribeMode() reads
    // it. Forum records come here as well as topics; TopicRecord serves both because this one
    // field is all that is read.
    if (!record.has("subscribe_mode")) return {};
    return shell::modeTitle(records::TopicRecord(record).subscribeMode());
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

void addModePicture(ui::TableViewCell& cell, const std::string& picture) {
    const gfx::Image image = UIImageZubrik::getImageWithFileNameAndExtention(picture, "png");
    auto view = std::make_shared<ModePictureView>(image, picture);
    const gfx::Size size = image.size();
    // On the content's bottom, above the row's separator, wherever the row's
    // height puts it.
    ui::View& content = cell.contentView();
    view->setFrame(ui::Rect(0, content.bounds().height() - size.height, size.width, size.height));
    // Keeps the distance to the bottom when the row's height changes. A picture 12 high in a
    // content 70 high starts at y = 58; if the content grows to 90, the free space above takes the
    // extra 20 and the picture moves to 78.
    view->setAutoresizingMask(ui::AutoresizingMask::FlexibleTopMargin);
    view->setTag(ZBSubscribedController::kModePictureTag);
    content.addSubview(view);
}

// Puts the record's mode picture on its row; a row that makes its views when
// shown makes the picture with them.
void withModePicture(ui::TableViewCell& cell, const core::Value& record) {
    const std::string picture = modePictureName(record["subscribe_mode"]);
    // An empty name means there is no picture for this mode; the row, with any parts maker it has,
    // stays untouched.
    if (picture.empty()) return;
    if (!cell.hasPartsMaker()) {
        addModePicture(cell, picture);
        return;
    }
    // The row's own maker is captured before it is replaced and runs first, so the picture is
    // added after the views it makes and lies above them. Calling this twice on one row would wrap
    // the maker twice and add two pictures; topicRow() and forumRow() call it once, on a row just
    // made.
    cell.setPartsMaker([make = cell.partsMaker(), picture](ui::TableViewCell& c) {
        make(c);
        addModePicture(c, picture);
    });
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBSubscribedController> ZBSubscribedController::create() {
    // The set-up runs here and not in the constructor, because weak_from_this() yields nothing
    // until a shared pointer owns the screen. A screen made by the constructor alone has neither
    // its notices observed nor its moderation bound.
    auto screen = std::make_shared<ZBSubscribedController>();
    screen->observe();
    screen->bindModeration();
    return screen;
}

// The topics get the TopicsList type, which adds what paging needs, such as the counters and the
// state of the stored pages. The forums arrive in one answer and do with the plain tab.
ZBSubscribedController::ZBSubscribedController() : KeyedListScreen("ZBSubscribedController", "Favorites", FavoritesTab::Topics) {
    flags_ = SubscribedFlags::of(this->forum().url);
    emptyView_ = shell::EmptyListView{kEmptyLabelTag};
    addTab<TopicsList>(int(FavoritesTab::Topics), {forums::kTopicRowHeight, forums::kSectionHeaderHeight});
    addTab(int(FavoritesTab::Forums), {forums::kForumRowHeight, forums::kSectionHeaderHeight});
}

ZBSubscribedController::~ZBSubscribedController() = default;

void ZBSubscribedController::observe() { observeNotices(); }

// ---- view ---------------------------------------------------------------------------

void ZBSubscribedController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    // The tables come before the rest: rebuildTabBar() leaves a list without a table alone, and so
    // does updateLoadMoreView(), so calling them earlier would give neither bar nor footer.
    topics().table = addListTable(kTopicsTableTag, false);
    forumsList().table = addListTable(kForumsTableTag, true);
    rebuildTabBar(FavoritesTab::Topics);
    rebuildTabBar(FavoritesTab::Forums);
    addRefreshHeader(topics(), curW());
    addRefreshHeader(forumsList(), curW());
    updateLoadMoreView();
    UIViewControllerZubrik::SetTitleViewWidth(*this, favText("Favorites"), metrics_.titleWidth(curW(), isPortrait_));
}

// Called when the view loads and again at each appearing; the check for an existing bar makes the
// later calls do nothing. Each list has a bar of its own with its own tab preselected, 0 on the
// topics and 1 on the forums, so swapping the lists also shows the right selection.
void ZBSubscribedController::rebuildTabBar(FavoritesTab tab) {
    ListTab& l = list(tab);
    if (!l.table || !flags_.subTabs) return;  // below API level 3: the topics alone
    if (l.bar) return;
    addSubTabBar(l, {"Topics", "Forums"}, tab == FavoritesTab::Topics ? 0 : 1);
}

// Rebuilds the rows of those lists that already have some. A list still waiting for its first rows
// is passed over: topicRow() and forumRow() read the current width when they are called, so its
// rows will fit anyway.
void ZBSubscribedController::listsLaidOut() {
    // A row's frames follow the width.
    if (topics().sectionsBuilt) PrepareCells(FavoritesTab::Topics);
    if (forumsList().loader.rowsBuilt()) PrepareCells(FavoritesTab::Forums);
    postReload();
    updateLoadMoreView();
    UIViewControllerZubrik::SetTitleViewWidth(*this, favText("Favorites"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBSubscribedController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

// Three states in this order: busy while either list loads or a change runs, no button where the
// forum has no bulk changes, else the Bulk button. It reads the flags at the moment of the call,
// so it must come after a load or change has been marked as ended, or the busy sign would stay.
void ZBSubscribedController::setRightButton() {
    if (topics().loader.isLoading() || forumsList().loader.isLoading() || changing_) {
        setBusyButton();
        return;
    }
    if (!flags_.massSubscribe) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // The screen owns the button through its navigation item. A shared pointer in the handler
    // would make the two keep each other alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock())) s->massSubscribe();
    });
    item->setTitle(favText("Bulk"));
    item->setEnabled(bulkButtonEnabled(shown_, groups().size(), forums().size(), flags_.disableSubscribeForum));
    navigationItem().setRightBarButtonItem(item);
}

// ---- appearing ---------------------------------------------------------------------

void ZBSubscribedController::restoreFromCache() {
    // Restores a list only when it is neither loaded nor loading, so older cached records do not
    // replace newer ones in memory or cross an answer on its way. The topics and the forums are
    // judged separately; one may be restored while the other is left alone.
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    TopicsList& topics = this->topics();
    lists::ListLoader& forums = forumsList().loader;
    if (!topics.loader.isLoaded() && !topics.loader.isLoading()) {
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, kTopicsKey, core::Value());
        // The default handed to the cache is no array, so a forum with nothing stored stays
        // unloaded and gets fetched. A stored empty array is different: it counts as loaded, as a
        // list known to be empty.
        if (cached.isArray()) {
            topics.loader.setRecords(std::move(cached));
            // Rows made from earlier records would no longer match the new ones by section and
            // row. Clearing the flag is also what makes buildRowsOfRestoredLists() build them
            // again.
            topics.sections.clear();
            topics.sectionsBuilt = false;
            topics.loader.setLoaded(true);
            needPrepareCells_ = true;
            // Set directly, because setUnreadCount() would write the number just read back to the
            // cache. The badge follows later, when buildRowsOfRestoredLists() passes it through
            // that method.
            unread_ = cache.LoadForumInfoKeyKeyForumID(forum, "connection_forumSubscribedThreadUnreadCount", {})
                          .integerValue();
            // What was held is not restored: the next page asked is the first.
            topics.counters.loaded = 0;
            topics.counters.total =
                cache.LoadForumInfoKeyKeyForumID(forum, "totalSubscribedTopicsCountKey", {}).integerValue();
        }
    }
    if (!forums.isLoaded() && !forums.isLoading()) {
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, kForumsKey, core::Value());
        if (cached.isArray()) {
            forums.setRecords(std::move(cached));
            forums.invalidateRows();
            forums.setLoaded(true);
            needPrepareCells_ = true;
        }
    }
    // Fetched again at the first showing in a run, and after a subscription
    // changed anywhere.
    if (topics.loader.isLoaded() &&
        (!lists::hasForceRefreshed(topicsMark(forum)) || settings.boolForKey("BookmarkBgRefresh"))) {
        // The flag falls, but the records are kept until topicsArrived() has a usable first page
        // to put in their place. For example, 40 topics restored at the first showing in a run
        // have no mark yet, so the list is set to unloaded here and viewDidAppear() fetches it.
        // Resetting the setting makes a change cause one new fetch and not one at each appearing.
        topics.loader.setLoaded(false);
        settings.set("BookmarkBgRefresh", core::Value(false));
    }
    if (forums.isLoaded() &&
        (!lists::hasForceRefreshed(forumsMark(forum)) || settings.boolForKey("BookmarkBgRefreshForums"))) {
        forums.setLoaded(false);
        settings.set("BookmarkBgRefreshForums", core::Value(false));
    }
}

void ZBSubscribedController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    // Cleared ahead of restoreFromCache(), which sets it when it has put records in place without
    // rows; viewDidAppear() then acts on it.
    needPrepareCells_ = false;
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Must come before the sub-tab is chosen below: tabBarTabSelected() decides by the loaded and
    // built flags whether to fetch, to build rows or just to show.
    restoreFromCache();
    rebuildTabBar(FavoritesTab::Topics);
    rebuildTabBar(FavoritesTab::Forums);
    // The saved sub-tab is applied at the first appearing of this screen object. Later appearings,
    // such as coming back from a thread, keep the tab the user was on.
    if (!initialized_) {
        initialized_ = true;
        const std::optional<int64_t> saved = lists::loadSavedSubTab(kSubTabKey, this->forum().url);
        // Any saved value other than 0 leads to the forums, provided their bar exists. Without
        // sub-tabs rebuildTabBar() made none, so a saved 1 still ends at the topics.
        if (saved && *saved != 0 && forumsList().bar)
            tabBarTabSelected(*forumsList().bar, 1);
        else
            setSelectedTabBarIndex(FavoritesTab::Topics);
    }
    for (const auto& t : {topics().table, forumsList().table})
        if (t) t->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

void ZBSubscribedController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Tabs 0 to 3 get the Menu button; from index 4 on the left item is not touched.
    if (ui::TabBarController* tabs = tabBarController(); tabs && tabs->selectedIndex() <= 3) {
        navigationItem().setLeftBarButtonItem(
            shell::iconBarItem("mainMenu", favText("Menu"), [weak](ui::BarButtonItem&) {
                if (auto s = weak.lock()) shell::AppDelegate::backToForumDir(*s);
            }));
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/favorites/forums");
    // Three ways on from here: an unloaded list is fetched, restored records get their rows, and a
    // list that is ready needs just the button and the footer. The first two return early because
    // refreshContent() and buildRowsOfRestoredLists() set the button themselves.
    const bool loaded = shown_ == FavoritesTab::Topics ? topics().loader.isLoaded() : forumsList().loader.isLoaded();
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
    // Reached when the shown list is loaded and no restored rows are waiting. The place comes from
    // openRow() or presentTopicSheet(), and topicAt() gives null if the list has since become too
    // short for it.
    if (settings.boolForKey("DeleteBgRefresh")) {
        // The topic opened last was deleted or moved from its thread page.
        settings.set("DeleteBgRefresh", core::Value(false));
        const TopicPlace place{size_t(moderationSection_), size_t(moderationRow_)};
        if (topicAt(groups(), place)) dropTopicAt(place);
    }
    setRightButton();
    updateLoadMoreView();
}

void ZBSubscribedController::viewWillDisappear(bool animated) {
    ListScreenFrame::viewWillDisappear(animated);
    postHideLabel();
}

// Each list is checked again for being loaded and without rows, because this runs from the main
// queue some time after it was posted. If a load finished in between and built the rows, that list
// is passed over.
void ZBSubscribedController::buildRowsOfRestoredLists() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    if (topics().loader.isLoaded() && !topics().sectionsBuilt) {
        lists::setForceRefreshed(topicsMark(forum.url));
        // Puts the restored number on the tab's badge; restoreFromCache() had only stored it in
        // the member.
        setUnreadCount(unread_);
        PrepareCells(FavoritesTab::Topics);
    }
    if (forumsList().loader.isLoaded() && !forumsList().loader.rowsBuilt()) {
        lists::setForceRefreshed(forumsMark(forum.url));
        PrepareCells(FavoritesTab::Forums);
    }
    reloadShownTable();
    checkSubscribedCounter();
    postHideLabel();
    setRightButton();
}

// ---- loading -----------------------------------------------------------------------

void ZBSubscribedController::resetLoadedFlags() { markListsUnloaded(); }

void ZBSubscribedController::refreshContent() {
    if (shown_ == FavoritesTab::Topics) {
        // A running load is left to finish. The check matters because one appearing can ask twice:
        // restoring the saved Forums tab may fetch from viewWillAppear(), and viewDidAppear() asks
        // again while the list is still unloaded.
        if (topics().loader.isLoading()) return;
        // Stays false if the load fails, so the next appearing turns to the cache or the forum
        // again. The counters are cleared with it, which makes loadMore() refuse until a first
        // page has been counted.
        topics().loader.setLoaded(false);
        topics().counters = SubscribedCounters{};
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Topics"))}));
        startTopicsLoad(0);
    } else {
        if (forumsList().loader.isLoading()) return;
        forumsList().loader.setLoaded(false);
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Forums"))}));
        startForumsLoad();
    }
    setRightButton();
}

bool ZBSubscribedController::loadMore(bool withLabel) {
    // After a restore nothing says where the held topics end: a pull reloads.
    TopicsList& topics = this->topics();
    // Returns false when no page was asked for: on the forums tab, during a load, with no counted
    // topics, or at the end of the list.
    if (shown_ != FavoritesTab::Topics || topics.loader.isLoading() || topics.counters.loaded == 0 ||
        !hasMoreSubscribed(flags_.paged, topics.counters))
        return false;
    if (withLabel)
        postShowLabel(core::format(favText("Loading %@..."), {core::Value(favText("Subscribed Topics"))}));
    if (topics.footer)
        topics.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                        topics.counters.loaded, topics.counters.total);
    // The number of topics held is the position of the next one. With 20 of 45 held, positions 0
    // to 19 are here and the page is asked from 20.
    startTopicsLoad(topics.counters.loaded);
    setRightButton();
    return true;
}

void ZBSubscribedController::startTopicsLoad(int64_t from) {
    // The forum and the start position travel with the request and come back with its answer, so
    // the result is counted and stored for what was asked, whatever the counters say by then.
    const ForumRef forum = ForumRef::of(this->forum().url);
    (void)loadPage(
        *this, topics(), forum, "get_subscribed_topic", subscribedPageParams(flags_.paged, from),
        [forum, from](ZBSubscribedController& s, core::Result<core::Value> answer) {
            s.topicsArrived(forum, from, std::move(answer));
        },
        "get_subscribed_topic");
}

// A failed call shows its alert and an unusable page is dropped, and in both cases the held topics
// stay. loadEnded() runs on all three paths; without it the list would count as loading and
// refreshContent() would refuse from then on.
void ZBSubscribedController::topicsArrived(const ForumRef& forum, int64_t askedFrom,
                                           core::Result<core::Value> answer) {
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), favText("Topic Error"),
                                                            1);
    } else if (const SubscribedPage page = readSubscribedPage(answer.value()); page.usable) {
        TopicsList& topics = this->topics();
        // The old topics go only now, with a usable first page in hand. Emptying the list when the
        // refresh began would lose them if the call failed.
        if (askedFrom == 0) topics.loader.setRecords(core::Value::array());
        countSubscribedPage(topics.counters, page, askedFrom);
        // Topics already held are left out of the page. The forum's list can shift between two
        // calls, so a topic from the first page may come again on the second; held twice, one copy
        // would be out of reach of findTopic(), which answers with a single place.
        const size_t from = addSortedForumTopics(topics.groups(), topicsNotHeld(topics.groups(), page.topics), false,
                                                 ShellState::currentForumName());
        pageTaken(topics, topicsMark(forum.url));
        saveTopicsPage(forum, askedFrom == 0, from);
        // Counted over all groups held, not over the new page, so with two pages loaded the badge
        // covers both.
        setUnreadCount(unreadCount(topics.groups()));
        saveTopicCounters(forum);
        PrepareCells(FavoritesTab::Topics);
    }
    logUserSubs();
    loadEnded(topics());
}

// Called for accepted answers only. The mark tells restoreFromCache() that this list was fetched
// in this run, so a failed first fetch must not set it, or the cached list would pass for a fresh
// one.
void ZBSubscribedController::pageTaken(ListTab& list, const std::string& mark) {
    list.loader.setLoaded(true);
    lists::setForceRefreshed(mark);
    if (list.refresh) list.refresh->refreshLastUpdatedDate();
}

// The common end of both loads, after success and failure alike. endLoading() has to come before
// setRightButton(), which shows the busy sign as long as a loader is loading. The footer is redone
// from the counters, which also takes back the loading state loadMore() gave it.
void ZBSubscribedController::loadEnded(ListTab& list) {
    if (list.refresh && list.refresh->isLoading() && list.table)
        list.refresh->refreshScrollViewDataSourceDidFinishLoading(*list.table);
    list.loader.endLoading();
    endLoadingUI();
    if (kindOf(list) == FavoritesTab::Topics) updateLoadMoreView();
    checkSubscribedCounter();
    reloadShownTable();
    postHideLabel();
    setRightButton();
}

// Runs after each topics answer, a failed one included, and works from the groups held at that
// moment. When subscribedTopicsLog() returns no value, nothing is sent.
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
    if (const std::optional<core::Value> objects = subscribedTopicsLog(groups(), in))
        ZBDirManager().logUserSubsWithObjects(*objects);
}

// The call carries no range: the forums come in one answer, which is why this list has neither
// counters nor a load-more footer.
void ZBSubscribedController::startForumsLoad() {
    const ForumRef forum = ForumRef::of(this->forum().url);
    (void)loadPage(
        *this, forumsList(), forum, "get_subscribed_forum", std::vector<core::Value>{},
        [forum](ZBSubscribedController& s, core::Result<core::Value> answer) {
            s.forumsArrived(forum, std::move(answer));
        },
        "get_subscribed_forum");
}

// An answer that is no dictionary is neither an error nor a list: no alert is shown, the records
// stay as they are, and the list remains unloaded. loadEnded() still closes the load.
void ZBSubscribedController::forumsArrived(const ForumRef& forum, core::Result<core::Value> answer) {
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), favText("Topic Error"),
                                                            1);
    } else if (answer.value().isDict()) {
        // The forums kept on the device show whether or not the forum
        // offers forum subscriptions.
        forumsList().loader.setRecords(subscribedForumList(
            core::Settings::shared().valueForKey(localListKey(forum.url)), records::SubscribedForumsAnswer(answer.value()).forumList()));
        pageTaken(forumsList(), forumsMark(forum.url));
        saveForums(forum);
        PrepareCells(FavoritesTab::Forums);
    }
    loadEnded(forumsList());
}

void ZBSubscribedController::saveTopics(const ForumRef& forum) const {
    // On the main thread, in order with the pages written: a whole list
    // written late would empty a page stored after it.
    ZBCacheManager::noteWrite(
        ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(groups(), forum, kTopicsKey, core::Value()));
}

// Used for pages that were just fetched. Changes inside the held list, such as a topic read,
// dropped or given another mode, go through saveTopics(), which writes the whole list.
void ZBSubscribedController::saveTopicsPage(const ForumRef& forum, bool first, size_t from) {
    storeGroupsPage(groups(), from, first, topics().storedPages, forum, kTopicsKey);
}

// The background work holds its own value of the list and the forum but not the screen, so the
// write can finish after the screen is gone.
void ZBSubscribedController::saveForums(const ForumRef& forum) const {
    const core::Value list = forums();
    (void)core::runInBackground(
        [list, forum] {
            ZBCacheManager::noteWrite(
                ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(list, forum, kForumsKey, core::Value()));
        },
        "favorites-save");
}

// Stored as text and read back as a number by restoreFromCache(). The count of loaded topics is
// deliberately not a part of it: a restored list starts again at page one.
void ZBSubscribedController::saveTopicCounters(const ForumRef& forum) const {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(topics().counters.total)), "totalSubscribedTopicsCountKey", forum, core::Value()));
}

// Callers may simply pass unread_ - 1: from 1 this gives 0 and the badge disappears, and from 0
// the -1 is raised back to 0. The number is written under two keys; restoreFromCache() reads the
// first.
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
    forums::TopicCellOptions options = forums::currentTopicCellOptions(curW(), forum().url, iconLoader_);
    // Every row is a subscription: its corner shows the notification mode.
    options.subscribedMark = false;
    return options;
}

// The picture goes on last, because withModePicture() wraps whatever parts maker the row has at
// that point.
std::shared_ptr<ui::TableViewCell> ZBSubscribedController::topicRow(const core::Value& topic) const {
    auto cell = forums::makeTopicCell(topic, rowOptions());
    // Every subscription has its sheet.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    withModePicture(*cell, topic);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBSubscribedController::forumRow(const core::Value& record) const {
    forums::ForumRowOptions options;
    options.width = curW();
    options.showSubscribed = false;
    options.iconLoader = iconLoader_;
    auto cell = forums::makeForumRow(record, options);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    withModePicture(*cell, record);
    return cell;
}

// Makes all rows of one list anew from its records. For topics, section g and row t stand for the
// topic at TopicPlace{g, t}: groups of 3 and 1 topics give sections of 3 and 1 rows. For forums,
// row i stands for forums()[i]. Opening, swiping and replacing rows rely on this match. The table
// is not reloaded here; callers do that afterwards. A list without records counts as built too.
void ZBSubscribedController::PrepareCells(FavoritesTab tab) {
    if (tab == FavoritesTab::Topics) {
        TopicsList& topics = this->topics();
        topics.sections.clear();
        for (const core::Value& group : topics.groups().items()) {
            Cells rows;
            for (const core::Value& topic : groupTopics(group).items()) rows.push_back(topicRow(topic));
            topics.sections.push_back(std::move(rows));
        }
        topics.sectionsBuilt = true;
    } else {
        Cells rows;
        for (const core::Value& record : forums().items()) rows.push_back(forumRow(record));
        forumsList().loader.setRows(std::move(rows));
    }
}

void ZBSubscribedController::updateLoadMoreView() {
    TopicsList& topics = this->topics();
    if (!topics.table) return;
    shell::replaceLoadMoreFooter(topics.footer, topics.table.get(), showsSubscribedFooter(flags_.paged, topics.counters),
                                 metrics_, curW(), favText("Topics"), topics.counters.loaded, topics.counters.total);
}

// The empty label needs a list that is both loaded and empty. Before a load has succeeded, having
// no records says nothing about the user's subscriptions, so the label is taken away.
void ZBSubscribedController::checkSubscribedCounter() {
    shell::ZBTableView* t = table(shown_);
    if (!t) return;
    const bool onTopics = shown_ == FavoritesTab::Topics;
    const bool loaded = onTopics ? topics().loader.isLoaded() : forumsList().loader.isLoaded();
    const bool empty = onTopics ? groups().empty() : forums().empty();
    if (!loaded || !empty) {
        emptyView_.clear(*t);
    } else {
        emptyView_.show(*t, favText(onTopics ? "No subscribed topic" : "No subscribed forum"), true, metrics_,
                        lists::rotation::extent(isPortrait_), isPortrait_);
    }
    t->setEditing(false, false);
}

void ZBSubscribedController::listReloaded(ListTab& list) {
    if (kindOf(list) == FavoritesTab::Topics) updateLoadMoreView();
}

// ---- sub-tabs ------------------------------------------------------------------------

void ZBSubscribedController::tabBarTabSelected(KXTabBar&, int index) {
    // Saved ahead of the check below, so the choice is also stored when the tab is already the
    // shown one.
    lists::saveSubTab(kSubTabKey, this->forum().url, index);
    if (index == selectedTabIndex_) {
        setRightButton();
        return;
    }
    if (index != 0 && index != 1) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/favorites/" +
                                    (index == 0 ? "topics" : "forums"));
    // These two members describe the same choice and have to change together, before anything
    // below runs: refreshContent(), setRightButton() and checkSubscribedCounter() all read shown_
    // to know which list they work on.
    selectedTabIndex_ = index;
    shown_ = index == 1 ? FavoritesTab::Forums : FavoritesTab::Topics;
    setSelectedTabBarIndex(shown_);
    setRightButton();
    const bool onTopics = shown_ == FavoritesTab::Topics;
    const bool loaded = onTopics ? topics().loader.isLoaded() : forumsList().loader.isLoaded();
    const bool empty = onTopics ? groups().empty() : forums().empty();
    const bool prepared = onTopics ? topics().sectionsBuilt : forumsList().loader.rowsBuilt();
    // Choosing a tab fetches a list that is loaded but empty once more, whereas viewDidAppear() is
    // content with an empty list as long as it is loaded.
    if (!loaded || empty) {
        refreshContent();
    } else if (prepared) {
        reloadShownTable();
        checkSubscribedCounter();
    } else {
        setBusyButton();
        postShowLabel(favText("Processing..."));
        // Restoring the saved tab comes through here from viewWillAppear(), before viewDidAppear()
        // has read this flag. Left set, it would post the same building of rows a second time.
        needPrepareCells_ = false;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        core::MainQueue::shared().post(
            [weak] { favoritesOnMain(weak, [](ZBSubscribedController& s) { s.buildRowsOfRestoredLists(); }); }, weak);
    }
}

void ZBSubscribedController::setSelectedTabBarIndex(FavoritesTab tab) {
    showOnly(list(tab), tab == FavoritesTab::Topics ? 0 : 1);
}

// ---- tables --------------------------------------------------------------------------

int ZBSubscribedController::sectionCount(ListTab& list) {
    return showSections(*list.table, ListScreenFrame::sectionCount(list));
}

std::shared_ptr<ui::View> ZBSubscribedController::headerView(ListTab& list, int section) {
    // Stays empty for a topics section beyond the groups, so a header asked for with an outdated
    // index does not read past the records.
    std::string text;
    if (kindOf(list) == FavoritesTab::Forums)
        text = core::format("@ %@", {core::Value(ShellState::currentForumName())});
    else if (section >= 0 && size_t(section) < groups().size())
        text = core::format("@ %@", {core::Value(groupName(groups()[size_t(section)]))});
    return forums::makeSectionHeader(text, list.table->bounds().size.width);
}

void ZBSubscribedController::rowTapped(ListTab& list, const ui::IndexPath& indexPath) {
    // openRow() chooses its records by shown_, not by the table that was tapped. A late tap from
    // the hidden topics table would otherwise open the forum that happens to have the same row
    // number.
    if (kindOf(list) != shown_) return;
    openRow(indexPath.section, indexPath.row);
}

void ZBSubscribedController::openRow(int section, int row) {
    // Negative indexes have to be turned away before the casts to size_t, which would make -1 the
    // largest possible number.
    if (section < 0 || row < 0) return;
    if (shown_ == FavoritesTab::Forums) {
        if (section != 0 || size_t(row) >= forums().size()) return;
        core::Value node = forums()[size_t(row)];
        // The forum index's node, with its children, when its tree is held.
        const core::Value tree = ZBCacheManager::sharedInstance().LoadForumArrayLongTermKeyForumID(
            this->forum().url, forums::kForumArrayKey, core::Value("-1"));
        // When the tree is not held or does not know the forum, the subscription's own record is
        // opened instead.
        if (auto found = forumNodeWithID(tree, records::ForumNode(node).forumNumber())) node = *found;
        shell::pushForumViewControllerWithDict(*this, node);
        return;
    }
    const TopicPlace place{size_t(section), size_t(row)};
    core::Value* record = topicAt(groups(), place);
    if (!record) return;
    // Remembered for viewDidAppear(), which drops the topic at this place if the thread page
    // reports it deleted or moved.
    moderationSection_ = section;
    moderationRow_ = row;
    // Read before the record changes. The thread gets a record already marked as read, so this
    // separate flag is what tells it that there were new posts.
    const bool unread = records::TopicRecord(*record).hasNewPost();
    if (unread) {
        record->set("new_post", core::Value("0"));
        // Restyles the one visible row in place, which spares building all rows again. Without a
        // row at that place there is nothing to restyle, and the record alone carries the change.
        if (auto* cell = topics().sectionRow(place.section, place.row)) forums::restyleTopicCellAsRead(**cell);
        setUnreadCount(unread_ - 1);
        saveTopics(ForumRef::of(this->forum().url));
    }
    const core::Value dict = *record;
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{dict, flags_.gotoUnread ? 2 : 0, unread, false});
}

void ZBSubscribedController::detailTapped(ListTab& list, const ui::IndexPath& indexPath) {
    if (kindOf(list) != shown_) return;
    if (shown_ == FavoritesTab::Topics)
        presentTopicSheet(indexPath.section, indexPath.row);
    else if (indexPath.section == 0)
        presentForumSheet(indexPath.row);
}

std::optional<std::string> ZBSubscribedController::swipeTitle(ListTab& list, const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.row < 0) return std::nullopt;
    const bool held =
        kindOf(list) == FavoritesTab::Topics
            ? topicAt(groups(), TopicPlace{size_t(indexPath.section), size_t(indexPath.row)}) != nullptr
            : indexPath.section == 0 && size_t(indexPath.row) < forums().size();
    if (!held) return std::nullopt;
    return favText("Unsubscribe");
}

void ZBSubscribedController::swiped(ListTab& list, const ui::IndexPath& indexPath) {
    // The row is turned into an ID at once. The forum's answer arrives later, and by then other
    // changes may have moved the rows.
    if (kindOf(list) == FavoritesTab::Topics) {
        if (const core::Value* record = topicAt(groups(), TopicPlace{size_t(indexPath.section), size_t(indexPath.row)}))
            unsubscribeTopic(records::TopicRecord(*record).topicID());
    } else if (size_t(indexPath.row) < forums().size()) {
        unsubscribeForum(records::ForumNode(forums()[size_t(indexPath.row)]).forumID());
    }
}

// ---- scrolling -----------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBSubscribedController::pullMore(ListTab& list) {
    // The forums come in one piece, so a pull at their end has no next page to offer.
    if (kindOf(list) != FavoritesTab::Topics) return std::nullopt;
    return shell::PullGesture::LoadMore{list.footer.get(), topics().counters.loaded, topics().counters.total};
}

bool ZBSubscribedController::mayLoadMore(ListTab& list) {
    return kindOf(list) == FavoritesTab::Topics && hasMoreSubscribed(flags_.paged, topics().counters);
}

// ---- sheets and alerts ---------------------------------------------------------------

void ZBSubscribedController::showAlert(const std::string& message, int tag,
                                       std::function<void(ZBSubscribedController&)> yes) {
    alert_ = std::make_shared<ui::AlertView>("", message, favText("Cancel"), std::vector<std::string>{favText("Yes")});
    alert_->setTag(tag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert_->setClickedHandler([weak, yes = std::move(yes)](ui::AlertView& shown, int index) {
        // The comparison uses the same translated text the button was made with, so it holds in
        // any language, and Cancel does nothing.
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
    // Item names arrive untranslated and are translated for the button here. That lets
    // presentTopicSheet() and presentForumSheet() compare them with fixed English words.
    for (const auto& [name, action] : items) {
        sheet->addButtonWithTitle(favText(name.c_str()));
        actions.push_back(action);
    }
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(favText("Cancel")));
    sheet->setClickedHandler([weak, actions](ui::ActionSheet& shown, int index) {
        // Cancel is added last, so button i belongs to actions[i]. With two items, 0 and 1 run
        // their actions and 2 is Cancel; an index below 0, as for a sheet closed without a choice,
        // runs nothing.
        if (index < 0 || index == shown.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock())) actions[size_t(index)](*s);
    });
    return sheet;
}

}  // namespace

void ZBSubscribedController::presentTopicSheet(int section, int row) {
    if (section < 0 || row < 0) return;
    // Points into the records and is good only until they change. It is used while the sheet is
    // being built, and the handlers below capture the ID instead.
    const core::Value* found = topicAt(groups(), TopicPlace{size_t(section), size_t(row)});
    if (!found) return;
    moderationSection_ = section;
    moderationRow_ = row;
    // The answer acts on the topic the sheet was opened for, wherever it is
    // in the list by then.
    const std::string topicID = records::TopicRecord(*found).topicID();
    std::vector<std::pair<std::string, SheetAction>> items;
    const bool canModerate = moderation_ && topicCanModerate(*found);
    // topicSheetItems() decides which entries there are and in which order; this loop ties each
    // known name to its action. A name that has no branch here gets no button, so a new entry has
    // to be added in both places.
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
    if (row < 0 || size_t(row) >= forums().size()) return;
    const core::Value& record = forums()[size_t(row)];
    const std::string forumID = records::ForumNode(record).forumID();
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

// The second step after the topic's sheet. The topic may have left the list while that sheet was
// open, so it is looked up again, and without it or without modes to offer no further sheet
// appears.
void ZBSubscribedController::subscribeTopicWithInfo(const std::string& topicID) {
    const std::optional<std::string> modes = topicModes();
    const auto place = findTopic(groups(), topicID);
    if (!modes || !place) return;
    const core::Value& topic = *topicAt(groups(), *place);
    showModeSheet(core::format(favText("Change <%@> Email Notification from \"%@\" to:"),
                               {core::Value(forums::topicText(topic, "topic_title")), core::Value(currentModeName(topic))}),
                  *modes, kTopicModeSheetTag,
                  [topicID](ZBSubscribedController& s, int64_t mode) { s.changeTopicMode(topicID, mode); });
}

void ZBSubscribedController::subscribeForumWithInfo(const std::string& forumID) {
    const std::optional<std::string> modes = forumModes();
    const std::optional<size_t> index = forumIndex(forumID);
    if (!modes || !index) return;
    const core::Value& record = forums()[*index];
    showModeSheet(core::format(favText("Change <%@> Email Notification from \"%@\" to:"),
                               {core::Value(forums::forumNodeName(record)), core::Value(currentModeName(record))}),
                  *modes, kForumModeSheetTag,
                  [forumID](ZBSubscribedController& s, int64_t mode) { s.changeForumMode(forumID, mode); });
}

void ZBSubscribedController::showModeSheet(const std::string& title, const std::string& modes, int tag,
                                           std::function<void(ZBSubscribedController&, int64_t)> chosen) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    showSheet(shell::makeNotificationModeSheet(title, modes,
                                               [weak, chosen](int64_t mode) {
                                                   if (auto s = std::dynamic_pointer_cast<ZBSubscribedController>(
                                                           weak.lock()))
                                                       chosen(*s, mode);
                                               }),
              tag, RightButton::Kept);
}

void ZBSubscribedController::massSubscribe() {
    // Fixed when the sheet opens and captured by both entries, so the action concerns the list
    // named in the sheet's title even if shown_ is different when a button is pressed.
    const bool onTopics = shown_ == FavoritesTab::Topics;
    std::vector<std::pair<std::string, SheetAction>> items{
        {"Email Notification",
         [onTopics](ZBSubscribedController& s) {
             onTopics ? s.presentMassSubscribeTopics() : s.presentMassSubscribeForums();
         }},
        {"Unsubscribe All",
         [onTopics](ZBSubscribedController& s) {
             onTopics ? s.showTopicUnsubscribeAllAlert() : s.showForumUnsubscribeAllAlert();
         }}};
    const char* title = onTopics ? "Bulk Manage my Subscribed Topics:" : "Bulk Manage my Subscribed Forums:";
    showSheet(makeActionSheet(favText(title), items, weak_from_this()),
              onTopics ? kBulkTopicsSheetTag : kBulkForumsSheetTag, RightButton::Kept);
}

namespace {

// The forum's modes as a sheet offers them: all five when it gave none.
std::string bulkModes(const std::optional<std::string>& modes) { return modes ? *modes : std::string("01234"); }

}  // namespace

void ZBSubscribedController::presentMassSubscribeTopics() {
    showModeSheet("", bulkModes(topicModes()), kBulkTopicModeSheetTag,
                  [](ZBSubscribedController& s, int64_t mode) { s.changeAllTopicsMode(mode); });
}

void ZBSubscribedController::presentMassSubscribeForums() {
    showModeSheet("", bulkModes(forumModes()), kBulkForumModeSheetTag,
                  [](ZBSubscribedController& s, int64_t mode) { s.changeAllForumsMode(mode); });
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
// refusal changes nothing and says so (in the forum's own words, shown by the
// call, when it gave some).
bool changeAccepted(ZBSubscribedController& s, const core::Result<core::Value>& answer, const char* errorTitle,
                    int operation, bool (*done)(const core::Value&)) {
    // Two kinds of failure end here: the call itself failed, or it went through and `done` reads a
    // refusal in the answer. Both return false, and callers then leave without touching records,
    // settings or cache. `done` is passed in because topic and forum answers are read by different
    // functions.
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(s.shared_from_this(), answer.error(), favText(errorTitle),
                                                            operation);
        return false;
    }
    if (done(answer.value())) return true;
    ZBDataManager::sayRefusal(answer.value(), favText(errorTitle), favText("The forum did not make the change."));
    return false;
}

}  // namespace

bool ZBSubscribedController::runChange(const char* method, std::vector<core::Value> params, const std::string& label,
                                       Done done) {
    // A second change is refused while one runs, and the false returned means that `done` will not
    // be called. After true it runs once, with the answer or with the error of a failed start,
    // unless the screen is gone by then.
    if (changing_) return false;
    changing_ = true;
    postShowLabel(label);
    setBusyButton();
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The background work outlives this call, so it keeps its own string and not the caller's
    // pointer.
    const std::string name = method;
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, name, params] { return ZBDataManager::shared().callMethodWithParas(forum, name, params); },
        [done](ZBSubscribedController& s, core::Result<core::Value> answer) {
            // `done` goes first: it alters the lists while changing_ still holds off another
            // change, and changeFinished() then sets the Bulk button by the new list sizes.
            done(s, std::move(answer));
            s.changeFinished();
        },
        name);
    // If the work could not be started, no answer will ever come. The same two steps are run here
    // with the error, so the alert appears and changing_ is released; otherwise each later change
    // would be refused and the busy sign would stay.
    if (!started.ok()) {
        done(*this, core::Result<core::Value>(started.error()));
        changeFinished();
    }
    return true;
}

void ZBSubscribedController::changeFinished() {
    // Has to be cleared before setRightButton(), which shows the busy sign while it is set.
    changing_ = false;
    endLoadingUI();
    postHideLabel();
    setRightButton();
}

std::optional<size_t> ZBSubscribedController::forumIndex(const std::string& forumID) const {
    for (size_t i = 0; i < forums().size(); ++i)
        if (records::ForumNode(forums()[i]).forumID() == forumID) return i;
    return std::nullopt;
}

void ZBSubscribedController::removeForumAt(size_t index) {
    // Expects an index just taken from forumIndex(). The rows are rebuilt before the reload, since
    // each row number after the removed forum drops by one.
    forums().removeAt(index);
    PrepareCells(FavoritesTab::Forums);
    saveForums(ForumRef::of(this->forum().url));
    checkSubscribedCounter();
    postReload();
}

void ZBSubscribedController::unsubscribeTopic(const std::string& topicID) {
    const auto place = findTopic(groups(), topicID);
    if (!place) return;
    // The call gets the ID value as the record holds it; the text form is kept for finding the
    // topic again when the answer comes.
    const core::Value id = records::TopicRecord(*topicAt(groups(), *place)).topicIDValue();
    (void)runChange("unsubscribe_topic", {id}, favText("Unsubscribing Thread..."),
                    [topicID](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        s.topicUnsubscribed(topicID, std::move(answer));
                    });
}

void ZBSubscribedController::topicUnsubscribed(const std::string& topicID, core::Result<core::Value> answer) {
        // A refusal leaves the row, the mark and the other lists as they were.
    if (!changeAccepted(*this, answer, "Topic Error", 3, shell::subscriptionDone)) return;
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The topic may have left the list while the call ran, for instance through a refresh. Its
    // subscription has ended all the same, so the mark and the notice below do not depend on
    // finding it.
    if (const auto place = findTopic(groups(), topicID)) dropTopicAt(*place);
    core::Settings::shared().set("VTRL_topicIsSubscribed:" + topicID + ":" + forum.url, core::Value(int64_t(0)));
    // Posted after the list and the mark have changed, so a listener that reads either finds the
    // new state.
    core::NotificationCenter::shared().post(
        "unsubscribe_topic", nullptr,
        core::Value{{"topic_id", core::Value(topicID).integerValue()}, {"is_subscribed", false}});
}

void ZBSubscribedController::dropTopicAt(const TopicPlace& place) {
    const core::Value* record = topicAt(groups(), place);
    if (!record) return;
    // Has to be read before removeTopic(), which takes away the record this pointer leads to.
    if (records::TopicRecord(*record).hasNewPost()) setUnreadCount(unread_ - 1);
    (void)removeTopic(groups(), place);
    // Keeps the next page right. With 20 of 45 held and one dropped, the forum's list has moved up
    // by one as well, so the next topic is now at 19; asking from 20 would skip it. The floor of 0
    // covers a restored list, whose loaded count starts at 0.
    topics().counters.loaded = std::max<int64_t>(0, topics().counters.loaded - 1);
    topics().counters.total = std::max<int64_t>(0, topics().counters.total - 1);
    const ForumRef forum = ForumRef::of(this->forum().url);
    PrepareCells(FavoritesTab::Topics);
    saveTopics(forum);
    saveTopicCounters(forum);
    updateLoadMoreView();
    checkSubscribedCounter();
    postReload();
}

void ZBSubscribedController::changeTopicMode(const std::string& topicID, int64_t mode) {
    const auto place = findTopic(groups(), topicID);
    if (!place) return;
    const core::Value id = records::TopicRecord(*topicAt(groups(), *place)).topicIDValue();
    (void)runChange("subscribe_topic", {id, core::Value(mode)}, favText("Changing Notification Type..."),
                    [topicID, mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                                                // A refused change keeps the old mode.
                        if (!changeAccepted(s, answer, "Thread Error", 2, shell::subscriptionDone)) return;
                        // Makes restoreFromCache() fetch the topics again at a later appearing.
                        // Until then the change made to the held record below is what the screen
                        // shows.
                        core::Settings::shared().set("BookmarkBgRefresh", core::Value(true));
                        // Looked up again, because a refresh during the call may have moved the
                        // topic or taken it away.
                        const auto at = findTopic(s.groups(), topicID);
                        if (!at) return;
                        topicAt(s.groups(), *at)->set("subscribe_mode", core::Value(mode));
                        // The record is changed first, since topicRow() takes the mode picture
                        // from it. Replacing this one row is enough, as no other row has changed
                        // its place or content.
                        if (auto* cell = s.topics().sectionRow(at->section, at->row))
                            *cell = s.topicRow(*topicAt(s.groups(), *at));
                        s.saveTopics(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::unsubscribeForum(const std::string& forumID) {
    const std::optional<size_t> index = forumIndex(forumID);
    if (!index) return;
    const core::Value record = forums()[*index];
    const std::string url = this->forum().url;
    if (isLocalForum(record)) {
        // Kept on the device only: no call.
        core::Settings& settings = core::Settings::shared();
        // Taken out of the stored list as well as the shown one: forumsArrived() merges this
        // setting into each answer, so a forum left in it would come back with the next load.
        const core::Value list = settings.valueForKey(localListKey(url));
        core::Value kept = core::Value::array();
        if (list.isArray())
            for (const core::Value& r : list.items())
                if (r["forum_id"].stringValue() != forumID) kept.push(r);
        settings.set(localListKey(url), kept);
        settings.set("VTRL_userLocalSubscribedForumsStatus:" + url + ":" + forumID, core::Value(false));
        // The index found at the top still holds, because nothing between there and here changes
        // the list or waits for an answer.
        removeForumAt(*index);
        return;
    }
    (void)runChange("unsubscribe_forum", {records::ForumNode(record).forumIDValue()}, favText("Unsubscribing Forum..."),
                    [forumID](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        s.forumUnsubscribed(forumID, std::move(answer));
                    });
}

void ZBSubscribedController::forumUnsubscribed(const std::string& forumID, core::Result<core::Value> answer) {
    if (!changeAccepted(*this, answer, "Topic Error", 7, forumSubscriptionDone)) return;
    core::Settings::shared().set("VTRL_forumIsSubscribed:" + forumID + ":" + this->forum().url,
                                 core::Value(false));
    // Searched for anew, since the row number from before the call may be out of date by now. The
    // mark above is written even if the forum is no longer listed.
    if (const std::optional<size_t> index = forumIndex(forumID)) removeForumAt(*index);
}

void ZBSubscribedController::changeForumMode(const std::string& forumID, int64_t mode) {
    const std::optional<size_t> index = forumIndex(forumID);
    if (!index) return;
    (void)runChange("subscribe_forum", {records::ForumNode(forums()[*index]).forumIDValue(), core::Value(mode)},
                    favText("Change Notification Type..."),
                    [forumID, mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Thread Error", 6, forumSubscriptionDone)) return;
                        core::Settings& settings = core::Settings::shared();
                        settings.set("BookmarkBgRefreshForums", core::Value(true));
                        settings.set("VTRL_forumIsSubscribed:" + forumID + ":" + s.forum().url,
                                     core::Value(true));
                        const std::optional<size_t> at = s.forumIndex(forumID);
                        if (!at) return;
                        // Goes before the new row is made, because forumRow() reads the mode from
                        // the record. The row is then replaced at the same index, which the change
                        // of mode does not affect.
                        s.forums().at(*at)->set("subscribe_mode", core::Value(mode));
                        s.forumsList().loader.replaceRow(*at, s.forumRow(s.forums()[*at]));
                        s.saveForums(ForumRef::of(s.forum().url));
                        s.postReload();
                    });
}

void ZBSubscribedController::changeAllTopicsMode(int64_t mode) {
    (void)runChange("subscribe_topic", {core::Value("ALL"), core::Value(mode)}, favText("Changing Notification Type..."),
                    [mode](ZBSubscribedController& s, core::Result<core::Value> answer) {
                        if (!changeAccepted(s, answer, "Thread Error", 2, shell::subscriptionDone)) return;
                        core::Settings::shared().set("BookmarkBgRefresh", core::Value(true));
                        // One call changed all subscriptions at the forum, but here only the
                        // topics held can be updated. Those on pages not loaded yet bring their
                        // mode along when they are fetched. Since each held row gets a new
                        // picture, all rows are rebuilt and not replaced one by one.
                        for (size_t g = 0; g < s.groups().size(); ++g)
                            for (size_t t = 0; t < groupTopics(s.groups()[g]).size(); ++t)
                                topicAt(s.groups(), TopicPlace{g, t})->set("subscribe_mode", core::Value(mode));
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
                        // The same for the forums: all records first, then the rows in one go,
                        // then the save, so the cache and the table show the same modes.
                        for (size_t i = 0; i < s.forums().size(); ++i)
                            s.forums().at(i)->set("subscribe_mode", core::Value(mode));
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
                        // Records and counters are reset together, before anything is saved. With
                        // fresh counters loadMore() has no position to continue from, and the
                        // stored total agrees with the stored empty list.
                        s.topics().loader.setRecords(core::Value::array());
                        s.topics().counters = SubscribedCounters{};
                        s.setUnreadCount(0);
                        s.PrepareCells(FavoritesTab::Topics);
                        s.saveTopics(forum);
                        s.saveTopicCounters(forum);
                        s.checkSubscribedCounter();
                        s.postReload();
                        core::Settings& settings = core::Settings::shared();
                        // Removes the subscribed marks of this forum's topics, including those of
                        // topics that were never loaded into the list. The keys have the form
                        // prefix, topic ID, forum URL, so they are found by their two ends without
                        // knowing the IDs.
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
                        s.forumsList().loader.setRecords(core::Value::array());
                        s.PrepareCells(FavoritesTab::Forums);
                        s.saveForums(ForumRef::of(s.forum().url));
                        s.checkSubscribedCounter();
                        s.postReload();
                        // The emptied list also held the forums kept on the device. Their setting
                        // has to go too, or the next load would merge them back in.
                        s.removeForumMarks(s.forum().url);
                        core::NotificationCenter::shared().post("unsubscribeForum", &s,
                                                                core::Value{{"type", "unsubscribe_all_forum"}});
                    });
}

void ZBSubscribedController::removeForumMarks(const std::string& forumURL) {
    core::Settings& settings = core::Settings::shared();
    settings.remove(localListKey(forumURL));
    // A list of the names taken beforehand, so removing settings in the loops does not disturb
    // what is being walked through.
    const std::vector<std::string> keys = settings.allKeys();
    // The two kinds of key are built differently, hence the different last argument. The first
    // ends with the URL, as in "VTRL_forumIsSubscribed:12:" followed by the URL; the second has
    // the URL right after its prefix and ends with the forum's ID.
    for (const std::string& key : forumKeys(keys, "VTRL_forumIsSubscribed:", forumURL, true)) settings.remove(key);
    for (const std::string& key : forumKeys(keys, "VTRL_userLocalSubscribedForumsStatus:", forumURL, false))
        settings.remove(key);
}

}  // namespace latest
