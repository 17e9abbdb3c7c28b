#include "graphics/PictureDrawings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "graphics/Context.h"
#include "graphics/IconTheme.h"
#include "graphics/Svg.h"

namespace gfx {
namespace drawings {

namespace {

// What one drawing is given: the canvas, its ink (the table's or the
// caller's, else the drawing's own) and the argument of its table line.
struct Canvas {
    Context& ctx;
    double w;
    double h;
    std::optional<Color> ink;
    std::string_view argument;
    double pixelsPerPoint;

    double side() const { return std::min(w, h); }
    Color inkOr(Color fallback) const { return ink.value_or(fallback); }
};

using Drawing = std::function<core::Status(const Canvas&)>;

core::Error drawingError(std::string message) {
    return core::Error("gfx.pictures", 4, std::move(message));  // pictureerr::NoSource
}

Color shade(Color c, double factor) {
    return Color(std::clamp(c.r * factor, 0.0, 1.0), std::clamp(c.g * factor, 0.0, 1.0),
                 std::clamp(c.b * factor, 0.0, 1.0), c.a);
}

Color lighter(Color c, double amount) {
    return Color(c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a);
}

bool isDark(Color c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 0.6; }

void verticalGradient(Context& ctx, const Rect& r, Color top, Color bottom) {
    ContextSaver keep(ctx);
    ctx.clipToRect(r);
    ctx.drawLinearGradient(Gradient({top, bottom}), Point(r.x(), r.y()), Point(r.x(), r.maxY()));
}

// The symbolic icon of the theme in `r`, in one colour.
core::Status drawIcon(const Canvas& c, std::string_view icon, const Rect& r, Color ink) {
    ZB_TRY(const std::string file, IconTheme::file(icon));
    SVGOptions options;
    options.size = r.size;
    options.scale = std::clamp(c.pixelsPerPoint, 1.0, 8.0);
    options.tint = ink;
    ZB_TRY(const Image picture, renderSVGFile(file, options));
    c.ctx.drawImage(picture, r);
    return {};
}

// A speech bubble with three dots, filling the square `r`.
void speechBubble(Context& ctx, const Rect& r, Color bubble, Color dots) {
    const double s = std::min(r.width(), r.height());
    const double x = r.x() + (r.width() - s) / 2, y = r.y() + (r.height() - s) / 2;
    ctx.setFillColor(bubble);
    ctx.beginPath();
    ctx.addRoundedRect(Rect(x + 0.08 * s, y + 0.12 * s, 0.84 * s, 0.58 * s), 0.16 * s);
    ctx.fillPath();
    ctx.beginPath();
    ctx.moveTo(x + 0.24 * s, y + 0.62 * s);
    ctx.lineTo(x + 0.2 * s, y + 0.9 * s);
    ctx.lineTo(x + 0.46 * s, y + 0.66 * s);
    ctx.closePath();
    ctx.fillPath();
    ctx.setFillColor(dots);
    for (int i = 0; i < 3; ++i) {
        const double cx = x + (0.3 + 0.2 * i) * s, cy = y + 0.41 * s, d = 0.1 * s;
        ctx.fillEllipse(Rect(cx - d / 2, cy - d / 2, d, d));
    }
}

// A neutral person: a head and shoulders on a light field.
core::Status silhouette(const Canvas& c) {
    const double s = c.side(), cx = c.w / 2;
    c.ctx.setFillColor(Color::grey(0.87));
    c.ctx.fillRect(Rect(0, 0, c.w, c.h));
    c.ctx.setFillColor(c.inkOr(Color::grey(0.64)));
    const double r = 0.19 * s, headY = c.h * 0.4;
    c.ctx.fillEllipse(Rect(cx - r, headY - r, 2 * r, 2 * r));
    c.ctx.fillEllipse(Rect(cx - 0.35 * s, c.h * 0.64, 0.7 * s, 0.64 * s));
    return {};
}

// The frame laid around an avatar or thumbnail: a light mat `argument`
// points wide between two thin lines; the middle stays clear so that what
// lies under the frame (the picture, a busy indicator) shows through.
core::Status frame(const Canvas& c) {
    const double border = c.argument.empty() ? 1.0 : std::atof(std::string(c.argument).c_str());
    if (!(border > 0) || border * 2 >= c.side()) return drawingError("bad frame width: " + std::string(c.argument));
    const Color line = c.inkOr(Color::grey(0.7));
    const Rect outer(0, 0, c.w, c.h);
    if (border > 1) {
        c.ctx.beginPath();
        c.ctx.addRoundedRect(outer, 2);
        c.ctx.addRect(Rect(border, border, c.w - 2 * border, c.h - 2 * border));
        c.ctx.setFillColor(Color::grey(0.985));
        c.ctx.fillPath(FillRule::EvenOdd);
        c.ctx.setStrokeColor(lighter(line, 0.4));
        c.ctx.setLineWidth(0.5);
        c.ctx.strokeRect(Rect(border - 0.25, border - 0.25, c.w - 2 * border + 0.5, c.h - 2 * border + 0.5));
    }
    c.ctx.setStrokeColor(line);
    c.ctx.setLineWidth(1);
    c.ctx.beginPath();
    c.ctx.addRoundedRect(Rect(0.5, 0.5, c.w - 1, c.h - 1), 2);
    c.ctx.strokePath();
    return {};
}

// A landscape in a picture frame: what stands for a picture not loaded yet.
void landscape(const Canvas& c) {
    const double s = c.side();
    c.ctx.setFillColor(Color::grey(0.94));
    c.ctx.fillRect(Rect(0, 0, c.w, c.h));
    const Color hills = c.inkOr(Color::grey(0.74));
    const double m = 0.2 * s, left = (c.w - s) / 2 + m, right = (c.w + s) / 2 - m;
    const double top = (c.h - s) / 2 + m, bottom = (c.h + s) / 2 - m, span = right - left;
    c.ctx.setStrokeColor(hills);
    c.ctx.setLineWidth(std::max(1.0, 0.03 * s));
    c.ctx.beginPath();
    c.ctx.addRoundedRect(Rect(left, top, span, bottom - top), 0.04 * s);
    c.ctx.strokePath();
    c.ctx.setFillColor(shade(hills, 1.08));
    const double sun = 0.07 * s;
    c.ctx.fillEllipse(Rect(left + 0.68 * span - sun, top + 0.3 * (bottom - top) - sun, 2 * sun, 2 * sun));
    c.ctx.setFillColor(hills);
    c.ctx.beginPath();
    c.ctx.moveTo(left + 0.06 * span, bottom - 0.06 * span);
    c.ctx.lineTo(left + 0.38 * span, top + 0.42 * (bottom - top));
    c.ctx.lineTo(left + 0.58 * span, top + 0.66 * (bottom - top));
    c.ctx.lineTo(left + 0.72 * span, top + 0.54 * (bottom - top));
    c.ctx.lineTo(right - 0.06 * span, bottom - 0.06 * span);
    c.ctx.closePath();
    c.ctx.fillPath();
}

core::Status picture(const Canvas& c) {
    landscape(c);
    return {};
}

// The landscape torn by a crack: a picture that could not be shown.
core::Status brokenPicture(const Canvas& c) {
    landscape(c);
    const double s = c.side(), x = (c.w - s) / 2, y = (c.h - s) / 2;
    c.ctx.setStrokeColor(Color::grey(0.94));
    c.ctx.setLineWidth(std::max(1.5, 0.06 * s));
    c.ctx.setLineJoin(LineJoin::Miter);
    c.ctx.beginPath();
    c.ctx.moveTo(x + 0.56 * s, y + 0.12 * s);
    c.ctx.lineTo(x + 0.44 * s, y + 0.36 * s);
    c.ctx.lineTo(x + 0.6 * s, y + 0.52 * s);
    c.ctx.lineTo(x + 0.45 * s, y + 0.7 * s);
    c.ctx.lineTo(x + 0.54 * s, y + 0.9 * s);
    c.ctx.strokePath();
    return {};
}

// A table row's background, laid over the list's own colour: clear fading to
// a light shade, a hairline at the bottom (on white: white fading to a light
// grey). With a colour asked for: white fading to that colour.
core::Status cell(const Canvas& c) {
    if (c.ink) {
        const Color bottom = *c.ink;
        verticalGradient(c.ctx, Rect(0, 0, c.w, c.h), Color::white(), bottom);
        c.ctx.setFillColor(shade(bottom, 0.9));
        c.ctx.fillRect(Rect(0, c.h - 1, c.w, 1));
        return {};
    }
    verticalGradient(c.ctx, Rect(0, 0, c.w, c.h), Color(0, 0, 0, 0), Color(0, 0, 0, 0.045));
    c.ctx.setFillColor(Color(0, 0, 0, 0.14));
    c.ctx.fillRect(Rect(0, c.h - 1, c.w, 1));
    return {};
}

// A rounded card fading from `top` to `bottom`, with a border when given.
void roundedCard(Context& ctx, const Rect& r, double radius, Color top, Color bottom, std::optional<Color> border) {
    {
        ContextSaver keep(ctx);
        ctx.beginPath();
        ctx.addRoundedRect(r, radius);
        ctx.clip();
        ctx.drawLinearGradient(Gradient({top, bottom}), Point(0, r.y()), Point(0, r.maxY()));
    }
    if (!border) return;
    ctx.setStrokeColor(*border);
    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.addRoundedRect(r, radius);
    ctx.strokePath();
}

// A tile: a rounded white card with a light border.
core::Status card(const Canvas& c) {
    roundedCard(c.ctx, Rect(2.5, 2.5, c.w - 5, c.h - 5), 8, Color::white(), c.inkOr(Color::grey(0.965)),
                Color::grey(0.83));
    return {};
}

core::Status fill(const Canvas& c) {
    c.ctx.setFillColor(c.inkOr(Color::grey(0.8)));
    c.ctx.fillRect(Rect(0, 0, c.w, c.h));
    return {};
}

// A rounded bar (the line beside a quotation).
core::Status bar(const Canvas& c) {
    c.ctx.setFillColor(c.inkOr(Color(0.62, 0.7, 0.82)));
    c.ctx.beginPath();
    c.ctx.addRoundedRect(Rect(0, 0, c.w, c.h), std::min(c.w, c.h) / 2);
    c.ctx.fillPath();
    return {};
}

// A soft shadow growing darker downwards.
core::Status shadow(const Canvas& c) {
    const Color ink = c.inkOr(Color(0, 0, 0, 0.16));
    verticalGradient(c.ctx, Rect(0, 0, c.w, c.h), ink.withAlpha(0), ink);
    return {};
}

// Diagonal stripes that tile without seams when the height divides the width.
core::Status stripes(const Canvas& c) {
    const Color ink = c.inkOr(Color(0.62, 0.7, 0.84));
    c.ctx.setFillColor(lighter(ink, 0.6));
    c.ctx.fillRect(Rect(0, 0, c.w, c.h));
    c.ctx.setStrokeColor(ink);
    c.ctx.setLineWidth(std::max(0.5, c.h * 0.3));
    c.ctx.setLineCap(LineCap::Butt);
    for (double x = -c.h; x <= c.w + c.h; x += c.h) {
        c.ctx.beginPath();
        c.ctx.moveTo(x, c.h);
        c.ctx.lineTo(x + c.h, 0);
        c.ctx.strokePath();
    }
    return {};
}

// The pill behind a count (likes, thanks).
core::Status badge(const Canvas& c) {
    const Color ink = c.inkOr(Color(0.93, 0.95, 0.98));
    const Rect r(0.5, 0.5, c.w - 1, c.h - 1);
    c.ctx.setFillColor(ink);
    c.ctx.beginPath();
    c.ctx.addRoundedRect(r, r.height() / 2);
    c.ctx.fillPath();
    c.ctx.setStrokeColor(shade(ink, 0.82));
    c.ctx.setLineWidth(1);
    c.ctx.beginPath();
    c.ctx.addRoundedRect(r, r.height() / 2);
    c.ctx.strokePath();
    return {};
}

// A button face with an optional icon (the argument) in its middle.
core::Status button(const Canvas& c) {
    const Color face = c.inkOr(Color::grey(0.93));
    roundedCard(c.ctx, Rect(0.5, 0.5, c.w - 1, c.h - 1), std::min(6.0, c.h / 4), lighter(face, 0.35), face,
                shade(face, 0.75));
    if (c.argument.empty()) return {};
    const double g = std::min(22.0, c.h * 0.6);
    return drawIcon(c, c.argument, Rect((c.w - g) / 2, (c.h - g) / 2, g, g),
                    isDark(face) ? Color::white() : Color::grey(0.3));
}

// The badge over a video thumbnail: a dark disc with a play sign.
core::Status play(const Canvas& c) {
    const double s = c.side(), x = (c.w - s) / 2, y = (c.h - s) / 2;
    c.ctx.setFillColor(c.inkOr(Color(0, 0, 0, 0.55)));
    c.ctx.fillEllipse(Rect(x, y, s, s));
    c.ctx.setStrokeColor(Color(1, 1, 1, 0.9));
    c.ctx.setLineWidth(std::max(1.0, 0.05 * s));
    c.ctx.beginPath();
    c.ctx.addEllipse(Rect(x + 0.04 * s, y + 0.04 * s, 0.92 * s, 0.92 * s));
    c.ctx.strokePath();
    c.ctx.setFillColor(Color::white());
    c.ctx.beginPath();
    c.ctx.moveTo(x + 0.38 * s, y + 0.28 * s);
    c.ctx.lineTo(x + 0.74 * s, y + 0.5 * s);
    c.ctx.lineTo(x + 0.38 * s, y + 0.72 * s);
    c.ctx.closePath();
    c.ctx.fillPath();
    return {};
}

// A rounded card behind a panel of controls.
core::Status panel(const Canvas& c) {
    roundedCard(c.ctx, Rect(0.5, 0.5, c.w - 1, c.h - 1), 10, Color::white(), c.inkOr(Color::grey(0.95)),
                Color::grey(0.8));
    return {};
}

// The program's own mark: a speech bubble on a rounded blue square.
core::Status appIcon(const Canvas& c) {
    const double s = c.side(), x = (c.w - s) / 2, y = (c.h - s) / 2;
    const Color face = c.inkOr(Color(0.2, 0.45, 0.82));
    roundedCard(c.ctx, Rect(x, y, s, s), 0.22 * s, lighter(face, 0.3), face, std::nullopt);
    speechBubble(c.ctx, Rect(x + 0.14 * s, y + 0.14 * s, 0.72 * s, 0.72 * s), Color::white(), face);
    return {};
}

// The window's background while the program starts.
core::Status launch(const Canvas& c) {
    verticalGradient(c.ctx, Rect(0, 0, c.w, c.h), Color(0.95, 0.96, 0.98), c.inkOr(Color(0.85, 0.88, 0.93)));
    return {};
}

// The hint that rows can be swiped: a finger mark moving left on a dark card.
core::Status swipeTip(const Canvas& c) {
    c.ctx.setFillColor(c.inkOr(Color(0, 0, 0, 0.62)));
    c.ctx.beginPath();
    c.ctx.addRoundedRect(Rect(0, 0, c.w, c.h), std::min(14.0, c.side() / 5));
    c.ctx.fillPath();
    const double y = c.h * 0.5, from = c.w * 0.72, to = c.w * 0.26, head = c.side() * 0.12;
    c.ctx.setStrokeColor(Color::white());
    c.ctx.setLineWidth(std::max(1.5, c.side() * 0.035));
    c.ctx.setLineCap(LineCap::Round);
    c.ctx.setLineJoin(LineJoin::Round);
    c.ctx.beginPath();
    c.ctx.moveTo(from, y);
    c.ctx.lineTo(to, y);
    c.ctx.moveTo(to + head, y - head);
    c.ctx.lineTo(to, y);
    c.ctx.lineTo(to + head, y + head);
    c.ctx.strokePath();
    const double r = c.side() * 0.09;
    c.ctx.setFillColor(Color(1, 1, 1, 0.85));
    c.ctx.fillEllipse(Rect(from - r, y - r, 2 * r, 2 * r));
    return {};
}

// A forum whose own logo has not come yet: a grey speech bubble on a light tile.
core::Status forumLogo(const Canvas& c) {
    const double s = c.side(), x = (c.w - s) / 2, y = (c.h - s) / 2;
    c.ctx.setFillColor(Color::grey(0.92));
    c.ctx.beginPath();
    c.ctx.addRoundedRect(Rect(x, y, s, s), 0.18 * s);
    c.ctx.fillPath();
    speechBubble(c.ctx, Rect(x + 0.2 * s, y + 0.2 * s, 0.6 * s, 0.6 * s), c.inkOr(Color::grey(0.68)),
                 Color::grey(0.92));
    return {};
}

const std::map<std::string, Drawing, std::less<>>& drawingTable() {
    static const std::map<std::string, Drawing, std::less<>> table = {
        {"appIcon", appIcon}, {"badge", badge},     {"bar", bar},           {"brokenPicture", brokenPicture},
        {"button", button},   {"card", card},       {"cell", cell},         {"fill", fill},
        {"forumLogo", forumLogo}, {"frame", frame}, {"launch", launch},     {"panel", panel},
        {"picture", picture}, {"play", play},       {"shadow", shadow},     {"silhouette", silhouette},
        {"stripes", stripes}, {"swipeTip", swipeTip},
    };
    return table;
}

}  // namespace

core::Status draw(Context& ctx, std::string_view name, std::string_view argument, Size size,
                  std::optional<Color> ink, double pixelsPerPoint) {
    const auto& table = drawingTable();
    auto it = table.find(name);
    if (it == table.end()) return drawingError("no drawing named \"" + std::string(name) + "\"");
    if (!(size.width > 0 && size.height > 0)) return drawingError("nothing to draw on");
    ContextSaver keep(ctx);
    return it->second(Canvas{ctx, size.width, size.height, ink, argument, pixelsPerPoint});
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& [name, drawing] : drawingTable()) out.push_back(name);
    return out;
}

}  // namespace drawings
}  // namespace gfx
