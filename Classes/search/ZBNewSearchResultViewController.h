// The results of one search in the current forum, in two tabs (Topics and
// Posts), each with its own table, records, prebuilt rows, search id, page
// and total. A forum with advanced search asks `search` page by page (pull up
// past the end for the next); otherwise `search_topic` / `search_post` answer
// results 0 to 19, which replace the list. Pull down to search again. A
// result opens its thread with the search words highlighted; a moderator
// moderates a result from its row's detail button.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cells/TopicCells.h"
#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "search/SearchQueries.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"

namespace moderation {
class ZBModeration;
}
namespace ui {
class ActionSheet;
class PullToRefreshView;
class TableViewCell;
}  // namespace ui
namespace shell {
class EGORefreshTableBottomView;
}

namespace search {

class ZBNewSearchResultViewController : public lists::ListScreenFrame,
                                        public KXTabDelegate,
                                        public shell::RefreshableScreen {
public:
    static constexpr int kTopicTableTag = 9151;
    static constexpr int kPostTableTag = 9152;
    static constexpr int kEmptyPictureTag = 9153;
    static constexpr int kEmptyLabelTag = 9984;
    static constexpr int kModerationSheetTag = 9318;

    // `record`: a search record ("str", "type", "author", "forumID", "titleonly").
    static std::shared_ptr<ZBNewSearchResultViewController> initWithSearchInfo(const core::Value& record);
    explicit ZBNewSearchResultViewController(const core::Value& record);
    ~ZBNewSearchResultViewController() override;

    // ---- what tests and the shell read ----
    ResultTab currentTab() const { return tab_; }
    const SearchQuery& query() const { return query_; }
    bool canAdvancedSearch() const { return canAdvancedSearch_; }
    const core::Value& records(ResultTab tab) const { return lists_[size_t(tab)].records; }
    const std::string& searchID(ResultTab tab) const { return lists_[size_t(tab)].searchID; }
    int64_t pageCounter(ResultTab tab) const { return lists_[size_t(tab)].page; }
    int64_t total(ResultTab tab) const { return lists_[size_t(tab)].total; }
    bool isLoaded(ResultTab tab) const { return lists_[size_t(tab)].loaded; }
    bool isSearching(ResultTab tab) const { return lists_[size_t(tab)].searching.load(); }
    shell::ZBTableView* table(ResultTab tab) const { return lists_[size_t(tab)].table.get(); }
    ui::ActionSheet* moderationSheet() const { return sheet_.get(); }

    // ---- searching ----
    // A new search of the current tab (also the refresh button and the pull).
    void refreshContent() override;
    // Both tabs count as not loaded (the shell, before its refresh).
    void resetLoadedFlags() override;
    // The next page of the current tab (advanced searches, while more exist).
    bool loadMore();
    void setSelectedTabBarIndex(int index);
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

    // ---- results ----
    void openResult(int section);
    // The moderation menu of the current tab's result at `section`.
    void presentModerationSheet(int section);
    // A moderation result of this screen's own action.
    void moderationResult(const std::string& name, bool accepted, const std::string& key);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

protected:
    void reloadShownTable() override;
    std::vector<shell::ZBTableView*> frameTables() const override;
    void layoutForOrientation() override;

private:
    struct List {
        ResultTab tab = ResultTab::Topics;
        core::Value records = core::Value::array();
        std::vector<std::shared_ptr<ui::TableViewCell>> cells;
        bool cellsPrepared = false;
        std::string searchID;
        int64_t page = 0;
        int64_t total = 0;
        bool loaded = false;
        std::atomic<bool> searching{false};
        std::shared_ptr<shell::ZBTableView> table;
        std::shared_ptr<KXTabBar> bar;
        std::shared_ptr<ui::PullToRefreshView> refresh;
        std::shared_ptr<shell::EGORefreshTableBottomView> footer;
    };
    List& list(ResultTab tab) { return lists_[size_t(tab)]; }
    List* listOfTable(const ui::TableView& table);
    void observe();
    void search(ResultTab tab);
    void searchDone(ResultTab tab, int64_t pageAsked, const core::Result<core::Value>& answer);
    forums::TopicCellOptions rowOptions() const;
    void PrepareCells(ResultTab tab);
    void emptyCheck();
    void updateLoadMoreView(ResultTab tab);
    void setRightButton(bool busy);
    void runAction(ResultAction action, const core::Value& record, ResultTab tab);

    SearchQuery query_;
    bool canAdvancedSearch_ = false;
    ResultTab tab_ = ResultTab::Topics;
    int selectedTabIndex_ = 0;
    std::array<List, 2> lists_;
    int moderationTopicIndex_ = 0;
    ResultTab moderationTab_ = ResultTab::Topics;
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::shared_ptr<ui::ActionSheet> sheet_;
};

}  // namespace search
