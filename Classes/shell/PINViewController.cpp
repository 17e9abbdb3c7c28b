/*
 * Draws a row of digit places and feeds them from a one-point text field lying behind the first
 * place. Each edit of the field arrives as a notification in textDidChange, which either stores
 * the partial code and redraws the places or hands a full code to the delegate. A refusal shows
 * the error and empties the entry; the next edit fades the error out again. While the screen is
 * up, a repeating timer keeps the field first responder, so typing goes on reaching it. Texts set
 * before the view loads are kept and put into the labels in viewDidLoad.
 */
#include "shell/PINViewController.h"

#include <cmath>

#include "shell/ScreenStyles.h"
#include "ui/Device.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Style.h"
#include "ui/View.h"

namespace shell {

namespace pinviewdetail {

constexpr double kPlaceWidth = 61;
constexpr double kPlaceHeight = 52;
constexpr double kPlaceGap = 10;
constexpr double kErrorFade = 0.3;
// Every orientation.
constexpr unsigned kAllOrientations = 30;

std::shared_ptr<ui::Label> makeLabel(const gfx::Font& font) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    return label;
}

// The first `count` characters (code points) of a text.
std::string firstCharacters(const std::string& text, size_t count) {
    // Steps over whole UTF-8 sequences, taking each length from the lead byte, so a character is
    // not split. For "é12" and a count of 2 the steps are 2 bytes and 1 byte, and the result is
    // "é1".
    size_t i = 0;
    size_t seen = 0;
    while (i < text.size() && seen < count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        ++seen;
    }
    // A sequence cut short at the end of the text can carry i past the size, hence the limit.
    return text.substr(0, std::min(i, text.size()));
}

size_t characterCount(const std::string& text) {
    size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
    // character.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace pinviewdetail

GCPINViewControllerDelegate::~GCPINViewControllerDelegate() = default;

GCPINViewController::GCPINViewController() { setTitle(""); }

GCPINViewController::~GCPINViewController() = default;

ui::Label* GCPINViewController::pinField(int index) const {
    // An index outside the row gives null, and so does a valid index before loadView has filled
    // the array.
    if (index < 0 || index >= kPINLength) return nullptr;
    return pinFields_[index].get();
}

void GCPINViewController::setMessageText(std::string text) {
    messageText_ = std::move(text);
    // Before the view loads there is no label; viewDidLoad then shows the stored text.
    if (messageLabel_) messageLabel_->setText(messageText_);
}

void GCPINViewController::setErrorText(std::string text) {
    errorText_ = std::move(text);
    if (errorLabel_) errorLabel_->setText(errorText_);
}

void GCPINViewController::setSecureTextEntry(bool secure) {
    secureTextEntry_ = secure;
    // Redraws at once, so digits already typed switch between the dot and their own character.
    if (isViewLoaded()) updatePINDisplay();
}

void GCPINViewController::loadView() {
    using namespace pinviewdetail;
    const bool tablet = ui::Device::isTablet();
    const double width = tablet ? 768 : 320;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, width, tablet ? 960 : 416));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    const double top = tablet ? 220 : 40;
    const ShellScreenStyle style = shellScreenStyle();
    messageLabel_ = makeLabel(style.pinMessageFont);
    // On a phone top is 40, so the message sits at 40, the places at 80 and the error text at 40 +
    // 40 + 52 + 16 = 148.
    messageLabel_->setFrame(ui::Rect(20, top, width - 40, 24));
    root->addSubview(messageLabel_);
    // Four places and three gaps: 4 * 61 + 3 * 10 = 274. In a width of 320 the row starts at (320
    // - 274) / 2 = 23, in 768 at 247.
    const double rowWidth = kPINLength * kPlaceWidth + (kPINLength - 1) * kPlaceGap;
    const double left = std::round((width - rowWidth) / 2);
    for (int i = 0; i < kPINLength; ++i) {
        auto place = makeLabel(style.pinDigitFont);
        place->setFrame(ui::Rect(left + i * (kPlaceWidth + kPlaceGap), top + 40, kPlaceWidth, kPlaceHeight));
        place->setBackgroundColor(style.pinPlace);
        place->setBorderWidth(1);
        place->setBorderColor(style.pinPlaceBorder);
        place->setCornerRadius(6);
        root->addSubview(place);
        pinFields_[i] = place;
    }
    errorLabel_ = makeLabel(style.pinErrorFont);
    errorLabel_->setFrame(ui::Rect(20, top + 40 + kPlaceHeight + 16, width - 40, 22));
    errorLabel_->setTextColor(ui::Color(ui::style::destructive()));
    root->addSubview(errorLabel_);
    // The digits go to a field behind the middle of the first place: shown
    // (a hidden field takes no typing) but covered; the places show what was
    // typed.
    inputField_ = std::make_shared<ui::TextField>(
        ui::Rect(left + std::floor(kPlaceWidth / 2), top + 40 + std::floor(kPlaceHeight / 2), 1, 1));
    // Index 0 puts the field under the views added before it, so the first place covers it.
    root->insertSubview(inputField_, 0);
    setView(root);
}

void GCPINViewController::viewDidLoad() {
    // The observation is a member of this screen, so its callback holds the screen weakly; a
    // strong pointer would form a cycle and keep both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    textObservation_ = core::NotificationCenter::shared().addObserver(
        ui::kTextFieldTextDidChangeNotification, inputField_.get(), [weak](const core::Notification&) {
            if (auto self = std::dynamic_pointer_cast<GCPINViewController>(weak.lock())) self->textDidChange();
        });
    // shared_from_this needs the screen to be owned by a shared_ptr before its view loads.
    inputField_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    inputField_->setKeyboardType(ui::KeyboardType::NumberPad);
    inputField_->becomeFirstResponder();
    updatePINDisplay();
    messageLabel_->setText(messageText_);
    errorLabel_->setText(errorText_);
    // Starts hidden without a fade, so the error text does not flash when the screen opens.
    setErrorLabelHidden(true, false);
}

void GCPINViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The navigation bar keeps its standard colour until colour themes exist.
    view()->setBackgroundColor(ui::Color(ui::style::groupBackground()));
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Takes the typing back on each run if the field has lost it. The timer runs from
    // viewWillAppear to viewWillDisappear, where it is cancelled so that a departing screen does
    // not pull the keyboard back.
    responderCheck_ = core::MainQueue::shared().every(
        1.0,
        [weak] {
            if (auto self = std::dynamic_pointer_cast<GCPINViewController>(weak.lock())) self->checkFirstResponder();
        },
        std::weak_ptr<const void>(weak));
}

void GCPINViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // A screen presented before its window showed could not take the typing yet.
    checkFirstResponder();
}

void GCPINViewController::viewWillDisappear(bool animated) {
    responderCheck_.cancel();
    ui::ViewController::viewWillDisappear(animated);
}

void GCPINViewController::checkFirstResponder() {
    // Asks only when the field is not first responder already, so repeated calls change nothing
    // during typing.
    if (inputField_ && !inputField_->isFirstResponder()) inputField_->becomeFirstResponder();
}

bool GCPINViewController::becomeFirstResponder() {
    // Asking for the view loads it, which creates inputField_; without this the call would fail on
    // a new screen.
    if (!isViewLoaded()) (void)view();
    return inputField_ && inputField_->becomeFirstResponder();
}

unsigned GCPINViewController::supportedInterfaceOrientations() { return pinviewdetail::kAllOrientations; }

bool GCPINViewController::shouldAutorotateToInterfaceOrientation(int) { return true; }

bool GCPINViewController::textFieldShouldChangeCharactersInRange(ui::TextField&, ui::TextRange, const std::string&) {
    // Every typed character first takes the error away.
    setErrorLabelHidden(true, true);
    return true;
}

void GCPINViewController::textDidChange() {
    // Anything past the fourth character is dropped, so a pasted "12345" is checked as "1234".
    const std::string text = pinviewdetail::firstCharacters(inputField_->text(), kPINLength);
    if (pinviewdetail::characterCount(text) == size_t(kPINLength)) {
        auto delegate = delegate_.lock();
        // Keep this screen alive while the delegate may dismiss it.
        std::shared_ptr<ui::ViewController> keep = shared_from_this();
        // With no delegate, or one that is gone, the code counts as refused.
        const bool accepted = delegate && delegate->pinViewValidateCode(*this, text);
        if (!accepted) {
            setErrorLabelHidden(false, true);
            // PINText_ still holds the digits from before the last one, so it is cleared together
            // with the field to make the next try start from an empty row.
            inputField_->setText("");
            PINText_.clear();
            updatePINDisplay();
        }
        // A full code is not stored in PINText_, accepted or not, which keeps that text below four
        // characters.
        return;
    }
    PINText_ = text;
    updatePINDisplay();
}

void GCPINViewController::updatePINDisplay() {
    const size_t typed = pinviewdetail::characterCount(PINText_);
    for (int i = 0; i < kPINLength; ++i) {
        if (!pinFields_[i]) continue;
        std::string shown;
        if (size_t(i) < typed) {
            // The plain digit is the prefix of i + 1 characters with the prefix of i characters
            // cut off: for "12" and i = 1, "12" less its first byte leaves "2".
            shown = secureTextEntry_ ? std::string(kSecureDigit)
                                     : pinviewdetail::firstCharacters(PINText_, size_t(i) + 1)
                                           .substr(pinviewdetail::firstCharacters(PINText_, size_t(i)).size());
        }
        pinFields_[i]->setText(shown);
    }
}

void GCPINViewController::setErrorLabelHidden(bool hidden, bool animated) {
    if (!errorLabel_) return;
    // The change may run as part of an animation, so it holds the label weakly and does nothing
    // once the label is gone.
    std::weak_ptr<ui::Label> weak = errorLabel_;
    auto change = [weak, hidden] {
        // Hiding works through alpha, which can be faded; the label stays in place and keeps its
        // text.
        if (auto label = weak.lock()) label->setAlpha(hidden ? 0 : 1);
    };
    if (animated) {
        ui::View::animate(pinviewdetail::kErrorFade, change);
    } else {
        change();
    }
}

std::shared_ptr<ui::NavigationController> GCPINViewController::presentViewFromViewController(ui::ViewController& from,
                                                                                             bool animated) {
    // The navigation controller is built around shared_from_this, so a shared_ptr must own this
    // screen before the call.
    auto nav = std::make_shared<ui::NavigationController>(shared_from_this());
    from.presentViewController(nav, animated);
    return nav;
}

}  // namespace shell
