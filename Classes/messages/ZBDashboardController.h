// The "Dashboard" tab of a XenForo forum: the account's alerts, the forum's
// feed and the likes, three sub-tabs filled by one get_dashboard answer
// (whose one parameter is true only when the user pulled the list down).
// The lists are kept in the cache store; the alerts decide whether the
// dashboard counts as loaded in this run (its force-refresh mark). Each
// entry is a short text whose member, post and topic names open the
// profile, the post or the topic; the avatar opens the profile.
//
// One load at a time: the loading flag is claimed in one step, and the
// shell's auto-refresh (resetLoadedFlags) never clears the flag of a load
// that runs. The entry texts are translated on the worker that fetched
// them; the rows are built on the main thread.
//
// Main thread only.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "lists/KeyedListScreen.h"
#include "messages/ZBMPRules.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"


namespace messages {

// A list of the Dashboard; its kind is its dashboard type.
struct DashList : lists::ListTab {
    using ListTab::ListTab;
    core::Value entries = core::Value::array();
    core::Value contents = core::Value::array();  // one translated content per entry
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
};

class ZBDashboardController : public lists::KeyedListScreen<int, DashList>, public KXTabDelegate, public shell::RefreshableScreen {
public:
    static constexpr int kAlertsTableTag = 9144;
    static constexpr int kFeedsTableTag = 9145;
    static constexpr int kLikesTableTag = 9146;
    static constexpr int kSubTabBarTag = 9952;
    static constexpr int kEmptyLabelTag = 9975;
    static constexpr double kRowHeight = 66;

    static std::shared_ptr<ZBDashboardController> create();
    ZBDashboardController();
    ~ZBDashboardController() override;

    // ---- state ----
    bool isDashboardLoaded() const { return loaded_; }
    bool isDashboardLoading() const { return loading_.load(); }
    bool cellsPrepared() const { return cellsPrepared_; }
    int64_t newAlertsNumber() const { return newAlerts_; }
    const core::Value& entries(int type) const { return list(type).entries; }
    // A pull armed the next load (its call carries true).
    void setRefreshing(bool on) { isRefreshing_ = on; }

    // ---- operations ----
    void resetLoadedFlags() override;
    void refreshContent() override;
    void setSelectedTabBarIndex(int type);
    // Taps inside an entry's text and on its avatar.
    void showUserInfo(const std::string& userName);
    void openPost(const std::string& postID);
    void openTopic(const std::string& topicID);
    void openURL(const std::string& url);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:

    // Each list: one section of entry rows; a pull down reloads all three.
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    void pulledDown() override;
    // The list's tab bar made (once) and laid out for the new width.
    void listLaidOut(ListTab& list) override;
    // The rows built again for the width, and the title.
    void listsLaidOut() override;

private:
    struct Loaded {
        core::Result<core::Value> answer;
        std::array<core::Value, 3> contents;
    };
    class Host;
    class LinkDelegate;

    static int indexOf(int type) { return type >= kAlertsType && type <= kLikesType ? type - kAlertsType : 0; }

    void startLoad();
    void dashboardArrived(const ForumRef& forum, Loaded loaded);
    void showRestoredLists();
    void PrepareCells(int type);
    void prepareAllCells();
    void showEmptyViews();
    void updateBadgeNumber();
    void prepareTableHeader(DashList& l);

    int selectedTabIndex_ = 0;
    bool loaded_ = false;
    std::atomic<bool> loading_{false};
    bool cellsPrepared_ = false;
    bool needPrepareCells_ = false;
    bool isRefreshing_ = false;
    bool initialized_ = false;
    int64_t newAlerts_ = 0;
    std::array<std::reference_wrapper<DashList>, 3> lists_;
    std::shared_ptr<Host> host_;
    std::shared_ptr<LinkDelegate> linkDelegate_;
};

}  // namespace messages
