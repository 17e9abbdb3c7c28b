// The common base of the views that float above a window's content: alerts,
// action sheets and popovers. Presented controllers' views are always
// inserted below them, so an alert stays on top of a screen shown after it.
#pragma once

#include "ui/View.h"

namespace ui {

class OverlayView : public View {
public:
    using View::View;
    ~OverlayView() override;
};

}  // namespace ui
