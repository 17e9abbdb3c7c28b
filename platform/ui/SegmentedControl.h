// A segmented control: a row of segments (titles or images), one of them
// selected or none (kNoSegment). A tap on another enabled segment selects it
// and sends ValueChanged; a momentary control only flashes the tapped segment
// and reports it as selected while its actions run. Setting the selection
// from the program sends nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2 };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(const std::vector<std::string>& titles = {}, const Rect& frame = {});
    ~SegmentedControl() override;

    size_t numberOfSegments() const { return segments_.size(); }
    // Inserts at `index` (past the end: at the end); the selection keeps its segment.
    void insertSegment(const std::string& title, size_t index);
    void insertSegment(const gfx::Image& image, size_t index);
    void removeSegment(size_t index);
    void removeAllSegments();
    std::string titleForSegment(size_t index) const;
    void setTitle(const std::string& title, size_t index);
    gfx::Image imageForSegment(size_t index) const;
    void setImage(const gfx::Image& image, size_t index);
    bool isEnabledForSegment(size_t index) const;
    void setEnabled(bool enabled, size_t index);
    using Control::setEnabled;
    // 0: share the width with the other automatic segments.
    double widthForSegment(size_t index) const;
    void setWidth(double width, size_t index);

    // kNoSegment when none is selected.
    int selectedSegmentIndex() const { return selected_; }
    // Out-of-range values select none.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle style);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);

    // The segment's rectangle in the control (empty for a bad index).
    Rect rectForSegment(size_t index) const;
    // The segment under a point (kNoSegment when none).
    int segmentAt(Point p) const;

    // ---- View / Control ----
    Size sizeThatFits(Size size) const override;
    std::string describe() const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    bool beginTracking(Point location, const Touch& touch) override;
    bool continueTracking(Point location, const Touch& touch) override;
    void endTracking(Point location, const Touch& touch) override;
    void cancelTracking() override;

private:
    struct Segment {
        std::string title;
        gfx::Image image;
        bool enabled = true;
        double width = 0;
    };
    std::vector<double> segmentWidths() const;
    double naturalWidth(const Segment& s) const;

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    int pressed_ = kNoSegment;
    bool momentary_ = false;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    std::optional<Color> tint_;
};

}  // namespace ui
