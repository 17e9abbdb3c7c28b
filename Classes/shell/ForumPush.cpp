#include "shell/ForumPush.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/MainQueue.h"
#include "core/Format.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/LinkOpening.h"
#include "shell/ModalAlert.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"

namespace shell {

namespace pushdetail {

std::string nodeName(const core::Value& dict) { return records::ForumNode(dict).name(); }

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
// The asking screen is named weakly: alerts lock it on the main thread.
bool protectedForumAccepted(const ForumRef& forum, const std::string& key, const core::Value& forumID,
                            const ShellState::WeakScreen& target) {
    ZBDataManager& data = ZBDataManager::shared();
    std::optional<std::string> stored = ZBDataManager::searchKeychainCopyMatching(key);
    // An empty stored password counts as none.
    if (stored && stored->empty()) stored.reset();
    bool answered = false;
    if (stored) {
        if (data.loginForumWithPasswordAndForumIDTarget(forum, *stored, forumID, target, &answered) ==
            ZBLoginResult::Succeeded) {
            return true;
        }
        // A network error says nothing about the password: it stays.
        if (!answered) return false;
    }
    std::optional<std::string> typed = askPassword();
    if (!typed) return false;
    const ZBLoginResult result = data.loginForumWithPasswordAndForumIDTarget(forum, *typed, forumID, target, &answered);
    if (result == ZBLoginResult::Succeeded) {
        if (!ZBDataManager::createKeychainValueForIdentifier(*typed, key))
            core::logEdgeFailure("protected forum", "the password could not be kept in the keychain");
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
    core::Value node = dict;
    node.set("forum_id", records::ForumNode(dict).forumNumber());
    ForumNodeArgs args;
    args.node = records::ForumNode(node);
    if (args.node.hasChildren() && args.node.isSubOnly()) {
        // A category opened from the favourites closes once it is unsubscribed there.
        const auto* named = dynamic_cast<const NamedScreen*>(&asking);
        args.popupAfterUnsubscribe = named != nullptr && named->className() == "ZBSubscribedController";
        return makeScreenFor(forumOf(asking), "ZBForumsController", args.toValue(), name);
    }
    if (args.node.hasChildren()) return makeScreenFor(forumOf(asking), "ZBSubForumsController", args.toValue(), name);
    return makeScreenFor(forumOf(asking), "ZBTopicsController", args.toValue(), name);
}

void pushForumViewControllerWithDict(ui::ViewController& asking, const core::Value& dictIn) {
    if (!asking.navigationController() || !dictIn.isDict()) return;
    core::Value dict = dictIn;
    const records::ForumNode sent(dictIn);
    // A link node: a sub-forum of this forum opens as one; anything else is a link.
    if (dict.has("url") && !dict.has("child")) {
        const std::string forumURL = forumOf(asking).url;
        const int64_t linked = ZBDataManager::subForumIdInURL(sent.linkURL(), forumURL);
        if (linked != 0 && linked == sent.forumNumber()) {
            dict.remove("url");
        } else if (linked != 0) {
            core::Value node = ZBDataManager::shared().getSubforumInfoWithForumID(forumURL, linked);
            if (node.isDict()) pushForumViewControllerWithDict(asking, node);
            return;
        } else {
            // The link opener of the asking screen's navigation controller.
            UINavigationControllerZubrik::openLink(
                *asking.navigationController(),
                UINavigationControllerZubrik::LinkRequest{sent.linkURL(),
                                                          UINavigationControllerZubrik::isLongPress()});
            return;
        }
    }
    if (!sent.isProtected()) {
        pushdetail::push(asking, dict);
        return;
    }
    const ForumRef forum = forumOf(asking);
    const std::string key = protectedForumKey(forum.url, sent.forumIDValue(), forum.account);
    ShellState::WeakScreen weak = asking.weak_from_this();
    // The forum calls and the prompt's wait run on a worker; the push on the main thread.
    (void)core::runInBackground(
        weak, [weak, dict, key, forum] { return pushdetail::protectedForumAccepted(forum, key, records::ForumNode(dict).forumIDValue(), weak); },
        [dict](ui::ViewController& s, bool accepted) {
            if (accepted) pushdetail::push(s, dict);
        },
        "ZBProtectedForum");
}

// ---- thread pages ------------------------------------------------------------------

core::Value ThreadPageArgs::toValue() const {
    core::Value v{{"number", number},
                  {"landingBehavior", landingBehavior},
                  {"pType", pType},
                  {"topicID", topicID},
                  {"postIDForByPost", postIDForByPost},
                  {"forumID", forumID},
                  {"needForceRefresh", needForceRefresh},
                  {"needShowVisitForum", needShowVisitForum},
                  {"isNotification", isNotification},
                  {"notificationMode", notificationMode}};
    if (!topicTitle.empty()) v.set("topicTitle", topicTitle);
    if (!topicPrefix.empty()) v.set("topicPrefix", topicPrefix);
    if (!forumName.empty()) v.set("forumName", forumName);
    if (!highlightStr.empty()) v.set("highlightStr", highlightStr);
    return v;
}

std::shared_ptr<ui::ViewController> threadPageScreen(const ThreadPageArgs& args) {
    return threadPageScreen(forumForNewScreen(), args);
}

std::shared_ptr<ui::ViewController> threadPageScreen(const ForumRef& forum, const ThreadPageArgs& args) {
    auto screen = makeScreenFor(forum, "ZBPageController", args.toValue(),
                                args.topicTitle.empty() ? "Thread" : args.topicTitle);
    screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

namespace pushdetail {

// The topic's forum and ids a page opens with (forum "0" when none is sent).
void takeTopicIDs(ThreadPageArgs& page, const records::TopicRecord& topic) {
    const std::string forumID = topic.forumID();
    page.forumID = forumID.empty() ? "0" : forumID;
    page.forumName = topic.forumName();
    page.topicID = topic.topicID();
}

// The BBCode flag goes as the last parameter of a thread call only when the
// forum's stored configuration says bbcode is not disabled.
void addBBCodeFlag(std::vector<core::Value>& params, const std::string& forumURL) {
    const std::string configKey = core::format(kZBForumConfigKey, {core::Value(forumURL)});
    const core::Value config = core::Settings::shared().dictForKey(configKey);
    if (config.has("disable_bbcode") && !config["disable_bbcode"].boolValue()) {
        params.emplace_back(core::Settings::shared().boolForKey("enableBBcode", true));
    }
}

}  // namespace pushdetail

ThreadPageArgs threadPageArgsForPostAnswer(const core::Value& answer, int64_t postID, bool needRefresh,
                                           bool needShowVisitForum, bool notificationMode) {
    ThreadPageArgs page;
    page.number = std::max<int64_t>(0, records::ThreadAnswer(answer).postCount(1) - 1);
    page.landingBehavior = 0;
    const records::TopicRecord topic(answer);
    if (auto title = topic.encodedTitle()) page.topicTitle = *title;
    pushdetail::takeTopicIDs(page, topic);
    page.postIDForByPost = std::to_string(postID);
    page.pType = 1;
    page.needForceRefresh = needRefresh;
    page.needShowVisitForum = needShowVisitForum;
    page.notificationMode = notificationMode;
    return page;
}

namespace pushdetail {

// Navigation stacks with a thread push under way (main thread): a second
// request there while the forum is asked opens nothing.
std::set<const ui::NavigationController*>& threadPushesUnderWay() {
    static auto* set = new std::set<const ui::NavigationController*>();
    return *set;
}

// The loading notice on the screen that asked, while the forum is asked: a
// list screen shows it as its loading label, a thread page as its own.
void showThreadLoading(const ui::ViewController* asking, bool on) {
    if (!asking) return;
    auto& center = core::NotificationCenter::shared();
    if (on) {
        const core::Value info{{"text", NSStringZubrik::ZBdisplayInEnglish("Loading Thread...")}};
        center.post("ShowLabelWithText", asking, info);
        center.post("ThreadShowActiveLabelWithText", asking, info);
    } else {
        center.post("HideActiveLabel", asking);
        center.post("ThreadHideActiveLabel", asking);
    }
}

// Asks the forum on the worker road and, back on the main thread while the
// navigation stack lives, pushes the thread page the answer describes
// (`pageFor` answers nothing: no page). `done` hears whether a page was pushed.
bool startThreadPush(ui::NavigationController& nav, std::string method, std::vector<core::Value> params,
                     std::function<std::optional<ThreadPageArgs>(const core::Result<core::Value>&)> pageFor,
                     std::function<void(bool pushed)> done) {
    ZB_ASSERT_MAIN_THREAD();
    if (!threadPushesUnderWay().insert(&nav).second) return false;
    ui::ViewController* top = nav.topViewController();
    std::weak_ptr<ui::ViewController> asking = top ? top->weak_from_this() : std::weak_ptr<ui::ViewController>();
    showThreadLoading(top, true);
    const ForumRef forum = forumOfTop(nav);
    const ui::NavigationController* key = &nav;
    // Whatever ends the push (the answer, or the stack gone before it)
    // clears the mark and the notice on the main thread.
    auto finish = std::shared_ptr<void>(nullptr, [key, asking](void*) {
        core::MainQueue::shared().postUnowned([key, asking] {
            threadPushesUnderWay().erase(key);
            if (auto a = asking.lock()) showThreadLoading(a.get(), false);
        });
    });
    core::Status started = core::runInBackground(
        core::weakOwner(nav),
        [forum, method, params] { return ZBDataManager::shared().callMethodWithParas(forum, method, params); },
        [forum, pageFor, done, finish](ui::NavigationController& n, core::Result<core::Value> answer) {
            // The facade has shown whatever alert a failure needs.
            std::optional<ThreadPageArgs> page = pageFor(answer);
            if (page) n.pushViewController(threadPageScreen(forum, *page), true);
            if (done) done(page.has_value());
        },
        method);
    // A worker that could not start has dropped `finish` already.
    return started.ok();
}

}  // namespace pushdetail

bool pushThreadViewControllerWithPostID(ui::NavigationController& nav, int64_t postID, bool needRefresh,
                                        bool needShowVisitForum, bool notificationMode,
                                        std::function<void(bool opened)> done) {
    std::vector<core::Value> params{core::Value(std::to_string(postID)),
                                    core::Value(storednumbers::perPageSetting())};
    pushdetail::addBBCodeFlag(params, forumOfTop(nav).url);
    return pushdetail::startThreadPush(
        nav, "get_thread_by_post", std::move(params),
        [postID, needRefresh, needShowVisitForum, notificationMode](
            const core::Result<core::Value>& answer) -> std::optional<ThreadPageArgs> {
            if (!answer.ok() || !answer.value().isDict()) return std::nullopt;
            return threadPageArgsForPostAnswer(answer.value(), postID, needRefresh, needShowVisitForum,
                                               notificationMode);
        },
        std::move(done));
}

ThreadPageArgs threadPageArgsForDict(const core::Value& dict, int64_t type, bool needRefresh, bool needShowVisitForum,
                                     int64_t landingBehavior, bool notificationMode) {
    ThreadPageArgs page;
    const records::TopicRecord topic(dict);
    page.number = topic.replyCount();
    page.landingBehavior = landingBehavior;
    if (auto title = topic.encodedTitle()) {
        page.topicTitle = *title;
        const int64_t prefixMode = core::Settings::shared().integerForKey("newPrefixString");
        if (prefixMode == 1 || prefixMode == 3) page.topicPrefix = topic.encodedPrefix().value_or("");
    }
    pushdetail::takeTopicIDs(page, topic);
    page.postIDForByPost = topic.postID();
    page.pType = (type == 2 && landingBehavior != 0) ? 0 : type;
    page.needForceRefresh = needRefresh;
    page.needShowVisitForum = needShowVisitForum;
    page.notificationMode = notificationMode;
    if (dict["highlight_string"].isString()) page.highlightStr = dict["highlight_string"].stringValue();
    return page;
}

void pushThreadViewControllerWithDict(ui::NavigationController& nav, const core::Value& dictIn, int64_t type,
                                      bool needRefresh, bool needShowVisitForum, int64_t landingBehavior,
                                      bool notificationMode, std::function<void(bool opened)> done) {
    core::Value dict = dictIn.isDict() ? dictIn : core::Value::dict();
    if (dict.has("reply_number")) {
        nav.pushViewController(threadPageScreen(forumOfTop(nav),
                                                threadPageArgsForDict(dict, type, needRefresh, needShowVisitForum,
                                                                      landingBehavior, notificationMode)),
                               true);
        if (done) done(true);
        return;
    }
    std::vector<core::Value> params{records::TopicRecord(dict).topicIDValue(), core::Value(int64_t(0)),
                                    core::Value(int64_t(0))};
    pushdetail::addBBCodeFlag(params, forumOfTop(nav).url);
    const bool started = pushdetail::startThreadPush(
        nav, "get_thread", std::move(params),
        [dict, type, needRefresh, needShowVisitForum, landingBehavior,
         notificationMode](const core::Result<core::Value>& answer) -> std::optional<ThreadPageArgs> {
            core::Value shown = dict;
            int64_t count = 0;
            if (answer.ok() && answer.value().isDict()) {
                count = records::ThreadAnswer(answer.value()).postCount(1) - 1;
                // The answer stands in for the dict, which keeps its own ids.
                shown = answer.value();
                const records::TopicRecord asked(dict);
                shown.set("topic_id", asked.topicIDValue());
                shown.set("post_id", asked.postIDValue());
                if (dict.has("highlight_string")) shown.set("highlight_string", dict["highlight_string"]);
            }
            // A failed call still opens the page, with no count.
            shown.set("reply_number", std::max<int64_t>(0, count));
            return threadPageArgsForDict(shown, type, needRefresh, needShowVisitForum, landingBehavior,
                                         notificationMode);
        },
        done);
    if (!started && done) done(false);
}

}  // namespace shell
