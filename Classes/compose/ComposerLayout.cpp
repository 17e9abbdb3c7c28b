/*
 * Works out where the strip above the keyboard, the text body and the options table of the
 * composers stand, and builds and moves the strip's views. A LayoutInput carries the size,
 * orientation, device kind, keyboard and gap: rootViewLayout fills it from a view,
 * KeyboardWatch::applyTo puts the live keyboard into it, and the frame functions turn it into
 * rectangles without touching a view. OptionsStrip::add has to run before place, which applies
 * such rectangles. The strip is measured back from H, the bottom edge, so a taller keyboard lifts
 * it.
 */
#include "compose/ComposerLayout.h"

#include <algorithm>

#include "compose/ComposeStyles.h"
#include "compose/PictureChooser.h"
#include "core/Settings.h"
#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"
#include "ui/View.h"

namespace compose {

namespace {

// During a call the pattern line, the options button and the table rise by
// the gap; the table grows by it.
StripFrames withGap(StripFrames f, double gap) {
    // The edge shadow and the white band stay where they are, and the table keeps its bottom: with
    // a gap of 20, a table at 417 that is 390 high becomes 397 and 410, still ending at 807.
    if (gap <= 0) return f;
    f.patternLine.origin.y -= gap;
    f.optionsButton.origin.y -= gap;
    f.closedTable.origin.y -= gap;
    f.closedTable.size.height += gap;
    return f;
}

}  // namespace

std::shared_ptr<ui::Button> makeOptionsButton(const gfx::Rect& frame, int tag, std::function<void()> pressed) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    button->setTag(tag);
    // A picture that does not load is skipped; the button still gets its label and its action.
    if (auto picture = gfx::Image::named("advanced_open"); picture.ok()) button->setImage(*picture, ui::StateNormal);
    if (auto picture = gfx::Image::named("advanced_open_pressed"); picture.ok())
        button->setImage(*picture, ui::StateHighlighted);
    button->setAccessibilityLabel(NSStringZubrik::ZBdisplayInEnglish("Options"));
    button->addAction(ui::TouchUpInside, std::move(pressed));
    return button;
}

void OptionsStrip::add(ui::View& root, const StripFrames& at, std::function<void()> options) {
    edgeShadow = std::make_shared<ui::ImageView>(at.edgeShadow);
    if (auto picture = gfx::Image::named("PostComposeShadow"); picture.ok()) edgeShadow->setImage(*picture);
    edgeShadow->setBackgroundColor(ui::Color::clear());
    root.addSubview(edgeShadow);
    blankShadow = std::make_shared<ui::View>(at.whiteBand);
    blankShadow->setBackgroundColor(composeStyle().page);
    root.addSubview(blankShadow);
    // Added after the white band because later subviews draw on top: with the keyboard shown the
    // line lies inside the band and would be covered by it.
    patternLine = std::make_shared<ui::View>(at.patternLine);
    patternLine->setTag(OptionStripTags::kPatternLineTag);
    patternLine->setBackgroundColor(composeStyle().patternLine);
    root.addSubview(patternLine);
    optionsButton = makeOptionsButton(at.optionsButton, OptionStripTags::kOptionsButtonTag, std::move(options));
    root.addSubview(optionsButton);
}

void OptionsStrip::addAlbumButton(ui::View& root, const gfx::Rect& frame, std::function<void()> pressed) {
    albumButton = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    albumButton->setTag(OptionStripTags::kAlbumButtonTag);
    if (auto picture = gfx::Image::named("ic_advanced_album"); picture.ok())
        albumButton->setImage(*picture, ui::StateNormal);
    if (auto picture = gfx::Image::named("ic_advanced_album_press"); picture.ok())
        albumButton->setImage(*picture, ui::StateHighlighted);
    albumButton->setAccessibilityLabel(NSStringZubrik::ZBdisplayInEnglish("Album"));
    albumButton->addAction(ui::TouchUpInside, std::move(pressed));
    root.addSubview(albumButton);
}

// Needs add to have run, since its four views are used unchecked; only the album button may be
// absent.
void OptionsStrip::place(const StripFrames& f, PictureChooser& chooser) const {
    edgeShadow->setFrame(f.edgeShadow);
    blankShadow->setFrame(f.whiteBand);
    patternLine->setFrame(f.patternLine);
    optionsButton->setFrame(f.optionsButton);
    if (albumButton) {
        albumButton->setFrame(imageButtonFrames(f.optionsButton, 1).front());
        // Comes after setFrame, so that the chooser is handed the button at its new place.
        chooser.follow(*albumButton);
    }
}

void OptionsStrip::setButtonsHidden(bool hidden) const {
    optionsButton->setHidden(hidden);
    patternLine->setHidden(hidden);
    if (albumButton) albumButton->setHidden(hidden);
}

// The pointers are kept, so place can still set frames on the detached views.
void OptionsStrip::removeShadows() const {
    if (edgeShadow) edgeShadow->removeFromSuperview();
    if (blankShadow) blankShadow->removeFromSuperview();
}

LayoutInput desktopLayout(double width, double bottom) {
    LayoutInput in;
    in.W = width;
    in.H = bottom;
    // A square area counts as portrait. K is a phone's height here; rootViewLayout replaces it
    // once it knows the device.
    in.portrait = width <= bottom;
    in.K = standardKeyboardHeight(false, in.portrait);
    in.keyboardShown = false;
    return in;
}

LayoutInput rootViewLayout(const ui::View& root) {
    const ui::Rect b = root.bounds();
    // H becomes the view's bottom edge in window coordinates, not its height: a view that starts
    // at 64 and is 416 high gives 480. Outside a window the start counts as 0.
    const double top = root.window() ? root.convertPointTo(ui::Point(0, 0), nullptr).y : 0;
    LayoutInput in = desktopLayout(b.width(), top + b.height());
    in.tablet = core::Settings::shared().boolForKey("IsOniPad");
    in.K = standardKeyboardHeight(in.tablet, in.portrait);
    return in;
}

double standardKeyboardHeight(bool tablet, bool portrait) {
    if (tablet) return portrait ? 264 : 352;
    return portrait ? 216 : 162;
}

StripFrames postStripFrames(const LayoutInput& in) {
    const double W = in.W, H = in.H, K = in.K;
    StripFrames f;
    // Offsets from the bottom (keyboard shown) by case: edge, band, line, button, table top.
    struct Row {
        // In each row edge less 20 gives band, and both line less 5 and button less 41 give table,
        // so the pieces meet exactly: 104 - 41 = 63. Change one offset and its neighbours must
        // follow.
        double edge, band, line, button, table;
    };
    const Row portrait{114, 94, 68, 104, 63};
    const Row phoneLand{102, 82, 56, 92, 51};
    const Row tabletLand{112, 92, 66, 102, 61};
    const Row& r = in.portrait ? portrait : (in.tablet ? tabletLand : phoneLand);
    if (in.keyboardShown) {
        f.edgeShadow = {0, H - K - r.edge, W, 20};
        f.whiteBand = {0, H - K - r.band, W, 41};
        f.patternLine = {0, H - K - r.line, W - 64, 5};
        f.optionsButton = {W - 64, H - K - r.button, 64, 41};
        // K cancels out of the table's bottom edge. On a portrait phone with H 480, K 216 gives a
        // top of 201 and a height of 390, K 253 gives 164 and 427; both end at 591.
        const double grow = in.portrait ? (in.tablet ? -442 : -306) : (in.tablet ? -427 : -237);
        f.closedTable = {0, H - K - r.table, W, H + K + grow};
    } else {
        // Hidden keyboard: the shadows sit lower in portrait, the rest as if K were 0.
        const double edge = in.portrait ? 78 : 112;
        const double band = in.portrait ? 58 : 92;
        f.edgeShadow = {0, H - edge, W, 20};
        f.whiteBand = {0, H - band, W, 41};
        f.patternLine = {0, H - r.line, W - 64, 5};
        f.optionsButton = {W - 64, H - r.button, 64, 41};
        // The table runs far below the bottom edge: in portrait H 480 gives 417 to 807, so only
        // its top 63 points lie above that edge.
        f.closedTable = {0, H - r.table, W, in.portrait ? H - 90 : H - 75};
    }
    return withGap(f, in.gap);
}

gfx::Rect postBodyFrame(const LayoutInput& in, bool newTopic, bool report) {
    double height;
    // These figures already take off the standard keyboard. A reply on a portrait phone with H 480
    // gets 480 - 280 - 5 = 195 points, ending one point above the pattern line at 196; a new topic
    // gets 155 from 40 down and ends at 195 too.
    if (in.portrait)
        height = in.H - (newTopic ? (in.tablet ? 370 : 320) : (in.tablet ? 330 : 280));
    else
        height = in.H - (newTopic ? (in.tablet ? 460 : 240) : (in.tablet ? 420 : 220));
    if (!report) height -= 5;
    // Gives the hidden keyboard's share back: 195 + 216 = 411, again one point above the line at
    // 412. It has to be the standard height, not in.K, because that is what the figures above took
    // off.
    if (!in.keyboardShown) height += standardKeyboardHeight(in.tablet, in.portrait);
    if (in.gap > 0) height -= in.gap;
    return {0, newTopic ? 40.0 : 0.0, in.W, height};
}

StripFrames messageStripFrames(const LayoutInput& in) {
    const double W = in.W, H = in.H;
    // With k at 0 one formula serves the line, button and table in both keyboard states; the
    // shadows have separate hidden offsets except on a tablet in landscape.
    const double k = in.keyboardShown ? in.K : 0;
    StripFrames f;
    if (in.portrait) {
        f.edgeShadow = {0, in.keyboardShown ? H - k - 114 : H - 78, W, 20};
        f.whiteBand = {0, in.keyboardShown ? H - k - 94 : H - 58, W, 41};
        f.patternLine = {0, H - k - 68, W - 64, 5};
        f.optionsButton = {W - 64, H - k - 104, 64, 41};
        f.closedTable = {0, H - k - 63, W, 0};
    } else if (!in.tablet) {
        f.edgeShadow = {0, in.keyboardShown ? H - k - 102 : H - 112, W, 20};
        f.whiteBand = {0, in.keyboardShown ? H - k - 82 : H - 92, W, 41};
        f.patternLine = {0, H - k - 56, W - 64, 5};
        f.optionsButton = {W - 64, H - k - 92, 64, 41};
        f.closedTable = {0, H - k - 51, W, 0};
    } else {
        f.edgeShadow = {0, H - k - 112, W, 20};
        f.whiteBand = {0, H - k - 92, W, 41};
        f.patternLine = {0, H - k - 66, W - 64, 5};
        f.optionsButton = {W - 64, H - k - 41, 64, 41};
        f.closedTable = {0, H - k - 61, W, 0};
    }
    const double base = in.portrait ? 90 : 75;
    // A shown keyboard exactly K high leaves the table as high as a hidden one does: 480 + 216 -
    // 90 - 216 = 390. A higher one lengthens the table by as much as its top rises.
    const double K = in.tablet ? 352 : (in.portrait ? 216 : 162);
    f.closedTable.size.height = in.keyboardShown ? H + k - base - K : H - base;
    return withGap(f, in.gap);
}

gfx::Rect openTableFrame(const LayoutInput& in) { return {0, 0, in.W, in.portrait ? in.H - 65 : in.H - 50}; }

gfx::Rect postClosingTableFrame(const LayoutInput& in) {
    const double height = in.portrait ? in.H - 90 : in.H - 75;
    // Without a keyboard the table ends up wholly below the bottom edge.
    if (!in.keyboardShown) return {0, in.H, in.W, height};
    const double S = standardKeyboardHeight(in.tablet, in.portrait);
    const double offset = in.portrait ? 63 : (in.tablet ? 61 : 51);
    return {0, in.H - S - offset, in.W, height};
}

std::vector<gfx::Rect> imageButtonFrames(const gfx::Rect& optionsButton, size_t count) {
    std::vector<gfx::Rect> out;
    // Buttons run leftwards from the options button: with that at 256 they stand at 209, 142, 75.
    // The 7 points centre 27 in the strip button's 41.
    double x = optionsButton.origin.x - 47;
    for (size_t i = 0; i < count; ++i, x -= 67) out.push_back({x, optionsButton.origin.y + 7, 27, 27});
    return out;
}

void KeyboardWatch::start(std::function<ui::Window*()> window, std::function<void()> changed) {
    window_ = std::move(window);
    core::NotificationCenter& centre = core::NotificationCenter::shared();
    // The handlers capture this, so the object must stay at its address while they are registered.
    // The window is asked for at each notice, and notices from another window are dropped. The
    // note is stored before changed runs, so a layout made there reads the new state.
    auto watch = [this, changed](std::function<void(const core::Notification&)> note) {
        return [this, changed, note](const core::Notification& n) {
            const ui::Window* mine = window_ ? window_() : nullptr;
            if (!mine || n.object != static_cast<const void*>(mine)) return;
            note(n);
            changed();
        };
    };
    willShow_ = centre.addObserver(ui::kKeyboardWillShowNotification, nullptr,
                                   watch([this](const core::Notification& n) {
                                       // The window's frame, already turned: its smaller side.
                                       const core::Value& end = n.userInfo[ui::kKeyboardFrameEndUserInfoKey];
                                       // A frame with fewer than four numbers leaves the last
                                       // height in place.
                                       if (end.size() >= 4)
                                           noticedHeight_ = std::min(end[2].doubleValue(), end[3].doubleValue());
                                   }));
    didShow_ = centre.addObserver(ui::kKeyboardDidShowNotification, nullptr,
                                  watch([this](const core::Notification&) { shown_ = true; }));
    willHide_ = centre.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                                   watch([this](const core::Notification&) { shown_ = false; }));
}

// The window's live keyboard frame wins; the height from the last notice serves when there is no
// window or its frame is empty.
double KeyboardWatch::height() const {
    if (const ui::Window* w = window_ ? window_() : nullptr) {
        const ui::Rect frame = w->keyboardFrame();
        if (frame.height() > 0) return frame.height();
    }
    return noticedHeight_;
}

void KeyboardWatch::applyTo(LayoutInput& in) const {
    // A keyboard counts only once the did-show notice has come and its height is known; otherwise
    // in.K keeps the standard height it came with.
    const double k = shown_ ? height() : 0;
    in.keyboardShown = k > 0;
    if (in.keyboardShown) in.K = k;
}

}  // namespace compose
