// Animated GIFs as image views: the thread page's banner (AnimatedGif) and
// animated avatars (AnimatedGifIcon).
//
// Frames come from the platform's GIF decoder: each frame is the whole
// picture after the previous frames' disposal, with its own delay (delays of
// 10 ms and less shown as 100 ms, as browsers do). Decoding runs on a worker
// with caps on pixels, frames and memory; frames are scaled down to the size
// they are shown at before they are kept. Views are filled on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace ui {
class ImageView;
}

// Decoded frames of an animation, scaled to fit a box.
struct ZBGifFrames {
    std::vector<gfx::Image> frames;
    std::vector<double> delays;  // seconds, one per frame
    double duration = 0;         // the sum of the delays
};

namespace AnimatedGifDecoding {
// Decodes a GIF (or any picture: a still gives one frame with duration 0).
// Frames larger than `box` (points) are reduced, aspect kept, to fit inside it
// or, with `cover`, to cover it (as a view that fills and clips shows them),
// and keep at most `scale` pixels per point. Caps apply before anything is
// decoded.
core::Result<ZBGifFrames> decodeFrames(std::string_view bytes, gfx::Size box, double scale = 1.0, bool cover = false);
// "GIF87a" or "GIF89a" and more than 6 bytes.
bool GIFHeaderCheck(std::string_view bytes);
}  // namespace AnimatedGifDecoding

// The banner: downloads the GIF and animates the view it hands out at once.
class AnimatedGif : public std::enable_shared_from_this<AnimatedGif> {
public:
    static std::shared_ptr<AnimatedGif> create();
    // A view of width × height (aspect fit, clipped) that animates once the
    // frames are decoded; a subview tagged kZBAnimatedGifSpinnerTag is removed
    // when decoding ends. Main thread.
    std::shared_ptr<ui::ImageView> getAnimationImageFromURLWithWidthAndHeight(const std::string& url, int width,
                                                                              int height);

private:
    AnimatedGif() = default;
};

inline constexpr int kZBAnimatedGifSpinnerTag = 16384;

// Animated avatars: decodes bytes on a worker and fills the view it hands out.
class AnimatedGifIcon : public std::enable_shared_from_this<AnimatedGifIcon> {
public:
    static std::shared_ptr<AnimatedGifIcon> create();
    // A view of `size` that receives the first frame as its picture, the
    // frames and their duration later on the main thread, and is then resized
    // to its picture. Bytes that are no GIF show as a still picture (a
    // one-picture animation, not started); bytes that are no picture leave it
    // empty. Main thread.
    std::shared_ptr<ui::ImageView> getAnimationForGifWithDataWithSize(const std::string& bytes, gfx::Size size);

private:
    AnimatedGifIcon() = default;
};

// Fills an image view with decoded frames (main thread): the first frame as
// its picture, the frames as its animation with their duration, repeating
// without end, started when there is more than one frame.
namespace AnimatedGifView {
void setFrames(ui::ImageView& view, const ZBGifFrames& frames);
}
