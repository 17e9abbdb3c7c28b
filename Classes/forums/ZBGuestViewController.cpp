/*
 * Shows a forum to a guest: the list tables above a toolbar for logging in, registering or opening
 * the forum in a browser. On appearing, the screen takes the forum's configuration from the
 * settings or asks for it on a worker, and the answer leads to fetching the tree, opening the
 * login form or placing a status text over the table. The fetch result then ends in the same three
 * ways. Flags for a finished load, a forum with nothing for guests and a login form already
 * offered carry this state between appearances and decide whether the screen loads again, asks for
 * a login or returns to the forum directory.
 */
#include "forums/ZBGuestViewController.h"

#include <algorithm>

#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/ScreenArgs.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"
#include "ui/Toolbar.h"

namespace forums {

namespace {

// The closing slash counts: guestForumBase compares this text with the very end of the address.
constexpr const char* kGuestConnectorFolder = "plugins/kurmatsel/";

// Cuts the connector folder off the end of the address, so "forum/plugins/kurmatsel/" becomes
// "forum/". An address that ends in another way, even one that lacks just the last slash, comes
// back unchanged.
std::string guestForumBase(const std::string& forumURL) {
    std::string base = forumURL;
    const std::string folder = kGuestConnectorFolder;
    // The length is tested first because the sizes are unsigned: for a shorter address the
    // subtraction would wrap round to a huge position and compare would throw.
    if (base.size() >= folder.size() && base.compare(base.size() - folder.size(), folder.size(), folder) == 0)
        base.erase(base.size() - folder.size());
    return base;
}

bool guestLoggedIn() {
    return ZBDataManager::shared().checkLoginStatus();
}

// The account is read when asked: the login form this screen opens changes it.
std::string guestPresentLoginKey(const std::string& forum) {
    // The account is part of the key, so the wish to see the login form is kept apart for each
    // account of a forum.
    const std::string account =
        ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum).stringValue();
    return "VTRS_presentLoginViewKey:" + forum + "_" + account;
}

}  // namespace

// Joins the forum's base address and the registration path from its configuration. statusChecked
// calls this before it has tested the configuration, so `config` may be an empty value here.
std::string guestRegistrationAddress(const std::string& forumURL, const core::Value& config, bool kunena) {
    std::string reg = records::ConfigAnswer(config).registrationPath();
    // A path of two characters or fewer, such as "/", names no page; a Kunena forum then gets the
    // registration page of Joomla, the system it runs in.
    if (kunena && core::text::length(reg) <= 2) reg = "index.php?option=com_users&view=registration";
    std::string address = guestForumBase(forumURL) + reg;
    // Takes off one closing semicolon at most: "register;" becomes "register", while "register;;"
    // keeps one.
    if (!address.empty() && address.back() == ';') address.pop_back();
    return address;
}

// Gives the address to hand to the browser, or nothing when it is empty or has a scheme other than
// http and https. The scheme is compared in lower case, but the address is returned with its own
// capitals.
std::optional<std::string> guestBrowserAddress(const std::string& address) {
    if (address.empty()) return std::nullopt;
    const std::string lower = core::text::lowercase(address);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return address;
    // A scheme of another kind (letters, digits, + - . before the first ":"
    // and ahead of any "/", "?" or "#") is not opened.
    const size_t colon = address.find(':');
    const size_t stop = address.find_first_of("/?#");
    // A colon behind a slash belongs to the path, so "forum/a:b" skips this test and gets the http
    // prefix below.
    if (colon != std::string::npos && colon > 0 && (stop == std::string::npos || colon < stop)) {
        bool scheme = true;
        for (size_t i = 0; i < colon; ++i) {
            const char c = address[i];
            // The cast matters for bytes above 127: where char is signed they would be negative,
            // which isalnum does not accept.
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) scheme = false;
        }
        // "host:port/..." has digits after the colon; a scheme does not.
        const bool port = colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1]));
        // "mailto:someone" has a letter after the colon and is refused; "host:8080/forum" has a
        // digit there, counts as host and port, and goes on to get the prefix.
        if (scheme && !port) return std::nullopt;
    }
    return "http://" + address;
}

std::shared_ptr<ZBGuestViewController> ZBGuestViewController::create() {
    core::Settings::shared().set("VTRL_lastAccountSegment", core::Value(int64_t(0)));
    // The notifications are set up after make_shared rather than in the constructor, where
    // weak_from_this would still give an empty pointer.
    auto screen = std::make_shared<ZBGuestViewController>();
    screen->observeScreenNotifications();
    return screen;
}

ZBGuestViewController::ZBGuestViewController()
    : ForumTreeScreen("ZBGuestViewController", NSStringZubrik::ZBdisplayInEnglish("Forums"), LinkForums::Keep, 3) {}

ZBGuestViewController::~ZBGuestViewController() = default;

// The placeholder is filled after the translation, so each translated text has to keep its %@ for
// the forum name.
std::string ZBGuestViewController::loadingText() const {
    return core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\n%@..."),
                        {core::Value(ShellState::currentForumName())});
}

bool ZBGuestViewController::showsSubscriptionMarks() const { return false; }

void ZBGuestViewController::loadView() {
    ForumTreeScreen::loadView();
    ui::View* root = view();
    const ui::Rect b = root->bounds();
    // The tables end where the toolbar begins; at full height their last rows would lie beneath
    // it.
    for (shell::ZBTableView* t : frameTables())
        t->setFrame(ui::Rect(0, 0, b.size.width, b.size.height - kToolbarHeight));
    toolbar_ = std::make_shared<ui::Toolbar>(ui::Rect(0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight));
    toolbar_->setTag(kToolbarTag);
    // The flexible top margin keeps the toolbar at the bottom edge when the view changes its
    // height.
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    toolbar_->setTintColor(shell::listChromeStyle().navBar);
    root->addSubview(toolbar_);
    addToolBarItems();
}

// The same area that loadView gives the tables, so that viewWillAppear finds a difference only
// when the container's size has changed. The container is reached through the table; before there
// is one, the base's frame is used.
ui::Rect ZBGuestViewController::tablesFrame() const {
    const ui::View* root = categoryTable() ? categoryTable()->superview() : nullptr;
    if (!root) return ForumTreeScreen::tablesFrame();
    const ui::Rect b = root->bounds();
    return ui::Rect(0, 0, b.size.width, b.size.height - kToolbarHeight);
}

// Places the toolbar for the new size and makes a shown status label again, since its width,
// height and position were worked out from the table's old bounds.
void ZBGuestViewController::listsLaidOut() {
    const ui::Rect b = view()->bounds();
    if (toolbar_) toolbar_->setFrame(ui::Rect(0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight));
    if (!lists_.tree.empty()) addToolBarItems();
    if (auto* label = dynamic_cast<ui::Label*>(categoryTable()->viewWithTag(kStatusLabelTag))) {
        const std::string text = label->text();  // the label goes before the new one is made
        showStatus(text);
    }
}

// Prefers the address worked out by this screen's own status check. Until that has run, the one
// stored by an earlier check serves, so Register can be offered before the forum answers.
std::string ZBGuestViewController::registrationAddress() const {
    if (!regURL_.empty()) return regURL_;
    return ZBCacheManager::sharedInstance()
        .LoadForumDictLongTermKeyForumID(forum().url, "plugin_regurl", core::Value("-1"))["urlStr"]
        .stringValue();
}

void ZBGuestViewController::addToolBarItems() {
    if (!toolbar_) return;
    // The items are made anew only when Register comes or goes: the forum's
    // answer sets them again, and a button made anew then would take the one
    // being pressed from under the finger, losing the tap.
    const bool withRegister = !registrationAddress().empty();
    if (toolbarWithRegister_ == withRegister) {
        // The tint is set on this path too, so a changed style reaches the toolbar even when its
        // buttons stay.
        toolbar_->setTintColor(shell::listChromeStyle().navBar);
        return;
    }
    toolbarWithRegister_ = withRegister;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Wraps a method as a button handler. It holds the screen weakly because the screen owns the
    // toolbar and the toolbar its buttons; a strong pointer would close that ring and the screen
    // would never be freed.
    auto act = [weak](void (ZBGuestViewController::*fn)()) {
        return [weak, fn](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBGuestViewController>(weak.lock())) ((*s).*fn)();
        };
    };
    std::vector<ui::BarButtonItemPtr> items;
    items.push_back(ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Login"), ui::BarButtonItemStyle::Done,
                                                 act(&ZBGuestViewController::loginWithNoAccount)));
    if (withRegister)
        items.push_back(ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Register"),
                                                     ui::BarButtonItemStyle::Bordered,
                                                     act(&ZBGuestViewController::openSafariToRegister)));
    // The flexible space takes up the spare width and so pushes "Open in Browser" to the far end.
    items.push_back(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace));
    items.push_back(ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Open in Browser"),
                                                 ui::BarButtonItemStyle::Bordered, act(&ZBGuestViewController::openSafari)));
    toolbar_->setItems(items, false);
    toolbar_->setTintColor(shell::listChromeStyle().navBar);
}

void ZBGuestViewController::setNavigationBar() {
    setTitle(ShellState::currentForumName());
    UIViewControllerZubrik::SetTitleViewWidth(*this, ShellState::currentForumName(), ShellState::screenWidth() - 170);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(
        shell::iconBarItem("mainMenu", NSStringZubrik::ZBdisplayInEnglish("Menu"), [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBGuestViewController>(weak.lock())) s->backToForumDir();
        }));
}

void ZBGuestViewController::viewWillAppear(bool animated) {
    ForumTreeScreen::viewWillAppear(animated);
    // The tables were framed in loadView, before the screen took the size it
    // shows at (a tablet's is much larger); they take that size now.
    if (categoryTable() && categoryTable()->frame() != tablesFrame()) {
        layoutForOrientation();
        reloadShownTable();
    }
    // A user who is logged in by now goes on to the tab set, so the guest's title and the refresh
    // below are skipped.
    if (guestLoggedIn() && ShellState::pushWithoutAnimation()) {
        pushInLoginViewDelayed();
        return;
    }
    setNavigationBar();
    core::Settings& settings = core::Settings::shared();
    // Clearing the flag lets viewDidAppear check the forum again, provided firstTimeLoad_ is false
    // as well.
    if (tree().isLoaded() && settings.boolForKey("autoRefreshForum", true) && !settings.boolForKey(forceRefreshKey()))
        tree().setLoaded(false);
}

// The order of the tests matters: both reasons to leave the forum come first and return, so no
// request is started and no login form opened for a screen that is going away.
void ZBGuestViewController::viewDidAppear(bool animated) {
    ForumTreeScreen::viewDidAppear(animated);
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("VTRS_needPopToForumDir")) {
        // Cleared before leaving; otherwise the next guest screen to appear would close itself
        // too.
        settings.set("VTRS_needPopToForumDir", core::Value(false));
        backToForumDir();
        return;
    }
    // Reached when the forum had nothing to show a guest and the user is still not logged in:
    // there is nothing to stay for, so the screen goes back.
    if (ShellState::pushWithoutAnimation() && !guestLoggedIn() && noForumVisibleForGuest_) {
        ShellState::setPushWithoutAnimation(false);
        settings.set("VTRS_needPopToForumDir", core::Value(false));
        backToForumDir();
        return;
    }
    if (!firstTimeLoad_ && !tree().isLoaded()) {
        showActivityLabel(*this, loadingText());
        checkForumStatus();
    }
    const std::string key = guestPresentLoginKey(forum().url);
    if (settings.boolForKey(key) && !noForumVisibleForGuest_) {
        // The stored request counts once, so it is cleared before the form opens and the next
        // appearance does not repeat it.
        settings.set(key, core::Value(false));
        login();
    }
}

// Both flags have to go: viewDidAppear starts a new check only when neither says that the content
// is there.
void ZBGuestViewController::resetLoadedFlags() {
    tree().setLoaded(false);
    firstTimeLoad_ = false;
}

// Fetches the tree directly, without the status check. The old status text goes first so that it
// does not stay over the new rows.
void ZBGuestViewController::refreshContent() {
    tree().setLoaded(false);
    removeStatus();
    getForumsInAnotherThread();
}

// Gets the configuration and passes it to statusChecked. checkingStatus_ lets one check run at a
// time; statusChecked clears it, so every way out of a started check has to end there.
void ZBGuestViewController::checkForumStatus() {
    if (checkingStatus_) return;
    checkingStatus_ = true;
    // The worker gets its own copy of the forum and does not touch the screen, which may be gone
    // before the answer comes.
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum] {
            const std::string key = "VTRL_forumConfig:" + forum.url;
            core::Value config = core::Settings::shared().valueForKey(key);
            // A stored configuration is used without asking the forum.
            if (!config.isDict()) {
                core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(forum, "get_config");
                // Stays empty when the request fails or answers with something other than a
                // dictionary; statusChecked turns that into the connection failure text.
                config = core::Value();
                if (answer.ok() && answer.value().isDict()) {
                    config = answer.value();
                    // A refused answer is only not kept: the next status check asks again.
                    core::Status kept = ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum.url, config);
                    if (!kept.ok()) core::logEdgeFailure("guest screen: keeping the configuration", kept.error().message);
                }
            }
            return config;
        },
        [](ZBGuestViewController& s, core::Value config) { s.statusChecked(config); }, "get_config");
    // With no worker there will be no callback, so the failure is reported here; otherwise
    // checkingStatus_ would stay set and block later checks.
    if (!started.ok()) statusChecked(core::Value());
}

// Decides from the configuration what the guest sees. The registration address is stored before
// any of the exits, so Register does not depend on the forum being open.
void ZBGuestViewController::statusChecked(const core::Value& config) {
    checkingStatus_ = false;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string forum = this->forum().url;
    const bool kunena = cache.LoadForumConfigValueForumURL("plugin_forumIsKunenaForum", forum).boolValue();
    regURL_ = guestRegistrationAddress(forum, config, kunena);
    ZBCacheManager::noteWrite(cache.SaveForumDictLongTermForumURLKeyForumID(
        core::Value{{"urlStr", core::Value(regURL_)}}, this->forum(), "plugin_regurl", core::Value("-1")));
    const std::string failed =
        NSStringZubrik::ZBdisplayInEnglish("Failed to connect to forum") + "\n" +
        NSStringZubrik::ZBdisplayInEnglish("Please check with the forum administrator if this problem persists.");
    if (!config.isDict()) {
        hideActivityLabel(*this);
        showStatus(failed);
        return;
    }
    const records::ConfigAnswer answer(config);
    const std::string open = answer.openText();
    if (open == "1") {
        if (!lists_.tree.empty()) addToolBarItems();
        ZBCacheManager::noteWrite(
            cache.setForumConfigValue(forum, "plugin_guestOK", core::Value(answer.guestsAllowed() ? "1" : "0")));
        // The loading label stays up in this branch because the work goes on with the fetch; the
        // other branches end here and hide it.
        if (answer.guestsAllowed()) {
            getForumsInAnotherThread();
        } else {
            hideActivityLabel(*this);
            noForumVisibleForGuest_ = true;
            login();
            // Counts as loaded although no tree came, so that closing the login form does not make
            // viewDidAppear start the same check again.
            firstTimeLoad_ = true;
        }
    } else if (open == "0") {
        hideActivityLabel(*this);
        showStatus(NSStringZubrik::ZBdisplayInEnglish("Access Denied") + "\n" +
                   NSStringZubrik::ZBdisplayInEnglish("This forum is currently not available, please try again later"));
    } else {
        // An answer without is_open: nothing can be loaded.
        hideActivityLabel(*this);
        showStatus(failed);
    }
}

// The base takes over the lists first, so lists_.tree below is already the new tree. An error then
// leaves a text over the table, and an empty tree leads to the login form.
void ZBGuestViewController::fetchFinished(const std::optional<core::Error>& error, std::optional<ForumLists> built) {
    const bool gotTree = built.has_value();
    ForumTreeScreen::fetchFinished(error, std::move(built));
    if (error) {
        if (categoryTable()) categoryTable()->removeLabelsExceptHeaderBackground();
        if (error->code == 20) {
            showStatus(NSStringZubrik::ZBdisplayInEnglish("You cannot view this page because you do not have "
                                                          "sufficient privilege.Please login and try again."));
        } else if (isAnswerNotUnderstood(*error)) {
            showStatus(NSStringZubrik::ZBdisplayInEnglish(kAnswerNotUnderstoodText) + "\n" +
                       NSStringZubrik::ZBdisplayInEnglish(
                           "Please check with the forum administrator if this problem persists."));
        } else {
            showStatus(NSStringZubrik::ZBdisplayInEnglish("This function is currently unavailable - please contact "
                                                          "your forum administrator if this problem persists."));
        }
        return;
    }
    // Neither an error nor lists: the flags stay as they are, so a later appearance can still load
    // the forum.
    if (!gotTree) return;
    removeStatus();
    firstTimeLoad_ = true;
    if (!lists_.tree.empty()) {
        addToolBarItems();
    } else {
        // The fetch worked but a guest may see nothing. viewDidAppear reads this flag to leave the
        // forum if the user comes back without having logged in.
        noForumVisibleForGuest_ = true;
        login();
    }
}

// Replaces any earlier text, so there is one status label at a time. It does nothing before the
// table exists.
void ZBGuestViewController::showStatus(const std::string& text) {
    if (!categoryTable()) return;
    removeStatus();
    const double w = categoryTable()->bounds().size.width;
    auto label = std::make_shared<ui::Label>(text, ui::Rect(10, 0, w - 20, 0));
    label->setTag(kStatusLabelTag);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setNumberOfLines(0);
    const shell::FormStyle form = shell::formStyle();
    label->setFont(form.messageFont);
    label->setTextColor(form.noteText);
    label->setBackgroundColor(form.clear);
    // The label was made with no height; the text is measured at the table's width less 10 points
    // on each side, and the result sets its final height.
    const ui::Size fitted = label->sizeThatFits(ui::Size(w - 20, 0));
    // 150 points above the middle, but never over the table's header (the
    // "by Category" / "by Name" tabs), which a short table would put it on.
    double top = categoryTable()->bounds().size.height / 2 - 150;
    if (const auto& header = categoryTable()->tableHeaderView(); header && !header->isHidden())
        top = std::max(top, header->frame().maxY() + kStatusLabelGap);
    label->setFrame(ui::Rect(10, top, w - 20, fitted.height));
    categoryTable()->addSubview(label);
}

void ZBGuestViewController::removeStatus() {
    if (!categoryTable()) return;
    if (ui::View* v = categoryTable()->viewWithTag(kStatusLabelTag)) v->removeFromSuperview();
}

std::string ZBGuestViewController::statusText() const {
    if (!categoryTable()) return {};
    auto* label = dynamic_cast<ui::Label*>(categoryTable()->viewWithTag(kStatusLabelTag));
    return label ? label->text() : std::string();
}

// Empties the current account before the form opens, so the login does not start from an account
// used earlier. As the user asked for it, the one-time limit in login does not apply.
void ZBGuestViewController::loginWithNoAccount() {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(forum().url, ""));
    presentLoginView();
}

// The form the screen opens by itself comes up once; later answers that call for a login do not
// press it on a user who has closed it.
void ZBGuestViewController::login() {
    if (!oneTimePresentLoginView_) return;
    oneTimePresentLoginView_ = false;
    presentLoginView();
}

void ZBGuestViewController::presentLoginView() {
    // The toolbar, a status answer and viewDidAppear can all lead here, so a second form is not
    // put over one already shown.
    if (presentedViewController()) return;
    auto form = shell::makeScreenFor(forum(), "ZBLoginController", shell::LoginArgs{false}.toValue(),
                                     NSStringZubrik::ZBdisplayInEnglish("Login"));
    presentViewController(shell::navigationFor(form), true);
}

void ZBGuestViewController::openSafariToRegister() {
    // An address that guestBrowserAddress refuses leaves the tap without effect.
    if (auto address = guestBrowserAddress(registrationAddress())) (void)ui::openExternalURL(*address);
}

void ZBGuestViewController::openSafari() {
    if (auto address = guestBrowserAddress(guestForumBase(forum().url)))
        (void)ui::openExternalURL(*address);
}

// Works in two steps, 0.5 seconds and then 0.1 more. The pause after the loading label leaves the
// main queue free to draw it before the tab set is built. Each step looks the screen up again and
// stops if it has gone.
void ZBGuestViewController::pushInLoginViewDelayed() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    pushTimer_ = core::MainQueue::shared().after(
        0.5,
        [weak] {
            auto s = std::dynamic_pointer_cast<ZBGuestViewController>(weak.lock());
            if (!s) return;
            showActivityLabel(*s, s->loadingText());
            s->pushTimer_ = core::MainQueue::shared().after(
                0.1,
                [weak] {
                    auto screen = std::dynamic_pointer_cast<ZBGuestViewController>(weak.lock());
                    if (!screen) return;
                    ZBDirManager log;
                    log.logSessionInAnotherThreadWithForumIDIsMember(
                        core::Value(std::to_string(ShellState::currentForumID())), true);
                    // The forum is asked on a worker; the badges of the tab set
                    // pushed here follow once it has answered.
                    ZBDirManager::updateUnreadPMNumberInAnotherThread(ShellState::WeakScreen(screen));
                    ShellState::pushTabBarViewController(screen);
                    hideActivityLabel(*screen);
                },
                s.get());
        },
        this);
}

// Leaves the forum's session, brings the tab at index 2 forward through a notification unless it
// is already selected, and closes this screen. Without a tab bar controller the notification is
// still sent.
void ZBGuestViewController::backToForumDir() {
    ZBDataManager::shared().exitForum();
    ui::NavigationController* nav = navigationController();
    ui::TabBarController* top = nav ? nav->tabBarController() : nullptr;
    if (!top || top->selectedIndex() != 2) core::NotificationCenter::shared().post("SwitchTabToMe");
    // Popping removes whatever is on top, so it is done only when that is this screen.
    if (nav && nav->topViewController() == this) nav->popViewController(true);
}

}  // namespace forums
