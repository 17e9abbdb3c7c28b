// A slider: a value between a minimum and a maximum (0 and 1 by default)
// chosen by dragging the thumb, or by pressing the track where the thumb
// should go. Continuous sliders send ValueChanged at every move; others once
// when the finger lifts (when the value changed). setValue() sends nothing.
#pragma once

#include <optional>

#include "ui/Control.h"

namespace ui {

class Slider : public Control {
public:
    static constexpr double kHeight = 31;
    static constexpr double kThumbSide = 28;

    explicit Slider(const Rect& frame = {});
    ~Slider() override;

    double value() const { return value_; }
    // Limited to the minimum and the maximum.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    std::optional<Color> minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(std::optional<Color> c);
    std::optional<Color> maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<Color> c);

    // Where the thumb is drawn for a value, in the slider's coordinates.
    Rect thumbRectForValue(double value) const;
    Rect trackRect() const;

    // ---- View / Control ----
    Size sizeThatFits(Size size) const override;
    std::string describe() const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    bool beginTracking(Point location, const Touch& touch) override;
    bool continueTracking(Point location, const Touch& touch) override;
    void endTracking(Point location, const Touch& touch) override;
    bool isInsideForTracking(Point) const override { return true; }
    // Taps, and drags mostly along the track (a vertical drag is left to the superviews).
    bool ownsGesture(const GestureRecognizer& recognizer) const override;
    bool isAccessibilityElement() const override { return true; }

private:
    double valueAt(double x) const;
    void moveTo(double x);

    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    bool continuous_ = true;
    std::optional<Color> minTint_;
    std::optional<Color> maxTint_;
    double grabOffset_ = 0;
    double startValue_ = 0;
};

}  // namespace ui
