/*
 * Builds wheel scroll events and keeps the position and phase of touches. A touch holds its last
 * two window locations, which update shifts along, and converts them to a view's coordinates when
 * asked.
 */
#include "ui/Event.h"

#include "graphics/Font.h"
#include "ui/View.h"

namespace ui {

double wheelNotchDistance() {
    // The labels' default font (Label) follows the system family.
    return kWheelLinesPerNotch * gfx::Font::system(17).lineHeight();
}

ScrollEvent wheelScroll(gfx::Point windowLocation, double notches, double sideNotches, unsigned modifiers,
                        double timestamp) {
    ScrollEvent e;
    e.windowLocation = windowLocation;
    const double distance = wheelNotchDistance();
    e.lines = notches;
    e.dy = notches * distance;
    e.dx = sideNotches * distance;
    e.modifiers = modifiers;
    e.timestamp = timestamp;
    return e;
}

Touch::Touch(uint64_t identifier, std::shared_ptr<View> view, Window* window, gfx::Point windowLocation,
             double timestamp, int tapCount)
    : id_(identifier),
      tapCount_(tapCount),
      timestamp_(timestamp),
      view_(view),
      window_(window),
      location_(windowLocation),
      previous_(windowLocation) {}

gfx::Point Touch::locationInView(const View* view) const {
    if (!view) return location_;
    return view->convertPointFrom(location_, nullptr);
}

gfx::Point Touch::previousLocationInView(const View* view) const {
    if (!view) return previous_;
    return view->convertPointFrom(previous_, nullptr);
}

void Touch::update(TouchPhase phase, gfx::Point windowLocation, double timestamp) {
    // Must come before location_ is overwritten, or both points would be the same.
    previous_ = location_;
    location_ = windowLocation;
    phase_ = phase;
    timestamp_ = timestamp;
}

TouchList Event::touchesForView(const View* view) const {
    TouchList out;
    for (const auto& t : touches_) {
        // A touch whose view has died answers null, so it no longer matches a live view.
        if (t->view().get() == view) out.push_back(t);
    }
    return out;
}

}  // namespace ui
