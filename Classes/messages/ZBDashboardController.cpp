/*
 * Shows three lists of dashboard entries under sub-tabs and fills them from the cache store or
 * from one forum call. viewWillAppear restores cached entries, then viewDidAppear either starts a
 * load or builds rows for what was restored. A load fetches and translates on a worker, and
 * dashboardArrived stores the result back on the screen. Each list keeps entries, contents and
 * cells in step by index, and rows appear once prepareAllCells has set cellsPrepared_, so cells
 * must be built before a table is reloaded. loading_ admits one load at a time, while loaded_
 * decides whether appearing or switching tabs fetches.
 */
#include "messages/ZBDashboardController.h"

#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "messages/MessageParts.h"
#include "messages/MessageStyles.h"
#include "messages/ZBPMsController.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "shell/PostStyle.h"
#include "thread/ThreadLinkActions.h"
#include "toolkit/loading/KXNavigator.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBar.h"

namespace messages {

namespace {

// Ties one list to its field in the get_dashboard answer, its place in the cache store and its
// sub-tab title.
struct DashKeys {
    const char* answerKey;
    const char* cacheKey;
    const char* title;
};
// The order is shared with lists_, Loaded::contents and the sub-tab positions: index 0 is alerts,
// 1 feeds, 2 likes. Reordering one of them alone would put entries under the wrong tab.
const DashKeys kDashKeys[3] = {
    {"alerts", "connection_forumDashBoardAlerts", "Alerts"},
    {"feed", "connection_forumDashBoardFeeds", "Feeds"},
    {"likes", "connection_forumDashBoardLikes", "Likes"},
};

std::string dashText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

std::string dashMarkKey(const std::string& forumURL) { return "VTRS_dashboardAlerts:" + forumURL; }

// The account name is part of the key, so two accounts on one forum keep separate counts: forum
// "u" with account "bob" gives "VTRS_dashboardNewAlerts:u_bob". The force-refresh mark above is
// kept per forum.
std::string newAlertsKey(const std::string& forumURL) {
    return "VTRS_dashboardNewAlerts:" + forumURL + "_" + lists::currentAccountName(forumURL);
}

// Relies on the list kinds being consecutive, as the table tags are: the kind one past kAlertsType
// gives 9144 + 1 = 9145, which is kFeedsTableTag.
int dashTableTag(int type) { return ZBDashboardController::kAlertsTableTag + (type - kAlertsType); }

shell::ListMetrics dashboardMetrics() {
    shell::ListMetrics m = shell::ListMetrics::standard();
    m.titleCut = {170, 170};
    return m;
}

// Each entry's text turned into content parts (any thread: the parser is
// read-only once made).
core::Value translateDashEntries(const core::Value& entries, const std::string& forumURL) {
    core::Value out = core::Value::array();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string message = shell::getStrFromArrayWithIndexForKey(entries, i, "message").value_or("");
        // An entry without text still gets a content, a single part with a notice. Skipping it
        // would shift the later contents, and PrepareCells pairs contents with entries by index.
        if (message.empty()) {
            out.push(core::Value::array({core::Value{{"str", dashText("Sorry, content not available.")}}}));
            continue;
        }
        out.push(ZBContentParser::sharedInstance().parseDashboardContentTopicIDPostID(
            message, records::DashboardEntry(entries[i]).topicID(), records::DashboardEntry(entries[i]).postID(),
            forumURL));
    }
    return out;
}

}  // namespace

// The drawer's host: entries draw links and names only, which reach the
// screen through the text's navigator; the buttons the drawer may add go to
// the link opener.
class ZBDashboardController::Host : public ZBContentHost {
public:
    // The host keeps a plain reference to the screen, so it must not outlive it. The screen holds
    // the shared pointer and PrepareCells gives the drawer a weak one.
    explicit Host(ZBDashboardController& owner) : owner_(owner) {}
    void fullScreenShowTime(const ZBContentAction&) override {}
    void gotoEmbedURL(const ZBContentAction& a) override { owner_.openURL(a.address); }
    void gotoYoutube(const ZBContentAction& a) override { owner_.openURL(a.address); }
    void gotoURL(const ZBContentAction& a) override { owner_.openURL(a.address); }
    void spoilerShowTime(const ZBContentAction&) override {}

private:
    ZBDashboardController& owner_;
};

// Taps inside an entry's text: a member, a post, a topic, or another link.
class ZBDashboardController::LinkDelegate : public KXNavigatorDelegate {
public:
    explicit LinkDelegate(ZBDashboardController& owner) : owner_(owner) {}
    bool navigatorWillOpenURLInViewController(KXNavigator&, const std::string& url,
                                              const ui::ViewControllerPtr&) override {
        owner_.openURL(url);
        return true;
    }
    void navigatorWillOpenUserInfo(KXNavigator&, const std::string& userName) override { owner_.showUserInfo(userName); }
    void navigatorWillOpenPost(KXNavigator&, const std::string& postId) override { owner_.openPost(postId); }
    void navigatorWillOpenTopic(KXNavigator&, const std::string& topicId) override { owner_.openTopic(topicId); }

private:
    ZBDashboardController& owner_;
};

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBDashboardController> ZBDashboardController::create() {
    // observeNotices runs after make_shared has returned, because weak_from_this() is still empty
    // inside a constructor. A screen built without create() has not made this call.
    auto screen = std::make_shared<ZBDashboardController>();
    screen->observeNotices();
    return screen;
}

// lists_ stores references to the lists addTab returns, in the order of kDashKeys. The host and
// the link delegate get *this before construction is finished, which works because their
// constructors just keep the reference.
ZBDashboardController::ZBDashboardController()
    : KeyedListScreen("ZBDashboardController", "Dashboard", kAlertsType),
      lists_{addTab<DashList>(kAlertsType, {.row = kRowHeight}), addTab<DashList>(kFeedsType, {.row = kRowHeight}),
             addTab<DashList>(kLikesType, {.row = kRowHeight})},
      host_(std::make_shared<Host>(*this)),
      linkDelegate_(std::make_shared<LinkDelegate>(*this)) {
    metrics_ = dashboardMetrics();
    emptyView_ = shell::EmptyListView{kEmptyLabelTag};
    tabBarItem().setTitle(dashText("Dashboard"));
}

// A destructor's body runs before the members are destroyed, so the tables are detached while the
// members their callbacks use still exist.
ZBDashboardController::~ZBDashboardController() { detachTables(frameTables()); }

// ---- view ---------------------------------------------------------------------------

void ZBDashboardController::loadView() {
    ListScreenFrame::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    view()->setBackgroundColor(chrome.background);
    // All three tables are created at once, and the flag passed to addListTable is true for the
    // two lists that are not shown. Switching sub-tabs later needs no new table.
    for (DashList& l : lists_) {
        auto t = addListTable(dashTableTag(l.kind), l.kind != shown_);
        l.table = t;
        addRefreshHeader(l, curW());
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, dashText("Dashboard"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBDashboardController::prepareTableHeader(DashList& l) {
    // A layout pass may ask for the header of a list that has no table yet; there is nothing to
    // attach the bar to then.
    if (!l.table) return;
    // Each table has a sub-tab bar of its own as its header. It is made on the first call, and
    // later calls just fit it to the current width.
    if (!l.bar) {
        std::vector<std::string> titles;
        for (const DashKeys& k : kDashKeys) titles.push_back(k.title);
        l.bar = makeSubTabBar(curW(), titles, indexOf(l.kind));
        l.bar->setTag(kSubTabBarTag);
    } else {
        l.bar->setFrame(metrics_.tabBarFrame(curW()));
    }
    l.table->setTableHeaderView(l.bar);
}

void ZBDashboardController::listLaidOut(ListTab& l) { prepareTableHeader(of(l)); }

void ZBDashboardController::listsLaidOut() {
    // A cell's parts are laid out for the width read in PrepareCells, so a new width needs new
    // cells and not merely a reload.
    prepareAllCells();
    UIViewControllerZubrik::SetTitleViewWidth(*this, dashText("Dashboard"), metrics_.titleWidth(curW(), isPortrait_));
}

// ---- appearing ---------------------------------------------------------------------

void ZBDashboardController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    threadpage::routeNavigatorLinksTo(linkDelegate_, false);

    const std::string url = forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    needPrepareCells_ = false;
    // Cached alerts are taken just when nothing is loaded and no load runs. loaded_ is set
    // provisionally here: if the forum has no force-refresh mark, the check below clears it again
    // and viewDidAppear fetches, with the cached entries kept in the meantime.
    if (!loaded_ && !loading_.load()) {
        core::Value alerts = cache.LoadForumArrayKeyForumID(url, kDashKeys[0].cacheKey, core::Value());
        if (alerts.isArray()) {
            list(kAlertsType).entries = std::move(alerts);
            loaded_ = true;
            needPrepareCells_ = true;
            cellsPrepared_ = false;
        }
    }
    // Only the alerts decide: a run without a successful load fetches again.
    if (loaded_ && !lists::hasForceRefreshed(dashMarkKey(url))) loaded_ = false;
    if (!loading_.load()) {
        // Starts at 1 because the alerts were handled above. A cache miss leaves the list's
        // present entries alone, and a running load skips the whole block since its answer will
        // replace all three lists.
        for (int i = 1; i < 3; ++i) {
            core::Value cached = cache.LoadForumArrayKeyForumID(url, kDashKeys[i].cacheKey, core::Value());
            if (cached.isArray()) lists_[size_t(i)].get().entries = std::move(cached);
        }
        // Translations are not cached, so they are made again from the entries to keep contents[i]
        // belonging to entries[i].
        for (DashList& l : lists_) l.contents = translateDashEntries(l.entries, url);
    }
    for (DashList& l : lists_) prepareTableHeader(l);
    if (!initialized_) {
        initialized_ = true;
        // The saved list is shown; the three lists come together, so showing
        // it loads nothing of its own.
        const int saved = dashboardType(lists::loadSavedSubTab(kDashSubTabKey, url));
        // setSelectedTabBarIndex does not touch selectedTabIndex_, so it is set here. If likes
        // (index 2) were restored while this stayed 0, a tap on Alerts (index 0) would be taken
        // for a repeat and ignored.
        selectedTabIndex_ = indexOf(saved);
        setSelectedTabBarIndex(saved);
    }
    UpdateLandScapeMode();
}

void ZBDashboardController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    for (DashList& l : lists_)
        if (l.table && l.table->indexPathForSelectedRow())
            l.table->deselectRowAtIndexPath(*l.table->indexPathForSelectedRow(), true);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Three outcomes: not loaded starts a fetch, a list just restored from the cache gets its rows
    // built, and a list already on screen is left as it is.
    if (!loaded_) {
        refreshContent();
    } else if (needPrepareCells_ && !loading_.load()) {
        needPrepareCells_ = false;
        postShowLabel(dashText("Processing..."));
        // Building the rows is posted rather than done here, so this method can return and the
        // label can be drawn before the main thread gets busy. The weak pointer lets the screen go
        // away in the meantime.
        core::MainQueue::shared().post(
            [weak] {
                shell::onMainWhileAlive<ZBDashboardController>(weak, [](ZBDashboardController& s) { s.showRestoredLists(); });
            },
            weak);
    }
    // The handler holds a weak pointer because the button belongs to the screen's own navigation
    // item; a shared one would form a cycle and keep the screen alive.
    navigationItem().setLeftBarButtonItem(shell::iconBarItem("mainMenu", dashText("Menu"), [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) shell::AppDelegate::backToForumDir(*s);
    }));
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/dashboard");
}

void ZBDashboardController::showRestoredLists() {
    // A load may have started after this was posted. It will build the rows and hide the label
    // itself in dashboardArrived.
    if (loading_.load()) return;
    if (!cellsPrepared_) prepareAllCells();
    postHideLabel();
    reloadShownTable();
    showEmptyViews();
    // The cached lists carry no count of new alerts, so the one stored by the last successful load
    // for this forum and account is used.
    const core::Value stored = core::Settings::shared().valueForKey(newAlertsKey(forum().url));
    newAlerts_ = stored.integerValue();
    updateBadgeNumber();
}

// ---- loading -----------------------------------------------------------------------

void ZBDashboardController::resetLoadedFlags() {
    // A running load keeps its flag: the list it brings is fresh anyway.
    loaded_ = false;
}

void ZBDashboardController::refreshContent() {
    // While a load runs the request is dropped, not queued, and loaded_ is left as it is.
    if (loading_.load()) return;
    loaded_ = false;
    postShowLabel(dashText("Loading Dashboard..."));
    startLoad();
}

void ZBDashboardController::startLoad() {
    // exchange tests and claims the flag in one step. dashboardArrived releases it, so each way
    // out of a claimed load has to end there.
    if (loading_.exchange(true)) return;
    beginLoadingUI();
    // The pull flag is taken and cleared together, so it counts for this load and a later load
    // without a pull sends false.
    const bool pulled = isRefreshing_;
    isRefreshing_ = false;
    // The forum is copied so that the answer is translated, cached and marked under the forum that
    // was asked, whatever forum() returns by then.
    const ForumRef forum = this->forum();
    // The work captures just the forum and the pull flag, so nothing of the screen is touched off
    // the main thread.
    auto work = [forum, pulled] {
        Loaded out{ZBDataManager::shared().callModerationMethodWithParas(forum, "get_dashboard", dashboardParams(pulled)),
                   {}};
        // On an error or an answer that is not a dictionary the contents stay empty.
        // dashboardArrived makes the same check before reading them.
        if (out.answer.ok() && out.answer.value().isDict())
            for (size_t i = 0; i < 3; ++i)
                out.contents[i] =
                    translateDashEntries(answerList(out.answer.value(), kDashKeys[i].answerKey), forum.url);
        return out;
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this), std::move(work),
        [forum](ZBDashboardController& s, Loaded loaded) { s.dashboardArrived(forum, std::move(loaded)); },
        "get_dashboard");
    // If the worker could not be started, its error takes the normal failure path, which also
    // frees loading_ and ends the loading display.
    if (!started.ok()) dashboardArrived(forum, Loaded{core::Result<core::Value>(started.error()), {}});
}

// Ends each load. A good answer replaces the lists, the cache and the counts; an error shows an
// alert and keeps the old entries. The flags, the label and the table reload after that are common
// to all outcomes.
void ZBDashboardController::dashboardArrived(const ForumRef& forum, Loaded loaded) {
    if (!loaded.answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), loaded.answer.error(),
                                                            dashText("Dashboard Error"), 1);
    } else if (loaded.answer.value().isDict()) {
        const core::Value& answer = loaded.answer.value();
        newAlerts_ = records::DashboardAnswer(answer).newAlertCount();
        updateBadgeNumber();
        const std::string badge = dashboardTabBadge(newAlerts_);
        // An empty badge text becomes nullopt, which takes the badge off the tab instead of
        // showing a blank one.
        tabBarItem().setBadgeValue(badge.empty() ? std::nullopt : std::optional(badge));
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        for (size_t i = 0; i < 3; ++i) {
            DashList& l = lists_[i];
            l.entries = answerList(answer, kDashKeys[i].answerKey);
            // Uses the same index and answer key as the worker did, so these contents match the
            // entries taken from the answer on the line above.
            l.contents = std::move(loaded.contents[i]);
            ZBCacheManager::noteWrite(
                cache.SaveForumArrayForumURLKeyForumID(l.entries, forum, kDashKeys[i].cacheKey, core::Value()));
        }
        core::Settings::shared().set(newAlertsKey(forum.url), core::Value(newAlerts_));
        // Marked after a good answer only. Without the mark, the next viewWillAppear clears
        // loaded_ and the dashboard is fetched again.
        lists::setForceRefreshed(dashMarkKey(forum.url));
        // The cells must be rebuilt before reloadShownTable below, since the table takes its row
        // count and rows from them.
        prepareAllCells();
        showEmptyViews();
        if (DashList& shownList = list(shown_); shownList.refresh) shownList.refresh->refreshLastUpdatedDate();
    }
    // Set after a failure too, so switching sub-tabs does not repeat the failed call at once. A
    // pull still reloads, because refreshContent does not look at this flag.
    loaded_ = true;
    loading_.store(false);
    postHideLabel();
    endLoadingUI();
    reloadShownTable();
}

// ---- rows --------------------------------------------------------------------------

void ZBDashboardController::prepareAllCells() {
    for (const DashList& l : lists_) PrepareCells(l.kind);
    // Set once all three lists have cells; until then rowCount reports 0 for each of them.
    cellsPrepared_ = true;
}

// Replaces one list's cells with a cell per entry. The width, font size and avatar setting are
// read once here and captured, so a change to them shows after the next build.
void ZBDashboardController::PrepareCells(int type) {
    if (type < kAlertsType || type > kLikesType) return;
    DashList& l = list(type);
    const double w = curW();
    const bool avatars = !shell::displayGlobals().hideAvatars;
    const double fontSize = shell::displayGlobals().postFontSize;
    const std::string url = forum().url;
    std::weak_ptr<ZBContentHost> host = host_;
    std::weak_ptr<ZBIconLoader> icons = iconLoader_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    cells.reserve(l.entries.size());
    for (size_t i = 0; i < l.entries.size(); ++i) {
        const core::Value entry = l.entries[i];
        // Contents may be shorter than the entries. The missing ones become an empty value, and
        // the isArray check below then leaves the row without text.
        const core::Value content = i < l.contents.size() ? l.contents[i] : core::Value();
        const std::string user = shell::getStrFromArrayWithIndexForKey(l.entries, i, "username").value_or("");
        if (avatars && !user.empty())
            ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(user), user, url);
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        const int row = int(i);
        // The maker works on its own copies of the entry and content, so replacing the lists does
        // not disturb it. The host, icon loader and screen are captured weakly because the screen
        // owns these cells.
        cell->setPartsMaker([=](ui::TableViewCell& c) {
            const shell::TopicRowStyle style = shell::topicRowStyle();
            ui::View& view = c.contentView();
            // The text column starts at x 65 with or without avatars; the face spans 7 to 55,
            // leaving a gap of 10. At a width of 320 the time label is 245 wide and ends at 310.
            // Its bottom, 44 + 20 = 64, fits the row height of 66.
            addMessageLabel(view, messageTime(entry, "post_time"), ui::Rect(65, 44, w - 75, 20),
                            messagePageStyle().timeFont.at(fontSize), style.secondaryText, 5);
            if (avatars) {
                const AvatarButton face = makeAvatarButton(ui::Rect(7, 7, 48, 48), user, [weak, user] {
                    if (auto s = std::dynamic_pointer_cast<ZBDashboardController>(weak.lock())) s->showUserInfo(user);
                });
                const std::string iconURL = records::DashboardEntry(entry).iconURL();
                if (auto loader = icons.lock(); loader && !iconURL.empty())
                    loader->getIconFromURLIconViewIconURL(user, face.avatar, iconURL);
                view.addSubview(face.button);
            }
            if (content.isArray()) {
                // The drawing state is a local passed by pointer, so it serves this one draw call.
                // Colours and row number are set before drawing starts.
                ZBPostDrawingState drawing;
                shell::applyPostTextColors(drawing);
                drawing.beginPost(row);
                (void)ZBContentDrawer::sharedInstance()
                    .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                        view, host, 65, w - 70, -10, 44, row, content, fontSize, {.state = &drawing});
            }
        });
        cells.push_back(std::move(cell));
    }
    l.cells = std::move(cells);
}

// Each list is judged by its own entries, so one sub-tab can show its empty text while another
// shows rows.
void ZBDashboardController::showEmptyViews() {
    for (DashList& l : lists_) {
        if (!l.table) continue;
        if (!l.entries.empty()) {
            emptyView_.clear(*l.table);
        } else {
            emptyView_.show(*l.table, dashText(dashboardEmptyText(l.kind)), true, metrics_,
                            lists::rotation::extent(isPortrait_), isPortrait_);
        }
    }
}

void ZBDashboardController::updateBadgeNumber() {
    // Every table has its own copy of the bar, so the count goes on the first item, Alerts, of
    // each. Lists whose bar is not made yet are skipped.
    for (DashList& l : lists_)
        if (l.bar && !l.bar->tabItems().empty()) l.bar->tabItems()[0]->setBadgeNumber(int(newAlerts_));
}

// ---- sub-tabs ------------------------------------------------------------------------

void ZBDashboardController::setSelectedTabBarIndex(int type) {
    // Changes which list is shown and nothing else. Loading, saving the choice and
    // selectedTabIndex_ are left to the caller.
    shown_ = type;
    // Every table's bar names the list shown.
    showOnly(list(type), indexOf(type), Bars::Every);
}

void ZBDashboardController::tabBarTabSelected(KXTabBar&, int index) {
    // Selections reported while the bars are being matched to each other are not taps and are
    // dropped here.
    if (barsFollowing()) return;
    if (index == selectedTabIndex_ || index < 0 || index > 2) return;
    selectedTabIndex_ = index;
    setSelectedTabBarIndex(kAlertsType + index);
    // One answer fills all three lists, so a fetch is needed just when none has been loaded.
    // refreshContent itself does nothing if a load is already running.
    if (!loaded_) {
        refreshContent();
    } else if (!list(shown_).entries.empty()) {
        postReload();
    } else {
        showEmptyViews();
    }
    // The list's kind is saved, not the bar index; viewWillAppear reads it back through
    // dashboardType.
    lists::saveSubTab(kDashSubTabKey, forum().url, shown_);
}

// ---- taps ----------------------------------------------------------------------------

void ZBDashboardController::showUserInfo(const std::string& userName) {
    // Reached from names in the text and from avatars. The profile opens only if checkLoginStatus
    // accepts the account for this forum.
    if (userName.empty() || !ZBDataManager::shared().checkLoginStatus(forum())) return;
    auto profile = shell::makeScreenFor(
        forum(), "ZBUserInfoController", core::Value{{"isOther", true}, {"hasHiddenTabbars", false}, {"userName", userName}});
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(profile, true);
}

void ZBDashboardController::openPost(const std::string& postID) {
    ui::NavigationController* nav = navigationController();
    // Checked before the label is shown, because the label is hidden by the push's completion,
    // which would not run without a navigation controller.
    if (!nav || postID.empty()) return;
    postShowLabel(dashText("Loading Post..."));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The id goes in as a number here, while openTopic passes its id as text in a dictionary. The
    // completion hides the label whatever result it is given.
    shell::pushThreadViewControllerWithPostID(*nav, core::Value(postID).integerValue(), true, false, false,
                                              [weak](bool) {
                                                  shell::onMainWhileAlive<ZBDashboardController>(
                                                      weak, [](ZBDashboardController& s) { s.postHideLabel(); });
                                              });
}

void ZBDashboardController::openTopic(const std::string& topicID) {
    ui::NavigationController* nav = navigationController();
    if (!nav || topicID.empty()) return;
    postShowLabel(dashText("Loading Thread..."));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    shell::pushThreadViewControllerWithDict(*nav, core::Value{{"topic_id", topicID}}, 0, true, false, 1, false,
                                            [weak](bool) {
                                                shell::onMainWhileAlive<ZBDashboardController>(
                                                    weak, [](ZBDashboardController& s) { s.postHideLabel(); });
                                            });
}

void ZBDashboardController::openURL(const std::string& url) {
    if (url.empty()) return;
    // The address comes out of entry text, so escaped characters are decoded before it goes to the
    // link opener, for example "&amp;" to "&".
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openLink(*nav, {NSStringZubrik::decodeXMLCharactersIn(core::Value(url))});
}

// ---- tables --------------------------------------------------------------------------

int ZBDashboardController::sectionCount(ListTab& l) {
    // The table is told of one section even when there are no rows; showSections separately gets 0
    // until this list has cells.
    showSections(*l.table, cellsPrepared_ && !of(l).cells.empty() ? 1 : 0);
    return 1;
}

int ZBDashboardController::rowCount(ListTab& l, int) {
    return cellsPrepared_ ? int(of(l).cells.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ZBDashboardController::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    // The cast holds because the constructor adds each list of this screen as a DashList.
    const DashList& l = static_cast<DashList&>(list);
    // A row outside the cells, as when the table asks before they are built, gets a blank cell
    // instead of reading past the end.
    if (!cellsPrepared_ || indexPath.row < 0 || size_t(indexPath.row) >= l.cells.size())
        return std::make_shared<ui::TableViewCell>();
    return l.cells[size_t(indexPath.row)];
}

// ---- pulling -------------------------------------------------------------------------

void ZBDashboardController::pulledDown() {
    // Set before refreshContent, because startLoad reads the flag while building the call; set
    // afterwards, it would count for the next load instead.
    isRefreshing_ = true;
    refreshContent();
}

}  // namespace messages
