// The forum picker of a topic move: every forum of the current forum site
// that takes topics (categories left out, children before their parent,
// sorted by name without regard to case), each with the name of the forum it
// sits in. The topic's own forum is not offered. A pick asks
// "Move to "<forum>"?"; "Yes" closes the picker and moves the topic through
// the screen's ZBModeration, whose result names that screen.
//
// The forums come from the forum tree the forum index keeps in the cache
// store; when there is none yet they are asked from the forum (get_forum).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "shell/Screens.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

namespace ui {
class AlertView;
}

namespace moderation {

class ZBModeration;

class ZBMoveController : public shell::NamedScreen,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::SearchBarDelegate {
public:
    static constexpr int kSearchBarTag = 9119;

    // 0: move a topic (the only type built so far).
    static std::shared_ptr<ZBMoveController> initWithMoveType(int moveType);
    explicit ZBMoveController(int moveType);
    ~ZBMoveController() override;

    void setItemID(std::string id) { itemID_ = std::move(id); }
    void setItemTitle(std::string title) { itemTitle_ = std::move(title); }
    void setItemForumID(std::string forumID) { itemForumID_ = std::move(forumID); }
    void setModeration(std::shared_ptr<ZBModeration> moderation) { moderation_ = std::move(moderation); }
    const std::string& itemID() const { return itemID_; }
    const std::string& itemForumID() const { return itemForumID_; }

    // The pickable forums shown: flat entries {forum_id, forum_name (text),
    // parent_id, ...}, without the item's forum.
    const core::Value& forums() const { return shown_; }
    bool isLoaded() const { return loaded_; }
    bool isLoading() const { return loading_; }
    ui::TableView* table() const { return table_.get(); }
    // The "Move to" question while it is open.
    ui::AlertView* confirmAlert() const { return alert_.get(); }

    // The flat, sorted list of a get_forum tree, and the names of every node
    // by id (categories included).
    static core::Value flattenForumTree(const core::Value& tree, core::Value* names);

    // The sections: each initial (upper case; "#" for a forum without a
    // name) with its number of forums, in list order.
    const std::vector<std::pair<std::string, int>>& sections() const { return sections_; }
    // The position in forums() of a row of the table (of the search
    // results while a search text is typed).
    int flatIndex(const ui::IndexPath& indexPath) const;
    // Narrows the list to the forums whose name holds the text, without
    // regard to case, in list order (an empty text shows every forum).
    void setSearchText(const std::string& text);
    bool isSearching() const { return searching_; }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    // Picks the forum at that position of forums() (asks first).
    void pickRow(int row);
    void cancelMove();

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& tableView) override;
    int tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string& title,
                                                    int index) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;

private:
    void showTree(const core::Value& tree);
    void loadFromForum();
    // The forum's answer, on the main thread (nothing: the call failed).
    void treeLoaded(const core::Value& tree);
    void close(std::function<void()> then);

    int moveType_;
    std::string itemID_;
    std::string itemTitle_;
    std::string itemForumID_;
    std::shared_ptr<ZBModeration> moderation_;
    core::Value shown_ = core::Value::array();
    core::Value names_ = core::Value::dict();
    std::vector<std::pair<std::string, int>> sections_;
    bool searching_ = false;
    std::vector<int> results_;  // positions in shown_ of the search results
    std::string searchText_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    bool loaded_ = false;
    bool loading_ = false;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::AlertView> alert_;
};

}  // namespace moderation
