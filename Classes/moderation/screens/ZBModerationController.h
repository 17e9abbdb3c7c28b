// The forum's "Moderation" tab: the queues of items waiting for a moderator.
// A tab bar offers the queues the forum enables (Moderated, Deleted,
// Reported); a strip under it picks Topics or Posts (Reported holds posts
// only). Each of the five lists has its own table, its cached copy in the
// cache store with its force-refresh mark, and is shown in sections, one per
// run of records of one forum, newest first. Reported posts come 20 at a time.
//
// A row's detail button opens the moderator's menu; the actions run through
// the screen's ZBModeration (the delete dialog and the forum picker where the
// forum and the record call for them), and the result notifications change
// the row they name by its item key: an item that leaves its queue goes, one
// that is locked, stuck or banned is drawn again.
//
// Records and rows change on the main thread only.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "latest/LatestLists.h"
#include "lists/KeyedListScreen.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/QueueLists.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"


namespace moderation {

class ZBModeration;

class ZBModerationController : public lists::KeyedListScreen<QueueList>, public KXTabDelegate, public shell::RefreshableScreen {
public:
    static constexpr int kQueueTabBarTag = 9144;
    static constexpr int kStripTag = 9145;
    static constexpr int kEmptyLabelTag = 9975;
    static constexpr int kEmptyPictureTag = 9976;  // the empty text has no picture
    static constexpr int kSheetTag = 9318;

    static std::shared_ptr<ZBModerationController> create();
    ZBModerationController();
    ~ZBModerationController() override;

    // ---- state ----
    const QueueFlags& flags() const { return flags_; }
    Queue shownQueue() const { return sType_; }
    const core::Value& groups(QueueList l) const { return list(l).loader.records(); }
    int64_t pageOf(QueueList l) const { return list(l).loader.page(); }
    bool hasMore(QueueList l) const { return list(l).morePages; }
    KXTabBar* queueBar(QueueList l) const { return list(l).bar.get(); }
    KXTabBar* strip(QueueList l) const;
    ui::ActionSheet* sheet() const { return sheet_.get(); }
    const std::shared_ptr<ZBModeration>& moderation() const { return moderation_; }

    // ---- operations ----
    void resetLoadedFlags() override;
    // Fetches the shown list from its first page.
    void refreshContent() override;
    // Asks for the shown list's next page when there is one; false otherwise.
    bool loadMore();
    // Builds every row of a list (main thread).
    // Builds the rows of the groups from `from` on, those before kept when
    // they are built (all of them otherwise).
    void PrepareCells(QueueList l, size_t from = 0);
    // Opens the item of a row of the shown list, as a tap does.
    void openRow(int section, int row);
    // Opens the moderator's menu of a row of the shown list, as its detail button does.
    void openMenu(int section, int row);
    // A moderation result that names this screen (main thread).
    void moderationResult(const std::string& notification, const ZBModerationResult& result);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:
    void listReloaded(ListTab& list) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    bool pullsNow(ListTab& list) override { return !list.loader.isLoading(); }
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab& list) override { return list.morePages; }
    void loadMoreOfShown() override { (void)loadMore(); }
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;

private:
    void observe();
    // The list the queue tab and, under it, the strip choose.
    QueueList chosenList() const;
    void startLoad(QueueList l);
    void pageArrived(QueueList l, const ForumRef& forum, int64_t page, core::Result<core::Value> answer);
    void restoreFromCache();
    void buildRowsOfRestoredLists();
    void saveList(QueueList l, const ForumRef& forum) const;
    // Stores a page's groups (those from `from` on) as the list's page `page`:
    // the first page replaces the stored list.
    void savePage(QueueList l, const ForumRef& forum, int64_t page, size_t from) const;
    void prepareTableHeader(ListTab& l);
    void showList(QueueList l);
    void checkEmptyLabel(QueueList l);
    void updateLoadMoreView(QueueList l);
    forums::TopicCellOptions rowOptions(QueueList l) const;
    void runAction(QueueAction action, const core::Value& record, QueueList l);
    void removeRow(ListTab& l, const latest::TopicPlace& place, bool groupGone);

    QueueFlags flags_;
    Queue sType_ = Queue::Moderated;
    int mType_ = 0;
    int dType_ = 0;
    int selectedTabIndex_ = 0;
    int deletedSegmentIndex_ = 0;
    int moderationSegmentIndex_ = 0;
    bool needPrepareCells_ = false;
    std::shared_ptr<ZBModeration> moderation_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    // The row whose menu was opened last: its list, place and item key.
    QueueList menuList_ = QueueList::ModeratedTopics;
    std::optional<latest::TopicPlace> menuPlace_;
};

}  // namespace moderation
