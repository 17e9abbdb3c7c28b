/*
 * Builds a spinner, a text and an optional progress bar inside a bezel view, and places them by
 * hand in layoutSubviews. The style number is turned into a small table entry once, in the
 * constructor; afterwards it matters for fitting the box and for one offset in the layout. Changes
 * to text, font or animation just ask for a new layout, which measures everything again. Progress
 * has a target value and a shown value, and an optional timer moves the second towards the first.
 */
#include "toolkit/style/KXActivityLabel.h"

#include <algorithm>
#include <cmath>

#include "graphics/Text.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXView.h"
#include "toolkit/style/UIFontKXCategory.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

namespace {

constexpr double kKXActivityLabelSpacing = 6;
constexpr double kKXActivityLabelBezelMargin = 20;
constexpr double kKXActivityLabelBezelPadding = 15;
constexpr double kKXActivityLabelPadding = 8;
constexpr double kKXActivityLabelSmoothInterval = 0.01;
// Together with the interval above, a full climb from 0 to 1 takes about 100 ticks, or one second.
constexpr float kKXActivityLabelSmoothStep = 0.01f;

// The two styles whose box hugs its content. sizeThatFits and layoutSubviews both ask here, so
// that the measured height and the laid-out box use the same rule.
bool activityLabelFitsContent(int style) { return style == 3 || style == 5; }

double activityRound(double v) { return gfx::roundHalfAway(v); }

// Origin and size are rounded separately, which puts the frame on whole points even when centring
// gives a half.
gfx::Rect activityRoundedRect(double x, double y, double w, double h) {
    return gfx::Rect(activityRound(x), activityRound(y), activityRound(w), activityRound(h));
}

// What a style number decides, gathered as data so that the constructor has no switch of its own.
// An empty optional or null pointer means that the part is left out.
struct ActivityLook {
    std::optional<gfx::Color> background;
    const char* bezelStyle = nullptr;
    std::optional<ui::ActivityIndicatorStyle> spinner;
    bool largeSpinnerFrame = false;
    bool bannerFont = false;
    bool tableTextColor = false;
    bool shadow = false;
    bool known = true;
};

ActivityLook activityLookForStyle(int style) {
    using S = ui::ActivityIndicatorStyle;
    ActivityLook look;
    switch (style) {
        case 0: look.spinner = S::White; break;
        case 1: look.spinner = S::Gray, look.tableTextColor = true; break;
        case 2:
            look.background = gfx::Color::black().withAlpha(0.8);
            look.spinner = S::WhiteLarge, look.largeSpinnerFrame = true, look.shadow = true;
            break;
        case 3:
            look.bezelStyle = "blackBezel";
            look.spinner = S::WhiteLarge, look.largeSpinnerFrame = true, look.shadow = true;
            break;
        case 4: look.bezelStyle = "blackBanner", look.spinner = S::White, look.bannerFont = true, look.shadow = true; break;
        case 5: look.bezelStyle = "whiteBezel", look.spinner = S::Gray, look.tableTextColor = true; break;
        case 6: look.background = gfx::Color::white(), look.spinner = S::Gray, look.tableTextColor = true; break;
        // The other fields keep their defaults, so an unknown style gets no spinner or bezel
        // style, and the constructor skips the font and colour settings.
        default: look.known = false; break;
    }
    return look;
}

}  // namespace

KXActivityLabel::KXActivityLabel(const gfx::Rect& frame, int style, const std::optional<std::string>& text)
    : ui::View(frame), style_(style) {
    bezel_ = std::make_shared<KXView>();
    const ActivityLook look = activityLookForStyle(style);
    setBackgroundColor(look.background);
    auto sheet = KXGlobalDefaultSheet();
    // The box style is looked up by name in the global sheet, while fonts and text colours below
    // come from the default sheet.
    if (look.bezelStyle) bezel_->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector(look.bezelStyle));

    label_ = std::make_shared<ui::Label>(text.value_or(std::string()));
    label_->setLineBreakMode(gfx::LineBreak::TruncateTail);

    if (look.spinner) {
        spinner_ = look.largeSpinnerFrame
                       ? std::make_shared<ui::ActivityIndicatorView>(*look.spinner, gfx::Rect(0, 0, 24, 24))
                       : std::make_shared<ui::ActivityIndicatorView>(*look.spinner);
    }
    if (look.known) {
        label_->setFont(look.bannerFont ? sheet->activityBannerFont() : sheet->activityLabelFont());
        label_->setTextColor(look.tableTextColor ? sheet->tableActivityTextColor() : gfx::Color::white());
        if (look.shadow) {
            label_->setShadowColor(gfx::Color::black().withAlpha(0.3));
            label_->setShadowOffset(gfx::Size(1, 1));
        }
    }

    // The spinner, label and later the bar are children of the bezel, so their frames in
    // layoutSubviews are in bezel coordinates.
    addSubview(bezel_);
    if (spinner_) bezel_->addSubview(spinner_);
    bezel_->addSubview(label_);
    if (spinner_) spinner_->startAnimating();
}

KXActivityLabel::KXActivityLabel(int style) : KXActivityLabel(gfx::Rect(), style) {}

KXActivityLabel::KXActivityLabel(const gfx::Rect& frame) : KXActivityLabel(frame, 6) {}

// The timer's callback holds a raw this, so it must not fire after the label is gone.
KXActivityLabel::~KXActivityLabel() { smoothTimer_.cancel(); }

const std::string& KXActivityLabel::text() const { return label_->text(); }

void KXActivityLabel::setText(const std::string& text) {
    label_->setText(text);
    setNeedsLayout();
}

const gfx::Font& KXActivityLabel::font() const { return label_->font(); }

void KXActivityLabel::setFont(const gfx::Font& font) {
    label_->setFont(font);
    setNeedsLayout();
}

bool KXActivityLabel::isAnimating() const { return spinner_ && spinner_->isAnimating(); }

void KXActivityLabel::setIsAnimating(bool animating) {
    if (!spinner_) return;
    if (animating) {
        spinner_->startAnimating();
    } else {
        spinner_->stopAnimating();
    }
    // The layout gives a stopped spinner no width, so starting or stopping it shifts the text.
    setNeedsLayout();
}

void KXActivityLabel::setProgress(float progress) {
    // Stores the target. While smoothing runs, the bar's own progress lags behind this value, and
    // progress() returns the target.
    progress_ = progress;
    if (!progressView_) {
        progressView_ = std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::Default);
        progressView_->setProgress(0);
        bezel_->addSubview(progressView_);
        // A new bar adds to the content height and pushes the text down; later values change
        // nothing in the layout.
        setNeedsLayout();
    }
    if (smoothesProgress_) {
        // A running timer reads progress_ on each tick, so a new target is picked up without a
        // second timer.
        if (!smoothTimer_.isActive()) {
            // The timer belongs to this label, which cancels it when it goes.
            smoothTimer_ = core::MainQueue::shared().every(kKXActivityLabelSmoothInterval, [this] { smoothTick(); }, this);
        }
    } else {
        progressView_->setProgress(progress);
    }
}

void KXActivityLabel::smoothTick() {
    if (progressView_ && progressView_->progress() < progress_) {
        // Never past the value asked for (float steps would overshoot it).
        progressView_->setProgress(
            std::min<double>(progress_, progressView_->progress() + kKXActivityLabelSmoothStep));
    } else {
        smoothTimer_.cancel();
    }
}

gfx::Size KXActivityLabel::sizeThatFits(gfx::Size size) const {
    // 30 and 16 are twice the paddings 15 and 8 used in layoutSubviews. A line height of 20 in
    // style 3 gives 50, and a bar 9 points high makes it 65.
    double height = UIFontKXCategory::lineHeight(label_->font()) + (activityLabelFitsContent(style_) ? 30 : 16);
    if (progressView_) height += progressView_->sizeThatFits(gfx::Size()).height + 6;
    return gfx::Size(size.width, height);
}

void KXActivityLabel::layoutSubviews() {
    ui::View::layoutSubviews();
    const std::string& str = label_->text();
    const gfx::Size textSize = str.empty() ? gfx::Size() : gfx::measureLine(str, label_->font());
    double tw = textSize.width;
    const double th = textSize.height;

    double spinnerSize = 0;
    if (spinner_) {
        spinner_->sizeToFit();
        // A large spinner is cut down to the text height, and a stopped one takes no width. An
        // empty text has height 0, so the spinner is then 0 as well.
        if (spinner_->isAnimating()) spinnerSize = std::min(spinner_->height(), th);
    }
    // The distance from the spinner's left edge to the text. A spinner of 18 gives 24; without
    // one, the spacing of 6 remains.
    const double lead = spinnerSize + kKXActivityLabelSpacing;

    double contentWidth = lead + tw;
    double contentHeight = th;
    double barHeight = 0;
    if (progressView_) {
        progressView_->sizeToFit();
        barHeight = progressView_->height();
        contentHeight += barHeight + 6;
    }

    double margin = 0, padding = kKXActivityLabelPadding, bezelWidth = width(), bezelHeight = height();
    if (activityLabelFitsContent(style_)) {
        margin = kKXActivityLabelBezelMargin;
        padding = kKXActivityLabelBezelPadding;
        // For text of 100 by 18 with an 18-point spinner, the content is 124 wide and the box 154
        // by 48.
        bezelWidth = contentWidth + padding * 2;
        bezelHeight = contentHeight + padding * 2;
    }
    const double screenWidth = KXOrientedScreenBounds().width() - margin;
    if (bezelWidth > screenWidth) {
        bezelWidth = screenWidth;
        contentWidth = screenWidth - lead;
    }

    bezel_->setFrame(activityRoundedRect(std::floor(width() / 2 - bezelWidth / 2),
                                         std::floor(height() / 2 - bezelHeight / 2), bezelWidth, bezelHeight));

    // Leaves room for the padding and the spinner. A 300-point box with a lead of 24 and padding
    // of 15 allows 246 points of text, and longer text is truncated at its tail.
    tw = std::min(tw, bezelWidth - lead - padding * 2);
    // Centres the content between the paddings: a height of 44 with an 18-point line and padding 8
    // gives 8 + floor(14 - 9) = 13. In a fitted box the result is the padding itself.
    double y = padding + std::floor((bezelHeight - padding * 2) / 2 - contentHeight / 2);

    if (progressView_) {
        // Moves the bar and, since y carries on below, the text too.
        if (style_ == 4) y += 4;
        progressView_->setFrame(activityRoundedRect(6, y, bezelWidth - 12, barHeight));
        y += barHeight + 5;
    }

    label_->setFrame(
        activityRoundedRect(std::floor(bezelWidth / 2 - contentWidth / 2 + lead), y, tw, th));
    // Must follow the label's frame, whose rounded left edge it reads. Stepping back by the lead
    // leaves the 6-point spacing between spinner and text.
    if (spinner_) spinner_->setFrame(activityRoundedRect(label_->left() - lead, y, spinnerSize, spinnerSize));
}

std::string KXActivityLabel::describe() const {
    return ui::View::describe() + " style=" + std::to_string(style_) + " " + ui::describeQuoted(label_->text());
}
