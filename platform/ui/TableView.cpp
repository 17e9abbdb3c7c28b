/*
 * Shows a scrolling list of sections and rows, keeping cells for the rows that meet the visible
 * bounds instead of for the whole list. A model holds row heights and their running tops;
 * reloadData rebuilds it from the data source and delegate, and the tiling step compares it with
 * the bounds, recycles cells that left and asks the data source for new ones. Scrolling and layout
 * both lead back to that tiling step. Batched changes build a second model, work out where the old
 * rows went and animate the difference. Touches, swipes, the delete button and dragging a row to a
 * new place act on the same visible cells. The list of visible cells must stay sorted by path,
 * because lookups search it by halves.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/MainQueue.h"
#include "ui/GestureRecognizer.h"
#include "ui/Style.h"
#include "ui/TableViewParts.h"

namespace ui {

using namespace tableparts;

namespace {

constexpr double kUpdateDuration = 0.3;
constexpr double kReorderDuration = 0.2;
// A press waits this long before its row lights up, so a finger that lands to scroll does not
// flash the row. touchesEnded cancels the wait, so a tap shorter than this selects without that
// highlight.
constexpr double kPressDelay = 0.12;
constexpr double kPressSlop = 10;
constexpr double kAutoscrollEdge = 40;
// The timer in moveReorder runs 60 times a second, so 6 points a tick moves the content about 360
// points a second.
constexpr double kAutoscrollStep = 6;

// Reports a batch of changes whose counts disagree with the data source. The table recovers by
// reloading, so this line on stderr is the one trace of the mistake.
void note(const char* what) { std::fprintf(stderr, "ui: TableView: %s\n", what); }

}  // namespace

TableViewDataSource::~TableViewDataSource() = default;
TableViewDelegate::~TableViewDelegate() = default;

// ---------------------------------------------------------------- model

namespace {

// One section's share of the content, stacked as header, rows and footer. Its views are kept here
// while the model lives, so a header that scrolls away and returns is the same view.
struct SectionInfo {
    int rows = 0;
    // Index of the section's first row in the model's per-row arrays. Sections of 3, 0 and 2 rows
    // start at 0, 3 and 3; an empty section shares its number with the one after it.
    size_t firstFlat = 0;
    double top = 0;          // the header's top
    double headerHeight = 0;
    double footerTop = 0;    // just below the last row
    double footerHeight = 0;
    std::optional<std::string> headerTitle;
    std::optional<std::string> footerTitle;
    std::shared_ptr<View> headerView;  // from the delegate, or a default made on first show
    std::shared_ptr<View> footerView;
};

}  // namespace

// The geometry of the whole content. heights and tops run in parallel, one entry per row across
// the sections, and their length must equal the sum of the sections' rows. computeOffsets derives
// the tops and edges from the heights, so a change to a height or a row count has to be followed
// by it.
struct TableView::Model {
    std::vector<SectionInfo> sections;
    std::vector<double> heights;  // per row, in order
    std::vector<double> tops;     // per row, its top in the content
    double headerTop = 0;         // the table header view's height ends here
    double footerTop = 0;         // the table footer view starts here
    double contentHeight = 0;

    // The path must name a section that exists; nothing is checked here. Callers test valid()
    // first or take the path from the model itself.
    size_t flat(const IndexPath& p) const { return sections[size_t(p.section)].firstFlat + size_t(p.row); }
    bool valid(const IndexPath& p) const {
        return p.section >= 0 && size_t(p.section) < sections.size() && p.row >= 0 &&
               p.row < sections[size_t(p.section)].rows;
    }
    // Turns a place in the per-row arrays back into a path; the index must belong to an existing
    // row. With sections starting at 0, 3 and 3, index 3 finds no later start, steps back one and
    // lands in section 2 at row 0, so the empty section 1 is passed over.
    IndexPath pathAt(size_t flatIndex) const {
        // The last section that starts at or before the row holds it.
        auto it = std::upper_bound(sections.begin(), sections.end(), flatIndex,
                                   [](size_t f, const SectionInfo& s) { return f < s.firstFlat; });
        size_t s = size_t(it - sections.begin()) - 1;
        return IndexPath(int(s), int(flatIndex - sections[s].firstFlat));
    }
    int totalRows() const { return int(heights.size()); }
};

// Changes gathered between beginUpdates and the outermost endUpdates. Deletions and reloads use
// the numbering from before the batch, insertions the numbering after it; applyUpdates checks them
// against the old and new counts accordingly.
struct TableView::Updates {
    std::vector<std::pair<IndexPath, TableViewRowAnimation>> insertRows, deleteRows, reloadRows;
    std::vector<std::pair<int, TableViewRowAnimation>> insertSections, deleteSections, reloadSections;
};

// Exists while a row is being dragged; a null pointer means no drag. Until the drop the data
// source still has the old order, which is why both the old and the shown place are kept.
struct TableView::Reorder {
    IndexPath from;     // where the row was (the data source's order)
    IndexPath current;  // where it shows now
    std::shared_ptr<TableViewCell> cell;
    double grab = 0;    // finger y − cell top, content coordinates
    // Kept in window coordinates so that the autoscroll timer can replay the same finger position
    // after the content has moved under it.
    Point lastWindowPoint;
    core::ScopedTimer autoscroll;
};

// The table's own swipe: a sideways drag across a row that can be deleted.
class TableView::SwipeRecognizer : public PanGestureRecognizer {
public:
    // A plain back pointer. The recognizer is held by shared pointers and may outlive the table,
    // so the table's destructor clears it and both callbacks test it.
    TableView* owner = nullptr;
};

// ---------------------------------------------------------------- life

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    // An empty model stands in until the first load, so geometry queries find no sections instead
    // of a null pointer.
    model_ = std::make_unique<Model>();
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? style::groupBackground() : Color::white());
    swipe_ = std::make_shared<SwipeRecognizer>();
    swipe_->owner = this;
    swipe_->shouldBegin = [](GestureRecognizer& g) {
        auto& r = static_cast<SwipeRecognizer&>(g);
        if (!r.owner) return false;
        Point t = r.translationInView(r.owner);
        Point at = r.locationInView(r.owner);
        // Subtracting the translation gives the point where the finger went down. A finger now at
        // (200, 105) that moved by (-40, 5) began at (240, 100), and the row there is the one
        // meant, even if the finger has drifted onto its neighbour.
        return r.owner->swipeMayBegin(Point(at.x - t.x, at.y - t.y), t);
    };
    swipe_->addAction([](GestureRecognizer& g) {
        auto& r = static_cast<SwipeRecognizer&>(g);
        if (!r.owner || r.state() != GestureState::Began) return;
        Point t = r.translationInView(r.owner);
        Point at = r.locationInView(r.owner);
        r.owner->swipeBegan(Point(at.x - t.x, at.y - t.y));
    });
    addGestureRecognizer(swipe_);
}

TableView::~TableView() { swipe_->owner = nullptr; }

// Marks the model stale without touching it; the next layout runs reloadData. Until then queries
// that do not load by themselves still answer from the old model.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

// The same object also serves as the scroll view's delegate. An expired or empty pointer leaves
// the scroll view without one too. Row, header and footer heights come from the delegate, so the
// model has to be loaded again.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    std::weak_ptr<ScrollViewDelegate> scrollDelegate;
    if (auto d = delegate.lock()) scrollDelegate = std::shared_ptr<ScrollViewDelegate>(d);
    tableDelegate_ = std::move(delegate);
    ScrollView::setDelegate(scrollDelegate);
    loaded_ = false;
    setNeedsLayout();
}

PanGestureRecognizer& TableView::swipeToDeleteGestureRecognizer() const { return *swipe_; }

// ---------------------------------------------------------------- loading

void TableView::buildSection(int s, std::vector<double> rowHeights, bool askHeights) {
    // Appends section s to the end of the model, so sections must be built in ascending order. The
    // size of rowHeights is the row count. With askHeights the delegate fills in the heights;
    // applyUpdates passes false because it has already settled them, keeping those of surviving
    // rows.
    auto ds = dataSource();
    auto d = delegate();
    SectionInfo info;
    info.rows = int(rowHeights.size());
    if (ds) {
        info.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        info.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
    }
    bool grouped = style_ == TableViewStyle::Grouped;
    double width = bounds().width();
    // Settles the height and view of the header or the footer. A delegate height of zero or more
    // wins, then the height of the delegate's view, then the title's height, and last a bare gap.
    auto resolve = [&](bool footer) {
        double explicitHeight = kTableViewAutomaticDimension;
        std::shared_ptr<View> view;
        if (d) {
            explicitHeight = footer ? d->tableViewHeightForFooterInSection(*this, s)
                                    : d->tableViewHeightForHeaderInSection(*this, s);
            view = footer ? d->tableViewViewForFooterInSection(*this, s) : d->tableViewViewForHeaderInSection(*this, s);
        }
        const auto& title = footer ? info.footerTitle : info.headerTitle;
        double fallback = footer ? sectionFooterHeight_ : sectionHeaderHeight_;
        double h;
        if (explicitHeight >= 0) {
            h = explicitHeight;
        } else if (view) {
            // A view that has not been given a size yet would collapse to nothing, so it takes the
            // table's header or footer height, or 10 grouped and 22 plain when that is negative.
            h = view->bounds().height() > 0 ? view->bounds().height()
                                             : (fallback >= 0 ? fallback : (grouped ? 10.0 : 22.0));
        } else if (title) {
            h = fallback >= 0 ? fallback : SectionTitleView::heightFor(*title, grouped, footer, width);
        } else {
            // Without a view or title a grouped section still gets a gap of 10 to stand apart from
            // its neighbours. A plain one gets zero, which placeHeaders skips.
            h = grouped ? 10.0 : 0.0;
        }
        if (footer) {
            info.footerView = view;
            info.footerHeight = h;
        } else {
            info.headerView = view;
            info.headerHeight = h;
        }
    };
    resolve(false);
    resolve(true);
    if (askHeights) {
        for (int r = 0; r < info.rows; ++r) {
            double h = d ? d->tableViewHeightForRowAtIndexPath(*this, IndexPath(s, r)) : kTableViewAutomaticDimension;
            // A negative, infinite or not-a-number answer falls back to the table's row height.
            // One such value would spoil the running sum and with it the top of every row below.
            rowHeights[size_t(r)] = h >= 0 && std::isfinite(h) ? h : rowHeight_;
        }
    }
    // Read before the heights are appended: the present length of the array is the index where
    // this section's rows begin.
    info.firstFlat = model_->heights.size();
    model_->heights.insert(model_->heights.end(), rowHeights.begin(), rowHeights.end());
    model_->sections.push_back(std::move(info));
}

// Counts and heights are asked while the new model is still being filled, so calls back into the
// table during this time see a part of the sections. Negative counts become zero, and without a
// data source the table is empty. The index comes last because it depends on the total number of
// rows.
void TableView::rebuildModel() {
    model_ = std::make_unique<Model>();
    auto ds = dataSource();
    int sections = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, s));
        buildSection(s, std::vector<double>(size_t(rows), rowHeight_), true);
    }
    computeOffsets();
    updateIndex();
}

// Sums the heights from top to bottom and writes the tops, section edges and content size. With a
// table header of 50, a section header of 22 and two rows of 44, the rows start at 72 and 116 and
// the footer at 160. It also renews firstFlat, so it can follow a change in the rows per section.
void TableView::computeOffsets() {
    Model& m = *model_;
    double y = tableHeader_ ? tableHeader_->bounds().height() : 0;
    m.headerTop = y;
    m.tops.resize(m.heights.size());
    size_t flat = 0;
    for (auto& s : m.sections) {
        s.firstFlat = flat;
        s.top = y;
        y += s.headerHeight;
        for (int r = 0; r < s.rows; ++r, ++flat) {
            m.tops[flat] = y;
            y += m.heights[flat];
        }
        s.footerTop = y;
        y += s.footerHeight;
    }
    m.footerTop = y;
    if (tableFooter_) y += tableFooter_->bounds().height();
    m.contentHeight = y;
    setContentSize(Size(bounds().width(), y));
    // The edge views are placed without animation, since this can run inside somebody's animation
    // block and they should not drift into place there.
    if (tableHeader_) performWithoutAnimation([&] { tableHeader_->setFrame(Rect(0, 0, bounds().width(), m.headerTop)); });
    if (tableFooter_) {
        performWithoutAnimation(
            [&] { tableFooter_->setFrame(Rect(0, m.footerTop, bounds().width(), tableFooter_->bounds().height())); });
    }
}

void TableView::clampOffsetToContent() {
    // Content that shrank under a list scrolled far down: rest on its end.
    if (isDragging() || isDecelerating() || isScrollAnimating()) return;
    Point o = contentOffset();
    double hi = maximumContentOffset().y;
    // Lowers the offset when it is beyond the end and leaves other positions alone. With a largest
    // offset of 600, an offset of 900 becomes 600 while 300 stays.
    if (o.y > hi) setContentOffset(Point(o.x, hi));
}

// Throws away the transient state (drag, delete button, press, selection, running update
// animations), rebuilds the model and fills the view again. The selection does not survive; a
// caller who wants it back must select the row again.
void TableView::reloadData() {
    ZB_ASSERT_MAIN_THREAD();
    // Holds the table alive to the end of the method. The data source and delegate are called on
    // the way and may drop the last other reference to it.
    auto keep = sharedPtr();
    // Must come before the model is replaced: cancelling moves the dragged row back within the
    // model it was taken from.
    if (reorder_) Internals::endReorder(*this, true);
    hideDeleteConfirmation();
    unpress();
    selected_.reset();
    for (auto& g : ghosts_) {
        g->removeAllAnimations();
        g->removeFromSuperview();
    }
    ghosts_.clear();
    // The completion of an update animation compares this number with the one it started with and
    // does nothing if they differ. Without the step an old completion would count down
    // runningUpdates_ for a batch started after this reload.
    ++updateGeneration_;
    runningUpdates_ = 0;
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    // Set before the data source is asked. If it calls scrollToRowAtIndexPath or
    // selectRowAtIndexPath from there, they find the table loaded and do not start another reload
    // inside this one.
    loaded_ = true;
    rebuildModel();
    clampOffsetToContent();
    // Cells with an identifier go to the pool still in place (a data source
    // that takes one back, or hands back one it keeps, has it where it is);
    // the others wait to be handed back as they are. What is still in the
    // pool after the new rows are made leaves the table.
    std::vector<std::shared_ptr<TableViewCell>> previous;
    for (auto& v : visible_) {
        if (!v.cell->reuseIdentifier().empty()) {
            pool_[v.cell->reuseIdentifier()].push_back(v.cell);
        } else {
            // Without an identifier nobody could ask the pool for the cell, so it is held here
            // just long enough to see whether the data source hands it back.
            previous.push_back(v.cell);
        }
    }
    // With the list empty, tile asks the data source for a cell for each row in view, even for
    // rows whose number did not change.
    visible_.clear();
    tile();
    // Pooled cells that were not taken again leave the view but stay in the pool, ready for later
    // rows.
    for (auto& [id, list] : pool_) {
        for (auto& c : list) {
            if (c->superview() == this) c->removeFromSuperview();
        }
    }
    for (auto& c : previous) {
        bool shown = std::any_of(visible_.begin(), visible_.end(), [&](const Visible& v) { return v.cell == c; });
        if (!shown && c->superview() == this) c->removeFromSuperview();
    }
}

// Answers from the model, not the data source, so it is 0 before the first load and does not
// follow the data until a reload or an update.
int TableView::numberOfSections() const { return int(model_->sections.size()); }

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || size_t(section) >= model_->sections.size()) return 0;
    return model_->sections[size_t(section)].rows;
}

// Hands out the cell that was put back last and resets it for reuse. Null means the data source
// has to create one. During a reload the cell may still sit in the table, which is why makeCell
// checks its superview before inserting it.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    ZB_ASSERT_MAIN_THREAD();
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

size_t TableView::reusableCellCount() const {
    size_t n = 0;
    for (const auto& [id, list] : pool_) n += list.size();
    return n;
}

// ---------------------------------------------------------------- geometry

double TableView::rowInset() const {
    if (style_ != TableViewStyle::Grouped) return 0;
    // The wide margin starts above 400, so a table exactly 400 wide still has the normal one.
    return bounds().width() > 400 ? kGroupMarginWide : kGroupMargin;
}

double TableView::contentWidth() const {
    double w = bounds().width();
    if (index_ && !index_->isHidden()) w -= kIndexWidth;
    return std::max(0.0, w);
}

// The path must be valid. x and width come from the style and the index strip, y and height from
// the model.
Rect TableView::cellFrame(const IndexPath& p) const {
    const Model& m = *model_;
    size_t f = m.flat(p);
    double inset = rowInset();
    double w = contentWidth();
    // In a grouped table the index strip takes the place of the right margin. If the strip were 30
    // wide and the margin 10 in a table of 320, w would be 300 and the cell 280 wide, running from
    // 10 to 290, where the strip begins.
    if (style_ == TableViewStyle::Grouped && index_ && !index_->isHidden()) w = bounds().width() - kIndexWidth + inset;
    return Rect(inset, m.tops[f], std::max(0.0, w - 2 * inset), m.heights[f]);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
    if (!model_->valid(path)) return Rect();
    return cellFrame(path);
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || size_t(section) >= model_->sections.size()) return Rect();
    const auto& s = model_->sections[size_t(section)];
    return Rect(0, s.top, bounds().width(), s.footerTop + s.footerHeight - s.top);
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || size_t(section) >= model_->sections.size()) return Rect();
    const auto& s = model_->sections[size_t(section)];
    return Rect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) const {
    if (section < 0 || size_t(section) >= model_->sections.size()) return Rect();
    const auto& s = model_->sections[size_t(section)];
    return Rect(0, s.footerTop, bounds().width(), s.footerHeight);
}

// Finds the last row whose top is at or above the point and then checks that the point is above
// its bottom. With rows of 44 at 22 and 66, y = 65 gives the first, y = 66 the second, and y = 10
// or 110 none. Headers, footers and gaps give no row; x plays no part.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    const Model& m = *model_;
    if (m.tops.empty() || p.y < 0) return std::nullopt;
    auto it = std::upper_bound(m.tops.begin(), m.tops.end(), p.y);
    if (it == m.tops.begin()) return std::nullopt;
    size_t i = size_t(it - m.tops.begin()) - 1;
    // Rows of no height share a top with the next one: take the last that holds the point.
    if (p.y >= m.tops[i] + m.heights[i]) return std::nullopt;
    return m.pathAt(i);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    std::vector<IndexPath> out;
    const Model& m = *model_;
    if (m.tops.empty() || rect.isEmpty()) return out;
    auto start = std::upper_bound(m.tops.begin(), m.tops.end(), rect.minY());
    // Steps back one row because the row that starts above the rectangle's top edge may still
    // reach into it.
    size_t i = start == m.tops.begin() ? 0 : size_t(start - m.tops.begin()) - 1;
    for (; i < m.tops.size() && m.tops[i] < rect.maxY(); ++i) {
        // Leaves out rows without height and a row that ends exactly on the rectangle's top edge;
        // touching is not overlapping.
        if (m.heights[i] <= 0 || m.tops[i] + m.heights[i] <= rect.minY()) continue;
        out.push_back(m.pathAt(i));
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& v : visible_) {
        if (v.cell.get() == &cell) return v.path;
    }
    return std::nullopt;
}

// Searches by halves, which relies on visible_ being sorted by path. Null means the row has no
// cell at the moment, usually because it is scrolled out of view, and callers treat that as
// nothing to do.
std::shared_ptr<TableViewCell> TableView::cellAt(const IndexPath& path) const {
    auto it = std::lower_bound(visible_.begin(), visible_.end(), path,
                               [](const Visible& v, const IndexPath& p) { return v.path < p; });
    if (it != visible_.end() && it->path == path) return it->cell;
    return nullptr;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    // A pending layout, and with it a pending load, runs first; otherwise the answer would
    // describe the rows shown before the last change.
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (const auto& v : visible_) out.push_back(v.path);
    return out;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (const auto& v : visible_) out.push_back(v.cell);
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) {
    layoutIfNeeded();
    return cellAt(path);
}

// Finds a view just while its section's header is shown; for a header scrolled out of view the
// answer is null even though the section has one.
std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutIfNeeded();
    for (auto& [s, v] : headers_) {
        if (s == section) return v;
    }
    return nullptr;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutIfNeeded();
    for (auto& [s, v] : footers_) {
        if (s == section) return v;
    }
    return nullptr;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    // Load first, because on an unloaded table the model may be empty or stale and the path would
    // be judged against it.
    if (!loaded_) reloadData();
    if (!model_->valid(path)) return;
    Rect r = cellFrame(path);
    Rect b = bounds();
    EdgeInsets in = contentInset();
    double top = in.top;
    // A plain table's header stays over the rows of its section.
    if (style_ == TableViewStyle::Plain) top += model_->sections[size_t(path.section)].headerHeight;
    // Height left for rows between the pinned header and the bottom inset. In a plain table 400
    // high with a header of 22 and no insets it is 378. A row from 500 to 544 then scrolls to 478
    // for Top, to 522 - 22 - 189 = 311 for Middle and to 144 for Bottom.
    double visible = b.height() - top - in.bottom;
    double y = b.y();
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.minY() - top;
            break;
        case TableViewScrollPosition::Middle:
            y = r.midY() - top - visible / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - b.height() + in.bottom;
            break;
        case TableViewScrollPosition::None:
            // None scrolls as little as it can: a row already in full view stays put, one hidden
            // above comes to the top edge and one hidden below to the bottom edge.
            if (r.minY() < b.y() + top) {
                y = r.minY() - top;
            } else if (r.maxY() > b.maxY() - in.bottom) {
                y = r.maxY() - b.height() + in.bottom;
            }
            break;
    }
    // Rows near either end cannot reach the wished position without showing space beyond the
    // content, so the offset stops at the limit.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(Point(b.x(), y), animated);
}

// ---------------------------------------------------------------- tiling

IndexPath TableView::dataPathFor(const IndexPath& shown) const {
    // Turns a place on screen into the data source's numbering, which keeps its old order until
    // the drop. It takes the dragged row out at its current place and puts it back where it came
    // from. With row 1 dragged to place 3, shown rows 0, 1, 2, 3 and 4 are data rows 0, 2, 3, 1
    // and 4.
    if (!reorder_) return shown;
    const IndexPath& cur = reorder_->current;
    const IndexPath& from = reorder_->from;
    if (shown == cur) return from;
    IndexPath q = shown;
    if (q.section == cur.section && q.row > cur.row) --q.row;
    if (q.section == from.section && q.row >= from.row) ++q.row;
    return q;
}

// Brings a cell in line with the table's state: look, editing, delete button and selection. It
// runs for new cells and again whenever the style, the editing mode or the order of rows changes,
// so it must give the same result when repeated.
void TableView::configureCell(TableViewCell& cell, const IndexPath& path) {
    auto ds = dataSource();
    auto d = delegate();
    // A data source that restyles the table while it counts its rows does so
    // while the model is being rebuilt: the cells on screen may name rows the
    // new model does not hold yet. They are laid out again once it is built.
    if (!model_ || path.section < 0 || size_t(path.section) >= model_->sections.size() || path.row < 0 ||
        path.row >= model_->sections[size_t(path.section)].rows)
        return;
    // The data source and delegate are asked with the data path, while selected_, confirming_ and
    // pressed_ hold shown paths and are compared with the path passed in.
    IndexPath data = dataPathFor(path);
    cell.indexPath_ = path;
    const SectionInfo& s = model_->sections[size_t(path.section)];
    TableViewCellGroupPosition pos = TableViewCellGroupPosition::None;
    if (style_ == TableViewStyle::Grouped) {
        // A lone row is first and last at once, so this test must come before the one for row 0,
        // or it would get the shape of a top row.
        if (s.rows == 1) {
            pos = TableViewCellGroupPosition::Single;
        } else if (path.row == 0) {
            pos = TableViewCellGroupPosition::Top;
        } else if (path.row == s.rows - 1) {
            pos = TableViewCellGroupPosition::Bottom;
        } else {
            pos = TableViewCellGroupPosition::Middle;
        }
    }
    double hair = 1;
    cell.setTableLook(style_ == TableViewStyle::Grouped, pos, separatorStyle_, separatorColor_, hair);
    bool canEdit = ds && ds->tableViewCanEditRowAtIndexPath(*this, data);
    TableViewCellEditingStyle editStyle = TableViewCellEditingStyle::None;
    // An editable row can be deleted unless the delegate names another style; a row that cannot be
    // edited has no style at all.
    if (canEdit) editStyle = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, data) : TableViewCellEditingStyle::Delete;
    cell.setEditingStyle(editStyle);
    cell.setShouldIndentWhileEditing(!d || d->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, data));
    cell.setShowsReorderControl(ds && ds->tableViewCanMoveRowAtIndexPath(*this, data));
    if (d) {
        int level = d->tableViewIndentationLevelForRowAtIndexPath(*this, data);
        // A negative level leaves the indentation the data source gave the cell.
        if (level >= 0) cell.setIndentationLevel(level);
    }
    cell.setEditing(editing_, false);
    bool confirming = confirming_ && *confirming_ == path;
    std::string title = "Delete";
    if (confirming && d) title = d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, data);
    cell.setShowingDeleteConfirmation(confirming, false, title);
    cell.setSelected(selected_ && *selected_ == path, false);
    // A reused cell may still be lit from its former row. The row under the finger is spared, so
    // restyling during a press does not put its light out.
    if (!(pressed_ && *pressed_ == path)) cell.setHighlighted(false, false);
}

// Gets the cell for a shown row and makes it ready for display. If the data source gives none, a
// blank cell stands in, so the row still has a view. The caller adds it to visible_.
std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& path) {
    auto ds = dataSource();
    std::shared_ptr<TableViewCell> cell;
    if (ds) cell = ds->tableViewCellForRowAtIndexPath(*this, dataPathFor(path));
    if (!cell) cell = std::make_shared<TableViewCell>();
    // A data source that keeps its cells hands them back without taking them
    // from the pool: a cell shown here waits there no more (nor is it
    // removed with the pool's cells at the end of a reload).
    if (!cell->reuseIdentifier().empty()) {
        if (auto pooled = pool_.find(cell->reuseIdentifier()); pooled != pool_.end()) {
            auto& list = pooled->second;
            list.erase(std::remove(list.begin(), list.end(), cell), list.end());
        }
    }
    // A cell shown for another row (a data source that hands one cell out
    // twice) leaves that row.
    for (auto it = visible_.begin(); it != visible_.end(); ++it) {
        if (it->cell == cell) {
            visible_.erase(it);
            break;
        }
    }
    // A cell from the pool may carry an alpha, a transform or a running animation from its last
    // use. It starts from neutral values and is put in place without sliding there from its old
    // row.
    performWithoutAnimation([&] {
        cell->removeAllAnimations();
        cell->setAlpha(1);
        cell->setHidden(false);
        cell->setTransform(AffineTransform());
        cell->setFrame(cellFrame(path));
    });
    configureCell(*cell, path);
    // Goes in at the bottom, just above the background view if there is one, so that new cells do
    // not cover headers or the index.
    if (cell->superview() != this) insertSubview(cell, backgroundView_ && backgroundView_->superview() == this ? 1 : 0);
    // The delegate is told after the table has set up the cell, so what it changes here is not
    // overwritten by configureCell on the way in.
    if (auto d = delegate()) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, dataPathFor(path));
    return cell;
}

// A cell without an identifier is not pooled and goes away unless somebody else still holds it.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// Matches the cells with the rows in view, the range from a up to but not including b. With rows
// of 44 from 0 and bounds from 100 to 300, row 2 (88 to 132) is the first and row 7 (308) the
// first beyond, so rows 2 to 6 get cells. Cells already there are kept, which makes repeated calls
// cheap while scrolling.
void TableView::tile() {
    const Model& m = *model_;
    Rect vis = bounds();
    size_t n = m.tops.size();
    size_t a = 0, b = 0;
    if (n > 0) {
        auto it = std::upper_bound(m.tops.begin(), m.tops.end(), vis.minY());
        a = it == m.tops.begin() ? 0 : size_t(it - m.tops.begin()) - 1;
        while (a < n && m.tops[a] + m.heights[a] <= vis.minY()) ++a;
        b = size_t(std::lower_bound(m.tops.begin(), m.tops.end(), vis.maxY()) - m.tops.begin());
        b = std::max(a, b);
    }
    std::shared_ptr<TableViewCell> dragged = reorder_ ? reorder_->cell : nullptr;
    // Let go of the cells that scrolled away.
    std::vector<Visible> kept;
    kept.reserve(visible_.size() + 4);
    for (auto& v : visible_) {
        bool inside = false;
        if (m.valid(v.path)) {
            size_t f = m.flat(v.path);
            // Rows without height get no cell, and one whose height has become zero loses it.
            inside = f >= a && f < b && m.heights[f] > 0;
        }
        // The dragged cell stays even when its row is out of range: the finger still holds it, and
        // recycling could hand it to another row.
        if (inside || v.cell == dragged) {
            kept.push_back(std::move(v));
        } else {
            recycle(v.cell);
        }
    }
    visible_ = std::move(kept);
    // Make the cells that came into view.
    for (size_t i = a; i < b; ++i) {
        if (m.heights[i] <= 0) continue;
        IndexPath p = m.pathAt(i);
        auto it = std::lower_bound(visible_.begin(), visible_.end(), p,
                                   [](const Visible& v, const IndexPath& q) { return v.path < q; });
        if (it != visible_.end() && it->path == p) continue;
        auto cell = makeCell(p);
        // The place has to be searched for again: makeCell may have taken an entry out of visible_
        // when the data source handed out a cell already in use, and the earlier position would be
        // invalid.
        it = std::lower_bound(visible_.begin(), visible_.end(), p,
                              [](const Visible& v, const IndexPath& q) { return v.path < q; });
        visible_.insert(it, Visible{p, std::move(cell)});
    }
    for (auto& v : visible_) {
        // moveReorder sets the dragged cell's frame from the finger; putting it at its row here
        // would make it jump.
        if (v.cell == dragged) continue;
        Rect f = cellFrame(v.path);
        if (v.cell->frame() != f) v.cell->setFrame(f);
    }
    // Headers come after the cells, because placeHeaders puts a new header view above the last
    // cell it finds.
    placeHeaders();
    placeIndex();
    if (backgroundView_) backgroundView_->setFrame(vis);
}

// Places the headers and footers in view. Views move from the old lists to new ones as they are
// used again, and what is left in the old lists has gone out of view and is removed.
void TableView::placeHeaders() {
    const Model& m = *model_;
    Rect vis = bounds();
    double pinTop = vis.minY() + contentInset().top;
    bool plain = style_ == TableViewStyle::Plain;
    std::vector<std::pair<int, std::shared_ptr<View>>> headers, footers;
    auto placeOne = [&](int s, bool footer, std::vector<std::pair<int, std::shared_ptr<View>>>& shown,
                        std::vector<std::pair<int, std::shared_ptr<View>>>& old) {
        const SectionInfo& info = m.sections[size_t(s)];
        double h = footer ? info.footerHeight : info.headerHeight;
        if (h <= 0) return;
        double y = footer ? info.footerTop : info.top;
        if (plain && !footer) {
            // Stays at the top while its rows pass under it.
            double lowest = info.footerTop - h;
            // Holds the header at the visible top until the end of its section pushes it away. For
            // a section from 100 whose rows end at 300, with a header of 22, a visible top of 150
            // puts it at 150, and one of 290 puts it at 278, so it slides out with the last row.
            if (pinTop > y) y = std::max(info.top, std::min(pinTop, lowest));
        }
        Rect r(0, y, bounds().width(), h);
        if (!r.intersects(vis)) return;
        std::shared_ptr<View> view;
        for (auto it = old.begin(); it != old.end(); ++it) {
            if (it->first == s) {
                view = it->second;
                old.erase(it);
                break;
            }
        }
        if (!view) {
            SectionInfo& mutableInfo = model_->sections[size_t(s)];
            auto& slot = footer ? mutableInfo.footerView : mutableInfo.headerView;
            const auto& title = footer ? info.footerTitle : info.headerTitle;
            // The default title view is made when the section first comes into view and stored in
            // the model, so later passes use it again until the model is replaced.
            if (!slot && title) slot = std::make_shared<SectionTitleView>(*title, !plain, footer);
            view = slot;
        }
        // Space without a view or title, such as the gap between grouped sections, has nothing to
        // place.
        if (!view) return;
        if (view->superview() != this) {
            // Above the cells, below whatever else the table holds.
            size_t at = 0;
            const auto& subs = subviews();
            for (size_t i = 0; i < subs.size(); ++i) {
                if (dynamic_cast<TableViewCell*>(subs[i].get())) at = i + 1;
            }
            insertSubview(view, at);
        }
        if (view->frame() != r) view->setFrame(r);
        if (auto* titled = dynamic_cast<SectionTitleView*>(view.get())) {
            // Set in each pass, because the view may be new and the margin changes with the
            // table's width.
            titled->setTextInset(rowInset() + 10);
            titled->setTitleColors(sectionTitleInk_, sectionTitleShadow_);
        }
        shown.emplace_back(s, view);
    };
    int first = 0, last = int(m.sections.size());
    // Only the sections that reach into view.
    auto lo = std::upper_bound(m.sections.begin(), m.sections.end(), vis.minY(),
                               [](double y, const SectionInfo& s) { return y < s.top; });
    // The section before the first one starting below the visible top is the one the top edge lies
    // in. The limit of 0 covers a position above the first section, for instance over the table
    // header view.
    first = std::max(0, int(lo - m.sections.begin()) - 1);
    auto hi = std::lower_bound(m.sections.begin(), m.sections.end(), vis.maxY(),
                               [](const SectionInfo& s, double y) { return s.top < y; });
    last = int(hi - m.sections.begin());
    for (int s = first; s < last; ++s) {
        placeOne(s, false, headers, headers_);
        placeOne(s, true, footers, footers_);
    }
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_ = std::move(headers);
    footers_ = std::move(footers);
    // Pinned headers go above the headers of the sections below them.
    if (plain) {
        for (auto& [s, v] : headers_) {
            // A header lower than its section's top is being held in place, and its own rows and
            // the next header have to pass beneath it.
            if (v->frame().y() > m.sections[size_t(s)].top) bringSubviewToFront(v.get());
        }
    }
}

// The bounds move with the scroll offset, so the strip is placed anew in each tiling pass to look
// still. At an offset of 500 with a top inset of 64 its top is at 564 in the content.
void TableView::placeIndex() {
    if (!index_) return;
    Rect b = bounds();
    EdgeInsets in = contentInset();
    Rect f(b.maxX() - kIndexWidth, b.minY() + in.top, kIndexWidth, std::max(0.0, b.height() - in.top - in.bottom));
    if (index_->frame() != f) index_->setFrame(f);
}

// Shows the index when there are titles and enough rows. The strip is made once and afterwards
// hidden or shown, and cell widths depend on that state, so this has to run before the cells are
// placed.
void TableView::updateIndex() {
    auto ds = dataSource();
    indexTitles_ = ds ? ds->sectionIndexTitlesForTableView(*this) : std::vector<std::string>();
    bool show = !indexTitles_.empty() && model_->totalRows() >= indexMinRows_;
    if (show) {
        if (!index_) {
            auto index = std::make_shared<SectionIndexView>();
            // The strip belongs to the table and keeps this closure; a strong pointer in it would
            // form a cycle and neither would be freed.
            std::weak_ptr<View> weak = weak_from_this();
            index->onChoose = [weak](int i) {
                if (auto t = std::static_pointer_cast<TableView>(weak.lock())) t->chooseSectionIndexTitle(i);
            };
            index_ = index;
            addSubview(index_);
        }
        static_cast<SectionIndexView*>(index_.get())->setTitles(indexTitles_);
        index_->setHidden(false);
        placeIndex();
    } else if (index_) {
        index_->setHidden(true);
    }
}

std::vector<std::string> TableView::sectionIndexTitles() const {
    return index_ && !index_->isHidden() ? indexTitles_ : std::vector<std::string>();
}

void TableView::setSectionIndexMinimumDisplayRowCount(int count) {
    indexMinRows_ = std::max(0, count);
    if (loaded_) {
        updateIndex();
        // Showing or hiding the strip changes the width left for the cells.
        setNeedsLayout();
    }
}

void TableView::chooseSectionIndexTitle(int index) {
    if (index < 0 || size_t(index) >= indexTitles_.size()) return;
    auto keep = sharedPtr();
    // A copy, since the data source is called next and a reload from there would replace
    // indexTitles_.
    std::string title = indexTitles_[size_t(index)];
    auto ds = dataSource();
    int section = ds ? ds->tableViewSectionForSectionIndexTitleAtIndex(*this, title, index) : -1;
    // The search entry goes to the very top of the content, whatever section the data source
    // answered.
    if (title == kTableViewIndexSearch) {
        stopScrolling();
        setContentOffset(Point(contentOffset().x, minimumContentOffset().y));
        return;
    }
    // Checked after the data source call and against the model as it is then. The -1 used when
    // there is no data source also ends here.
    if (section < 0 || size_t(section) >= model_->sections.size()) return;
    double y = model_->sections[size_t(section)].top - contentInset().top;
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    stopScrolling();
    setContentOffset(Point(contentOffset().x, y));
}

// ---------------------------------------------------------------- layout

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout, and the first after a new data source or delegate, does the whole load.
    // reloadData tiles at its end, so nothing is left to do here.
    if (!loaded_) {
        reloadData();
        return;
    }
    tile();
}

void TableView::setFrame(const Rect& frame) {
    double oldWidth = bounds().width();
    ScrollView::setFrame(frame);
    // The content size and the table's header and footer views take the table's width, so they are
    // worked out again when it changes. The old width has to be read before the base class applies
    // the frame.
    if (bounds().width() != oldWidth) {
        computeOffsets();
        setNeedsLayout();
    }
}

// Tiles at once instead of waiting for the next layout, so no empty strip shows at the edge while
// scrolling. Before the first load there are no rows to place.
void TableView::contentOffsetDidChange() {
    if (loaded_) tile();
}

void TableView::scrollingWillBegin() {
    hideDeleteConfirmation();
    unpress();
}

// ---------------------------------------------------------------- look

void TableView::setRowHeight(double height) {
    // Written as a negated comparison so that not-a-number is refused along with negative heights.
    if (!(height >= 0) || height == rowHeight_) return;
    rowHeight_ = height;
    if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    if (style == separatorStyle_) return;
    separatorStyle_ = style;
    // Cells out of view need nothing here; they get the new look from makeCell when they come in.
    for (auto& v : visible_) configureCell(*v.cell, v.path);
}

void TableView::setSeparatorColor(Color color) {
    if (color == separatorColor_) return;
    separatorColor_ = color;
    for (auto& v : visible_) configureCell(*v.cell, v.path);
}

void TableView::setSectionTitleColors(std::optional<Color> ink, std::optional<Color> shadow) {
    if (ink == sectionTitleInk_ && shadow == sectionTitleShadow_) return;
    sectionTitleInk_ = ink;
    sectionTitleShadow_ = shadow;
    for (auto* shown : {&headers_, &footers_}) {
        for (auto& entry : *shown) {
            if (auto* titled = dynamic_cast<SectionTitleView*>(entry.second.get())) titled->setTitleColors(ink, shadow);
        }
    }
}

// Shared by the table's header and footer. Setting the same view again is useful: it is not
// removed, but its height is read anew and the rows move to match.
void TableView::replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot && slot != view) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot && slot->superview() != this) {
        insertSubview(slot, backgroundView_ && backgroundView_->superview() == this ? 1 : 0);
    }
    computeOffsets();
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) { replaceEdgeView(tableHeader_, std::move(view)); }

void TableView::setTableFooterView(std::shared_ptr<View> view) { replaceEdgeView(tableFooter_, std::move(view)); }

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ && backgroundView_ != view) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setUserInteractionEnabled(false);
        // Index 0 keeps it behind the cells, and tile sets its frame to the bounds so that it
        // seems to stand still while the rows scroll.
        insertSubview(backgroundView_, 0);
        backgroundView_->setFrame(bounds());
    }
}

// ---------------------------------------------------------------- selection

void TableView::selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position) {
    // Selects from the program: the delegate hears nothing, unlike userSelect. One row at a time
    // is selected, so the former one lets go first. An invalid path changes nothing.
    ZB_ASSERT_MAIN_THREAD();
    // The load has to come first, because reloadData clears the selection and would undo this one
    // at the next layout.
    if (!loaded_) reloadData();
    if (!model_->valid(path)) return;
    if (selected_ && *selected_ != path) {
        if (auto c = cellAt(*selected_)) c->setSelected(false, animated);
    }
    selected_ = path;
    if (auto c = cellAt(path)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    // Does nothing unless this very row is the selected one, so a late call for an older row
    // cannot clear a newer selection.
    if (!selected_ || *selected_ != path) return;
    selected_.reset();
    if (auto c = cellAt(path)) c->setSelected(false, animated);
}

// Acts as a tap on the row, with the delegate asked and told, and is subject to the same
// permission to select.
void TableView::activateRowAtIndexPath(const IndexPath& path) {
    ZB_ASSERT_MAIN_THREAD();
    if (!loaded_) reloadData();
    if (!takesSelection() || !model_->valid(path)) return;
    userSelect(path);
}

// The user's way to select. The delegate may redirect or refuse the choice, then the former row is
// let go, then the new one is set and reported. Tapping the row that is already selected skips the
// middle part but still reports the selection.
void TableView::userSelect(const IndexPath& tapped) {
    auto keep = sharedPtr();
    auto d = delegate();
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, tapped) : tapped;
    if (auto c = cellAt(tapped)) c->setHighlighted(false);
    // The answer is checked against the model after the call, since the delegate may have named a
    // row that does not exist or changed the table meanwhile.
    if (!target || !model_->valid(*target)) return;
    if (selected_ && *selected_ != *target) {
        IndexPath previous = *selected_;
        std::optional<IndexPath> leaving = d ? d->tableViewWillDeselectRowAtIndexPath(*this, previous) : previous;
        if (leaving && model_->valid(*leaving)) {
            // The delegate may name another row to deselect, so the stored selection is cleared
            // just when it is that row.
            if (selected_ == leaving) selected_.reset();
            if (auto c = cellAt(*leaving)) c->setSelected(false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *leaving);
        }
    }
    selected_ = *target;
    if (auto c = cellAt(*target)) c->setSelected(true);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::highlightPressed() {
    if (!pressed_) return;
    if (auto c = cellAt(*pressed_)) c->setHighlighted(true);
}

// Ends a press without selecting. The timer is cancelled first so it cannot light the row
// afterwards; calling this with no press under way is harmless.
void TableView::unpress() {
    pressHighlight_.cancel();
    if (!pressed_) return;
    IndexPath p = *pressed_;
    pressed_.reset();
    if (auto c = cellAt(p)) c->setHighlighted(false);
}

void TableView::touchesBegan(const TouchList& touches, const Event& event) {
    auto keep = sharedPtr();
    if (!touches.empty()) {
        Point p = touches.front()->locationInView(this);
        swallowTouch_ = false;
        unpress();
        if (confirming_) {
            // A touch elsewhere puts the delete button away and does nothing else.
            hideDeleteConfirmation();
            // Remembered until the touch ends, so that lifting the finger on a row does not select
            // it.
            swallowTouch_ = true;
        } else if (!reorder_ && !touchStoppedScrolling() &&
                   (editing_ ? allowsSelectionDuringEditing_ : allowsSelection_)) {
            // Stays empty when the finger lands on a header, a footer or a gap, and then no
            // highlight is scheduled.
            pressed_ = indexPathForRowAtPoint(p);
            pressPoint_ = p;
            if (pressed_) {
                pressHighlight_ =
                    core::MainQueue::shared().after(kPressDelay, [this] { highlightPressed(); }, weak_from_this());
            }
        }
    }
    if (auto d = delegate()) d->tableViewTouchesBeganWithEvent(*this, touches, event);
}

void TableView::touchesMoved(const TouchList& touches, const Event&) {
    if (!pressed_ || touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    // Measures the straight distance from where the press began. A move of (6, 8) is exactly 10
    // and still a press; (6, 9) is about 10.8 and ends it.
    if (std::hypot(p.x - pressPoint_.x, p.y - pressPoint_.y) > kPressSlop) unpress();
}

void TableView::touchesEnded(const TouchList& touches, const Event& event) {
    auto keep = sharedPtr();
    pressHighlight_.cancel();
    if (pressed_ && !swallowTouch_ && !touchStoppedScrolling() && !touches.empty()) {
        IndexPath p = *pressed_;
        // Cleared before userSelect, whose delegate calls may reload the table or start something
        // new.
        pressed_.reset();
        auto at = indexPathForRowAtPoint(touches.front()->locationInView(this));
        // The finger has to lift on the row it pressed; if it lifts elsewhere the highlight goes
        // out and nothing is selected.
        if (at && *at == p) {
            userSelect(p);
        } else if (auto c = cellAt(p)) {
            c->setHighlighted(false);
        }
    } else {
        unpress();
    }
    swallowTouch_ = false;
    if (auto d = delegate()) d->tableViewTouchesEndedWithEvent(*this, touches, event);
}

void TableView::touchesCancelled(const TouchList&, const Event&) {
    unpress();
    swallowTouch_ = false;
}

void TableView::accessoryTapped(TableViewCell& cell) {
    auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedPtr();
    if (auto d = delegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, dataPathFor(*path));
}

// ---------------------------------------------------------------- editing

bool TableView::rowCanDelete(const IndexPath& path) {
    // Deleting needs the data source's consent and the Delete style. Without a delegate the style
    // counts as Delete, as in configureCell.
    auto ds = dataSource();
    if (!ds || !model_->valid(path) || !ds->tableViewCanEditRowAtIndexPath(*this, path)) return false;
    auto d = delegate();
    TableViewCellEditingStyle s = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, path)
                                    : TableViewCellEditingStyle::Delete;
    return s == TableViewCellEditingStyle::Delete;
}

bool TableView::swipeMayBegin(Point start, Point t) {
    // The drag has to go further sideways than up or down, in either direction. A move of (-12, 5)
    // qualifies; (10, 10) does not and is left to scrolling.
    if (editing_ || reorder_ || std::fabs(t.x) <= std::fabs(t.y)) return false;
    auto path = indexPathForRowAtPoint(start);
    return path && rowCanDelete(*path);
}

void TableView::swipeBegan(Point start) {
    auto path = indexPathForRowAtPoint(start);
    if (!path) return;
    if (confirming_ && *confirming_ == *path) return;
    showDeleteConfirmationForRowAtIndexPath(*path);
}

// Returns whether the row shows its delete button afterwards. At most one row does: another row's
// button is put away first, so the delegate hears the end of that edit before the start of this
// one. A row already showing it gives true without a second report.
bool TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath& path) {
    if (!loaded_ || reorder_ || !rowCanDelete(path)) return false;
    auto keep = sharedPtr();
    if (confirming_ && *confirming_ == path) return true;
    hideDeleteConfirmation();
    unpress();
    auto d = delegate();
    // Outside editing mode the button counts as editing this single row, and
    // hideDeleteConfirmation reports the matching end. In editing mode neither is reported.
    if (!editing_ && d) d->tableViewWillBeginEditingRowAtIndexPath(*this, path);
    confirming_ = path;
    std::string title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, path) : "Delete";
    // A row out of view has no cell now; configureCell shows the button when the row comes in.
    if (auto c = cellAt(path)) c->setShowingDeleteConfirmation(true, true, title);
    return true;
}

void TableView::hideDeleteConfirmation() {
    if (!confirming_) return;
    auto keep = sharedPtr();
    IndexPath path = *confirming_;
    // Cleared before the cell and the delegate are called, so a call back into this method from
    // there returns at once.
    confirming_.reset();
    if (auto c = cellAt(path)) c->setShowingDeleteConfirmation(false, true);
    if (!editing_) {
        if (auto d = delegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, path);
    }
}

void TableView::confirmDelete(TableViewCell& cell) {
    auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedPtr();
    // Noted before the data source is called, which may switch the editing mode while it deletes.
    bool swiped = !editing_;
    IndexPath data = dataPathFor(*path);
    if (auto ds = dataSource()) ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, TableViewCellEditingStyle::Delete, data);
    // Still set when the data source did not remove the row; the button is then put away here. If
    // the row was deleted in a batch, applyUpdates has already cleared this.
    if (confirming_ && *confirming_ == *path) {
        confirming_.reset();
        if (auto c = cellAt(*path)) c->setShowingDeleteConfirmation(false, true);
    }
    // The cell may have left its row by now, fading out or waiting in the pool, where cellAt
    // cannot find it. It must not come back with the button still showing.
    cell.setShowingDeleteConfirmation(false, false);
    if (swiped) {
        if (auto d = delegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, data);
    }
}

void TableView::editingControlTapped(TableViewCell& cell) {
    auto path = indexPathForCell(cell);
    if (!path) return;
    auto keep = sharedPtr();
    // Inserting happens on the first tap. Deleting asks again: the tap shows the delete button,
    // and a second tap on the control hides it.
    if (cell.editingStyle() == TableViewCellEditingStyle::Insert) {
        if (auto ds = dataSource()) {
            ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, TableViewCellEditingStyle::Insert, *path);
        }
        return;
    }
    if (confirming_ && *confirming_ == *path) {
        hideDeleteConfirmation();
    } else {
        showDeleteConfirmationForRowAtIndexPath(*path);
    }
}

void TableView::setEditing(bool editing, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (editing == editing_) return;
    auto keep = sharedPtr();
    if (reorder_) Internals::endReorder(*this, true);
    // Has to come before editing_ changes, because hideDeleteConfirmation uses the old mode to
    // decide whether to tell the delegate.
    hideDeleteConfirmation();
    unpress();
    editing_ = editing;
    // Before the first load there is nothing to restyle; new cells pick the mode up from editing_.
    if (!loaded_) return;
    for (auto& v : visible_) {
        configureCell(*v.cell, v.path);
        v.cell->setEditing(editing, animated);
    }
}

bool TableView::isReordering() const { return reorder_ != nullptr; }

namespace {

// Where a row at `p` shows after the row at `a` moved to `b`.
IndexPath afterMove(IndexPath p, const IndexPath& a, const IndexPath& b) {
    // Rows after the old place close the gap, then rows from the new place on make room. Moving
    // row 1 to 3 in one section turns row 2 into 1 and 3 into 2, while 0 and 4 keep their numbers.
    if (p == a) return b;
    if (p.section == a.section && p.row > a.row) --p.row;
    if (p.section == b.section && p.row >= b.row) ++p.row;
    return p;
}

}  // namespace

// Moves a row within the model and the visible list without telling the data source. Both paths
// must be valid, and `to` is the row's number after the move.
void TableView::moveShownRow(const IndexPath& from, const IndexPath& to) {
    // The row's height travels with it; the offsets are summed again.
    Model& m = *model_;
    size_t at = m.flat(from);
    double h = m.heights[at];
    m.heights.erase(m.heights.begin() + long(at));
    m.sections[size_t(from.section)].rows -= 1;
    m.sections[size_t(to.section)].rows += 1;
    size_t flat = 0;
    for (auto& s : m.sections) {
        s.firstFlat = flat;
        flat += size_t(s.rows);
    }
    // Comes after the old height is erased and the section starts are recounted, because `to`
    // counts without the row at its old place. Heights 44, 60, 44, 44 with row 1 moved to 3 become
    // 44, 44, 44, 60.
    m.heights.insert(m.heights.begin() + long(m.flat(to)), h);
    for (auto& v : visible_) v.path = afterMove(v.path, from, to);
    // The new numbers break the order that cellAt and tile search by, so it is restored before
    // either runs.
    std::sort(visible_.begin(), visible_.end(), [](const Visible& x, const Visible& y) { return x.path < y.path; });
    if (selected_) selected_ = afterMove(*selected_, from, to);
    computeOffsets();
}

// Starts a drag in editing mode, for a cell that is on screen, if none is under way. Scrolling is
// stopped so the content does not slide beneath the finger.
void TableView::Internals::beginReorder(TableView& t, TableViewCell& cell, Point windowPoint) {
    if (!t.editing_ || t.reorder_) return;
    auto path = t.indexPathForCell(cell);
    if (!path) return;
    t.hideDeleteConfirmation();
    t.unpress();
    t.stopScrolling();
    auto r = std::make_unique<Reorder>();
    r->from = *path;
    r->current = *path;
    r->cell = t.cellAt(*path);
    Point p = t.convertPointFrom(windowPoint, nullptr);
    // Keeps the finger at the same spot of the cell. A finger at 210 on a cell with its top at 176
    // gives 34, and later moves put the top 34 above the finger.
    r->grab = p.y - cell.frame().y();
    r->lastWindowPoint = windowPoint;
    t.reorder_ = std::move(r);
    t.bringSubviewToFront(&cell);
    performWithoutAnimation([&] { cell.setAlpha(0.85); });
}

void TableView::Internals::moveReorder(TableView& t, Point windowPoint) {
    if (!t.reorder_) return;
    auto keep = t.sharedPtr();
    Reorder& r = *t.reorder_;
    r.lastWindowPoint = windowPoint;
    Point p = t.convertPointFrom(windowPoint, nullptr);
    Rect f = r.cell->frame();
    const Model& m = *t.model_;
    // The cell stays between the table's header and footer views. The inner maximum keeps the
    // range valid when the cell is taller than the space for rows.
    double top = std::clamp(p.y - r.grab, m.headerTop, std::max(m.headerTop, m.footerTop - f.height()));
    performWithoutAnimation([&] { r.cell->setFrame(Rect(f.x(), top, f.width(), f.height())); });

    // The row under the moving cell's middle proposes the new place.
    auto under = t.indexPathForRowAtPoint(Point(f.midX(), top + f.height() / 2));
    // Nothing happens until the middle enters another row, so small moves do not shuffle the list.
    if (under && *under != r.current) {
        IndexPath target = *under;
        if (auto d = t.delegate()) {
            // The delegate may send the row elsewhere, for example to keep it in its section. Its
            // answer is used if it names an existing row other than the present place.
            target = d->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(t, r.from, *under);
        }
        if (t.model_->valid(target) && target != r.current) {
            t.moveShownRow(r.current, target);
            r.current = target;
            View::animate(kReorderDuration, [&] {
                for (auto& v : t.visible_) {
                    if (v.cell == r.cell) continue;
                    v.cell->setFrame(t.cellFrame(v.path));
                }
            });
            // A new order changes which rows are first and last in a group, so the cells' shapes
            // have to be set again.
            for (auto& v : t.visible_) t.configureCell(*v.cell, v.path);
            t.tile();
        }
    }

    // Near the top or bottom edge the table scrolls along.
    Rect b = t.bounds();
    EdgeInsets in = t.contentInset();
    double dy = 0;
    if (p.y < b.minY() + in.top + kAutoscrollEdge) dy = -kAutoscrollStep;
    if (p.y > b.maxY() - in.bottom - kAutoscrollEdge) dy = kAutoscrollStep;
    Point lo = t.minimumContentOffset(), hi = t.maximumContentOffset();
    // At the end of the content there is nowhere left to scroll, and the timer would run for
    // nothing.
    if ((dy < 0 && b.y() <= lo.y) || (dy > 0 && b.y() >= hi.y)) dy = 0;
    if (dy == 0) {
        r.autoscroll.cancel();
    } else if (!r.autoscroll.isActive()) {
        TableView* table = &t;
        r.autoscroll = core::MainQueue::shared().every(
            1.0 / 60,
            [table, dy] {
            if (!table->reorder_) return;
            Point o = table->contentOffset();
            double y = std::clamp(o.y + dy, table->minimumContentOffset().y, table->maximumContentOffset().y);
            if (y == o.y) {
                table->reorder_->autoscroll.cancel();
                return;
            }
            table->setContentOffset(Point(o.x, y));
            // The window point is the same, but it now lies elsewhere in the content, so the cell
            // follows the finger and may pass further rows although the finger rests.
            moveReorder(*table, table->reorder_->lastWindowPoint);
            },
            t.weak_from_this());
    }
}

void TableView::Internals::endReorder(TableView& t, bool cancelled) {
    if (!t.reorder_) return;
    auto keep = t.sharedPtr();
    // Taken out of the member first: from here on the table counts as not reordering, shown paths
    // are data paths, and a nested call returns at once.
    std::unique_ptr<Reorder> r = std::move(t.reorder_);
    r->autoscroll.cancel();
    if (cancelled && r->current != r->from) {
        // Put the row back where it was.
        t.moveShownRow(r->current, r->from);
        r->current = r->from;
    }
    performWithoutAnimation([&] { r->cell->setAlpha(1); });
    View::animate(kReorderDuration, [&] {
        for (auto& v : t.visible_) v.cell->setFrame(t.cellFrame(v.path));
    });
    for (auto& v : t.visible_) t.configureCell(*v.cell, v.path);
    // The data source hears of the move once, at the drop, and not at all when the drag was
    // cancelled or ended where it began.
    if (!cancelled && r->current != r->from) {
        if (auto ds = t.dataSource()) ds->tableViewMoveRowAtIndexPathToIndexPath(t, r->from, r->current);
    }
    // With the drag over, the dragged cell no longer has its exemption, so it is recycled here if
    // its row is out of view.
    t.tile();
}

// Toggles the delete button of a row that can be deleted, as a swipe would show it. Other places,
// and editing mode, pass the click on to the scroll view.
bool TableView::secondaryClick(Point windowLocation) {
    auto path = indexPathForRowAtPoint(convertPointFrom(windowLocation, nullptr));
    if (path && !editing_ && rowCanDelete(*path)) {
        if (confirming_ && *confirming_ == *path) {
            hideDeleteConfirmation();
        } else {
            showDeleteConfirmationForRowAtIndexPath(*path);
        }
        return true;
    }
    return ScrollView::secondaryClick(windowLocation);
}

// ---------------------------------------------------------------- changes

void TableView::beginUpdates() {
    ZB_ASSERT_MAIN_THREAD();
    // Pairs may nest and the outermost one owns the list. The insert, delete and reload methods
    // wrap themselves in a pair, so alone they take effect at once and inside an outer pair they
    // just add to the batch.
    if (updateDepth_++ == 0) updates_ = std::make_unique<Updates>();
}

void TableView::endUpdates() {
    ZB_ASSERT_MAIN_THREAD();
    // An end without a beginning is ignored, which keeps the depth from going below zero.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    // Moved out before it is applied, so changes begun by the data source or delegate during that
    // time gather in a list of their own.
    std::unique_ptr<Updates> u = std::move(updates_);
    if (u) applyUpdates(*u);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    for (const auto& p : paths) updates_->insertRows.emplace_back(p, animation);
    endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    for (const auto& p : paths) updates_->deleteRows.emplace_back(p, animation);
    endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    for (const auto& p : paths) updates_->reloadRows.emplace_back(p, animation);
    endUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    beginUpdates();
    for (int s : sections) updates_->insertSections.emplace_back(s, animation);
    endUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    beginUpdates();
    for (int s : sections) updates_->deleteSections.emplace_back(s, animation);
    endUpdates();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    beginUpdates();
    for (int s : sections) updates_->reloadSections.emplace_back(s, animation);
    endUpdates();
}

bool TableView::isAnimatingUpdates() const { return runningUpdates_ > 0; }

// Applies a batch in stages: map old sections and rows to new ones, build the new model, tile it
// in its final state, then set the views back to their starting places and animate to the final
// ones. The data source must already hold the new data. Counts that do not add up lead to a plain
// reload.
void TableView::applyUpdates(Updates& u) {
    if (!loaded_) return;  // the first layout loads everything anyway
    auto keep = sharedPtr();
    auto ds = dataSource();
    if (!ds) {
        reloadData();
        return;
    }
    // Before the old model is copied, since cancelling a drag changes the order of its rows.
    if (reorder_) Internals::endReorder(*this, true);
    unpress();
    const Model old = *model_;
    int oldCount = int(old.sections.size());

    // Sections: which old ones go (deleted, or reloaded: every row replaced)
    // and where the others land.
    std::map<int, TableViewRowAnimation> deletedSections, reloadedSections;
    std::map<int, TableViewRowAnimation> insertedSections;
    for (auto& [s, a] : u.deleteSections) {
        if (s >= 0 && s < oldCount) deletedSections[s] = a;
    }
    for (auto& [s, a] : u.reloadSections) {
        // A section both deleted and reloaded counts as deleted.
        if (s >= 0 && s < oldCount && !deletedSections.count(s)) reloadedSections[s] = a;
    }
    int newCount = std::max(0, ds->numberOfSectionsInTableView(*this));
    for (auto& [s, a] : u.insertSections) {
        if (s >= 0 && s < newCount) insertedSections[s] = a;
    }
    // The data source's count has to equal the old one less the deleted and plus the inserted
    // sections: 3 with one deleted and two inserted must now be 4. Otherwise no mapping from old
    // to new would hold.
    if (newCount != oldCount - int(deletedSections.size()) + int(insertedSections.size())) {
        note("the number of sections does not match the changes; reloading");
        reloadData();
        return;
    }
    std::vector<int> oldToNew(static_cast<size_t>(oldCount), -1);
    std::vector<int> newToOld(static_cast<size_t>(newCount), -1);
    {
        int next = 0;
        // Hands out the new numbers in order, skipping those taken by inserted sections. With 3
        // sections, 0 deleted and 1 inserted, old section 1 becomes 0 and old section 2 becomes 2.
        for (int s = 0; s < oldCount; ++s) {
            if (deletedSections.count(s)) continue;
            while (insertedSections.count(next)) ++next;
            oldToNew[size_t(s)] = next;
            if (next < newCount) newToOld[size_t(next)] = s;
            ++next;
        }
    }

    // Rows per surviving section.
    std::map<int, std::map<int, TableViewRowAnimation>> deletedRows, reloadedRows, insertedRows;
    for (auto& [p, a] : u.deleteRows) {
        if (old.valid(p)) deletedRows[p.section][p.row] = a;
    }
    for (auto& [p, a] : u.reloadRows) {
        if (old.valid(p) && !deletedRows[p.section].count(p.row)) reloadedRows[p.section][p.row] = a;
    }
    for (auto& [p, a] : u.insertRows) {
        if (p.section >= 0 && p.section < newCount && p.row >= 0) insertedRows[p.section][p.row] = a;
    }

    // What becomes of one old row. A reloaded row has a new place in `to`, but its cell is
    // replaced like that of a deleted one.
    struct Fate {
        bool gone = false;
        TableViewRowAnimation animation = TableViewRowAnimation::Fade;
        IndexPath to;  // when not gone (a reloaded row goes and comes back here)
        bool reloaded = false;
    };
    // What happens to each old row.
    std::vector<std::vector<Fate>> fates(static_cast<size_t>(oldCount));
    // Per new row: the old row it was, if it stays, and how it arrives.
    std::vector<std::vector<std::optional<IndexPath>>> origins(static_cast<size_t>(newCount));
    std::vector<std::vector<TableViewRowAnimation>> arrivals(static_cast<size_t>(newCount));
    for (int t = 0; t < newCount; ++t) {
        int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, t));
        origins[size_t(t)].assign(size_t(rows), std::nullopt);
        arrivals[size_t(t)].assign(size_t(rows), TableViewRowAnimation::Fade);
        int s = newToOld[size_t(t)];
        if (s < 0) {
            // The rows of a new section arrive with the section's animation; they need not be
            // listed as inserted rows.
            TableViewRowAnimation a = insertedSections.count(t) ? insertedSections[t] : TableViewRowAnimation::Fade;
            for (auto& x : arrivals[size_t(t)]) x = a;
        }
    }
    for (int s = 0; s < oldCount; ++s) {
        int rows = old.sections[size_t(s)].rows;
        fates[size_t(s)].assign(size_t(rows), Fate{});
        int t = oldToNew[size_t(s)];
        if (t < 0) {
            for (auto& f : fates[size_t(s)]) {
                f.gone = true;
                f.animation = deletedSections[s];
            }
            continue;
        }
        auto& newRows = origins[size_t(t)];
        // The rows of a reloaded section are replaced as a whole, so their number may change
        // freely and is not checked against row changes.
        if (reloadedSections.count(s)) {
            for (auto& f : fates[size_t(s)]) {
                f.gone = true;
                f.animation = reloadedSections[s];
            }
            for (auto& x : arrivals[size_t(t)]) x = reloadedSections[s];
            continue;
        }
        auto& del = deletedRows[s];
        auto& ins = insertedRows[t];
        // A section of 5 rows with 2 deleted and 1 inserted must now have 4. Any other number
        // makes the table reload.
        int expected = rows - int(del.size()) + int(ins.size());
        if (expected != int(newRows.size())) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "section %d has %d rows, not the %d that the changes make; reloading", t,
                          int(newRows.size()), expected);
            note(buf);
            reloadData();
            return;
        }
        // The same walk as for sections. With 3 rows, row 0 deleted and one inserted at 2, old row
        // 1 becomes 0, old row 2 becomes 1, and place 2 belongs to the new row.
        int next = 0;
        for (int r = 0; r < rows; ++r) {
            Fate& f = fates[size_t(s)][size_t(r)];
            if (del.count(r)) {
                f.gone = true;
                f.animation = del[r];
                continue;
            }
            while (ins.count(next)) ++next;
            f.to = IndexPath(t, next);
            if (reloadedRows[s].count(r)) {
                // The new row's origin stays empty on purpose: its height is asked again and its
                // cell counts as an arriving one.
                f.reloaded = true;
                f.animation = reloadedRows[s][r];
                arrivals[size_t(t)][size_t(next)] = f.animation;
            } else if (next < int(newRows.size())) {
                newRows[size_t(next)] = IndexPath(s, r);
            }
            ++next;
        }
        for (auto& [r, a] : ins) {
            if (r < int(newRows.size())) arrivals[size_t(t)][size_t(r)] = a;
        }
    }

    // The new model: kept rows keep their heights, new ones are asked.
    model_ = std::make_unique<Model>();
    auto d = delegate();
    for (int t = 0; t < newCount; ++t) {
        const auto& rows = origins[size_t(t)];
        std::vector<double> heights(rows.size(), rowHeight_);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r]) {
                // Height delegates can be slow on long lists, so rows that stay are not asked
                // about again. A row whose height has changed must be reloaded to take the new
                // one.
                heights[r] = old.heights[old.flat(*rows[r])];
            } else {
                double h = d ? d->tableViewHeightForRowAtIndexPath(*this, IndexPath(t, int(r))) : kTableViewAutomaticDimension;
                heights[r] = h >= 0 && std::isfinite(h) ? h : rowHeight_;
            }
        }
        buildSection(t, std::move(heights), false);
    }
    computeOffsets();
    updateIndex();
    clampOffsetToContent();

    auto mapOld = [&](const IndexPath& p) -> std::optional<IndexPath> {
        if (!old.valid(p)) return std::nullopt;
        const Fate& f = fates[size_t(p.section)][size_t(p.row)];
        if (f.gone) return std::nullopt;
        return f.to;
    };
    // The selection follows its row, also through a reload of that row. It is lost when the row or
    // its section is deleted or the section is reloaded.
    if (selected_) selected_ = mapOld(*selected_);
    if (confirming_) {
        auto moved = mapOld(*confirming_);
        // A reloaded row gets a fresh cell, so its delete button is dropped instead of carried
        // over.
        if (moved && !fates[size_t(confirming_->section)][size_t(confirming_->row)].reloaded) {
            confirming_ = moved;
        } else {
            confirming_.reset();
        }
    }

    // Cells: leaving ones become ghosts, staying ones move, new ones arrive.
    bool animate = window() != nullptr;
    std::vector<std::pair<std::shared_ptr<View>, TableViewRowAnimation>> leaving;
    std::vector<std::pair<std::shared_ptr<TableViewCell>, Rect>> moving;
    std::vector<Visible> kept;
    for (auto& v : visible_) {
        const Fate* f = old.valid(v.path) ? &fates[size_t(v.path.section)][size_t(v.path.row)] : nullptr;
        if (!f || f->gone || f->reloaded) {
            leaving.emplace_back(v.cell, f ? f->animation : TableViewRowAnimation::None);
            continue;
        }
        // The present frame is noted before tiling moves the cell; it is where the animation will
        // start.
        moving.emplace_back(v.cell, v.cell->frame());
        kept.push_back(Visible{f->to, v.cell});
    }
    std::sort(kept.begin(), kept.end(), [](const Visible& x, const Visible& y) { return x.path < y.path; });
    visible_ = std::move(kept);
    // Section headers and footers are placed again from scratch.
    std::vector<std::pair<std::shared_ptr<View>, Rect>> oldHeaderFrames;
    for (auto& [s, v] : headers_) oldHeaderFrames.emplace_back(v, v->frame());
    for (auto& [s, v] : footers_) oldHeaderFrames.emplace_back(v, v->frame());
    for (auto& [s, v] : headers_) {
        if (s < oldCount && oldToNew[size_t(s)] < 0) leaving.emplace_back(v, deletedSections[s]);
    }
    std::vector<std::pair<int, std::shared_ptr<View>>> remapped;
    for (auto& [s, v] : headers_) {
        int t = s < oldCount ? oldToNew[size_t(s)] : -1;
        if (t < 0) continue;  // a ghost already
        SectionInfo& info = model_->sections[size_t(t)];
        auto* titled = dynamic_cast<SectionTitleView*>(v.get());
        // A header stays if the delegate gave the same view again or the default title reads the
        // same. It can then slide to its new place instead of being swapped for a new view.
        bool same = !reloadedSections.count(s) &&
                    (info.headerView == v || (!info.headerView && titled && info.headerTitle &&
                                              titled->title() == *info.headerTitle));
        if (same) {
            // Put into the model's slot so that placeHeaders finds this view and does not make a
            // second one.
            if (!info.headerView) info.headerView = v;
            remapped.emplace_back(t, v);
        } else {
            v->removeFromSuperview();
        }
    }
    headers_ = std::move(remapped);
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    footers_.clear();

    // Remembers the cells that stayed, so that those added by the coming tile can be told apart as
    // arriving.
    std::set<TableViewCell*> before;
    for (auto& v : visible_) before.insert(v.cell.get());
    // Puts the views at their final places first. The frames read below are the targets, and the
    // views are then set back to where they start.
    performWithoutAnimation([&] { tile(); });

    bool anyAnimation = false;
    for (auto& [view, a] : leaving) anyAnimation |= a != TableViewRowAnimation::None;
    auto runs = [&](TableViewRowAnimation a) { return animate && a != TableViewRowAnimation::None; };

    // Arriving cells start from where they come from.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, Rect>> arriving;
    for (auto& v : visible_) {
        if (before.count(v.cell.get())) continue;
        Rect target = v.cell->frame();
        auto origin = origins[size_t(v.path.section)][size_t(v.path.row)];
        TableViewRowAnimation a = arrivals[size_t(v.path.section)][size_t(v.path.row)];
        if (origin) {
            // A row that stays but was off screen slides in from its old place.
            size_t f = old.flat(*origin);
            // Takes the old top with the new x and size, so the row slides straight up or down.
            Rect from(target.x(), old.tops[f], target.width(), target.height());
            if (animate && from != target) {
                performWithoutAnimation([&] { v.cell->setFrame(from); });
                arriving.emplace_back(v.cell, target);
                anyAnimation = true;
            }
            continue;
        }
        if (!runs(a)) continue;
        anyAnimation = true;
        performWithoutAnimation([&] {
            switch (a) {
                case TableViewRowAnimation::Right:
                    v.cell->setFrame(target.offsetBy(target.width(), 0));
                    break;
                case TableViewRowAnimation::Left:
                    v.cell->setFrame(target.offsetBy(-target.width(), 0));
                    break;
                default:
                    v.cell->setAlpha(0);
                    break;
            }
        });
        arriving.emplace_back(v.cell, target);
    }
    for (auto& [cell, from] : moving) {
        Rect target = cell->frame();
        if (animate && from != target) {
            performWithoutAnimation([&c = cell, &f = from] { c->setFrame(f); });  // clang 14: no binding captures
            arriving.emplace_back(cell, target);
            anyAnimation = true;
        }
    }
    std::vector<std::pair<std::shared_ptr<View>, Rect>> headerMoves;
    for (auto& [view, from] : oldHeaderFrames) {
        if (view->superview() != this) continue;
        Rect target = view->frame();
        if (animate && from != target) {
            performWithoutAnimation([&v = view, &f = from] { v->setFrame(f); });
            headerMoves.emplace_back(view, target);
            anyAnimation = true;
        }
    }

    // Off screen, or with nothing to move, tile has already produced the final state; the leaving
    // views just have to go.
    if (!animate || !anyAnimation) {
        for (auto& [view, a] : leaving) {
            if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view)) {
                recycle(cell);
            } else {
                view->removeFromSuperview();
            }
        }
        for (auto& [cell, target] : arriving) {
            cell->setFrame(target);
            cell->setAlpha(1);
        }
        return;
    }

    // Leaving views stay until their animation ends.
    for (auto& [view, a] : leaving) {
        if (a == TableViewRowAnimation::None) {
            if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view)) {
                recycle(cell);
            } else {
                view->removeFromSuperview();
            }
            continue;
        }
        // Ghosts are in the table but no longer in visible_, so tile does not touch them. They go
        // behind the staying cells, and the background view is then sent behind them again.
        ghosts_.push_back(view);
        sendSubviewToBack(view.get());
        if (backgroundView_ && backgroundView_->superview() == this) sendSubviewToBack(backgroundView_.get());
    }
    ++runningUpdates_;
    uint64_t generation = updateGeneration_;
    std::vector<std::shared_ptr<View>> ghostsOfThis;
    for (auto& [view, a] : leaving) {
        if (a != TableViewRowAnimation::None) ghostsOfThis.push_back(view);
    }
    View::animate(
        kUpdateDuration,
        [&] {
            for (auto& [view, a] : leaving) {
                if (a == TableViewRowAnimation::None) continue;
                Rect f = view->frame();
                switch (a) {
                    case TableViewRowAnimation::Right:
                        view->setFrame(f.offsetBy(f.width(), 0));
                        break;
                    case TableViewRowAnimation::Left:
                        view->setFrame(f.offsetBy(-f.width(), 0));
                        break;
                    default:
                        break;
                }
                // Leaving views fade whichever way they go; Left and Right add a slide of one
                // width to it.
                view->setAlpha(0);
            }
            for (auto& [cell, target] : arriving) {
                cell->setFrame(target);
                cell->setAlpha(1);
            }
            for (auto& [view, target] : headerMoves) view->setFrame(target);
        },
        weak_from_this(),
        [this, generation, ghostsOfThis](bool) {
            // A reload since then has already removed the ghosts and set the counter to zero.
            if (updateGeneration_ != generation) return;
            TableView& t = *this;
            for (auto& g : ghostsOfThis) {
                auto it = std::find(t.ghosts_.begin(), t.ghosts_.end(), g);
                if (it == t.ghosts_.end()) continue;
                t.ghosts_.erase(it);
                if (auto cell = std::dynamic_pointer_cast<TableViewCell>(g)) {
                    bool shown = std::any_of(t.visible_.begin(), t.visible_.end(),
                                             [&](const Visible& v) { return v.cell == cell; });
                    // The data source may have handed this very cell out again while it was
                    // fading. It is in use now, and putting it in the pool would give it to a
                    // second row.
                    if (shown) continue;
                    // The fade left it invisible; it has to be opaque again before it waits in the
                    // pool.
                    performWithoutAnimation([&] { cell->setAlpha(1); });
                    t.recycle(cell);
                } else {
                    g->removeFromSuperview();
                    performWithoutAnimation([&] { g->setAlpha(1); });
                }
            }
            if (t.runningUpdates_ > 0) --t.runningUpdates_;
        });
}

// ---------------------------------------------------------------- dump

void TableView::describeSubviews(std::vector<const View*>& out) const {
    // Leaves out the scroll indicators and the ghosts, so the description shows the settled list
    // even while an update is still animating.
    for (const auto& s : subviews()) {
        if (isIndicator(s.get())) continue;
        if (std::find(ghosts_.begin(), ghosts_.end(), s) != ghosts_.end()) continue;
        out.push_back(s.get());
    }
}

std::string TableView::describe() const {
    std::string out = View::describe();
    out += style_ == TableViewStyle::Grouped ? " grouped" : " plain";
    out += " offset=(" + describeNumber(contentOffset().x) + "," + describeNumber(contentOffset().y) + ")";
    // Both counts come from the model, so before the first load they are zero.
    out += " sections=" + std::to_string(model_->sections.size()) + " rows=" + std::to_string(model_->totalRows());
    if (editing_) out += " editing";
    return out;
}

}  // namespace ui
