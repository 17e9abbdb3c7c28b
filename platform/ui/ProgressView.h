// A progress bar: a thin rounded track filled from the left up to the
// progress (0 to 1).
#pragma once

#include <optional>

#include "ui/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    static constexpr double kHeight = 4;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default, const Rect& frame = {});
    ~ProgressView() override;

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    double progress() const { return progress_; }
    // Limited to 0..1; animated moves the fill there over 0.25 s.
    void setProgress(double progress, bool animated = false);
    std::optional<Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> c);
    std::optional<Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> c);

    // ---- View ----
    Size sizeThatFits(Size size) const override;
    std::string describe() const override;
    void layoutSubviews() override;

private:
    void place(bool animated);

    ProgressViewStyle style_;
    double progress_ = 0;
    std::optional<Color> progressTint_;
    std::optional<Color> trackTint_;
    std::shared_ptr<View> fill_;
};

}  // namespace ui
