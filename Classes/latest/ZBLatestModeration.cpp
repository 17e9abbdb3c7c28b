// Moderating a topic from the Latest lists, the Favorites topics and a forum
// group's topics:
// the topic lists' moderation sheet, and the results of the screen's own
// actions applied to the topic they name, wherever the lists hold it by then.
#include <algorithm>

#include "cells/TopicCells.h"
#include "core/Settings.h"
#include "forums/TopicWebAddress.h"
#include "forums/ZBTopicsModeration.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBLatestTopicsController.h"
#include "latest/ZBSubscribedController.h"
#include "moderation/ZBModeration.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "shell/ScreenOnMain.h"
#include "ui/ActionSheet.h"

namespace latest {

namespace {

// `screen`'s own moderation, and the results of its actions that the forum
// accepted, on the main thread while the screen lives, applied by its
// reprepareTableData(code, key).
template <class Screen>
void bindTopicModeration(Screen& screen, std::shared_ptr<moderation::ZBModeration>& moderation,
                         std::vector<core::Observation>& observations) {
    // The screen must already be owned by a shared_ptr when this runs, because shared_from_this()
    // throws in a constructor. That is why binding is a separate step after creation.
    moderation = moderation::ZBModeration::initWithViewController(screen.shared_from_this());
    moderation::observeOwnResults<Screen>(
        screen, moderation::topicResultNames(), observations,
        [](Screen& s, const std::string& name, const moderation::ZBModerationResult& r) {
            // A result name with no topic code, or a result the forum turned down, is dropped
            // here, so reprepareTableData works from accepted changes.
            const std::optional<int> code = forums::topicResultCode(name);
            if (code && r.result) s.reprepareTableData(*code, r.key);
        });
}

// Whether a deleted topic leaves the lists on the forum (its system drops
// deleted topics from them).
bool deletedTopicsLeave(const std::string& forumURL) {
    // One matching flag is enough. On other forums a deleted topic keeps its row, and the callers
    // mark the record through markTopicForResult instead.
    const forums::ForumSystemFlags f = forums::forumSystemFlags(forumURL);
    return f.smf || f.oldSmf || f.ip;
}

// The member a topic row names for a ban, as text.
bool namesMember(const core::Value& record, const char* key, const std::string& member) {
    // An empty member matches nothing. Without that check, a ban result with an empty key would
    // mark rows whose author text is empty as banned.
    return !member.empty() && forums::topicText(record, key) == member;
}

}  // namespace

// ---- the Latest screen -------------------------------------------------------------

void ZBLatestController::bindModeration() { bindTopicModeration(*this, moderation_, observations_); }

// Opens the moderation sheet for a topic of the shown tab. The tab and the topic ID are captured
// rather than a position, so switching tabs or reloading while the sheet is up can't point it at
// another topic.
void ZBLatestController::moderateTopicWithInfo(const core::Value& topic) {
    if (!topic.isDict() || !moderation_) return;
    const std::string topicID = records::TopicRecord(topic).topicID();
    const LatestTab tab = shown_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = forums::makeTopicModerationSheet(
        topic, {.screen = weak,
                .moderation = moderation_,
                .banPostAuthor = true,
                .currentRecord = [weak, tab, topicID]() -> std::optional<core::Value> {
                    // The screen is held weakly, so an open sheet doesn't keep it alive. A closed
                    // screen and a topic no longer in the list both give nullopt.
                    auto s = std::dynamic_pointer_cast<ZBLatestController>(weak.lock());
                    if (!s) return std::nullopt;
                    const auto place = findTopic(s->list(tab).groups(), topicID);
                    if (!place) return std::nullopt;
                    return *topicAt(s->list(tab).groups(), *place);
                }});
    showSheet(std::move(sheet), kModerationSheetTag);
}

// One topic with a moderation right is enough for the whole screen, so the scan stops at the first
// one found. The flag is not lowered here: a later batch without such topics leaves it set, and
// presentTopicSheet goes on offering Moderate.
void ZBLatestController::noteModerationRights(const core::Value& groups) {
    if (canModerate_) return;
    for (size_t g = 0; g < groups.size() && !canModerate_; ++g) {
        const core::Value& topics = groupTopics(groups[g]);
        for (size_t t = 0; t < topics.size() && !canModerate_; ++t)
            canModerate_ = forums::topicHasModerationRight(topics[t]);
    }
}

void ZBLatestController::redrawRow(List& l, const TopicPlace& place, const forums::TopicCellOptions& options) {
    // By date only that topic's row is drawn again (grouped, rows are made
    // when shown).
    const core::Value* record = topicAt(l.groups(), place);
    // Replaces the cell held in the row's slot. A place without a record or without a built row is
    // skipped, and the table shows the new cell after the caller's postReload().
    if (auto* cell = record ? l.sectionRow(place.section, place.row) : nullptr)
        *cell = forums::makeTopicCell(*record, options);
}

// Applies one accepted result to the stored lists. For a ban the key is a member name and can
// match many rows; for the other codes it is a topic ID, looked up once in each list. Changed
// lists are saved, and the table is reloaded once at the end.
void ZBLatestController::reprepareTableData(int code, const std::string& key) {
    // Noted before the lists are searched, so the change is recorded even when none of them holds
    // the topic.
    if (code == forums::kTopicStuck || code == forums::kTopicUnstuck) {
        moderation::markStickiesChanged();
    }
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    const ForumRef forum = ForumRef::of(this->forum().url);
    const forums::TopicCellOptions options = rowOptions();
    // Both codes take the row out only on forums that drop deleted topics. Elsewhere they fall
    // through to markTopicForResult, and the row stays with its mark.
    const bool leaves =
        (code == forums::kTopicDeleted || code == forums::kTopicRemoved) && deletedTopicsLeave(forum.url);
    for (List& l : allLists()) {
        if (!hasList(l.tab()) || l.groups().empty()) continue;
        bool changed = false;
        // A ban touches all topics whose last post is by that member, so the loop doesn't stop at
        // the first match. Positions stay valid during the walk because records are changed in
        // place and none is removed.
        if (code == forums::kAuthorBanned) {
            for (size_t g = 0; g < l.groups().size(); ++g)
                for (size_t t = 0; t < groupTopics(l.groups()[g]).size(); ++t) {
                    const TopicPlace place{g, t};
                    core::Value* record = topicAt(l.groups(), place);
                    if (!namesMember(*record, "post_author_name", key)) continue;
                    record->set("is_ban", core::Value("1"));
                    redrawRow(l, place, options);
                    changed = true;
                }
        } else if (const auto place = findTopic(l.groups(), key)) {
            core::Value* record = topicAt(l.groups(), *place);
            if (leaves) {
                // The unread state has to be read before removeTopic takes the record out, since
                // the pointer must not be used after that.
                if (records::TopicRecord(*record).hasNewPost())
                    l.counters.stillUnread = std::max<int64_t>(0, l.counters.stillUnread - 1);
                // removeTopic runs first, as an argument, so removeRow starts with the record
                // already gone and gets its result along with the old place.
                removeRow(l, *place, removeTopic(l.groups(), *place));
                // The counters follow the removal and stop at zero. With 5 unread, 20 loaded and
                // 48 in total, removing an unread topic leaves 4, 19 and 47; removing a read one
                // leaves 5, 19 and 47.
                l.counters.loaded = std::max<int64_t>(0, l.counters.loaded - 1);
                l.counters.total = std::max<int64_t>(0, l.counters.total - 1);
                saveCounters(l.tab(), forum);
                changed = true;
            } else if (forums::markTopicForResult(*record, code)) {
                redrawRow(l, *place, options);
                changed = true;
            }
        }
        // Lists without a match are not written again.
        if (changed) saveList(l.tab(), forum);
    }
    // The badge and the load-more view are refreshed after all lists are done, when the counters
    // have their final values. Marking a row changes no counter, so it skips this.
    if (leaves) {
        updateBadge();
        updateLoadMoreView(shown_);
    }
    postReload();
    checkEmptyLabel();
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

// ---- a forum group's topics ------------------------------------------------------------

void ZBLatestTopicsController::bindModeration() { bindTopicModeration(*this, moderation_, observations_); }

// Opens the sheet for a row of the group. The row is checked against the records, since a tap may
// carry an index that no longer exists.
void ZBLatestTopicsController::presentModerationSheet(int row) {
    if (row < 0 || size_t(row) >= posts().size() || !moderation_) return;
    const core::Value& topic = posts()[size_t(row)];
    const std::string topicID = records::TopicRecord(topic).topicID();
    moderationTopicIndex_ = row;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = forums::makeTopicModerationSheet(
        topic, {.screen = weak,
                .moderation = moderation_,
                .currentRecord = [weak, topicID]() -> std::optional<core::Value> {
                    // The row is looked up again by ID because it can move: if the topic was at
                    // row 3 and row 1 has since been removed, it is now at row 2.
                    auto s = std::dynamic_pointer_cast<ZBLatestTopicsController>(weak.lock());
                    const std::optional<size_t> at = s ? s->rowOfTopic(topicID) : std::nullopt;
                    if (!at) return std::nullopt;
                    return s->posts()[*at];
                }});
    showSheet(std::move(sheet), kModerationSheetTag);
}

// Linear search by topic ID, giving the first match, or nullopt when the group doesn't hold the
// topic.
std::optional<size_t> ZBLatestTopicsController::rowOfTopic(const std::string& topicID) const {
    for (size_t i = 0; i < posts().size(); ++i)
        if (records::TopicRecord(posts()[i]).topicID() == topicID) return i;
    return std::nullopt;
}

// Applies a result to the group's records and built cells, which share one index: row i shows
// posts()[i]. A removal must therefore take the same index out of both.
void ZBLatestTopicsController::reprepareTableData(int code, const std::string& key) {
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    const forums::TopicCellOptions options = rowOptions();
    auto redraw = [&](size_t i) {
        // Before the rows are built there is no cell to replace. The changed record is enough
        // then, as PrepareCells builds from it later.
        if (topics().loader.rowsBuilt()) topics().loader.replaceRow(i, forums::makeTopicCell(posts()[i], options));
    };
    if (code == forums::kAuthorBanned) {
        for (size_t i = 0; i < posts().size(); ++i) {
            // This list matches the topic's author, while the Latest lists match the author of the
            // post, for which their sheet sets banPostAuthor.
            if (!namesMember(posts()[i], "topic_author_name", key)) continue;
            posts().at(i)->set("is_ban", core::Value("1"));
            redraw(i);
        }
    } else if (const std::optional<size_t> at = rowOfTopic(key)) {
        // A removed topic leaves on any forum, for instance when it was reported gone from
        // elsewhere. A deleted one leaves only where the forum drops deleted topics; otherwise it
        // is marked.
        const bool leaves =
            code == forums::kTopicRemoved || (code == forums::kTopicDeleted && deletedTopicsLeave(this->forum().url));
        if (leaves) {
            posts().removeAt(*at);
            topics().loader.removeRow(*at);
        } else if (forums::markTopicForResult(*posts().at(*at), code)) {
            redraw(*at);
        }
    }
    postReload();
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

// ---- the Favorites topics -----------------------------------------------------------------

void ZBSubscribedController::bindModeration() { bindTopicModeration(*this, moderation_, observations_); }

// Takes an ID and reads the record from the list at once, so the sheet starts from current data.
// An unknown ID opens nothing.
void ZBSubscribedController::moderateTopicWithInfo(const std::string& topicID) {
    const auto place = findTopic(groups(), topicID);
    if (!place || !moderation_) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sheet = forums::makeTopicModerationSheet(
        *topicAt(groups(), *place),
        {.screen = weak,
         .moderation = moderation_,
         .banPostAuthor = true,
         .currentRecord = [weak, topicID]() -> std::optional<core::Value> {
             auto s = std::dynamic_pointer_cast<ZBSubscribedController>(weak.lock());
             if (!s) return std::nullopt;
             const auto at = findTopic(s->groups(), topicID);
             if (!at) return std::nullopt;
             return *topicAt(s->groups(), *at);
         }});
    showSheet(std::move(sheet), forums::kTopicModerationSheetTag);
}

// Unlike the other two screens, a deleted topic is dropped here whatever the forum system is, and
// a ban reloads the content instead of marking rows.
void ZBSubscribedController::reprepareTableData(int code, const std::string& key) {
    if (code == forums::kAuthorBanned) {
        // The banned member's topics may be anywhere in the list.
        refreshContent();
        return;
    }
    // Comes before the lookup, so a sticky change counts even if the topic is not among the
    // Favorites.
    if (code == forums::kTopicStuck || code == forums::kTopicUnstuck) {
        moderation::markStickiesChanged();
    }
    const auto place = findTopic(groups(), key);
    if (!place) {
        postReload();
        return;
    }
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    if (code == forums::kTopicDeleted || code == forums::kTopicRemoved) {
        dropTopicAt(*place);
    } else {
        core::Value* record = topicAt(groups(), *place);
        if (forums::markTopicForResult(*record, code)) {
            // Without a built row the record alone is changed and saved.
            if (auto* cell = topics().sectionRow(place->section, place->row)) *cell = topicRow(*record);
            saveTopics(ForumRef::of(this->forum().url));
        }
        postReload();
    }
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

}  // namespace latest
