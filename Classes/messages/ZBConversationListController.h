// ZBConversationListController: the "Convos" tab of a forum whose account
// talks in conversations. One table of the account's conversations, a page of
// "newKLengthKey" records at a time through get_conversations, kept in the
// cache store and shown from there first; the count of conversations with
// unread messages is the tab's badge and the forum's stored unread count.
//
// A row opens the conversation; the compose button opens the message composer
// for a new conversation; a swipe (or the edit button) leaves a conversation
// through delete_conversation. The list and its counts change only once the
// forum has accepted the leave. A later page that fails is asked for again by
// the next pull. Counts are stored as decimal text.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lists/ListScreenFrame.h"
#include "shell/AutoRefresh.h"
#include "lists/ListLoader.h"

namespace ui {
class AlertView;
class Label;
}

namespace messages {

// A label of the conversation screens' rows: clear background, white when
// highlighted, tagged.
std::shared_ptr<ui::Label> conversationLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                             gfx::Color color, int tag);

class ZBConversationListController : public lists::ListScreenFrame, public shell::RefreshableScreen {
public:
    static constexpr int kTableTag = 9149;
    static constexpr int kEmptyLabelTag = 9984;
    static constexpr int kLeaveAlertTag = 1000;
    static constexpr double kRowHeight = 80;
    // Tags inside a row.
    static constexpr int kAvatarTag = 1;
    static constexpr int kSubjectTag = 2;
    static constexpr int kWriterTag = 4;
    static constexpr int kTimeTag = 5;
    static constexpr int kBadgeTag = 7;
    static constexpr int kCountTag = 8;
    static constexpr int kParticipantsTag = 10;

    static std::shared_ptr<ZBConversationListController> create();
    ZBConversationListController();
    ~ZBConversationListController() override;

    // ---- state ----
    const core::Value& conversations() const { return list_.records(); }
    bool isLoaded() const { return list_.isLoaded(); }
    bool isLoading() const { return list_.isLoading(); }
    bool rowsBuilt() const { return list_.rowsBuilt(); }
    int64_t pageCounter() const { return list_.page(); }
    int64_t unreadConvosNumber() const { return unread_; }
    int64_t totalConversations() const;
    shell::ZBTableView* table() const { return tab_.table.get(); }
    ui::AlertView* shownAlert() const { return alert_.get(); }

    // ---- loading ----
    // The first page again, replacing the list (the pull, the shell's refresh).
    void refreshContent() override;
    // Before the shell's refresh: the list counts as not loaded.
    void resetLoadedFlags() override;
    // The next page (the footer's pull): false when none is left or a load runs.
    bool loadMore();

    // ---- actions ----
    void composeConversation();
    void openRow(int row);
    // Leaves the conversation of `row` (the future-messages question first on
    // forums that ask it).
    void leaveRow(int row);
    void deleteConversationWithOption(const std::string& conversationID, int64_t option);

    // ---- screen ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

protected:
    void reloadShownTable() override;

    // The one list: a section of conversation rows under its count; a tap
    // opens the conversation, a swipe leaves it; a pull past the end asks
    // for the next page.
    int sectionCount(ListTab&) override { return 1; }
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override { openRow(indexPath.row); }
    std::optional<std::string> swipeTitle(ListTab&, const ui::IndexPath&) override;
    void swiped(ListTab&, const ui::IndexPath& indexPath) override { leaveRow(indexPath.row); }
    bool pullsNow(ListTab&) override { return !list_.isLoading(); }
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab&) override;
    bool mayLoadMore(ListTab&) override;
    void loadMoreOfShown() override { (void)loadMore(); }
    // The rows built again for the width, the footer and the title.
    void listLaidOut(ListTab&) override;

private:
    void observe();
    void restoreFromCache();
    void startLoad();
    void pageArrived(const ForumRef& forum, int64_t askedCounter, core::Result<core::Value> answer);
    void leaveAnswered(const std::string& conversationID, core::Result<core::Value> answer);
    void conversationLeftElsewhere();
    void buildRows();
    // The rows of the given conversations.
    lists::ListLoader::Rows conversationRows(const core::Value& records) const;
    void setBadge();
    void storeUnread();
    void storeList();
    void setBarButtonsEnabled(bool enabled);
    void updateLoadMoreView();
    void checkEmptyLabel();

    ListTab& tab_;
    lists::ListLoader& list_;
    int64_t unread_ = 0;
    bool needPrepareCells_ = false;
    std::set<std::string> leaving_;
    std::shared_ptr<ui::AlertView> alert_;
};

}  // namespace messages
