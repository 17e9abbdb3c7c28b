// The text field of alerts: a TextField with the alert's look (a white
// rounded box, 15-point text, 30 points high). Return, Escape and Tab go on
// to the alert (the field has no delegate of its own).
#pragma once

#include "ui/TextField.h"

namespace ui {

class AlertTextField : public TextField {
public:
    static constexpr double kHeight = 30;

    explicit AlertTextField(const Rect& frame = {});
    ~AlertTextField() override;

    // The kind of text asked for: e-mail, number pad (digits only) or default;
    // Secure is the same as setSecureTextEntry(true).
    void setKeyboardKind(TextInputKind kind);

    Size sizeThatFits(Size size) const override;
};

}  // namespace ui
