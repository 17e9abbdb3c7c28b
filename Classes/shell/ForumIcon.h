// Forum icons and logos in image views: showing cached icon bytes, the plain
// placeholder drawn while a forum has no icon of its own, the observer that
// shows a sub-forum icon once its loader has stored it, and the process-wide
// forum-logo loader.
//
// Fetching and storing icons and logos is the picture loaders' work
// (ZBIconLoader for sub-forum icons, ZBLogoLoader for forum logos).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "graphics/Image.h"

namespace core {
struct Notification;
}
namespace ui {
class ImageView;
}
class ZBLogoLoader;

namespace shell {

// Decodes `bytes` and sets the image on `view`; with a size, an image smaller
// than `size` both ways is centred without scaling or clipping, any other
// scaled to fill (aspect) and clipped. Bytes that do not decode leave the view
// as it was and answer false.
bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size = std::nullopt);

// The placeholder of a forum whose logo has not come (yet): the picture
// "forumLogo", `points` by `points` (a light grey square when the picture
// table cannot draw it).
gfx::Image forumIconPlaceholder(int points = 44);

// The observer of the icon loader's "get forum logo ok" (any thread): on the
// main thread, while the view lives, shows the icon stored for the address
// under the current forum.
void setImageWhenLoadOK(const core::Notification& notification);

// The process-wide forum-logo loader: made at the first activation (or at the
// first use when the program runs without one), released at termination.
// Main thread.
std::shared_ptr<ZBLogoLoader> logoLoader();
void makeLogoLoader();
void releaseLogoLoader();

}  // namespace shell
