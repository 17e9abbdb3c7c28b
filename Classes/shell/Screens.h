// The screens the shell places in its tab bars. Each belongs to the part of
// the program that fills it; until then it is a titled screen of its own class
// whose view names it in view-tree dumps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Value.h"
#include "services/ForumRef.h"

#include "ui/BarButtonItem.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace shell {

// The root view of a screen: describes itself with the screen's class name.
class ScreenView : public ui::View {
public:
    ScreenView(const ui::Rect& frame, std::string screenName);
    const std::string& screenName() const { return screenName_; }
    std::string describe() const override;

private:
    std::string screenName_;
};

// A screen with a class name, a title (shown in its navigation bar and on its
// tab item, through the display-language switch) and a white view.
//
// A screen belongs to one forum, bound once when it is made: forum() is that
// forum (its address and the account then in use), so a screen keeps talking
// to its own forum whatever the shell enters later. A screen opened by another
// screen belongs to its opener's forum (makeScreenFor); a screen the shell
// makes itself (a forum's tab set, the entry and login screens, a push
// notification's screen) belongs to the forum current then, which the shell
// sets before it makes them. A forum's tab set is made anew each time a forum
// is entered, so no screen outlives the forum it was made for.
class NamedScreen : public ui::ViewController {
public:
    NamedScreen(std::string className, std::string title);
    const std::string& className() const { return className_; }
    const ForumRef& forum() const { return forum_; }
    void loadView() override;

protected:
    // A screen of the forum given (a dialog of the screen that opens it).
    NamedScreen(std::string className, std::string title, ForumRef forum);

private:
    std::string className_;
    ForumRef forum_;
};

// Screens of other parts of the program, by class name, with the title their
// placeholder shows until the real screen is registered: the top-level tabs
// (ZBNetworkController "Network", ZBSearchForumController "Search",
// ZBAccountsViewController "Me", ZBSettingsController "Settings"), a
// forum's tabs (ZBDashboardController, ZBLatestController,
// ZBCategoriesController "Forum", ZBNewSearchController,
// ZBConversationListController "Convos", ZBPMsController "Messages",
// ZBSubscribedController "Favorites", ZBModerationController, ZBOnlieController
// "People", ZBUserInfoController "Profile") and the screens a forum opens
// (ZBGuestViewController "Guest", ZBLoginController "Login",
// ZBForumsController, ZBSubForumsController, ZBTopicsController).
std::string placeholderTitle(const std::string& className);

// The picture of a screen's tab item, by the screen's class name: "networkTab",
// "searchTab", "accountTab", "settingsTab" for the top-level tabs; "dashTab",
// "latestTopics", "categories", "searchTab", "convosTab", "inbox",
// "subscribed", "moderateTab", "online", "info" for a forum's tabs; "" for
// other screens.
std::string tabPictureName(const std::string& className);

// A bordered bar button that shows the picture `pictureName` of the picture
// table and is named `title` (what dumps, scripts and accessibility read; it
// shows instead when the picture cannot be had).
ui::BarButtonItem::Ptr iconBarItem(const std::string& pictureName, std::string title,
                                   ui::BarButtonItem::Action action);

// A sub-forum list, sub-forum page or topic list opened from a forum node.
class ZBForumNodeScreen : public NamedScreen {
public:
    ZBForumNodeScreen(std::string className, std::string title, int64_t forumID)
        : NamedScreen(std::move(className), std::move(title)), forumID_(forumID) {}
    int64_t forumID() const { return forumID_; }

private:
    int64_t forumID_;
};

// Screens built by other parts of the program are registered here by class
// name at start (main thread); the shell makes every screen through
// makeScreen, which falls back to the titled placeholder above when nothing is
// registered for the name. `args` carries what the screen is opened with
// (a forum node's dictionary, a thread's ids…).
using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>(const core::Value& args)>;
void registerScreen(const std::string& className, ScreenMaker maker);
// Removes every registration (tests).
void clearRegisteredScreens();
bool hasRegisteredScreen(const std::string& className);
// `title` is the placeholder's title when nothing is registered. A tab screen
// whose tab item has no picture yet gets its picture (tabPictureName).
std::shared_ptr<ui::ViewController> makeScreen(const std::string& className, const core::Value& args = {},
                                               const std::string& title = {});
// makeScreen for a screen of `forum`: what an open screen uses to open the
// next one, passing its own forum(), so that the screen it opens talks to the
// same forum even when the shell has entered another meanwhile.
std::shared_ptr<ui::ViewController> makeScreenFor(const ForumRef& forum, const std::string& className,
                                                  const core::Value& args = {}, const std::string& title = {});
// While one lives, the screens made on the main thread belong to `forum`, as
// with makeScreenFor: what opens a screen built by a maker of its own (a
// dialog, a picker) holds one around the making.
class FormingForum {
public:
    explicit FormingForum(const ForumRef& forum);
    ~FormingForum();
    FormingForum(const FormingForum&) = delete;
    FormingForum& operator=(const FormingForum&) = delete;
};
// The forum of `screen`: its forum() when it is a NamedScreen, else the forum
// a screen made now would belong to.
ForumRef forumOf(const ui::ViewController& screen);
// The forum of the screen on top of `nav` (what a screen pushed there belongs to).
ForumRef forumOfTop(ui::NavigationController& nav);
// The forum a screen being made now belongs to (read by the constructors of
// screens): the one makeScreenFor was given, else the current forum. Main thread.
ForumRef forumForNewScreen();

// A navigation controller around a root screen; its tab item is the root's.
std::shared_ptr<ui::NavigationController> navigationFor(std::shared_ptr<ui::ViewController> root);

}  // namespace shell
