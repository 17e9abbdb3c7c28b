/*
 * Shows a fixed list of users, given when the screen is made, as rows with an avatar and a name.
 * Nothing is loaded but the avatars: rowAt builds each cell from users_ when the table asks, and a
 * tap opens the profile under that row's name. The avatar view depends on a setting, and its
 * picture on a user id and on whether the forum's avatars go by user id.
 */
#include "members/ZBPostLikeUserList.h"

#include "core/Settings.h"
#include "members/MemberRows.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace members {

std::shared_ptr<ZBPostLikeUserList> ZBPostLikeUserList::initWithArrayList(const core::Value& likers,
                                                                         MemberAvatars::Fetch fetch) {
    // The notices are observed after the shared pointer exists, not in the constructor.
    auto screen = std::make_shared<ZBPostLikeUserList>(likers, std::move(fetch));
    screen->observeNotices();
    return screen;
}

// Anything but an array becomes an empty list, so the other methods can ask for size and index
// without testing the kind. forumURL_ is declared before avatars_, which is built from it.
ZBPostLikeUserList::ZBPostLikeUserList(const core::Value& likers, MemberAvatars::Fetch fetch)
    : ListScreenFrame("ZBPostLikeUserList", "User List"),
      users_(likers.isArray() ? likers : core::Value::array()),
      forumURL_(this->forum().url),
      avatars_(forumURL_, std::move(fetch)) {
    addTab(0, {.row = kRowHeight});
}

ZBPostLikeUserList::~ZBPostLikeUserList() = default;

void ZBPostLikeUserList::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    listTab(0)->table = addListTable(kTableTag, false);
}

void ZBPostLikeUserList::reloadShownTable() {
    if (shell::ZBTableView* t = table()) t->reloadData();
}

void ZBPostLikeUserList::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    UpdateLandScapeMode();
}

void ZBPostLikeUserList::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
}

std::shared_ptr<ui::TableViewCell> ZBPostLikeUserList::rowAt(ListTab&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    // A path outside the list gets a blank cell and never reaches the index below.
    if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= users_.size()) return cell;
    const core::Value& record = users_[size_t(indexPath.row)];
    const double width = curW();
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(chrome.clear);
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, 65));
    if (auto picture = gfx::Image::named("cell65")) background->setImage(*picture);
    cell->setBackgroundView(background);
    ui::View& content = cell->contentView();

    core::Settings& settings = core::Settings::shared();
    // A setting never stored counts as on; avatars are hidden only when the key exists and is
    // false.
    const bool showAvatars = !settings.exists("newSHowAvatarKey") || settings.boolForKey("newSHowAvatarKey");
    if (showAvatars) {
        auto avatar = std::make_shared<MemberAvatarView>(ui::Rect(8, 7, 30, 30));
        avatar->setTag(kAvatarTag);
        content.addSubview(avatar);
        const std::string id = records::NamedUserRecord(record).userID();
        // The picture's address is built from the user id, so without an id nothing can be asked
        // for. The row then shows the frame picture over the avatar's place, from 7 to 39 across,
        // one point wider on each side.
        if (!id.empty() && avatars_.byUserID()) {
            avatars_.road()->show(avatarScriptAddress(forumURL_, id), connectorFolderAddress(forumURL_), avatar);
        } else {
            auto frame = std::make_shared<ui::ImageView>(ui::Rect(7, 6, 32, 32));
            if (auto picture = gfx::Image::named("frame32x32")) frame->setImage(*picture);
            frame->setContentMode(gfx::ContentMode::AspectFill);
            frame->setClipsToBounds(true);
            frame->setBackgroundColor(chrome.clear);
            frame->setTag(kFrameTag);
            content.addSubview(frame);
        }
    }
    auto name = std::make_shared<ui::Label>(records::NamedUserRecord(record).userName(), ui::Rect(48, 0, width - 68, 44));
    // Starts at 48 whether or not avatars are shown, so the names line up the same in both cases.
    name->setFont(style.titleFont);
    name->setTextColor(style.title);
    name->setHighlightedTextColor(style.highlightedText);
    name->setBackgroundColor(chrome.clear);
    name->setNumberOfLines(0);
    name->setTag(kNameTag);
    content.addSubview(name);
    return cell;
}

void ZBPostLikeUserList::rowTapped(ListTab&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) openRow(indexPath.row);
}

void ZBPostLikeUserList::openRow(int row) {
    // Callable from outside as well as from a tap, so it checks the range itself.
    if (row < 0 || size_t(row) >= users_.size()) return;
    if (ui::NavigationController* nav = navigationController())
        openMemberProfile(*nav, records::NamedUserRecord(users_[size_t(row)]).userName(), true);
}

}  // namespace members
