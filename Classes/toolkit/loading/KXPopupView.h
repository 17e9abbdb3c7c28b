// KXPopupView: a view that keeps a popup controller alive while it is shown
// and takes itself out of its superview as soon as one of its own subviews is
// about to be removed (the popup's content leaving ends the popup).
//
// Main thread only.
#pragma once

#include <memory>

#include "ui/View.h"

namespace ui {
class ViewController;
}

class KXPopupView : public ui::View {
public:
    explicit KXPopupView(const ui::Rect& frame = {});
    ~KXPopupView() override;

    const std::shared_ptr<ui::ViewController>& popupViewController() const { return popupViewController_; }
    void setPopupViewController(std::shared_ptr<ui::ViewController> controller);

    void didAddSubview(ui::View* subview) override {}
    void willRemoveSubview(ui::View* subview) override;

private:
    std::shared_ptr<ui::ViewController> popupViewController_;
};
