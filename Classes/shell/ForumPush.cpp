#include "shell/ForumPush.h"

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ModalAlert.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

namespace shell {

namespace pushdetail {

std::string nodeName(const core::Value& dict) {
    return ShellState::getStrFromData(dict["forum_name"]).value_or("");
}

void invalidPasswordAlert() {
    core::MainQueue::shared().postUnowned([] {
        auto alert = std::make_shared<ui::AlertView>(NSStringZubrik::ZBdisplayInEnglish("Invalid Password"),
                                                     NSStringZubrik::ZBdisplayInEnglish("Please check your password and try again."),
                                                     NSStringZubrik::ZBdisplayInEnglish("OK"));
        alert->show();
    });
}

std::optional<std::string> askPassword() {
    return ModalAlert::passwordForQuestion(NSStringZubrik::ZBdisplayInEnglish("Protected Forum"),
                                           NSStringZubrik::ZBdisplayInEnglish("Password"));
}

// The worker's half of the protected-forum check: true when the node may open.
bool protectedForumAccepted(const std::string& key, const core::Value& forumID, const ShellState::Screen& target) {
    auto data = ZBDataManager::sharedInstance();
    std::optional<std::string> stored = ZBDataManager::searchKeychainCopyMatching(key);
    // An empty stored password counts as none.
    if (stored && stored->empty()) stored.reset();
    bool answered = false;
    if (stored) {
        if (data->loginForumWithPasswordAndForumIDTarget(*stored, forumID, target, &answered) ==
            ZBLoginResult::Succeeded) {
            return true;
        }
        // A network error says nothing about the password: it stays.
        if (!answered) return false;
    }
    std::optional<std::string> typed = askPassword();
    if (!typed) return false;
    const ZBLoginResult result = data->loginForumWithPasswordAndForumIDTarget(*typed, forumID, target, &answered);
    if (result == ZBLoginResult::Succeeded) {
        (void)ZBDataManager::createKeychainValueForIdentifier(*typed, key);
        return true;
    }
    if (!answered) return false;
    // The forum refused the password: a stored one is wrong and goes.
    if (stored) ZBDataManager::deleteKeychainValue(key);
    if (result == ZBLoginResult::Failed) invalidPasswordAlert();
    return false;
}

void push(ui::ViewController& asking, const core::Value& dict) {
    ui::NavigationController* nav = asking.navigationController();
    if (!nav) return;
    nav->pushViewController(screenForForumNode(asking, dict), true);
}

}  // namespace pushdetail

std::string protectedForumKey(const std::string& forumURL, const core::Value& forumID, const std::string& account) {
    std::string key = forumURL + ":" + forumID.stringValue();
    if (!account.empty()) key += ":" + account;
    return key;
}

std::shared_ptr<ui::ViewController> screenForForumNode(const ui::ViewController& asking, const core::Value& dict) {
    const std::string name = pushdetail::nodeName(dict);
    const int64_t id = dict["forum_id"].integerValue();
    const bool hasChildren = dict["child"].isArray() && !dict["child"].empty();
    (void)asking;
    core::Value args = dict;
    args.set("forum_id", id);
    if (hasChildren && dict["sub_only"].boolValue()) return makeScreen("ZBForumsController", args, name);
    if (hasChildren) return makeScreen("ZBSubForumsController", args, name);
    return makeScreen("ZBTopicsController", args, name);
}

void pushForumViewControllerWithDict(ui::ViewController& asking, const core::Value& dictIn) {
    if (!asking.navigationController() || !dictIn.isDict()) return;
    core::Value dict = dictIn;
    // A link node: a sub-forum of this forum opens as one; anything else is a link.
    if (dict.has("url") && !dict.has("child")) {
        auto data = ZBDataManager::sharedInstance();
        const int64_t linked = data->getSubForumIdWithForumUrl(dict["url"].stringValue());
        if (linked != 0 && linked == dict["forum_id"].integerValue()) {
            dict.remove("url");
        } else if (linked != 0) {
            core::Value node = data->getSubforumInfoWithForumID(linked);
            if (node.isDict()) pushForumViewControllerWithDict(asking, node);
            return;
        } else {
            (void)ui::openExternalURL(dict["url"].stringValue());
            return;
        }
    }
    if (!dict["is_protected"].boolValue()) {
        pushdetail::push(asking, dict);
        return;
    }
    const std::string url = ShellState::currentForumURL();
    const std::string account =
        ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("connection_forumCurrentAccount", url).stringValue();
    const std::string key = protectedForumKey(url, dict["forum_id"], account);
    ShellState::Screen target = asking.shared_from_this();
    std::weak_ptr<ui::ViewController> weak = target;
    // The forum calls and the prompt's wait run on a worker; the push on the main thread.
    core::Status started = core::detach(
        [weak, dict, key] {
            ShellState::Screen screen = weak.lock();
            if (!screen) return;
            const bool accepted = pushdetail::protectedForumAccepted(key, dict["forum_id"], screen);
            // Screens die on the main thread only.
            core::releaseOnMain(std::move(screen));
            if (!accepted) return;
            core::MainQueue::shared().post(
                [weak, dict] {
                    if (auto s = weak.lock()) pushdetail::push(*s, dict);
                },
                weak);
        },
        "ZBProtectedForum");
    (void)started;
}

}  // namespace shell
