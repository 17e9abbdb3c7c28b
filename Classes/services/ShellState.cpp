/*
 * Keeps one State object behind one mutex and reaches it through withState, which runs a small
 * function under the lock and hands back its result. Hook callers copy the hook under the lock,
 * release it and only then call, mostly by way of runHook. The switch for English display is the
 * exception: core holds it and the functions here pass it through.
 */
#include "services/ShellState.h"

#include <mutex>
#include <utility>

#include "core/Encoding.h"
#include "core/Format.h"
#include "core/Localization.h"
#include "net/Reachability.h"
#include "net/Url.h"
#include "services/NSStringZubrik.h"

namespace ShellState {

namespace {

constexpr const char* kDefaultUserAgent = "Zubrik";

// The member defaults are the state of a fresh process; resetForTesting returns to them by
// assigning State{}.
struct State {
    CurrentForum forum;
    std::string userAgent = kDefaultUserAgent;
    bool analytics = false;
    bool pushWithoutAnimation = false;
    ScreenMetrics metrics;
    bool portrait = true;
    Hooks hooks;
};

std::mutex& mutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so it is ready even for code that runs during static initialisation. Call it
// only with mutex() held, as withState does.
State& state() {
    static State s;
    return s;
}

// The plain `auto` return type drops references, so a getter's result is copied while the lock is
// still held. The mutex is not recursive: `f` must not call a function of this namespace that
// locks.
template <class F>
auto withState(F&& f) {
    std::lock_guard lock(mutex());
    return f(state());
}

}  // namespace

// ---- current forum -------------------------------------------------------------------

CurrentForum currentForum() {
    // One call gives the fields of a single forum; separate calls to currentForumURL and
    // currentForumID may fall on either side of a change.
    return withState([](State& s) { return s.forum; });
}
std::string currentForumURL() {
    return withState([](State& s) { return s.forum.url; });
}
std::string currentForumName() {
    return withState([](State& s) { return s.forum.name; });
}
std::string currentForumLabel() {
    return withState([](State& s) { return s.forum.label; });
}
int64_t currentForumID() {
    return withState([](State& s) { return s.forum.forumID; });
}

void setCurrentForum(std::string_view url, std::string_view name, int64_t forumID) {
    if (url.empty()) {
        resetCurrentForum();
        return;
    }
    // The record is built before the lock is taken and stored in one step, so no reader sees the
    // address of one forum with the id of another. Id 42 gives the label "Forum-42".
    CurrentForum f;
    f.url = NSStringZubrik::getForumUrl(url);
    f.name = std::string(name);
    f.forumID = forumID;
    f.label = core::format("Forum-%@", {core::Value(forumID)});
    withState([&](State& s) { s.forum = std::move(f); });
}

void resetCurrentForum() {
    withState([](State& s) { s.forum = CurrentForum{}; });
}

// ---- user agent and switches --------------------------------------------------------

std::string userAgent() {
    return withState([](State& s) { return s.userAgent; });
}
void setUserAgent(std::string_view ua) {
    withState([&](State& s) { s.userAgent = std::string(ua); });
}

bool usageAnalyticsEnabled() {
    return withState([](State& s) { return s.analytics; });
}
void setUsageAnalyticsEnabled(bool on) {
    withState([&](State& s) { s.analytics = on; });
}

bool displayInEnglish() { return core::displayInEnglish(); }
void setDisplayInEnglish(bool on) { core::setDisplayInEnglish(on); }

bool pushWithoutAnimation() {
    return withState([](State& s) { return s.pushWithoutAnimation; });
}
void setPushWithoutAnimation(bool on) {
    withState([&](State& s) { s.pushWithoutAnimation = on; });
}
bool takePushWithoutAnimation() {
    // Reading and clearing under one lock means that of two racing callers only one gets true.
    return withState([](State& s) {
        const bool was = s.pushWithoutAnimation;
        s.pushWithoutAnimation = false;
        return was;
    });
}

// ---- screen ------------------------------------------------------------------------------

void setDeviceMetrics(bool tablet, bool tallPhone) {
    ScreenMetrics m;
    if (tablet) {
        m.portraitWidth = 768;
        m.portraitHeight = 1024;
    } else {
        m.portraitWidth = 320;
        m.portraitHeight = tallPhone ? 568 : 480;
    }
    // A tall phone's 320 x 568 becomes 568 x 320 here, which screenWidth and screenHeight report
    // after setPortrait(false).
    m.landscapeWidth = m.portraitHeight;
    m.landscapeHeight = m.portraitWidth;
    withState([&](State& s) { s.metrics = m; });
}

ScreenMetrics screenMetrics() {
    return withState([](State& s) { return s.metrics; });
}
bool isPortrait() {
    return withState([](State& s) { return s.portrait; });
}
void setPortrait(bool portrait) {
    withState([&](State& s) { s.portrait = portrait; });
}
int screenWidth() {
    return withState([](State& s) { return s.portrait ? s.metrics.portraitWidth : s.metrics.landscapeWidth; });
}
int screenHeight() {
    return withState([](State& s) { return s.portrait ? s.metrics.portraitHeight : s.metrics.landscapeHeight; });
}

// ---- AppDelegate operations -----------------------------------------------------------------

bool checkNetworkStatus() {
    // The address is copied out first, so the reachability check runs without the lock. With no
    // forum, or an address that does not parse, the host stays empty.
    const std::string url = currentForumURL();
    std::string host;
    if (!url.empty()) {
        if (auto parsed = net::Url::parse(url)) host = parsed->host;
    }
    return net::Reachability::isReachable(host);
}

std::optional<std::string> getStrFromData(const core::Value& value) {
    // An empty text comes back as an empty string, which is not the same answer as nullopt.
    if (value.isString()) return value.str();
    if (value.isData()) return core::encoding::decodeUtf8OrIso2022Jp(value.bytes());
    return std::nullopt;
}

// ---- hooks -------------------------------------------------------------------------------------

Hooks hooks() {
    return withState([](State& s) { return s.hooks; });
}

void setHooks(Hooks h) {
    // The old hooks die after the lock is released: what they hold may call back.
    withState([&](State& s) { std::swap(s.hooks, h); });
}

// `edit` runs with the lock held, so it must touch only the Hooks it is given: calling
// currentForum() or another locking function from it would deadlock. An empty function is ignored.
void editHooks(const std::function<void(Hooks&)>& edit) {
    if (!edit) return;
    withState([&](State& s) { edit(s.hooks); });
}

namespace {

// Runs the hook `member` with `args` when the shell has set it. The hook is
// copied out under the lock and run after it is released: it may call back.
template <class Member, class... Args>
void runHook(Member Hooks::*member, Args&&... args) {
    // The copy keeps the hook alive for the whole call even if setHooks replaces it meanwhile.
    auto fn = withState([member](State& s) { return s.hooks.*member; });
    if (fn) fn(std::forward<Args>(args)...);
}

}  // namespace

std::optional<std::string> passwordForQuestionPrompt(std::string_view question, std::string_view placeholder) {
    // Done by hand because runHook returns nothing. The caller cannot tell a hook that is not set
    // from "Cancel": both give nullopt.
    auto fn = withState([](State& s) { return s.hooks.passwordForQuestionPrompt; });
    if (!fn) return std::nullopt;
    return fn(std::string(question), std::string(placeholder));
}

void presentLoginController(const Screen& screen, bool showLabel) {
    runHook(&Hooks::presentLoginController, screen, showLabel);
}

void pushTabBarViewController(const Screen& screen) {
    runHook(&Hooks::pushTabBarViewController, screen);
}

void pushGuestViewController(const Screen& screen) {
    runHook(&Hooks::pushGuestViewController, screen);
}

void addAccountForumIDAccountPassword(std::string_view forumURL, int64_t forumID, std::string_view account,
                                      std::string_view password) {
    // The hook takes std::string references, and a string_view does not convert to a string
    // implicitly.
    runHook(&Hooks::addAccountForumIDAccountPassword, std::string(forumURL), forumID, std::string(account),
            std::string(password));
}

void removeImageFiles() {
    runHook(&Hooks::removeImageFiles);
}

void updateUnreadBadges(int64_t unreadMessages, int64_t unreadSubscribed) {
    runHook(&Hooks::updateUnreadBadges, unreadMessages, unreadSubscribed);
}

void showActiveLabel(const Screen& screen) {
    runHook(&Hooks::showActiveLabel, screen);
}

void hideActiveLabel(const Screen& screen) {
    runHook(&Hooks::hideActiveLabel, screen);
}

void resetForTesting() {
    // Declared outside the locked function so that the old hooks are destroyed after the mutex is
    // released; what they hold may call back as it dies.
    Hooks old;
    withState([&](State& s) {
        old = std::move(s.hooks);
        s = State{};
    });
    // This switch lives in core, so assigning State{} does not reset it.
    core::setDisplayInEnglish(false);
}

}  // namespace ShellState
