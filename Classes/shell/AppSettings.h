// The settings the shell owns: the device facts written at every launch, the
// table of defaults written at the first activation (all on a first run, the
// missing ones later), the carrying over of an older installation's keys, the
// one-time corrections, the process-wide display globals derived from the
// settings, the user agent, and the reset of all settings.
#pragma once

#include <string>

#include "core/Value.h"

namespace core {
class Settings;
}

namespace shell {

// What the program knows of the device it runs as.
struct DeviceInfo {
    bool tablet = false;
    bool tallPhone = false;
    std::string model = "iPhone";  // "iPad" for a tablet window
    std::string machine;           // the hardware identifier (uname's machine)
    std::string systemName = "Linux";
    std::string systemVersion = "6.1";  // the newest system the program knows
    std::string displayName = "Zubrik";
    std::string version = "1.0";
    int orientation = 1;

    // From the window the program was started with.
    static DeviceInfo current(bool tablet, bool tallPhone, int orientation);
    int systemMajor() const;
};

// Process-wide values derived from the settings; other parts read them on
// every draw. Changed on the main thread only.
struct DisplayGlobals {
    bool hideAvatars = false;
    bool hideQuoteImages = false;
    bool threadLayout = false;
    double postFontSize = 14;
    double postFontSizeCopy = 14;
    double postFontSizePlusOne = 15;
    bool landscape = false;
    bool bbcode = true;
    bool smilies = true;
    bool animatedAvatars = false;
    bool english = false;
    std::string userAgent;
    // Layout metrics, set once per process.
    int screenWidth = 320;
    int screenHeight = 480;
    int bannerMaxHeight = 50;
    int bannerMaxWidth = 300;
    int maxPostHeight = 1960;
    int maxPostHeightLimit = 2000;
    bool portrait = true;
};
DisplayGlobals& displayGlobals();

// The device facts (every launch), in their fixed order.
void writeDeviceFacts(core::Settings& settings, const DeviceInfo& device);
// Layout metrics for the device (first activation, before the analytics).
void setDeviceLayoutMetrics(const DeviceInfo& device);
// The whole first-activation sequence: defaults, migration, signature,
// display globals, one-time corrections, image quality, user agent.
void applySettingsDefaults(core::Settings& settings, const DeviceInfo& device);
// Writes every resettable default over the user's choices (the user's
// signature text survives) and forgets the remembered sub-tabs.
void resetAllSettings(core::Settings& settings, const DeviceInfo& device);

// The post font size for a stored FontSize index.
double postFontSizeFor(int64_t index);
// The display globals' post font sizes (the size, its copy, the size plus 1)
// from the stored FontSize.
void applyPostFontSize(const core::Settings& settings);
// The thread-layout flag for a stored layout: off for 0, on for any other.
bool threadLayoutFlagFor(int64_t layout);
// Writes userAgentstring from userAgentType and answers the stored value.
std::string applyUserAgent(core::Settings& settings, const DeviceInfo& device);

}  // namespace shell
