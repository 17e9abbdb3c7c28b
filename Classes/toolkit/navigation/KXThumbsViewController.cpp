/*
 * Lays a photo source out as table rows of four thumbnails and handles taps on them. The inner
 * data source reads the controller's current source whenever the table asks for a row count or a
 * cell, so a change of source or a finished load just needs a reload. A tap goes from the
 * thumbnail's action to thumbnailTapped, which tells the delegate, asks it about navigation, and
 * then opens the photo. The top inset is worked out again in the appearance callbacks and in each
 * layout pass of the table, because it depends on where the view lies relative to the navigation
 * bar. Callbacks that can outlive the controller hold weak references or a life token.
 */
#include "toolkit/navigation/KXThumbsViewController.h"

#include <algorithm>
#include <functional>

#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLPattern.h"
#include "toolkit/navigation/KXPhotoViewController.h"
#include "toolkit/navigation/KXThumbView.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

KXThumbsViewControllerDelegate::~KXThumbsViewControllerDelegate() = default;

namespace kxthumbs {

// The grid's table: each layout pass first lets the screen fit the inset to the bars.
class GridTable : public ui::TableView {
public:
    using ui::TableView::TableView;
    std::function<void()> beforeLayout;
    void layoutSubviews() override {
        // Runs ahead of the base layout so that the rows are placed with the inset already up to
        // date.
        if (beforeLayout) beforeLayout();
        ui::TableView::layoutSubviews();
    }
};

}  // namespace kxthumbs

// One table row per four photos; each row's cell holds four thumbnails.
class KXThumbsViewController::Rows : public ui::TableViewDataSource {
public:
    explicit Rows(KXThumbsViewController& owner) : owner_(&owner) {}

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override {
        const int count = owner_->photoSource_ ? owner_->photoSource_->numberOfPhotos() : 0;
        // Division rounded up, so a part-filled last row still counts: 9 photos give (9 + 3) / 4 =
        // 3 rows, 8 give 2, and an empty or absent source gives 0.
        return (count + kColumns - 1) / kColumns;
    }

    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& indexPath) override {
        static const std::string kIdentifier = "KXThumbsCell";
        auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
        if (!cell) {
            cell = ui::View::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kIdentifier);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            for (int column = 0; column < kColumns; ++column) {
                // With 75-point thumbnails and 4-point gaps the columns start at x = 4, 83, 162
                // and 241, and the last one ends at 316.
                auto thumb = ui::View::make<KXThumbView>(
                    ui::Rect(kSpacing + column * (kThumbSize + kSpacing), kSpacing, kThumbSize, kThumbSize));
                // Tags run from 1 to 4. The refill loop below and thumbViewAtIndex add the same 1
                // when they look a column up, so the three places must change together.
                thumb->setTag(column + 1);
                cell->contentView().addSubview(thumb);
            }
        }
        const int count = owner_->photoSource_ ? owner_->photoSource_->numberOfPhotos() : 0;
        for (int column = 0; column < kColumns; ++column) {
            auto* thumb = dynamic_cast<KXThumbView*>(cell->contentView().viewWithTag(column + 1));
            if (!thumb) continue;
            const int index = indexPath.row * kColumns + column;
            // The bounds test also covers an absent source: count is then 0, no index is below it,
            // and the null pointer is not followed.
            auto photo = index < count ? owner_->photoSource_->photoAtIndex(index) : nullptr;
            thumb->setHidden(!photo);
            // A reused cell still carries the action of the row it showed before. Without this
            // removal one tap would report both the old and the new index. The data source's own
            // address is the key that addAction registers below.
            thumb->removeActions(this);
            thumb->setThumbURL(photo ? photo->URLForVersion(KXPhotoVersionThumbnail) : std::string());
            if (!photo) continue;
            // The action lives in a thumbnail that may outlast the screen, so it keeps a weak
            // reference and does nothing once the controller is gone.
            std::weak_ptr<ui::ViewController> weak = owner_->weak_from_this();
            thumb->addAction(ui::TouchUpInside, [weak, index] {
                auto grid = std::dynamic_pointer_cast<KXThumbsViewController>(weak.lock());
                if (grid) grid->thumbnailTapped(index);
            }, this);
        }
        return cell;
    }

private:
    // A plain back pointer, since the controller owns this object. The controller's destructor
    // detaches it from the table, which other code may still hold through tableView().
    KXThumbsViewController* owner_;
};

std::shared_ptr<const KXURLTargetClass> KXThumbsViewController::targetClass() {
    static const KXURLTargetClassPtr cls = [] {
        auto c = KXURLTargetClass::of<KXThumbsViewController>("KXThumbsViewController");
        c->setMethod(kKXInitWithNavigatorURLQuery,
                     KXURLMethod{{KXURLArgType::Object, KXURLArgType::Object},
                                 [](ui::ViewController& self, const KXURLArguments& args) -> ui::ViewControllerPtr {
                                     auto& grid = dynamic_cast<KXThumbsViewController&>(self);
                                     // The pointer form of any_cast gives null for an argument of
                                     // another type instead of throwing, so a missing or
                                     // unexpected query leaves the delegate as it was.
                                     const auto* query =
                                         args.size() < 2 ? nullptr : std::any_cast<KXURLQuery>(&args[1]);
                                     const auto* owner =
                                         query ? query->get<ui::ViewControllerPtr>("delegate") : nullptr;
                                     if (owner) {
                                         // A controller that does not implement the delegate
                                         // interface casts to null, which sets an empty delegate
                                         // and so gives no Done button.
                                         grid.setDelegate(
                                             std::dynamic_pointer_cast<KXThumbsViewControllerDelegate>(*owner));
                                     }
                                     return self.shared_from_this();
                                 }});
        return KXURLTargetClassPtr(c);
    }();
    return cls;
}

KXThumbsViewController::KXThumbsViewController(std::weak_ptr<KXThumbsViewControllerDelegate> delegate)
    : rows_(std::make_shared<Rows>(*this)) {
    navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Thumbnails")));
    setStatusBarStyle(1);
    setNavigationBarStyle(2);
    setNavigationBarTintColor(std::nullopt);
    setWantsFullScreenLayout(true);
    setHidesBottomBarWhenPushed(true);
    // Goes through the setter, not the member, so that the Done button is made to match the
    // delegate from the start.
    setDelegate(std::move(delegate));
}

KXThumbsViewController::~KXThumbsViewController() {
    if (tableView_) tableView_->setDataSource({});
}

void KXThumbsViewController::setDelegate(std::weak_ptr<KXThumbsViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
    updateDoneButton();
}

void KXThumbsViewController::updateDoneButton() {
    if (delegate_.expired()) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // This can run from the constructor, when no shared pointer owns the controller yet and
    // weak_from_this() would be empty. The action therefore watches life_, which dies with the
    // controller, and checks it before using the raw this.
    auto done = ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Done"), ui::BarButtonItemStyle::Bordered,
                                             [this, alive = std::weak_ptr<int>(life_)](ui::BarButtonItem&) {
                                                 if (alive.expired()) return;
                                                 if (ui::NavigationController* nav = navigationController()) {
                                                     (void)nav->popViewController(true);
                                                 }
                                             });
    navigationItem().setRightBarButtonItem(done);
}

void KXThumbsViewController::setPhotoSource(std::shared_ptr<KXPhotoSource> source) {
    if (source == photoSource_) return;
    photoSource_ = std::move(source);
    setTitle(photoSource_ ? photoSource_->title() : std::string());
    if (tableView_) tableView_->reloadData();
    // Comes last, so that the title and table already answer from the new source when the base
    // class takes it as its model.
    setModel(photoSource_);
}

void KXThumbsViewController::loadView() {
    KXModelViewController::loadView();
    auto table = ui::View::make<kxthumbs::GridTable>(view()->bounds(), ui::TableViewStyle::Plain);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    table->beforeLayout = [weak] {
        if (auto grid = std::dynamic_pointer_cast<KXThumbsViewController>(weak.lock())) grid->insetBelowNavigationBar();
    };
    tableView_ = table;
    tableView_->setAutoresizingMask(ui::FlexibleSize);
    // A thumbnail starts 4 points down its row and ends at 79, exactly the row height, so the gap
    // between rows is the top spacing of the lower one.
    tableView_->setRowHeight(kThumbSize + kSpacing);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(rows_);
    view()->addSubview(tableView_);
}

void KXThumbsViewController::viewWillAppear(bool animated) {
    KXModelViewController::viewWillAppear(animated);
    insetBelowNavigationBar();
}

void KXThumbsViewController::viewDidAppear(bool animated) {
    KXModelViewController::viewDidAppear(animated);
    insetBelowNavigationBar();  // a transition may have moved the view meanwhile
}

void KXThumbsViewController::insetBelowNavigationBar() {
    // Where the screen lies under the navigation bar, the first row starts below the bar.
    ui::NavigationController* nav = navigationController();
    if (!nav || !tableView_) return;
    ui::NavigationBar& bar = nav->navigationBar();
    // Both edges are converted to the navigation controller's view, because they can be compared
    // just in one coordinate space. A bar ending at 64 over a view starting at 0 gives an inset of
    // 64; a view starting at 64 gives 0.
    const double barBottom = bar.convertRectTo(bar.bounds(), nav->view()).maxY();
    const double viewTop = view()->convertRectTo(view()->bounds(), nav->view()).y();
    const double inset = std::max(0.0, barBottom - viewTop);
    // The table calls this in each layout pass, so an unchanged inset must leave the table
    // untouched, or layout would keep disturbing the scroll position.
    if (inset == tableView_->contentInset().top) return;
    // Read before the inset changes. A grid resting at its top has an offset of 0 or, under an
    // earlier inset, a negative one; it follows the new inset, while a scrolled grid keeps its
    // place.
    const bool atTop = tableView_->contentOffset().y <= 0;
    tableView_->setContentInset(ui::EdgeInsets{inset, 0, 0, 0});
    if (atTop) tableView_->setContentOffset(ui::Point(0, -inset));
}

void KXThumbsViewController::showModel(bool show) {
    if (tableView_) tableView_->reloadData();
}

void KXThumbsViewController::didLoadModel(bool) {
    setTitle(photoSource_ ? photoSource_->title() : std::string());
    if (tableView_) tableView_->reloadData();
}

std::shared_ptr<KXThumbView> KXThumbsViewController::thumbViewAtIndex(int index) {
    if (!tableView_) return nullptr;
    // The inverse of the data source's index arithmetic: photo 6 is in row 6 / 4 = 1, under tag 6
    // % 4 + 1 = 3.
    auto cell = tableView_->cellForRowAtIndexPath(ui::IndexPath(0, index / kColumns));
    if (!cell) return nullptr;
    ui::View* thumb = cell->contentView().viewWithTag(index % kColumns + 1);
    return thumb ? std::dynamic_pointer_cast<KXThumbView>(thumb->shared_from_this()) : nullptr;
}

void KXThumbsViewController::thumbnailTapped(int index) {
    auto photo = photoSource_ ? photoSource_->photoAtIndex(index) : nullptr;
    if (!photo) return;
    auto d = delegate();
    // The selection is reported before the question about navigation, and the strong pointer d
    // keeps the delegate alive through both calls.
    if (d) d->thumbsViewControllerDidSelectPhoto(*this, photo);
    // Compares with false on purpose: an empty optional is not equal to false, so a delegate that
    // gives no answer lets the navigation go on.
    if (d && d->thumbsViewControllerShouldNavigateToPhoto(*this, photo) == false) return;
    const std::string url = photo->URLValue();
    if (!url.empty()) {
        (void)KXNavigatorOpenURL(url);
    } else if (ui::NavigationController* nav = navigationController()) {
        nav->pushViewController(KXPhotoViewController::withPhoto(photo), true);
    }
}
