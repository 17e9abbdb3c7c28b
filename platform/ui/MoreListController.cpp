/*
 * Feeds two table screens from the tabs of a TabBarController: one lists the tabs past the bar,
 * the other lets the user reorder them between bar and list. Each controller is the data source
 * and delegate of its own table, which loadView builds. The list keeps no copy of the tabs but
 * asks the TabBarController again for each count and cell, so reload must follow a change there.
 * The reorder screen works on its own two vectors and hands the joined result back in done. Both
 * hold the TabBarController as a raw pointer that may become null, hence the checks before use.
 */
#include "ui/MoreListController.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Style.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableViewParts.h"

namespace ui {

namespace {

// A tab's picture in grey, as the list shows it.
gfx::Image greyed(const gfx::Image& image) {
    // The copy keeps the picture's size in points and its scale, so it stays as sharp as the
    // source; a scale of 0 counts as 1. A null image comes back as it is, since there is nothing
    // to draw.
    if (image.isNull()) return image;
    Size s = image.size();
    gfx::Context ctx = gfx::Context::bitmap(s, image.scale() > 0 ? image.scale() : 1);
    style::drawTemplate(ctx, image, Rect(Point(), s), Color::grey(0.45));
    return ctx.makeImage();
}

// A red badge with the tab's badge text, before the chevron.
class BadgeAccessory : public View {
public:
    explicit BadgeAccessory(std::string text) : text_(std::move(text)) {
        setUserInteractionEnabled(false);
        // The pill is the text plus 14 points, at least 24, and the view adds 18 for the chevron:
        // text 8 wide gives 22, raised to 24, and a frame of 42; text 20 wide gives a pill of 34
        // and a frame of 52. drawRect takes the same 18 off again, so the two must change
        // together.
        double w = std::max(24.0, std::ceil(gfx::measureLine(text_, gfx::Font::boldSystem(14)).width) + 14);
        setFrame(Rect(0, 0, w + 18, 24));
    }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect b = bounds();
        Rect pill(0, 1, b.width() - 18, 22);
        ctx.setFillColor(style::badge());
        ctx.beginPath();
        ctx.addRoundedRect(pill, 11);
        ctx.fillPath();
        gfx::TextStyle ts;
        ts.color = Color::white();
        gfx::drawText(ctx, text_, pill.insetBy(4, 2), gfx::Font::boldSystem(14), gfx::LineBreak::TruncateTail,
                      gfx::TextAlign::Center, ts, 1);
        ctx.setStrokeColor(Color::grey(0.5));
        ctx.setLineWidth(3);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.setLineJoin(gfx::LineJoin::Round);
        // The chevron lies in the 18 points right of the pill, from 12 to 7 points before the
        // right edge. It is drawn here because a cell with this accessory view is not given the
        // DisclosureIndicator type.
        double x = b.maxX() - 9;
        ctx.beginPath();
        ctx.moveTo(x - 3, b.midY() - 5);
        ctx.lineTo(x + 2, b.midY());
        ctx.lineTo(x - 3, b.midY() + 5);
        ctx.strokePath();
    }
    std::string describe() const override { return View::describe() + " " + describeQuoted(text_); }

private:
    std::string text_;
};

// A table that fills the controller's view, fed by the controller itself.
template <class C>
std::shared_ptr<TableView> makeOwnTable(C& controller, const Rect& frame, TableViewStyle style) {
    // The controller must already be owned by a shared_ptr, as shared_from_this needs one, so this
    // can't run from a constructor. Table and controller would keep each other alive if the table
    // held its source strongly; it gets weak pointers instead.
    auto table = std::make_shared<TableView>(frame, style);
    table->setAutoresizingMask(FlexibleSize);
    auto self = std::static_pointer_cast<C>(controller.shared_from_this());
    table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    controller.setView(table);
    return table;
}

// Shared by both screens. An item without a title falls back to its controller's title, and the
// highlighted image is the same grey as the normal one, so a pressed row does not change its
// picture.
void fillTabCell(TableViewCell& cell, ViewController& c) {
    const TabBarItem& item = c.tabBarItem();
    cell.textLabel().setText(item.title().empty() ? c.title() : item.title());
    cell.imageView().setImage(greyed(item.image()));
    cell.imageView().setHighlightedImage(item.image().isNull() ? gfx::Image() : greyed(item.image()));
}

}  // namespace

// ---------------------------------------------------------------- the list

MoreListController::MoreListController(TabBarController* tabs) : tabs_(tabs) {
    setTitle("More");
}

MoreListController::~MoreListController() = default;

TableView& MoreListController::tableView() {
    // table_ is null until loadView has run, so the view is asked for first.
    view();
    return *table_;
}

void MoreListController::loadView() {
    table_ = makeOwnTable(*this, Rect(0, 0, 320, 367), TableViewStyle::Plain);
    table_->setRowHeight(50);
    updateEditButton();
}

void MoreListController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    reload();
}

// The first maximumVisibleTabs() controllers are on the bar, the rest are listed: with 4 visible
// of 7, indexes 4, 5 and 6 become rows 0, 1 and 2. Without a TabBarController or a More list the
// result is empty.
std::vector<ViewControllerPtr> MoreListController::listedControllers() const {
    std::vector<ViewControllerPtr> out;
    if (!tabs_ || !tabs_->hasMoreList()) return out;
    const auto& all = tabs_->viewControllers();
    for (size_t i = size_t(tabs_->maximumVisibleTabs()); i < all.size(); ++i) out.push_back(all[i]);
    return out;
}

// Works before the view is loaded too: the button belongs to the navigation item, and the table is
// skipped while null.
void MoreListController::reload() {
    updateEditButton();
    if (table_) table_->reloadData();
}

void MoreListController::updateEditButton() {
    bool can = tabs_ && !tabs_->customizableViewControllers().empty();
    if (!can) {
        if (navigationItem().rightBarButtonItem()) navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // A button already there is kept, so repeated reloads don't replace it. The handler holds the
    // controller weakly, because the controller's own navigation item owns the button, and it
    // tests tabs_ again at the tap, as the pointer may have been cleared since.
    if (navigationItem().rightBarButtonItem()) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Edit, [weak](BarButtonItem&) {
        auto self = std::static_pointer_cast<MoreListController>(weak.lock());
        if (self && self->tabs_) self->tabs_->beginCustomizingTabBar();
    }));
}

int MoreListController::tableViewNumberOfRowsInSection(TableView&, int) { return int(listedControllers().size()); }

std::shared_ptr<TableViewCell> MoreListController::tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) {
    auto cell = t.dequeueReusableCellWithIdentifier("more");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "more");
    auto list = listedControllers();
    // A row past the end, as when the tabs shrank before the table was reloaded, gets a cell that
    // is not filled in.
    if (size_t(p.row) >= list.size()) return cell;
    ViewController& c = *list[size_t(p.row)];
    fillTabCell(*cell, c);
    const auto& badge = c.tabBarItem().badgeValue();
    if (badge) {
        cell->setAccessoryView(std::make_shared<BadgeAccessory>(*badge));
    } else {
        // A reused cell may still carry the badge of another tab, so the accessory view is cleared
        // explicitly.
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

void MoreListController::tableViewDidSelectRowAtIndexPath(TableView& t, const IndexPath& p) {
    // Holds this controller until the method ends, since choosing a tab can change which screens
    // exist. The row is turned back into a tab index by adding the bar's count, the reverse of
    // listedControllers: row 1 with 4 visible tabs is tab 5.
    auto self = shared_from_this();
    t.deselectRowAtIndexPath(p, true);
    if (tabs_) tabs_->chooseFromMoreList(tabs_->maximumVisibleTabs() + p.row, true);
}

// ---------------------------------------------------------------- the Edit screen

TabCustomizeController::TabCustomizeController(TabBarController* tabs, std::vector<ViewControllerPtr> order,
                                               int barCount)
    : tabs_(tabs), barCount_(std::max(1, barCount)) {
    // Splits the order at barCount_, which is at least 1: 7 tabs with a count of 4 put indexes 0
    // to 3 in bar_ and 4 to 6 in more_. order() joins them again in the same sequence.
    for (size_t i = 0; i < order.size(); ++i) (int(i) < barCount_ ? bar_ : more_).push_back(order[i]);
    setTitle("Configure");
}

TabCustomizeController::~TabCustomizeController() = default;

TableView& TabCustomizeController::tableView() {
    view();
    return *table_;
}

std::vector<ViewControllerPtr> TabCustomizeController::order() const {
    std::vector<ViewControllerPtr> out = bar_;
    out.insert(out.end(), more_.begin(), more_.end());
    return out;
}

void TabCustomizeController::done() {
    // finishCustomizing closes this screen, which may drop the last other reference to it; self
    // keeps the object alive until the call returns.
    auto self = shared_from_this();
    if (tabs_) tabs_->finishCustomizing(order());
}

void TabCustomizeController::loadView() {
    table_ = makeOwnTable(*this, Rect(0, 0, 320, 416), TableViewStyle::Grouped);
    // The table is in editing mode from the start and stays there. Rows are editable but have the
    // None style and no indent, so moving is the one edit they offer.
    table_->setEditing(true, false);
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Done, [weak](BarButtonItem&) {
        if (auto me = std::static_pointer_cast<TabCustomizeController>(weak.lock())) me->done();
    }));
}

// Section 0 is the bar, any other the More group. A row outside the group gives null, which the
// callers test for.
ViewControllerPtr TabCustomizeController::at(const IndexPath& p) const {
    const auto& list = p.section == 0 ? bar_ : more_;
    return p.row >= 0 && size_t(p.row) < list.size() ? list[size_t(p.row)] : nullptr;
}

int TabCustomizeController::tableViewNumberOfRowsInSection(TableView&, int section) {
    return int(section == 0 ? bar_.size() : more_.size());
}

std::shared_ptr<TableViewCell> TabCustomizeController::tableViewCellForRowAtIndexPath(TableView& t,
                                                                                       const IndexPath& p) {
    auto cell = t.dequeueReusableCellWithIdentifier("tab");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "tab");
    if (auto c = at(p)) fillTabCell(*cell, *c);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<std::string> TabCustomizeController::tableViewTitleForHeaderInSection(TableView&, int section) {
    return section == 0 ? "Tab Bar" : "More";
}

bool TabCustomizeController::tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }

bool TabCustomizeController::tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath& p) {
    // A tab moves only if the TabBarController lists that same controller as customizable; with
    // tabs_ cleared nothing moves.
    auto c = at(p);
    if (!c || !tabs_) return false;
    const auto& allowed = tabs_->customizableViewControllers();
    return std::find(allowed.begin(), allowed.end(), c) != allowed.end();
}

TableViewCellEditingStyle TabCustomizeController::tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
    return TableViewCellEditingStyle::None;
}

void TabCustomizeController::tableViewMoveRowAtIndexPathToIndexPath(TableView& t, const IndexPath& from,
                                                                    const IndexPath& to) {
    auto& a = from.section == 0 ? bar_ : more_;
    if (from.row < 0 || size_t(from.row) >= a.size()) return;
    // The pointer is copied before the erase, which would otherwise drop it. The target row counts
    // after the removal, also within one group: moving row 0 of A, B, C to row 2 leaves B, C and
    // then gives B, C, A.
    ViewControllerPtr c = a[size_t(from.row)];
    a.erase(a.begin() + from.row);
    auto& b = to.section == 0 ? bar_ : more_;
    b.insert(b.begin() + std::clamp(to.row, 0, int(b.size())), c);
    // The bar keeps its number of tabs.
    bool moved = false;
    // With a count of 4, bar A B C D and list E F, dragging F to bar row 1 gives A F B C D, and D
    // goes to the front of the list: D E. Dragging B to list row 1 instead leaves A C D and E B F,
    // and E fills the end of the bar. If the list runs empty, the bar stays short.
    while (int(bar_.size()) > barCount_) {
        more_.insert(more_.begin(), bar_.back());
        bar_.pop_back();
        moved = true;
    }
    while (int(bar_.size()) < barCount_ && !more_.empty()) {
        bar_.push_back(more_.front());
        more_.erase(more_.begin());
        moved = true;
    }
    // The table knows of the dragged row but not of the second tab shifted here, so a reload is
    // needed just in that case.
    if (moved) t.reloadData();
}

}  // namespace ui
