/*
 * Lists the texts a window draws and measures how each stands out from what lies behind it.
 * shownTexts() takes one picture of the window, and Walk goes down the view tree carrying the
 * opacity and the clip that the ancestors leave. For each drawn text that still shows, mostShown()
 * reads the colour behind it from the picture, over() blends the ink onto that colour, and
 * contrastRatio() compares the two. dumpTextColours() prints the same list as lines of text.
 */
#include "ui/TextColours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "graphics/Image.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {

double channel(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The class a view's description names ("Label", "shell::ZBTableView").
std::string classOf(const View& v) {
    const std::string line = v.describe();
    // Cuts at the first " ("; a description without one is used whole.
    const size_t end = line.find(" (");
    return end == std::string::npos ? line : line.substr(0, end);
}

// The colour most pixels of `r` (window points) show in the picture, leaving
// out those of the text's own ink: close colours count as one (a gradient's
// neighbouring rows), and the answer is their average.
gfx::Color mostShown(const gfx::Image& picture, const gfx::Rect& r, const gfx::Color& ink) {
    // A picture without a positive scale is read at one pixel per point. The box then widens to
    // whole pixels and is cut to the picture: at scale 2, x from 10.3 to 20.2 reads pixels 20 up
    // to, but not including, 41.
    const double scale = picture.scale() > 0 ? picture.scale() : 1;
    const int x0 = std::max(0, int(std::floor(r.x() * scale)));
    const int y0 = std::max(0, int(std::floor(r.y() * scale)));
    const int x1 = std::min(picture.pixelWidth(), int(std::ceil(r.maxX() * scale)));
    const int y1 = std::min(picture.pixelHeight(), int(std::ceil(r.maxY() * scale)));
    const gfx::Color k = ink.clamped();
    const int inkR = int(std::lround(k.r * 255)), inkG = int(std::lround(k.g * 255)), inkB = int(std::lround(k.b * 255));
    struct Bucket {
        int count = 0;
        double r = 0, g = 0, b = 0;
    };
    std::unordered_map<uint32_t, Bucket> buckets;
    const Bucket* best = nullptr;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = picture.pixelARGB(x, y);
            const int pr = int((p >> 16) & 0xff), pg = int((p >> 8) & 0xff), pb = int(p & 0xff);
            // A pixel counts as ink only when all three channels lie within 12 levels of it; 13
            // off in one channel is enough to keep it as background.
            if (std::abs(pr - inkR) <= 12 && std::abs(pg - inkG) <= 12 && std::abs(pb - inkB) <= 12) continue;
            // Dropping the low three bits groups eight neighbouring levels per channel: 60 falls
            // in step 7 along with 56 to 63. The three 5-bit steps make up the key.
            Bucket& bucket = buckets[uint32_t(pr >> 3) << 10 | uint32_t(pg >> 3) << 5 | uint32_t(pb >> 3)];
            ++bucket.count;
            bucket.r += pr;
            bucket.g += pg;
            bucket.b += pb;
            // The pointer stays good while the map grows, because unordered_map does not move its
            // elements on a rehash. On a tie the bucket that reached the count first stays.
            if (!best || bucket.count > best->count) best = &bucket;
        }
    }
    // With no pixel left, the ink stands for its own background, which the caller then reports as
    // a contrast of 1.
    if (!best) return k;
    return gfx::Color(best->r / best->count / 255, best->g / best->count / 255, best->b / best->count / 255);
}

// Blends onto an opaque colour, so the result is opaque too: black at alpha 0.25 over white gives
// 0.75 in each channel.
gfx::Color over(const gfx::Color& top, double alpha, const gfx::Color& below) {
    const gfx::Color t = top.clamped();
    const double a = std::clamp(alpha, 0.0, 1.0);
    return gfx::Color(t.r * a + below.r * (1 - a), t.g * a + below.g * (1 - a), t.b * a + below.b * (1 - a));
}

// Borrows the picture and the output list, so it must not outlive either.
struct Walk {
    const gfx::Image& picture;
    gfx::Rect window;
    std::vector<ShownText>& out;

    // `toWindow` maps the view's points to the window's; `clip` is what its
    // clipping ancestors leave of the window.
    void texts(const View& v, const gfx::Rect& toWindowOrigin, double alpha, const gfx::Rect& clip,
               bool usesConvert) {
        std::vector<View::DrawnText> drawn;
        v.drawnTexts(drawn);
        for (const View::DrawnText& d : drawn) {
            if (d.text.empty()) continue;
            // Views in the tree convert through their ancestors; with `usesConvert` false the
            // rectangle is only shifted by the given origin, as the status bar needs.
            const gfx::Rect inWindow = usesConvert ? v.convertRectTo(d.rect, nullptr)
                                                   : gfx::Rect(d.rect.x() + toWindowOrigin.x(),
                                                               d.rect.y() + toWindowOrigin.y(), d.rect.width(),
                                                               d.rect.height());
            const gfx::Rect shown = inWindow.intersection(clip).intersection(window);
            // A sliver under one point either way is too small to count as shown.
            if (shown.width() < 1 || shown.height() < 1) continue;
            ShownText t;
            t.view = classOf(v);
            t.text = d.text;
            t.frame = shown;
            // The background has to be known first, because the ink is blended onto it. The ink's
            // own alpha multiplies the views': 0.5 in a view at 0.5 is blended at 0.25.
            t.background = mostShown(picture, shown, d.ink);
            t.ink = over(d.ink, d.ink.a * alpha, t.background);
            t.contrast = contrastRatio(t.ink, t.background);
            out.push_back(std::move(t));
        }
    }

    void tree(const View& v, double alpha, gfx::Rect clip) {
        // Returning here drops the whole subtree, not just this view's own texts.
        if (v.isHidden() || v.alpha() < 0.01) return;
        alpha *= v.alpha();
        // `clip` and `alpha` are copies, so narrowing them affects this view and its subviews but
        // not its siblings.
        if (v.clipsToBounds()) clip = clip.intersection(v.convertRectTo(v.bounds(), nullptr));
        if (clip.width() <= 0 || clip.height() <= 0) return;
        texts(v, gfx::Rect(), alpha, clip, true);
        for (const ViewPtr& s : v.subviews()) {
            if (s) tree(*s, alpha, clip);
        }
    }
};

}  // namespace

// The weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(const gfx::Color& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The order of the arguments doesn't matter. The 0.05 keeps the divisor above zero: white against
// black gives 1.05 / 0.05 = 21.
double contrastRatio(const gfx::Color& a, const gfx::Color& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string colourHex(const gfx::Color& color) {
    // Clamping keeps each channel to two hex digits; 0.5 becomes 127.5, rounds to 128 and prints
    // as 80.
    const gfx::Color c = color.clamped();
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)));
    return buf;
}

std::vector<ShownText> shownTexts(Window& window) {
    // One picture serves all the texts, so they are measured against the same moment.
    const gfx::Image picture = window.picture();
    std::vector<ShownText> out;
    const gfx::Rect whole = window.bounds();
    Walk walk{picture, whole, out};
    walk.tree(window, 1, whole);
    const StatusBar& bar = window.statusBar();
    // The bar doesn't go through tree(), so its visibility is tested here, and its frame's origin
    // places its texts in the window.
    if (!bar.isHidden() && bar.alpha() >= 0.01) walk.texts(bar, bar.frame(), bar.alpha(), whole, false);
    return out;
}

std::string dumpTextColours(Window& window) {
    std::string out;
    for (const ShownText& t : shownTexts(window)) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f:1", t.contrast);
        out += t.view + " " + describeQuoted(t.text) + " (" + describeNumber(t.frame.x()) + "," +
               describeNumber(t.frame.y()) + "," + describeNumber(t.frame.width()) + "," +
               describeNumber(t.frame.height()) + ") ink=" + colourHex(t.ink) + " on=" + colourHex(t.background) +
               " " + ratio + "\n";
    }
    return out;
}

}  // namespace ui
