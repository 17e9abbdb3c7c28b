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

std::shared_ptr<ZBSubForumsController> ZBSubForumsController::initWithContentArrayTitle(const core::Value& contentArray,
                                                                                        const std::string& title,
                                                                                        const core::Value& node) {
    auto screen = std::make_shared<ZBSubForumsController>(contentArray, title, node);
    screen->observe();
    screen->observeSubForums();
    return screen;
}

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
    if (!selectedIdx_ || selectedIdx_->section != kSubForumSection) return;
    const size_t row = size_t(selectedIdx_->row);
    if (selectedIdx_->row < 0 || row >= subForumArray_.size()) return;
    core::Value* node = subForumArray_.at(row);
    if (!node || !node->isDict()) return;
    node->set("is_subscribed", core::Value(subscribed));
    reloadNormalTopicsTableOnMain();
}

void ZBSubForumsController::reloadNormalTopicsTableOnMain() {
    if (shell::ZBTableView* t = table(TopicList::Normal)) t->reloadData();
}

// ---- tables -----------------------------------------------------------------------------

bool ZBSubForumsController::isTopicsTable(const ui::TableView& tableView) const {
    return tableView.tag() == kNormalTableTag;
}

int ZBSubForumsController::topicSection(TopicList which) const {
    return which == TopicList::Normal ? kTopicsSection : 0;
}

bool ZBSubForumsController::isTabEmpty(TopicList which) const {
    return ZBTopicsController::isTabEmpty(which) && (which != TopicList::Normal || subForumArray_.empty());
}

int ZBSubForumsController::numberOfSectionsInTableView(ui::TableView& tableView) {
    return isTopicsTable(tableView) ? 2 : 1;
}

int ZBSubForumsController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    if (!isTopicsTable(tableView)) return ZBTopicsController::tableViewNumberOfRowsInSection(tableView, section);
    const int topics = cellsPrepared(TopicList::Normal) ? int(cells(TopicList::Normal).size()) : 0;
    tableView.setSeparatorStyle(topics > 0 || !subForumArray_.empty() ? ui::TableViewCellSeparatorStyle::SingleLine
                                                                      : ui::TableViewCellSeparatorStyle::None);
    tableView.setBackgroundColor(shell::listChromeStyle().background);
    if (section == kSubForumSection) return int(subForumArray_.size());
    return section == kTopicsSection ? topics : 0;
}

std::shared_ptr<ui::TableViewCell> ZBSubForumsController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (!isTopicsTable(tableView) || indexPath.section != kSubForumSection)
        return ZBTopicsController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (indexPath.row < 0 || size_t(indexPath.row) >= subForumArray_.size())
        return std::make_shared<ui::TableViewCell>();
    // Built anew each time: the row follows its node's subscription mark.
    ForumRowOptions options;
    options.width = tableView.bounds().size.width;
    // The screen's one icon loader: the children's icons beside the avatars.
    options.iconLoader = iconLoader();
    auto cell = makeForumRow(subForumArray_[size_t(indexPath.row)], options);
    cell->setBackgroundColor(shell::forumRowStyle().clear);
    return cell;
}

double ZBSubForumsController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
    if (isTopicsTable(tableView) && indexPath.section == kSubForumSection) return kForumRowHeight;
    return ZBTopicsController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::View> ZBSubForumsController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                 int section) {
    if (isTopicsTable(tableView) && section == kSubForumSection)
        return makeSectionHeader(sectionTitle(), tableView.bounds().size.width);
    return ZBTopicsController::tableViewViewForHeaderInSection(tableView, section);
}

void ZBSubForumsController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    if (!isTopicsTable(tableView) || indexPath.section != kSubForumSection) {
        ZBTopicsController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    if (indexPath.row < 0 || size_t(indexPath.row) >= subForumArray_.size()) return;
    selectedIdx_ = indexPath;
    const core::Value node = subForumArray_[size_t(indexPath.row)];
    shell::pushForumViewControllerWithDict(*this, node);
}

ui::TableViewCellEditingStyle ZBSubForumsController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Forum rows have no swipe; a topic's is the topic list's.
    if (isTopicsTable(tableView) && indexPath.section == kSubForumSection) return ui::TableViewCellEditingStyle::None;
    return ZBTopicsController::tableViewEditingStyleForRowAtIndexPath(tableView, indexPath);
}

void ZBSubForumsController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                         ui::TableViewCellEditingStyle style,
                                                                         const ui::IndexPath& indexPath) {
    if (isTopicsTable(tableView) && indexPath.section == kSubForumSection) return;
    ZBTopicsController::tableViewCommitEditingStyleForRowAtIndexPath(tableView, style, indexPath);
}

}  // namespace forums
