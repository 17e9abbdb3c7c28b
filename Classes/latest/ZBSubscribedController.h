// The "Favorites" tab of a forum: the topics and the forums the account is
// subscribed to, in two sub-tabs (Topics and Forums, the bar from API level
// 3). Subscribed topics come page by page when the forum allows it and are
// shown in runs of one forum; the forums list shows the forums kept on the
// device first. Both lists are kept in the cache store and shown from it
// first. A row's sheet ends a subscription or changes its notification mode;
// the bulk button (forums that support it) changes every subscription of the
// shown list at once.
//
// Every change waits for the forum: rows, marks and the notices to the other
// lists ("unsubscribe_topic") change only when the forum accepts; a refusal
// or a fault leaves everything as it was. Records and rows change on the
// main thread only; a worker brings the forum's answer and nothing else.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/TopicCells.h"
#include "latest/LatestLists.h"
#include "lists/KeyedListScreen.h"
#include "latest/SubscribedLists.h"
#include "latest/TopicGroupsList.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"

namespace ui {
class AlertView;
}
namespace moderation {
class ZBModeration;
}

namespace latest {

class ZBSubscribedController : public lists::KeyedListScreen<FavoritesTab>, public KXTabDelegate, public shell::RefreshableScreen {
public:
    static constexpr int kTopicsTableTag = 9135;
    static constexpr int kForumsTableTag = 9136;
    static constexpr int kEmptyLabelTag = 1002;
    static constexpr int kTopicSheetTag = 1003;
    static constexpr int kForumSheetTag = 1004;
    static constexpr int kTopicModeSheetTag = 1005;
    static constexpr int kForumModeSheetTag = 1006;
    static constexpr int kBulkTopicsSheetTag = 1007;
    static constexpr int kBulkForumsSheetTag = 1008;
    static constexpr int kBulkTopicModeSheetTag = 1009;
    static constexpr int kBulkForumModeSheetTag = 1010;
    static constexpr int kUnsubscribeAllTopicsAlertTag = 1011;
    static constexpr int kUnsubscribeAllForumsAlertTag = 1012;
    static constexpr int kModePictureTag = 9137;
    static constexpr const char* kSubTabKey = "VTRL_favoritesSubTabKey:%@:%@";
    static constexpr const char* kTopicsKey = "connection_forumSubscribedThreadArray";
    static constexpr const char* kForumsKey = "connection_forumSubscribedForumArray";

    static std::shared_ptr<ZBSubscribedController> create();
    ZBSubscribedController();
    ~ZBSubscribedController() override;

    // ---- state ----
    const SubscribedFlags& flags() const { return flags_; }
    const core::Value& groupArrayPosts() const { return topics().groups(); }
    const core::Value& arrayForums() const { return forumsList().loader.records(); }
    const std::vector<Cells>& topicsCellArray() const { return topics().sections; }
    const Cells& forumsCellArray() const { return forumsList().loader.rows(); }
    bool isTopicsLoaded() const { return topics().loader.isLoaded(); }
    bool isForumsLoaded() const { return forumsList().loader.isLoaded(); }
    bool isTopicsLoading() const { return topics().loader.isLoading(); }
    bool isForumsLoading() const { return forumsList().loader.isLoading(); }
    const SubscribedCounters& counters() const { return topics().counters; }
    int64_t subscribedUnreadCount() const { return unread_; }
    bool isChanging() const { return changing_; }
    shell::EGORefreshTableBottomView* loadMoreView() const { return topics().footer.get(); }
    // The sheet or alert shown now, if any.
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }
    ui::AlertView* shownAlert() const { return alert_.get(); }

    // ---- operations ----
    void resetLoadedFlags() override;
    // Fetches the shown list from its start.
    void refreshContent() override;
    // Asks for the next page of subscribed topics when there is one.
    bool loadMore(bool withLabel);
    void setSelectedTabBarIndex(FavoritesTab tab);
    void PrepareCells(FavoritesTab tab);
    // Opens the row of the shown table (as a tap does).
    void openRow(int section, int row);

    // ---- one subscription ----
    // The row sheet of a topic or of a forum (the row's detail button).
    void presentTopicSheet(int section, int row);
    void presentForumSheet(int row);
    // Ends the topic's subscription; its row goes when the forum accepts.
    void unsubscribeTopic(const std::string& topicID);
    // Asks for a topic's new notification mode (a sheet titled with the
    // current one); `changeTopicMode` sends it.
    void subscribeTopicWithInfo(const std::string& topicID);
    void changeTopicMode(const std::string& topicID, int64_t mode);
    // A locally kept forum goes at once without a call; any other when the
    // forum accepts.
    void unsubscribeForum(const std::string& forumID);
    void subscribeForumWithInfo(const std::string& forumID);
    void changeForumMode(const std::string& forumID, int64_t mode);

    // ---- moderation ----
    // The screen's moderation actions; their results name this screen.
    const std::shared_ptr<moderation::ZBModeration>& moderation() const { return moderation_; }
    int moderationTopicIndexSection() const { return moderationSection_; }
    int moderationTopicIndexRow() const { return moderationRow_; }
    // The topic lists' moderation sheet for the topic still in the list.
    void moderateTopicWithInfo(const std::string& topicID);
    // Applies an accepted result of this screen's own action to the topic
    // `key` names: a ban loads the list again, a delete or a move takes the
    // row out, any other result changes the row's marks.
    void reprepareTableData(int code, const std::string& key);

    // ---- bulk changes ----
    // The bulk sheet of the shown sub-tab.
    void massSubscribe();
    void presentMassSubscribeTopics();
    void presentMassSubscribeForums();
    void showTopicUnsubscribeAllAlert();
    void showForumUnsubscribeAllAlert();
    void changeAllTopicsMode(int64_t mode);
    void changeAllForumsMode(int64_t mode);
    void unsubscribeAllTopics();
    void unsubscribeAllForums();

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:
    void listReloaded(ListTab& list) override;
    int sectionCount(ListTab& list) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    // Every row swipes to "Unsubscribe".
    std::optional<std::string> swipeTitle(ListTab& list, const ui::IndexPath& indexPath) override;
    void swiped(ListTab& list, const ui::IndexPath& indexPath) override;
    bool pullsNow(ListTab&) override { return !isTopicsLoading() && !isForumsLoading(); }
    // Only the topics page.
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab& list) override;
    void loadMoreOfShown() override { (void)loadMore(true); }
    void listsLaidOut() override;

private:
    using Done = std::function<void(ZBSubscribedController&, core::Result<core::Value>)>;

    // The subscribed topics: their records are the forum groups (the rows
    // are built per group, in the list's sections), with where the pages stand.
    using TopicsList = TopicGroupsList<SubscribedCounters>;

    TopicsList& topics() { return static_cast<TopicsList&>(list(FavoritesTab::Topics)); }
    const TopicsList& topics() const { return static_cast<const TopicsList&>(list(FavoritesTab::Topics)); }
    // The subscribed forums: one record and one row each, in the loader.
    ListTab& forumsList() { return list(FavoritesTab::Forums); }
    const ListTab& forumsList() const { return list(FavoritesTab::Forums); }
    core::Value& groups() { return topics().groups(); }
    const core::Value& groups() const { return topics().groups(); }
    core::Value& forums() { return forumsList().loader.records(); }
    const core::Value& forums() const { return forumsList().loader.records(); }
    void observe();
    void rebuildTabBar(FavoritesTab tab);
    void restoreFromCache();
    void startTopicsLoad(int64_t from);
    void topicsArrived(const ForumRef& forum, int64_t askedFrom, core::Result<core::Value> answer);
    void startForumsLoad();
    void forumsArrived(const ForumRef& forum, core::Result<core::Value> answer);
    // A usable answer of `list`'s page call: the list counts as loaded and
    // needs no fetch in this run (`mark`), its pull header shows the time.
    void pageTaken(ListTab& list, const std::string& mark);
    // A page load of `list` ended, whatever its answer: the pull header folds
    // and the screen shows what the lists hold now.
    void loadEnded(ListTab& list);
    void buildRowsOfRestoredLists();
    void saveTopics(const ForumRef& forum) const;
    // The page of topics that arrived written on its own (the groups from
    // `from` on; the first page starts the stored list again).
    void saveTopicsPage(const ForumRef& forum, bool first, size_t from);
    void saveForums(const ForumRef& forum) const;
    void saveTopicCounters(const ForumRef& forum) const;
    void setUnreadCount(int64_t count);
    void updateLoadMoreView();
    void checkSubscribedCounter();
    void setRightButton();
    void setBusyButton();
    forums::TopicCellOptions rowOptions() const;
    std::shared_ptr<ui::TableViewCell> topicRow(const core::Value& topic) const;
    std::shared_ptr<ui::TableViewCell> forumRow(const core::Value& record) const;
    std::optional<size_t> forumIndex(const std::string& forumID) const;
    void removeForumAt(size_t index);
    void showAlert(const std::string& message, int tag, std::function<void(ZBSubscribedController&)> yes);
    // A notification mode sheet titled `title` offering `modes`; `chosen`
    // runs with the mode picked while the screen lives.
    void showModeSheet(const std::string& title, const std::string& modes, int tag,
                       std::function<void(ZBSubscribedController&, int64_t)> chosen);
    // One subscription call on a worker owned by the screen; `done` runs on
    // the main thread while the screen lives. False while another runs.
    bool runChange(const char* method, std::vector<core::Value> params, const std::string& label, Done done);
    void changeFinished();
    void topicUnsubscribed(const std::string& topicID, core::Result<core::Value> answer);
    void forumUnsubscribed(const std::string& forumID, core::Result<core::Value> answer);
    void removeForumMarks(const std::string& forumURL);
    // The screen's own moderation, the accepted results of its actions
    // applied to the rows.
    void bindModeration();
    // Sends the usage log of the held subscribed topics (after every load).
    void logUserSubs() const;
    // Takes the topic out of its group (and an emptied group out of the list)
    // and shows the list without it.
    void dropTopicAt(const TopicPlace& place);

    SubscribedFlags flags_;
    int64_t unread_ = 0;
    int selectedTabIndex_ = 0;
    bool initialized_ = false;
    bool needPrepareCells_ = false;
    bool changing_ = false;
    int moderationSection_ = 0;
    int moderationRow_ = 0;
    std::shared_ptr<ui::AlertView> alert_;
    std::shared_ptr<moderation::ZBModeration> moderation_;
};

}  // namespace latest
