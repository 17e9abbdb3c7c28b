// The "Messages" tab of a forum: the Inbox and the Sent Items, each a table of
// message headers fetched 20 at a time with get_box (the box ids come from
// get_box_info once and are kept per forum), kept in the cache store and
// shown from it first. A row opens the message viewer; a swipe (or Edit)
// deletes the message with delete_message; the compose button opens the
// message composer. The inbox's unread count is the tab's badge, the title's
// "Messages (n)" and the forum-info entry the shell reads.
//
// A load runs on the worker road with the forum bound when it begins; its
// answer is applied on the main thread while the screen lives. A page is
// appended only when it starts where the held records end: a box that
// starts over (a pull, a force-refresh mark gone) replaces its records.
//
// Main thread only.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lists/KeyedListScreen.h"
#include "messages/ZBMPRules.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"


class ZBIconLoader;
namespace gfx {
class Font;
}
namespace ui {
class Label;
}  // namespace ui

namespace messages {

// A label of a message row or header in the row colours (clear, white while
// highlighted), added to `into`.
std::shared_ptr<ui::Label> addMessageLabel(ui::View& into, const std::string& text, const ui::Rect& frame,
                                           const gfx::Font& font, gfx::Color color, int tag);
// The time a record shows: its time_string, else its date under `dateKey`
// in the list format.
std::string messageTime(const core::Value& record, const char* dateKey);

// How message header rows are drawn.
struct MessageRowOptions {
    Box box = Box::Inbox;
    double width = 320;
    bool discuz = false;  // no subject line
    std::weak_ptr<ZBIconLoader> iconLoader;
};
// One message header row: its views are made from the record when the row
// is shown (or looked into), and let go when it is far from the screen.
std::shared_ptr<ui::TableViewCell> makeMessageCell(const core::Value& record, const MessageRowOptions& options);

class ZBPMsController : public lists::KeyedListScreen<Box>, public KXTabDelegate, public shell::RefreshableScreen {
public:
    static constexpr int kInboxTableTag = 9104;
    static constexpr int kSentTableTag = 9105;
    static constexpr int kEmptyLabelTag = 1002;
    static constexpr int kStateIconTag = 6;
    static constexpr double kRowHeight = 85;
    static constexpr double kDiscuzRowHeight = 80;

    static std::shared_ptr<ZBPMsController> create();
    ZBPMsController();
    ~ZBPMsController() override;

    // ---- state ----
    bool cellsPrepared(Box b) const { return list(b).loader.rowsBuilt(); }
    const core::Value& records(Box b) const { return list(b).loader.records(); }
    int64_t loadedCount(Box b) const { return int64_t(list(b).loader.count()); }
    int64_t totalCount(Box b) const { return list(b).loader.total(); }
    int64_t inboxUnreadCount() const { return inboxUnread_; }
    bool canPmLoadMore() const { return canPmLoadMore_; }
    int64_t selectedPMIndex() const { return selectedPMIndex_; }
    shell::EGORefreshTableBottomView* loadMoreView(Box b) const { return list(b).footer.get(); }
    // Whether the account may send messages (stored credentials and the right).
    bool canSendPM() const;

    // ---- operations ----
    void resetLoadedFlags() override;
    // The shown box from its first page.
    void refreshContent() override;
    // The shown box's next page, when there is one.
    bool loadMore();
    // Opens the message of `row` in the shown box (as a tap does).
    void openRow(int row);
    // Deletes the message of `row` in the shown box (as a swipe does).
    void deleteRow(int row);
    void compose();
    void editTable();

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // ---- tabs ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

protected:
    void listReloaded(ListTab& list) override;
    int sectionCount(ListTab& b) override;
    double headerHeight(ListTab& b, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& b, int section) override;
    void rowTapped(ListTab& b, const ui::IndexPath& indexPath) override;
    std::optional<std::string> swipeTitle(ListTab&, const ui::IndexPath&) override;
    void swiped(ListTab& b, const ui::IndexPath& indexPath) override;
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& b) override;
    bool mayLoadMore(ListTab& b) override;
    void loadMoreOfShown() override { (void)loadMore(); }
    void listLaidOut(ListTab& b) override;
    void listsLaidOut() override { setBadgeAndTitle(); }

private:
    struct PageAnswer {
        core::Result<core::Value> answer;
        std::optional<core::Error> infoError;  // get_box_info failed
    };


    void startLoad(Box b, bool fromStart);
    void pageArrived(Box b, const ForumRef& forum, int64_t start, PageAnswer answer);
    void restoreFromCache();
    void buildRestoredRows();
    void PrepareCells(Box b);
    void saveList(Box b, const ForumRef& forum) const;
    void saveCount(const char* key, int64_t value, const ForumRef& forum) const;
    void updateUnread(const ForumRef& forum);
    void setBadgeAndTitle();
    void checkEmpty();
    void updateLoadMoreView(Box b);
    void showBox(Box b);
    void setRightButton();
    void resetLeftBarbutton();
    void setBarButtonsEnabled(bool enabled);
    void deleteFinished(core::Result<core::Value> answer);
    std::optional<core::Value> boxID(Box b) const;
    std::string loadingText(Box b) const;

    int selectedTabIndex_ = 0;
    int64_t selectedPMIndex_ = -1;
    int64_t inboxUnread_ = 0;
    bool canPmLoadMore_ = false;
    bool discuz_ = false;
    bool initialized_ = false;
};

}  // namespace messages
