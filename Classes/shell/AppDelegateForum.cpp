// Leaving a forum, the shell operations the services call, and the
// housekeeping of settings families, forum history and saved accounts.
#include <algorithm>

#include "core/Files.h"
#include "core/Settings.h"
#include "core/StorageTrouble.h"
#include "core/Text.h"
#include "services/PasswordKeeper.h"
#include "services/ZBAlertPresenter.h"
#include "ui/AlertView.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/CrashCapture.h"
#include "shell/ModalAlert.h"
#include "shell/ScreenArgs.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "services/NSStringZubrik.h"
#include "ui/Label.h"
#include <cmath>
#include "shell/TabSet.h"
#include "shell/ToolkitHost.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace shell {

namespace forumdetail {

void removeFamily(std::string_view prefix) {
    core::Settings& settings = core::Settings::shared();
    settings.removeKeysWithPrefix(prefix);
    (void)settings.synchronize();
}

void removeCacheFolder(const char* name) { (void)core::removeTree(core::Paths::cache() + "/" + name); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "Connecting to forum..." across the screen, a little above its middle.
void showConnectingLabel(ui::ViewController& screen) {
    ui::View* host = screen.view();
    if (host->viewWithTag(kSpinnerTag)) return;
    const double width = ShellState::screenWidth();
    auto label = std::make_shared<ui::Label>(NSStringZubrik::ZBdisplayInEnglish("Connecting to forum..."));
    label->setTag(kSpinnerTag);
    label->setTextAlignment(gfx::TextAlign::Center);
    const ShellScreenStyle style = shellScreenStyle();
    label->setTextColor(style.bannerText);
    label->setBackgroundColor(style.bannerBackground);
    const double height = std::round(label->sizeThatFits(ui::Size(width, 1000)).height + 20);
    label->setFrame(ui::Rect(0, std::round(ShellState::screenHeight() / 2 - 90), width, height));
    label->setAutoresizingMask(ui::FlexibleWidth);
    host->addSubview(label);
}

void leaveCommon() {
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_lastAccountSegment", int64_t(0));
    if (AppDelegate::clearOnExit()) {
        AppDelegate::removeImageFiles();
        AppDelegate::removeTopicAndThreadCache();
        ZBCacheManager::sharedInstance().ClearCache();
        AppDelegate::setClearOnExit(false);
    }
    const std::string forum = ShellState::currentForumURL();
    if (!forum.empty()) {
        ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(forum, ""));
    }
}

}  // namespace forumdetail

void AppDelegate::backToForumDir() {
    ui::NavigationController* nav = selectedNavigation();
    if (!nav) return;
    if (tabBarController_ && tabBarController_->selectedViewController() &&
        tabBarController_->selectedViewController()->presentedViewController()) {
        return;
    }
    forumdetail::leaveCommon();
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    nav->popToRootViewController(true);
    nav->setNavigationBarHidden(false, false);
    core::NotificationCenter::shared().post("Stop PM Polling", this);
    ShellState::resetCurrentForum();
    CrashCapture::setCurrentForum("");
}

void AppDelegate::backToForumDir(ui::ViewController& from) {
    forumdetail::leaveCommon();
    ui::NavigationController* own = from.navigationController();
    if (own) own->popToRootViewController(true);
    core::Settings::shared().set("VTRS_needPopToForumDir", true);
    // The navigation stack that holds the forum's tab set.
    ui::ViewController* tabs = own ? own->parentViewController() : nullptr;
    ui::NavigationController* outer = tabs ? tabs->navigationController() : nullptr;
    if (outer) {
        outer->setNavigationBarHidden(false, false);
        outer->popViewController(true);
    }
    static const int kAppDelegateClass = 0;
    core::NotificationCenter::shared().post("Stop PM Polling", &kAppDelegateClass);
}

void AppDelegate::logOutUser() { ZBDataManager::shared().logout(); }

void AppDelegate::logOutGuest() {
    removeImageFiles();
    ZBDataManager::shared().exitForum();
}

int AppDelegate::authorizeWithUserNameAndPassword(const core::Value& credentials) {
    if (!credentials.isArray() || credentials.size() != 2) return int(ZBLoginResult::Failed);
    // The forum is bound once: the cookie dropped, the login and the account
    // recorded all belong to it.
    const ForumRef bound = ForumRef::current();
    const std::string& forum = bound.url;
    const std::string user = credentials[0].stringValue();
    const std::string password = credentials[1].stringValue();
    if (bound.empty()) return int(ZBLoginResult::Failed);
    ZBDataManager& data = ZBDataManager::shared();
    data.removeCookieBeforeLogin(bound);
    const ZBLoginResult result = data.authorizeWithUserNameAndPassword(bound, user, password);
    if (result == ZBLoginResult::Succeeded)
        addAccountForumIDAccountPassword(forum, ShellState::currentForumID(), user, password);
    return int(result);
}

void AppDelegate::removeSessionCache() { forumdetail::removeFamily("VTRS_"); }
void AppDelegate::removeForceRefreshCache() { forumdetail::removeFamily("VTRR_"); }
void AppDelegate::removeCategoryAndDirectoryCache() { forumdetail::removeFamily("VTRD_"); }
void AppDelegate::removeTopicAndThreadCache() { forumdetail::removeFamily("VTRT_"); }
void AppDelegate::removeImageFiles() { forumdetail::removeCacheFolder("TempImage"); }
void AppDelegate::removeLogoFiles() { forumdetail::removeCacheFolder("Logo"); }

std::string AppDelegate::normalizedForumAddress(std::string_view url) {
    std::string out(url);
    const std::string low = forumdetail::lower(out);
    if (low.rfind("http://", 0) != 0 && low.rfind("https://", 0) != 0) out = "http://" + out;
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

void AppDelegate::addForumHistory(const core::Value& record) {
    core::Settings& settings = core::Settings::shared();
    core::Value history = settings.arrayForKey("VTRL_forumsArray");
    if (!history.isArray()) history = core::Value::array();
    const int64_t id = record["id"].integerValue();
    bool replaced = false;
    for (size_t i = 0; i < history.size(); ++i) {
        if (history[i]["id"].integerValue() == id) {
            history.setAt(i, record);
            replaced = true;
            break;
        }
    }
    if (!replaced) history.insert(0, record);
    settings.set("VTRL_forumsArray", history);
}

void AppDelegate::addAccountForumIDAccountPassword(std::string_view forumURL, int64_t forumID, std::string_view account,
                                                   std::string_view password) {
    (void)forumURL;
    if (forumID <= 0) return;
    core::Settings& settings = core::Settings::shared();
    const core::Value history = settings.arrayForKey("VTRL_forumsArray");
    core::Value entry;
    for (const auto& h : history.items()) {
        if (h["id"].integerValue() == forumID) {
            entry = h;
            break;
        }
    }
    if (!entry.isDict()) return;
    core::Value record = entry;
    record.set("MultiAccount", std::string(account));
    const std::string address = normalizedForumAddress(record["url"].stringValue());
    const std::string key = address + std::string(account);
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(key));
    keeper.setObjectForKey(account, PasswordKeeper::nameFieldKey(key));
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(address, account));

    core::Value accounts = settings.arrayForKey("VTRL_accountsArray");
    if (!accounts.isArray()) accounts = core::Value::array();
    const std::string wanted = forumdetail::lower(account);
    bool known = false;
    for (const auto& a : accounts.items()) {
        if (a["id"].integerValue() == forumID && forumdetail::lower(a["MultiAccount"].stringValue()) == wanted) {
            known = true;
            break;
        }
    }
    if (!known) {
        settings.set("VTRL_hasAddedNewAccount", true);
        accounts.insert(0, record);
        core::NotificationCenter::shared().post(core::Notification{"delete_account_from_cloud_list", nullptr, {}, entry});
    }
    settings.set("VTRL_accountsArray", accounts);
}

namespace forumdetail {

// The services' alerts, shown as the platform's alerts.
class ShellAlertPresenter : public ZBAlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int64_t tag) override {
        std::vector<std::string> others(buttons.size() > 1 ? buttons.begin() + 1 : buttons.end(), buttons.end());
        auto alert = std::make_shared<ui::AlertView>(title, message, buttons.empty() ? std::string() : buttons.front(),
                                                     others);
        alert->setTag(int(tag));
        alert->show();
    }
};

}  // namespace forumdetail

void AppDelegate::installShellHooks() {
    ZBAlertPresenter::setShared(std::make_shared<forumdetail::ShellAlertPresenter>());
    // A full or read-only disk: the screens go on from memory; the user hears
    // it once per run (a refusal of the start-up's writes included).
    core::setStorageRefusedHandler([](const core::Error&) {
        ZBAlerts::showAlert(NSStringZubrik::ZBdisplayInEnglish(kStorageRefusedTitle),
                            NSStringZubrik::ZBdisplayInEnglish(kStorageRefusedMessage),
                            {NSStringZubrik::ZBdisplayInEnglish("OK")}, kStorageRefusedAlertTag, false);
    });
    installToolkitHost();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    ShellState::editHooks([weak](ShellState::Hooks& h) {
        h.pushTabBarViewController = [](const ShellState::Screen& screen) {
            if (!screen) return;
            if (ui::NavigationController* nav = screen->navigationController()) {
                pushTabBarViewController(*nav);
                // Inside the forum the unread poller runs until the forum is left.
                core::NotificationCenter::shared().post("Restart PM Polling");
            }
        };
        h.addAccountForumIDAccountPassword = [](const std::string& url, int64_t id, const std::string& account,
                                                const std::string& password) {
            AppDelegate::addAccountForumIDAccountPassword(url, id, account, password);
        };
        h.removeImageFiles = [] { AppDelegate::removeImageFiles(); };
        h.passwordForQuestionPrompt = [](const std::string& question, const std::string& placeholder) {
            return ModalAlert::passwordForQuestion(question, placeholder);
        };
        h.showActiveLabel = [](const ShellState::Screen& screen) {
            if (screen) forumdetail::showConnectingLabel(*screen);
        };
        h.hideActiveLabel = [](const ShellState::Screen& screen) {
            if (!screen || !screen->isViewLoaded()) return;
            if (ui::View* label = screen->view()->viewWithTag(kSpinnerTag)) label->removeFromSuperview();
        };
        h.pushGuestViewController = [](const ShellState::Screen& screen) {
            ui::NavigationController* nav = screen ? screen->navigationController() : nullptr;
            if (!nav) return;
            auto guest = makeScreen("ZBGuestViewController");
            guest->setHidesBottomBarWhenPushed(true);
            nav->pushViewController(guest, true);
        };
        h.presentLoginController = [](const ShellState::Screen& screen, bool showLabel) {
            if (!screen) return;
            screen->presentViewController(
                navigationFor(makeScreen("ZBLoginController", LoginArgs{showLabel}.toValue())), true);
        };
        h.updateUnreadBadges = [weak](int64_t messages, int64_t subscribed) {
            auto self = weak.lock();
            ui::NavigationController* nav = self ? self->selectedNavigation() : nullptr;
            if (!nav) return;
            if (auto* tabs = dynamic_cast<ui::TabBarController*>(nav->topViewController()))
                setUnreadBadges(*tabs, messages, subscribed);
        };
    });
}

}  // namespace shell
