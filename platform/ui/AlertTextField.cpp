/*
 * Configures a TextField for use in an alert and maps each kind of input to a keyboard type or to
 * secure entry.
 */
#include "ui/AlertTextField.h"

namespace ui {

AlertTextField::AlertTextField(const Rect& frame) : TextField(frame) {
    setFont(gfx::Font::system(15));
    setTextColor(Color::hex(0x111111));
    setBorderStyle(TextBorderStyle::RoundedRect);
    setAutocorrectionType(AutocorrectionType::No);
    setAutocapitalizationType(AutocapitalizationType::None);
}

AlertTextField::~AlertTextField() = default;

// Secure leaves the keyboard type as it was; the other kinds leave secure entry as it was.
void AlertTextField::setKeyboardKind(TextInputKind kind) {
    switch (kind) {
        case TextInputKind::Secure: setSecureTextEntry(true); break;
        case TextInputKind::NumberPad: setKeyboardType(KeyboardType::NumberPad); break;
        case TextInputKind::Email: setKeyboardType(KeyboardType::EmailAddress); break;
        case TextInputKind::Default: setKeyboardType(KeyboardType::Default); break;
    }
}

// A positive width is kept; otherwise it is 238, the alert's panel width of 270 less 32.
Size AlertTextField::sizeThatFits(Size size) const { return Size(size.width > 0 ? size.width : 238, kHeight); }

}  // namespace ui
