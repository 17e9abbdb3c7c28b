// A placeholder for an empty list or a failed load: an image, a title and a
// subtitle stacked and centred in the view. The image is left out when the
// view is too short for it, the texts and 50 points of spacing; an empty
// title or subtitle takes no room.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KXErrorView : public ui::View {
public:
    explicit KXErrorView(const gfx::Rect& frame = {});
    KXErrorView(const std::optional<std::string>& title, const std::optional<std::string>& subtitle,
                const gfx::Image& image);
    ~KXErrorView() override;

    // The setters do not ask for a new layout.
    const std::string& title() const;
    void setTitle(const std::string& title);
    const std::string& subtitle() const;
    void setSubtitle(const std::string& subtitle);
    const gfx::Image& image() const;
    void setImage(const gfx::Image& image);

    ui::ImageView& imageView() const { return *imageView_; }
    ui::Label& titleView() const { return *titleView_; }
    ui::Label& subtitleView() const { return *subtitleView_; }

    // ---- View ----
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleView_;
    std::shared_ptr<ui::Label> subtitleView_;
};
