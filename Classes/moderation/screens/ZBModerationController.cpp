/*
 * Runs the moderator's five queue lists on one screen: it fetches their pages in the background,
 * caches them, and edits single rows as moderation results come in. Each list keeps its records,
 * row cells, paging state and table in one ListTab, and sections of cells run parallel to groups
 * of records. An appearance restores cached lists, builds the headers and shows the chosen list,
 * then fetches it if it does not count as loaded. Fetches go through startLoad and end in
 * pageArrived. A row's menu leads to runAction, and the outcome returns through moderationResult.
 * The end of the code registers the screen and the dialog makers.
 */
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
#include "services/Records.h"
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

// The weak reference keeps queued work from holding the screen alive; fn runs only while the
// screen still exists.
void queuesOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBModerationController&)> fn) {
    shell::onMainWhileAlive<ZBModerationController>(weak, std::move(fn));
}

// The header of every queue table: the queue tabs and, but on the Reported
// table, the Topics/Posts strip under them.
constexpr double kQueueBarHeight = 41;

}  // namespace

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBModerationController> ZBModerationController::create() {
    // Construction and observing are two steps because observe() calls shared_from_this(), which
    // works only once a shared_ptr owns the object.
    auto screen = std::make_shared<ZBModerationController>();
    screen->observe();
    return screen;
}

ZBModerationController::ZBModerationController() : KeyedListScreen("ZBModerationController", "Moderation", QueueList::ModeratedTopics) {
    // The flags are read once here. Tab titles and both directions of the tab index mapping use
    // this one copy, so an index keeps its meaning for the life of the screen.
    flags_ = QueueFlags::of(this->forum().url);
    const std::vector<Queue> queues = presentQueues(flags_);
    // With no queue enabled the type falls back to Moderated so that a list can still be chosen;
    // refreshContent then declines to fetch.
    sType_ = queues.empty() ? Queue::Moderated : queues.front();
    // Must follow sType_, since chosenList() derives the list from it.
    shown_ = chosenList();
    for (QueueList l : kAllQueueLists) addTab(int(l), {forums::kTopicRowHeight, forums::kSectionHeaderHeight});
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag, ""};
}

ZBModerationController::~ZBModerationController() = default;

// Needs an owning shared_ptr, so it cannot be called from the constructor. Until it has run,
// moderation_ is null and runAction does nothing.
void ZBModerationController::observe() {
    observeNotices();
    moderation_ = ZBModeration::initWithViewController(shared_from_this());
    observeOwnResults<ZBModerationController>(
        *this, resultNames(), observations_,
        [](ZBModerationController& s, const std::string& name, const ZBModerationResult& r) {
            s.moderationResult(name, r);
        });
}

// Combines the queue with the strip side kept for that queue. Deleted with dType_ 1 asks for
// queueListFor(Deleted, 1), the Posts side, whatever mType_ holds; Reported passes 0 because it
// has no sides.
QueueList ZBModerationController::chosenList() const {
    return queueListFor(sType_, sType_ == Queue::Deleted ? dType_ : sType_ == Queue::Moderated ? mType_ : 0);
}

// ---- view ---------------------------------------------------------------------------

void ZBModerationController::loadView() {
    // The base call comes first because the lines below use the view and add tables.
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    for (const auto& each : listTabs()) {
        ListTab& l = *each;
        // The second argument is true for each list but the shown one, so a single table starts
        // out in front.
        l.table = addListTable(queueListKeys(kindOf(l)).tableTag, kindOf(l) != shownKey());
        addRefreshHeader(l, curW());
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, shownText("Moderation"), metrics_.titleWidth(curW(), isPortrait_));
}

// Finds the strip by its tag in the list's header. The result is null until prepareTableHeader has
// built that header, so callers have to allow for it.
KXTabBar* ZBModerationController::strip(QueueList l) const {
    const ListTab& t = list(l);
    return t.header ? dynamic_cast<KXTabBar*>(t.header->viewWithTag(kStripTag)) : nullptr;
}

void ZBModerationController::prepareTableHeader(ListTab& l) {
    // l.bar marks a header as built. This method is called on each appearance, and without the
    // check it would stack up new bars.
    if (!l.table || l.bar) return;
    // The bars span the screen's width; listLaidOut keeps them so.
    const double width = curW();
    const bool reported = kindOf(l) == QueueList::ReportedPosts;
    // Two bars of 41 make a header of 82; the Reported header has no visible strip and takes 40.
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, reported ? 40 : 2 * kQueueBarHeight));
    auto self = std::dynamic_pointer_cast<ZBModerationController>(shared_from_this());

    auto bar = KXTabBar::barForModerationWithFrame(ui::Rect(0, 0, width, kQueueBarHeight));
    std::vector<std::shared_ptr<KXTabItem>> items;
    // The tabs follow the enabled queues, so an index alone does not name a queue.
    // tabBarTabSelected maps it back with queueForTabIndex and the same flags.
    for (Queue q : presentQueues(flags_)) items.push_back(KXTabItem::itemWithTitle(shownText(queueTitle(q))));
    bar->setTabItems(items);
    bar->setType(1);
    bar->setTag(kQueueTabBarTag);
    bar->setAutoresizingMask(ui::FlexibleWidth);
    bar->setDelegate(self);
    header->addSubview(bar);
    l.bar = bar;

    // Reported gets a strip as well, but with zero height and no items, so strip() finds a view
    // there while showList must not select anything on it.
    auto strip = std::make_shared<KXTabStrip>(ui::Rect(0, kQueueBarHeight, width, reported ? 0 : kQueueBarHeight));
    if (!reported)
        strip->setTabItems({KXTabItem::itemWithTitle(shownText("Topics")), KXTabItem::itemWithTitle(shownText("Posts"))});
    strip->setType(0);
    // The tag serves twice: strip() looks the view up by it, and tabBarTabSelected uses it to tell
    // a strip from a queue bar.
    strip->setTag(kStripTag);
    strip->setAutoresizingMask(ui::FlexibleWidth);
    strip->setDelegate(self);
    header->addSubview(strip);
    l.header = header;
    l.table->setTableHeaderView(header);
}

void ZBModerationController::listLaidOut(ListTab& l) {
    // Acts only when the width really changed. The header is handed to the table again after
    // resizing so that the table takes up the new frame.
    if (l.header && l.table && l.header->frame().size.width != curW()) {
        ui::Rect frame = l.header->frame();
        frame.size.width = curW();
        l.header->setFrame(frame);
        l.table->setTableHeaderView(l.header);
    }
    // A row's frames follow the width.
    if (l.sectionsBuilt) PrepareCells(kindOf(l));
    updateLoadMoreView(kindOf(l));
}

void ZBModerationController::listsLaidOut() {
    UIViewControllerZubrik::SetTitleViewWidth(*this, shownText("Moderation"), metrics_.titleWidth(curW(), isPortrait_));
}

// ---- appearing ---------------------------------------------------------------------

void ZBModerationController::restoreFromCache() {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    for (QueueList which : {QueueList::DeletedTopics, QueueList::DeletedPosts, QueueList::ModeratedTopics,
                            QueueList::ModeratedPosts, QueueList::ReportedPosts}) {
        ListTab& l = list(which);
        // A list already fetched, or being fetched, must not be overwritten by the older stored
        // copy.
        if (l.loader.isLoaded() || l.loader.isLoading()) continue;
        core::Value cached = cache.LoadForumArrayKeyForumID(forum, queueListKeys(which).listKey, core::Value());
        if (cached.isArray()) {
            l.loader.setRecords(std::move(cached));
            l.sections.clear();
            l.sectionsBuilt = false;
            // Loaded at first for any restored list, then taken back below when the list has no
            // refresh mark for this run. The cached rows still show, and viewDidAppear fetches
            // over them.
            l.loader.setLoaded(true);
            needPrepareCells_ = true;
            // The pages the restored reports came in.
            const size_t held = latest::topicCount(l.loader.records());
            // Pages count from 0. With 20 to a page, 45 held records give (45 - 1) / 20 = 2, the
            // third page. Zero is handled apart because held - 1 would wrap around in an unsigned
            // type.
            l.loader.setPage(held == 0 ? 0 : int64_t((held - 1) / size_t(kReportsPerPage)));
            // A last page that is not full means the end was reached: 45 held leaves 5 over, so no
            // more is offered, while 40 leaves none and the queue's own rule decides.
            l.morePages = queueHasMore(which, held) && held % size_t(kReportsPerPage) == 0;
        }
        // Fetched again at the first showing in a run.
        if (l.loader.isLoaded() && !lists::hasForceRefreshed(queueMarkKey(which, forum))) l.loader.setLoaded(false);
    }
}

void ZBModerationController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Order matters here: restored records must be in place before the list is shown, and the
    // headers must exist before showList looks for their bars and strips.
    restoreFromCache();
    for (const auto& l : listTabs()) prepareTableHeader(*l);
    showList(shownKey());
    if (needPrepareCells_) {
        needPrepareCells_ = false;
        postShowLabel(shownText("Processing..."));
        // Restored records have no cells yet, so touches are held off until
        // buildRowsOfRestoredLists turns them on again.
        for (shell::ZBTableView* t : frameTables()) t->setUserInteractionEnabled(false);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Lets the label show before the rows of the restored lists are built.
        core::MainQueue::shared().post(
            [weak] { queuesOnMain(weak, [](ZBModerationController& s) { s.buildRowsOfRestoredLists(); }); }, weak);
    }
    // Applies to hidden tables too, so switching tabs later shows a table that already has the
    // right frame.
    for (shell::ZBTableView* t : frameTables()) t->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

// Ends the busy state that viewWillAppear began. It covers all the lists, not just the shown one,
// so a later tab change finds the rows ready.
void ZBModerationController::buildRowsOfRestoredLists() {
    for (QueueList which : kAllQueueLists) {
        ListTab& l = list(which);
        // Lists whose rows were built in the meantime, for instance by an arriving page, are left
        // as they are.
        if (!l.sectionsBuilt && !l.loader.isEmpty()) PrepareCells(which);
    }
    for (shell::ZBTableView* t : frameTables()) t->setUserInteractionEnabled(true);
    postHideLabel();
    checkEmptyLabel(shownKey());
    postReload();
}

void ZBModerationController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    // True for a list that was never fetched and for a cached one not yet refreshed in this run. A
    // list left loaded is not fetched again merely because the screen came back.
    if (!list(shownKey()).loader.isLoaded()) refreshContent();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) +
                                    "/moderation/moderated");
}

// ---- loading -----------------------------------------------------------------------

void ZBModerationController::resetLoadedFlags() { markListsUnloaded(); }

void ZBModerationController::refreshContent() {
    if (presentQueues(flags_).empty()) return;
    ListTab& l = list(shownKey());
    if (l.loader.isLoading()) return;  // the running fetch ends the busy state
    l.loader.setLoaded(false);
    // Page 0 makes pageArrived replace the records instead of adding to them. The old records stay
    // until the answer comes, so a failed refresh does not empty the list.
    l.loader.setPage(0);
    postShowLabel(shownText(queueListKeys(kindOf(l)).loadingText));
    startLoad(kindOf(l));
}

bool ZBModerationController::loadMore() {
    ListTab& l = list(shownKey());
    // A list that is not loaded has to go through refreshContent first; asking for a further page
    // then would continue from an unsettled position.
    if (l.loader.isLoading() || !l.loader.isLoaded() || !l.morePages) return false;
    // The page moves on before the request is sent, and pageArrived steps it back on failure: from
    // 2 to 3, and to 2 again if page 3 does not come.
    l.loader.setPage(l.loader.page() + 1);
    postShowLabel(shownText(queueListKeys(kindOf(l)).loadingText));
    if (l.footer)
        l.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                   int64_t(latest::topicCount(l.loader.records())), 0);
    startLoad(kindOf(l));
    return true;
}

void ZBModerationController::startLoad(QueueList which) {
    ListTab& l = list(which);
    // The claim lets one fetch per list run at a time. pageArrived releases it with endLoading(),
    // so each path after this point must end there.
    if (!l.loader.claim()) return;
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    // Page and forum are copied now and travel with the request, so the answer is filed under what
    // was asked even if the screen's state has moved on.
    const int64_t page = l.loader.page();
    const QueueCall call = queueCall(which, page);
    auto apply = [which, forum, page](ZBModerationController& s, core::Result<core::Value> answer) {
        s.pageArrived(which, forum, page, std::move(answer));
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, call] { return ZBDataManager::shared().callModerationMethodWithParas(forum, call.method, call.params); },
        apply, call.method);
    // If the background task could not start, no answer will ever come. Feeding the error through
    // the same path releases the claim and ends the busy display.
    if (!started.ok()) apply(*this, core::Result<core::Value>(started.error()));
}

// Takes in the answer to one request. Success and failure share the closing steps, which settle
// the loading state before the footer and the empty text are worked out from it.
void ZBModerationController::pageArrived(QueueList which, const ForumRef& forum, int64_t page,
                                         core::Result<core::Value> answer) {
    ListTab& l = list(which);
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(),
                                                            shownText(queueListKeys(which).errorTitle), 1);
        // The list stays as it was and no mark is written; a further page
        // that failed is asked for again next time.
        if (page > 0) l.loader.setPage(page - 1);
    } else {
        const core::Value records = queueRecords(which, answer.value());
        // Rows are dropped together with the records, since cells are matched to records by
        // position alone.
        if (page == 0) {
            l.loader.setRecords(core::Value::array());
            l.sections.clear();
            l.sectionsBuilt = false;
        }
        // By date, a page's topics open groups of their own after the held ones.
        const size_t from =
            latest::addSortedForumTopics(l.loader.records(), records, false, ShellState::currentForumName());
        // Judged by the size of this page, not by the total held.
        l.morePages = queueHasMore(which, records.size());
        // Written only after a good answer. restoreFromCache reads this mark to decide whether a
        // cached copy needs a fresh fetch.
        lists::setForceRefreshed(queueMarkKey(which, forum.url));
        savePage(which, forum, page, from);
        // Passing the first new group lets PrepareCells keep the cells of earlier pages.
        PrepareCells(which, from);
        if (l.refresh) l.refresh->refreshLastUpdatedDate();
    }
    // Set after a failure too, so that coming back to the screen does not repeat the fetch by
    // itself. It must precede checkEmptyLabel, which shows no text for an unloaded list.
    l.loader.setLoaded(true);
    if (l.refresh && l.refresh->isLoading() && l.table) l.refresh->refreshScrollViewDataSourceDidFinishLoading(*l.table);
    l.loader.endLoading();
    endLoadingUI();
    updateLoadMoreView(which);
    checkEmptyLabel(which);
    reloadShownTable();
    postHideLabel();
}

// Rewrites the whole stored list. Changes to single records use this; an arriving page goes
// through savePage instead.
void ZBModerationController::saveList(QueueList which, const ForumRef& forum) const {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        list(which).loader.records(), forum, queueListKeys(which).listKey, core::Value()));
}

forums::TopicCellOptions ZBModerationController::rowOptions(QueueList which) const {
    // The topic row in every list; a topic list names the topic's author.
    forums::TopicCellOptions options = forums::currentRecordRowOptions(curW(), forum().url);
    options.iconLoader = iconLoader_;
    options.canModerate = true;  // every row has the detail button
    options.postAuthorKeys = isPostList(which);
    return options;
}

// Stores just the new groups. If three groups were held and the page added two, `from` is 3 and
// groups 3 and 4 are written under `page`; with `from` 0 nothing was held before, so page 0 is
// written.
void ZBModerationController::savePage(QueueList which, const ForumRef& forum, int64_t page, size_t from) const {
    const core::Value& groups = list(which).loader.records();
    core::Value added = core::Value::array();
    for (size_t i = from; i < groups.size(); ++i) added.push(groups[i]);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayPageForumURLKeyForumID(
        added, forum, queueListKeys(which).listKey, core::Value(), from == 0 ? 0 : page));
}

// Cells before `from` are kept only if exactly that many sections are built. With 3 sections and
// `from` 3 the new groups are appended; with 2 sections and `from` 3 everything is rebuilt. The
// default of 0 rebuilds the whole list.
void ZBModerationController::PrepareCells(QueueList which, size_t from) {
    ListTab& l = list(which);
    const forums::TopicCellOptions options = rowOptions(which);
    // The rows of the groups before `from` stay when they are built.
    if (!l.sectionsBuilt || l.sections.size() != from) from = 0;
    // Cuts off the sections about to be rebuilt, so each push_back below lands at the index of its
    // group.
    l.sections.resize(from);
    const core::Value& groups = l.loader.records();
    for (size_t i = from; i < groups.size(); ++i) {
        const core::Value& group = groups[i];
        const core::Value& records = latest::groupTopics(group);
        core::Value rows = core::Value::array();
        // The cells are made from converted copies; the stored records keep their own form, which
        // saving and key lookups work on.
        for (const core::Value& record : records.items()) rows.push(queueRowRecord(record, which));
        Cells cells = forums::makeTopicCells(rows, options);
        for (auto& cell : cells) cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
        l.sections.push_back(std::move(cells));
        // Every row's author is known by the name it shows.
        if (isPostList(which))
            forums::rememberPostAuthorNames(records, forum().url);
        else
            forums::rememberAuthorNames(records, forum().url);
    }
    l.sectionsBuilt = true;
}

void ZBModerationController::updateLoadMoreView(QueueList which) {
    ListTab& l = list(which);
    if (!l.table) return;
    const int64_t held = int64_t(latest::topicCount(l.loader.records()));
    // The footer is offered only for a loaded list with rows and a further page. The held count
    // fills both number arguments.
    shell::replaceLoadMoreFooter(l.footer, l.table.get(), l.loader.isLoaded() && l.morePages && !l.loader.isEmpty(),
                                 metrics_, curW(),
                                 shownText("Posts"), held, held);
}

void ZBModerationController::checkEmptyLabel(QueueList which) {
    ListTab& l = list(which);
    if (!l.table) return;
    // An unloaded list may still receive records, so it is not declared empty.
    if (!l.loader.isEmpty() || !l.loader.isLoaded()) {
        emptyView_.clear(*l.table);
        return;
    }
    emptyView_.show(*l.table, shownText(queueListKeys(which).emptyText), false, metrics_,
                    lists::rotation::extent(isPortrait_), isPortrait_);
}

void ZBModerationController::listReloaded(ListTab& list) { updateLoadMoreView(kindOf(list)); }

// ---- queues and lists ------------------------------------------------------------------

void ZBModerationController::showList(QueueList which) {
    // The kept indexes already match: a bar that reports back changes nothing.
    showOnly(list(which), tabIndexForQueue(queueOf(which), flags_));
    // Posts is the second item, index 1. Each table carries its own strip, so the one coming into
    // view has to be set to the side its list stands for.
    const int sub = isPostList(which) ? 1 : 0;
    KXTabBar* shownStrip = strip(which);
    if (which != QueueList::ReportedPosts && shownStrip && shownStrip->selectedTabIndex() != sub)
        shownStrip->setSelectedTabIndex(sub);
}

// Handles both bars. Each branch first drops a repeated index, which also ends the echo when
// showList sets a bar from code, then updates the state that chosenList() reads.
void ZBModerationController::tabBarTabSelected(KXTabBar& bar, int index) {
    const bool isStrip = bar.tag() == kStripTag;
    if (isStrip) {
        const bool onDeleted =
            strip(QueueList::DeletedTopics) == &bar || strip(QueueList::DeletedPosts) == &bar;
        // Moderated and Deleted remember their sides separately. After choosing Posts under
        // Deleted, a visit to Moderated and back lands on deleted posts again.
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
        // An index with no queue behind it leaves the shown list as it is; only the screen view is
        // recorded.
        if (!queue) {
            ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/moderation/");
            return;
        }
        sType_ = *queue;
    }
    shown_ = chosenList();
    const QueueList which = shown_;
    showList(which);
    ListTab& l = list(which);
    // A loaded list with records is shown as held. One that is loaded but empty is fetched again
    // each time it is chosen.
    if (l.loader.isLoaded() && !l.loader.isEmpty()) {
        if (!l.sectionsBuilt) PrepareCells(which);
        checkEmptyLabel(which);
        postReload();
    } else {
        refreshContent();
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/moderation/" +
                                    queueWord(sType_));
}

// ---- tables --------------------------------------------------------------------------

std::shared_ptr<ui::View> ZBModerationController::headerView(ListTab& l, int section) {
    // A section beyond the held groups gets a header with empty text instead of an out of range
    // read.
    const core::Value& groups = l.loader.records();
    std::string text;
    if (section >= 0 && size_t(section) < groups.size())
        text = core::format("@ %@", {core::Value(latest::groupName(groups[size_t(section)]))});
    return forums::makeSectionHeader(text, curW());
}

void ZBModerationController::rowTapped(ListTab& l, const ui::IndexPath& indexPath) {
    // openRow works on the shown list, so a tap reported by another table would open the wrong
    // record.
    if (kindOf(l) == shownKey()) openRow(indexPath.section, indexPath.row);
}

void ZBModerationController::openRow(int section, int row) {
    const QueueList which = shownKey();
    ListTab& l = list(which);
    // Negative values are turned away before the cast to size_t, which would make them huge.
    if (section < 0 || row < 0) return;
    const latest::TopicPlace place{size_t(section), size_t(row)};
    core::Value* record = latest::topicAt(l.loader.records(), place);
    if (!record) return;
    const int64_t openType = isPostList(which) && forumConfigFlag("plugin_gotoPost", forum().url) ? 1 : 0;
    // Read before the mark is cleared below, because the thread request still has to say whether
    // the item was unread.
    const bool unread = records::TopicRecord(*record).hasNewPost();
    if (unread) {
        record->set("new_post", core::Value("0"));
        // The cell may not exist yet while the record does, so the place is checked against the
        // built rows as well.
        if (place.section < l.sections.size() && place.row < l.sections[place.section].size())
            forums::restyleTopicCellAsRead(*l.sections[place.section][place.row]);
        saveList(which, ForumRef::of(this->forum().url));
    }
    // Copied after the change, so the opened thread gets the record with new_post already "0" and
    // does not depend on the list staying put.
    const core::Value dict = *record;
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{dict, openType, unread, false});
}

void ZBModerationController::detailTapped(ListTab& l, const ui::IndexPath& indexPath) {
    if (kindOf(l) == shownKey()) openMenu(indexPath.section, indexPath.row);
}

void ZBModerationController::openMenu(int section, int row) {
    const QueueList which = shownKey();
    ListTab& l = list(which);
    if (section < 0 || row < 0) return;
    const latest::TopicPlace place{size_t(section), size_t(row)};
    const core::Value* found = latest::topicAt(l.loader.records(), place);
    if (!found) return;
    // The menu acts on the record as it was when opened; its result finds the
    // row again by the item's key.
    const core::Value record = *found;
    const std::vector<QueueAction> actions = queueMenu(record, which);
    const std::string title =
        isPostList(which) ? shownText("Moderate Post")
                          : core::format(shownText("Moderate <%@>"), {core::Value(forums::topicText(record, "topic_title"))});
    sheet_ = std::make_shared<ui::ActionSheet>(title);
    // Buttons are added in the order of `actions`, so a button's index is also the action's index.
    // Cancel comes last and gets the index after them.
    for (QueueAction a : actions) sheet_->addButtonWithTitle(shownText(queueActionTitle(a)));
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(shownText("Cancel")));
    sheet_->setTag(kSheetTag);
    // The screen owns the sheet and the sheet owns its handlers; a strong reference in them would
    // form a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak, actions, record, which](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBModerationController>(weak.lock());
        if (!s || index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        s->runAction(actions[size_t(index)], record, which);
    });
    // Undoes the locking of the navigation buttons done below, whichever button closes the sheet.
    sheet_->setWillDismissHandler([weak](ui::ActionSheet&, int) {
        auto s = weak.lock();
        if (!s) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto right = s->navigationItem().rightBarButtonItem()) right->setEnabled(true);
    });
    // Kept for moderationResult, which arrives later: the list says where to look, and the place
    // helps to find the row.
    menuList_ = which;
    menuPlace_ = place;
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    // The tab bar controller's view is preferred as host, with the screen's own view as the
    // fallback when there is none or it is not loaded.
    ui::ViewController* holder = tabBarController();
    sheet_->showInView(holder && holder->isViewLoaded() ? *holder->view() : *view());
}

void ZBModerationController::runAction(QueueAction action, const core::Value& record, QueueList which) {
    if (!moderation_) return;  // made without create(): not bound to itself
    const std::string key = queueItemKey(record, which);
    moderation::runRowAction(*moderation_, shared_from_this(),
                             {.action = action,
                              .key = queueActionKey(record, which, action),
                              .post = isPostList(which),
                              .record = record,
                              .forumURL = this->forum().url,
                              .showActivity = queueActionShowsActivity(action, which)},
                             [&] {
                                 // Captures locals by reference, so this maker may be called only
                                 // while runAction is still running.
                                 return MovePickerArgs{
                                     .moveType = 0,
                                     .itemID = key,
                                     .itemTitle = forums::topicText(record, "topic_title"),
                                     .itemForumID = records::TopicRecord(record).forumID(),
                                     .moderation = moderation_};
                             });
}

// ---- results ---------------------------------------------------------------------------

void ZBModerationController::moderationResult(const std::string& notification, const ZBModerationResult& result) {
    // An unsuccessful result leaves records, cells and cache untouched.
    if (!result.result) return;
    const std::optional<int> code = queueChangeCode(notification);
    if (!code) return;
    // Done before the row is looked up, so the stickies are marked as changed even when the row
    // has since left the list.
    if (*code == 10 || *code == 11) {
        markStickiesChanged();
    }
    // The list the menu was opened on, which need not be the shown one if the tab was changed in
    // the meantime.
    const QueueList which = menuList_;
    ListTab& l = list(which);
    // The row is found by the key the result carries: a fetch since the menu
    // opened may have moved it or taken it away.
    const std::optional<latest::TopicPlace> place =
        findQueueRow(l.loader.records(), which, *code, result.key, menuPlace_);
    if (!place) return;
    // Touches are blocked while records, cells and table are briefly out of step. A view that is
    // not loaded is not created just for this.
    ui::View* root = isViewLoaded() ? view() : nullptr;
    if (root) root->setUserInteractionEnabled(false);
    const AppliedChange applied = applyQueueChange(l.loader.records(), *place, *code, which);
    saveList(which, ForumRef::of(this->forum().url));
    // Rebuilt in full before the table hears of a deletion, so the row counts it then asks for
    // match the records.
    PrepareCells(which);
    if (applied.removed) {
        // The remembered place now belongs to another item or to none.
        menuPlace_.reset();
        removeRow(l, *place, applied.groupGone);
    }
    postReload();
    checkEmptyLabel(which);
    if (root) root->setUserInteractionEnabled(true);
}

void ZBModerationController::removeRow(ListTab& l, const latest::TopicPlace& place, bool groupGone) {
    // A hidden table needs no animated removal; its records and cells are already up to date.
    if (!l.table || l.table->isHidden()) return;
    // When the last row of a group goes, the whole section is deleted. If section 2 held one row,
    // section 2 goes; if it held three, only the one row does.
    if (groupGone)
        l.table->deleteSections({int(place.section)}, ui::TableViewRowAnimation::Right);
    else
        l.table->deleteRowsAtIndexPaths({ui::IndexPath{int(place.section), int(place.row)}},
                                        ui::TableViewRowAnimation::Right);
}

// ---- scrolling -----------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBModerationController::pullMore(ListTab& l) {
    // The number of records still to come is not known here, so the held count stands for both the
    // current and the total number.
    const int64_t held = int64_t(latest::topicCount(l.loader.records()));
    return shell::PullGesture::LoadMore{l.footer.get(), held, held};
}

// ---- registration --------------------------------------------------------------------

void registerScreens() {
    shell::registerScreen("ZBModerationController",
                          [](const core::Value&) -> std::shared_ptr<ui::ViewController> {
                              // Goes through create() so that the screen is bound to its
                              // ZBModeration and hears the results.
                              return ZBModerationController::create();
                          });
    installDialogs();
}

// Supplies the two makers through which moderation actions obtain their dialogs. Nothing is built
// here; each call of a maker returns a new controller.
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
            // The picker works with the caller's ZBModeration rather than one of its own, so a
            // move started there uses the object bound to the calling screen.
            picker->setModeration(args.moderation);
            picker->setFilterPicked(args.filterPicked);
            return picker;
        },
    });
}

}  // namespace moderation
