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

// The screen is locked on the main thread, for the step only.
void zbEntryShowOverlay(const ShellState::WeakScreen& screen) {
    // The calling thread blocks until the overlay is up, so the slow work that follows never
    // starts behind a screen that is still open to touches.
    core::MainQueue::shared().postAndWait([screen] {
        // The lock holds the screen only while this step runs. If it has gone in the meantime, the
        // step does nothing and the entry carries on without it.
        if (auto s = screen.lock()) ShellState::showActiveLabel(s);
    });
}

// Counterpart of zbEntryShowOverlay. Each path that showed the overlay must come through here
// before it returns, or the screen stays locked.
void zbEntryHideOverlay(const ShellState::WeakScreen& screen) {
    core::MainQueue::shared().postAndWait([screen] {
        if (auto s = screen.lock()) ShellState::hideActiveLabel(s);
    });
}

// The configuration is known in this run when it holds plugin_isOpen.
bool zbEntryConfigKnown(const std::string& url) {
    // Only the presence of the key counts, not its value: a configuration holding plugin_isOpen as
    // false is known too, and the callers then skip isForumOpen.
    return ZBCacheManager::sharedInstance().LoadForumConfig(url).has("plugin_isOpen");
}

bool zbEntryGuestOK(const std::string& url) {
    return ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL("plugin_guestOK", url).boolValue();
}

// The id comes from ShellState and not from the url being entered, so the current forum must
// already be the one the url belongs to when a session is logged.
Value zbEntryForumIDText() { return Value(std::to_string(ShellState::currentForumID())); }

void zbEntryPushGuest(const ShellState::WeakScreen& weak) {
    // Posted without waiting, unlike the overlay steps: the entry goes on to hide the overlay
    // after queueing the push.
    core::MainQueue::shared().post(
        [weak] {
            if (auto s = weak.lock()) ShellState::pushGuestViewController(s);
        },
        weak);
}

}  // namespace

// The explicit WeakScreen selects the other overload. Passing the Screen on as it is would pick
// this same method and recurse without end.
void ZBDirManager::startViewForumView(const ShellState::Screen& screen, const std::string& forumURL) {
    startViewForumView(ShellState::WeakScreen(screen), forumURL);
}

void ZBDirManager::startViewForumWithAccountView(const ShellState::Screen& screen, const std::string& forumURL) {
    startViewForumWithAccountView(ShellState::WeakScreen(screen), forumURL);
}

void ZBDirManager::startViewForumAsGuestView(const ShellState::Screen& screen, const std::string& forumURL) {
    startViewForumAsGuestView(ShellState::WeakScreen(screen), forumURL);
}

void ZBDirManager::updateUnreadPMNumberInAnotherThread(const ShellState::Screen& screen) {
    updateUnreadPMNumberInAnotherThread(ShellState::WeakScreen(screen));
}

// Entry with a stored login. It falls back to one of the other two ways when the login is
// incomplete; otherwise it checks the forum, logs in if the account has no configuration yet, and
// pushes the tab bar.
void ZBDirManager::startViewForumView(const ShellState::WeakScreen& screen, const std::string& url) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string account = cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", url).stringValue();
    // The keeper entries are filed under url and account joined without a separator: url U with
    // account ann gives "Uann".
    const std::string key = url + account;
    std::string name, password;
    if (!key.empty()) {
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        name = keeper.objectForKey(PasswordKeeper::nameFieldKey(key)).value_or("");
        password = keeper.objectForKey(PasswordKeeper::passwordFieldKey(key)).value_or("");
    }
    // Both parts are required. A name without a password, or the reverse, is treated as no stored
    // login.
    if (name.empty() || password.empty()) {
        // A remembered account goes to the account entry, which can ask for the password later;
        // with no account there is nobody to log in, so the guest entry is used.
        if (!account.empty()) {
            startViewForumWithAccountView(screen, url);
        } else {
            startViewForumAsGuestView(screen, url);
        }
        // Leaves before this method shows its own overlay, because the method just called has
        // shown and hidden one itself.
        return;
    }
    ShellState::addAccountForumIDAccountPassword(url, ShellState::currentForumID(), name, password);
    zbEntryShowOverlay(screen);
    ShellState::setPushWithoutAnimation(false);
    ZBCacheManager::noteWrite(cache.setCurrentAccount(url, name));
    ZBDataManager* data = &ZBDataManager::shared();
    ZBDirManager dir;
    bool entered = true;
    // The forum entered, with the account it is entered with, for every step.
    const ForumRef forum{url, name};
    // A known configuration saves the isForumOpen request and the parsing. An unknown one needs
    // both, in that order, before the cookies are dropped.
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        // dir is a local, but the log call copies the client into its worker thread, so the record
        // can outlive this method. The true is sent as is_member "1".
        dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), true);
        data->removeCookieBeforeLogin(forum);
    } else if (data->isForumOpen(forum)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), true);
        data->parseForumConfig(forum);
        data->removeCookieBeforeLogin(forum);
    } else {
        // Not known and not open: nothing below runs except hiding the overlay.
        entered = false;
    }
    // The login request is made only when no account configuration is stored for this url and
    // name. Testing entered first keeps a closed forum from being asked.
    if (entered && cache.LoadAccountConfigAccount(url, Value(name)).isNull()) {
        if (data->authorizeWithUserNameAndPassword(forum, name, password) == ZBLoginResult::Succeeded) {
            PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
            // Written back only after the server accepted the login, under the same key the pair
            // was read with.
            keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(key));
            keeper.setObjectForKey(name, PasswordKeeper::nameFieldKey(key));
        } else {
            // Waits until the login screen has been presented, not until the user has finished
            // with it. Clearing entered afterwards keeps the tab bar from being pushed as well.
            core::MainQueue::shared().postAndWait([screen] {
                if (auto s = screen.lock()) ShellState::presentLoginController(s, true);
            });
            entered = false;
        }
    }
    if (entered) {
        // Started before the push and not waited for, so a slow count request does not delay
        // entering the forum.
        updateUnreadPMNumberInAnotherThread(screen);
        core::MainQueue::shared().post(
            [screen] {
                if (auto s = screen.lock()) ShellState::pushTabBarViewController(s);
            },
            screen);
    }
    // Success, a refused login and a closed forum all meet here, so the overlay shown above is
    // taken down once on each path.
    zbEntryHideOverlay(screen);
}

// Entry for a remembered account whose password is not stored. It opens the guest screen, but
// keeps the account in the ForumRef and leaves a mark in the settings for that account.
void ZBDirManager::startViewForumWithAccountView(const ShellState::WeakScreen& screen, const std::string& url) {
    zbEntryShowOverlay(screen);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string account = cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", url).stringValue();
    core::Settings& settings = core::Settings::shared();
    // The mark is kept per forum and account: url U and account ann give
    // "VTRS_presentLoginViewKey:U_ann". It is set before the forum is checked, so it stays even if
    // the entry stops below.
    settings.set("VTRS_presentLoginViewKey:" + url + "_" + account, true);
    settings.set("VTRS_needPopToForumDir", false);
    ZBDataManager* data = &ZBDataManager::shared();
    ZBDirManager dir;
    const ForumRef forum{url, account};
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else if (data->isForumOpen(forum)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else {
        // The early return needs its own hide, since it skips the one at the end.
        zbEntryHideOverlay(screen);
        return;
    }
    // Runs for a known configuration too, unlike in the stored login entry, which parses only a
    // configuration it did not have.
    data->parseForumConfig(forum);
    // Set a second time so that the flag is false when the guest screen is pushed, whatever the
    // forum calls in between did with it.
    settings.set("VTRS_needPopToForumDir", false);
    zbEntryPushGuest(screen);
    zbEntryHideOverlay(screen);
}

void ZBDirManager::startViewForumAsGuestView(const ShellState::WeakScreen& screen, const std::string& url) {
    zbEntryShowOverlay(screen);
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRS_needPopToForumDir", false);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    // The account is switched and its cookies are cleared before the first forum call, and the
    // ForumRef below names the same account, so the calls do not run with cookies left from an
    // earlier visit.
    ZBCacheManager::noteWrite(cache.setCurrentAccount(url, ""));
    cache.ClearForumCookieAccount(url, "");
    ZBDataManager* data = &ZBDataManager::shared();
    ZBDirManager dir;
    const ForumRef forum{url, ""};
    if (zbEntryConfigKnown(url)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
        data->parseForumConfig(forum);
        settings.set("VTRS_needPopToForumDir", false);
    } else if (data->isForumOpen(forum)) {
        dir.getAndStoreThreadADsInanotherThread(url);
        data->parseForumConfig(forum);
        settings.set("VTRS_needPopToForumDir", false);
        // The guest flag is read after parseForumConfig here, because this branch started without
        // a known configuration.
        if (zbEntryGuestOK(url)) dir.logSessionInAnotherThreadWithForumIDIsMember(zbEntryForumIDText(), false);
    } else {
        zbEntryHideOverlay(screen);
        return;
    }
    zbEntryPushGuest(screen);
    zbEntryHideOverlay(screen);
}

void ZBDirManager::getUnreadNumber() { getUnreadNumber(ForumRef::current()); }

// Returns nothing: the counts go into the forum info cache as text, and readers such as
// updateUnreadPMNumberInAnotherThread pick them up there. It waits for the server, so it belongs
// on a background thread.
void ZBDirManager::getUnreadNumber(const ForumRef& forum) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    if (!cache.LoadAccountConfigValueForumURL("account_canPM", forum.url).boolValue()) {
        // Writing "0" replaces a count left from a time when the account could use messages. The
        // subscribed count is not requested on this path and keeps its stored value.
        ZBCacheManager::noteWrite(
            cache.SaveForumInfoKeyKeyForumURLForumID(Value("0"), "connection_forumUnreadPMNum", forum, Value()));
        return;
    }
    auto answer = ZBDataManager::shared().callMethodWithParas(forum, "get_inbox_stat");
    // A failed request leaves both stored counts as they were, so the last known numbers remain.
    if (!answer.ok()) return;
    ZBCacheManager::noteWrite(cache.SaveForumInfoKeyKeyForumURLForumID(
        Value((*answer)["inbox_unread_count"].stringValue()), "connection_forumUnreadPMNum", forum, Value()));
    ZBCacheManager::noteWrite(
        cache.SaveForumInfoKeyKeyForumURLForumID(Value((*answer)["subscribed_topic_unread_count"].stringValue()),
                                                 "connection_forumUnreadSubscribedNum", forum, Value()));
}

namespace {
// Carries both counts from the background step to the badge update in one value.
struct ZBEntryUnreadCounts {
    int64_t messages = 0;
    int64_t subscribed = 0;
};
}  // namespace

void ZBDirManager::updateUnreadPMNumberInAnotherThread(const ShellState::WeakScreen& screen) {
    // The forum is fixed here, on the calling thread. If the user moves to another forum while the
    // request runs, the counts are still fetched and stored for this one.
    const ForumRef forum = ForumRef::current();
    (void)core::runInBackground(
        screen,
        [forum] {
            // The lambda captures no client, so getUnreadNumber must stay static. It has to finish
            // before the cache is read below; after a failed request the read gives the older
            // numbers.
            getUnreadNumber(forum);
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            return ZBEntryUnreadCounts{
                cache.LoadForumInfoKeyKeyForumID(forum, "connection_forumUnreadPMNum", Value()).integerValue(),
                cache.LoadForumInfoKeyKeyForumID(forum, "connection_forumUnreadSubscribedNum", Value()).integerValue()};
        },
        [](ui::ViewController&, ZBEntryUnreadCounts counts) {
            ShellState::updateUnreadBadges(counts.messages, counts.subscribed);
        },
        "ZBUnreadCounts");
}
