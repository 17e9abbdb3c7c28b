// The topic list's layout by orientation: the tables' frames, rotation, and
// the landscape layout that builds the cells again at the new width.
#include "lists/ListRotation.h"
#include "forums/ZBTopicsController.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"

namespace forums {

double ZBTopicsController::curW() const { return lists::rotation::extent(isPortrait_).width; }

double ZBTopicsController::curH() const { return lists::rotation::extent(isPortrait_).height; }

ui::Rect ZBTopicsController::tablesFrame() const {
    // The forum's tab bar is below the list when an account is logged in,
    // unless the list was opened from a thread page.
    const bool tabBarBelow = isLoginStatus_ && !hasHiddenTabbars_;
    const bool tablet = lists::rotation::onTablet();
    const double w = curW(), h = curH();
    double cut = 0;
    if (isPortrait_)
        cut = tabBarBelow ? 113 : (tablet ? 66 : 65);
    else
        cut = tabBarBelow ? (tablet ? 113 : 100) : (tablet ? 66 : 45);
    return ui::Rect(0, 0, w, h - cut);
}

void ZBTopicsController::layoutEmptyListView(ui::TableView& table) {
    emptyView_.layout(table, metrics(), lists::rotation::extent(isPortrait_), isPortrait_);
}

void ZBTopicsController::UpdateLandScapeMode() {
    // Another device kind lays the screen out again in any orientation.
    const bool resized = laidOut_.changed();
    if (!lists::rotation::landscapeAllowed() && !resized) return;
    const bool portrait = lists::rotation::orientationFlag();
    if (portrait == isPortrait_ && !resized) return;
    isPortrait_ = portrait;
    const ui::Rect frame = tablesFrame();
    for (size_t i = 0; i < 3; ++i) {
        shell::ZBTableView* t = tables_[i].get();
        if (!t) continue;
        t->setFrame(frame);
        if (tabs_[i]) {
            tabs_[i]->setFrame(metrics().tabBarFrame(curW()));
            t->setTableHeaderView(tabs_[i]);  // the table places its rows under the header again
        }
        layoutEmptyListView(*t);
        if (refreshViews_[i]) refreshViews_[i]->setFrame(metrics().refreshHeaderFrame(curW()));
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170);
    lists::rotation::replaceActivityLabel(*this);
    // A cell's frames follow the width: the built lists are built again.
    for (int i = 0; i < 3; ++i)
        if (loaders_[size_t(i)].rowsBuilt()) PrepareCells(TopicList(i));
    reloadTableData();
}

bool ZBTopicsController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return lists::rotation::shouldAutorotate(orientation);
}

unsigned ZBTopicsController::supportedInterfaceOrientations() { return lists::rotation::kSupportedOrientations; }

void ZBTopicsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    lists::rotation::recordOrientation(orientation);
    UpdateLandScapeMode();
}

}  // namespace forums
