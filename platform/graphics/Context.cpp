/*
 * Implements a drawing context over Cairo. Cairo holds the path, transform, clip and line
 * settings; st holds the colours, fill pattern, alpha, blend mode and shadow. save and
 * beginTransparencyLayer push a Level with a copy of st, and a mask clip redirects drawing into a
 * Cairo group that is painted through the mask when its level closes, so groups and levels must be
 * closed in reverse order. Fills, strokes, gradients and images go through shadowed, which draws
 * into a group first when a shadow is on. Code that reads or moves pixels directly flushes the
 * surface first.
 */
#include "graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/ContextInternal.h"
#include "graphics/DrawingMemory.h"
#include "graphics/ImageInternal.h"

namespace gfx {

// ---------------------------------------------------------------- helpers

BlendMode blendModeFromInt(int mode) {
    // PlusLighter is taken as the highest value: a mode numbered above it would come out as Normal
    // until this bound is raised.
    if (mode < 0 || mode > int(BlendMode::PlusLighter)) return BlendMode::Normal;
    return BlendMode(mode);
}

namespace {

cairo_operator_t cairoOperator(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
        // In Cairo the in, out, destination-in and destination-atop operators are unbounded: they
        // also change the target outside the drawn shape, up to the clip.
        case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::XOR: return CAIRO_OPERATOR_XOR;
        case BlendMode::PlusDarker: return CAIRO_OPERATOR_DARKEN;  // no exact Cairo twin
        case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_fill_rule_t cairoRule(FillRule r) {
    return r == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Returns the pattern it was given, so the create call can be nested inside; the caller still
// destroys it.
cairo_pattern_t* gradientPattern(cairo_pattern_t* p, const Gradient& g) {
    std::vector<Gradient::Stop> stops = g.stops();
    // Stable, so stops at one location keep their given order, which is what makes a hard edge
    // between two colours. Sorting comes before clamping: -0.5 and 0 both end up at 0, still in
    // that order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Gradient::Stop& a, const Gradient::Stop& b) { return a.location < b.location; });
    for (const auto& s : stops) {
        Color c = s.color.clamped();
        cairo_pattern_add_color_stop_rgba(p, std::clamp(s.location, 0.0, 1.0), c.r, c.g, c.b, c.a);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

// Three box blurs approximate a Gaussian of sigma = radius / 2 on an A8 buffer.
void boxBlurA8(uint8_t* data, int w, int h, int stride, double blurPx) {
    double sigma = blurPx / 2;
    if (sigma < 0.5) return;
    // Three boxes of width w have a variance of 3 * (w * w - 1) / 12; solved for w, this gives the
    // root below, and r is the reach to either side of the middle pixel. For blurPx 8, sigma is 4,
    // the root 8.06, and 3.53 rounds to r = 4, a window of 9.
    int r = std::max(1, int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
    std::vector<uint8_t> tmp(size_t(std::max(w, h)));
    auto pass = [&](uint8_t* line, int n, int step) {
        // The line is overwritten as it is averaged, so the sums read from a copy.
        for (int i = 0; i < n; ++i) tmp[size_t(i)] = line[size_t(i) * size_t(step)];
        int window = 2 * r + 1;
        int sum = 0;
        // Pixels beyond the ends count as 0, so the edges fade out; drawShadowOf adds a margin for
        // that.
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? tmp[size_t(i)] : 0;
        for (int i = 0; i < n; ++i) {
            // Rounded to the nearest: a sum of 104 over 9 is (104 + 4) / 9 = 12. The sum is at
            // most 255 * window, so the result fits a byte.
            line[size_t(i) * size_t(step)] = uint8_t((sum + window / 2) / window);
            // The window slides by dropping one pixel and adding one, so the cost per pixel does
            // not depend on r.
            int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= tmp[size_t(out)];
            if (in < n) sum += tmp[size_t(in)];
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(data + size_t(y) * size_t(stride), w, 1);
        for (int x = 0; x < w; ++x) pass(data + x, h, stride);
    }
}

}  // namespace

// Colours without a location of their own are spread evenly by index: three colours and no
// locations give 0, 0.5 and 1. Locations beyond the number of colours are ignored.
Gradient::Gradient(const std::vector<Color>& colors, const std::vector<double>& locations) {
    size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) {
        double loc;
        if (i < locations.size())
            loc = locations[i];
        else
            loc = n == 1 ? 0.0 : double(i) / double(n - 1);
        stops_.push_back({loc, colors[i]});
    }
    // A lone colour gets a second stop at the far end, so the gradient still has a start and an
    // end.
    if (n == 1 && locations.empty()) stops_.push_back({1.0, colors[0]});
}

// ---------------------------------------------------------------- Impl

Context::Impl::~Impl() {
    // Open layers and masks still hold drawing in their groups; finishing them first brings it to
    // the target, which matters for a wrapped cairo_t that lives on.
    if (cr) {
        finishAll();
        cairo_destroy(cr);
    }
    // The bitmap behind the surface is a member, so it is let go after this body has released the
    // surface.
    if (surface) cairo_surface_destroy(surface);
}

// Paints each group through its mask onto what lies below it, innermost first, and leaves the list
// empty. Popping a group also brings back the transform in force when it was pushed, the one the
// mask's matrix was made for, so transforms set since then do not move the mask.
void Context::Impl::closeMasks(std::vector<Mask>& masks) {
    while (!masks.empty()) {
        Mask m = masks.back();
        masks.pop_back();
        cairo_pattern_t* group = cairo_pop_group(cr);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, group);
        cairo_mask(cr, m.pattern);
        cairo_restore(cr);
        cairo_pattern_destroy(group);
        cairo_pattern_destroy(m.pattern);
    }
}

// Closes whatever is still open, from the innermost level out, doing for each what restore or
// endTransparencyLayer would do.
void Context::Impl::finishAll() {
    while (!levels.empty()) {
        Level lv = std::move(levels.back());
        levels.pop_back();
        closeMasks(lv.masks);
        if (lv.layer) {
            cairo_pattern_t* group = cairo_pop_group(cr);
            // The outer state must be back before compositing, since its alpha and shadow apply to
            // the layer as a whole.
            st = lv.saved;
            compositeGroup(group, lv.layerAlpha * st.alpha, st.shadowOn ? &st.shadow : nullptr);
            cairo_pattern_destroy(group);
        } else {
            cairo_restore(cr);
            st = lv.saved;
        }
    }
    closeMasks(rootMasks);
}

void Context::Impl::setSourceColor(Color c) {
    Color k = c.clamped();
    // st.alpha is folded into the source colour: a colour at 0.8 drawn at 0.5 gives 0.4.
    cairo_set_source_rgba(cr, k.r, k.g, k.b, k.a * std::clamp(st.alpha, 0.0, 1.0));
}

void Context::Impl::setFillSource() {
    // Falls back to the fill colour when there is no tile or its surface cannot be had. A tile
    // source does not include st.alpha; fillPath and paint apply that themselves.
    if (!st.usePattern || st.pattern.isNull()) {
        setSourceColor(st.fill);
        return;
    }
    Image tile = st.pattern.orientation() == Orientation::Up ? st.pattern : st.pattern.upright();
    cairo_surface_t* s = ImageAccess::surface(tile);
    if (!s) {
        setSourceColor(st.fill);
        return;
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // User space → tile pixels: move by the phase, then points → pixels.
    cairo_matrix_init_scale(&m, tile.scale(), tile.scale());
    // The translation applies first: with phase 10 and scale 2, user x 12 is tile pixel (12 - 10)
    // * 2 = 4.
    cairo_matrix_translate(&m, -st.patternPhase.x, -st.patternPhase.y);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    // Keeps the turned tile, so later fills in this state need not turn it again.
    if (st.pattern.orientation() != Orientation::Up) st.pattern = tile;
}

void Context::Impl::shadowed(const std::function<void()>& draw) {
    // Runs draw exactly once. With a visible shadow it goes into a group first, because the
    // shadow's shape is taken from the alpha of what was drawn.
    if (!st.shadowOn || st.shadow.color.clamped().a <= 0) {
        draw();
        return;
    }
    cairo_push_group(cr);
    draw();
    cairo_pattern_t* group = cairo_pop_group(cr);
    compositeGroup(group, 1.0, &st.shadow);
    cairo_pattern_destroy(group);
}

void Context::Impl::compositeGroup(cairo_pattern_t* group, double alpha, const Shadow* shadow) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The shadow goes down first so that the group covers it; alpha weakens both. The group stays
    // the caller's to destroy.
    if (shadow) drawShadowOf(group, *shadow, alpha);
    cairo_save(cr);
    cairo_set_source(cr, group);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void Context::Impl::drawShadowOf(cairo_pattern_t* group, const Shadow& sh, double alpha) {
    // Builds the shadow from the group's alpha: copy it into an A8 mask with a margin, blur it,
    // then paint the shadow colour through it. If the pixels cannot be had, no shadow is drawn,
    // and compositeGroup still paints the group.
    cairo_surface_t* gs = nullptr;
    if (cairo_pattern_get_surface(group, &gs) != CAIRO_STATUS_SUCCESS || !gs) return;
    cairo_surface_flush(gs);
    cairo_surface_t* img = cairo_surface_map_to_image(gs, nullptr);
    if (!img || cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        if (img) cairo_surface_unmap_image(gs, img);
        return;
    }
    const int gw = cairo_image_surface_get_width(img), gh = cairo_image_surface_get_height(img);
    const int gstride = cairo_image_surface_get_stride(img);
    const cairo_format_t gfmt = cairo_image_surface_get_format(img);
    const uint8_t* gdata = cairo_image_surface_get_data(img);
    double offX = 0, offY = 0;
    cairo_surface_get_device_offset(gs, &offX, &offY);

    const double blurPx = std::max(0.0, sh.blur * scale);
    // The blur spreads over three passes of r pixels. For a blur of 4 points at scale 2, blurPx is
    // 8, r is 4 and the spread 12; the margin is 12 + 2 = 14.
    const int pad = blurPx > 0 ? int(std::ceil(blurPx * 1.5)) + 2 : 0;
    const int sw = gw + 2 * pad, shh = gh + 2 * pad;
    if (gw <= 0 || gh <= 0 || !gdata) {
        cairo_surface_unmap_image(gs, img);
        return;
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, shh);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        cairo_surface_unmap_image(gs, img);
        return;
    }
    cairo_surface_flush(mask);
    uint8_t* md = cairo_image_surface_get_data(mask);
    const int mstride = cairo_image_surface_get_stride(mask);
    std::memset(md, 0, size_t(mstride) * size_t(shh));
    for (int y = 0; y < gh; ++y) {
        const uint8_t* in = gdata + size_t(y) * size_t(gstride);
        uint8_t* out = md + size_t(y + pad) * size_t(mstride) + pad;
        if (gfmt == CAIRO_FORMAT_ARGB32) {
            const uint32_t* px = reinterpret_cast<const uint32_t*>(in);
            for (int x = 0; x < gw; ++x) out[x] = uint8_t(px[x] >> 24);
        } else if (gfmt == CAIRO_FORMAT_A8) {
            std::memcpy(out, in, size_t(gw));
        } else {
            // Formats other than the two above are taken as opaque throughout.
            std::memset(out, 255, size_t(gw));
        }
    }
    // Unmapped once copied: gdata is not valid past this point.
    cairo_surface_unmap_image(gs, img);
    boxBlurA8(md, sw, shh, mstride, blurPx);
    cairo_surface_mark_dirty(mask);
    // One mask pixel per device pixel; this is why dx and dy are divided by scale below.
    cairo_surface_set_device_scale(mask, scale, scale);

    // Group pixel p sits at device pixel p - offset; the shadow moves by the
    // offset in device pixels, whatever the transform.
    double dx = -pad - offX + sh.offset.width * scale;
    // A group starting at device row 20 has offY = -20; with pad 14, an offset of 3 and scale 2,
    // dy is -14 + 20 + 6 = 12.
    double dy = -pad - offY + sh.offset.height * scale;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, cairoOperator(st.blend));
    Color c = sh.color.clamped();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
    cairo_mask_surface(cr, mask, dx / scale, dy / scale);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

void Context::Impl::withOwnPath(const std::function<void()>& f) {
    // Cairo's path is not part of what cairo_save keeps, so it is set aside here while f builds
    // its own. The copy is in user coordinates: f must leave the transform as it found it, or the
    // path comes back in another place.
    cairo_path_t* saved = nullptr;
    if (cairo_has_current_point(cr)) saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    f();
    cairo_new_path(cr);
    if (saved) {
        cairo_append_path(cr, saved);
        cairo_path_destroy(saved);
    }
}

void Context::Impl::pushMask(cairo_pattern_t* maskPattern, Image keep) {
    // From here on drawing lands in the group, until closeMasks pops it and paints it through the
    // mask. The list takes over maskPattern, which closeMasks destroys; keep stays beside it for
    // as long.
    cairo_push_group(cr);
    currentMasks().push_back({maskPattern, std::move(keep)});
}

bool Context::Impl::deviceClipBox(int& x0, int& y0, int& x1, int& y1) const {
    // Finds the clip in device pixels, rounded outward, with x1 and y1 exclusive: 2.3 to 5.1
    // becomes 2 to 6. The four corners are transformed one by one, because a rotation can make any
    // of them the outermost. False means nothing of the clip is left.
    double ux0, uy0, ux1, uy1;
    cairo_clip_extents(cr, &ux0, &uy0, &ux1, &uy1);
    double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
    double mnx = 1e300, mny = 1e300, mxx = -1e300, mxy = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        // cairo_user_to_device leaves out the surface's device scale.
        x *= scale, y *= scale;
        mnx = std::min(mnx, x), mny = std::min(mny, y), mxx = std::max(mxx, x), mxy = std::max(mxy, y);
    }
    // Limited before the cast, because an unbounded clip can exceed what an int holds.
    x0 = int(std::floor(std::max(mnx, -1e7))), y0 = int(std::floor(std::max(mny, -1e7)));
    x1 = int(std::ceil(std::min(mxx, 1e7))), y1 = int(std::ceil(std::min(mxy, 1e7)));
    if (pixelWidth > 0) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, pixelWidth), y1 = std::min(y1, pixelHeight);
    }
    return x1 > x0 && y1 > y0;
}

// ---------------------------------------------------------------- Context

Context::Context() = default;
Context::Context(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Context::~Context() = default;
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;

Context Context::bitmap(int pw, int ph, double scale, bool cleared) {
    // 32767 is the largest side Cairo's image surfaces take, and !(scale > 0) also turns away NaN.
    // Failures in here give an invalid context.
    if (pw <= 0 || ph <= 0 || pw > 32767 || ph > 32767 || !(scale > 0)) return Context();
    auto d = std::make_unique<Impl>();
    // The surface draws into a bitmap of the context's own, which takeImage
    // hands on without copying it.
    d->pixels = Image::Bitmap::make(pw, ph, cleared);
    if (!d->pixels) return Context();
    d->surface = cairo_image_surface_create_for_data(d->pixels->pixels.get(), CAIRO_FORMAT_ARGB32, pw, ph,
                                                     d->pixels->stride);
    if (cairo_surface_status(d->surface) != CAIRO_STATUS_SUCCESS) return Context();
    // Lets callers draw in points: at scale 2 a rectangle 10 wide covers 20 pixels.
    cairo_surface_set_device_scale(d->surface, scale, scale);
    d->cr = cairo_create(d->surface);
    d->scale = scale;
    d->pixelWidth = pw;
    d->pixelHeight = ph;
    return Context(std::move(d));
}

Context Context::bitmap(Size points, double scale, bool cleared) {
    if (!(scale > 0)) return Context();
    // The small subtraction absorbs rounding noise: 200.0000000001 pixels become 200, not 201,
    // while 200.3 still become 201.
    return bitmap(int(std::ceil(points.width * scale - 1e-9)), int(std::ceil(points.height * scale - 1e-9)), scale,
                  cleared);
}

Context Context::wrap(cairo_t* cr, double scale) {
    if (!cr || !(scale > 0)) return Context();
    auto d = std::make_unique<Impl>();
    // Takes a reference of its own, so the caller may drop theirs. No surface is recorded, so
    // makeImage, takeImage, pixels and movePixels have nothing to work on.
    d->cr = cairo_reference(cr);
    d->scale = scale;
    return Context(std::move(d));
}

bool Context::valid() const noexcept { return d_ && d_->cr; }
cairo_t* Context::cairo() const noexcept { return d_ ? d_->cr : nullptr; }
double Context::scale() const noexcept { return d_ ? d_->scale : 1.0; }

Size Context::size() const noexcept {
    if (!d_) return {};
    return Size(d_->pixelWidth / d_->scale, d_->pixelHeight / d_->scale);
}

Image Context::makeImage() const {
    if (!valid() || !d_->surface) return {};
    // Although the method is const, this ends open layers, masks and save levels, since their
    // drawing would otherwise be missing from the image. A later restore then finds no level to
    // close.
    d_->finishAll();
    cairo_surface_flush(d_->surface);
    const uint8_t* data = cairo_image_surface_get_data(d_->surface);
    int stride = cairo_image_surface_get_stride(d_->surface);
    return Image::fromARGB32(d_->pixelWidth, d_->pixelHeight, data, stride, d_->scale);
}

Image Context::takeImage() {
    if (!valid() || !d_->surface || !d_->pixels) return {};
    d_->finishAll();
    cairo_surface_flush(d_->surface);
    // The bitmap is moved out and the scale read before the reset, which destroys the Cairo
    // objects while the memory they draw into is still alive. The context is invalid afterwards.
    std::shared_ptr<Image::Bitmap> bmp = std::move(d_->pixels);
    const double scale = d_->scale;
    d_.reset();
    bmp->detectAlpha();
    return ImageAccess::make(std::move(bmp), scale);
}

Context::Pixels Context::pixels() const {
    if (!valid() || !d_->surface) return {};
    // Drawing in an open layer or mask is still in its group and does not show here. The pointer
    // leads into the context's own surface, so use it only while the context lives.
    cairo_surface_flush(d_->surface);
    Pixels px;
    px.data = cairo_image_surface_get_data(d_->surface);
    px.stride = cairo_image_surface_get_stride(d_->surface);
    px.width = d_->pixelWidth;
    px.height = d_->pixelHeight;
    return px;
}

// Gives the clip as device pixel boxes. True with an empty list means an empty clip; false means
// the clip has no such form, and out is then empty as well.
bool clipPixelBoxes(const Context& ctx, std::vector<Rect>& out) {
    out.clear();
    cairo_t* cr = ctx.cairo();
    if (!cr) return false;
    // Cairo gives the clip as rectangles only when it is a region of whole
    // device pixels; each is checked again after the device scale.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    bool exact = list->status == CAIRO_STATUS_SUCCESS;
    const double scale = ctx.scale();
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    for (int i = 0; exact && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        // A flipped or turned transform swaps corners and gives negative sizes, hence
        // standardized().
        const Rect box = Rect(x0 * scale, y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale).standardized();
        exact = whole(box.minX()) && whole(box.minY()) && whole(box.maxX()) && whole(box.maxY());
        if (exact && !box.isEmpty()) out.push_back(box);
    }
    cairo_rectangle_list_destroy(list);
    if (!exact) out.clear();
    return exact;
}

void movePixelRows(uint8_t* data, size_t stride, int pixelWidth, int pixelHeight, int x, int y, int width, int height,
                   int dx, int dy) {
    // Shifts the pixels of a box by (dx, dy) inside the box itself: what would leave it is
    // dropped, and the strip left behind keeps its old pixels.
    if (!data) return;
    // Within the bitmap only.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(pixelWidth, x + width), y1 = std::min(pixelHeight, y + height);
    if (x1 - x0 <= std::abs(dx) || y1 - y0 <= std::abs(dy) || (dx == 0 && dy == 0)) return;
    // For a box from 0 to 100, dx 10 writes columns 10 to 99 from 0 to 89, and dx -10 writes 0 to
    // 89 from 10 to 99: 90 pixels, 360 bytes.
    const int toX = x0 + std::max(dx, 0);
    const size_t bytes = size_t(x1 - x0 - std::abs(dx)) * 4;
    const int first = y0 + std::max(dy, 0), last = y1 + std::min(dy, 0);  // rows written: [first, last)
    auto row = [&](int to) {
        // memmove, because with dy 0 source and target overlap in one row.
        std::memmove(data + size_t(to) * stride + size_t(toX) * 4,
                     data + size_t(to - dy) * stride + size_t(toX - dx) * 4, bytes);
    };
    // Rows moving down are written from the bottom up, so none is read after it was written.
    if (dy > 0) {
        for (int r = last - 1; r >= first; --r) row(r);
    } else {
        for (int r = first; r < last; ++r) row(r);
    }
}

void Context::movePixels(int x, int y, int width, int height, int dx, int dy) {
    // Works on the bitmap itself in pixels, past the transform, the clip and open groups. The
    // flush comes before the change and the dirty mark after it, so that Cairo neither holds back
    // drawing nor goes on with old pixels.
    if (!valid() || !d_->surface) return;
    cairo_surface_flush(d_->surface);
    uint8_t* data = cairo_image_surface_get_data(d_->surface);
    if (!data) return;
    movePixelRows(data, size_t(cairo_image_surface_get_stride(d_->surface)), d_->pixelWidth, d_->pixelHeight, x, y,
                  width, height, dx, dy);
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(d_->pixelWidth, x + width), y1 = std::min(d_->pixelHeight, y + height);
    if (x1 > x0 && y1 > y0) cairo_surface_mark_dirty_rectangle(d_->surface, x0, y0, x1 - x0, y1 - y0);
}

// ---- state

void Context::save() {
    if (!valid()) return;
    cairo_save(d_->cr);
    // st is copied because cairo_save does not know it; the two are saved and restored together.
    d_->levels.push_back({false, d_->st, {}, 1.0});
}

void Context::restore() {
    // A layer on top stays open: a surplus restore inside it has no effect, and
    // endTransparencyLayer closes it.
    if (!valid() || d_->levels.empty() || d_->levels.back().layer) return;
    Impl::Level lv = std::move(d_->levels.back());
    d_->levels.pop_back();
    // The masks' groups were pushed after the save, so they must be popped before Cairo goes back.
    d_->closeMasks(lv.masks);
    cairo_restore(d_->cr);
    d_->st = lv.saved;
}

void Context::translate(double dx, double dy) {
    if (valid()) cairo_translate(d_->cr, dx, dy);
}
void Context::scaleBy(double sx, double sy) {
    // A zero factor would make the matrix singular, which puts the cairo_t into an error state it
    // does not leave.
    if (valid() && sx != 0 && sy != 0) cairo_scale(d_->cr, sx, sy);
}
void Context::rotate(double radians) {
    if (valid()) cairo_rotate(d_->cr, radians);
}
void Context::concat(const AffineTransform& t) {
    if (!valid()) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;  // singular: ignored
    // Set again because cairo_matrix_invert works in place.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(d_->cr, &m);
}
AffineTransform Context::ctm() const {
    if (!valid()) return {};
    cairo_matrix_t m;
    cairo_get_matrix(d_->cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}
void Context::flipVertical(double height) {
    if (!valid()) return;
    // Maps y to height - y: with height 100, y 10 lands at 90.
    cairo_translate(d_->cr, 0, height);
    cairo_scale(d_->cr, 1, -1);
}
Point Context::userToDevice(Point p) const {
    if (!valid()) return p;
    cairo_user_to_device(d_->cr, &p.x, &p.y);
    // Cairo's device units come before the device scale, hence the product: without a transform,
    // (10, 5) at scale 2 is pixel (20, 10). deviceToUser undoes the steps in the opposite order.
    return {p.x * d_->scale, p.y * d_->scale};
}
Point Context::deviceToUser(Point p) const {
    if (!valid()) return p;
    double x = p.x / d_->scale, y = p.y / d_->scale;
    cairo_device_to_user(d_->cr, &x, &y);
    return {x, y};
}

// ---- path

void Context::beginPath() {
    if (valid()) cairo_new_path(d_->cr);
}
void Context::moveTo(double x, double y) {
    if (valid()) cairo_move_to(d_->cr, x, y);
}
void Context::lineTo(double x, double y) {
    if (!valid()) return;
    cairo_line_to(d_->cr, x, y);
}
void Context::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (valid()) cairo_curve_to(d_->cr, c1x, c1y, c2x, c2y, x, y);
}
void Context::quadCurveTo(double cx, double cy, double x, double y) {
    if (!valid()) return;
    // Cairo has cubic curves only, so its two control points go two thirds of the way from either
    // end to the quadratic one: from 0 over 3 to 6 they are 2 and 4. With no current point the
    // curve starts at the control point.
    double x0 = cx, y0 = cy;
    if (cairo_has_current_point(d_->cr))
        cairo_get_current_point(d_->cr, &x0, &y0);
    else
        cairo_move_to(d_->cr, cx, cy);
    cairo_curve_to(d_->cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                   y + 2.0 / 3 * (cy - y), x, y);
}
void Context::arc(double cx, double cy, double radius, double a0, double a1, bool clockwise) {
    if (!valid()) return;
    // Also true for NaN. The centre is joined by a line, as an arc shrunk to a point would be.
    if (!(radius > 0)) {
        cairo_line_to(d_->cr, cx, cy);
        return;
    }
    // clockwise means growing angles, which looks clockwise while y points down.
    if (clockwise)
        cairo_arc(d_->cr, cx, cy, radius, a0, a1);
    else
        cairo_arc_negative(d_->cr, cx, cy, radius, a0, a1);
}
void Context::arcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!valid()) return;
    if (!cairo_has_current_point(d_->cr)) cairo_move_to(d_->cr, x1, y1);
    double x0, y0;
    cairo_get_current_point(d_->cr, &x0, &y0);
    detail::TangentArc t = detail::tangentArc(Point(x0, y0), Point(x1, y1), Point(x2, y2), radius);
    cairo_line_to(d_->cr, t.lineTo.x, t.lineTo.y);
    // With no arc to draw, the straight line is the whole result.
    if (t.arc) arc(t.center.x, t.center.y, t.radius, t.startAngle, t.endAngle, t.increasing);
}
void Context::addRect(const Rect& r) {
    if (valid()) cairo_rectangle(d_->cr, r.x(), r.y(), r.width(), r.height());
}
void Context::addRoundedRect(const Rect& r, double radius) {
    Path p;
    p.addRoundedRect(r, radius);
    addPath(p);
}
void Context::addEllipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    addPath(p);
}
void Context::addPath(const Path& p) {
    if (!valid()) return;
    for (const Path::Element& e : p.elements()) {
        switch (e.op) {
            case Path::Op::Move: cairo_move_to(d_->cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Line: cairo_line_to(d_->cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Curve:
                cairo_curve_to(d_->cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Path::Op::Close: cairo_close_path(d_->cr); break;
        }
    }
}
void Context::closePath() {
    if (valid() && cairo_has_current_point(d_->cr)) cairo_close_path(d_->cr);
}
bool Context::hasCurrentPoint() const { return valid() && cairo_has_current_point(d_->cr); }
Point Context::currentPoint() const {
    Point p;
    if (hasCurrentPoint()) cairo_get_current_point(d_->cr, &p.x, &p.y);
    return p;
}
Path Context::copyPath() const {
    Path out;
    if (!valid()) return out;
    cairo_path_t* cp = cairo_copy_path(d_->cr);
    if (!cp) return out;
    if (cp->status == CAIRO_STATUS_SUCCESS) {
        // Each entry is a header followed by its points, so d[1] is the first point and
        // header.length leads to the next header.
        for (int i = 0; i < cp->num_data; i += cp->data[i].header.length) {
            const cairo_path_data_t* d = &cp->data[i];
            switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO: out.moveTo(d[1].point.x, d[1].point.y); break;
                case CAIRO_PATH_LINE_TO: out.lineTo(d[1].point.x, d[1].point.y); break;
                case CAIRO_PATH_CURVE_TO:
                    out.curveTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
                    break;
                case CAIRO_PATH_CLOSE_PATH: out.close(); break;
            }
        }
    }
    cairo_path_destroy(cp);
    return out;
}
Rect Context::pathBoundingBox() const {
    if (!valid()) return {};
    double x0, y0, x1, y1;
    cairo_path_extents(d_->cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}
bool Context::pathContains(Point p, FillRule rule) const {
    if (!valid()) return false;
    // cairo_in_fill goes by the fill rule set on the cairo_t, so that is changed and put back. The
    // clip plays no part in the answer.
    cairo_fill_rule_t old = cairo_get_fill_rule(d_->cr);
    cairo_set_fill_rule(d_->cr, cairoRule(rule));
    bool in = cairo_in_fill(d_->cr, p.x, p.y);
    cairo_set_fill_rule(d_->cr, old);
    return in;
}

// ---- paint settings

void Context::setFillColor(Color c) {
    if (!d_) return;
    d_->st.fill = c;
    // Otherwise setFillSource would go on choosing the tile.
    d_->st.usePattern = false;
    d_->st.pattern = Image();
}
void Context::setStrokeColor(Color c) {
    if (d_) d_->st.stroke = c;
}
Color Context::fillColor() const { return d_ ? d_->st.fill : Color(); }
Color Context::strokeColor() const { return d_ ? d_->st.stroke : Color(); }
void Context::setFillPattern(const Image& tile, Point phase) {
    if (!d_) return;
    d_->st.usePattern = !tile.isNull();
    d_->st.pattern = tile;
    d_->st.patternPhase = phase;
}
void Context::setAlpha(double alpha) {
    // Kept in st and applied when painting; std::clamp alone would let NaN through.
    if (d_) d_->st.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
}
void Context::setBlendMode(BlendMode mode) {
    if (!valid()) return;
    // Recorded beside Cairo's own operator because drawShadowOf reads it from st; the two have to
    // change together.
    d_->st.blend = mode;
    cairo_set_operator(d_->cr, cairoOperator(mode));
}
void Context::setLineWidth(double w) {
    if (valid() && w >= 0) cairo_set_line_width(d_->cr, w);
}
void Context::setLineCap(LineCap cap) {
    if (!valid()) return;
    cairo_set_line_cap(d_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
    if (!valid()) return;
    cairo_set_line_join(d_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) {
    if (valid() && limit > 0) cairo_set_miter_limit(d_->cr, limit);
}
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    if (!valid()) return;
    bool positive = false;
    for (double l : lengths) {
        // Cairo goes into an error state on a negative length or on lengths that are all 0. Here
        // the first leaves the old dash in place and the second gives a solid line.
        if (l < 0) return;
        if (l > 0) positive = true;
    }
    if (lengths.empty() || !positive)
        cairo_set_dash(d_->cr, nullptr, 0, 0);
    else
        cairo_set_dash(d_->cr, lengths.data(), int(lengths.size()), phase);
}
void Context::setShouldAntialias(bool on) {
    if (valid()) cairo_set_antialias(d_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// ---- painting

void Context::fillPath(FillRule rule) {
    if (!valid()) return;
    cairo_t* cr = d_->cr;
    cairo_set_fill_rule(cr, cairoRule(rule));
    // The path must last until the drawing is done, so the preserving calls are used inside and
    // the path is cleared at the end.
    d_->shadowed([&] {
        d_->setFillSource();
        // The tile source carries no alpha, so the path becomes a clip and the tile is painted
        // through it with alpha; the restore lifts that clip.
        if (d_->st.usePattern && d_->st.alpha < 1) {
            cairo_save(cr);
            cairo_clip_preserve(cr);
            cairo_paint_with_alpha(cr, d_->st.alpha);
            cairo_restore(cr);
        } else {
            cairo_fill_preserve(cr);
        }
    });
    cairo_new_path(cr);
}
void Context::strokePath() {
    if (!valid()) return;
    cairo_t* cr = d_->cr;
    d_->shadowed([&] {
        d_->setSourceColor(d_->st.stroke);
        cairo_stroke_preserve(cr);
    });
    cairo_new_path(cr);
}
void Context::fillRect(const Rect& r) {
    if (!valid()) return;
    // fillPath clears the path it fills; withOwnPath keeps that from costing the caller a path
    // under construction.
    d_->withOwnPath([&] {
        addRect(r);
        fillPath();
    });
}
void Context::strokeRect(const Rect& r) {
    if (!valid()) return;
    d_->withOwnPath([&] {
        addRect(r);
        strokePath();
    });
}
void Context::fillEllipse(const Rect& r) {
    if (!valid()) return;
    d_->withOwnPath([&] {
        addEllipse(r);
        fillPath();
    });
}
void Context::clearRect(const Rect& r) {
    if (!valid()) return;
    // Shadow, alpha and blend mode play no part. Inside a layer or mask, what is cleared is the
    // content of that group.
    d_->withOwnPath([&] {
        cairo_save(d_->cr);
        cairo_set_operator(d_->cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(d_->cr, r.x(), r.y(), r.width(), r.height());
        cairo_fill(d_->cr);
        cairo_restore(d_->cr);
    });
}
void Context::paint() {
    if (!valid()) return;
    d_->shadowed([&] {
        d_->setFillSource();
        if (d_->st.usePattern && d_->st.alpha < 1)
            cairo_paint_with_alpha(d_->cr, d_->st.alpha);
        else
            cairo_paint(d_->cr);
    });
}

// ---- clipping

void Context::clip(FillRule rule) {
    if (!valid()) return;
    cairo_set_fill_rule(d_->cr, cairoRule(rule));
    // Uses up the path. The clip can only shrink, until restore brings back the earlier one.
    cairo_clip(d_->cr);
}
void Context::clipToRect(const Rect& r) {
    if (!valid()) return;
    // Unlike clip(), this leaves the caller's path alone. An empty rectangle shuts out further
    // drawing, which clipToMask relies on.
    d_->withOwnPath([&] {
        cairo_rectangle(d_->cr, r.x(), r.y(), r.width(), r.height());
        cairo_clip(d_->cr);
    });
}


namespace {
// The stroke of the context's current path, painted into a new surface that
// covers the device box (x0, y0)-(x1, y1) and is addressed like the target.
cairo_surface_t* strokeCoverage(Context::Impl& d, cairo_format_t format, int x0, int y0, int x1, int y1) {
    cairo_surface_t* s = cairo_image_surface_create(format, x1 - x0, y1 - y0);
    cairo_surface_set_device_offset(s, -x0, -y0);
    cairo_surface_set_device_scale(s, d.scale, d.scale);
    cairo_t* m = cairo_create(s);
    cairo_matrix_t mat;
    cairo_get_matrix(d.cr, &mat);
    // The transform comes before the path, since the copied path is in user coordinates, and the
    // line width and dashes are measured in the same units.
    cairo_set_matrix(m, &mat);
    cairo_path_t* path = cairo_copy_path(d.cr);
    cairo_append_path(m, path);
    cairo_path_destroy(path);
    cairo_set_line_width(m, cairo_get_line_width(d.cr));
    cairo_set_line_cap(m, cairo_get_line_cap(d.cr));
    cairo_set_line_join(m, cairo_get_line_join(d.cr));
    cairo_set_miter_limit(m, cairo_get_miter_limit(d.cr));
    int n = cairo_get_dash_count(d.cr);
    if (n > 0) {
        std::vector<double> dash(static_cast<size_t>(n));
        double off = 0;
        cairo_get_dash(d.cr, dash.data(), &off);
        cairo_set_dash(m, dash.data(), n, off);
    }
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_stroke(m);
    cairo_destroy(m);
    cairo_surface_flush(s);
    return s;
}
}  // namespace

Image Context::strokeMask() const {
    if (!valid()) return {};
    int x0, y0, x1, y1;
    if (!d_->deviceClipBox(x0, y0, x1, y1)) return {};
    cairo_surface_t* s = strokeCoverage(*d_, CAIRO_FORMAT_ARGB32, x0, y0, x1, y1);
    // The result covers the whole bitmap (or the clip box of a wrapped context).
    Image out;
    if (d_->pixelWidth > 0) {
        auto bmp = Image::Bitmap::make(d_->pixelWidth, d_->pixelHeight);
        if (bmp) {
            const uint8_t* src = cairo_image_surface_get_data(s);
            int ss = cairo_image_surface_get_stride(s);
            // The stroke surface starts at the clip box, so its first pixel goes to row y0, column
            // x0 of the full bitmap.
            for (int y = y0; y < y1; ++y)
                std::memcpy(bmp->row(y) + x0, src + size_t(y - y0) * size_t(ss), size_t(x1 - x0) * 4);
            bmp->detectAlpha();
            out = ImageAccess::make(std::move(bmp), d_->scale);
        }
    } else {
        out = Image::fromARGB32(x1 - x0, y1 - y0, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                                d_->scale);
    }
    cairo_surface_destroy(s);
    return out;
}

void Context::clipToStroke() {
    if (!valid()) return;
    int x0, y0, x1, y1;
    // With nothing left of the clip there is nothing to mask, but the path is used up as in
    // clip().
    if (!d_->deviceClipBox(x0, y0, x1, y1)) {
        cairo_new_path(d_->cr);
        return;
    }
    cairo_surface_t* s = strokeCoverage(*d_, CAIRO_FORMAT_A8, x0, y0, x1, y1);
    cairo_matrix_t mat;
    cairo_get_matrix(d_->cr, &mat);
    cairo_new_path(d_->cr);
    // The mask surface is addressed in identity user units (device / scale);
    // the pattern matrix maps the current user space there.
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    // pushMask opens its group under this same transform, and closeMasks is back in it when it
    // uses the pattern.
    cairo_pattern_set_matrix(p, &mat);
    d_->pushMask(p, Image());
}

void Context::clipToMask(const Rect& r, const Image& maskImage) {
    if (!valid()) return;
    Rect rs = r.standardized();
    if (maskImage.isNull() || rs.isEmpty()) {
        // Nothing can show through an empty mask.
        clipToRect(Rect());
        return;
    }
    Image m = maskImage.orientation() == Orientation::Up ? maskImage : maskImage.upright();
    Image keep = m;
    cairo_surface_t* s = nullptr;
    if (m.hasAlpha()) {
        s = ImageAccess::surface(m);
    } else {
        // An opaque mask works by brightness: white shows, black hides.
        s = cairo_image_surface_create(CAIRO_FORMAT_A8, m.pixelWidth(), m.pixelHeight());
        cairo_surface_flush(s);
        uint8_t* md = cairo_image_surface_get_data(s);
        int ms = cairo_image_surface_get_stride(s);
        for (int y = 0; y < m.pixelHeight(); ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(m.data() + size_t(y) * size_t(m.stride()));
            for (int x = 0; x < m.pixelWidth(); ++x) {
                // Brightness with weights that add up to 1000, plus 500 to round: white gives 255,
                // pure green (255 * 587 + 500) / 1000 = 150.
                uint32_t p = row[x];
                md[size_t(y) * size_t(ms) + size_t(x)] =
                    uint8_t((((p >> 16) & 0xff) * 299 + ((p >> 8) & 0xff) * 587 + (p & 0xff) * 114 + 500) / 1000);
            }
        }
        cairo_surface_mark_dirty(s);
        // The A8 surface has its own pixels, so the image need not be kept.
        keep = Image();
    }
    if (!s) return;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    cairo_matrix_t mat;
    // Maps the rectangle onto the mask's pixels: with 100 pixels over a width of 50, a point 10
    // from the left edge reads pixel 20. Outside the rectangle the pattern is transparent, so
    // nothing drawn there shows.
    cairo_matrix_init_scale(&mat, m.pixelWidth() / rs.width(), m.pixelHeight() / rs.height());
    cairo_matrix_translate(&mat, -rs.x(), -rs.y());
    cairo_pattern_set_matrix(p, &mat);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    d_->pushMask(p, keep);
}

Rect Context::clipBoundingBox() const {
    if (!valid()) return {};
    double x0, y0, x1, y1;
    // In user space. Mask clips are groups and do not narrow this box.
    cairo_clip_extents(d_->cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---- gradients

void Context::drawLinearGradient(const Gradient& g, Point a, Point b, unsigned extend) {
    if (!valid() || g.empty()) return;
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    if (len < 1e-9) return;
    cairo_t* cr = d_->cr;
    d_->withOwnPath([&] {
        cairo_save(cr);
        if ((extend & ExtendBoth) != ExtendBoth) {
            // Keep to the band between the perpendiculars through the ends that do not extend.
            double x0, y0, x1, y1;
            cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
            // Long enough to reach past the clip's far corner from either end point.
            double reach = std::hypot(x1 - x0, y1 - y0) + std::hypot(a.x - x0, a.y - y0) +
                           std::hypot(b.x - x0, b.y - y0) + 1;
            double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
            // t0 and t1 are distances along the line from a. From (0, 0) to (10, 0) without
            // extension the band runs from x 0 to 10; ExtendAfter moves its end to 10 + reach.
            double t0 = (extend & ExtendBefore) ? -reach : 0;
            double t1 = (extend & ExtendAfter) ? len + reach : len;
            Point s(a.x + ux * t0, a.y + uy * t0), e(a.x + ux * t1, a.y + uy * t1);
            cairo_move_to(cr, s.x + nx * reach, s.y + ny * reach);
            cairo_line_to(cr, e.x + nx * reach, e.y + ny * reach);
            cairo_line_to(cr, e.x - nx * reach, e.y - ny * reach);
            cairo_line_to(cr, s.x - nx * reach, s.y - ny * reach);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
        cairo_pattern_t* p = gradientPattern(cairo_pattern_create_linear(a.x, a.y, b.x, b.y), g);
        d_->shadowed([&] {
            cairo_set_source(cr, p);
            cairo_paint_with_alpha(cr, d_->st.alpha);
        });
        cairo_pattern_destroy(p);
        cairo_restore(cr);
    });
}

void Context::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1, unsigned extend) {
    if (!valid() || g.empty() || r0 < 0 || r1 < 0) return;
    cairo_t* cr = d_->cr;
    d_->withOwnPath([&] {
        cairo_save(cr);
        cairo_pattern_t* p = gradientPattern(cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1), g);
        // gradientPattern set the pattern to pad, which is what extending both ways needs; the
        // other cases take something away from that.
        if ((extend & ExtendBoth) == ExtendNone) {
            cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
        } else if ((extend & ExtendBoth) == ExtendBefore) {
            // Painted up to the end circle only.
            cairo_arc(cr, c1.x, c1.y, r1, 0, 2 * M_PI);
            cairo_clip(cr);
        } else if ((extend & ExtendBoth) == ExtendAfter) {
            // Painted outside the start circle only.
            double x0, y0, x1, y1;
            cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            // Starts the circle apart from the rectangle; otherwise a line would join them.
            // Even-odd filling then makes the circle a hole.
            cairo_new_sub_path(cr);
            cairo_arc(cr, c0.x, c0.y, r0, 0, 2 * M_PI);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
        }
        d_->shadowed([&] {
            cairo_set_source(cr, p);
            cairo_paint_with_alpha(cr, d_->st.alpha);
        });
        cairo_pattern_destroy(p);
        cairo_restore(cr);
    });
}

// ---- shadows and layers

void Context::setShadow(Size offset, double blur, Color color) {
    if (!d_) return;
    d_->st.shadowOn = true;
    d_->st.shadow = Shadow{offset, std::max(0.0, blur), color};
}
void Context::clearShadow() {
    if (d_) d_->st.shadowOn = false;
}
void Context::beginTransparencyLayer(double alpha) {
    if (!valid()) return;
    Impl::Level lv;
    lv.layer = true;
    // The state is copied before the resets below, and the group is pushed before the operator
    // changes, so cairo_pop_group brings back the outer operator as well.
    lv.saved = d_->st;
    lv.layerAlpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
    d_->levels.push_back(std::move(lv));
    cairo_push_group(d_->cr);
    // Inside the layer nothing casts its own shadow and alpha starts at 1.
    d_->st.shadowOn = false;
    d_->st.alpha = 1.0;
    d_->st.blend = BlendMode::Normal;
    cairo_set_operator(d_->cr, CAIRO_OPERATOR_OVER);
}
void Context::endTransparencyLayer() {
    if (!valid()) return;
    // Close any save levels left open inside the layer, then the layer.
    while (!d_->levels.empty() && !d_->levels.back().layer) restore();
    // Needs a matching begin: with no layer open, the loop has closed the save levels by now.
    if (d_->levels.empty()) return;
    Impl::Level lv = std::move(d_->levels.back());
    d_->levels.pop_back();
    d_->closeMasks(lv.masks);
    cairo_pattern_t* group = cairo_pop_group(d_->cr);
    // Back to the outer state first: its alpha and shadow go on the layer as one piece. A layer at
    // 0.5 under an alpha of 0.8 is painted at 0.4.
    d_->st = lv.saved;
    d_->compositeGroup(group, lv.layerAlpha * d_->st.alpha, d_->st.shadowOn ? &d_->st.shadow : nullptr);
    cairo_pattern_destroy(group);
}

// ---- images

namespace {
void paintImage(Context::Impl& d, const Image& src, const Rect& r, double alpha, bool flipped) {
    Image img = src.orientation() == Orientation::Up ? src : src.upright();
    cairo_surface_t* s = ImageAccess::surface(img);
    if (!s) return;
    cairo_t* cr = d.cr;
    d.withOwnPath([&] {
        cairo_save(cr);
        // From here on the unit becomes one image pixel. Flipped, the origin is the bottom edge
        // and y runs up: for y 10, height 20 and 40 pixel rows, the image's top edge lands at 30
        // and its bottom edge at 10.
        cairo_translate(cr, r.x(), flipped ? r.y() + r.height() : r.y());
        cairo_scale(cr, r.width() / img.pixelWidth(), (flipped ? -1 : 1) * r.height() / img.pixelHeight());
        cairo_rectangle(cr, 0, 0, img.pixelWidth(), img.pixelHeight());
        d.shadowed([&] {
            cairo_set_source_surface(cr, s, 0, 0);
            // Belongs to the source pattern, so it comes after setting the source. Padding keeps
            // the filter from mixing in transparent pixels at the image's edge.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_save(cr);
            // Painting has no shape of its own, so the image's rectangle becomes the clip; the
            // padded edge would otherwise spread over the target.
            cairo_clip_preserve(cr);
            cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0) * d.st.alpha);
            cairo_restore(cr);
        });
        cairo_restore(cr);
    });
    cairo_surface_destroy(s);
}
}  // namespace

void Context::drawImage(const Image& img, const Rect& r, double alpha) {
    // A side of 0 would make the scale singular and put the cairo_t into an error state.
    if (!valid() || img.isNull() || r.width() == 0 || r.height() == 0) return;
    paintImage(*d_, img, r, alpha, false);
}
void Context::drawImageFlipped(const Image& img, const Rect& r, double alpha) {
    if (!valid() || img.isNull() || r.width() == 0 || r.height() == 0) return;
    paintImage(*d_, img, r, alpha, true);
}
void Context::drawImageAt(const Image& img, Point p, double alpha) {
    drawImage(img, Rect(p, img.size()), alpha);
}
void Context::drawImage(const Image& img, const Rect& r, ContentMode mode, bool clip, double alpha) {
    if (!valid() || img.isNull()) return;
    Rect placed = contentModeRect(img.size(), r, mode);
    if (!clip) {
        drawImage(img, placed, alpha);
        return;
    }
    // An image placed beyond r is cut at its edge here; restore lifts the clip again.
    save();
    clipToRect(r);
    drawImage(img, placed, alpha);
    restore();
}
void Context::drawTiledImage(const Image& img, const Rect& r) {
    if (!valid() || img.isNull()) return;
    // setFillPattern replaces the fill in st, so it is done inside a save level. The phase puts a
    // tile's corner on the rectangle's origin.
    save();
    setFillPattern(img, r.origin);
    fillRect(r);
    restore();
}

}  // namespace gfx
