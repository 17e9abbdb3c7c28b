// The sizes a picked picture may be uploaded in: the shrink steps that bring
// JPEG data under a byte limit, and the choices of the size chooser (Best or
// Original, Medium 640, Small 320) with the data each sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "graphics/Image.h"

namespace compose {

// The best version under `limit` bytes of JPEG data `original` (whose
// picture is `picture`): the data itself when it fits; else re-encoded at
// quality q = limit / size, then scaled down once or twice more (the last
// attempt is kept whatever its size). `lastQuality` is the quality of that
// last attempt (q for the forum's chooser; the hosted recompression uses 0.7).
struct ShrunkPicture {
    core::Bytes data;
    gfx::Image picture;
    double quality = 1;  // q
    bool shrunk = false;  // the data is not the original's
};
core::Result<ShrunkPicture> shrinkToLimit(const core::Bytes& original, const gfx::Image& picture, int64_t limit,
                                          std::optional<double> lastQuality = std::nullopt);

// One button of the size chooser.
struct SizeChoice {
    enum class Kind { Best, Original, Medium, Small };
    Kind kind;
    std::string title;  // "Best 1024x768", "Original 1024x768", "Medium 640x480", "Small 320x240"
    core::Bytes data;   // empty for Original: the picture goes as it came
};

// The chooser for a picture and its limit. `sheetTitle` "The original image
// size is %.1f KB."; `choices` in button order. No Medium and no Small (a
// picture of at most 320 on both sides): `uploadAtOnce`, no sheet.
struct SizeChooser {
    std::string sheetTitle;
    std::vector<SizeChoice> choices;
    bool uploadAtOnce = false;
};
core::Result<SizeChooser> sizeChooser(const core::Bytes& original, int64_t limit);

// The forum path's limit: VTRS_maxJPGFileSize, or the data's own size when
// that value is negative, zero (nothing known) or larger.
int64_t forumUploadLimit(int64_t maxJPGFileSize, size_t dataSize);

}  // namespace compose
