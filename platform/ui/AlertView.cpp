/*
 * Builds a modal alert from a dimmed view holding one panel, and carries it through showing,
 * answering and fading out. Changes to titles, fields and buttons mark the layout stale, and
 * layoutSubviews then places everything from top to bottom. Taps, keys and scripted answers meet
 * in clickButton, which reports the click and hands on to dismissWithClickedButtonIndex;
 * finishDismiss ends the cycle once the fade is over. The flags visible_ and dismissing_ guard
 * these steps, so a second dismissal during the fade is ignored.
 */
#include "ui/AlertView.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "graphics/Text.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/Application.h"
#include "ui/ControlsInternal.h"
#include "ui/Label.h"
#include "ui/Style.h"
#include "ui/TextInput.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kButtonHeight = 44;
constexpr double kTextWidth = AlertView::kPanelWidth - 32;
constexpr double kFieldWidth = AlertView::kPanelWidth - 32;
constexpr double kFadeDuration = 0.2;

}  // namespace

AlertViewDelegate::~AlertViewDelegate() = default;

AlertView::AlertView(std::string title, std::string message, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)) {
    setBackgroundColor(style::dimming());
    panel_ = std::make_shared<View>(Rect(0, 0, kPanelWidth, 100));
    panel_->setBackgroundColor(style::panelBackground());
    panel_->setCornerRadius(13);
    panel_->setClipsToBounds(true);
    addSubview(panel_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlign::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreak::WordWrap);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(gfx::Font::system(14));
    messageLabel_->setTextAlignment(TextAlign::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setLineBreakMode(LineBreak::WordWrap);
    panel_->addSubview(titleLabel_);
    panel_->addSubview(messageLabel_);
    // The cancel title goes in first so that it becomes button 0; without it the other titles
    // start at 0 and cancel_ stays -1.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        cancel_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    rebuildButtons();
}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsLayout();
}

void AlertView::setMessage(std::string message) {
    message_ = std::move(message);
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : std::string();
}

void AlertView::setCancelButtonIndex(int index) {
    // An index out of range leaves the alert without a cancel button. The rebuild moves the bold
    // font to the new one.
    cancel_ = index >= 0 && index < int(buttons_.size()) ? index : -1;
    rebuildButtons();
}

// With three buttons, cancel_ 0 gives 1 and cancel_ 2 gives 0.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i) {
        if (i != cancel_) return i;
    }
    return -1;
}

int AlertView::defaultButtonIndex() const {
    int other = firstOtherButtonIndex();
    return other >= 0 ? other : cancel_;
}

View* AlertView::buttonViewAtIndex(int index) const {
    return index >= 0 && index < int(buttonViews_.size()) ? buttonViews_[size_t(index)].get() : nullptr;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    // A change of style throws away the old fields and the text typed in them.
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    auto make = [&](bool secure, const char* placeholder) {
        auto f = std::make_shared<AlertTextField>(Rect(0, 0, kFieldWidth, AlertTextField::kHeight));
        f->setSecureTextEntry(secure);
        if (placeholder) f->setPlaceholder(core::toolkitText(placeholder));
        panel_->addSubview(f);
        fields_.push_back(f);
    };
    switch (style) {
        case AlertViewStyle::SecureTextInput: make(true, nullptr); break;
        case AlertViewStyle::PlainTextInput: make(false, nullptr); break;
        case AlertViewStyle::LoginAndPasswordInput:
            make(false, "Login");
            make(true, "Password");
            break;
        case AlertViewStyle::Default: break;
    }
    setNeedsLayout();
}

AlertTextField* AlertView::textFieldAtIndex(size_t index) const {
    return index < fields_.size() ? fields_[index].get() : nullptr;
}

// Makes the button views anew so that buttonViews_ and buttons_ share the same indexes, which
// layout, clicks and the arrow keys rely on.
void AlertView::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    keyChoice_ = -1;
    for (int i = 0; i < int(buttons_.size()); ++i) {
        bool bold = i == cancel_;
        auto b = std::make_shared<PanelButton>(buttons_[size_t(i)],
                                               bold ? gfx::Font::boldSystem(17) : gfx::Font::system(17),
                                               style::tint());
        b->addAction(TouchUpInside, [this, i] { clickButton(i); });
        panel_->addSubview(b);
        buttonViews_.push_back(b);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    Rect host = bounds();
    double y = 20;
    double x = (kPanelWidth - kTextWidth) / 2;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    titleLabel_->setHidden(title_.empty());
    messageLabel_->setHidden(message_.empty());
    // Room for the message when the panel must fit the window.
    double buttonsH = buttons_.size() == 2 ? kButtonHeight : kButtonHeight * double(buttons_.size());
    // Matches what the fields take up further down: 12 before them, 36 for each and 4 back, so two
    // fields need 80.
    double fieldsH = fields_.empty() ? 0 : double(fields_.size()) * (AlertTextField::kHeight + 6) + 8;
    double maxPanel = std::max(120.0, host.height() - 40);
    double titleH = title_.empty() ? 0 : titleLabel_->heightWithin(kTextWidth, maxPanel);
    // The message gets what the other parts leave. In a host 568 high maxPanel is 528, and with a
    // title of 20, no fields and two buttons the message may take 420. The outer max keeps the
    // limit from going below zero.
    double messageMax = std::max(0.0, maxPanel - (y + titleH + 4 + fieldsH + 20 + buttonsH));
    if (!title_.empty()) {
        titleLabel_->setFrame(Rect(x, y, kTextWidth, titleH));
        y += titleH + 4;
    }
    if (!message_.empty()) {
        double mh = messageLabel_->heightWithin(kTextWidth, messageMax);
        messageLabel_->setFrame(Rect(x, y, kTextWidth, mh));
        y += mh;
    }
    if (!fields_.empty()) {
        y += 12;
        for (auto& f : fields_) {
            f->setFrame(Rect(x, y, kFieldWidth, AlertTextField::kHeight));
            y += AlertTextField::kHeight + 6;
        }
        y -= 4;
    }
    y += 18;
    // Separators depend on how the buttons are arranged, so a layout replaces the old ones.
    for (auto& s : separators_) s->removeFromSuperview();
    separators_.clear();
    auto line = [&](Rect r) {
        auto s = makeHairline(r, style::panelSeparator());
        panel_->addSubview(s);
        separators_.push_back(s);
    };
    if (buttons_.size() == 2) {
        // Side by side, the cancel button on the left.
        int leftIndex = cancel_ >= 0 ? cancel_ : 0;
        // The two indexes are 0 and 1, so the subtraction gives the other one: with cancel_ 1 the
        // left button is 1 and the right is 0.
        int rightIndex = 1 - leftIndex;
        double half = kPanelWidth / 2;
        buttonViews_[size_t(leftIndex)]->setFrame(Rect(0, y, half, kButtonHeight));
        buttonViews_[size_t(rightIndex)]->setFrame(Rect(half, y, kPanelWidth - half, kButtonHeight));
        line(Rect(0, y, kPanelWidth, 0.5));
        line(Rect(half, y, 0.5, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Stacked, the cancel button last.
        std::vector<int> order;
        for (int i = 0; i < int(buttons_.size()); ++i) {
            if (i != cancel_) order.push_back(i);
        }
        if (cancel_ >= 0) order.push_back(cancel_);
        // With three buttons and cancel_ 0 the order is 1, 2, 0. Only the positions change; the
        // indexes reported stay the same.
        for (int i : order) {
            line(Rect(0, y, kPanelWidth, 0.5));
            buttonViews_[size_t(i)]->setFrame(Rect(0, y, kPanelWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    double h = std::ceil(y);
    // Bounds and centre are set instead of the frame because the panel carries a scale transform
    // while it appears.
    panel_->setBounds(Rect(0, 0, kPanelWidth, h));
    panel_->setCenter(Point(std::round(host.midX()), std::round(host.midY())));
}

// ---------------------------------------------------------------- showing

bool AlertView::show() {
    Window* w = Application::shared().keyWindow();
    if (!w) return false;
    showInView(*w);
    return true;
}

// Does nothing when the alert is already up, when no host is found, or when sharedPtr() gives
// nothing for the host to hold.
void AlertView::showInView(View& view) {
    if (visible_) return;
    View* host = overlay::hostFor(&view);
    ViewPtr self = sharedPtr();
    if (!host || !self) return;
    if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
    // An alert already up waits below this one.
    if (AlertView* below = topAlertView(*host)) {
        below->setHidden(true);
        hiddenBelow_ = below->sharedPtr();
    }
    // Taken before the alert or its first field claims the focus, so that there is something to
    // give back.
    previousResponder_.remember(host->window());
    // Must be set before becomeFirstResponder below, since canBecomeFirstResponder answers
    // visible_.
    visible_ = true;
    dismissing_ = false;
    dismissedIndex_ = -1;
    overlay::install(*host, self);
    // Places the panel before the fade starts, so that its first layout is not part of the
    // animation.
    layoutIfNeeded();
    if (!fields_.empty()) {
        fields_.front()->becomeFirstResponder();
    } else {
        becomeFirstResponder();
    }
    AnimationOptions o;
    o.allowUserInteraction = true;
    // Sets the starting look without recording it, even when the caller is inside an animation
    // block; the next block then animates away from it.
    performWithoutAnimation([&] {
        setAlpha(0);
        panel_->setTransform(AffineTransform::scaling(1.15, 1.15));
    });
    View::animate(kFadeDuration, o, [&] {
        setAlpha(1);
        panel_->setTransform(AffineTransform());
    }, weak_from_this(), [this](bool) {
        // The alert may have been dismissed before the fade-in ended.
        if (!visible_) return;
        if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
    });
}

void AlertView::clickButton(int index) {
    if (!visible_ || dismissing_ || index < 0 || index >= int(buttons_.size())) return;
    // The delegate or a handler may drop the last outside reference; this one holds the alert
    // until the function returns.
    ViewPtr keep = sharedPtr();
    if (auto d = delegate_.lock()) d->alertViewClickedButton(*this, index);
    if (onClicked_) {
        // A copy is called, so the handler may replace or clear onClicked_ while it runs.
        Handler h = onClicked_;
        h(*this, index);
    }
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    ViewPtr keep = sharedPtr();
    // Set before anything is reported, so a handler that dismisses again is turned away.
    dismissing_ = true;
    dismissedIndex_ = index;
    if (auto d = delegate_.lock()) d->alertViewWillDismiss(*this, index);
    if (onWillDismiss_) {
        Handler h = onWillDismiss_;
        h(*this, index);
    }
    for (auto& f : fields_) f->resignFirstResponder();
    resignFirstResponder();
    setUserInteractionEnabled(false);
    if (auto below = hiddenBelow_.lock()) below->setHidden(false);
    hiddenBelow_.reset();
    if (!animated || !window()) {
        finishDismiss();
        return;
    }
    View::animate(kFadeDuration, [&] { setAlpha(0); }, weak_from_this(), [this](bool) { finishDismiss(); });
}

void AlertView::finishDismiss() {
    if (!dismissing_) return;
    ViewPtr keep = sharedPtr();
    // dismissing_ is still true here, so didMoveToWindow leaves the state alone.
    removeFromSuperview();
    visible_ = false;
    dismissing_ = false;
    // The state is restored before the last reports, so the same alert can be shown again from
    // them.
    setUserInteractionEnabled(true);
    performWithoutAnimation([&] { setAlpha(1); });
    // The focus goes back where it was (unless something else took it).
    previousResponder_.giveBack();
    // Copied because showing the alert again from the delegate sets dismissedIndex_ back to -1.
    int index = dismissedIndex_;
    if (auto d = delegate_.lock()) d->alertViewDidDismiss(*this, index);
    if (onDidDismiss_) {
        Handler h = onDidDismiss_;
        h(*this, index);
    }
}

void AlertView::didMoveToWindow() {
    // Taken out of its window by someone else: it is no longer up.
    if (!window() && visible_ && !dismissing_ && superview() == nullptr) visible_ = false;
}

void AlertView::focusNextField(bool backwards) {
    Window* w = window();
    if (w) focusNextTextInput(*panel_, w->firstResponder(), backwards);
}

bool AlertView::keyDown(const KeyEvent& e) {
    if (!visible_ || dismissing_) return true;
    switch (e.key) {
        case key::Return:
        case key::KeypadEnter: {
            const int chosen = keyChoice_ >= 0 ? keyChoice_ : defaultButtonIndex();
            if (chosen >= 0) clickButton(chosen);
            return true;
        }
        case key::Up:
        case key::Down:
        case key::Left:
        case key::Right: {
            const int step = e.key == key::Up || e.key == key::Left ? -1 : 1;
            keyChoice_ = moveButtonChoice(numberOfButtons(), keyChoice_, defaultButtonIndex(), step,
                                          [this](int i) { return buttonViewAtIndex(i); });
            return true;
        }
        case key::Escape:
            if (cancel_ >= 0) {
                clickButton(cancel_);
            } else if (buttons_.size() == 1) {
                // Without a cancel button, Escape presses a button only when it is the sole one;
                // with several, the key is swallowed.
                clickButton(0);
            }
            return true;
        case key::Tab:
            focusNextField(e.has(ModShift));
            return true;
        default:
            // The alert is modal: keys do not reach the screen behind it.
            return true;
    }
}

// ---------------------------------------------------------------- lookup and scripting

AlertView* topAlertView(const View& host) {
    const auto& subs = host.subviews();
    // Later subviews lie in front, so the walk starts at the end of the list.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        auto* a = dynamic_cast<AlertView*>(it->get());
        if (a && a->isVisible() && !a->isDismissing() && !a->isHidden()) return a;
    }
    return nullptr;
}

bool Window::answerTopAlert(int index, const std::optional<std::string>& text) {
    // The qualifier is needed: inside the member, the plain name would find the member itself.
    return ui::answerTopAlert(*this, index, text);
}

bool answerTopAlert(Window& window, int index, const std::optional<std::string>& text) {
    // The front-most overlay decides: an alert or an action sheet.
    const auto& subs = window.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto* a = dynamic_cast<AlertView*>(it->get())) {
            if (!a->isVisible() || a->isDismissing() || a->isHidden()) continue;
            // A bad index fails at once; overlays further down are not tried.
            if (index < 0 || index >= a->numberOfButtons()) return false;
            if (text) {
                if (AlertTextField* f = a->textFieldAtIndex(0)) f->setText(*text);
            }
            // The walk ends with the click, because the reports it sends may change the window's
            // subviews.
            a->clickButton(index);
            return true;
        }
        // For a sheet any text is ignored, and the answer still counts.
        if (auto* s = dynamic_cast<ActionSheet*>(it->get())) {
            if (!s->isVisible() || s->isDismissing()) continue;
            if (index < 0 || index >= s->numberOfButtons()) return false;
            s->clickButton(index);
            return true;
        }
    }
    return false;
}

std::string AlertView::describe() const {
    std::string out = View::describe() + " " + describeQuoted(title_);
    if (!message_.empty()) out += " message=" + describeQuoted(message_);
    std::string list;
    for (const std::string& b : buttons_) list.append(list.empty() ? "" : ",").append(describeQuoted(b));
    return out + " buttons=[" + list + "]";
}

}  // namespace ui
