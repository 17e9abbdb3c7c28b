// The start screen's Accounts tab: three views over the saved lists of the
// settings store, switched by a two-segment control ("Accounts",
// "Recommended"; the history view, index 2, shows when there are no saved
// accounts, with neither segment lit).
//
// - Accounts: sections "Local" (saved accounts), "Cloud" and "Previously
//   Visited", the last two by the settings enableCloudAccount and
//   enablePreviouslyVisited; with the identity card above while the
//   identity is not signed in.
// - Recommended: the directory's recommendations for the saved accounts.
// - History: the visited forums.
//
// Each view is refreshed from the directory once a day when shown, when the
// settings pages ask (its force key) or when pulled down; each has its own
// loading flag, so refreshes of different views never overwrite each other.
// Tapping an account enters its forum as that account; tapping a forum
// enters it as one of its saved accounts ("Login As", read by button index)
// or as a guest; one entry at a time. A sideways swipe toggles editing of
// the accounts view (delete, reorder within a section); the other views
// delete single rows by swiping ("Ignore" for recommendations).
//
// Main thread only; directory calls run on workers that hold no screen.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "directory/AccountRecords.h"
#include "directory/IdentityScreens.h"
#include "lists/ListRotation.h"
#include "ui/GestureRecognizer.h"
#include "ui/PullToRefreshView.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"

namespace ui {
class ActionSheet;
}
namespace shell {
class AvatarRoad;
}

namespace directory {

inline constexpr int kAccountsTableTag = 9147;
inline constexpr int kRecommendTableTag = 100;
inline constexpr int kHistoryTableTag = 9148;
inline constexpr int kAccountsMessageTag = 9975;
inline constexpr int kLoginAsSheetTag = 1001;
inline constexpr int kSwipeTipTag = 4096;
inline constexpr double kAccountRowHeight = 66;
// The identity card's height, and how long it takes to shrink away.
inline constexpr double kIDViewHeight = 160;
inline constexpr double kIDViewShrinkSeconds = 0.5;

class ZBAccountsViewController : public lists::rotation::TurningScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ZBIDViewDelegate {
public:
    enum ViewKind { AccountsView = 0, RecommendedView = 1, HistoryView = 2 };

    ZBAccountsViewController();
    ~ZBAccountsViewController() override;

    int currentView() const { return currentView_; }
    const core::Value& accounts() const { return accounts_; }
    const core::Value& cloud() const { return cloud_; }
    const core::Value& history() const { return history_; }
    const core::Value& recommended() const { return recommended_; }
    ui::TableView* tableForView(int view) const;
    ui::TableView* currentTable() const { return tableForView(currentView_); }
    ui::SegmentedControl* segmentedControl() const { return segment_.get(); }
    ZBIDView* idView() const { return idView_.get(); }
    bool isRefreshing(int view) const { return view >= 0 && view < 3 && refreshing_[size_t(view)]; }
    bool isEntering() const { return entering_; }
    // The sections of the accounts view now.
    std::vector<accounts::Section> sections() const;
    // The names offered by the "Login As" sheet on screen (empty without one).
    const std::vector<std::string>& loginAsNames() const { return loginAsNames_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Lays the card, the tables and the empty state out again when the
    // orientation differs from the last layout (and landscape is allowed at
    // all); a turn calls it.
    void UpdateLandScapeMode() override;

    // The segmented control changed (or a test chose an index).
    void segmentAction(int index);
    void refreshForeground();
    void refreshAccounts();
    void refreshRecommend();
    void refreshHistory();
    void checkAccountsCounter();

    // ---- entering ----
    // A button of the "Login As" sheet, by index: 0 Cancel, then the names
    // shown, then Guest.
    void loginAsChosen(int buttonIndex);

    // ---- editing ----
    void setEditing(bool editing, bool animated) override;
    // The sideways pan: may it begin (velocity and movement in points), and
    // its end (start and end x).
    bool panShouldBegin(double velocityX, double dx, double dy) const;
    void panEnded(double startX, double endX);

    // ---- identity ----
    // The card's close button: the card shrinks away, then is discarded for
    // good ("createZubrikViewIsShowed").
    void closeZubrikIDView() override;
    void createZubrikID() override;
    void idViewIsShouldShow();
    // The card shrinks away and stays hidden (after a first restore).
    void hideZubrikIDView();
    // The card is shrinking away now.
    bool isIDViewLeaving() const { return idViewLeaving_; }
    void restoreZubrikIDAccountsInAnotherThread();
    void loginZubrikIDAgain();
    // A newly saved account leaves the "Cloud" list.
    void deleteNewlyAddedAccountFromCloudList(const core::Value& record);

    // ---- tables ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPathToIndexPath(ui::TableView& tableView, const ui::IndexPath& from,
                                                const ui::IndexPath& to) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        ui::TableView& tableView, const ui::IndexPath& from, const ui::IndexPath& proposed) override;
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

private:
    int viewOfTable(const ui::TableView& table) const;
    // The list a row of a table stands for, and its kind.
    core::Value* listFor(const ui::TableView& table, int section, accounts::Section* kind = nullptr);
    const char* keyForList(const core::Value* list) const;
    void reloadLists();
    void startRefresh(int view, bool interactive);
    void refreshFinished(int view, bool interactive, bool needsSignIn);
    void setUserInteraction(bool on);
    // Enters the forum at `forumURL` (the row's, made current when it was tapped).
    void startEntry(bool asGuest, const std::string& forumURL);
    void entryFinished();
    // Once per forum and user: the login of the forum's current account to
    // the directory's log, with its forum user id (asked of the forum once).
    void logLoginInAnotherThread(const std::string& forum, int64_t directoryID);
    void showLoginAs(std::vector<std::string> names, const core::Value& record);
    void showSwipeTipIfNeeded();
    void layoutTables();
    // The accounts table's frame with the card above it or without.
    ui::Rect accountsTableFrame(bool belowCard) const;
    // The card shrinks to nothing while the accounts table takes its place;
    // then it is discarded (`discard`) or only hidden.
    void shrinkIDView(bool discard);
    void idViewShrunk(const std::shared_ptr<ZBIDView>& card, bool discard);
    void showActiveLabel(const std::string& text);
    void hideActiveLabel();
    // The picture of an account row: the account's kept picture, else the
    // record's `logo` through the avatar road, else the placeholder.
    std::shared_ptr<ui::ImageView> accountPicture(const core::Value& record, bool local);

    int currentView_ = AccountsView;
    core::Value accounts_, cloud_, history_, recommended_, ignore_;
    std::array<std::shared_ptr<ui::TableView>, 3> tables_;
    std::array<std::shared_ptr<ui::PullToRefreshView>, 3> refreshViews_;
    std::array<bool, 3> refreshing_{false, false, false};
    std::shared_ptr<ui::SegmentedControl> segment_;
    std::shared_ptr<ZBIDView> idView_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::ActionSheet> loginAsSheet_;
    std::vector<std::string> loginAsNames_;
    // The forum record of the row the "Login As" sheet was opened for.
    core::Value loginAsRecord_;
    // The pictures of the account rows: at most a few downloads at once,
    // each kept under its account's forum.
    std::unique_ptr<shell::AvatarRoad> avatars_;
    bool entering_ = false;
    // The forum and directory id whose login is logged when the entry ends.
    std::optional<std::pair<std::string, int64_t>> pendingLoginLog_;
    bool restoring_ = false;
    bool idViewLeaving_ = false;
    // The orientation of the last layout.
    bool laidOutPortrait_ = true;
    std::vector<core::Observation> observations_;
};

}  // namespace directory
