/*
 * Turns a forum's cached rights and the saved list of tab titles into navigation controllers under
 * one tab bar controller. pushTabBarViewController drives the entry: prepareControllersArray reads
 * the rights, builds the root screens, gets their order from orderForumTabs and wraps the chosen
 * ones; the More list and the saved selection follow. Between visits the state lives in the
 * settings, where VTRL_tabBarOrder holds displayed titles and VTRL_lastLoginViewTabIndex a
 * position. Tabs are recognised again by title text, so the code that writes titles and the code
 * that compares them must use the same words.
 */
#include "shell/TabSet.h"

#include <algorithm>
#include <map>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/AutoRefresh.h"
#include "shell/Screens.h"
#include "shell/ThemeColors.h"
#include "shell/UIViewControllerZubrik.h"
#include "ui/ActionSheet.h"
#include "ui/NavigationController.h"
#include "ui/BarButtonItem.h"
#include "ui/Device.h"
#include "ui/NavigationBar.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace shell {

namespace tabsetdetail {

// Also the order in which stored titles are matched and missing tabs are appended. orderForumTabs
// takes its tabs from this array, so an enumerator left out of it would not be shown.
const ForumTab kDefaultOrder[] = {ForumTab::Dashboard, ForumTab::Latest,     ForumTab::Forums, ForumTab::Search,
                                  ForumTab::Messages,  ForumTab::Favorites,  ForumTab::Moderation, ForumTab::Online};

// `account` chooses between the account's values and the forum's own; a key asked for with the
// wrong choice is looked up among the other kind.
bool flag(ZBCacheManager& cache, const std::string& url, const char* key, bool account) {
    return (account ? cache.LoadAccountConfigValueForumURL(key, url) : cache.LoadForumConfigValueForumURL(key, url))
        .boolValue();
}

std::string badge(int64_t count) { return std::to_string(count); }

}  // namespace tabsetdetail

// The result is a snapshot of the cache: rights that change later show up only after another call.
ForumRights ForumRights::of(const std::string& url) {
    ForumRights r;
    // Without a URL the rights all stay false, and has() then grants just Forums, Favorites and
    // Online.
    if (url.empty()) return r;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    using tabsetdetail::flag;
    r.xenForo = flag(cache, url, "plugin_isXenForoForum", false);
    r.conversation = flag(cache, url, "plugin_conversation", false);
    r.modApprove = flag(cache, url, "plugin_modApprove", false);
    r.modDelete = flag(cache, url, "plugin_modDelete", false);
    r.modReport = flag(cache, url, "plugin_modReport", false);
    r.canSearch = flag(cache, url, "account_canSerach", true);
    r.canPM = flag(cache, url, "account_canPM", true);
    r.canModerate = flag(cache, url, "account_canModerate", true);
    return r;
}

bool ForumRights::has(ForumTab tab) const {
    switch (tab) {
        case ForumTab::Dashboard: return xenForo;
        case ForumTab::Latest: return canSearch;
        case ForumTab::Search: return canSearch;
        case ForumTab::Messages: return canPM;
        // The account's right alone is not enough: the forum must also support approving, deleting
        // or reporting. With canModerate and modReport the tab shows; with canModerate and none of
        // the three it does not.
        case ForumTab::Moderation: return canModerate && (modApprove || modDelete || modReport);
        case ForumTab::Forums:
        case ForumTab::Favorites:
        case ForumTab::Online: return true;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so that
    // compilers can warn when a new tab is not handled.
    return false;
}

// The title is also the tab's identity in the stored order, so changing a word here makes orders
// saved with the old word unknown to orderForumTabs.
std::string forumTabTitle(ForumTab tab, const ForumRights& rights) {
    switch (tab) {
        case ForumTab::Dashboard: return NSStringZubrik::ZBdisplayInEnglish("Dashboard");
        case ForumTab::Latest: return NSStringZubrik::ZBdisplayInEnglish("Latest");
        case ForumTab::Forums: return NSStringZubrik::ZBdisplayInEnglish("Forum");
        case ForumTab::Search: return NSStringZubrik::ZBdisplayInEnglish("Search");
        case ForumTab::Messages: return NSStringZubrik::ZBdisplayInEnglish(rights.conversation ? "Convos" : "Messages");
        case ForumTab::Favorites: return NSStringZubrik::ZBdisplayInEnglish("Favorites");
        case ForumTab::Moderation: return NSStringZubrik::ZBdisplayInEnglish("Moderation");
        case ForumTab::Online: return NSStringZubrik::ZBdisplayInEnglish("People");
    }
    return {};
}

// Matches stored titles first, then appends what they lack. Say the rights grant search and
// private messages but neither Dashboard nor Moderation, and the stored titles are those of Forums
// and Latest: the tabs become Forums, Latest, Search, Messages, Favorites, Online, and the last
// four titles are added to the stored order.
ForumTabOrder orderForumTabs(const ForumRights& rights, const core::Value& stored) {
    using tabsetdetail::kDefaultOrder;
    ForumTabOrder out;
    out.storedOrder = stored;
    std::vector<ForumTab> defaults;
    for (ForumTab t : kDefaultOrder) {
        if (rights.has(t)) defaults.push_back(t);
    }
    // storedOrderChanged stays false here, so prepareControllersArray writes nothing and the
    // default order is not frozen into the settings.
    if (!stored.isArray()) {
        out.tabs = defaults;
        return out;
    }
    bool unknown = false;
    // Holds matched tabs even when the rights hide them. Their titles keep their place in the
    // stored order, so such a tab returns to its old position once the right is there.
    std::vector<ForumTab> seen;
    for (const auto& item : stored.items()) {
        const std::string title = item.stringValue();
        std::optional<ForumTab> match;
        for (ForumTab t : kDefaultOrder) {
            if (t == ForumTab::Messages) {
                // Both titles count whatever this forum uses, because one stored order serves all
                // forums: an order saved where the tab was "Convos" still places it where it is
                // "Messages".
                if (title == NSStringZubrik::ZBdisplayInEnglish("Convos") || title == NSStringZubrik::ZBdisplayInEnglish("Messages")) match = t;
            } else if (title == forumTabTitle(t, rights)) {
                match = t;
            }
            if (match) break;
        }
        if (!match) {
            // "Profile" matches no tab but is passed over without marking the order unknown, so an
            // order that contains it is still followed.
            if (title == NSStringZubrik::ZBdisplayInEnglish("Profile")) continue;
            // The scan goes on after an unknown title so that `seen` is complete; otherwise the
            // loop below would append titles that the stored order already has.
            unknown = true;
            continue;
        }
        // For a title stored twice the first position counts; adding the tab again would show the
        // same root screen twice.
        if (std::find(seen.begin(), seen.end(), *match) != seen.end()) continue;
        seen.push_back(*match);
        if (rights.has(*match)) out.tabs.push_back(*match);
    }
    // Every present tab that the stored order lacks goes at the end, and its
    // title into the stored order: no tab can be lost to an old order.
    for (ForumTab t : kDefaultOrder) {
        if (!rights.has(t) || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        out.tabs.push_back(t);
        out.storedOrder.push(forumTabTitle(t, rights));
        out.storedOrderChanged = true;
    }
    // Replaces only the list of tabs. The stored order keeps the unknown title, so the default
    // order goes on winning until storeTabOrder rewrites the setting.
    if (unknown) out.tabs = defaults;
    return out;
}

// ---- the controller ----------------------------------------------------------------

ZBTabBarController::ZBTabBarController() = default;

void ZBTabBarController::didSelectViewController(ui::TabBarController& tabs, ui::ViewController&) {
    const int index = tabs.selectedIndex();
    // An index outside the tab array is not stored, so the last valid choice survives.
    if (index >= 0 && size_t(index) < viewControllers().size()) {
        core::Settings::shared().set("VTRL_lastLoginViewTabIndex", int64_t(index));
    }
}

bool ZBTabBarController::shouldAutorotateToInterfaceOrientation(int orientation) {
    // Orientation 1 is upright. The shown screen is asked only once the landscape option allows
    // turning at all.
    if (!displayGlobals().landscape) return orientation == 1;
    if (ui::ViewController* shown = selectedScreenOf(*this)) return shown->shouldAutorotateToInterfaceOrientation(orientation);
    return ui::TabBarController::shouldAutorotateToInterfaceOrientation(orientation);
}

void ZBTabBarController::setUpMoreList() {
    ui::NavigationController& more = moreNavigationController();
    if (more.viewControllers().empty()) return;
    ui::ViewController& list = *more.viewControllers().front();
    // Needs the controller to be owned by a shared_ptr already: before that weak_from_this gives
    // an empty pointer and the log-off button would do nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The log-off button shows the "logoff" picture; its name is what dumps,
    // scripts and accessibility read.
    list.navigationItem().setLeftBarButtonItem(
        iconBarItem("logoff", NSStringZubrik::ZBdisplayInEnglish("Log Off"), [weak](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<ZBTabBarController>(weak.lock())) self->logOutForum();
        }));
    const std::string title = NSStringZubrik::ZBdisplayInEnglish("More");
    list.setTitle(title);
    UIViewControllerZubrik::SetTitleViewWidth(list, title, ShellState::screenWidth() - 170);
    more.navigationBar().setTintColor(themeColors().GlobalNavBarColor);
}

void ZBTabBarController::didEndCustomizingViewControllers(
    ui::TabBarController&, const std::vector<std::shared_ptr<ui::ViewController>>&, bool changed) {
    if (changed) storeTabOrder();
}

// Stores just the tabs present now, in the language shown now. Titles of tabs that this forum
// hides drop out, and orderForumTabs appends them at the end for a forum that shows them.
void ZBTabBarController::storeTabOrder() {
    core::Value titles = core::Value::array();
    for (const auto& c : viewControllers()) titles.push(c->tabBarItem().title());
    core::Settings::shared().set("VTRL_tabBarOrder", titles);
}

void ZBTabBarController::logOutForum() {
    // The More list's buttons stay off while the question is up.
    ui::NavigationItem* item = nullptr;
    if (!moreNavigationController().viewControllers().empty())
        item = &moreNavigationController().viewControllers().front()->navigationItem();
    // Accepts null because `item` stays null when the More list has no screen.
    auto enableButtons = [](ui::NavigationItem* i, bool on) {
        if (!i) return;
        if (auto left = i->leftBarButtonItem()) left->setEnabled(on);
        if (auto right = i->rightBarButtonItem()) right->setEnabled(on);
    };
    enableButtons(item, false);
    auto sheet = std::make_shared<ui::ActionSheet>(NSStringZubrik::ZBdisplayInEnglish("Are you sure you want to logoff?"),
                                                   NSStringZubrik::ZBdisplayInEnglish("No"),
                                                   NSStringZubrik::ZBdisplayInEnglish("Yes"));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The handler looks the navigation item up again instead of keeping the raw pointer from
    // above, since the More list's screens may have changed by the time of the answer.
    sheet->setClickedHandler([weak, enableButtons](ui::ActionSheet&, int index) {
        auto self = std::dynamic_pointer_cast<ZBTabBarController>(weak.lock());
        if (!self) return;
        if (!self->moreNavigationController().viewControllers().empty())
            enableButtons(&self->moreNavigationController().viewControllers().front()->navigationItem(), true);
        // Index 0 is Yes; with another index the buttons are merely enabled again.
        if (index == 0) self->logoffAndBackToDir();
    });
    // On a tablet the question comes out of the log-off button itself.
    ui::BarButtonItem* logOff = item ? item->leftBarButtonItem().get() : nullptr;
    ui::Window* window = view()->window();
    // A view that is not in a window has no window to ask, so the device itself decides.
    const bool tablet = window ? window->deviceKind() == ui::DeviceKind::Tablet : ui::Device::isTablet();
    // The sheet can be anchored only to a button that has a view; otherwise it is shown in the
    // controller's view, on a tablet too.
    if (tablet && logOff && logOff->view())
        sheet->showFromBarButtonItem(*logOff);
    else
        sheet->showInView(*view());
}

void ZBTabBarController::logoffAndBackToDir() {
    // The forum is taken now; the logout runs first, with the forum and its
    // account still current, and only then is the forum's cache cleared and
    // the forum left.
    const std::string forum = ShellState::currentForumURL();
    // The forum is left from the More list's top screen (where the log-off
    // button is): the More list itself, or a tab chosen from it, whose own
    // navigation controller has lent it its screens.
    ui::ViewController* top = moreNavigationController().topViewController();
    // Held weakly because the logout runs in the background and the screen may be gone when it
    // ends. The cache is then still cleared, but there is no screen left to go back from.
    std::weak_ptr<ui::ViewController> from = top ? top->weak_from_this() : std::weak_ptr<ui::ViewController>();
    auto leave = [forum, from] {
        if (!forum.empty()) ZBCacheManager::sharedInstance().ClearForumCache(forum);
        if (auto f = from.lock()) AppDelegate::backToForumDir(*f);
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this), [] { AppDelegate::logOutUser(); },
        [leave](ZBTabBarController&) {
            leave();
        },
        "logout");
    // If the background work cannot be started its completion cannot be relied on, so the forum is
    // left from here and the user is not stuck in it.
    if (!started.ok()) leave();
}

// ---- building and pushing ------------------------------------------------------------

std::vector<std::shared_ptr<ui::ViewController>> prepareControllersArray(const ForumRef& forum) {
    const std::string& url = forum.url;
    const ForumRights rights = ForumRights::of(url);
    core::Settings& settings = core::Settings::shared();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto make = [](std::shared_ptr<ui::ViewController> root) {
        return navigationFor(std::move(root));
    };
    auto root = [&forum](const char* className) { return makeScreenFor(forum, className); };
    // All eight roots are built, including those the rights hide. The badges below can therefore
    // be set without checking for presence, and unused roots go away with the map.
    std::map<ForumTab, std::shared_ptr<ui::ViewController>> roots;
    roots[ForumTab::Dashboard] = root("ZBDashboardController");
    roots[ForumTab::Latest] = root("ZBLatestController");
    roots[ForumTab::Forums] = root("ZBCategoriesController");
    roots[ForumTab::Search] = root("ZBNewSearchController");
    // The same flag picks the tab's title in forumTabTitle, so title and screen stay in step.
    roots[ForumTab::Messages] = root(rights.conversation ? "ZBConversationListController" : "ZBPMsController");
    roots[ForumTab::Favorites] = root("ZBSubscribedController");
    roots[ForumTab::Moderation] = root("ZBModerationController");
    roots[ForumTab::Online] = root("ZBOnlieController");

    const int64_t subscribed = cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadSubscribedNum", {}).integerValue();
    const int64_t messages = cache.LoadForumInfoKeyKeyForumID(url, "connection_forumUnreadPMNum", {}).integerValue();
    if (subscribed >= 1) roots[ForumTab::Favorites]->tabBarItem().setBadgeValue(tabsetdetail::badge(subscribed));
    if (messages >= 1) roots[ForumTab::Messages]->tabBarItem().setBadgeValue(tabsetdetail::badge(messages));

    ForumTabOrder order = orderForumTabs(rights, settings.valueForKey("VTRL_tabBarOrder"));
    // Written back only when titles were appended, so an order that already names the present tabs
    // is left as it is.
    if (order.storedOrderChanged) settings.set("VTRL_tabBarOrder", order.storedOrder);
    std::vector<std::shared_ptr<ui::ViewController>> out;
    for (ForumTab t : order.tabs) out.push_back(make(roots[t]));
    // The first tab's screen says where the user is.
    if (!out.empty()) {
        // Either cast may give null, for a controller of another kind or a screen without a
        // prompt; the prompt is then left out.
        auto* first = dynamic_cast<ui::NavigationController*>(out.front().get());
        if (auto* prompting = dynamic_cast<PromptingScreen*>(first ? first->topViewController() : nullptr))
            prompting->showWhereAmIPrompt();
    }
    return out;
}

void pushTabBarViewController(ui::NavigationController& nav) {
    auto tabs = std::make_shared<ZBTabBarController>();
    // The controller is its own delegate; this is how its selection and reordering callbacks come
    // to store the settings.
    tabs->setDelegate(tabs);
    core::Settings& settings = core::Settings::shared();
    const ForumRef forum = ForumRef::current();
    settings.set("directory_footprintSupport:" + forum.url, false);
    // Must come before the selected index is restored, which is checked against the number of
    // controllers set here.
    tabs->setViewControllers(prepareControllersArray(forum));
    tabs->setUpMoreList();
    tabs->setHidesBottomBarWhenPushed(true);
    nav.setNavigationBarHidden(true, false);
    const int64_t last = settings.integerForKey("VTRL_lastLoginViewTabIndex");
    // The saved position may come from a forum with more tabs: 6 saved and five tabs here leaves
    // the selection alone instead of pointing past the end.
    if (last > 0 && size_t(last) < tabs->viewControllers().size()) tabs->setSelectedIndex(int(last));
    const bool animated = !ShellState::takePushWithoutAnimation();
    nav.pushViewController(tabs, animated);
}

// Finds the tabs by displayed title, as positions differ between forums and users. Counts of 0 or
// less pass no value, so that a read-out tab does not show "0"; other tabs are not touched.
void setUnreadBadges(ui::TabBarController& tabs, int64_t messages, int64_t subscribed) {
    for (const auto& c : tabs.viewControllers()) {
        ui::TabBarItem& item = c->tabBarItem();
        const std::string& title = item.title();
        if (title == NSStringZubrik::ZBdisplayInEnglish("Messages") || title == NSStringZubrik::ZBdisplayInEnglish("Convos")) {
            item.setBadgeValue(messages > 0 ? std::optional<std::string>(std::to_string(messages)) : std::nullopt);
        } else if (title == NSStringZubrik::ZBdisplayInEnglish("Favorites")) {
            item.setBadgeValue(subscribed > 0 ? std::optional<std::string>(std::to_string(subscribed)) : std::nullopt);
        }
    }
}

}  // namespace shell
