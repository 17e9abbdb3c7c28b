// What every list screen of a forum shares, around its own lists: the
// screen-local notices (the loading label and the reload of the shown table,
// posted with the screen itself as object), one page load at a time per list
// on the worker road with the forum bound when the load begins, the tables
// switched off while a load runs, the force-refresh marks that make a list
// restored from the cache store count as loaded, the saved sub-tab per
// account and forum, the pull gestures and empty-list view, and the layout
// per orientation.
//
// The frame owns the screen's lists (ListTab): per list the table, the
// sub-tab bar, pull-to-refresh, the load-more footer, the loader (records,
// rows, page, loading, loaded, failed, total) and the empty and loading
// views. It is the tables' data source and delegate once for every list
// screen: each table call goes to the list of the table asked, and the screen
// answers through the list hooks below (how many rows, the row for a record,
// what a tap opens, its swipe rules, whether the list pages, a section
// index). The layout per orientation, the tables switched off while loads run
// and the pull gestures go over the lists the frame holds; a list whose
// refresh header runs the pull itself (its loading state shows until the
// load ends) has the frame as that header's delegate.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/Worker.h"
#include "lists/ListLoader.h"
#include "lists/ListRotation.h"
#include "services/ForumRef.h"
#include "services/ZBDataManager.h"
#include "shell/ListChrome.h"
#include "shell/ListMetrics.h"
#include "shell/Screens.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableView.h"

class KXTabBar;
class ZBIconLoader;
namespace shell {
class EGORefreshTableBottomView;
class ZBTableView;
}
namespace ui {
class ActionSheet;
}

namespace lists {

// The text of a list whose first load failed while it held nothing.
inline constexpr const char* kListLoadFailedText = "The topics could not be loaded.\nPull down to try again.";

// The settings entry that says a list restored from the cache store needs no
// fetch in this run: "VTRR_hasForceRefreshed:" followed by the list's key.
std::string forceRefreshKey(const std::string& listKey);
bool hasForceRefreshed(const std::string& listKey);
void setForceRefreshed(const std::string& listKey);

// The forum's current account name ("" while none is known).
std::string currentAccountName(const std::string& forumURL);
// The saved sub-tab under `pattern` ("VTRL_…SubTabKey:%@:%@", filled with
// the account name and the forum address); none while no account is known or
// nothing was saved.
std::optional<int64_t> loadSavedSubTab(const char* pattern, const std::string& forumURL);
// Writes nothing while no account name is known.
void saveSubTab(const char* pattern, const std::string& forumURL, int64_t value);

// One list of a list screen. `kind` is the screen's own name for it (its
// sub-tab). A grouped list keeps the rows of each group in `sections`; a flat
// one its rows in the loader. A screen whose pages count more than the loader
// does (counters, a search id) derives its list from this one (addTab<T>).
struct ListTab {
    // The height of the list's rows and of its section headers where it does
    // not change from row to row (the screen's rowHeight/headerHeight hooks
    // answer where it does).
    struct Heights {
        double row = ui::kTableViewAutomaticDimension;
        double header = ui::kTableViewAutomaticDimension;
    };

    explicit ListTab(int listKind) : kind(listKind) {}
    virtual ~ListTab() = default;
    ListTab(const ListTab&) = delete;
    ListTab& operator=(const ListTab&) = delete;

    const int kind;
    Heights heights;
    std::shared_ptr<shell::ZBTableView> table;
    std::shared_ptr<KXTabBar> bar;
    // The table's header when it holds more than the bar (the screen lays
    // out what is in it); none: the bar is the header.
    std::shared_ptr<ui::View> header;
    std::shared_ptr<ui::PullToRefreshView> refresh;
    // The refresh header runs the pull itself (its own loading state, the
    // frame as its delegate) in place of the frame's pull gesture.
    bool refreshPullsItself = false;
    std::shared_ptr<shell::EGORefreshTableBottomView> footer;
    ListLoader loader;
    // A further page may exist (a list whose forum reports no total).
    bool morePages = false;
    std::vector<ListLoader::Rows> sections;
    bool sectionsBuilt = false;

    // The built row of a grouped list at a place (none outside the groups built).
    std::shared_ptr<ui::TableViewCell>* sectionRow(size_t section, size_t row) {
        if (!sectionsBuilt || section >= sections.size() || row >= sections[section].size()) return nullptr;
        return &sections[section][row];
    }
};

class ListScreenFrame : public shell::NamedScreen,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::PullToRefreshDelegate {
public:
    using ListTab = ::lists::ListTab;

    ListScreenFrame(std::string className, std::string title);
    ~ListScreenFrame() override;

    // ---- the screen-local notices (any thread) ----
    void postShowLabel(const std::string& text) const;
    void postHideLabel() const;
    void postReload() const;

    // ---- layout per orientation ----
    bool isPortrait() const { return isPortrait_; }
    double curW() const { return lists::rotation::extent(isPortrait_).width; }
    double curH() const { return lists::rotation::extent(isPortrait_).height; }
    const shell::ListMetrics& metrics() const { return metrics_; }
    // The tables' frame for the orientation the screen is laid out for.
    virtual ui::Rect tablesFrame() const;
    // Lays the screen out again when the process-wide orientation differs
    // from the one it was laid out for (layoutForOrientation does the work);
    // a screen whose view is not made yet lays out when it appears.
    void UpdateLandScapeMode();
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    const std::shared_ptr<ZBIconLoader>& iconLoader() const { return iconLoader_; }

    // ---- the tables: each call goes to the list hooks of the table's list ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& tableView) override;
    int tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string& title,
                                                    int index) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) override;
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;
    // A refresh header that runs the pull itself was released past its threshold.
    void pullToRefreshDidTriggerRefresh(ui::PullToRefreshView& view) override;

protected:
    // ---- the lists ----
    // A new list of the screen (before loadView makes its table), its rows
    // and headers as tall as `heights` says.
    template <class Tab = ListTab>
    Tab& addTab(int kind, ListTab::Heights heights = {}) {
        auto tab = std::make_unique<Tab>(kind);
        tab->heights = heights;
        Tab& added = *tab;
        tabs_.push_back(std::move(tab));
        return added;
    }
    ListTab* listTab(int kind);
    const ListTab* listTab(int kind) const;
    ListTab* listOfTable(const ui::TableView& table);
    const std::vector<std::unique_ptr<ListTab>>& listTabs() const { return tabs_; }
    // Every list counted as not loaded: each is fetched again when next shown.
    void markListsUnloaded();
    // The list shown now (none while no table shows).
    virtual ListTab* shownListTab();

    // ---- the list hooks (a screen answers those its lists need) ----
    // Sections: the built groups of a grouped list, else one while the rows are built.
    virtual int sectionCount(ListTab& list);
    // Rows: the group's rows, or the loader's rows.
    virtual int rowCount(ListTab& list, int section);
    virtual std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath);
    // Heights: the list's own (ListTab::heights).
    virtual double rowHeight(ListTab& list, const ui::IndexPath&) { return list.heights.row; }
    virtual double headerHeight(ListTab& list, int) { return list.heights.header; }
    virtual std::shared_ptr<ui::View> headerView(ListTab&, int) { return nullptr; }
    // A section's title (none by default: no title and no default header).
    virtual std::optional<std::string> headerTitle(ListTab&, int) { return std::nullopt; }
    // The section index beside the rows (none by default), and the section
    // a title of it stands for.
    virtual std::vector<std::string> indexTitles(ListTab&) { return {}; }
    virtual int sectionForIndexTitle(ListTab&, const std::string&, int index) { return index; }
    virtual void rowTapped(ListTab&, const ui::IndexPath&) {}
    virtual void detailTapped(ListTab&, const ui::IndexPath&) {}
    // The swipe rules: the title of a row's swipe button (none: the row does
    // not swipe), and what confirming it does.
    virtual std::optional<std::string> swipeTitle(ListTab&, const ui::IndexPath&) { return std::nullopt; }
    virtual void swiped(ListTab&, const ui::IndexPath&) {}
    // The pull gestures of the shown list: whether they are tracked now, the
    // load-more half (none: the list does not page), whether a release asks
    // for more, and the asking.
    virtual bool pullsNow(ListTab&) { return true; }
    virtual std::optional<shell::PullGesture::LoadMore> pullMore(ListTab&) { return std::nullopt; }
    virtual bool mayLoadMore(ListTab&) { return false; }
    virtual void loadMoreOfShown() {}
    // A release past the header, after the gesture's turn: the screen's
    // refresh (shell::RefreshableScreen) unless it says otherwise.
    virtual void pulledDown();
    // A refresh header for the list's table; one that runs the pull itself
    // has the frame as its delegate.
    void addRefreshHeader(ListTab& list, double width, bool pullsItself = false);

    // ---- the sub-tab bar ----
    // Whether a new sub-tab bar tells the screen of the tab it opens on (as a
    // tap would), or only of the taps that follow.
    enum class FirstChoice { Quiet, Told };
    // A sub-tab bar of `width`: one equal tab per title (shown in the user's
    // language), `selected` chosen, the screen (its KXTabDelegate) told of taps.
    std::shared_ptr<KXTabBar> makeSubTabBar(double width, const std::vector<std::string>& titles, int selected,
                                            FirstChoice first = FirstChoice::Quiet);
    // The same across the screen, made the list's bar and its table's header.
    KXTabBar& addSubTabBar(ListTab& list, const std::vector<std::string>& titles, int selected,
                           FirstChoice first = FirstChoice::Quiet);
    // Shows the table of `shown` alone, and has its bar (or, with
    // Bars::Every, every list's bar) select `barIndex`. A bar's reports of
    // that selection come while barsFollowing() holds: they are not taps.
    enum class Bars { Shown, Every };
    void showOnly(const ListTab& shown, int barIndex, Bars bars = Bars::Shown);
    bool barsFollowing() const { return barsFollowing_; }
    // After the frame laid out a list for the new orientation (rows built
    // again for the width, its footer), and after every list.
    virtual void listLaidOut(ListTab&) {}
    virtual void listsLaidOut() {}

    // Observes the three notices; "ReloadTableData" runs reloadShownTable.
    void observeNotices();
    // The shown list's table (once made) reloaded, then listReloaded.
    virtual void reloadShownTable();
    // After the shown list's table reloaded (its load-more footer, say).
    virtual void listReloaded(ListTab&) {}
    // The screen's tables (to switch them off while loads run): those of its lists.
    virtual std::vector<shell::ZBTableView*> frameTables() const;
    // The new orientation's layout: each list's table laid out, then the
    // screen's own (listLaidOut, listsLaidOut).
    virtual void layoutForOrientation();
    // One list's table laid out for the orientation: its frame, its tab bar
    // (the table's header, when it has one), the empty-list view and the
    // pull-to-refresh header.
    void layoutListTable(shell::ZBTableView& table, const std::shared_ptr<KXTabBar>& bar,
                         ui::PullToRefreshView* refresh);

    // A list table of the screen's tables frame, in the list colours, with
    // the screen as its data source and delegate, added to the screen's view.
    std::shared_ptr<shell::ZBTableView> addListTable(int tag, bool hidden);
    // The tables let go of the screen (its destructor, before they may outlive it).
    static void detachTables(const std::vector<shell::ZBTableView*>& tables);
    // Every table's selected row deselected, animated (on appearing).
    void deselectTables();
    // The sections a list table shows, with separators only when there are rows.
    static int showSections(ui::TableView& tableView, int sections);

    // A row's sheet over the forum's tab set (the screen's view without
    // one): while it is up the back button is hidden and, unless the screen
    // keeps it, the right button disabled; any answer restores what it
    // changed. The screen holds it in sheet_.
    enum class RightButton { DisabledWhileUp, Kept };
    void showSheet(std::shared_ptr<ui::ActionSheet> sheet, int tag, RightButton right = RightButton::DisabledWhileUp);
    // The pull gestures of a scrolled list table, laid out for the screen's
    // orientation: the pull-to-refresh header (when any) armed past the
    // threshold and, for a list that pages, the load-more gesture armed past
    // the end (shell::PullGesture::scrolled).
    void trackPull(const ui::ScrollView& scrollView, ui::PullToRefreshView* header,
                   const std::optional<shell::PullGesture::LoadMore>& loadMore);
    // The same for a list that pages only while its load-more footer shows.
    void trackPull(const ui::ScrollView& scrollView, ui::PullToRefreshView* header,
                   shell::EGORefreshTableBottomView* footer, int64_t current, int64_t total);

    // The tables take no touches and the network indicator spins while any
    // load runs.
    void beginLoadingUI();
    void endLoadingUI();

    // One page load of a list: false when one of that list runs already
    // (claimed in one step). The call goes to `forum` (bound by the caller
    // when the load begins), on a
    // worker; `apply(screen, answer)` runs on the main thread while the screen
    // lives; a worker that cannot start answers its error at once.
    template <class Self, class Apply>
    bool loadPage(Self& self, std::atomic<bool>& loading, const ForumRef& forum, std::string method,
                  std::optional<std::vector<core::Value>> params, Apply apply, std::string_view name) {
        if (loading.exchange(true)) return false;
        beginLoadingUI();
        core::Status started = core::runInBackground(
            core::weakOwner(self),
            [forum, method, params] { return ZBDataManager::shared().callMethodWithParas(forum, method, params); },
            apply, name);
        if (!started.ok()) apply(self, core::Result<core::Value>(started.error()));
        return true;
    }

    // The same for a list the frame holds: its loader claims the load.
    template <class Self, class Apply>
    bool loadPage(Self& self, ListTab& list, const ForumRef& forum, std::string method,
                  std::optional<std::vector<core::Value>> params, Apply apply, std::string_view name) {
        if (!list.loader.claim()) return false;
        beginLoadingUI();
        std::optional<core::Error> failed = list.loader.fetch(
            self,
            [forum, method, params] { return ZBDataManager::shared().callMethodWithParas(forum, method, params); },
            apply, name);
        if (failed) apply(self, core::Result<core::Value>(*failed));
        return true;
    }

    shell::ListMetrics metrics_;
    shell::PullGesture pull_;
    shell::EmptyListView emptyView_;
    bool isPortrait_ = true;
    lists::rotation::LaidOutSize laidOut_;
    std::vector<core::Observation> observations_;
    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ui::ActionSheet> sheet_;

private:
    void postPulledDown();

    std::vector<std::unique_ptr<ListTab>> tabs_;
    int loadsRunning_ = 0;
    bool barsFollowing_ = false;
};

}  // namespace lists
