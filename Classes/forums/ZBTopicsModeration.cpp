// The moderation sheet every list of topic rows shares, and the topic list's
// results: the changed row's record, a row that leaves the list, and the
// forum's topic count.
#include "core/Format.h"
#include "core/Settings.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsController.h"
#include "forums/ZBTopicsModeration.h"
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

// Ties the name of a moderation notification to the code the topic list works with.
struct TopicsModerationResult {
    const char* name;
    int code;
};
// Moving gives `kTopicRemoved`, since the row leaves this list. The subscription codes that
// `markTopicForResult` knows have no entry here, so no moderation notification leads to them.
constexpr TopicsModerationResult kTopicsModerationResults[] = {
    {moderation::kDeleteTopicFinished, kTopicDeleted},
    {moderation::kUndeleteTopicFinished, kTopicUndeleted},
    {moderation::kApproveTopicFinished, kTopicApproved},
    {moderation::kUnapproveTopicFinished, kTopicUnapproved},
    {moderation::kCloseTopicFinished, kTopicLocked},
    {moderation::kOpenTopicFinished, kTopicUnlocked},
    {moderation::kStickTopicFinished, kTopicStuck},
    {moderation::kUnstickTopicFinished, kTopicUnstuck},
    {moderation::kMoveTopicFinished, kTopicRemoved},
    {moderation::kBanUserFinished, kAuthorBanned},
};

// What one entry of the sheet does with the record it acts on.
using TopicEntryAction = std::function<void(ui::ViewController& screen, moderation::ZBModeration& moderation,
                                            const core::Value& record)>;

std::string topicIDOf(const core::Value& record) { return records::TopicRecord(record).topicID(); }

}  // namespace

// Names are compared by content, one entry after another. An unknown name gives no code, and
// `moderationResult` then does nothing.
std::optional<int> topicResultCode(const std::string& notification) {
    for (const auto& r : kTopicsModerationResults)
        if (notification == r.name) return r.code;
    return std::nullopt;
}

// Writes the one flag that a result changes, as "1" or "0": `kTopicLocked` sets `is_closed` to "1"
// and `kTopicUnlocked` sets it to "0". Returns false and leaves the record alone for codes that
// aren't a single flag, such as `kTopicRemoved` or `kAuthorBanned`.
bool markTopicForResult(core::Value& record, int code) {
    const char* key = nullptr;
    // "1" is the default, so only the undoing cases set a value of their own.
    const char* value = "1";
    switch (code) {
        case kTopicDeleted: key = "is_deleted"; break;
        case kTopicUndeleted: key = "is_deleted"; value = "0"; break;
        case kTopicApproved: key = "is_approved"; break;
        case kTopicUnapproved: key = "is_approved"; value = "0"; break;
        case kTopicLocked: key = "is_closed"; break;
        case kTopicUnlocked: key = "is_closed"; value = "0"; break;
        case kTopicStuck: key = "is_sticky"; break;
        case kTopicUnstuck: key = "is_sticky"; value = "0"; break;
        case kTopicSubscribed: key = "is_subscribed"; break;
        case kTopicUnsubscribed: key = "is_subscribed"; value = "0"; break;
        // Returning here keeps a null `key` from reaching `set` below.
        default: return false;
    }
    record.set(key, core::Value(value));
    return true;
}

// Builds the sheet from `record`, which decides the entries, their titles and the heading. The
// action tapped later works on the record that `host.currentRecord` gives at that moment, not on
// this one.
std::shared_ptr<ui::ActionSheet> makeTopicModerationSheet(const core::Value& record, TopicModerationHost host) {
    const records::TopicRecord topic(record);
    // Titles and actions are collected in pairs first, so that both can be laid out in the same
    // order once it is known which entries the topic allows.
    std::vector<std::pair<std::string, TopicEntryAction>> entries;
    auto add = [&](const char* title, TopicEntryAction fn) {
        entries.emplace_back(NSStringZubrik::ZBdisplayInEnglish(title), std::move(fn));
    };
    if (topic.canDelete()) {
        if (topic.isDeleted())
            add("Undelete", [](ui::ViewController&, moderation::ZBModeration& m, const core::Value& r) {
                m.undeleteTopicShowActivity(topicIDOf(r), true);
            });
        else
            add("Delete", [](ui::ViewController& screen, moderation::ZBModeration& m, const core::Value& r) {
                // The forum of the list the sheet was opened on.
                if (!moderation::deleteOpensDialog(r, shell::forumOf(screen).url)) {
                    m.deleteTopicShowActivity(topicIDOf(r), true);
                    return;
                }
                auto dialogScreen = moderation::makeDeleteDialog(screen.shared_from_this(), r, 1);
                if (!dialogScreen) return;
                dialogScreen->setHidesBottomBarWhenPushed(true);
                screen.presentViewController(shell::navigationFor(dialogScreen), true);
            });
    }
    // A state with its two actions: the undoing one while the topic is in it, else the doing one.
    using TopicCall = void (moderation::ZBModeration::*)(const std::string& topicID, bool showActivity);
    // The call is chosen while the sheet is built, together with its title, so the two agree even
    // if the record changes before the tap. A locked topic, for instance, gets "Unlock" bound to
    // `openTopicShowActivity`.
    auto addEither = [&](bool inState, const char* undoTitle, TopicCall undo, const char* doTitle, TopicCall act) {
        const TopicCall call = inState ? undo : act;
        add(inState ? undoTitle : doTitle,
            [call](ui::ViewController&, moderation::ZBModeration& m, const core::Value& r) {
                (m.*call)(topicIDOf(r), true);
            });
    };
    using moderation::ZBModeration;
    // Unmarked topics are offered for approval.
    if (topic.canApprove())
        addEither(topic.approval().value_or(false), "Unapprove", &ZBModeration::unapproveTopicShowActivity, "Approve",
                  &ZBModeration::approveTopicShowActivity);
    if (topic.canClose())
        addEither(topic.isClosed(), "Unlock", &ZBModeration::openTopicShowActivity, "Lock",
                  &ZBModeration::closeTopicShowActivity);
    if (topic.canStick())
        addEither(topic.isSticky(), "Unstick", &ZBModeration::unstickTopicShowActivity, "Stick",
                  &ZBModeration::stickTopicShowActivity);
    if (topic.canMove()) {
        // Copied for the action, which runs long after this function has returned. It stands in
        // when the record carries no forum ID of its own.
        const std::string listForumID = host.listForumID;
        add("Move", [listForumID](ui::ViewController& screen, moderation::ZBModeration& m, const core::Value& r) {
            const records::TopicRecord moved(r);
            auto picker = moderation::makeMovePicker({.itemID = moved.topicID(),
                                                      .itemTitle = moved.title(),
                                                      .itemForumID = moved.forumID().empty() ? listForumID
                                                                                             : moved.forumID(),
                                                      .moderation = m.shared_from_this()});
            if (picker) screen.presentViewController(shell::navigationFor(picker), true);
        });
    }
    // An author who is already banned gets no entry; the sheet offers no way to lift a ban.
    if (topic.canBan() && !topic.isBanned()) {
        // The host decides whom the ban hits: the author of the post shown in the row, or the one
        // who started the topic.
        const bool postAuthor = host.banPostAuthor;
        add("Ban User", [postAuthor](ui::ViewController&, moderation::ZBModeration& m, const core::Value& r) {
            const records::TopicRecord banned(r);
            m.banUserShowActivity(postAuthor ? banned.postAuthorName() : banned.topicAuthorName(), true);
        });
    }

    auto sheet = std::make_shared<ui::ActionSheet>(
        core::format(NSStringZubrik::ZBdisplayInEnglish("Moderate <%@>"), {core::Value(topic.title())}));
    // A button's index is also its action's index, because both are added in the same order and
    // "Cancel" comes last. With three entries the actions are 0 to 2 and "Cancel" is 3. A button
    // added before these would shift every action.
    std::vector<TopicEntryAction> actions;
    for (auto& e : entries) {
        sheet->addButtonWithTitle(e.first);
        actions.push_back(std::move(e.second));
    }
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(NSStringZubrik::ZBdisplayInEnglish("Cancel")));
    sheet->setTag(kTopicModerationSheetTag);
    sheet->setClickedHandler([host = std::move(host), actions](ui::ActionSheet& shown, int index) {
        // Drops a dismissal without a button, "Cancel", and an index that has no action.
        if (index < 0 || index == shown.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        // The host holds both weakly, so a sheet that outlives its screen does nothing.
        auto screen = host.screen.lock();
        auto moderation = host.moderation.lock();
        if (!screen || !moderation) return;
        // The record is asked for again at the tap, since the list may have changed while the
        // sheet was open. With no record, no action runs.
        const std::optional<core::Value> current = host.currentRecord ? host.currentRecord() : std::nullopt;
        if (!current) return;
        actions[size_t(index)](*screen, *moderation, *current);
    });
    return sheet;
}

void ZBTopicsController::detailTapped(ListTab& list, const ui::IndexPath& indexPath) {
    presentModerationSheet(listOf(list), indexPath.row);
}

// Opens the sheet for one row and remembers that row in `moderationTopicIndex_`. The tapped
// action, `reprepareTableData` and `removeCell` all rely on it afterwards.
void ZBTopicsController::presentModerationSheet(TopicList which, int row) {
    const core::Value& list = loader(which).records();
    if (row < 0 || size_t(row) >= list.size()) return;
    // The controller keeps the sheet in `moderationSheet_`, and the sheet keeps this pointer; a
    // strong one would make them hold each other.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    moderationSheet_ = makeTopicModerationSheet(
        list[size_t(row)], {.screen = weak,
                            .moderation = moderation_,
                            .listForumID = forumID_,
                            .currentRecord = [weak]() -> std::optional<core::Value> {
                                // The record now at the row of the shown list (none when it is gone).
                                auto s = std::dynamic_pointer_cast<ZBTopicsController>(weak.lock());
                                if (!s) return std::nullopt;
                                const core::Value& shown =
                                    s->loader(TopicList(s->subTab_ < 0 || s->subTab_ > 2 ? 0 : s->subTab_)).records();
                                if (s->moderationTopicIndex_ < 0 || size_t(s->moderationTopicIndex_) >= shown.size())
                                    return std::nullopt;
                                return shown[size_t(s->moderationTopicIndex_)];
                            }});
    // Set before the sheet is shown, because `currentRecord` reads it as soon as a button is
    // tapped.
    moderationTopicIndex_ = row;
    sheetOpened(*moderationSheet_);
    // The tab bar controller's view holds the sheet when there is one, otherwise the list's own
    // view.
    ui::ViewController* holder = tabBarController();
    moderationSheet_->showInView(holder ? *holder->view() : *view());
}

// Takes the outcome of a moderation call by its notification name. Refused calls and unknown names
// change nothing in the list.
void ZBTopicsController::moderationResult(const std::string& name, bool accepted) {
    const std::optional<int> code = topicResultCode(name);
    if (!accepted || !code) return;
    // The topic now belongs to the other list, which doesn't have it yet. That list is marked as
    // not loaded: the sticky one after sticking, the normal one after unsticking.
    if (*code == kTopicStuck) loader(TopicList::Sticky).setLoaded(false);
    if (*code == kTopicUnstuck) loader(TopicList::Normal).setLoaded(false);
    // `view()` is asked for only when the view is loaded. Touches are off while records and rows
    // change, so no tap meets a half-changed table.
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(false);
    reprepareTableData(*code);
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(true);
    if ((*code == kTopicStuck || *code == kTopicUnstuck) && subTab_ == 0) UpdatenormalLoadMoreView();
}

// Applies a result to the remembered row of the shown list, then saves, rebuilds and redraws it. A
// `subTab_` outside 0 to 2 or a row past the end of the list leaves everything as it is.
void ZBTopicsController::reprepareTableData(int code) {
    if (subTab_ < 0 || subTab_ > 2) return;
    const TopicList which = TopicList(subTab_);
    core::Value& list = loader(which).records();
    if (moderationTopicIndex_ < 0 || size_t(moderationTopicIndex_) >= list.size()) return;
    const size_t row = size_t(moderationTopicIndex_);
    core::Value record = list[row];
    bool leaves = false;
    switch (code) {
        case kTopicStuck:
        case kTopicUnstuck:
        case kTopicRemoved: leaves = true; break;
        case kAuthorBanned: {
            // The name may be held as raw bytes or as a string. Both forms are turned into a
            // string here and in the loop, so that the same author matches either way.
            const std::string author = record["topic_author_name"].isData()
                                           ? std::string(record["topic_author_name"].bytes())
                                           : record["topic_author_name"].stringValue();
            // A ban reaches every topic by the same author in this list, not only the row acted
            // on. Each is marked both banned and deleted.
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
        default:
            if (markTopicForResult(record, code)) list.setAt(row, record);
            if (code == kTopicDeleted) {
                // On these forum systems a deleted topic leaves the list; on others its row stays
                // and is shown with the deleted mark set above.
                const ForumSystemFlags f = forumSystemFlags(forum().url);
                leaves = f.smf || f.oldSmf || f.ip;
            }
            break;
    }
    // Removed only now, after the marks, so `row` still pointed at the right record until here.
    // Saving follows, so the kept copy lacks the topic too.
    if (leaves) list.removeAt(row);
    saveList(which);
    // The old rows are dropped before `PrepareCells` builds them from the changed records. This
    // has to come before `removeCell`, as the table must find one row fewer when it deletes one.
    loader(which).invalidateRows();
    PrepareCells(which);
    if (leaves)
        removeCell(which);
    else
        reloadTableData();
}

// Takes the row out of the table and lowers the forum's topic count. The count is lowered even
// when there is no table or the row is past its end.
void ZBTopicsController::removeCell(TopicList which) {
    if (shell::ZBTableView* t = table(which)) {
        const int section = topicSection(which);
        if (moderationTopicIndex_ < t->numberOfRowsInSection(section))
            t->deleteRowsAtIndexPaths({ui::IndexPath{section, moderationTopicIndex_}}, ui::TableViewRowAnimation::Right);
    }
    const std::string forum = this->forum().url;
    const int64_t total = cachedTopicTotal(forumID_, forum);
    // Never falls below zero: a total of 5 becomes 4, while 1, 0 or a negative one becomes 0.
    const int64_t lowered = total >= 2 ? total - 1 : 0;
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(lowered)), kTopicTotalKey, this->forum(), core::Value(forumID_)));
    // The normal list's loader gets the same number that was just saved, whichever list lost the
    // row.
    loader(TopicList::Normal).setTotal(lowered);
    reloadTableData();
}

}  // namespace forums
