/*
 * Makes the shell's screens by class name and ties each named screen to a forum. makeScreen tries
 * the maker registered for the name and otherwise builds a titled placeholder. The forum is not
 * passed as an argument: makeScreenFor or a FormingForum puts it on a stack, and the NamedScreen
 * constructor reads the innermost entry, or the current forum when the stack is empty. The
 * registry and the stack are unlocked statics, so this work belongs on the main thread, and a
 * maker must be registered before its screen is asked for.
 */
#include "shell/Screens.h"

#include "core/MainQueue.h"

#include <map>
#include <vector>

#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "shell/ScreenStyles.h"
#include "shell/ToolkitHost.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"

namespace shell {

ScreenView::ScreenView(const ui::Rect& frame, std::string screenName)
    : View(frame), screenName_(std::move(screenName)) {}

std::string ScreenView::describe() const { return View::describe() + " screen=" + screenName_; }

// Resolves the forum during construction, so a FormingForum must already be alive at this point;
// one created later has no effect on this screen.
NamedScreen::NamedScreen(std::string className, std::string title)
    : NamedScreen(std::move(className), std::move(title), forumForNewScreen()) {}

NamedScreen::NamedScreen(std::string className, std::string title, ForumRef forum)
    : className_(std::move(className)), forum_(std::move(forum)) {
    // Converted once, and the same text goes to the navigation bar and the tab item so that they
    // agree.
    const std::string shown = NSStringZubrik::ZBdisplayInEnglish(title);
    setTitle(shown);
    tabBarItem().setTitle(shown);
}

void NamedScreen::loadView() {
    // The size is only a starting frame; the flexible mask lets the view follow its container.
    auto v = std::make_shared<ScreenView>(ui::Rect(0, 0, 320, 480), className_);
    v->setAutoresizingMask(ui::FlexibleSize);
    v->setBackgroundColor(shellScreenStyle().screenBackground);
    setView(v);
}

namespace {

// A static inside the function is created on first use, so registering does not depend on the
// order in which source files initialise their globals.
std::map<std::string, ScreenMaker>& screenMakers() {
    static std::map<std::string, ScreenMaker> makers;
    return makers;
}

// The forums given to makeScreenFor calls running now, innermost last (a
// screen's constructor may make the screens it holds). Main thread only.
std::vector<ForumRef>& formingForums() {
    static std::vector<ForumRef> forums;
    return forums;
}

}  // namespace

// A second registration under a name replaces the first, and an empty maker removes the entry, so
// the map holds no maker that cannot be called.
void registerScreen(const std::string& className, ScreenMaker maker) {
    ZB_ASSERT_MAIN_THREAD();
    if (maker)
        screenMakers()[className] = std::move(maker);
    else
        screenMakers().erase(className);
}

void clearRegisteredScreens() {
    ZB_ASSERT_MAIN_THREAD();
    screenMakers().clear();
}

namespace {

// A tab screen's placeholder title and tab picture ("" where it has none).
struct TabScreenLook {
    const char* title;
    const char* picture;
};

// The pointer leads into a static map that is not changed after it is built, so it stays valid.
// Null means the class is not in the table.
const TabScreenLook* tabScreenLook(const std::string& className) {
    static const std::map<std::string, TabScreenLook> looks = {
        {"ZBNetworkController", {"Network", "networkTab"}},
        {"ZBSearchForumController", {"Search", "searchTab"}},
        {"ZBAccountsViewController", {"Me", "accountTab"}},
        {"ZBSettingsController", {"Settings", "settingsTab"}},
        {"ZBDashboardController", {"Dashboard", "dashTab"}},
        {"ZBLatestController", {"Latest", "latestTopics"}},
        {"ZBCategoriesController", {"Forum", "categories"}},
        {"ZBNewSearchController", {"Search", "searchTab"}},
        {"ZBConversationListController", {"Convos", "convosTab"}},
        {"ZBPMsController", {"Messages", "inbox"}},
        {"ZBSubscribedController", {"Favorites", "subscribed"}},
        {"ZBModerationController", {"Moderation", "moderateTab"}},
        {"ZBOnlieController", {"People", "online"}},
        {"ZBUserInfoController", {"Profile", "info"}},
        {"ZBGuestViewController", {"Guest", ""}},
        {"ZBLoginController", {"Login", ""}},
    };
    auto it = looks.find(className);
    return it == looks.end() ? nullptr : &it->second;
}

}  // namespace

std::string placeholderTitle(const std::string& className) {
    const TabScreenLook* look = tabScreenLook(className);
    return look ? look->title : std::string();
}

// Gives an empty name both for a class outside the table and for one listed without a picture,
// such as ZBLoginController.
std::string tabPictureName(const std::string& className) {
    const TabScreenLook* look = tabScreenLook(className);
    return look ? look->picture : std::string();
}

ui::BarButtonItem::Ptr iconBarItem(const std::string& pictureName, std::string title,
                                   ui::BarButtonItem::Action action) {
    // The title is set first and kept, so the button still has a name when the picture is not
    // found.
    auto item = ui::BarButtonItem::withTitle(std::move(title), ui::BarButtonItemStyle::Bordered, std::move(action));
    if (auto image = gfx::Image::named(pictureName)) item->setImage(*image);
    return item;
}

bool hasRegisteredScreen(const std::string& className) { return screenMakers().count(className) != 0; }

namespace {

// Null is tested first because the later checks dereference the screen. A picture the screen set
// for itself is kept.
std::shared_ptr<ui::ViewController> withTabPicture(std::shared_ptr<ui::ViewController> screen,
                                                   const std::string& className) {
    const std::string picture = tabPictureName(className);
    if (!screen || picture.empty() || !screen->tabBarItem().image().isNull()) return screen;
    if (auto image = gfx::Image::named(picture)) screen->tabBarItem().setImage(*image);
    return screen;
}

}  // namespace

std::shared_ptr<ui::ViewController> makeScreen(const std::string& className, const core::Value& args,
                                               const std::string& title) {
    ZB_ASSERT_MAIN_THREAD();
    auto it = screenMakers().find(className);
    if (it != screenMakers().end()) {
        // A maker may return null to decline, and the placeholder below is then made. The maker
        // receives only args; title does not reach it.
        if (auto screen = it->second(args)) return withTabPicture(std::move(screen), className);
    }
    const std::string shown = title.empty() ? placeholderTitle(className) : title;
    // The presence of the key decides, whatever its value, so a forum_id of 0 also gives a node
    // screen. Node screens get no tab picture.
    if (args.has("forum_id"))
        return std::make_shared<ZBForumNodeScreen>(className, shown, args["forum_id"].integerValue());
    return withTabPicture(std::make_shared<NamedScreen>(className, shown), className);
}

std::shared_ptr<ui::ViewController> makeScreenFor(const ForumRef& forum, const std::string& className,
                                                  const core::Value& args, const std::string& title) {
    ZB_ASSERT_MAIN_THREAD();
    // Must be a named local: it has to outlive the makeScreen call, and a temporary would take the
    // forum off the stack before the screen was made.
    const FormingForum forming(forum);
    return makeScreen(className, args, title);
}

FormingForum::FormingForum(const ForumRef& forum) {
    ZB_ASSERT_MAIN_THREAD();
    formingForums().push_back(forum);
}

// Removes the last entry without checking whose it is, so guards must end in the reverse order of
// their creation, as nested scopes do. Leaving by an exception also restores the stack.
FormingForum::~FormingForum() { formingForums().pop_back(); }

ForumRef forumOf(const ui::ViewController& screen) {
    // A screen made outside any forum (the directory's) belongs to none: what
    // it opens belongs to the forum current then.
    const auto* named = dynamic_cast<const NamedScreen*>(&screen);
    // A screen that is not a NamedScreen, or whose forum is empty, falls through to the forum a
    // new screen would get.
    if (named && !named->forum().empty()) return named->forum();
    return forumForNewScreen();
}

ForumRef forumOfTop(ui::NavigationController& nav) {
    ui::ViewController* top = nav.topViewController();
    return top ? forumOf(*top) : forumForNewScreen();
}

// Makes the same choice as forumForNewScreen but needs only the address; keep the two in step.
std::string forumURLForNewScreen() {
    const std::vector<ForumRef>& forming = formingForums();
    return forming.empty() ? ShellState::currentForumURL() : forming.back().url;
}

ForumRef forumForNewScreen() {
    const std::vector<ForumRef>& forming = formingForums();
    // An entry on the stack wins even when its forum is empty; the current forum is used only when
    // no entry exists.
    return forming.empty() ? ForumRef::current() : forming.back();
}

std::shared_ptr<ui::NavigationController> navigationFor(std::shared_ptr<ui::ViewController> root) {
    // Taken before root is moved into the controller, after which root is null. The caller must
    // pass a screen, as root is dereferenced unchecked.
    auto item = root->tabBarItemPtr();
    auto nav = std::make_shared<ui::NavigationController>(std::move(root));
    nav->setTabBarItem(item);
    return nav;
}

}  // namespace shell
