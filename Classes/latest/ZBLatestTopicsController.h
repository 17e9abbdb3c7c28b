// The topics of one forum group of the Latest screen (its lists shown by
// forum): the group's topic rows under a "Topics" header, with the forum's
// name as title. It fetches nothing; reading a topic here or elsewhere
// ("MarkReadTopic") marks its row read, or removes it when the user asked
// for that.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "latest/ListScreenFrame.h"

namespace ui {
class TableViewCell;
}

namespace latest {

class ZBLatestTopicsController : public ListScreenFrame {
public:
    static constexpr int kTableTag = 9114;
    static constexpr int kEmptyLabelTag = 9962;

    // `group`: a forum group { forum_name, forum_topics }.
    static std::shared_ptr<ZBLatestTopicsController> create(const core::Value& group);
    explicit ZBLatestTopicsController(const core::Value& group);
    ~ZBLatestTopicsController() override;

    const std::string& strTitle() const { return strTitle_; }
    bool hasHiddenTabbars() const { return hasHiddenTabbars_; }
    void setHasHiddenTabbars(bool hidden) { hasHiddenTabbars_ = hidden; }
    const core::Value& arrayPosts() const { return arrayPosts_; }
    const std::vector<std::shared_ptr<ui::TableViewCell>>& normalCellArray() const { return cells_; }
    bool normalCellPrepared() const { return cellsPrepared_; }
    int moderationTopicIndex() const { return moderationTopicIndex_; }
    shell::ZBTableView* table() const { return table_.get(); }

    // Builds the rows (main thread).
    void PrepareCells();
    void MarkReadTopic(int64_t topicID);
    void openRow(int row);

    ui::Rect tablesFrame() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    void reloadShownTable() override;
    std::vector<shell::ZBTableView*> frameTables() const override;
    void layoutForOrientation() override;

private:
    void observe();
    void checkEmptyLabel();

    core::Value arrayPosts_ = core::Value::array();
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    bool cellsPrepared_ = false;
    bool needPrepareCells_ = true;
    bool isLoginStatus_ = false;
    bool isLoaded_ = true;
    bool hasHiddenTabbars_ = false;
    bool emptiedByReading_ = false;
    int moderationTopicIndex_ = 0;
    std::string strTitle_;
    std::shared_ptr<shell::ZBTableView> table_;
};

}  // namespace latest
