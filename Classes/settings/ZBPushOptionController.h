// Push options of one saved account, and what every sender of
// update_push_status in the settings shares.
//
// An account's choices ("pm": private messages, "sub": subscribed topics,
// each the string "1" or a boolean) are kept in the settings store under
// "push_status:" + forum address + ":" + user name. Records written before
// were keyed by the forum's name and the user name joined; they are read when
// the new key is missing, so a choice made earlier is not lost, and two
// forums of one name no longer share a record.
//
// Every update_push_status of the settings goes through one queue: the calls
// run in order, one at a time, on one worker, and nothing about them (options,
// user names, passwords) is written to the log. A forum whose connector does
// not support push is never called; that is checked when the call is due.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "graphics/Color.h"
#include "shell/Screens.h"
#include "ui/TableView.h"

namespace core {
class Settings;
}

namespace settings {

// A record's text (a text the connector sent as data is decoded).
std::string pushText(const core::Value& value);
// "push_status:" + address + ":" + user.
std::string pushStatusKey(const std::string& address, const std::string& user);
// The key of the records of earlier versions: "push_status:" + forum name + user.
std::string legacyPushStatusKey(const std::string& forumName, const std::string& user);
// "plugin_forumsPushNotification:" + address is on.
bool forumSupportsPush(const core::Settings& settings, const std::string& address);
// A choice reads as on: the string "1" or a boolean true.
bool pushChoiceIsOn(const core::Value& value);

// An account of a push-capable forum as the notification page lists it:
// {"push": "1", "url": as saved, "name": the forum's name, "username"}.
// Its address is the url with "http://" in front when it has no scheme and
// "/" at the end.
std::string pushInfoAddress(const core::Value& info);
std::string pushInfoName(const core::Value& info);
// The stored choices of the account (new key, else the earlier one), null
// when there are none.
core::Value storedPushStatus(const core::Settings& settings, const core::Value& info);
// The stored choices, or both on ({"pm": "1", "sub": "1"}) when there are none.
core::Value pushStatusOrDefault(const core::Settings& settings, const core::Value& info);

// One update_push_status to send.
struct PushSend {
    std::string address;
    std::string user;
    core::Value option;
};
// Queues the calls; they run in the order given, after those queued before,
// on one worker at a time (a road worker: core::waitForIdle waits for them).
void sendPushStatus(std::vector<PushSend> sends);

class ZBPushOptionController : public shell::NamedScreen,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    explicit ZBPushOptionController(core::Value pushInfo);

    const core::Value& accountInfo() const { return accountInfo_; }
    // The choices as edited on the page.
    const core::Value& selectedRowsDict() const { return selectedRowsDict_; }
    ui::TableView* table() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Stores the choices and sends them (every time the page goes away).
    void viewWillDisappear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void styleCell(ui::TableViewCell& cell, bool on) const;

    core::Value accountInfo_;
    core::Value selectedRowsDict_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace settings
