/*
 * Shows a modal choice of buttons in one of three forms: a sheet at the bottom, a popover with an
 * arrow, or a centred panel. The show methods pick the form from the device and hand present a
 * function that works out the anchor rectangle; layoutSubviews calls it again on each pass. An
 * answer runs through clickButton, dismissWithClickedButtonIndex and finishDismiss, guarded by
 * visible_ and dismissing_. buttons_ and buttonViews_ run in parallel, so a change to the titles
 * must be followed by rebuildButtons before the next layout. The sheet must be owned by a
 * shared_ptr, or present does nothing.
 */
#include "ui/ActionSheet.h"

#include <algorithm>
#include <cmath>

#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ControlsInternal.h"
#include "ui/Device.h"
#include "ui/Label.h"
#include "ui/Popover.h"
#include "ui/Style.h"
#include "ui/TabBar.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kPhoneButtonHeight = 52;
constexpr double kPadButtonHeight = 44;
constexpr double kMargin = 8;
constexpr double kPopoverWidth = 272;
constexpr double kDuration = 0.25;

bool tabletFor(View& v) {
    if (Window* w = v.window()) return w->deviceKind() == DeviceKind::Tablet;
    return Device::isTablet();
}

}  // namespace

ActionSheetDelegate::~ActionSheetDelegate() = default;

// Empty titles add no button. With "Cancel", "Delete" and the others "A" and "B", the indices are
// Delete 0, A 1, B 2 and Cancel 3; without "Delete" the others start at 0. The views are built at
// the end, once the titles and destructive_, which sets a button's colour, are final.
ActionSheet::ActionSheet(std::string title, std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)) {
    group_ = std::make_shared<View>();
    group_->setBackgroundColor(style::panelBackground());
    group_->setCornerRadius(13);
    group_->setClipsToBounds(true);
    cancelBlock_ = std::make_shared<View>();
    cancelBlock_->setBackgroundColor(Color::white());
    cancelBlock_->setCornerRadius(13);
    cancelBlock_->setClipsToBounds(true);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::system(13));
    titleLabel_->setTextColor(Color::hex(0x8F8F95));
    titleLabel_->setTextAlignment(TextAlign::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreak::WordWrap);
    group_->addSubview(titleLabel_);
    if (!destructiveButtonTitle.empty()) {
        buttons_.push_back(std::move(destructiveButtonTitle));
        destructive_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        cancel_ = int(buttons_.size()) - 1;
    }
    rebuildButtons();
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsLayout();
}

// The new button goes to the end, even after a cancel button the constructor added, and cancel_
// and destructive_ keep their values: with Cancel at 3 the new index is 4.
int ActionSheet::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : std::string();
}

// An index out of range clears the role (-1). The button keeps its number; the role decides its
// place in the layout and what a tap outside answers.
void ActionSheet::setCancelButtonIndex(int index) {
    cancel_ = index >= 0 && index < int(buttons_.size()) ? index : -1;
    rebuildButtons();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
    destructive_ = index >= 0 && index < int(buttons_.size()) ? index : -1;
    rebuildButtons();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i) {
        if (i != cancel_ && i != destructive_) return i;
    }
    return -1;
}

// Views join a parent in layoutSubviews, so this gives null for any index between a rebuild and
// the next layout, as well as for a popover's cancel button.
View* ActionSheet::buttonViewAtIndex(int index) const {
    if (index < 0 || index >= int(buttonViews_.size())) return nullptr;
    View* v = buttonViews_[size_t(index)].get();
    return v->superview() ? v : nullptr;
}

View& ActionSheet::panel() const { return popover_ ? static_cast<View&>(*bubble_) : *group_; }

// Replaces the views as a whole, because each action captures its index and each colour is chosen
// at creation. keyChoice_ is dropped since the view it stood for is gone.
void ActionSheet::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    keyChoice_ = -1;
    for (int i = 0; i < int(buttons_.size()); ++i) {
        Color ink = i == destructive_ ? style::destructive() : style::tint();
        auto b = std::make_shared<PanelButton>(buttons_[size_t(i)], gfx::Font::system(19), ink);
        b->addAction(TouchUpInside, [this, i] { clickButton(i); });
        buttonViews_.push_back(b);
    }
    setNeedsLayout();
}

// ---------------------------------------------------------------- layout

void ActionSheet::layoutSubviews() {
    Rect host = bounds();
    for (auto& s : separators_) s->removeFromSuperview();
    separators_.clear();
    auto line = [&](View& parent, Rect r) {
        auto s = makeHairline(r, style::panelSeparator());
        parent.addSubview(s);
        separators_.push_back(s);
    };
    double buttonH = popover_ || centred_ ? kPadButtonHeight : kPhoneButtonHeight;
    double width = popover_ || centred_ ? kPopoverWidth : std::min(host.width() - 2 * kMargin, 400.0);
    Rect anchor = anchor_ ? anchor_(*this) : host;
    // An anchor that is off screen or has no area would leave nothing to point at, so the whole
    // host takes its place.
    anchor = anchor.intersection(host);
    if (anchor.isEmpty()) anchor = host;
    if (!popover_ && !centred_) width = std::min(width, anchor.width() - 2 * kMargin);

    // The block of the title and the buttons other than cancel (on phones).
    bool cancelApart = !popover_ && !centred_ && cancel_ >= 0;
    // On phones the sheet rises from the bottom to below the status bar: the
    // block ends above the cancel button apart.
    double bottom = std::min(anchor.maxY(), host.maxY()) - kMargin;
    // In a host 320 by 568 with the cancel button apart, bottom is 560, blockBottom 500 and
    // blockTop 28.
    double blockBottom = bottom - (cancelApart ? buttonH + kMargin : 0);
    double blockTop = host.y() + 20 + kMargin;
    double y = 0;
    titleLabel_->setText(title_);
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
        // A longer title is cut where the window ends; on phones, where the
        // block's buttons begin, so that every button stays in the block.
        double room = host.height();
        if (!popover_ && !centred_) {
            int blockButtons = 0;
            for (int i = 0; i < int(buttons_.size()); ++i) blockButtons += i == cancel_ && cancelApart ? 0 : 1;
            // 28 is the padding above and below the title. With a block from 28 to 500 and three
            // buttons, 500 - 28 - 28 - 156 leaves 288; max keeps the room from going negative when
            // the buttons alone fill the block.
            room = std::max(0.0, blockBottom - blockTop - 28 - blockButtons * buttonH);
        }
        double th = titleLabel_->heightWithin(width - 32, room);
        titleLabel_->setFrame(Rect(16, 14, width - 32, th));
        y = 14 + th + 14;
    }
    bool first = true;
    for (int i = 0; i < int(buttons_.size()); ++i) {
        auto& b = buttonViews_[size_t(i)];
        b->setFont(i == cancel_ && !popover_ ? gfx::Font::boldSystem(popover_ || centred_ ? 17 : 19)
                                             : gfx::Font::system(popover_ || centred_ ? 17 : 19));
        // These two cancel buttons are not part of the group; a centred panel keeps its cancel
        // button in the column with the others.
        if (i == cancel_ && (cancelApart || popover_)) continue;
        if (b->superview() != group_.get()) group_->addSubview(b);
        if (!first || !title_.empty()) line(*group_, Rect(0, y, width, 0.5));
        first = false;
        b->setFrame(Rect(0, y, width, buttonH));
        y += buttonH;
    }
    double groupH = y;
    // The cancel button of a popover has no view: a tap outside answers it.
    if (popover_ && cancel_ >= 0) buttonViews_[size_t(cancel_)]->removeFromSuperview();

    if (popover_ || centred_) {
        Rect area = host.insetBy(10, 10);
        if (Window* w = window()) {
            double top = w->applicationFrame().y();
            area = Rect(area.x(), std::max(area.y(), top + 10), area.width(), area.maxY() - std::max(area.y(), top + 10));
        }
        unsigned arrows = centred_ ? 0u : unsigned(ArrowAny);
        popover::Placement p = popover::place(anchor, Size(width, groupH), arrows, area);
        if (centred_) {
            p.frame = Rect(std::round(anchor.midX() - width / 2), std::round(anchor.midY() - groupH / 2), width,
                           groupH);
        }
        bubble_->setFrame(p.frame);
        bubble_->setArrow(p.arrow, p.tip);
        // The bubble must be laid out before its content view's bounds are read below, or group_
        // could get the size of an earlier pass.
        bubble_->layoutIfNeeded();
        if (group_->superview() != &bubble_->contentView()) bubble_->contentView().addSubview(group_);
        group_->setCornerRadius(0);
        group_->setFrame(bubble_->contentView().bounds());
        cancelBlock_->removeFromSuperview();
        return;
    }

    double x = std::round(anchor.midX() - width / 2);
    if (cancelApart) {
        auto& cb = buttonViews_[size_t(cancel_)];
        if (cb->superview() != cancelBlock_.get()) cancelBlock_->addSubview(cb);
        if (cancelBlock_->superview() != this) addSubview(cancelBlock_);
        cancelBlock_->setFrame(Rect(x, bottom - buttonH, width, buttonH));
        cb->setFrame(Rect(0, 0, width, buttonH));
    } else {
        cancelBlock_->removeFromSuperview();
    }
    if (group_->superview() != this) addSubview(group_);
    group_->setCornerRadius(13);
    // Three buttons and no title (156) under a blockBottom of 500 put the top at 344; a taller
    // group stops at blockTop, and the block is cut to that height.
    double top = std::max(blockTop, blockBottom - groupH);
    group_->setFrame(Rect(x, top, width, blockBottom - top));
    group_->setHidden(groupH <= 0);
}

// ---------------------------------------------------------------- showing

void ActionSheet::showInView(View& view) {
    // The anchor function outlives this call and runs at each layout, so it holds the view weakly
    // and falls back to the overlay's bounds once the view is gone.
    std::weak_ptr<View> weak = view.sharedPtr();
    bool tablet = tabletFor(view);
    present(view, [weak](View& overlay) {
        auto v = weak.lock();
        return v ? v->convertRectTo(v->bounds(), &overlay) : overlay.bounds();
    }, false, tablet, true);
}

void ActionSheet::showFromToolbar(Toolbar& toolbar) {
    if (tabletFor(toolbar)) {
        showFromRect(toolbar.bounds(), toolbar, true);
        return;
    }
    present(toolbar, [](View& overlay) { return overlay.bounds(); }, false, false, true);
}

void ActionSheet::showFromTabBar(TabBar& tabBar) {
    if (tabletFor(tabBar)) {
        showFromRect(tabBar.bounds(), tabBar, true);
        return;
    }
    present(tabBar, [](View& overlay) { return overlay.bounds(); }, false, false, true);
}

void ActionSheet::showFromBarButtonItem(BarButtonItem& item, bool animated) {
    View* v = item.view();
    Window* w = Application::shared().keyWindow();
    View* where = v ? v : w;
    if (!where) return;
    if (!tabletFor(*where)) {
        present(*where, [](View& overlay) { return overlay.bounds(); }, false, false, animated);
        return;
    }
    std::weak_ptr<View> weak = v ? v->sharedPtr() : nullptr;
    present(*where, [weak](View& overlay) {
        auto av = weak.lock();
        // Without a view in a window to point at, a strip 1 wide and 44 high at the top centre
        // stands in as the anchor.
        if (!av || !av->window()) return Rect(overlay.bounds().midX(), 20, 1, 44);
        return av->convertRectTo(av->bounds(), &overlay);
    }, true, false, animated);
}

void ActionSheet::showFromRect(const Rect& rect, View& view, bool animated) {
    if (!tabletFor(view)) {
        present(view, [](View& overlay) { return overlay.bounds(); }, false, false, animated);
        return;
    }
    std::weak_ptr<View> weak = view.sharedPtr();
    present(view, [weak, rect](View& overlay) {
        auto v = weak.lock();
        return v ? v->convertRectTo(rect, &overlay) : overlay.bounds();
    }, true, false, animated);
}

void ActionSheet::present(View& anchorView, std::function<Rect(View&)> anchor, bool asPopover, bool centred,
                          bool animated) {
    // visible_ stays true through the dismissal, so a sheet cannot be shown again until
    // finishDismiss has run.
    if (visible_) return;
    View* host = overlay::hostFor(&anchorView);
    ViewPtr self = sharedPtr();
    if (!host || !self) return;
    // Called while visible_ is still false and before this showing is laid out, so the delegate
    // can still add buttons or change the title.
    if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
    popover_ = asPopover;
    centred_ = centred;
    anchor_ = std::move(anchor);
    shownFrom_ = anchorView.weak_from_this();
    // Must be set before becomeFirstResponder, since canBecomeFirstResponder answers with it.
    visible_ = true;
    dismissing_ = false;
    dismissedIndex_ = -1;
    if (popover_ || centred_) {
        if (!bubble_) bubble_ = std::make_shared<PopoverPanel>();
        addSubview(bubble_);
        setBackgroundColor(Color(0, 0, 0, centred_ ? 0.3 : 0.18));
    } else {
        setBackgroundColor(style::dimming());
        if (bubble_) bubble_->removeFromSuperview();
    }
    previousResponder_.remember(host->window());
    overlay::install(*host, self);
    // The slide below reads the final frames, so they have to be in place first.
    layoutIfNeeded();
    becomeFirstResponder();
    auto presented = [this](bool) {
        // A quick answer can dismiss the sheet before this runs, and a sheet that is gone is not
        // reported as presented.
        if (!visible_) return;
        if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
    };
    if (!animated) {
        presented(true);
        return;
    }
    AnimationOptions o;
    o.allowUserInteraction = true;
    if (popover_ || centred_) {
        performWithoutAnimation([&] { setAlpha(0); });
        View::animate(kDuration, o, [&] { setAlpha(1); }, weak_from_this(), presented);
        return;
    }
    // Both blocks shift by the same distance, which keeps the gap between them: a group top at 344
    // in a height of 568 gives 224 and starts the group just below the bottom edge.
    double drop = bounds().maxY() - group_->frame().minY();
    Point g = group_->center(), c = cancelBlock_->center();
    performWithoutAnimation([&] {
        setAlpha(0);
        group_->setCenter(Point(g.x, g.y + drop));
        cancelBlock_->setCenter(Point(c.x, c.y + drop));
    });
    View::animate(kDuration, o, [&] {
        setAlpha(1);
        group_->setCenter(g);
        cancelBlock_->setCenter(c);
    }, weak_from_this(), presented);
}

void ActionSheet::clickButton(int index) {
    if (!visible_ || dismissing_ || index < 0 || index >= int(buttons_.size())) return;
    // A handler may release the last outside reference to the sheet; keep holds it until the
    // method returns.
    ViewPtr keep = sharedPtr();
    if (auto d = delegate_.lock()) d->actionSheetClickedButton(*this, index);
    if (onClicked_) {
        // Runs a copy, because the handler may set a new one and so destroy the function while it
        // runs.
        Handler h = onClicked_;
        h(*this, index);
    }
    dismissWithClickedButtonIndex(index, true);
}

// Reports no click; clickButton does that first. The index is passed on unchecked, and outsideTap
// uses -1 for no button.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    ViewPtr keep = sharedPtr();
    // Set before the callbacks, so a dismissal or click from inside one returns at once.
    dismissing_ = true;
    dismissedIndex_ = index;
    if (auto d = delegate_.lock()) d->actionSheetWillDismiss(*this, index);
    if (onWillDismiss_) {
        Handler h = onWillDismiss_;
        h(*this, index);
    }
    resignFirstResponder();
    setUserInteractionEnabled(false);
    if (!animated || !window()) {
        finishDismiss();
        return;
    }
    View::animate(0.2, [&] {
        setAlpha(0);
        if (!popover_ && !centred_) {
            double drop = bounds().maxY() - group_->frame().minY();
            group_->setCenter(Point(group_->center().x, group_->center().y + drop));
            cancelBlock_->setCenter(Point(cancelBlock_->center().x, cancelBlock_->center().y + drop));
        }
    }, weak_from_this(), [this](bool) { finishDismiss(); });
}

void ActionSheet::finishDismiss() {
    if (!dismissing_) return;
    ViewPtr keep = sharedPtr();
    removeFromSuperview();
    // Flags, touch input and alpha are put back before the callbacks, so a handler may show the
    // same sheet again.
    visible_ = false;
    dismissing_ = false;
    setUserInteractionEnabled(true);
    performWithoutAnimation([&] { setAlpha(1); });
    // The focus goes back where it was (unless something else took it).
    previousResponder_.giveBack();
    // Copied because a delegate that shows the sheet again resets dismissedIndex_ to -1 before
    // onDidDismiss_ runs.
    int index = dismissedIndex_;
    if (auto d = delegate_.lock()) d->actionSheetDidDismiss(*this, index);
    if (onDidDismiss_) {
        Handler h = onDidDismiss_;
        h(*this, index);
    }
}

// With a cancel button this counts as a click on it. Without one, a popover or centred panel
// closes with -1 and no click report, and a phone sheet stays open.
void ActionSheet::outsideTap() {
    if (!visible_ || dismissing_) return;
    if (cancel_ >= 0) {
        clickButton(cancel_);
    } else if (popover_ || centred_) {
        dismissWithClickedButtonIndex(-1, true);
    }
}

View* ActionSheet::hitTest(Point point, const Event* event) { return OverlayView::hitTest(point, event); }

void ActionSheet::touchesEnded(const TouchList& touches, const Event&) {
    // A tap on the backdrop itself (not one passed up from the panel).
    if (!touches.empty() && touches.front()->view().get() == this) outsideTap();
}

bool ActionSheet::keyDown(const KeyEvent& e) {
    if (!visible_ || dismissing_) return true;
    switch (e.key) {
        case key::Escape:
            outsideTap();
            break;
        case key::Return:
        case key::KeypadEnter:
            if (keyChoice_ >= 0) clickButton(keyChoice_);
            break;
        case key::Up:
        case key::Down:
        case key::Left:
        case key::Right: {
            const int step = e.key == key::Up || e.key == key::Left ? -1 : 1;
            // Down and Right hand over index 0 and step 1, Up and Left the last index (3 with four
            // buttons) and step -1. The lookup gives null for a popover's cancel button, which has
            // no view on screen.
            keyChoice_ = moveButtonChoice(numberOfButtons(), keyChoice_, step > 0 ? 0 : numberOfButtons() - 1, step,
                                          [this](int i) { return buttonViewAtIndex(i); });
            break;
        }
        default:
            break;
    }
    // The sheet is modal: keys do not reach the screen behind it.
    return true;
}

}  // namespace ui
