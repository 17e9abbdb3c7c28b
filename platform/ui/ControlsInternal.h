// Private to platform/ui: vector glyphs of buttons and bar items, the panel
// button shared by alerts and action sheets, and the overlay plumbing shared
// by alerts, sheets and popovers.
#pragma once

#include <functional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Control.h"

namespace gfx {
class Context;
}

namespace ui {

class Window;

namespace glyph {

enum class Kind {
    Info,
    ContactAdd,
    Add,
    Refresh,
    Stop,
    Action,
    Compose,
    Reply,
    Play,
    Pause,
    Rewind,
    FastForward,
    Trash,
    Search,
    Camera,
    Bookmarks,
    Organize,
    Undo,
    Redo,
    BackChevron,
};

// Draws the glyph inside `rect` (kept square, centred) in `color`.
void draw(gfx::Context& ctx, Kind kind, const Rect& rect, Color color);
// The glyph as an image of `size` points at `scale`.
gfx::Image image(Kind kind, Size size, Color color, double scale);

}  // namespace glyph

// A full-width button of an alert or action sheet: a title, a highlight
// while pressed, a hairline above it unless told otherwise.
class PanelButton : public Control {
public:
    PanelButton(std::string title, gfx::Font font, Color ink);
    const std::string& title() const { return title_; }
    void setInk(Color ink);
    void setFont(const gfx::Font& font);
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override { return title_; }
    uint64_t accessibilityTraits() const override { return Control::accessibilityTraits() | TraitButton; }
    std::string describe() const override { return View::describe() + " " + describeQuoted(title_) + describeStates(); }

private:
    std::string title_;
    gfx::Font font_;
    Color ink_;
};

// The arrow keys in an alert or a sheet: the chosen button moves `step`
// places (wrapping) among the `count` buttons that have a view (`viewAt`);
// with none chosen yet (`chosen` -1) the choice starts at `first`, or the
// nearest button with a view from there in the direction of `step`. The
// choice shows highlighted, the previous one no longer. Answers the new
// choice (-1 when no button has a view).
int moveButtonChoice(int count, int chosen, int first, int step, const std::function<View*(int)>& viewAt);

// A hairline view (a thin filled strip).
ViewPtr makeHairline(const Rect& frame, Color color);

// The panel of a popover: a rounded white box with an arrow pointing at its
// anchor. Its frame covers the arrow too; content goes in contentRect().
class PopoverPanel : public View {
public:
    static constexpr double kArrowHeight = 13;
    static constexpr double kArrowBase = 26;
    static constexpr double kRadius = 12;
    PopoverPanel();
    // The arrow's direction (a PopoverArrowDirection bit, 0 for none) and the
    // tip's position along the side, in the panel's coordinates.
    void setArrow(unsigned direction, Point tip);
    unsigned arrowDirection() const { return arrow_; }
    Rect contentRect() const;
    // Holds the content, clipped to the rounded box.
    View& contentView() const { return *content_; }
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;

private:
    unsigned arrow_ = 0;
    Point tip_;
    std::shared_ptr<View> content_;
};

namespace popover {

struct Placement {
    Rect frame;          // the panel's frame, the arrow included
    unsigned arrow = 0;  // the direction chosen (0: none)
    Point tip;           // the arrow's tip in the panel's coordinates
};
// Places a panel of `content` size next to `anchor` within `area` using the
// first allowed direction where it fits (up, down, left, right), else the
// roomiest one with the panel shrunk; `arrows` 0 centres it without an arrow.
Placement place(const Rect& anchor, Size content, unsigned arrows, const Rect& area);

}  // namespace popover

namespace overlay {

// Where an overlay goes: the view's window when it has one, else the view.
View* hostFor(View* view);
// Adds an overlay on top of `host`, covering its bounds.
void install(View& host, const ViewPtr& overlay);
// Inserts a presented controller's view below the overlays of `window`.
void insertBelowOverlays(View& host, const ViewPtr& view);
// Whether the view is an alert, a sheet or a popover overlay.
bool isOverlay(const View* view);

}  // namespace overlay

}  // namespace ui
