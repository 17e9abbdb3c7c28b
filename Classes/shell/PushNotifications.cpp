/*
 * Turns a push payload into a screen, an alert or an opened web address.
 * didReceiveRemoteNotification splits the flow: with the program in front the text is only shown,
 * otherwise openNotification saves the current forum, finds the account, switches to its forum,
 * then builds the screen and presents it over the tab bar. The state under CurrentStateKey ties
 * these steps together: it is written before the switch and put back on failure or when the done
 * notification arrives. Registration and removal run on background workers, which take their data
 * from the settings.
 */
#include "shell/PushNotifications.h"

#include <atomic>
#include <cstdio>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/DirectoryConfig.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"

namespace shell {

namespace pushnotedetail {

void logLine(const std::string& text) { std::fprintf(stderr, "zubrik: %s\n", text.c_str()); }

// The alert text of a payload ("" when it is not a text).
std::string alertText(const core::Value& payload) {
    const core::Value& alert = payload["aps"]["alert"];
    return alert.isString() ? alert.stringValue() : std::string();
}

// Screens whose navigation controller an opened push may replace.
bool isNotificationScreenClass(const std::string& name) {
    // These names are compared with the root screen's className() when the controller in front is
    // not the one presentNotificationScreen last put up.
    return name == "ZBPageController" || name == "ZBMPViewController" || name == "ZBConversationController";
}

// Copies the saved account record's directory flags into the forum's settings.
void copyDirectoryFlags(const core::Value& record, const std::string& url) {
    core::Settings& settings = core::Settings::shared();
    const std::string ext = record["ext"].stringValue();
    // A record without ext leaves the forum's earlier value alone, while one without plexo_dir
    // below removes the stored value.
    if (!ext.empty()) settings.set("VTRS_hasExt:" + url, ext);
    const std::string plexo = record["plexo_dir"].stringValue();
    if (!plexo.empty()) {
        settings.set("VTRS_hasPlexoDir:" + url, plexo);
    } else {
        settings.remove("VTRS_hasPlexoDir:" + url);
    }
    settings.set("VTRS_iAdSupport:" + url, false);
    settings.remove("VTRS_AdMobID:" + url);
    // Both sides must agree: geotags in the record counts only while the setting SupportMap is on.
    settings.set("directory_footprintSupport:" + url,
                 settings.boolForKey("SupportMap") && record["geotags"].boolValue());
    // A record that says nothing about hosted images counts as allowing them, so has() must tell a
    // missing entry from a false one.
    settings.set("VTRS_enableZBAttachment:" + url,
                 record.has("hosted_image_support") ? record["hosted_image_support"].boolValue() : true);
    const int64_t signature = record["zubrik_signature"].integerValue();
    // Only positive values are kept: 2 is stored as 2, while -1 becomes 0.
    settings.set("VTRS_enabledZBSignature:" + url, signature > 0 ? signature : int64_t(0));
    settings.set("VTRS_viglinkSupport:" + url, record["viglink_support"].boolValue());
}

// The screen a payload opens (null when it opens none; a broadcast may open
// an address outside or show its text instead).
std::shared_ptr<ui::ViewController> screenForPayload(const core::Value& payload) {
    const std::string type = payload["type"].stringValue();
    const std::string alert = alertText(payload);
    if (type == "pm") {
        std::string title = PushNotifications::quotedTitle(alert, type);
        // quotedTitle returns an empty text only for an empty alert, so this fallback serves
        // payloads whose alert is empty or not a text.
        if (title.empty()) title = "PM";
        core::Value args{{"title", title}, {"msgID", payload["did"].stringValue()}, {"isNotification", true}};
        return makeScreen("ZBMPViewController", args, title);
    }
    if (type == "conv") {
        std::string title = PushNotifications::quotedTitle(alert, type);
        if (title.empty()) title = "Conversation";
        core::Value args{{"position", payload["pos"].integerValue()},
                         {"conversationID", payload["did"].stringValue()},
                         {"conversationTitle", title},
                         {"isNotification", true}};
        auto screen = makeScreen("ZBConversationController", args, title);
        screen->setHidesBottomBarWhenPushed(true);
        return screen;
    }
    if (type == "sub") {
        ThreadPageArgs page;
        page.number = 0;
        page.landingBehavior = 2;
        page.topicTitle = PushNotifications::quotedTitle(alert, type);
        page.topicID = payload["did"].stringValue();
        const std::string pid = payload["pid"].stringValue();
        // With a post id the page is asked for that post and gets pType 1; without one it has only
        // the topic id to go by, with pType 2.
        if (!pid.empty()) {
            page.postIDForByPost = pid;
            page.pType = 1;
        } else {
            page.pType = 2;
        }
        page.isNotification = true;
        return threadPageScreen(page);
    }
    if (type == "bc") {
        const std::string url = payload["url"].stringValue();
        // The address wins over a topic id. Each path through this block returns null, so
        // openNotification puts the earlier forum back even when the address was opened.
        if (!url.empty()) {
            // Only web addresses leave the program.
            if (UINavigationControllerZubrik::hasWebScheme(url)) {
                core::Status opened = ui::openExternalURL(url);
                if (!opened.ok()) logLine("the broadcast's address could not be opened: " + opened.error().message);
            } else {
                logLine("a broadcast's address that is not a web address was not opened");
            }
            return nullptr;
        }
        const std::string tid = payload["tid"].stringValue();
        if (tid.empty()) {
            // The forum's text, cut as the services cut theirs.
            auto box = std::make_shared<ui::AlertView>(NSStringZubrik::ZBdisplayInEnglish("Broadcast"),
                                                       ZBAlerts::readableText(alert),
                                                       NSStringZubrik::ZBdisplayInEnglish("Okay"));
            box->show();
            return nullptr;
        }
        ThreadPageArgs page;
        page.number = 0;
        page.landingBehavior = 2;
        // The alert is used whole, since quotedTitle knows no marker words for a broadcast.
        page.topicTitle = alert;
        page.topicID = tid;
        page.pType = 0;
        page.isNotification = true;
        return threadPageScreen(page);
    }
    return nullptr;
}

}  // namespace pushnotedetail

namespace PushNotifications {

std::string stringWithDeviceToken(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are read as unsigned: a plain char may be negative for values from 128 up, and the
    // shift would then index before the table. A byte of 63 gives digits[3] and digits[15], the
    // text 3F.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void registerForRemoteNotifications() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        pushnotedetail::logLine("push notifications are not delivered on this machine; the device is not registered");
    }
}

std::string quotedTitle(std::string_view alert, std::string_view type) {
    // The marker words are looked for in the whole alert but the quotes one line at a time, so the
    // title may come from another line than the marker.
    bool marked = false;
    if (type == "pm" || type == "conv") {
        marked = core::text::lowercase(alert).find("a message \"") != std::string::npos;
    } else if (type == "sub") {
        marked = alert.find("replied to \"") != std::string_view::npos;
    }
    if (!marked) return std::string(alert);
    // Within one line: from the line's first double quote to the last double
    // quote that " -" follows, with at least one character between them. One
    // pass over the text, whatever its length (an alert is outside input).
    size_t lineStart = 0;
    while (lineStart < alert.size()) {
        size_t lineEnd = alert.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = alert.size();
        const std::string_view line = alert.substr(lineStart, lineEnd - lineStart);
        const size_t open = line.find('"');
        const size_t close = line.rfind("\" -");
        // In the alert Ann replied to "Tea" - hi, open is 15 and close is 19, so the three
        // characters from 16 give Tea. Both searches can find the same quote; close - open - 1
        // would then wrap round to a huge length, which the + 2 prevents. It also rejects an empty
        // pair of quotes, and the search goes on with the next line.
        if (open != std::string_view::npos && close != std::string_view::npos && close >= open + 2)
            return std::string(line.substr(open + 1, close - open - 1));
        lineStart = lineEnd + 1;
    }
    return std::string(alert);
}

ActiveAlertTexts activeAlertTexts(std::string_view alert, std::string_view type) {
    ActiveAlertTexts texts;
    if (type == "pm") {
        texts.title = "New Message";
    } else if (type == "sub") {
        texts.title = "Subscribed Topic";
    } else if (type == "conv") {
        texts.title = "Conversation";
    }
    texts.message = std::string(alert);
    const size_t cut = alert.find(" - ");
    // Ann replied - Tea Forum is cut at 11: Tea Forum becomes the title and Ann replied the
    // message. When nothing follows the first separator, the type's title and the whole alert
    // stay.
    if (cut != std::string_view::npos && cut + 3 < alert.size()) {
        texts.title = std::string(alert.substr(cut + 3));
        texts.message = std::string(alert.substr(0, cut));
    }
    return texts;
}

core::Value matchingAccount(const core::Value& payload) {
    if (!payload.isDict() || !payload.has("fid")) return {};
    core::Settings& settings = core::Settings::shared();
    const core::Value accounts = settings.arrayForKey("VTRL_accountsArray");
    if (!accounts.isArray()) return {};
    const int64_t fid = payload["fid"].integerValue();
    const bool broadcast = payload["type"].stringValue() == "bc";
    const int64_t uid = payload["uid"].integerValue();
    for (size_t i = 0; i < accounts.size(); ++i) {
        const core::Value& record = accounts[i];
        if (!record.isDict() || record["id"].integerValue() != fid) continue;
        if (broadcast) return record;
        const std::string url = AppDelegate::normalizedForumAddress(record["url"].stringValue());
        const std::string key =
            core::format(kZBAccountStrKey, {core::Value(url), core::Value(record["MultiAccount"].stringValue())});
        // exists() is asked first so that an account with no stored user id cannot match, even
        // when the payload's uid reads as 0.
        if (settings.exists(key) && settings.integerForKey(key) == uid) return record;
    }
    return {};
}

void saveCurrentState() {
    core::Settings& settings = core::Settings::shared();
    // A second push can arrive while the first one's screen is up. The current forum is then the
    // one that push switched to, so saving again would lose the forum the user came from.
    if (settings.exists(kCurrentStateKey)) return;
    const ShellState::CurrentForum forum = ShellState::currentForum();
    core::Value state = core::Value::dict();
    if (!forum.url.empty()) {
        state.set("current_forum_url", forum.url);
        const core::Value account =
            ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum.url);
        if (account.isString()) state.set("current_account", account.stringValue());
    }
    if (!forum.name.empty()) state.set("current_forum_name", forum.name);
    if (!forum.label.empty()) state.set("current_forum_id", forum.label);
    state.set("current_forum_id_number", forum.forumID);
    settings.set(kCurrentStateKey, state);
}

void recoverCurrentState() {
    core::Settings& settings = core::Settings::shared();
    if (!settings.exists(kCurrentStateKey)) return;
    const core::Value state = settings.dictForKey(kCurrentStateKey);
    const std::string url = state["current_forum_url"].stringValue();
    ShellState::setCurrentForum(url, state["current_forum_name"].stringValue(),
                                state["current_forum_id_number"].integerValue());
    const std::string current = ShellState::currentForumURL();
    if (!current.empty()) {
        ZBCacheManager::noteWrite(
            ZBCacheManager::sharedInstance().setCurrentAccount(current, state["current_account"].stringValue()));
    }
    // Until this entry is gone saveCurrentState returns early, so the next push could not save a
    // newer forum.
    settings.remove(kCurrentStateKey);
}

}  // namespace PushNotifications

// ---- the application delegate's side ----------------------------------------------

void AppDelegate::startPushNotifications() {
    core::Settings& settings = core::Settings::shared();
    // A state saved by an earlier run belongs to screens that are gone: a
    // later push must not bring it back.
    settings.remove(kCurrentStateKey);
    settings.remove(kNotificationLoadingKey);
    // The observer holds the delegate weakly, so the registration does not keep it alive.
    // weak_from_this() needs a delegate already owned by a shared_ptr; otherwise the lock fails
    // and a done notification does nothing.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    pushDoneObservation_ = core::NotificationCenter::shared().addObserver(
        kPushNotificationDoneNotification, nullptr, [weak](const core::Notification&) {
            if (auto self = weak.lock()) self->recoverCurrentState();
        });
    PushNotifications::registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(std::string_view bytes) {
    core::Settings& settings = core::Settings::shared();
    // Both values are stored before the worker starts, because it captures nothing and reads them
    // back from the settings.
    settings.set("udid", DirectoryConfig::deviceIdentifier());
    settings.set(kCurrentTokenKey, PushNotifications::stringWithDeviceToken(bytes));
    // The token identifies the device to the push service: it is not logged.
    pushnotedetail::logLine("registered for remote notifications");
    core::Status started = core::runInBackground(
        [] {
            core::Settings& s = core::Settings::shared();
            const std::string token = s.stringForKey(kCurrentTokenKey);
            const std::string udid = s.stringForKey("udid");
            core::Value zubrikID;
            // The id stays null unless this setting is on and an id is stored; the registration is
            // sent either way.
            if (s.boolForKey("Zubrik ID Is Login")) {
                if (auto id = PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::kZubrikIDAUIDField)) {
                    zubrikID = core::Value(*id);
                }
            }
            ZBDirManager dir;
            (void)dir.registerPushNotificationZubrikIDDeviceToken(core::Value(udid), zubrikID, core::Value(token));
        },
        "ZBPushRegister");
    if (!started.ok()) pushnotedetail::logLine("push registration could not start: " + started.error().message);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const core::Error& error) {
    pushnotedetail::logLine("didFailToRegisterForRemoteNotificationsWithError: " + error.message);
}

void AppDelegate::didReceiveRemoteNotification(const core::Value& payload, bool active) {
    if (!payload.isDict() || !payload["aps"].has("alert")) return;
    // A push that arrives while the program is not in front goes on even when its alert is not a
    // text, since only the box below must have one to show.
    if (!active) {
        openNotification(payload);
        return;
    }
    if (!payload["aps"]["alert"].isString()) return;
    const auto texts =
        PushNotifications::activeAlertTexts(payload["aps"]["alert"].stringValue(), payload["type"].stringValue());
    auto alert = std::make_shared<ui::AlertView>(ZBAlerts::readableText(NSStringZubrik::ZBdisplayInEnglish(texts.title)),
                                                 ZBAlerts::readableText(texts.message),
                                                 NSStringZubrik::ZBdisplayInEnglish("OK"));
    alert->setTag(kPushAlertTag);
    alert->show();
}

void AppDelegate::saveCurrentState() { PushNotifications::saveCurrentState(); }

void AppDelegate::recoverCurrentState() { PushNotifications::recoverCurrentState(); }

void AppDelegate::openNotification(const core::Value& payload) {
    if (!payload.isDict()) return;
    core::Settings& settings = core::Settings::shared();
    saveCurrentState();
    // The record is found before anything changes, so a payload that matches
    // no account leaves every forum's settings as they were.
    const core::Value record = PushNotifications::matchingAccount(payload);
    if (!record.isDict()) {
        // The payload is parked for the alert's answer, which comes later: Remove lets
        // turnOffPushInAnotherThread take it from the settings, Cancel drops it.
        settings.set(kPushInfoKey, payload);
        auto alert = std::make_shared<ui::AlertView>(
            "",
            NSStringZubrik::ZBdisplayInEnglish("There is no account associated with this forum. Do you want to stop "
                                               "receiving notification from this forum?"),
            NSStringZubrik::ZBdisplayInEnglish("Cancel"),
            std::vector<std::string>{NSStringZubrik::ZBdisplayInEnglish("Remove")});
        alert->setTag(kPushNoAccountAlertTag);
        alert->setClickedHandler([](ui::AlertView& a, int index) {
            if (index != a.cancelButtonIndex()) {
                turnOffPushInAnotherThread();
            } else {
                core::Settings::shared().remove(kPushInfoKey);
            }
        });
        alert->show();
        // The state is put back as soon as the box is up, not when it closes, because the answer
        // needs only the parked payload.
        recoverCurrentState();
        return;
    }

    const std::string url = normalizedForumAddress(record["url"].stringValue());
    const std::string account = record["MultiAccount"].stringValue();
    const int64_t fid = payload["fid"].integerValue();
    pushnotedetail::copyDirectoryFlags(record, url);
    // The forum is made current before the screen is built, since the screens' arguments carry
    // message, topic or conversation ids but no forum address.
    ShellState::setCurrentForum(url, ShellState::getStrFromData(record["name"]).value_or(""), fid);
    // The name is kept per address and account together, so two accounts on one forum stay apart;
    // a missing entry gives an empty text.
    const std::string stored =
        PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::nameFieldKey(url + account)).value_or("");
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(url, stored));
    settings.set(kNotificationLoadingKey, true);

    std::shared_ptr<ui::ViewController> screen = pushnotedetail::screenForPayload(payload);
    // No screen is the normal outcome of a broadcast with an address or plain text, and of an
    // unknown type. That and a refused presentation undo the forum switch; after a success the
    // saved state waits for the done notification.
    if (!screen || !presentNotificationScreen(std::move(screen))) {
        settings.set(kNotificationLoadingKey, false);
        recoverCurrentState();
    }
}

bool AppDelegate::presentNotificationScreen(std::shared_ptr<ui::ViewController> screen) {
    // A false result leaves whatever is in front untouched, and openNotification then rolls the
    // forum back.
    if (!tabBarController_) return false;
    auto nav = std::make_shared<ui::NavigationController>(std::move(screen));
    if (ui::ViewController* up = tabBarController_->presentedViewController()) {
        auto* upNav = dynamic_cast<ui::NavigationController*>(up);
        // The controller put up last is known by its pointer, held weakly so that a closed one is
        // not kept alive. Another navigation controller is judged by its first screen, which must
        // be a NamedScreen of a listed class.
        bool replaceable = upNav && upNav == notificationNavigation_.lock().get();
        if (upNav && !replaceable && !upNav->viewControllers().empty()) {
            auto* root = dynamic_cast<const NamedScreen*>(upNav->viewControllers().front().get());
            replaceable = root && pushnotedetail::isNotificationScreenClass(root->className());
        }
        // The app lock and any other modal screen stay in front.
        if (!replaceable) return false;
        tabBarController_->dismissViewController(false);
    }
    tabBarController_->presentViewController(nav, true);
    notificationNavigation_ = nav;
    return true;
}

void AppDelegate::turnOffPushInAnotherThread() {
    core::Status started = core::runInBackground(
        [] {
            core::Settings& settings = core::Settings::shared();
            const core::Value info = settings.dictForKey(kPushInfoKey);
            // The payload is taken out before the request, so it serves one removal and is not
            // kept for another try if that fails.
            settings.remove(kPushInfoKey);
            if (!info.isDict()) return;
            ZBDirManager dir;
            dir.DeleteAccountFromCloudOnDevice(core::Value(std::vector<core::Value>{info["fid"], info["uid"]}));
        },
        "ZBPushRemove");
    if (!started.ok()) pushnotedetail::logLine("the push removal could not start: " + started.error().message);
}

}  // namespace shell
