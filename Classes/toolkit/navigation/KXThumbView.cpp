/*
 * Sets the look once, at construction; clipping keeps whatever is drawn inside the thumbnail's
 * bounds.
 */
#include "toolkit/navigation/KXThumbView.h"

#include "toolkit/style/KXGlobalSheet.h"

KXThumbView::KXThumbView(const ui::Rect& frame) : KXTButton(frame) {
    setBackgroundColor(KXGlobalDefaultSheet()->thumbnailBackgroundColor());
    setClipsToBounds(true);
    setStylesWithSelector("thumbView:");
}

KXThumbView::~KXThumbView() = default;
