// The forum login form: a user name and a password (or, to log in again, the
// stored name as fixed text and a password), Login and Cancel. The login runs
// on a worker; a second Login while one runs is ignored. Closing the form by
// any route sets the one-shot "login form just closed" flag.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "services/ZBDataManager.h"
#include "shell/Screens.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace ui {
class Label;
}

namespace forums {

class ZBLoginController : public shell::NamedScreen,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::TextFieldDelegate {
public:
    static constexpr int kNameFieldTag = 9999;
    static constexpr int kPasswordFieldTag = 9998;
    static constexpr int kNameLabelTag = 9957;
    static constexpr int kFooterLabelTag = 9959;
    static constexpr int kMaskTag = 9995;

    // `showLabel`: log in again as the stored account.
    explicit ZBLoginController(bool showLabel);
    ~ZBLoginController() override;

    bool isLogging() const { return isLogging_; }
    int loginsStarted() const { return loginsStarted_; }
    ui::TextField* nameField() const { return nameField_.get(); }
    ui::TextField* passwordField() const { return passwordField_.get(); }
    const std::optional<std::string>& existUsername() const { return existUsername_; }
    // The prompt line: the forum's host for a guest-friendly forum, else a notice.
    std::string promptText() const;
    // The host of a forum address (no scheme, cut at the first "/").
    static std::string forumHost(const std::string& forumURL);

    void loginAction();
    void login();
    void dismiss();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    std::string enteredName() const;
    void addLoginMask();
    void removeLoginMask();
    void loginFinished(ZBLoginResult result);
    void loginFailedAlert();
    // The login log with the directory (and the cross-forum identity), on a worker.
    static void logLoginInAnotherThread(const std::string& forum, int64_t directoryID);

    bool needShowLabel_;
    std::optional<std::string> existUsername_;
    std::atomic<bool> isLogging_{false};
    int loginsStarted_ = 0;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextField> nameField_;
    std::shared_ptr<ui::TextField> passwordField_;
    std::shared_ptr<ui::Label> nameLabel_;
};

}  // namespace forums
