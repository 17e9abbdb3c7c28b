// The members who liked (or thanked) one post, as the thread page lists them:
// "User List", one row per member with the avatar and the name; a tap opens
// the member's profile. The list is the one it was opened with; avatars come
// through the member avatar queue and cache (MemberAvatars).
#pragma once

#include <memory>
#include <vector>

#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "members/MemberAvatars.h"

namespace members {

class ZBPostLikeUserList : public lists::ListScreenFrame {
public:
    static constexpr int kTableTag = 9141;
    static constexpr int kAvatarTag = 1;
    static constexpr int kFrameTag = 3;
    static constexpr int kNameTag = 2;
    static constexpr double kRowHeight = 44;

    // `likers`: the post's records { user_id, username }, in order.
    static std::shared_ptr<ZBPostLikeUserList> initWithArrayList(const core::Value& likers,
                                                                 MemberAvatars::Fetch fetch = {});
    ZBPostLikeUserList(const core::Value& likers, MemberAvatars::Fetch fetch);
    ~ZBPostLikeUserList() override;

    const core::Value& userListArray() const { return users_; }
    shell::ZBTableView* table() const { return listTab(0)->table.get(); }
    MemberAvatars& avatars() const { return *avatars_.road(); }
    void openRow(int row);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    void reloadShownTable() override;
    int sectionCount(ListTab&) override { return 1; }
    int rowCount(ListTab&, int section) override { return section == 0 ? int(users_.size()) : 0; }
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab&, const ui::IndexPath& indexPath) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override;

private:
    core::Value users_;
    std::string forumURL_;
    MemberListAvatars avatars_;
};

}  // namespace members
