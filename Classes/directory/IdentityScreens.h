// The screens of the cross-forum identity ("Zubrik ID"):
//
// - ZBIDView: the card on the accounts screen inviting the user to sign in
//   or create an identity, with a close button; its delegate acts on both.
// - ZBLoginIDViewController: sign-in (pushed, or modal with a Cancel button
//   when a silent sign-in failed). A successful sign-in stores the
//   credentials, links every saved account and visited forum and marks the
//   identity signed in (and its accounts not yet restored).
// - ZBRegisterIDViewController: sign-up, presented by a sign-in screen; a
//   successful sign-up stores the credentials and has that sign-in screen
//   (and no other) sign in with them at once ("Zubrik ID Login Now" posted
//   with the sign-in screen as object).
// - ZBChangeIDPasswordViewController, ZBZubrikIDResetPasswordViewController:
//   password change, and a new password mailed to the address (which forgets
//   the identity on this device: the four credential entries and both
//   identity flags).
//
// Each request runs on a worker under a progress overlay; the bar buttons are
// off while it runs. Passwords go from the fields to the request and to the
// credential store only; nothing here logs them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Notifications.h"
#include "directory/IdentitySync.h"
#include "core/Value.h"
#include "shell/Screens.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ProgressHUD.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace directory {

inline constexpr const char* kZubrikIDLoginNow = "Zubrik ID Login Now";
// What the identity screens say when the directory is not secure: identity
// calls carry an e-mail address and a password and go only over HTTPS.
inline constexpr const char* kInsecureDirectoryText =
    "The directory is not secure (plain http): Zubrik ID signs in only over HTTPS.";
inline constexpr int kIdentityFooterLabelTag = 9959;

class ZBIDViewDelegate {
public:
    virtual ~ZBIDViewDelegate() = default;
    virtual void closeZubrikIDView() = 0;
    virtual void createZubrikID() = 0;
};

class ZBIDView : public ui::View {
public:
    explicit ZBIDView(const ui::Rect& frame);
    void setDelegate(std::weak_ptr<ZBIDViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ZBIDViewDelegate> delegate() const { return delegate_.lock(); }
    ui::Button& closeIDViewButton() const { return *closeButton_; }
    ui::Button& createIDButton() const { return *createButton_; }
    void respondsToCloseIDViewButton();
    void respondsToCreateIDButton();
    void layoutSubviews() override;

private:
    std::weak_ptr<ZBIDViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> description_;
    std::shared_ptr<ui::Button> createButton_;
};

// A link-like button: its title underlined, in the title's colour, from the
// title's left edge across the title's width, just under the baseline (the
// title's bottom + 2 points + the font's descender). Its title shadow turns
// upside down while it is held.
class ZBUnderlineButton : public ui::Button {
public:
    ZBUnderlineButton();
    // The underline's start and end, in the button's coordinates (none while
    // the button shows no title).
    std::optional<std::pair<ui::Point, ui::Point>> underline() const;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    // The button's line, with "underline=x1,y-x2,y" when it has one.
    std::string describe() const override;

protected:
    void stateDidChange() override;

private:
    // The underline last drawn, to draw again when the title moves.
    std::optional<std::pair<ui::Point, ui::Point>> drawn_;
};

// What the identity screens share: a grouped table of text fields (and text
// rows), a footer note, two bar buttons, alerts and the progress overlay.
class IdentityForm : public shell::NamedScreen,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public ui::TextFieldDelegate {
public:
    explicit IdentityForm(std::string className);
    ~IdentityForm() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The fields take the new width.
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    ui::TableView* table() const { return table_.get(); }
    ui::ProgressHUD* progressHUD() const { return hud_.get(); }
    bool isRequestRunning() const { return hud_ && hud_->isRunningTask(); }

    void enableButtons(bool on);
    // An alert titled "System Message" with "OK".
    static void showResultText(const std::string& text);
    static void showAlert(const std::string& title, const std::string& message);
    // Whether `email` reads as an address; if not, an alert titled
    // `failureTitle` says so (and answers false).
    static bool acceptEmail(const std::string& email, const std::string& failureTitle);
    // A call refused because the directory is not secure: says so in an
    // alert with `title` (and answers true); else does nothing.
    static bool showInsecureDirectory(const identity::Reply& reply, const std::string& title);
    // Dismisses the modal screen this form is in, animated.
    void dismissModalVC();

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

protected:
    struct Row {
        std::shared_ptr<ui::TextField> field;  // a field row, or
        std::string text;                      // a text row (centred, bold)
        std::function<void()> action;          // run when a text row is chosen
    };
    struct Section {
        std::vector<Row> rows;
        std::string footer;
        double footerHeight = 0;
        bool forgotLink = false;
    };
    std::shared_ptr<ui::TextField> makeField(const std::string& placeholder, ui::ReturnKeyType returnKey, bool secure,
                                             bool email);
    // The right bar button (the request) and optionally a left "Cancel".
    void setBarButtons(const std::string& rightTitle, std::function<void()> right, bool cancel);
    // Runs `task` on a worker under the overlay with `label`; `done` runs on
    // the main thread afterwards while this screen lives.
    bool runRequest(const std::string& label, std::function<void()> task, std::function<void()> done);
    // The field after `field` takes the keyboard; false for the last one.
    virtual void returnPressedInLastField() {}
    virtual void forgotPasswordTapped() {}
    virtual void fieldsLaidOut() {}
    std::vector<Section> sections_;
    std::shared_ptr<ui::BarButtonItem> rightItem_;
    std::shared_ptr<ui::BarButtonItem> leftItem_;

private:
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::ProgressHUD> hud_;
};

class ZBLoginIDViewController : public IdentityForm {
public:
    // loginViewType 0: pushed; 1: modal (with Cancel).
    explicit ZBLoginIDViewController(int loginViewType = 0);
    ~ZBLoginIDViewController() override;
    int loginViewType() const { return loginViewType_; }
    ui::TextField& emailField() const { return *email_; }
    ui::TextField& passwordField() const { return *password_; }

    void loginZubrikID();
    void createZubrikId();
    void resetZubrikIDPassword();
    void respondsToLeftBarButtonItem();
    // The sign-up this screen opened succeeded: signs in with what it stored.
    void loginZubrikIDWhenRgisterSuccess();
    void viewDidAppear(bool animated) override;

protected:
    void returnPressedInLastField() override { loginZubrikID(); }
    void forgotPasswordTapped() override { resetZubrikIDPassword(); }
    void fieldsLaidOut() override;

private:
    int loginViewType_;
    std::shared_ptr<ui::TextField> email_;
    std::shared_ptr<ui::TextField> password_;
    std::vector<core::Observation> observations_;
    bool observing_ = false;
    bool storedEmailAsked_ = false;
};

class ZBRegisterIDViewController : public IdentityForm {
public:
    // `opener`: the sign-in screen that presents this one.
    explicit ZBRegisterIDViewController(std::weak_ptr<ZBLoginIDViewController> opener = {});
    ui::TextField& emailField() const { return *email_; }
    ui::TextField& passwordField() const { return *password_; }
    ui::TextField& confirmPasswordField() const { return *confirm_; }
    void respondsToRightBarButtonItem();
    // The e-mail field takes the keyboard.
    void viewDidAppear(bool animated) override;
    // The message of the checks before a sign-up ("" when it may go).
    static std::string registerProblems(const std::string& email, const std::string& password,
                                        const std::string& confirm);

protected:
    void returnPressedInLastField() override { respondsToRightBarButtonItem(); }

private:
    std::weak_ptr<ZBLoginIDViewController> opener_;
    std::shared_ptr<ui::TextField> email_;
    std::shared_ptr<ui::TextField> password_;
    std::shared_ptr<ui::TextField> confirm_;
};

class ZBChangeIDPasswordViewController : public IdentityForm {
public:
    ZBChangeIDPasswordViewController();
    ui::TextField& oldPasswordField() const { return *old_; }
    ui::TextField& newPasswordField() const { return *new_; }
    ui::TextField& confirmNewPasswordField() const { return *confirm_; }
    void resetZubrikIDPassword();

protected:
    void returnPressedInLastField() override { resetZubrikIDPassword(); }

private:
    std::shared_ptr<ui::TextField> old_;
    std::shared_ptr<ui::TextField> new_;
    std::shared_ptr<ui::TextField> confirm_;
};

class ZBZubrikIDResetPasswordViewController : public IdentityForm {
public:
    ZBZubrikIDResetPasswordViewController();
    ui::TextField& emailField() const { return *email_; }
    void ZubrikIDResetPassword();

private:
    std::shared_ptr<ui::TextField> email_;
};

}  // namespace directory
