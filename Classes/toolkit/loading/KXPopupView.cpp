#include "toolkit/loading/KXPopupView.h"

#include "core/MainQueue.h"
#include "ui/ViewController.h"

KXPopupView::KXPopupView(const ui::Rect& frame) : ui::View(frame) {}

KXPopupView::~KXPopupView() = default;

void KXPopupView::setPopupViewController(std::shared_ptr<ui::ViewController> controller) {
    popupViewController_ = std::move(controller);
}

void KXPopupView::willRemoveSubview(ui::View* subview) {
    if (!superview()) return;
    // The superview may hold the only reference, and the removal that called
    // this is still running on this view: the last reference is let go in a
    // later turn, when nothing runs on it any more.
    ui::ViewPtr self = sharedPtr();
    removeFromSuperview();
    if (self) (void)core::MainQueue::shared().postUnowned([keep = std::move(self)] {});
}
