// The topics of one forum group of the Latest screen (its lists shown by
// forum): the group's topic rows under a "Topics" header, with the forum's
// name as title. It fetches nothing; reading a topic here or elsewhere
// ("MarkReadTopic") marks its row read, or removes it when the user asked
// for that. A row's detail button opens the topic lists' moderation sheet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Value.h"
#include "lists/ListScreenFrame.h"

namespace moderation {
class ZBModeration;
}

namespace latest {

class ZBLatestTopicsController : public lists::ListScreenFrame {
public:
    static constexpr int kTableTag = 9114;
    static constexpr int kEmptyLabelTag = 9962;
    static constexpr int kModerationSheetTag = 9318;

    // `group`: a forum group { forum_name, forum_topics }.
    static std::shared_ptr<ZBLatestTopicsController> create(const core::Value& group);
    explicit ZBLatestTopicsController(const core::Value& group);
    ~ZBLatestTopicsController() override;

    const std::string& strTitle() const { return strTitle_; }
    bool hasHiddenTabbars() const { return hasHiddenTabbars_; }
    void setHasHiddenTabbars(bool hidden) { hasHiddenTabbars_ = hidden; }
    const core::Value& arrayPosts() const { return topics().loader.records(); }
    const std::vector<std::shared_ptr<ui::TableViewCell>>& normalCellArray() const { return topics().loader.rows(); }
    bool normalCellPrepared() const { return topics().loader.rowsBuilt(); }
    int moderationTopicIndex() const { return moderationTopicIndex_; }
    shell::ZBTableView* table() const { return topics().table.get(); }

    // Builds the rows (main thread).
    void PrepareCells();
    void MarkReadTopic(int64_t topicID);
    void openRow(int row);

    // ---- moderation ----
    const std::shared_ptr<moderation::ZBModeration>& moderation() const { return moderation_; }
    // The topic lists' moderation sheet for the row's topic; the row becomes
    // the moderated row. Its entries act on the topic wherever the list holds
    // it by then.
    void presentModerationSheet(int row);
    ui::ActionSheet* moderationSheet() const { return sheet_.get(); }
    // A result the forum accepted for one of this screen's actions: the topic
    // it names (a ban: every topic the member started) changes or leaves the
    // list. Main thread.
    void reprepareTableData(int code, const std::string& key);

    ui::Rect tablesFrame() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    void reloadShownTable() override;
    int sectionCount(ListTab& list) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override { openRow(indexPath.row); }
    void detailTapped(ListTab&, const ui::IndexPath& indexPath) override { presentModerationSheet(indexPath.row); }
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;

private:
    ListTab& topics() { return *listTab(0); }
    const ListTab& topics() const { return *listTab(0); }
    core::Value& posts() { return topics().loader.records(); }
    const core::Value& posts() const { return topics().loader.records(); }
    void observe();
    // The screen's own moderation, the accepted results of its actions
    // applied to the rows.
    void bindModeration();
    void checkEmptyLabel();
    forums::TopicCellOptions rowOptions() const;
    std::optional<size_t> rowOfTopic(const std::string& topicID) const;

    bool needPrepareCells_ = true;
    bool isLoginStatus_ = false;
    bool isLoaded_ = true;
    bool hasHiddenTabbars_ = false;
    bool emptiedByReading_ = false;
    int moderationTopicIndex_ = 0;
    std::string openedTopicID_;  // the topic opened last
    std::string strTitle_;
    std::shared_ptr<moderation::ZBModeration> moderation_;
};

}  // namespace latest
