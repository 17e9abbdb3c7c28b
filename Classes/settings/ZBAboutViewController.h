// The About page the settings root's "About" button pushes: the program's
// icon, name and version, the maker's description, a button that opens the
// maker's social page in the browser, a "Tell A Friend" row that opens a
// prepared mail in the desktop's mail program, and the maker's credit line
// with an info button that opens the maker's web page. The texts and
// addresses are settings of the product (the addresses have no built-in
// value; without one the button opens nothing).
#pragma once

#include <memory>
#include <string>

#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/TableView.h"

namespace settings {

inline constexpr const char* kMakerDescriptionKey = "ZBMakerDescription";
inline constexpr const char* kMakerCreditKey = "ZBMakerCredit";
inline constexpr const char* kMakerWebPageKey = "ZBMakerWebPageAddress";
inline constexpr const char* kMakerSocialPageKey = "ZBMakerSocialPageAddress";
inline constexpr const char* kTellAFriendBodyKey = "ZBTellAFriendBody";

class ZBAboutViewController : public shell::NamedScreen,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    ZBAboutViewController();

    ui::TableView* table() const { return table_.get(); }
    ui::AlertView* lastAlert() const { return alert_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    void openInfoView();
    void openSocialPage();
    void openEmailAppForTellingFriends();

    int numberOfSectionsInTableView(ui::TableView&) override { return 5; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 3 ? 1 : 0; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void openAddress(const std::string& key);
    std::string description() const;
    double descriptionHeight() const;

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::AlertView> alert_;
};

}  // namespace settings
