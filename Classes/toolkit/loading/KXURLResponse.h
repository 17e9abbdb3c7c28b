// Response processors: what turns the data of a finished request into its
// result. The request queue hands every answer, from a cache or from the
// network, to the request's processor before it tells the delegates.
//
// Main thread only.
#pragma once

#include <variant>

#include "core/Error.h"
#include "graphics/Image.h"

class KXURLRequest;

namespace net {
struct ResponseHead;
}

// The toolkit's loading errors.
inline constexpr const char* kKXNetworkErrorDomain = "kx.network";
enum : int64_t {
    // The data of an image request is no image.
    kKXErrorInvalidImage = 101,
};

// What an answer carries: bytes as loaded or read from a file, or an image
// that the memory cache (or a "bundle://" or "documents://" file) already
// decoded; nothing for no data.
using KXURLResponseData = std::variant<std::monostate, core::Bytes, gfx::Image>;

class KXURLResponse {
public:
    virtual ~KXURLResponse();
    // Keeps whatever result it makes of the data. `response` is the HTTP
    // answer's head, null when a cache answered. An error makes the load fail
    // (and keeps the data out of the disk cache).
    [[nodiscard]] virtual core::Status requestProcessResponseData(KXURLRequest& request,
                                                                  const net::ResponseHead* response,
                                                                  const KXURLResponseData& data) = 0;
};

// Keeps the bytes of the answer as they are.
class KXURLDataResponse : public KXURLResponse {
public:
    core::Status requestProcessResponseData(KXURLRequest& request, const net::ResponseHead* response,
                                            const KXURLResponseData& data) override;
    // The bytes of the finished request; empty before (and for an image answer).
    const core::Bytes& data() const { return data_; }

private:
    core::Bytes data_;
};

// Turns the answer into an image. Bytes are decoded unless the memory cache
// already holds the image for the address, with the caps for pictures from
// outside and, when a target is set, no larger than it (gfx::DecodeOptions);
// a freshly loaded image (not one that a cache answered) decoded at its full
// size is kept in the memory cache under the address. Bytes that do not
// decode fail the request with kKXErrorInvalidImage.
class KXURLImageResponse : public KXURLResponse {
public:
    KXURLImageResponse() = default;
    // The pixels the image is shown at (0 × 0: its own size).
    explicit KXURLImageResponse(gfx::PixelSize target) : target_(target) {}
    core::Status requestProcessResponseData(KXURLRequest& request, const net::ResponseHead* response,
                                            const KXURLResponseData& data) override;
    // The decoded image of the finished request; the null image before.
    const gfx::Image& image() const { return image_; }
    gfx::PixelSize target() const { return target_; }

private:
    gfx::Image image_;
    gfx::PixelSize target_;
};
