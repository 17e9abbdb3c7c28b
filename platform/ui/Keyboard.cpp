/*
 * Decides when a window's on-screen keyboard comes up or goes down, and tells screens so through
 * the notification centre. The state is one flag, keyboardShown_: updateKeyboard sets it and
 * keyboardFrame reads it, and both take their height from onScreenKeyboardHeight.
 */
#include "ui/Keyboard.h"

#include "core/Notifications.h"
#include "core/Value.h"

namespace ui {

namespace {

constexpr double kKeyboardAnimationDuration = 0.25;

core::Value rectInfo(const Rect& r) {
    return core::Value(std::vector<core::Value>{r.x(), r.y(), r.width(), r.height()});
}

core::Value pointInfo(Point p) { return core::Value(std::vector<core::Value>{p.x, p.y}); }

}  // namespace

double onScreenKeyboardHeight(DeviceKind kind, int orientation) {
    bool landscape = isLandscape(orientation);
    if (kind == DeviceKind::Tablet) return landscape ? 352 : 264;
    return landscape ? 162 : 216;
}

void Window::setOnScreenKeyboardEnabled(bool on) { keyboardEnabled_ = on; }

Rect Window::keyboardFrame() const {
    if (!keyboardShown_) return Rect();
    Rect b = bounds();
    double h = onScreenKeyboardHeight(kind_, orientation_);
    return Rect(0, b.height() - h, b.width(), h);
}

// Posts only when the wanted state differs from the shown one, so moving the focus between two
// text fields sends nothing. On an upright phone window of 320 x 480, showing goes from (0, 480,
// 320, 216) to (0, 264, 320, 216); hiding swaps the two.
void Window::updateKeyboard() {
    bool want = keyboardEnabled_ && firstResponder_ && firstResponder_->wantsTextInput();
    if (want == keyboardShown_) return;
    Rect b = bounds();
    double h = onScreenKeyboardHeight(kind_, orientation_);
    Rect up(0, b.height() - h, b.width(), h);
    Rect down(0, b.height(), b.width(), h);
    Rect begin = want ? down : up, end = want ? up : down;
    // Set before the notices go out, so that code they run finds keyboardFrame already in the new
    // state.
    keyboardShown_ = want;
    core::Value info = core::Value::dict();
    info.set(kKeyboardFrameBeginUserInfoKey, rectInfo(begin));
    info.set(kKeyboardFrameEndUserInfoKey, rectInfo(end));
    info.set(kKeyboardBoundsUserInfoKey, rectInfo(Rect(0, 0, b.width(), h)));
    info.set(kKeyboardCenterBeginUserInfoKey, pointInfo(Point(begin.midX(), begin.midY())));
    info.set(kKeyboardCenterEndUserInfoKey, pointInfo(Point(end.midX(), end.midY())));
    info.set(kKeyboardAnimationDurationUserInfoKey, kKeyboardAnimationDuration);
    auto& nc = core::NotificationCenter::shared();
    nc.post(want ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, this, info);
    nc.post(want ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, this, info);
}

}  // namespace ui
