// The People tab: who is online in the forum now. A "Me" section with the
// signed-in user's own row, then the members with their avatars, names and
// what each is doing, under a header with the numbers of members and guests.
// Pages of 20 when the forum pages its list (pull up for the next), pull
// down to load again. A row opens the member's profile; the names, posts and
// topics in a member's activity text open that member, post or topic.
//
// The load runs on a worker with values only; the list, its rows and the own
// record change on the main thread, when the answer is applied.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lists/ListScreenFrame.h"
#include "members/MemberAvatars.h"
#include "members/OnlineList.h"
#include "toolkit/loading/KXNavigator.h"


namespace members {

// A row of the list for a record: avatar (through `avatars`, by the record's
// address or, with `avatarScript`, its user id), shown name and activity
// markup; an empty `activity` makes the "Me" row (the record's own text).
// Its views are made when the row is shown. Main thread.
std::shared_ptr<ui::TableViewCell> makeOnlineRow(const core::Value& record, const std::string& activity, double width,
                                                 const std::shared_ptr<MemberAvatars>& avatars, bool avatarScript);

class ZBOnlieController : public lists::ListScreenFrame {
public:
    static constexpr int kTableTag = 9140;
    static constexpr int kAvatarTag = 1;
    static constexpr int kNameTag = 2;
    static constexpr int kActivityTag = 3;
    static constexpr double kRowHeight = 66;
    static constexpr double kHeaderHeight = 20;

    // `fetch`: how avatars are fetched (empty: from the network).
    static std::shared_ptr<ZBOnlieController> create(MemberAvatars::Fetch fetch = {});
    explicit ZBOnlieController(MemberAvatars::Fetch fetch = {});
    ~ZBOnlieController() override;

    const OnlineList& onlineList() const { return list_; }
    bool isLoaded() const { return isLoaded_; }
    bool isLoading() const { return loading_.load(); }
    bool canOnlinePagination() const { return paging_; }
    shell::ZBTableView* table() const { return people().table.get(); }
    shell::EGORefreshTableBottomView* loadMoreView() const { return people().footer.get(); }
    MemberAvatars& avatars() const { return *avatars_.road(); }
    size_t keptCellCount() const { return cells_.size(); }
    // The section of the members (-1: none shown).
    int membersSection() const;

    // Loads page 1 again.
    void refreshContent();
    // Clears the loaded mark: the next showing loads again.
    void resetLoadedFlags() { isLoaded_ = false; }
    // Loads the next page when the forum pages and the last page was full.
    bool loadMore();
    // What a tap on the row does (the "Me" row is section 0 when shown).
    void openRow(int section, int row);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The links of the activity texts (the navigator's delegate while shown).
    void openTopicLink(const std::string& topicID);
    void openPostLink(const std::string& postID);
    void openMemberLink(const std::string& userName);
    void openWebLink(const std::string& address, bool longPress);

protected:
    void reloadShownTable() override;
    // "Me" (when known), then the members.
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override { openRow(indexPath.section, indexPath.row); }
    bool pullsNow(ListTab&) override { return !loading_.load(); }
    std::optional<shell::PullGesture::LoadMore> pullMore(ListTab& list) override;
    bool mayLoadMore(ListTab&) override { return paging_ && list_.canLoadMore; }
    void loadMoreOfShown() override { (void)loadMore(); }
    void pulledDown() override { refreshContent(); }
    void listLaidOut(ListTab&) override { updateLoadMoreView(); }
    void listsLaidOut() override;

private:
    ListTab& people() { return *listTab(0); }
    const ListTab& people() const { return *listTab(0); }
    struct Arrived;
    void startLoad(int64_t page);
    void pageArrived(int64_t page, core::Result<Arrived> answer);
    void updateLoadMoreView();
    void setRefreshButton();
    void openMember(const core::Value& record);

    OnlineList list_;
    // Member rows built so far, by row; dropped when page 1 arrives.
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    std::atomic<bool> loading_{false};
    bool isLoaded_ = false;
    bool paging_ = true;
    bool canSeeOnline_ = true;
    bool openLink_ = false;
    std::string forumURL_;
    MemberListAvatars avatars_;
    std::shared_ptr<KXNavigatorDelegate> links_;
};

}  // namespace members
