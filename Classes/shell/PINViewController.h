// The PIN screen: four digit places filled as the user types into a hidden
// number-pad field, a message above them and an error text below that shows
// when a code is refused. A delegate decides whether a four-digit code is
// right. The app lock shows it over everything; settings pages may reuse it
// to set and confirm a PIN.
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Value.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace ui {
class Label;
class NavigationController;
}  // namespace ui

namespace shell {

class GCPINViewController;

class GCPINViewControllerDelegate {
public:
    virtual ~GCPINViewControllerDelegate();
    // Whether the four-character code is right (main thread).
    virtual bool pinViewValidateCode(GCPINViewController& pinView, const std::string& code) = 0;
};

class GCPINViewController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    static constexpr int kPINLength = 4;
    // The places show this for a typed digit while the entry is secure.
    static constexpr const char* kSecureDigit = "\u25CF";

    GCPINViewController();
    ~GCPINViewController() override;

    const std::string& messageText() const { return messageText_; }
    void setMessageText(std::string text);
    const std::string& errorText() const { return errorText_; }
    void setErrorText(std::string text);
    bool secureTextEntry() const { return secureTextEntry_; }
    void setSecureTextEntry(bool secure);
    void setDelegate(std::weak_ptr<GCPINViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const core::Value& userInfo() const { return userInfo_; }
    void setUserInfo(core::Value info) { userInfo_ = std::move(info); }
    // The digits typed so far (fewer than four).
    const std::string& PINText() const { return PINText_; }

    // Wraps the screen in a new navigation controller and presents that from
    // `from`; answers the navigation controller.
    std::shared_ptr<ui::NavigationController> presentViewFromViewController(ui::ViewController& from, bool animated);
    // Makes the hidden field the first responder.
    bool becomeFirstResponder() override;

    // The parts (after the view loaded).
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::Label* errorLabel() const { return errorLabel_.get(); }
    ui::TextField* inputField() const { return inputField_.get(); }
    ui::Label* pinField(int index) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // ---- ui::TextFieldDelegate ----
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                                const std::string& replacement) override;

private:
    void textDidChange();
    void updatePINDisplay();
    void setErrorLabelHidden(bool hidden, bool animated);
    void checkFirstResponder();

    std::string messageText_;
    std::string errorText_;
    std::string PINText_;
    bool secureTextEntry_ = true;
    std::weak_ptr<GCPINViewControllerDelegate> delegate_;
    core::Value userInfo_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<ui::TextField> inputField_;
    std::shared_ptr<ui::Label> pinFields_[kPINLength];
    std::optional<core::Observation> textObservation_;
    core::ScopedTimer responderCheck_;
};

}  // namespace shell
