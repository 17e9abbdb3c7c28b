/*
 * Shows the two push choices of one account as checkmark rows and delivers them to the forum
 * through a queue shared by the whole process. The constructor copies the stored record, or the
 * default, into selectedRowsDict_; row taps change that copy alone, and viewWillDisappear saves it
 * and queues it for sending. The free functions derive the address, name and settings keys from an
 * account record, so reading and writing agree on the key. Queue and draining flag are guarded by
 * one mutex, and sendPushStatus starts a worker just when the flag says none is running.
 */
#include "settings/ZBPushOptionController.h"

#include "settings/ZBSettingsController.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBXMLGeneralManager.h"
#include "shell/ScreenStyles.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace settings {

namespace pushdetail {

// The queue of update_push_status calls and whether a worker drains it.
struct PushQueue {
    std::mutex mutex;
    std::deque<PushSend> jobs;
    bool draining = false;
};

// The queue is allocated once and never deleted, so a worker that is still running while static
// objects are destroyed at exit finds the mutex and the deque alive.
PushQueue& pushQueue() {
    static PushQueue* queue = new PushQueue;
    return *queue;
}

void sendOne(const PushSend& job) {
    if (!forumSupportsPush(core::Settings::shared(), job.address)) return;
    ZBXMLGeneralManager client;
    client.setForumURL(job.address);
    auto answer = client.updatePushStatusWithNameForumURLOption(job.user, job.address, job.option);
    // Only whether the forum took it: the options and the account stay out of the log.
    if (!answer.ok()) std::fprintf(stderr, "zubrik: update_push_status failed: %s\n", answer.error().describe().c_str());
}

void drainPushQueue() {
    PushQueue& queue = pushQueue();
    for (;;) {
        PushSend job;
        {
            std::lock_guard lock(queue.mutex);
            // The empty test and the clearing of the flag share one lock. With a gap between them,
            // sendPushStatus could add a job, see draining still true, start no worker and leave
            // the job waiting.
            if (queue.jobs.empty()) {
                queue.draining = false;
                return;
            }
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        // The lock is released before the call, so a page that queues more work does not wait for
        // the forum's answer.
        sendOne(job);
    }
}

}  // namespace pushdetail

// Data that cannot be decoded gives an empty string, the same as an empty text.
std::string pushText(const core::Value& value) {
    if (value.isData()) {
        const core::Bytes& bytes = value.bytes();
        return NSStringZubrik::getStrFromData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            .value_or(std::string());
    }
    return value.stringValue();
}

std::string pushStatusKey(const std::string& address, const std::string& user) {
    return "push_status:" + address + ":" + user;
}

std::string legacyPushStatusKey(const std::string& forumName, const std::string& user) {
    return "push_status:" + forumName + user;
}

bool forumSupportsPush(const core::Settings& settings, const std::string& address) {
    return !address.empty() && settings.boolForKey("plugin_forumsPushNotification:" + address);
}

// Other strings, such as "0" or "true", read as off.
bool pushChoiceIsOn(const core::Value& value) {
    if (value.isBool()) return value.boolValue();
    return value.isString() && value.str() == "1";
}

std::string pushInfoAddress(const core::Value& info) {
    const std::string url = pushText(info["url"]);
    // An empty url stays empty instead of being shaped into an address; forumSupportsPush then
    // refuses it.
    return url.empty() ? std::string() : NSStringZubrik::getForumUrl(url);
}

std::string pushInfoName(const core::Value& info) { return pushText(info["name"]); }

core::Value storedPushStatus(const core::Settings& settings, const core::Value& info) {
    const std::string user = pushText(info["username"]);
    core::Value record = settings.dictForKey(pushStatusKey(pushInfoAddress(info), user));
    if (record.isDict()) return record;
    // The old record is read but not moved. Once the page has saved under the new key, the lookup
    // above finds that record first.
    record = settings.dictForKey(legacyPushStatusKey(pushInfoName(info), user));
    return record.isDict() ? record : core::Value();
}

core::Value pushStatusOrDefault(const core::Settings& settings, const core::Value& info) {
    core::Value record = storedPushStatus(settings, info);
    // A stored record is returned as it is: one that holds just "pm" does not get "sub" from the
    // default.
    return record.isDict() ? record : core::Value{{"pm", "1"}, {"sub", "1"}};
}

void sendPushStatus(std::vector<PushSend> sends) {
    if (sends.empty()) return;
    pushdetail::PushQueue& queue = pushdetail::pushQueue();
    bool start = false;
    {
        std::lock_guard lock(queue.mutex);
        for (PushSend& s : sends) queue.jobs.push_back(std::move(s));
        // Sets both flags under the lock that guards the jobs, so of two callers at once one alone
        // starts a worker.
        if (!queue.draining) queue.draining = start = true;
    }
    if (!start) return;
    if (!core::runInBackground(pushdetail::drainPushQueue, "push_status").ok()) {
        std::lock_guard lock(queue.mutex);
        // The jobs stay queued when no worker could be started. With the flag cleared, the next
        // non-empty call tries again and the older jobs go first.
        queue.draining = false;
    }
}

// ---- the page ----

ZBPushOptionController::ZBPushOptionController(core::Value pushInfo)
    : NamedScreen("ZBPushOptionController", ""), accountInfo_(std::move(pushInfo)) {
    setTitle(pushInfoName(accountInfo_));
    selectedRowsDict_ = pushStatusOrDefault(core::Settings::shared(), accountInfo_);
}

void ZBPushOptionController::loadView() {
    setView(groupedTableRoot(*this, table_));
}

void ZBPushOptionController::viewWillAppear(bool) {
    applySettingsChrome(*this, table_.get());
    table_->reloadData();
}

// Runs without any row having been tapped too, so opening and leaving the page for an account
// without a record stores the default and queues it.
void ZBPushOptionController::viewWillDisappear(bool) {
    const std::string address = pushInfoAddress(accountInfo_);
    const std::string user = pushText(accountInfo_["username"]);
    core::Settings::shared().set(pushStatusKey(address, user), selectedRowsDict_);
    sendPushStatus({PushSend{address, user, selectedRowsDict_}});
}

namespace {
const char* const kPushRowTitles[] = {"Private Messages", "Subscribed Topics"};
// Matched by index with the titles above: row 0 is "pm", row 1 is "sub". The row checks below
// allow just 0 and 1.
const char* const kPushRowKeys[] = {"pm", "sub"};
}  // namespace

void ZBPushOptionController::styleCell(ui::TableViewCell& cell, bool on) const {
    cell.setAccessoryType(on ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
    const shell::SettingsStyle style = shell::settingsStyle();
    cell.textLabel().setTextColor(on ? style.checkedRow : style.rowTitle);
}

std::shared_ptr<ui::TableViewCell> ZBPushOptionController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    cell->setBackgroundColor(shell::settingsStyle().cellBackground);
    if (indexPath.row < 0 || indexPath.row > 1) return cell;
    cell->textLabel().setText(NSStringZubrik::ZBdisplayInEnglish(kPushRowTitles[indexPath.row]));
    cell->textLabel().setFont(shell::settingsStyle().actionRowFont);
    cell->textLabel().setBackgroundColor(shell::settingsStyle().clear);
    styleCell(*cell, pushChoiceIsOn(selectedRowsDict_[kPushRowKeys[indexPath.row]]));
    return cell;
}

void ZBPushOptionController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    std::weak_ptr<ui::TableView> weakTable = table_;
    // The weak pointer keeps a pending deselection from holding the table alive after the page is
    // gone.
    core::MainQueue::shared().after(0, [weakTable, indexPath] {
        if (auto t = weakTable.lock()) t->deselectRowAtIndexPath(indexPath, true);
    }, weak_from_this());
    if (indexPath.row < 0 || indexPath.row > 1) return;
    const char* key = kPushRowKeys[indexPath.row];
    const bool on = !pushChoiceIsOn(selectedRowsDict_[key]);
    // Stores a boolean where the default holds the string "1"; pushChoiceIsOn reads both. A first
    // tap on "pm": "1" stores false, the next one true.
    selectedRowsDict_.set(key, on);
    // There may be no cell for the row at this moment. The choice is already changed, so a cell
    // built later shows it correctly.
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) styleCell(*cell, on);
}

}  // namespace settings
