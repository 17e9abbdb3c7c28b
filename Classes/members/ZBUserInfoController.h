// A member's profile: a header with the avatar, the name and the online mark,
// and three tabs, General (the member's facts and the actions on the member),
// Topics (get_user_topic) and Posts (get_user_reply_post). Each tab loads its
// own answer on the worker road with the forum bound when the load begins,
// keeps it in the cache store and counts as loaded while its force-refresh
// mark is there. The same screen is the user's own profile when the name is
// the account's (in any letter case): "My Topics", "My Posts" and the picture
// change instead of the message row.
//
// The member is fixed when the screen is made: the opener passes the name as
// the "userName" argument, and a later opener never changes this profile. The own profile
// (made without "isOther") takes the account's name at its first appearance
// with an account.
//
// Moderation of topic and post rows goes through one ZBModeration bound to
// this screen; a result finds its row by the key the action sent (topic id,
// post id or member), never by the row tapped last. Lists and rows change on
// the main thread only.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "graphics/Image.h"
#include "lists/KeyedListScreen.h"
#include "members/ProfileRows.h"
#include "shell/AutoRefresh.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ImagePickerController.h"

namespace moderation {
class ZBModeration;
}

namespace members {

class ZBUserInfoController : public lists::KeyedListScreen<ProfileTab>,
                             public KXTabDelegate,
                             public shell::RefreshableScreen,
                             public ui::ImagePickerControllerDelegate {
public:
    static constexpr int kGeneralTableTag = 9108;
    static constexpr int kTopicsTableTag = 9109;
    static constexpr int kPostsTableTag = 9110;
    static constexpr int kEmptyLabelTag = 1002;
    static constexpr int kPictureSheetTag = 9317;
    static constexpr int kModerationSheetTag = 9318;
    static constexpr int kAvatarViewTag = 9120;
    static constexpr int kOnlineMarkTag = 9121;
    static constexpr double kHeaderHeight = 100;
    static constexpr double kSectionTitleHeight = 32;
    static constexpr double kActionRowHeight = 44;

    // `args`: {"isOther", "userName", "hasHiddenTabbars", "isBanned", "canBeBanned"};
    // another member's name is taken here, once.
    static std::shared_ptr<ZBUserInfoController> create(const core::Value& args = {});
    ZBUserInfoController();
    ~ZBUserInfoController() override;

    // ---- state ----
    bool isOther() const { return isOther_; }
    bool hasHiddenTabbars() const { return hasHiddenTabbars_; }
    const std::string& userName() const { return userName_; }
    const ProfileFlags& flags() const { return flags_; }
    bool isError() const { return isError_; }
    const core::Value& records(ProfileTab tab) const { return list(tab).loader.records(); }
    const Cells& cells(ProfileTab tab) const { return list(tab).loader.rows(); }
    const core::Value& customFieldArray() const { return customFields_; }
    const std::string& displayText() const { return displayText_; }
    const core::Value& userRecord() const { return userRecord_; }
    int moderationTopicIndex() const { return moderationTopicIndex_; }
    ui::ActionSheet* moderationSheet() const { return moderationSheet_.get(); }
    ui::ImagePickerController* picker() const { return picker_.get(); }
    const std::shared_ptr<moderation::ZBModeration>& moderation() const { return moderation_; }
    bool isUploadingAvatar() const { return uploading_; }

    // ---- operations ----
    void resetLoadedFlags() override;
    void refreshContent() override;
    // Shows the shown tab from the cache when it may, else loads it.
    void refreshTable();
    void setSelectedTabBarIndex(ProfileTab tab);
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;
    // The General action rows now offered.
    std::vector<ActionRow> actionRows() const;
    void compose();
    void banMember();
    // Opens the row's thread (a tap).
    void openRow(int position);
    // The moderation menu of the shown list's record at `position`.
    void presentModerationMenu(int position);
    // The own picture: the picture chooser at once (no camera and no
    // account store here).
    void uploadAvatar();
    // Sends `picture` as the new avatar (the picker's answer).
    void uploadPickedAvatar(const gfx::Image& picture);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    ui::Rect tablesFrame() const override;

    // ---- picker ----
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

protected:
    // General shows its sections; Topics and Posts a section per record.
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double rowHeight(ListTab& list, const ui::IndexPath& indexPath) override;
    double headerHeight(ListTab& list, int section) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    std::optional<std::string> headerTitle(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void detailTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    void listLaidOut(ListTab& list) override;
    void listsLaidOut() override;

private:

    void observe();
    void takeAccountNameWhenOwn();
    void startLoad(ProfileTab tab);
    void generalArrived(const ForumRef& forum, core::Result<core::Value> answer);
    void listArrived(ProfileTab tab, const ForumRef& forum, core::Result<core::Value> answer);
    void PrepareCells(ProfileTab tab);
    void checkEmpty();
    void setRefreshButton();
    void setBusyButton();
    void prepareTableHeader(ListTab& t);
    void moderationResult(const std::string& name, const std::string& key, bool accepted);
    void removeRowAt(ProfileTab tab, size_t position);
    void runMenuAction(MenuAction action);
    void sheetAnswered();
    std::string accountName() const;
    bool forumFlag(const char* key) const;
    GeneralState generalState() const;
    std::shared_ptr<ui::View> makeHeaderView(double width);
    std::shared_ptr<ui::TableViewCell> generalCell(const ui::IndexPath& indexPath);
    std::vector<GeneralSection> sections() const { return generalSections(customFields_, displayText_); }
    double rowWidth() const;

    bool isOther_ = false;
    bool hasHiddenTabbars_ = false;
    bool appeared_ = false;
    bool isError_ = false;
    bool uploading_ = false;
    ProfileFlags flags_;
    std::string userName_;
    std::string forumURL_;
    std::string displayText_;
    std::string displayName_;
    core::Value customFields_ = core::Value::array();
    core::Value userRecord_;
    int selectedTabIndex_ = 0;
    int moderationTopicIndex_ = 0;
    ProfileTab moderationTab_ = ProfileTab::Topics;
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::shared_ptr<ui::ActionSheet> moderationSheet_;
    std::shared_ptr<ui::ImagePickerController> picker_;
};

void registerProfileScreen();

}  // namespace members
