/*
 * Turns GIF bytes into scaled frames on a worker and puts them into an image view on the main
 * thread. Both entry points hand out an empty view at once and give the worker only a weak
 * reference to it, so a view released in the meantime is skipped. The decoder peeks at the
 * picture's size, plans the pixels to keep, then decodes and scales to that plan. The banner
 * downloads its bytes and fits them in its box, while the avatar gets its bytes from the caller
 * and covers its box.
 */
#include "content/AnimatedGif.h"

#include <cmath>

#include "content/ZBDownloadGate.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "net/Http.h"
#include "ui/ImageView.h"

namespace {

// Animations are decoded under tighter caps than still pictures: every frame
// is a whole canvas until it has been scaled down.
gfx::DecodeLimits zbAnimationLimits() {
    gfx::DecodeLimits limits;
    limits.maxPixels = 16LL * 1000 * 1000;
    limits.maxTotalBytes = 96LL * 1024 * 1024;
    limits.maxFrames = 500;
    limits.maxFramePixelsRead = 64LL * 1024 * 1024;
    return limits;
}

// The points per source pixel that show a w × h picture in `box`: inside it
// (fit) or covering it (cover), never enlarged.
double zbFramePointsPerPixel(int w, int h, gfx::Size box, bool cover) {
    // For a 200 × 100 picture in a 50 × 50 box the ratios are 0.25 and 0.5: fitting takes 0.25 and
    // shows 50 × 25 points, covering takes 0.5 and shows 100 × 50.
    const double fx = box.width / w, fy = box.height / h;
    return std::min(1.0, cover ? std::max(fx, fy) : std::min(fx, fy));
}

// The pixels frames of a w × h picture are kept at, and their scale: at most
// `scale` per point shown and never more than the source has; a very long
// side is cut down to four boxes.
struct ZBFramePlan {
    int width = 0;
    int height = 0;
    double scale = 1;
};

ZBFramePlan zbFramePlan(int w, int h, gfx::Size box, double scale, bool cover) {
    const double pointsPerPixel = zbFramePointsPerPixel(w, h, box, cover);
    double p = std::min(1.0, pointsPerPixel * scale);
    // Covering can leave one side very long. A 4000 × 100 picture covering 50 × 50 at scale 2 is
    // shown at 0.5 points per pixel, and the limit of 4 × 50 × 2 = 400 pixels cuts p from 1 to
    // 0.1, which keeps 400 × 10 pixels.
    const double longest = 4 * std::max(box.width, box.height) * scale;
    if (std::max(w, h) * p > longest) p = longest / std::max(w, h);
    ZBFramePlan plan;
    // A thin side can round to 0 pixels, so each side is held at 1 or more.
    plan.width = std::max(1, int(std::lround(w * p)));
    plan.height = std::max(1, int(std::lround(h * p)));
    // Pixels kept per point shown, taken from the rounded width so that the size in points
    // survives the reduction. In the 4000 × 100 case it is 400 / (4000 × 0.5) = 0.2, and 10 pixels
    // of height still stand for 50 points.
    plan.scale = plan.width / (w * pointsPerPixel);
    return plan;
}

}  // namespace

namespace AnimatedGifDecoding {

bool GIFHeaderCheck(std::string_view bytes) {
    return bytes.size() > 6 && (bytes.substr(0, 6) == "GIF89a" || bytes.substr(0, 6) == "GIF87a");
}

core::Result<ZBGifFrames> decodeFrames(std::string_view bytes, gfx::Size box, double scale, bool cover) {
    if (bytes.empty()) return core::Error("gfx.image", gfx::imageerr::Empty, "no bytes");
    gfx::DecodeOptions options;
    options.limits = zbAnimationLimits();
    auto size = gfx::Image::peekSize(bytes);
    if (!size) return size.error();
    // Checked on the peeked size, before any frame is drawn: 4000 × 4000 is exactly at the cap and
    // passes, 4001 × 4000 is refused.
    if (size->width * size->height > double(options.limits.maxPixels))
        return core::Error("gfx.image", gfx::imageerr::TooLarge, "the picture is too large");
    // The frames are decoded no larger than they are kept: only one screen
    // of the file's size is held while they are drawn.
    const ZBFramePlan plan = zbFramePlan(int(size->width), int(size->height), box, scale, cover);
    options.targetWidth = plan.width;
    options.targetHeight = plan.height;
    auto image = gfx::Image::decode(bytes, options);
    if (!image) return image.error();
    ZBGifFrames out;
    const size_t count = image->frameCount();
    out.frames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        gfx::Image frame = image->frame(i);
        // The target size given to the decoder is not taken for granted; a frame that comes back
        // in another size is scaled here, so all kept frames match the plan.
        if (frame.pixelWidth() != plan.width || frame.pixelHeight() != plan.height)
            frame = frame.scaledTo(plan.width, plan.height);
        out.frames.push_back(frame.withScale(plan.scale));
        // A lone frame gets no delay even when it comes from a GIF, which keeps the duration at 0.
        // Delays of 0.1, 0.1 and 0.2 seconds add up to 0.4.
        out.delays.push_back(count > 1 ? image->frameDelay(i) : 0.0);
        out.duration += out.delays.back();
    }
    return out;
}

}  // namespace AnimatedGifDecoding

namespace AnimatedGifView {
void setFrames(ui::ImageView& view, const ZBGifFrames& frames) {
    ZB_ASSERT_MAIN_THREAD();
    // Without frames the view keeps what it shows, and front() below needs at least one.
    if (frames.frames.empty()) return;
    view.setImage(frames.frames.front());
    view.setAnimationImages(frames.frames);
    view.setAnimationDuration(frames.duration);
    view.setAnimationRepeatCount(0);
    if (frames.frames.size() > 1) view.startAnimating();
}
}  // namespace AnimatedGifView

// ---- the banner ----------------------------------------------------------------------------

std::shared_ptr<AnimatedGif> AnimatedGif::create() { return std::shared_ptr<AnimatedGif>(new AnimatedGif()); }

std::shared_ptr<ui::ImageView> AnimatedGif::getAnimationImageFromURLWithWidthAndHeight(const std::string& url,
                                                                                       int width, int height) {
    ZB_ASSERT_MAIN_THREAD();
    auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, width, height));
    view->setContentMode(gfx::ContentMode::AspectFit);
    view->setClipsToBounds(true);
    std::weak_ptr<ui::ImageView> weakView = view;
    const gfx::Size box(width, height);
    ZBLoaderSupport::startWorker(
        [url, weakView, box] {
            std::optional<ZBGifFrames> frames;
            net::Request request;
            request.url = url;
            request.maxBodyBytes = 16u * 1024 * 1024;
            auto response = net::perform(request);
            // A failed request, a status outside 200 to 299, a body without the GIF signature or a
            // failed decode all leave the frames unset.
            if (response && response->status >= 200 && response->status <= 299 &&
                AnimatedGifDecoding::GIFHeaderCheck(response->body)) {
                auto decoded = AnimatedGifDecoding::decodeFrames(response->body, box, 2.0);
                if (decoded) frames = std::move(*decoded);
            }
            // Posted on failure as well, because the spinner has to go whether or not there are
            // frames to show.
            core::MainQueue::shared().post(
                [weakView, frames] {
                    auto v = weakView.lock();
                    if (!v) return;
                    if (frames) AnimatedGifView::setFrames(*v, *frames);
                    if (auto spinner = v->viewPtrWithTag(kZBAnimatedGifSpinnerTag)) spinner->removeFromSuperview();
                },
                weakView);
        },
        "gif-banner");
    return view;
}

// ---- animated avatars ------------------------------------------------------------------------

std::shared_ptr<AnimatedGifIcon> AnimatedGifIcon::create() {
    return std::shared_ptr<AnimatedGifIcon>(new AnimatedGifIcon());
}

std::shared_ptr<ui::ImageView> AnimatedGifIcon::getAnimationForGifWithDataWithSize(const std::string& bytes,
                                                                                   gfx::Size size) {
    ZB_ASSERT_MAIN_THREAD();
    auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, size.width, size.height));
    std::weak_ptr<ui::ImageView> weakView = view;
    // The bytes are copied into the worker's closure, so the caller's string need not outlive this
    // call.
    ZBLoaderSupport::startWorker(
        [bytes, weakView, size] {
            std::optional<ZBGifFrames> frames;
            bool still = false;
            if (AnimatedGifDecoding::GIFHeaderCheck(bytes)) {
                auto decoded = AnimatedGifDecoding::decodeFrames(bytes, size, 2.0, true);
                // Only bytes without the GIF signature are tried as a still picture; a GIF that
                // fails to decode leaves the view empty. The still is asked for at two pixels per
                // point, rounded up: 33.3 points become 67 pixels.
                if (decoded) frames = std::move(*decoded);
            } else if (auto picture = ZBLoaderSupport::decodePicture(
                           bytes, gfx::PixelSize{int(std::ceil(size.width * 2)), int(std::ceil(size.height * 2))})) {
                still = true;
                frames = ZBGifFrames{{*picture}, {0.0}, 0.0};
            }
            if (!frames) return;
            core::MainQueue::shared().post(
                [weakView, frames, still] {
                    auto v = weakView.lock();
                    if (!v) return;
                    if (still) {
                        v->setImage(frames->frames.front());
                        v->setAnimationImages(frames->frames);
                        v->setAnimationDuration(0);
                    } else {
                        AnimatedGifView::setFrames(*v, *frames);
                    }
                    // Comes after the picture is set, since the new size is taken from it. A 200 ×
                    // 100 GIF covering 40 × 40 is 80 × 40 points, so the view can end up larger
                    // than asked for.
                    v->sizeToFit();
                },
                weakView);
        },
        "gif-icon");
    return view;
}
