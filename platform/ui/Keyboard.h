// Keyboard notices. Screens observe these names (the platform's own) to lay
// themselves out around an on-screen keyboard. On the desktop the keyboard is
// a real one and covers nothing, so they are posted only when a window has its
// on-screen keyboard switched on (Window::setOnScreenKeyboardEnabled), as
// tests of such screens do.
//
// Object: the window. User info: the keyboard's frame before and after, in
// window coordinates ([x, y, w, h]); its bounds ([0, 0, w, h]); its centre
// before and after ([x, y]); the animation's duration in seconds.
#pragma once

#include "ui/Window.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";

inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";
inline constexpr const char* kKeyboardCenterBeginUserInfoKey = "UIKeyboardCenterBeginUserInfoKey";
inline constexpr const char* kKeyboardCenterEndUserInfoKey = "UIKeyboardCenterEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// The on-screen keyboard's height: 216 points on an upright phone, 162 on its
// side; 264 and 352 on a tablet.
double onScreenKeyboardHeight(DeviceKind kind, int orientation);

}  // namespace ui
