// A styled view that shows an image given directly or loaded from an
// address through the request queue and the URL cache, with a default image
// meanwhile.
//
// Without a style the image is the backing layer's contents: showing a new
// image costs no drawing pass. With a style the view draws the style chain,
// and a content style in the chain draws the image clipped to the chain's
// shape.
//
// Loading: setURL cancels what is in flight and loads the new address (an
// image the URL cache holds in memory is shown at once); the default image,
// when set, shows while the load is pending; a failed or cancelled load keeps
// what was shown. The delegate hears starts, loaded images (not the default
// image) and failures (no error for a cancellation). With autoresizesToImage
// the view takes each image's size; otherwise a frame with one zero side
// takes the other side from the image's proportions (floored), a zero frame
// the image's size.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Error.h"
#include "graphics/Image.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXImageLayer.h"
#include "toolkit/style/KXView.h"

class KXImageView;

// Every operation is optional.
class KXImageViewDelegate {
public:
    virtual ~KXImageViewDelegate();
    virtual void imageViewDidStartLoad(KXImageView& view) {}
    virtual void imageViewDidLoadImage(KXImageView& view, const gfx::Image& image) {}
    // No error for a cancellation.
    virtual void imageViewDidFailLoadWithError(KXImageView& view, const core::Error* error) {}
};

class KXImageView : public KXView, public KXURLRequestDelegate {
public:
    explicit KXImageView(const gfx::Rect& frame = {});
    ~KXImageView() override;

    // Held weakly.
    std::shared_ptr<KXImageViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXImageViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& URL() const { return url_; }
    // Shows the image at the address (empty: no address; the default image shows).
    void setURL(const std::string& url);
    const gfx::Image& image() const { return image_; }
    virtual void setImage(const gfx::Image& image);
    const gfx::Image& defaultImage() const { return defaultImage_; }
    // Used at the next change of address or load.
    void setDefaultImage(const gfx::Image& image) { defaultImage_ = image; }
    bool autoresizesToImage() const { return autoresizesToImage_; }
    void setAutoresizesToImage(bool on) { autoresizesToImage_ = on; }

    // The pixels a loaded image is decoded to at most (gfx::DecodeOptions):
    // the view's size on the screen when its content mode scales the image
    // into the bounds and the view does not take the image's size; the
    // image's own size (0 × 0) otherwise.
    virtual gfx::PixelSize decodeTarget() const;

    // While a request is in flight.
    bool isLoading() const { return request_ != nullptr; }
    // An image is shown and it is not the default image.
    bool isLoaded() const;
    // Loads the current address when nothing is in flight.
    void reload();
    // Cancels the request in flight.
    void stopLoading();
    const std::shared_ptr<KXURLRequest>& request() const { return request_; }

    KXImageLayer& imageLayer() { return layer_; }
    // Points the layer at this view without a style, away from it with one,
    // and marks it for display.
    void updateLayer();

    // ---- hooks for subclasses (empty here) ----
    virtual void imageViewDidStartLoad() {}
    virtual void imageViewDidLoadImage(const gfx::Image& image) {}
    virtual void imageViewDidFailLoadWithError(const core::Error* error) {}

    // ---- KXView ----
    void setStyle(KXStylePtr style) override;
    // The image, or the default image, by the content mode.
    void drawContent(gfx::Context& ctx, const gfx::Rect& rect) override;
    // Draws only with a style.
    void drawRect(gfx::Context& ctx, const gfx::Rect& dirty) override;
    // A content style draws the image inside the context's shape.
    bool drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) override;
    std::string describe() const override;

    // ---- KXURLRequestDelegate ----
    void requestDidStartLoad(KXURLRequest& request) override;
    void requestDidFinishLoad(KXURLRequest& request) override;
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override;
    void requestDidCancelLoad(KXURLRequest& request) override;

private:
    void loadEnded(const core::Error* error);

    std::weak_ptr<KXImageViewDelegate> delegate_;
    std::shared_ptr<KXURLRequest> request_;
    std::string url_;
    gfx::Image image_;
    gfx::Image defaultImage_;
    bool autoresizesToImage_ = false;
    KXImageLayer layer_;
};
