// A spinner: twelve spokes turning while it animates. Large white (37 points),
// white and grey (20 points) looks; the spokes scale with the view's size, so
// any frame (or a scale transform) gives a smaller or larger spinner. By
// default a stopped spinner hides itself.
#pragma once

#include <optional>

#include "core/MainQueue.h"
#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    // A spinner of the style in the given frame (drawn to the frame's size).
    ActivityIndicatorView(ActivityIndicatorStyle style, const Rect& frame);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle activityIndicatorViewStyle() const { return style_; }
    // Changes the look and resizes to the style's size.
    void setActivityIndicatorViewStyle(ActivityIndicatorStyle style);
    // The spokes' colour (none: the style's white or grey).
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> c);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn darkest (0-11); moves 12 times a second while animating.
    int step() const { return step_; }

    // The style's size: 37 × 37 for the large one, 20 × 20 otherwise.
    static Size sizeForStyle(ActivityIndicatorStyle style);

    // ---- View ----
    Size sizeThatFits(Size size) const override { return sizeForStyle(style_); }
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void didMoveToWindow() override;

private:
    void updateTimer();

    ActivityIndicatorStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    core::ScopedTimer timer_;
};

}  // namespace ui
