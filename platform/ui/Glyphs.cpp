// Vector glyphs for the system buttons and bar items, drawn with simple
// strokes so that they look alike at any size.
#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/ControlsInternal.h"
#include "ui/Overlay.h"
#include "ui/Window.h"

namespace ui {

OverlayView::~OverlayView() = default;

ModalLayer::~ModalLayer() = default;

namespace glyph {

namespace {

// Strokes one segment with whatever colour, width and cap the context holds at that moment, so
// callers set these first. beginPath drops the points of any earlier path, which would otherwise
// be stroked a second time.
void line(gfx::Context& c, double x0, double y0, double x1, double y1) {
    c.beginPath();
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
    c.strokePath();
}

// Draws an open head as one path, barb to tip to barb, so that the line join rounds the tip.
// `angle` is the direction the arrow points in; each barb lies 2.5 rad (about 143°) away from it
// and so runs backwards. For an upward arrow, -π/2, the barbs end near (±0.6, +0.8) times `len`
// from the tip, which is below it where y grows downwards.
void arrowHead(gfx::Context& c, Point tip, double angle, double len) {
    c.beginPath();
    c.moveTo(tip.x + len * std::cos(angle + 2.5), tip.y + len * std::sin(angle + 2.5));
    c.lineTo(tip.x, tip.y);
    c.lineTo(tip.x + len * std::cos(angle - 2.5), tip.y + len * std::sin(angle - 2.5));
    c.strokePath();
}

}  // namespace

// Draws into the largest square that fits in the middle of `rect`, so a glyph is never stretched:
// a 40×20 rect at the origin gives s = 20 and x = 10. Shapes are given as fractions of that
// square. A kind without a case draws nothing.
void draw(gfx::Context& c, Kind kind, const Rect& rect, Color color) {
    double s = std::min(rect.width(), rect.height());
    if (s <= 0) return;
    double x = rect.x() + (rect.width() - s) / 2, y = rect.y() + (rect.height() - s) / 2;
    // Maps a fraction of the square to context coordinates, with (0, 0) its top left and (1, 1)
    // its bottom right. With s = 20, x = 10 and y = 0, P(0.5, 0.12) is (20, 2.4).
    auto P = [&](double fx, double fy) { return Point(x + fx * s, y + fy * s); };
    // Lives until the function returns, so that the colours, widths, caps and joins set below do
    // not stay behind in the caller's context.
    gfx::ContextSaver saver(c);
    c.setStrokeColor(color);
    c.setFillColor(color);
    // Strokes are 8% of the side but at least 1 unit: a side of 20 gives 1.6, and below 12.5 the
    // minimum takes over.
    c.setLineWidth(std::max(1.0, s * 0.08));
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    // The same basic width again, kept for the kinds that thicken one part of their drawing in
    // proportion to it.
    double w = std::max(1.0, s * 0.08);
    switch (kind) {
        case Kind::Info: {
            c.beginPath();
            c.addEllipse(Rect(P(0.06, 0.06), Size(s * 0.88, s * 0.88)));
            c.strokePath();
            c.fillEllipse(Rect(P(0.44, 0.22), Size(s * 0.12, s * 0.12)));
            // Set only after the ring has been stroked, so that just the stem of the letter gets
            // heavier.
            c.setLineWidth(w * 1.3);
            line(c, P(0.5, 0.44).x, P(0.5, 0.44).y, P(0.5, 0.76).x, P(0.5, 0.76).y);
            break;
        }
        case Kind::ContactAdd:
            c.beginPath();
            c.addEllipse(Rect(P(0.06, 0.06), Size(s * 0.88, s * 0.88)));
            c.strokePath();
            line(c, P(0.5, 0.28).x, P(0.5, 0.28).y, P(0.5, 0.72).x, P(0.5, 0.72).y);
            line(c, P(0.28, 0.5).x, P(0.28, 0.5).y, P(0.72, 0.5).x, P(0.72, 0.5).y);
            break;
        case Kind::Add:
            line(c, P(0.5, 0.12).x, P(0.5, 0.12).y, P(0.5, 0.88).x, P(0.5, 0.88).y);
            line(c, P(0.12, 0.5).x, P(0.12, 0.5).y, P(0.88, 0.5).x, P(0.88, 0.5).y);
            break;
        case Kind::Refresh: {
            Point o = P(0.5, 0.54);
            double r = s * 0.34;
            // The two angles are 2π − 0.75 rad apart, which leaves a gap of about 43° near the top
            // for the arrow head. Adding 2π keeps a1 greater than a0.
            double a0 = -M_PI / 2 + 0.5, a1 = -M_PI / 2 + 2 * M_PI - 0.25;
            c.beginPath();
            c.arc(o.x, o.y, r, a0, a1, true);
            c.strokePath();
            // The head sits on the end point of the arc. It is placed by hand, slightly uneven and
            // pointing right, instead of through arrowHead; its offsets are fractions of s and
            // scale with the ring.
            Point tip(o.x + r * std::cos(a1), o.y + r * std::sin(a1));
            c.beginPath();
            c.moveTo(tip.x - s * 0.02, tip.y - s * 0.16);
            c.lineTo(tip.x + s * 0.12, tip.y);
            c.lineTo(tip.x - s * 0.02, tip.y + s * 0.15);
            c.strokePath();
            break;
        }
        case Kind::Stop:
            line(c, P(0.2, 0.2).x, P(0.2, 0.2).y, P(0.8, 0.8).x, P(0.8, 0.8).y);
            line(c, P(0.8, 0.2).x, P(0.8, 0.2).y, P(0.2, 0.8).x, P(0.2, 0.8).y);
            break;
        case Kind::Action: {
            // An open tray: its top edge is missing between 0.36 and 0.64, and the arrow's shaft
            // comes down through that gap to 0.62.
            c.beginPath();
            c.moveTo(P(0.36, 0.36).x, P(0.36, 0.36).y);
            c.lineTo(P(0.2, 0.36).x, P(0.2, 0.36).y);
            c.lineTo(P(0.2, 0.94).x, P(0.2, 0.94).y);
            c.lineTo(P(0.8, 0.94).x, P(0.8, 0.94).y);
            c.lineTo(P(0.8, 0.36).x, P(0.8, 0.36).y);
            c.lineTo(P(0.64, 0.36).x, P(0.64, 0.36).y);
            c.strokePath();
            line(c, P(0.5, 0.06).x, P(0.5, 0.06).y, P(0.5, 0.62).x, P(0.5, 0.62).y);
            arrowHead(c, P(0.5, 0.06), -M_PI / 2, s * 0.18);
            break;
        }
        case Kind::Compose: {
            c.beginPath();
            c.moveTo(P(0.5, 0.16).x, P(0.5, 0.16).y);
            c.lineTo(P(0.1, 0.16).x, P(0.1, 0.16).y);
            c.lineTo(P(0.1, 0.9).x, P(0.1, 0.9).y);
            c.lineTo(P(0.84, 0.9).x, P(0.84, 0.9).y);
            c.lineTo(P(0.84, 0.5).x, P(0.84, 0.5).y);
            c.strokePath();
            // The pen runs through the corner that the sheet's outline leaves open between (0.5,
            // 0.16) and (0.84, 0.5).
            line(c, P(0.42, 0.58).x, P(0.42, 0.58).y, P(0.88, 0.12).x, P(0.88, 0.12).y);
            break;
        }
        case Kind::Reply: {
            c.beginPath();
            c.moveTo(P(0.12, 0.45).x, P(0.12, 0.45).y);
            c.curveTo(P(0.55, 0.45).x, P(0.55, 0.45).y, P(0.88, 0.5).x, P(0.88, 0.5).y, P(0.88, 0.85).x,
                      P(0.88, 0.85).y);
            c.strokePath();
            // The head shares the curve's starting point and points left, so moving one means
            // moving the other.
            arrowHead(c, P(0.12, 0.45), M_PI, s * 0.22);
            break;
        }
        case Kind::Play:
            c.beginPath();
            c.moveTo(P(0.25, 0.14).x, P(0.25, 0.14).y);
            c.lineTo(P(0.85, 0.5).x, P(0.85, 0.5).y);
            c.lineTo(P(0.25, 0.86).x, P(0.25, 0.86).y);
            c.closePath();
            c.fillPath();
            break;
        case Kind::Pause:
            c.fillRect(Rect(P(0.24, 0.16), Size(s * 0.16, s * 0.68)));
            c.fillRect(Rect(P(0.6, 0.16), Size(s * 0.16, s * 0.68)));
            break;
        case Kind::Rewind:
        case Kind::FastForward: {
            bool ff = kind == Kind::FastForward;
            for (int i = 0; i < 2; ++i) {
                // Each triangle is 0.42 wide, so the two start at 0.08 and 0.50 and touch. The
                // pair ends at 0.92, with equal margins on both sides.
                double x0 = 0.08 + 0.42 * i;
                c.beginPath();
                if (ff) {
                    c.moveTo(P(x0, 0.22).x, P(x0, 0.22).y);
                    c.lineTo(P(x0 + 0.42, 0.5).x, P(x0 + 0.42, 0.5).y);
                    c.lineTo(P(x0, 0.78).x, P(x0, 0.78).y);
                } else {
                    c.moveTo(P(x0 + 0.42, 0.22).x, P(x0 + 0.42, 0.22).y);
                    c.lineTo(P(x0, 0.5).x, P(x0, 0.5).y);
                    c.lineTo(P(x0 + 0.42, 0.78).x, P(x0 + 0.42, 0.78).y);
                }
                c.closePath();
                c.fillPath();
            }
            break;
        }
        case Kind::Trash:
            line(c, P(0.12, 0.22).x, P(0.12, 0.22).y, P(0.88, 0.22).x, P(0.88, 0.22).y);
            c.beginPath();
            c.moveTo(P(0.38, 0.22).x, P(0.38, 0.22).y);
            c.lineTo(P(0.38, 0.1).x, P(0.38, 0.1).y);
            c.lineTo(P(0.62, 0.1).x, P(0.62, 0.1).y);
            c.lineTo(P(0.62, 0.22).x, P(0.62, 0.22).y);
            c.strokePath();
            c.beginPath();
            c.moveTo(P(0.2, 0.22).x, P(0.2, 0.22).y);
            c.lineTo(P(0.26, 0.92).x, P(0.26, 0.92).y);
            c.lineTo(P(0.74, 0.92).x, P(0.74, 0.92).y);
            c.lineTo(P(0.8, 0.22).x, P(0.8, 0.22).y);
            c.strokePath();
            break;
        case Kind::Search:
            c.beginPath();
            c.addEllipse(Rect(P(0.1, 0.1), Size(s * 0.56, s * 0.56)));
            c.strokePath();
            c.setLineWidth(w * 1.4);
            // The lens has its centre at 0.38 and a radius of 0.28, so on the diagonal its rim is
            // near 0.578. The handle starts at 0.6, close enough for its round cap to meet the
            // ring.
            line(c, P(0.6, 0.6).x, P(0.6, 0.6).y, P(0.88, 0.88).x, P(0.88, 0.88).y);
            break;
        case Kind::Camera:
            c.beginPath();
            c.addRoundedRect(Rect(P(0.06, 0.28), Size(s * 0.88, s * 0.6)), s * 0.08);
            c.strokePath();
            // The hump ends at 0.16 + 0.12 = 0.28, exactly on the top edge of the body. The lens
            // below is centred on (0.5, 0.58), the middle of the body.
            c.fillRect(Rect(P(0.36, 0.16), Size(s * 0.28, s * 0.12)));
            c.beginPath();
            c.addEllipse(Rect(P(0.34, 0.42), Size(s * 0.32, s * 0.32)));
            c.strokePath();
            break;
        case Kind::Bookmarks:
            c.beginPath();
            c.moveTo(P(0.24, 0.1).x, P(0.24, 0.1).y);
            c.lineTo(P(0.76, 0.1).x, P(0.76, 0.1).y);
            c.lineTo(P(0.76, 0.9).x, P(0.76, 0.9).y);
            c.lineTo(P(0.5, 0.7).x, P(0.5, 0.7).y);
            c.lineTo(P(0.24, 0.9).x, P(0.24, 0.9).y);
            c.closePath();
            c.strokePath();
            break;
        case Kind::Organize:
            c.beginPath();
            c.moveTo(P(0.08, 0.86).x, P(0.08, 0.86).y);
            c.lineTo(P(0.08, 0.18).x, P(0.08, 0.18).y);
            c.lineTo(P(0.4, 0.18).x, P(0.4, 0.18).y);
            c.lineTo(P(0.48, 0.28).x, P(0.48, 0.28).y);
            c.lineTo(P(0.92, 0.28).x, P(0.92, 0.28).y);
            c.lineTo(P(0.92, 0.86).x, P(0.92, 0.86).y);
            c.closePath();
            c.strokePath();
            break;
        case Kind::Undo:
        case Kind::Redo: {
            bool redo = kind == Kind::Redo;
            double sx = redo ? -1 : 1;
            // Redo is Undo mirrored about the vertical middle: x = 0.14 becomes 0.86. The head's
            // angle is not mirrored by Q, so it is chosen separately below.
            auto Q = [&](double fx, double fy) { return P(redo ? 1 - fx : fx, fy); };
            c.beginPath();
            c.moveTo(Q(0.14, 0.4).x, Q(0.14, 0.4).y);
            c.lineTo(Q(0.6, 0.4).x, Q(0.6, 0.4).y);
            c.curveTo(Q(0.95, 0.4).x, Q(0.95, 0.4).y, Q(0.95, 0.86).x, Q(0.95, 0.86).y, Q(0.6, 0.86).x,
                      Q(0.6, 0.86).y);
            c.lineTo(Q(0.4, 0.86).x, Q(0.4, 0.86).y);
            c.strokePath();
            arrowHead(c, Q(0.14, 0.4), sx > 0 ? M_PI : 0, s * 0.2);
            break;
        }
        case Kind::BackChevron:
            // Replaces the common width: the chevron is half as heavy again as the other glyphs,
            // with its own minimum of 1.5.
            c.setLineWidth(std::max(1.5, s * 0.12));
            c.beginPath();
            c.moveTo(P(0.62, 0.1).x, P(0.62, 0.1).y);
            c.lineTo(P(0.24, 0.5).x, P(0.24, 0.5).y);
            c.lineTo(P(0.62, 0.9).x, P(0.62, 0.9).y);
            c.strokePath();
            break;
    }
}

gfx::Image image(Kind kind, Size size, Color color, double scale) {
    // An empty size gives a default-constructed image, and no bitmap is made. A scale of zero or
    // less counts as 1.
    if (size.isEmpty()) return gfx::Image();
    if (scale <= 0) scale = 1;
    gfx::Context ctx = gfx::Context::bitmap(size, scale);
    draw(ctx, kind, Rect(Point(), size), color);
    return ctx.makeImage();
}

}  // namespace glyph

// ---------------------------------------------------------------- panel button

int moveButtonChoice(int count, int chosen, int first, int step, const std::function<View*(int)>& viewAt) {
    // Moves the highlight among `count` buttons and returns the new index. Indexes where viewAt
    // gives null are passed over. With no buttons, no step or only nulls the result is -1 and no
    // highlight changes; the count check also keeps wrap from dividing by zero.
    if (count <= 0 || step == 0) return -1;
    // C++ keeps the sign of the dividend in %, hence the second round: with count 4, -1 % 4 is -1,
    // and adding 4 gives 3.
    auto wrap = [count](int i) { return ((i % count) + count) % count; };
    // With count 3 and chosen 2, a step of 1 lands on 0. A negative `chosen` means that nothing is
    // chosen yet, and then `first` is tried, where -1 stands for the last button.
    int at = chosen >= 0 ? wrap(chosen + step) : wrap(first);
    // After the first landing the search goes on one by one in the direction of `step`, whatever
    // its size, so `count` tries reach each index once.
    for (int tries = 0; tries < count; ++tries, at = wrap(at + (step > 0 ? 1 : -1))) {
        View* v = viewAt(at);
        if (!v) continue;
        // When the search comes back to the chosen button itself, its highlight is left alone. A
        // view that is not a Control can still be chosen; it just shows no highlight.
        if (chosen >= 0 && chosen != at) {
            if (auto* old = dynamic_cast<Control*>(viewAt(chosen))) old->setHighlighted(false);
        }
        if (auto* now = dynamic_cast<Control*>(v)) now->setHighlighted(true);
        return at;
    }
    return -1;
}

PanelButton::PanelButton(std::string title, gfx::Font font, Color ink)
    : Control(Rect()), title_(std::move(title)), font_(std::move(font)), ink_(ink) {
    // The title is placed from the bounds, so a change of size has to draw it anew instead of
    // stretching the old picture.
    setContentMode(ContentMode::Redraw);
}

void PanelButton::setInk(Color ink) {
    ink_ = ink;
    setNeedsDisplay();
}

void PanelButton::setFont(const gfx::Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void PanelButton::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    if (isHighlighted()) {
        ctx.setFillColor(Color::hex(0xE2E2E6));
        ctx.fillRect(b);
    }
    gfx::TextStyle st;
    // The ink shows only while the button is enabled; a disabled one uses a fixed grey.
    st.color = isEnabled() ? ink_ : Color::hex(0xA6A6A6);
    Rect text = b.insetBy(10, 0);
    double h = font_.lineHeight();
    // The text box is one line high and centred: in a height of 44, a line of 20 starts at y = 12.
    // Rounding puts it on a whole unit, and the extra unit of height leaves room for that.
    gfx::drawText(ctx, title_, Rect(text.x(), std::round(b.y() + (b.height() - h) / 2), text.width(), h + 1), font_,
                  gfx::LineBreak::TruncateMiddle, gfx::TextAlign::Center, st, 1);
}

ViewPtr makeHairline(const Rect& frame, Color color) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    // The line is only decoration and must not take touches.
    v->setUserInteractionEnabled(false);
    return v;
}

// ---------------------------------------------------------------- overlays

namespace overlay {

// Overlays go into the window when the view is in one, so that they can cover all of it; otherwise
// the view itself is the host. Null gives null.
View* hostFor(View* view) {
    if (!view) return nullptr;
    if (Window* w = view->window()) return w;
    return view;
}

void install(View& host, const ViewPtr& overlay) {
    // The overlay fills the host now, and its flexible mask keeps it filling the host when that is
    // resized. Being added last, it lies above the present subviews.
    overlay->setFrame(host.bounds());
    overlay->setAutoresizingMask(FlexibleSize);
    host.addSubview(overlay);
}

bool isOverlay(const View* view) { return dynamic_cast<const OverlayView*>(view) != nullptr; }

// Puts the view at the index of the first overlay, which leaves all overlays above it: among
// content, overlay, overlay it goes in at 1. Without overlays it is simply added on top.
void insertBelowOverlays(View& host, const ViewPtr& view) {
    const auto& subs = host.subviews();
    for (size_t i = 0; i < subs.size(); ++i) {
        if (isOverlay(subs[i].get())) {
            host.insertSubview(view, i);
            // `subs` refers to the host's own list, which the insertion has just changed, so the
            // loop must not go on.
            return;
        }
    }
    host.addSubview(view);
}

}  // namespace overlay

}  // namespace ui
