// The toolkit's busy indicator: a spinner beside a one-line text, optionally
// with a progress bar, inside a box whose look comes from the global style
// sheet. Seven looks, fixed at creation:
//
//   0 clear, small white spinner, white text          — the whole view
//   1 clear, small grey spinner, table activity colour — the whole view
//   2 black at 0.8, large white spinner, white text    — the whole view
//   3 "blackBezel" box, large white spinner            — fitted, in the middle
//   4 "blackBanner" box, small white spinner, banner font — the whole view
//   5 "whiteBezel" box, small grey spinner             — fitted, in the middle
//   6 white, small grey spinner, table activity colour — the whole view
//
// Any other style: no spinner, no box style, the label's own font and colour.
// A fitted box (3, 5) is the content plus 15 points of padding on each side,
// never wider than the screen less 20; the others fill the view with a
// padding of 8. The spinner is never taller than the text line.
//
// The progress bar appears with the first setProgress. With smoothesProgress
// on, the bar climbs towards the value by 0.01 every 0.01 s and never moves
// down; a lower value stops the climb at the next tick.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/MainQueue.h"
#include "graphics/Font.h"
#include "ui/View.h"

class KXView;

namespace ui {
class ActivityIndicatorView;
class Label;
class ProgressView;
}  // namespace ui

class KXActivityLabel : public ui::View {
public:
    KXActivityLabel(const gfx::Rect& frame, int style, const std::optional<std::string>& text = std::nullopt);
    // A zero frame.
    explicit KXActivityLabel(int style);
    // Style 6.
    explicit KXActivityLabel(const gfx::Rect& frame = {});
    ~KXActivityLabel() override;

    int style() const { return style_; }
    const std::string& text() const;
    void setText(const std::string& text);
    const gfx::Font& font() const;
    void setFont(const gfx::Font& font);
    // The spinner's animation (always off without a spinner).
    bool isAnimating() const;
    void setIsAnimating(bool animating);
    float progress() const { return progress_; }
    void setProgress(float progress);
    bool smoothesProgress() const { return smoothesProgress_; }
    void setSmoothesProgress(bool on) { smoothesProgress_ = on; }
    // Whether the smoothing timer runs.
    bool isSmoothing() const { return smoothTimer_.isActive(); }

    // The parts, for tests and for screens that restyle them.
    KXView& bezelView() const { return *bezel_; }
    ui::Label& label() const { return *label_; }
    // Null for a style without a spinner.
    ui::ActivityIndicatorView* activityIndicator() const { return spinner_.get(); }
    // Null before the first setProgress.
    ui::ProgressView* progressView() const { return progressView_.get(); }

    // ---- View ----
    // The given width; the text's line height + 30 (styles 3 and 5) or + 16,
    // + the bar's height + 6 with a bar.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    std::string describe() const override;

private:
    void smoothTick();

    int style_;
    std::shared_ptr<KXView> bezel_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::ProgressView> progressView_;
    float progress_ = 0;
    bool smoothesProgress_ = false;
    core::ScopedTimer smoothTimer_;
};
