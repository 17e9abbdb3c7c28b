/*
 * Shows the topics of one forum group, taken from the record given at creation, and keeps them up
 * to date without loading more. The records in posts() and the loader's rows run in parallel, so
 * read, removal and moderation changes have to reach both under the same index. Rows are built
 * after the first appearance, behind a progress label, and rebuilt when the layout changes.
 * Opening a topic remembers its ID, so that a deletion on its thread page can be applied when the
 * screen appears again.
 */
#include "shell/ScreenOnMain.h"
#include "latest/ZBLatestTopicsController.h"

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "forums/ZBTopicsModeration.h"
#include "latest/LatestLists.h"
#include "latest/TopicReadNotice.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenStyles.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace latest {

namespace {

// Runs fn on the main thread if the screen still exists, and hands it the screen as its own type.
void groupOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBLatestTopicsController&)> fn) {
    shell::onMainWhileAlive<ZBLatestTopicsController>(weak, std::move(fn));
}

}  // namespace

// Use this instead of the constructor: observing and binding moderation need the screen to be
// owned by a shared_ptr, which is not yet so while it is being constructed.
std::shared_ptr<ZBLatestTopicsController> ZBLatestTopicsController::create(const core::Value& group) {
    auto screen = std::make_shared<ZBLatestTopicsController>(group);
    screen->observe();
    screen->bindModeration();
    return screen;
}

ZBLatestTopicsController::ZBLatestTopicsController(const core::Value& group)
    : ListScreenFrame("ZBLatestTopicsController", groupName(group)) {
    isLoginStatus_ = ZBDataManager::shared().checkLoginStatus();
    addTab(0, {forums::kTopicRowHeight, forums::kSectionHeaderHeight});
    // A group whose topics are not an array leaves the record list as it was, so the size checks
    // elsewhere see no rows from it.
    if (groupTopics(group).isArray()) posts() = groupTopics(group);
    strTitle_ = groupName(group);
    // The forum's own topic lists fetch afresh on their next load.
    core::Settings::shared().set("VTRS_needRefreshTopics", core::Value(true));
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, 0, ""};
    metrics_.emptyLabelTop = {-150, -150};
}

ZBLatestTopicsController::~ZBLatestTopicsController() = default;

void ZBLatestTopicsController::observe() {
    observeNotices();
    observations_.push_back(observeTopicRead(*this));
    // A topic of this forum gone where no list saw it go (its page was left
    // before the forum answered) leaves the group: it fetches nothing.
    observations_.push_back(moderation::observeTopicGone<ZBLatestTopicsController>(
        *this, [](ZBLatestTopicsController& s, const std::string& topicID) {
            // Reported as removed rather than deleted, because reprepareTableData takes a removed
            // topic out on any forum system.
            s.reprepareTableData(forums::kTopicRemoved, topicID);
        }));
}

// The height cut depends on orientation, device and whether a tab bar lies below. On a phone in
// portrait, logged in with the tab bar visible, a height of 568 gives 568 - 113 = 455; without the
// tab bar 568 - 65 = 503. The login state is the one read at construction.
ui::Rect ZBLatestTopicsController::tablesFrame() const {
    const bool tabBarBelow = isLoginStatus_ && !hasHiddenTabbars_;
    const bool tablet = lists::rotation::onTablet();
    double cut = 0;
    if (isPortrait_)
        cut = tabBarBelow ? 113 : (tablet ? 66 : 65);
    else
        cut = tabBarBelow ? (tablet ? 113 : 100) : (tablet ? 66 : 45);
    return ui::Rect(0, 0, curW(), curH() - cut);
}

void ZBLatestTopicsController::loadView() {
    ListScreenFrame::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    view()->setBackgroundColor(chrome.background);
    topics().table = addListTable(kTableTag, false);
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
}

void ZBLatestTopicsController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Set again on each appearance, since the orientation may have changed while another screen
    // covered this one.
    if (topics().table) topics().table->setFrame(tablesFrame());
    UpdateLandScapeMode();
}

void ZBLatestTopicsController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    // From the second appearance on, the rows exist and just a pending deletion is handled.
    if (!needPrepareCells_) {
        core::Settings& settings = core::Settings::shared();
        if (settings.boolForKey("DeleteBgRefresh")) {
            // The topic opened last was deleted from its thread page.
            settings.set("DeleteBgRefresh", core::Value(false));
            if (!openedTopicID_.empty()) reprepareTableData(forums::kTopicRemoved, openedTopicID_);
        }
        return;
    }
    // Cleared before the work is posted, so appearing again in the meantime doesn't queue a second
    // build.
    needPrepareCells_ = false;
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Processing..."));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Lets the label show before the rows are built.
    core::MainQueue::shared().post(
        [weak] {
            groupOnMain(weak, [](ZBLatestTopicsController& s) {
                s.beginLoadingUI();
                // Rows built by the time this runs are kept rather than made again.
                if (!s.topics().loader.rowsBuilt()) s.PrepareCells();
                s.postReload();
                s.postHideLabel();
                s.endLoadingUI();
            });
        },
        weak);
}

forums::TopicCellOptions ZBLatestTopicsController::rowOptions() const {
    forums::TopicCellOptions options = forums::currentTopicCellOptions(curW(), forum().url, iconLoader_);
    // The marks sit where the account's right to moderate puts them; a
    // group's rows carry no subscription mark.
    options.postAuthorKeys = true;
    options.subscribedMark = false;
    return options;
}

// Makes all cells anew from the records with the current width and options, so it also serves
// after a rotation.
void ZBLatestTopicsController::PrepareCells() {
    topics().loader.setRows(forums::makeTopicCells(posts(), rowOptions()));
    forums::rememberPostAuthorNames(posts(), forum().url);
}

// Before the first build there is nothing to fit to the new width; viewDidAppear's posted step
// builds the rows with the width of that moment.
void ZBLatestTopicsController::listLaidOut(ListTab& list) {
    if (list.loader.rowsBuilt()) PrepareCells();
}

void ZBLatestTopicsController::listsLaidOut() {
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
}

void ZBLatestTopicsController::reloadShownTable() {
    if (topics().table) topics().table->reloadData();
}

void ZBLatestTopicsController::checkEmptyLabel() {
    if (!topics().table) return;
    // No rows is not enough for the label: before the first build the list is empty too. It takes
    // emptiedByReading_, set when MarkReadTopic removes the last row.
    if (!topics().loader.rows().empty() || !emptiedByReading_) {
        emptyView_.clear(*topics().table);
        return;
    }
    emptyView_.show(*topics().table, NSStringZubrik::ZBdisplayInEnglish("There are no threads to view."), false, metrics_,
                    lists::rotation::extent(isPortrait_), isPortrait_);
}

// Marks one topic read or, with autoRemoveEnabled, takes it out of the list. Nothing happens until
// the screen is loaded and its rows are built, as there would be no cell to restyle.
void ZBLatestTopicsController::MarkReadTopic(int64_t topicID) {
    if (!isLoaded_ || !posts().isArray() || !topics().loader.rowsBuilt()) return;
    const std::string id = std::to_string(topicID);
    for (size_t i = 0; i < posts().size(); ++i) {
        const core::Value& t = posts()[i];
        const std::string tid = records::TopicRecord(t).topicID();
        if (tid != id) continue;
        if (records::TopicRecord(t).hasNewPost()) posts().at(i)->set("new_post", core::Value("0"));
        if (core::Settings::shared().boolForKey("autoRemoveEnabled")) {
            // Record and row go under the same index. The loop must end after this, which the
            // return below ensures, because the later topics have moved up by one.
            posts().removeAt(i);
            topics().loader.removeRow(i);
            emptiedByReading_ = topics().loader.rows().empty();
        } else if (i < topics().loader.rows().size()) {
            forums::restyleTopicCellAsRead(*topics().loader.rows()[i]);
        }
        postReload();
        checkEmptyLabel();
        return;
    }
}

// An empty list reports no section, so the Topics header doesn't stand above nothing.
int ZBLatestTopicsController::sectionCount(ListTab& list) {
    return showSections(*list.table, list.loader.rows().empty() ? 0 : 1);
}

std::shared_ptr<ui::View> ZBLatestTopicsController::headerView(ListTab& list, int) {
    return forums::makeSectionHeader(NSStringZubrik::ZBdisplayInEnglish("Topics"), list.table->bounds().size.width);
}

// Opens the thread of a row and reports the topic as read if it was unread. The row is checked
// against the records first.
void ZBLatestTopicsController::openRow(int row) {
    if (row < 0 || size_t(row) >= posts().size()) return;
    // The record is copied and its unread state read up front, so a removal by MarkReadTopic can't
    // pull the data away while the thread is being opened.
    const core::Value record = posts()[size_t(row)];
    const records::TopicRecord topic(record);
    const bool unread = topic.hasNewPost();
    const bool gotoUnread = ZBCacheManager::sharedInstance()
                                .LoadForumConfigValueForumURL("plugin_gotoUnread", this->forum().url)
                                .boolValue();
    moderationTopicIndex_ = row;
    // viewDidAppear uses this ID, not the row, to remove the topic if it was deleted meanwhile.
    openedTopicID_ = topic.topicID();
    if (ui::NavigationController* nav = navigationController())
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{record, gotoUnread ? 2 : 0, unread, false});
    if (unread)
        postTopicRead(topic.topicIDValue());
}

}  // namespace latest
