// The topic list of a forum without child forums: three tables behind a tab
// bar at the top of each (Topics, paged; Stickies; Announce on forums that
// offer announcements), pull down to refresh, pull up past the last row for
// the next page, and a tap opens the topic with the user's landing choice.
//
// Lists come back from the cache store at once when the screen appears and
// are fetched from the forum when stale. A fetch runs on a worker; its answer
// is applied on the main thread while the screen lives, where the cells of the
// whole list are built once.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "lists/ListRotation.h"
#include "core/Value.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsModeration.h"
#include "shell/ListChrome.h"
#include "lists/ListLoader.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableView.h"

namespace ui {
class ActionSheet;
class AlertView;
}
namespace shell {
class ZBTableView;
class EGORefreshTableBottomView;
}  // namespace shell
class ZBIconLoader;
namespace moderation {
class ZBModeration;
}

namespace forums {

class ZBTopicsController : public shell::NamedScreen,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public KXTabDelegate {
public:
    static constexpr int kNormalTableTag = 9114;
    static constexpr int kStickyTableTag = 9115;
    static constexpr int kAnnouncementsTableTag = 9116;
    static constexpr int kEmptyLabelTag = 9984;
    static constexpr int kEmptyImageTag = 1002;
    static constexpr double kPullThreshold = 60;

    // `args`: the forum node (forum_id, forum_name, can_subscribe,
    // is_subscribed) and whether the forum's tab bar is hidden.
    static std::shared_ptr<ZBTopicsController> create(const shell::ForumNodeArgs& args, const std::string& title);
    // The same from the dictionary makeScreen hands over.
    static std::shared_ptr<ZBTopicsController> create(const core::Value& args, const std::string& title);
    ZBTopicsController(const shell::ForumNodeArgs& args, std::string title);
    ~ZBTopicsController() override;

    // ---- state ----
    const std::string& forumID() const { return forumID_; }
    int subTab() const { return subTab_; }
    const core::Value& list(TopicList which) const { return loaders_[size_t(which)].records(); }
    const lists::ListLoader::Rows& cells(TopicList which) const { return loaders_[size_t(which)].rows(); }
    bool isLoaded(TopicList which) const { return loaders_[size_t(which)].isLoaded(); }
    bool isLoading(TopicList which) const { return loaders_[size_t(which)].isLoading(); }
    bool cellsPrepared(TopicList which) const { return loaders_[size_t(which)].rowsBuilt(); }
    int64_t getThreadCounter() const { return loaders_[0].page(); }
    int64_t totalTopicNumber() const { return loaders_[0].total(); }
    bool isSubscribed() const { return isSubscribed_; }
    bool isLoginStatus() const { return isLoginStatus_; }
    shell::ZBTableView* table(TopicList which) const { return tables_[size_t(which)].get(); }
    KXTabBar* tabBar(TopicList which) const { return tabs_[size_t(which)].get(); }
    shell::EGORefreshTableBottomView* loadMoreView() const { return loadMoreView_.get(); }
    // Whether the forum offers announcements (a third tab).
    bool showsAnnouncements() const { return showsAnnouncements_; }
    // The avatar loader of the topic cells (one per screen).
    const std::shared_ptr<ZBIconLoader>& iconLoader() const { return iconLoader_; }

    // ---- operations ----
    // Fetches the shown tab's list again (the first page for Topics).
    void refreshContent();
    // Marks the three lists stale.
    void resetLoadedFlags();
    // Asks for the page after the last one when there is one; false otherwise.
    bool loadMoreTopics();
    void setSelectedTabBarIndex(int index);
    // Builds the cells of the list (main thread).
    void PrepareCells(TopicList which);
    // Adds the rows of records appended to the list (a later page).
    void PrepareCells(TopicList which, const core::Value& added);
    // The empty-list picture and text of the shown tab, or an error status
    // when its first load failed.
    void EmptyCheckOnMain();
    void UpdatenormalLoadMoreView();
    // Opens the topic of the row of the shown list.
    void openTopicAtRow(int row);

    // ---- subscription and read marks ----
    // "subscribe_topic" / "unsubscribe_topic" from any sender: the first
    // record of the normal and the sticky list whose topic_id matches takes
    // is_subscribed; {type: "unsubscribe_all_topic"} clears every mark.
    void ChangeSubscribeStatusWithTopicID(const core::Value& info);
    void unsubscribeAllTopic();
    // Marks the whole forum read at the forum; the lists lose their unread
    // marks once the forum accepted it (an alert otherwise).
    void markSubForumAsRead();
    void markTopicsAsReadInAnotherThread();
    // Marks one topic read (the row's swipe): at once on screen, put back
    // with an alert when the forum refuses.
    void markTopicReadAtRow(TopicList which, int row);

    // ---- the forum sheet and the forum's subscription ----
    static constexpr int kForumSheetTag = 9317;
    static constexpr int kModeSheetTag = 1001;
    static constexpr int kMarkReadAlertTag = 57600;
    // Refresh, New Topic, Subscribe / Unsubscribe, Mark as Read, Open in
    // Browser (each when it applies), Cancel.
    void presentSheet();
    ui::ActionSheet* forumSheet() const { return forumSheet_.get(); }
    ui::ActionSheet* modeSheet() const { return modeSheet_.get(); }
    // The mode: asked with a sheet when the default type says to ask and the
    // forum lists its modes, else the default type when the forum offers it
    // (never the asking type itself), else none.
    void subscribeForum();
    void subscribeForumWithOption(std::optional<int64_t> option);
    void unsubscribeForum();

    // ---- moderation results ----
    // Result codes of the list update.
    using enum TopicResultCode;
    // The row an action acts on (set when a row is opened or given to the
    // moderation sheet).
    int moderationTopicIndex() const { return moderationTopicIndex_; }
    void setModerationTopicIndex(int row) { moderationTopicIndex_ = row; }
    // Applies a result to the record at moderationTopicIndex of the shown
    // list, stores the list and redraws it (main thread).
    void reprepareTableData(int code);
    // A moderation result ("DELETE_TOPIC_FINISHED_NOTIFIER"…, the array
    // [screen, result, id, ...] of the moderation services, from any
    // sender and thread): applied on the main thread, and only when it names
    // this screen and the forum accepted the action.
    void moderationResult(const std::string& name, bool accepted);

    // ---- the moderation sheet (a topic row's detail button) ----
    static constexpr int kModerationSheetTag = kTopicModerationSheetTag;
    // The screen's moderation actions; their results name this screen.
    const std::shared_ptr<moderation::ZBModeration>& moderation() const { return moderation_; }
    // "Moderate <title>" with the entries the record's can_* flags allow;
    // moderationTopicIndex becomes the row.
    void presentModerationSheet(TopicList which, int row);
    ui::ActionSheet* moderationSheet() const { return moderationSheet_.get(); }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;

    // ---- the forum's web page ----
    // The forum's page on its site, or nothing when no rule fits its system
    // (the sheet then offers no entry).
    std::optional<std::string> getSubforumUrlWithSubforumID(const std::string& forumID) const;
    // Opens it with the user's link choice; false when there is none.
    bool OpenSubforumInSafari();

    // ---- rotation and layout ----
    // The orientation the screen is laid out for.
    bool isPortrait() const { return isPortrait_; }
    // The screen's width and height in that orientation.
    double curW() const;
    double curH() const;
    // The frame of the three tables: by orientation, device and whether the
    // forum's tab bar is below them.
    virtual ui::Rect tablesFrame() const;
    // Lays the screen out for the process-wide orientation when it differs
    // from the screen's (tables, tab bars, empty-list view, title, loading
    // label, and the cells built anew at the new width).
    void UpdateLandScapeMode();
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- tables ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // A signed-in user's unread topic swipes to "Mark as Read"; no other row swipes.
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) override;
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

    // The load-more threshold offset below the content height, by
    // orientation, device and login.
    static double loadMoreOffset(bool portrait, bool tablet, bool tallPhone, bool loggedIn);
    // The header text of a table ("Topics (1,234 of 5,000)").
    std::string headerText(TopicList which) const;

protected:
    // A screen that lists more than topics under its own class name (the
    // sub-forum page).
    ZBTopicsController(std::string className, const shell::ForumNodeArgs& args, std::string title);
    void observe();
    const std::string& strTitle() const { return strTitle_; }
    // The section of a table that holds the topics of its list.
    virtual int topicSection(TopicList which) const;
    // Whether the tab of the list shows nothing (the empty-list text then).
    virtual bool isTabEmpty(TopicList which) const;
    // A loaded list's right bar button: the forum sheet (else Refresh).
    virtual bool rightButtonOpensSheet() const { return isLoginStatus_; }
    // Whether a topic's subscription change reaches every copy of the topic in
    // a list (a list can hold one twice when pages shifted while loading).
    virtual bool marksEveryCopyOfATopic() const { return false; }

private:
    void startLoading(TopicList which);
    void fetchFinished(TopicFetch fetch);
    void restoreFromCache();
    void setTablesEnabled(bool enabled);
    void setRightButton();
    void setBusyButton();
    void reloadTableData();
    std::shared_ptr<KXTabBar> makeTabBar(int selected);
    static TopicList listForTag(int tag, bool* known = nullptr);
    void saveList(TopicList which);
    void removeCell(TopicList which);
    void showModeSheet(const std::string& modes);
    void subscriptionFinished(bool subscribing, bool accepted);
    void showSheet(ui::ActionSheet& sheet);
    // While a sheet is open the back button is hidden and the right button
    // disabled; any answer restores both.
    void sheetOpened(ui::ActionSheet& sheet);
    void markReadFinished(TopicList which, const core::Value& topicID, bool accepted);
    void markForumReadFinished(bool accepted);
    void layoutEmptyListView(ui::TableView& table);
    // The list sizes: the standard ones, with the topic list's empty view,
    // footer and (for guests) load-more thresholds.
    shell::ListMetrics metrics() const;
    // The forum's page view (usage analytics).
    void recordForumPageView() const;

    std::string forumID_;
    std::string strTitle_;
    bool canSubscribe_ = false;
    bool isSubscribed_ = false;
    bool hasHiddenTabbars_ = false;
    bool isLoginStatus_ = false;
    bool isPortrait_ = true;
    lists::rotation::LaidOutSize laidOut_;
    bool showsAnnouncements_ = false;
    int subTab_ = 0;
    int selectedTabIndex_ = 0;
    bool needPrepareCells_ = false;
    shell::PullGesture pull_;
    shell::EmptyListView emptyView_{kEmptyLabelTag, kEmptyImageTag};
    bool markingForum_ = false;
    int moderationTopicIndex_ = 0;
    bool subscribing_ = false;
    std::shared_ptr<ui::ActionSheet> forumSheet_;
    std::shared_ptr<ui::ActionSheet> modeSheet_;
    std::shared_ptr<ui::ActionSheet> moderationSheet_;
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::shared_ptr<ui::AlertView> markAlert_;
    // One per sub-tab; the Normal list's page and total are the paging's.
    std::array<lists::ListLoader, 3> loaders_;
    std::array<std::shared_ptr<shell::ZBTableView>, 3> tables_;
    std::array<std::shared_ptr<KXTabBar>, 3> tabs_;
    std::array<std::shared_ptr<ui::PullToRefreshView>, 3> refreshViews_;
    std::shared_ptr<shell::EGORefreshTableBottomView> loadMoreView_;
    std::vector<core::Observation> observations_;
    std::shared_ptr<ZBIconLoader> iconLoader_;
};

}  // namespace forums
