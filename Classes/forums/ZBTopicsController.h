// The topic list of a forum without child forums: three tables behind a tab
// bar at the top of each (Topics, paged; Stickies; Announce on forums that
// offer announcements), pull down to refresh, pull up past the last row for
// the next page, and a tap opens the topic with the user's landing choice.
//
// Each of the three is a list of the list frame (table, tab bar, pull-to-
// refresh, loader; the Topics list's load-more footer); the screen answers
// the frame's list hooks. Lists come back from the cache store at once when
// the screen appears and are fetched from the forum when stale. A fetch runs
// on a worker; its answer is applied on the main thread while the screen
// lives, where the rows of a whole list are built once and a later page adds
// only its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsModeration.h"
#include "lists/ListScreenFrame.h"
#include "shell/ScreenArgs.h"
#include "toolkit/style/KXTabBar.h"

namespace ui {
class AlertView;
}
namespace moderation {
class ZBModeration;
}

namespace forums {

class ZBTopicsController : public lists::ListScreenFrame, public KXTabDelegate {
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
    const core::Value& list(TopicList which) const { return loader(which).records(); }
    const lists::ListLoader::Rows& cells(TopicList which) const { return loader(which).rows(); }
    bool isLoaded(TopicList which) const { return loader(which).isLoaded(); }
    bool isLoading(TopicList which) const { return loader(which).isLoading(); }
    bool cellsPrepared(TopicList which) const { return loader(which).rowsBuilt(); }
    int64_t getThreadCounter() const { return loader(TopicList::Normal).page(); }
    int64_t totalTopicNumber() const { return loader(TopicList::Normal).total(); }
    bool isSubscribed() const { return isSubscribed_; }
    bool isLoginStatus() const { return isLoginStatus_; }
    shell::ZBTableView* table(TopicList which) const { return topics(which).table.get(); }
    KXTabBar* tabBar(TopicList which) const { return topics(which).bar.get(); }
    shell::EGORefreshTableBottomView* loadMoreView() const { return topics(TopicList::Normal).footer.get(); }
    // Whether the forum offers announcements (a third tab).
    bool showsAnnouncements() const { return showsAnnouncements_; }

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

    // ---- the forum's web page ----
    // The forum's page on its site, or nothing when no rule fits its system
    // (the sheet then offers no entry).
    std::optional<std::string> getSubforumUrlWithSubforumID(const std::string& forumID) const;
    // Opens it with the user's link choice; false when there is none.
    bool OpenSubforumInSafari();

    // ---- layout ----
    // The frame of the three tables: by orientation, device and whether the
    // forum's tab bar is below them.
    ui::Rect tablesFrame() const override;

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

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

    // ---- the list hooks: one section of topic rows per list ----
    static TopicList listOf(const ListTab& list) { return TopicList(list.kind); }
    // The rows built of the list's topics (none before they are built).
    static int topicRowCount(const ListTab& list);
    int sectionCount(ListTab&) override { return 1; }
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    // A signed-in user's unread topic swipes to "Mark as Read"; no other row swipes.
    std::optional<std::string> swipeTitle(ListTab& list, const ui::IndexPath& indexPath) override;
    void swiped(ListTab& list, const ui::IndexPath& indexPath) override;
    // Only the topics themselves page (not the stickies nor the announcements).
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab& list) override { return listOf(list) == TopicList::Normal; }
    void loadMoreOfShown() override { (void)loadMoreTopics(); }
    void pulledDown() override { refreshContent(); }
    // A cell's frames follow the width: the built lists are built again.
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;
    void reloadShownTable() override { reloadTableData(); }

private:
    ListTab& topics(TopicList which) const;
    lists::ListLoader& loader(TopicList which) const { return topics(which).loader; }
    void startLoading(TopicList which);
    void fetchFinished(TopicFetch fetch);
    void restoreFromCache();
    void setTablesEnabled(bool enabled);
    void setRightButton();
    void setBusyButton();
    void reloadTableData();
    void saveList(TopicList which);
    void removeCell(TopicList which);
    void showModeSheet(const std::string& modes);
    // One subscribe or unsubscribe call for the forum, the screen busy until
    // the forum answers (`params`: the forum id, then any mode).
    void askForumSubscription(bool subscribing, std::vector<core::Value> params);
    void subscriptionFinished(bool subscribing, bool accepted);
    void showSheet(ui::ActionSheet& sheet);
    // While a sheet is open the back button is hidden and the right button
    // disabled; any answer restores both.
    void sheetOpened(ui::ActionSheet& sheet);
    void markReadFinished(TopicList which, const core::Value& topicID, bool accepted);
    void markForumReadFinished(bool accepted);
    // The forum's page view (usage analytics).
    void recordForumPageView() const;

    std::string forumID_;
    std::string strTitle_;
    bool canSubscribe_ = false;
    bool isSubscribed_ = false;
    bool hasHiddenTabbars_ = false;
    bool isLoginStatus_ = false;
    bool showsAnnouncements_ = false;
    int subTab_ = 0;
    int selectedTabIndex_ = 0;
    bool needPrepareCells_ = false;
    bool markingForum_ = false;
    int moderationTopicIndex_ = 0;
    bool subscribing_ = false;
    std::shared_ptr<ui::ActionSheet> forumSheet_;
    std::shared_ptr<ui::ActionSheet> modeSheet_;
    std::shared_ptr<ui::ActionSheet> moderationSheet_;
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::shared_ptr<ui::AlertView> markAlert_;
};

}  // namespace forums
