/*
 * Supplies the shared table of list sizes, turns it into table, empty-label and empty-picture
 * frames for a given extent, and reads from the settings which device the numbers are chosen for.
 */
#include "shell/ListMetrics.h"

#include <cstdint>

#include "core/Settings.h"

namespace shell {

const ListMetrics& ListMetrics::standard() {
    static const ListMetrics metrics;
    return metrics;
}

// The cast drops any fraction before the integer division, so 481 gives 240.
double ListMetrics::middle(double height) { return double(int64_t(height) / 2); }

ui::Rect ListMetrics::tableFrame(gfx::Size extent, bool portrait, Device device) const {
    const double cut = device == Device::Tablet ? tableCutTablet(portrait) : tableCutPhone(portrait);
    return ui::Rect(0, 0, extent.width, extent.height - cut);
}

ui::Rect ListMetrics::emptyLabelFrame(gfx::Size extent, bool portrait) const {
    return ui::Rect(emptyLabelInset, middle(extent.height) + emptyLabelTop(portrait),
                    extent.width - 2 * emptyLabelInset, emptyLabelHeight);
}

// The cast keeps the left edge on a whole point: a picture 101 wide in 320 gives 109.5, so 109.
ui::Rect ListMetrics::emptyPictureFrame(gfx::Size extent, bool portrait, gfx::Size picture) const {
    return ui::Rect(double(int64_t((extent.width - picture.width) * 0.5)), middle(extent.height) + emptyPictureTop(portrait),
                    picture.width, picture.height);
}

ListMetrics::Device ListMetrics::currentDevice() {
    core::Settings& settings = core::Settings::shared();
    // Tested first, so the tablet wins when both keys are set.
    if (settings.boolForKey("IsOniPad")) return Device::Tablet;
    if (settings.boolForKey("IsOniPhone5")) return Device::TallPhone;
    return Device::Phone;
}

}  // namespace shell
