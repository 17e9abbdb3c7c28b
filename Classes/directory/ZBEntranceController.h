// A directory forum list: the forums of one category, by popularity, 25 a
// page (entrance type 0 from the top level, 1 from a nested level), or the
// directory's search results for a text (type 2; searched afresh the first
// time the screen shows, then kept for the run when forums were found). Each row
// shows the forum's icon, name and description; choosing a row makes that
// forum the current one and runs the forum entry, which opens the forum's tab
// set or its guest screen on this screen's navigation stack.
//
// A list screen of the one list frame: the loading label and the table's
// reload go through the screen-local notices, the table takes no touches
// while a load runs, a pull down reloads from the first page (the category
// lists show the pull-to-refresh header) and a pull up past the end of a
// category list asks for the next page while the load-more footer shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "shell/ZBTableView.h"
#include "shell/AutoRefresh.h"
#include "lists/ListLoader.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableView.h"


namespace directory {

inline constexpr int kForumListTableTag = 9133;
inline constexpr int kSearchResultTableTag = 9130;
inline constexpr int kNoResultTitleTag = 1001;
inline constexpr int kNoResultHintTag = 1002;
inline constexpr int kForumsPerPage = 25;
inline constexpr double kForumRowHeight = 66;
// The load-more footer of a category list.
inline constexpr double kForumListFooterHeight = 120;

class ZBEntranceController : public lists::ListScreenFrame, public shell::RefreshableScreen {
public:
    explicit ZBEntranceController(int entranceType);
    ~ZBEntranceController() override;

    int entranceType() const { return eType_; }
    void setCategoryID(int64_t id) { categoryID_ = id; }
    int64_t categoryID() const { return categoryID_; }
    // The category's name as the directory gives it (cache keys use it).
    void setCategoryName(std::string name) { categoryName_ = std::move(name); }
    const std::string& categoryName() const { return categoryName_; }
    void setPublicForumsNumber(int64_t count) { publicForumsNumber_ = count; }
    int64_t publicForumsNumber() const { return publicForumsNumber_; }
    // The search text of a type-2 list.
    void setSearchStr(std::string text) { searchStr_ = std::move(text); }
    const std::string& searchStr() const { return searchStr_; }
    bool isShowingNoResultMessage() const { return noResultShown_; }

    const core::Value& forums() const { return forums_.records(); }
    int64_t totalForumsNumber() const { return totalForumsNumber_; }
    bool canLoadMore() const { return canLoadMore_; }
    int pageNumber() const { return indexCounterByPopularity_; }
    bool isLoaded() const { return forums_.isLoaded(); }
    bool isLoading() const { return forums_.isLoading(); }
    bool isEntering() const { return entering_; }
    ui::TableView* table() const { return list_.table.get(); }
    shell::EGORefreshTableBottomView* loadMoreView() const { return list_.footer.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Reloads from the first page.
    void refreshContent() override;
    void resetLoadedFlags() override { forums_.setLoaded(false); }
    // Asks for the next page when the last one was full and fewer forums are
    // listed than the category holds; false when there is nothing to ask.
    bool loadMore();
    // Loads page pageNumber() on a worker unless a load runs.
    void getDirectoryByPopularityInAnotherThread();
    // Type 2: searches the directory for searchStr() on a worker unless a
    // search runs.
    void getSearchForumResultInAnotherThread();

    // Makes `record` the current forum: forum state, per-forum connector
    // defaults and (with `shortenName`) a name that fits the title bar.
    // Answers the forum's connector base address; nothing when the record
    // has no address.
    static std::optional<std::string> prepareForumEntry(const core::Value& record, bool shortenName);
    // The name cut by ten characters at a time, with "...", until it is at
    // most 280 points wide in bold 19-point type.
    static std::string shortenedForumName(const std::string& name);
    // Enters the forum of a directory record or a saved account record (main
    // thread): forgets the previous forum, records the visit, makes the record
    // the current forum with its account (none for a directory record) and
    // runs the forum entry on a worker. Ignored while an entry started here
    // runs.
    void enterForum(const core::Value& record);
    void enterForumAtRow(int row);

    // The report question's answer: `report` sends the forum of the row asked
    // about (its directory id) on a worker; either way the row is forgotten.
    void reportChosen(bool report);
    std::optional<int> reportIndex() const { return reportIndex_; }
    ui::PullToRefreshView* refreshView() const { return list_.refresh.get(); }

protected:
    // The table reloaded and, for a category list, its load-more footer
    // built again.
    void reloadShownTable() override;

    // The one list: a row per forum; a tap enters the forum, the detail
    // button asks whether to report it to the directory.
    int sectionCount(ListTab&) override { return 1; }
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double headerHeight(ListTab&, int) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override { enterForumAtRow(indexPath.row); }
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    bool pullsNow(ListTab&) override { return !forums_.isLoading(); }
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab&) override;
    bool mayLoadMore(ListTab&) override;
    void loadMoreOfShown() override { (void)loadMore(); }
    void pulledDown() override;
    // The no-result message and the load-more footer placed again for the new size.
    void listLaidOut(ListTab&) override;

private:
    void updateLoadMoreView();
    void pageLoaded(int page, const core::Value& answer);
    void searchLoaded(const core::Value& answer);
    void addNoResultMessage();
    void removeNoResultMessage();
    void finishLoad(bool refreshed);
    int tableTag() const { return eType_ == 2 ? kSearchResultTableTag : kForumListTableTag; }
    std::string searchKey() const;
    void setUserInteraction(bool on);
    std::string listKey() const;
    std::string totalKey() const;

    int eType_;
    int64_t categoryID_ = 0;
    std::string categoryName_;
    int64_t publicForumsNumber_ = 0;
    ListTab& list_;
    // The forums shown (a page of the category, or the search's results) and
    // where their loading stands: the one list's loader.
    lists::ListLoader& forums_;
    int indexCounterByPopularity_ = 1;
    int64_t totalForumsNumber_ = 0;
    bool canLoadMore_ = false;
    bool entering_ = false;
    std::optional<int> reportIndex_;
    std::string searchStr_;
    bool needRemoveForumSearchResults_ = true;
    bool needSwitchToTabMe_ = false;
    bool noResultShown_ = false;
};

inline constexpr int kReportSheetTag = 4096;

}  // namespace directory
