/*
 * Shows an image that is set directly or loaded from a URL. setURL stops the running load and
 * calls reload, which takes the cached image or sends a request; the request callbacks then lead
 * to setImage or loadEnded. setImage is the single place where the image changes: it refreshes the
 * layer, fits the frame and reports the load. Without a style the image becomes the layer's
 * contents; with one, drawRect runs the style and drawLayerWithStyle paints the image at its
 * content step.
 */
#include "toolkit/style/KXImageView.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Resources.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/UIImageKXCategory.h"

namespace {

bool imageViewSameImage(const gfx::Image& a, const gfx::Image& b) { return a.sameData(b); }

double imageViewRound(double v) { return gfx::roundHalfAway(v); }

}  // namespace

void KXImageLayer::display() {
    if (override_) {
        host_.setLayerContents(override_->image());
    } else {
        host_.setLayerContents(gfx::Image());
        host_.setNeedsDisplay();
    }
}

KXImageViewDelegate::~KXImageViewDelegate() = default;

KXImageView::KXImageView(const gfx::Rect& frame) : KXView(frame), layer_(*this) { updateLayer(); }

KXImageView::~KXImageView() {
    // The delegate goes first, so that a cancel callback arriving in loadEnded finds nobody to
    // notify while the view is being destroyed.
    delegate_.reset();
    if (auto request = std::move(request_)) request->cancel();
}

bool KXImageView::isLoaded() const {
    // Showing the default image does not count as loaded.
    return !image_.isNull() && !imageViewSameImage(image_, defaultImage_);
}

void KXImageView::updateLayer() {
    layer_.setOverrideView(style() ? nullptr : this);
    layer_.setNeedsDisplay();
}

void KXImageView::setStyle(KXStylePtr style) {
    if (style == this->style()) return;
    KXView::setStyle(std::move(style));
    updateLayer();
}

void KXImageView::setURL(const std::string& url) {
    // The same address is skipped only while an image is present; without one, setting it again
    // retries the load.
    if (!image_.isNull() && !url_.empty() && url == url_) return;
    stopLoading();
    url_ = url;
    if (!url_.empty()) {
        reload();
    } else if (!imageViewSameImage(image_, defaultImage_)) {
        setImage(defaultImage_);
    }
}

void KXImageView::reload() {
    // One request at a time: while one is held, a further reload does nothing.
    if (request_ || url_.empty()) return;
    gfx::Image cached = KXURLCache::sharedCache().imageForURL(url_);
    if (!cached.isNull()) {
        setImage(cached);
        return;
    }
    auto request = KXURLRequest::requestWithURL(url_, this);
    request->setResponse(std::make_shared<KXURLImageResponse>(decodeTarget()));
    if (request->send()) return;
    // The default image stands in only when send() returns false.
    if (!defaultImage_.isNull() && !imageViewSameImage(image_, defaultImage_)) setImage(defaultImage_);
}

gfx::PixelSize KXImageView::decodeTarget() const {
    const gfx::ContentMode mode = contentMode();
    const bool scales = mode == gfx::ContentMode::ScaleToFill || mode == gfx::ContentMode::AspectFit ||
                        mode == gfx::ContentMode::AspectFill || mode == gfx::ContentMode::Redraw;
    // An autoresizing view takes its size from the image, so it has no target to offer; neither
    // has a view without area or a mode that does not scale.
    if (autoresizesToImage_ || !scales || width() <= 0 || height() <= 0) return {};
    const double scale = std::max(1.0, gfx::screenScale());
    // Rounded up so the target is not smaller than the view: 100.5 by 50 at scale 2 gives 201 by
    // 100.
    return {int(std::ceil(width() * scale)), int(std::ceil(height() * scale))};
}

void KXImageView::stopLoading() {
    // The local copy keeps the request alive during cancel(), whose callback may reset request_
    // through loadEnded.
    if (auto request = request_) request->cancel();
}

void KXImageView::setImage(const gfx::Image& image) {
    // The same image again causes no redraw, no resizing and no notification.
    if (imageViewSameImage(image, image_)) return;
    image_ = image;
    updateLayer();

    gfx::Rect frame = this->frame();
    const gfx::Size imageSize = image.isNull() ? gfx::Size() : image.size();
    if (autoresizesToImage_) {
        frame.size = imageSize;
    } else if (!image.isNull()) {
        // Only a zero side is filled in. A frame 100 wide and 0 high with an image of 200 by 150
        // gets the height 75; a frame with both sides set keeps its size.
        const double w = frame.width(), h = frame.height();
        if (w == 0 && h == 0) {
            frame.size = imageSize;
        } else if (w != 0 && h == 0 && imageSize.width > 0) {
            frame.size.height = std::floor(w * imageSize.height / imageSize.width);
        } else if (w == 0 && h != 0 && imageSize.height > 0) {
            frame.size.width = std::floor(h * imageSize.width / imageSize.height);
        }
    }
    setFrame(gfx::Rect(imageViewRound(frame.x()), imageViewRound(frame.y()), imageViewRound(frame.width()),
                       imageViewRound(frame.height())));

    // The default image is a placeholder, so it is shown and sized but not reported as a load.
    if (!defaultImage_.isNull() && imageViewSameImage(image, defaultImage_)) return;
    imageViewDidLoadImage(image);
    if (auto d = delegate()) d->imageViewDidLoadImage(*this, image);
}

// ----------------------------------------------------------------- drawing

void KXImageView::drawRect(gfx::Context& ctx, const gfx::Rect& /*dirty*/) {
    if (style()) drawStyle(ctx);
}

void KXImageView::drawContent(gfx::Context& ctx, const gfx::Rect& rect) {
    const gfx::Image& shown = image_.isNull() ? defaultImage_ : image_;
    if (shown.isNull()) return;
    UIImageKXCategory::drawInRect(ctx, shown, rect, contentMode());
}

bool KXImageView::drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) {
    // Every style other than the content style is declined; the content step counts as handled
    // even when there is no context to draw in.
    if (!dynamic_cast<const KXContentStyle*>(&style)) return false;
    gfx::Context* ctx = context.graphicsContext();
    if (!ctx) return true;
    // Limits the clip to this scope, so that later style steps are not cut to this shape.
    gfx::ContextSaver saver(*ctx);
    ctx->beginPath();
    context.shape()->addToPath(*ctx, context.frame());
    ctx->clip();
    drawContent(*ctx, context.frame());
    return true;
}

std::string KXImageView::describe() const {
    std::string line = KXView::describe();
    if (!url_.empty()) line += " url=" + ui::describeQuoted(url_);
    if (isLoading()) line += " loading";
    if (!image_.isNull() && !image_.name().empty()) line += " image=" + image_.name();
    return line;
}

// ------------------------------------------------------------------ loading

void KXImageView::requestDidStartLoad(KXURLRequest& request) {
    // Stored before the notifications, so that stopLoading called from one of them finds the
    // request.
    request_ = request.shared_from_this();
    imageViewDidStartLoad();
    if (auto d = delegate()) d->imageViewDidStartLoad(*this);
}

void KXImageView::requestDidFinishLoad(KXURLRequest& request) {
    // A response of another type leaves the image as it was.
    if (auto* response = dynamic_cast<KXURLImageResponse*>(request.response().get())) setImage(response->image());
    request_.reset();
}

void KXImageView::requestDidFailLoadWithError(KXURLRequest& /*request*/, const core::Error& error) {
    loadEnded(&error);
}

void KXImageView::requestDidCancelLoad(KXURLRequest& /*request*/) { loadEnded(nullptr); }

void KXImageView::loadEnded(const core::Error* error) {
    // Released before the notifications, so that a delegate can call reload at once. A null error
    // means the load was cancelled.
    request_.reset();
    imageViewDidFailLoadWithError(error);
    if (auto d = delegate()) d->imageViewDidFailLoadWithError(*this, error);
}
