/*
 * Answers the toolkit's questions about orientation, frames, bar and keyboard heights, language
 * and error texts. Most of the geometry hangs on KXCurrentInterfaceOrientation, which asks the
 * status strip first and then an installable fallback, the one piece of state kept here. The frame
 * functions build on each other: the application frame loses its bars in frameLessBars, and
 * KXFrameAboveKeyboard takes the keyboard off that result. Sizes are computed anew on each call,
 * so a caller has to ask again after a rotation.
 */
#include "toolkit/style/KXGlobal.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/DateFormat.h"
#include "core/Localization.h"
#include "core/NumberFormat.h"
#include "core/Settings.h"
#include "net/Http.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/Window.h"

namespace {

double globalRound(double v) { return gfx::roundHalfAway(v); }

bool isPortrait(int orientation) { return orientation == 1 || orientation == 2; }

// Handed out by reference so that the setter and the readers share one function object, which is
// built empty on first use.
std::function<int()>& orientationFallback() {
    static std::function<int()> fallback;
    return fallback;
}


}  // namespace

// ------------------------------------------------------------------------ keyboard

bool KXIsKeyboardVisible() {
    std::vector<ui::Window*> windows = ui::Window::allWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        for (const ui::ViewPtr& sub : (*it)->subviews()) {
            // Subclasses of the keyboard match too. Only presence is tested, so a keyboard that is
            // hidden but still attached counts as visible.
            if (dynamic_cast<KXOnScreenKeyboard*>(sub.get())) return true;
        }
    }
    return false;
}

// --------------------------------------------------------------------- orientation

int KXCurrentDeviceOrientation() {
    int o = ui::Device::orientation();
    // Only 0 is replaced; 5 and 6 pass through, and isPortrait would count them as landscape.
    return o == 0 ? 1 : o;
}

int KXCurrentInterfaceOrientation() {
    int o = ui::Application::shared().statusBarOrientation();
    if (o != 0) return o;
    // The fallback's answer is returned unchanged, without a check of its range.
    if (const auto& fallback = orientationFallback()) return fallback();
    return 1;
}

void KXSetInterfaceOrientationFallback(std::function<int()> fallback) { orientationFallback() = std::move(fallback); }

bool KXHasInterfaceOrientationFallback() { return static_cast<bool>(orientationFallback()); }

bool KXOrientationIsSupported(int orientation) { return orientation == 1 || orientation == 3 || orientation == 4; }

gfx::AffineTransform KXRotationForOrientation(int orientation) {
    switch (orientation) {
        case 2: return gfx::AffineTransform::rotation(-M_PI);
        case 3: return gfx::AffineTransform::rotation(M_PI / 2);
        // Three quarters of a turn, which ends in the same position as −π/2.
        case 4: return gfx::AffineTransform::rotation(M_PI * 1.5);
        default: return gfx::AffineTransform::identity();
    }
}

// -------------------------------------------------------------------------- frames

gfx::Rect KXOrientedScreenBounds() {
    gfx::Size s = ui::Device::screenSize();
    if (ui::Window* w = ui::Application::shared().keyWindow()) {
        // The window is the screen; its portrait size is its bounds as held upright.
        gfx::Size b = w->bounds().size;
        // Brought back to portrait first, because the exchange below assumes an upright size. A
        // turned window of 480 by 320 becomes 320 by 480 here and 480 by 320 again for orientation
        // 3; without this step it would end up upright.
        s = ui::isLandscape(w->orientation()) ? gfx::Size(b.height, b.width) : b;
    }
    int o = KXCurrentInterfaceOrientation();
    if (o == 3 || o == 4) std::swap(s.width, s.height);
    return gfx::Rect(0, 0, s.width, s.height);
}

gfx::Rect KXApplicationFrame() {
    if (ui::Window* w = ui::Application::shared().keyWindow()) return w->applicationFrame();
    gfx::Rect screen = KXOrientedScreenBounds();
    double strip = ui::StatusBar::kHeight;
    // The clamp keeps the height from going negative on a screen shorter than the strip.
    return gfx::Rect(0, strip, screen.width(), std::max(0.0, screen.height() - strip));
}

namespace {
// The application frame's origin is dropped, so the result suits a view placed inside a container
// that starts below the strip. An application frame of 320 by 460 in portrait gives 320 by 416
// with one bar and 320 by 372 with two. The height is not clamped.
gfx::Rect frameLessBars(double portraitBars, double landscapeBars) {
    gfx::Rect app = KXApplicationFrame();
    double bar = isPortrait(KXCurrentInterfaceOrientation()) ? portraitBars : landscapeBars;
    return gfx::Rect(0, 0, globalRound(app.width()), globalRound(app.height() - bar));
}
}  // namespace

gfx::Rect KXFrameBelowNavigationBar() { return frameLessBars(44, 33); }

gfx::Rect KXFrameBetweenBars() { return frameLessBars(88, 66); }

gfx::Rect KXFrameAboveKeyboard() {
    // On a phone in portrait, 416 below the navigation bar leaves 200 above the keyboard.
    return KXShrinkRect(KXFrameBelowNavigationBar(), 0, KXKeyboardHeightIn(KXCurrentInterfaceOrientation()));
}

gfx::Rect KXShrinkRect(const gfx::Rect& rect, double dx, double dy) {
    // Each value is rounded on its own, so the far edge can move: x 0.5 and width 10.5 become 1
    // and 11, which puts the right edge at 12 instead of 11.
    return gfx::Rect(globalRound(rect.x()), globalRound(rect.y()), globalRound(rect.width() - dx), globalRound(rect.height() - dy));
}

gfx::Rect KXInsetRect(const gfx::Rect& rect, const gfx::EdgeInsets& insets) {
    return gfx::Rect(globalRound(rect.x() + insets.left), globalRound(rect.y() + insets.top),
                     globalRound(rect.width() - (insets.left + insets.right)),
                     globalRound(rect.height() - (insets.top + insets.bottom)));
}

// --------------------------------------------------------------------- bar heights

double KXStatusAndNavigationBarHeight() {
    // The strip's frame is in window coordinates here, as wide as the window
    // in every orientation; its thickness is the smaller side (0 while hidden).
    gfx::Rect strip = ui::Application::shared().statusBarFrame();
    double thickness = std::min(strip.width(), strip.height());
    // A strip of 320 by 20 gives 64 in portrait and 53 in landscape.
    return (isPortrait(KXCurrentInterfaceOrientation()) ? 44 : 33) + thickness;
}

double KXCurrentBarHeight() { return isPortrait(KXCurrentInterfaceOrientation()) ? 44 : 33; }

double KXCurrentKeyboardHeight() { return KXKeyboardHeightIn(KXCurrentInterfaceOrientation()); }

// Takes the orientation as an argument, so a caller can ask for one other than the current.
double KXKeyboardHeightIn(int orientation) {
    bool tablet = core::Settings::shared().boolForKey("IsOniPad");
    if (isPortrait(orientation)) return tablet ? 264 : 216;
    return tablet ? 352 : 160;
}

// --------------------------------------------------------------------------- texts

std::string KXToolkitLocalizedString(std::string_view key) { return core::toolkitText(key); }

std::string KXPreferredLocaleName() {
    core::Value languages = core::Settings::shared().arrayForKey("AppleLanguages");
    if (languages.empty()) return {};
    std::string name = languages[0].stringValue();
    // Every hyphen is replaced, not just the first: "zh-Hans-CN" becomes "zh_Hans_CN".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::shared_ptr<const core::date::Locale> KXPreferredLocale() {
    std::string name = KXPreferredLocaleName();
    // An empty name is the sign that no language is set.
    return name.empty() ? core::date::Locale::current() : core::date::Locale::named(name);
}

std::string KXFormatIntegerWithGrouping(int64_t value) { return core::number::grouped(value, "en"); }

std::string KXErrorDescription(const core::Error& error) {
    // The domain is tested before the code, since the same number can mean something else in
    // another domain.
    if (error.domain == net::kErrorDomain) {
        if (error.code == net::kErrorTimedOut) return KXToolkitLocalizedString("Connection Timed Out");
        if (error.code == net::kErrorNotConnected) return KXToolkitLocalizedString("No Internet Connection");
        return KXToolkitLocalizedString("Connection Error");
    }
    return KXToolkitLocalizedString("Error");
}
