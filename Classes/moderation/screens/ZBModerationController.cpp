#include "moderation/screens/ZBModerationController.h"

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "lists/ListRotation.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"

namespace moderation {

namespace {

std::string shownText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

void queuesOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBModerationController&)> fn) {
    shell::onMainWhileAlive<ZBModerationController>(weak, std::move(fn));
}

// The header of every queue table: the queue tabs and, but on the Reported
// table, the Topics/Posts strip under them.
constexpr double kQueueBarHeight = 41;

}  // namespace

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBModerationController> ZBModerationController::create() {
    auto screen = std::make_shared<ZBModerationController>();
    screen->observe();
    return screen;
}

ZBModerationController::ZBModerationController() : ListScreenFrame("ZBModerationController", "Moderation") {
    flags_ = QueueFlags::of(this->forum().url);
    const std::vector<Queue> queues = presentQueues(flags_);
    sType_ = queues.empty() ? Queue::Moderated : queues.front();
    for (QueueList l : kAllQueueLists) list(l).which = l;
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag, ""};
}

ZBModerationController::~ZBModerationController() { detachTables(frameTables()); }

void ZBModerationController::observe() {
    observeNotices();
    moderation_ = ZBModeration::initWithViewController(shared_from_this());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const void* self = static_cast<const ui::ViewController*>(this);
    for (const char* name : {kDeleteTopicFinished, kUndeleteTopicFinished, kDeletePostFinished, kUndeletePostFinished,
                             kApproveTopicFinished, kUnapproveTopicFinished, kApprovePostFinished,
                             kUnapprovePostFinished, kCloseTopicFinished, kOpenTopicFinished, kStickTopicFinished,
                             kUnstickTopicFinished, kMoveTopicFinished, kBanUserFinished}) {
        observations_.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [weak, self](const core::Notification& n) {
                const ZBModerationResult* r = resultFor(n, self);
                if (!r) return;
                const ZBModerationResult result = *r;
                const std::string notification = n.name;
                queuesOnMain(weak, [notification, result](ZBModerationController& s) {
                    s.moderationResult(notification, result);
                });
            }));
    }
}

QueueList ZBModerationController::shownList() const {
    return queueListFor(sType_, sType_ == Queue::Deleted ? dType_ : sType_ == Queue::Moderated ? mType_ : 0);
}

// ---- view ---------------------------------------------------------------------------

void ZBModerationController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    for (List& l : lists_) {
        l.table = addListTable(queueListKeys(l.which).tableTag, l.which != shownList());
        l.refresh = shell::addRefreshHeader(*l.table, metrics_, curW());
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, shownText("Moderation"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBModerationController::prepareTableHeader(List& l) {
    if (!l.table || l.bar) return;
    // The header keeps the longer side's width in either orientation.
    const double width = lists::rotation::extent(true).height;
    const bool reported = l.which == QueueList::ReportedPosts;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, reported ? 40 : 2 * kQueueBarHeight));
    auto self = std::dynamic_pointer_cast<ZBModerationController>(shared_from_this());

    auto bar = KXTabBar::barForModerationWithFrame(ui::Rect(0, 0, width, kQueueBarHeight));
    std::vector<std::shared_ptr<KXTabItem>> items;
    for (Queue q : presentQueues(flags_)) items.push_back(KXTabItem::itemWithTitle(shownText(queueTitle(q))));
    bar->setTabItems(items);
    bar->setType(1);
    bar->setTag(kQueueTabBarTag);
    bar->setDelegate(self);
    header->addSubview(bar);
    l.bar = bar;

    auto strip = std::make_shared<KXTabStrip>(ui::Rect(0, kQueueBarHeight, width, reported ? 0 : kQueueBarHeight));
    if (!reported)
        strip->setTabItems({KXTabItem::itemWithTitle(shownText("Topics")), KXTabItem::itemWithTitle(shownText("Posts"))});
    strip->setType(0);
    strip->setTag(kStripTag);
    strip->setDelegate(self);
    header->addSubview(strip);
    l.strip = strip;
    l.table->setTableHeaderView(header);
}

std::vector<shell::ZBTableView*> ZBModerationController::frameTables() const {
    std::vector<shell::ZBTableView*> out;
    for (const List& l : lists_)
        if (l.table) out.push_back(l.table.get());
    return out;
}

void ZBModerationController::layoutForOrientation() {
    for (List& l : lists_) {
        if (!l.table) continue;
        l.table->setFrame(tablesFrame());
        emptyView_.layout(*l.table, metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
        if (l.refresh) l.refresh->setFrame(metrics_.refreshHeaderFrame(curW()));
        // A row's frames follow the width.
        if (l.cellsPrepared) PrepareCells(l.which);
        updateLoadMoreView(l.which);
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, shownText("Moderation"), metrics_.titleWidth(curW(), isPortrait_));
}

// ---- appearing ---------------------------------------------------------------------

void ZBModerationController::restoreFromCache() {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    for (QueueList which : {QueueList::DeletedTopics, QueueList::DeletedPosts, QueueList::ModeratedTopics,
                            QueueList::ModeratedPosts, QueueList::ReportedPosts}) {
        List& l = list(which);
        if (l.loaded || l.loading.load()) continue;
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, queueListKeys(which).listKey, core::Value());
        if (cached.isArray()) {
            l.groups = std::move(cached);
            l.cells.clear();
            l.cellsPrepared = false;
            l.loaded = true;
            needPrepareCells_ = true;
            // The pages the restored reports came in.
            const size_t held = latest::topicCount(l.groups);
            l.page = held == 0 ? 0 : int64_t((held - 1) / size_t(kReportsPerPage));
            l.more = queueHasMore(which, held) && held % size_t(kReportsPerPage) == 0;
        }
        // Fetched again at the first showing in a run.
        if (l.loaded && !lists::hasForceRefreshed(queueMarkKey(which, forum))) l.loaded = false;
    }
}

void ZBModerationController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    restoreFromCache();
    for (List& l : lists_) prepareTableHeader(l);
    showList(shownList());
    if (needPrepareCells_) {
        needPrepareCells_ = false;
        postShowLabel(shownText("Processing..."));
        for (List& l : lists_)
            if (l.table) l.table->setUserInteractionEnabled(false);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Lets the label show before the rows of the restored lists are built.
        core::MainQueue::shared().post(
            [weak] { queuesOnMain(weak, [](ZBModerationController& s) { s.buildRowsOfRestoredLists(); }); }, weak);
    }
    for (List& l : lists_)
        if (l.table) l.table->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

void ZBModerationController::buildRowsOfRestoredLists() {
    for (QueueList which : kAllQueueLists) {
        List& l = list(which);
        if (!l.cellsPrepared && !l.groups.empty()) PrepareCells(which);
    }
    for (List& l : lists_)
        if (l.table) l.table->setUserInteractionEnabled(true);
    postHideLabel();
    checkEmptyLabel(shownList());
    postReload();
}

void ZBModerationController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    if (!list(shownList()).loaded) refreshContent();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) +
                                    "/moderation/moderated");
}

// ---- loading -----------------------------------------------------------------------

void ZBModerationController::resetLoadedFlags() {
    for (List& l : lists_) l.loaded = false;
}

void ZBModerationController::refreshContent() {
    if (presentQueues(flags_).empty()) return;
    List& l = list(shownList());
    if (l.loading.load()) return;  // the running fetch ends the busy state
    l.loaded = false;
    l.page = 0;
    postShowLabel(shownText(queueListKeys(l.which).loadingText));
    startLoad(l.which);
}

bool ZBModerationController::loadMore() {
    List& l = list(shownList());
    if (l.loading.load() || !l.loaded || !l.more) return false;
    ++l.page;
    postShowLabel(shownText(queueListKeys(l.which).loadingText));
    if (l.footer)
        l.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                   int64_t(latest::topicCount(l.groups)), 0);
    startLoad(l.which);
    return true;
}

void ZBModerationController::startLoad(QueueList which) {
    List& l = list(which);
    if (l.loading.exchange(true)) return;
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    const int64_t page = l.page;
    const QueueCall call = queueCall(which, page);
    auto apply = [which, forum, page](ZBModerationController& s, core::Result<core::Value> answer) {
        s.pageArrived(which, forum, page, std::move(answer));
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, call] { return ZBDataManager::shared().callModerationMethodWithParas(forum, call.method, call.params); },
        apply, call.method);
    if (!started.ok()) apply(*this, core::Result<core::Value>(started.error()));
}

void ZBModerationController::pageArrived(QueueList which, const ForumRef& forum, int64_t page,
                                         core::Result<core::Value> answer) {
    List& l = list(which);
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(),
                                                            shownText(queueListKeys(which).errorTitle), 1);
        // The list stays as it was and no mark is written; a further page
        // that failed is asked for again next time.
        if (page > 0) l.page = page - 1;
    } else {
        const core::Value records = queueRecords(which, answer.value());
        if (page == 0) {
            l.groups = core::Value::array();
            l.cells.clear();
            l.cellsPrepared = false;
        }
        // By date, a page's topics open groups of their own after the held ones.
        const size_t from = latest::addSortedForumTopics(l.groups, records, false, ShellState::currentForumName());
        l.more = queueHasMore(which, records.size());
        lists::setForceRefreshed(queueMarkKey(which, forum.url));
        savePage(which, forum, page, from);
        PrepareCells(which, from);
        if (l.refresh) l.refresh->refreshLastUpdatedDate();
    }
    l.loaded = true;
    if (l.refresh && l.refresh->isLoading() && l.table) l.refresh->refreshScrollViewDataSourceDidFinishLoading(*l.table);
    l.loading.store(false);
    endLoadingUI();
    updateLoadMoreView(which);
    checkEmptyLabel(which);
    reloadShownTable();
    postHideLabel();
}

void ZBModerationController::saveList(QueueList which, const ForumRef& forum) const {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        list(which).groups, forum, queueListKeys(which).listKey, core::Value()));
}

forums::TopicCellOptions ZBModerationController::rowOptions(QueueList which) const {
    // The topic row in every list; a topic list names the topic's author.
    forums::TopicCellOptions options = forums::currentRecordRowOptions(curW(), forum().url);
    options.iconLoader = iconLoader_;
    options.canModerate = true;  // every row has the detail button
    options.postAuthorKeys = isPostList(which);
    return options;
}

void ZBModerationController::savePage(QueueList which, const ForumRef& forum, int64_t page, size_t from) const {
    const core::Value& groups = list(which).groups;
    core::Value added = core::Value::array();
    for (size_t i = from; i < groups.size(); ++i) added.push(groups[i]);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayPageForumURLKeyForumID(
        added, forum, queueListKeys(which).listKey, core::Value(), from == 0 ? 0 : page));
}

void ZBModerationController::PrepareCells(QueueList which, size_t from) {
    List& l = list(which);
    const forums::TopicCellOptions options = rowOptions(which);
    // The rows of the groups before `from` stay when they are built.
    if (!l.cellsPrepared || l.cells.size() != from) from = 0;
    l.cells.resize(from);
    for (size_t i = from; i < l.groups.size(); ++i) {
        const core::Value& group = l.groups[i];
        const core::Value& records = latest::groupTopics(group);
        core::Value rows = core::Value::array();
        for (const core::Value& record : records.items()) rows.push(queueRowRecord(record, which));
        Cells cells = forums::makeTopicCells(rows, options);
        for (auto& cell : cells) cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
        l.cells.push_back(std::move(cells));
        // Every row's author is known by the name it shows.
        if (isPostList(which))
            forums::rememberPostAuthorNames(records, forum().url);
        else
            forums::rememberAuthorNames(records, forum().url);
    }
    l.cellsPrepared = true;
}

void ZBModerationController::updateLoadMoreView(QueueList which) {
    List& l = list(which);
    if (!l.table) return;
    const int64_t held = int64_t(latest::topicCount(l.groups));
    shell::replaceLoadMoreFooter(l.footer, l.table.get(), l.loaded && l.more && !l.groups.empty(), metrics_, curW(),
                                 shownText("Posts"), held, held);
}

void ZBModerationController::checkEmptyLabel(QueueList which) {
    List& l = list(which);
    if (!l.table) return;
    if (!l.groups.empty() || !l.loaded) {
        emptyView_.clear(*l.table);
        return;
    }
    emptyView_.show(*l.table, shownText(queueListKeys(which).emptyText), false, metrics_,
                    lists::rotation::extent(isPortrait_), isPortrait_);
}

void ZBModerationController::reloadShownTable() {
    List& l = list(shownList());
    if (!l.table) return;
    l.table->reloadData();
    updateLoadMoreView(l.which);
}

// ---- queues and lists ------------------------------------------------------------------

void ZBModerationController::showList(QueueList which) {
    for (List& l : lists_)
        if (l.table) l.table->setHidden(l.which != which);
    List& l = list(which);
    // The kept indexes already match: a bar that reports back changes nothing.
    const int tab = tabIndexForQueue(queueOf(which), flags_);
    if (l.bar && l.bar->selectedTabIndex() != tab) l.bar->setSelectedTabIndex(tab);
    const int sub = isPostList(which) ? 1 : 0;
    if (which != QueueList::ReportedPosts && l.strip && l.strip->selectedTabIndex() != sub)
        l.strip->setSelectedTabIndex(sub);
}

void ZBModerationController::tabBarTabSelected(KXTabBar& bar, int index) {
    const bool isStrip = bar.tag() == kStripTag;
    if (isStrip) {
        const bool onDeleted =
            list(QueueList::DeletedTopics).strip.get() == &bar || list(QueueList::DeletedPosts).strip.get() == &bar;
        int& kept = onDeleted ? deletedSegmentIndex_ : moderationSegmentIndex_;
        if (index == kept) return;
        kept = index;
        if (sType_ == Queue::Deleted)
            dType_ = index == 1 ? 1 : 0;
        else if (sType_ == Queue::Moderated)
            mType_ = index == 1 ? 1 : 0;
    } else {
        if (index == selectedTabIndex_) return;
        selectedTabIndex_ = index;
        const std::optional<Queue> queue = queueForTabIndex(index, flags_);
        if (!queue) {
            ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/moderation/");
            return;
        }
        sType_ = *queue;
    }
    const QueueList which = shownList();
    showList(which);
    List& l = list(which);
    if (l.loaded && !l.groups.empty()) {
        if (!l.cellsPrepared) PrepareCells(which);
        checkEmptyLabel(which);
        postReload();
    } else {
        refreshContent();
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/moderation/" +
                                    queueWord(sType_));
}

// ---- tables --------------------------------------------------------------------------

ZBModerationController::List* ZBModerationController::listForTable(const ui::TableView& table) {
    for (List& l : lists_)
        if (l.table && l.table.get() == &table) return &l;
    return nullptr;
}

int ZBModerationController::numberOfSectionsInTableView(ui::TableView& tableView) {
    const List* l = listForTable(tableView);
    return showSections(tableView, l && l->cellsPrepared ? int(l->cells.size()) : 0);
}

int ZBModerationController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    const List* l = listForTable(tableView);
    if (!l || !l->cellsPrepared || section < 0 || size_t(section) >= l->cells.size()) return 0;
    return int(l->cells[size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> ZBModerationController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const List* l = listForTable(tableView);
    if (l && l->cellsPrepared && indexPath.section >= 0 && indexPath.row >= 0) {
        const size_t section = size_t(indexPath.section), row = size_t(indexPath.row);
        if (section < l->cells.size() && row < l->cells[section].size()) return l->cells[section][row];
    }
    return std::make_shared<ui::TableViewCell>();
}

double ZBModerationController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return forums::kTopicRowHeight;
}

double ZBModerationController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return forums::kSectionHeaderHeight;
}

std::shared_ptr<ui::View> ZBModerationController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                 int section) {
    const List* l = listForTable(tableView);
    std::string text;
    if (l && section >= 0 && size_t(section) < l->groups.size())
        text = core::format("@ %@", {core::Value(latest::groupName(l->groups[size_t(section)]))});
    return forums::makeSectionHeader(text, curW());
}

void ZBModerationController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const List* l = listForTable(tableView);
    if (!l || l->which != shownList()) return;
    openRow(indexPath.section, indexPath.row);
}

void ZBModerationController::openRow(int section, int row) {
    const QueueList which = shownList();
    List& l = list(which);
    if (section < 0 || row < 0) return;
    const latest::TopicPlace place{size_t(section), size_t(row)};
    core::Value* record = latest::topicAt(l.groups, place);
    if (!record) return;
    const int64_t openType = isPostList(which) && forumConfigFlag("plugin_gotoPost", forum().url) ? 1 : 0;
    const bool unread = record->has("new_post") && (*record)["new_post"].boolValue();
    if (unread) {
        record->set("new_post", core::Value("0"));
        if (place.section < l.cells.size() && place.row < l.cells[place.section].size())
            forums::restyleTopicCellAsRead(*l.cells[place.section][place.row]);
        saveList(which, ForumRef::of(this->forum().url));
    }
    const core::Value dict = *record;
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{dict, openType, unread, false});
}

void ZBModerationController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath) {
    const List* l = listForTable(tableView);
    if (!l || l->which != shownList()) return;
    openMenu(indexPath.section, indexPath.row);
}

void ZBModerationController::openMenu(int section, int row) {
    const QueueList which = shownList();
    List& l = list(which);
    if (section < 0 || row < 0) return;
    const latest::TopicPlace place{size_t(section), size_t(row)};
    const core::Value* found = latest::topicAt(l.groups, place);
    if (!found) return;
    // The menu acts on the record as it was when opened; its result finds the
    // row again by the item's key.
    const core::Value record = *found;
    const std::vector<QueueAction> actions = queueMenu(record, which);
    const std::string title =
        isPostList(which) ? shownText("Moderate Post")
                          : core::format(shownText("Moderate <%@>"), {core::Value(forums::topicText(record, "topic_title"))});
    sheet_ = std::make_shared<ui::ActionSheet>(title);
    for (QueueAction a : actions) sheet_->addButtonWithTitle(shownText(queueActionTitle(a)));
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(shownText("Cancel")));
    sheet_->setTag(kSheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak, actions, record, which](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBModerationController>(weak.lock());
        if (!s || index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        s->runAction(actions[size_t(index)], record, which);
    });
    sheet_->setWillDismissHandler([weak](ui::ActionSheet&, int) {
        auto s = weak.lock();
        if (!s) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto right = s->navigationItem().rightBarButtonItem()) right->setEnabled(true);
    });
    menuList_ = which;
    menuPlace_ = place;
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    ui::ViewController* holder = tabBarController();
    sheet_->showInView(holder && holder->isViewLoaded() ? *holder->view() : *view());
}

void ZBModerationController::runAction(QueueAction action, const core::Value& record, QueueList which) {
    const bool post = isPostList(which);
    const std::string key = queueItemKey(record, which);
    const bool busy = queueActionShowsActivity(action, which);
    if (!moderation_) return;  // made without create(): not bound to itself
    ZBModeration& m = *moderation_;
    switch (action) {
        case QueueAction::Undelete:
            post ? m.undeletePostShowActivity(key, busy) : m.undeleteTopicShowActivity(key, busy);
            break;
        case QueueAction::Delete: {
            if (!moderation::deleteOpensDialog(record, this->forum().url)) {
                post ? m.deletePostShowActivity(key, false) : m.deleteTopicShowActivity(key, false);
                break;
            }
            auto dialogScreen = makeDeleteDialog(shared_from_this(), record, post ? 2 : 1);
            if (!dialogScreen) break;
            dialogScreen->setHidesBottomBarWhenPushed(true);
            presentViewController(shell::navigationFor(dialogScreen), true);
            break;
        }
        case QueueAction::Unapprove:
            post ? m.unapprovePostShowActivity(key, busy) : m.unapproveTopicShowActivity(key, busy);
            break;
        case QueueAction::Approve:
            post ? m.approvePostShowActivity(key, busy) : m.approveTopicShowActivity(key, busy);
            break;
        // Lock and stick change the row's topic, also on a post row.
        case QueueAction::Unlock: m.openTopicShowActivity(queueResultKey(record, which, 9), busy); break;
        case QueueAction::Lock: m.closeTopicShowActivity(queueResultKey(record, which, 8), busy); break;
        case QueueAction::Unstick: m.unstickTopicShowActivity(queueResultKey(record, which, 11), busy); break;
        case QueueAction::Stick: m.stickTopicShowActivity(queueResultKey(record, which, 10), busy); break;
        case QueueAction::Move: {
            auto picker = makeMovePicker({.moveType = 0,
                                          .itemID = key,
                                          .itemTitle = forums::topicText(record, "topic_title"),
                                          .itemForumID = forums::topicText(record, "forum_id").empty()
                                                             ? (record["forum_id"].isNumber()
                                                                    ? std::to_string(record["forum_id"].integerValue())
                                                                    : std::string())
                                                             : forums::topicText(record, "forum_id"),
                                          .moderation = moderation_});
            if (picker) presentViewController(shell::navigationFor(picker), true);
            break;
        }
        case QueueAction::Ban: m.banUserShowActivity(queueAuthorName(record, which), busy); break;
    }
}

// ---- results ---------------------------------------------------------------------------

void ZBModerationController::moderationResult(const std::string& notification, const ZBModerationResult& result) {
    if (!result.result) return;
    const std::optional<int> code = queueChangeCode(notification);
    if (!code) return;
    if (*code == 10 || *code == 11) {
        core::Settings::shared().set("StickBgRefreshStick", core::Value(true));
        core::Settings::shared().set("StickBgRefreshTopics", core::Value(true));
    }
    const QueueList which = menuList_;
    List& l = list(which);
    // The row is found by the key the result carries: a fetch since the menu
    // opened may have moved it or taken it away.
    const std::optional<latest::TopicPlace> place = findQueueRow(l.groups, which, *code, result.key, menuPlace_);
    if (!place) return;
    ui::View* root = isViewLoaded() ? view() : nullptr;
    if (root) root->setUserInteractionEnabled(false);
    const AppliedChange applied = applyQueueChange(l.groups, *place, *code, which);
    saveList(which, ForumRef::of(this->forum().url));
    PrepareCells(which);
    if (applied.removed) {
        menuPlace_.reset();
        removeRow(l, *place, applied.groupGone);
    }
    postReload();
    checkEmptyLabel(which);
    if (root) root->setUserInteractionEnabled(true);
}

void ZBModerationController::removeRow(List& l, const latest::TopicPlace& place, bool groupGone) {
    if (!l.table || l.table->isHidden()) return;
    if (groupGone)
        l.table->deleteSections({int(place.section)}, ui::TableViewRowAnimation::Right);
    else
        l.table->deleteRowsAtIndexPaths({ui::IndexPath{int(place.section), int(place.row)}},
                                        ui::TableViewRowAnimation::Right);
}

// ---- scrolling -----------------------------------------------------------------------

void ZBModerationController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const List& l = list(shownList());
    if (!l.table || static_cast<ui::ScrollView*>(l.table.get()) != &scrollView || l.loading.load()) return;
    const int64_t held = int64_t(latest::topicCount(l.groups));
    trackPull(scrollView, l.refresh.get(), shell::PullGesture::LoadMore{l.footer.get(), held, held});
}

void ZBModerationController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const List& l = list(shownList());
    switch (pull_.released(l.more)) {
        case shell::PullGesture::Release::Refresh:
            core::MainQueue::shared().post(
                [weak] { queuesOnMain(weak, [](ZBModerationController& s) { s.refreshContent(); }); }, weak);
            break;
        case shell::PullGesture::Release::LoadMore: (void)loadMore(); break;
        case shell::PullGesture::Release::None: break;
    }
}

// ---- registration --------------------------------------------------------------------

void registerScreens() {
    shell::registerScreen("ZBModerationController",
                          [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
                              return ZBModerationController::create();
                          });
    installDialogs();
}

void installDialogs() {
    setDialogs(Dialogs{
        .deleteDialog = [](const std::shared_ptr<ui::ViewController>& screen, const core::Value& info,
                           int deleteMode) -> std::shared_ptr<ui::ViewController> {
            auto dialog = ZBThreadDeleteController::initWithViewController(screen);
            dialog->setInfo(info);
            dialog->setDeleteMode(deleteMode);
            return dialog;
        },
        .movePicker = [](const MovePickerArgs& args) -> std::shared_ptr<ui::ViewController> {
            auto picker = ZBMoveController::initWithMoveType(args.moveType);
            picker->setItemID(args.itemID);
            picker->setItemTitle(args.itemTitle);
            picker->setItemContent(args.itemContent);
            picker->setItemForumID(args.itemForumID);
            picker->setModeration(args.moderation);
            return picker;
        },
    });
}

}  // namespace moderation
