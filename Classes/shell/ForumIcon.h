// Forum icons and logos in image views: the content-mode rule for an icon
// shown in a box of a given size, showing cached icon bytes, and the plain
// placeholder drawn while a forum has no icon of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "graphics/Image.h"

namespace core {
struct Notification;
}
namespace net {
struct Request;
struct Response;
}  // namespace net
namespace ui {
class ImageView;
}

namespace shell {

// An image smaller than `size` both ways is centred without scaling or
// clipping; any other is scaled to fill (aspect) and clipped.
void applyIconContentMode(ui::ImageView& view, const gfx::Image& image, double size);

// Decodes `bytes` and sets the image on `view`; with a size, applies the
// content-mode rule. Bytes that do not decode leave the view as it was and
// answer false.
bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size = std::nullopt);

// The plain placeholder of a forum without an icon: a light grey square of
// `points` by `points`.
gfx::Image forumIconPlaceholder(int points = 44);

// Posted when an icon's bytes are in the cache store: userInfo is the array
// [icon address], the payload the std::weak_ptr<ui::ImageView> that waits for it.
inline constexpr const char* kForumLogoLoadedNotification = "get forum logo ok";

// The address an icon is fetched from: XML character entities decoded and
// every blank written "%20".
std::string iconRequestAddress(std::string_view iconURL);

// Thread body (a worker of the forum lists): fetches a sub-forum icon with the
// program's user agent, the forum as Referer and the forum's cookie when the
// icon lies in the forum's domain; stores the bytes as the current forum's
// icon record for the address, or the placeholder's PNG when the answer is no
// image (so the next list does not ask again); sets the view's content mode
// by `size` on the main thread while the view lives; then posts
// kForumLogoLoadedNotification. `perform` replaces the HTTP call (tests).
using IconFetcher = std::function<core::Result<net::Response>(const net::Request&)>;
void getImageFromURL(const std::weak_ptr<ui::ImageView>& view, const std::string& iconURL, double size,
                     const IconFetcher& perform = {});

// The observer of kForumLogoLoadedNotification (any thread): on the main
// thread, while the view lives, shows the cached icon of the address.
void setImageWhenLoadOK(const core::Notification& notification);

}  // namespace shell
