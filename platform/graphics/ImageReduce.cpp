// Decoding to the size a picture is shown at: the size chosen for a target,
// and the row reducer that averages a picture down while its rows arrive.
#include <algorithm>
#include <cmath>

#include "graphics/ImageInternal.h"

namespace gfx {

DecodeLimits downloadedPictureLimits() {
    DecodeLimits limits;
    limits.maxPixels = 40LL * 1000 * 1000;
    limits.maxTotalBytes = 192LL * 1024 * 1024;
    limits.maxFrames = 1000;
    return limits;
}

// The larger ratio wins, so the result covers the target on both sides: 4000x3000 for a 200x200
// target takes f = 200/3000 and gives 267x200. A target side of zero or less is ignored; with
// neither given, f stays 0 and the whole size is returned.
PixelSize decodedPixelSize(int width, int height, int targetWidth, int targetHeight) {
    const PixelSize whole{width, height};
    if (width <= 0 || height <= 0) return whole;
    double f = 0;
    if (targetWidth > 0) f = std::max(f, double(targetWidth) / width);
    if (targetHeight > 0) f = std::max(f, double(targetHeight) / height);
    if (f <= 0 || f >= 1) return whole;
    // The smallest whole pixels that still cover the target.
    auto side = [f](int n) { return std::clamp(int(std::ceil(n * f - 1e-9)), 1, n); };
    // Taking off 1e-9 before rounding up keeps a product such as 200.00000000000003 at 200 instead
    // of 201; the clamp leaves a very thin picture at least one pixel wide.
    return {side(width), side(height)};
}

PixelSize decodedPixelSize(int width, int height, const DecodeOptions& o) {
    return decodedPixelSize(width, height, o.targetWidth, o.targetHeight);
}

// The longer side is used because rounding to whole pixels weighs less there: scale 2 for
// 4000x3000 reduced to 267x200 becomes 2 * 267 / 4000 = 0.1335.
double reducedScale(double scale, int width, int height, PixelSize out) {
    if (out.width == width && out.height == height) return scale;
    return width >= height ? scale * out.width / width : scale * out.height / height;
}

// ---------------------------------------------------------------- reducer

// Positions are counted in exact integers: a source pixel of a row of W
// reduced to w covers w units, an output pixel W units.
RowReducer::RowReducer(int sourceWidth, int sourceHeight, Image::Bitmap& out)
    : out_(out), sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {
    const int64_t ow = out.width, sw = sourceWidth;
    // The shares of each source column are worked out once and reused for every row. With W = 5
    // and w = 2, column 2 covers units 4 to 6 across the boundary at 5, so it gives 1/5 to each of
    // outputs 0 and 1. Two shares suffice only while the output is no wider than the source.
    columns_.resize(size_t(sourceWidth));
    for (int64_t x = 0; x < sw; ++x) {
        const int64_t a = x * ow, b = a + ow;
        const int64_t j = a / sw, boundary = (j + 1) * sw;
        Column& c = columns_[size_t(x)];
        c.out = int(j);
        // The last column ends exactly on its boundary and takes this branch, so addRow has no
        // second share to write past the end of the line.
        if (b <= boundary) {
            c.first = float(double(ow) / double(sw));
        } else {
            c.first = float(double(boundary - a) / double(sw));
            c.second = float(double(b - boundary) / double(sw));
        }
    }
    line_.assign(size_t(out.width) * 4, 0.f);
    // One buffer collects the output row being filled, the other the row after it, because a
    // source row can straddle both.
    sums_[0].assign(size_t(out.width) * 4, 0.f);
    sums_[1].assign(size_t(out.width) * 4, 0.f);
}

// Rows must come from top to bottom, since y_ alone decides which output row they count towards.
void RowReducer::addRow(const uint32_t* row) {
    if (done()) return;
    std::fill(line_.begin(), line_.end(), 0.f);
    for (int x = 0; x < sourceWidth_; ++x) {
        const uint32_t p = row[x];
        const Column& c = columns_[size_t(x)];
        const float v[4] = {float(p >> 24), float((p >> 16) & 0xff), float((p >> 8) & 0xff), float(p & 0xff)};
        float* d = &line_[size_t(c.out) * 4];
        for (int k = 0; k < 4; ++k) d[k] += c.first * v[k];
        if (c.second > 0)
            for (int k = 0; k < 4; ++k) d[4 + k] += c.second * v[k];
    }
    const int64_t oh = out_.height, sh = sourceHeight_;
    const int64_t a = int64_t(y_) * oh, b = a + oh;
    const int64_t j = a / sh, boundary = (j + 1) * sh;
    const float first = float(double(std::min(b, boundary) - a) / double(sh));
    const float second = float(double(std::max<int64_t>(0, b - boundary)) / double(sh));
    std::vector<float>& now = sums_[current_];
    std::vector<float>& next = sums_[1 - current_];
    for (size_t i = 0; i < line_.size(); ++i) now[i] += first * line_[i];
    if (second > 0)
        for (size_t i = 0; i < line_.size(); ++i) next[i] += second * line_[i];
    ++y_;
    // The source row reached the lower edge, so no later row adds to this output row. The other
    // buffer already holds the second share of a straddling row, so only the finished buffer is
    // cleared before the two swap roles.
    if (b >= boundary || done()) {
        emit(int(j), now);
        std::fill(now.begin(), now.end(), 0.f);
        current_ = 1 - current_;
    }
}

namespace {
// One output pixel from its sums of alpha, red, green and blue (premultiplied).
uint32_t packAverage(const float* s) {
    const uint32_t a = uint32_t(std::clamp(std::lround(s[0]), 0L, 255L));
    // Float error can round a colour above its alpha, as sums of 100.50001 and 100.49999 give 101
    // and 100; the cap at a keeps the pixel premultiplied.
    auto channel = [a](float v) { return std::min<uint32_t>(a, uint32_t(std::clamp(std::lround(v), 0L, 255L))); };
    return (a << 24) | (channel(s[1]) << 16) | (channel(s[2]) << 8) | channel(s[3]);
}

void addPixel(float* sums, uint32_t p, float weight) {
    sums[0] += weight * float(p >> 24);
    sums[1] += weight * float((p >> 16) & 0xff);
    sums[2] += weight * float((p >> 8) & 0xff);
    sums[3] += weight * float(p & 0xff);
}
}  // namespace

void RowReducer::emit(int row, const std::vector<float>& sums) {
    if (row < 0 || row >= out_.height) return;
    uint32_t* o = out_.row(row);
    for (int x = 0; x < out_.width; ++x) o[x] = packAverage(&sums[size_t(x) * 4]);
}

// Positions as in the row reducer: source pixel x covers [x·w, (x+1)·w),
// output pixel j covers [j·W, (j+1)·W); a source pixel's weight in an output
// pixel is their overlap over W.
void reduceRegion(const Image::Bitmap& in, Image::Bitmap& out, int x0, int y0, int x1, int y1) {
    const int64_t W = in.width, H = in.height, ow = out.width, oh = out.height;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = int(std::min<int64_t>(x1, W)), y1 = int(std::min<int64_t>(y1, H));
    if (x0 >= x1 || y0 >= y1 || ow <= 0 || oh <= 0) return;
    // Rounding the start down and the end up takes in every output pixel the region touches: with
    // W = 5 and ow = 2, source column 2 alone gives outputs 0 and 1. Each is rebuilt from all its
    // source pixels, even those outside the region, because the old value is overwritten.
    const int64_t ox0 = x0 * ow / W, ox1 = std::min(ow, (x1 * ow + W - 1) / W);
    const int64_t oy0 = y0 * oh / H, oy1 = std::min(oh, (y1 * oh + H - 1) / H);
    auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    std::vector<float> sums(size_t(ox1 - ox0) * 4);
    for (int64_t oy = oy0; oy < oy1; ++oy) {
        std::fill(sums.begin(), sums.end(), 0.f);
        // With H = 5 and oh = 2, output row 1 reads source rows 2 to 4 with weights 1/5, 2/5 and
        // 2/5, which add up to 1.
        for (int64_t sy = oy * H / oh; sy < std::min(H, ((oy + 1) * H + oh - 1) / oh); ++sy) {
            const float wy = float(double(overlap(sy * oh, (sy + 1) * oh, oy * H, (oy + 1) * H)) / double(H));
            if (wy <= 0) continue;
            const uint32_t* row = in.row(int(sy));
            for (int64_t ox = ox0; ox < ox1; ++ox) {
                float* s = &sums[size_t(ox - ox0) * 4];
                for (int64_t sx = ox * W / ow; sx < std::min(W, ((ox + 1) * W + ow - 1) / ow); ++sx) {
                    const float wx = float(double(overlap(sx * ow, (sx + 1) * ow, ox * W, (ox + 1) * W)) / double(W));
                    if (wx > 0) addPixel(s, row[sx], wx * wy);
                }
            }
        }
        uint32_t* o = out.row(int(oy));
        for (int64_t ox = ox0; ox < ox1; ++ox) o[ox] = packAverage(&sums[size_t(ox - ox0) * 4]);
    }
}

std::shared_ptr<Image::Bitmap> reduceBitmap(const Image::Bitmap& in, PixelSize out, DecodeBudget& budget) {
    auto bmp = budget.bitmap(out.width, out.height);
    if (!bmp) return nullptr;
    RowReducer reducer(in.width, in.height, *bmp);
    for (int y = 0; y < in.height; ++y) reducer.addRow(in.row(y));
    // Opaque pixels average to alpha 255 again, so an input without alpha needs no look at the
    // result.
    if (in.hasAlpha) bmp->detectAlpha();
    else bmp->hasAlpha = false;
    return bmp;
}

}  // namespace gfx
