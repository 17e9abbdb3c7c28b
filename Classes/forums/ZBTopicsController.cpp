#include "forums/ZBTopicsController.h"

#include "content/ZBIconLoader.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/LinkOpening.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace forums {

namespace {

constexpr double kTopicsTabBarHeight = 41;
constexpr double kTopicsFooterHeight = 120;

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

void topicsOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBTopicsController&)> fn) {
    auto run = [weak, fn] {
        if (auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock())) fn(*s);
    };
    if (core::MainQueue::isMainThread())
        run();
    else
        core::MainQueue::shared().post(run, weak);
}

bool topicsLoggedIn() {
    return ZBDataManager::shared().checkLoginStatus();
}

const char* const kTopicsEmptyTexts[3] = {"There are no topics in this forum",
                                          "There are no sticky topics in this forum",
                                          "There are no announcements in this forum"};

}  // namespace

std::shared_ptr<ZBTopicsController> ZBTopicsController::create(const core::Value& args, const std::string& title) {
    auto screen = std::make_shared<ZBTopicsController>(args, title);
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    screen->observe();
    return screen;
}

ZBTopicsController::ZBTopicsController(const core::Value& args, std::string title)
    : ZBTopicsController("ZBTopicsController", args, std::move(title)) {}

ZBTopicsController::ZBTopicsController(std::string className, const core::Value& args, std::string title)
    : shell::NamedScreen(std::move(className), title) {
    strTitle_ = title.empty() ? std::string("Forum") : title;
    if (args.has("forum_id")) forumID_ = args["forum_id"].stringValue();
    canSubscribe_ = args["can_subscribe"].boolValue();
    isSubscribed_ = args["is_subscribed"].boolValue();
    hasHiddenTabbars_ = args["hasHiddenTabbars"].boolValue();
    isLoginStatus_ = topicsLoggedIn();
    isPortrait_ = ShellState::isPortrait();
    for (auto& l : loading_) l.store(false);
    core::Settings::shared().set(kNeedRefreshTopicsKey, core::Value(true));
    const std::string forum = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const bool announce = cache.LoadForumConfigStringForumURL("plugin_forumSupportAnnounce:%@", forum).boolValue();
    const bool system = cache.LoadForumConfigStringForumURL("plugin_isPBForum", forum).boolValue() ||
                        cache.LoadForumConfigStringForumURL("plugin_isIPForum", forum).boolValue() ||
                        cache.LoadForumConfigStringForumURL("plugin_isVBForum", forum).boolValue();
    showsAnnouncements_ = announce && system;
    iconLoader_ = ZBIconLoader::initWithURLString(forum);
}

ZBTopicsController::~ZBTopicsController() {
    if (iconLoader_) iconLoader_->ThreadCancel();
    for (auto& t : tables_) {
        if (!t) continue;
        t->setDataSource({});
        t->setDelegate({});
    }
}

void ZBTopicsController::observe() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto* self = static_cast<const ui::ViewController*>(this);
    observations_.push_back(center.addObserver("ReloadTableData", self, [weak](const core::Notification&) {
        topicsOnMain(weak, [](ZBTopicsController& s) { s.reloadTableData(); });
    }));
    observations_.push_back(center.addObserver("ShowLabelWithText", self, [weak](const core::Notification& n) {
        const std::string text = n.userInfo["text"].stringValue();
        topicsOnMain(weak, [text](ZBTopicsController& s) { showActivityLabel(s, text); });
    }));
    observations_.push_back(center.addObserver("HideActiveLabel", self, [weak](const core::Notification&) {
        topicsOnMain(weak, [](ZBTopicsController& s) { hideActivityLabel(s); });
    }));
    for (const std::string& name : moderation::topicResultNames()) {
        // From any sender; only the results of this screen's own actions
        // count, and the list changes on the main thread.
        observations_.push_back(center.addObserver(name, nullptr, [weak, self](const core::Notification& n) {
            const moderation::ZBModerationResult* r = moderation::resultFor(n, self);
            if (!r) return;
            const std::string result = n.name;
            const bool accepted = r->result;
            topicsOnMain(weak, [result, accepted](ZBTopicsController& s) { s.moderationResult(result, accepted); });
        }));
    }
    // Whoever sends them (another topic list included) names the topic by id.
    for (const char* name : {"subscribe_topic", "unsubscribe_topic"}) {
        observations_.push_back(center.addObserver(name, nullptr, [weak](const core::Notification& n) {
            const core::Value info = n.userInfo;
            topicsOnMain(weak, [info](ZBTopicsController& s) { s.ChangeSubscribeStatusWithTopicID(info); });
        }));
    }
}

TopicList ZBTopicsController::listForTag(int tag, bool* known) {
    if (known) *known = tag >= kNormalTableTag && tag <= kAnnouncementsTableTag;
    if (tag == kStickyTableTag) return TopicList::Sticky;
    if (tag == kAnnouncementsTableTag) return TopicList::Announcements;
    return TopicList::Normal;
}

// ---- view ---------------------------------------------------------------------

std::shared_ptr<KXTabBar> ZBTopicsController::makeTabBar(int selected) {
    auto bar = std::make_shared<KXTabBar>(ui::Rect(0, 0, curW(), kTopicsTabBarHeight));
    bar->setType(1);
    std::vector<std::shared_ptr<KXTabItem>> items{
        KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish("Topics")),
        KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish("Stickies"))};
    if (showsAnnouncements_) items.push_back(KXTabItem::itemWithTitle(NSStringZubrik::ZBdisplayInEnglish("Announce")));
    bar->setTabItems(items);
    if (selected != 0) bar->setSelectedTabIndex(selected);
    bar->setDelegate(std::dynamic_pointer_cast<ZBTopicsController>(shared_from_this()));
    return bar;
}

void ZBTopicsController::loadView() {
    shell::NamedScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listColors::forumBackground());
    const ui::Rect frame(0, 0, root->bounds().size.width, root->bounds().size.height);
    auto self = std::dynamic_pointer_cast<ZBTopicsController>(shared_from_this());
    const int tags[3] = {kNormalTableTag, kStickyTableTag, kAnnouncementsTableTag};
    for (size_t i = 0; i < 3; ++i) {
        auto t = std::make_shared<shell::ZBTableView>(frame);
        t->setTag(tags[i]);
        // Sized by orientation when the screen appears and turns.
        t->setAutoresizingMask(ui::AutoresizeNone);
        t->setBackgroundColor(shell::listColors::forumBackground());
        t->setSeparatorColor(shell::listColors::separator());
        t->setDataSource(self);
        t->setDelegate(self);
        t->setHidden(i != size_t(subTab_));
        root->addSubview(t);
        tables_[i] = t;
        tabs_[i] = makeTabBar(subTab_);
        t->setTableHeaderView(tabs_[i]);
        auto refresh = std::make_shared<ui::PullToRefreshView>(ui::Rect(0, -200, frame.size.width, 200));
        refresh->setBackgroundColor(shell::listColors::tabStrip());
        refresh->setAutoresizingMask(ui::FlexibleWidth);
        t->addSubview(refresh);
        refreshViews_[i] = refresh;
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
    UpdatenormalLoadMoreView();
}

void ZBTopicsController::restoreFromCache() {
    const std::string forum = ShellState::currentForumURL();
    core::Settings& settings = core::Settings::shared();
    needPrepareCells_ = false;
    for (int i = 0; i < 3; ++i) {
        const TopicList which = TopicList(i);
        const size_t n = size_t(i);
        core::Value cached = cachedTopicList(which, forumID_, forum);
        if (!cached.isArray()) {
            loaded_[n] = false;
            if (which == TopicList::Normal) getThreadCounter_ = 0;
            continue;
        }
        if (!(lists_[n] == cached)) prepared_[n] = false;
        lists_[n] = std::move(cached);
        loaded_[n] = true;
        if (!prepared_[n]) needPrepareCells_ = true;
        if (which == TopicList::Normal) {
            getThreadCounter_ = ZBCacheManager::sharedInstance()
                                    .LoadForumInfoKeyKeyForumID(forum, kTopicCounterKey, core::Value(forumID_))
                                    .integerValue();
            if (getThreadCounter_ < 0) getThreadCounter_ = 0;
        }
        if (!settings.boolForKey(topicForceRefreshKey(which, forumID_, forum))) loaded_[n] = false;
        const char* stale = topicListKeys(which).staleKey;
        if (*stale && settings.boolForKey(stale)) {
            loaded_[n] = false;
            settings.set(stale, core::Value(false));
        }
    }
    if (settings.boolForKey(kPostNewTopicResultKey)) loaded_[0] = false;
}

void ZBTopicsController::viewWillAppear(bool animated) {
    shell::NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listColors::navBar());
    restoreFromCache();
    for (auto& t : tables_)
        if (t) t->setFrame(tablesFrame());
    if (loaded_[size_t(subTab_)])
        setRightButton();
    else
        setBusyButton();
    UpdateLandScapeMode();
}

void ZBTopicsController::viewDidAppear(bool animated) {
    shell::NamedScreen::viewDidAppear(animated);
    for (auto& t : tables_)
        if (t && t->indexPathForSelectedRow()) t->deselectRowAtIndexPath(*t->indexPathForSelectedRow(), true);
    recordForumPageView();
    if (!loaded_[size_t(subTab_)]) {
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
                topicsOnMain(weak, [](ZBTopicsController& s) {
                    for (int i = 0; i < 3; ++i)
                        if (!s.prepared_[size_t(i)]) s.PrepareCells(TopicList(i));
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
    shell::NamedScreen::viewDidDisappear(animated);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(getThreadCounter_)), kTopicCounterKey, ForumRef::current(), core::Value(forumID_)));
}

void ZBTopicsController::setRightButton() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (rightButtonOpensSheet()) {
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
                topicsOnMain(weak, [](ZBTopicsController& s) { s.presentSheet(); });
            }));
    } else {
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
                topicsOnMain(weak, [](ZBTopicsController& s) { s.refreshContent(); });
            }));
    }
}

void ZBTopicsController::recordForumPageView() const {
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/forum/" + forumID_);
}

void ZBTopicsController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

void ZBTopicsController::setTablesEnabled(bool enabled) {
    ui::Application::shared().setNetworkActivityIndicatorVisible(!enabled);
    for (auto& t : tables_)
        if (t) t->setUserInteractionEnabled(enabled);
}

void ZBTopicsController::reloadTableData() {
    if (subTab_ < 0 || subTab_ > 2) return;
    if (auto& t = tables_[size_t(subTab_)]) t->reloadData();
    if (subTab_ == 0) UpdatenormalLoadMoreView();
}

// ---- loading ---------------------------------------------------------------------

void ZBTopicsController::resetLoadedFlags() { loaded_ = {false, false, false}; }

void ZBTopicsController::refreshContent() {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    if (loading_[size_t(subTab_)].load()) return;
    setBusyButton();
    std::string text;
    if (which == TopicList::Normal) {
        getThreadCounter_ = 0;
        text = core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."), {core::Value(strTitle_)});
    } else {
        text = NSStringZubrik::ZBdisplayInEnglish(which == TopicList::Sticky ? "Loading\nSticky Topics..."
                                                                              : "Loading\nAnnouncements...");
    }
    loaded_[size_t(subTab_)] = false;
    showActivityLabel(*this, text);
    startLoading(which);
}

bool ZBTopicsController::loadMoreTopics() {
    if (subTab_ != 0 || loading_[0].load()) return false;
    const int64_t total = cachedTopicTotal(forumID_, ShellState::currentForumURL());
    if (!hasMoreTopicPages(topicsPerPage(), getThreadCounter_, total)) return false;
    ++getThreadCounter_;
    loaded_[0] = false;
    setBusyButton();
    showActivityLabel(*this,
                      core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."), {core::Value(strTitle_)}));
    if (loadMoreView_) loadMoreView_->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                                       int64_t(lists_[0].size()), totalTopicNumber_);
    startLoading(TopicList::Normal);
    return true;
}

void ZBTopicsController::startLoading(TopicList which) {
    const size_t n = size_t(which);
    // One load of a list at a time: the flag is claimed in one step.
    if (loading_[n].exchange(true)) return;
    core::Settings& settings = core::Settings::shared();
    bool needFetch = !loaded_[n];
    if (settings.boolForKey(kNeedRefreshTopicsKey)) {
        settings.set(kNeedRefreshTopicsKey, core::Value(false));
        needFetch = true;
    }
    if (!needFetch) {
        TopicFetch none;
        none.list = which;
        none.page = getThreadCounter_;
        none.topics = core::Value();  // nothing fetched: the list stays
        fetchFinished(std::move(none));
        return;
    }
    setTablesEnabled(false);
    const std::string forumID = forumID_;
    const ForumRef forum = ForumRef::current();
    const int64_t page = which == TopicList::Normal ? getThreadCounter_ : 0;
    const core::Value current = lists_[n];
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [which, forumID, forum, page, current] {
            return fetchTopicList(which, forumID, forum, page, current, std::string("1"));
        },
        [](ZBTopicsController& s, TopicFetch fetch) {
            if (fetch.error)
                ZBDataManager::handleErrorAlertErrErrTitleOperation(
                    s.shared_from_this(), *fetch.error, NSStringZubrik::ZBdisplayInEnglish("Topic Error"), 1);
            s.fetchFinished(std::move(fetch));
        },
        "get_topic");
    if (!started.ok()) {
        TopicFetch failed;
        failed.list = which;
        failed.page = page;
        failed.error = started.error();
        fetchFinished(std::move(failed));
    }
}

void ZBTopicsController::fetchFinished(TopicFetch fetch) {
    const size_t n = size_t(fetch.list);
    if (fetch.error) {
        // A later page that failed is asked for again by the next pull.
        if (fetch.list == TopicList::Normal && fetch.page > 0 && getThreadCounter_ == fetch.page) --getThreadCounter_;
        failed_[n] = lists_[n].empty();
    } else if (fetch.topics.isArray()) {
        failed_[n] = false;
        if (fetch.list == TopicList::Normal && fetch.page > 0) {
            for (const core::Value& t : fetch.topics.items()) lists_[n].push(t);
        } else {
            lists_[n] = fetch.topics;
        }
        if (fetch.subscribed) isSubscribed_ = *fetch.subscribed;
        if (fetch.list == TopicList::Normal) totalTopicNumber_ = fetch.hasTotal ? fetch.total : 0;
        PrepareCells(fetch.list);
        if (refreshViews_[n]) refreshViews_[n]->refreshLastUpdatedDate();
    }
    if (fetch.list == TopicList::Normal) core::Settings::shared().set(kPostNewTopicResultKey, core::Value(false));
    loading_[n].store(false);
    loaded_[n] = true;
    if (refreshViews_[n] && refreshViews_[n]->isLoading() && tables_[n])
        refreshViews_[n]->refreshScrollViewDataSourceDidFinishLoading(*tables_[n]);
    EmptyCheckOnMain();
    reloadTableData();
    hideActivityLabel(*this);
    setTablesEnabled(true);
    setRightButton();
}

void ZBTopicsController::PrepareCells(TopicList which) {
    const size_t n = size_t(which);
    TopicCellOptions options = currentTopicCellOptions(curW());
    options.iconLoader = iconLoader_;
    cells_[n] = makeTopicCells(lists_[n], options);
    rememberAuthorNames(lists_[n]);
    prepared_[n] = true;
}

void ZBTopicsController::EmptyCheckOnMain() {
    if (subTab_ < 0 || subTab_ > 2) return;
    const size_t n = size_t(subTab_);
    shell::ZBTableView* t = tables_[n].get();
    if (!t) return;
    auto clear = [t] {
        t->removeLabelsExceptHeaderBackground();
        if (ui::View* image = t->viewWithTag(kEmptyImageTag)) image->removeFromSuperview();
    };
    if (!isTabEmpty(TopicList(n))) {
        clear();
        return;
    }
    const std::string text = NSStringZubrik::ZBdisplayInEnglish(
        failed_[n] ? "The topics could not be loaded.\nPull down to try again." : kTopicsEmptyTexts[n]);
    if (auto* existing = dynamic_cast<ui::Label*>(t->viewWithTag(kEmptyLabelTag))) {
        if (existing->text() == text) return;
        clear();
    }
    if (!failed_[n]) {
        auto image = std::make_shared<ui::View>(ui::Rect(0, 0, 64, 64));
        image->setTag(kEmptyImageTag);
        image->setBackgroundColor(gfx::Color(0, 0, 0, 0));
        t->addSubview(image);
    }
    auto label = std::make_shared<ui::Label>(text, ui::Rect(0, 0, 0, 0));
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlign::Center);
    label->setTextColor(gfx::Color(0.6, 0.6, 0.6));
    label->setFont(gfx::Font::system(16));
    label->setBackgroundColor(gfx::Color(0, 0, 0, 0));
    label->setTag(kEmptyLabelTag);
    t->addSubview(label);
    layoutEmptyListView(*t);
}

void ZBTopicsController::UpdatenormalLoadMoreView() {
    if (loadMoreView_) {
        loadMoreView_->removeFromSuperview();
        loadMoreView_.reset();
    }
    shell::ZBTableView* t = tables_[0].get();
    if (!t) return;
    const int64_t total = cachedTopicTotal(forumID_, ShellState::currentForumURL());
    if (!hasMoreTopicPages(topicsPerPage(), getThreadCounter_, total)) return;
    loadMoreView_ = std::make_shared<shell::EGORefreshTableBottomView>(
        ui::Rect(0, t->contentSize().height, curW(), kTopicsFooterHeight));
    loadMoreView_->setType(NSStringZubrik::ZBdisplayInEnglish("Topics"));
    loadMoreView_->setBackgroundColor(shell::listColors::forumBackground());
    loadMoreView_->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateNormal,
                                                    int64_t(lists_[0].size()), total);
    t->addSubview(loadMoreView_);
}

// ---- tables ----------------------------------------------------------------------

int ZBTopicsController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

int ZBTopicsController::topicSection(TopicList) const { return 0; }

bool ZBTopicsController::isTabEmpty(TopicList which) const { return lists_[size_t(which)].empty(); }

int ZBTopicsController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int) {
    bool known = false;
    const TopicList which = listForTag(tableView.tag(), &known);
    const int rows = known && prepared_[size_t(which)] ? int(cells_[size_t(which)].size()) : 0;
    tableView.setSeparatorStyle(rows > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                         : ui::TableViewCellSeparatorStyle::None);
    tableView.setBackgroundColor(shell::listColors::forumBackground());
    return rows;
}

std::shared_ptr<ui::TableViewCell> ZBTopicsController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      const ui::IndexPath& indexPath) {
    bool known = false;
    const size_t n = size_t(listForTag(tableView.tag(), &known));
    if (known && prepared_[n] && indexPath.row >= 0 && size_t(indexPath.row) < cells_[n].size())
        return cells_[n][size_t(indexPath.row)];
    return std::make_shared<ui::TableViewCell>();
}

double ZBTopicsController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kTopicRowHeight;
}

double ZBTopicsController::tableViewHeightForHeaderInSection(ui::TableView&, int) { return kSectionHeaderHeight; }

std::string ZBTopicsController::headerText(TopicList which) const {
    const size_t n = size_t(which);
    static const char* const kPlain[3] = {"Topics", "Sticky Topics", "Announcements"};
    static const char* const kCounted[3] = {"Topics (%@ of %@)", "Sticky Topics (%@ of %@)",
                                            "Announcements (%@ of %@)"};
    if (!loaded_[n]) return NSStringZubrik::ZBdisplayInEnglish(kPlain[n]);
    const int64_t count = int64_t(lists_[n].size());
    const int64_t total =
        which == TopicList::Normal ? cachedTopicTotal(forumID_, ShellState::currentForumURL()) : count;
    return core::format(NSStringZubrik::ZBdisplayInEnglish(kCounted[n]),
                        {core::Value(topicsGroupedNumber(count)), core::Value(topicsGroupedNumber(total))});
}

std::shared_ptr<ui::View> ZBTopicsController::tableViewViewForHeaderInSection(ui::TableView& tableView, int) {
    bool known = false;
    const TopicList which = listForTag(tableView.tag(), &known);
    return makeSectionHeader(known ? headerText(which) : std::string(), tableView.bounds().size.width);
}

void ZBTopicsController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    bool known = false;
    const TopicList which = listForTag(tableView.tag(), &known);
    if (!known || int(which) != subTab_) return;
    openTopicAtRow(indexPath.row);
}

void ZBTopicsController::openTopicAtRow(int row) {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    core::Value& list = lists_[size_t(subTab_)];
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
                 .LoadForumConfigValueForumURL("plugin_gotoUnread", ShellState::currentForumURL())
                 .boolValue())
        type = 2;
    // An unread topic is read once opened; its thread is fetched fresh.
    const bool wasUnread = list[size_t(row)]["new_post"].boolValue();
    if (wasUnread) {
        core::Value record = list[size_t(row)];
        record.set("new_post", core::Value("0"));
        list.setAt(size_t(row), std::move(record));
        if (prepared_[size_t(subTab_)]) PrepareCells(which);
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
    if (portrait) {
        if (tablet) return -814;
        if (loggedIn) return tallPhone ? -400 : -270;
        return tallPhone ? -438 : -318;
    }
    if (tablet) return -588;
    return loggedIn ? -160 : -195;
}

void ZBTopicsController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    bool known = false;
    const TopicList which = listForTag(scrollView.tag(), &known);
    if (!known || int(which) != subTab_) return;
    const double y = scrollView.contentOffset().y;
    ui::PullToRefreshView* refresh = refreshViews_[size_t(which)].get();
    if (y < -kPullThreshold && !looseToRefresh_) {
        looseToRefresh_ = true;
        if (refresh) refresh->setState(ui::PullToRefreshState::Pulling);
    } else if (y >= -kPullThreshold && looseToRefresh_) {
        looseToRefresh_ = false;
        if (refresh) refresh->setState(ui::PullToRefreshState::Normal);
    }
    if (which != TopicList::Normal) return;
    core::Settings& settings = core::Settings::shared();
    const double threshold =
        scrollView.contentSize().height + loadMoreOffset(isPortrait_, settings.boolForKey("IsOniPad"),
                                                         settings.boolForKey("IsOniPhone5"), isLoginStatus_);
    const int64_t current = int64_t(lists_[0].size());
    if (y > threshold && !looseToLoadMore_) {
        looseToLoadMore_ = true;
        if (loadMoreView_)
            loadMoreView_->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStatePulling, current,
                                                            totalTopicNumber_);
    } else if (y <= threshold && looseToLoadMore_) {
        looseToLoadMore_ = false;
        if (loadMoreView_)
            loadMoreView_->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateNormal, current,
                                                            totalTopicNumber_);
    }
}

void ZBTopicsController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (looseToRefresh_) {
        looseToRefresh_ = false;
        core::MainQueue::shared().post(
            [weak] { topicsOnMain(weak, [](ZBTopicsController& s) { s.refreshContent(); }); }, weak);
        return;
    }
    if (looseToLoadMore_ && subTab_ == 0) {
        looseToLoadMore_ = false;
        (void)loadMoreTopics();
    }
}

// ---- tabs ----------------------------------------------------------------------------

void ZBTopicsController::tabBarTabSelected(KXTabBar&, int index) {
    if (index == selectedTabIndex_) return;
    recordForumPageView();
    selectedTabIndex_ = index;
    if (index < 0 || index > 2) return;
    subTab_ = index;
    setSelectedTabBarIndex(index);
    if (loaded_[size_t(index)] && !lists_[size_t(index)].empty()) {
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
    for (size_t i = 0; i < 3; ++i) {
        if (!tables_[i]) continue;
        tables_[i]->setHidden(i != size_t(index));
    }
    if (tabs_[size_t(index)] && tabs_[size_t(index)]->selectedTabIndex() != index)
        tabs_[size_t(index)]->setSelectedTabIndex(index);
}

}  // namespace forums
