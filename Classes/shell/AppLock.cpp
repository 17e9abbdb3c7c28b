// The app lock: when to lock, the PIN screen over whatever shows, and the
// check of the typed code against the PIN in the credential store.
#include "shell/AppLock.h"

#include <cstdio>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "keychain/Keychain.h"
#include "services/NSStringZubrik.h"
#include "shell/AppDelegate.h"
#include "shell/AutoRefresh.h"
#include "shell/PINViewController.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace shell {

namespace applockdetail {

constexpr double kDismissRetry = 1.0;

// Answers the PIN screen for the delegate without keeping it alive.
class PinDelegate : public GCPINViewControllerDelegate {
public:
    explicit PinDelegate(std::weak_ptr<AppDelegate> app) : app_(std::move(app)) {}
    bool pinViewValidateCode(GCPINViewController& pinView, const std::string& code) override {
        auto app = app_.lock();
        return app && app->pinViewValidateCode(pinView, code);
    }

private:
    std::weak_ptr<AppDelegate> app_;
};

// Without a PIN to compare with the lock could never open: it is turned off.
bool turnOffWithoutPin(const StoredAppLockPin& stored) {
    if (stored.state != StoredAppLockPin::State::Missing) return false;
    core::Settings::shared().set("appLock", false);
    std::fprintf(stderr, "zubrik: the app lock has no PIN in the credential store; the lock is turned off\n");
    return true;
}

// The modal screen over what the user sees (the selected top-level tab, the
// screens it shows, the forum's tab set inside it), else the top-level tab bar.
ui::ViewController* presenterFor(ui::TabBarController& topLevel) {
    ui::ViewController* c = topLevel.selectedViewController();
    while (c) {
        if (ui::ViewController* modal = c->presentedViewController()) return modal;
        if (auto* nav = dynamic_cast<ui::NavigationController*>(c)) {
            c = nav->topViewController();
        } else if (auto* tabs = dynamic_cast<ui::TabBarController*>(c)) {
            c = tabs->selectedViewController();
        } else {
            break;
        }
    }
    if (ui::ViewController* modal = topLevel.presentedViewController()) return modal;
    return &topLevel;
}

}  // namespace applockdetail

StoredAppLockPin readAppLockPin() {
    StoredAppLockPin out;
    auto found = keychain::Keychain::shared().get(kAppLockPinService, kAppLockPinAccount);
    if (!found.ok()) {
        out.state = found.error().code == keychain::NotFound ? StoredAppLockPin::State::Missing
                                                             : StoredAppLockPin::State::Unavailable;
        return out;
    }
    out.pin.assign(found->begin(), found->end());
    out.state = out.pin.empty() ? StoredAppLockPin::State::Missing : StoredAppLockPin::State::Found;
    return out;
}

bool storeAppLockPin(const std::string& pin) {
    return keychain::Keychain::shared().set(kAppLockPinService, kAppLockPinAccount, core::Bytes(pin.begin(), pin.end())).ok();
}

void deleteAppLockPin() { (void)keychain::Keychain::shared().remove(kAppLockPinService, kAppLockPinAccount); }

ui::NavigationController* AppDelegate::appLockView() const { return appLockView_.lock().get(); }

void AppDelegate::checkAppLock() {
    core::Settings& settings = core::Settings::shared();
    // A screen opened from a push notice asks again once it shows.
    if (settings.boolForKey("NotificationLoadingKey")) return;
    if (!settings.boolForKey("appLock")) return;
    const double interval = intervalForChoice(settings.integerForKey("appLockTime"));
    if (settings.doubleForKey("VTRL_lockRefreshTime") + interval < resumeClockNow()) appLock();
}

void AppDelegate::notificationDone() {
    core::Settings::shared().set("NotificationLoadingKey", false);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    (void)core::MainQueue::shared().postAndWait([weak] {
        if (auto self = weak.lock()) self->checkAppLock();
    });
}

void AppDelegate::appLock() {
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("isDismissingModalViewKey")) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        appLockRetry_ = core::MainQueue::shared().after(
            applockdetail::kDismissRetry,
            [weak] {
                if (auto self = weak.lock()) self->appLock();
            },
            std::weak_ptr<const void>(weak));
        return;
    }
    if (!tabBarController_) return;
    if (auto shown = appLockView_.lock(); shown && shown->presentingViewController()) return;  // already locked
    if (applockdetail::turnOffWithoutPin(readAppLockPin())) return;

    ui::ViewController* presenter = applockdetail::presenterFor(*tabBarController_);
    if (presenter == appLockView_.lock().get()) return;

    using NSStringZubrik::ZBdisplayInEnglish;
    auto pin = std::make_shared<GCPINViewController>();
    if (!pinDelegate_) pinDelegate_ = std::make_shared<applockdetail::PinDelegate>(weak_from_this());
    pin->setDelegate(pinDelegate_);
    pin->setMessageText(ZBdisplayInEnglish("PIN"));
    pin->setTitle(ZBdisplayInEnglish("Unlock Your Zubrik"));
    pin->setErrorText(ZBdisplayInEnglish("Invalid"));
    appLockView_ = pin->presentViewFromViewController(*presenter, true);
}

bool AppDelegate::pinViewValidateCode(GCPINViewController& pinView, const std::string& code) {
    const StoredAppLockPin stored = readAppLockPin();
    const bool missing = applockdetail::turnOffWithoutPin(stored);
    if (stored.state == StoredAppLockPin::State::Unavailable) {
        // A locked keyring opens again; until then no code can be checked.
        std::fprintf(stderr, "zubrik: the credential store could not be read; the app lock stays\n");
    }
    if (!missing && !(stored.state == StoredAppLockPin::State::Found && stored.pin == code)) return false;
    appLockView_.reset();
    if (ui::NavigationController* nav = pinView.navigationController()) {
        nav->dismissViewController(true);
    } else {
        pinView.dismissViewController(true);
    }
    return true;
}

}  // namespace shell
