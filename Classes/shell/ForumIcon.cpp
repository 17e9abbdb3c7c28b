#include "shell/ForumIcon.h"

#include "ui/ImageView.h"

namespace shell {

void applyIconContentMode(ui::ImageView& view, const gfx::Image& image, double size) {
    const gfx::Size s = image.size();
    if (size > s.width && size > s.height) {
        view.setContentMode(gfx::ContentMode::Center);
        view.setClipsToBounds(false);
    } else {
        view.setContentMode(gfx::ContentMode::AspectFill);
        view.setClipsToBounds(true);
    }
}

bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size) {
    auto image = gfx::Image::decode(bytes);
    if (!image.ok()) return false;
    view.setImage(*image);
    if (size) applyIconContentMode(view, *image, *size);
    return true;
}

gfx::Image forumIconPlaceholder(int points) {
    return gfx::Image::filled(points, points, gfx::Color::grey(0.88));
}

}  // namespace shell
