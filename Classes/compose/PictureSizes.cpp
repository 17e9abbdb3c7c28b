/*
 * Works out which versions of a picked picture can be uploaded. sizeChooser decodes the data, has
 * shrinkToLimit bring it under the limit, then scales that result down for the smaller choices,
 * reusing its JPEG quality. Nothing is kept between calls, and failures come back as errors in the
 * Result.
 */
#include "compose/PictureSizes.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/Format.h"

namespace compose {

namespace {

int longerSide(const gfx::Image& p) { return std::max(p.pixelWidth(), p.pixelHeight()); }

// The factor applies to the longer side. The floor of 1 keeps a very small factor from asking for
// a picture of no size.
gfx::Image scaledBy(const gfx::Image& p, double factor) {
    return p.scaledToLongerSide(std::max(1, static_cast<int>(longerSide(p) * factor)));
}

std::string sizeTitle(const char* word, const gfx::Image& p) {
    return std::string(word) + " " + std::to_string(p.pixelWidth()) + "x" + std::to_string(p.pixelHeight());
}

}  // namespace

core::Result<ShrunkPicture> shrinkToLimit(const core::Bytes& original, const gfx::Image& picture, int64_t limit,
                                          std::optional<double> lastQuality) {
    ShrunkPicture out;
    const auto n = static_cast<int64_t>(original.size());
    // A limit of zero or less counts as no limit, and data exactly at the limit fits. The original
    // bytes are then kept without re-encoding, with quality left at 1.
    if (n == 0 || limit <= 0 || limit >= n) {
        out.data = original;
        out.picture = picture;
        return out;
    }
    out.shrunk = true;
    // Below 1 here, since the limit is smaller than the size: 250,000 of 1,000,000 bytes gives
    // 0.25.
    out.quality = static_cast<double>(limit) / static_cast<double>(n);
    auto d1 = picture.encodeJPEG(out.quality);
    if (!d1.ok()) return d1.error();
    if (static_cast<int64_t>(d1->size()) <= limit) {
        // Decoded again so that the returned picture has the pixels of the encoded data, not those
        // of the source.
        auto decoded = gfx::Image::decode(*d1);
        if (!decoded.ok()) return decoded.error();
        out.data = std::move(*d1);
        out.picture = std::move(*decoded);
        return out;
    }
    // Scales by the remaining excess: 400,000 bytes against 250,000 gives 0.625, so a longer side
    // of 2000 becomes 1250.
    gfx::Image p2 = scaledBy(picture, static_cast<double>(limit) / static_cast<double>(d1->size()));
    auto d2 = p2.encodeJPEG(out.quality);
    if (!d2.ok()) return d2.error();
    if (static_cast<int64_t>(d2->size()) <= limit) {
        out.data = std::move(*d2);
        out.picture = std::move(p2);
        return out;
    }
    // The square root is used because bytes grow roughly with the area: 360,000 against 250,000
    // gives about 0.83, taking 1250 to 1041.
    gfx::Image p3 = scaledBy(p2, std::sqrt(static_cast<double>(limit) / static_cast<double>(d2->size())));
    auto d3 = p3.encodeJPEG(lastQuality.value_or(out.quality));
    if (!d3.ok()) return d3.error();
    out.data = std::move(*d3);
    out.picture = std::move(p3);
    return out;
}

core::Result<SizeChooser> sizeChooser(const core::Bytes& original, int64_t limit) {
    auto picture = gfx::Image::decode(original);
    if (!picture.ok()) return picture.error();
    auto best = shrinkToLimit(original, *picture, limit);
    SizeChooser out;
    out.sheetTitle = core::format("The original image size is %.1f KB.",
                                  {core::Value(static_cast<double>(original.size()) / 1024.0)});
    // A failed shrink is not fatal: the chooser falls back to the decoded original at quality 1. A
    // failed encoding of a smaller choice, however, ends the whole call with an error.
    const gfx::Image& base = best.ok() ? best->picture : *picture;
    const double q = best.ok() ? best->quality : 1.0;
    if (best.ok())
        out.choices.push_back({SizeChoice::Kind::Best, sizeTitle("Best", best->picture), best->data});
    else
        out.choices.push_back({SizeChoice::Kind::Original, sizeTitle("Original", *picture), {}});
    bool smaller = false;
    for (auto [kind, word, side] : {std::tuple{SizeChoice::Kind::Medium, "Medium", 640},
                                    std::tuple{SizeChoice::Kind::Small, "Small", 320}}) {
        // Skips a size that would not reduce the picture. A 500x400 base gets no Medium but does
        // get a Small.
        if (base.pixelWidth() <= side && base.pixelHeight() <= side) continue;
        gfx::Image scaled = base.scaledToLongerSide(side);
        auto data = scaled.encodeJPEG(q);
        if (!data.ok()) return data.error();
        out.choices.push_back({kind, sizeTitle(word, scaled), std::move(*data)});
        smaller = true;
    }
    out.uploadAtOnce = !smaller;
    return out;
}

int64_t forumUploadLimit(int64_t maxJPGFileSize, size_t dataSize) {
    const auto n = static_cast<int64_t>(dataSize);
    // The result never exceeds the data's size, so an unknown limit leads shrinkToLimit to keep
    // the original.
    if (maxJPGFileSize <= 0 || maxJPGFileSize > n) return n;
    return maxJPGFileSize;
}

}  // namespace compose
