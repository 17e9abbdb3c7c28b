// Facts about the "device": taken from the window the program was started
// with (phone, tall phone or tablet), the machine from uname, and the system
// version reported is the newest the program knows.
#pragma once

#include <string>

#include "graphics/Geometry.h"
#include "ui/Window.h"

namespace ui {

class Device {
public:
    // Set once at start by the backend (the headless screen sets it too).
    static void configure(DeviceKind kind, double scale);

    static DeviceKind kind();
    static bool isTablet() { return kind() == DeviceKind::Tablet; }
    static bool isTallPhone() { return kind() == DeviceKind::TallPhone; }
    // "iPad" for a tablet, "iPhone" otherwise (what the screens compare).
    static std::string model();
    static std::string localizedModel() { return model(); }
    // The hardware name from uname (e.g. "x86_64").
    static std::string machine();
    static std::string systemName();     // "iPhone OS"
    static std::string systemVersion();  // "6.1"
    static int systemMajorVersion();
    // The portrait screen size in points and the pixels per point.
    static Size screenSize();
    static double screenScale();
    // The key window's orientation (1 when there is none).
    static int orientation();
};

}  // namespace ui
