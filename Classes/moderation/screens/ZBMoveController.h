// The forum picker: every forum of the current forum site that takes topics
// (categories left out, children before their parent, sorted by name without
// regard to case), in letter sections with an A-Z index and a search bar,
// each row with the forum's icon and the name of the forum it sits in. Three
// kinds, by the move type it is made with:
//
//   0  move a topic: a pick asks "Move to "<forum>"?"; "Yes" closes the
//      picker and moves the topic through the screen's ZBModeration.
//   1  move a post into a new topic: a pick asks the new topic's title
//      (preset with the topic's); "OK" with a title closes the picker and
//      moves the post. Without a title nothing is sent and the picker stays.
//   2  the forum filter of an advanced search: a pick hands the forum's id
//      (as the forum sent it) and name to the search form that opened the
//      picker and closes it; "Reset" hands none.
//
// The item's own forum is not offered. The forums come from the forum tree
// records the forum index keeps in the cache store (cells/ForumTree.h); when
// there are none they are asked from the forum (get_forum) on the worker
// road, which builds the lists apart and writes the records for both screens.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cells/ForumTree.h"
#include "core/Text.h"
#include "core/Value.h"
#include "lists/ListRotation.h"
#include "lists/ListLoader.h"
#include "moderation/ModerationDialogs.h"
#include "shell/Screens.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

namespace ui {
class AlertView;
}
class ZBIconLoader;

namespace moderation {

class ZBModeration;

class ZBMoveController : public lists::rotation::TurningScreen,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::SearchBarDelegate {
public:
    static constexpr int kSearchBarTag = 9119;
    static constexpr int kParentLabelTag = 3;
    enum MoveType { kMoveTopic = 0, kMovePost = 1, kSearchFilter = 2 };

    static std::shared_ptr<ZBMoveController> initWithMoveType(int moveType);
    explicit ZBMoveController(int moveType);
    ~ZBMoveController() override;

    int moveType() const { return moveType_; }
    // The topic (0) or post (1) to move.
    void setItemID(std::string id) { itemID_ = std::move(id); }
    // 0: the topic's title (the title line); 1: the preset of the title prompt.
    void setItemTitle(std::string title) { itemTitle_ = std::move(title); }
    // 1: the post's author (the title line).
    void setItemContent(std::string content) { itemContent_ = std::move(content); }
    // The forum the item is in now: not offered.
    void setItemForumID(std::string forumID) { itemForumID_ = std::move(forumID); }
    void setModeration(std::shared_ptr<ZBModeration> moderation) { moderation_ = std::move(moderation); }
    // 2: what takes the pick (see MovePickerArgs::filterPicked).
    void setFilterPicked(std::function<void(std::optional<PickedForum>)> picked) { filterPicked_ = std::move(picked); }
    const std::string& itemID() const { return itemID_; }
    const std::string& itemForumID() const { return itemForumID_; }

    // The pickable forums shown, without the item's forum: light entries
    // (name, id, the forum each sits in), a row's other fields read from
    // the entry's node when the row is made.
    const std::vector<forums::ForumEntry>& forums() const { return shown_.entries; }
    bool isLoaded() const { return load_.isLoaded(); }
    bool isLoading() const { return load_.isLoading(); }
    ui::TableView* table() const { return table_.get(); }
    // The question open after a pick ("Move to", the refused title), if any.
    ui::AlertView* confirmAlert() const { return alert_.get(); }
    // The text of the title line.
    std::string titleText() const;

    // Shows the lists (as kept in the cache or built from a download) without
    // the item's forum; the search text typed stays applied.
    void showForumLists(const forums::ForumLists& lists);
    void showForumNameList(forums::ForumNameList list);

    // The sections: each initial (upper case; "#" for a forum without a
    // name) with its number of forums, in list order.
    std::vector<std::pair<std::string, int>> sections() const;
    // The position in forums() of a row of the table (of the search
    // results while a search text is typed); -1 outside.
    int flatIndex(const ui::IndexPath& indexPath) const;
    // Narrows the list to the forums whose name holds the text, without
    // regard to case, in list order (an empty text shows every forum).
    void setSearchText(const std::string& text);
    bool isSearching() const { return searching_; }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    // Picks the forum at that position of forums() (asks first for 0 and 1).
    void pickRow(int row);
    // "Cancel": closes and leaves the search filter as it is.
    void cancelMove();
    // "Reset" (search filter): hands no forum and closes.
    void resetAction();

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- rotation and layout ----
    bool isPortrait() const { return isPortrait_; }
    // Lays the picker out for the process-wide orientation (and a new window
    // size): the search bar, the title line, the rows.
    void UpdateLandScapeMode() override;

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
    // Runs get_forum on the worker road unless a load runs already.
    void getForumsInAnotherThread();
    void fetchFinished(const std::optional<core::Error>& error, std::optional<forums::ForumNameList> built);
    void askTitleThenMove(const std::string& forumID);
    void confirmMove(const std::string& forumID, const std::string& name);
    void showAlert(std::shared_ptr<ui::AlertView> alert);
    void deselectCell();
    void close(std::function<void()> then);
    void setCancelButton();

    int moveType_;
    std::string itemID_;
    std::string itemTitle_;
    std::string itemContent_;
    std::string itemForumID_;
    std::shared_ptr<ZBModeration> moderation_;
    std::function<void(std::optional<PickedForum>)> filterPicked_;
    forums::ForumNameList shown_;
    bool searching_ = false;
    std::vector<size_t> results_;  // positions in shown_ of the search results
    // The shown names folded for the search, made at the first search over
    // a list (empty until then).
    std::vector<core::text::FoldedText> foldedNames_;
    std::string searchText_;
    lists::ListLoader load_;
    bool isPortrait_ = true;
    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::AlertView> alert_;
};

}  // namespace moderation
