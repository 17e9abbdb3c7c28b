#include "toolkit/navigation/KXTableView.h"
#include "toolkit/navigation/KXTableItem.h"

#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Window.h"

// ---- KXTableView ----

KXTableView::KXTableView(const gfx::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style) {}

KXTableView::~KXTableView() = default;

void KXTableView::setHighlightedLabel(KXStyledTextLabel* label) {
    if (label == highlightedLabel_.get()) return;
    // The label being dropped reports that it let go: already handled.
    if (droppingLabel_) return;
    if (std::shared_ptr<KXStyledTextLabel> old = highlightedLabel_) {
        droppingLabel_ = true;
        old->setHighlightedNode(nullptr);
        droppingLabel_ = false;
    }
    highlightedLabel_ = label ? std::static_pointer_cast<KXStyledTextLabel>(label->shared_from_this()) : nullptr;
}

void KXTableView::reloadData() {
    // The highlight ends with the rows it was in: drop it while the label
    // still shows the element.
    if (highlightedLabel_) setHighlightedLabel(nullptr);
    ui::TableView::reloadData();
}

void KXTableView::selectRowAtIndexPath(const ui::IndexPath& path, bool animated,
                                       ui::TableViewScrollPosition position) {
    if (highlightedLabel_) return;
    ui::TableView::selectRowAtIndexPath(path, animated, position);
}

void KXTableView::setContentOffset(gfx::Point offset) {
    if (!isScrollEnabled()) return;
    ui::TableView::setContentOffset(offset);
}

void KXTableView::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    // A touch on a pressed link (the label registered before the touch
    // reached the table) selects no row: the link fires instead.
    const bool holdSelection = highlightedLabel_ && allowsSelection();
    if (holdSelection) setAllowsSelection(false);
    ui::TableView::touchesBegan(touches, event);
    if (holdSelection) setAllowsSelection(true);
}

void KXTableView::touchesEnded(const ui::TouchList& touches, const ui::Event& event) {
    ui::TableView::touchesEnded(touches, event);
    if (!highlightedLabel_) return;
    // The press ends with this touch: the label lets go before its link
    // fires, so that no later touch anywhere in the table fires it again.
    // The action may reload this table: the node is held through it.
    std::shared_ptr<KXStyledElement> node = highlightedLabel_->highlightedNode();
    setHighlightedLabel(nullptr);
    if (node) node->performDefaultAction();
}

void KXTableView::touchesCancelled(const ui::TouchList& touches, const ui::Event& event) {
    ui::TableView::touchesCancelled(touches, event);
    // A cancelled touch (a scroll took it over) fires nothing later. The
    // label's own long press cancels the touch too: the label still needs
    // its element then, and lets go of it itself.
    if (highlightedLabel_ && !highlightedLabel_->isLongPressing()) setHighlightedLabel(nullptr);
}

// ---- KXTableViewCell ----

KXTableViewCell::KXTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

KXTableViewCell::~KXTableViewCell() = default;

void KXTableViewCell::prepareForReuse() {
    setObject(KXObject());
    ui::TableViewCell::prepareForReuse();
}

std::string KXTableViewCell::describe() const {
    std::string line = ui::TableViewCell::describe();
    KXObject shown = object();
    if (shown.item()) line += std::string(" object=") + shown.item()->className();
    return line;
}

// ---- UITableViewKXCategory ----

namespace UITableViewKXCategory {

double tableCellMargin(const ui::TableView& tableView) {
    return tableView.style() == ui::TableViewStyle::Grouped ? 10 : 0;
}

void scrollToTop(ui::TableView& tableView, bool animated) { tableView.setContentOffset(gfx::Point(0, 0), animated); }

void scrollToBottom(ui::TableView& tableView, bool animated) {
    if (tableView.numberOfSections() > 0) {
        int rows = tableView.numberOfRowsInSection(0);
        if (rows > 0) {
            tableView.scrollToRowAtIndexPath(ui::IndexPath(0, rows - 1), ui::TableViewScrollPosition::Bottom,
                                             animated);
        }
    }
}

void scrollToFirstRow(ui::TableView& tableView) {
    if (tableView.numberOfSections() > 0 && tableView.numberOfRowsInSection(0) > 0) {
        tableView.scrollToRowAtIndexPath(ui::IndexPath(0, 0), ui::TableViewScrollPosition::Top, false);
    }
}

void scrollToLastRow(ui::TableView& tableView) {
    int sections = tableView.numberOfSections();
    if (sections <= 0) return;
    int rows = tableView.numberOfRowsInSection(sections - 1);
    if (rows > 0) {
        tableView.scrollToRowAtIndexPath(ui::IndexPath(sections - 1, rows - 1), ui::TableViewScrollPosition::Bottom,
                                         false);
    }
}

void scrollFirstResponderIntoView(ui::TableView& tableView) {
    ui::Window* window = tableView.window();
    if (!window) return;
    ui::View* responder = UIWindowKXCategory::findFirstResponder(*window);
    if (!responder) return;
    auto* cell = UIViewKXCategory::ancestorOrSelfWithClass<ui::TableViewCell>(responder);
    if (!cell) return;
    std::optional<ui::IndexPath> path = tableView.indexPathForCell(*cell);
    if (!path) return;
    tableView.scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, true);
}

void touchRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path, bool animated) {
    if (!tableView.cellForRowAtIndexPath(path)) tableView.reloadData();
    std::shared_ptr<ui::TableViewDelegate> delegate = tableView.delegate();
    // The delegate hears of the selection as from a tap; the row touched is
    // the one selected.
    if (delegate) (void)delegate->tableViewWillSelectRowAtIndexPath(tableView, path);
    tableView.selectRowAtIndexPath(path, animated, ui::TableViewScrollPosition::Top);
    if (delegate) delegate->tableViewDidSelectRowAtIndexPath(tableView, path);
}

}  // namespace UITableViewKXCategory
