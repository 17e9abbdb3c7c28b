/*
 * Places a section of child-forum rows above the topics in the Topics table. The list hooks handle
 * that section themselves and pass topics and the other tabs on to ZBTopicsController. A tap
 * stores the row in selectedIdx_ and opens the forum; a later subscription notice uses that index
 * to find the node in subForumArray_, changes its mark and reloads the table, which draws the row
 * from the node again. Screens should be made through initWithContentArrayTitle(), since the
 * constructor does not register the observers for those notices.
 */
#include "forums/ZBSubForumsController.h"

#include <functional>

#include "content/ZBIconLoader.h"
#include "core/MainQueue.h"
#include "cells/ForumRows.h"
#include "shell/ForumPush.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "shell/ScreenOnMain.h"

namespace forums {

// Observing waits until make_shared has returned: weak_from_this() is still empty inside the
// constructor, and observers registered there could never reach the screen.
std::shared_ptr<ZBSubForumsController> ZBSubForumsController::initWithContentArrayTitle(const core::Value& contentArray,
                                                                                        const std::string& title,
                                                                                        const core::Value& node) {
    auto screen = std::make_shared<ZBSubForumsController>(contentArray, title, node);
    screen->observe();
    screen->observeSubForums();
    return screen;
}

// Content that is not an array becomes an empty one, so the rest of the class can take its size
// and index it without checking its kind.
ZBSubForumsController::ZBSubForumsController(const core::Value& contentArray, const std::string& title,
                                             const core::Value& node)
    : ZBTopicsController("ZBSubForumsController", shell::ForumNodeArgs::fromValue(node), title),
      subForumArray_(contentArray.isArray() ? contentArray : core::Value::array()) {}

ZBSubForumsController::~ZBSubForumsController() = default;

void ZBSubForumsController::observeSubForums() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const bool subscribed : {true, false}) {
        subForumObservations_.push_back(center.addObserver(
            subscribed ? "subscribeForum" : "unsubscribeForum", nullptr,
            [weak, subscribed](const core::Notification& n) {
                // Both values are taken out of the notification because the work handed on may run
                // after it is gone. The sender is kept as a bare address, which is compared and
                // never followed.
                const void* sender = n.object;
                const core::Value info = n.userInfo;
                shell::onMainWhileAlive<ZBSubForumsController>(weak, [sender, info, subscribed](ZBSubForumsController& s) {
                    if (subscribed)
                        s.SubscribeForumWithInfo(sender, info);
                    else
                        s.UnsubscribeForumWithInfo(sender, info);
                });
            }));
    }
}

// ---- subscription marks -------------------------------------------------------------

void ZBSubForumsController::SubscribeForumWithInfo(const void* sender, const core::Value& info) {
    (void)info;
    setSubForumSubscribed(sender, true);
}

void ZBSubForumsController::UnsubscribeForumWithInfo(const void* sender, const core::Value& info) {
    // This case comes before any look at the sender, since it concerns all the rows and not just
    // the one last opened. Entries that are not dictionaries are passed over.
    if (info["type"].stringValue() == "unsubscribe_all_forum") {
        for (size_t i = 0; i < subForumArray_.size(); ++i)
            if (core::Value* node = subForumArray_.at(i); node && node->isDict())
                node->set("is_subscribed", core::Value(false));
        reloadNormalTopicsTableOnMain();
        return;
    }
    setSubForumSubscribed(sender, false);
}

void ZBSubForumsController::setSubForumSubscribed(const void* sender, bool subscribed) {
    // The screen that changed reports to the one below it: only then is the
    // change about the row opened from here (another sub-forum page further
    // up or down the stack has rows of its own).
    if (sender != static_cast<const ui::ViewController*>(this)) return;
    // Before the first tap there is no index, and a report then changes nothing.
    if (!selectedIdx_ || selectedIdx_->section != kSubForumSection) return;
    const size_t row = size_t(selectedIdx_->row);
    // A negative row turns into a huge number in the cast above, so the sign is tested on the
    // original value before the index is used.
    if (selectedIdx_->row < 0 || row >= subForumArray_.size()) return;
    core::Value* node = subForumArray_.at(row);
    if (!node || !node->isDict()) return;
    node->set("is_subscribed", core::Value(subscribed));
    reloadNormalTopicsTableOnMain();
}

// Does not switch threads itself: the notices reach it through onMainWhileAlive(), and other
// callers must already be on the main thread.
void ZBSubForumsController::reloadNormalTopicsTableOnMain() {
    if (shell::ZBTableView* t = table(TopicList::Normal)) t->reloadData();
}

// ---- tables -----------------------------------------------------------------------------

bool ZBSubForumsController::isForumRow(const ListTab& list, const ui::IndexPath& indexPath) {
    // Both tests are needed, because the other lists keep their topics in section 0, the same
    // number as kSubForumSection.
    return listOf(list) == TopicList::Normal && indexPath.section == kSubForumSection;
}

int ZBSubForumsController::topicSection(TopicList which) const {
    return which == TopicList::Normal ? kTopicsSection : 0;
}

// Children alone keep the Topics tab from counting as empty: 3 children and no topics is not an
// empty tab, while the other tabs go by their topics only.
bool ZBSubForumsController::isTabEmpty(TopicList which) const {
    return ZBTopicsController::isTabEmpty(which) && (which != TopicList::Normal || subForumArray_.empty());
}

int ZBSubForumsController::sectionCount(ListTab& list) {
    return listOf(list) == TopicList::Normal ? 2 : ZBTopicsController::sectionCount(list);
}

int ZBSubForumsController::rowCount(ListTab& list, int section) {
    if (listOf(list) != TopicList::Normal) return ZBTopicsController::rowCount(list, section);
    const int topics = topicRowCount(list);
    // The sum covers both sections whichever one is being asked about, so with 3 children and no
    // topics it is 3, not 0.
    showSections(*list.table, topics + int(subForumArray_.size()));
    if (section == kSubForumSection) return int(subForumArray_.size());
    return section == kTopicsSection ? topics : 0;
}

// A topic's index is moved back to section 0 for the topic list: section 1, row 4 here is section
// 0, row 4 there. Passing it on unchanged would name a section that list does not expect for its
// rows.
std::shared_ptr<ui::TableViewCell> ZBSubForumsController::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    // The topics of the second section are the loader's rows.
    if (!isForumRow(list, indexPath)) return ZBTopicsController::rowAt(list, ui::IndexPath{0, indexPath.row});
    // A row outside the list gets a blank cell, so the array is not read past its end.
    if (indexPath.row < 0 || size_t(indexPath.row) >= subForumArray_.size())
        return std::make_shared<ui::TableViewCell>();
    // Built anew each time: the row follows its node's subscription mark.
    ForumRowOptions options;
    options.width = list.table->bounds().size.width;
    // The screen's one icon loader: the children's icons beside the avatars.
    options.iconLoader = iconLoader();
    auto cell = makeForumRow(subForumArray_[size_t(indexPath.row)], options);
    cell->setBackgroundColor(shell::forumRowStyle().clear);
    return cell;
}

double ZBSubForumsController::rowHeight(ListTab& list, const ui::IndexPath& indexPath) {
    if (isForumRow(list, indexPath)) return kForumRowHeight;
    return ZBTopicsController::rowHeight(list, indexPath);
}

std::shared_ptr<ui::View> ZBSubForumsController::headerView(ListTab& list, int section) {
    if (listOf(list) == TopicList::Normal && section == kSubForumSection)
        return makeSectionHeader(sectionTitle(), list.table->bounds().size.width);
    return ZBTopicsController::headerView(list, section);
}

void ZBSubForumsController::rowTapped(ListTab& list, const ui::IndexPath& indexPath) {
    if (!isForumRow(list, indexPath)) {
        ZBTopicsController::rowTapped(list, indexPath);
        return;
    }
    if (indexPath.row < 0 || size_t(indexPath.row) >= subForumArray_.size()) return;
    // Stored before the push, so that a change reported by the opened forum finds its row. Topic
    // taps leave it alone, and it keeps naming the last forum opened.
    selectedIdx_ = indexPath;
    const core::Value node = subForumArray_[size_t(indexPath.row)];
    shell::pushForumViewControllerWithDict(*this, node);
}

std::optional<std::string> ZBSubForumsController::swipeTitle(ListTab& list, const ui::IndexPath& indexPath) {
    if (isForumRow(list, indexPath)) return std::nullopt;
    return ZBTopicsController::swipeTitle(list, indexPath);
}

// Forum rows are left out here as in swipeTitle(); the two must agree on which rows can be swiped.
void ZBSubForumsController::swiped(ListTab& list, const ui::IndexPath& indexPath) {
    if (!isForumRow(list, indexPath)) ZBTopicsController::swiped(list, indexPath);
}

}  // namespace forums
