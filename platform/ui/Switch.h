// An on/off switch: a tap toggles it, a drag slides the knob and the side it
// is let go on decides. Either sends ValueChanged when the value changed;
// setOn() from the program sends nothing.
#pragma once

#include <memory>
#include <optional>

#include "ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    // The switch has its fixed size; the frame's origin is kept.
    explicit Switch(const Rect& frame = {});
    ~Switch() override;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The track's colour while on (none: green).
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color);

    // ---- View / Control ----
    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override { return Size(kWidth, kHeight); }
    void layoutSubviews() override;
    std::string describe() const override;
    bool beginTracking(Point location, const Touch& touch) override;
    bool continueTracking(Point location, const Touch& touch) override;
    void endTracking(Point location, const Touch& touch) override;
    void cancelTracking() override;
    bool isAccessibilityElement() const override { return true; }
    uint64_t accessibilityTraits() const override { return Control::accessibilityTraits() | TraitButton; }

protected:
    void stateDidChange() override;

private:
    void applyLook(bool animated, double knobFraction);
    double knobX(double fraction) const;

    bool on_ = false;
    std::optional<Color> onTint_;
    std::shared_ptr<View> knob_;
    double startX_ = 0;
    bool dragged_ = false;
    double dragFraction_ = 0;
};

}  // namespace ui
