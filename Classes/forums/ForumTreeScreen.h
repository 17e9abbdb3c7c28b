// The base of the two screens that show a forum's whole tree: the forum index
// (ZBCategoriesController) and the guest screen (ZBGuestViewController). Two
// tables switched by a two-tab bar at the top of each: "by Category" (the tree
// as the forum arranges it) and "by Name" (every forum sorted by name in
// letter sections, with an A-Z index and a search field). Pull to refresh
// (by dragging or with the wheel) fetches the tree again.
//
// The tree comes from the long-term cache at construction; a fetch runs
// `get_forum` on a worker which builds the new lists apart and hands them to
// the main thread, where they replace the shown ones before the tables reload.
// The worker's answer is dropped when the screen has gone.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Error.h"
#include "core/Format.h"
#include "core/Notifications.h"
#include "lists/ListRotation.h"
#include "core/Value.h"
#include "services/ForumRef.h"
#include "cells/ForumTree.h"
#include "shell/AutoRefresh.h"
#include "lists/ListLoader.h"
#include "shell/ListMetrics.h"
#include "shell/Screens.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/PullToRefreshView.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

namespace shell {
class ZBTableView;
}

class ZBIconLoader;

namespace forums {

class ForumTreeScreen : public shell::NamedScreen,
                        public shell::RefreshableScreen,
                        public shell::TitlePromptingScreen,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::SearchBarDelegate,
                        public KXTabDelegate,
                        public ui::PullToRefreshDelegate {
public:
    static constexpr int kCategoryTableTag = 9106;
    static constexpr int kNameTableTag = 9107;
    static constexpr int kSearchBarTag = 9119;

    ForumTreeScreen(std::string className, std::string title, LinkForums links, size_t maxSections);
    ~ForumTreeScreen() override;

    // ---- state ----
    int viewMode() const { return viewMode_; }
    bool isLoaded() const { return tree_.isLoaded(); }
    bool isLoading() const { return tree_.isLoading(); }
    bool isSearching() const { return isSearching_; }
    const ForumLists& lists() const { return lists_; }
    const CategoryLayout& layout() const { return layout_; }
    const SectionRows& nameSections() const { return nameRows_; }
    const core::Value& shownNames() const { return shownFlatten_; }
    shell::ZBTableView* categoryTable() const { return categoryTable_.get(); }
    shell::ZBTableView* nameTable() const { return nameTable_.get(); }
    KXTabBar* categoryTabs() const { return categoryTabs_.get(); }
    KXTabBar* nameTabs() const { return nameTabs_.get(); }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    ui::PullToRefreshView* refreshViewFor(int mode) const;
    // The node a row of either table shows (null outside the lists).
    const core::Value* nodeAtIndexPath(const ui::TableView& table, const ui::IndexPath& path) const;

    // ---- operations ----
    // Clears the loaded mark: the next appearance fetches the tree.
    void resetLoadedFlags() override;
    // Fetches the tree now.
    void refreshContent() override;
    // The forum's force-refresh mark of the tree.
    std::string forceRefreshKey() const;
    static std::string forceRefreshKeyFor(const std::string& forumURL);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;

    // ---- rotation and layout ----
    // The orientation the screen is laid out for (upright until laid out).
    bool isPortrait() const { return isPortrait_; }
    // Lays the screen out for the process-wide orientation when it differs
    // from the screen's: tables, tab bars, the by-name header, the loading
    // label; the shown table is loaded again for the new width.
    void UpdateLandScapeMode();
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- tables ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& tableView) override;
    int tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string& title,
                                                    int index) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

    // ---- search field ----
    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    bool searchBarShouldEndEditing(ui::SearchBar& bar) override;
    // Filters the by-name list (the lists restored from the cache first).
    void searchForumWithString(const std::string& text);

    // ---- tab bars and pull to refresh ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;
    void pullToRefreshDidTriggerRefresh(ui::PullToRefreshView& view) override;

protected:
    // "ReloadTableData", "ShowLabelWithText" and "HideActiveLabel" posted with
    // this screen as object, from any thread, act on the main thread.
    void observeScreenNotifications();
    // Runs get_forum on a worker unless a fetch runs already.
    void getForumsInAnotherThread();
    // Main thread, after a fetch: an error or a tree (with its lists built).
    // An answer that is not a list of forums is an error too
    // (answerNotUnderstoodError). The base swaps in a tree's lists.
    virtual void fetchFinished(const std::optional<core::Error>& error, std::optional<ForumLists> built);
    // What the screens say when the forum's answer could not be read.
    static constexpr const char* kAnswerNotUnderstoodText = "The forum's answer was not understood.";
    // The error of an answer that holds no forum tree (2203 of the forum call
    // errors, with the text above), and the test for it and for an answer the
    // transport could not decode.
    static core::Error answerNotUnderstoodError();
    static bool isAnswerNotUnderstood(const core::Error& error);
    // The text of the loading label.
    virtual std::string loadingText() const;
    // Where a tapped row's node goes (the shell's push by default).
    virtual void openNode(const core::Value& node);
    // Whether rows show the subscription mark.
    virtual bool showsSubscriptionMarks() const;
    // Every tab report, before the screen compares it with the current one.
    virtual void viewChosen(int index);
    // The frame of the two tables for the screen's orientation (the by-name
    // table outside a search).
    virtual ui::Rect tablesFrame() const;
    // What a screen adds to the landscape layout, after the tables.
    virtual void layoutForOrientation() {}
    // The screen's width and height in its orientation.
    gfx::Size currentExtent() const;
    // Replaces the shown lists and reloads (main thread).
    void applyLists(ForumLists lists);
    // Reads the lists from the long-term cache; false when it holds no tree.
    bool loadCachedLists();
    void reloadTableData();
    void setTablesEnabled(bool enabled);
    // Switches to the view (0 by category, 1 by name) as a tab report does.
    void switchView(int index);
    ui::TableView* currentTable() const;
    std::shared_ptr<ui::View> makeNameTableHeader(int selectedTab);
    std::shared_ptr<ui::PullToRefreshView> makeRefreshView(ui::TableView& table);

    // The by-name entries shown (the whole list, or the search's matches).
    void refreshShownNames();

    LinkForums links_;
    size_t maxSections_;
    ForumLists lists_;
    core::Value shownFlatten_ = core::Value::array();
    SectionRows nameRows_;
    std::string filterText_;
    CategoryLayout layout_;
    int viewMode_ = 0;
    int selectedTabIndex_ = 0;
    // Where the tree's loading stands (the tree itself is in lists_).
    lists::ListLoader tree_;
    bool isSearching_ = false;
    bool showKeyboard_ = false;
    bool looseToRefresh_ = false;
    bool isPortrait_ = true;
    lists::rotation::LaidOutSize laidOut_;
    std::optional<ui::IndexPath> selectedIndex_;
    std::shared_ptr<shell::ZBTableView> categoryTable_;
    std::shared_ptr<shell::ZBTableView> nameTable_;
    std::shared_ptr<KXTabBar> categoryTabs_;
    std::shared_ptr<KXTabBar> nameTabs_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::PullToRefreshView> categoryRefresh_;
    std::shared_ptr<ui::PullToRefreshView> nameRefresh_;
    std::vector<core::Observation> observations_;
    // Fetches the forum icons missing from the forum's records; cancelled
    // when the screen goes.
    std::shared_ptr<ZBIconLoader> iconLoader_;
};

}  // namespace forums
