/*
 * Answers questions about the device from the values stored by configure. Until configure has run,
 * kind and scale come from the key window, and with no window they fall back to a phone at scale
 * 1.
 */
#include "ui/Device.h"

#include <sys/utsname.h>

#include "ui/Application.h"

namespace ui {

namespace {
struct DeviceFacts {
    bool configured = false;
    DeviceKind kind = DeviceKind::Phone;
    double scale = 1.0;
};
// The function-local static is built on first use, so configure can be called at any point of
// start-up.
DeviceFacts& facts() {
    static DeviceFacts f;
    return f;
}
}  // namespace

void Device::configure(DeviceKind kind, double scale) {
    facts().configured = true;
    facts().kind = kind;
    // Zero, negative and NaN scales all become 1, since NaN > 0 is false.
    facts().scale = scale > 0 ? scale : 1.0;
}

DeviceKind Device::kind() {
    if (facts().configured) return facts().kind;
    if (Window* w = Application::shared().keyWindow()) return w->deviceKind();
    return DeviceKind::Phone;
}

std::string Device::model() { return kind() == DeviceKind::Tablet ? "iPad" : "iPhone"; }

std::string Device::machine() {
    struct utsname u {};
    if (uname(&u) != 0) return "unknown";
    return u.machine;
}

std::string Device::systemName() { return "iPhone OS"; }

std::string Device::systemVersion() { return "6.1"; }

int Device::systemMajorVersion() { return 6; }

Size Device::screenSize() { return deviceScreenSize(kind()); }

double Device::screenScale() {
    if (facts().configured) return facts().scale;
    if (Window* w = Application::shared().keyWindow()) return w->scale();
    return 1.0;
}

int Device::orientation() {
    // configure stores no orientation, so this follows the window at every call.
    if (Window* w = Application::shared().keyWindow()) return w->orientation();
    return 1;
}

}  // namespace ui
