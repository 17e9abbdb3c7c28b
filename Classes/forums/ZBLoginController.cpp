/*
 * Runs a forum's login form: two text fields standing as rows of a grouped table, and a worker
 * that tries the entered account. The Login button and the password field's return key both lead
 * to login(), which sets isLogging_, covers the form with a mask and starts the worker. The result
 * arrives in loginFinished(), which clears isLogging_ and either closes the form or takes the mask
 * off for another try. The constructor settles whether the name is fixed or typed, and later steps
 * follow that choice. The fields exist only once loadView() has run, so login() and enteredName()
 * must not be called before it.
 */
#include "forums/ZBLoginController.h"

#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "shell/ScreenStyles.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace forums {

namespace {

// The account in use at the forum, read when asked: logging in changes it.
std::string loginFormAccount(const std::string& forum) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum)
        .stringValue();
}

// Both fields get the same frame, 30 points narrower than the form: a width of 320 gives a field
// from x 10 to x 300. Capitalization and correction are off so that the keyboard does not alter a
// name while it is typed.
std::shared_ptr<ui::TextField> loginFormField(double width, const char* placeholder, int tag) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 10, width - 30, 25));
    field->setTag(tag);
    field->setPlaceholder(NSStringZubrik::ZBdisplayInEnglish(placeholder));
    field->setBackgroundColor(shell::formStyle().clear);
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    return field;
}

}  // namespace

ZBLoginController::ZBLoginController(bool showLabel)
    : shell::NamedScreen("ZBLoginController", NSStringZubrik::ZBdisplayInEnglish("Login")), needShowLabel_(showLabel) {
    const std::string forum = this->forum().url;
    const std::string account = loginFormAccount(forum);
    // The key joins the forum address and the account, so the stored name belongs to that pair.
    // Without `showLabel` nothing is looked up and the name stays editable.
    if (needShowLabel_ && !(forum + account).empty())
        existUsername_ = PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::nameFieldKey(forum + account));
    // An empty stored name counts as none; otherwise the form would show a blank label and hide
    // the field in which a name could be typed.
    if (existUsername_ && existUsername_->empty()) existUsername_.reset();
}

ZBLoginController::~ZBLoginController() {
    // The table is shared and may outlive the screen, so its links back are cut here. It is null
    // when the view was never loaded.
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

std::string ZBLoginController::forumHost(const std::string& forumURL) {
    std::string host = forumURL;
    const std::string lower = core::text::lowercase(host);
    if (lower.rfind("http://", 0) == 0)
        host.erase(0, 7);
    else if (lower.rfind("https://", 0) == 0)
        host.erase(0, 8);
    // This search has to come after the scheme is gone, or it would stop at the scheme's own
    // slashes and leave just "http:".
    const size_t slash = host.find('/');
    if (slash != std::string::npos) host.erase(slash);
    return host;
}

std::string ZBLoginController::promptText() const {
    const bool guestOK = ZBCacheManager::sharedInstance()
                             .LoadForumConfigValueForumURL("plugin_guestOK", forum().url)
                             .boolValue();
    // Logging in again shows the notice even where guests are admitted.
    if (guestOK && !needShowLabel_) return forumHost(forum().url);
    return NSStringZubrik::ZBdisplayInEnglish("You must login to access this forum.");
}

void ZBLoginController::loadView() {
    shell::NamedScreen::loadView();
    ui::View* root = view();
    // The form is laid out for the screen it shows on (a tablet's is wider
    // than the view made above).
    const double w = ShellState::screenWidth();
    root->setFrame(ui::Rect(0, 0, w, ShellState::screenHeight()));
    UIViewControllerZubrik::SetTitleViewWidth(*this, ShellState::currentForumName(), w - 170);
    UIViewControllerZubrik::setPrompt(*this, promptText());
    // The prompt area above the title stays open for the prompt line.
    navigationItem().setPrompt(" ");
    // The button actions hold the screen weakly. The screen owns its navigation item and through
    // it the buttons, so a strong pointer would form a cycle and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
        NSStringZubrik::ZBdisplayInEnglish("Cancel"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBLoginController>(weak.lock())) s->dismiss();
        }));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        NSStringZubrik::ZBdisplayInEnglish("Login"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBLoginController>(weak.lock())) s->loginAction();
        }));

    table_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    table_->setAutoresizingMask(ui::FlexibleSize);
    // shared_from_this() works only when a shared_ptr already owns the screen, so the view must
    // not be loaded from the constructor.
    auto self = std::dynamic_pointer_cast<ZBLoginController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, w, 44));
    auto note = std::make_shared<ui::Label>(
        NSStringZubrik::ZBdisplayInEnglish("Your password is only transmitted to the forum you connect to."),
        ui::Rect(10, 0, w - 20, 44));
    note->setTag(kFooterLabelTag);
    // The note stays centred when the table widens on a turn.
    footer->setAutoresizingMask(ui::FlexibleWidth);
    note->setAutoresizingMask(ui::FlexibleWidth);
    const shell::FormStyle form = shell::formStyle();
    note->setFont(form.noteFont);
    note->setNumberOfLines(0);
    note->setTextAlignment(gfx::TextAlign::Center);
    note->setTextColor(form.noteText);
    note->setBackgroundColor(form.clear);
    footer->addSubview(note);
    table_->setTableFooterView(footer);
    root->addSubview(table_);

    // The fields are made once here and not per cell, so that typed text does not depend on the
    // life of a cell.
    nameField_ = loginFormField(w, "Username", kNameFieldTag);
    nameField_->setReturnKeyType(ui::ReturnKeyType::Next);
    nameField_->setDelegate(self);
    passwordField_ = loginFormField(w, "Password", kPasswordFieldTag);
    passwordField_->setReturnKeyType(ui::ReturnKeyType::Go);
    passwordField_->setSecureTextEntry(true);
    passwordField_->setDelegate(self);
    // The name field is still made when the name is fixed: its hidden state is what
    // viewDidAppear() and enteredName() test. The label borrows its frame, so the fixed name
    // stands where a typed one would.
    if (existUsername_) {
        nameField_->setHidden(true);
        nameLabel_ = std::make_shared<ui::Label>(*existUsername_, nameField_->frame());
        nameLabel_->setTag(kNameLabelTag);
        nameLabel_->setBackgroundColor(form.clear);
    }
}

void ZBLoginController::viewWillAppear(bool animated) {
    shell::NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
}

void ZBLoginController::viewDidAppear(bool animated) {
    shell::NamedScreen::viewDidAppear(animated);
    // Both fields are made together in loadView(), so checking one covers the other.
    if (!nameField_) return;
    if (nameField_->isHidden()) {
        (void)passwordField_->becomeFirstResponder();
        return;
    }
    // The account in use is only a suggestion here: it fills the field but can be edited, unlike
    // the fixed name. The cursor starts in the first field that still needs typing.
    const std::string account = loginFormAccount(forum().url);
    if (!account.empty()) {
        nameField_->setText(account);
        (void)passwordField_->becomeFirstResponder();
    } else {
        (void)nameField_->becomeFirstResponder();
    }
}

int ZBLoginController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 2; }

// Row 0 holds the name and row 1 the password. The cell is new on each call, while the fields put
// into it are the same objects, so a reload keeps their text.
std::shared_ptr<ui::TableViewCell> ZBLoginController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (indexPath.row == 0) {
        cell->contentView().addSubview(nameField_);
        if (nameLabel_) cell->contentView().addSubview(nameLabel_);
    } else {
        cell->contentView().addSubview(passwordField_);
    }
    return cell;
}

// Gives the name that login() will use. Spaces around a typed name are dropped, so " anna "
// becomes "anna" and a name of spaces alone becomes empty, which the callers treat as no name. A
// stored name is taken exactly as it is.
std::string ZBLoginController::enteredName() const {
    if (nameField_->isHidden() && existUsername_) return *existUsername_;
    return core::text::trimCharacters(nameField_->text(), " ");
}

// Return in the name field only moves the cursor on; in the password field it starts the login,
// provided there is a name. An empty password is turned away later, by login().
bool ZBLoginController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == nameField_.get()) {
        (void)passwordField_->becomeFirstResponder();
        return true;
    }
    if (enteredName().empty()) return false;
    login();
    return true;
}

void ZBLoginController::loginAction() {
    if (enteredName().empty()) return;
    login();
}

void ZBLoginController::login() {
    // One login at a time: a second Login while one runs does nothing.
    if (isLogging_) return;
    // The form's values are read before the worker starts and captured by value, so the worker
    // touches neither the fields nor the screen.
    const std::string name = enteredName();
    const std::string password = passwordField_->text();
    if (name.empty() || password.empty()) return;
    // This must be set before the start below: a start that fails calls loginFinished() at once,
    // and setting the flag after that would block further logins.
    isLogging_ = true;
    ++loginsStarted_;
    addLoginMask();
    const std::string forum = this->forum().url;
    const int64_t directoryID = ShellState::currentForumID();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [name, password, forum, directoryID] {
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            ZBCacheManager::noteWrite(cache.setCurrentAccount(forum, name));
            // The shell's login for workers: it drops the forum's cookie, logs
            // in and records the account among the saved ones.
            const auto result = static_cast<ZBLoginResult>(shell::AppDelegate::authorizeWithUserNameAndPassword(
                core::Value::array({core::Value(name), core::Value(password)})));
            if (result == ZBLoginResult::Succeeded) {
                // The credentials of the forum as the form knows it, also when the
                // forum is not among the visited ones that the account list keeps.
                const std::string account = cache.LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum).stringValue();
                // The account is read back from the configuration, not taken from the form, so the
                // keys are built from the same text that the constructor uses when it looks up the
                // stored name.
                if (!account.empty()) {
                    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
                    keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(forum + account));
                    keeper.setObjectForKey(account, PasswordKeeper::nameFieldKey(forum + account));
                }
                shell::AppDelegate::logOutGuest();
                // The log runs as a job of its own, so the form gets its result without waiting
                // for it.
                logLoginInAnotherThread(forum, directoryID);
            }
            return result;
        },
        [](ZBLoginController& s, ZBLoginResult result) { s.loginFinished(result); }, "forum_login");
    // Without a running worker no result would arrive, and the mask and isLogging_ would stay set.
    // Reporting a failure here lets the user try again.
    if (!started.ok()) loginFinished(ZBLoginResult::Failed);
}

// Static and working from its arguments, because the form closes on success and may be gone before
// this job runs. The account is looked up anew inside the job.
void ZBLoginController::logLoginInAnotherThread(const std::string& forum, int64_t directoryID) {
    (void)core::runInBackground(
        [forum, directoryID] {
            const std::string account = ZBCacheManager::sharedInstance()
                                            .LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum)
                                            .stringValue();
            core::Settings& settings = core::Settings::shared();
            const std::string userID = ZBDataManager::shared().accountUserID(ForumRef{forum, account});
            const core::Value id(std::to_string(directoryID));
            ZBDirManager dir;
            dir.logLoginInAnotherThreadWithForumIDUserIDUsername(id, core::Value(userID), core::Value(account));
            // The second call is made only while this setting is on. Mind the argument order: the
            // log takes the user id before the name, this call the name before the user id.
            if (settings.boolForKey("Zubrik ID Is Login"))
                (void)dir.ZubrikIDAddAccountWithForumIDUsernameUserID(id, core::Value(account), core::Value(userID));
        },
        "login_log");
}

// On success the mask stays on, as the form closes with it. RefusedWithMessage brings no alert
// from here; any other failure, a worker that did not start included, shows the general one.
void ZBLoginController::loginFinished(ZBLoginResult result) {
    isLogging_ = false;
    if (result == ZBLoginResult::Succeeded) {
        dismiss();
        return;
    }
    removeLoginMask();
    if (result != ZBLoginResult::RefusedWithMessage) loginFailedAlert();
}

// The application's name is put in after the text is translated, so each translation has to keep
// the "%@" mark.
void ZBLoginController::loginFailedAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        NSStringZubrik::ZBdisplayInEnglish("Login Failed"),
        core::format(NSStringZubrik::ZBdisplayInEnglish("You have either entered an invalid username/password, or your "
                                                        "administrator has restricted access via %@."),
                     {core::Value(kZBAppDisplayName)}),
        NSStringZubrik::ZBdisplayInEnglish("OK"));
    (void)alert->show();
}

// Cancel and a successful login both close the form here. The flag is set ahead of the dismissal
// so that the screen appearing next finds it set. Inside a navigation controller it is the
// controller that gets dismissed, and with it the form.
void ZBLoginController::dismiss() {
    ShellState::setPushWithoutAnimation(true);
    if (ui::NavigationController* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

// The tag is the only record of the mask: it stops a second one from being added and lets
// removeLoginMask() find it. On a table 320 wide the mask is 300 wide, its label runs from x 110
// to x 230, and the spinner is centred at x 100, just left of the label.
void ZBLoginController::addLoginMask() {
    if (!table_ || table_->viewWithTag(kMaskTag)) return;
    const double w = table_->bounds().size.width;
    auto mask = std::make_shared<ui::View>(ui::Rect(10, 21, w - 20, 70));
    mask->setTag(kMaskTag);
    const shell::FormStyle form = shell::formStyle();
    mask->setBackgroundColor(form.maskBackground);
    auto label = std::make_shared<ui::Label>(NSStringZubrik::ZBdisplayInEnglish("Logging in..."),
                                             ui::Rect(110, 20, w - 200, 25));
    label->setTextColor(form.maskText);
    label->setBackgroundColor(form.clear);
    mask->addSubview(label);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    spinner->setCenter(ui::Point(w / 2 - 60, 33));
    spinner->startAnimating();
    mask->addSubview(spinner);
    table_->addSubview(mask);
}

void ZBLoginController::removeLoginMask() {
    if (!table_) return;
    if (ui::View* mask = table_->viewWithTag(kMaskTag)) mask->removeFromSuperview();
}

}  // namespace forums
