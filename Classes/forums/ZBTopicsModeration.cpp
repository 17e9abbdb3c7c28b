// The topic list's moderation results: the changed row's record, a row that
// leaves the list, and the forum's topic count.
#include "core/Settings.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ZBTableView.h"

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

}  // namespace

void ZBTopicsController::moderationResult(const std::string& name, bool accepted) {
    if (!accepted) return;
    for (const auto& r : kTopicsModerationResults) {
        if (name != r.name) continue;
        if (r.code == kTopicStuck) loaded_[size_t(TopicList::Sticky)] = false;
        if (r.code == kTopicUnstuck) loaded_[size_t(TopicList::Normal)] = false;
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
    core::Value& list = lists_[size_t(subTab_)];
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
    prepared_[size_t(subTab_)] = false;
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
    (void)ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(lowered)), kTopicTotalKey, forum, core::Value(forumID_));
    totalTopicNumber_ = lowered;
    reloadTableData();
}

}  // namespace forums
