// The common base of the views that float above a window's content: alerts,
// action sheets, popovers and the edit menu. Presented controllers' views are
// always inserted below them, so an alert stays on top of a screen shown
// after it.
//
// A modal layer is a subview of the window that owns the keyboard while it
// is the front-most shown one: an alert, an action sheet, the holder of a
// presented screen. The views below it are covered: they neither keep nor
// take the keyboard focus (Window::acceptsFocus). Popovers and the edit menu
// float above without taking the keyboard from what is under them.
#pragma once

#include "ui/View.h"

namespace ui {

class OverlayView : public View {
public:
    using View::View;
    ~OverlayView() override;
};

class ModalLayer {
public:
    virtual ~ModalLayer();
};

}  // namespace ui
