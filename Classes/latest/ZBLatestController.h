// The "Latest" tab of a forum: the forum's latest topics, the topics unread
// by the account and those it took part in, in up to three sub-tabs (by the
// forum's flags). Each list is fetched page by page on the worker road, kept
// in the cache store with its counters, and shown grouped by forum (a row per
// forum, opening the forum group's topics) or by date (topic rows under the
// name of their forum). Reading a topic anywhere ("MarkReadTopic") marks it
// read in every list, and removes it from Unread when the user asked for that.
//
// Records and rows change on the main thread only: a worker brings the
// forum's answer and nothing else, and the page is merged where the tables
// read it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/TopicCells.h"
#include "latest/LatestLists.h"
#include "latest/TopicGroupsList.h"
#include "lists/KeyedListScreen.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"

namespace ui {
class AlertView;
}
namespace moderation {
class ZBModeration;
}

namespace latest {

// A list of the Latest screen: what its pages counted beside what the frame holds.
struct LatestList : TopicGroupsList<LatestCounters> {
    using TopicGroupsList::TopicGroupsList;
    LatestTab tab() const { return LatestTab(kind); }
    std::optional<std::string> searchId;
};

class ZBLatestController : public lists::KeyedListScreen<LatestTab, LatestList>,
                           public KXTabDelegate,
                           public shell::RefreshableScreen {
public:
    static constexpr int kUnreadTableTag = 9111;
    static constexpr int kParticipatedTableTag = 9112;
    static constexpr int kAllTableTag = 9113;
    static constexpr int kSubTabBarTag = 9952;
    static constexpr int kEmptyLabelTag = 9962;
    static constexpr int kMarkAllReadAlertTag = 58624;
    static constexpr const char* kSubTabKey = "VTRL_lastestSubTabKey:%@:%@";
    static constexpr int kTopicSheetTag = 1003;
    static constexpr int kModeSheetTag = 1004;
    static constexpr int kModerationSheetTag = 9318;

    static std::shared_ptr<ZBLatestController> create();
    ZBLatestController();
    ~ZBLatestController() override;

    // ---- state ----
    const LatestForumFlags& flags() const { return flags_; }
    bool isSortByForum() const { return isSortByForum_; }
    bool hasList(LatestTab tab) const { return hasTab(flags_, tab); }
    const core::Value& groups(LatestTab tab) const { return list(tab).groups(); }
    const LatestCounters& counters(LatestTab tab) const { return list(tab).counters; }
    const std::optional<std::string>& searchId(LatestTab tab) const { return list(tab).searchId; }
    int64_t unreadBadgeNumber() const { return unreadBadgeNumber_; }
    shell::EGORefreshTableBottomView* loadMoreView(LatestTab tab) const { return list(tab).footer.get(); }
    int moderationTopicIndexSection() const { return moderationSection_; }
    int moderationTopicIndexRow() const { return moderationRow_; }

    // ---- operations ----
    // The shell's auto-refresh: every list is fetched at its next showing.
    void resetLoadedFlags() override;
    // Fetches the shown list from its first page.
    void refreshContent() override;
    // Asks for the shown list's next page when there is one; false otherwise.
    bool loadMore(bool withLabel);
    void setSelectedTabBarIndex(LatestTab tab);
    // Builds the rows of a list (main thread): by date, one topic row per
    // record; grouped, none (group rows are made when shown).
    void PrepareCells(LatestTab tab);
    void checkEmptyLabel();
    // Marks the topic read in the loaded lists (main thread).
    void MarkReadTopic(int64_t topicID);
    // Opens the row of the shown table (as a tap does).
    void openRow(int section, int row);
    // The right button ("Mark Read"): marks every topic of the forum read,
    // after the user confirms when `markAsReadHint` asks for that.
    void markBoardAsRead();
    bool isMarkingAllRead() const { return markingAll_; }

    // ---- subscriptions ----
    // The row's sheet (a topic row's detail button, by date): Subscribe, or
    // Unsubscribe and "Email Notification" (when the forum has topic modes),
    // "Moderate" once any row built so far carried a moderation right, then
    // Cancel. Its answer acts on the topic it was opened for, wherever
    // that topic is in the list by then.
    void presentTopicSheet(int section, int row);
    // The sheet shown now (row sheet or mode sheet), if any.
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }
    // Subscribes: asks the mode, takes the default one, or subscribes without
    // a mode, by the forum's topic modes and DefaultSubscriptionType.
    void subscribeTopicWithInfo(const core::Value& topic);
    // Asks for a new mode of an existing subscription.
    void changeSubscribeNotificationTypeWithInfo(const core::Value& topic);
    void subscribeTopicWithOption(const core::Value& topic, std::optional<int64_t> option);
    void unsubscribeTopicWithInfo(const core::Value& topic);
    bool isChangingSubscription() const { return subscribing_; }
    // "subscribe_topic" / "unsubscribe_topic" from any screen: the topic's
    // mark in every list ({topic_id, is_subscribed}).
    void ChangeSubscribeStatusWithTopicID(const core::Value& info);
    // Every topic of every list shows as not subscribed.
    void unsubscribeAllTopic();

    // ---- moderation ----
    // Whether any row built so far carried a moderation right (never cleared).
    bool canModerate() const { return canModerate_; }
    // The screen's moderation actions; their results name this screen.
    const std::shared_ptr<moderation::ZBModeration>& moderation() const { return moderation_; }
    // The topic lists' moderation sheet for the topic (its entries act on the
    // topic as the shown list holds it when one is chosen).
    void moderateTopicWithInfo(const core::Value& topic);
    // A result the forum accepted for one of this screen's actions: the
    // topic (a ban: every topic whose latest post is the member's) changes in
    // every list that holds it, and the lists are saved. Main thread.
    void reprepareTableData(int code, const std::string& key);
    // A topic of this forum left it where no list saw it go (its page was
    // left before the forum answered): each list holding it is fetched again
    // when it shows next. Main thread.
    void topicGone(const std::string& topicID);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:
    void listReloaded(ListTab& list) override;
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double rowHeight(ListTab&, const ui::IndexPath&) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    // By date, an unread topic's row swipes to "Mark as Read"; no other row swipes.
    std::optional<std::string> swipeTitle(ListTab& list, const ui::IndexPath& indexPath) override;
    void swiped(ListTab& list, const ui::IndexPath& indexPath) override;
    bool pullsNow(ListTab&) override { return !list(LatestTab::All).loader.isLoading(); }
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab& list) override;
    void loadMoreOfShown() override { (void)loadMore(true); }
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;

private:
    using List = LatestList;
    // The three lists, whether the forum shows them or not.
    std::array<std::reference_wrapper<List>, 3> allLists();

    void observe();
    void startLoad(LatestTab tab);
    void pageArrived(LatestTab tab, const ForumRef& forum, const LatestCounters& asked,
                     core::Result<core::Value> answer);
    void restoreFromCache();
    // The whole list written again (after an edit of records held).
    void saveList(LatestTab tab, const ForumRef& forum) const;
    // The page that arrived written on its own: the first page starts the
    // stored list again, a later one by date (which never joins the groups
    // before it) is the groups from `from` on beside the pages stored; by
    // forum, where a page joins and orders earlier groups, the whole list.
    void savePage(LatestTab tab, const ForumRef& forum, bool first, size_t from);
    void saveCounters(LatestTab tab, const ForumRef& forum) const;
    void updateBadge();
    void updateLoadMoreView(LatestTab tab);
    void rebuildTabBar(List& l);
    void buildRowsOfRestoredLists();
    void setRightButton();
    void setBusyButton();
    void markAllTopicsAsRead();
    // Ends the busy state; marks the lists read only when the forum accepted.
    void markAllTopicsAsReadFinished(bool accepted);
    void markEveryListRead();
    forums::TopicCellOptions rowOptions() const;
    // The row of a topic (by date), redrawn as read or removed.
    void restyleRead(List& l, const TopicPlace& place);
    void removeRow(List& l, const TopicPlace& place, bool groupGone);

    void changeSubscription(const core::Value& topic, bool subscribe, std::optional<int64_t> option);
    void subscriptionFinished(const core::Value& topicID, bool subscribe, core::Result<core::Value> answer);
    // Rebuilds the rows of every list whose marks changed.
    void rowsChanged();
    // The row of the record at `place` drawn again from the record.
    void redrawRow(List& l, const TopicPlace& place, const forums::TopicCellOptions& options);
    // The screen's own moderation, the accepted results of its actions
    // applied to the rows.
    void bindModeration();
    void noteModerationRights(const core::Value& groups);

    LatestForumFlags flags_;
    bool isSortByForum_ = false;
    bool initialized_ = false;
    bool needPrepareCells_ = false;
    int selectedTabIndex_ = 65535;
    int64_t unreadBadgeNumber_ = 0;
    int moderationSection_ = 0;
    int moderationRow_ = 0;
    bool markingAll_ = false;
    std::shared_ptr<ui::AlertView> markAlert_;
    bool subscribing_ = false;
    bool canModerate_ = false;
    std::shared_ptr<moderation::ZBModeration> moderation_;
};

// Registers ZBLatestController and ZBLatestTopicsController with the shell.
void registerScreens();

}  // namespace latest
