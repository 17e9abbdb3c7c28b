// The toolkit's free functions: collections that do not own their members,
// orientation and screen-frame arithmetic for a phone or tablet held either
// way, keyboard detection and heights, the toolkit's own localised texts and
// short error descriptions. The network activity count and the "bundle://"
// and "documents://" addresses belong to the loading layer and come with this
// header (toolkit/loading/KXNetworkActivity.h, KXResourceURL.h).
//
// Orientation numbers are the platform's: 0 unknown, 1 portrait, 2 portrait
// upside down, 3 and 4 the two landscapes (5 and 6, face up and down, only as
// device orientations). "Portrait" means 1 and 2; every other value counts as
// landscape. Geometry is in points; "round" is to the nearest whole point,
// halves away from zero.
//
// The screen is the key window (phone, tall phone or tablet sized); without
// one, the configured device's portrait screen with a 20-point status strip.
//
// Method exchange (swapping two methods of a platform class at run time) has
// no form here: the toolkit's base classes offer the hooks the navigator needs.
//
// Main thread only, like everything that calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Geometry.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "toolkit/loading/KXResourceURL.h"

namespace core::date {
class Locale;
}

// ---- collections that do not own their members ----------------------------------
//
// Observer and delegate lists hold plain pointers: a member is neither kept
// alive nor released by the list, and removes itself before it dies.

template <class T>
using KXNonRetainingArray = std::vector<T*>;
template <class T, class Key = std::string>
using KXNonRetainingDictionary = std::map<Key, T*>;

// A new, empty list of non-owning pointers; the caller owns the list.
template <class T>
KXNonRetainingArray<T> KXMakeNonRetainingArray() {
    return {};
}
// A new, empty dictionary whose keys are copied and whose values are non-owning pointers.
template <class T, class Key = std::string>
KXNonRetainingDictionary<T, Key> KXMakeNonRetainingDictionary() {
    return {};
}

// ---- keyboard -------------------------------------------------------------------

// Whether some window, the last first, has an on-screen keyboard (a
// KXOnScreenKeyboard, UIViewKXCategory.h) as a direct subview.
bool KXIsKeyboardVisible();

// ---- orientation ----------------------------------------------------------------

// The device's orientation; 1 (portrait) when it reports 0.
int KXCurrentDeviceOrientation();
// The status strip's orientation; when that is 0, the interface orientation
// that the fallback gives (the navigator's visible screen), else 1.
int KXCurrentInterfaceOrientation();
// The navigator installs the fallback of KXCurrentInterfaceOrientation: the
// orientation of its visible view controller. An empty function removes it.
void KXSetInterfaceOrientationFallback(std::function<int()> fallback);
// Whether a fallback is installed.
bool KXHasInterfaceOrientationFallback();
// Yes for 1, 3 and 4; no for 0, 2 and every value above 4.
bool KXOrientationIsSupported(int orientation);
// 2 → −π; 3 → π/2; 4 → 3π/2; any other value → identity.
gfx::AffineTransform KXRotationForOrientation(int orientation);

// ---- frames ---------------------------------------------------------------------

// The screen's bounds with width and height exchanged in the interface orientations 3 and 4.
gfx::Rect KXOrientedScreenBounds();
// The application frame (the screen less the status strip), as the window is
// turned now.
gfx::Rect KXApplicationFrame();
// (0, 0, round(w), round(h − bar)) of the application frame's size, bar 44 in
// portrait and 33 otherwise.
gfx::Rect KXFrameBelowNavigationBar();
// The same with bar 88 in portrait, 66 otherwise (navigation bar and toolbar).
gfx::Rect KXFrameBetweenBars();
// KXShrinkRect(KXFrameBelowNavigationBar(), 0, KXKeyboardHeightIn(interface orientation)).
gfx::Rect KXFrameAboveKeyboard();
// (round(x), round(y), round(width − dx), round(height − dy)).
gfx::Rect KXShrinkRect(const gfx::Rect& rect, double dx, double dy);
// (round(x + left), round(y + top), round(width − (left + right)), round(height − (top + bottom))).
gfx::Rect KXInsetRect(const gfx::Rect& rect, const gfx::EdgeInsets& insets);

// ---- bar and keyboard heights -------------------------------------------------

// 44 in portrait, 33 otherwise, plus the status strip's thickness (0 while hidden).
double KXStatusAndNavigationBarHeight();
// 44 in portrait, 33 otherwise.
double KXCurrentBarHeight();
// KXKeyboardHeightIn(the interface orientation).
double KXCurrentKeyboardHeight();
// Portrait 216 (phone) or 264 (tablet); otherwise 160 (phone) or 352 (tablet).
// A tablet when the setting "IsOniPad" is on.
double KXKeyboardHeightIn(int orientation);

// ---- texts ----------------------------------------------------------------------

// The toolkit table's translation of the key; the key itself when there is none.
std::string KXToolkitLocalizedString(std::string_view key);
// The name of the locale made from the first entry of the setting
// "AppleLanguages" ("de-DE" becomes "de_DE"); empty when that array is empty
// or absent (the current locale is then meant).
std::string KXPreferredLocaleName();
// That locale (the environment's current locale when no language is set).
std::shared_ptr<const core::date::Locale> KXPreferredLocale();
// The integer with "," as grouping separator, whatever the locale: 12345 → "12,345".
std::string KXFormatIntegerWithGrouping(int64_t value);
// A short localised text for an error: in the network domain, −1001 →
// "Connection Timed Out", −1009 → "No Internet Connection", any other code →
// "Connection Error"; any other domain → "Error".
std::string KXErrorDescription(const core::Error& error);
