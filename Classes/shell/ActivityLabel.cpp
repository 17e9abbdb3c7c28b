/*
 * Shows and removes a screen's loading label, finding it again by its view tag, so that no pointer
 * has to be kept between the two calls.
 */
#include "shell/ActivityLabel.h"

#include "toolkit/style/KXActivityLabel.h"
#include "ui/ViewController.h"

namespace shell {

void showActivityLabelOn(ui::ViewController& screen, const std::string& text) {
    ui::View* root = screen.view();
    if (!root || root->viewWithTag(kActivityLabelViewTag)) return;
    const double w = root->bounds().size.width;
    auto label = std::make_shared<KXActivityLabel>(ui::Rect(0, 0, w, 60), 3, text);
    label->setTag(kActivityLabelViewTag);
    const ui::Size fitted = label->sizeThatFits(ui::Size(w, 0));
    // On a view 480 high the top lands at 480 / 2 - 90 = 150; a fitted height of zero falls back
    // to 60.
    label->setFrame(ui::Rect(0, root->bounds().size.height / 2 - 90, w, fitted.height > 0 ? fitted.height : 60));
    root->addSubview(label);
}

void hideActivityLabelOn(ui::ViewController& screen) {
    if (!screen.isViewLoaded()) return;
    if (ui::View* label = screen.view()->viewWithTag(kActivityLabelViewTag)) label->removeFromSuperview();
}

}  // namespace shell
