// The topic list's layout by orientation: the tables' frame, and the rows
// built again at the new width once the frame laid a list out.
#include "forums/ZBTopicsController.h"
#include "lists/ListRotation.h"
#include "shell/UIViewControllerZubrik.h"

namespace forums {

ui::Rect ZBTopicsController::tablesFrame() const {
    // The forum's tab bar is below the list when an account is logged in,
    // unless the list was opened from a thread page.
    const bool tabBarBelow = isLoginStatus_ && !hasHiddenTabbars_;
    const bool tablet = lists::rotation::onTablet();
    const double w = curW(), h = curH();
    double cut = 0;
    if (isPortrait())
        cut = tabBarBelow ? 113 : (tablet ? 66 : 65);
    else
        cut = tabBarBelow ? (tablet ? 113 : 100) : (tablet ? 66 : 45);
    return ui::Rect(0, 0, w, h - cut);
}

void ZBTopicsController::listLaidOut(ListTab& list) {
    if (list.loader.rowsBuilt()) PrepareCells(listOf(list));
}

void ZBTopicsController::listsLaidOut() { UIViewControllerZubrik::SetTitleViewWidth(*this, strTitle_, curW() - 170); }

}  // namespace forums
