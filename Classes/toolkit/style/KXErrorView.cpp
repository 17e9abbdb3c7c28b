/*
 * Stacks an image, a title and a subtitle and centres the group in the view. The constructors
 * build the three subviews, the setters only hand text or image on to them, and layoutSubviews
 * measures and places everything afresh on each run. No state is kept besides the subviews, so the
 * result follows from their current content and the view's size. Colours and fonts are read from
 * the style sheet once, at construction.
 */
#include "toolkit/style/KXErrorView.h"

#include <cmath>

#include "toolkit/style/KXGlobalSheet.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

constexpr double kKXErrorViewImageGap = 30;
constexpr double kKXErrorViewTitleGap = 20;
constexpr double kKXErrorViewSideMargin = 20;

}  // namespace

KXErrorView::KXErrorView(const gfx::Rect& frame) : ui::View(frame) {
    auto sheet = KXGlobalDefaultSheet();
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(gfx::ContentMode::Center);
    titleView_ = std::make_shared<ui::Label>();
    titleView_->setTextColor(sheet->tableErrorTextColor());
    titleView_->setFont(sheet->errorTitleFont());
    titleView_->setTextAlignment(gfx::TextAlign::Center);
    subtitleView_ = std::make_shared<ui::Label>();
    subtitleView_->setTextColor(sheet->tableErrorTextColor());
    subtitleView_->setFont(sheet->errorSubtitleFont());
    subtitleView_->setTextAlignment(gfx::TextAlign::Center);
    subtitleView_->setNumberOfLines(0);
    addSubview(imageView_);
    addSubview(titleView_);
    addSubview(subtitleView_);
}

// Delegates first because the setters need the subviews to exist. An absent text becomes an empty
// one, which layout counts as no line.
KXErrorView::KXErrorView(const std::optional<std::string>& title, const std::optional<std::string>& subtitle,
                         const gfx::Image& image)
    : KXErrorView(gfx::Rect()) {
    setTitle(title.value_or(std::string()));
    setSubtitle(subtitle.value_or(std::string()));
    setImage(image);
}

KXErrorView::~KXErrorView() = default;

const std::string& KXErrorView::title() const { return titleView_->text(); }
void KXErrorView::setTitle(const std::string& title) { titleView_->setText(title); }
const std::string& KXErrorView::subtitle() const { return subtitleView_->text(); }
void KXErrorView::setSubtitle(const std::string& subtitle) { subtitleView_->setText(subtitle); }
const gfx::Image& KXErrorView::image() const { return imageView_->image(); }
void KXErrorView::setImage(const gfx::Image& image) { imageView_->setImage(image); }

void KXErrorView::layoutSubviews() {
    const double w = width(), h = height();
    // The margin is the total for both sides: a view 320 wide offers the subtitle 300, so a full
    // line centres with 10 on each side.
    subtitleView_->setSize(subtitleView_->sizeThatFits(gfx::Size(w - kKXErrorViewSideMargin, 0)));
    titleView_->sizeToFit();
    imageView_->sizeToFit();

    const double ih = imageView_->height(), th = titleView_->height(), sh = subtitleView_->height();
    const bool hasTitle = !titleView_->text().empty();
    const bool hasSubtitle = !subtitleView_->text().empty();
    // The comparison is strict: a view exactly as tall as the sum drops the image.
    const bool showImage =
        !imageView_->image().isNull() && h > ih + th + sh + kKXErrorViewImageGap + kKXErrorViewTitleGap;

    double contentHeight = showImage ? ih : 0;
    if (hasTitle) contentHeight += th + (contentHeight != 0 ? kKXErrorViewImageGap : 0);
    if (hasSubtitle) contentHeight += sh + (contentHeight != 0 ? kKXErrorViewTitleGap : 0);

    // With h 400 and heights of 100, 20 and 40, the content is 210 and starts at 95; the title
    // lands at 225 and the subtitle at 265. Content taller than the view gives a negative start
    // and runs over at both ends.
    double y = std::floor(h / 2 - contentHeight / 2);
    if (showImage) {
        imageView_->setOrigin(gfx::Point(std::floor(w / 2 - imageView_->width() / 2), y));
        imageView_->setHidden(false);
        y += ih + kKXErrorViewImageGap;
    } else {
        imageView_->setHidden(true);
    }
    if (hasTitle) {
        titleView_->setOrigin(gfx::Point(std::floor(w / 2 - titleView_->width() / 2), y));
        y += th + kKXErrorViewTitleGap;
    }
    if (hasSubtitle) subtitleView_->setOrigin(gfx::Point(std::floor(w / 2 - subtitleView_->width() / 2), y));
}
