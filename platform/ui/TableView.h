// The table view: rows in sections, stacked in a scroll view.
//
// Styles: plain (rows the full width, section headers that stay at the top
// while their section scrolls under them) and grouped (sections drawn as
// rounded groups inset from the edges, on the grouped background).
//
// Scale. The table asks its data source for the counts and its delegate for
// every row's height when it loads (reloadData) and when rows change; it keeps
// the rows' offsets as running sums and recomputes them only then. Scrolling
// asks only for the cells of the rows that come into view: cells of rows that
// leave it are removed, those with a reuse identifier kept in a pool for
// dequeueReusableCellWithIdentifier. So the number of cells alive follows the
// screen, not the row count, and only visible rows are laid out, drawn and
// hit-tested. A data source may also hand out cells it built ahead of time
// (without reuse identifier), the same cell object each time for its row.
//
// Selection: a tap on a row highlights its cell and, on lifting, asks the
// delegate (willSelect may redirect or refuse), deselects the previous row
// (telling the delegate) and selects the row (didSelect). A finger that
// starts a scroll, or a tap that stops moving content, selects nothing.
// Touches are also handed to the delegate (tableViewTouchesBeganWithEvent …)
// after the table's own handling; subclasses may override the touch handlers.
//
// Editing: a mostly sideways drag across a row (or a right click on it) whose
// editing style is delete shows the delete confirmation button with the
// delegate's title; tapping it calls the data source's commit, tapping
// anywhere else or scrolling hides it. The sideways drag is a pan recogniser
// of the table (swipeToDeleteGestureRecognizer) that a screen may switch off.
// In editing mode rows show their delete or insert controls, indent, and rows
// that can move show a grip: dragging it moves the row (the delegate may
// redirect the proposed place), and on release the data source is told.
//
// Changes: insert, delete and reload rows and sections, alone or batched
// between beginUpdates and endUpdates (deletions and reloads name rows as they
// were, insertions as they will be), animated by fading, sliding or not at all.
//
// The section index (when the data source gives titles) sits at the right
// edge; the search symbol kTableViewIndexSearch scrolls to the top, another
// title scrolls to the section the data source names for it.
//
// Delegates and data sources are held weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };

// The search symbol among section index titles.
inline constexpr const char* kTableViewIndexSearch = "{search}";
// A height that lets the table choose (the default of the height callbacks).
inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource();
    virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // Null shows an empty cell.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                           const IndexPath& indexPath) = 0;
    // None: no title (and no default header or footer).
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, int section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& tableView, int section) {
        return std::nullopt;
    }
    // Whether a row takes part in editing (swipe to delete, editing mode):
    // no by default, so a table whose data source commits nothing offers none.
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return false; }
    // Whether a row shows the reorder grip in editing mode.
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return false; }
    // The section index titles (none: no index).
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tableView) { return {}; }
    // The section an index title stands for; outside the sections: no move.
    virtual int tableViewSectionForSectionIndexTitleAtIndex(TableView& tableView, const std::string& title,
                                                            int index) {
        return index;
    }
    // The user confirmed a deletion (or tapped an insert control).
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView& tableView, TableViewCellEditingStyle style,
                                                              const IndexPath& indexPath) {}
    // The user moved a row; the table already shows it in its new place.
    virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView& tableView, const IndexPath& from,
                                                        const IndexPath& to) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    ~TableViewDelegate() override;
    // kTableViewAutomaticDimension: the table's rowHeight.
    virtual double tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return kTableViewAutomaticDimension;
    }
    // kTableViewAutomaticDimension: the header view's height, or the title's,
    // or nothing (plain) / a gap (grouped).
    virtual double tableViewHeightForHeaderInSection(TableView& tableView, int section) {
        return kTableViewAutomaticDimension;
    }
    virtual double tableViewHeightForFooterInSection(TableView& tableView, int section) {
        return kTableViewAutomaticDimension;
    }
    // A custom header or footer view (null: the title's default view, if any).
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& tableView, int section) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView& tableView, TableViewCell& cell,
                                                           const IndexPath& indexPath) {}
    // The row to select instead (none: select nothing).
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView,
                                                                       const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tableView,
                                                                         const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView,
                                                                             const IndexPath& indexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                                   const IndexPath& indexPath) {
        return "Delete";
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return true;
    }
    // A negative level (the default) leaves the cell's own level.
    virtual int tableViewIndentationLevelForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return -1;
    }
    // A swipe (or right click) showed, then hid, a row's delete confirmation.
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    // Where a moving row may go; the proposal by default.
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(TableView& tableView,
                                                                                          const IndexPath& from,
                                                                                          const IndexPath& proposed) {
        return proposed;
    }
    // Touches on the table, after its own handling.
    virtual void tableViewTouchesBeganWithEvent(TableView& tableView, const TouchList& touches, const Event& event) {}
    virtual void tableViewTouchesEndedWithEvent(TableView& tableView, const TouchList& touches, const Event& event) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // ---- data ----
    // Asks the data source and delegate again for everything; clears the selection.
    virtual void reloadData();
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    // A cell ready for reuse (prepared), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // ---- changes ----
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // Whether a change is still animating.
    bool isAnimatingUpdates() const;

    // ---- geometry ----
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // For titles without a delegate height (kTableViewAutomaticDimension: the style's).
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
    // In content coordinates.
    Rect rectForRowAtIndexPath(const IndexPath& path) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point contentPoint) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    // The visible cell of a row (null when not on screen).
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path);
    // The shown header or footer view of a section (null when not on screen).
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated);

    // ---- selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects without asking or telling the delegate.
    virtual void selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position);
    virtual void deselectRowAtIndexPath(const IndexPath& path, bool animated);
    // Acts as a tap on the row does (Return on a row chosen with the arrow
    // keys): willSelect, the previous row deselected, didSelect. Nothing when
    // the table takes no selection now.
    void activateRowAtIndexPath(const IndexPath& path);
    // Whether the user can select rows now (selection allowed, and during
    // editing allowed while editing).
    bool takesSelection() const { return editing_ ? allowsSelectionDuringEditing_ : allowsSelection_; }

    // ---- editing ----
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // The row whose delete confirmation shows.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return confirming_; }
    // Shows the delete confirmation on a row (as a swipe does); false when
    // the row cannot be deleted.
    bool showDeleteConfirmationForRowAtIndexPath(const IndexPath& path);
    void hideDeleteConfirmation();
    PanGestureRecognizer& swipeToDeleteGestureRecognizer() const;
    // Whether a row is being dragged by its grip.
    bool isReordering() const;

    // ---- look ----
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color color);
    // The ink and shadow of the section titles the table draws itself from
    // titleForHeaderInSection / titleForFooterInSection (none: the platform's).
    void setSectionTitleColors(std::optional<Color> ink, std::optional<Color> shadow);
    // Above the first section / below the last one, the table's width.
    std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Behind everything, the size of the visible area.
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // The index shows only with at least this many rows (0: always).
    int sectionIndexMinimumDisplayRowCount() const { return indexMinRows_; }
    void setSectionIndexMinimumDisplayRowCount(int count);
    // The index titles shown now (empty: no index).
    std::vector<std::string> sectionIndexTitles() const;
    // Acts as a touch on index title `index` does.
    void chooseSectionIndexTitle(int index);

    // Cells made or taken from the pool, and cells alive in the pool (tests).
    size_t reusableCellCount() const;

    // ---- View / Responder ----
    void layoutSubviews() override;
    void setFrame(const Rect& frame) override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    bool secondaryClick(Point windowLocation) override;
    void describeSubviews(std::vector<const View*>& out) const override;
    std::string describe() const override;

    struct Internals;
    struct Model;
    struct Updates;
    struct Reorder;

protected:
    void contentOffsetDidChange() override;
    void scrollingWillBegin() override;

private:
    friend struct Internals;
    struct Visible {
        IndexPath path;
        std::shared_ptr<TableViewCell> cell;
    };
    void rebuildModel();
    void computeOffsets();
    void tile();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& path);
    void configureCell(TableViewCell& cell, const IndexPath& path);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    Rect cellFrame(const IndexPath& path) const;
    double contentWidth() const;
    double rowInset() const;
    void placeHeaders();
    void placeIndex();
    void updateIndex();
    void userSelect(const IndexPath& path);
    void accessoryTapped(TableViewCell& cell);
    void confirmDelete(TableViewCell& cell);
    void editingControlTapped(TableViewCell& cell);
    void applyUpdates(Updates& updates);
    std::shared_ptr<TableViewCell> cellAt(const IndexPath& path) const;
    bool rowCanDelete(const IndexPath& path);
    IndexPath dataPathFor(const IndexPath& shown) const;
    void buildSection(int section, std::vector<double> rowHeights, bool askHeights);
    void highlightPressed();
    void unpress();
    bool swipeMayBegin(Point start, Point translation);
    void swipeBegan(Point start);
    void clampOffsetToContent();
    void replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    // Moves a shown row (a row being dragged by its grip) in the layout.
    void moveShownRow(const IndexPath& from, const IndexPath& to);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::unique_ptr<Model> model_;
    std::unique_ptr<Updates> updates_;
    int updateDepth_ = 0;
    std::unique_ptr<Reorder> reorder_;
    bool loaded_ = false;

    std::vector<Visible> visible_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::vector<std::shared_ptr<View>> ghosts_;  // leaving views still animating
    uint64_t updateGeneration_ = 0;
    int runningUpdates_ = 0;
    std::vector<std::pair<int, std::shared_ptr<View>>> headers_;  // visible section headers
    std::vector<std::pair<int, std::shared_ptr<View>>> footers_;

    double rowHeight_ = 44;
    double sectionHeaderHeight_ = kTableViewAutomaticDimension;
    double sectionFooterHeight_ = kTableViewAutomaticDimension;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> confirming_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::grey(0.88);
    std::optional<Color> sectionTitleInk_;
    std::optional<Color> sectionTitleShadow_;
    std::shared_ptr<View> tableHeader_;
    std::shared_ptr<View> tableFooter_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> index_;
    std::vector<std::string> indexTitles_;
    int indexMinRows_ = 0;

    // The touch that may select a row.
    std::optional<IndexPath> pressed_;
    Point pressPoint_;
    bool swallowTouch_ = false;
    core::ScopedTimer pressHighlight_;

    class SwipeRecognizer;
    std::shared_ptr<SwipeRecognizer> swipe_;
};

struct TableView::Internals {
    static void beginReorder(TableView& t, TableViewCell& cell, Point windowPoint);
    static void moveReorder(TableView& t, Point windowPoint);
    static void endReorder(TableView& t, bool cancelled);
    static void accessoryTapped(TableView& t, TableViewCell& cell) { t.accessoryTapped(cell); }
    static void confirmDelete(TableView& t, TableViewCell& cell) { t.confirmDelete(cell); }
    static void editingControlTapped(TableView& t, TableViewCell& cell) { t.editingControlTapped(cell); }
};

}  // namespace ui
