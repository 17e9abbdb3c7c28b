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

#include "cells/ForumTree.h"
#include "core/Error.h"
#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/SearchBar.h"

namespace forums {

// The two lists stand on the list frame (table, tab bar, refresh header, and
// for the by-name list a header of its own that holds the bar and the search
// field); the tree's loading is the by-category list's loader.
class ForumTreeScreen : public lists::ListScreenFrame,
                        public shell::RefreshableScreen,
                        public shell::TitlePromptingScreen,
                        public ui::SearchBarDelegate,
                        public KXTabDelegate {
public:
    static constexpr int kCategoryTableTag = 9106;
    static constexpr int kNameTableTag = 9107;
    static constexpr int kSearchBarTag = 9119;

    ForumTreeScreen(std::string className, std::string title, LinkForums links, size_t maxSections);
    ~ForumTreeScreen() override;

    // ---- state ----
    int viewMode() const { return viewMode_; }
    bool isLoaded() const { return tree().isLoaded(); }
    bool isLoading() const { return tree().isLoading(); }
    bool isSearching() const { return isSearching_; }
    const ForumLists& lists() const { return lists_; }
    const CategoryLayout& layout() const { return layout_; }
    const SectionRows& nameSections() const { return nameRows_; }
    const core::Value& shownNames() const { return shownFlatten_; }
    shell::ZBTableView* categoryTable() const { return byCategory().table.get(); }
    shell::ZBTableView* nameTable() const { return byName().table.get(); }
    KXTabBar* categoryTabs() const { return byCategory().bar.get(); }
    KXTabBar* nameTabs() const { return byName().bar.get(); }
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

    // ---- search field ----
    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    bool searchBarShouldEndEditing(ui::SearchBar& bar) override;
    // Filters the by-name list (the lists restored from the cache first).
    void searchForumWithString(const std::string& text);

    // ---- tab bars ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:
    // The list kinds: the tree as the forum arranges it, and every forum by name.
    enum ViewMode : int { kByCategory = 0, kByName = 1 };
    // "ReloadTableData", "ShowLabelWithText" and "HideActiveLabel" posted with
    // this screen as object, from any thread, act on the main thread.
    void observeScreenNotifications() { observeNotices(); }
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
    ui::Rect tablesFrame() const override;
    // The window lays its views out first, so that what is placed for the
    // new orientation is not stretched again afterwards.
    void layoutForOrientation() override;
    // Replaces the shown lists and reloads (main thread).
    void applyLists(ForumLists lists);
    // Reads the lists from the long-term cache; false when it holds no tree.
    bool loadCachedLists();
    void reloadTableData();
    void setTablesEnabled(bool enabled);
    // Switches to the view (0 by category, 1 by name) as a tab report does.
    void switchView(int index);
    std::shared_ptr<ui::View> makeNameTableHeader(int selectedTab);

    // The by-name entries shown (the whole list, or the search's matches).
    void refreshShownNames();

    // ---- the list hooks ----
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double headerHeight(ListTab& list, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    // The A-Z index of the by-name list, outside a search.
    std::vector<std::string> indexTitles(ListTab& list) override;
    int sectionForIndexTitle(ListTab& list, const std::string& title, int index) override;
    // No pull while searching.
    bool pullsNow(ListTab&) override { return !isSearching_; }
    // The tab bar hidden while searching; the by-name header, or the search
    // field alone above the keyboard while searching.
    void listLaidOut(ListTab& list) override;
    void reloadShownTable() override { reloadTableData(); }

    ListTab& byCategory() const { return listOf(kByCategory); }
    ListTab& byName() const { return listOf(kByName); }
    lists::ListLoader& tree() const { return byCategory().loader; }

    LinkForums links_;
    size_t maxSections_;
    ForumLists lists_;
    core::Value shownFlatten_ = core::Value::array();
    SectionRows nameRows_;
    std::string filterText_;
    CategoryLayout layout_;
    int viewMode_ = kByCategory;
    int selectedTabIndex_ = 0;
    bool isSearching_ = false;
    bool showKeyboard_ = false;
    std::optional<ui::IndexPath> selectedIndex_;
    std::shared_ptr<ui::SearchBar> searchBar_;

private:
    ListTab& listOf(int mode) const;
};

}  // namespace forums
