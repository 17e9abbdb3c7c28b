// The topic list's layout by orientation: the tables' frames, rotation, and
// the landscape layout that builds the cells again at the new width.
#include "forums/ListRotation.h"
#include "forums/ZBTopicsController.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"

namespace forums {

namespace {
constexpr double kTopicsLayoutTabBarHeight = 41;
constexpr double kTopicsLayoutEmptyImageSide = 64;
}  // namespace

double ZBTopicsController::curW() const { return listrotation::extent(isPortrait_).width; }

double ZBTopicsController::curH() const { return listrotation::extent(isPortrait_).height; }

ui::Rect ZBTopicsController::tablesFrame() const {
    // The forum's tab bar is below the list when an account is logged in,
    // unless the list was opened from a thread page.
    const bool tabBarBelow = isLoginStatus_ && !hasHiddenTabbars_;
    const bool tablet = listrotation::onTablet();
    const double w = curW(), h = curH();
    double cut = 0;
    if (isPortrait_)
        cut = tabBarBelow ? 113 : (tablet ? 66 : 65);
    else
        cut = tabBarBelow ? (tablet ? 113 : 100) : (tablet ? 66 : 45);
    return ui::Rect(0, 0, w, h - cut);
}

void ZBTopicsController::layoutEmptyListView(ui::TableView& table) {
    // Integer halving, as the pictures are placed on whole points.
    const double half = double(int64_t(curH()) / 2);
    if (ui::View* label = table.viewWithTag(kEmptyLabelTag))
        label->setFrame(ui::Rect(10, half - (isPortrait_ ? 80 : 15), curW() - 20, 122));
    if (ui::View* image = table.viewWithTag(kEmptyImageTag)) {
        const double side = kTopicsLayoutEmptyImageSide;
        image->setFrame(ui::Rect(double(int64_t((curW() - side) * 0.5)), half - (isPortrait_ ? 170 : 95), side, side));
    }
}

void ZBTopicsController::UpdateLandScapeMode() {
    // Another device kind lays the screen out again in any orientation.
    const bool resized = laidOut_.changed();
    if (!listrotation::landscapeAllowed() && !resized) return;
    const bool portrait = listrotation::orientationFlag();
    if (portrait == isPortrait_ && !resized) return;
    isPortrait_ = portrait;
    const ui::Rect frame = tablesFrame();
    for (size_t i = 0; i < 3; ++i) {
        shell::ZBTableView* t = tables_[i].get();
        if (!t) continue;
        t->setFrame(frame);
        if (tabs_[i]) {
            tabs_[i]->setFrame(ui::Rect(0, 0, curW(), kTopicsLayoutTabBarHeight));
            t->setTableHeaderView(tabs_[i]);  // the table places its rows under the header again
        }
        layoutEmptyListView(*t);
        if (refreshViews_[i]) refreshViews_[i]->setFrame(ui::Rect(0, -200, curW(), 200));
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
    listrotation::replaceActivityLabel(*this);
    // A cell's frames follow the width: the built lists are built again.
    for (int i = 0; i < 3; ++i)
        if (prepared_[size_t(i)]) PrepareCells(TopicList(i));
    reloadTableData();
}

bool ZBTopicsController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return listrotation::shouldAutorotate(orientation);
}

unsigned ZBTopicsController::supportedInterfaceOrientations() { return listrotation::kSupportedOrientations; }

void ZBTopicsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    listrotation::recordOrientation(orientation);
    UpdateLandScapeMode();
}

}  // namespace forums
