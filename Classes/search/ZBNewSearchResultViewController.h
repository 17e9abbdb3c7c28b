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
#include "lists/KeyedListScreen.h"
#include "search/SearchQueries.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"

namespace moderation {
class ZBModeration;
}

namespace search {

class ZBNewSearchResultViewController : public lists::KeyedListScreen<ResultTab>,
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
    const SearchQuery& query() const { return query_; }
    bool canAdvancedSearch() const { return canAdvancedSearch_; }
    const core::Value& records(ResultTab tab) const { return list(tab).loader.records(); }
    const std::string& searchID(ResultTab tab) const { return searchIDs_[size_t(tab)]; }
    int64_t pageCounter(ResultTab tab) const { return list(tab).loader.page(); }
    int64_t total(ResultTab tab) const { return list(tab).loader.total(); }
    bool isSearching(ResultTab tab) const { return list(tab).loader.isLoading(); }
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

protected:
    void listReloaded(ListTab& list) override;
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double rowHeight(ListTab& list, const ui::IndexPath&) override;
    double headerHeight(ListTab& list, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab& list) override;
    void loadMoreOfShown() override { (void)loadMore(); }
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;

private:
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
    int selectedTabIndex_ = 0;
    // Each tab's search id (the forum's result set for its pages).
    std::array<std::string, 2> searchIDs_;
    int moderationTopicIndex_ = 0;
    ResultTab moderationTab_ = ResultTab::Topics;
    std::shared_ptr<moderation::ZBModeration> moderation_;
};

}  // namespace search
