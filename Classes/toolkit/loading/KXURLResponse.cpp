/*
 * Turns the answer of a request into raw bytes or an image, which the processor keeps for its
 * caller. The data processor copies bytes; the image processor takes a decoded image as it is, or
 * else looks in the shared memory cache before decoding.
 */
#include "toolkit/loading/KXURLResponse.h"

#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequest.h"

KXURLResponse::~KXURLResponse() = default;

core::Status KXURLDataResponse::requestProcessResponseData(KXURLRequest&, const net::ResponseHead*,
                                                           const KXURLResponseData& data) {
    // An image or an empty answer leaves `data_` untouched and still counts as success.
    if (const auto* bytes = std::get_if<core::Bytes>(&data)) data_ = *bytes;
    return core::okStatus();
}

core::Status KXURLImageResponse::requestProcessResponseData(KXURLRequest& request, const net::ResponseHead*,
                                                            const KXURLResponseData& data) {
    if (const auto* decoded = std::get_if<gfx::Image>(&data)) {
        image_ = *decoded;
        return core::okStatus();
    }
    const auto* bytes = std::get_if<core::Bytes>(&data);
    if (!bytes) return core::okStatus();

    KXURLCache& cache = KXURLCache::sharedCache();
    // False keeps this lookup off the disk; a hit saves decoding the bytes again.
    gfx::Image image = cache.imageForURL(request.URL(), false);
    if (image.isNull()) {
        gfx::DecodeOptions options;
        options.limits = gfx::downloadedPictureLimits();
        options.targetWidth = target_.width;
        options.targetHeight = target_.height;
        core::Result<gfx::Image> made = gfx::Image::decode(*bytes, options);
        if (!made) {
            return core::Error(kKXNetworkErrorDomain, kKXErrorInvalidImage,
                               "the data is not an image: " + made.error().message);
        }
        image = std::move(*made);
        // A picture decoded smaller would be too small for another view.
        const bool whole = image.pixelWidth() == image.sourcePixelWidth() &&
                           image.pixelHeight() == image.sourcePixelHeight();
        if (!request.respondedFromCache() && whole) cache.storeImage(image, request.URL());
    }
    image_ = std::move(image);
    return core::okStatus();
}
