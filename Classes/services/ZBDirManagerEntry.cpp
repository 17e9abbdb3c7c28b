// Entering a forum: the three ways in (stored login, account without a stored
// password, guest), the overlay around them and the unread counts.
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"

namespace {

using core::Value;

void zbEntryShowOverlay(const ShellState::Screen& screen) {
    core::MainQueue::shared().postAndWait([screen] { ShellState::showActiveLabel(screen); });
}

void zbEntryHideOverlay(const ShellState::Screen& screen) {
    core::MainQueue::shared().postAndWait([screen] { ShellState::hideActiveLabel(screen); });
}

// The configuration is known in this run when it holds plugin_isOpen.
bool zbEntryConfigKnown(const std::string& url) {
    return ZBCacheManager::sharedInstance().LoadForumConfig(url).has("plugin_isOpen");
}

bool zbEntryGuestOK(const std::string& url) {
    return ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL("plugin_guestOK", url).boolValue();
}

Value zbEntryForumIDText() { return Value(std::to_string(ShellState::currentForumID())); }

void zbEntryPushGuest(const ShellState::Screen& screen) {
    std::weak_ptr<ui::ViewController> weak = screen;
    core::MainQueue::shared().post(
        [weak] {
            if (auto s = weak.lock()) ShellState::pushGuestViewController(s);
        },
        weak);
}

}  // namespace

void ZBDirManager::startViewForumView(const ShellState::Screen& screen) {
    const std::string url = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string account = cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", url).stringValue();
    const std::string key = url + account;
    std::string name, password;
    if (!key.empty()) {
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        name = keeper.objectForKey(PasswordKeeper::nameFieldKey(key)).value_or("");
        password = keeper.objectForKey(PasswordKeeper::passwordFieldKey(key)).value_or("");
    }
    if (name.empty() || password.empty()) {
        if (!account.empty()) {
            startViewForumWithAccountView(screen);
        } else {
            startViewForumAsGuestView(screen);
        }
        return;
    }
    ShellState::addAccountForumIDAccountPassword(url, ShellState::currentForumID(), name, password);
    zbEntryShowOverlay(screen);
    ShellState::setPushWithoutAnimation(false);
    (void)cache.SaveForumConfigStringKeyForumURL(Value(name), "connection_forumCurrentAccount", url);
    auto data = ZBDataManager::sharedInstance();
    ZBDirManager dir;
    bool entered = true;
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread();
        dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), true);
        data->removeCookieBeforeLogin();
    } else if (data->isForumOpen()) {
        dir.getAndStoreThreadADsInanotherThread();
        dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), true);
        data->parseForumConfig();
        data->removeCookieBeforeLogin();
    } else {
        entered = false;
    }
    if (entered && cache.LoadAccountConfigAccount(url, Value(name)).isNull()) {
        if (data->authorizeWithUserNameAndPassword(name, password) == ZBLoginResult::Succeeded) {
            PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
            keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(key));
            keeper.setObjectForKey(name, PasswordKeeper::nameFieldKey(key));
        } else {
            std::weak_ptr<ui::ViewController> weak = screen;
            core::MainQueue::shared().postAndWait([weak] {
                if (auto s = weak.lock()) ShellState::presentLoginController(s, true);
            });
            entered = false;
        }
    }
    if (entered) {
        updateUnreadPMNumberInAnotherThread(screen);
        std::weak_ptr<ui::ViewController> weak = screen;
        core::MainQueue::shared().post(
            [weak] {
                if (auto s = weak.lock()) ShellState::pushTabBarViewController(s);
            },
            weak);
    }
    zbEntryHideOverlay(screen);
}

void ZBDirManager::startViewForumWithAccountView(const ShellState::Screen& screen) {
    zbEntryShowOverlay(screen);
    const std::string url = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string account = cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", url).stringValue();
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRS_presentLoginViewKey:" + url + "_" + account, true);
    settings.set("VTRS_needPopToForumDir", false);
    auto data = ZBDataManager::sharedInstance();
    ZBDirManager dir;
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread();
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else if (data->isForumOpen()) {
        dir.getAndStoreThreadADsInanotherThread();
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else {
        zbEntryHideOverlay(screen);
        return;
    }
    data->parseForumConfig();
    settings.set("VTRS_needPopToForumDir", false);
    zbEntryPushGuest(screen);
    zbEntryHideOverlay(screen);
}

void ZBDirManager::startViewForumAsGuestView(const ShellState::Screen& screen) {
    zbEntryShowOverlay(screen);
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRS_needPopToForumDir", false);
    const std::string url = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    (void)cache.SaveForumConfigStringKeyForumURL(Value(""), "connection_forumCurrentAccount", url);
    cache.ClearForumCookieAccount(url, "");
    auto data = ZBDataManager::sharedInstance();
    ZBDirManager dir;
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread();
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
        data->parseForumConfig();
        settings.set("VTRS_needPopToForumDir", false);
    } else if (data->isForumOpen()) {
        dir.getAndStoreThreadADsInanotherThread();
        data->parseForumConfig();
        settings.set("VTRS_needPopToForumDir", false);
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else {
        zbEntryHideOverlay(screen);
        return;
    }
    zbEntryPushGuest(screen);
    zbEntryHideOverlay(screen);
}

void ZBDirManager::getUnreadNumber() {
    const std::string url = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    if (!cache.LoadAccountConfigValueForumURL("account_canPM", url).boolValue()) {
        (void)cache.SaveForumInfoKeyKeyForumURLForumID(Value("0"), "connection_forumUnreadPMNum", url, Value());
        return;
    }
    auto answer = ZBDataManager::sharedInstance()->callMethodWithParas("get_inbox_stat");
    if (!answer.ok()) return;
    (void)cache.SaveForumInfoKeyKeyForumURLForumID(Value((*answer)["inbox_unread_count"].stringValue()),
                                                   "connection_forumUnreadPMNum", url, Value());
    (void)cache.SaveForumInfoKeyKeyForumURLForumID(Value((*answer)["subscribed_topic_unread_count"].stringValue()),
                                                   "connection_forumUnreadSubscribedNum", url, Value());
}

void ZBDirManager::updateUnreadPMNumberInAnotherThread(const ShellState::Screen& screen) {
    std::weak_ptr<ui::ViewController> weak = screen;
    (void)core::detach(
        [weak] {
            getUnreadNumber();
            const std::string url = ShellState::currentForumURL();
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            const int64_t messages =
                cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadPMNum", Value()).integerValue();
            const int64_t subscribed =
                cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadSubscribedNum", Value()).integerValue();
            core::MainQueue::shared().post(
                [messages, subscribed] { ShellState::updateUnreadBadges(messages, subscribed); }, weak);
        },
        "ZBUnreadCounts");
}
