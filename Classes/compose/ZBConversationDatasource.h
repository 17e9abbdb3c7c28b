// The suggestions of the message composer's "To:" row: while the user types,
// the typed text itself and then the members of the composer's forum whose shown
// name contains it (see nameSuggestions). The model holds the list; the data
// source turns it into the row table of the field. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXTableViewDataSource.h"

namespace compose {

class ZBUserInfoModel : public KXModel {
public:
    // The forum whose members are suggested.
    explicit ZBUserInfoModel(std::string forumURL) : forumURL_(std::move(forumURL)) {}
    const std::vector<std::string>& userInfoArray() const { return userInfoArray_; }
    bool isEmpty() const { return userInfoArray_.empty(); }
    // Recomputes the suggestions from the forum's name table and
    // tells the observers, also for an empty text.
    void search(const std::string& text);

private:
    std::string forumURL_;
    std::vector<std::string> userInfoArray_;
};

class ZBConversationDatasource : public KXSectionedDataSource {
public:
    explicit ZBConversationDatasource(std::string forumURL);
    const std::shared_ptr<ZBUserInfoModel>& userInfo() const { return userInfo_; }

    void search(const std::string& text) override;
    // One text row per suggestion; no rows without suggestions.
    void tableViewDidLoadModel(ui::TableView& tableView) override;

private:
    std::shared_ptr<ZBUserInfoModel> userInfo_;
};

}  // namespace compose
