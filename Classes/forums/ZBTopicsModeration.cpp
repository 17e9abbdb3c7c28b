// The topic list's moderation sheet and its results: the changed row's
// record, a row that leaves the list, and the forum's topic count.
#include "core/Format.h"
#include "core/Settings.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsController.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace forums {

namespace {

struct TopicsModerationResult {
    const char* name;
    int code;
};
constexpr TopicsModerationResult kTopicsModerationResults[] = {
    {"DELETE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicDeleted},
    {"UNDELETE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicUndeleted},
    {"APPROVE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicApproved},
    {"UNAPPROVE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicUnapproved},
    {"CLOSE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicLocked},
    {"OPEN_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicUnlocked},
    {"STICK_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicStuck},
    {"UNSTICK_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicUnstuck},
    {"MOVE_TOPIC_FINISHED_NOTIFIER", ZBTopicsController::kTopicRemoved},
    {"BAN_USER_FINISHED_NOTIFIER", ZBTopicsController::kAuthorBanned},
};

// A record's value as text (texts as they are, data decoded).
}  // namespace

void ZBTopicsController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    bool known = false;
    const TopicList which = listForTag(tableView.tag(), &known);
    if (known) presentModerationSheet(which, indexPath.row);
}

void ZBTopicsController::presentModerationSheet(TopicList which, int row) {
    const core::Value& list = loaders_[size_t(which)].records();
    if (row < 0 || size_t(row) >= list.size()) return;
    const core::Value record = list[size_t(row)];
    const records::TopicRecord topic(record);
    using Entry = std::pair<std::string, std::function<void(ZBTopicsController&, const core::Value&)>>;
    std::vector<Entry> entries;
    auto add = [&](const char* title, std::function<void(ZBTopicsController&, const core::Value&)> fn) {
        entries.emplace_back(NSStringZubrik::ZBdisplayInEnglish(title), std::move(fn));
    };
    auto id = [](const core::Value& r) { return records::TopicRecord(r).topicID(); };
    // Every action waits for the forum's answer before the list changes.
    if (topic.canDelete()) {
        if (topic.isDeleted())
            add("Undelete", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->undeleteTopicShowActivity(id(r), true);
            });
        else
            add("Delete", [id](ZBTopicsController& s, const core::Value& r) {
                if (!moderation::deleteOpensDialog(r, ShellState::currentForumURL())) {
                    s.moderation_->deleteTopicShowActivity(id(r), true);
                    return;
                }
                auto dialogScreen = moderation::makeDeleteDialog(s.shared_from_this(), r, 1);
                if (!dialogScreen) return;
                dialogScreen->setHidesBottomBarWhenPushed(true);
                s.presentViewController(shell::navigationFor(dialogScreen), true);
            });
    }
    if (topic.canApprove()) {
        // Unmarked topics are offered for approval.
        if (topic.approval().value_or(false))
            add("Unapprove", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->unapproveTopicShowActivity(id(r), true);
            });
        else
            add("Approve", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->approveTopicShowActivity(id(r), true);
            });
    }
    if (topic.canClose()) {
        if (topic.isClosed())
            add("Unlock", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->openTopicShowActivity(id(r), true);
            });
        else
            add("Lock", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->closeTopicShowActivity(id(r), true);
            });
    }
    if (topic.canStick()) {
        if (topic.isSticky())
            add("Unstick", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->unstickTopicShowActivity(id(r), true);
            });
        else
            add("Stick", [id](ZBTopicsController& s, const core::Value& r) {
                s.moderation_->stickTopicShowActivity(id(r), true);
            });
    }
    if (topic.canMove()) {
        add("Move", [id](ZBTopicsController& s, const core::Value& r) {
            const records::TopicRecord moved(r);
            auto picker = moderation::makeMovePicker(
                {.itemID = id(r),
                 .itemTitle = moved.title(),
                 .itemForumID = moved.forumID().empty() ? s.forumID_ : moved.forumID(),
                 .moderation = s.moderation_});
            if (picker) s.presentViewController(shell::navigationFor(picker), true);
        });
    }
    if (topic.canBan() && !topic.isBanned()) {
        add("Ban User", [](ZBTopicsController& s, const core::Value& r) {
            s.moderation_->banUserShowActivity(records::TopicRecord(r).topicAuthorName(), true);
        });
    }

    moderationSheet_ = std::make_shared<ui::ActionSheet>(
        core::format(NSStringZubrik::ZBdisplayInEnglish("Moderate <%@>"),
                     {core::Value(topic.title())}));
    for (const auto& e : entries) moderationSheet_->addButtonWithTitle(e.first);
    moderationSheet_->setCancelButtonIndex(
        moderationSheet_->addButtonWithTitle(NSStringZubrik::ZBdisplayInEnglish("Cancel")));
    moderationSheet_->setTag(kModerationSheetTag);
    std::vector<std::function<void(ZBTopicsController&, const core::Value&)>> actions;
    for (auto& e : entries) actions.push_back(std::move(e.second));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    moderationSheet_->setClickedHandler([weak, actions](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock());
        if (!s || index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        // The record now at the row of the shown list (none when it is gone).
        const core::Value& shown = s->loaders_[size_t(s->subTab_ < 0 || s->subTab_ > 2 ? 0 : s->subTab_)].records();
        if (s->moderationTopicIndex_ < 0 || size_t(s->moderationTopicIndex_) >= shown.size()) return;
        actions[size_t(index)](*s, shown[size_t(s->moderationTopicIndex_)]);
    });
    moderationTopicIndex_ = row;
    sheetOpened(*moderationSheet_);
    ui::ViewController* holder = tabBarController();
    moderationSheet_->showInView(holder ? *holder->view() : *view());
}

void ZBTopicsController::moderationResult(const std::string& name, bool accepted) {
    if (!accepted) return;
    for (const auto& r : kTopicsModerationResults) {
        if (name != r.name) continue;
        if (r.code == kTopicStuck) loaders_[size_t(TopicList::Sticky)].setLoaded(false);
        if (r.code == kTopicUnstuck) loaders_[size_t(TopicList::Normal)].setLoaded(false);
        if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(false);
        reprepareTableData(r.code);
        if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(true);
        if ((r.code == kTopicStuck || r.code == kTopicUnstuck) && subTab_ == 0) UpdatenormalLoadMoreView();
        return;
    }
}

void ZBTopicsController::reprepareTableData(int code) {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    core::Value& list = loaders_[size_t(subTab_)].records();
    if (moderationTopicIndex_ < 0 || size_t(moderationTopicIndex_) >= list.size()) return;
    const size_t row = size_t(moderationTopicIndex_);
    core::Value record = list[row];
    bool leaves = false;
    auto mark = [&](const char* key, const char* value) {
        record.set(key, core::Value(value));
        list.setAt(row, record);
    };
    switch (code) {
        case kTopicDeleted: {
            const ForumSystemFlags f = forumSystemFlags(ShellState::currentForumURL());
            mark("is_deleted", "1");
            leaves = f.smf || f.oldSmf || f.ip;
            break;
        }
        case kTopicUndeleted: mark("is_deleted", "0"); break;
        case kTopicApproved: mark("is_approved", "1"); break;
        case kTopicUnapproved: mark("is_approved", "0"); break;
        case kTopicLocked: mark("is_closed", "1"); break;
        case kTopicUnlocked: mark("is_closed", "0"); break;
        case kTopicStuck:
        case kTopicUnstuck:
        case kTopicRemoved: leaves = true; break;
        case kAuthorBanned: {
            const std::string author = record["topic_author_name"].isData()
                                           ? std::string(record["topic_author_name"].bytes())
                                           : record["topic_author_name"].stringValue();
            for (size_t i = 0; i < list.size(); ++i) {
                const core::Value& other = list[i]["topic_author_name"];
                const std::string name = other.isData() ? std::string(other.bytes()) : other.stringValue();
                if (name != author) continue;
                core::Value changed = list[i];
                changed.set("is_ban", core::Value("1"));
                changed.set("is_deleted", core::Value("1"));
                list.setAt(i, std::move(changed));
            }
            break;
        }
        case kTopicSubscribed: mark("is_subscribed", "1"); break;
        case kTopicUnsubscribed: mark("is_subscribed", "0"); break;
        default: break;
    }
    if (leaves) list.removeAt(row);
    saveList(which);
    loaders_[size_t(subTab_)].invalidateRows();
    PrepareCells(which);
    if (leaves)
        removeCell(which);
    else
        reloadTableData();
}

void ZBTopicsController::removeCell(TopicList which) {
    if (auto& t = tables_[size_t(which)]) {
        const int section = topicSection(which);
        if (moderationTopicIndex_ < t->numberOfRowsInSection(section))
            t->deleteRowsAtIndexPaths({ui::IndexPath{section, moderationTopicIndex_}}, ui::TableViewRowAnimation::Right);
    }
    const std::string forum = ShellState::currentForumURL();
    const int64_t total = cachedTopicTotal(forumID_, forum);
    const int64_t lowered = total >= 2 ? total - 1 : 0;
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(lowered)), kTopicTotalKey, ForumRef::current(), core::Value(forumID_)));
    loaders_[0].setTotal(lowered);
    reloadTableData();
}

}  // namespace forums
